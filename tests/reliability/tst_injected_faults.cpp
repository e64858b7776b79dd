// Faults injected into a batch run in a process of its own. Writes that the
// system refuses: a full disk (a file-size limit), a read-only output folder
// and an output path that is a folder. Reads that fail part way (a
// preloaded shim makes read and pread of one file fail with EIO, as on a
// disk with a bad sector). Each ends in a report for its file, leaves the
// earlier file at that path byte for byte and no temporary file, and the
// rest of the batch is written.

#include "BatchReport.h"
#include "BmpFixtures.h"
#include "HostileFiles.h"
#include "TestPictures.h"

#include "convert/ImagingSession.h"
#include "convert/InputFile.h"
#include "convert/OutputNaming.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <unistd.h>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// Far above the small outputs of the batch, far below the large one.
constexpr qint64 kFileSizeLimit = 64 * 1024;

} // namespace

class InjectedFaultsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_inputFolder;
    QString m_outputFolder;
    QString m_faultFolder; // where the failing file's output goes

private Q_SLOTS:
    void initTestCase() { QVERIFY(StartImaging("tst_injected_faults")); }

    void init() {
        m_inputFolder = m_dir.filePath(QStringLiteral("in"));
        m_outputFolder = m_dir.filePath(QStringLiteral("out"));
        m_faultFolder = m_dir.filePath(QStringLiteral("fault"));
        for (const QString& folder : {m_inputFolder, m_outputFolder, m_faultFolder}) {
            QDir(folder).removeRecursively();
            QVERIFY(QDir().mkpath(folder));
        }
    }

    void faultKeepsEarlierFile_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("name"); // of the file whose write fails
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("side"); // of the picture and its canvas
        QTest::addColumn<QString>("reasonContains");
        const QByteArray noise = EncodedPicture(NoisePicture(300, 300, 5), "png");
        const auto row = [&](const char* what, const char* fault, const char* name) -> QTestData& {
            return QTest::newRow(what) << QString::fromLatin1(fault) << QString::fromLatin1(name);
        };
        row("disk full, BMP writer", "disk full", "large.bmp") << noise << 300 << "File too large";
        row("disk full, PNG encoder", "disk full", "large.png") << noise << 300 << "File too large";
        row("disk full, TIFF encoder", "disk full", "large.tif")
            << noise << 300 << "File too large";
        // Each writer of our own that is not the library's: the direct JPEG
        // path, the GIF of its own colours; and WebP.
        row("disk full, direct JPEG writer", "disk full", "large.jpg")
            << EncodedPicture(NoisePicture(600, 600, 6), "jpg") << 600 << "File too large";
        QImage colours(600, 600, QImage::Format_RGB32);
        for (int y = 0; y < colours.height(); ++y)
            for (int x = 0; x < colours.width(); ++x) {
                const quint32 n = (quint32(x) * 2654435761u) ^ (quint32(y) * 40503u);
                colours.setPixel(x, y, qRgb(int(n >> 24) & 0xF0, int(n >> 16) & 0xF0, 0x40));
            }
        row("disk full, GIF of its own colours", "disk full", "large.gif")
            << EncodedPicture(colours, "png") << 600 << "File too large";
        row("disk full, WebP encoder", "disk full", "large.webp")
            << EncodedPicture(NoisePicture(600, 600, 7), "png") << 600 << "File too large";
        row("read-only output folder", "read-only", "large.png")
            << noise << 300 << "Read-only file system";
        row("output path is a folder", "folder", "large.jpg") << noise << 300 << "is a folder";
    }
    void faultKeepsEarlierFile() {
        QFETCH(QString, fault);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, side);
        QFETCH(QString, reasonContains);

        // Small files before and after the one that fails, each to its own
        // output; noise keeps the large one large in every format.
        const QString before =
            MakePatternPicture(m_inputFolder + QStringLiteral("/before.png"), 20, 10);
        const QString large = m_inputFolder + QLatin1Char('/') + name;
        WriteAll(large, content);
        const QString after =
            MakePatternPicture(m_inputFolder + QStringLiteral("/after.bmp"), 20, 10);
        const QString target = OutputPathFor(m_faultFolder, large);
        const QString kept =
            fault == QLatin1String("folder") ? target + QStringLiteral("/inside.txt") : target;
        if (fault == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(target));
        const QByteArray earlier = "the earlier file at this path";
        WriteAll(kept, earlier);

        const std::vector<ConversionJob> jobs{
            JobFor(before, JobSettings{m_outputFolder, 32, 24, {}}),
            JobFor(large, JobSettings{m_faultFolder, side, side, {}}),
            JobFor(after, JobSettings{m_outputFolder, 32, 24, {}}),
        };
        ChildFaults faults;
        if (fault == QLatin1String("disk full"))
            faults.fileSizeLimit = kFileSizeLimit;
        if (fault == QLatin1String("read-only"))
            faults.readOnlyFolder = m_faultFolder;
        const BatchReport report =
            RunBatchInChild(jobs, m_dir.filePath(QStringLiteral("jobs.txt")), faults);
        if (report.child.namespaceRefused)
            QSKIP("this kernel gives no private mount namespace, so a folder cannot be made "
                  "read-only for root; permissions alone deny root nothing");
        QVERIFY2(report.child.exited && report.child.exitCode == 0,
                 report.child.standardError.constData());

        const RowReport& failed = report.rows[1];
        qDebug() << fault << name << "->" << int(failed.failedAt) << failed.message;
        QVERIFY(failed.delivered);
        QVERIFY(!failed.written);
        QCOMPARE(failed.failedAt, ConversionStage::Write);
        QVERIFY2(failed.message.contains(reasonContains), qPrintable(failed.message));
        QVERIFY(!failed.message.isEmpty());
        QCOMPARE(ReadAll(kept), earlier);
        const QStringList left = FolderEntries(m_faultFolder);
        QCOMPARE(left, QStringList{name});

        for (const size_t row : {size_t(0), size_t(2)}) {
            QVERIFY2(report.rows[row].written, qPrintable(report.rows[row].message));
            QCOMPARE(ReadWithQt(jobs[row].outputPath).size(), QSize(32, 24));
        }
        QCOMPARE(FolderEntries(m_outputFolder),
                 (QStringList{QStringLiteral("after.bmp"), QStringLiteral("before.png")}));
    }

    // A disk that fails part way through a picture's pixel data (an I/O
    // error, injected into the child's read() calls): that row fails with
    // the error named, nothing is written for it, the rest of the batch is.
    void readErrorFailsTheRow_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qint64>("failAt"); // bytes from the end of the file
        const QString pattern =
            MakePatternPicture(m_dir.filePath(QStringLiteral("rows.bmp")), 300, 200);
        QTest::newRow("uncompressed BMP")
            << "rows.bmp" << ReadAll(pattern) << qint64(90000); // rows the canvas shows
        // Runs of two pixels: the data is larger than the prefix read to
        // tell the kind of file, so the error strikes the pixel data.
        QByteArray codes;
        for (int row = 0; row < 200; ++row)
            codes += QByteArray::fromHex("0201").repeated(150) + QByteArray::fromHex("0000");
        codes += QByteArray::fromHex("0001");
        BmpFields rle;
        rle.width = 300;
        rle.height = 200;
        rle.bitsPerPixel = 8;
        rle.compression = 1;
        rle.palette = {qRgb(0, 0, 0), qRgb(200, 30, 30), qRgb(30, 200, 30)};
        rle.pixels = codes;
        QTest::newRow("RLE8 BMP") << "runs.bmp" << MakeBmp(rle) << qint64(1000);
    }
    void readErrorFailsTheRow() {
        QFETCH(QString, name);
        QFETCH(QByteArray, file);
        QFETCH(qint64, failAt);
        const QString before =
            MakePatternPicture(m_inputFolder + QStringLiteral("/before.png"), 20, 10);
        const QString broken = m_inputFolder + QLatin1Char('/') + name;
        WriteAll(broken, file);
        const QString after =
            MakePatternPicture(m_inputFolder + QStringLiteral("/after.bmp"), 20, 10);
        const JobSettings settings{m_outputFolder, 32, 24, {}};
        const std::vector<ConversionJob> jobs{JobFor(before, settings), JobFor(broken, settings),
                                              JobFor(after, settings)};
        ChildFaults faults;
        faults.readErrorFile = QStringLiteral("/in/") + name;
        faults.readErrorAfter = file.size() - failAt;
        const BatchReport report =
            RunBatchInChild(jobs, m_dir.filePath(QStringLiteral("jobs.txt")), faults);
        QVERIFY2(report.child.exited && report.child.exitCode == 0,
                 report.child.standardError.constData());

        const RowReport& failed = report.rows[1];
        QVERIFY(failed.delivered);
        QVERIFY(!failed.written);
        QCOMPARE(failed.failedAt, ConversionStage::Load);
        QCOMPARE(failed.message,
                 QStringLiteral("the BMP file could not be read: Input/output error"));
        QCOMPARE(FolderEntries(m_outputFolder),
                 (QStringList{QStringLiteral("after.bmp"), QStringLiteral("before.png")}));
    }

    // A read that fails part way through a picture is reported as a failed
    // read in every way a picture is read, and nothing is written for it.
    void readFailsPartWay_data() {
        QTest::addColumn<QString>("name"); // of the failing input; its content's format
        QTest::addColumn<QString>("contentFormat");
        QTest::addColumn<int>("canvasSide"); // 300: the picture's own size
        QTest::addColumn<double>("failAt");  // share of the file read before reads fail
        QTest::newRow("PNG") << "large.png"
                             << "png" << 400 << 0.5;
        QTest::newRow("JPEG to JPEG, padded") << "large.jpg"
                                              << "jpg" << 400 << 0.5;
        QTest::newRow("JPEG to JPEG, cut") << "large.jpg"
                                           << "jpg" << 100 << 0.5;
        QTest::newRow("JPEG to PNG, padded") << "jpeg.png"
                                             << "jpg" << 400 << 0.5;
        QTest::newRow("JPEG to PNG, cut") << "jpeg.png"
                                          << "jpg" << 100 << 0.5;
        QTest::newRow("progressive JPEG") << "large.jpg"
                                          << "progressive" << 400 << 0.5;
        QTest::newRow("TIFF") << "large.tif"
                              << "tif" << 400 << 0.5;
        QTest::newRow("GIF") << "large.gif"
                             << "gif" << 400 << 0.5;
        QTest::newRow("in the first block") << "large.png"
                                            << "png" << 400 << 0.001;
    }
    void readFailsPartWay() {
        QFETCH(QString, name);
        QFETCH(QString, contentFormat);
        QFETCH(int, canvasSide);
        QFETCH(double, failAt);

        const QString before =
            MakePatternPicture(m_inputFolder + QStringLiteral("/before.png"), 20, 10);
        // A folder of its own: the shim picks the file by the end of its path.
        const QString failingFolder = m_dir.filePath(QStringLiteral("fault-input"));
        QVERIFY(QDir().mkpath(failingFolder));
        const QString failing = failingFolder + QLatin1Char('/') + name;
        const QImage noise = NoisePicture(300, 300, 9);
        QByteArray content;
        if (contentFormat == QLatin1String("progressive")) {
            QBuffer buffer(&content);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "jpg");
            writer.setProgressiveScanWrite(true);
            QVERIFY(writer.write(noise));
        } else {
            content = EncodedPicture(noise, contentFormat.toLatin1().constData());
        }
        WriteAll(failing, content);
        const QString after =
            MakePatternPicture(m_inputFolder + QStringLiteral("/after.bmp"), 20, 10);
        const std::vector<ConversionJob> jobs{
            JobFor(before, JobSettings{m_outputFolder, 32, 24, {}}),
            JobFor(failing, JobSettings{m_faultFolder, canvasSide, canvasSide, {}}),
            JobFor(after, JobSettings{m_outputFolder, 32, 24, {}}),
        };
        const QString target = jobs[1].outputPath;
        const QByteArray earlier = "the earlier file at this path";
        WriteAll(target, earlier);
        ChildFaults faults;
        faults.readErrorFile = QStringLiteral("/fault-input/") + name;
        faults.readErrorAfter = qint64(double(content.size()) * failAt);
        const BatchReport report =
            RunBatchInChild(jobs, m_dir.filePath(QStringLiteral("jobs.txt")), faults);
        QVERIFY2(report.child.exited && report.child.exitCode == 0,
                 report.child.standardError.constData());

        const RowReport& failed = report.rows[1];
        qDebug() << name << "->" << failed.message;
        QVERIFY(failed.delivered);
        QVERIFY(!failed.written);
        QCOMPARE(failed.failedAt, ConversionStage::Load);
        QCOMPARE(failed.message, ReadFailureText(EIO));
        QCOMPARE(ReadAll(target), earlier);
        QCOMPARE(FolderEntries(m_faultFolder), QStringList{name});
        for (const size_t row : {size_t(0), size_t(2)})
            QVERIFY2(report.rows[row].written, qPrintable(report.rows[row].message));
    }
};

QTEST_GUILESS_MAIN(InjectedFaultsTest)
#include "tst_injected_faults.moc"
