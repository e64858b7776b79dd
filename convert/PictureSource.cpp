#include "convert/PictureSource.h"

#include "convert/BmpReader.h"
#include "convert/JpegRegionDecoder.h"
#include "convert/PictureLimits.h"
#include "convert/VipsErrorText.h"

#include <QFile>

#include <array>
#include <cstring>

namespace kelvara {

namespace {

// Loaders allowed to see a file: the continuously fuzzed ones. StartImaging
// blocks every other loader in the library as well; this list only gives a
// refused file a clear message instead of "operation is blocked".
constexpr std::array kTrustedLoaderPrefixes{"jpegload", "pngload", "gifload", "tiffload",
                                            "webpload"};

bool StartsLikeBmp(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(2) == "BM";
}

QString SizeText(qint64 width, qint64 height) {
    return QStringLiteral("%1 × %2").arg(width).arg(height);
}

// A truncated or corrupt picture must fail, never come out padded with grey.
// "error" catches truncation and decoder errors while still reading the many
// camera and web files that only raise warnings (extraneous bytes before a
// marker, a slightly wrong colour profile), which "warning" would refuse.
constexpr const char* kFailOn = "error";

PictureHeader ReadVipsHeader(const QString& path) {
    PictureHeader header;
    const QByteArray fileName = QFile::encodeName(path);
    const char* loaderClass = vips_foreign_find_load(fileName.constData());
    if (!loaderClass) {
        vips_error_clear();
        // A damaged file of a kind read here is recognised by none of the
        // loaders either, so the message names both possibilities.
        header.message = QFile::exists(path)
                             ? QStringLiteral("not a picture this program reads (JPEG, PNG, GIF, "
                                              "TIFF, WebP or BMP), or a damaged one")
                             : QStringLiteral("file not found");
        return header;
    }
    const char* nickname = vips_nickname_find(g_type_from_name(loaderClass));
    const QString loader = QString::fromUtf8(nickname ? nickname : loaderClass);
    bool trusted = false;
    for (const char* prefix : kTrustedLoaderPrefixes)
        trusted = trusted || loader.startsWith(QLatin1String(prefix));
    if (loader.startsWith(QLatin1String("magickload"))) {
        // Where the library's ImageMagick module is loaded after all (it is
        // kept out at start-up), it claims whatever no other loader took: its
        // name says nothing to the user.
        header.message = QStringLiteral("not a picture this program reads (JPEG, PNG, GIF, TIFF, "
                                        "WebP or BMP), or a damaged one");
        return header;
    }
    if (!trusted) {
        QString kind = loader;
        kind.remove(QLatin1String("load")).remove(QLatin1String("_source"));
        header.message = QStringLiteral("%1 files are not read; pictures must be JPEG, PNG, GIF, "
                                        "TIFF, WebP or BMP")
                             .arg(kind.toUpper());
        return header;
    }
    try {
        vips::VImage image;
        vips::VImage::call(nickname, vips::VImage::option()
                                         ->set("filename", fileName.constData())
                                         ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                         ->set("fail_on", kFailOn)
                                         ->set("out", &image));
        header.width = image.width();
        header.height = image.height();
        header.bands = image.bands();
        header.lazyImage = image;
        header.decoder = PictureDecoder::Vips;
        header.ok = true;
    } catch (const vips::VError& error) {
        header.message = MessageFromVipsError(error);
    }
    return header;
}

PictureHeader ReadBmpPictureHeader(const QString& path) {
    PictureHeader header;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        header.message = file.errorString();
        return header;
    }
    const BmpHeaderResult bmp = ReadBmpHeader(file);
    if (!bmp.ok) {
        header.message = bmp.message;
        return header;
    }
    header.width = bmp.layout.width;
    header.height = bmp.layout.height;
    header.bands = bmp.layout.bands();
    header.decoder = PictureDecoder::Bmp;
    header.ok = true;
    return header;
}

PictureArea ReadBmpPictureArea(const QString& path, const PictureHeader& header,
                               const QRect& neededArea) {
    PictureArea area;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        area.message = file.errorString();
        return area;
    }
    const BmpHeaderResult bmp = ReadBmpHeader(file);
    if (!bmp.ok || bmp.layout.width != header.width || bmp.layout.height != header.height ||
        bmp.layout.bands() != header.bands) {
        area.message = QStringLiteral("BMP file changed while it was read");
        return area;
    }
    const BmpArea pixels = DecodeBmpArea(file, bmp.layout, neededArea);
    area.ok = pixels.ok;
    area.message = pixels.message;
    area.pixels = pixels.pixels;
    area.origin = pixels.origin;
    return area;
}

// A JPEG larger than the canvas is decoded only where the canvas shows it;
// one that fits whole streams through the library's loader.
bool WantsJpegRegionDecoder(const PictureHeader& header, const QRect& neededArea) {
    if (header.decoder != PictureDecoder::Vips || neededArea.isEmpty() ||
        neededArea.contains(QRect(0, 0, header.width, header.height)))
        return false;
    const char* loader = nullptr;
    return vips_image_get_string(header.lazyImage.get_image(), VIPS_META_LOADER, &loader) == 0 &&
           loader && std::strcmp(loader, "jpegload") == 0;
}

} // namespace

PictureHeader ReadPictureHeader(const QString& path) {
    if (StartsLikeBmp(path))
        return ReadBmpPictureHeader(path);
    return ReadVipsHeader(path);
}

PictureHeader OpenPicture(const QString& path) {
    PictureHeader header = ReadPictureHeader(path);
    if (!header.ok)
        return header;
    const qint64 pixels = qint64(header.width) * header.height;
    const bool tooManyPixels = pixels > kMaxPicturePixels;
    if (tooManyPixels || pixels * header.bands > kMaxPictureSamples) {
        header.ok = false;
        header.lazyImage = vips::VImage();
        header.message =
            QStringLiteral("picture of %1 pixels%2 is too large; the limit is %3 megapixels")
                .arg(SizeText(header.width, header.height),
                     tooManyPixels ? QString()
                                   : QStringLiteral(" with %1 channels").arg(header.bands))
                .arg(kMaxPicturePixels / 1000000);
    }
    return header;
}

PictureArea ReadPictureArea(const QString& path, const PictureHeader& header,
                            const QRect& neededArea) {
    if (header.decoder == PictureDecoder::Bmp)
        return ReadBmpPictureArea(path, header, neededArea);
    PictureArea area;
    if (WantsJpegRegionDecoder(header, neededArea)) {
        const JpegRegion region = DecodeJpegRegionFile(path, neededArea);
        if (region.status == JpegRegion::Status::Failed) {
            area.message = region.message;
            return area;
        }
        if (region.status == JpegRegion::Status::Decoded) {
            area.pixels = region.pixels;
            area.origin = region.origin;
            area.ok = true;
            return area;
        }
    }
    area.pixels = header.lazyImage;
    area.ok = true;
    return area;
}

int OrientationOf(const PictureHeader& header) {
    VipsImage* image = header.lazyImage.get_image();
    return header.decoder == PictureDecoder::Vips && image ? vips_image_get_orientation(image) : 1;
}

} // namespace kelvara
