/*
 * Chooses between the command-line tool and the window. main decodes argv and hands command-line
 * commands to RunCommandLine. Otherwise RunWindow builds the Form1 environment from the real
 * dialogs, settings and process hooks, shows the window centred on its screen and runs the event
 * loop.
 */
#include "app/Form1.h"
#include "app/OutputFolderDefault.h"
#include "app/QtUserDialogs.h"
#include "app/SettingsStore.h"
#include "app/WindowArguments.h"
#include "convert/ImagingSession.h"

#include "app/cli/CommandLine.h"

#include <QApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

int RunWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvara"));
    QApplication::setDesktopFileName(QStringLiteral("kelvara"));

    // The toolkit has taken its own options (-style, -platform, -reverse,
    // -qwindowgeometry ...) out of the arguments; the rest are pictures and
    // folders to put in the list.
    const kelvara::WindowArguments opened =
        kelvara::ParseWindowArguments(QCoreApplication::arguments());
    if (!opened.error.isEmpty()) {
        std::fprintf(stderr, "kelvara: %s\nRun \"kelvara --help\" for the usage.\n",
                     qPrintable(opened.error));
        // Bad window arguments give exit status 2, the same as a usage error, before any window is
        // made.
        return 2;
    }

    kelvara::QtUserDialogs dialogs;
    kelvara::SettingsStore settings;
    kelvara::Form1Environment environment;
    environment.dialogs = &dialogs;
    environment.settings = &settings;
    environment.programFolder = QCoreApplication::applicationDirPath();
    environment.randomUnit = [] { return QRandomGenerator::global()->generateDouble(); };
    environment.desktopFolder = kelvara::OutputFolderAtFirstStart;
    // The lambda copies the argv pointer; the strings it points to last for the whole process.
    environment.startImaging = [argv] { return kelvara::StartImaging(argv[0]); };
    environment.stopImaging = [] { kelvara::StopImaging(); };
    environment.endProcess = [] { QCoreApplication::quit(); };

    kelvara::Form1 window(environment);
    // The dialogs can be given their owner only once the window exists.
    dialogs.setOwner(&window);
    window.Form_Load();
    window.FitToScreen();
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    window.show();
    if (!opened.paths.isEmpty())
        QTimer::singleShot(0, &window, [&] { window.AddFilesAndFolders(opened.paths); });
    return app.exec();
}

} // namespace

// The arguments are decoded with the local 8-bit codec before any Qt application exists, so the
// command-or-window choice is made without one.
int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (kelvara::IsCommandLineCommand(arguments))
        return kelvara::RunCommandLine(argc, argv);
    return RunWindow(argc, argv);
}
