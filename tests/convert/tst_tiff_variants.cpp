#include "JpegFixtures.h"
#include "TestPictures.h"

#include "convert/ConversionJob.h"
#include "convert/ImagingSession.h"
#include "convert/MemoryEstimate.h"
#include "convert/OutputNaming.h"
#include "convert/PictureConversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <lcms2.h>
#include <tiffio.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <jpeglib.h>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// How a fixture stores its samples.
struct TiffLayout {
    int bits = 8;
    int samples = 3;
    int photometric = PHOTOMETRIC_RGB;
    int compression = COMPRESSION_NONE;
    int sampleFormat = SAMPLEFORMAT_UINT;
    int predictor = PREDICTOR_NONE;
    bool separate = false;
    int tileSide = 0; // 0: strips
    int rowsPerStrip = 8;
    int orientation = 1;
    std::array<float, 2> whitePoint{0.0f, 0.0f}; // {0, 0}: no WhitePoint tag
};

// Sample `s` of pixel (x, y): the stored number for integer samples (a
// negative one stored in two's complement), the value for floating point.
using SampleAt = std::function<double(int x, int y, int s)>;

// Packs unsigned numbers of any width, most significant bit first, each row
// starting on a byte.
class BitWriter {
public:
    explicit BitWriter(std::vector<quint8>& bytes) : m_bytes(bytes) {}
    void put(quint32 value, int bits) {
        for (int bit = bits - 1; bit >= 0; --bit) {
            if (m_used == 0)
                m_bytes.push_back(0);
            if ((value >> bit) & 1)
                m_bytes.back() |= quint8(0x80 >> m_used);
            m_used = (m_used + 1) & 7;
        }
    }
    void endRow() { m_used = 0; }

private:
    std::vector<quint8>& m_bytes;
    int m_used = 0;
};

// Writes a TIFF of `layout` with libtiff, strip by strip or tile by tile, every
// plane on its own when the planes are separate.
bool WriteTiff(const QString& path, int width, int height, const TiffLayout& layout,
               const SampleAt& sample) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(layout.bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(layout.samples));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(layout.photometric));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(layout.compression));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, uint16_t(layout.sampleFormat));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 uint16_t(layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(layout.orientation));
    if (layout.predictor != PREDICTOR_NONE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, uint16_t(layout.predictor));
    if (layout.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, uint16_t(1), uint16_t(1));
    if (layout.whitePoint[1] > 0.0f) {
        float white[2] = {layout.whitePoint[0], layout.whitePoint[1]};
        TIFFSetField(tiff, TIFFTAG_WHITEPOINT, white);
    }
    const int colours =
        layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE
            ? 1
            : 3;
    if (layout.samples > colours) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    const int blockWidth = layout.tileSide > 0 ? layout.tileSide : width;
    const int blockHeight = layout.tileSide > 0 ? layout.tileSide : layout.rowsPerStrip;
    if (layout.tileSide > 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(layout.tileSide));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(layout.tileSide));
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(layout.rowsPerStrip));
    }
    const bool isFloat = layout.sampleFormat == SAMPLEFORMAT_IEEEFP;
    const int planes = layout.separate ? layout.samples : 1;
    const int samplesInBlock = layout.separate ? 1 : layout.samples;
    bool ok = true;
    for (int plane = 0; plane < planes && ok; ++plane) {
        for (int top = 0; top < height && ok; top += blockHeight) {
            for (int left = 0; left < width && ok; left += blockWidth) {
                std::vector<quint8> block;
                BitWriter writer(block);
                const int rows =
                    layout.tileSide > 0 ? blockHeight : std::min(blockHeight, height - top);
                for (int row = 0; row < rows; ++row) {
                    for (int column = 0; column < blockWidth; ++column) {
                        const int x = left + column;
                        const int y = top + row;
                        for (int s = 0; s < samplesInBlock; ++s) {
                            const double value =
                                x < width && y < height ? sample(x, y, plane + s) : 0.0;
                            if (isFloat && layout.bits == 64) {
                                const auto* raw = reinterpret_cast<const quint8*>(&value);
                                block.insert(block.end(), raw, raw + 8);
                            } else if (isFloat) {
                                const float single = float(value);
                                const auto* raw = reinterpret_cast<const quint8*>(&single);
                                block.insert(block.end(), raw, raw + 4);
                            } else if (layout.bits == 16) {
                                const quint16 number = quint16(qint64(value) & 0xFFFF);
                                const auto* raw = reinterpret_cast<const quint8*>(&number);
                                block.insert(block.end(), raw, raw + 2);
                            } else {
                                writer.put(quint32(qint64(value)) & ((1u << layout.bits) - 1),
                                           layout.bits);
                            }
                        }
                    }
                    writer.endRow();
                }
                const tmsize_t size = tmsize_t(block.size());
                ok = layout.tileSide > 0
                         ? TIFFWriteEncodedTile(tiff,
                                                TIFFComputeTile(tiff, uint32_t(left), uint32_t(top),
                                                                0, uint16_t(plane)),
                                                block.data(), size) >= 0
                         : TIFFWriteEncodedStrip(
                               tiff, TIFFComputeStrip(tiff, uint32_t(top), uint16_t(plane)),
                               block.data(), size) >= 0;
            }
        }
    }
    TIFFClose(tiff);
    return ok;
}

