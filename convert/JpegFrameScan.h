#pragma once

#include "convert/PictureOrientation.h"

#include <QByteArray>
#include <QtEndian>

#include <optional>

namespace kelvara {

// What a JPEG says before its first scan: the frame header (its marker,
// the stored size, three bytes a component: id, sampling, table) and the
// EXIF orientation of an APP1 segment before it.
struct JpegFrame {
    quint8 marker = 0;
    quint16 width = 0;
    quint16 height = 0;    // 0: defined later by a DNL segment
    QByteArray components; // may be shorter than the frame says in a cut file
    int orientation = 1;
};

// SOF0..SOF15, except DHT (C4), JPG (C8) and DAC (CC), which share the range.
inline bool IsStartOfFrame(quint8 marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the segments of a JPEG from just after its start marker to its
// frame header, with a few small reads. `file` is anything with read(n),
// getChar(), seek() and pos() (a QFile or a buffered reader). Nothing when
// the segments do not add up or the scan comes before any frame header.
template <class Source> std::optional<JpegFrame> ScanJpegFrame(Source& file) {
    // Segments before the frame header are few (APPn, DQT, DHT, COM); a
    // bound keeps a hostile file from making this loop long.
    constexpr int kMaxSegments = 1000;
    constexpr quint8 kApp1 = 0xE1;
    if (!file.seek(2))
        return std::nullopt;
    JpegFrame frame;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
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
            const QByteArray header = file.read(6);
            if (header.size() < 6 || length < 8)
                return std::nullopt;
            frame.marker = marker;
            frame.height = qFromBigEndian<quint16>(header.constData() + 1);
            frame.width = qFromBigEndian<quint16>(header.constData() + 3);
            frame.components = file.read(3 * quint8(header[5]));
            return frame;
        }
        if (marker == kApp1 && frame.orientation == 1) {
            const QByteArray data = file.read(length - 2);
            if (data.size() < length - 2)
                return std::nullopt;
            if (data.startsWith(QByteArray("Exif\0\0", 6)))
                frame.orientation = OrientationFromExif(data);
            continue;
        }
        if (!file.seek(file.pos() + length - 2))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace kelvara
