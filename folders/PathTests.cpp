/*
 * Two yes-or-no tests of a path. One uses the attribute word, whose folder bit comes from the link
 * target; the other uses stat, which follows links.
 */
#include "folders/PathTests.h"

#include "folders/PlatformMapping.h"

#include <sys/stat.h>

namespace kelvara {

bool FolderExists(const QString& path) {
    const auto word = ReadAttributeWord(path);
    return word && (*word & kAttributeFolder) != 0;
}

bool IsExistingFile(const QString& path) {
    const auto encoded = EncodePlatformPath(path);
    // An empty or unencodable path is rejected before any system call.
    if (!encoded || encoded->isEmpty())
        return false;
    struct stat status {};
    return ::stat(encoded->constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace kelvara
