/*
 * Checks that picture conversion keeps what a viewer sees and what a photo carries. It checks that
 * EXIF orientation is applied, so output is upright and centred on the canvas; that colour
 * profiles are turned into sRGB numbers; that EXIF, XMP, IPTC and resolution reach the written
 * format; and that 72 dpi is written when the source states none. Each test builds its input in a
 * shared temporary directory with libvips, lcms2 or external tools. It then runs the input through
 * convertTo, which fills a ConversionJob and calls ConvertPicture, and compares the output with an
 * expected image that Qt builds on its own through ShownAs and OnCanvas. initTestCase must start
 * imaging before any conversion runs.
 */
#include "ExifFixtures.h"
#include "TestPictures.h"

#include "convert/ColourProfile.h"
#include "convert/ImagingSession.h"
#include "convert/ConversionJob.h"
#include "convert/OutputNaming.h"
#include "convert/PictureConversion.h"
#include "convert/PictureMeasure.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <vips/vips8>

#include <lcms2.h>
#include <libexif/exif-data.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// The stored pattern as a viewer shows it for each EXIF orientation, made
// with Qt's own mirroring and turning.
QImage ShownAs(const QImage& stored, int orientation) {
    // One quarter turn serves orientations 5 to 7: alone for 6, followed by a horizontal mirror
    // for 5 and a vertical mirror for 7.
    const QTransform quarter = QTransform().rotate(90);
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.transformed(QTransform().rotate(180));
    case 4:
        return stored.mirrored(false, true);
    case 5:
        return stored.transformed(quarter).mirrored(true, false);
    case 6:
        return stored.transformed(quarter);
    case 7:
        return stored.transformed(quarter).mirrored(false, true);
    case 8:
        return stored.transformed(QTransform().rotate(270));
    // Orientation 1 and any value outside 2 to 8 leave the pixels as stored.
    default:
        return stored;
    }
}

// Rounds toward minus infinity, not toward zero, so an odd negative difference shifts one pixel
// further. For example, -3 gives floor(-1.5) = -2, where integer division would give -1, and 23
// gives 11. The pixel-exact lossless comparisons only pass if the converter centres by the same
// rule.
int FloorHalf(int difference) {
    return int(std::floor(difference / 2.0));
}

// Centres the picture on a filled canvas. A negative offset draws it partly outside, and the
// painter clips that part, which is the crop. For example, 40x24 on 61x47 lands at (10, 11), and
// on 21x12 it lands at (FloorHalf(-19), FloorHalf(-12)) = (-10, -6).
QImage OnCanvas(const QImage& picture, int width, int height, QRgb background) {
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(background);
    QPainter painter(&canvas);
    painter.drawImage(FloorHalf(width - picture.width()), FloorHalf(height - picture.height()),
                      picture);
    return canvas;
}

// Same RGB32 format that decoded images are converted to, so pixel comparisons match formats.
QImage SpreadPatternImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, PatternPixel(x * 5, y * 7));
    return image;
}

