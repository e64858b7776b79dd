#pragma once

#include <QString>
#include <QStringList>

namespace kelvara {

// Whether a command line is meant for the command-line tool rather than the
// window: a command word ("convert", "help"), an option with two dashes or
// "-h", or a word that names no existing file or folder (a mistyped command
// is reported, not opened). One-dash options are the toolkit's own
// (-style, -platform, -reverse, -qwindowgeometry ...) and open the window,
// as do the paths of existing files and folders.
bool IsCommandLineCommand(const QStringList& arguments);

// What is left of the window's command line once the toolkit has taken its
// own options: the files and folders to put in the list, or a message in
// plain words for an option or path that cannot be used.
struct WindowArguments {
    QStringList paths;
    QString error;
};
WindowArguments ParseWindowArguments(const QStringList& arguments);

} // namespace kelvara
