/*
 * Walks a PNG's chunks after the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type,
 * the data and a 4-byte CRC. The walk checks that each chunk fits in the file and that its CRC
 * over type and data matches, and it stops at IEND. The first fault found becomes the message, and
 * sound chunks up to IEND give back the library's own text. Chunk data is read in 64 KiB blocks
 * through one buffer, so memory stays flat however large a chunk is.
 */
#include "convert/PngStructure.h"

#include "convert/InputFile.h"

#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace kelvara {

namespace {

constexpr qint64 kSignatureBytes = 8;
constexpr qint64 kBlockBytes = 64 * 1024;

// The CRC-32 of the PNG format (ISO 3309), one table for all threads.
const std::array<quint32, 256>& CrcTable() {
    // Built once, on first use. A function-local static is initialised once even when several
    // threads reach it together, so all callers share one table.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        // Each entry is the byte `n` run through eight shift-and-xor steps, low bit first. This
        // lets UpdateCrc consume a whole byte per table lookup.
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    return table;
}

// Feeds `count` bytes into a running CRC. The caller starts it at all ones and inverts it at the
// end, so one CRC can run over a chunk's type and then its data, read in several blocks.
quint32 UpdateCrc(quint32 crc, const char* bytes, qint64 count) {
    const std::array<quint32, 256>& table = CrcTable();
    for (qint64 i = 0; i < count; ++i)
        crc = table[(crc ^ quint8(bytes[i])) & 0xFF] ^ (crc >> 8);
    return crc;
}

QString CutShort(const QString& where) {
    return QStringLiteral("the file ends before its picture data does: cut short or damaged (%1)")
        .arg(where);
}

} // namespace

QString PngStructureFailure(const InputFile& input, const QString& libraryFailure) {
    QByteArray block(kBlockBytes, Qt::Uninitialized);
    qint64 position = kSignatureBytes;
    while (position < input.size()) {
        char header[8];
        if (input.readAt(header, sizeof header, position) != qint64(sizeof header))
            return CutShort(QStringLiteral("a chunk header at byte %1 is cut off").arg(position));
        const qint64 length = qFromBigEndian<quint32>(header);
        const QString type = QString::fromLatin1(header + 4, 4);
        // A length above 2^31 - 1 is outside what PNG allows, so it is reported as damage rather
        // than as a cut-off file.
        if (length > 0x7FFFFFFF)
            return QStringLiteral("the picture data is damaged: the %1 chunk at byte %2 gives an "
                                  "impossible length")
                .arg(type)
                .arg(position);
        // The 12 bytes of head and CRC plus the data must fit. For example, a 100-byte chunk at
        // byte 8 needs a file of at least 120 bytes.
        if (position + 12 + length > input.size())
            return CutShort(QStringLiteral("the %1 chunk at byte %2 runs past the end")
                                .arg(type)
                                .arg(position));
        quint32 crc = UpdateCrc(0xFFFFFFFFu, header + 4, 4);
        for (qint64 done = 0; done < length;) {
            const qint64 count = std::min(kBlockBytes, length - done);
            // The chunk was already checked to fit, so a short read here means the read itself
            // failed. InputFile's reason is given when it has one.
            if (input.readAt(block.data(), count, position + 8 + done) != count)
                return input.readFailure().isEmpty() ? libraryFailure : input.readFailure();
            crc = UpdateCrc(crc, block.constData(), count);
            done += count;
        }
        char stored[4];
        if (input.readAt(stored, 4, position + 8 + length) != 4)
            return input.readFailure().isEmpty() ? libraryFailure : input.readFailure();
        if ((crc ^ 0xFFFFFFFFu) != qFromBigEndian<quint32>(stored))
            return QStringLiteral("the picture data is damaged: the checksum of the %1 chunk at "
                                  "byte %2 does not match")
                .arg(type)
                .arg(position);
        // IEND is checked like any other chunk before it ends the walk. Bytes after it are not
        // looked at.
        if (type == QLatin1String("IEND"))
            return libraryFailure;
        position += 12 + length;
    }
    // Reached when the chunks end exactly at the file's end without an IEND.
    return CutShort(QStringLiteral("it has no IEND chunk"));
}

} // namespace kelvara
