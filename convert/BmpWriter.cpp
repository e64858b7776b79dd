/*
 * Writes an 8-bit, 3-band vips image as an uncompressed 24-bit BMP with rows stored bottom-up.
 * WriteBmp checks the image and the file size, fills in the 54-byte header and writes it at offset
 * 0. It then has vips_sink_disc compute the image in strips, handing each strip to WriteStrip.
 * WriteStrip turns every row into blue-green-red order in one reused padded buffer and writes it
 * at that row's place in the file. BmpSink carries the descriptor, the row geometry, the buffer
 * and the errno of a failed write between the two.
 */
#include "convert/BmpWriter.h"

#include "convert/DescriptorWrites.h"

#include "convert/VipsErrorText.h"

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace kelvara {

namespace {

// 96 pixels per inch, what the desktop's own writer records.
constexpr quint32 kPixelsPerMetre = 3780;

// State shared between WriteBmp and every WriteStrip call; `row` is one padded file row, reused
// for each image row.
struct BmpSink {
    int descriptor = -1;
    qint64 rowBytes = 0; // padded
    int height = 0;
    QByteArray row;
    int writeErrno = 0;
};

int WriteStrip(VipsRegion* region, VipsRect* area, void* userData) {
    auto* sink = static_cast<BmpSink*>(userData);
    for (int y = area->top; y < area->top + area->height; ++y) {
        const auto* source =
            reinterpret_cast<const quint8*>(VIPS_REGION_ADDR(region, area->left, y));
        auto* target = reinterpret_cast<quint8*>(sink->row.data());
        for (int x = 0; x < area->width; ++x) {
            // vips holds red, green, blue; a 24-bit BMP stores each pixel as blue, green, red.
            target[3 * x + 0] = source[3 * x + 2];
            target[3 * x + 1] = source[3 * x + 1];
            target[3 * x + 2] = source[3 * x + 0];
        }
        // Bottom-up order: with height 3, image row 0 lands at 54 + 2 × rowBytes, the last row in
        // the file.
        const qint64 offset = kBmpHeaderBytes + sink->rowBytes * (sink->height - 1 - y);
        if (!WriteAllAt(sink->descriptor, sink->row.constData(), size_t(sink->rowBytes), offset,
                        &sink->writeErrno)) {
            // Returning -1 makes vips_sink_disc stop and fail; the errno text goes into vips'
            // error buffer for the caller to report.
            vips_error("bmpsave", "%s", std::strerror(sink->writeErrno));
            return -1;
        }
    }
    return 0;
}

template <typename T> void PutLittleEndian(QByteArray& bytes, int offset, T value) {
    qToLittleEndian(value, bytes.data() + offset);
}

} // namespace

bool WriteBmp(const vips::VImage& canvas, int descriptor, QString* error) {
    if (canvas.bands() != 3 || canvas.format() != VIPS_FORMAT_UCHAR) {
        *error = QStringLiteral("a BMP canvas must be 8-bit RGB");
        return false;
    }
    const qint64 width = canvas.width();
    const qint64 height = canvas.height();
    // Rounds three bytes per pixel up to a multiple of four: width 5 gives 15 + 3 = 18, masked to
    // 16.
    const qint64 rowBytes = (width * 3 + 3) & ~qint64(3);
    const qint64 fileBytes = kBmpHeaderBytes + rowBytes * height;
    // The header's size fields are 32-bit, so the whole file must fit in a signed 32-bit length.
    if (fileBytes > qint64(0x7FFFFFFF)) {
        *error = QStringLiteral("a BMP file cannot hold %1 × %2 pixels").arg(width).arg(height);
        return false;
    }

    QByteArray header(kBmpHeaderBytes, '\0');
    header[0] = 'B';
    header[1] = 'M';
    PutLittleEndian<quint32>(header, 2, quint32(fileBytes));
    PutLittleEndian<quint32>(header, 10, quint32(kBmpHeaderBytes));
    PutLittleEndian<quint32>(header, 14, 40);
    PutLittleEndian<qint32>(header, 18, qint32(width));
    // The width and height take the signed fields at 18 and 22.
    PutLittleEndian<qint32>(header, 22, qint32(height)); // positive: rows stored bottom-up
    PutLittleEndian<quint16>(header, 26, 1);             // planes
    PutLittleEndian<quint16>(header, 28, 24);            // bits per pixel
    PutLittleEndian<quint32>(header, 30, 0);             // BI_RGB, no compression
    PutLittleEndian<quint32>(header, 34, quint32(rowBytes * height));
    PutLittleEndian<quint32>(header, 38, kPixelsPerMetre);
    PutLittleEndian<quint32>(header, 42, kPixelsPerMetre);

    int errorNumber = 0;
    if (!WriteAllAt(descriptor, header.constData(), size_t(header.size()), 0, &errorNumber)) {
        *error = QString::fromLocal8Bit(std::strerror(errorNumber));
        return false;
    }

    BmpSink sink;
    sink.descriptor = descriptor;
    sink.rowBytes = rowBytes;
    sink.height = int(height);
    // WriteStrip only ever sets the first 3 × width bytes, so the zeros after them are written as
    // every row's padding.
    sink.row = QByteArray(qsizetype(rowBytes), '\0'); // padding bytes stay zero
    // The header must already be in place, since each strip is written at an offset past it.
    if (vips_sink_disc(canvas.get_image(), WriteStrip, &sink) != 0) {
        *error = TakeVipsErrorMessage();
        return false;
    }
    return true;
}

} // namespace kelvara
