/*
 * Measures a JPEG or PNG from its headers alone. ScanPictureSize tells the kind from the first
 * eight bytes of the block the file was opened with, then hands one Reader to ScanJpeg or ScanPng.
 * Reader walks the file front to back. It serves reads from one buffer and refills it from the
 * read position whenever a request runs past that buffer. Both scans check the stored size with
 * ValidSize and turn it upright by the EXIF orientation they find. They give nothing at the first
 * sign the header does not add up.
 */
#include "convert/PictureSizeScan.h"

#include "convert/InputFile.h"
#include "convert/JpegFrameScan.h"
#include "convert/PictureOrientation.h"

#include <QtEndian>

#include <algorithm>
#include <climits>

namespace kelvara {

namespace {

// Segments or chunks before the pixels are few (APPn, DQT, DHT, COM; gAMA,
// iCCP, tEXt ...); a bound keeps a hostile file from making a scan long.
constexpr int kMaxSegmentsBeforePixels = 1000;
// An eXIf chunk longer than this (1,048,576 bytes) makes the PNG scan give nothing rather than
// read it.
constexpr quint32 kMaxExifBytes = 1 << 20;

// Reads an InputFile front to back in blocks, as the scans below need,
// starting with the block the file was opened with.
class Reader {
public:
    explicit Reader(const InputFile& input) : m_input(input), m_buffer(input.head()) {}
    // Bytes lying wholly inside the buffer are served from it. Otherwise the buffer is refilled
    // from the current position with at least kHeadBytes, more when `count` is larger, so a short
    // read after a seek costs one file read. Fewer bytes come back at the end of the file or when
    // readAt fails: a negative result empties the buffer. The position moves only by what was
    // returned.
    QByteArray read(qint64 count) {
        const qint64 offset = m_position - m_bufferStart;
        if (offset < 0 || offset + count > m_buffer.size()) {
            m_buffer.resize(qsizetype(std::max<qint64>(count, InputFile::kHeadBytes)));
            const qint64 got = m_input.readAt(m_buffer.data(), m_buffer.size(), m_position);
            m_buffer.truncate(qsizetype(std::max<qint64>(got, 0)));
            m_bufferStart = m_position;
        }
        const QByteArray bytes =
            m_buffer.mid(qsizetype(m_position - m_bufferStart), qsizetype(count));
        m_position += bytes.size();
        return bytes;
    }
    bool getChar(char* byte) {
        const QByteArray one = read(1);
        if (one.isEmpty())
            return false;
        *byte = one[0];
        return true;
    }
    // The position is set even when out of range. The false return lets a scan stop at a chunk
    // that points past the end. Seeking exactly to the end is accepted, and the next read there
    // comes back empty.
    bool seek(qint64 position) {
        m_position = position;
        return position >= 0 && position <= m_input.size();
    }
    qint64 pos() const { return m_position; }

private:
    const InputFile& m_input;
    QByteArray m_buffer;
    qint64 m_bufferStart = 0;
    qint64 m_position = 0;
};

// Zero sides and sides that do not fit in an int are refused, so a stored 32-bit value never
// becomes a negative or empty QSize side.
std::optional<QSize> ValidSize(quint32 width, quint32 height) {
    if (width == 0 || height == 0 || width > quint32(INT_MAX) || height > quint32(INT_MAX))
        return std::nullopt;
    return QSize(int(width), int(height));
}

// The first 24 bytes are the signature plus IHDR's length, type, width and height, and an IHDR
// length other than 13 is refused. seek(33) then lands past IHDR: 8 signature + 8 chunk head + 13
// data + 4 CRC = 33.
std::optional<QSize> ScanPng(Reader& file) {
    const QByteArray head = file.read(24);
    if (head.size() < 24 || head.mid(12, 4) != "IHDR" ||
        qFromBigEndian<quint32>(head.constData() + 8) != 13)
        return std::nullopt;
    const std::optional<QSize> stored = ValidSize(qFromBigEndian<quint32>(head.constData() + 16),
                                                  qFromBigEndian<quint32>(head.constData() + 20));
    if (!stored || !file.seek(33))
        return std::nullopt;
    // An eXIf chunk, which may turn the picture, stands before the first IDAT.
    for (int chunk = 0; chunk < kMaxSegmentsBeforePixels; ++chunk) {
        const QByteArray chunkHead = file.read(8);
        if (chunkHead.size() < 8)
            return std::nullopt;
        const quint32 length = qFromBigEndian<quint32>(chunkHead.constData());
        const QByteArray type = chunkHead.mid(4, 4);
        if (type == "IDAT")
            return stored;
        if (type == "eXIf") {
            if (length > kMaxExifBytes)
                return std::nullopt;
            // Only the first eXIf counts. Orientations 5 to 8 swap the width and height.
            return UprightSize(*stored, OrientationFromExif(file.read(length)));
        }
        // Skips the chunk's data and its 4-byte CRC. A length that runs past the end makes seek
        // fail, and the scan gives nothing.
        if (!file.seek(file.pos() + qint64(length) + 4))
            return std::nullopt;
    }
    // Reached after kMaxSegmentsBeforePixels chunks with neither IDAT nor eXIf among them.
    return std::nullopt;
}

std::optional<QSize> ScanJpeg(Reader& file) {
    const std::optional<JpegFrame> frame = ScanJpegFrame(file);
    if (!frame)
        return std::nullopt;
    const std::optional<QSize> stored = ValidSize(frame->width, frame->height);
    if (!stored)
        return std::nullopt;
    return UprightSize(*stored, frame->orientation);
}

} // namespace

std::optional<QSize> ScanPictureSize(const InputFile& input) {
    Reader file(input);
    const QByteArray magic = input.head().left(8);
    // Any JPEG start-of-image marker followed by a marker byte counts as JPEG. PNG needs all 8
    // signature bytes, so a head shorter than 8 bytes never matches.
    if (magic.startsWith("\xFF\xD8\xFF"))
        return ScanJpeg(file);
    if (magic == QByteArray("\x89PNG\r\n\x1a\n", 8))
        return ScanPng(file);
    return std::nullopt;
}

} // namespace kelvara
