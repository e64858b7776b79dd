/*
 * Builds the bytes and pictures that the reliability tests feed to the converter, and reads
 * results back. Qt encodes PNG, JPEG and BMP; the imaging library encodes GIF, TIFF and WebP from
 * a tightly packed RGB copy. A top-down BMP is assembled by hand. ReadWithLibrary turns any file
 * the library reads into an RGB32 QImage, or a null one on failure.
 */
#include "HostileFiles.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtEndian>

#include <vips/vips8>

#include <iterator>

namespace kelvara::testing {

namespace {

QByteArray EncodedByLibrary(const QImage& picture, const char* format) {
    // QImage rows may carry padding, so each row's width*3 bytes are copied into a packed buffer,
    // the layout new_from_memory is given; the buffer must outlive the image.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QByteArray packed;
    for (int y = 0; y < rgb.height(); ++y)
        packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    const vips::VImage image = vips::VImage::new_from_memory(
        packed.data(), size_t(packed.size()), rgb.width(), rgb.height(), 3, VIPS_FORMAT_UCHAR);
    void* bytes = nullptr;
    size_t size = 0;
    const QByteArray suffix = QByteArray(".") + format;
    // The suffix, such as ".gif", picks the library's saver; the returned buffer is copied, then
    // released with g_free.
    image.write_to_buffer(suffix.constData(), &bytes, &size);
    const QByteArray encoded(static_cast<const char*>(bytes), qsizetype(size));
    g_free(bytes);
    return encoded;
}

} // namespace

QImage ReadWithLibrary(const QString& path) {
    try {
        vips::VImage image = vips::VImage::new_from_file(path.toUtf8().constData());
        // sRGB, eight bits, and at most three bands leave exactly width*3 bytes a row, matching
        // the stride below.
        image = image.colourspace(VIPS_INTERPRETATION_sRGB).cast(VIPS_FORMAT_UCHAR);
        if (image.bands() > 3)
            image = image.extract_band(0, vips::VImage::option()->set("n", 3));
        size_t size = 0;
        void* bytes = image.write_to_memory(&size);
        const QImage wrapped(static_cast<const uchar*>(bytes), image.width(), image.height(),
                             qsizetype(image.width()) * 3, QImage::Format_RGB888);
        // The wrapped image does not own the bytes, so a copy is taken before they are freed.
        const QImage copy = wrapped.convertToFormat(QImage::Format_RGB32);
        g_free(bytes);
        return copy;
    } catch (const vips::VError&) {
        // Clears the library's process-wide error text so it cannot reach a later report.
        vips_error_clear();
        return QImage();
    }
}

QByteArray EncodedPicture(const QImage& picture, const char* format) {
    const QByteArray name(format);
    if (name == "gif" || name == "tif" || name == "webp")
        return EncodedByLibrary(picture, format);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG at quality 90; -1 leaves the default.
    if (!picture.save(&buffer, format, name == "jpg" ? 90 : -1))
        qFatal("cannot encode a %s fixture", format);
    return bytes;
}

QImage NoisePicture(int width, int height, quint32 seed) {
    QRandomGenerator random(seed);
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, random.generate() | 0xFF000000);
    return picture;
}

QByteArray TopDownBmp(const QImage& picture) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    // Rows pad to four bytes: width 50 gives 150, stored as 152.
    const int rowBytes = (rgb.width() * 3 + 3) & ~3;
    QByteArray bytes = BmpHeader(rgb.width(), -rgb.height(), 54, rowBytes * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        char* row = bytes.data() + 54 + qsizetype(rowBytes) * y;
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            // Each pixel is stored blue, green, red.
            row[3 * x + 0] = char(qBlue(pixel));
            row[3 * x + 1] = char(qGreen(pixel));
            row[3 * x + 2] = char(qRed(pixel));
        }
    }
    return bytes;
}

} // namespace kelvara::testing
