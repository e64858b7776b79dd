#pragma once

#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QString>

#include <vips/vips8>

#include <array>
#include <vector>

namespace kelvara {

// How a BMP file stores its pixels, as its headers say. Every header size
// real files use is read: the old core header (12 bytes, 3-byte colour
// entries), OS/2 2.x (16 and 64 bytes), and Windows' 40, 52, 56, 108 and 124
// bytes; 1, 2, 4 and 8 bits per pixel with a colour table, 16, 24 and 32 bits
// with or without bit-field masks, and RLE8 / RLE4 compression.
struct BmpLayout {
    enum class Coding { Rows, Rle8, Rle4 };

    int width = 0;
    int height = 0;       // always positive
    bool topDown = false; // the first stored row is the top one
    int bitsPerPixel = 0;
    Coding coding = Coding::Rows;
    qint64 pixelOffset = 0; // where the pixel data starts in the file
    // Colour table entries as red, green, blue (1 to 8 bits per pixel only).
    std::vector<std::array<uchar, 3>> palette;
    // Red, green, blue and alpha bit-field masks (16, 24 and 32 bits only);
    // an alpha mask of 0 means the picture is opaque.
    std::array<quint32, 4> masks{};

    // Skipped run-length pixels are transparent, so compressed pictures
    // carry an alpha band as well as those with an alpha mask.
    bool hasAlpha() const { return masks[3] != 0 || coding != Coding::Rows; }
    int bands() const { return hasAlpha() ? 4 : 3; }
};

struct BmpHeaderResult {
    bool ok = false;
    QString message; // why the file is refused, in plain words, when !ok
    BmpLayout layout;
};

// Reads and checks the headers, bit-field masks and colour table of the BMP
// file open in `file` (from its start), never the pixel data.
BmpHeaderResult ReadBmpHeader(QIODevice& file);

struct BmpArea {
    bool ok = false;
    QString message;
    vips::VImage pixels; // 8-bit sRGB, layout.bands() bands, in memory
    QPoint origin;       // where pixels.(0, 0) sits in the picture
};

// Decodes the part `area` (in the picture's own top-down coordinates,
// clipped to the picture; an empty one means all of it) of the picture whose
// headers gave `layout`. Uncompressed rows are read only where `area` lies;
// run-length data is decoded from start to end in any case, so that damage
// anywhere fails the picture, but only the pixels inside `area` are kept.
// Pixels the run-length codes skip are transparent. A colour index beyond
// the colour table takes its first entry. Fails with a plain reason on a
// read error, a file that ends early, or run-length codes that go past the
// end of a row (beyond its padding to four bytes, which ImageMagick's
// encoder fills) or of the picture.
BmpArea DecodeBmpArea(QIODevice& file, const BmpLayout& layout, const QRect& area);

// Memory DecodeBmpArea holds at its peak for `area` of a picture with
// `bands` bands, in bytes: the area's pixels and a fixed read buffer. Every
// kind of BMP is decoded row by row, so this does not depend on the rest of
// the picture's size.
qint64 EstimateBmpDecodeBytes(const QRect& area, int bands);

} // namespace kelvara
