#include "app/OutputFolderDefault.h"

#include "app/ErrorReport.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kelvara {

QString OutputFolderAtFirstStart() {
    // Qt names the desktop and pictures folders whether or not they exist
    // (~/Desktop on a machine without a desktop); a first conversion into a
    // missing folder would only say "Folder does not exist.".
    for (const auto location : {QStandardPaths::DesktopLocation, QStandardPaths::PicturesLocation,
                                QStandardPaths::HomeLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return QDir::cleanPath(folder) + u'/';
    }
    throw StepFailure(QStringLiteral("The desktop folder is unknown"));
}

} // namespace kelvara
