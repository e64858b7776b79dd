// Damaged pictures fail their row with one plain sentence about the file and
// nothing is written, in every way a picture is read: JPEG straight to JPEG,
// the region decoder for a canvas that cuts the picture, and the library's
// loaders for the rest. Harmless warnings still let a picture through.

#include "JpegFixtures.h"
#include "TestPictures.h"

#include "convert/ImagingSession.h"
#include "convert/JpegErrorManager.h"
#include "convert/OutputNaming.h"
#include "convert/PictureConversion.h"
#include "convert/VipsErrorText.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdlib>

#include <jpeglib.h>
#include <vips/vips8>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

constexpr int kPictureWidth = 300;
constexpr int kPictureHeight = 200;

QImage Noise(quint32 seed) {
    QImage picture(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, random.generate() | 0xFF000000u);
    return picture;
}

QByteArray QtJpeg(const QImage& picture, bool progressive) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(picture))
        qFatal("cannot encode the JPEG fixture");
    return buffer.data();
}

QByteArray EncodedPng(const QImage& picture) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "png");
    return buffer.data();
}

// Where the PNG chunk that holds byte `offset` starts.
qsizetype PngChunkAround(const QByteArray& png, qsizetype offset) {
    qsizetype position = 8;
    for (;;) {
        const qsizetype next = position + 12 + qFromBigEndian<quint32>(png.constData() + position);
        if (next > offset)
            return position;
        position = next;
    }
}

// Where the compressed data of the last scan starts.
qsizetype LastScanData(const QByteArray& jpeg) {
    const qsizetype scan = jpeg.lastIndexOf("\xFF\xDA");
    return scan + 2 + ((quint8(jpeg[scan + 2]) << 8) | quint8(jpeg[scan + 3]));
}

// 40 bytes in the middle of the last scan's data scrambled, no marker made
// or broken (no 0xFF written, none overwritten or followed).
QByteArray CorruptLastScan(QByteArray jpeg) {
    const qsizetype start = LastScanData(jpeg);
    const qsizetype middle = start + (jpeg.size() - 2 - start) / 2;
    for (qsizetype i = middle; i < middle + 40; ++i) {
        if (quint8(jpeg[i]) != 0xFF && quint8(jpeg[i - 1]) != 0xFF)
            jpeg[i] = char((quint8(jpeg[i]) * 7 + 13) & 0x7F);
    }
    return jpeg;
}

// Three stray zero bytes before the second marker segment: a warning many
// camera files raise, about no picture data.
QByteArray StrayBytesInHeader(const QByteArray& jpeg) {
    const qsizetype second = 4 + ((quint8(jpeg[4]) << 8) | quint8(jpeg[5]));
    return jpeg.left(second) + QByteArray(3, '\0') + jpeg.mid(second);
}

// A JPEG of `picture` written by libjpeg with a scan script of its own:
// progressive (DC, then each component's AC coefficients in one scan, no
// successive approximation) or sequential with one scan per component. The
// last scan is then written `repeats` times more: a file that makes the
// decoder pass over the picture once per scan, and that no decoder warns of.
QByteArray RepeatedScans(const QImage& picture, bool progressive, int repeats) {
    static const jpeg_scan_info kProgressive[] = {
        {3, {0, 1, 2, 0}, 0, 0, 0, 0},
        {1, {0, 0, 0, 0}, 1, 63, 0, 0},
        {1, {1, 0, 0, 0}, 1, 63, 0, 0},
        {1, {2, 0, 0, 0}, 1, 63, 0, 0},
    };
    static const jpeg_scan_info kSequential[] = {
        {1, {0, 0, 0, 0}, 0, 63, 0, 0},
        {1, {1, 0, 0, 0}, 0, 63, 0, 0},
        {1, {2, 0, 0, 0}, 0, 63, 0, 0},
    };
    const QByteArray jpeg = EncodeWithLibjpeg(picture, false, [&](jpeg_compress_struct& info) {
        info.scan_info = progressive ? kProgressive : kSequential;
        info.num_scans = progressive ? 4 : 3;
    });

    const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
    const QByteArray scan = jpeg.mid(lastScan, jpeg.size() - 2 - lastScan);
    QByteArray repeated = jpeg.left(jpeg.size() - 2);
    for (int i = 0; i < repeats; ++i)
        repeated += scan;
    return repeated + "\xFF\xD9";
}

