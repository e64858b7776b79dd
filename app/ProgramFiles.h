#pragma once

#include <QCursor>
#include <QString>

namespace kelvara {

// Names of the files shipped beside the executable.
inline const QString kHandPointerFile = QStringLiteral("/HAND-M.CUR");
inline const QString kDragPointerFile = QStringLiteral("/drag.ico");
inline const QString kSkinFile = QStringLiteral("/x/o.cjs");
inline const QString kSamplesFolder = QStringLiteral("/Samples");

// True when the last-modified time of path can be read.
bool FileExists(const QString& path);

// A pointer image from a .CUR (or .ico/.png) file, with the hot spot the
// cursor file names. Throws StepFailure when the file is no picture.
QCursor LoadPointerImage(const QString& path);

} // namespace kelvara
