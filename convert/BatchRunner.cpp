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

} // namespace

std::vector<std::vector<size_t>> BatchDependencies(const std::vector<ConversionJob>& jobs) {
    // Every file a job touches is treated as written by it: two jobs reading
    // one file also share its output name, so nothing is lost in parallelism.
    std::vector<std::vector<size_t>> dependencies(jobs.size());
    QHash<QString, size_t> lastToucher;
    for (size_t index = 0; index < jobs.size(); ++index) {
        for (const QString& key : KeysOf(jobs[index])) {
            auto found = lastToucher.find(key);
            if (found != lastToucher.end() && *found == index)
                continue; // an input that is its own output: one file, not a wait on itself
            if (found != lastToucher.end()) {
                std::vector<size_t>& waitsFor = dependencies[index];
                if (std::find(waitsFor.begin(), waitsFor.end(), *found) == waitsFor.end())
                    waitsFor.push_back(*found);
                *found = index;
            } else {
                lastToucher.insert(key, index);
            }
        }
    }
    return dependencies;
}

BatchSummary RunBatch(const std::vector<ConversionJob>& jobs, int workers,
                      const std::function<void(size_t index, const ConversionResult&)>& onResult,
                      const std::function<bool()>& shouldStop) {
    BatchSummary summary;
    if (jobs.empty())
        return summary;

    QSet<QString> outputFolders;
    for (const ConversionJob& job : jobs) {
        if (job.format != OutputFormat::None)
            outputFolders.insert(QFileInfo(job.outputPath).absolutePath());
    }
    for (const QString& folder : outputFolders)
        CleanStaleTemporaries(folder);

    if (workers <= 0)
        workers = std::max(1, QThread::idealThreadCount());
    workers = int(std::min<size_t>(size_t(workers), jobs.size()));
    const size_t lookAhead = size_t(workers) * kLookAheadPerWorker;

    const std::vector<std::vector<size_t>> dependencies = BatchDependencies(jobs);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<ConversionResult>> results(
        jobs.size()); // finished, not yet delivered
    std::vector<bool> started(jobs.size(), false);
    std::vector<bool> finished(jobs.size(), false);
    size_t startedCount = 0;
    size_t nextToDeliver = 0;
    size_t running = 0;
    bool stopping = false;

    // Under the lock: the first row, within the look-ahead, that has not
    // started and whose earlier conflicting rows are finished.
    auto pickJob = [&]() -> std::optional<size_t> {
        const size_t end = std::min(jobs.size(), nextToDeliver + lookAhead);
        for (size_t index = nextToDeliver; index < end; ++index) {
            if (started[index])
                continue;
            const std::vector<size_t>& waitsFor = dependencies[index];
            if (std::all_of(waitsFor.begin(), waitsFor.end(),
                            [&](size_t earlier) { return bool(finished[earlier]); }))
                return index;
        }
        return std::nullopt;
    };

    auto work = [&] {
        std::unique_lock lock(mutex);
        while (true) {
            std::optional<size_t> index;
            changed.wait(lock, [&] {
                if (stopping || startedCount == jobs.size())
                    return true;
                index = pickJob();
                return index.has_value();
            });
            if (!index)
                return;
            started[*index] = true;
            ++startedCount;
            ++running;
            lock.unlock();
            ConversionResult result = ConvertPicture(jobs[*index]);
            lock.lock();
            results[*index] = std::move(result);
            finished[*index] = true;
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

    std::unique_lock lock(mutex);
    while (nextToDeliver < jobs.size()) {
        changed.wait(lock, [&] { return finished[nextToDeliver] || (stopping && running == 0); });
        if (!finished[nextToDeliver])
            break; // stopped before this row started
        const ConversionResult result = std::move(*results[nextToDeliver]);
        results[nextToDeliver].reset();
        const size_t index = nextToDeliver++;
        changed.notify_all(); // the look-ahead window moved
        lock.unlock();
        ++summary.delivered;
        if (result.written)
            ++summary.written;
        onResult(index, result);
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
    return summary;
}

} // namespace kelvara
