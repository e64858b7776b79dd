/*
 * Sorts the program's first argument into help, version or "convert". Help and version text go to
 * standard output with status 0. Any other word is reported on standard error with the general
 * help and status 2. "convert" starts the imaging library and passes the rest of the line to the
 * convert command. A QCoreApplication is created only when none exists yet, and it is destroyed
 * when this function returns.
 */
#include "app/cli/CommandLine.h"

#include "app/cli/ConvertCommand.h"
#include "app/cli/TerminalText.h"
#include "app/cli/VersionText.h"
#include "convert/FileNameBytes.h"
#include "convert/ImagingSession.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace kelvara {

namespace {

// Status for a line refused before any work starts; the convert command returns the same value for
// its own wrong lines.
constexpr int kExitWrongCommandLine = 2;

const char kGeneralHelp[] = "Usage: kelvara [FILE|FOLDER...] open the window, with those pictures\n"
                            "       kelvara convert ...     convert pictures without a window\n"
                            "       kelvara --version       show the program's version\n"
                            "\n"
                            "The window also takes the toolkit's own options, such as\n"
                            "-style fusion, -platform xcb, -reverse, -qwindowgeometry WxH+X+Y.\n"
                            "\n"
                            "Run \"kelvara convert --help\" for the options of convert.\n";

} // namespace

int RunCommandLine(int argc, char** argv) {
    // The window path makes its own application object; so may a test.
    std::unique_ptr<QCoreApplication> application;
    // Only an application object created here is owned by the unique_ptr; one that already exists
    // is left alone.
    if (!QCoreApplication::instance())
        application = std::make_unique<QCoreApplication>(argc, argv);

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << FileNameFromBytes(argv[i]); // names keep their bytes, UTF-8 or not

    // value(1) is empty when no argument follows the program name, so a bare "kelvara" reaches the
    // unknown-command branch with empty quotes and status 2.
    const QString command = arguments.value(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        std::fputs(kGeneralHelp, stdout);
        return 0;
    }
    if (command == QLatin1String("--version")) {
        std::fputs(kVersionLine, stdout);
        return 0;
    }
    if (command != QLatin1String("convert")) {
        std::fprintf(stderr, "kelvara: unknown command \"%s\"\n\n%s",
                     TerminalText(command).toLocal8Bit().constData(), kGeneralHelp);
        return kExitWrongCommandLine;
    }
    // The library is started only for "convert", so help, version and wrong lines never need it.
    if (!StartImaging(argv[0])) {
        std::fputs("kelvara: the imaging library could not start\n", stderr);
        return 1;
    }
    // Index 0 stays the program name, which ParseConvertArguments expects in front of the options.
    arguments.removeAt(1); // the parser sees "kelvara --width ..."
    return RunConvertCommand(arguments);
}

} // namespace kelvara
