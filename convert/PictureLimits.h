#pragma once

#include <QString>

namespace kelvara {

// Largest picture read, in pixels: 0x3FFF * 0x3FFF, the same cap sharp puts on
// its inputs (about 268 megapixels). Checked from the header before any pixel
// is allocated, so a hostile header cannot make the decoder reserve gigabytes.
// A fuzzing build lowers it (KELVARA_MAX_PICTURE_PIXELS) so that no single
// input spends seconds decoding a large but valid picture.
#ifdef KELVARA_MAX_PICTURE_PIXELS
inline constexpr qint64 kMaxPicturePixels = KELVARA_MAX_PICTURE_PIXELS;
#else
inline constexpr qint64 kMaxPicturePixels = qint64(0x3FFF) * 0x3FFF;
#endif

// Longest side of a picture, in pixels: the imaging library's own limit on
// any coordinate, which its loaders enforce without saying so.
inline constexpr qint64 kMaxPictureSide = 10000000;

// Samples (pixels times channels) a picture may hold: a 268-megapixel picture
// with alpha fits, one that piles up extra channels does not.
inline constexpr qint64 kMaxPictureSamples = kMaxPicturePixels * 4;

// Largest canvas written, in pixels. A typed size such as 100000 x 100000
// would otherwise fill the disk with one file.
inline constexpr qint64 kMaxCanvasPixels = kMaxPicturePixels;

// "picture of W × H pixels is too large; the limit is N megapixels", with
// " with C channels" after the size when `channels` is given (the pixels fit
// but the samples do not).
QString PictureTooLargeMessage(qint64 width, qint64 height, int channels = 0);

// "a canvas of W × H pixels is too large; the limit is N megapixels".
QString CanvasTooLargeMessage(qint64 width, qint64 height);

} // namespace kelvara
