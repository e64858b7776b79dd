/*
 * Builds BMP file bytes for tests. MakeBmp writes a 14-byte file header, an info header of the
 * requested size, the masks and colour table, an optional zero gap, and then the pixel bytes
 * exactly as given. PackBmpRows produces those pixel bytes from per-pixel values, with row padding
 * and bottom-first order. Put16 and Put32 store little-endian values at byte offsets in buffers
 * that are already long enough. A test usually packs rows, puts the result in fields.pixels and
 * calls MakeBmp.
 */
#include "BmpFixtures.h"

#include <QtEndian>

namespace kelvara::testing {

namespace {

// Writes in place and never grows the array, so the caller must have sized it to hold at + 2 bytes
// (at + 4 for Put32).
void Put16(QByteArray& bytes, int at, quint16 value) {
    qToLittleEndian(value, bytes.data() + at);
}
void Put32(QByteArray& bytes, int at, quint32 value) {
    qToLittleEndian(value, bytes.data() + at);
}

} // namespace

QByteArray MakeBmp(const BmpFields& fields) {
    // Zero-filled, so every header field the code below does not set stays zero.
    QByteArray info(fields.infoSize, '\0');
    Put32(info, 0, quint32(fields.infoSize));
    // Only a 12-byte header gets 16-bit width and height. Sizes from 13 to 15 get just the size
    // field.
    if (fields.infoSize == 12) {
        Put16(info, 4, quint16(fields.width));
        Put16(info, 6, quint16(fields.height));
        Put16(info, 8, quint16(fields.planes));
        Put16(info, 10, quint16(fields.bitsPerPixel));
    } else if (fields.infoSize >= 16) {
        Put32(info, 4, quint32(fields.width));
        Put32(info, 8, quint32(fields.height));
        Put16(info, 12, quint16(fields.planes));
        Put16(info, 14, quint16(fields.bitsPerPixel));
        if (fields.infoSize >= 40) {
            Put32(info, 16, fields.compression);
            // The image size field is the length of the pixel bytes as given, even when a test
            // makes them shorter or longer than the rows need.
            Put32(info, 20, quint32(fields.pixels.size()));
            Put32(info, 32, fields.coloursUsed);
        }
    }
    QByteArray afterInfo;
    // For headers up to 40 bytes, the masks follow the header and count towards the natural
    // offset. Larger headers hold the masks from byte 40 onward, but only as many as fit: 52 bytes
    // hold three (40 to 51), and 56 bytes hold four.
    if (fields.infoSize <= 40) {
        for (quint32 mask : fields.masks) {
            QByteArray bytes(4, '\0');
            Put32(bytes, 0, mask);
            afterInfo += bytes;
        }
    } else {
        for (size_t i = 0; i < fields.masks.size() && 40 + 4 * int(i) + 4 <= fields.infoSize; ++i)
            Put32(info, 40 + 4 * int(i), fields.masks[i]);
    }
    // Entries are stored as blue, green, red, with a fourth zero byte except after a 12-byte
    // header.
    for (QRgb colour : fields.palette) {
        afterInfo += char(qBlue(colour));
        afterInfo += char(qGreen(colour));
        afterInfo += char(qRed(colour));
        if (fields.infoSize != 12)
            afterInfo += '\0';
    }
    // For example, a 40-byte header, no masks and a two-colour palette give 14 + 40 + 8 = 62.
    const quint32 naturalOffset = quint32(14 + info.size() + afterInfo.size());
    // A nonzero pixelOffset wins. A larger value is bridged with zeros. A smaller one removes
    // nothing, so the header then points back into the header or the colour table.
    const quint32 offset = fields.pixelOffset ? fields.pixelOffset : naturalOffset;
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    file += info + afterInfo;
    if (offset > naturalOffset)
        file += QByteArray(int(offset - naturalOffset), '\0');
    file += fields.pixels;
    // The size and offset are written last, once the file has its full length including the pixel
    // bytes.
    Put32(file, 2, quint32(file.size()));
    Put32(file, 10, offset);
    return file;
}

QByteArray PackBmpRows(const std::vector<std::vector<quint32>>& rowsTopFirst, int bitsPerPixel,
                       bool topDown) {
    QByteArray data;
    const int count = int(rowsTopFirst.size());
    for (int stored = 0; stored < count; ++stored) {
        // Row 0 of the input is the top row, so without topDown the last input row is stored
        // first.
        const std::vector<quint32>& row =
            rowsTopFirst[size_t(topDown ? stored : count - 1 - stored)];
        QByteArray bytes;
        if (bitsPerPixel < 8) {
            // Pixels narrower than a byte are packed from the most significant bit. At 4 bits, x =
            // 0 shifts by 4 into the high nibble and x = 1 shifts by 0 into the low nibble. Three
            // 1-bit pixels take one byte.
            bytes.fill('\0', int((row.size() * size_t(bitsPerPixel) + 7) / 8));
            for (size_t x = 0; x < row.size(); ++x) {
                const size_t bit = x * size_t(bitsPerPixel);
                bytes[int(bit / 8)] =
                    char(uchar(bytes[int(bit / 8)]) | (row[x] << (8 - bitsPerPixel - bit % 8)));
            }
        } else {
            // Each value is written low byte first, one byte per 8 bits. Bytes past the fourth are
            // zero, since a quint32 holds only four.
            for (quint32 value : row)
                for (int i = 0; i < bitsPerPixel / 8; ++i)
                    bytes += char(i < 4 ? (value >> (8 * i)) & 0xFF : 0);
        }
        // Each stored row is padded to a multiple of four bytes: three 24-bit pixels take 9 bytes
        // and become 12.
        while (bytes.size() % 4 != 0)
            bytes += '\0';
        data += bytes;
    }
    return data;
}

} // namespace kelvara::testing
