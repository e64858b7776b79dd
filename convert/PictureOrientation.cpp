/*
 * Maps between a picture as stored and as shown upright under its EXIF orientation.
 * OrientationFromExif reads the value, UprightSize swaps the sides for values 5 to 8, and
 * StoredRectOf maps a shown rectangle back to stored pixels through StoredPointOf.
 */
#include "convert/PictureOrientation.h"

#include <QtEndian>

#include <algorithm>

namespace kelvara {

namespace {

constexpr quint16 kOrientationTag = 0x0112;
constexpr quint16 kShortType = 3;

// (u, v) is a pixel of the upright picture, and the result is the stored pixel shown there. With
// orientation 6 and a stored size of 4 × 3, upright (0, 0) comes from stored (0, 2).
QPoint StoredPointOf(int u, int v, const QSize& stored, int orientation) {
    const int lastX = stored.width() - 1;
    const int lastY = stored.height() - 1;
    switch (orientation) {
    case 2: // mirrored left to right
        return QPoint(lastX - u, v);
    case 3: // turned half round
        return QPoint(lastX - u, lastY - v);
    case 4: // mirrored top to bottom
        return QPoint(u, lastY - v);
    case 5: // mirrored along the main diagonal
        return QPoint(v, u);
    case 6: // shown turned a quarter clockwise
        return QPoint(v, lastY - u);
    case 7: // mirrored along the other diagonal
        return QPoint(lastX - v, lastY - u);
    case 8: // shown turned a quarter anticlockwise
        return QPoint(lastX - v, u);
    default:
        return QPoint(u, v);
    }
}

} // namespace

int OrientationFromExif(const QByteArray& exif) {
    QByteArray tiff = exif;
    // The "Exif\0\0" prefix is optional; a TIFF header must follow it. Every malformed or missing
    // part gives 1.
    if (tiff.startsWith(QByteArray("Exif\0\0", 6)))
        tiff = tiff.mid(6);
    if (tiff.size() < 8)
        return 1;
    const char* data = tiff.constData();
    const bool bigEndian = tiff.startsWith("MM");
    if (!bigEndian && !tiff.startsWith("II"))
        return 1;
    auto read16 = [&](qsizetype at) {
        return bigEndian ? qFromBigEndian<quint16>(data + at)
                         : qFromLittleEndian<quint16>(data + at);
    };
    auto read32 = [&](qsizetype at) {
        return bigEndian ? qFromBigEndian<quint32>(data + at)
                         : qFromLittleEndian<quint32>(data + at);
    };
    if (read16(2) != 42)
        return 1;
    const quint32 directory = read32(4);
    // The directory's two-byte entry count must fit. Entries are 12 bytes each, and only this
    // first directory is searched.
    if (directory > quint32(tiff.size()) - 2)
        return 1;
    const quint16 entries = read16(directory);
    for (quint32 i = 0; i < entries; ++i) {
        const quint64 entry = quint64(directory) + 2 + quint64(i) * 12;
        if (entry + 12 > quint64(tiff.size()))
            return 1;
        if (read16(qsizetype(entry)) != kOrientationTag)
            continue;
        // The tag counts only as a single short value, read at the entry's offset 8. Values
        // outside 1 to 8 give 1.
        if (read16(qsizetype(entry + 2)) != kShortType || read32(qsizetype(entry + 4)) != 1)
            return 1;
        const int orientation = read16(qsizetype(entry + 8));
        return orientation >= 1 && orientation <= 8 ? orientation : 1;
    }
    return 1;
}

bool OrientationSwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}

QSize UprightSize(const QSize& stored, int orientation) {
    return OrientationSwapsSides(orientation) ? stored.transposed() : stored;
}

QRect StoredRectOf(const QRect& upright, const QSize& stored, int orientation) {
    if (upright.isEmpty())
        return QRect();
    // Opposite corners are mapped and re-sorted, since a turn or mirror can swap them. With
    // orientation 3 and a stored size of 10 × 5, upright (0,0)–(3,1) maps to (9,4) and (6,3),
    // giving (6,3)–(9,4).
    const QPoint a = StoredPointOf(upright.left(), upright.top(), stored, orientation);
    const QPoint b = StoredPointOf(upright.right(), upright.bottom(), stored, orientation);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

} // namespace kelvara
