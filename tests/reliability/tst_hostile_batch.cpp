// One batch of broken, hostile and mislabelled files among good ones, run in
// a process of its own: every bad file ends in a report naming why, with
// nothing written for it and an earlier file of its name left alone; every
// good file is written right; the process neither crashes nor grows large.

#include "BatchReport.h"
#include "HostileFiles.h"
#include "TestPictures.h"

#include "convert/ImagingSession.h"
#include "convert/OutputNaming.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

constexpr int kCanvasWidth = 64;
constexpr int kCanvasHeight = 48;
constexpr RgbColor kBackgroundColor{0x99, 0x66, 0x33};
const QRgb kBackground = qRgb(0x99, 0x66, 0x33);
constexpr long kPeakMemoryLimitKilobytes = 200 * 1024;

enum class Expect { Refused, WrittenExactly, WrittenCloseTo };

struct Case {
    const char* row;
    QString fileName;
    QByteArray content;
    Expect expect;
    QString reasonContains; // Refused
    QImage picture;         // Written*: what the picture holds
};

// The shared hostile files, each refused, with a good file after every third
// one, so good files follow failures; and good files whose names or layout
// are unusual.
std::vector<Case> Cases() {
    const QImage pattern = PatternImage(50, 40);
    const QImage red = SolidImage(40, 30, qRgb(220, 20, 30));
    const QImage green = SolidImage(30, 20, qRgb(20, 200, 40));
    const std::vector<Case> goodFiles = {
        {"good png", "good.png", EncodedPicture(pattern, "png"), Expect::WrittenExactly, "",
         pattern},
        {"good tiff", "good.tif", EncodedPicture(pattern, "tif"), Expect::WrittenExactly, "",
         pattern},
        {"good gif", "good.gif", EncodedPicture(green, "gif"), Expect::WrittenExactly, "", green},
        {"png named .jpg", "really-png.jpg", EncodedPicture(red, "png"), Expect::WrittenCloseTo, "",
         red},
        {"top-down bmp", "top-down.bmp", TopDownBmp(pattern), Expect::WrittenExactly, "", pattern},
    };
    std::vector<Case> cases;
    size_t nextGood = 0;
    for (const HostileFile& file : HostileFiles()) {
        cases.push_back({file.row, file.fileName, file.content, Expect::Refused, file.reason, {}});
        if (cases.size() % 4 == 3 && nextGood < goodFiles.size())
            cases.push_back(goodFiles[nextGood++]);
    }
    while (nextGood < goodFiles.size())
        cases.push_back(goodFiles[nextGood++]);
    return cases;
}

int ChannelDifference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

QImage CanvasWith(const QImage& picture) {
    QImage canvas(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
    canvas.fill(kBackground);
    const int left = (kCanvasWidth - picture.width()) / 2;
    const int top = (kCanvasHeight - picture.height()) / 2;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            canvas.setPixel(left + x, top + y, picture.pixel(x, y));
    return canvas;
}

const QByteArray kEarlierContent = "an earlier file of this name";

} // namespace

class HostileBatchTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_inputFolder;
    QString m_outputFolder;
    std::vector<Case> m_cases;
    std::vector<ConversionJob> m_jobs;
    BatchReport m_report;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(StartImaging("tst_hostile_batch")); // the library encodes the GIF and TIFF fixtures
        m_inputFolder = m_dir.filePath(QStringLiteral("in"));
        m_outputFolder = m_dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(m_inputFolder));
        QVERIFY(QDir().mkpath(m_outputFolder));
        m_cases = Cases();
        for (const Case& item : m_cases) {
            const QString inputPath = m_inputFolder + QLatin1Char('/') + item.fileName;
            WriteAll(inputPath, item.content);
            const ConversionJob job =
                JobFor(inputPath,
                       JobSettings{m_outputFolder, kCanvasWidth, kCanvasHeight, kBackgroundColor});
            if (item.expect == Expect::Refused)
                WriteAll(job.outputPath, kEarlierContent);
            m_jobs.push_back(job);
        }
        m_report = RunBatchInChild(m_jobs, m_dir.filePath(QStringLiteral("jobs.txt")));
        qInfo("batch of %zu files: peak resident memory %ld KB", m_jobs.size(),
              m_report.child.peakResidentKilobytes);
    }

    void childEndsNormally() {
        QVERIFY2(m_report.child.exited,
                 qPrintable(QStringLiteral("signal %1").arg(m_report.child.signal)));
        QCOMPARE(m_report.child.exitCode, 0);
    }

    // The oversized headers are refused before any pixel is allocated, so
    // the whole batch stays small.
    void peakMemoryStaysLow() {
        QVERIFY2(m_report.child.peakResidentKilobytes > 0, "no figure from wait4");
        QVERIFY2(m_report.child.peakResidentKilobytes < kPeakMemoryLimitKilobytes,
                 qPrintable(QString::number(m_report.child.peakResidentKilobytes)));
    }

    void outcome_data() {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < m_cases.size(); ++i)
            QTest::newRow(m_cases[i].row) << int(i);
    }
    void outcome() {
        QFETCH(int, index);
        const Case& item = m_cases[size_t(index)];
        const RowReport& row = m_report.rows[size_t(index)];
        const QString output = m_jobs[size_t(index)].outputPath;
        QVERIFY(row.delivered);
        qDebug() << item.fileName << "->" << int(row.failedAt) << row.message;
        switch (item.expect) {
        case Expect::Refused:
            QVERIFY(!row.written);
            QCOMPARE(row.failedAt, ConversionStage::Load);
            QVERIFY(!item.reasonContains.isEmpty());
            QVERIFY2(row.message.contains(item.reasonContains), qPrintable(row.message));
            QCOMPARE(ReadAll(output), kEarlierContent);
            break;
        case Expect::WrittenExactly:
        case Expect::WrittenCloseTo: {
            QVERIFY2(row.written, qPrintable(row.message));
            QImage written = ReadWithQt(output); // BMP, PNG, JPEG
            if (written.isNull())
                written = ReadWithLibrary(output); // TIFF, GIF
            const QImage expected = CanvasWith(item.picture);
            QCOMPARE(written.size(), expected.size());
            if (item.expect == Expect::WrittenExactly) {
                QCOMPARE(FirstDifference(written, expected), QString());
            } else {
                // JPEG blurs colour across block edges; the middle of the
                // picture and the far corner of the margin must be right.
                const QPoint middle(kCanvasWidth / 2, kCanvasHeight / 2);
                QVERIFY(ChannelDifference(written.pixel(middle), expected.pixel(middle)) <= 12);
                QVERIFY(ChannelDifference(written.pixel(1, 1), kBackground) <= 12);
            }
            break;
        }
        }
    }

    // Only the files of the batch remain: no temporary file of any write.
    void nothingElseInTheOutputFolder() {
        QStringList expected;
        for (const Case& item : m_cases)
            expected << item.fileName;
        expected.sort();
        QStringList entries = FolderEntries(m_outputFolder);
        entries.sort();
        QCOMPARE(entries, expected);
    }
};

QTEST_GUILESS_MAIN(HostileBatchTest)
#include "tst_hostile_batch.moc"
