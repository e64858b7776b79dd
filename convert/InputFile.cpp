/*
 * Opens a picture file by its path only when it is a regular, non-empty file, and checks that the
 * opened descriptor is the same file that was stat'ed. It keeps up to kHeadBytes of the file's
 * start. Every read goes through pread at an explicit offset, so one InputFile can serve several
 * readers. Only the first failing read's errno is kept, for readFailure. NewLibrarySource wraps a
 * shared InputFile as a library source with its own position; the source's state holds a
 * reference, so the file stays open as long as the source.
 */
#include "convert/InputFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvara {

namespace {

// Turns an errno from stat or open into a reason for the user; EIO gets the same text as a failed
// read.
QString OpenFailureText(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("file not found");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied: this user may not read the file");
    case ELOOP:
        return QStringLiteral("the path's symbolic links go round in a loop");
    case ENAMETOOLONG:
        return QStringLiteral("the path is too long");
    case EIO:
        return ReadFailureText(error);
    default:
        return QStringLiteral("the file cannot be opened (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

// Names the kind of non-regular file in the message; a FIFO, for example, gives "a named pipe
// (FIFO), not a picture file: only regular files are read".
QString NotRegularText(mode_t mode) {
    if (S_ISDIR(mode))
        return QStringLiteral("a folder, not a picture file");
    const char* kind = S_ISFIFO(mode)                   ? "a named pipe (FIFO)"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISSOCK(mode)                 ? "a socket"
                                                        : "a special file";
    return QStringLiteral("%1, not a picture file: only regular files are read")
        .arg(QLatin1String(kind));
}

// The state of one library source: `input` keeps the descriptor open while the source lives, and
// `position` is the offset where the next read starts.
struct SourceState {
    std::shared_ptr<InputFile> input;
    gint64 position = 0;
};

// Advances the position only by the bytes actually read; 0 at the end and -1 on error pass through
// unchanged.
gint64 SourceRead(VipsSourceCustom*, void* buffer, gint64 length, gpointer data) {
    auto* state = static_cast<SourceState*>(data);
    const qint64 got = state->input->readAt(buffer, length, state->position);
    if (got > 0)
        state->position += got;
    return got;
}

// For SEEK_END, an offset of -10 on a 100-byte file gives 90. An unknown whence, or a result below
// zero, returns -1 and leaves the position as it was.
gint64 SourceSeek(VipsSourceCustom*, gint64 offset, int whence, gpointer data) {
    auto* state = static_cast<SourceState*>(data);
    gint64 position = -1;
    if (whence == SEEK_SET)
        position = offset;
    else if (whence == SEEK_CUR)
        position = state->position + offset;
    else if (whence == SEEK_END)
        position = state->input->size() + offset;
    if (position < 0)
        return -1;
    state->position = position;
    return position;
}

// Runs when the read handler is disconnected; deleting the state drops the source's reference to
// the file.
void FreeSourceState(gpointer data, GClosure*) {
    delete static_cast<SourceState*>(data);
}

} // namespace

QString ReadFailureText(int error) {
    if (error == EIO)
        return QStringLiteral("the file cannot be read: input/output error (the disk or the file "
                              "system failed)");
    return QStringLiteral("the file cannot be read (%1)")
        .arg(QString::fromLocal8Bit(std::strerror(error)));
}

std::shared_ptr<InputFile> InputFile::Open(const QString& path, QString* message) {
    const QByteArray name = QFile::encodeName(path);
    struct stat named {};
    // An empty encoded name is reported as "file not found" instead of being passed to stat.
    if (name.isEmpty() || ::stat(name.constData(), &named) != 0) {
        *message = OpenFailureText(name.isEmpty() ? ENOENT : errno);
        return nullptr;
    }
    if (!S_ISREG(named.st_mode)) {
        *message = NotRegularText(named.st_mode);
        return nullptr;
    }
    // Non-blocking, so that a FIFO put in the file's place since the stat
    // cannot block the open; the descriptor is checked to be that file.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        *message = OpenFailureText(errno);
        return nullptr;
    }
    // Owned from here on, so each later early return closes the descriptor through the destructor.
    std::shared_ptr<InputFile> file(new InputFile);
    file->m_descriptor = descriptor;
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        *message = QStringLiteral("the file was replaced while it was being opened");
        return nullptr;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    file->m_size = opened.st_size;
    if (file->m_size == 0) {
        *message = QStringLiteral("the file is empty");
        return nullptr;
    }
    // A file that shrank since the fstat gives a shorter head instead of an error.
    QByteArray head(qsizetype(std::min(file->m_size, kHeadBytes)), Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < head.size()) {
        const qint64 got = file->readAt(head.data() + filled, head.size() - filled, filled);
        if (got < 0) {
            *message = file->readFailure();
            return nullptr;
        }
        if (got == 0)
            break;
        filled += got;
    }
    head.truncate(qsizetype(filled));
    file->m_head = head;
    return file;
}

InputFile::~InputFile() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// Retries on EINTR. On any other error it stores errno only while none is stored, so a later
// failure cannot replace the reason readFailure gives.
qint64 InputFile::readAt(void* buffer, qint64 length, qint64 offset) const {
    for (;;) {
        const ssize_t got = ::pread(m_descriptor, buffer, size_t(length), off_t(offset));
        if (got >= 0)
            return got;
        if (errno == EINTR)
            continue;
        int none = 0;
        m_readError.compare_exchange_strong(none, errno);
        return -1;
    }
}

QString InputFile::readFailure() const {
    const int error = readError();
    return error == 0 ? QString() : ReadFailureText(error);
}

// A failed read gives an empty array; a file that shrank gives fewer than m_size bytes.
QByteArray InputFile::readAll() const {
    QByteArray bytes(qsizetype(m_size), Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < bytes.size()) {
        const qint64 got = readAt(bytes.data() + filled, bytes.size() - filled, filled);
        if (got < 0)
            return QByteArray();
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(qsizetype(filled));
    return bytes;
}

// Only the read handler frees the state, and the seek handler shares it, so the state is deleted
// once.
VipsSource* NewLibrarySource(const std::shared_ptr<InputFile>& input) {
    VipsSourceCustom* source = vips_source_custom_new();
    auto* state = new SourceState{input, 0};
    g_signal_connect_data(source, "read", G_CALLBACK(SourceRead), state, FreeSourceState,
                          GConnectFlags(0));
    g_signal_connect(source, "seek", G_CALLBACK(SourceSeek), state);
    return VIPS_SOURCE(source);
}

} // namespace kelvara
