#pragma once

#include <QString>
#include <QStringList>

namespace kelvara {

// The pictures that a folder named on the command line stands for: the
// folder is walked as the window's "Add All Image Files In Folder" walks
// it, with every picture extension ("*") and the same skip rules, and the
// paths come in the same order.
struct FolderArgument {
    QStringList pictures;
    // Empty, or why the folder could not be read at all (then no picture).
    QString failure;
};

FolderArgument PicturesInFolderArgument(const QString& folder);

} // namespace kelvara
