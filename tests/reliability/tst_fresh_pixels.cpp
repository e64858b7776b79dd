// A file rewritten during the session, or replaced by its own output, is
// read afresh by the next conversion and measurement in the same process:
// nothing the library read before may stand in for the file as it is now.

#include "HostileFiles.h"
#include "TestPictures.h"

#include "convert/BatchRunner.h"
#include "convert/ImagingSession.h"
#include "convert/OutputNaming.h"
#include "convert/PictureMeasure.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

const QRgb kBackground = qRgb(0, 0, 0);

// Rewrites the file in place with new bytes and gives it back its earlier
// modification time, so not even the time tells the two apart.
void RewriteKeepingTime(const QString& path, const QByteArray& bytes) {
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
    WriteAll(path, bytes);
    const struct utimbuf times { before.st_atime, before.st_mtime };
    QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
}

bool ConvertOne(const ConversionJob& job) {
    bool written = false;
    RunBatch({job}, 1, [&](size_t, const ConversionResult& result) { written = result.written; });
    return written;
}

} // namespace

class FreshPixelsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { QVERIFY(StartImaging("tst_fresh_pixels")); }

    void fileRewrittenDuringSession_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("png") << "rewritten.png";
        QTest::newRow("tiff") << "rewritten.tif";
        QTest::newRow("gif") << "rewritten.gif";
        QTest::newRow("bmp") << "rewritten.bmp";
    }
    void fileRewrittenDuringSession() {
        QFETCH(QString, name);
        const QString input = m_dir.filePath(name);
        const QByteArray format = SplitFileName(input).extension.toLatin1();
        WriteAll(input, EncodedPicture(SolidImage(40, 30, qRgb(200, 0, 0)), format.constData()));
        const ConversionJob job{
            input, m_dir.filePath(QStringLiteral("out-") + name), 60, 40, {}, OutputFormat::Png};
        QVERIFY(ConvertOne(job));
        QCOMPARE(ReadWithQt(job.outputPath).pixel(30, 20), qRgb(200, 0, 0));
        QCOMPARE(MeasurePicture(input).width, 40);

        // Same size in bytes is not needed; same time is the hard part.
        RewriteKeepingTime(input,
                           EncodedPicture(SolidImage(50, 36, qRgb(0, 0, 200)), format.constData()));
        QVERIFY(ConvertOne(job));
        const QImage second = ReadWithQt(job.outputPath);
        QCOMPARE(second.pixel(30, 20), qRgb(0, 0, 200));
        QCOMPARE(second.pixel(7, 20), qRgb(0, 0, 200)); // the wider picture starts at x = 5, not 10
        const MeasuredSize measured = MeasurePicture(input);
        QCOMPARE(QSize(measured.width, measured.height), QSize(50, 36));
    }

    // Converting a folder in place twice: the second run composes the first
    // run's result, not the picture that was there before it.
    void inputReplacedByItsOwnOutput() {
        const QString path = m_dir.filePath(QStringLiteral("in-place.png"));
        WriteAll(path, EncodedPicture(SolidImage(20, 10, qRgb(0, 180, 0)), "png"));
        QVERIFY(ConvertOne(
            ConversionJob{path, path, 40, 30, RgbColor{255, 255, 255}, OutputFormat::Png}));
        QCOMPARE(ReadWithQt(path).size(), QSize(40, 30));
        QVERIFY(ConvertOne(ConversionJob{path, path, 60, 50, {}, OutputFormat::Png}));
        const QImage twice = ReadWithQt(path);
        QCOMPARE(twice.size(), QSize(60, 50));
        QCOMPARE(twice.pixel(30, 25), qRgb(0, 180, 0));     // the picture
        QCOMPARE(twice.pixel(12, 12), qRgb(255, 255, 255)); // the first run's white margin
        QCOMPARE(twice.pixel(2, 2), kBackground);           // the second run's margin
    }
};

QTEST_GUILESS_MAIN(FreshPixelsTest)
#include "tst_fresh_pixels.moc"
