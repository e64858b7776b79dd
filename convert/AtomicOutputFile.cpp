#include "convert/AtomicOutputFile.h"

#include "convert/FileNameBytes.h"
#include "convert/ImagingSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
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

AtomicOutputFile::AtomicOutputFile(const QString& targetPath, ExistingFiles existing,
                                   const QString& root)
    : m_targetPath(targetPath), m_root(root), m_existing(existing) {}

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

namespace {

// Opens a folder to name files in; one that may not be read is still opened
// by path, which is all the later steps need.
int OpenFolderAt(int parent, const QByteArray& name, int extraFlags) {
    const int descriptor =
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags);
    if (descriptor >= 0 || errno != EACCES)
        return descriptor;
    return ::openat(parent, name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC | extraFlags);
}

// The subfolder `name` of `parent`, made when missing; never a link.
int EnterSubfolder(int parent, const QByteArray& name, const QString& shownName, QString* error) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int descriptor = OpenFolderAt(parent, name, O_NOFOLLOW);
        if (descriptor >= 0)
            return descriptor;
        if (errno == ELOOP || errno == ENOTDIR) {
            struct stat found {};
            const bool link =
                ::fstatat(parent, name.constData(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(found.st_mode);
            *error = link
                         ? QStringLiteral("the output subfolder %1 is a symbolic link, which is "
                                          "not followed")
                               .arg(shownName)
                         : QStringLiteral("the output subfolder %1 is not a folder").arg(shownName);
            return -1;
        }
        if (errno != ENOENT || attempt > 0)
            break;
        // Another writer may make it at the same moment; then it is entered.
        if (::mkdirat(parent, name.constData(), 0777) != 0 && errno != EEXIST) {
            *error = SystemError("cannot make the output subfolder", errno) +
                     QStringLiteral(" (%1)").arg(shownName);
            return -1;
        }
    }
    *error = SystemError("cannot open the output subfolder", errno) +
             QStringLiteral(" (%1)").arg(shownName);
    return -1;
}

} // namespace

bool AtomicOutputFile::openFolder(QString* error) {
    const QFileInfo target(m_targetPath);
    if (m_root.isEmpty()) {
        m_targetName = FileNameBytes(target.fileName());
        // The folder is opened once and every later step names files
        // relative to it, so a path close to the system's length limit works
        // as well as a short one.
        m_folderDescriptor = OpenFolderAt(AT_FDCWD, FileNameBytes(target.absolutePath()), 0);
        if (m_folderDescriptor < 0) {
            *error = SystemError("cannot open the output folder", errno);
            return false;
        }
        return true;
    }

    const QString prefix = m_root.endsWith(QLatin1Char('/')) ? m_root : m_root + QLatin1Char('/');
    const QStringList steps = m_targetPath.startsWith(prefix)
                                  ? m_targetPath.mid(prefix.size()).split(QLatin1Char('/'))
                                  : QStringList();
    for (const QString& step : steps) {
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String("..")) {
            *error = QStringLiteral("the output path does not lie inside the output folder");
            return false;
        }
    }
    if (steps.isEmpty()) {
        *error = QStringLiteral("the output path does not lie inside the output folder");
        return false;
    }
    m_targetName = FileNameBytes(steps.constLast());
    m_folderDescriptor = OpenFolderAt(AT_FDCWD, FileNameBytes(m_root), 0);
    if (m_folderDescriptor < 0) {
        *error = SystemError("cannot open the output folder", errno);
        return false;
    }
    QString reached;
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        reached += (i > 0 ? QStringLiteral("/") : QString()) + steps[i];
        const int next =
            EnterSubfolder(m_folderDescriptor, FileNameBytes(steps[i]), reached, error);
        if (next < 0)
            return false;
        ::close(m_folderDescriptor);
        m_folderDescriptor = next;
    }
    return true;
}

