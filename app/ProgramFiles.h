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
// cursor file names, enlarged by scale (see PointerScale). Throws
// StepFailure when the file is no picture.
QCursor LoadPointerImage(const QString& path, qreal scale = 1.0);

// How much a pointer image drawn for 32-pixel pointers on a screen of
// ordinary density is enlarged: by the screen's device pixel ratio, or to
// the desktop's own pointer size (in device pixels) when that is larger.
qreal PointerScale(qreal devicePixelRatio, int desktopPointerSize);

// The desktop's pointer size in device pixels (XCURSOR_SIZE), 0 when unset.
int DesktopPointerSize();

} // namespace kelvara
