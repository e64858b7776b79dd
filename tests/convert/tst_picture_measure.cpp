/*
 * Tests that picture sizes are taken from file headers without decoding pixels. MeasurePicture
 * reports ok, width, height and message for a single path. MeasurePictures does the same for a
 * list and returns one result per path, in order. The quick scan ScanPictureSize, reached through
 * InputFile::Open, either gives a size or declines with nullopt. For the kinds it accepts, its
 * answer is compared with the library's header read, turned upright with UprightSize and
 * OrientationOf. The imaging library is started once before the tests run.
 */
#include "TestPictures.h"

#include "convert/ImagingSession.h"
#include "convert/InputFile.h"
#include "convert/PictureMeasure.h"
#include "convert/PictureOrientation.h"
#include "convert/PictureSizeScan.h"
#include "convert/PictureSource.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <vips/vips8>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// Returns nullopt both when the file cannot be opened and when the scan declines, so callers
// cannot tell the two apart. The open error message is dropped.
std::optional<QSize> ScanFile(const QString& path) {
    QString message;
    const std::shared_ptr<InputFile> input = InputFile::Open(path, &message);
    return input ? ScanPictureSize(*input) : std::nullopt;
}

} // namespace

class PictureMeasureTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // All fixtures share one temporary directory for the whole run and are never cleared, so each
    // test uses its own file names.
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    void measure_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("png 640x480") << "a.png" << 640 << 480;
        QTest::newRow("jpeg 100x50") << "b.jpg" << 100 << 50;
        QTest::newRow("bmp 31x17") << "c.bmp" << 31 << 17;
        QTest::newRow("gif 12x34") << "d.gif" << 12 << 34;
        QTest::newRow("tiff 7x9") << "e.tif" << 7 << 9;
    }
    void measure() {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(int, height);
        // GIF and TIFF fixtures are made by the library, as a black picture of the requested size;
        // the other formats come from MakePatternPicture.
        if (name.endsWith(QLatin1String(".gif")) || name.endsWith(QLatin1String(".tif")))
            vips::VImage::black(width, height).write_to_file(qPrintable(path(name)));
        else
            MakePatternPicture(path(name), width, height);
        const MeasuredSize size = MeasurePicture(path(name));
        QVERIFY2(size.ok, qPrintable(size.message));
        QCOMPARE(size.width, width);
        QCOMPARE(size.height, height);
    }

    void unmeasurable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // The "missing" row writes no file at all, while "zero bytes" creates an empty file; both
        // must fail with a non-empty message.
        QTest::newRow("missing") << "missing.png" << QByteArray();
        QTest::newRow("zero bytes") << "empty.jpg" << QByteArray("");
        QTest::newRow("text") << "notes.png" << QByteArray("not a picture at all");
        QTest::newRow("bmp magic only") << "broken.bmp" << QByteArray("BM\x01\x02", 4);
    }
    void unmeasurable() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        if (name != QLatin1String("missing.png"))
            WriteAll(path(name), content);
        const MeasuredSize size = MeasurePicture(path(name));
        QVERIFY(!size.ok);
        QVERIFY(!size.message.isEmpty());
    }

    // The quick header scan reports exactly what the library's loader does.
    void scanAgreesWithLibrary_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("options");
        QTest::newRow("baseline jpeg") << "base.jpg"
                                       << "";
        // An option in square brackets is appended to the file name, which is the library's way of
        // passing save options. Any other option changes the picture before it is saved.
        QTest::newRow("progressive jpeg") << "prog.jpg"
                                          << "[interlace]";
        QTest::newRow("jpeg with exif") << "exif.jpg"
                                        << "exif";
        QTest::newRow("cmyk jpeg") << "cmyk.jpg"
                                   << "cmyk";
        QTest::newRow("png") << "plain.png"
                             << "";
        QTest::newRow("16-bit png") << "deep.png"
                                    << "16";
        QTest::newRow("interlaced png") << "adam7.png"
                                        << "[interlace]";
    }
    void scanAgreesWithLibrary() {
        QFETCH(QString, name);
        QFETCH(QString, options);
        vips::VImage picture =
            vips::VImage::black(123, 45, vips::VImage::option()->set("bands", 3))
                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        // Orientation 6 marks a picture stored on its side, so the upright size of the 123 x 45
        // picture is 45 x 123.
        if (options == QLatin1String("exif"))
            picture.set("orientation", 6);
        if (options == QLatin1String("cmyk"))
            picture = picture.colourspace(VIPS_INTERPRETATION_CMYK);
        if (options == QLatin1String("16"))
            picture = picture.colourspace(VIPS_INTERPRETATION_RGB16);
        const QString file = path(name);
        picture.write_to_file(
            qPrintable(file + (options.startsWith(QLatin1Char('[')) ? options : QString())));
        const std::optional<QSize> scanned = ScanFile(file);
        QVERIFY(scanned.has_value());
        const PictureHeader header = ReadPictureHeader(file);
        QVERIFY2(header.ok, qPrintable(header.message));
        // The scan must give exactly the library's header size after orientation is applied, not
        // the stored size.
        QCOMPARE(*scanned, UprightSize(QSize(header.width, header.height), OrientationOf(header)));
        QCOMPARE(*scanned, options == QLatin1String("exif") ? QSize(45, 123) : QSize(123, 45));
    }

    // Files the scan cannot vouch for go to the library instead.
    void scanDeclines_data() {
        // Each row is cut short, out of order, zero-sized, or a format the scan does not take, as
        // its name says. For every one the scan must return nullopt and leave the file to the
        // library rather than guess a size.
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("jpeg start only") << QByteArray("\xff\xd8\xff", 3);
        QTest::newRow("jpeg scan before frame") << QByteArray("\xff\xd8\xff\xda\x00\x02", 6);
        QTest::newRow("jpeg height 0")
            << QByteArray("\xff\xd8\xff\xc0\x00\x0b\x08\x00\x00\x00\x10\x03", 12);
        QTest::newRow("jpeg segment past the end") << QByteArray("\xff\xd8\xff\xe1\xff\xff\x00", 7);
        QTest::newRow("png without IHDR") << QByteArray(
            "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIDAT\x00\x00\x00\x01\x00\x00\x00\x01", 24);
        QTest::newRow("png width 0") << QByteArray(
            "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x00\x00\x00\x00\x01", 24);
        QTest::newRow("gif") << QByteArray("GIF89a\x10\x00\x10\x00", 10);
    }
    void scanDeclines() {
        QFETCH(QByteArray, content);
        WriteAll(path(QStringLiteral("declined")), content);
        QVERIFY(!ScanFile(path(QStringLiteral("declined"))).has_value());
    }

    // Headers only: a file whose pixel data is cut off still measures.
    void pixelsAreNotDecoded() {
        MakePatternPicture(path(QStringLiteral("whole.jpg")), 900, 700);
        const QByteArray bytes = ReadAll(path(QStringLiteral("whole.jpg")));
        // Only the first third of a 900 x 700 JPEG is kept. The size is still reported in full,
        // because measuring reads headers and never the cut-off pixel data.
        WriteAll(path(QStringLiteral("cut.jpg")), bytes.left(bytes.size() / 3));
        const MeasuredSize size = MeasurePicture(path(QStringLiteral("cut.jpg")));
        QVERIFY(size.ok);
        QCOMPARE(QSize(size.width, size.height), QSize(900, 700));
    }

    // Many files on several threads give the same answers, in list order,
    // one measurement failing in the middle not disturbing the others.
    void manyFilesInOrder() {
        QStringList paths;
        // Picture i is (10 + i) x (5 + 2i), so every result can be matched to its own file: for
        // example, i = 59 gives 69 x 123.
        for (int i = 0; i < 60; ++i) {
            const QString name = QStringLiteral("m%1.png").arg(i);
            // File 30 holds text instead of a picture: its result must fail while its neighbours
            // still measure.
            if (i == 30)
                WriteAll(path(name), "damaged");
            else
                MakePatternPicture(path(name), 10 + i, 5 + 2 * i);
            paths << path(name);
        }
        // The second argument, 3 here, goes with the several-threads case the test describes. The
        // results must still come back one per path, in the order the paths were given.
        const std::vector<MeasuredSize> sizes = MeasurePictures(paths, 3);
        QCOMPARE(sizes.size(), size_t(60));
        for (int i = 0; i < 60; ++i) {
            QCOMPARE(sizes[size_t(i)].ok, i != 30);
            if (i != 30)
                QCOMPARE(QSize(sizes[size_t(i)].width, sizes[size_t(i)].height),
                         QSize(10 + i, 5 + 2 * i));
        }
    }
};

QTEST_GUILESS_MAIN(PictureMeasureTest)
#include "tst_picture_measure.moc"
