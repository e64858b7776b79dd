/*
 * Builds test fixtures and checks for picture-conversion tests. Some helpers hand-assemble minimal
 * PNG, GIF, TIFF and BMP byte streams whose headers claim sizes or offsets chosen by the caller.
 * Others draw reference pictures in Qt from PatternPixel, so ExpectedCanvas can predict exactly
 * where the pattern should appear. The rest compare results by exact pixel, by mean channel
 * difference, or through external decoders run by RunTool, and bridge Qt images to vips images.
 */
#include "TestPictures.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QtEndian>

#include <cstdlib>

namespace kelvara::testing {

namespace {

// Table-free CRC that takes each byte least significant bit first; the mask (0 - (crc & 1)) is all
// ones when the low bit is set, so the constant is XORed in only then.
quint32 Crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFF;
    for (char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

QByteArray BigEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Length counts only the data, while the CRC covers the type and the data, so an empty IEND still
// gets length 0 and a CRC of its four type bytes.
QByteArray PngChunk(const QByteArray& type, const QByteArray& data) {
    return BigEndian32(quint32(data.size())) + type + data + BigEndian32(Crc32(type + data));
}

} // namespace

// Width and height go into IHDR big-endian; the IDAT payload stays a fixed few bytes whatever size
// is claimed.
QByteArray PngHeaderOnly(quint32 width, quint32 height) {
    return QByteArray("\x89PNG\r\n\x1a\n", 8) +
           PngChunk("IHDR", BigEndian32(width) + BigEndian32(height) +
                                QByteArray("\x08\x02\x00\x00\x00", 5)) +
           PngChunk("IDAT", QByteArray("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) +
           PngChunk("IEND", QByteArray());
}

// The 7-byte screen descriptor holds width and height little-endian at offsets 0 and 2, and its
// zero remainder means no global colour table.
QByteArray GifHugeScreen(quint16 width, quint16 height) {
    QByteArray bytes("GIF89a");
    QByteArray screen(7, '\0');
    qToLittleEndian(width, screen.data());
    qToLittleEndian(height, screen.data() + 2);
    bytes += screen;
    // Image descriptor: the ',' separator, left and top left at zero, then the same width and
    // height at offsets 5 and 7, with a zero flags byte.
    QByteArray descriptor(10, '\0');
    descriptor[0] = ',';
    qToLittleEndian(width, descriptor.data() + 5);
    qToLittleEndian(height, descriptor.data() + 7);
    bytes += descriptor;
    bytes += QByteArray("\x08\x02\x00\x01\x00\x3b", 6);
    return bytes;
}

QByteArray TiffOneStrip(quint32 width, quint32 height, quint32 stripOffset, quint32 stripBytes) {
    struct Entry {
        quint16 tag;
        quint16 type; // 3 SHORT, 4 LONG
        quint32 value;
    };
    // Each entry has count 1, so its value fits inline in the entry's 4-byte value field; no strip
    // data follows, and stripOffset may point past the end of the file.
    const Entry entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},
                             {259, 3, 1},     {262, 3, 1},      {273, 4, stripOffset},
                             {277, 3, 1},     {278, 4, height}, {279, 4, stripBytes}};
    // Little-endian header whose first directory offset is 8, right after these 8 bytes.
    QByteArray bytes("II*\0", 4);
    bytes += QByteArray(4, '\0');
    qToLittleEndian<quint32>(8, bytes.data() + 4);
    // Count, 12-byte entries, then a zero next-directory offset: 2 + 12 * 9 + 4 = 114 bytes, so
    // the whole file is 122 bytes.
    QByteArray directory(2 + 12 * int(std::size(entries)) + 4, '\0');
    qToLittleEndian<quint16>(quint16(std::size(entries)), directory.data());
    for (size_t i = 0; i < std::size(entries); ++i) {
        char* at = directory.data() + 2 + 12 * i;
        qToLittleEndian<quint16>(entries[i].tag, at);
        qToLittleEndian<quint16>(entries[i].type, at + 2);
        qToLittleEndian<quint32>(1, at + 4);
        // A SHORT fills only the first two bytes of the value field and the rest stays zero.
        if (entries[i].type == 3)
            qToLittleEndian<quint16>(quint16(entries[i].value), at + 8);
        else
            qToLittleEndian<quint32>(entries[i].value, at + 8);
    }
    return bytes + directory;
}

QByteArray BmpHeader(qint32 width, qint32 height, quint32 pixelOffset, int trailingBytes) {
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    // The declared file size counts the 54 header bytes plus the zero tail, whatever pixelOffset
    // says.
    qToLittleEndian<quint32>(quint32(54 + trailingBytes), bytes.data() + 2);
    qToLittleEndian<quint32>(pixelOffset, bytes.data() + 10);
    qToLittleEndian<quint32>(40, bytes.data() + 14);
    qToLittleEndian<qint32>(width, bytes.data() + 18);
    qToLittleEndian<qint32>(height, bytes.data() + 22);
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(24, bytes.data() + 28);
    return bytes + QByteArray(trailingBytes, '\0');
}

QRgb PatternPixel(int x, int y) {
    // Blue steps by 1 per 256 columns and by 7 per 256 rows; for example, (300, 5) gives red 44,
    // green 5 and blue 128 + 1 + 0 = 129.
    return qRgb(x & 255, y & 255, (128 + (x >> 8) + 7 * (y >> 8)) & 255);
}

QImage PatternImage(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, PatternPixel(x, y));
    return picture;
}

QImage SolidImage(int width, int height, QRgb colour) {
    // Only a translucent colour needs an alpha format; ARGB32 is not premultiplied, so fill stores
    // the colour as given.
    QImage picture(width, height,
                   qAlpha(colour) == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    picture.fill(colour);
    return picture;
}

QString MakePatternPicture(const QString& path, int width, int height) {
    QImageWriter writer(path);
    // qFatal aborts the run, so a fixture that fails to write never reaches a test.
    if (!writer.write(PatternImage(width, height)))
        qFatal("cannot write fixture %s: %s", qPrintable(path), qPrintable(writer.errorString()));
    return path;
}

QString MakeSolidPicture(const QString& path, int width, int height, QRgb colour) {
    QImageWriter writer(path);
    if (!writer.write(SolidImage(width, height, colour)))
        qFatal("cannot write fixture %s: %s", qPrintable(path), qPrintable(writer.errorString()));
    return path;
}

QImage ExpectedCanvas(int canvasWidth, int canvasHeight, int pictureWidth, int pictureHeight,
                      int left, int top, QRgb background) {
    QImage canvas(canvasWidth, canvasHeight, QImage::Format_RGB32);
    canvas.fill(background);
    for (int y = 0; y < canvasHeight; ++y) {
        for (int x = 0; x < canvasWidth; ++x) {
            // Canvas position shifted into picture coordinates: with left = 10, canvas x = 12
            // reads pattern column 2, and negative or too-large positions keep the background.
            const int px = x - left;
            const int py = y - top;
            if (px >= 0 && py >= 0 && px < pictureWidth && py < pictureHeight)
                canvas.setPixel(x, y, PatternPixel(px, py));
        }
    }
    return canvas;
}

QImage ReadWithQt(const QString& path) {
    QImageReader reader(path);
    // The format comes from the bytes, not the extension, and orientation metadata is ignored, so
    // the stored pixels come back as they are.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

double MeanDifference(const QImage& first, const QImage& second) {
    // A size mismatch returns a value no real mean can reach, because each channel difference is
    // at most 255.
    if (first.size() != second.size())
        return 1e9;
    const QImage a = first.convertToFormat(QImage::Format_RGB888);
    const QImage b = second.convertToFormat(QImage::Format_RGB888);
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* rowA = a.constScanLine(y);
        const uchar* rowB = b.constScanLine(y);
        // The row is walked as width * 3 bytes so that padding at the end of a scanline is never
        // read.
        for (int x = 0; x < a.width() * 3; ++x)
            total += std::abs(int(rowA[x]) - int(rowB[x]));
    }
    return total / (double(a.width()) * a.height() * 3);
}

vips::VImage VipsFromQt(const QImage& image, bool withAlpha) {
    const int bands = withAlpha ? 4 : 3;
    const QImage pixels =
        image.convertToFormat(withAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // Qt scanlines are padded to 4-byte multiples, so rows are copied one by one into a tightly
    // packed buffer, which is the layout the vips memory constructor expects.
    QByteArray packed;
    for (int y = 0; y < pixels.height(); ++y)
        packed.append(reinterpret_cast<const char*>(pixels.constScanLine(y)),
                      pixels.width() * bands);
    const vips::VImage copied(
        vips_image_new_from_memory_copy(packed.constData(), size_t(packed.size()), pixels.width(),
                                        pixels.height(), bands, VIPS_FORMAT_UCHAR));
    // Tags the copy as sRGB so later colour operations do not have to guess the interpretation
    // from the band count.
    return copied.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QImage WhiteBesideTransparentRed() {
    QImage picture(80, 40, QImage::Format_ARGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            picture.setPixel(x, y, x < 41 ? qRgba(255, 255, 255, 255) : qRgba(255, 0, 0, 0));
    return picture;
}

QByteArray PixelBytes(const vips::VImage& image) {
    size_t size = 0;
    void* memory = image.write_to_memory(&size);
    // The vips buffer is copied into the QByteArray and then released with g_free.
    QByteArray bytes(static_cast<const char*>(memory), qsizetype(size));
    g_free(memory);
    return bytes;
}

QString FirstDifference(const QImage& actual, const QImage& expected, int tolerance) {
    // A size mismatch is reported before any pixel, so the scan below can index both images with
    // the same coordinates.
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    const auto near = [tolerance](int a, int e) { return std::abs(a - e) <= tolerance; };
    // Scans row by row and reports only the first pixel where any channel, alpha included, differs
    // by more than tolerance.
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb e = expected.pixel(x, y);
            if (!near(qRed(a), qRed(e)) || !near(qGreen(a), qGreen(e)) ||
                !near(qBlue(a), qBlue(e)) || !near(qAlpha(a), qAlpha(e)))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor::fromRgba(a).name(QColor::HexArgb),
                         QColor::fromRgba(e).name(QColor::HexArgb));
        }
    return QString();
}

QByteArray RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A program that fails to start, runs past 60 seconds, crashes or exits nonzero all give empty
    // output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}

QImage DecodeWithDwebp(const QString& path) {
    // "-o -" sends the PPM to standard output; empty output makes fromData return a null image,
    // and converting it keeps it null.
    const QByteArray ppm =
        RunTool(QStringLiteral("dwebp"), {QStringLiteral("-quiet"), QStringLiteral("-ppm"), path,
                                          QStringLiteral("-o"), QStringLiteral("-")});
    return QImage::fromData(ppm, "PPM").convertToFormat(QImage::Format_RGB32);
}

QString IdentifyText(const QString& path) {
    // "[0]" limits identify to the first frame, and trimmed drops the newline the format string
    // adds.
    return QString::fromUtf8(RunTool(QStringLiteral("identify"),
                                     {QStringLiteral("-format"), QStringLiteral("%wx%h %m\\n"),
                                      path + QStringLiteral("[0]")}))
        .trimmed();
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // An unreadable file gives the same empty result as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A short write is fatal as well as a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QStringList FolderEntries(const QString& folder) {
    // Sorted by name, leaving out "." and "..", so two listings can be compared directly.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace kelvara::testing
