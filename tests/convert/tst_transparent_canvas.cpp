// A transparent canvas: PNG, TIFF and WebP keep an alpha channel (the
// picture's own transparency too), GIF has a transparent colour for pixels
// less than half opaque, and JPEG and BMP, which have no transparency, come
// out on white; through the library's path, the JPEG region decoder, the
// direct JPEG path, shrinking to fit and the preview. Every file is read
// back by ImageMagick, not by the library that wrote it.

#include "TestPictures.h"

#include "convert/CanvasPreview.h"
#include "convert/ImagingSession.h"
#include "convert/MemoryEstimate.h"
#include "convert/PictureConversion.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include <vips/vips8>

using namespace kelvara;
using namespace kelvara::testing;

Q_DECLARE_METATYPE(kelvara::OutputFormat)

namespace {

struct Rgba {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
};

QString Text(const Rgba& pixel) {
    return QStringLiteral("(%1, %2, %3, alpha %4)")
        .arg(pixel.red)
        .arg(pixel.green)
        .arg(pixel.blue)
        .arg(pixel.alpha);
}

// Whether `actual` is `expected` within `tolerance` a colour channel; the
// alpha must match exactly, and the colour of a fully transparent pixel is
// no part of the picture.
bool Near(const Rgba& actual, const Rgba& expected, int tolerance) {
    if (actual.alpha != expected.alpha)
        return false;
    if (expected.alpha == 0)
        return true;
    return std::abs(actual.red - expected.red) <= tolerance &&
           std::abs(actual.green - expected.green) <= tolerance &&
           std::abs(actual.blue - expected.blue) <= tolerance;
}

// Every pixel of `path` as ImageMagick decodes it, 8 bits a sample, alpha
// 255 where the file has none.
class DecodedElsewhere {
public:
    explicit DecodedElsewhere(const QString& path)
        : m_bytes(RunTool(QStringLiteral("convert"),
                          {path + QStringLiteral("[0]"), QStringLiteral("-depth"),
                           QStringLiteral("8"), QStringLiteral("rgba:-")})),
          m_size(sizeOf(path)) {}

    bool ok() const {
        return !m_size.isEmpty() &&
               m_bytes.size() == qsizetype(m_size.width()) * m_size.height() * 4;
    }
    QSize size() const { return m_size; }

    Rgba at(int x, int y) const {
        const char* pixel = m_bytes.constData() + (qsizetype(y) * m_size.width() + x) * 4;
        return Rgba{quint8(pixel[0]), quint8(pixel[1]), quint8(pixel[2]), quint8(pixel[3])};
    }

private:
    static QSize sizeOf(const QString& path) {
        const QStringList size =
            QString::fromUtf8(RunTool(QStringLiteral("identify"),
                                      {QStringLiteral("-format"), QStringLiteral("%w %h"),
                                       path + QStringLiteral("[0]")}))
                .split(QLatin1Char(' '));
        return size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize();
    }

    QByteArray m_bytes;
    QSize m_size;
};

Rgba PreviewPixel(const QImage& image, int x, int y) {
    const QRgb pixel = image.pixel(x, y);
    return Rgba{qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)};
}

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kNothing{0, 0, 0, 0};

} // namespace

Q_DECLARE_METATYPE(Rgba)

class TransparentCanvasTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // 40 x 10 in four parts of 10 x 10: opaque red, red at alpha 128 (half
    // and more), red at alpha 127 (less than half), and fully transparent
    // green, whose colour must never show.
    QString partlyTransparentPicture() const {
        QImage picture(40, 10, QImage::Format_ARGB32);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 40; ++x)
                picture.setPixel(x, y,
                                 x < 10   ? qRgba(255, 0, 0, 255)
                                 : x < 20 ? qRgba(255, 0, 0, 128)
                                 : x < 30 ? qRgba(255, 0, 0, 127)
                                          : qRgba(0, 255, 0, 0));
        const QString input = path(QStringLiteral("parts.png"));
        if (!picture.save(input))
            qFatal("cannot write %s", qPrintable(input));
        return input;
    }

    // A job onto a transparent canvas, written in `format` (JPEG and WebP at
    // the best quality, to keep the tolerances small), its background colour
    // one that must never show.
    ConversionJob transparentJob(const QString& input, OutputFormat format, int width,
                                 int height) const {
        JobSettings settings{m_dir.filePath(QStringLiteral("out")), width, height,
                             RgbColor{0x10, 0x20, 0x30}};
        settings.options.format = format;
        settings.options.quality = 100;
        settings.options.transparent = true;
        return JobFor(input, settings);
    }

    // Checks the written file against `expected` at each point.
    static void compare(const ConversionJob& job, const QSize& size,
                        const std::vector<std::pair<QPoint, Rgba>>& expected, int tolerance) {
        const ConversionResult result = ConvertPicture(job);
        QVERIFY2(result.written, qPrintable(result.message));
        const DecodedElsewhere decoded(job.outputPath);
        QVERIFY2(decoded.ok(), qPrintable(job.outputPath));
        QCOMPARE(decoded.size(), size);
        for (const auto& [at, colour] : expected) {
            const Rgba actual = decoded.at(at.x(), at.y());
            QVERIFY2(Near(actual, colour, tolerance),
                     qPrintable(QStringLiteral("at (%1, %2): %3, expected %4")
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(Text(actual), Text(colour))));
        }
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    // The picture (40 x 10) centred on 60 x 30: margins at (0, 0) and
    // (59, 29), then the middle of each of its parts at y = 15.
    void formats_data() {
        QTest::addColumn<OutputFormat>("format");
        QTest::addColumn<Rgba>("half");     // red at alpha 128
        QTest::addColumn<Rgba>("lessThan"); // red at alpha 127
        QTest::addColumn<Rgba>("margin");
        QTest::addColumn<int>("tolerance");
        const Rgba half{255, 0, 0, 128};
        const Rgba lessThan{255, 0, 0, 127};
        QTest::newRow("png") << OutputFormat::Png << half << lessThan << kNothing << 0;
        QTest::newRow("tif") << OutputFormat::Tiff << half << lessThan << kNothing << 0;
        // Lossy colour, lossless alpha.
        QTest::newRow("webp") << OutputFormat::Webp << half << lessThan << kNothing << 12;
        // Opaque or transparent, split at half.
        QTest::newRow("gif") << OutputFormat::Gif << Rgba{255, 0, 0, 255} << kNothing << kNothing
                             << 0;
        // On white: 255 - 128 of 255 and 255 - 127 of 255 of white shows.
        QTest::newRow("jpg") << OutputFormat::Jpeg << Rgba{255, 127, 127, 255}
                             << Rgba{255, 128, 128, 255} << kWhite << 6;
        QTest::newRow("bmp") << OutputFormat::Bmp << Rgba{255, 127, 127, 255}
                             << Rgba{255, 128, 128, 255} << kWhite << 1;
    }
    void formats() {
        QFETCH(OutputFormat, format);
        QFETCH(Rgba, half);
        QFETCH(Rgba, lessThan);
        QFETCH(Rgba, margin);
        QFETCH(int, tolerance);
        const ConversionJob job = transparentJob(partlyTransparentPicture(), format, 60, 30);
        compare(job, QSize(60, 30),
                {{QPoint(0, 0), margin},
                 {QPoint(59, 29), margin},
                 {QPoint(5, 15), margin},
                 {QPoint(15, 15), Rgba{255, 0, 0, 255}},
                 {QPoint(25, 15), half},
                 {QPoint(35, 15), lessThan},
                 {QPoint(45, 15), margin}},
                tolerance);
    }

    // Pictures whose transparency comes in other forms keep it on a PNG: grey
    // with alpha, 16 bits a sample, a GIF's transparent colour. Each is
    // 8 x 8, its left half opaque and its right half as `right`, centred on
    // 12 x 12.
    void pictureKinds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Rgba>("left");
        QTest::addColumn<Rgba>("right");
        QTest::newRow("grey and alpha, 8 bits")
            << "grey.png" << Rgba{100, 100, 100, 255} << Rgba{100, 100, 100, 128};
        QTest::newRow("grey and alpha, 16 bits")
            << "grey16.png" << Rgba{100, 100, 100, 255} << Rgba{100, 100, 100, 128};
        QTest::newRow("RGBA, 16 bits")
            << "rgba16.png" << Rgba{0, 0, 255, 255} << Rgba{0, 0, 255, 128};
        QTest::newRow("GIF") << "palette.gif" << Rgba{0, 0, 255, 255} << kNothing;
    }
    void pictureKinds() {
        QFETCH(QString, name);
        QFETCH(Rgba, left);
        QFETCH(Rgba, right);
        // Alpha 255 on the left half, `right.alpha` on the right.
        const vips::VImage x = vips::VImage::xyz(8, 8)[0];
        const vips::VImage alpha = (x < 4).ifthenelse(255, right.alpha);
        const bool grey = name.startsWith(QLatin1String("grey"));
        const bool deep = name.contains(QLatin1String("16"));
        vips::VImage picture =
            grey ? vips::VImage::bandjoin({vips::VImage::black(8, 8) + left.red, alpha})
                 : vips::VImage::bandjoin({vips::VImage::black(8, 8) + left.red,
                                           vips::VImage::black(8, 8) + left.green,
                                           vips::VImage::black(8, 8) + left.blue, alpha});
        picture = deep ? (picture * 257)
                             .cast(VIPS_FORMAT_USHORT)
                             .copy(vips::VImage::option()->set("interpretation",
                                                               grey ? VIPS_INTERPRETATION_GREY16
                                                                    : VIPS_INTERPRETATION_RGB16))
                       : picture.cast(VIPS_FORMAT_UCHAR)
                             .copy(vips::VImage::option()->set("interpretation",
                                                               grey ? VIPS_INTERPRETATION_B_W
                                                                    : VIPS_INTERPRETATION_sRGB));
        const QString input = path(name);
        picture.write_to_file(qPrintable(input));
        QVERIFY2(IdentifyText(input).startsWith(QLatin1String("8x8")), qPrintable(input));

        const ConversionJob job = transparentJob(input, OutputFormat::Png, 12, 12);
        compare(job, QSize(12, 12),
                {{QPoint(0, 0), kNothing},
                 {QPoint(11, 11), kNothing},
                 {QPoint(3, 6), left},
                 {QPoint(8, 6), right}},
                0);
    }

    // A JPEG has no transparency of its own: on a transparent canvas it is
    // opaque in the margins' nothing. Wider than the canvas, it is cut at the
    // sides and only the part shown is decoded (the JPEG region decoder);
    // written as JPEG it goes the direct way, onto white.
    void jpegPicture_data() {
        QTest::addColumn<OutputFormat>("format");
        QTest::addColumn<Rgba>("margin");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("png") << OutputFormat::Png << kNothing << 6;
        QTest::newRow("tif") << OutputFormat::Tiff << kNothing << 6;
        QTest::newRow("webp") << OutputFormat::Webp << kNothing << 12;
        QTest::newRow("jpg, direct") << OutputFormat::Jpeg << kWhite << 6;
    }
    void jpegPicture() {
        QFETCH(OutputFormat, format);
        QFETCH(Rgba, margin);
        QFETCH(int, tolerance);
        const QString input = path(QStringLiteral("wide.jpg"));
        QVERIFY(SolidImage(96, 16, qRgb(0, 0, 200)).save(input, "JPEG", 95));
        // 96 x 16 on 48 x 48: rows 16 to 31 show the picture's columns 24 to 71.
        const ConversionJob job = transparentJob(input, format, 48, 48);
        const Rgba blue{0, 0, 200, 255};
        compare(job, QSize(48, 48),
                {{QPoint(0, 0), margin},
                 {QPoint(47, 8), margin},
                 {QPoint(24, 40), margin},
                 {QPoint(0, 24), blue},
                 {QPoint(47, 24), blue}},
                tolerance);
    }

    // Shrunk to fit, the picture is scaled premultiplied: where opaque white
    // meets transparent red, the edge fades out in white, no red bleeds in;
    // the margins above and below stay transparent.
    void shrunkEdgeKeepsItsColour() {
        const QString input = path(QStringLiteral("edge.png"));
        QVERIFY(WhiteBesideTransparentRed().save(input));
        JobSettings settings{path(QStringLiteral("out")), 20, 14, RgbColor{}};
        settings.options.transparent = true;
        settings.options.fit = FitMode::Shrink;
        const ConversionJob job = JobFor(input, settings);
        QVERIFY(ConvertPicture(job).written);
        const DecodedElsewhere decoded(job.outputPath);
        QVERIFY(decoded.ok());
        QCOMPARE(decoded.size(), QSize(20, 14));
        // Drawn at 20 x 10, rows 2 to 11.
        QCOMPARE(decoded.at(10, 0).alpha, 0);
        QCOMPARE(decoded.at(10, 13).alpha, 0);
        QCOMPARE(decoded.at(0, 7).alpha, 255);
        QCOMPARE(decoded.at(19, 7).alpha, 0);
        int fading = 0;
        for (int x = 0; x < 20; ++x) {
            const Rgba pixel = decoded.at(x, 7);
            if (pixel.alpha == 0)
                continue;
            fading += pixel.alpha < 255;
            QVERIFY2(pixel.green >= 250 && pixel.blue >= 250,
                     qPrintable(QStringLiteral("x %1: %2").arg(x).arg(Text(pixel))));
        }
        QVERIFY(fading > 0); // the edge was resampled, not cut
    }

    // The preview shows the canvas as it is written: with its alpha where the
    // format keeps one, on white where it does not; scaled down, the
    // picture's edge does not darken towards the transparent margin.
    void previewFollows() {
        const QString input = partlyTransparentPicture();
        const CanvasPreview kept =
            PreviewCanvas(transparentJob(input, OutputFormat::Png, 60, 30), QSize(60, 30));
        QVERIFY2(kept.ok, qPrintable(kept.message));
        QVERIFY(kept.image.hasAlphaChannel());
        QCOMPARE(kept.image.size(), QSize(60, 30));
        QCOMPARE(PreviewPixel(kept.image, 0, 0).alpha, 0);
        QCOMPARE(kept.image.pixel(15, 15), qRgba(255, 0, 0, 255));
        QCOMPARE(PreviewPixel(kept.image, 25, 15).alpha, 128);
        QCOMPARE(PreviewPixel(kept.image, 45, 15).alpha, 0);

        const CanvasPreview flattened =
            PreviewCanvas(transparentJob(input, OutputFormat::Jpeg, 60, 30), QSize(60, 30));
        QVERIFY2(flattened.ok, qPrintable(flattened.message));
        QVERIFY(!flattened.image.hasAlphaChannel());
        QCOMPARE(flattened.image.pixel(0, 0), qRgb(255, 255, 255));
        QCOMPARE(flattened.image.pixel(45, 15), qRgb(255, 255, 255));

        const QString white = path(QStringLiteral("white.png"));
        QVERIFY(SolidImage(20, 20, qRgb(255, 255, 255)).save(white));
        const CanvasPreview scaled =
            PreviewCanvas(transparentJob(white, OutputFormat::Png, 40, 40), QSize(13, 13));
        QVERIFY2(scaled.ok, qPrintable(scaled.message));
        QCOMPARE(scaled.image.size(), QSize(13, 13));
        int edge = 0;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x) {
                const Rgba pixel = PreviewPixel(scaled.image, x, y);
                if (pixel.alpha == 0)
                    continue;
                edge += pixel.alpha < 255;
                QVERIFY2(pixel.red >= 250 && pixel.green >= 250 && pixel.blue >= 250,
                         qPrintable(QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(Text(pixel))));
            }
        QVERIFY(edge > 0);
    }

    // The WebP writer holds the canvas with its alpha and libwebp an alpha
    // plane besides its YUV copy: a transparent canvas counts more.
    void memoryCountsTheAlpha() {
        const QString input = path(QStringLiteral("small.png"));
        QVERIFY(SolidImage(8, 8, qRgb(1, 2, 3)).save(input));
        ConversionJob opaque = transparentJob(input, OutputFormat::Webp, 4000, 4000);
        opaque.options.transparent = false;
        const ConversionJob transparent = transparentJob(input, OutputFormat::Webp, 4000, 4000);
        QVERIFY(EstimateJobMemory(transparent).bytes > EstimateJobMemory(opaque).bytes);
        // JPEG and BMP are written without one: nothing more.
        ConversionJob jpeg = transparentJob(input, OutputFormat::Jpeg, 4000, 4000);
        const qint64 transparentJpeg = EstimateJobMemory(jpeg).bytes;
        jpeg.options.transparent = false;
        QCOMPARE(transparentJpeg, EstimateJobMemory(jpeg).bytes);
    }
};

QTEST_GUILESS_MAIN(TransparentCanvasTest)
#include "tst_transparent_canvas.moc"
