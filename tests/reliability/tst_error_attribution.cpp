// The imaging library keeps one error buffer for the whole process. When
// several files of a batch fail at the same moment on different workers,
// each file's report must still carry its own failure, never another file's
// text or a mixture.

#include "HostileFiles.h"
#include "TestPictures.h"

#include "convert/BatchRunner.h"
#include "convert/ImagingSession.h"
#include "convert/OutputNaming.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// Larger than every picture, so each is decoded whole by the library's own
// loaders, whose failures go through its shared buffer.
constexpr int kCanvasWidth = 320;
constexpr int kCanvasHeight = 240;
constexpr int kRounds = 6;

// The shared hostile files, and one that is not there at all.
std::vector<HostileFile> BrokenFiles() {
    std::vector<HostileFile> files = HostileFiles();
    files.push_back({"missing", "missing.png", QByteArray(), "file not found"});
    return files;
}

} // namespace

class ErrorAttributionTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::vector<HostileFile> m_files;
    std::vector<ConversionJob> m_jobs;

    // The report each file gets when it is converted alone, in a batch of
    // its own, the files taken last to first.
    std::vector<QString> m_alone;

    std::vector<ConversionResult> runBatch(const std::vector<ConversionJob>& jobs, int workers) {
        std::vector<ConversionResult> results(jobs.size());
        RunBatch(jobs, workers,
                 [&](size_t index, const ConversionResult& result) { results[index] = result; });
        return results;
    }

    // Empty when the report is this file's own, else what is wrong with it:
    // the report the file gets alone, word for word, holding the file's
    // reason once.
    QString Misattribution(size_t index, const ConversionResult& result) const {
        if (result.written)
            return QStringLiteral("written");
        const QString& reason = m_files[index].reason;
        if (result.message.count(reason) != 1)
            return QStringLiteral("\"%1\" not once in \"%2\"").arg(reason, result.message);
        if (result.message != m_alone[index])
            return QStringLiteral("\"%1\", alone \"%2\"").arg(result.message, m_alone[index]);
        return QString();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(StartImaging("tst_error_attribution"));
        const QString inputFolder = m_dir.filePath(QStringLiteral("in"));
        const QString outputFolder = m_dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(inputFolder));
        QVERIFY(QDir().mkpath(outputFolder));
        m_files = BrokenFiles();
        for (const HostileFile& file : m_files) {
            const QString path = inputFolder + QLatin1Char('/') + file.fileName;
            if (file.fileName != u"missing.png")
                WriteAll(path, file.content);
            m_jobs.push_back(
                JobFor(path, JobSettings{outputFolder, kCanvasWidth, kCanvasHeight, {}}));
        }
        m_alone.resize(m_jobs.size());
        for (size_t i = m_jobs.size(); i-- > 0;) {
            const ConversionResult alone = runBatch({m_jobs[i]}, 1).front();
            QVERIFY2(!alone.written, qPrintable(m_files[i].fileName));
            // No file converted before it leaks its name into its report.
            for (size_t other = i + 1; other < m_jobs.size(); ++other)
                QVERIFY2(!alone.message.contains(m_files[other].fileName),
                         qPrintable(alone.message));
            m_alone[i] = alone.message;
        }
    }

    // One file at a time, first to last: each report is the one the file
    // gets alone, whatever failed before it.
    void oneWorker() {
        const std::vector<ConversionResult> results = runBatch(m_jobs, 1);
        for (size_t i = 0; i < results.size(); ++i)
            qDebug() << m_files[i].fileName << "->" << results[i].message;
        for (size_t i = 0; i < results.size(); ++i) {
            QVERIFY2(Misattribution(i, results[i]).isEmpty(),
                     qPrintable(Misattribution(i, results[i])));
        }
    }

    void severalWorkers_data() {
        QTest::addColumn<int>("workers");
        QTest::newRow("2 workers") << 2;
        QTest::newRow("4 workers") << 4;
    }
    void severalWorkers() {
        QFETCH(int, workers);
        for (int round = 0; round < kRounds; ++round) {
            const std::vector<ConversionResult> results = runBatch(m_jobs, workers);
            for (size_t i = 0; i < results.size(); ++i) {
                const QString wrong = Misattribution(i, results[i]);
                QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("round %1, %2: %3")
                                                         .arg(round)
                                                         .arg(m_files[i].fileName, wrong)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(ErrorAttributionTest)
#include "tst_error_attribution.moc"
