/*
 * Lists one folder through the system's directory calls. It keeps the names that decode, match the
 * pattern and stat as regular files, and returns them sorted. Errors reach the caller only through
 * the optional failure text.
 */
#include "folders/FolderFiles.h"

#include "folders/NameOrder.h"
#include "folders/NamePattern.h"
#include "folders/PathTests.h"
#include "folders/PlatformMapping.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace kelvara {

namespace {

QString SystemErrorText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

QStringList GetFolderFiles(const QString& folder, const QString& pattern, QString* failure) {
    QString folderWithSeparator = folder;
    // The separator lets each name be joined straight onto the folder for IsExistingFile.
    if (!folderWithSeparator.endsWith(u'/'))
        folderWithSeparator += u'/';

    const auto encoded = EncodePlatformPath(folderWithSeparator);
    if (!encoded)
        return {};
    DIR* directory = ::opendir(encoded->constData());
    if (directory == nullptr) {
        const int code = errno;
        // A missing folder or a non-folder is an expected case and stays silent; any other error
        // is described.
        if (failure != nullptr && code != ENOENT && code != ENOTDIR)
            *failure = SystemErrorText(code);
        return {};
    }

    QStringList names;
    for (;;) {
        // errno is cleared before each read because readdir returns null both at the end and on
        // error; only a set errno marks an error.
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) {
            if (errno != 0 && failure != nullptr)
                *failure = SystemErrorText(errno);
            break;
        }
        const std::optional<QString> name = DecodePlatformName(entry->d_name);
        if (!name || *name == u"." || *name == u"..")
            continue;
        // Entries the directory already marks as folders are skipped without a stat. All others,
        // including those of unknown type, go to IsExistingFile.
        if (entry->d_type == DT_DIR)
            continue;
        if (MatchesNamePattern(*name, pattern) && IsExistingFile(folderWithSeparator + *name))
            names.append(*name);
    }
    ::closedir(directory);

    SortNamesForListing(names);
    return names;
}

} // namespace kelvara
