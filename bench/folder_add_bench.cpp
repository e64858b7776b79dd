// Times the headless part of "add all image files in folder" and of a
// dropped folder's expansion on a generated tree of small pictures.
//
//     folder_add_bench TREE-DIR [IMAGE-COUNT]
//
// The tree is made on the first run (20 folders x 10 subfolders, the
// pictures spread evenly, 70% jpg, 20% png, 10% bmp, plus one text file and
// one "~" file per folder that the add must pass over) and reused after.

#include "folders/FolderTreeFiles.h"
#include "folders/SubfolderWalk.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Encodes a flat 16 by 12 picture in the given format and exits the benchmark when the format
// cannot be written. Every generated picture of one kind shares these bytes.
QByteArray SmallPicture(const char* format) {
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(qRgb(51, 102, 204));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) {
        std::fprintf(stderr, "cannot encode %s\n", format);
        std::exit(1);
    }
    return bytes;
}

// True only when the whole buffer was written.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each of the 20 x 10 folders gets a text file and a "~lock.jpg" for the add to pass over, then
// perFolder pictures. For example, 20000 pictures give 100 per folder. perFolder is at least 1 and
// made stops at imageCount, so with fewer than 200 pictures the later folders get none.
void MakeTree(const QString& root, int imageCount) {
    const QByteArray jpg = SmallPicture("JPG");
    const QByteArray png = SmallPicture("PNG");
    const QByteArray bmp = SmallPicture("BMP");
    constexpr int topFolders = 20;
    constexpr int subFolders = 10;
    const int perFolder = std::max(1, imageCount / (topFolders * subFolders));
    int made = 0;
    for (int top = 0; top < topFolders; ++top) {
        for (int sub = 0; sub < subFolders; ++sub) {
            const QString folder = QStringLiteral("%1/Album %2/Day %3").arg(root).arg(top).arg(sub);
            QDir().mkpath(folder);
            WriteFile(folder + u"/notes.txt"_qs, "not a picture");
            WriteFile(folder + u"/~lock.jpg"_qs, jpg);
            for (int i = 0; i < perFolder && made < imageCount; ++i, ++made) {
                // i % 10 gives the 7:2:1 mix of jpg, png and bmp within each folder: 0 to 6 jpg, 7
                // and 8 png, 9 bmp.
                const int kind = i % 10;
                const QString name =
                    QStringLiteral("%1/IMG_%2").arg(folder).arg(made, 5, 10, QLatin1Char('0'));
                const bool written = kind < 7   ? WriteFile(name + u".jpg"_qs, jpg)
                                     : kind < 9 ? WriteFile(name + u".png"_qs, png)
                                                : WriteFile(name + u".bmp"_qs, bmp);
                if (!written) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
                    std::exit(1);
                }
            }
        }
    }
}

struct Timing {
    qint64 fastestMs = 0;
    qint64 medianMs = 0;
    qsizetype paths = 0;
    qint64 yields = 0;
};

// Runs the walk five times, with a fresh access and yield counter each round. paths and yields
// keep the last round's numbers. After the sort, the front is the fastest time and index 2 is the
// median of the five.
template <typename Run> Timing Measure(Run&& run) {
    std::vector<qint64> times;
    Timing timing;
    for (int round = 0; round < 5; ++round) {
        qint64 yields = 0;
        kelvara::WalkHooks hooks;
        hooks.yieldToEventLoop = [&yields] {
            ++yields;
            // Events are really processed at each yield, so the measured time includes their cost.
            QCoreApplication::processEvents();
        };
        QElapsedTimer timer;
        timer.start();
        const QStringList paths = run(kelvara::RealFolderTree(hooks));
        times.push_back(timer.elapsed());
        timing.paths = paths.size();
        timing.yields = yields;
    }
    std::sort(times.begin(), times.end());
    timing.fastestMs = times.front();
    timing.medianMs = times[times.size() / 2];
    return timing;
}

void Print(const char* what, const Timing& timing) {
    std::printf("%-32s %7lld paths  %6lld yields  fastest %5lld ms  median %5lld ms\n", what,
                static_cast<long long>(timing.paths), static_cast<long long>(timing.yields),
                static_cast<long long>(timing.fastestMs), static_cast<long long>(timing.medianMs));
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform lets QGuiApplication start without a display. It must be set before
    // the application is made, because the platform is chosen then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TREE-DIR [IMAGE-COUNT]\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    // atoi gives 0 for text that is not a number, and then no picture is made, only the text and
    // "~" files.
    const int imageCount = argc > 2 ? std::atoi(argv[2]) : 20000;
    // An existing root is reused as it stands, whatever it holds, so the printed picture count is
    // only shown for a tree made in this run.
    if (!QDir(root).exists()) {
        QElapsedTimer timer;
        timer.start();
        MakeTree(root, imageCount);
        std::printf("made the tree of %d pictures in %lld ms\n", imageCount,
                    static_cast<long long>(timer.elapsed()));
    }

    // Three cases over the same tree: every extension, jpg alone, and a dropped folder's
    // expansion.
    Print("add, extension \"*\"", Measure([&](const kelvara::FolderTreeAccess& access) {
              return kelvara::CollectImageFilesInFolderTree(root, u"*"_qs, access);
          }));
    Print("add, extension \"jpg\"", Measure([&](const kelvara::FolderTreeAccess& access) {
              return kelvara::CollectImageFilesInFolderTree(root, u"jpg"_qs, access);
          }));
    Print("drop of the folder", Measure([&](const kelvara::FolderTreeAccess& access) {
              return kelvara::CollectFilesInDroppedFolder(root, access);
          }));
    return 0;
}
