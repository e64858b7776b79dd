// The BMP reader against a table of small files made here, one per kind of
// header, pixel depth, bit-field layout and run-length code, each with the
// pixels it must give; the refusals with their reasons; read errors part
// way; and a run-length picture converted alone and after another picture in
// one batch, which must give the same bytes.

#include "BmpFixtures.h"
#include "TestPictures.h"

#include "convert/BatchRunner.h"
#include "convert/BmpReader.h"
#include "convert/ConversionJob.h"
#include "convert/ImagingSession.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

using Rows = std::vector<std::vector<quint32>>;

std::vector<QRgb> Palette(int count) {
    std::vector<QRgb> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back(qRgb((i * 16) % 256, 255 - (i * 16) % 256, (i * 37 + 5) % 256));
    return palette;
}

// The expected picture: rows top first, each pixel's colour from `colour`.
QImage Picture(const Rows& rows, const std::function<QRgb(quint32)>& colour) {
    QImage image(int(rows[0].size()), int(rows.size()), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, colour(rows[size_t(y)][size_t(x)]));
    return image;
}

QImage PalettePicture(const Rows& rows, const std::vector<QRgb>& palette) {
    return Picture(rows, [&](quint32 index) { return palette[index]; });
}

// A field of `bits` bits widened to 8 bits as every peer does it.
int Widen(quint32 value, int bits) {
    switch (bits) {
    case 1:
        return value ? 255 : 0;
    case 4:
        return int(value * 17);
    case 5:
        return int((value << 3) | (value >> 2));
    case 6:
        return int((value << 2) | (value >> 4));
    case 8:
        return int(value);
    case 10:
        return int(value >> 2);
    case 11:
        return int(value >> 3);
    }
    qFatal("no widening rule for %d bits", bits);
}

struct Field {
    int shift;
    int bits;
    int Of(quint32 pixel) const { return Widen((pixel >> shift) & ((1u << bits) - 1), bits); }
};

std::function<QRgb(quint32)> MaskedColour(Field red, Field green, Field blue,
                                          Field alpha = {0, 0}) {
    return [=](quint32 pixel) {
        return qRgba(red.Of(pixel), green.Of(pixel), blue.Of(pixel),
                     alpha.bits ? alpha.Of(pixel) : 255);
    };
}

// Pixel values reaching every interesting level of each field.
const Rows kSixteenBit{{0x0000, 0xFFFF, 0x7C00, 0x03E0}, {0x001F, 0x4210, 0x8421, 0x1234}};
const Rows kThirtyTwoBit{{0x00000000, 0xFFFFFFFF, 0xFFE00000, 0x001FFC00},
                         {0x000003FF, 0x80100201, 0x12345678, 0xC0FFEE42}};
const Rows kRgbPixels{{0x102030, 0xFF0000, 0x00FF00}, {0x0000FF, 0xFFFFFF, 0x000000}};

constexpr QRgb kClear = 0; // a pixel the run-length codes skip

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int value : values)
        bytes += char(value);
    return bytes;
}

struct DecodeOutcome {
    bool ok = false;
    QString message;
    QImage picture; // ARGB32, at the area's size
    int bands = 0;
};

DecodeOutcome Decode(QIODevice& device, const QRect& area = QRect()) {
    DecodeOutcome outcome;
    const BmpHeaderResult header = ReadBmpHeader(device);
    if (!header.ok) {
        outcome.message = header.message;
        return outcome;
    }
    const BmpArea decoded = DecodeBmpArea(device, header.layout, area);
    if (!decoded.ok) {
        outcome.message = decoded.message;
        return outcome;
    }
    const vips::VImage& pixels = decoded.pixels;
    outcome.bands = pixels.bands();
    const QByteArray samples = PixelBytes(pixels);
    const auto* bytes = reinterpret_cast<const uchar*>(samples.constData());
    QImage picture(pixels.width(), pixels.height(), QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const uchar* p =
                bytes + (size_t(y) * size_t(picture.width()) + size_t(x)) * size_t(outcome.bands);
            picture.setPixel(x, y, qRgba(p[0], p[1], p[2], outcome.bands == 4 ? p[3] : 255));
        }
    outcome.picture = picture;
    outcome.ok = true;
    return outcome;
}

