#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>

namespace kelvara {

// The EXIF orientation (1 to 8) stored in `exif`: TIFF data, with or without
// the "Exif\0\0" prefix a JPEG APP1 segment carries. 1 (as stored) when there
// is none or it is out of range.
int OrientationFromExif(const QByteArray& exif);

// Orientations 5 to 8 turn the picture by a quarter: its sides swap.
bool OrientationSwapsSides(int orientation);

// The size a viewer shows a picture stored at `stored` with `orientation`.
QSize UprightSize(const QSize& stored, int orientation);

// The smallest rectangle of the stored picture (size `stored`) whose pixels
// make up `upright`, a rectangle of the picture as a viewer shows it.
QRect StoredRectOf(const QRect& upright, const QSize& stored, int orientation);

} // namespace kelvara