// Colours that stay the same over each block of chroma samples, inside the
// range where YCbCr and back cannot clip.
QRgb BlockColour(int blockX, int blockY) {
    return qRgb(40 + (blockX * 23) % 180, 40 + (blockY * 31) % 180,
                40 + ((blockX + blockY) * 17) % 180);
}

// An 8-bit YCbCr TIFF (full range, the default reference black and white)
// with chroma shared by `subH` x `subV` pixels, of BlockColour colours.
bool WriteYCbCr(const QString& path, int width, int height, int subH, int subV, int compression,
                int orientation) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_YCBCR));
    TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, uint16_t(subH), uint16_t(subV));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(compression));
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(orientation));
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    std::vector<quint8> data;
    const int blocksAcross = (width + subH - 1) / subH;
    const int blocksDown = (height + subV - 1) / subV;
    for (int by = 0; by < blocksDown; ++by) {
        for (int bx = 0; bx < blocksAcross; ++bx) {
            const QRgb colour = BlockColour(bx, by);
            const double r = qRed(colour), g = qGreen(colour), b = qBlue(colour);
            const auto level = [](double v) {
                return quint8(std::lround(std::clamp(v, 0.0, 255.0)));
            };
            const quint8 luma = level(0.299 * r + 0.587 * g + 0.114 * b);
            for (int i = 0; i < subH * subV; ++i)
                data.push_back(luma);
            data.push_back(level(128.0 - 0.168736 * r - 0.331264 * g + 0.5 * b));
            data.push_back(level(128.0 + 0.5 * r - 0.418688 * g - 0.081312 * b));
        }
    }
    const bool ok = TIFFWriteEncodedStrip(tiff, 0, data.data(), tmsize_t(data.size())) >= 0;
    TIFFClose(tiff);
    return ok;
}

QImage BlockColours(int width, int height, int subH, int subV) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, BlockColour(x / subH, y / subV));
    return picture;
}

// A baseline JPEG of `picture` (YCbCr, chroma halved both ways) with a
// restart marker after every row of 16-pixel blocks.
QByteArray EncodeJpeg(const QImage& picture) {
    return EncodeWithLibjpeg(picture, false, [](jpeg_compress_struct& compress) {
        jpeg_set_quality(&compress, 90, TRUE);
        compress.restart_in_rows = 1;
    });
}

void PutLittle16(QByteArray& bytes, quint16 value) {
    bytes.append(char(value & 0xFF)).append(char(value >> 8));
}
void PutLittle32(QByteArray& bytes, quint32 value) {
    PutLittle16(bytes, quint16(value & 0xFFFF));
    PutLittle16(bytes, quint16(value >> 16));
}

