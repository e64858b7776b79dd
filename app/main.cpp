#include "app/Form1.h"
#include "app/OutputFolderDefault.h"
#include "app/QtUserDialogs.h"
#include "app/SettingsStore.h"
#include "convert/ImagingSession.h"

#ifdef KELVARA_HAVE_CLI
#include "app/cli/CommandLine.h"
#endif

#include <QApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QScreen>

namespace {

int RunWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvara"));
    QApplication::setDesktopFileName(QStringLiteral("kelvara"));

    kelvara::QtUserDialogs dialogs;
    kelvara::SettingsStore settings;
    kelvara::Form1Environment environment;
    environment.dialogs = &dialogs;
    environment.settings = &settings;
    environment.programFolder = QCoreApplication::applicationDirPath();
    environment.randomUnit = [] { return QRandomGenerator::global()->generateDouble(); };
    environment.desktopFolder = kelvara::OutputFolderAtFirstStart;
    environment.startImaging = [argv] { return kelvara::StartImaging(argv[0]); };
    environment.stopImaging = [] { kelvara::StopImaging(); };
    environment.endProcess = [] { QCoreApplication::quit(); };

    kelvara::Form1 window(environment);
    dialogs.setOwner(&window);
    window.Form_Load();
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
#ifdef KELVARA_HAVE_CLI
    if (argc > 1)
        return kelvara::RunCommandLine(argc, argv);
#endif
    return RunWindow(argc, argv);
}
