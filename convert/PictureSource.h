#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>

#include <vips/vips8>

#include "convert/PictureKind.h"
#include "convert/TiffReader.h"

namespace kelvara {

class InputFile;

// Which decoder reads a file, chosen by its content, not by its name.
enum class PictureDecoder { None, Vips, Bmp, Tiff };

struct PictureHeader {
    bool ok = false;
    QString message; // why the file cannot be read, when !ok
    int width = 0;   // pixel size as stored: no EXIF rotation is applied
    int height = 0;
    int bands = 0;
    PictureDecoder decoder = PictureDecoder::None;
    // Lazy libvips image: header read, no pixel decoded yet (Vips decoder only).
    vips::VImage lazyImage;
    // What the file's first bytes say it is, and the open file the library
    // reads it from (Vips and Tiff decoders).
    PictureKind kind = PictureKind::Unknown;
    std::shared_ptr<InputFile> input;
    // A TIFF's first directory as libtiff reads it, when it does: the Tiff
    // decoder's layout, and the white point of a CIELab picture.
    std::shared_ptr<const TiffHeader> tiff;
};

// Reads the header of the picture at `path`: its size and channel count,
// never its pixels. Only a regular file is opened (InputFile), and its kind
// is told from its first bytes (SniffPictureKind): JPEG, PNG, GIF, TIFF and
// WebP then go to that one libvips loader (first page or frame, one
// sequential pass), except the TIFF variants that loader refuses or misreads,
// which libtiff decodes (TiffReader.h); BMP to our own reader (BmpReader.h),
// because the library reaches BMP only through ImageMagick, which is blocked.
// Anything else is refused with a message naming what the file is.
PictureHeader ReadPictureHeader(const QString& path);

// ReadPictureHeader, then refuses a picture whose size is above the limits
// of PictureLimits.h, before any pixel is allocated.
PictureHeader OpenPicture(const QString& path);

// Pixels of an opened picture that cover at least `neededArea` (in the
// picture's own coordinates). `origin` says where pixels.(0,0) sits in the
// picture. Today every decoder hands over the whole lazy picture at (0, 0) and
// the canvas crops it; a decoder that can skip rows and columns (libjpeg-turbo's
// scanline skipping) fits in here without the composition changing. A CIELab
// picture comes converted to sRGB already (LabColour.h), so its colours do
// not depend on the part the canvas shows.
struct PictureArea {
    bool ok = false;
    QString message;
    vips::VImage pixels;
    QPoint origin;
};

PictureArea ReadPictureArea(const QString& path, const PictureHeader& header,
                            const QRect& neededArea);

// The whole picture, to be scaled down to `target` (a size in the stored
// picture's own orientation). A JPEG at least four times as large in both
// directions is decoded at 1/2, 1/4 or 1/8 of its size as it is read
// (libjpeg's scaled inverse DCT), leaving at least a factor of two to the
// resampling after it, so detail is averaged, never dropped; every other
// picture is read whole, at its own size. Checked as strictly as
// ReadPictureArea; pixels.(0,0) is the picture's corner.
PictureArea ReadPictureForShrinking(const QString& path, const PictureHeader& header,
                                    const QSize& target);

// The picture's EXIF orientation, 1 to 8 (1 when it has none): how a viewer
// turns or mirrors the stored pixels to show them.
int OrientationOf(const PictureHeader& header);

// Why the library failed to decode the picture of `header`, in plain words:
// its own text (LoadFailureText), sharpened by what the file itself shows
// (a side above the library's limit, a PNG or WebP cut short, a PNG with a
// bad checksum, the JPEG decoder's strict reading, a read that failed). Clears
// the library's error buffer.
QString PictureFailureText(const PictureHeader& header, const vips::VError& error);

} // namespace kelvara