// An old-style JPEG TIFF (compression 6) as older scanners wrote it: the
// whole JPEG stream at JPEGInterchangeFormat, and each strip of 16 rows
// pointing at its restart interval's entropy-coded data inside it (the
// markers between them left out; libtiff puts them back). Empty when the
// stream is not what EncodeJpeg makes.
QByteArray OldStyleJpegTiff(const QByteArray& jpeg, int width, int height) {
    const auto byte = [&](qsizetype at) { return quint8(jpeg[at]); };
    qsizetype at = 2;
    qsizetype scanStart = -1;
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF) {
        const int length = byte(at + 2) << 8 | byte(at + 3);
        if (byte(at + 1) == 0xDA) {
            scanStart = at + 2 + length;
            break;
        }
        at += 2 + length;
    }
    if (scanStart < 0)
        return QByteArray();
    std::vector<qsizetype> starts{scanStart};
    std::vector<qsizetype> ends;
    for (qsizetype i = scanStart; i + 1 < jpeg.size(); ++i) {
        if (byte(i) != 0xFF)
            continue;
        const quint8 marker = byte(i + 1);
        if (marker >= 0xD0 && marker <= 0xD7) {
            ends.push_back(i);
            starts.push_back(i + 2);
        } else if (marker == 0xD9) {
            ends.push_back(i);
            break;
        }
    }
    const int strips = (height + 15) / 16;
    if (int(starts.size()) != strips || int(ends.size()) != strips)
        return QByteArray();

    const quint32 jpegAt = 8;
    const quint32 directoryAt = jpegAt + quint32(jpeg.size() + (jpeg.size() & 1));
    struct Entry {
        quint16 tag;
        quint16 type; // 3 SHORT, 4 LONG
        std::vector<quint32> values;
    };
    std::vector<quint32> offsets;
    std::vector<quint32> counts;
    for (int i = 0; i < strips; ++i) {
        offsets.push_back(jpegAt + quint32(starts[size_t(i)]));
        counts.push_back(quint32(ends[size_t(i)] - starts[size_t(i)]));
    }
    const std::vector<Entry> entries{
        {256, 4, {quint32(width)}},
        {257, 4, {quint32(height)}},
        {258, 3, {8, 8, 8}},
        {259, 3, {6}},
        {262, 3, {6}},
        {273, 4, offsets},
        {277, 3, {3}},
        {278, 4, {16}},
        {279, 4, counts},
        {284, 3, {1}},
        {512, 3, {1}},
        {513, 4, {jpegAt}},
        {514, 4, {quint32(jpeg.size())}},
        {530, 3, {2, 2}},
    };
    QByteArray file("II*\0", 4);
    PutLittle32(file, directoryAt);
    file.append(jpeg);
    if (jpeg.size() & 1)
        file.append('\0');
    const quint32 valuesAt = directoryAt + 2 + 12 * quint32(entries.size()) + 4;
    QByteArray directory;
    QByteArray values;
    PutLittle16(directory, quint16(entries.size()));
    for (const Entry& entry : entries) {
        QByteArray packed;
        for (quint32 value : entry.values) {
            if (entry.type == 3)
                PutLittle16(packed, quint16(value));
            else
                PutLittle32(packed, value);
        }
        PutLittle16(directory, entry.tag);
        PutLittle16(directory, entry.type);
        PutLittle32(directory, quint32(entry.values.size()));
        if (packed.size() <= 4) {
            directory.append(packed.leftJustified(4, '\0'));
        } else {
            PutLittle32(directory, valuesAt + quint32(values.size()));
            values.append(packed);
        }
    }
    PutLittle32(directory, 0);
    return file + directory + values;
}

QImage Shown(const QImage& stored, int orientation) {
    return orientation == 6 ? stored.transformed(QTransform().rotate(90)) : stored;
}

// Lab numbers of the fixtures: L over x, a over y, b over both, mostly
// inside sRGB (how far outside colours are clipped is not what these
// tests compare).
std::array<double, 3> LabAt(int x, int y) {
    return {10.0 + std::fmod(x * 4.5, 85.0), -48.0 + (y * 6) % 96, 45.0 - ((x + y) * 5) % 90};
}

// The stored number of Lab sample `s` of (x, y) for `bits` bits.
double LabSample(int x, int y, int s, int bits) {
    const std::array<double, 3> lab = LabAt(x, y);
    const double top = bits == 8 ? 255.0 : 65535.0;
    if (s == 0)
        return std::round(lab[0] / 100.0 * top);
    return bits == 8 ? std::round(lab[size_t(s)]) : std::round(lab[size_t(s)] * 256.0);
}

