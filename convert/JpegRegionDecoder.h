#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <vips/vips8>

namespace kelvara {

class InputFile;

// A JPEG decoded only as far as one rectangle of it is needed. libjpeg-turbo
// skips the rows above the rectangle without the inverse DCT and decodes only
// the iMCU columns under it, so a photo cut down to a smaller canvas costs a
// fraction of a full decode. The pixels are those of a full decode (the
// chroma upsampler is given one pixel of context on every side, so the cut
// edges come out as they would inside the whole picture).
struct JpegRegion {
    enum class Status {
        Decoded,    // `pixels` holds the rectangle, its (0, 0) at `origin`
        NotHandled, // a kind of JPEG left to the library (progressive, CMYK, ...)
        Failed,     // damaged, truncated or too large: `message` says why
    };
    Status status = Status::NotHandled;
    QString message;
    vips::VImage pixels; // 8-bit sRGB (three bands) or grey (one band), in memory
    QPoint origin;
};

// Largest rectangle decoded into memory at once, in bytes. A bigger one is
// left to the library's streaming decoder, so memory stays bounded whatever
// the canvas size.
inline constexpr qint64 kMaxJpegRegionBytes = qint64(64) * 1024 * 1024;

// Decodes the part `area` (in the picture's own coordinates, clipped to the
// picture) of the JPEG held in `data`. As strict as the library's loader: a
// picture above the limits of PictureLimits.h, a truncated file or corrupt
// entropy-coded data fails, also where the damage lies outside `area`.
// Baseline files with one or three channels are decoded here; everything
// else is NotHandled. Safe on any bytes (fuzzed) and from several threads.
JpegRegion DecodeJpegRegion(const uchar* data, size_t size, const QRect& area);

// The same for an opened file, read as the decoder goes; a failed read is
// reported as such.
JpegRegion DecodeJpegRegionInput(const InputFile& input, const QRect& area);

} // namespace kelvara