bool AtomicOutputFile::open(QString* error) {
    m_keptExisting = false;
    if (QFileInfo(m_targetPath).fileName().isEmpty()) {
        *error = QStringLiteral("the output path names no file");
        return false;
    }
    if (!openFolder(error))
        return false;

    switch (m_existing) {
    case ExistingFiles::Replace: {
        struct stat existing {};
        if (const QString refusal = RefusalFor(m_folderDescriptor, m_targetName, &existing);
            !refusal.isEmpty()) {
            *error = refusal;
            return false;
        }
        break;
    }
    case ExistingFiles::Skip: {
        struct stat found {};
        if (::fstatat(m_folderDescriptor, m_targetName.constData(), &found, AT_SYMLINK_NOFOLLOW) ==
            0) {
            m_keptExisting = true;
            error->clear();
            return false;
        }
        break;
    }
    case ExistingFiles::Rename:
        break; // a free name is found when the file is complete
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

namespace {

// Renames `from` to `to` in `folder` only when nothing is at `to`; false
// with errno EEXIST when something is. A file system that cannot rename so
// gets a hard link and the removal of the old name, which is as safe.
bool RenameWithoutReplacing(int folder, const QByteArray& from, const QByteArray& to) {
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) != 0)
        return false;
    ::unlinkat(folder, from.constData(), 0);
    return true;
}

// Rename's last number: far beyond any real folder, short of an endless walk.
constexpr int kMaxNameNumber = 100000;

} // namespace

bool AtomicOutputFile::putInPlace(QString* error) {
    switch (m_existing) {
    case ExistingFiles::Replace:
        if (::renameat(m_folderDescriptor, m_temporaryName.constData(), m_folderDescriptor,
                       m_targetName.constData()) != 0) {
            *error = SystemError("cannot put the file in place", errno);
            return false;
        }
        m_writtenPath = m_targetPath;
        return true;
    case ExistingFiles::Skip:
        if (RenameWithoutReplacing(m_folderDescriptor, m_temporaryName, m_targetName)) {
            m_writtenPath = m_targetPath;
            return true;
        }
        if (errno == EEXIST) {
            m_keptExisting = true;
            error->clear();
        } else {
            *error = SystemError("cannot put the file in place", errno);
        }
        return false;
    case ExistingFiles::Rename:
        for (int number = 0; number <= kMaxNameNumber; ++number) {
            const QByteArray name = number == 0 ? m_targetName : NumberedName(m_targetName, number);
            if (RenameWithoutReplacing(m_folderDescriptor, m_temporaryName, name)) {
                m_writtenPath =
                    QFileInfo(m_targetPath).path() + QLatin1Char('/') + FileNameFromBytes(name);
                return true;
            }
            if (errno != EEXIST) {
                *error = SystemError("cannot put the file in place", errno);
                return false;
            }
        }
        *error = QStringLiteral("no free name: %1 up to %2 are all taken")
                     .arg(FileNameFromBytes(m_targetName),
                          FileNameFromBytes(NumberedName(m_targetName, kMaxNameNumber)));
        return false;
    }
    return false;
}

bool AtomicOutputFile::commit(QString* error) {
    if (m_descriptor < 0) {
        *error = QStringLiteral("nothing to write");
        return false;
    }
    // Replacing a file keeps its owner, group and permissions, as writing
    // over it would; a new file (or one replacing a link) gets what a plain
    // create gives. The owner is kept only where the process may give it
    // (root, or its own file); the group also where the process belongs to
    // it; otherwise the new file is the process's own, as a plain create's.
    mode_t mode = PlainCreateMode();
    if (m_existing == ExistingFiles::Replace) {
        // Looked at again: the name may have changed while the file was encoded.
        struct stat existing {};
        if (const QString refusal = RefusalFor(m_folderDescriptor, m_targetName, &existing);
            !refusal.isEmpty()) {
            *error = refusal;
            discard();
            return false;
        }
        if (S_ISREG(existing.st_mode)) {
            mode = existing.st_mode & 0777;
            if (::fchown(m_descriptor, existing.st_uid, existing.st_gid) != 0)
                (void)::fchown(m_descriptor, uid_t(-1), existing.st_gid);
        }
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
    if (!putInPlace(error)) {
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

QByteArray NumberedName(const QByteArray& name, int number) {
    const QByteArray suffix = '-' + QByteArray::number(number);
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0)
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

bool SomethingAtOutputPath(const QString& path) {
    struct stat found {};
    return ::lstat(FileNameBytes(path).constData(), &found) == 0;
}

} // namespace kelvara
