#pragma once

#include "folders/SubfolderWalk.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kelvara {

// How far a folder add has come: told after each folder's files were taken.
struct FolderAddProgress {
    qsizetype foldersWalked = 0;
    qsizetype picturesFound = 0;
};

// The file-system services a folder add works with. RealFolderTree() gives
// the real ones; a test hands in its own to check the joins for "/" without
// walking the real root.
struct FolderTreeAccess {
    // Walks the tree below a list holding one folder entry, handing on each
    // folder in the walk's order as soon as it is walked (WalkFolderTree).
    std::function<void(const FolderList&, const std::function<void(const QString& folder)>&)>
        walkSubfolders;
    // GetFolderFiles.
    std::function<QStringList(const QString& folder, const QString& pattern, QString* failure)>
        listFiles;
    std::function<bool(const QString& path)> isExistingFile;
    std::function<std::optional<int>(const QString& path)> readAttributeWord;
    // Optional: told after each folder's files were taken.
    std::function<void(const FolderAddProgress&)> progress;
    // Optional: asked after each folder; true ends the add there, keeping
    // every path found so far. RealFolderTree() takes the walk's hook, so
    // the walk stops at its next folder or subfolder too.
    std::function<bool()> stopRequested;
};

FolderTreeAccess RealFolderTree(const WalkHooks& hooks);

// What a folder add could not do; the add then goes on with the next name
// or folder.
enum class FolderAddFailure {
    ListFiles,      // a folder's files could not be listed
    ReadAttributes, // a file's attribute word could not be read
};

// Told of each failure of an add, with the system's or the add's message.
using FolderAddFailureReport =
    std::function<void(FolderAddFailure failure, const QString& description)>;

// The extensions that an add of a whole folder accepts, whatever the user
// typed: the last dot-separated piece of the name, lower-cased, is one of
// kPictureExtensions (convert/OutputFormat.h: bmp, jpg, jpeg, gif, png, tif,
// tiff, jfif, jpe, jif, webp). A name without a dot is its own last piece,
// so a file named "gif" passes.
bool HasImageExtension(const QString& name);

// The extension as people type it at the prompt, made plain: blanks around
// it, a leading "*." and a leading "." are dropped, so ".jpg", "*.jpg" and
// "jpg" all give "jpg", and "*.*" gives "*". Letter case is kept (names
// match in any case). Only "." or "*." leaves nothing.
QString NormalizeTypedExtension(const QString& typedExtension);

// The listing pattern for the extension the user typed, made plain by
// NormalizeTypedExtension: "jpg" and ".jpg" give "*.jpg", "*" gives "*.*".
QString ListingPatternForExtension(const QString& typedExtension);

// The paths that adding all image files of a folder appends, in order:
// folder by folder as GetSubDirectories2016 lists the tree (the chosen
// folder first), and within a folder in GetFolderFiles order. A name is
// taken when it matches the pattern of the typed extension, does not start
// with "~", has an image extension, is an existing file and its attribute
// word is not exactly hidden + archive (a writable regular file whose name
// starts with "."). Each path is folder + "/" + name through NormalizePath,
// so the root "/" gives "/name". An extension that is empty once made plain
// adds nothing.
QStringList CollectImageFilesInFolderTree(const QString& chosenFolder,
                                          const QString& typedExtension,
                                          const FolderTreeAccess& access,
                                          const FolderAddFailureReport& reportFailure = {});

// The paths that a folder dropped onto the list expands to: every file of
// the folder's tree, images or not, under the same rules otherwise, in the
// same order.
QStringList CollectFilesInDroppedFolder(const QString& droppedFolder,
                                        const FolderTreeAccess& access,
                                        const FolderAddFailureReport& reportFailure = {});

} // namespace kelvara
