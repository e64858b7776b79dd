#pragma once

#include <QString>

#include <vips/vips8>

namespace kelvara {

// Writes an 8-bit, 3-band canvas to the open file `descriptor` as the most
// widely readable BMP: uncompressed 24-bit, the 40-byte BITMAPINFOHEADER,
// rows bottom-up, each padded to four bytes. The canvas is computed in strips
// from top to bottom and each row is put straight at its place in the file,
// so the whole picture is never held in memory.
bool WriteBmp(const vips::VImage& canvas, int descriptor, QString* error);

// Size of the headers in front of the pixel rows.
inline constexpr int kBmpHeaderBytes = 14 + 40;

} // namespace kelvara
