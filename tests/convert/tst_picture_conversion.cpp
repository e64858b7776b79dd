/*
 * Tests that ConvertPicture turns one input file into an output file on a fixed-size canvas, or
 * refuses to. Each case writes fixture pictures into a temporary "in" folder, builds a
 * ConversionJob with jobFor (or edits its outputPath and format by hand), runs ConvertPicture, and
 * then checks the ConversionResult flags and the files left in "out". initTestCase must start the
 * imaging library before any conversion runs. init empties both folders before every test, so
 * FolderEntries sees only what that test wrote. Failures are told apart by the stage reported in
 * failedAt: None for a skip, or Load, Canvas or Write.
 */
#include "HostileFiles.h"
#include "TestPictures.h"

#include "convert/ImagingSession.h"
#include "convert/OutputNaming.h"
#include "convert/PictureConversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <vips/vips8>

#include <iterator>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// Writes the fixture with Qt in the given format, whatever the file name says, and returns the
// path so it can go straight into jobFor or input(). A fixture that cannot be written aborts the
// whole run, because every later check would test nothing.
QString WriteQtPicture(const QString& path, const QImage& picture, const char* format) {
    QImageWriter writer(path, format);
    if (!writer.write(picture))
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

} // namespace

// Fixtures and outputs are kept in separate folders under one temporary directory, so a test can
// assert exactly which files appeared in the output folder.
class PictureConversionTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_inputFolder;
    QString m_outputFolder;

    // Joins with '/' rather than QDir so that names with several dots or no extension pass through
    // unchanged.
    QString input(const QString& name) const { return m_inputFolder + QLatin1Char('/') + name; }
    QString output(const QString& name) const { return m_outputFolder + QLatin1Char('/') + name; }

    // Deletes the folder with all of its content and then creates it again empty; mkpath also
    // creates it the first time, when it does not exist yet.
    static void clearFolder(const QString& folder) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }

    // The tests rely on the job this returns placing its output in m_outputFolder under the
    // input's own file name (see the FolderEntries checks) and choosing the format from that
    // name's extension.
    ConversionJob jobFor(const QString& inputPath, int width, int height,
                         RgbColor background = {}) const {
        return JobFor(inputPath, JobSettings{m_outputFolder, width, height, background});
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_inputFolder = m_dir.filePath(QStringLiteral("in"));
        m_outputFolder = m_dir.filePath(QStringLiteral("out"));
        // The library is started once for the whole run, with the executable's path; a failure
        // here stops every test.
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    void init() {
        clearFolder(m_inputFolder);
        clearFolder(m_outputFolder);
    }

    // The output keeps the input's name letter for letter and takes the
    // format its extension names; the input's own content does not matter
    // (every input here is really a PNG).
    void formatFollowsExtension_data() {
        // Every input is the same 30 x 20 PNG, so only the name can decide the output format. The
        // identify text reports the 64 x 48 canvas, not the 30 x 20 picture.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identified");
        QTest::newRow("photo.Jpg") << "photo.Jpg"
                                   << "64x48 JPEG";
        QTest::newRow("photo.jpeg") << "photo.jpeg"
                                    << "64x48 JPEG";
        QTest::newRow("scan.TIF") << "scan.TIF"
                                  << "64x48 TIFF";
        QTest::newRow("scan.tiff") << "scan.tiff"
                                   << "64x48 TIFF";
        QTest::newRow("image.BMP") << "image.BMP"
                                   << "64x48 BMP3";
        // The output of a .bmp name is expected to be identified as BMP3, the version-3 BMP
        // layout.
        QTest::newRow("anim.gif") << "anim.gif"
                                  << "64x48 GIF";
        // Only the last dot counts: "my.photo.png" is a PNG, and the whole name is kept as the
        // output name.
        QTest::newRow("my.photo.png") << "my.photo.png"
                                      << "64x48 PNG";
        QTest::newRow("phone.jfif") << "phone.jfif"
                                    << "64x48 JPEG";
        QTest::newRow("photo.JPE") << "photo.JPE"
                                   << "64x48 JPEG";
        QTest::newRow("photo.jif") << "photo.jif"
                                   << "64x48 JPEG";
        QTest::newRow("web.webp") << "web.webp"
                                  << "64x48 WEBP";
    }
    void formatFollowsExtension() {
        QFETCH(QString, name);
        QFETCH(QString, identified);
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(qRgb(200, 10, 10));
        // The fixture is real PNG data under names such as photo.Jpg, so passing this proves that
        // the extension, not the content, picks the writer.
        const ConversionJob job = jobFor(WriteQtPicture(input(name), picture, "png"), 64, 48);
        const ConversionResult result = ConvertPicture(job);
        QVERIFY2(result.written, qPrintable(result.message));
        QCOMPARE(result.failedAt, ConversionStage::None);
        // Exactly one entry, named like the input: no temporary or extra file stays behind after a
        // successful write.
        QCOMPARE(FolderEntries(m_outputFolder), QStringList{name});
        QCOMPARE(IdentifyText(job.outputPath), identified);
    }

    // The reason names the extension only where the name has one.
    void otherExtensionsWriteNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // The known-extension reason is the quoted extension followed by this shared text; the
        // list of writable extensions shown in it must match the rows of
        // formatFollowsExtension_data.
        const QString known = QStringLiteral(
            " names no format this program writes (bmp, jpg, jpeg, gif, png, tif, tiff, jfif, "
            "jpe, jif, webp)");
        const QString noExtension = QStringLiteral("not written: the name has no extension that "
                                                   "names a format this program writes (bmp, "
                                                   "jpg, jpeg, gif, png, tif, tiff, jfif, jpe, "
                                                   "jif, webp)");
        QTest::newRow("no dot") << "README" << noExtension;
        QTest::newRow("heic") << "picture.heic"
                              << "not written: the extension \"heic\"" + known;
        // A name ending in a dot has an empty extension and gets the same reason as a name with no
        // dot at all.
        QTest::newRow("ends in dot") << "picture." << noExtension;
        // Only the final extension is looked at, so "jpg" earlier in the name does not count and
        // the reason quotes "txt".
        QTest::newRow("jpg.txt") << "picture.jpg.txt"
                                 << "not written: the extension \"txt\"" + known;
    }
    void otherExtensionsWriteNothing() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        // The picture is written under a .png name and then renamed, so the file holds real
        // picture data under any name the row gives, including names with no extension.
        MakePatternPicture(input(name + QStringLiteral(".png")), 10, 10);
        QVERIFY(QFile::rename(input(name + QStringLiteral(".png")), input(name)));
        const ConversionJob job = jobFor(input(name), 64, 48);
        // JobFor already marks the job with no format, so the decision is made before any
        // conversion work starts.
        QCOMPARE(job.format, OutputFormat::None);
        const ConversionResult result = ConvertPicture(job);
        QVERIFY(!result.written);
        // An unsupported name is a skip, not a failure, so failedAt stays None and nothing is
        // created.
        QVERIFY(result.skipped);
        QCOMPARE(result.message, reason);
        QCOMPARE(result.failedAt, ConversionStage::None);
        QVERIFY(FolderEntries(m_outputFolder).isEmpty());
    }

    // Inputs of every common kind come out as the same 8-bit RGB pixels.
    void inputKinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("grey 8-bit png") << "grey8";
        QTest::newRow("grey 16-bit png") << "grey16";
        QTest::newRow("rgb 16-bit png") << "rgb16";
        QTest::newRow("24-bit bmp") << "bmp";
        QTest::newRow("top-down bmp named .png") << "bmp top-down";
        QTest::newRow("png named .jpg") << "png as jpg";
    }
    // Each row builds a 33 x 21 input of one kind, together with the 8-bit RGB pixels it must end
    // up as, and then checks that the 40 x 30 canvas shows them centred on a 0x11/0x22/0x33
    // background.
    void inputKinds() {
        QFETCH(QString, kind);
        const int width = 33;
        const int height = 21;
        QImage expectedPicture(width, height, QImage::Format_RGB32);
        QString path;
        if (kind.startsWith(QLatin1String("grey"))) {
            QImage grey(width, height,
                        kind == QLatin1String("grey8") ? QImage::Format_Grayscale8
                                                       : QImage::Format_Grayscale16);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // The grey level for each pixel: for example x 4 and y 3 give 28 + 15 = 43.
                    // The & 255 keeps it within a byte.
                    const int value = (x * 7 + y * 5) & 255;
                    expectedPicture.setPixel(x, y, qRgb(value, value, value));
                    if (grey.format() == QImage::Format_Grayscale8)
                        grey.scanLine(y)[x] = uchar(value);
                    else
                        reinterpret_cast<quint16*>(grey.scanLine(y))[x] = quint16(value * 257);
                }
            }
            // In the 16-bit branch each level is stored as value * 257, so that 255 becomes 65535
            // and converting back to 8 bits gives exactly value again.
            path = WriteQtPicture(input(QStringLiteral("grey.png")), grey, "png");
        } else if (kind == QLatin1String("rgb16")) {
            QImage deep(width, height, QImage::Format_RGBX64);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    expectedPicture.setPixel(x, y, PatternPixel(x, y));
                    deep.setPixelColor(x, y, QColor(PatternPixel(x, y)));
                }
            }
            path = WriteQtPicture(input(QStringLiteral("deep.png")), deep, "png");
            // The tool's %z format prints the bit depth; a check of 16 confirms that Qt really
            // wrote a 16-bit PNG rather than dropping to 8 bits.
            QCOMPARE(RunTool(QStringLiteral("identify"),
                             {QStringLiteral("-format"), QStringLiteral("%z"), path}),
                     QByteArray("16"));
        } else {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    expectedPicture.setPixel(x, y, PatternPixel(x, y));
            // PNG content under a .jpg name: the loader has to go by what is in the file, not by
            // its extension.
            if (kind == QLatin1String("png as jpg")) {
                path =
                    WriteQtPicture(input(QStringLiteral("really.png.jpg")), expectedPicture, "png");
            } else {
                path = WriteQtPicture(input(QStringLiteral("picture.bmp")), expectedPicture, "bmp");
                if (kind == QLatin1String("bmp top-down")) {
                    // Negative height: rows stored from the top.
                    QByteArray bytes = ReadAll(path);
                    // BMP pixel rows are padded to a multiple of 4 bytes: 33 pixels * 3 = 99
                    // bytes, padded to 100.
                    const int rowBytes = (width * 3 + 3) & ~3;
                    QByteArray rows;
                    // Reverses the bottom-up rows that Qt wrote (pixel data starting at byte 54,
                    // after the standard 14-byte file header and 40-byte info header) into
                    // top-down order.
                    for (int row = height - 1; row >= 0; --row)
                        rows += bytes.mid(54 + row * rowBytes, rowBytes);
                    // Stores -21 in the info header's height field at byte 22. In BMP, a negative
                    // height marks top-down rows, and the file is saved under a .png name on top
                    // of that.
                    qToLittleEndian<qint32>(-height, bytes.data() + 22);
                    bytes.replace(54, rows.size(), rows);
                    const QString renamed = input(QStringLiteral("topdown.png"));
                    WriteAll(renamed, bytes);
                    QFile::remove(path);
                    path = renamed;
                }
            }
        }
        // Output path and format are forced to PNG so that the comparison is lossless for every
        // row, whatever the input's extension was.
        ConversionJob job = jobFor(path, 40, 30, RgbColor{0x11, 0x22, 0x33});
        job.outputPath = output(QStringLiteral("result.png"));
        job.format = OutputFormat::Png;
        const ConversionResult result = ConvertPicture(job);
        QVERIFY2(result.written, qPrintable(result.message));
        QImage expected(40, 30, QImage::Format_RGB32);
        expected.fill(qRgb(0x11, 0x22, 0x33));
        // The 33 x 21 picture is expected at offset (3, 4) on the 40 x 30 canvas: (40 - 33) / 2 =
        // 3.5 and (30 - 21) / 2 = 4.5, both rounded down.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                expected.setPixel(x + 3, y + 4, expectedPicture.pixel(x, y));
        // FirstDifference gives an empty string when the two images are identical; any other text
        // describes the first pixel that differs.
        QCOMPARE(FirstDifference(ReadWithQt(job.outputPath), expected), QString());
    }

    // Transparent parts show the background; half-transparent ones blend with it.
    void transparencyFlattensOntoBackground() {
        // Three 10-pixel-wide bands: fully transparent, red at alpha 128, and opaque green. The
        // canvas is the same size as the picture, so canvas x equals picture x.
        QImage picture(30, 10, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        for (int y = 0; y < 10; ++y) {
            for (int x = 10; x < 20; ++x)
                picture.setPixel(x, y, qRgba(255, 0, 0, 128));
            for (int x = 20; x < 30; ++x)
                picture.setPixel(x, y, qRgba(0, 255, 0, 255));
        }
        ConversionJob job =
            jobFor(WriteQtPicture(input(QStringLiteral("alpha.png")), picture, "png"), 30, 10,
                   RgbColor{0, 0, 255});
        const ConversionResult result = ConvertPicture(job);
        QVERIFY2(result.written, qPrintable(result.message));
        const QImage canvas = ReadWithQt(job.outputPath);
        QCOMPARE(canvas.pixel(5, 5), qRgb(0, 0, 255));
        QCOMPARE(canvas.pixel(25, 5), qRgb(0, 255, 0));
        const QColor blended = canvas.pixelColor(15, 5);
        // Red at alpha 128 over blue 255 gives a red of about 255 * 128 / 255 = 128 and a blue of
        // about 255 * 127 / 255 = 127. One level of slack allows for rounding.
        QVERIFY2(qAbs(blended.red() - 128) <= 1 && blended.green() == 0 &&
                     qAbs(blended.blue() - 127) <= 1,
                 qPrintable(blended.name()));
    }

    // A picture millions of rows tall, cut in its middle: the rows above the
    // canvas are read and dropped in steps, so it takes a moment, not the
    // minutes one tall skip in the library's top-to-bottom reader took, and
    // the rows kept are the middle ones. Each row's colour is its number.
    void tallPictureCutInItsMiddle_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("PNG") << QStringLiteral("tall.png");
        QTest::newRow("TIFF") << QStringLiteral("tall.tif");
    }
    void tallPictureCutInItsMiddle() {
        QFETCH(QString, name);
        // Each row's colour encodes its own number: band 1 is the low byte, band 2 the next byte,
        // and band 3 the high byte. 3,000,000 >> 16 is 45, so it fits in a byte.
        constexpr int kRows = 3000000;
        // Band 1 of xyz is each pixel's y coordinate, which gives a 1 x 3,000,000 column that
        // counts its rows.
        const vips::VImage row = vips::VImage::xyz(1, kRows)[1];
        const auto byte = [&row](int shift) {
            return (row >> shift).boolean_const(VIPS_OPERATION_BOOLEAN_AND, {255});
        };
        vips::VImage::bandjoin({byte(0), byte(8), byte(16)})
            .cast(VIPS_FORMAT_UCHAR)
            .write_to_file(qPrintable(input(name)));
        // The picture is one pixel wide and the canvas three, so (3 - 1) / 2 = 1 puts the picture
        // in column 1, with background 9 in columns 0 and 2.
        ConversionJob job = jobFor(input(name), 3, 20, RgbColor{9, 9, 9});
        const ConversionResult result = ConvertPicture(job);
        QVERIFY2(result.written, qPrintable(result.message));
        const vips::VImage canvas = vips::VImage::new_from_file(qPrintable(job.outputPath));
        QCOMPARE(QSize(canvas.width(), canvas.height()), QSize(3, 20));
        for (int y = 0; y < 20; ++y) {
            // The middle 20 rows are expected: (3,000,000 - 20) / 2 = 1,499,990 is the first row
            // shown, at canvas row 0.
            const int shown = (kRows - 20) / 2 + y;
            QCOMPARE(canvas.getpoint(0, y), (std::vector<double>{9, 9, 9}));
            QCOMPARE(canvas.getpoint(1, y),
                     (std::vector<double>{double(shown & 255), double((shown >> 8) & 255),
                                          double(shown >> 16)}));
        }
    }

    // A CMYK JPEG and a palette GIF, made by the library itself.
    void cmykAndPaletteInputs() {
        // A 20 x 10 picture filled with red 220/30/30 and tagged sRGB, so that the conversion to
        // CMYK starts from known colours.
        vips::VImage red = vips::VImage::black(20, 10, vips::VImage::option()->set("bands", 3))
                               .new_from_image({220, 30, 30});
        red = red.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        const QString cmykPath = input(QStringLiteral("cmyk.jpg"));
        // The JPEG is saved after conversion to CMYK, and the identify checks below confirm that
        // the file really is CMYK, so the test cannot pass on an RGB fixture.
        red.colourspace(VIPS_INTERPRETATION_CMYK).jpegsave(qPrintable(cmykPath));
        QVERIFY(IdentifyText(cmykPath).startsWith(QLatin1String("20x10")));
        QCOMPARE(RunTool(QStringLiteral("identify"),
                         {QStringLiteral("-format"), QStringLiteral("%[colorspace]"), cmykPath}),
                 QByteArray("CMYK"));
        const QString gifPath = input(QStringLiteral("palette.gif"));
        red.cast(VIPS_FORMAT_UCHAR).gifsave(qPrintable(gifPath));

        for (const QString& path : {cmykPath, gifPath}) {
            // On a 40 x 20 canvas the 20 x 10 picture sits at (10, 5) to (29, 14), so (0, 0) must
            // be the white background and (20, 10) must be red. Loose bounds allow for CMYK
            // round-trip and palette error.
            ConversionJob job = jobFor(path, 40, 20, RgbColor{255, 255, 255});
            job.outputPath = output(QStringLiteral("result.png"));
            job.format = OutputFormat::Png;
            const ConversionResult result = ConvertPicture(job);
            QVERIFY2(result.written, qPrintable(path + QLatin1String(": ") + result.message));
            const QImage canvas = ReadWithQt(job.outputPath);
            QCOMPARE(canvas.size(), QSize(40, 20));
            QCOMPARE(canvas.pixel(0, 0), qRgb(255, 255, 255));
            const QColor middle = canvas.pixelColor(20, 10);
            QVERIFY2(middle.red() > 180 && middle.green() < 80 && middle.blue() < 80,
                     qPrintable(path + QLatin1String(" ") + middle.name()));
        }
    }

    // Nothing is written for a picture that cannot be read, and a file that
    // already has the output name keeps its content.
    void unreadablePictureWritesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reasonContains");
        // Each shared hostile fixture gives its file name, its content, and a phrase the failure
        // message must contain.
        for (const HostileFile& file : HostileFiles())
            QTest::newRow(file.row) << file.fileName << file.content << file.reason;
        // A BMP header announcing a 300 x 200 picture with no pixel bytes after it.
        QTest::newRow("bmp pixel rows missing")
            << "short.bmp" << BmpHeader(300, 200, 54) << "damaged BMP file";
    }
    void unreadablePictureWritesNothing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, reasonContains);
        WriteAll(input(name), content);
        const ConversionJob job = jobFor(input(name), 120, 80);
        const QByteArray earlier = "an earlier file with this name";
        // A file already sits at the output path, so the test can prove that a failed load leaves
        // it byte for byte unchanged.
        WriteAll(job.outputPath, earlier);
        const ConversionResult result = ConvertPicture(job);
        qDebug() << name << "->" << int(result.failedAt) << result.message;
        QVERIFY(!result.written);
        QCOMPARE(result.failedAt, ConversionStage::Load);
        QVERIFY(!result.message.isEmpty());
        QVERIFY2(result.message.contains(reasonContains), qPrintable(result.message));
        QCOMPARE(ReadAll(job.outputPath), earlier);
        // The output folder still holds only that earlier file: a failed load leaves no partial or
        // temporary file.
        QCOMPARE(FolderEntries(m_outputFolder), QStringList{name});
    }

    // A nonexistent input fails at the load stage with "not found" in the message and writes
    // nothing.
    void missingPictureWritesNothing() {
        const ConversionResult result =
            ConvertPicture(jobFor(input(QStringLiteral("gone.png")), 10, 10));
        QCOMPARE(result.failedAt, ConversionStage::Load);
        QVERIFY2(result.message.contains(QLatin1String("not found")), qPrintable(result.message));
        QVERIFY(FolderEntries(m_outputFolder).isEmpty());
    }

    // Converting a folder in place: the input is replaced by its result, but a
    // damaged input stays as it was.
    void inputThatIsItsOwnOutput() {
        const QString good = MakePatternPicture(input(QStringLiteral("good.png")), 50, 40);
        // The input and output paths are the same file, so a successful conversion replaces the 50
        // x 40 input with the 80 x 60 canvas.
        ConversionJob job{good, good, 80, 60, {}, OutputFormat::Png};
        QVERIFY(ConvertPicture(job).written);
        QCOMPARE(ReadWithQt(good).size(), QSize(80, 60));

        const QString bad = MakePatternPicture(input(QStringLiteral("bad.png")), 300, 300);
        // Keeping the first half of a valid PNG makes a file that fails while it is being loaded,
        // not one rejected from its header alone.
        const QByteArray cut = ReadAll(bad).left(ReadAll(bad).size() / 2);
        WriteAll(bad, cut);
        job = ConversionJob{bad, bad, 80, 60, {}, OutputFormat::Png};
        const ConversionResult result = ConvertPicture(job);
        QCOMPARE(result.failedAt, ConversionStage::Load);
        // The truncated input is still there, byte for byte, and no extra file has appeared in the
        // input folder.
        QCOMPARE(ReadAll(bad), cut);
        QCOMPARE(FolderEntries(m_inputFolder),
                 (QStringList{QStringLiteral("bad.png"), QStringLiteral("good.png")}));
    }

    void sizeNotPositiveWritesNothing_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("zero width") << 0 << 100;
        QTest::newRow("zero height") << 100 << 0;
        QTest::newRow("negative width") << -5 << 100;
        QTest::newRow("negative height") << 100 << -1;
        // A 100000 x 100000 canvas is refused at the same Canvas stage as a zero or negative side.
        QTest::newRow("canvas too large") << 100000 << 100000;
    }
    void sizeNotPositiveWritesNothing() {
        QFETCH(int, width);
        QFETCH(int, height);
        const ConversionJob job =
            jobFor(MakePatternPicture(input(QStringLiteral("a.png")), 10, 10), width, height);
        const ConversionResult result = ConvertPicture(job);
        QVERIFY(!result.written);
        QCOMPARE(result.failedAt, ConversionStage::Canvas);
        QVERIFY(!result.message.isEmpty());
        QVERIFY(FolderEntries(m_outputFolder).isEmpty());
    }

    void missingOutputFolderFailsAtWrite() {
        ConversionJob job =
            jobFor(MakePatternPicture(input(QStringLiteral("a.gif.png")), 10, 10), 20, 20);
        // The parent folder "nowhere" does not exist, so loading and building the canvas succeed
        // and only the write fails.
        job.outputPath = m_dir.filePath(QStringLiteral("nowhere/a.gif"));
        job.format = OutputFormat::Gif;
        const ConversionResult result = ConvertPicture(job);
        QCOMPARE(result.failedAt, ConversionStage::Write);
        QVERIFY(!result.message.isEmpty());
    }
};

// The test runs without a GUI application object; the imaging here needs none.
QTEST_GUILESS_MAIN(PictureConversionTest)
#include "tst_picture_conversion.moc"
