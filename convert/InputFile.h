#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

#include <vips/vips.h>

namespace kelvara {

// An input picture opened for reading, and only when it is a regular file:
// the path is examined first (after following its own links), so a FIFO
// named x.png never blocks the run in open(), and a device such as
// /dev/zero behind a link is never read at all. The first bytes are read
// once for telling the format; every later read goes through readAt(),
// which remembers a failed read, so a damaged disk is reported as what it
// is and not as a damaged picture.
class InputFile {
public:
    // Bytes read at the start of the file for telling its format.
    static constexpr qint64 kHeadBytes = 4096;

    // Opens `path`, or gives null and a plain reason in `message` (file not
    // found, permission denied, a folder, a FIFO, a device, empty, ...).
    static std::shared_ptr<InputFile> Open(const QString& path, QString* message);

    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int descriptor() const { return m_descriptor; }
    qint64 size() const { return m_size; }
    // The first kHeadBytes bytes (fewer in a smaller file).
    const QByteArray& head() const { return m_head; }

    // Reads up to `length` bytes at `offset` (retrying interrupted reads):
    // the count read, 0 at the end of the file, -1 when the read failed.
    qint64 readAt(void* buffer, qint64 length, qint64 offset) const;

    // The error number of the first read that failed; 0 while none did.
    int readError() const { return m_readError.load(); }

    // Plain words for that failure, or empty while no read failed.
    QString readFailure() const;

    // The whole file in memory; empty with a failed read.
    QByteArray readAll() const;

private:
    InputFile() = default;

    int m_descriptor = -1;
    qint64 m_size = 0;
    QByteArray m_head;
    mutable std::atomic<int> m_readError{0};
};

// Plain words for a read that failed with error number `error`.
QString ReadFailureText(int error);

// A library source that reads `input` through readAt() and keeps it open
// for as long as the library holds the source (a lazily decoded picture
// reads its pixels long after it was opened). The caller owns one reference.
VipsSource* NewLibrarySource(const std::shared_ptr<InputFile>& input);

} // namespace kelvara
