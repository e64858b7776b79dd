#pragma once

#include <QString>
#include <QStringList>

namespace kelvara {

// The bare names of the files in one folder that match the wildcard pattern
// (see MatchesNamePattern) and pass IsExistingFile: regular files and links
// to them, hidden ones included; never folders, FIFOs, sockets or devices,
// and never a name that is not valid UTF-8. The folder may end in "/" or not.
//
// Names come sorted as SortNamesForListing puts them. The list is 0-based:
// names[i] is the name that a 1-based name array holds at index i + 1, and
// "no name" is the empty list, so a caller that visits every element visits
// nothing then.
//
// A missing folder, or a path that is no folder, lists nothing. When the
// folder exists but cannot be read, the result is empty too and, if
// failure is given, it receives the system's description of the problem.
QStringList GetFolderFiles(const QString& folder, const QString& pattern,
                           QString* failure = nullptr);

} // namespace kelvara
