// Pictures larger than the canvas shrunk to fit inside it: the size they are
// drawn at, where they land for each anchor, through each path a picture can
// take (the library's loaders, the JPEG decoder's own reduction, the direct
// JPEG path handing the job over, a turned photo), and that the scaling
// averages rather than picks pixels.

#include "TestPictures.h"

#include "convert/CanvasComposition.h"
#include "convert/CanvasPreview.h"
#include "convert/ImagingSession.h"
#include "convert/LanczosReduction.h"
#include "convert/PictureConversion.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <vips/vips8>

using namespace kelvara;
using namespace kelvara::testing;

Q_DECLARE_METATYPE(kelvara::Anchor)

namespace {

constexpr QRgb kBackground = qRgb(0, 0, 0);
constexpr QRgb kPicture = qRgb(255, 255, 255);

// Which pixels of a canvas show the (white) picture rather than the (black)
// background, as rows of '#' and '.': a lossy codec blurs the edge by a
// level or two, never across the middle.
QString Coverage(const QImage& canvas) {
    QString map;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x)
            map += qGray(canvas.pixel(x, y)) >= 128 ? QLatin1Char('#') : QLatin1Char('.');
        map += QLatin1Char('\n');
    }
    return map;
}

QImage CanvasWithRect(const QSize& canvas, const QRect& picture, QRgb inside, QRgb outside) {
    QImage image(canvas, QImage::Format_RGB32);
    image.fill(outside);
    for (int y = picture.top(); y <= picture.bottom(); ++y)
        for (int x = picture.left(); x <= picture.right(); ++x)
            image.setPixel(x, y, inside);
    return image;
}

int LargestDifference(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size())
        return 256;
    int largest = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb a = actual.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)),
                                std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    return largest;
}

// A smooth picture, so a reduced decode and a full one resample alike.
vips::VImage SmoothPicture(int width, int height) {
    const vips::VImage x = vips::VImage::xyz(width, height)[0];
    const vips::VImage y = vips::VImage::xyz(width, height)[1];
    return vips::VImage::bandjoin(
               {x * (255.0 / width), y * (255.0 / height), (x + y) * (255.0 / (width + height))})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

} // namespace

class ShrinkToFitTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    ConversionJob shrinkJob(const QString& input, const QString& outputName, int canvasWidth,
                            int canvasHeight, Anchor anchor = Anchor::Center) const {
        ConversionJob job =
            JobFor(input, JobSettings{m_dir.path(), canvasWidth, canvasHeight, RgbColor{0, 0, 0}});
        job.outputPath = path(outputName);
        job.format = OutputFormatForExtension(outputName.section(QLatin1Char('.'), -1));
        job.options.fit = FitMode::Shrink;
        job.options.anchor = anchor;
        return job;
    }

    QImage convert(const ConversionJob& job) {
        const ConversionResult result = ConvertPicture(job);
        if (!result.written)
            qWarning("not written: %s", qPrintable(result.message));
        return result.written ? ReadWithQt(job.outputPath) : QImage();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    // The limiting side takes the canvas's length, the other its rounded
    // share; nothing is enlarged, and cropping keeps every size.
    void drawnSize_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<QSize>("shrunk");
        QTest::newRow("wider") << QSize(200, 100) << QSize(100, 80) << QSize(100, 50);
        QTest::newRow("taller") << QSize(100, 200) << QSize(100, 80) << QSize(40, 80);
        QTest::newRow("same shape") << QSize(300, 240) << QSize(100, 80) << QSize(100, 80);
        QTest::newRow("wider only") << QSize(120, 60) << QSize(100, 80) << QSize(100, 50);
        QTest::newRow("taller only") << QSize(90, 100) << QSize(100, 80) << QSize(72, 80);
        QTest::newRow("share rounds up") << QSize(300, 101) << QSize(100, 80) << QSize(100, 34);
        QTest::newRow("share rounds down") << QSize(300, 100) << QSize(100, 80) << QSize(100, 33);
        QTest::newRow("thin line keeps a pixel")
            << QSize(1000, 1) << QSize(100, 80) << QSize(100, 1);
        QTest::newRow("photo to full HD")
            << QSize(3000, 2000) << QSize(1920, 1080) << QSize(1620, 1080);
        QTest::newRow("smaller, not enlarged") << QSize(50, 40) << QSize(100, 80) << QSize(50, 40);
        QTest::newRow("exactly the canvas") << QSize(100, 80) << QSize(100, 80) << QSize(100, 80);
    }
    void drawnSize() {
        QFETCH(QSize, picture);
        QFETCH(QSize, canvas);
        QFETCH(QSize, shrunk);
        QCOMPARE(DrawnSize(canvas.width(), canvas.height(), picture, FitMode::Shrink), shrunk);
        QCOMPARE(DrawnSize(canvas.width(), canvas.height(), picture, FitMode::Crop), picture);
    }

    // Where the shrunk picture lands, pixel for pixel, for PNG (the library's
    // streaming loader), JPEG written as PNG (the JPEG decoder reducing as it
    // reads when the picture is four times the canvas or more), JPEG to JPEG
    // (handed over by the direct path) and BMP (our own reader).
    void shrunkAndPlaced_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<Anchor>("anchor");
        QTest::addColumn<QRect>("drawn"); // on a 100 x 80 canvas
        const struct {
            QSize picture;
            Anchor anchor;
            const char* anchorName;
            QRect drawn;
        } cases[] = {
            {QSize(200, 100), Anchor::Center, "center", QRect(0, 15, 100, 50)},
            {QSize(100, 200), Anchor::Center, "center", QRect(30, 0, 40, 80)},
            {QSize(201, 100), Anchor::Center, "center", QRect(0, 15, 100, 50)},
            {QSize(90, 100), Anchor::Center, "center", QRect(14, 0, 72, 80)},
            {QSize(200, 100), Anchor::South, "south", QRect(0, 30, 100, 50)},
            {QSize(200, 100), Anchor::North, "north", QRect(0, 0, 100, 50)},
            {QSize(100, 200), Anchor::East, "east", QRect(60, 0, 40, 80)},
            {QSize(100, 200), Anchor::SouthWest, "southwest", QRect(0, 0, 40, 80)},
            {QSize(800, 1600), Anchor::NorthEast, "northeast", QRect(60, 0, 40, 80)},
            {QSize(1600, 600), Anchor::Center, "center", QRect(0, 21, 100, 38)},
            {QSize(50, 40), Anchor::Center, "center", QRect(25, 20, 50, 40)},
            {QSize(50, 40), Anchor::SouthEast, "southeast", QRect(50, 40, 50, 40)},
        };
        for (const char* kind : {"png to png", "jpg to png", "jpg to jpg", "bmp to bmp"}) {
            const QString input = QString::fromLatin1(kind).section(QLatin1Char(' '), 0, 0);
            const QString output = QString::fromLatin1(kind).section(QLatin1Char(' '), 2, 2);
            for (const auto& row : cases)
                QTest::addRow("%s, %dx%d, %s", kind, row.picture.width(), row.picture.height(),
                              row.anchorName)
                    << input << output << row.picture << row.anchor << row.drawn;
        }
    }
    void shrunkAndPlaced() {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(QSize, picture);
        QFETCH(Anchor, anchor);
        QFETCH(QRect, drawn);
        const QString inputPath = path(
            QStringLiteral("solid-%1x%2.%3").arg(picture.width()).arg(picture.height()).arg(input));
        if (!QFile::exists(inputPath))
            MakeSolidPicture(inputPath, picture.width(), picture.height(), kPicture);
        const ConversionJob job =
            shrinkJob(inputPath, QStringLiteral("shrunk.") + output, 100, 80, anchor);
        const QImage canvas = convert(job);
        QCOMPARE(canvas.size(), QSize(100, 80));
        const QImage expected = CanvasWithRect(QSize(100, 80), drawn, kPicture, kBackground);
        QCOMPARE(Coverage(canvas), Coverage(expected));
        // A constant picture stays constant when resampled: exact where
        // nothing lossy is involved.
        if (input != QLatin1String("jpg") && output != QLatin1String("jpg"))
            QCOMPARE(FirstDifference(canvas, expected), QString());
    }

    // A 1-pixel checkerboard shrunk by four comes out grey: the scaling
    // averages the pixels it replaces, it does not pick some of them.
    void scalingAverages() {
        QImage checker(400, 320, QImage::Format_RGB32);
        for (int y = 0; y < checker.height(); ++y)
            for (int x = 0; x < checker.width(); ++x)
                checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        const QString input = path(QStringLiteral("checker.png"));
        QVERIFY(checker.save(input));
        const QImage canvas = convert(shrinkJob(input, QStringLiteral("checker-out.png"), 100, 80));
        const QImage grey = CanvasWithRect(QSize(100, 80), QRect(0, 0, 100, 80),
                                           qRgb(128, 128, 128), qRgb(128, 128, 128));
        QVERIFY2(LargestDifference(canvas, grey) <= 2,
                 qPrintable(QColor(canvas.pixel(50, 40)).name()));
    }

    // A JPEG 16 times the canvas is decoded at an eighth of its size, then
    // resampled: the result matches resampling the full decode.
    void reducedJpegDecodeMatchesFullResample() {
        const QString input = path(QStringLiteral("smooth.jpg"));
        SmoothPicture(1600, 1200)
            .jpegsave(qPrintable(input), vips::VImage::option()->set("Q", 95)->set(
                                             "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF));
        const QImage canvas = convert(shrinkJob(input, QStringLiteral("smooth.png"), 100, 80));
        QCOMPARE(canvas.size(), QSize(100, 80));
        const vips::VImage full = vips::VImage::new_from_file(qPrintable(input));
        const vips::VImage reference =
            full.resize(100.0 / 1600, vips::VImage::option()->set("vscale", 75.0 / 1200))
                .embed(0, 2, 100, 80);
        const QString referencePath = path(QStringLiteral("smooth-reference.png"));
        reference.pngsave(qPrintable(referencePath));
        QVERIFY2(LargestDifference(canvas, ReadWithQt(referencePath)) <= 6,
                 qPrintable(QString::number(LargestDifference(canvas, ReadWithQt(referencePath)))));
    }

    // A JPEG decoded as it streams gives the library's own pixels, at each
    // size its decoder reduces by (none below four times the canvas, then a
    // half, a quarter, an eighth), for colour at 4:2:0 and 4:4:4 and grey:
    // the shrunk canvas equals the library's reduced load resampled the
    // same way, to the level. Noise, so a row out of place or a different
    // inverse DCT shows; tall enough that the resampling reads rows again.
    void streamedJpegMatchesTheLibrary_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<int>("reduction"); // what the library's loader is told
        for (const char* kind : {"colour 4:2:0", "colour 4:4:4", "grey"}) {
            QTest::addRow("%s, 3.2 times the drawn size", kind) << kind << QSize(250, 200) << 1;
            QTest::addRow("%s, 5 times", kind) << kind << QSize(100, 128) << 2;
            QTest::addRow("%s, 10 times", kind) << kind << QSize(60, 64) << 4;
            QTest::addRow("%s, 20 times", kind) << kind << QSize(30, 32) << 8;
        }
    }
    void streamedJpegMatchesTheLibrary() {
        QFETCH(QString, kind);
        QFETCH(QSize, canvas);
        QFETCH(int, reduction);
        const QString input =
            path(QStringLiteral("noise-%1.jpg").arg(kind.left(6) + kind.right(3)));
        if (!QFile::exists(input)) {
            vips::VImage noise =
                (vips::VImage::gaussnoise(400, 640) * 2.0 + 128)
                    .cast(VIPS_FORMAT_UCHAR)
                    .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
            if (!kind.startsWith(QLatin1String("grey")))
                noise = vips::VImage::bandjoin(
                            {noise, noise.rot90(), noise.flip(VIPS_DIRECTION_HORIZONTAL)})
                            .extract_area(0, 0, 400, 640)
                            .copy(vips::VImage::option()->set("interpretation",
                                                              VIPS_INTERPRETATION_sRGB));
            noise.jpegsave(qPrintable(input),
                           vips::VImage::option()->set("Q", 90)->set(
                               "subsample_mode", kind.contains(QLatin1String("4:4:4"))
                                                     ? VIPS_FOREIGN_SUBSAMPLE_OFF
                                                     : VIPS_FOREIGN_SUBSAMPLE_AUTO));
        }
        const ConversionJob job =
            shrinkJob(input, QStringLiteral("noise-out.png"), canvas.width(), canvas.height());
        const QImage written = convert(job);
        QCOMPARE(written.size(), canvas);

        const QSize drawn =
            DrawnSize(canvas.width(), canvas.height(), QSize(400, 640), FitMode::Shrink);
        const QPoint placement = PlacementFor(canvas.width(), canvas.height(), drawn.width(),
                                              drawn.height(), Anchor::Center);
        const vips::VImage loaded = vips::VImage::jpegload(
            qPrintable(input), vips::VImage::option()->set("shrink", reduction));
        const vips::VImage expected = ComposeOnCanvas(
            ToEightBitRgb(ScaledDownTo(loaded, drawn), RgbColor{0, 0, 0}), QPoint(0, 0), placement,
            canvas.width(), canvas.height(), RgbColor{0, 0, 0});
        const QString expectedPath = path(QStringLiteral("noise-expected.png"));
        expected.pngsave(qPrintable(expectedPath));
        QCOMPARE(FirstDifference(written, ReadWithQt(expectedPath)), QString());
    }

    // A photo stored on its side (EXIF orientation 6) fits by the size a
    // viewer shows it: stored 200 x 100, white left and black right, shown
    // 100 x 200 with white on top, drawn 40 x 80 in the middle.
    void turnedPhotoFitsUpright() {
        QImage stored(200, 100, QImage::Format_RGB32);
        stored.fill(qRgb(0, 0, 0));
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                stored.setPixel(x, y, qRgb(255, 255, 255));
        const QString plain = path(QStringLiteral("sideways.png"));
        QVERIFY(stored.save(plain));
        vips::VImage picture = vips::VImage::new_from_file(qPrintable(plain)).copy();
        picture.set(VIPS_META_ORIENTATION, 6);
        const QString input = path(QStringLiteral("sideways.jpg"));
        picture.jpegsave(qPrintable(input), vips::VImage::option()->set("Q", 100));
        ConversionJob job = shrinkJob(input, QStringLiteral("sideways-out.png"), 100, 80);
        job.background = RgbColor{0, 0, 255};
        const QImage canvas = convert(job);
        QCOMPARE(canvas.size(), QSize(100, 80));
        const auto near = [&](QPoint at, QRgb colour) {
            const QRgb pixel = canvas.pixel(at);
            return std::abs(qRed(pixel) - qRed(colour)) <= 8 &&
                   std::abs(qGreen(pixel) - qGreen(colour)) <= 8 &&
                   std::abs(qBlue(pixel) - qBlue(colour)) <= 8;
        };
        QVERIFY(near(QPoint(29, 10), qRgb(0, 0, 255)));
        QVERIFY(near(QPoint(30, 10), qRgb(255, 255, 255)));
        QVERIFY(near(QPoint(69, 10), qRgb(255, 255, 255)));
        QVERIFY(near(QPoint(70, 10), qRgb(0, 0, 255)));
        QVERIFY(near(QPoint(50, 30), qRgb(255, 255, 255)));
        QVERIFY(near(QPoint(50, 50), qRgb(0, 0, 0)));
    }

    // The preview is composed by the same code: what it shows of a shrunk,
    // anchored picture is what the run writes.
    void previewShowsTheShrunkPicture() {
        const QString input = path(QStringLiteral("preview.png"));
        MakePatternPicture(input, 300, 120);
        const ConversionJob job =
            shrinkJob(input, QStringLiteral("preview-out.png"), 100, 80, Anchor::South);
        const QImage written = convert(job);
        const CanvasPreview preview = PreviewCanvas(job, QSize(100, 80));
        QVERIFY2(preview.ok, qPrintable(preview.message));
        QCOMPARE(FirstDifference(preview.image.convertToFormat(QImage::Format_RGB32), written),
                 QString());
        QCOMPARE(written.pixel(50, 39), kBackground);
        QVERIFY(written.pixel(50, 40) != kBackground);
    }

    // Pictures the reduction cannot take as they are (with transparency,
    // or more than 8 bits) are made the canvas's 8-bit colours first when
    // the canvas is coloured: the same levels, within rounding, as the
    // library's scaling of the premultiplied or 16-bit picture made the
    // canvas's colours after.
    void deepAndTransparentPicturesOnAColouredCanvas_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"8-bit RGBA", "16-bit RGBA", "16-bit RGB", "grey and alpha"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void deepAndTransparentPicturesOnAColouredCanvas() {
        QFETCH(QString, kind);
        const QSize size(300, 200);
        const vips::VImage smooth = SmoothPicture(size.width(), size.height());
        // Alpha from 0 to 255 across, so every blend with the canvas occurs.
        const vips::VImage alpha =
            (vips::VImage::xyz(size.width(), size.height())[0] * (255.0 / (size.width() - 1)))
                .cast(VIPS_FORMAT_UCHAR);
        vips::VImage picture;
        if (kind == QLatin1String("grey and alpha"))
            picture =
                vips::VImage::bandjoin({smooth[0], alpha})
                    .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
        else if (kind.contains(QLatin1String("RGBA")))
            picture = smooth.bandjoin(alpha);
        else
            picture = smooth;
        if (kind.startsWith(QLatin1String("16-bit")))
            picture =
                (picture.cast(VIPS_FORMAT_USHORT) * 257)
                    .cast(VIPS_FORMAT_USHORT)
                    .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
        const QString input = path(QStringLiteral("deep.png"));
        picture.pngsave(qPrintable(input));

        ConversionJob job = shrinkJob(input, QStringLiteral("deep-out.png"), 90, 80);
        job.background = RgbColor{0, 0, 255};
        const QImage written = convert(job);

        const vips::VImage loaded = vips::VImage::new_from_file(qPrintable(input));
        QVERIFY(!ReducibleWithLanczos3(loaded)); // so the library scales the reference
        const QSize drawn = DrawnSize(90, 80, size, FitMode::Shrink);
        const vips::VImage expected = ComposeOnCanvas(
            ToEightBitRgb(ScaledDownTo(loaded, drawn), job.background), QPoint(0, 0),
            PlacementFor(90, 80, drawn.width(), drawn.height(), Anchor::Center), 90, 80,
            job.background);
        const QString expectedPath = path(QStringLiteral("deep-expected.png"));
        expected.pngsave(qPrintable(expectedPath));
        QCOMPARE(FirstDifference(written, ReadWithQt(expectedPath), 2), QString());
    }

    // Flattened before it is scaled, a transparent pixel's own colour still
    // reaches nothing: where opaque white meets transparent red on a blue
    // canvas, the edge is a blend of white and blue only.
    void transparentColourDoesNotBleed() {
        const QString input = path(QStringLiteral("bleed.png"));
        QVERIFY(WhiteBesideTransparentRed().save(input));
        ConversionJob job = shrinkJob(input, QStringLiteral("bleed-out.png"), 20, 14);
        job.background = RgbColor{0, 0, 255};
        const QImage written = convert(job);
        QCOMPARE(written.size(), QSize(20, 14));
        int blended = 0;
        for (int x = 0; x < 20; ++x) {
            const QRgb pixel = written.pixel(x, 7);
            blended += qRed(pixel) > 5 && qRed(pixel) < 250;
            QVERIFY2(std::abs(qRed(pixel) - qGreen(pixel)) <= 2 && qBlue(pixel) >= 253,
                     qPrintable(QStringLiteral("x %1: %2").arg(x).arg(QColor(pixel).name())));
        }
        QVERIFY(blended > 0); // the edge was resampled, not cut
    }
};

QTEST_GUILESS_MAIN(ShrinkToFitTest)
#include "tst_shrink_to_fit.moc"
