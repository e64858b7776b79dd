#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

#include <sys/stat.h>

namespace kelvara {

// How the folder services read this platform. The rules the folder walk and
// the adders follow speak of a Windows file system; this is the one place
// where its notions are given their Linux meaning.
//
// Attribute word of a path (ReadAttributeWord):
//     16  folder                 the path is a folder, or a link to one
//     32  archive                the path is a regular file, or a link to one
//      2  hidden                 the last name starts with "." (not "." or "..")
//      4  system                 a hidden folder: a dot-named folder is where
//                                programs keep their data (caches, the trash,
//                                settings), never the pictures a user means,
//                                so it is the hidden + system folder (word 22,
//                                or 1046 through a link) that the walk skips
//      1  read-only              a file whose owner write bit is clear (of the
//                                target, for a link; permission bits, not
//                                access(), so the answer is the same for
//                                root). Never on a folder: there the bit
//                                would say whether names can be added, which
//                                is not what read-only means for a folder.
//   1024  alias (reparse point)  the path itself is a symbolic link
// A FIFO, socket or device gets neither 16 nor 32.
//
// Names and paths are UTF-8 on disk and Unicode code points in memory, in
// place of the single-byte code page. A name whose bytes are not valid UTF-8
// is unusable: it is left out of every listing, as an unmappable character
// made a name unusable there. A path that holds a lone surrogate or a NUL
// cannot be handed to the system at all, and every test on it is false.
//
// Limits: a path must fit in PATH_MAX bytes with its terminating NUL, and a
// single name in NAME_MAX bytes, in place of the 260 characters there.

inline constexpr int kAttributeReadOnly = 1;
inline constexpr int kAttributeHidden = 2;
inline constexpr int kAttributeSystem = 4;
inline constexpr int kAttributeFolder = 16;
inline constexpr int kAttributeArchive = 32;
inline constexpr int kAttributeAlias = 1024;

// The attribute word of the path, or nothing when it cannot be read
// (missing path, empty or malformed text, no permission on the way).
std::optional<int> ReadAttributeWord(const QString& path);

// The attribute word of a path whose last name is lastName, from the
// path's own status (lstat) and the status of what it leads to (stat; for a
// dangling link, the link's own status again).
int AttributeWordFromStatus(const QString& lastName, const struct stat& own,
                            const struct stat& target);

// The bytes to hand to the system for the path, or nothing when the path
// holds a character the system cannot take (lone surrogate, NUL).
std::optional<QByteArray> EncodePlatformPath(const QString& path);

// The name as the system delivered it, or nothing when its bytes are not
// valid UTF-8.
std::optional<QString> DecodePlatformName(QByteArrayView bytes);

// True when the path, encoded, fits the platform's path limit.
bool FitsPathLimit(const QString& path);

// True when the name, encoded, fits the platform's limit for one name.
bool FitsNameLimit(const QString& name);

// True for "/", "//" ...: the one root of the file system, the counterpart
// of a drive root.
bool IsRootFolder(const QString& path);

} // namespace kelvara
