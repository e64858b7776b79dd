/*
 * Reads BMP pictures from a QIODevice in two steps that must come in order: ReadBmpHeader parses
 * the file and information headers into a BmpLayout (size, row order, bits per pixel, channel
 * masks, palette, coding), or refuses the file with a message. DecodeBmpArea then takes that same
 * layout and decodes a rectangle of it into a zeroed buffer, using DecodeRows for uncompressed
 * rows or DecodeRunLengths for RLE4/RLE8 data. The result is wrapped in a vips image that frees
 * the buffer when it closes. Every read goes through ReadAt, which seeks first, so no step relies
 * on the device's current position.
 */
#include "convert/BmpReader.h"

#include "convert/PictureLimits.h"
#include "convert/VipsErrorText.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <limits>

namespace kelvara {

namespace {

// The pixel offset is read from byte 10 and the information header size from byte 14, right after
// these 14 bytes.
constexpr qint64 kFileHeaderBytes = 14;
// The largest information header (124 bytes) and four masks after it.
constexpr qint64 kLargestHeadBytes = kFileHeaderBytes + 124 + 16;
// The ByteStream refill size; EstimateBmpDecodeBytes allows for two of these on top of the pixels.
constexpr qint64 kReadChunkBytes = 64 * 1024;

// Values of the compression field. OS/2 2.x files give 3 and 4 other meanings.
enum : quint32 {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kJpeg = 4,
    kPng = 5,
    kAlphaBitFields = 6,
    kCmyk = 11,
    kCmykRle8 = 12,
    kCmykRle4 = 13,
};
// These are checked before the switch, and only for OS/2 headers (16 or 64 bytes); otherwise the
// switch would read 3 as bit fields and 4 as JPEG.
constexpr quint32 kOs2Huffman = 3;
constexpr quint32 kOs2Rle24 = 4;

QString Damaged(const QString& what) {
    return QStringLiteral("damaged BMP file: ") + what;
}

QString ReadErrorText(const QIODevice& file) {
    return QStringLiteral("the BMP file could not be read: %1").arg(file.errorString());
}

// Only the message is set; the success path in ReadBmpHeader sets ok itself.
BmpHeaderResult RefusedHeader(const QString& message) {
    BmpHeaderResult header;
    header.message = message;
    return header;
}

BmpArea FailedArea(const QString& message) {
    BmpArea area;
    area.message = message;
    return area;
}

// Little-endian reads at byte `at`; the caller must already have checked that `bytes` holds that
// many bytes past `at`.
quint16 U16(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}
quint32 U32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
qint32 I32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<qint32>(bytes.constData() + at);
}

enum class ReadOutcome { Complete, EndOfFile, Failed };

// Reads up to `count` bytes at `offset`; `got` says how many arrived.
ReadOutcome ReadAt(QIODevice& file, qint64 offset, char* into, qint64 count, qint64& got) {
    got = 0;
    if (offset >= file.size())
        return ReadOutcome::EndOfFile; // some devices refuse to seek there
    if (!file.seek(offset))
        return ReadOutcome::Failed;
    // A read may return fewer bytes than asked, so this loops; a zero-byte read counts as the end,
    // and then `got` says how much of the request arrived.
    while (got < count) {
        const qint64 n = file.read(into + got, count - got);
        if (n < 0)
            return ReadOutcome::Failed;
        if (n == 0)
            return ReadOutcome::EndOfFile;
        got += n;
    }
    return ReadOutcome::Complete;
}

// A zero mask is an absent channel. It is caught here, which also avoids shifting by
// countr_zero(0) = 32. A single run turns into all ones after the shift, e.g. 0x03E0 >> 5 = 0x1F
// and 0x1F & 0x20 = 0, while 0x0500 >> 8 = 5 and 5 & 6 = 4, so it is refused.
bool IsContiguous(quint32 mask) {
    if (mask == 0)
        return true;
    const quint32 shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

// An empty string means the masks are acceptable. At 32 bits the width test is skipped, since
// shifting a 32-bit value by 32 is undefined. Example: a 16-bit file with mask 0x10000 gives
// 0x10000 >> 16 = 1 and is refused.
QString CheckMasks(const std::array<quint32, 4>& masks, int bitsPerPixel) {
    quint32 seen = 0;
    for (quint32 mask : masks) {
        if (bitsPerPixel < 32 && (mask >> bitsPerPixel) != 0)
            return Damaged(QStringLiteral("its bit-field masks go beyond its %1-bit pixels")
                               .arg(bitsPerPixel));
        if (!IsContiguous(mask))
            return Damaged(QStringLiteral("a bit-field mask of it is not one run of bits"));
        if ((seen & mask) != 0)
            return Damaged(QStringLiteral("its bit-field masks overlap"));
        seen |= mask;
    }
    return QString();
}

// 12 is the core header (16-bit sizes), and 16 and 64 are taken as OS/2; every other size is
// refused before any field past byte 18 is read.
bool IsKnownInfoSize(quint32 size) {
    switch (size) {
    case 12:
    case 16:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        return true;
    default:
        return false;
    }
}

// One bit field of a pixel widened to 8 bits: a field of n < 8 bits repeats
// its bits from the top down, so full scale stays full scale (5 bits:
// (v << 3) | (v >> 2)); a wider field keeps its top 8 bits.
class ChannelField {
public:
    // A zero mask leaves m_mask at 0, so operator() yields 0 for that channel.
    explicit ChannelField(quint32 mask) {
        if (mask == 0)
            return;
        m_shift = std::countr_zero(mask);
        m_mask = mask;
        const int width = std::popcount(mask);
        m_drop = std::max(0, width - 8);
        const int kept = std::min(width, 8);
        // The table holds one entry per value of the kept bits. For 5 bits and value 31: 31 << 3 =
        // 248, then 248 | (248 >> 5) = 255. For value 16 it gives 128 | 4 = 132. A one-bit field
        // fills all eight bits, so 1 becomes 255.
        for (int value = 0; value < (1 << kept); ++value) {
            int widened = 0;
            for (int filled = 0; filled < 8; filled += kept)
                widened |= (value << (8 - kept)) >> filled;
            m_table[size_t(value)] = uchar(widened);
        }
    }
    uchar operator()(quint32 pixel) const {
        if (m_mask == 0)
            return 0;
        // Example with green mask 0x03E0: (pixel & 0x03E0) >> 5 gives the 5-bit value, m_drop is
        // 0, and the table widens it.
        return m_table[size_t(((pixel & m_mask) >> m_shift) >> m_drop)];
    }

private:
    quint32 m_mask = 0;
    int m_shift = 0;
    int m_drop = 0;
    std::array<uchar, 256> m_table{};
};

// The output buffer: `area` of the picture, `bands` bytes a pixel, zeroed
// (transparent) until a pixel is written.
struct AreaPixels {
    QRect area;
    int bands = 3;
    uchar* data = nullptr;

    // Byte address of a picture pixel in the area buffer, whose rows are area.width() * bands
    // bytes long; the point must lie inside `area`.
    uchar* At(int pictureX, int pictureY) const {
        return data + (size_t(pictureY - area.top()) * size_t(area.width()) +
                       size_t(pictureX - area.left())) *
                          size_t(bands);
    }
    // Sets alpha to 255 only for pixels that get written, so pixels never drawn keep the zero
    // alpha of the zeroed buffer.
    void Put(uchar* at, const uchar* rgb) const {
        at[0] = rgb[0];
        at[1] = rgb[1];
        at[2] = rgb[2];
        if (bands == 4)
            at[3] = 255;
    }
};

// ReadBmpHeader refuses a file whose colour table has no entries, so entry 0 exists for the
// layouts it produces.
const uchar* PaletteColour(const BmpLayout& layout, unsigned index) {
    // An index beyond the table takes its first entry, as other readers do.
    return layout.palette[index < layout.palette.size() ? index : 0].data();
}

// Stored rows are padded to four bytes. Example: 3 pixels at 24 bits give (72 + 31) / 32 * 4 = 12
// bytes per row.
QString DecodeRows(QIODevice& file, const BmpLayout& layout, const AreaPixels& out) {
    const qint64 bpp = layout.bitsPerPixel;
    const qint64 rowBytes = (qint64(layout.width) * bpp + 31) / 32 * 4;
    const qint64 dataBytes = file.size() - layout.pixelOffset;
    // Checks that every row fits in the file before anything is read. Dividing by the height,
    // instead of multiplying, keeps rowBytes * height from overflowing; the header guarantees
    // height > 0.
    if (dataBytes < 0 || rowBytes > dataBytes / layout.height)
        return Damaged(QStringLiteral("it ends before its pixel rows do"));

    const ChannelField red(layout.masks[0]);
    const ChannelField green(layout.masks[1]);
    const ChannelField blue(layout.masks[2]);
    const ChannelField alpha(layout.masks[3]);
    // The fast path for the default 24/32-bit layout, where each pixel's bytes are stored as blue,
    // green, red.
    const bool plainBgr = bpp >= 24 && layout.masks[0] == 0xFF0000 && layout.masks[1] == 0xFF00 &&
                          layout.masks[2] == 0xFF && layout.masks[3] == 0;

    // A row is read in spans of whole bytes, so a very wide picture needs no
    // buffer of its full width.
    constexpr int kSpanPixels = 8 * 1024;
    // One spare byte is kept because a span may start in the middle of a byte. Example: 8192
    // one-bit pixels starting at bit 3 cover 8195 bits, which is 1025 bytes.
    std::vector<uchar> span(size_t(kSpanPixels * bpp / 8 + 1));
    const QRect& area = out.area;
    // Stored rows are visited in file order, so the reads move forwards.
    for (int stored = 0; stored < area.height(); ++stored) {
        // Bottom-up files store the picture's last row first, so in that case y walks up from
        // area.bottom(). The file row is height - 1 - y, so with height 10 and y = 9 it is file
        // row 0.
        const int y = layout.topDown ? area.top() + stored : area.bottom() - stored;
        const qint64 rowStart =
            layout.pixelOffset + qint64(layout.topDown ? y : layout.height - 1 - y) * rowBytes;
        for (qint64 left = area.left(); left <= area.right(); left += kSpanPixels) {
            const qint64 pixels = std::min<qint64>(kSpanPixels, area.right() + 1 - left);
            // firstByte rounds down and endByte rounds up, so a span holds every byte its pixels
            // touch.
            const qint64 firstByte = left * bpp / 8;
            const qint64 endByte = ((left + pixels) * bpp + 7) / 8;
            qint64 got = 0;
            const ReadOutcome outcome =
                ReadAt(file, rowStart + firstByte, reinterpret_cast<char*>(span.data()),
                       endByte - firstByte, got);
            if (outcome == ReadOutcome::Failed)
                return ReadErrorText(file);
            if (outcome == ReadOutcome::EndOfFile)
                return Damaged(QStringLiteral("it ends before its pixel rows do"));

            uchar* target = out.At(int(left), y);
            const uchar* source = span.data();
            if (bpp <= 8) {
                // The bit offset of the first pixel in its byte. Pixels are packed from the most
                // significant bits down, so at 4 bits with left = 3 the offset is 12 % 8 = 4,
                // which is the low nibble.
                qint64 bit = left * bpp % 8;
                const unsigned indexMask = (1u << bpp) - 1;
                for (qint64 x = 0; x < pixels; ++x, target += out.bands) {
                    const unsigned index = (unsigned(*source) >> (8 - bpp - bit)) & indexMask;
                    out.Put(target, PaletteColour(layout, index));
                    bit += bpp;
                    // bpp is 1, 2, 4 or 8 here, which all divide 8, so bit lands exactly on 8
                    // before moving to the next byte.
                    if (bit == 8) {
                        bit = 0;
                        ++source;
                    }
                }
                continue;
            }
            const qint64 pixelBytes = bpp / 8;
            for (qint64 x = 0; x < pixels; ++x, target += out.bands, source += pixelBytes) {
                if (plainBgr) {
                    const uchar rgb[3] = {source[2], source[1], source[0]};
                    out.Put(target, rgb);
                    continue;
                }
                // Assembles the 2-, 3- or 4-byte pixel as a little-endian integer for the masks to
                // pick from.
                quint32 pixel = 0;
                for (qint64 i = 0; i < pixelBytes; ++i)
                    pixel |= quint32(source[i]) << (8 * i);
                target[0] = red(pixel);
                target[1] = green(pixel);
                target[2] = blue(pixel);
                if (out.bands == 4)
                    target[3] = alpha(pixel);
            }
        }
    }
    return QString();
}

// Bytes of the run-length data, read in chunks from the pixel offset on.
class ByteStream {
public:
    // Hands out the run-length bytes one at a time from kReadChunkBytes chunks. consumed() counts
    // the bytes handed out, and DecodeRunLengths uses it to cap the stream's length.
    ByteStream(QIODevice& file, qint64 start) : m_file(file), m_position(start) {}

    // False at the end of the file or on a read error (see failed()).
    bool Next(uchar& byte) {
        if (m_next == m_filled && !Refill())
            return false;
        byte = m_buffer[size_t(m_next++)];
        ++m_consumed;
        return true;
    }
    bool failed() const { return m_failed; }
    qint64 consumed() const { return m_consumed; }

private:
    // Once a read has failed, every later call returns false at once. A short last chunk is still
    // handed out; only a read of zero bytes ends the stream.
    bool Refill() {
        if (m_failed)
            return false;
        m_buffer.resize(size_t(kReadChunkBytes));
        qint64 got = 0;
        const ReadOutcome outcome = ReadAt(
            m_file, m_position, reinterpret_cast<char*>(m_buffer.data()), kReadChunkBytes, got);
        m_failed = outcome == ReadOutcome::Failed;
        if (m_failed)
            return false;
        m_position += got;
        m_next = 0;
        m_filled = got;
        return got > 0;
    }

    QIODevice& m_file;
    qint64 m_position;
    std::vector<uchar> m_buffer;
    qint64 m_next = 0;
    qint64 m_filled = 0;
    qint64 m_consumed = 0;
    bool m_failed = false;
};

// Decodes the RLE4/RLE8 stream as pairs of bytes: a nonzero count with a colour, or a zero escape
// followed by end of line, end of picture, a move, or absolute indexes. Pixels that no code
// reaches stay transparent.
QString DecodeRunLengths(QIODevice& file, const BmpLayout& layout, const AreaPixels& out) {
    const bool rle4 = layout.coding == BmpLayout::Coding::Rle4;
    const qint64 width = layout.width;
    const qint64 height = layout.height;
    // ImageMagick encodes each row with its padding to four bytes, so its
    // runs may reach into the padding; those pixels are dropped. A run
    // beyond the padding is damage.
    const qint64 paddedWidth = (width * layout.bitsPerPixel + 31) / 32 * 32 / layout.bitsPerPixel;
    // Every pixel (padding included) as a run of its own plus an end-of-line
    // code per row is the longest stream an encoder writes; a longer one
    // (endless moves by 0, a huge file of zero codes) is refused instead of
    // read to its end.
    const qint64 longestStream = paddedWidth > (qint64(1) << 60) / height
                                     ? std::numeric_limits<qint64>::max()
                                     : 2 * paddedWidth * height + 2 * height + 4;
    const QString pastRow =
        Damaged(QStringLiteral("the run-length data goes past the end of a row"));
    const QString pastPicture =
        Damaged(QStringLiteral("the run-length data goes past the end of the picture"));

    ByteStream stream(file, layout.pixelOffset);
    qint64 x = 0;
    qint64 storedRow = 0; // 0 is the first row in the file
    const QRect& area = out.area;

    // Draws `count` pixels from x on; pixel i has colour index indexAt(i).
    auto draw = [&](qint64 count, auto indexAt) {
        // Runs on rows outside the area are still counted in x, so later codes on those rows stay
        // in place.
        const qint64 y = layout.topDown ? storedRow : height - 1 - storedRow;
        if (y >= area.top() && y <= area.bottom()) {
            // The area lies inside the picture: padding pixels are dropped.
            const qint64 from = std::max<qint64>(x, area.left());
            const qint64 to = std::min<qint64>(x + count, qint64(area.right()) + 1);
            for (qint64 column = from; column < to; ++column)
                out.Put(out.At(int(column), int(y)), PaletteColour(layout, indexAt(column - x)));
        }
        x += count;
    };
    // Also true once the last stored row is filled, which lets a file that stops without its
    // end-of-picture code pass.
    auto finished = [&] { return storedRow >= height || (storedRow == height - 1 && x >= width); };

    for (;;) {
        if (stream.consumed() > longestStream)
            return Damaged(QStringLiteral("its run-length data is longer than any picture of "
                                          "its size needs"));
        uchar first = 0;
        uchar second = 0;
        if (!stream.Next(first) || !stream.Next(second)) {
            if (stream.failed())
                return ReadErrorText(file);
            // Files that stop right after their last pixel, without the
            // end-of-picture code, lose nothing.
            return finished() ? QString()
                              : Damaged(QStringLiteral(
                                    "the run-length data ends before the picture does"));
        }
        // Example: the RLE4 pair 3, 0x3A draws the indexes 3, 10, 3.
        if (first > 0) { // a run of one index (RLE4: two alternating ones)
            if (storedRow >= height)
                return pastPicture;
            // Runs are measured against the padded width, so they may reach into the padding but
            // not beyond it.
            if (x + first > paddedWidth)
                return pastRow;
            if (rle4)
                draw(first,
                     [second](qint64 i) { return (i % 2 == 0) ? second >> 4 : second & 15; });
            else
                draw(first, [second](qint64) { return unsigned(second); });
            continue;
        }
        if (second == 0) { // end of line
            if (storedRow >= height)
                return pastPicture;
            x = 0;
            ++storedRow;
            continue;
        }
        if (second == 1) // end of picture: what was not drawn stays transparent
            return QString();
        // "Up" advances in stored-row order. x may land exactly on the width, and storedRow may
        // land on the height only at x = 0.
        if (second == 2) { // move right and up by two unsigned bytes
            uchar right = 0;
            uchar up = 0;
            if (!stream.Next(right) || !stream.Next(up))
                return stream.failed()
                           ? ReadErrorText(file)
                           : Damaged(QStringLiteral("the run-length data ends before the picture "
                                                    "does"));
            x += right;
            storedRow += up;
            if (x > width)
                return pastRow;
            if (storedRow > height || (storedRow == height && x > 0))
                return pastPicture;
            continue;
        }
        // Absolute mode: `second` indexes follow, padded to an even byte count.
        const qint64 count = second;
        if (storedRow >= height)
            return pastPicture;
        if (x + count > paddedWidth)
            return pastRow;
        const qint64 bytes = rle4 ? (count + 1) / 2 : count;
        std::array<uchar, 256> indexes{};
        // The data is padded to an even byte count. Example: RLE8 with 3 indexes reads 4 bytes,
        // and RLE4 with 5 indexes reads 3 bytes plus 1 byte of padding.
        for (qint64 i = 0; i < bytes + bytes % 2; ++i) {
            uchar byte = 0;
            if (!stream.Next(byte))
                return stream.failed()
                           ? ReadErrorText(file)
                           : Damaged(QStringLiteral("the run-length data ends before the picture "
                                                    "does"));
            if (i < bytes)
                indexes[size_t(i)] = byte;
        }
        if (rle4)
            draw(count, [&indexes](qint64 i) {
                const uchar byte = indexes[size_t(i / 2)];
                return unsigned(i % 2 == 0 ? byte >> 4 : byte & 15);
            });
        else
            draw(count, [&indexes](qint64 i) { return unsigned(indexes[size_t(i)]); });
    }
}

// The postclose handler connected in DecodeBmpArea; it frees the pixel buffer once the vips image
// closes.
void FreePixels(VipsImage*, gpointer pixels) {
    g_free(pixels);
}

} // namespace

BmpHeaderResult ReadBmpHeader(QIODevice& file) {
    QByteArray head(kLargestHeadBytes, '\0');
    qint64 got = 0;
    // A short file is not an error here: head is cut to what arrived, and the size checks below
    // decide.
    if (ReadAt(file, 0, head.data(), head.size(), got) == ReadOutcome::Failed)
        return RefusedHeader(ReadErrorText(file));
    head.truncate(got);
    // 18 bytes are needed at least, to reach the information header size.
    if (head.size() < kFileHeaderBytes + 4 || !head.startsWith("BM"))
        return RefusedHeader(Damaged(QStringLiteral("its header is cut short")));

    BmpLayout layout;
    layout.pixelOffset = U32(head, 10);
    const quint32 infoSize = U32(head, 14);
    if (!IsKnownInfoSize(infoSize))
        return RefusedHeader(
            QStringLiteral("unknown kind of BMP file (an information header of %1 bytes)")
                .arg(infoSize));
    // The whole information header must have arrived, so every fixed offset read below lies inside
    // head.
    if (head.size() < kFileHeaderBytes + qint64(infoSize))
        return RefusedHeader(Damaged(QStringLiteral("its header is cut short")));

    // The 12-byte core header has unsigned 16-bit width and height at 18 and 20; the other headers
    // have signed 32-bit ones at 18 and 22.
    const bool core = infoSize == 12;
    const bool os2 = infoSize == 16 || infoSize == 64;
    qint64 width = 0;
    qint64 height = 0;
    int planes = 0;
    quint32 compression = kRgb;
    quint32 coloursUsed = 0;
    if (core) {
        width = U16(head, 18);
        height = U16(head, 20);
        planes = U16(head, 22);
        layout.bitsPerPixel = U16(head, 24);
    } else {
        width = I32(head, 18);
        height = I32(head, 22);
        planes = U16(head, 26);
        layout.bitsPerPixel = U16(head, 28);
        if (infoSize >= 40) {
            compression = U32(head, 30);
            coloursUsed = U32(head, 46);
        }
    }
    // A negative height means the rows are stored from top to bottom. It is taken as qint64, so
    // qAbs is defined even for the lowest 32-bit value.
    layout.topDown = height < 0;
    height = qAbs(height);
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
        return RefusedHeader(Damaged(QStringLiteral("its header gives no picture size")));
    layout.width = int(width);
    layout.height = int(height);
    if (planes != 1)
        return RefusedHeader(
            Damaged(QStringLiteral("it says it has %1 colour planes where a BMP picture has one")
                        .arg(planes)));

    const int bpp = layout.bitsPerPixel;
    bool explicitMasks = false;
    if (os2 && compression == kOs2Huffman)
        return RefusedHeader(
            QStringLiteral("OS/2 BMP files with Huffman compression are not read"));
    if (os2 && compression == kOs2Rle24)
        return RefusedHeader(
            QStringLiteral("OS/2 BMP files with 24-bit run-length compression are not read"));
    switch (compression) {
    case kRgb:
        break;
    case kRle8:
    case kRle4:
        layout.coding = compression == kRle8 ? BmpLayout::Coding::Rle8 : BmpLayout::Coding::Rle4;
        if (bpp != (compression == kRle8 ? 8 : 4))
            return RefusedHeader(Damaged(
                QStringLiteral("its run-length compression does not go with %1 bits per pixel")
                    .arg(bpp)));
        break;
    case kBitFields:
    case kAlphaBitFields:
        explicitMasks = true;
        if (bpp != 16 && bpp != 24 && bpp != 32)
            return RefusedHeader(Damaged(
                QStringLiteral("its bit-field masks do not go with %1 bits per pixel").arg(bpp)));
        break;
    case kJpeg:
        return RefusedHeader(QStringLiteral("BMP files holding a JPEG picture are not read"));
    case kPng:
        return RefusedHeader(QStringLiteral("BMP files holding a PNG picture are not read"));
    case kCmyk:
    case kCmykRle8:
    case kCmykRle4:
        return RefusedHeader(QStringLiteral("CMYK BMP files are not read"));
    default:
        return RefusedHeader(
            Damaged(QStringLiteral("unknown compression method %1").arg(compression)));
    }
    // Reached only through the kRgb case, since the compressed codings have already checked their
    // bit depths.
    if (bpp == 64)
        return RefusedHeader(QStringLiteral("BMP files with 64 bits per pixel are not read"));
    if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return RefusedHeader(Damaged(QStringLiteral("it gives %1 bits per pixel").arg(bpp)));

    qint64 tableStart = kFileHeaderBytes + infoSize;
    if (bpp >= 16) {
        if (!explicitMasks) {
            // Without explicit masks, 16-bit pixels use 5-5-5 fields and 24/32-bit pixels use 8
            // bits per channel, with no alpha.
            layout.masks = bpp == 16 ? std::array<quint32, 4>{0x7C00, 0x03E0, 0x001F, 0}
                                     : std::array<quint32, 4>{0xFF0000, 0xFF00, 0xFF, 0};
        } else {
            // A 40-byte header is followed by its masks; later headers hold
            // them (the alpha mask from 56 bytes on).
            const int count =
                infoSize > 40 ? (infoSize >= 56 ? 4 : 3) : (compression == kAlphaBitFields ? 4 : 3);
            if (head.size() < kFileHeaderBytes + 40 + 4 * count)
                return RefusedHeader(Damaged(QStringLiteral("its bit-field masks are cut short")));
            for (int i = 0; i < count; ++i)
                layout.masks[size_t(i)] = U32(head, int(kFileHeaderBytes) + 40 + 4 * i);
            // Only masks that follow a 40-byte header sit between the header and the colour table,
            // so only they move tableStart.
            if (infoSize == 40)
                tableStart += 4 * count;
        }
        const QString maskProblem = CheckMasks(layout.masks, bpp);
        if (!maskProblem.isEmpty())
            return RefusedHeader(maskProblem);
    }
    // The pixels may not start before the end of the header and any masks after it.
    if (layout.pixelOffset < tableStart)
        return RefusedHeader(Damaged(QStringLiteral("its pixel data starts inside its header")));

    if (bpp <= 8) {
        const qint64 entryBytes = core ? 3 : 4;
        const quint32 maxEntries = 1u << bpp;
        // coloursUsed of 0, or more than 2^bpp, means a full table, and the table is also capped
        // by the bytes before the pixels. Example: 8 bits, a 40-byte header and pixelOffset 1078
        // give min(256, (1078 - 54) / 4) = 256 entries.
        const qint64 entries =
            std::min((coloursUsed == 0 || coloursUsed > maxEntries) ? maxEntries : coloursUsed,
                     quint32((layout.pixelOffset - tableStart) / entryBytes));
        if (entries == 0)
            return RefusedHeader(Damaged(QStringLiteral("it has no colour table")));
        QByteArray table(entries * entryBytes, '\0');
        const ReadOutcome outcome = ReadAt(file, tableStart, table.data(), table.size(), got);
        if (outcome == ReadOutcome::Failed)
            return RefusedHeader(ReadErrorText(file));
        if (outcome == ReadOutcome::EndOfFile)
            return RefusedHeader(Damaged(QStringLiteral("its colour table is cut short")));
        layout.palette.resize(size_t(entries));
        for (qint64 i = 0; i < entries; ++i) {
            const uchar* entry = reinterpret_cast<const uchar*>(table.constData()) + i * entryBytes;
            // Entries are stored as blue, green, red; this reverses them to RGB.
            layout.palette[size_t(i)] = {entry[2], entry[1], entry[0]};
        }
    }

    BmpHeaderResult header;
    header.layout = std::move(layout);
    header.ok = true;
    return header;
}

// `wanted` is clipped to the picture. An empty result, whether from an empty or an outside
// `wanted`, decodes the whole picture.
BmpArea DecodeBmpArea(QIODevice& file, const BmpLayout& layout, const QRect& wanted) {
    const QRect picture(0, 0, layout.width, layout.height);
    QRect area = wanted.intersected(picture);
    if (area.isEmpty())
        area = picture;
    const int bands = layout.bands();
    // The pixel limit is checked before allocating, so an oversized area fails without touching
    // memory.
    if (qint64(area.width()) * area.height() > kMaxPicturePixels)
        return FailedArea(QStringLiteral("a BMP area of %1 × %2 pixels is too large; the limit "
                                         "is %3 megapixels")
                              .arg(area.width())
                              .arg(area.height())
                              .arg(kMaxPicturePixels / 1000000));

    const size_t bytes = size_t(area.width()) * size_t(area.height()) * size_t(bands);
    // The buffer is zeroed, so pixels that no run-length code draws come out as zeros.
    AreaPixels out{area, bands, static_cast<uchar*>(g_try_malloc0(bytes))};
    if (!out.data)
        return FailedArea(QStringLiteral("not enough memory for this picture"));

    const QString problem = layout.coding == BmpLayout::Coding::Rows
                                ? DecodeRows(file, layout, out)
                                : DecodeRunLengths(file, layout, out);
    // Until the postclose handler is connected, each failure path must free the buffer here.
    if (!problem.isEmpty()) {
        g_free(out.data);
        return FailedArea(problem);
    }
    // vips_image_new_from_memory uses the buffer in place, so the buffer must outlive the image;
    // the postclose handler takes care of that.
    VipsImage* image = vips_image_new_from_memory(out.data, bytes, area.width(), area.height(),
                                                  bands, VIPS_FORMAT_UCHAR);
    if (!image) {
        g_free(out.data);
        return FailedArea(TakeVipsErrorMessage());
    }
    g_signal_connect(image, "postclose", G_CALLBACK(FreePixels), out.data);
    image->Type = VIPS_INTERPRETATION_sRGB;
    BmpArea result;
    result.pixels = vips::VImage(image);
    // The area's top-left corner within the picture, since the image holds only that area.
    result.origin = area.topLeft();
    result.ok = true;
    return result;
}

// The decoded area's bytes plus two read chunks for the buffers used while reading.
qint64 EstimateBmpDecodeBytes(const QRect& area, int bands) {
    return qint64(area.width()) * area.height() * bands + 2 * kReadChunkBytes;
}

} // namespace kelvara
