#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kelvara {

// An ordered list of folder paths, each ending with "/". Entries are
// compared as exact strings; the walk appends to the list and may remove
// unreadable folders from it, but never reorders it or drops duplicates.
using FolderList = QStringList;

struct WalkHooks {
    // Lets pending window events run. Called once per folder and once per
    // subfolder, so the window keeps repainting during a long walk.
    std::function<void()> yieldToEventLoop;
    // Shows a failure of the walk's own work outside any one folder (a
    // failure inside one folder's listing is not shown: that folder is
    // skipped).
    std::function<void(const QString& description)> reportError;
    // Asked once per folder and once per subfolder, after the yield: true
    // ends the walk there. The folders already handed on are kept; no
    // further folder is.
    std::function<bool()> stopRequested;
};

// Walks the tree below the folders of the list, level by level: the given
// folders, then all folders one level below them, then two levels below,
// and so on. Within a level, children are grouped by parent in the parents'
// order, and each parent's children come in the order of
// SortNamesForListing. With recurse false only the first level below is
// added.
//
// visit receives every folder of that order, in that order, as soon as its
// place is certain (right after it was listed), so a caller can work on a
// folder while the walk goes on below it. The cost is linear in the number
// of folders: each folder is examined once, when it is found.
//
// A child entry is the parent entry, the child's name and "/", joined as
// they are (a parent "//" passes its doubled separator on).
//
// Skipped with their whole subtree:
// - children whose names are not valid UTF-8, hold a control character
//   (HasUnsafeCharacters) or exceed the name limit;
// - hidden + system folders (see PlatformMapping.h: dot-named folders);
// - a folder already walked below the same given folder, however many
//   links or mounts lead to it (the first way in the walk's order wins),
//   and the folders on the given folder's own real path, so a link back up
//   the tree is never followed;
// - folders of the kernel's own file systems (KernelFileSystems.h).
// A given folder on such a file system is removed from the list, as an
// unreadable one is. The same folder given twice by the caller is still
// walked twice: each given folder is a walk of its own.
//
// A folder of the list that cannot be read (no permission, or gone) is
// removed from the list, silently; its siblings are still walked.
void WalkFolderTree(const FolderList& folders, bool recurse, const WalkHooks& hooks,
                    const std::function<void(const QString& folder)>& visit);

// Extends the list with every folder below its folders, in the order and
// under the rules of WalkFolderTree. A stop keeps the folders walked so far.
void GetSubDirectories2016(FolderList& folders, bool recurse, const WalkHooks& hooks = {});

} // namespace kelvara
