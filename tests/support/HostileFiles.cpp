/*
 * Produces hostile and good picture files for decoder tests. HostileFiles encodes one seeded noise
 * picture in five formats, then cuts or alters those bytes at chosen points, and pairs each result
 * with a file name and the words its report must contain. EncodedPicture sends gif, tif and webp
 * to libvips through EncodedByLibrary, and the other formats to Qt's writer. ReadWithLibrary
 * decodes through libvips into RGB32, so tests can compare pictures Qt cannot read. NoisePicture
 * depends only on its seed and size, so the fixtures come out the same on every run.
 */
#include "HostileFiles.h"

#include "TestPictures.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtEndian>

#include <vips/vips8>

#include <iterator>

namespace kelvara::testing {

namespace {

// The format is chosen by the suffix passed to write_to_buffer, for example ".tif". The buffer
// comes from glib, so it is copied and then released with g_free.
QByteArray EncodedByLibrary(const QImage& picture, const char* format) {
    const vips::VImage image = VipsFromQt(picture);
    void* bytes = nullptr;
    size_t size = 0;
    const QByteArray suffix = QByteArray(".") + format;
    image.write_to_buffer(suffix.constData(), &bytes, &size);
    const QByteArray encoded(static_cast<const char*>(bytes), qsizetype(size));
    g_free(bytes);
    return encoded;
}

// Everything up to and including a JPEG's scan header, no entropy-coded data.
QByteArray JpegHeaderOnly(const QByteArray& jpeg) {
    // The two bytes after the start-of-scan marker are the big-endian segment length, which counts
    // itself but not the marker. A length of 12 for a marker at 600 therefore keeps 614 bytes,
    // ending at the last header byte.
    const qsizetype scan = jpeg.indexOf("\xFF\xDA");
    const int length = (quint8(jpeg[scan + 2]) << 8) | quint8(jpeg[scan + 3]);
    return jpeg.left(scan + 2 + length);
}

QByteArray CorruptPngChecksum(QByteArray png) {
    // XOR with 0x55 changes a byte four bytes into the first IDAT chunk's data. The chunk's stored
    // CRC then no longer matches.
    const qsizetype data = png.indexOf("IDAT");
    png[data + 8] = char(png[data + 8] ^ 0x55);
    return png;
}

} // namespace

std::vector<HostileFile> HostileFiles() {
    // The 300 x 200 size and the fixed seed make each encoding below reproducible. Noise
    // compresses poorly, so most of every file is pixel data.
    const QImage noise = NoisePicture(300, 200, 7);
    const QByteArray jpeg = EncodedPicture(noise, "jpg");
    const QByteArray png = EncodedPicture(noise, "png");
    const QByteArray gif = EncodedPicture(noise, "gif");
    const QByteArray tiff = EncodedPicture(noise, "tif");
    const QByteArray webp = EncodedPicture(noise, "webp");
    const QImage noiseBytes = NoisePicture(32, 32, 11);
    // Raw pixel memory of a 32 x 32 RGB32 noise picture: 32 * 32 * 4 = 4096 bytes.
    const QByteArray randomBytes(reinterpret_cast<const char*>(noiseBytes.constBits()),
                                 noiseBytes.sizeInBytes());
    // The cut cases share these strings, so whatever the format, the report must contain the same
    // words.
    const QString cutShort =
        QStringLiteral("the file ends before its picture data does: cut short or damaged");
    const QString damaged = QStringLiteral("the picture data is damaged");
    return {
        {"zero bytes", "empty.png", QByteArray(), "the file is empty"},
        {"random bytes", "noise.jpg", randomBytes, "not a picture this program reads"},
        {"jpeg cut mid-scan", "cut.jpg", jpeg.left(jpeg.size() * 6 / 10), cutShort},
        {"jpeg header only", "header.jpg", JpegHeaderOnly(jpeg), cutShort},
        {"png cut in half", "cut.png", png.left(png.size() / 2), cutShort},
        {"png checksum wrong", "crc.png", CorruptPngChecksum(png),
         damaged + QStringLiteral(": the checksum of the IDAT chunk")},
        {"gif cut in half", "cut.gif", gif.left(gif.size() / 2), cutShort},
        {"tiff cut short", "cut.tif", tiff.left(tiff.size() * 9 / 10), cutShort},
        {"tiff strips past the end", "strips.tif", TiffOneStrip(300, 200, 1000000, 60000),
         cutShort},
        {"webp cut in half, named .png", "webp-cut.png", webp.left(webp.size() / 2), cutShort},
        {"bmp pixels past the end", "offset.bmp", BmpHeader(300, 200, 1000000, 600),
         "damaged BMP file: it ends before its pixel rows do"},
        {"svg named .png", "drawing.png",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>",
         "SVG files are not read"},
        {"ppm named .gif", "portable.gif", QByteArray("P6\n2 2\n255\n") + QByteArray(12, '\x7f'),
         "PPM files are not read"},
        {"png header of 100000 x 100000", "huge.png", PngHeaderOnly(100000, 100000),
         "100000 × 100000"},
        {"gif screen of 65535 x 65535", "huge.gif", GifHugeScreen(65535, 65535), "65535 × 65535"},
        {"tiff of 90000 x 90000", "huge.tif", TiffOneStrip(90000, 90000, 8, 1), "90000 × 90000"},
        {"bmp of 80000 x 80000", "huge.bmp", BmpHeader(80000, 80000, 54), "80000 × 80000"},
    };
}

QImage ReadWithLibrary(const QString& path) {
    try {
        vips::VImage image = vips::VImage::new_from_file(path.toUtf8().constData());
        // Forces 8-bit sRGB, so every band is one byte in the packed buffer below.
        image = image.colourspace(VIPS_INTERPRETATION_sRGB).cast(VIPS_FORMAT_UCHAR);
        // Extra bands such as alpha are dropped, so that three bytes per pixel match
        // Format_RGB888.
        if (image.bands() > 3)
            image = image.extract_band(0, vips::VImage::option()->set("n", 3));
        const QByteArray bytes = PixelBytes(image);
        // The QImage only wraps the bytes. convertToFormat makes an owned copy before the bytes go
        // out of scope.
        const QImage wrapped(reinterpret_cast<const uchar*>(bytes.constData()), image.width(),
                             image.height(), qsizetype(image.width()) * 3, QImage::Format_RGB888);
        return wrapped.convertToFormat(QImage::Format_RGB32);
    } catch (const vips::VError&) {
        // The vips error buffer is cleared, so the next read's message does not carry this one's
        // text.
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
    // JPEG is written at quality 90, and other formats at Qt's default (-1). A failed encode stops
    // the run, since no test could use the fixture.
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
    // Rows of 24-bit pixels round up to four bytes: width 300 gives 900, and width 5 gives 15,
    // rounded up to 16.
    const int rowBytes = (rgb.width() * 3 + 3) & ~3;
    // The negative height marks the rows as stored top first. The loop writes the rows from byte
    // 54 onward, the pixel offset given to BmpHeader.
    QByteArray bytes = BmpHeader(rgb.width(), -rgb.height(), 54, rowBytes * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        char* row = bytes.data() + 54 + qsizetype(rowBytes) * y;
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            // BMP stores each pixel as blue, green, red.
            row[3 * x + 0] = char(qBlue(pixel));
            row[3 * x + 1] = char(qGreen(pixel));
            row[3 * x + 2] = char(qRed(pixel));
        }
    }
    return bytes;
}

} // namespace kelvara::testing
