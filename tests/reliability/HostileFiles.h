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

// A 24-bit BMP stored top row first (negative height), as some scanners write.
QByteArray TopDownBmp(const QImage& picture);

// Any picture the library reads (TIFF and GIF included, which Qt cannot),
// as RGB32; a null image when it cannot.
QImage ReadWithLibrary(const QString& path);

} // namespace kelvara::testing
