#pragma once

#include <QString>

namespace kelvara {

// True when the path names an existing folder, or a link to one; a trailing
// "/" is allowed. Any failure to read the path gives false, never an error.
bool FolderExists(const QString& path);

// True when the path names an existing regular file, or a link to one.
// Only the file's status is read: the file is never opened, so a FIFO on
// the way cannot block the caller. Folders, devices, FIFOs, sockets,
// dangling links, missing and malformed paths are not files. Wildcard
// characters are ordinary name characters here: "a*.jpg" is a file when
// a file of that very name exists.
bool IsExistingFile(const QString& path);

} // namespace kelvara
