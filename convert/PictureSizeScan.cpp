#include "convert/PictureSizeScan.h"

#include <QFile>
#include <QtEndian>

#include <climits>

namespace kelvara {

namespace {

std::optional<QSize> ValidSize(quint32 width, quint32 height) {
    if (width == 0 || height == 0 || width > quint32(INT_MAX) || height > quint32(INT_MAX))
        return std::nullopt;
    return QSize(int(width), int(height));
}

std::optional<QSize> ScanPng(QFile& file) {
    const QByteArray head = file.read(24);
    if (head.size() < 24 || head.mid(12, 4) != "IHDR" ||
        qFromBigEndian<quint32>(head.constData() + 8) != 13)
        return std::nullopt;
    return ValidSize(qFromBigEndian<quint32>(head.constData() + 16),
                     qFromBigEndian<quint32>(head.constData() + 20));
}

bool IsStartOfFrame(quint8 marker) {
    // SOF0..SOF15, except DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<QSize> ScanJpeg(QFile& file) {
    if (!file.seek(2))
        return std::nullopt;
    // Segments before the frame header are few (APPn, DQT, DHT, COM); a bound
    // keeps a hostile file from making this loop long.
    for (int segment = 0; segment < 1000; ++segment) {
        char byte = 0;
        if (!file.getChar(&byte) || quint8(byte) != 0xFF)
            return std::nullopt;
        quint8 marker = 0xFF;
        while (marker == 0xFF) { // fill bytes
            if (!file.getChar(&byte))
                return std::nullopt;
            marker = quint8(byte);
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length follows
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA)
            return std::nullopt; // a second start, the end or the scan before any frame header
        const QByteArray lengthBytes = file.read(2);
        if (lengthBytes.size() < 2)
            return std::nullopt;
        const quint16 length = qFromBigEndian<quint16>(lengthBytes.constData());
        if (length < 2)
            return std::nullopt;
        if (IsStartOfFrame(marker)) {
            const QByteArray frame = file.read(6);
            if (frame.size() < 6 || length < 8)
                return std::nullopt;
            // A height of 0 is defined later by a DNL segment: leave it to the library.
            return ValidSize(qFromBigEndian<quint16>(frame.constData() + 3),
                             qFromBigEndian<quint16>(frame.constData() + 1));
        }
        if (!file.seek(file.pos() + length - 2))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<QSize> ScanPictureSize(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray magic = file.peek(8);
    if (magic.startsWith("\xFF\xD8\xFF"))
        return ScanJpeg(file);
    if (magic == QByteArray("\x89PNG\r\n\x1a\n", 8))
        return ScanPng(file);
    return std::nullopt;
}

} // namespace kelvara
