/*
 * Checks EstimateJobMemory against real files written to a temporary directory. Each row of the
 * first table names an input, an output whose extension sets the format, a square canvas side and
 * the bytes that must be held at once, and the test accepts any estimate from that figure up to a
 * quarter more plus 32 MiB, along with the part it names as largest. A second table varies anchor
 * and fit over one PNG, JPEG and BMP to bound the estimate from both sides. initTestCase starts
 * the imaging library before the data functions call write(). The remaining tests cover an
 * unreadable input, MemorySizeText rounding and the bounds of the default budget.
 */
#include "TestPictures.h"

#include "convert/ImagingSession.h"
#include "convert/MemoryBudget.h"
#include "convert/MemoryEstimate.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <vips/vips8>

using namespace kelvara;
using namespace kelvara::testing;

Q_DECLARE_METATYPE(kelvara::Anchor)
Q_DECLARE_METATYPE(kelvara::FitMode)

// The estimate a job gets from its picture's header and its canvas: the
// kinds that hold a whole picture or canvas are told from those that stream.
class MemoryEstimateTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A w x h picture of `bands` bands in `format`, written by the library
    // with `options` ("interlace", ...).
    QString write(const QString& name, int width, int height, int bands, VipsBandFormat format,
                  vips::VOption* options) {
        // The interpretation follows the format, RGB16 for 16-bit and sRGB otherwise, so the saved
        // file keeps three or four colour bands at the depth the row asks for; the library picks
        // the saver from the path's extension.
        const QString path = m_dir.filePath(name);
        vips::VImage picture =
            vips::VImage::black(width, height, vips::VImage::option()->set("bands", bands))
                .cast(format);
        picture = picture.copy(vips::VImage::option()->set(
            "interpretation",
            format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB));
        picture.write_to_file(path.toUtf8().constData(), options);
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    void estimates_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("canvasSide");
        QTest::addColumn<qint64>("wholeBytes"); // what must be held at once; 0 when it streams
        QTest::addColumn<QString>("largestPart");
        QTest::addColumn<bool>("writerIsLargest");

        auto options = [] { return vips::VImage::option(); };
        // Interlaced, it must be decoded whole even for a 100-pixel canvas: 1500 × 1000 × 8 =
        // 12,000,000 bytes.
        QTest::newRow("interlaced 16-bit PNG")
            << write(QStringLiteral("i.png"), 1500, 1000, 4, VIPS_FORMAT_USHORT,
                     options()->set("interlace", true))
            << QStringLiteral("i.png") << 100 << qint64(1500) * 1000 * 8
            << QStringLiteral("a 1500 × 1000 interlaced PNG") << false;
        // The same picture without interlace streams even at full canvas size, so nothing has to
        // be held whole.
        QTest::newRow("plain 16-bit PNG")
            << write(QStringLiteral("p.png"), 1500, 1000, 4, VIPS_FORMAT_USHORT, options())
            << QStringLiteral("p.png") << 1500 << qint64(0) << QStringLiteral("a 1500 × 1000 PNG")
            << false;
        // The rows above the part the canvas shows are kept by the library's
        // sequential reader.
        QTest::newRow("plain PNG cut to a small canvas")
            << write(QStringLiteral("c.png"), 4000, 4000, 3, VIPS_FORMAT_UCHAR, options())
            << QStringLiteral("c.png") << 100 << qint64(1950) * 4000 * 3
            << QStringLiteral("a 4000 × 4000 PNG") << false;
        // 4:2:0: a block per 8 x 8 pixels of luma, half as many again for chroma.
        QTest::newRow("progressive JPEG")
            << write(QStringLiteral("p.jpg"), 2000, 1600, 3, VIPS_FORMAT_UCHAR,
                     options()
                         ->set("interlace", true)
                         ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON))
            << QStringLiteral("p.jpg") << 3000 << qint64(250) * 200 * 3 / 2 * 128
            << QStringLiteral("a 2000 × 1600 progressive JPEG") << false;
        // Baseline rather than progressive, the same 2000 × 1600 picture streams, in contrast with
        // the row above.
        QTest::newRow("baseline JPEG")
            << write(QStringLiteral("b.jpg"), 2000, 1600, 3, VIPS_FORMAT_UCHAR, options())
            << QStringLiteral("b.jpg") << 3000 << qint64(0) << QStringLiteral("a 2000 × 1600 JPEG")
            << false;
        // A 10 × 10 PNG is written, but the output is a GIF, so the 3000 × 3000 canvas dominates:
        // 3000 × 3000 × 9 = 81,000,000 bytes, and the writer is the largest part.
        QTest::newRow("GIF canvas")
            << write(QStringLiteral("small.png"), 10, 10, 3, VIPS_FORMAT_UCHAR, options())
            << QStringLiteral("small.gif") << 3000 << qint64(3000) * 3000 * 9
            << QStringLiteral("a 3000 × 3000 GIF canvas") << true;
        // The WebP canvas is expected at twice the GIF's figure: 3000 × 3000 × 18 = 162,000,000
        // bytes, again with the writer largest.
        QTest::newRow("WebP canvas")
            << write(QStringLiteral("small2.png"), 10, 10, 3, VIPS_FORMAT_UCHAR, options())
            << QStringLiteral("small2.webp") << 3000 << qint64(3000) * 3000 * 18
            << QStringLiteral("a 3000 × 3000 WebP canvas") << true;
        // The decoder holds the whole picture whatever the canvas shows.
        QTest::newRow("WebP picture")
            << write(QStringLiteral("w.webp"), 2000, 1600, 3, VIPS_FORMAT_UCHAR, options())
            << QStringLiteral("w.png") << 100 << qint64(2000) * 1600 * 8
            << QStringLiteral("a 2000 × 1600 WebP picture") << false;
        // Stored in strips, a 3000 × 3000 TIFF streams even at full canvas size.
        QTest::newRow("TIFF in strips")
            << write(QStringLiteral("s.tif"), 3000, 3000, 3, VIPS_FORMAT_UCHAR, options())
            << QStringLiteral("s.tif") << 3000 << qint64(0) << QStringLiteral("a 3000 × 3000 TIFF")
            << false;
        // The same 1950 kept rows as the cut PNG, each 4000 × 6 bytes for three 16-bit bands, come
        // to 46,800,000 bytes.
        QTest::newRow("BigTIFF cut to a small canvas")
            << write(QStringLiteral("big.tif"), 4000, 4000, 3, VIPS_FORMAT_USHORT,
                     options()->set("bigtiff", true))
            << QStringLiteral("big.tif") << 100 << qint64(1950) * 4000 * 6
            << QStringLiteral("a 4000 × 4000 TIFF") << false;
        // This file is built by the test helpers rather than saved by the library; the row expects
        // 4950 kept rows of 12000 bytes, 59,400,000 in all.
        const QString oneStrip = m_dir.filePath(QStringLiteral("one.tif"));
        WriteAll(oneStrip, TiffOneStrip(12000, 10000, 8, 12000 * 10000));
        QTest::newRow("TIFF cut to a small canvas")
            << oneStrip << QStringLiteral("one.tif") << 100 << qint64(4950) * 12000
            << QStringLiteral("a 12000 × 10000 TIFF") << false;
    }
    void estimates() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(int, canvasSide);
        QFETCH(qint64, wholeBytes);
        QFETCH(QString, largestPart);
        QFETCH(bool, writerIsLargest);
        ConversionJob job;
        job.inputPath = input;
        // The "out-" prefix keeps rows whose output name equals the input's, such as i.png to
        // i.png, from pointing at the input file.
        job.outputPath = m_dir.filePath(QStringLiteral("out-") + output);
        job.targetWidth = canvasSide;
        job.targetHeight = canvasSide;
        // The text after the last dot gives the format: "small.gif" gives "gif".
        job.format = OutputFormatForExtension(output.section('.', -1));
        const MemoryEstimate estimate = EstimateJobMemory(job);
        // Above what must be held, by no more than the streaming share.
        QVERIFY2(estimate.bytes >= wholeBytes, qPrintable(MemorySizeText(estimate.bytes)));
        // The allowance grows with what is held. For the interlaced PNG it is 3,000,000 +
        // 33,554,432 = 36,554,432 bytes above 12,000,000; a streaming row with 0 must stay within
        // 32 MiB.
        QVERIFY2(estimate.bytes - wholeBytes <= wholeBytes / 4 + 32 * kMebibyte,
                 qPrintable(MemorySizeText(estimate.bytes)));
        // The part's text must match exactly, size and kind included, such as "a 1500 × 1000
        // interlaced PNG".
        QCOMPARE(estimate.largestPart, largestPart);
        QCOMPARE(estimate.largestIsWriter, writerIsLargest);
    }

    // The library's sequential reader keeps the rows above the part the
    // canvas shows: none for a picture anchored at the top, nearly all for
    // one anchored at the bottom. The JPEG region decoder skips them. A
    // picture shrunk to fit is read whole from the top, streaming, and held
    // at its drawn size to be turned; the BMP reader then holds it whole.
    void anchorAndFitDecideWhatIsHeld_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<Anchor>("anchor");
        QTest::addColumn<FitMode>("fit");
        QTest::addColumn<qint64>("wholeBytes");
        QTest::addColumn<qint64>("atMost");
        // The PNG and JPEG hold the same 4000 × 4000 three-band picture, so only the reader
        // differs between their rows.
        const QString png = write(QStringLiteral("a.png"), 4000, 4000, 3, VIPS_FORMAT_UCHAR,
                                  vips::VImage::option());
        const QString jpeg = write(QStringLiteral("a.jpg"), 4000, 4000, 3, VIPS_FORMAT_UCHAR,
                                   vips::VImage::option());
        const QString bmp = m_dir.filePath(QStringLiteral("a.bmp"));
        // QImage chooses BMP from the extension; a solid 5000 × 3000 picture gives the shrunk row
        // a whole-picture size.
        QVERIFY(SolidImage(5000, 3000, qRgb(1, 2, 3)).save(bmp));
        // One row of the 4000-wide, 3-band PNG is 12,000 bytes. Center keeps 1950 rows (23,400,000
        // bytes) and south keeps 3900 rows (46,800,000 bytes).
        const qint64 rows = qint64(4000) * 3;
        // The upper bound allows 25,165,824 bytes over what is held.
        const qint64 streaming = 24 * kMebibyte;
        // The picture drawn at the 100 × 100 canvas is expected to take 40,000 bytes.
        const qint64 drawn = 100 * 100 * 4;
        const FitMode crop = FitMode::Crop;
        const FitMode shrink = FitMode::Shrink;
        QTest::newRow("PNG, north") << png << Anchor::North << crop << qint64(0) << streaming;
        QTest::newRow("PNG, northwest")
            << png << Anchor::NorthWest << crop << qint64(0) << streaming;
        QTest::newRow("PNG, center")
            << png << Anchor::Center << crop << 1950 * rows << 1950 * rows + streaming;
        QTest::newRow("PNG, south")
            << png << Anchor::South << crop << 3900 * rows << 3900 * rows + streaming;
        QTest::newRow("PNG, southeast")
            << png << Anchor::SouthEast << crop << 3900 * rows << 3900 * rows + streaming;
        QTest::newRow("JPEG, south") << jpeg << Anchor::South << crop << qint64(0) << streaming;
        QTest::newRow("PNG, shrunk, south")
            << png << Anchor::South << shrink << drawn << streaming + drawn;
        QTest::newRow("JPEG, shrunk")
            << jpeg << Anchor::Center << shrink << drawn << streaming + drawn;
        QTest::newRow("BMP, cut") << bmp << Anchor::Center << crop << qint64(0) << streaming;
        // The whole BMP is expected to cost between 45,000,000 and 60,000,000 bytes, plus the
        // streaming allowance.
        QTest::newRow("BMP, shrunk") << bmp << Anchor::Center << shrink << qint64(5000) * 3000 * 3
                                     << qint64(5000) * 3000 * 4 + streaming;
    }
    void anchorAndFitDecideWhatIsHeld() {
        QFETCH(QString, input);
        QFETCH(Anchor, anchor);
        QFETCH(FitMode, fit);
        QFETCH(qint64, wholeBytes);
        QFETCH(qint64, atMost);
        ConversionJob job;
        job.inputPath = input;
        // The output is always PNG, so only the reading side changes from row to row.
        job.outputPath = m_dir.filePath(QStringLiteral("out.png"));
        job.targetWidth = 100;
        job.targetHeight = 100;
        job.format = OutputFormat::Png;
        job.options.anchor = anchor;
        job.options.fit = fit;
        const MemoryEstimate estimate = EstimateJobMemory(job);
        QVERIFY2(estimate.bytes >= wholeBytes && estimate.bytes <= atMost,
                 qPrintable(MemorySizeText(estimate.bytes)));
    }

    // A file that cannot be read still gets the streaming share, so the
    // batch can hold it back; its conversion reports why it failed.
    void unreadableFileGetsTheBaseline() {
        ConversionJob job;
        // The file is never written, so the header cannot be read, yet the estimate must be above
        // zero and below 64 MiB.
        job.inputPath = m_dir.filePath(QStringLiteral("missing.png"));
        job.outputPath = m_dir.filePath(QStringLiteral("out.png"));
        job.targetWidth = 640;
        job.targetHeight = 480;
        job.format = OutputFormat::Png;
        const MemoryEstimate estimate = EstimateJobMemory(job);
        QVERIFY(estimate.bytes > 0 && estimate.bytes < 64 * kMebibyte);
    }

    void sizeText_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Any positive size is shown as at least 1 MB, so a single byte never reads as 0.
        QTest::newRow("1 byte") << qint64(1) << QStringLiteral("1 MB");
        QTest::newRow("640 MB") << 640 * kMebibyte << QStringLiteral("640 MB");
        QTest::newRow("1 GB") << 1024 * kMebibyte << QStringLiteral("1 GB");
        // 2,147,221,512 + 104,857,600 = 2,252,079,112 bytes, which is 2.097 GiB, shown to one
        // decimal as "2.1 GB".
        QTest::newRow("2.1 GB") << qint64(2147221512) + 100 * kMebibyte << QStringLiteral("2.1 GB");
    }
    void sizeText() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(MemorySizeText(bytes), text);
    }

    void defaultBudget() {
        // The default budget must be positive and no larger than either 1 GiB or a quarter of
        // usable memory, whichever is smaller.
        const qint64 budget = DefaultMemoryBudget();
        QVERIFY(budget > 0);
        QVERIFY(budget <= 1024 * kMebibyte);
        QVERIFY(budget <= UsableMemoryBytes() / 4);
    }
};

QTEST_GUILESS_MAIN(MemoryEstimateTest)
#include "tst_memory_estimate.moc"
