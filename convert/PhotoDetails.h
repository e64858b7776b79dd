#pragma once

#include <QByteArray>

#include <vips/vips8>

namespace kelvara {

// The EXIF block of a photo as it is carried into a written file: the
// orientation says "as stored" (the pixels are turned already) and the
// embedded thumbnail is gone (it shows the old picture). Empty when the block
// cannot be read: nothing is better than a broken one.
QByteArray ExifForWrittenCopy(const void* data, size_t size);

// The canvas carrying the photo details of `source` (the picture as loaded,
// or an empty image for a picture that has none): EXIF (ExifForWrittenCopy),
// XMP, IPTC, its sRGB profile when it has one and was not converted, and its
// resolution; a picture that states no resolution gets 72 dpi. Everything
// else the canvas picked up on its way is dropped, so the writers store
// exactly these where their format has room for them. With `strip` only the
// resolution is carried: no EXIF, XMP, IPTC or profile (only an sRGB profile
// is ever carried, and a picture without one is read as sRGB, so the colours
// shown stay the same).
vips::VImage WithPhotoDetailsOf(const vips::VImage& canvas, const vips::VImage& source,
                                bool keepProfile, bool strip = false);

} // namespace kelvara
