// Times measuring a list of pictures by their headers, as filling the size
// list does: bench/convert_bench.sh builds and runs it.
//
//     measure_bench WORKERS FILE...   or   measure_bench WORKERS --list LISTFILE
#include "convert/ImagingSession.h"
#include "convert/PictureMeasure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // A failure to start imaging reports the same usage text and exit code 2 as too few arguments.
    if (argc < 3 || !kelvara::StartImaging(argv[0])) {
        std::fprintf(stderr, "usage: measure_bench WORKERS (FILE... | --list LISTFILE)\n");
        return 2;
    }
    const int workers = QString::fromLocal8Bit(argv[1]).toInt();
    QStringList paths;
    // "--list" is honoured only when a list file follows it; with exactly three arguments it is
    // taken as an ordinary file path.
    if (QString::fromLocal8Bit(argv[2]) == QLatin1String("--list") && argc > 3) {
        QFile list(QString::fromLocal8Bit(argv[3]));
        if (!list.open(QIODevice::ReadOnly))
            return 2;
        while (!list.atEnd())
            paths << QString::fromUtf8(list.readLine()).trimmed();
        // Each line has been trimmed, so blank lines become empty strings; these are dropped
        // rather than measured.
        paths.removeAll(QString());
    } else {
        for (int i = 2; i < argc; ++i)
            paths << QString::fromLocal8Bit(argv[i]);
    }

    std::vector<double> rounds;
    size_t measured = 0;
    // Five timed rounds over the same paths; after sorting, index 0 is the fastest and index 2 the
    // median of five.
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        const std::vector<kelvara::MeasuredSize> sizes = kelvara::MeasurePictures(paths, workers);
        rounds.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Overwritten every round, so the count printed is the last round's successes.
        measured = size_t(std::count_if(sizes.begin(), sizes.end(),
                                        [](const kelvara::MeasuredSize& size) { return size.ok; }));
    }
    std::sort(rounds.begin(), rounds.end());
    std::printf("%lld files, %zu measured, %d workers: fastest %.0f ms, median %.0f ms\n",
                static_cast<long long>(paths.size()), measured, workers, rounds.front(), rounds[2]);
    return 0;
}
