#include "convert/BatchRunner.h"

#include "convert/AtomicOutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <vips/vips.h>

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace kelvara {

namespace {

// Results may run this far ahead of the row being delivered, per worker.
constexpr size_t kLookAheadPerWorker = 4;

QString PathKey(const QString& path) {
    return QStringLiteral("p:") + QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::optional<QString> FileKey(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return QStringLiteral("f:%1:%2").arg(quint64(info.st_dev)).arg(quint64(info.st_ino));
}

std::vector<QString> KeysOf(const ConversionJob& job) {
    std::vector<QString> keys;
    keys.push_back(PathKey(job.inputPath));
    if (job.format != OutputFormat::None)
        keys.push_back(PathKey(job.outputPath));
    for (const QString* path : {&job.inputPath, &job.outputPath}) {
        if (path == &job.outputPath && job.format == OutputFormat::None)
            continue;
        if (std::optional<QString> key = FileKey(*path))
            keys.push_back(*key);
    }
    return keys;
}

// The earlier rows each new row must wait for, kept only for the rows still
// in the look-ahead window, so it stays small however long the batch is.
class DependencyTracker {
public:
    // Every file a job touches is treated as written by it: two jobs reading
    // one file also share its output name, so nothing is lost in parallelism.
    std::vector<size_t> add(size_t index, const std::vector<QString>& keys) {
        std::vector<size_t> waitsFor;
        for (const QString& key : keys) {
            auto found = m_lastToucher.find(key);
            if (found == m_lastToucher.end()) {
                m_lastToucher.insert(key, index);
                continue;
            }
            if (*found == index)
                continue; // an input that is its own output: one file, not a wait on itself
            if (std::find(waitsFor.begin(), waitsFor.end(), *found) == waitsFor.end())
                waitsFor.push_back(*found);
            *found = index;
        }
        return waitsFor;
    }

    // Row `index` is finished and delivered: no later row needs to wait for it.
    void forget(size_t index, const std::vector<QString>& keys) {
        for (const QString& key : keys) {
            auto found = m_lastToucher.find(key);
            if (found != m_lastToucher.end() && *found == index)
                m_lastToucher.erase(found);
        }
    }

private:
    QHash<QString, size_t> m_lastToucher;
};

// A job as the batch runs it: its memory reserved first, its row failed with
// a plain reason when the estimate cannot be had.
ConversionResult ConvertWithinBudget(size_t row, const ConversionJob& job, MemoryBudget& budget,
                                     const BatchMemory& memory) {
    const auto convert = [&] { return memory.convert ? memory.convert(job) : ConvertPicture(job); };
    if (job.format == OutputFormat::None)
        return convert(); // skipped without reading anything
    const MemoryEstimate estimate = memory.estimate ? memory.estimate(job) : EstimateJobMemory(job);
    const ConversionStage stage =
        estimate.largestIsWriter ? ConversionStage::Write : ConversionStage::Load;
    if (!budget.acquire(row, estimate.bytes))
        return FailedConversion(stage,
                                QStringLiteral("needs about %1 of memory for %2; the limit "
                                               "is %3%4")
                                    .arg(MemorySizeText(estimate.bytes), estimate.largestPart,
                                         MemorySizeText(budget.limit()), memory.raiseHint));
    ConversionResult result;
    if (!CanAllocateNow(estimate.bytes))
        result =
            FailedConversion(stage, QStringLiteral("not enough memory free: needs about %1 "
                                                   "for %2")
                                        .arg(MemorySizeText(estimate.bytes), estimate.largestPart));
    else
        result = convert();
    budget.release(estimate.bytes);
    return result;
}

} // namespace

std::vector<std::vector<size_t>> BatchDependencies(const std::vector<ConversionJob>& jobs) {
    DependencyTracker tracker;
    std::vector<std::vector<size_t>> dependencies;
    dependencies.reserve(jobs.size());
    for (size_t index = 0; index < jobs.size(); ++index)
        dependencies.push_back(tracker.add(index, KeysOf(jobs[index])));
    return dependencies;
}

BatchSummary RunBatch(const std::vector<ConversionJob>& jobs, int workers,
                      const std::function<void(size_t index, const ConversionResult&)>& onResult,
                      const std::function<bool()>& shouldStop, const BatchMemory& memory) {
    if (jobs.empty())
        return {};
    if (workers <= 0)
        workers = std::max(1, QThread::idealThreadCount());
    workers = int(std::min<size_t>(size_t(workers), jobs.size()));
    size_t next = 0;
    return RunBatch(
        [&]() -> std::optional<ConversionJob> {
            if (next == jobs.size())
                return std::nullopt;
            return jobs[next++];
        },
        workers,
        [&](size_t index, const ConversionJob&, const ConversionResult& result) {
            onResult(index, result);
        },
        shouldStop, memory);
}

BatchSummary RunBatch(const JobSource& nextJob, int workers,
                      const std::function<void(size_t index, const ConversionJob&,
                                               const ConversionResult&)>& onResult,
                      const std::function<bool()>& shouldStop, const BatchMemory& memory) {
    BatchSummary summary;
    MemoryBudget budget(memory.budgetBytes);
    if (workers <= 0)
        workers = std::max(1, QThread::idealThreadCount());
    const size_t lookAhead = size_t(workers) * kLookAheadPerWorker;

    // A row from the time it is read until it is delivered.
    struct Row {
        ConversionJob job;
        std::vector<QString> keys;
        std::vector<size_t> waitsFor;
        bool started = false;
        bool finished = false;
        std::optional<ConversionResult> result;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Row> window; // rows firstInWindow, firstInWindow + 1, ...
    size_t firstInWindow = 0;
    bool sourceEnded = false;
    size_t running = 0;
    bool stopping = false;

    auto isFinished = [&](size_t index) {
        return index < firstInWindow || window[index - firstInWindow].finished;
    };

    // Under the lock: the first row in the window that has not started and
    // whose earlier conflicting rows are finished.
    auto pickJob = [&]() -> std::optional<size_t> {
        for (size_t offset = 0; offset < window.size(); ++offset) {
            const Row& row = window[offset];
            if (!row.started && std::all_of(row.waitsFor.begin(), row.waitsFor.end(), isFinished))
                return firstInWindow + offset;
        }
        return std::nullopt;
    };

    auto work = [&] {
        std::unique_lock lock(mutex);
        while (true) {
            std::optional<size_t> index;
            changed.wait(lock, [&] {
                if (stopping || (sourceEnded && window.empty()))
                    return true;
                index = pickJob();
                return index.has_value();
            });
            if (!index)
                return;
            Row* row = &window[*index - firstInWindow];
            row->started = true;
            ++running;
            const ConversionJob& job = row->job; // rows stay put in a deque while it grows
            lock.unlock();
            ConversionResult result = ConvertWithinBudget(*index, job, budget, memory);
            lock.lock();
            row = &window[*index - firstInWindow];
            row->result = std::move(result);
            row->finished = true;
            --running;
            changed.notify_all();
        }
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back([&work] {
            work();
            vips_thread_shutdown();
        });

    // This thread reads the rows, so the source is called from one thread
    // only, and hands out the results in row order.
    DependencyTracker tracker;
    QSet<QString> cleanedFolders;
    size_t nextIndex = 0;
    std::unique_lock lock(mutex);
    while (true) {
        while (!sourceEnded && !stopping && window.size() < lookAhead) {
            lock.unlock();
            std::optional<ConversionJob> job = nextJob();
            Row row;
            if (job) {
                if (job->format != OutputFormat::None) {
                    const QString folder = QFileInfo(job->outputPath).absolutePath();
                    if (!cleanedFolders.contains(folder)) {
                        cleanedFolders.insert(folder);
                        CleanStaleTemporaries(folder);
                    }
                }
                row.keys = KeysOf(*job);
                row.waitsFor = tracker.add(nextIndex++, row.keys);
                row.job = std::move(*job);
            }
            lock.lock();
            if (job)
                window.push_back(std::move(row));
            else
                sourceEnded = true;
            changed.notify_all();
        }
        if (window.empty())
            break;
        changed.wait(lock, [&] { return window.front().finished || (stopping && running == 0); });
        if (!window.front().finished)
            break; // stopped before this row started
        Row row = std::move(window.front());
        window.pop_front();
        const size_t index = firstInWindow++;
        changed.notify_all(); // the look-ahead window moved
        lock.unlock();
        tracker.forget(index, row.keys);
        ++summary.delivered;
        if (row.result->written)
            ++summary.written;
        onResult(index, row.job, *row.result);
        const bool stopNow = shouldStop && shouldStop();
        lock.lock();
        if (stopNow && !stopping) {
            stopping = true;
            summary.stopped = true;
            changed.notify_all();
        }
    }
    stopping = true;
    changed.notify_all();
    lock.unlock();
    for (std::thread& thread : threads)
        thread.join();
    summary.peakMemoryHeld = budget.peakHeld();
    return summary;
}

} // namespace kelvara
