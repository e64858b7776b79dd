#include "convert/PictureSource.h"

#include "convert/JpegRegionDecoder.h"
#include "convert/PictureLimits.h"
#include "convert/VipsErrorText.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QtEndian>

#include <array>
#include <climits>
#include <cstdlib>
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

// The size comes from the header bytes themselves: Qt's reader refuses a
// large size with "Unknown error" (where the limit check must name the size)
// and reports a top-down file's height as negative.
PictureHeader ReadBmpHeader(const QString& path) {
    PictureHeader header;
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(26) : QByteArray();
    qint64 width = 0;
    qint64 height = 0;
    if (head.size() >= 26) {
        const quint32 infoSize = qFromLittleEndian<quint32>(head.constData() + 14);
        if (infoSize == 12) { // the old OS/2 core header with 16-bit sides
            width = qFromLittleEndian<quint16>(head.constData() + 18);
            height = qFromLittleEndian<quint16>(head.constData() + 20);
        } else if (infoSize >= 40) {
            width = qFromLittleEndian<qint32>(head.constData() + 18);
            height = std::abs(qint64(qFromLittleEndian<qint32>(head.constData() + 22)));
        }
    }
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX) {
        header.message = QStringLiteral("damaged BMP file: its header gives no picture size");
        return header;
    }
    header.width = int(width);
    header.height = int(height);
    header.bands = 3;
    header.decoder = PictureDecoder::QtBmp;
    header.ok = true;
    return header;
}

// Qt's reader stops quietly where the file ends and hands back the rows it
// never read as black, so a file too short for the rows its header promises
// must be caught here. Compressed rows have no fixed size; they must at
// least start inside the file.
bool EndsBeforeItsPixelRows(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray head = file.read(34);
    if (head.size() < 26)
        return true;
    const qint64 fileSize = file.size();
    const qint64 pixelOffset = qFromLittleEndian<quint32>(head.constData() + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(head.constData() + 14);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitsPerPixel = 0;
    quint32 compression = 0;
    if (infoSize == 12) {
        width = qFromLittleEndian<quint16>(head.constData() + 18);
        height = qFromLittleEndian<quint16>(head.constData() + 20);
        bitsPerPixel = qFromLittleEndian<quint16>(head.constData() + 24);
    } else if (head.size() >= 34) {
        width = qFromLittleEndian<qint32>(head.constData() + 18);
        height = std::abs(qint64(qFromLittleEndian<qint32>(head.constData() + 22)));
        bitsPerPixel = qFromLittleEndian<quint16>(head.constData() + 28);
        compression = qFromLittleEndian<quint32>(head.constData() + 30);
    }
    constexpr quint32 kUncompressed = 0, kBitFields = 3, kAlphaBitFields = 6;
    if (compression != kUncompressed && compression != kBitFields && compression != kAlphaBitFields)
        return pixelOffset >= fileSize;
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0 || bitsPerPixel > 64)
        return false; // not a size problem: Qt's reader gives the reason
    const qint64 rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    return pixelOffset > fileSize || rowBytes > (fileSize - pixelOffset) / height;
}

PictureArea ReadBmpPixels(const QString& path) {
    PictureArea area;
    if (EndsBeforeItsPixelRows(path)) {
        area.message = QStringLiteral("damaged BMP file: it ends before its pixel rows do");
        return area;
    }
    QImageReader reader(path, "bmp");
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) {
        area.message = QStringLiteral("damaged BMP file: %1").arg(reader.errorString());
        return area;
    }
    const bool hasAlpha = image.hasAlphaChannel();
    image = image.convertToFormat(hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int bands = hasAlpha ? 4 : 3;
    const size_t rowBytes = size_t(image.width()) * bands;
    // The library keeps its own copy; QImage rows are padded to four bytes.
    QByteArray packed(qsizetype(rowBytes * image.height()), Qt::Uninitialized);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(packed.data() + rowBytes * y, image.constScanLine(y), rowBytes);
    VipsImage* copy =
        vips_image_new_from_memory_copy(packed.constData(), size_t(packed.size()), image.width(),
                                        image.height(), bands, VIPS_FORMAT_UCHAR);
    if (!copy) {
        area.message = TakeVipsErrorMessage();
        return area;
    }
    area.pixels = vips::VImage(copy);
    area.pixels.set("interpretation", int(VIPS_INTERPRETATION_sRGB));
    area.ok = true;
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
        return ReadBmpHeader(path);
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
    if (header.decoder == PictureDecoder::QtBmp) {
        PictureArea area = ReadBmpPixels(path);
        if (area.ok &&
            (area.pixels.width() != header.width || area.pixels.height() != header.height)) {
            area.ok = false;
            area.message = QStringLiteral("BMP file changed while it was read");
        }
        return area;
    }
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
