#pragma once

#include "TestPictures.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

namespace kelvara::testing {

// Bytes of pictures made to break a decoder, and of good ones in formats Qt
// cannot write. Each is as small as the fault it shows allows.

// A file that no picture can be read from: broken, hostile or mislabelled.
struct HostileFile {
    const char* row;  // the case, as a test table names it
    QString fileName; // its extension may lie about the content
    QByteArray content;
    // Words the report of the file holds whichever way it is read (whole or
    // in part, alone or in a batch).
    QString reason;
};

// The hostile files every way of reading a picture must refuse with a reason,
// writing nothing: empty, random bytes, cut short at every format's weak
// point, damaged data, other formats under a picture's name, and headers
// claiming pictures far larger than any limit (each of a size of its own, so
// their reports tell them apart). The good pictures inside are 300 x 200.
std::vector<HostileFile> HostileFiles();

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
