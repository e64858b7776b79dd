#pragma once

#include "TestPictures.h"

#include <QByteArray>
#include <QImage>

namespace kelvara::testing {

// Bytes of pictures made to break a decoder, and of good ones in formats Qt
// cannot write. Each is as small as the fault it shows allows.

// A picture encoded by Qt ("png", "jpg", "bmp") or by the imaging library
// ("gif", "tif", "webp").
QByteArray EncodedPicture(const QImage& picture, const char* format);

// Colours that no encoder can squeeze, from a fixed seed.
QImage NoisePicture(int width, int height, quint32 seed);

// A little-endian grey TIFF of width x height in one strip of `stripBytes`
// bytes at `stripOffset`, with no pixel data of its own.
QByteArray TiffOneStrip(quint32 width, quint32 height, quint32 stripOffset, quint32 stripBytes);

// A 24-bit BMP header of width x height saying its rows start at
// `pixelOffset`, followed by `trailingBytes` zero bytes.
QByteArray BmpHeader(qint32 width, qint32 height, quint32 pixelOffset, int trailingBytes = 0);

// A 24-bit BMP stored top row first (negative height), as some scanners write.
QByteArray TopDownBmp(const QImage& picture);

// Any picture the library reads (TIFF and GIF included, which Qt cannot),
// as RGB32; a null image when it cannot.
QImage ReadWithLibrary(const QString& path);

} // namespace kelvara::testing
