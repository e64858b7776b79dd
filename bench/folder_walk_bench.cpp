// Times one folder add ("*", every picture extension) on trees that stress
// the walk rather than the listing: a chain of folders many levels deep, a
// web of folders that all link to each other, and links into the kernel's
// own file systems. Prints the time, the folders walked, the rows found and
// the peak memory of the process; run each case in a process of its own.
//
//     folder_walk_bench chain DEPTH | web FOLDERS | kernel | tree FOLDER

#include "folders/FolderTreeFiles.h"
#include "folders/SubfolderWalk.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

void Touch(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    if (descriptor < 0)
        Fail(path.c_str());
    ::close(descriptor);
}

// Made and removed through descriptors: the deepest paths do not fit the
// system's path limit.
void MakeChain(const QString& root, int depth) {
    int level = ::open(root.toUtf8().constData(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth && level >= 0; ++i) {
        if (::mkdirat(level, "d", 0755) != 0)
            Fail("mkdirat");
        const int next = ::openat(level, "d", O_RDONLY | O_DIRECTORY);
        ::close(level);
        level = next;
    }
    if (level < 0)
        Fail("openat");
    ::close(level);
}

void RemoveChain(const QString& root) {
    std::vector<int> levels{::open(root.toUtf8().constData(), O_RDONLY | O_DIRECTORY)};
    while (levels.back() >= 0)
        levels.push_back(::openat(levels.back(), "d", O_RDONLY | O_DIRECTORY));
    levels.pop_back();
    for (std::size_t i = levels.size() - 1; i > 0; --i) {
        ::close(levels[i]);
        ::unlinkat(levels[i - 1], "d", AT_REMOVEDIR);
    }
    ::close(levels.front());
}

// Each folder holds one picture and a link to every other folder.
void MakeWeb(const QString& root, int folders) {
    for (int i = 0; i < folders; ++i) {
        const std::string folder = (root + QStringLiteral("/f%1").arg(i)).toStdString();
        if (::mkdir(folder.c_str(), 0755) != 0)
            Fail("mkdir");
        Touch(folder + "/picture.jpg");
    }
    for (int i = 0; i < folders; ++i) {
        for (int j = 0; j < folders; ++j) {
            if (i == j)
                continue;
            const std::string link =
                (root + QStringLiteral("/f%1/to%2").arg(i).arg(j)).toStdString();
            if (::symlink(("../f" + std::to_string(j)).c_str(), link.c_str()) != 0)
                Fail("symlink");
        }
    }
}

// Links to /proc, /sys and /dev beside a folder with one picture.
void MakeKernelLinks(const QString& root) {
    const std::string base = root.toStdString();
    if (::mkdir((base + "/pics").c_str(), 0755) != 0)
        Fail("mkdir");
    Touch(base + "/pics/picture.jpg");
    for (const char* target : {"/proc", "/sys", "/dev"}) {
        if (::symlink(target, (base + target).c_str()) != 0)
            Fail("symlink");
    }
}

long PeakKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s chain DEPTH | web FOLDERS | kernel | tree FOLDER\n",
                     argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    QTemporaryDir sandbox;
    QString root = sandbox.path();
    if (mode == "chain" && argc > 2)
        MakeChain(root, std::atoi(argv[2]));
    else if (mode == "web" && argc > 2)
        MakeWeb(root, std::atoi(argv[2]));
    else if (mode == "kernel")
        MakeKernelLinks(root);
    else if (mode == "tree" && argc > 2)
        root = QString::fromLocal8Bit(argv[2]);
    else
        return 2;

    qint64 folders = 0;
    kelvara::WalkHooks hooks;
    kelvara::FolderTreeAccess access = kelvara::RealFolderTree(hooks);
    access.listFiles = [list = access.listFiles,
                        &folders](const QString& folder, const QString& pattern, QString* failure) {
        ++folders;
        return list(folder, pattern, failure);
    };
    QElapsedTimer timer;
    timer.start();
    const QStringList rows = kelvara::CollectImageFilesInFolderTree(root, u"*"_qs, access);
    const qint64 elapsed = timer.elapsed();
    std::printf("%-8s %-8s %10lld ms %9lld folders %8lld rows %8ld KiB peak\n", argv[1],
                argc > 2 ? argv[2] : "", static_cast<long long>(elapsed),
                static_cast<long long>(folders), static_cast<long long>(rows.size()),
                PeakKilobytes());
    if (mode == "chain")
        RemoveChain(root);
    return 0;
}
