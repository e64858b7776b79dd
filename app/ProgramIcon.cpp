/*
 * Builds one icon from the bundled PNG resources, each file registered at its own pixel size so Qt
 * can pick the nearest.
 */
#include "app/ProgramIcon.h"

namespace kelvara {

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 128, 256})
        icon.addFile(QStringLiteral(":/kelvara/icons/kelvara-%1.png").arg(size), QSize(size, size));
    icon.addFile(QStringLiteral(":/kelvara/kelvara.png"), QSize(64, 64));
    return icon;
}

} // namespace kelvara
