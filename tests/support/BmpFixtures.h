#pragma once

#include <QByteArray>
#include <QColor>

#include <vector>

namespace kelvara::testing {

// The fields of a BMP file as a writer sets them; MakeBmp lays them out.
struct BmpFields {
    int infoSize = 40; // 12, 16, 40, 52, 56, 64, 108, 124 (or anything, for refusals)
    qint32 width = 0;
    qint32 height = 0; // negative: stored top row first
    int planes = 1;
    int bitsPerPixel = 24;
    quint32 compression = 0;
    quint32 coloursUsed = 0;
    // Colour table entries (3 bytes each after a 12-byte header, 4 otherwise).
    std::vector<QRgb> palette;
    // Red, green, blue (, alpha) masks: after a 40-byte header, inside larger ones.
    std::vector<quint32> masks;
    QByteArray pixels; // the pixel data as stored
    // Where the pixel data starts; 0 puts it right after the colour table.
    quint32 pixelOffset = 0;
};

QByteArray MakeBmp(const BmpFields& fields);

// Uncompressed rows of `width` pixels of `bitsPerPixel` bits, given top row
// first as one value per pixel (index or little-endian pixel), padded to four
// bytes and stored bottom row first unless `topDown`.
QByteArray PackBmpRows(const std::vector<std::vector<quint32>>& rowsTopFirst, int bitsPerPixel,
                       bool topDown = false);

} // namespace kelvara::testing