// What the stored numbers say as Lab.
std::array<double, 3> StoredLab(int x, int y, int bits) {
    const double top = bits == 8 ? 255.0 : 65535.0;
    const double scale = bits == 8 ? 1.0 : 256.0;
    return {LabSample(x, y, 0, bits) / top * 100.0, LabSample(x, y, 1, bits) / scale,
            LabSample(x, y, 2, bits) / scale};
}

// The same Lab numbers converted by Little CMS: Lab relative to `white`
// (xy), adapted to D50 by its own Bradford adaptation, then through its Lab
// and sRGB profiles with the relative colorimetric intent.
QImage LabThroughLittleCms(int width, int height, int bits, std::array<double, 2> white) {
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    cmsCIExyY whiteXyY{white[0], white[1], 1.0};
    cmsCIEXYZ whiteXyz;
    cmsxyY2XYZ(&whiteXyz, &whiteXyY);
    QImage expected(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::array<double, 3> stored = StoredLab(x, y, bits);
            cmsCIELab value{stored[0], stored[1], stored[2]};
            cmsCIEXYZ xyz;
            cmsLab2XYZ(&whiteXyz, &xyz, &value);
            cmsCIEXYZ adapted;
            cmsAdaptToIlluminant(&adapted, &whiteXyz, cmsD50_XYZ(), &xyz);
            cmsXYZ2Lab(cmsD50_XYZ(), &value, &adapted);
            quint8 rgb[3];
            cmsDoTransform(transform, &value, rgb, 1);
            expected.setPixel(x, y, qRgb(rgb[0], rgb[1], rgb[2]));
        }
    cmsDeleteTransform(transform);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return expected;
}

constexpr std::array<double, 2> kD50xy{0.3457, 0.3585};
constexpr std::array<double, 2> kD65xy{0.3127, 0.3290};

} // namespace

