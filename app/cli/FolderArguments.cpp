#include "app/cli/FolderArguments.h"

#include "folders/FolderTreeFiles.h"
#include "folders/PlatformMapping.h"

#include <cerrno>
#include <cstring>

#include <dirent.h>

namespace kelvara {

FolderArgument PicturesInFolderArgument(const QString& folder) {
    FolderArgument argument;
    // The walk drops a folder it cannot read without a word; a folder the
    // user named deserves the reason.
    const auto encoded = EncodePlatformPath(folder);
    DIR* directory = encoded ? ::opendir(encoded->constData()) : nullptr;
    if (directory == nullptr) {
        argument.failure = QString::fromLocal8Bit(std::strerror(encoded ? errno : ENOENT));
        return argument;
    }
    ::closedir(directory);
    argument.pictures = CollectImageFilesInFolderTree(folder, u"*"_qs, RealFolderTree({}));
    return argument;
}

} // namespace kelvara
