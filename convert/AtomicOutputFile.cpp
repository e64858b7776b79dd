#include "convert/AtomicOutputFile.h"

#include "convert/FileNameBytes.h"
#include "convert/ImagingSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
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

// The temporary name carries only the start of the output name, so it stays
// short beside any output name: ".", at most this many bytes of the name,
// the marker and six random characters.
constexpr qsizetype kTemporaryNameStartBytes = 32;
constexpr int kRandomCharacters = 6;
constexpr int kCreateAttempts = 100;

QString SystemError(const char* what, int errorNumber) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errorNumber)));
}

// The first bytes of `name`, cut before a UTF-8 continuation byte so a
// character is never split.
QByteArray NameStart(const QByteArray& name) {
    if (name.size() <= kTemporaryNameStartBytes)
        return name;
    qsizetype end = kTemporaryNameStartBytes;
    while (end > 0 && (quint8(name.at(end)) & 0xC0) == 0x80)
        --end;
    return name.left(end);
}

QByteArray RandomCharacters() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray text(kRandomCharacters, Qt::Uninitialized);
    for (char& character : text)
        character = alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))];
    return text;
}

// Why what is at the output name may not be replaced, or an empty text when
// it may (nothing there, a regular file the process may write, or a symbolic
// link, which is replaced and never followed). `existing` gets the regular
// file's status, or st_mode 0 when there is none to keep.
QString RefusalFor(int folder, const QByteArray& name, struct stat* existing) {
    *existing = {};
    struct stat found {};
    if (::fstatat(folder, name.constData(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return {};
        return SystemError("cannot examine the output path", errno);
    }
    if (S_ISLNK(found.st_mode))
        return {};
    if (S_ISDIR(found.st_mode))
        return QStringLiteral("the output path is a folder");
    if (S_ISCHR(found.st_mode) || S_ISBLK(found.st_mode))
        return QStringLiteral("the output path is a device");
    if (S_ISFIFO(found.st_mode))
        return QStringLiteral("the output path is a named pipe (FIFO)");
    if (S_ISSOCK(found.st_mode))
        return QStringLiteral("the output path is a socket");
    if (!S_ISREG(found.st_mode))
        return QStringLiteral("the output path is not a regular file");
    // Renaming over a file needs only the folder's permission; the file's own
    // protection is honoured here, as writing into it would. The effective
    // user decides, so root may replace any file the system lets it write.
    if (::faccessat(folder, name.constData(), W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM))
        return QStringLiteral("the existing file is write-protected");
    *existing = found;
    return {};
}

} // namespace

bool IsTemporaryOutputName(const QString& name) {
    static const QRegularExpression shape(QStringLiteral("^\\..*\\.kelvara-[A-Za-z0-9]{6}$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    return shape.match(name).hasMatch();
}

AtomicOutputFile::AtomicOutputFile(const QString& targetPath) : m_targetPath(targetPath) {}

AtomicOutputFile::~AtomicOutputFile() {
    discard();
    if (m_folderDescriptor >= 0)
        ::close(m_folderDescriptor);
}

QString AtomicOutputFile::temporaryPath() const {
    if (m_temporaryName.isEmpty())
        return {};
    return QFileInfo(m_targetPath).absolutePath() + QLatin1Char('/') +
           FileNameFromBytes(m_temporaryName);
}

bool AtomicOutputFile::open(QString* error) {
    const QFileInfo target(m_targetPath);
    m_targetName = FileNameBytes(target.fileName());
    if (m_targetName.isEmpty()) {
        *error = QStringLiteral("the output path names no file");
        return false;
    }
    // The folder is opened once and every later step names files relative
    // to it, so a path close to the system's length limit works as well as a
    // short one.
    const QByteArray folder = FileNameBytes(target.absolutePath());
    m_folderDescriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderDescriptor < 0 && errno == EACCES)
        m_folderDescriptor = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_folderDescriptor < 0) {
        *error = SystemError("cannot open the output folder", errno);
        return false;
    }

    struct stat existing {};
    if (const QString refusal = RefusalFor(m_folderDescriptor, m_targetName, &existing);
        !refusal.isEmpty()) {
        *error = refusal;
        return false;
    }

    const QByteArray prefix = '.' + NameStart(m_targetName) + kTemporaryMarker.data();
    for (int attempt = 0; attempt < kCreateAttempts && m_descriptor < 0; ++attempt) {
        const QByteArray name = prefix + RandomCharacters();
        const int descriptor =
            ::openat(m_folderDescriptor, name.constData(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (descriptor >= 0) {
            m_descriptor = descriptor;
            m_temporaryName = name;
        } else if (errno != EEXIST) {
            *error = SystemError("cannot create a file in the output folder", errno);
            return false;
        }
    }
    if (m_descriptor < 0) {
        *error = SystemError("cannot create a file in the output folder", EEXIST);
        return false;
    }
    if (::flock(m_descriptor, LOCK_EX) != 0) {
        *error = SystemError("cannot lock the temporary file", errno);
        discard();
        return false;
    }
    return true;
}

bool AtomicOutputFile::commit(QString* error) {
    if (m_descriptor < 0) {
        *error = QStringLiteral("nothing to write");
        return false;
    }
    // Looked at again: the name may have changed while the file was encoded.
    struct stat existing {};
    if (const QString refusal = RefusalFor(m_folderDescriptor, m_targetName, &existing);
        !refusal.isEmpty()) {
        *error = refusal;
        discard();
        return false;
    }

    // Replacing a file keeps its owner, group and permissions, as writing
    // over it would; a new file (or one replacing a link) gets what a plain
    // create gives. The owner is kept only where the process may give it
    // (root, or its own file); the group also where the process belongs to
    // it; otherwise the new file is the process's own, as a plain create's.
    mode_t mode = PlainCreateMode();
    if (S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 0777;
        if (::fchown(m_descriptor, existing.st_uid, existing.st_gid) != 0)
            (void)::fchown(m_descriptor, uid_t(-1), existing.st_gid);
    }
    if (::fchmod(m_descriptor, mode) != 0) {
        *error = SystemError("cannot set the file's permissions", errno);
        discard();
        return false;
    }
    if (::fsync(m_descriptor) != 0) {
        *error = SystemError("cannot write the file to disk", errno);
        discard();
        return false;
    }
    if (::renameat(m_folderDescriptor, m_temporaryName.constData(), m_folderDescriptor,
                   m_targetName.constData()) != 0) {
        *error = SystemError("cannot put the file in place", errno);
        discard();
        return false;
    }
    m_temporaryName.clear();
    ::close(m_descriptor);
    m_descriptor = -1;
    ::fsync(m_folderDescriptor); // fails harmlessly on a folder opened only by path
    return true;
}

void AtomicOutputFile::discard() {
    if (!m_temporaryName.isEmpty()) {
        ::unlinkat(m_folderDescriptor, m_temporaryName.constData(), 0);
        m_temporaryName.clear();
    }
    if (m_descriptor >= 0) {
        ::close(m_descriptor);
        m_descriptor = -1;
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
