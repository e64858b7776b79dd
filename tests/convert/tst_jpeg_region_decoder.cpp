// The JPEG region decoder against the library's full decode: the same pixels
// for every chroma subsampling and any rectangle, the same strictness on
// damaged files, and the same canvas through a whole conversion.

#include "JpegFixtures.h"
#include "TestPictures.h"
#include "convert/ImageWriter.h"
#include "convert/ImagingSession.h"
#include "convert/JpegRegionDecoder.h"
#include "convert/JpegToJpegConversion.h"
#include "convert/PictureConversion.h"

#include <QTemporaryDir>
#include <QtTest>

#include <vips/vips8>

#include <cmath>
#include <cstdio>

#include <jpeglib.h>

using namespace kelvara;
using namespace kelvara::testing;

// Lets Anchor be a QTest data column.
Q_DECLARE_METATYPE(kelvara::Anchor)

namespace {

// Where a w-wide picture starts on a W-wide canvas: against the first edge,
// against the last, or centred with the half pixel rounded down.
int Offset(int canvas, int picture, int side) {
    // Negative when the picture is wider than the canvas, so it starts before the canvas's first
    // edge.
    const int difference = canvas - picture;
    if (side < 0)
        return 0;
    // Far edges together; for canvas 151 and picture 301 that is -150.
    if (side > 0)
        return difference;
    // Rounds towards minus infinity on both signs, which plain integer division does not do for
    // negatives. Canvas 260, picture 203: 57 / 2 = 28. Canvas 98, picture 203: -((105 + 1) / 2) =
    // -53, where -105 / 2 would give -52.
    return difference >= 0 ? difference / 2 : -((-difference + 1) / 2);
}

struct JpegKind {
    // With chroma at 1 × 1, luma factors 2 × 2 give 4:2:0, 2 × 1 give 4:2:2, 1 × 2 give 4:4:0 and
    // 1 × 1 give 4:4:4.
    int hSampling = 2; // luma sampling factors; chroma stays 1 x 1
    int vSampling = 2;
    // A grey picture has one component; EncodeJpeg then ignores both factors.
    bool grey = false;
    bool progressive = false;
    // MCU rows between restart markers; 0 writes none.
    int restartRows = 0;
};

// A picture whose colour changes from pixel to pixel in both directions, so a
// wrong chroma sample at a cut edge shows up in the compared pixels.
QImage BusyPicture(int width, int height) {
    // Colour changes in both directions.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // 127.5 ± 127.5 keeps each sine and cosine channel within 0 to 255 before truncation.
            // Red changes fast across x and blue fast down y, so an error in either direction
            // shows.
            const int red = int(127.5 + 127.5 * std::sin(x * 0.9 + y * 0.05));
            // Green is linear in both directions, wrapped into a byte by the mask.
            const int green = (x * 3 + y * 5) & 255;
            const int blue = int(127.5 + 127.5 * std::cos(y * 0.7 - x * 0.11));
            image.setPixel(x, y, qRgb(red, green, blue));
        }
    return image;
}

// Encodes with libjpeg itself, so the sampling factors can be chosen.
QByteArray EncodeJpeg(const QImage& picture, const JpegKind& kind, int quality = 85) {
    return EncodeWithLibjpeg(picture, kind.grey, [&](jpeg_compress_struct& info) {
        // TRUE forces baseline quantisation tables, as a baseline encoder needs.
        jpeg_set_quality(&info, quality, TRUE);
        if (!kind.grey) {
            // Component 0 is the luma component; the others keep their 1 × 1 factors.
            info.comp_info[0].h_samp_factor = kind.hSampling;
            info.comp_info[0].v_samp_factor = kind.vSampling;
        }
        if (kind.progressive)
            jpeg_simple_progression(&info);
        // Set on every encode, so kinds with restartRows 0 write no restart markers.
        info.restart_in_rows = kind.restartRows;
    });
}

// Largest difference of one sample between the region and the same
// rectangle of the library's full decode, or -1 when the shapes differ.
int LargestDifference(const QByteArray& jpeg, const JpegRegion& region, const QRect& area) {
    // The reference is the library's own decoder run on the whole picture, which is then cut to
    // the area.
    const vips::VImage full =
        vips::VImage::new_from_buffer(jpeg.constData(), size_t(jpeg.size()), "");
    const vips::VImage expected =
        full.extract_area(area.x(), area.y(), area.width(), area.height());
    // A region of the wrong size or band count is reported as -1 rather than compared.
    if (region.pixels.width() != area.width() || region.pixels.height() != area.height() ||
        region.pixels.bands() != expected.bands())
        return -1;
    const QByteArray want = PixelBytes(expected);
    const QByteArray got = PixelBytes(region.pixels);
    int largest = 0;
    // uchar keeps bytes above 127 from turning negative before the subtraction.
    for (qsizetype i = 0; i < want.size(); ++i)
        largest = std::max(largest, std::abs(int(uchar(want[i])) - int(uchar(got[i]))));
    return largest;
}

