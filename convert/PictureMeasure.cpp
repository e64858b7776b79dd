/*
 * Measures pictures without decoding pixels. MeasurePicture opens the file and tries a size scan
 * first. If the scan fails, it reads the header and turns that size upright by its orientation.
 * MeasurePictures spreads a list of paths over threads that share one counter.
 */
#include "convert/PictureMeasure.h"

#include "convert/InputFile.h"
#include "convert/PictureOrientation.h"
#include "convert/PictureSizeScan.h"
#include "convert/PictureSource.h"
#include "convert/VipsErrorText.h"

#include <QThread>

#include <vips/vips.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace kelvara {

MeasuredSize MeasurePicture(const QString& path) {
    QString openFailure;
    const std::shared_ptr<InputFile> input = InputFile::Open(path, &openFailure);
    if (!input) {
        MeasuredSize size;
        size.message = openFailure;
        return size;
    }
    // A size found by the scan is returned as it is; only the header path below applies the
    // orientation.
    if (const std::optional<QSize> scanned = ScanPictureSize(*input)) {
        MeasuredSize size;
        size.ok = true;
        size.width = scanned->width();
        size.height = scanned->height();
        return size;
    }
    const PictureHeader header =
        WithOwnLibraryMessage([&] { return ReadPictureHeader(path); },
                              [](const PictureHeader& read) { return !read.ok; });
    MeasuredSize size;
    size.ok = header.ok;
    const QSize upright = UprightSize(QSize(header.width, header.height), OrientationOf(header));
    size.width = upright.width();
    size.height = upright.height();
    size.message = header.message;
    return size;
}

void MeasurePictures(const QStringList& paths, int workers,
                     const std::function<void(qsizetype index, const MeasuredSize&)>& onMeasured) {
    if (paths.isEmpty())
        return;
    if (workers <= 0)
        workers = std::max(1, QThread::idealThreadCount());
    // The calling thread works too, so at most workers - 1 threads are started, and never more
    // than one per path: 3 paths with 8 workers start 2 threads.
    workers = int(std::min<qsizetype>(workers, paths.size()));

    std::atomic<qsizetype> next{0};
    auto measureRemaining = [&] {
        // Each index is taken from the shared counter once, so every path is measured by exactly
        // one thread. A thread stops when the counter passes the end.
        for (qsizetype index = next++; index < paths.size(); index = next++)
            onMeasured(index, MeasurePicture(paths.at(index)));
    };
    std::vector<std::thread> threads;
    for (int i = 1; i < workers; ++i)
        threads.emplace_back([&measureRemaining] {
            measureRemaining();
            // Releases the imaging library's per-thread state before each started thread ends.
            vips_thread_shutdown();
        });
    measureRemaining();
    for (std::thread& thread : threads)
        thread.join();
}

std::vector<MeasuredSize> MeasurePictures(const QStringList& paths, int workers) {
    std::vector<MeasuredSize> sizes(size_t(paths.size()));
    MeasurePictures(paths, workers, [&sizes](qsizetype index, const MeasuredSize& size) {
        sizes[size_t(index)] = size;
    });
    return sizes;
}

} // namespace kelvara