// lcms is called twice: once with no buffer to learn the size, then again to fill a buffer of that
// size. The handle is closed here, so callers pass a freshly created profile and must not use it
// afterwards.
QByteArray SavedProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(qsizetype(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Adobe RGB (1998) primaries with its 563/256 gamma, and a grey profile with
// the same curve: made here so no profile file has to ship with the tests.
QByteArray AdobeRgbProfile() {
    const cmsCIExyY whitePoint{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    // One tone curve serves all three channels. It is freed only after SavedProfile has serialised
    // and closed the profile that uses it.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const QByteArray bytes = SavedProfile(cmsCreateRGBProfile(&whitePoint, &primaries, curves));
    cmsFreeToneCurve(curve);
    return bytes;
}

// A grey profile whose numbers are linear light.
QByteArray LinearGreyProfile() {
    // Gamma 1.0 makes the stored grey levels proportional to light, and the D50 white point is
    // taken from lcms.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.0);
    const QByteArray bytes = SavedProfile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    return bytes;
}

// A camera's EXIF block: make, copyright, date, orientation and a thumbnail.
QByteArray CameraExif(int orientation) {
    // The thumbnail is a small JPEG of the pattern, so the EXIF block carries one that later
    // checks can expect to be dropped after conversion.
    QByteArray thumbnail;
    QBuffer buffer(&thumbnail);
    buffer.open(QIODevice::WriteOnly);
    SpreadPatternImage(16, 12).save(&buffer, "JPEG");
    // ExifBlock takes the orientation, the tag triples (IFD, tag, text) and the thumbnail bytes.
    return ExifBlock(orientation,
                     {{EXIF_IFD_0, EXIF_TAG_MAKE, "Tarnwick Optics"},
                      {EXIF_IFD_0, EXIF_TAG_COPYRIGHT, "Copyright 2026 A. Photographer"},
                      {EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2026:05:04 10:11:12"}},
                     thumbnail);
}

// Returns an empty array when the field is absent or cannot be read as a blob. The bytes belong to
// the image's metadata, so they are copied into the returned array.
QByteArray FieldBlob(const vips::VImage& image, const char* name) {
    const void* data = nullptr;
    size_t size = 0;
    if (!vips_image_get_typeof(image.get_image(), name) ||
        vips_image_get_blob(image.get_image(), name, &data, &size) != 0)
        return QByteArray();
    return QByteArray(static_cast<const char*>(data), qsizetype(size));
}

// Bytes of the thumbnail the picture's EXIF block carries, if any.
unsigned ExifThumbnailSize(const vips::VImage& image) {
    // libexif keeps the thumbnail's length in ExifData::size, so the result is 0 when there is no
    // EXIF block, when it fails to parse, or when it has no thumbnail.
    const QByteArray exif = FieldBlob(image, VIPS_META_EXIF_NAME);
    if (exif.isEmpty())
        return 0;
    ExifData* data = exif_data_new_from_data(
        reinterpret_cast<const unsigned char*>(exif.constData()), unsigned(exif.size()));
    const unsigned size = data ? data->size : 0;
    // A failed parse returns null, and only a real block is released.
    if (data)
        exif_data_unref(data);
    return size;
}

// vips_image_get_as_string renders a field of any type as text, which lets tests match rational
// resolutions and EXIF strings by substring. The GLib-allocated text is copied and then released
// with g_free. A missing field gives an empty string.
QString FieldText(const vips::VImage& image, const char* name) {
    char* text = nullptr;
    if (!vips_image_get_typeof(image.get_image(), name) ||
        vips_image_get_as_string(image.get_image(), name, &text) != 0)
        return QString();
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

} // namespace

// A single temporary directory lives for the whole run: inputs sit at its top and converted files
// under out/, and each data row uses its own names so rows never overwrite each other.
class PhotoFidelityTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A null QImage is returned when nothing was written, so size and pixel checks fail instead of
    // reading a file left by an earlier row.
    QImage convert(const QString& input, int width, int height, QRgb background,
                   const QString& outputName) {
        const QString output = convertTo(input, width, height, background, outputName);
        return output.isEmpty() ? QImage() : ReadWithQt(output);
    }

    // The written file's path, or empty when nothing was written.
    QString convertTo(const QString& input, int width, int height, QRgb background,
                      const QString& outputName) {
        // mkpath is repeated on every call and does nothing once out/ exists.
        const QString output = path(QStringLiteral("out/") + outputName);
        QDir().mkpath(path(QStringLiteral("out")));
        // JobFor receives the output directory, the canvas size and the background split into
        // three 8-bit channels. The output path and format are then overridden, so the test picks
        // the exact file name and the format follows its extension.
        ConversionJob job =
            JobFor(input, JobSettings{path(QStringLiteral("out/")), width, height,
                                      RgbColor{quint8(qRed(background)), quint8(qGreen(background)),
                                               quint8(qBlue(background))}});
        job.outputPath = output;
        job.format = OutputFormatForExtension(SplitFileName(output).extension);
        const ConversionResult result = ConvertPicture(job);
        // The converter's message goes to the test log, so a failed write shows why before the
        // later checks fail.
        if (!result.written)
            qWarning("not written: %s", qPrintable(result.message));
        return result.written ? output : QString();
    }

private Q_SLOTS:
    // Runs once before any test. If the temporary directory or StartImaging fails, every
    // conversion below would be meaningless, so the run stops here.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    // A picture stored turned (as cameras and phones store them) comes out as
    // every viewer shows it: upright, centred by its upright size, cut or
    // padded like any other, whether it fits the canvas or not, and it is
    // measured by that size.
    void orientedPicturesComeOutUpright_data() {
        // 4 extensions × 8 orientations × 2 canvases = 64 rows. The 61x47 canvas is larger than
        // both 40x24 and 24x40, so it pads; 21x12 is smaller than both, so it crops. "jpg" and
        // "jpeg" are both JPEG inputs but are written to different formats further down.
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("canvas");
        for (const char* extension : {"tif", "jpg", "jpeg", "webp"})
            for (int orientation = 1; orientation <= 8; ++orientation)
                for (const QSize canvas : {QSize(61, 47), QSize(21, 12)})
                    QTest::addRow("%s orientation %d on %dx%d", extension, orientation,
                                  canvas.width(), canvas.height())
                        << QString::fromLatin1(extension) << orientation << canvas;
    }
    void orientedPicturesComeOutUpright() {
        QFETCH(QString, extension);
        QFETCH(int, orientation);
        QFETCH(QSize, canvas);
        // 40 x 24 stored; JPEG blocks of 8 keep the turned edges exact.
        const QImage stored = SpreadPatternImage(40, 24);
        // The orientation in the name keeps each row's input separate.
        const QString input = path(QStringLiteral("turned%1.%2").arg(orientation).arg(extension));
        // copy() gives an image of its own, so the orientation set next does not alter the
        // converted Qt pixels it was made from.
        vips::VImage picture = VipsFromQt(stored).copy();
        picture.set(VIPS_META_ORIENTATION, orientation);
        // TIFF and lossless WebP keep every pixel.
        const bool lossless =
            extension == QLatin1String("tif") || extension == QLatin1String("webp");
        // Lossless WebP and TIFF keep the pattern exact. JPEG at Q 100 without chroma subsampling
        // keeps colour at full resolution, so the remaining error is small enough for the
        // tolerances below.
        if (extension == QLatin1String("webp"))
            picture.webpsave(qPrintable(input), vips::VImage::option()->set("lossless", true));
        else if (extension != QLatin1String("tif"))
            picture.jpegsave(qPrintable(input), vips::VImage::option()->set("Q", 100)->set(
                                                    "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_OFF));
        else
            picture.tiffsave(qPrintable(input));

        // Measuring reports the upright size: orientations 5 to 8 turn the picture a quarter, so
        // the stored 40x24 measures 24x40.
        const MeasuredSize measured = MeasurePicture(input);
        QVERIFY(measured.ok);
        const QSize upright = orientation >= 5 ? QSize(24, 40) : QSize(40, 24);
        QCOMPARE(QSize(measured.width, measured.height), upright);

        // The JPEG is compared with what Qt decodes of the same stored pixels.
        QImage decoded = stored;
        // For JPEG the expected image starts from the lossy pixels actually stored, read without
        // Qt's automatic turning so that ShownAs alone applies the orientation.
        if (!lossless) {
            QImageReader reader(input);
            reader.setAutoTransform(false);
            decoded = reader.read().convertToFormat(QImage::Format_RGB32);
        }
        const QRgb background = qRgb(10, 200, 30);
        const QImage expected =
            OnCanvas(ShownAs(decoded, orientation), canvas.width(), canvas.height(), background);
        // Orientation and canvas size in the name keep every row's output distinct.
        const QImage actual = convert(input, canvas.width(), canvas.height(), background,
                                      QStringLiteral("turned%1-%2x%3.%4")
                                          .arg(orientation)
                                          .arg(canvas.width())
                                          .arg(canvas.height())
                                          // JPEG to JPEG takes the direct path when it can.
                                          .arg(extension == QLatin1String("jpeg") ? "jpg" : "png"));
        QCOMPARE(actual.size(), canvas);
        // A ".jpeg" input is written as JPEG again, so it goes through a second lossy encoding and
        // is allowed a mean error of 12 levels. JPEG to PNG is allowed 2. Lossless inputs must
        // match exactly, where FirstDifference returns an empty string.
        const double tolerance = extension == QLatin1String("jpeg") ? 12.0 : 2.0;
        if (lossless)
            QCOMPARE(FirstDifference(actual, expected), QString());
        else
            QVERIFY2(MeanDifference(actual, expected) < tolerance,
                     qPrintable(QString::number(MeanDifference(actual, expected))));
    }

    // The JPEG and PNG headers are read by a scan of our own when a list is
    // measured; an eXIf chunk turns a PNG too.
    void pngWithExifIsMeasuredUpright() {
        // A PNG carries orientation only through the EXIF data attached below, so this checks that
        // the measuring scan reads it.
        const QString input = path(QStringLiteral("exif.png"));
        // Big-endian TIFF data with one entry: Orientation (0x0112), SHORT, 8.
        const QByteArray exif = QByteArray::fromHex("457869660000"
                                                    "4d4d002a00000008"
                                                    "0001"
                                                    "011200030000000100080000"
                                                    "00000000");
        // Orientation 8 turns the picture a quarter, so the stored 30x10 must measure as 10x30.
        vips::VImage picture = VipsFromQt(SpreadPatternImage(30, 10)).copy();
        // Setting the EXIF blob makes pngsave write it into the file.
        vips_image_set_blob_copy(picture.get_image(), VIPS_META_EXIF_NAME, exif.constData(),
                                 size_t(exif.size()));
        picture.pngsave(qPrintable(input));
        const MeasuredSize measured = MeasurePicture(input);
        QVERIFY(measured.ok);
        QCOMPARE(QSize(measured.width, measured.height), QSize(10, 30));
    }

    // A picture tagged with a profile other than sRGB is converted to sRGB:
    // viewed, it looks as the sRGB original does. The margin keeps the exact
    // colour chosen.
    void taggedPicturesAreConvertedToSrgb_data() {
        // profile holds either profile bytes or the name "p3", which libvips resolves itself;
        // written is the output extension, so the same input can be checked through PNG and the
        // JPEG-to-JPEG path.
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<QString>("written");
        const QString png = QStringLiteral("png");
        const QString jpg = QStringLiteral("jpg");
        QTest::newRow("Display P3, PNG") << QByteArray("p3") << png << false << png;
        QTest::newRow("Display P3, JPEG larger than the canvas")
            << QByteArray("p3") << jpg << false << png;
        QTest::newRow("Display P3, JPEG to JPEG") << QByteArray("p3") << jpg << false << jpg;
        QTest::newRow("Adobe RGB, TIFF")
            << AdobeRgbProfile() << QStringLiteral("tif") << false << png;
        QTest::newRow("Adobe RGB, JPEG to JPEG") << AdobeRgbProfile() << jpg << false << jpg;
        QTest::newRow("linear grey profile, PNG") << LinearGreyProfile() << png << true << png;
        QTest::newRow("Display P3, WebP")
            << QByteArray("p3") << QStringLiteral("webp") << false << png;
    }
    void taggedPicturesAreConvertedToSrgb() {
        QFETCH(QByteArray, profile);
        QFETCH(QString, extension);
        QFETCH(bool, grey);
        QFETCH(QString, written);
        // 64x48 against the 80x40 canvas below: narrower than the canvas but taller, so every row
        // both pads and crops.
        QImage original = SpreadPatternImage(64, 48);
        // A grey round trip makes all three channels equal, and this grey picture is both the
        // source and the expected result.
        if (grey)
            original = original.convertToFormat(QImage::Format_Grayscale8)
                           .convertToFormat(QImage::Format_RGB32);
        vips::VImage srgb = VipsFromQt(original);
        vips::VImage tagged;
        if (grey) {
            // Stored as linear light, worked out here from the sRGB curve.
            srgb = srgb.extract_band(0).copy(
                vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
            // The sRGB decoding curve turns each 8-bit level into linear light on the same 0 to
            // 255 scale. For example, level 128 gives v ≈ 0.502, ((0.502 + 0.055) / 1.055)^2.4 ≈
            // 0.216, and × 255 ≈ 55; level 10 falls on the straight part, 10 / 255 / 12.92 × 255 ≈
            // 0.77, which rounds to 1.
            std::vector<double> linear(256);
            for (int level = 0; level < 256; ++level) {
                const double v = level / 255.0;
                linear[size_t(level)] =
                    255.0 * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
            }
            const vips::VImage lookup = vips::VImage::new_from_memory(
                linear.data(), linear.size() * sizeof(double), 256, 1, 1, VIPS_FORMAT_DOUBLE);
            // maplut looks up every level, rint rounds to the nearest whole level, and the cast
            // brings it back to 8 bits. The linear grey profile is then attached, so only a
            // profile-aware reader sees the original greys again.
            tagged = srgb.maplut(lookup).rint().cast(VIPS_FORMAT_UCHAR).copy();
            vips_image_set_blob_copy(tagged.get_image(), VIPS_META_ICC_NAME, profile.constData(),
                                     size_t(profile.size()));
        } else {
            // icc_transform takes a profile file or a name libvips knows, so profile bytes are
            // first written to a file named after the data row.
            QString profileName = QString::fromLatin1(profile);
            if (profile != "p3") {
                profileName = path(QStringLiteral("profile-%1.icc").arg(QTest::currentDataTag()));
                WriteAll(profileName, profile);
            }
            // Turns the sRGB numbers into the target profile's numbers with relative intent at 8
            // bits. libvips attaches the target profile to the result, so the file written below
            // is tagged.
            tagged = srgb.icc_transform(qPrintable(profileName),
                                        vips::VImage::option()
                                            ->set("input_profile", "srgb")
                                            ->set("intent", VIPS_INTENT_RELATIVE)
                                            ->set("depth", 8));
        }
        // The data tag with spaces removed makes each row's file name unique.
        const QString input = path(QStringLiteral("tagged-%1.%2")
                                       .arg(QTest::currentDataTag())
                                       .remove(QLatin1Char(' '))
                                       .arg(extension));
        // The same picture saved untagged through the same encoder gives a baseline: its error
        // against the original is what encoding alone costs, so the tagged check measures only the
        // profile conversion.
        const QString plain = path(QStringLiteral("plain-%1.%2")
                                       .arg(QTest::currentDataTag())
                                       .remove(QLatin1Char(' '))
                                       .arg(extension));
        if (extension == QLatin1String("jpg")) {
            // A factory keeps both JPEGs on identical settings.
            auto options = [] {
                return vips::VImage::option()->set("Q", 95)->set("subsample_mode",
                                                                 VIPS_FOREIGN_SUBSAMPLE_OFF);
            };
            tagged.jpegsave(qPrintable(input), options());
            srgb.jpegsave(qPrintable(plain), options());
        } else {
            // The saver is chosen from the file extension.
            tagged.write_to_file(qPrintable(input));
            srgb.write_to_file(qPrintable(plain));
        }

        // A canvas smaller than the picture on one side: JPEGs go through the
        // region decoder, and the margin shows the background.
        const int width = 80;
        // With the 64x48 picture, FloorHalf(16) = 8 columns of margin on each side and
        // FloorHalf(-8) = -4, cutting 4 rows at top and bottom.
        const int height = 40;
        const QRgb background = qRgb(250, 20, 120);
        const QImage fromTagged =
            convert(input, width, height, background, QStringLiteral("t.") + written);
        const QImage fromPlain =
            convert(plain, width, height, background, QStringLiteral("p.") + written);
        const QImage expected = OnCanvas(original, width, height, background);
        QVERIFY(!fromTagged.isNull());
        // The numbers are sRGB now: a profile left in the file would make a
        // viewer convert them a second time.
        const QColorSpace writtenSpace = fromTagged.colorSpace();
        // The written file may state sRGB or no colour space at all; anything else fails.
        QVERIFY2(!writtenSpace.isValid() || writtenSpace == QColorSpace(QColorSpace::SRgb),
                 qPrintable(writtenSpace.description()));
        // Corners lie in the 8-column margin. They are only checked exactly for PNG, since JPEG
        // coding can shift the flat background.
        if (written == QLatin1String("png")) {
            QCOMPARE(fromTagged.pixel(0, 0), background);
            QCOMPARE(fromTagged.pixel(width - 1, height - 1), background);
        }
        // The tagged input may be at most 1.5 levels worse on average than the untagged one, which
        // allows for rounding through the extra profile step.
        const double taggedDifference = MeanDifference(fromTagged, expected);
        const double plainDifference = MeanDifference(fromPlain, expected);
        QVERIFY2(
            taggedDifference <= plainDifference + 1.5,
            qPrintable(
                QStringLiteral("tagged %1, plain %2").arg(taggedDifference).arg(plainDifference)));
        // The stored numbers themselves are far off: without the conversion
        // the test above could not pass.
        const QImage storedNumbers = ReadWithQt(input).convertToFormat(QImage::Format_RGB32);
        // Read without conversion, the tagged file must be more than 3 levels off, so the check
        // above could not pass by keeping the numbers unchanged.
        QVERIFY(MeanDifference(OnCanvas(storedNumbers, width, height, background), expected) > 3.0);
    }

    // The row-by-row conversion the direct JPEG path uses for primaries-and-
    // curves profiles agrees with the library's conversion within a level.
    void rowConversionMatchesTheLibrary_data() {
        // P3 is given by name and turned into bytes inside the test; the other profile arrives as
        // bytes.
        QTest::addColumn<QByteArray>("profile");
        QTest::newRow("Display P3") << QByteArray("p3");
        QTest::newRow("Adobe RGB") << AdobeRgbProfile();
    }
    void rowConversionMatchesTheLibrary() {
        QFETCH(QByteArray, profile);
        // 64 × 64 pixels of 3 channels, 12288 levels.
        constexpr int kSide = 64;
        std::vector<std::uint8_t> levels(size_t(kSide) * kSide * 3);
        quint32 seed = 12345;
        for (std::uint8_t& level : levels) {
            // A fixed-seed linear congruential generator gives the same levels on every run. The
            // top byte of the state is taken as each level.
            seed = seed * 1664525U + 1013904223U;
            level = std::uint8_t(seed >> 24);
        }
        // Corners of the cube too, where clipping happens.
        for (size_t corner = 0; corner < 8; ++corner)
            for (size_t channel = 0; channel < 3; ++channel)
                levels[corner * 3 + channel] = (corner >> channel) & 1 ? 255 : 0;
        // The loop above overwrites pixels 0 to 7 with the cube corners: bit c of the pixel index
        // sets channel c to 255, so pixel 5 (binary 101) is (255, 0, 255). The levels are tagged
        // as sRGB so that icc_transform accepts them.
        vips::VImage picture =
            vips::VImage::new_from_memory(levels.data(), levels.size(), kSide, kSide, 3,
                                          VIPS_FORMAT_UCHAR)
                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        // "p3" names a built-in profile and is not profile data. A throwaway transform attaches
        // the real bytes, which are read back so both converters work from identical profile data.
        if (profile == "p3") {
            const vips::VImage p3 = picture.icc_transform(
                "p3", vips::VImage::option()->set("input_profile", "srgb")->set("depth", 8));
            const void* data = nullptr;
            size_t size = 0;
            QVERIFY(vips_image_get_blob(p3.get_image(), VIPS_META_ICC_NAME, &data, &size) == 0);
            profile = QByteArray(static_cast<const char*>(data), qsizetype(size));
        }
        // The random levels are now read as numbers in that profile.
        vips_image_set_blob_copy(picture.get_image(), VIPS_META_ICC_NAME, profile.constData(),
                                 size_t(profile.size()));
        // ConvertProfileToSrgb produces the reference that the row converter must match.
        const vips::VImage byLibrary = ConvertProfileToSrgb(picture);
        const QByteArray samples = PixelBytes(byLibrary);
        const auto* expected = reinterpret_cast<const std::uint8_t*>(samples.constData());
        // RowsToSrgbFor builds the row converter from the raw profile bytes, and the test fails if
        // it returns nothing for these profiles.
        const std::shared_ptr<const RowsToSrgb> rows =
            RowsToSrgbFor(profile.constData(), size_t(profile.size()));
        QVERIFY(rows);
        std::vector<std::uint8_t> actual(levels.size());
        // The count is in pixels, not bytes.
        rows->convert(levels.data(), actual.data(), size_t(kSide) * kSide);
        int worst = 0;
        size_t worstAt = 0;
        // The strict > keeps the first position of the largest difference.
        for (size_t i = 0; i < actual.size(); ++i)
            if (std::abs(int(actual[i]) - int(expected[i])) > worst) {
                worst = std::abs(int(actual[i]) - int(expected[i]));
                worstAt = i;
            }
        // worstAt / 3 is the pixel, and worstAt / 3 * 3 is its first channel, so the message shows
        // the full input colour beside the two outputs of the worst channel.
        const QString where = QStringLiteral("pixel %1 (%2, %3, %4): %5 against %6")
                                  .arg(worstAt / 3)
                                  .arg(levels[worstAt / 3 * 3])
                                  .arg(levels[worstAt / 3 * 3 + 1])
                                  .arg(levels[worstAt / 3 * 3 + 2])
                                  .arg(actual[worstAt])
                                  .arg(expected[worstAt]);
        // At most one level apart on any channel.
        QVERIFY2(worst <= 1, qPrintable(where));
    }

    // An sRGB profile, as many cameras embed, changes nothing.
    void srgbTaggedPictureKeepsItsNumbers() {
        const QImage original = SpreadPatternImage(32, 32);
        // Transforming sRGB to sRGB leaves the numbers nearly unchanged but attaches an sRGB
        // profile.
        const vips::VImage tagged = VipsFromQt(original).icc_transform(
            "srgb", vips::VImage::option()->set("input_profile", "srgb")->set("depth", 8));
        // Without an attached profile this test would only repeat the plain case.
        QVERIFY(vips_image_get_typeof(tagged.get_image(), VIPS_META_ICC_NAME));
        const QString input = path(QStringLiteral("srgb-tagged.png"));
        tagged.pngsave(qPrintable(input));
        // A canvas the size of the picture means no padding or cropping, so the output must equal
        // the input exactly.
        const QImage actual =
            convert(input, 32, 32, qRgb(0, 0, 0), QStringLiteral("srgb-tagged.png"));
        QCOMPARE(FirstDifference(actual, ReadWithQt(input)), QString());
    }

    // A photo's details survive where the written format has room for them:
    // EXIF (orientation "as stored", no thumbnail of the old picture), XMP,
    // IPTC and the resolution; JPEG comments in JPEG to JPEG. A picture that
    // states no resolution is written at 72 dpi. WebP keeps EXIF and XMP,
    // and has no room for IPTC.
    void photoDetailsAreKept_data() {
        // input and written are extensions. Orientation 6 rows also check that turning the pixels
        // resets the tag.
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("orientation");
        QTest::newRow("JPEG to JPEG, direct") << "jpg"
                                              << "jpg" << 1;
        QTest::newRow("turned JPEG to JPEG") << "jpg"
                                             << "jpg" << 6;
        QTest::newRow("JPEG to PNG") << "jpg"
                                     << "png" << 1;
        QTest::newRow("JPEG to TIFF") << "jpg"
                                      << "tif" << 1;
        QTest::newRow("PNG to PNG") << "png"
                                    << "png" << 1;
        QTest::newRow("turned JPEG to WebP") << "jpg"
                                             << "webp" << 6;
        QTest::newRow("turned WebP to PNG") << "webp"
                                            << "png" << 6;
    }
    void photoDetailsAreKept() {
        QFETCH(QString, input);
        QFETCH(QString, written);
        QFETCH(int, orientation);
        // A minimal XMP packet whose namespace text is searched for after conversion.
        const QByteArray xmp("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf="
                             "\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>");
        // An APP13 block with one IPTC record, 2:116 (copyright notice).
        const QByteArray record = QByteArray::fromHex("1c0274000a") + "(c) Tarnw.";
        // The record is 15 bytes. Its length goes into a single byte after a zero byte, and an odd
        // length gets one zero byte of padding so the resource ends on an even offset.
        QByteArray iptc = QByteArray("Photoshop 3.0\0", 14) + "8BIM" +
                          QByteArray::fromHex("040400000000") + char(0) + char(record.size()) +
                          record;
        if (record.size() % 2)
            iptc.append('\0');
        // libvips keeps resolution in pixels per millimetre: 300 / 25.4 ≈ 11.81 is 300 dpi.
        vips::VImage picture =
            VipsFromQt(SpreadPatternImage(64, 48))
                .copy(vips::VImage::option()->set("xres", 300 / 25.4)->set("yres", 300 / 25.4));
        const QByteArray exif = CameraExif(orientation);
        vips_image_set_blob_copy(picture.get_image(), VIPS_META_EXIF_NAME, exif.constData(),
                                 size_t(exif.size()));
        vips_image_set_blob_copy(picture.get_image(), VIPS_META_XMP_NAME, xmp.constData(),
                                 size_t(xmp.size()));
        vips_image_set_blob_copy(picture.get_image(), VIPS_META_IPTC_NAME, iptc.constData(),
                                 size_t(iptc.size()));
        const QString source = path(QStringLiteral("details%1.%2").arg(orientation).arg(input));
        picture.write_to_file(qPrintable(source));
        // Reading the source back confirms the fixture itself: a JPEG must carry the thumbnail and
        // every format must keep the orientation, or the later checks would prove nothing.
        const vips::VImage stored = vips::VImage::new_from_file(qPrintable(source));
        if (input == QLatin1String("jpg"))
            QVERIFY(ExifThumbnailSize(stored) > 0);
        QCOMPARE(vips_image_get_orientation(stored.get_image()), orientation);

        const QString name =
            QStringLiteral("details-%1-%2.%3").arg(input).arg(orientation).arg(written);
        // The 40x40 canvas is smaller than 64x48 in both directions, so the picture is cropped.
        QVERIFY(!convertTo(source, 40, 40, qRgb(0, 0, 0), name).isEmpty());
        const vips::VImage result =
            vips::VImage::new_from_file(qPrintable(path(QStringLiteral("out/") + name)));
        // The pixels are written upright, so the tag must say "as stored".
        QCOMPARE(vips_image_get_orientation(result.get_image()), 1);
        // WebP has no resolution field of its own: its EXIF block holds it.
        if (written == QLatin1String("webp"))
            QVERIFY2(FieldText(result, "exif-ifd0-XResolution").contains(QLatin1String("(300.0")),
                     qPrintable(FieldText(result, "exif-ifd0-XResolution")));
        else
            QCOMPARE(qRound(result.xres() * 25.4), 300);
        // The camera fields are not checked in TIFF output.
        if (written != QLatin1String("tif")) {
            QVERIFY(
                FieldText(result, "exif-ifd0-Make").startsWith(QLatin1String("Tarnwick Optics")));
            QVERIFY(
                FieldText(result, "exif-ifd0-Copyright").contains(QLatin1String("Photographer")));
            QVERIFY(FieldText(result, "exif-ifd2-DateTimeOriginal")
                        .startsWith(QLatin1String("2026:05:04")));
            // A kept thumbnail would show the old picture, so none may remain.
            QCOMPARE(ExifThumbnailSize(result), 0u);
        }
        // XMP must survive in every written format; IPTC is checked only when JPEG is written.
        QVERIFY(FieldBlob(result, VIPS_META_XMP_NAME).contains("adobe:ns:meta"));
        if (written == QLatin1String("jpg"))
            QVERIFY(FieldBlob(result, VIPS_META_IPTC_NAME).contains("(c) Tarnw."));
    }

    // One row per written format, each starting from a source with no resolution.
    void unstatedResolutionIsWrittenAs72Dpi_data() {
        QTest::addColumn<QString>("extension");
        for (const char* extension : {"tif", "png", "jpg"})
            QTest::newRow(extension) << QString::fromLatin1(extension);
    }
    void unstatedResolutionIsWrittenAs72Dpi() {
        QFETCH(QString, extension);
        const QString source = path(QStringLiteral("nodpi.") + extension);
        // TiffOneStrip is called once only to learn the header's length, then again with that
        // length as the strip's offset, so the pixel bytes follow the header directly. The 400
        // bytes of 0x80 match 20 × 20 one-byte pixels.
        if (extension == QLatin1String("tif")) {
            // A grey strip with no resolution tags at all.
            const QByteArray header = TiffOneStrip(20, 20, 0, 400);
            WriteAll(source, TiffOneStrip(20, 20, quint32(header.size()), 400) +
                                 QByteArray(400, char(0x80)));
        } else {
            // ImageMagick writes no resolution for a picture that has none.
            RunTool(QStringLiteral("convert"),
                    {QStringLiteral("-size"), QStringLiteral("20x20"), QStringLiteral("gradient:"),
                     QStringLiteral("-strip"), source});
        }
        const QString name = QStringLiteral("nodpi-out.") + extension;
        // The 30x30 canvas is larger than the 20x20 source, so it pads.
        QVERIFY(!convertTo(source, 30, 30, qRgb(0, 0, 0), name).isEmpty());
        // identify prints the horizontal density in pixels per inch.
        const QString density = QString::fromLatin1(RunTool(
            QStringLiteral("identify"),
            {QStringLiteral("-units"), QStringLiteral("PixelsPerInch"), QStringLiteral("-format"),
             QStringLiteral("%x"), path(QStringLiteral("out/") + name)}));
        // PNG stores whole pixels a metre: 2835 is 72.009 dpi, 2834 71.98.
        QVERIFY2(qRound(density.toDouble()) == 72, qPrintable(density));
    }
};

// Creates a non-GUI application and runs the private slots in order, calling each _data function
// before its test.
QTEST_GUILESS_MAIN(PhotoFidelityTest)
#include "tst_photo_fidelity.moc"
