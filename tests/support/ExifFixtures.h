#pragma once

#include <QByteArray>

#include <initializer_list>

#include <libexif/exif-data.h>

namespace kelvara::testing {

// One text field of an EXIF block.
struct ExifText {
    ExifIfd directory;
    ExifTag tag;
    const char* text;
};

// An EXIF block as a camera writes it (Intel byte order): the text fields,
// an orientation (1 upright, 6 turned a quarter clockwise ...) and, when
// given, a JPEG thumbnail.
QByteArray ExifBlock(int orientation, std::initializer_list<ExifText> texts,
                     const QByteArray& thumbnail = {});

} // namespace kelvara::testing