// TIFF variants the imaging library's own loader refuses or misreads are
// read through libtiff with the same pixels the peers show; CIELab pictures
// are converted by their white point before anything is cut.
class TiffVariantsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    ConversionResult convert(const QString& input, int width, int height,
                             const QString& outputName) {
        QDir().mkpath(path(QStringLiteral("out")));
        ConversionJob job = JobFor(
            input, JobSettings{path(QStringLiteral("out/")), width, height, RgbColor{10, 200, 30}});
        job.outputPath = path(QStringLiteral("out/") + outputName);
        job.format = OutputFormatForExtension(SplitFileName(job.outputPath).extension);
        return ConvertPicture(job);
    }

    // The canvas as written (PNG), or a null picture with the reason logged.
    QImage converted(const QString& input, int width, int height) {
        const QString name = QFileInfo(input).completeBaseName() +
                             QStringLiteral("-%1x%2.png").arg(width).arg(height);
        const ConversionResult result = convert(input, width, height, name);
        if (!result.written) {
            qWarning("not written: %s", qPrintable(result.message));
            return QImage();
        }
        return ReadWithQt(path(QStringLiteral("out/") + name));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    // Each variant written by libtiff from a known picture comes out as that
    // picture, centred with a margin, upright by its orientation.
    void variantsAreReadThroughLibtiff_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QImage>("expected"); // the picture as a viewer shows it
        QTest::addColumn<int>("tolerance");

        const int width = 37;
        const int height = 29;
        const QImage pattern = PatternImage(width, height);
        // 8 bits stretched to 12 by repeating the top bits: the 12-bit
        // number's top 8 bits are the pattern's again.
        const auto twelveBit = [&](int x, int y, int s) {
            const QRgb colour = pattern.pixel(x, y);
            const int value = s == 0 ? qRed(colour) : s == 1 ? qGreen(colour) : qBlue(colour);
            return double(value << 4 | value >> 4);
        };
        const auto eightBit = [&](int x, int y, int s) {
            const QRgb colour = pattern.pixel(x, y);
            return double(s == 0 ? qRed(colour) : s == 1 ? qGreen(colour) : qBlue(colour));
        };

        for (const auto& [name, subH, subV, compression] :
             std::vector<std::tuple<const char*, int, int, int>>{
                 {"YCbCr 4:2:0", 2, 2, COMPRESSION_NONE},
                 {"YCbCr 4:1:1, LZW", 4, 1, COMPRESSION_LZW},
                 {"YCbCr without subsampling", 1, 1, COMPRESSION_NONE}}) {
            const QString input = path(QStringLiteral("ycbcr-%1x%2.tif").arg(subH).arg(subV));
            QVERIFY(WriteYCbCr(input, width, height, subH, subV, compression, 1));
            QTest::newRow(name) << input << BlockColours(width, height, subH, subV) << 2;
        }
        {
            const QString input = path(QStringLiteral("ycbcr-turned.tif"));
            QVERIFY(WriteYCbCr(input, width, height, 2, 2, COMPRESSION_NONE, 6));
            QTest::newRow("YCbCr 4:2:0, stored turned")
                << input << Shown(BlockColours(width, height, 2, 2), 6) << 2;
        }

        TiffLayout twelve;
        twelve.bits = 12;
        twelve.compression = COMPRESSION_LZW;
        QVERIFY(WriteTiff(path(QStringLiteral("rgb12.tif")), width, height, twelve, twelveBit));
        QTest::newRow("12-bit RGB, LZW") << path(QStringLiteral("rgb12.tif")) << pattern << 0;

        TiffLayout twelveGrey;
        twelveGrey.bits = 12;
        twelveGrey.samples = 1;
        twelveGrey.photometric = PHOTOMETRIC_MINISWHITE;
        twelveGrey.tileSide = 16;
        twelveGrey.orientation = 6;
        QVERIFY(WriteTiff(
            path(QStringLiteral("grey12.tif")), width, height, twelveGrey,
            [&](int x, int y, int) { return double(4095 - ((x * 97 + y * 13) & 4095)); }));
        QImage grey(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int level = ((x * 97 + y * 13) & 4095) >> 4;
                grey.setPixel(x, y, qRgb(level, level, level));
            }
        QTest::newRow("12-bit min-is-white grey, tiled, stored turned")
            << path(QStringLiteral("grey12.tif")) << Shown(grey, 6) << 0;

        for (const auto& [name, compression] : std::vector<std::pair<const char*, int>>{
                 {"tiled, separate planes", COMPRESSION_NONE},
                 {"tiled, separate planes, LZW", COMPRESSION_LZW}}) {
            TiffLayout separate;
            separate.separate = true;
            separate.tileSide = 16;
            separate.compression = compression;
            const QString input = path(QStringLiteral("separate-%1.tif").arg(compression));
            QVERIFY(WriteTiff(input, width, height, separate, eightBit));
            QTest::newRow(name) << input << pattern << 0;
        }

        // The JPEG's own pixels, as libjpeg-turbo's djpeg decodes them with
        // the plain chroma upsampling libtiff's old-style decoder uses.
        const int jpegWidth = 40;
        const int jpegHeight = 35;
        const QByteArray jpeg = EncodeJpeg(PatternImage(jpegWidth, jpegHeight));
        WriteAll(path(QStringLiteral("old-style.jpg")), jpeg);
        const QByteArray oldStyle = OldStyleJpegTiff(jpeg, jpegWidth, jpegHeight);
        QVERIFY(!oldStyle.isEmpty());
        WriteAll(path(QStringLiteral("old-style.tif")), oldStyle);
        const QImage djpeg =
            QImage::fromData(RunTool(QStringLiteral("djpeg"),
                                     {QStringLiteral("-nosmooth"), QStringLiteral("-ppm"),
                                      path(QStringLiteral("old-style.jpg"))}))
                .convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!djpeg.isNull(), "djpeg (libjpeg-turbo-progs) decodes the JPEG");
        QTest::newRow("old-style JPEG, strips")
            << path(QStringLiteral("old-style.tif")) << djpeg << 1;
    }

    void variantsAreReadThroughLibtiff() {
        QFETCH(QString, input);
        QFETCH(QImage, expected);
        QFETCH(int, tolerance);
        const int margin = 3;
        const QImage canvas =
            converted(input, expected.width() + 2 * margin, expected.height() + 2 * margin);
        QVERIFY(!canvas.isNull());
        QCOMPARE(FirstDifference(canvas.copy(margin, margin, expected.width(), expected.height()),
                                 expected, tolerance),
                 QString());
        QCOMPARE(canvas.pixel(0, 0), qRgb(10, 200, 30));
        QCOMPARE(canvas.pixel(canvas.width() - 1, canvas.height() - 1), qRgb(10, 200, 30));
    }

    // 64-bit floating point with the floating-point predictor is shown as
    // the same numbers stored in 32 bits, which the library reads itself.
    void doubleFloatsMatchSingleFloats() {
        const auto value = [](int x, int y, int s) {
            return std::fmod(0.013 * x + 0.029 * y + 0.31 * s, 1.0);
        };
        TiffLayout doubles;
        doubles.bits = 64;
        doubles.sampleFormat = SAMPLEFORMAT_IEEEFP;
        doubles.compression = COMPRESSION_ADOBE_DEFLATE;
        doubles.predictor = PREDICTOR_FLOATINGPOINT;
        TiffLayout singles = doubles;
        singles.bits = 32;
        QVERIFY(WriteTiff(path(QStringLiteral("f64.tif")), 37, 29, doubles, value));
        QVERIFY(WriteTiff(path(QStringLiteral("f32.tif")), 37, 29, singles, value));
        const QImage fromDoubles = converted(path(QStringLiteral("f64.tif")), 41, 25);
        const QImage fromSingles = converted(path(QStringLiteral("f32.tif")), 41, 25);
        QVERIFY(!fromDoubles.isNull());
        QVERIFY(!fromSingles.isNull());
        QCOMPARE(FirstDifference(fromDoubles, fromSingles), QString());
    }

    // Floating-point grey is light from 0 to 1 like floating-point RGB: a
    // grey picture shows as the RGB one with three equal channels does, in
    // 32 and 64 bits, never as the levels 0 and 1.
    void floatGreyMatchesFloatRgb_data() {
        QTest::addColumn<int>("bits");
        QTest::newRow("32 bits") << 32;
        QTest::newRow("64 bits") << 64;
    }
    void floatGreyMatchesFloatRgb() {
        QFETCH(int, bits);
        const auto value = [](int x, int y, int) { return std::fmod(0.021 * x + 0.017 * y, 1.0); };
        TiffLayout grey;
        grey.bits = bits;
        grey.samples = 1;
        grey.photometric = PHOTOMETRIC_MINISBLACK;
        grey.sampleFormat = SAMPLEFORMAT_IEEEFP;
        TiffLayout rgb = grey;
        rgb.samples = 3;
        rgb.photometric = PHOTOMETRIC_RGB;
        const QString greyName = QStringLiteral("grey%1.tif").arg(bits);
        const QString rgbName = QStringLiteral("rgb%1.tif").arg(bits);
        QVERIFY(WriteTiff(path(greyName), 37, 29, grey, value));
        QVERIFY(WriteTiff(path(rgbName), 37, 29, rgb, value));
        const QImage fromGrey = converted(path(greyName), 37, 29);
        const QImage fromRgb = converted(path(rgbName), 37, 29);
        QVERIFY(!fromGrey.isNull());
        QVERIFY(!fromRgb.isNull());
        QCOMPARE(FirstDifference(fromGrey, fromRgb), QString());
        // Half the light is level 188 through sRGB's curve.
        const int half = qRed(fromGrey.pixel(20, 4)); // 0.021 * 20 + 0.017 * 4 = 0.488
        QVERIFY2(half >= 180 && half <= 190, qPrintable(QString::number(half)));
    }

    // What libtiff cannot read either is refused in one plain sentence, its
    // own words once as the detail.
    void refusalsAreOnePlainSentence_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("sentence");

        TiffLayout ycbcr12;
        ycbcr12.bits = 12;
        ycbcr12.photometric = PHOTOMETRIC_YCBCR;
        QVERIFY(WriteTiff(path(QStringLiteral("ycbcr12.tif")), 20, 10, ycbcr12,
                          [](int, int, int) { return 2000.0; }));
        QTest::newRow("12-bit YCbCr")
            << path(QStringLiteral("ycbcr12.tif"))
            << QStringLiteral("the file uses a variant of its format this program does not read");

        const QByteArray jpeg = EncodeJpeg(PatternImage(40, 35));
        const QByteArray oldStyle = OldStyleJpegTiff(jpeg, 40, 35);
        QVERIFY(!oldStyle.isEmpty());
        // The directory stays; the JPEG data after its first 400 bytes is
        // zeroed, as a damaged disk leaves it.
        QByteArray damaged = oldStyle;
        damaged.replace(400, jpeg.size() - 400, QByteArray(jpeg.size() - 400, '\0'));
        WriteAll(path(QStringLiteral("old-style-damaged.tif")), damaged);
        QTest::newRow("old-style JPEG, data zeroed")
            << path(QStringLiteral("old-style-damaged.tif"))
            << QStringLiteral("the picture data is damaged");

        TiffLayout twelve;
        twelve.bits = 12;
        twelve.compression = COMPRESSION_LZW;
        twelve.rowsPerStrip = 64;
        QVERIFY(WriteTiff(path(QStringLiteral("rgb12-whole.tif")), 64, 64, twelve,
                          [](int x, int y, int s) { return double((x * 61 + y * 7 + s) & 4095); }));
        const QByteArray whole = ReadAll(path(QStringLiteral("rgb12-whole.tif")));
        // The one strip starts at byte 8; keep its first bytes and the
        // directory after it, so the strip ends early.
        const quint32 directoryAt = qFromLittleEndian<quint32>(whole.constData() + 4);
        QByteArray cut = whole;
        cut.replace(108, int(directoryAt) - 108, QByteArray(int(directoryAt) - 108, '\0'));
        WriteAll(path(QStringLiteral("rgb12-cut.tif")), cut);
        QTest::newRow("12-bit LZW, strip zeroed") << path(QStringLiteral("rgb12-cut.tif"))
                                                  << QStringLiteral("the picture data is damaged");
    }

    void refusalsAreOnePlainSentence() {
        QFETCH(QString, input);
        QFETCH(QString, sentence);
        const ConversionResult result = convert(input, 30, 30, QStringLiteral("refused.png"));
        QVERIFY(!result.written);
        QCOMPARE(result.failedAt, ConversionStage::Load);
        QVERIFY2(result.message.startsWith(sentence), qPrintable(result.message));
        QVERIFY2(!result.message.contains(QLatin1Char('\n')), qPrintable(result.message));
        QVERIFY2(result.message.size() < 320, qPrintable(result.message));
        QVERIFY(!QFile::exists(path(QStringLiteral("out/refused.png"))));
    }

    // A picture libtiff decodes whole is counted whole before it starts;
    // the same size read by the library streams.
    void wholeDecodesAreCountedInTheEstimate() {
        TiffLayout twelve;
        twelve.bits = 12;
        twelve.rowsPerStrip = 16;
        const auto flat = [](int, int, int) { return 100.0; };
        QVERIFY(WriteTiff(path(QStringLiteral("big12.tif")), 1200, 900, twelve, flat));
        TiffLayout eight;
        eight.rowsPerStrip = 16;
        QVERIFY(WriteTiff(path(QStringLiteral("big8.tif")), 1200, 900, eight, flat));
        const auto estimate = [&](const QString& input) {
            // The canvas shows the whole picture, so the streamed one keeps
            // no rows above it.
            ConversionJob job = JobFor(
                input, JobSettings{path(QStringLiteral("out/")), 1200, 900, RgbColor{0, 0, 0}});
            job.format = OutputFormat::Png;
            return EstimateJobMemory(job);
        };
        // 64-bit floats are held as 32-bit ones; their sample format is
        // stored once per sample, away from the directory entry.
        TiffLayout doubles;
        doubles.bits = 64;
        doubles.sampleFormat = SAMPLEFORMAT_IEEEFP;
        doubles.rowsPerStrip = 16;
        QVERIFY(WriteTiff(path(QStringLiteral("big64.tif")), 1200, 900, doubles, flat));
        const MemoryEstimate whole = estimate(path(QStringLiteral("big12.tif")));
        const MemoryEstimate streamed = estimate(path(QStringLiteral("big8.tif")));
        const MemoryEstimate floats = estimate(path(QStringLiteral("big64.tif")));
        QVERIFY2(whole.bytes - streamed.bytes >= qint64(1200) * 900 * 6,
                 qPrintable(QStringLiteral("%1 against %2").arg(whole.bytes).arg(streamed.bytes)));
        QVERIFY2(floats.bytes - streamed.bytes >= qint64(1200) * 900 * 12,
                 qPrintable(QStringLiteral("%1 against %2").arg(floats.bytes).arg(streamed.bytes)));
        QCOMPARE(whole.largestPart, QStringLiteral("a 1200 × 900 TIFF"));
    }

    // A CIELab pixel has one colour whatever the canvas: cut out of a small
    // canvas or padded on a large one, turned or not.
    void labColourDoesNotDependOnTheCanvas_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("orientation");
        QTest::newRow("8-bit") << 8 << 1;
        QTest::newRow("16-bit") << 16 << 1;
        QTest::newRow("8-bit, stored turned") << 8 << 6;
    }

    void labColourDoesNotDependOnTheCanvas() {
        QFETCH(int, bits);
        QFETCH(int, orientation);
        TiffLayout lab;
        lab.bits = bits;
        lab.photometric = PHOTOMETRIC_CIELAB;
        lab.orientation = orientation;
        const QString input = path(QStringLiteral("lab%1-%2.tif").arg(bits).arg(orientation));
        QVERIFY(WriteTiff(input, 60, 40, lab,
                          [&](int x, int y, int s) { return LabSample(x, y, s, bits); }));
        const QSize shown = orientation == 6 ? QSize(40, 60) : QSize(60, 40);
        const QImage small = converted(input, 20, 14);
        const QImage large = converted(input, shown.width() + 10, shown.height() + 8);
        QVERIFY(!small.isNull());
        QVERIFY(!large.isNull());
        // The small canvas shows the middle 20 x 14 of the picture; on the
        // large one the picture starts at (5, 4).
        const QPoint middle((shown.width() - 20) / 2, (shown.height() - 14) / 2);
        QCOMPARE(FirstDifference(small, large.copy(5 + middle.x(), 4 + middle.y(), 20, 14)),
                 QString());
    }

    // Lab numbers are taken relative to the file's white point (D50 when it
    // names none, as Photoshop and libtiff take it) and come out as Little
    // CMS converts them to sRGB. (ImageMagick 6.9 is no reference here: it
    // reads Lab TIFFs up to 24 levels off the CIE formulas, e.g. Lab 32.5,
    // -24, 0 as sRGB 5, 85, 75 where the formulas give 13, 86, 76.)
    void labIsConvertedWithItsWhitePoint_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("namesD65");
        QTest::newRow("8-bit, no white point") << 8 << false;
        QTest::newRow("16-bit, no white point") << 16 << false;
        QTest::newRow("8-bit, D65") << 8 << true;
        QTest::newRow("16-bit, D65") << 16 << true;
    }

    void labIsConvertedWithItsWhitePoint() {
        QFETCH(int, bits);
        QFETCH(bool, namesD65);
        TiffLayout lab;
        lab.bits = bits;
        lab.photometric = PHOTOMETRIC_CIELAB;
        if (namesD65)
            lab.whitePoint = {float(kD65xy[0]), float(kD65xy[1])};
        const QString input = path(QStringLiteral("white%1-%2.tif").arg(bits).arg(namesD65));
        QVERIFY(WriteTiff(input, 60, 40, lab,
                          [&](int x, int y, int s) { return LabSample(x, y, s, bits); }));
        const QImage canvas = converted(input, 60, 40);
        QVERIFY(!canvas.isNull());
        QCOMPARE(FirstDifference(canvas,
                                 LabThroughLittleCms(60, 40, bits, namesD65 ? kD65xy : kD50xy), 2),
                 QString());
    }
};

QTEST_GUILESS_MAIN(TiffVariantsTest)
#include "tst_tiff_variants.moc"
