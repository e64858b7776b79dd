#include "TestPictures.h"

#include "convert/BatchRunner.h"
#include "convert/ImagingSession.h"
#include "convert/MemoryBudget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

#include <unistd.h>
#include <utime.h>

using namespace kelvara;
using namespace kelvara::testing;

class BatchRunnerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

    static ConversionJob pngJob(const QString& input, const QString& output, int width, int height,
                                RgbColor background = {}) {
        return ConversionJob{input, output, width, height, background, OutputFormat::Png};
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    void init() {
        for (const QString& name : FolderEntries(m_dir.path()))
            QDir(path(name)).exists() ? (void)QDir(path(name)).removeRecursively()
                                      : (void)QFile::remove(path(name));
    }

    // Results arrive on the calling thread, one per row, first row first,
    // whichever worker finishes first.
    void resultsInRowOrderOnCallingThread() {
        QDir().mkpath(path(QStringLiteral("out")));
        std::vector<ConversionJob> jobs;
        for (int i = 0; i < 14; ++i) {
            // Large and small pictures mixed, so later rows often finish first.
            const int side = (i % 3 == 0) ? 900 : 10;
            const QString input =
                MakePatternPicture(path(QStringLiteral("p%1.png").arg(i)), side, side);
            jobs.push_back(pngJob(input, path(QStringLiteral("out/p%1.png").arg(i)), 64, 48));
        }
        jobs[5].format = OutputFormat::None;
        jobs[9].inputPath = path(QStringLiteral("missing.png"));

        std::vector<size_t> order;
        bool allOnCallingThread = true;
        const std::thread::id caller = std::this_thread::get_id();
        const BatchSummary summary =
            RunBatch(jobs, 3, [&](size_t index, const ConversionResult& result) {
                order.push_back(index);
                allOnCallingThread = allOnCallingThread && std::this_thread::get_id() == caller;
                QCOMPARE(result.written, index != 5 && index != 9);
            });
        QCOMPARE(order.size(), jobs.size());
        for (size_t i = 0; i < order.size(); ++i)
            QCOMPARE(order[i], i);
        QVERIFY(allOnCallingThread);
        QCOMPARE(summary.delivered, jobs.size());
        QCOMPARE(summary.written, jobs.size() - 2);
        QVERIFY(!summary.stopped);
        QCOMPARE(FolderEntries(path(QStringLiteral("out"))).size(), 12);
    }

    // Two rows with one output name: the later row's file remains, even when
    // the earlier row is the slower one.
    void duplicateOutputNameKeepsLaterRow() {
        QDir().mkpath(path(QStringLiteral("a")));
        QDir().mkpath(path(QStringLiteral("b")));
        QDir().mkpath(path(QStringLiteral("out")));
        const QString slow = MakePatternPicture(path(QStringLiteral("a/photo.png")), 2000, 1500);
        const QString quick =
            MakeSolidPicture(path(QStringLiteral("b/photo.png")), 10, 10, qRgb(0, 0, 255));
        const QString output = path(QStringLiteral("out/photo.png"));
        const std::vector<ConversionJob> jobs{pngJob(slow, output, 1500, 1000),
                                              pngJob(quick, output, 30, 20)};
        QCOMPARE(BatchDependencies(jobs)[1], std::vector<size_t>{0});
        for (int round = 0; round < 3; ++round) {
            RunBatch(jobs, 2,
                     [](size_t, const ConversionResult& result) { QVERIFY(result.written); });
            const QImage kept = ReadWithQt(output);
            QCOMPARE(kept.size(), QSize(30, 20));
            QCOMPARE(kept.pixel(15, 10), qRgb(0, 0, 255));
        }
    }

    // A row that reads what an earlier row writes sees the earlier row's
    // result, not the file that was there before the batch.
    void laterRowReadsEarlierRowsOutput() {
        QDir().mkpath(path(QStringLiteral("out")));
        QDir().mkpath(path(QStringLiteral("again")));
        const QString source =
            MakeSolidPicture(path(QStringLiteral("x.png")), 10, 10, qRgb(255, 0, 0));
        const QString between =
            MakeSolidPicture(path(QStringLiteral("out/x.png")), 30, 30, qRgb(0, 0, 255));
        const std::vector<ConversionJob> jobs{
            pngJob(source, between, 50, 50),
            pngJob(between, path(QStringLiteral("again/x.png")), 60, 60, RgbColor{255, 255, 255})};
        QCOMPARE(BatchDependencies(jobs)[1], std::vector<size_t>{0});
        RunBatch(jobs, 2, [](size_t, const ConversionResult& result) { QVERIFY(result.written); });
        const QImage last = ReadWithQt(path(QStringLiteral("again/x.png")));
        QCOMPARE(last.pixel(6, 6), qRgb(0, 0, 0));     // the black margin of row 0's result
        QCOMPARE(last.pixel(30, 30), qRgb(255, 0, 0)); // its red middle
    }

    // The same file reached by two names (a hard link) counts as one file.
    void hardLinkedNamesAreOneFile() {
        QDir().mkpath(path(QStringLiteral("out")));
        const QString original = MakePatternPicture(path(QStringLiteral("out/y.png")), 10, 10);
        const QString link = path(QStringLiteral("link.png"));
        QCOMPARE(
            ::link(QFile::encodeName(original).constData(), QFile::encodeName(link).constData()),
            0);
        const QString other = MakePatternPicture(path(QStringLiteral("y.png")), 10, 10);
        const std::vector<ConversionJob> jobs{
            pngJob(other, original, 20, 20),
            pngJob(link, path(QStringLiteral("elsewhere.png")), 20, 20),
            pngJob(MakePatternPicture(path(QStringLiteral("z.png")), 5, 5),
                   path(QStringLiteral("z-out.png")), 20, 20)};
        const auto dependencies = BatchDependencies(jobs);
        QCOMPARE(dependencies[1], std::vector<size_t>{0});
        QVERIFY(dependencies[2].empty());
    }

    // Jobs pulled from a source are read no further ahead than the
    // look-ahead, so a list of any length is never held whole; rows that
    // share a file still run one after another, across the window's edge too.
    void streamedJobsAreReadWithinTheLookAhead() {
        QDir().mkpath(path(QStringLiteral("out")));
        const QString picture = MakePatternPicture(path(QStringLiteral("w.png")), 10, 10);
        constexpr size_t kRows = 300;
        constexpr int kWorkers = 2;
        size_t pulled = 0;
        size_t delivered = 0;
        size_t furthestAhead = 0;
        std::vector<size_t> order;
        const BatchSummary summary = RunBatch(
            [&]() -> std::optional<ConversionJob> {
                if (pulled == kRows)
                    return std::nullopt;
                furthestAhead = std::max(furthestAhead, pulled - delivered);
                // Every 50th row writes the one shared output; the rest are missing files.
                const size_t row = pulled++;
                return row % 50 == 0 ? pngJob(picture, path(QStringLiteral("out/shared.png")),
                                              int(10 + row / 50), 10)
                                     : pngJob(path(QStringLiteral("missing%1.png").arg(row)),
                                              path(QStringLiteral("out/m%1.png").arg(row)), 9, 9);
            },
            kWorkers,
            [&](size_t index, const ConversionJob& job, const ConversionResult& result) {
                QCOMPARE(index, delivered++);
                QCOMPARE(result.written, index % 50 == 0);
                QVERIFY(job.inputPath.contains(index % 50 == 0 ? QStringLiteral("w.png")
                                                               : QStringLiteral("missing")));
            });
        QCOMPARE(summary.delivered, kRows);
        QCOMPARE(summary.written, kRows / 50);
        QVERIFY2(furthestAhead <= size_t(kWorkers) * 4, qPrintable(QString::number(furthestAhead)));
        QCOMPARE(ReadWithQt(path(QStringLiteral("out/shared.png"))).size(), QSize(15, 10));
    }

    void stopEndsEarlyAndLeavesNoTemporaryFile() {
        QDir().mkpath(path(QStringLiteral("out")));
        std::vector<ConversionJob> jobs;
        for (int i = 0; i < 40; ++i)
            jobs.push_back(
                pngJob(MakePatternPicture(path(QStringLiteral("s%1.png").arg(i)), 300, 300),
                       path(QStringLiteral("out/s%1.png").arg(i)), 400, 400));
        size_t calls = 0;
        const BatchSummary summary = RunBatch(
            jobs, 2, [&](size_t index, const ConversionResult&) { QCOMPARE(index, calls++); },
            [&] { return calls >= 2; });
        QVERIFY(summary.stopped);
        QVERIFY(summary.delivered >= 2 && summary.delivered < jobs.size());
        QCOMPARE(summary.delivered, calls);
        for (const QString& name : FolderEntries(path(QStringLiteral("out"))))
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
    }

    void staleTemporaryCleanedAtStart() {
        QDir().mkpath(path(QStringLiteral("out")));
        const QString stale = path(QStringLiteral("out/.old.png.kelvara-Ab12Cd"));
        WriteAll(stale, "left by a crash");
        const struct utimbuf longAgo { 1000000, 1000000 };
        QCOMPARE(::utime(QFile::encodeName(stale).constData(), &longAgo), 0);
        const std::vector<ConversionJob> jobs{
            pngJob(MakePatternPicture(path(QStringLiteral("n.png")), 5, 5),
                   path(QStringLiteral("out/n.png")), 9, 9)};
        RunBatch(jobs, 1, [](size_t, const ConversionResult&) {});
        QCOMPARE(FolderEntries(path(QStringLiteral("out"))), QStringList{QStringLiteral("n.png")});
    }

    // Jobs with a stand-in estimate (MiB by row) and a stand-in conversion
    // that records how much the running jobs' estimates add up to: never
    // above the budget, results in row order, a job too large for the whole
    // budget fails with its size and the budget, every other job runs, and
    // the batch ends (a run that deadlocked would not return in time).
    void memoryBudgetSharedByTheBatch_data() {
        QTest::addColumn<std::vector<int>>("megabytes");
        QTest::addColumn<int>("workers");
        QTest::addColumn<int>("budget");
        QTest::newRow("all fit together") << std::vector<int>{10, 20, 30, 5} << 4 << 100;
        QTest::newRow("large ones wait")
            << std::vector<int>{60, 60, 30, 70, 10, 100, 45, 55, 5, 90, 20, 20} << 4 << 100;
        QTest::newRow("one exceeds the budget")
            << std::vector<int>{40, 150, 40, 100, 40, 101, 40} << 3 << 100;
        QTest::newRow("one worker") << std::vector<int>{100, 100, 150, 1} << 1 << 100;
        QTest::newRow("more workers than jobs") << std::vector<int>{90, 90} << 8 << 100;
    }
    void memoryBudgetSharedByTheBatch() {
        QFETCH(std::vector<int>, megabytes);
        QFETCH(int, workers);
        QFETCH(int, budget);
        std::vector<ConversionJob> jobs;
        for (size_t row = 0; row < megabytes.size(); ++row)
            jobs.push_back(
                pngJob(QString::number(row), path(QStringLiteral("out/%1.png").arg(row)), 10, 10));
        std::mutex mutex;
        qint64 held = 0;
        qint64 mostHeld = 0;
        BatchMemory memory;
        memory.budgetBytes = budget * kMebibyte;
        memory.raiseHint = QStringLiteral(" (hint)");
        memory.estimate = [&](const ConversionJob& job) {
            MemoryEstimate estimate;
            estimate.bytes = megabytes[job.inputPath.toUInt()] * kMebibyte;
            estimate.largestPart = QStringLiteral("row ") + job.inputPath;
            return estimate;
        };
        memory.convert = [&](const ConversionJob& job) {
            const qint64 bytes = megabytes[job.inputPath.toUInt()] * kMebibyte;
            {
                std::lock_guard lock(mutex);
                held += bytes;
                mostHeld = std::max(mostHeld, held);
            }
            std::this_thread::sleep_for(
                std::chrono::milliseconds(5 + job.inputPath.toInt() % 3 * 7));
            {
                std::lock_guard lock(mutex);
                held -= bytes;
            }
            ConversionResult result;
            result.written = true;
            return result;
        };
        std::vector<size_t> order;
        std::vector<ConversionResult> results;
        auto batch = std::async(std::launch::async, [&] {
            return RunBatch(
                jobs, workers,
                [&](size_t index, const ConversionResult& result) {
                    order.push_back(index);
                    results.push_back(result);
                },
                {}, memory);
        });
        if (batch.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
            qFatal("the batch did not end: a deadlock");
        const BatchSummary summary = batch.get();
        QCOMPARE(order.size(), jobs.size());
        for (size_t row = 0; row < order.size(); ++row) {
            QCOMPARE(order[row], row);
            const bool fits = megabytes[row] <= budget;
            QCOMPARE(results[row].written, fits);
            if (!fits) {
                QCOMPARE(results[row].failedAt, ConversionStage::Load);
                QCOMPARE(results[row].message,
                         QStringLiteral("needs about %1 MB of memory for row %2; the limit is %3 "
                                        "MB (hint)")
                             .arg(megabytes[row])
                             .arg(row)
                             .arg(budget));
            }
        }
        QVERIFY2(mostHeld <= budget * kMebibyte, qPrintable(QString::number(mostHeld)));
        QVERIFY(summary.peakMemoryHeld <= budget * kMebibyte);
        QVERIFY(summary.peakMemoryHeld >= mostHeld);
    }

    // Waiting jobs are served lowest row first, and no later row passes a
    // waiting earlier one, so a large early row is not passed for ever by
    // small later ones.
    void memoryGoesToTheEarliestWaitingRow() {
        MemoryBudget budget(100);
        QVERIFY(!budget.acquire(0, 101));
        QVERIFY(budget.acquire(0, 60));
        std::mutex mutex;
        std::vector<size_t> granted;
        // Threads record their grants in whatever order they wake up; the
        // budget's order is what is checked, so the record is sorted.
        auto grantedSoFar = [&] {
            std::lock_guard lock(mutex);
            std::vector<size_t> sorted = granted;
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        };
        std::vector<std::thread> waiters;
        for (auto [row, bytes] : {std::pair<size_t, qint64>{5, 50}, {2, 50}, {7, 10}}) {
            waiters.emplace_back([&, row = row, bytes = bytes] {
                budget.acquire(row, bytes);
                std::lock_guard lock(mutex);
                granted.push_back(row);
            });
            // Each waiter is queued before the next one comes, however
            // slowly threads start on a loaded machine.
            const size_t queued = waiters.size();
            QTRY_COMPARE_WITH_TIMEOUT(budget.waitingRows(), queued, 20000);
        }
        QVERIFY(grantedSoFar().empty()); // row 7 would fit beside row 0 but waits
        budget.release(60);
        QTRY_COMPARE(grantedSoFar().size(), size_t(2));
        QCOMPARE(grantedSoFar(), (std::vector<size_t>{2, 5}));
        budget.release(50);
        for (std::thread& waiter : waiters)
            waiter.join();
        QCOMPARE(grantedSoFar(), (std::vector<size_t>{2, 5, 7}));
        QCOMPARE(budget.peakHeld(), qint64(100));
    }

    // The window runs the batch on a thread of its own.
    void runsFromAQThread() {
        QDir().mkpath(path(QStringLiteral("out")));
        const std::vector<ConversionJob> jobs{
            pngJob(MakePatternPicture(path(QStringLiteral("q.png")), 5, 5),
                   path(QStringLiteral("out/q.png")), 9, 9)};
        size_t written = 0;
        QThread* thread = QThread::create(
            [&] { written = RunBatch(jobs, 2, [](size_t, const ConversionResult&) {}).written; });
        thread->start();
        QVERIFY(thread->wait(60000));
        delete thread;
        QCOMPARE(written, size_t(1));
    }
};

QTEST_GUILESS_MAIN(BatchRunnerTest)
#include "tst_batch_runner.moc"
