#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kelvara {

// An ordered list of folder paths, each ending with "/". Entries are
// compared as exact strings; the walk appends to the list and may remove
// unreadable folders from it, but never reorders it or drops duplicates.
using FolderList = QStringList;

// The location text under which the window reports the walk's failures.
inline QString SubfolderWalkLocation() {
    return QStringLiteral("in Dunmarrow2021/08/31.AddFolder.GetSubDirectories2016 ");
}

struct WalkHooks {
    // Lets pending window events run. Called once per folder and once per
    // subfolder, so the window keeps repainting during a long walk.
    std::function<void()> yieldToEventLoop;
    // Shows a failure of one of the walk's own numbered steps (a failure
    // inside one folder's listing is not shown: that folder is skipped).
    std::function<void(int line, const QString& description)> reportError;
};

// Extends the list with every subfolder below its folders, level by level:
// the given folders, then all folders one level below them, then two
// levels below, and so on. Within a level, children are grouped by parent
// in the parents' order, and each parent's children come in the order of
// SortNamesForListing. With recurse false only the first level below is
// added.
//
// A child entry is the parent entry, the child's name and "/", joined as
// they are (a parent "//" passes its doubled separator on).
//
// Skipped with their whole subtree: children whose names are not valid
// UTF-8, hold a control character (HasUnsafeCharacters) or exceed the name
// limit; and children that are one of their own parent's ancestors, as a
// link back up the tree is, so a link cycle is never followed. The same
// folder given twice by the caller is still walked twice.
//
// A folder of the list that cannot be read (no permission, or gone) is
// removed from the list, silently; its siblings are still walked.
void GetSubDirectories2016(FolderList& folders, bool recurse, const WalkHooks& hooks = {});

} // namespace kelvara
