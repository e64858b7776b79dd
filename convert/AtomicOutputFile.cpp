#include "convert/AtomicOutputFile.h"

#include "convert/ImagingSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvara {

namespace {

const QLatin1String kTemporaryMarker(".kelvara-");

// Names are at most 255 bytes on the usual file systems; the temporary name
// adds a dot in front and the marker with six random characters behind.
constexpr qsizetype kMaxNameBytes = 255;
constexpr qsizetype kTemporaryExtraBytes = 1 + 9 + 6;

QString SystemError(const char* what, int errorNumber) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errorNumber)));
}

QString ShortenedToBytes(const QString& name, qsizetype maxBytes) {
    QString shortened = name;
    while (QFile::encodeName(shortened).size() > maxBytes)
        shortened.chop(
            shortened.size() >= 2 && shortened.at(shortened.size() - 1).isLowSurrogate() ? 2 : 1);
    return shortened;
}

bool SyncFolder(const QString& folder) {
    const int folderDescriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor < 0)
        return false;
    const bool synced = ::fsync(folderDescriptor) == 0;
    ::close(folderDescriptor);
    return synced;
}

} // namespace

bool IsTemporaryOutputName(const QString& name) {
    static const QRegularExpression shape(QStringLiteral("^\\..*\\.kelvara-[A-Za-z0-9]{6}$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    return shape.match(name).hasMatch();
}

AtomicOutputFile::AtomicOutputFile(const QString& targetPath) : targetPath_(targetPath) {}

AtomicOutputFile::~AtomicOutputFile() {
    discard();
}

bool AtomicOutputFile::open(QString* error) {
    // A plain create writes through a symbolic link; so does this, by
    // replacing the file the link points to and leaving the link itself.
    const QFileInfo target(targetPath_);
    if (target.isSymLink() && target.exists())
        targetPath_ = target.canonicalFilePath();
    const QFileInfo resolved(targetPath_);
    if (resolved.isDir()) {
        *error = QStringLiteral("the output path is a folder");
        return false;
    }

    const QString folder = resolved.absolutePath();
    const QString name =
        ShortenedToBytes(resolved.fileName(), kMaxNameBytes - kTemporaryExtraBytes);
    QByteArray pattern =
        QFile::encodeName(folder + QLatin1String("/.") + name + kTemporaryMarker) + "XXXXXX";
    const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0) {
        *error = SystemError("cannot create a file in the output folder", errno);
        return false;
    }
    descriptor_ = descriptor;
    temporaryPath_ = QFile::decodeName(pattern);
    if (::flock(descriptor_, LOCK_EX) != 0) {
        *error = SystemError("cannot lock the temporary file", errno);
        discard();
        return false;
    }
    return true;
}

bool AtomicOutputFile::commit(QString* error) {
    if (descriptor_ < 0) {
        *error = QStringLiteral("nothing to write");
        return false;
    }
    // Replacing a file keeps its permissions, as writing over it would; a new
    // file gets what a plain create gives.
    mode_t mode = PlainCreateMode();
    struct stat existing {};
    if (::stat(QFile::encodeName(targetPath_).constData(), &existing) == 0 &&
        S_ISREG(existing.st_mode))
        mode = existing.st_mode & 0777;

    if (::fchmod(descriptor_, mode) != 0) {
        *error = SystemError("cannot set the file's permissions", errno);
        discard();
        return false;
    }
    if (::fsync(descriptor_) != 0) {
        *error = SystemError("cannot write the file to disk", errno);
        discard();
        return false;
    }
    if (::rename(QFile::encodeName(temporaryPath_).constData(),
                 QFile::encodeName(targetPath_).constData()) != 0) {
        *error = SystemError("cannot put the file in place", errno);
        discard();
        return false;
    }
    temporaryPath_.clear();
    ::close(descriptor_);
    descriptor_ = -1;
    SyncFolder(QFileInfo(targetPath_).absolutePath());
    return true;
}

void AtomicOutputFile::discard() {
    if (!temporaryPath_.isEmpty()) {
        ::unlink(QFile::encodeName(temporaryPath_).constData());
        temporaryPath_.clear();
    }
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

int CleanStaleTemporaries(const QString& folder, std::chrono::seconds minimumAge) {
    const QDir dir(folder);
    const QStringList candidates =
        dir.entryList({QStringLiteral(".*") + kTemporaryMarker + QLatin1Char('*')},
                      QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    int removed = 0;
    for (const QString& name : candidates) {
        if (!IsTemporaryOutputName(name))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int descriptor =
            ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (descriptor < 0)
            continue;
        struct stat opened {};
        struct stat named {};
        // A live writer holds the lock; a dead one's lock went with it.
        const bool stale = ::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) &&
                           std::time(nullptr) - opened.st_mtime >= minimumAge.count() &&
                           ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 &&
                           ::lstat(path.constData(), &named) == 0 &&
                           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
        if (stale && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(descriptor);
    }
    return removed;
}

} // namespace kelvara
