/*
 * Sorts a command line between the command-line tool and the window, then turns the window's
 * arguments into clean absolute paths. Both skip argument 0, the program's own name. Parsing stops
 * at the first option or missing path, setting error while keeping the paths taken before it.
 */
#include "app/WindowArguments.h"

#include <QDir>
#include <QFileInfo>

namespace kelvara {

bool IsCommandLineCommand(const QStringList& arguments) {
    if (arguments.size() < 2)
        return false;
    const QString& first = arguments.at(1);
    if (first.startsWith(QLatin1String("--")) || first == QLatin1String("-h"))
        return true;
    if (first.startsWith(u'-'))
        return false;
    if (first == QLatin1String("convert") || first == QLatin1String("help"))
        return true;
    // A plain word naming nothing that exists, such as a mistyped command, goes to the tool so it
    // can be reported.
    return !QFileInfo::exists(first);
}

WindowArguments ParseWindowArguments(const QStringList& arguments) {
    WindowArguments parsed;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.startsWith(u'-')) {
            parsed.error = QStringLiteral("unknown option \"%1\"").arg(argument);
            return parsed;
        }
        const QFileInfo path(argument);
        if (!path.exists()) {
            parsed.error = QStringLiteral("no such file or folder: %1").arg(argument);
            return parsed;
        }
        // Cleaning drops "." and ".." parts and doubled separators: "./a/../b.png" run from
        // /home/u becomes /home/u/b.png.
        parsed.paths.append(QDir::cleanPath(path.absoluteFilePath()));
    }
    return parsed;
}

} // namespace kelvara
