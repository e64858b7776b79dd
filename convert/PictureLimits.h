#pragma once

#include <QtGlobal>

namespace kelvara {

// Largest picture read, in pixels: 0x3FFF * 0x3FFF, the same cap sharp puts on
// its inputs (about 268 megapixels). Checked from the header before any pixel
// is allocated, so a hostile header cannot make the decoder reserve gigabytes.
inline constexpr qint64 kMaxPicturePixels = qint64(0x3FFF) * 0x3FFF;

// Samples (pixels times channels) a picture may hold: a 268-megapixel picture
// with alpha fits, one that piles up extra channels does not.
inline constexpr qint64 kMaxPictureSamples = kMaxPicturePixels * 4;

// Largest canvas written, in pixels. A typed size such as 100000 x 100000
// would otherwise fill the disk with one file.
inline constexpr qint64 kMaxCanvasPixels = kMaxPicturePixels;

} // namespace kelvara