DecodeOutcome Decode(const QByteArray& file, const QRect& area = QRect()) {
    QByteArray copy = file;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return Decode(buffer, area);
}

// Bytes as a file on a disk that fails to read from `failAt` on.
class FailingDevice : public QIODevice {
public:
    FailingDevice(const QByteArray& bytes, qint64 failAt) : m_bytes(bytes), m_failAt(failAt) {}
    qint64 size() const override { return m_bytes.size(); }
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 at = pos();
        if (at + std::min<qint64>(maxSize, m_bytes.size() - at) > m_failAt) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 count = std::min<qint64>(maxSize, m_bytes.size() - at);
        std::memcpy(data, m_bytes.constData() + at, size_t(std::max<qint64>(count, 0)));
        return std::max<qint64>(count, 0);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_failAt;
};

BmpFields PaletteFile(int infoSize, int bits, const Rows& rows, const std::vector<QRgb>& palette) {
    BmpFields fields;
    fields.infoSize = infoSize;
    fields.width = qint32(rows[0].size());
    fields.height = qint32(rows.size());
    fields.bitsPerPixel = bits;
    fields.palette = palette;
    fields.pixels = PackBmpRows(rows, bits);
    return fields;
}

BmpFields DirectFile(int infoSize, int bits, const Rows& rows, quint32 compression = 0,
                     std::vector<quint32> masks = {}) {
    BmpFields fields;
    fields.infoSize = infoSize;
    fields.width = qint32(rows[0].size());
    fields.height = qint32(rows.size());
    fields.bitsPerPixel = bits;
    fields.compression = compression;
    fields.masks = std::move(masks);
    fields.pixels = PackBmpRows(rows, bits);
    return fields;
}

BmpFields RunLengthFile(int bits, qint32 width, qint32 height, const QByteArray& codes,
                        const std::vector<QRgb>& palette) {
    BmpFields fields;
    fields.width = width;
    fields.height = height;
    fields.bitsPerPixel = bits;
    fields.compression = bits == 8 ? 1 : 2;
    fields.palette = palette;
    fields.pixels = codes;
    return fields;
}

// 6 x 4, stored bottom row first: runs, an absolute run with its padding
// byte, a move over the end of one row into the next, an early end.
const QByteArray kRle8Codes = Bytes({3, 1, 0, 3, 2, 3, 4, 0, 0, 0, // bottom row, full
                                     2, 5, 0, 2, 2, 1, 2, 6, 0, 0, // move right 2, up 1
                                     1, 7, 0, 1});                 // top row, then the end
Rows Rle8Expected() {
    return {{7, 99, 99, 99, 99, 99},
            {99, 99, 99, 99, 6, 6},
            {5, 5, 99, 99, 99, 99},
            {1, 1, 1, 2, 3, 4}};
}

// 7 x 3: alternating runs, an absolute run of an odd pixel count padded to
// whole bytes and to an even byte count, a move along a row.
const QByteArray kRle4Codes = Bytes({4, 0x12, 0,    3,    0x34, 0x50, 0, 0,   // bottom row, full
                                     0, 5,    0x67, 0x89, 0xA0, 0,    0, 0,   // 5 then padding
                                     0, 2,    3,    0,    3,    0xBC, 0, 1}); // move right 3
Rows Rle4Expected() {
    return {{99, 99, 99, 11, 12, 11, 99}, {6, 7, 8, 9, 10, 99, 99}, {1, 2, 1, 2, 3, 4, 5}};
}

QImage RunLengthPicture(const Rows& rows, const std::vector<QRgb>& palette) {
    return Picture(rows, [&](quint32 index) { return index == 99 ? kClear : palette[index]; });
}

Rows Reversed(Rows rows) {
    std::reverse(rows.begin(), rows.end());
    return rows;
}

} // namespace

class BmpReaderTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    void readsEveryVariant_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QImage>("expected");
        QTest::addColumn<int>("bands");

        const std::vector<QRgb> p256 = Palette(256);
        const Rows indexes1{{0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0},
                            {1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1},
                            {0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1}};
        const Rows indexes2{{0, 1, 2, 3, 3, 2, 1}, {3, 0, 2, 1, 0, 0, 3}, {1, 1, 2, 2, 3, 3, 0}};
        const Rows indexes4{{0, 15, 3, 7, 9}, {12, 1, 2, 4, 8}, {5, 6, 10, 11, 13}};
        const Rows indexes8{{0, 255, 17, 128}, {200, 3, 1, 99}};

        QTest::newRow("1-bit, 11 wide") << MakeBmp(PaletteFile(40, 1, indexes1, Palette(2)))
                                        << PalettePicture(indexes1, Palette(2)) << 3;
        QTest::newRow("2-bit") << MakeBmp(PaletteFile(40, 2, indexes2, Palette(4)))
                               << PalettePicture(indexes2, Palette(4)) << 3;
        QTest::newRow("4-bit") << MakeBmp(PaletteFile(40, 4, indexes4, Palette(16)))
                               << PalettePicture(indexes4, Palette(16)) << 3;
        QTest::newRow("8-bit") << MakeBmp(PaletteFile(40, 8, indexes8, p256))
                               << PalettePicture(indexes8, p256) << 3;
        {
            // Three colours used: indexes 3 and above take the first entry.
            BmpFields fields = PaletteFile(40, 8, indexes8, Palette(3));
            fields.coloursUsed = 3;
            const Rows drawn{{0, 0, 0, 0}, {0, 0, 1, 0}};
            QTest::newRow("8-bit, index beyond the table")
                << MakeBmp(fields) << PalettePicture(drawn, Palette(3)) << 3;
        }
        QTest::newRow("8-bit, core header, 3-byte entries")
            << MakeBmp(PaletteFile(12, 8, indexes8, p256)) << PalettePicture(indexes8, p256) << 3;
        QTest::newRow("1-bit, core header") << MakeBmp(PaletteFile(12, 1, indexes1, Palette(2)))
                                            << PalettePicture(indexes1, Palette(2)) << 3;
        QTest::newRow("4-bit, OS/2 16-byte header")
            << MakeBmp(PaletteFile(16, 4, indexes4, Palette(16)))
            << PalettePicture(indexes4, Palette(16)) << 3;
        QTest::newRow("8-bit, OS/2 64-byte header")
            << MakeBmp(PaletteFile(64, 8, indexes8, p256)) << PalettePicture(indexes8, p256) << 3;
        {
            // Fewer entries than the pixel offset leaves room for.
            BmpFields fields = PaletteFile(40, 4, indexes4, Palette(16));
            fields.pixelOffset = 14 + 40 + 16 * 4 + 10;
            QTest::newRow("4-bit, gap before the pixels")
                << MakeBmp(fields) << PalettePicture(indexes4, Palette(16)) << 3;
        }

        const auto bgr = MaskedColour({16, 8}, {8, 8}, {0, 8});
        for (int infoSize : {12, 16, 40, 52, 56, 64, 108, 124})
            QTest::addRow("24-bit, %d-byte header", infoSize)
                << MakeBmp(DirectFile(infoSize, 24, kRgbPixels)) << Picture(kRgbPixels, bgr) << 3;
        {
            BmpFields fields = DirectFile(40, 24, kRgbPixels);
            fields.height = -fields.height;
            fields.pixels = PackBmpRows(kRgbPixels, 24, true);
            QTest::newRow("24-bit, top row first")
                << MakeBmp(fields) << Picture(kRgbPixels, bgr) << 3;
        }
        {
            BmpFields fields = PaletteFile(40, 1, indexes1, Palette(2));
            fields.height = -fields.height;
            fields.pixels = PackBmpRows(indexes1, 1, true);
            QTest::newRow("1-bit, top row first")
                << MakeBmp(fields) << PalettePicture(indexes1, Palette(2)) << 3;
        }
        QTest::newRow("24-bit, masks blue-green-red")
            << MakeBmp(DirectFile(40, 24, kRgbPixels, 3, {0xFF, 0xFF00, 0xFF0000}))
            << Picture(kRgbPixels, MaskedColour({0, 8}, {8, 8}, {16, 8})) << 3;

        const auto rgb555 = MaskedColour({10, 5}, {5, 5}, {0, 5});
        const auto rgb565 = MaskedColour({11, 5}, {5, 6}, {0, 5});
        QTest::newRow("16-bit, 5-5-5 without masks")
            << MakeBmp(DirectFile(40, 16, kSixteenBit)) << Picture(kSixteenBit, rgb555) << 3;
        QTest::newRow("16-bit, 5-5-5 in a core header")
            << MakeBmp(DirectFile(12, 16, kSixteenBit)) << Picture(kSixteenBit, rgb555) << 3;
        QTest::newRow("16-bit, 5-6-5 masks after a 40-byte header")
            << MakeBmp(DirectFile(40, 16, kSixteenBit, 3, {0xF800, 0x07E0, 0x001F}))
            << Picture(kSixteenBit, rgb565) << 3;
        QTest::newRow("16-bit, 5-6-5 in a 52-byte header")
            << MakeBmp(DirectFile(52, 16, kSixteenBit, 3, {0xF800, 0x07E0, 0x001F}))
            << Picture(kSixteenBit, rgb565) << 3;
        QTest::newRow("16-bit, 1-5-5-5 with alpha, 56-byte header")
            << MakeBmp(DirectFile(56, 16, kSixteenBit, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}))
            << Picture(kSixteenBit, MaskedColour({10, 5}, {5, 5}, {0, 5}, {15, 1})) << 4;
        QTest::newRow("16-bit, 4-4-4-4 alpha bit fields after a 40-byte header")
            << MakeBmp(DirectFile(40, 16, kSixteenBit, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}))
            << Picture(kSixteenBit, MaskedColour({8, 4}, {4, 4}, {0, 4}, {12, 4})) << 4;

        QTest::newRow("32-bit, unused fourth byte")
            << MakeBmp(DirectFile(40, 32, kThirtyTwoBit))
            << Picture(kThirtyTwoBit, MaskedColour({16, 8}, {8, 8}, {0, 8})) << 3;
        QTest::newRow("32-bit, 11-11-10 masks")
            << MakeBmp(DirectFile(40, 32, kThirtyTwoBit, 3, {0xFFE00000, 0x001FFC00, 0x000003FF}))
            << Picture(kThirtyTwoBit, MaskedColour({21, 11}, {10, 11}, {0, 10})) << 3;
        QTest::newRow("32-bit, 10-10-10-2 with alpha, 108-byte header")
            << MakeBmp(DirectFile(108, 32, kThirtyTwoBit, 3,
                                  {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}))
            << Picture(kThirtyTwoBit,
                       [](quint32 pixel) {
                           const int alpha[4] = {0, 85, 170, 255};
                           return qRgba(Widen((pixel >> 20) & 0x3FF, 10),
                                        Widen((pixel >> 10) & 0x3FF, 10), Widen(pixel & 0x3FF, 10),
                                        alpha[pixel >> 30]);
                       })
            << 4;
        QTest::newRow("32-bit, alpha mask, 124-byte header")
            << MakeBmp(DirectFile(124, 32, kThirtyTwoBit, 3,
                                  {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}))
            << Picture(kThirtyTwoBit, MaskedColour({16, 8}, {8, 8}, {0, 8}, {24, 8})) << 4;

        const std::vector<QRgb> p16 = Palette(16);
        QTest::newRow("RLE8: runs, absolute, move, early end")
            << MakeBmp(RunLengthFile(8, 6, 4, kRle8Codes, p256))
            << RunLengthPicture(Rle8Expected(), p256) << 4;
        {
            BmpFields fields = RunLengthFile(8, 6, -4, kRle8Codes, p256);
            QTest::newRow("RLE8, top row first")
                << MakeBmp(fields) << RunLengthPicture(Reversed(Rle8Expected()), p256) << 4;
        }
        QTest::newRow("RLE4: alternating runs, odd absolute run, move")
            << MakeBmp(RunLengthFile(4, 7, 3, kRle4Codes, p16))
            << RunLengthPicture(Rle4Expected(), p16) << 4;
        QTest::newRow("RLE8 without an end code after the last pixel")
            << MakeBmp(RunLengthFile(8, 3, 2, Bytes({3, 1, 0, 0, 2, 2, 1, 3}), p256))
            << RunLengthPicture({{2, 2, 3}, {1, 1, 1}}, p256) << 4;
        // ImageMagick's encoder covers each row's padding to four bytes.
        QTest::newRow("RLE8 runs into the row padding")
            << MakeBmp(
                   RunLengthFile(8, 3, 2, Bytes({3, 1, 1, 0, 0, 0, 0, 4, 2, 3, 2, 0, 0, 1}), p256))
            << RunLengthPicture({{2, 3, 2}, {1, 1, 1}}, p256) << 4;
        QTest::newRow("RLE8, index beyond the table")
            << MakeBmp(RunLengthFile(8, 3, 1, Bytes({2, 9, 1, 1, 0, 1}), Palette(4)))
            << RunLengthPicture({{0, 0, 1}}, Palette(4)) << 4;
    }
    void readsEveryVariant() {
        QFETCH(QByteArray, file);
        QFETCH(QImage, expected);
        QFETCH(int, bands);

        const DecodeOutcome whole = Decode(file);
        QVERIFY2(whole.ok, qPrintable(whole.message));
        QCOMPARE(whole.bands, bands);
        QCOMPARE(whole.picture.size(), expected.size());
        QVERIFY2(FirstDifference(whole.picture, expected).isEmpty(),
                 qPrintable(FirstDifference(whole.picture, expected)));

        // Any part of the picture gives the same pixels as the whole.
        for (const QRect area :
             {QRect(1, 1, expected.width() - 1, expected.height() - 1),
              QRect(expected.width() - 2, 0, 1, 1), QRect(0, expected.height() - 1, 2, 1)}) {
            if (area.isEmpty())
                continue;
            const DecodeOutcome part = Decode(file, area);
            QVERIFY2(part.ok, qPrintable(part.message));
            const QImage wanted = expected.copy(area);
            QVERIFY2(FirstDifference(part.picture, wanted).isEmpty(),
                     qPrintable(QStringLiteral("area %1,%2 %3x%4: ")
                                    .arg(area.x())
                                    .arg(area.y())
                                    .arg(area.width())
                                    .arg(area.height()) +
                                FirstDifference(part.picture, wanted)));
        }
    }

    // ImageMagick, an independent reader, gives the same pixels for the
    // kinds it reads the way every peer does (it widens 4-, 1- and 11-bit
    // fields by shifting alone, reads OS/2 2.x colour tables as 3-byte
    // entries and draws skipped run-length pixels in colour 0, so those are
    // left to the table above).
    void agreesWithImageMagick_data() {
        QTest::addColumn<QByteArray>("file");
        const Rows indexes{{0, 1, 2, 3, 4}, {200, 100, 50, 25, 255}};
        QTest::newRow("16-bit 5-5-5") << MakeBmp(DirectFile(40, 16, kSixteenBit));
        QTest::newRow("16-bit 5-6-5")
            << MakeBmp(DirectFile(40, 16, kSixteenBit, 3, {0xF800, 0x07E0, 0x001F}));
        QTest::newRow("24-bit, 56-byte header") << MakeBmp(DirectFile(56, 24, kRgbPixels));
        QTest::newRow("32-bit with alpha, 124-byte header") << MakeBmp(DirectFile(
            124, 32, kThirtyTwoBit, 3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}));
        QTest::newRow("8-bit, core header") << MakeBmp(PaletteFile(12, 8, indexes, Palette(256)));
        QTest::newRow("4-bit") << MakeBmp(PaletteFile(40, 4, {{0, 1, 15, 7, 8}}, Palette(16)));
        // Its own RLE8 file, rows 7 wide: its runs reach into each row's padding.
        const QString rle = m_dir.filePath(QStringLiteral("peer-rle8.bmp"));
        RunTool(QStringLiteral("convert"),
                {QStringLiteral("-size"), QStringLiteral("7x5"),
                 QStringLiteral("gradient:red-blue"), QStringLiteral("-colors"),
                 QStringLiteral("100"), QStringLiteral("-type"), QStringLiteral("Palette"),
                 QStringLiteral("-compress"), QStringLiteral("RLE"),
                 QStringLiteral("BMP3:") + rle});
        QTest::newRow("ImageMagick's RLE8") << ReadAll(rle);
    }
    void agreesWithImageMagick() {
        QFETCH(QByteArray, file);
        const QString path = m_dir.filePath(QStringLiteral("peer.bmp"));
        WriteAll(path, file);
        const QByteArray peer =
            RunTool(QStringLiteral("convert"), {path, QStringLiteral("-depth"), QStringLiteral("8"),
                                                QStringLiteral("rgba:-")});
        const DecodeOutcome ours = Decode(file);
        QVERIFY2(ours.ok, qPrintable(ours.message));
        QCOMPARE(peer.size(), qsizetype(ours.picture.width()) * ours.picture.height() * 4);
        for (int y = 0; y < ours.picture.height(); ++y)
            for (int x = 0; x < ours.picture.width(); ++x) {
                const char* p = peer.constData() + (y * ours.picture.width() + x) * 4;
                const QRgb theirs = qRgba(uchar(p[0]), uchar(p[1]), uchar(p[2]), uchar(p[3]));
                QVERIFY2(ours.picture.pixel(x, y) == theirs,
                         qPrintable(QStringLiteral("pixel (%1, %2): %3 here, %4 in ImageMagick")
                                        .arg(x)
                                        .arg(y)
                                        .arg(ours.picture.pixel(x, y), 8, 16)
                                        .arg(theirs, 8, 16)));
            }
    }

    void refusesWithReason_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("reason");

        const std::vector<QRgb> p256 = Palette(256);
        const auto rle8 = [&](qint32 width, qint32 height, std::initializer_list<int> codes) {
            return MakeBmp(RunLengthFile(8, width, height, Bytes(codes), p256));
        };
        const QString pastRow =
            QStringLiteral("damaged BMP file: the run-length data goes past the end of a row");
        const QString pastPicture = QStringLiteral(
            "damaged BMP file: the run-length data goes past the end of the picture");
        const QString cutShort =
            QStringLiteral("damaged BMP file: the run-length data ends before the picture does");

        QTest::newRow("RLE8 run past the end of a row") << rle8(4, 2, {5, 1, 0, 1}) << pastRow;
        QTest::newRow("RLE8 absolute run past the end of a row")
            << rle8(4, 2, {2, 1, 0, 3, 1, 2, 3, 0, 0, 1}) << pastRow;
        QTest::newRow("RLE8 move past the end of a row")
            << rle8(4, 2, {0, 2, 5, 0, 0, 1}) << pastRow;
        QTest::newRow("RLE8 run below the last row")
            << rle8(2, 1, {2, 1, 0, 0, 1, 1, 0, 1}) << pastPicture;
        QTest::newRow("RLE8 line end below the last row")
            << rle8(2, 1, {0, 0, 0, 0, 0, 1}) << pastPicture;
        QTest::newRow("RLE8 move past the picture")
            << rle8(2, 2, {0, 2, 1, 2, 0, 1}) << pastPicture;
        QTest::newRow("RLE8 cut short") << rle8(4, 4, {4, 1, 0, 0, 4, 2}) << cutShort;
        QTest::newRow("RLE8 cut inside an absolute run") << rle8(4, 1, {0, 4, 1, 2}) << cutShort;
        QTest::newRow("RLE8 cut inside a move") << rle8(4, 2, {0, 2, 1}) << cutShort;
        QTest::newRow("RLE4 run past the end of a row")
            << MakeBmp(RunLengthFile(4, 3, 1, Bytes({9, 0x12, 0, 1}), Palette(16))) << pastRow;
        QTest::newRow("RLE8 absolute run past the row's padding")
            << rle8(3, 1, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}) << pastRow;
        QTest::newRow("RLE8 endless moves by nothing")
            << MakeBmp(RunLengthFile(8, 2, 2, Bytes({0, 2, 0, 0}).repeated(12), p256))
            << "longer than any picture of its size needs";

        BmpFields rows = DirectFile(40, 24, kRgbPixels);
        rows.pixels.chop(1);
        QTest::newRow("rows cut short")
            << MakeBmp(rows) << "damaged BMP file: it ends before its pixel rows do";
        QTest::newRow("header cut short") << MakeBmp(DirectFile(40, 24, kRgbPixels)).left(30)
                                          << "damaged BMP file: its header is cut short";
        QTest::newRow("header of 20 bytes")
            << MakeBmp(DirectFile(20, 24, kRgbPixels))
            << "unknown kind of BMP file (an information header of 20 bytes)";
        QTest::newRow("embedded JPEG") << MakeBmp(DirectFile(40, 24, kRgbPixels, 4))
                                       << "BMP files holding a JPEG picture are not read";
        QTest::newRow("embedded PNG") << MakeBmp(DirectFile(124, 24, kRgbPixels, 5))
                                      << "BMP files holding a PNG picture are not read";
        QTest::newRow("CMYK") << MakeBmp(DirectFile(40, 32, kThirtyTwoBit, 11))
                              << "CMYK BMP files are not read";
        QTest::newRow("OS/2 Huffman") << MakeBmp(DirectFile(64, 1, {{0, 1}}, 3))
                                      << "OS/2 BMP files with Huffman compression are not read";
        QTest::newRow("64 bits per pixel") << MakeBmp(DirectFile(124, 64, {{0, 1}}))
                                           << "BMP files with 64 bits per pixel are not read";
        QTest::newRow("3 bits per pixel") << MakeBmp(DirectFile(40, 3, {{0, 1}}))
                                          << "damaged BMP file: it gives 3 bits per pixel";
        QTest::newRow("unknown compression") << MakeBmp(DirectFile(40, 24, kRgbPixels, 9))
                                             << "damaged BMP file: unknown compression method 9";
        QTest::newRow("RLE8 on 4-bit pixels")
            << MakeBmp(RunLengthFile(4, 2, 2, Bytes({0, 1}), Palette(16))).replace(30, 1, "\1")
            << "run-length compression does not go with 4 bits per pixel";
        QTest::newRow("masks on 8-bit pixels")
            << MakeBmp(DirectFile(40, 8, {{0, 1}}, 3, {0xE0, 0x1C, 0x03}))
            << "bit-field masks do not go with 8 bits per pixel";
        QTest::newRow("overlapping masks")
            << MakeBmp(DirectFile(40, 16, kSixteenBit, 3, {0xFC00, 0x07E0, 0x001F}))
            << "damaged BMP file: its bit-field masks overlap";
        QTest::newRow("mask with a gap")
            << MakeBmp(DirectFile(40, 16, kSixteenBit, 3, {0xF000, 0x05E0, 0x001F}))
            << "not one run of bits";
        QTest::newRow("mask beyond 16 bits")
            << MakeBmp(DirectFile(40, 16, kSixteenBit, 3, {0xF8000, 0x07E0, 0x001F}))
            << "go beyond its 16-bit pixels";
        {
            BmpFields fields = PaletteFile(40, 8, {{0, 1}}, {});
            QTest::newRow("no colour table")
                << MakeBmp(fields) << "damaged BMP file: it has no colour table";
        }
        {
            BmpFields fields = DirectFile(40, 24, kRgbPixels);
            fields.pixelOffset = 40;
            QTest::newRow("pixels inside the header")
                << MakeBmp(fields) << "damaged BMP file: its pixel data starts inside its header";
        }
        {
            BmpFields fields = DirectFile(40, 24, kRgbPixels);
            fields.planes = 3;
            QTest::newRow("three planes") << MakeBmp(fields) << "3 colour planes";
        }
        {
            BmpFields fields = DirectFile(40, 24, kRgbPixels);
            fields.width = 0;
            QTest::newRow("no width")
                << MakeBmp(fields) << "damaged BMP file: its header gives no picture size";
            fields.width = 3;
            fields.height = INT_MIN;
            QTest::newRow("height of -2^31")
                << MakeBmp(fields) << "damaged BMP file: its header gives no picture size";
        }
    }
    void refusesWithReason() {
        QFETCH(QByteArray, file);
        QFETCH(QString, reason);
        // The whole picture and a corner of it: damage outside the part a
        // canvas shows fails the picture all the same.
        for (const QRect area : {QRect(), QRect(0, 0, 1, 1)}) {
            const DecodeOutcome outcome = Decode(file, area);
            QVERIFY(!outcome.ok);
            QVERIFY2(outcome.message.contains(reason), qPrintable(outcome.message));
        }
    }

    // A disk that fails part way through the pixel data or the colour table.
    void readErrorFails_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("failAt");
        const QByteArray rows =
            MakeBmp(DirectFile(40, 24, Rows(48, std::vector<quint32>(64, 0x123456))));
        QByteArray codes;
        for (int row = 0; row < 48; ++row)
            codes += Bytes({64, 1, 0, 0});
        const QByteArray rle = MakeBmp(RunLengthFile(8, 64, 48, codes + Bytes({0, 1}), Palette(4)));
        QTest::newRow("uncompressed rows") << rows << int(rows.size() - 100);
        QTest::newRow("run-length data") << rle << int(rle.size() - 100);
        QTest::newRow("header") << rle << 10;
    }
    void readErrorFails() {
        QFETCH(QByteArray, file);
        QFETCH(int, failAt);
        FailingDevice device(file, failAt);
        QVERIFY(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        const DecodeOutcome outcome = Decode(device);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message,
                 QStringLiteral("the BMP file could not be read: Input/output error"));
    }

    // Pixels a run-length picture skips show the background, the same alone
    // as after another picture in one batch: nothing of the earlier
    // picture's memory reaches them.
    void skippedPixelsAreBackgroundInABatch() {
        const QString in = m_dir.filePath(QStringLiteral("batch-in"));
        QVERIFY(QDir().mkpath(in));
        // First a picture of the same size with every pixel drawn.
        QByteArray full;
        for (int row = 0; row < 48; ++row)
            full += Bytes({64, 1 + row % 3, 0, 0});
        full += Bytes({0, 1});
        const std::vector<QRgb> palette{qRgb(0, 0, 0), qRgb(250, 10, 10), qRgb(10, 250, 10),
                                        qRgb(10, 10, 250), qRgb(200, 200, 0)};
        const QString drawn = in + QStringLiteral("/drawn.bmp");
        WriteAll(drawn, MakeBmp(RunLengthFile(8, 64, 48, full, palette)));
        // Then one that draws a short run in every fourth row and moves over
        // the rest.
        QByteArray sparse;
        for (int row = 0; row < 12; ++row)
            sparse += Bytes({0, 2, 20, 0, 8, 4, 0, 0, 0, 2, 0, 3});
        sparse += Bytes({0, 1});
        const QString sparsePath = in + QStringLiteral("/sparse.bmp");
        WriteAll(sparsePath, MakeBmp(RunLengthFile(8, 64, 48, sparse, palette)));

        const auto convert = [&](const QStringList& inputs, const QString& outName) {
            const QString out = m_dir.filePath(outName);
            QDir(out).removeRecursively();
            QDir().mkpath(out);
            RunBatch(JobsFor(inputs, JobSettings{out, 80, 60, RgbColor{0x99, 0x66, 0x33}}), 1,
                     [](size_t, const ConversionResult& result) {
                         QVERIFY2(result.written, qPrintable(result.message));
                     });
            return ReadAll(out + QStringLiteral("/sparse.bmp"));
        };
        const QByteArray alone = convert({sparsePath}, QStringLiteral("alone"));
        const QByteArray afterAnother = convert({drawn, sparsePath}, QStringLiteral("batch"));
        QVERIFY(!alone.isEmpty());
        QCOMPARE(afterAnother, alone);

        QImage expected(80, 60, QImage::Format_RGB32);
        expected.fill(qRgb(0x99, 0x66, 0x33));
        for (int row = 0; row < 12; ++row)
            for (int x = 20; x < 28; ++x)
                expected.setPixel(8 + x, 6 + 47 - 4 * row, palette[4]);
        const QImage written = ReadWithQt(m_dir.filePath(QStringLiteral("alone/sparse.bmp")));
        QVERIFY2(FirstDifference(written, expected).isEmpty(),
                 qPrintable(FirstDifference(written, expected)));
    }
};

QTEST_GUILESS_MAIN(BmpReaderTest)
#include "tst_bmp_reader.moc"