// Passes the bytes to the decoder without copying them; jpeg must outlive the call.
JpegRegion Decode(const QByteArray& jpeg, const QRect& area) {
    return DecodeJpegRegion(reinterpret_cast<const uchar*>(jpeg.constData()), size_t(jpeg.size()),
                            area);
}

} // namespace

class TestJpegRegionDecoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Started with a fixed name instead of the executable's path.
    void initTestCase() { QVERIFY(StartImaging("tst_jpeg_region_decoder")); }

    // Rectangles at unaligned offsets, at every edge, one pixel and one row:
    // each must match the full decode, for each kind of sampling.
    void sameAsFullDecode_data() {
        QTest::addColumn<int>("hSampling");
        QTest::addColumn<int>("vSampling");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<int>("restartRows");
        QTest::addColumn<QRect>("area");
        const struct {
            const char* name;
            int h, v;
            bool grey;
            int restartRows;
        } kinds[] = {{"4:2:0", 2, 2, false, 0}, {"4:2:2", 2, 1, false, 0},
                     {"4:4:4", 1, 1, false, 0}, {"4:4:0", 1, 2, false, 0},
                     {"grey", 1, 1, true, 0},   {"4:2:0 restarts", 2, 2, false, 1}};
        const struct {
            const char* name;
            QRect area;
        } areas[] = {{"middle, odd corner", QRect(37, 29, 150, 101)},
                     {"left edge", QRect(0, 50, 120, 80)},
                     {"right and bottom edge", QRect(181, 122, 120, 81)},
                     {"top rows", QRect(15, 0, 200, 17)},
                     {"one pixel", QRect(171, 99, 1, 1)},
                     {"one column", QRect(16, 0, 1, 203)},
                     {"all but one column", QRect(1, 0, 300, 203)}};
        // 6 kinds × 7 areas gives 42 rows. The 301 × 203 picture is a multiple of neither 8 nor
        // 16, so the edge areas end inside partial MCUs.
        for (const auto& kind : kinds)
            for (const auto& area : areas)
                QTest::addRow("%s, %s", kind.name, area.name)
                    << kind.h << kind.v << kind.grey << kind.restartRows << area.area;
    }
    void sameAsFullDecode() {
        QFETCH(int, hSampling);
        QFETCH(int, vSampling);
        QFETCH(bool, grey);
        QFETCH(int, restartRows);
        QFETCH(QRect, area);
        JpegKind kind;
        kind.hSampling = hSampling;
        kind.vSampling = vSampling;
        kind.grey = grey;
        kind.restartRows = restartRows;
        // Every row encodes afresh at quality 85.
        const QByteArray jpeg = EncodeJpeg(BusyPicture(301, 203), kind);
        const JpegRegion region = Decode(jpeg, area);
        QCOMPARE(int(region.status), int(JpegRegion::Status::Decoded));
        // The region reports where it starts on the picture, and that must be the requested
        // corner.
        QCOMPARE(region.origin, area.topLeft());
        // libjpeg-turbo gives the very same samples; one level is the most
        // JPEG's own rounding could move one.
        const int difference = LargestDifference(jpeg, region, area);
        // Any nonzero difference is logged even when it passes, so a drift from exact equality
        // shows in the output.
        if (difference > 0)
            qWarning() << "largest difference" << difference;
        // -1, a shape mismatch, fails along with anything above 1.
        QVERIFY2(difference >= 0 && difference <= 1,
                 qPrintable(QStringLiteral("largest difference %1").arg(difference)));
    }

    // Kinds the library's loader keeps: nothing is decoded here for them.
    void otherKindsAreLeftToTheLibrary() {
        JpegKind progressive;
        progressive.progressive = true;
        const QRect area(10, 10, 50, 50);
        // A progressive file is left to the library: status NotHandled, not Failed.
        QCOMPARE(int(Decode(EncodeJpeg(BusyPicture(120, 90), progressive), area).status),
                 int(JpegRegion::Status::NotHandled));

        // Four bands, each of value 100, made into a CMYK JPEG by the library's own writer.
        const vips::VImage cmyk =
            vips::VImage::black(64, 48, vips::VImage::option()->set("bands", 4)) + 100;
        void* buffer = nullptr;
        size_t size = 0;
        cmyk.cast(VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK))
            .write_to_buffer(".jpg", &buffer, &size);
        // Only the status is kept from the result, and that is checked after the buffer is freed.
        const JpegRegion region = DecodeJpegRegion(static_cast<const uchar*>(buffer), size, area);
        g_free(buffer);
        QCOMPARE(int(region.status), int(JpegRegion::Status::NotHandled));
    }

    // Damage anywhere fails, also below or above the rectangle, where the
    // rows are skipped rather than decoded.
    void damagedFilesFail_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reasonContains");
        // 400 × 300 at 4:2:0; every row decodes the area (100, 20, 200, 100), which ends at row
        // 120.
        const QByteArray jpeg = EncodeJpeg(BusyPicture(400, 300), JpegKind{});
        QTest::newRow("empty") << QByteArray() << "Empty input";
        QTest::newRow("random bytes") << QByteArray(4000, '\x5a') << "Not a JPEG";
        QTest::newRow("header only") << jpeg.left(600) << "Premature end";
        // 90% of the file keeps the area's rows, so this fails only if the rows below it are
        // checked too.
        QTest::newRow("cut below the area") << jpeg.left(jpeg.size() * 9 / 10) << "Premature end";
        // Drops the final two bytes, the end-of-image marker.
        QTest::newRow("end marker missing") << jpeg.left(jpeg.size() - 2) << "Premature end";
        QByteArray scrambled = jpeg;
        // 64 bytes of 0xFF starting at 90% of the file, well below the area.
        for (qsizetype i = scrambled.size() * 9 / 10; i < scrambled.size() * 9 / 10 + 64; ++i)
            scrambled[i] = char(0xFF); // markers where entropy-coded data belongs
        QTest::newRow("garbage below the area") << scrambled << "Corrupt JPEG data";
        QByteArray huge = jpeg;
        // The baseline frame marker. After its two marker bytes come a two-byte length and a
        // one-byte precision, so height and width, big-endian, are at offsets 5–6 and 7–8.
        const qsizetype frame = huge.indexOf("\xFF\xC0");
        QVERIFY(frame > 0);
        huge[frame + 5] = char(0x4E); // height 20000
        huge[frame + 6] = char(0x20);
        huge[frame + 7] = char(0x4E); // width 20000
        huge[frame + 8] = char(0x20);
        // 0x4E20 = 20000; the message must name both sizes.
        QTest::newRow("frame of 20000 x 20000") << huge << "20000 × 20000";
    }
    void damagedFilesFail() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reasonContains);
        // The same rectangle for every row, so some damage lies outside it.
        const JpegRegion region = Decode(content, QRect(100, 20, 200, 100));
        QCOMPARE(int(region.status), int(JpegRegion::Status::Failed));
        QVERIFY(!region.message.isEmpty());
        QVERIFY2(region.message.contains(reasonContains), qPrintable(region.message));
    }

    // Stray bytes before a marker, which many camera files carry, are read
    // as the library's loader reads them.
    void strayBytesBeforeAMarkerAreRead() {
        const QByteArray jpeg = EncodeJpeg(BusyPicture(200, 100), JpegKind{});
        QByteArray stray = jpeg;
        // Three stray bytes just before the final two-byte end marker.
        stray.insert(stray.size() - 2, "\x00\x01\x02", 3); // before the end marker
        const QRect area(20, 10, 100, 50);
        const JpegRegion region = Decode(stray, area);
        QCOMPARE(int(region.status), int(JpegRegion::Status::Decoded));
        // Compared with the undamaged file, and exactly: the stray bytes must change no pixel.
        QCOMPARE(LargestDifference(jpeg, region, area), 0);
    }

    // A whole conversion onto a smaller canvas: the canvas is the middle of
    // the full decode, placed as the composition places it, written as PNG so
    // nothing of the output's own coding hides a difference.
    void croppedConversionMatchesFullDecode_data() {
        QTest::addColumn<int>("canvasWidth");
        QTest::addColumn<int>("canvasHeight");
        QTest::addColumn<Anchor>("anchor");
        QTest::addColumn<int>("horizontalSide"); // -1 left, 0 middle, 1 right
        QTest::addColumn<int>("verticalSide");   // -1 top, 0 middle, 1 bottom
        // Canvas rows: 151 × 98 is smaller than 301 × 203 both ways; 120 × 260 narrower and
        // taller; 340 × 77 wider and lower; 340 × 277 larger both ways.
        QTest::newRow("smaller both ways, odd cuts") << 151 << 98 << Anchor::Center << 0 << 0;
        QTest::newRow("narrower, margins above and below")
            << 120 << 260 << Anchor::Center << 0 << 0;
        QTest::newRow("lower, margins left and right") << 340 << 77 << Anchor::Center << 0 << 0;
        QTest::newRow("cut, northwest") << 151 << 98 << Anchor::NorthWest << -1 << -1;
        QTest::newRow("cut, southeast") << 151 << 98 << Anchor::SouthEast << 1 << 1;
        QTest::newRow("cut, east") << 151 << 98 << Anchor::East << 1 << 0;
        QTest::newRow("cut, south") << 151 << 98 << Anchor::South << 0 << 1;
        QTest::newRow("cut across, margins, southwest")
            << 120 << 260 << Anchor::SouthWest << -1 << 1;
        QTest::newRow("margins, northeast") << 340 << 277 << Anchor::NorthEast << 1 << -1;
    }
    void croppedConversionMatchesFullDecode() {
        QFETCH(int, canvasWidth);
        QFETCH(int, canvasHeight);
        QFETCH(Anchor, anchor);
        QFETCH(int, horizontalSide);
        QFETCH(int, verticalSide);
        QTemporaryDir folder;
        const QString input = folder.filePath(QStringLiteral("photo.jpg"));
        const QByteArray jpeg = EncodeJpeg(BusyPicture(301, 203), JpegKind{});
        WriteAll(input, jpeg);
        ConversionJob job;
        job.inputPath = input;
        job.outputPath = folder.filePath(QStringLiteral("photo.png"));
        job.targetWidth = canvasWidth;
        job.targetHeight = canvasHeight;
        // The same background is used for the expected picture below, so margins compare exactly.
        job.background = RgbColor{0x99, 0x66, 0x33};
        job.format = OutputFormat::Png;
        job.options.anchor = anchor;
        const ConversionResult result = ConvertPicture(job);
        QVERIFY2(result.written, qPrintable(result.message));

        const vips::VImage full =
            vips::VImage::new_from_buffer(jpeg.constData(), size_t(jpeg.size()), "");
        // Centred on a 151-wide canvas, left is -75, so canvas columns show picture columns 75 to
        // 225.
        const int left = Offset(canvasWidth, 301, horizontalSide);
        const int top = Offset(canvasHeight, 203, verticalSide);
        // The expected canvas is the unscaled full decode placed at these offsets, so the
        // conversion must place the picture at its own size.
        const vips::VImage expected =
            full.embed(left, top, canvasWidth, canvasHeight,
                       vips::VImage::option()
                           ->set("extend", VIPS_EXTEND_BACKGROUND)
                           ->set("background", std::vector<double>{0x99, 0x66, 0x33}));
        const vips::VImage written =
            vips::VImage::new_from_file(job.outputPath.toUtf8().constData());
        QCOMPARE(written.width(), canvasWidth);
        QCOMPARE(written.height(), canvasHeight);
        // PNG is lossless, so the bytes must be identical, margins included.
        QCOMPARE(PixelBytes(written) == PixelBytes(expected), true);
    }

    // JPEG to JPEG goes from decoder to encoder without the library's
    // pipeline; its file must decode to exactly what the pipeline writes.
    void directJpegEqualsPipeline_data() {
        QTest::addColumn<int>("hSampling");
        QTest::addColumn<int>("vSampling");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<int>("canvasWidth");
        QTest::addColumn<int>("canvasHeight");
        QTest::addColumn<Anchor>("anchor");
        QTest::addColumn<int>("quality");
        QTest::newRow("4:2:0, cut both ways, odd")
            << 2 << 2 << false << 151 << 98 << Anchor::Center << 75;
        QTest::newRow("4:2:0, margins all round, odd")
            << 2 << 2 << false << 402 << 290 << Anchor::Center << 75;
        QTest::newRow("4:2:0, cut across, margins above and below")
            << 2 << 2 << false << 120 << 261 << Anchor::Center << 75;
        // The canvas matches the picture, so there is neither cut nor margin.
        QTest::newRow("4:2:0, same size") << 2 << 2 << false << 301 << 203 << Anchor::Center << 75;
        QTest::newRow("4:2:2, cut") << 2 << 1 << false << 200 << 100 << Anchor::Center << 75;
        QTest::newRow("4:4:4, margins") << 1 << 1 << false << 333 << 250 << Anchor::Center << 75;
        QTest::newRow("grey, cut") << 1 << 1 << true << 151 << 98 << Anchor::Center << 75;
        QTest::newRow("grey, margins") << 1 << 1 << true << 333 << 250 << Anchor::Center << 75;
        // A 1 × 1 canvas, a single pixel taken from the middle of the picture.
        QTest::newRow("one pixel canvas") << 2 << 2 << false << 1 << 1 << Anchor::Center << 75;
        QTest::newRow("4:2:0, cut, southeast")
            << 2 << 2 << false << 151 << 98 << Anchor::SouthEast << 75;
        QTest::newRow("4:2:0, cut, northwest")
            << 2 << 2 << false << 151 << 98 << Anchor::NorthWest << 75;
        QTest::newRow("4:2:0, cut across, margins, southwest")
            << 2 << 2 << false << 120 << 261 << Anchor::SouthWest << 75;
        QTest::newRow("4:2:0, margins, east")
            << 2 << 2 << false << 402 << 290 << Anchor::East << 75;
        QTest::newRow("grey, margins, north")
            << 1 << 1 << true << 333 << 250 << Anchor::North << 75;
        // Quality 95 expects 1x1 luma sampling (4:4:4) in the written file; below 90, 2x2 (4:2:0).
        QTest::newRow("4:2:0, cut, quality 95 (4:4:4 out)")
            << 2 << 2 << false << 151 << 98 << Anchor::Center << 95;
        QTest::newRow("4:2:0, margins, quality 30")
            << 2 << 2 << false << 402 << 290 << Anchor::Center << 30;
        QTest::newRow("grey, margins, quality 90")
            << 1 << 1 << true << 333 << 250 << Anchor::Center << 90;
    }
    void directJpegEqualsPipeline() {
        QFETCH(int, hSampling);
        QFETCH(int, vSampling);
        QFETCH(bool, grey);
        QFETCH(int, canvasWidth);
        QFETCH(int, canvasHeight);
        QFETCH(Anchor, anchor);
        QFETCH(int, quality);
        JpegKind kind;
        kind.hSampling = hSampling;
        kind.vSampling = vSampling;
        kind.grey = grey;
        QTemporaryDir folder;
        const QString input = folder.filePath(QStringLiteral("photo.jpg"));
        WriteAll(input, EncodeJpeg(BusyPicture(301, 203), kind));
        ConversionJob job;
        job.inputPath = input;
        job.outputPath = folder.filePath(QStringLiteral("direct.jpg"));
        job.targetWidth = canvasWidth;
        job.targetHeight = canvasHeight;
        job.background = RgbColor{0x99, 0x66, 0x33};
        job.format = OutputFormat::Jpeg;
        job.options.anchor = anchor;
        job.options.quality = quality;

        // An empty optional means the direct path did not take the job; every row here must be
        // taken and written.
        const std::optional<ConversionResult> direct = ConvertJpegToJpegDirectly(job);
        QVERIFY(direct.has_value());
        QVERIFY2(direct->written, qPrintable(direct->message));
        // The same job through the pipeline, written with the same options to piped.jpg for
        // comparison.
        const ComposedCanvas composed = ComposeCanvas(job);
        QVERIFY(composed.ok);
        const QString piped = folder.filePath(QStringLiteral("piped.jpg"));
        QVERIFY(WriteCanvas(composed.canvas, piped, OutputFormat::Jpeg, job.options).written);

        const vips::VImage directPixels =
            vips::VImage::new_from_file(job.outputPath.toUtf8().constData());
        const vips::VImage pipedPixels = vips::VImage::new_from_file(piped.toUtf8().constData());
        QCOMPARE(directPixels.width(), canvasWidth);
        QCOMPARE(directPixels.height(), canvasHeight);
        // Three bands even for grey inputs, as the check must hold for the grey rows too.
        QCOMPARE(directPixels.bands(), 3);
        QCOMPARE(IdentifyText(job.outputPath), IdentifyText(piped));
        const QStringList qualityAndSampling{QStringLiteral("-format"),
                                             QStringLiteral("%Q %[jpeg:sampling-factor]")};
        // Asks ImageMagick's identify for the quality and sampling factors of the direct file.
        const QByteArray written =
            RunTool(QStringLiteral("identify"), qualityAndSampling + QStringList{job.outputPath});
        // The first component's factors come right after the quality: "1x1," from quality 90 up,
        // "2x2," below.
        QVERIFY2(
            written.startsWith(QByteArray::number(quality) + (quality >= 90 ? " 1x1," : " 2x2,")),
            written.constData());
        QCOMPARE(written,
                 RunTool(QStringLiteral("identify"), qualityAndSampling + QStringList{piped}));
        // Both files must decode to identical bytes, not merely close ones.
        QCOMPARE(PixelBytes(directPixels) == PixelBytes(pipedPixels), true);
        // Only the input and the two outputs remain, so no temporary file is left behind by either
        // path.
        QCOMPARE(FolderEntries(folder.path()),
                 (QStringList{QStringLiteral("direct.jpg"), QStringLiteral("photo.jpg"),
                              QStringLiteral("piped.jpg")}));
    }

    // Jobs the direct path leaves to the pipeline.
    void directJpegTakesOnlyItsOwnJobs() {
        QTemporaryDir folder;
        JpegKind progressive;
        progressive.progressive = true;
        WriteAll(folder.filePath(QStringLiteral("progressive.jpg")),
                 EncodeJpeg(BusyPicture(64, 48), progressive));
        MakePatternPicture(folder.filePath(QStringLiteral("pattern.png")), 64, 48);
        // PNG bytes under a .jpg name; the direct path must tell the kind from the content.
        WriteAll(folder.filePath(QStringLiteral("png-named.jpg")),
                 ReadAll(folder.filePath(QStringLiteral("pattern.png"))));
        WriteAll(folder.filePath(QStringLiteral("baseline.jpg")),
                 EncodeJpeg(BusyPicture(64, 48), JpegKind{}));
        ConversionJob job;
        job.targetWidth = 32;
        job.targetHeight = 32;
        job.format = OutputFormat::Jpeg;
        job.outputPath = folder.filePath(QStringLiteral("out.jpg"));
        // Progressive, PNG, PNG under a JPEG name and a missing file are each left to the
        // pipeline.
        for (const char* name :
             {"progressive.jpg", "pattern.png", "png-named.jpg", "missing.jpg"}) {
            job.inputPath = folder.filePath(QLatin1String(name));
            QVERIFY2(!ConvertJpegToJpegDirectly(job).has_value(), name);
        }
        job.inputPath = folder.filePath(QStringLiteral("baseline.jpg"));
        // A baseline JPEG is still refused when the output is not JPEG.
        job.format = OutputFormat::Png;
        QVERIFY(!ConvertJpegToJpegDirectly(job).has_value());
        job.format = OutputFormat::Jpeg;
        // Also refused when the target width is 0.
        job.targetWidth = 0;
        QVERIFY(!ConvertJpegToJpegDirectly(job).has_value());
        // None of the refused jobs created the output.
        QVERIFY(!QFile::exists(job.outputPath));
    }

    // Cut below the canvas's part: the conversion fails, and the file that
    // had the output name keeps its content.
    void croppedConversionOfACutFileFails() {
        QTemporaryDir folder;
        const QString input = folder.filePath(QStringLiteral("cut.jpg"));
        const QByteArray jpeg = EncodeJpeg(BusyPicture(400, 300), JpegKind{});
        // 95% of the file: a 100 × 60 canvas centred on 400 × 300 covers rows 120 to 180, all
        // before the cut, so the failure has to come from the rows after the canvas.
        WriteAll(input, jpeg.left(jpeg.size() * 95 / 100));
        ConversionJob job;
        job.inputPath = input;
        job.outputPath = folder.filePath(QStringLiteral("out.jpg"));
        job.targetWidth = 100;
        job.targetHeight = 60;
        job.format = OutputFormat::Jpeg;
        // A file already holding the output name, which a failed conversion must leave alone.
        WriteAll(job.outputPath, "an earlier file");
        const ConversionResult result = ConvertPicture(job);
        QVERIFY(!result.written);
        QCOMPARE(result.failedAt, ConversionStage::Load);
        QVERIFY2(result.message.contains(QStringLiteral("Premature end")),
                 qPrintable(result.message));
        QCOMPARE(ReadAll(job.outputPath), QByteArray("an earlier file"));
        // No temporary file is left next to the output either.
        QCOMPARE(FolderEntries(folder.path()),
                 (QStringList{QStringLiteral("cut.jpg"), QStringLiteral("out.jpg")}));
    }
};

// A QCoreApplication without a GUI runs every test function in order.
QTEST_GUILESS_MAIN(TestJpegRegionDecoder)
#include "tst_jpeg_region_decoder.moc"