QByteArray EncodedWebp(const QImage& picture, bool lossless) {
    const vips::VImage image = VipsFromQt(picture);
    VipsBlob* blob = image.webpsave_buffer(vips::VImage::option()->set("lossless", lossless));
    size_t size = 0;
    const void* data = vips_blob_get(blob, &size);
    const QByteArray bytes(static_cast<const char*>(data), qsizetype(size));
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

// The frame header's sample precision set to 12 bits.
QByteArray TwelveBitFrame(QByteArray jpeg) {
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    jpeg[frame + 4] = char(12);
    return jpeg;
}

} // namespace

class DamagedPicturesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_inputFolder;
    QString m_outputFolder;

    // Converts `content` stored as `name` onto `canvas`: written at the
    // canvas size, or failed while loading with a reason that starts with
    // `reasonStartsWith`, leaving no file.
    void checkConversion(const QByteArray& content, const QString& name, const QSize& canvas,
                         FitMode fit, const QString& reasonStartsWith) {
        const QString input = m_inputFolder + QLatin1Char('/') + name;
        WriteAll(input, content);
        ConversionJob job =
            JobFor(input, JobSettings{m_outputFolder, canvas.width(), canvas.height(), {}});
        job.options.fit = fit;
        QFile::remove(job.outputPath);
        const ConversionResult result = ConvertPicture(job);
        if (reasonStartsWith.isEmpty()) {
            QVERIFY2(result.written, qPrintable(result.message));
            QCOMPARE(ReadWithQt(job.outputPath).size(), canvas);
            return;
        }
        QVERIFY(!result.written);
        QCOMPARE(result.failedAt, ConversionStage::Load);
        QVERIFY2(result.message.startsWith(reasonStartsWith), qPrintable(result.message));
        QVERIFY(!QFileInfo::exists(job.outputPath));
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_inputFolder = m_dir.filePath(QStringLiteral("in"));
        m_outputFolder = m_dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(m_inputFolder));
        QVERIFY(QDir().mkpath(m_outputFolder));
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    // Each JPEG case in each way it is read: the name's extension picks the
    // output format; a canvas smaller than the picture cuts it (region
    // decoder, or the direct JPEG path), a larger one pads it (the
    // library's loader, or the direct path).
    void jpeg_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QString>("reasonStartsWith"); // empty: written

        const QImage noise = Noise(3);
        const QByteArray baseline = QtJpeg(noise, false);
        const QByteArray progressive = QtJpeg(noise, true);
        const QSize cut(120, 80);
        const QSize padded(400, 300);
        const QString damaged = QStringLiteral(
            "the picture data is damaged: its compressed data does not decode (libjpeg: Corrupt "
            "JPEG data: ");
        const QString shortFile =
            QStringLiteral("the file ends before its picture data does: cut short or damaged "
                           "(libjpeg: Premature end of JPEG file)");
        const QString tooManyScans =
            QStringLiteral("the JPEG file has more than %1 scans, more than any encoder writes: a "
                           "damaged file or one made to stall decoders")
                .arg(kMaxJpegScans);

        const QByteArray corrupt = CorruptLastScan(baseline);
        QTest::newRow("corrupt, to JPEG, cut") << corrupt << "c.jpg" << cut << damaged;
        QTest::newRow("corrupt, to JPEG, padded") << corrupt << "c.jpg" << padded << damaged;
        QTest::newRow("corrupt, named .png, cut") << corrupt << "c.png" << cut << damaged;
        QTest::newRow("corrupt, named .png, padded") << corrupt << "c.png" << padded << damaged;
        QTest::newRow("corrupt, named .tif, padded") << corrupt << "c.tif" << padded << damaged;

        const QByteArray corruptProgressive = CorruptLastScan(progressive);
        QTest::newRow("corrupt progressive, to JPEG")
            << corruptProgressive << "p.jpg" << padded << damaged;
        QTest::newRow("corrupt progressive, named .png")
            << corruptProgressive << "p.png" << cut << damaged;
        QTest::newRow("progressive cut short, named .gif")
            << progressive.left(progressive.size() * 8 / 10) << "p.gif" << padded << shortFile;
        QTest::newRow("baseline cut short, named .bmp")
            << baseline.left(baseline.size() * 8 / 10) << "b.bmp" << padded << shortFile;

        const QByteArray stray = StrayBytesInHeader(baseline);
        QTest::newRow("stray header bytes, to JPEG") << stray << "s.jpg" << cut << "";
        QTest::newRow("stray header bytes, named .png") << stray << "s.png" << padded << "";

        const QByteArray fewRepeats = RepeatedScans(noise, true, 5);
        const QByteArray manyRepeats = RepeatedScans(noise, true, kMaxJpegScans);
        QTest::newRow("5 repeated progressive scans, to JPEG")
            << fewRepeats << "r.jpg" << cut << "";
        QTest::newRow("5 repeated progressive scans, named .png")
            << fewRepeats << "r.png" << padded << "";
        QTest::newRow("many repeated progressive scans, to JPEG")
            << manyRepeats << "r.jpg" << cut << tooManyScans;
        QTest::newRow("many repeated progressive scans, named .png")
            << manyRepeats << "r.png" << padded << tooManyScans;
        const QByteArray sequentialRepeats = RepeatedScans(noise, false, kMaxJpegScans);
        QTest::newRow("many repeated sequential scans, to JPEG, cut")
            << sequentialRepeats << "q.jpg" << cut << tooManyScans;
        QTest::newRow("many repeated sequential scans, named .png, cut")
            << sequentialRepeats << "q.png" << cut << tooManyScans;
        QTest::newRow("many repeated sequential scans, named .png, padded")
            << sequentialRepeats << "q.png" << padded << tooManyScans;
        QTest::newRow("5 repeated sequential scans, to JPEG, cut")
            << RepeatedScans(noise, false, 5) << "q.jpg" << cut << "";

        QTest::newRow("12-bit samples, to JPEG")
            << TwelveBitFrame(baseline) << "t.jpg" << cut
            << "JPEG files with other than 8-bit samples (such as 12-bit medical pictures) are "
               "not read";
    }
    void jpeg() {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QFETCH(QSize, canvas);
        QFETCH(QString, reasonStartsWith);
        checkConversion(content, name, canvas, FitMode::Crop, reasonStartsWith);
    }

    // Shrunk to fit, a JPEG is read whole: by our own decoder as the
    // pipeline asks for rows (at full size below four times the drawn size,
    // reduced as it decodes above), or, for the kinds it leaves to the
    // library, checked first. Damage anywhere in the file still fails the
    // row, also after the first rows went out to the writer.
    void jpegShrunk_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QString>("reasonStartsWith"); // empty: written

        const QImage noise = Noise(5);
        const QByteArray baseline = QtJpeg(noise, false);
        const QByteArray progressive = QtJpeg(noise, true);
        const QSize slightly(200, 150); // 300 x 200 drawn at 200 x 133
        const QSize much(60, 40);       // drawn at a fifth: decoded at a half
        const QString damaged = QStringLiteral(
            "the picture data is damaged: its compressed data does not decode (libjpeg: Corrupt "
            "JPEG data: ");
        const QString shortFile =
            QStringLiteral("the file ends before its picture data does: cut short or damaged "
                           "(libjpeg: Premature end of JPEG file)");

        const QByteArray corrupt = CorruptLastScan(baseline);
        QTest::newRow("corrupt, to PNG, slightly") << corrupt << "c.png" << slightly << damaged;
        QTest::newRow("corrupt, to PNG, much") << corrupt << "c.png" << much << damaged;
        QTest::newRow("corrupt, to JPEG, much") << corrupt << "c.jpg" << much << damaged;
        QTest::newRow("cut short, to TIFF, slightly")
            << baseline.left(baseline.size() * 9 / 10) << "b.tif" << slightly << shortFile;
        QTest::newRow("cut short, to JPEG, much")
            << baseline.left(baseline.size() * 9 / 10) << "b.jpg" << much << shortFile;
        QTest::newRow("corrupt progressive, to PNG, much")
            << CorruptLastScan(progressive) << "p.png" << much << damaged;
        QTest::newRow("many repeated sequential scans, to PNG, slightly")
            << RepeatedScans(noise, false, kMaxJpegScans) << "q.png" << slightly
            << QStringLiteral("the JPEG file has more than %1 scans").arg(kMaxJpegScans);
        QTest::newRow("stray header bytes, to PNG, slightly")
            << StrayBytesInHeader(baseline) << "s.png" << slightly << "";
        QTest::newRow("sound, to JPEG, much") << baseline << "g.jpg" << much << "";
    }
    void jpegShrunk() {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QFETCH(QSize, canvas);
        QFETCH(QString, reasonStartsWith);
        checkConversion(content, name, canvas, FitMode::Shrink, reasonStartsWith);
    }

    // A WebP file has no checksum: what can be told is a file cut short of
    // what its RIFF header gives, and a chunk the decoder cannot parse.
    void webp_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason"); // empty: written

        const QString cutShort = QStringLiteral(
            "the file ends before its picture data does: cut short or damaged (its RIFF header "
            "gives %1 bytes, the file holds %2)");
        for (const bool lossless : {false, true}) {
            const QByteArray webp = EncodedWebp(Noise(7), lossless);
            const char* kind = lossless ? "lossless" : "lossy";
            QTest::addRow("%s, sound", kind) << webp << QString();
            QTest::addRow("%s, cut in half", kind)
                << webp.left(webp.size() / 2) << cutShort.arg(webp.size()).arg(webp.size() / 2);
            QTest::addRow("%s, header only", kind)
                << webp.left(30) << cutShort.arg(webp.size()).arg(30);
            // The RIFF size made to match the file, the picture's own chunk
            // still claiming its full length.
            QByteArray chunkCut = webp.left(webp.size() / 2);
            qToLittleEndian<quint32>(quint32(chunkCut.size() - 8), chunkCut.data() + 4);
            QTest::addRow("%s, picture chunk cut", kind)
                << chunkCut
                << QStringLiteral("the picture data is damaged (webp: unable to parse image)");
        }
    }
    void webp() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString input = m_inputFolder + QStringLiteral("/damaged.webp");
        WriteAll(input, content);
        const ConversionJob job = JobFor(input, JobSettings{m_outputFolder, 120, 80, {}});
        QFile::remove(job.outputPath);
        const ConversionResult result = ConvertPicture(job);
        if (reason.isEmpty()) {
            QVERIFY2(result.written, qPrintable(result.message));
            QCOMPARE(DecodeWithDwebp(job.outputPath).size(), QSize(120, 80));
            return;
        }
        QVERIFY(!result.written);
        QCOMPARE(result.failedAt, ConversionStage::Load);
        QCOMPARE(result.message, reason);
        QVERIFY(!QFileInfo::exists(job.outputPath));
    }

    // The library's texts become one plain sentence about the file, the
    // text kept once after it as a detail: repeated lines collapsed (also
    // those that differ only in a number), the whole kept short.
    void libraryTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("truncated JPEG")
            << "VipsJpeg: Premature end of JPEG file\n"
            << "the file ends before its picture data does: cut short or damaged (VipsJpeg: "
               "Premature end of JPEG file)";
        QTest::newRow("GIF without frames")
            << "gifload: no frames in GIF"
            << "the file holds no picture: it has no frames (gifload: no frames in GIF)";
        QTest::newRow("TIFF samples") << "tiff2vips: samples out of range"
                                      << "the picture data is damaged (tiff2vips: samples out of "
                                         "range)";
        QString seeks;
        for (int strip = 0; strip < 300; ++strip)
            seeks += QStringLiteral("source_custom: bad seek to %1\n").arg(1000000 + strip * 4096);
        seeks += QStringLiteral("TIFFFillStrip: Seek error at scanline 0, strip 0\n");
        QTest::newRow("a bad seek per strip")
            << seeks
            << "the file ends before its picture data does: cut short or damaged (bad seek to "
               "1000000; TIFFFillStrip: Seek error at scanline 0, strip 0)";
        QTest::newRow("unsupported TIFF")
            << "TIFFReadDirectory: Sorry, requested compression method is not configured\n"
               "tiff2vips: unsupported compression"
            << "the file uses a variant of its format this program does not read "
               "(TIFFReadDirectory: Sorry, requested compression method is not configured; "
               "tiff2vips: unsupported compression)";
        QTest::newRow("out of memory")
            << "vips_tracked_malloc: out of memory --- size == 4GB"
            << "not enough memory for this picture (vips_tracked_malloc: out of memory --- size "
               "== 4GB)";
        QTest::newRow("no text") << ""
                                 << "the picture cannot be decoded: a damaged file, or a variant "
                                    "of its format this program does not read";
    }
    void libraryTexts() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(LoadFailureText(text), expected);
    }

    // A long chain of warnings is cut to a detail of bounded length.
    void longDetailIsCut() {
        QString chain;
        for (int tag = 0; tag < 60; ++tag)
            chain += QStringLiteral("TIFFReadDirectory: Unknown field with tag %1 (0x%2) "
                                    "encountered; name%3\n")
                         .arg(50000 + tag)
                         .arg(50000 + tag, 0, 16)
                         .arg(QChar(QLatin1Char('a' + tag % 26)));
        const QString message = LoadFailureText(chain);
        QVERIFY2(
            message.startsWith(QStringLiteral("the picture data is damaged (TIFFReadDirectory: "
                                              "Unknown field with tag 50000")),
            qPrintable(message));
        QVERIFY2(message.size() < 300, qPrintable(message));
    }

    // Damage the library reports poorly, named from the file itself.
    void fileMessages_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        const QByteArray png = EncodedPng(Noise(5));
        // Cut in the middle of the picture data, not after its last row.
        const qsizetype cut = png.size() / 2 + 100;
        QTest::newRow("PNG cut inside an IDAT chunk")
            << png.left(cut)
            << QStringLiteral("the file ends before its picture data does: cut short or damaged "
                              "(the IDAT chunk at byte %1 runs past the end)")
                   .arg(PngChunkAround(png, cut));
        QByteArray crc = png;
        crc[crc.indexOf("IDAT") + 40] = char(crc[crc.indexOf("IDAT") + 40] ^ 0x55);
        QTest::newRow("PNG checksum")
            << crc
            << QStringLiteral("the picture data is damaged: the checksum of the IDAT chunk at "
                              "byte %1 does not match")
                   .arg(png.indexOf("IDAT") - 4);
        QTest::newRow("PNG of 268000000 x 1")
            << PngHeaderOnly(268000000, 1)
            << QStringLiteral("picture of 268000000 × 1 pixels is too large; a side may be at "
                              "most 10000000 pixels long");
        QTest::newRow("PNG of 1 x 10000001")
            << PngHeaderOnly(1, 10000001)
            << QStringLiteral("picture of 1 × 10000001 pixels is too large; a side may be at "
                              "most 10000000 pixels long");
    }
    void fileMessages() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        const QString input = m_inputFolder + QStringLiteral("/damaged.png");
        WriteAll(input, content);
        const ConversionJob job = JobFor(input, JobSettings{m_outputFolder, 64, 48, {}});
        const ConversionResult result = ConvertPicture(job);
        QVERIFY(!result.written);
        QCOMPARE(result.message, expected);
        QVERIFY(!QFileInfo::exists(job.outputPath));
    }
};

QTEST_GUILESS_MAIN(DamagedPicturesTest)
#include "tst_damaged_pictures.moc"
