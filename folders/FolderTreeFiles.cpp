/*
 * Gathers the files of a folder tree, either for a folder add or for a dropped folder. Both entry
 * points build a listing pattern and a name filter and hand them to one walk. The walk visits each
 * folder through FolderTreeAccess, lists its files, screens every name and joins the names that
 * pass into normalized paths. After each folder, progress is told and the stop hook is asked.
 * RealFolderTree wires the access to the real file system.
 */
#include "folders/FolderTreeFiles.h"

#include "convert/OutputFormat.h"
#include "filelist/PathText.h"
#include "folders/FolderFiles.h"
#include "folders/PathTests.h"
#include "folders/PlatformMapping.h"

namespace kelvara {

namespace {

enum class NameFilter { ImagesOnly, Everything };

QStringList CollectFolderTreeFiles(const QString& folder, const QString& pattern, NameFilter filter,
                                   const FolderTreeAccess& access,
                                   const FolderAddFailureReport& reportFailure) {
    // Failure reporting is optional; with no report given, failures pass silently and the add goes
    // on.
    const auto report = [&](FolderAddFailure failure, const QString& description) {
        if (reportFailure)
            reportFailure(failure, description);
    };

    QStringList paths;
    qsizetype foldersWalked = 0;
    bool stopped = false;
    // The single start folder is given a trailing separator, and each visited entry carries one,
    // which chopped(1) removes before listing.
    access.walkSubfolders(FolderList{folder + u'/'}, [&](const QString& entry) {
        // Once a stop has been requested, any later visits the walk still makes do nothing, so the
        // paths found so far stay as they are.
        if (stopped)
            return;
        const QString walkedFolder = entry.chopped(1);
        QString listingFailure;
        const QStringList names = access.listFiles(walkedFolder, pattern, &listingFailure);
        // A listing failure is reported but does not end the folder: its names, empty or not, are
        // still screened and progress is still told.
        if (!listingFailure.isEmpty())
            report(FolderAddFailure::ListFiles, listingFailure);

        for (const QString& name : names) {
            // The cheap name tests come before the file-system calls, so names starting with "~"
            // or lacking an image extension cost no stat.
            if (name.startsWith(u'~'))
                continue;
            const QString path = walkedFolder + u'/' + name;
            if (filter == NameFilter::ImagesOnly && !HasImageExtension(name))
                continue;
            if (!access.isExistingFile(path))
                continue;
            const std::optional<int> word = access.readAttributeWord(path);
            if (!word) {
                report(FolderAddFailure::ReadAttributes,
                       QStringLiteral("The attributes of \"%1\" cannot be read.").arg(path));
                continue;
            }
            // Only the exact word hidden + archive is dropped, which is a hidden, writable regular
            // file. A hidden read-only file also carries read-only and a hidden link carries
            // alias, so both are kept.
            if (*word == (kAttributeHidden | kAttributeArchive))
                continue;
            // When the walked folder ends in a separator, the join doubles it, and NormalizePath
            // turns "//a.jpg" into "/a.jpg".
            paths.append(NormalizePath(path));
        }
        if (access.progress)
            access.progress(FolderAddProgress{++foldersWalked, paths.size()});
        stopped = access.stopRequested && access.stopRequested();
    });
    return paths;
}

} // namespace

FolderTreeAccess RealFolderTree(const WalkHooks& hooks) {
    FolderTreeAccess access;
    // hooks is captured by value, so the walk function stays valid after RealFolderTree returns.
    access.walkSubfolders = [hooks](const FolderList& folders,
                                    const std::function<void(const QString&)>& visit) {
        WalkFolderTree(folders, true, hooks, visit);
    };
    access.listFiles = [](const QString& folder, const QString& pattern, QString* failure) {
        return GetFolderFiles(folder, pattern, failure);
    };
    access.isExistingFile = IsExistingFile;
    access.readAttributeWord = ReadAttributeWord;
    access.stopRequested = hooks.stopRequested;
    return access;
}

bool HasImageExtension(const QString& name) {
    // lastIndexOf gives -1 when there is no dot, so mid(0) takes the whole name; "Photo.JPG" gives
    // "jpg".
    const QString lastPiece = name.mid(name.lastIndexOf(u'.') + 1).toLower();
    return OutputFormatForExtension(lastPiece) != OutputFormat::None;
}

QString NormalizeTypedExtension(const QString& typedExtension) {
    QString plain = typedExtension.trimmed();
    // Only one prefix is removed, so "..jpg" gives ".jpg".
    if (plain.startsWith(u"*."))
        plain.remove(0, 2);
    else if (plain.startsWith(u'.'))
        plain.remove(0, 1);
    return plain;
}

QString ListingPatternForExtension(const QString& typedExtension) {
    return u"*."_qs + NormalizeTypedExtension(typedExtension);
}

QStringList CollectImageFilesInFolderTree(const QString& chosenFolder,
                                          const QString& typedExtension,
                                          const FolderTreeAccess& access,
                                          const FolderAddFailureReport& reportFailure) {
    // The early return keeps "." or "*." from becoming the pattern "*.".
    if (NormalizeTypedExtension(typedExtension).isEmpty())
        return {};
    return CollectFolderTreeFiles(chosenFolder, ListingPatternForExtension(typedExtension),
                                  NameFilter::ImagesOnly, access, reportFailure);
}

QStringList CollectFilesInDroppedFolder(const QString& droppedFolder,
                                        const FolderTreeAccess& access,
                                        const FolderAddFailureReport& reportFailure) {
    return CollectFolderTreeFiles(droppedFolder, u"*.*"_qs, NameFilter::Everything, access,
                                  reportFailure);
}

} // namespace kelvara
