#include "convert/MemoryEstimate.h"

#include "convert/BmpReader.h"
#include "convert/CanvasComposition.h"
#include "convert/JpegFrameScan.h"
#include "convert/MemoryBudget.h"
#include "convert/TiffReader.h"

#include <QFile>
#include <QSize>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvara {

namespace {

// Measured peaks (bench/memory_bench.sh, figures in bench/RESULTS.md), with a
// margin. A streaming job holds a little whatever its size, and strips of
// rows in flight between decoder and writer.
constexpr qint64 kBaselineBytes = 16 * kMebibyte;
constexpr qint64 kBytesPerWidthPixel = 1024;

// Rows above the part of the picture the canvas shows are decoded on the way
// down and kept by the library's sequential reader until the job ends (the
// JPEG region decoder and the BMP reader skip them instead).
constexpr double kSkippedRowFactor = 1.05;
// Decoders that hold the whole picture, per decoded byte: the picture, and
// for WebP the library's copy of it.
constexpr double kInterlacedPngFactor = 1.05;
constexpr double kWebpBytesPerPixel = 8.2;
constexpr double kGifScreenBytesPerPixel = 4.2;
// libjpeg keeps every coefficient of a progressive picture: 64 of 2 bytes a
// block.
constexpr double kJpegCoefficientBytesPerBlock = 64 * 2 * 1.05;
// A picture shrunk to fit and turned upright: its 8-bit RGBA pixels at the
// size it is drawn at.
constexpr qint64 kShrunkBytesPerPixel = 4;
// The GIF writer: the RGBA canvas, its previous-frame copy, the index
// canvas, and the encoder's own buffers (10.2 bytes a pixel measured).
constexpr double kGifWriterBytesPerPixel = 10.5;
// The WebP writer: libwebp encodes a whole picture at once, so the library
// gathers the canvas as RGBA, and the encoder holds its YUV copy, the
// coefficient tokens of every block and the compressed picture. The tokens
// grow with the detail: 4.8 bytes a pixel measured for a smooth picture,
// 7.4 for a grainy one, 18.2 for noise, which is what is counted.
constexpr double kWebpWriterBytesPerPixel = 18.5;
// A transparent canvas adds the alpha plane, which libwebp compresses
// losslessly with an encoder of its own (an ARGB copy, hash chains and
// backward references): 9 bytes a pixel more measured for transparent
// margins, 18.3 for an alpha of noise, which is what is counted. An opaque
// canvas carries no alpha plane.
constexpr double kWebpAlphaWriterBytesPerPixel = 18.5;

// What a JPEG's frame header or a PNG's IHDR says: the stored size and what
// decides how much of the picture a decoder must hold at once.
struct ScannedHeader {
    enum class Kind { Jpeg, Png };
    Kind kind = Kind::Jpeg;
    QSize size;
    // JPEG: progressive (or lossless) coding, the 8 x 8 blocks of all
    // components together as libjpeg lays them out, and the components.
    bool progressive = false;
    qint64 blocks = 0;
    int components = 0;
    // PNG: bits per sample, samples per pixel as stored (a palette index is
    // one), Adam7 interlacing.
    int bitDepth = 0;
    int channels = 0;
    bool palette = false;
    bool interlaced = false;
};

std::optional<QSize> ValidSize(quint32 width, quint32 height) {
    if (width == 0 || height == 0 || width > quint32(INT_MAX) || height > quint32(INT_MAX))
        return std::nullopt;
    return QSize(int(width), int(height));
}

std::optional<ScannedHeader> ScanPng(QFile& file) {
    const QByteArray head = file.read(29);
    if (head.size() < 29 || head.mid(12, 4) != "IHDR" ||
        qFromBigEndian<quint32>(head.constData() + 8) != 13)
        return std::nullopt;
    const std::optional<QSize> size = ValidSize(qFromBigEndian<quint32>(head.constData() + 16),
                                                qFromBigEndian<quint32>(head.constData() + 20));
    if (!size)
        return std::nullopt;
    ScannedHeader header;
    header.kind = ScannedHeader::Kind::Png;
    header.size = *size;
    header.bitDepth = quint8(head[24]);
    // Colour types: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA.
    switch (quint8(head[25])) {
    case 3:
        header.palette = true;
        header.channels = 1;
        break;
    case 0:
        header.channels = 1;
        break;
    case 4:
        header.channels = 2;
        break;
    case 2:
        header.channels = 3;
        break;
    default:
        header.channels = 4;
        break;
    }
    header.interlaced = quint8(head[28]) != 0;
    return header;
}

bool IsProgressiveFrame(quint8 marker) {
    // SOF2, SOF6, SOF10 and SOF14: progressive, kept whole as coefficients;
    // SOF3 and the other lossless ones are decoded whole too.
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE || marker == 0xC3 ||
           marker == 0xC7 || marker == 0xCB || marker == 0xCF;
}

qint64 RoundUp(qint64 value, qint64 multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

std::optional<ScannedHeader> ScanJpeg(QFile& file) {
    const std::optional<JpegFrame> frame = ScanJpegFrame(file);
    if (!frame)
        return std::nullopt;
    // A height of 0 is defined later by a DNL segment: leave it to the library.
    const std::optional<QSize> size = ValidSize(frame->width, frame->height);
    if (!size)
        return std::nullopt;
    ScannedHeader header;
    header.size = *size;
    header.progressive = IsProgressiveFrame(frame->marker);
    const QByteArray& sampling = frame->components;
    const int components = int(sampling.size() / 3);
    header.components = components;
    if (components < 1)
        return header; // the size alone; the decoder judges the rest
    int maxH = 1;
    int maxV = 1;
    for (int c = 0; c < components; ++c) {
        maxH = std::max(maxH, (quint8(sampling[3 * c + 1]) >> 4) & 15);
        maxV = std::max(maxV, quint8(sampling[3 * c + 1]) & 15);
    }
    // libjpeg's layout: each component's blocks, rounded up to whole MCUs.
    for (int c = 0; c < components; ++c) {
        const int h = std::max(1, (quint8(sampling[3 * c + 1]) >> 4) & 15);
        const int v = std::max(1, quint8(sampling[3 * c + 1]) & 15);
        const qint64 columns = (qint64(size->width()) * h + 8 * maxH - 1) / (8 * maxH);
        const qint64 rows = (qint64(size->height()) * v + 8 * maxV - 1) / (8 * maxV);
        header.blocks += RoundUp(columns, h) * RoundUp(rows, v);
    }
    return header;
}

// Read here rather than by the size scan (PictureSizeScan), which turns the
// size upright and stops there.
std::optional<ScannedHeader> ScanPictureHeader(QFile& file) {
    if (!file.seek(0))
        return std::nullopt;
    const QByteArray magic = file.peek(8);
    if (magic.startsWith("\xFF\xD8\xFF"))
        return ScanJpeg(file);
    if (magic == QByteArray("\x89PNG\r\n\x1a\n", 8))
        return ScanPng(file);
    return std::nullopt;
}

// The estimate is made before a job starts, so it must not be the place
// where a named pipe blocks or a device is read: only a regular file is
// opened, without waiting for a writer.
bool OpenRegularFile(const QString& path, QFile& file) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
}

// The size a width x height picture (as stored) is drawn at: its own, or
// smaller when the job shrinks it to fit.
QSize DrawnSizeFor(const ConversionJob& job, qint64 width, qint64 height) {
    return DrawnSize(job.targetWidth, job.targetHeight, QSize(int(width), int(height)),
                     job.options.fit);
}

// The part of a width x height picture (as stored) that the job's canvas
// shows, where the job's anchor puts it; all of it when it is shrunk to fit.
QRect VisibleArea(const ConversionJob& job, qint64 width, qint64 height) {
    if (DrawnSizeFor(job, width, height) != QSize(int(width), int(height)))
        return QRect(0, 0, int(width), int(height));
    const QPoint placement = PlacementFor(job.targetWidth, job.targetHeight, int(width),
                                          int(height), job.options.anchor);
    return VisiblePictureArea(placement, job.targetWidth, job.targetHeight, int(width),
                              int(height));
}

struct Part {
    qint64 bytes = 0;
    QString what;
};

QString SizeText(qint64 width, qint64 height) {
    return QStringLiteral("%1 × %2").arg(width).arg(height);
}

qint64 Scaled(double bytes) {
    return qint64(bytes + 0.5);
}

// What the header says about how the decoder holds the picture.
struct StoredPicture {
    qint64 width = 0;
    qint64 height = 0;
    qint64 rowBytes = 0;    // one decoded row as the library keeps it
    qint64 wholeBytes = 0;  // held at once whatever part the canvas shows
    bool skipsRows = false; // rows above the canvas are not kept
    QString kind;           // "interlaced PNG", "TIFF", ...
};

qint64 SampleBytes(qint64 bits) {
    return std::max<qint64>(1, (bits + 7) / 8);
}

StoredPicture JpegPicture(const QString& path, const ScannedHeader& header, const QRect& visible) {
    StoredPicture picture;
    picture.width = header.size.width();
    picture.height = header.size.height();
    const int components = std::max(1, header.components);
    picture.rowBytes = picture.width * std::min(components, 4);
    if (header.progressive) {
        picture.wholeBytes = Scaled(double(header.blocks) * kJpegCoefficientBytesPerBlock);
        picture.kind = QStringLiteral("progressive JPEG");
        return picture;
    }
    picture.kind = QStringLiteral("JPEG");
    // A baseline picture larger than the canvas is decoded only where the
    // canvas shows it, from a copy of the file in memory, when that part is
    // small enough; a larger part goes through the library.
    const qint64 region = qint64(visible.width()) * visible.height() * components;
    const bool whole = visible.contains(QRect(0, 0, int(picture.width), int(picture.height)));
    if (!whole && (components == 1 || components == 3) && region <= 64 * kMebibyte) {
        picture.wholeBytes = QFile(path).size() + region;
        picture.skipsRows = true;
    }
    return picture;
}

StoredPicture PngPicture(const ScannedHeader& header) {
    StoredPicture picture;
    picture.width = header.size.width();
    picture.height = header.size.height();
    // A palette is expanded to RGB or RGBA.
    const qint64 bands = header.palette ? 4 : header.channels;
    picture.rowBytes = picture.width * bands * (header.bitDepth > 8 ? 2 : 1);
    picture.kind = QStringLiteral("PNG");
    if (header.interlaced) {
        picture.wholeBytes =
            Scaled(double(picture.rowBytes) * picture.height * kInterlacedPngFactor);
        picture.skipsRows = true; // held whole already
        picture.kind = QStringLiteral("interlaced PNG");
    }
    return picture;
}

// The first directory of a TIFF or BigTIFF: size and decoded sample size.
class TiffDirectory {
public:
    explicit TiffDirectory(QFile& file) : m_file(file) {}

    std::optional<StoredPicture> read() {
        const QByteArray head = m_file.read(16);
        if (head.size() < 16)
            return std::nullopt;
        m_little = head.startsWith("II");
        // Classic TIFF (42): 2-byte entry count, 12-byte entries with 4-byte
        // counts and values; BigTIFF (43): 8, 20 and 8 bytes.
        const quint16 version = number16(head.constData() + 2);
        if (version != 42 && version != 43)
            return std::nullopt;
        const bool big = version == 43;
        const qint64 directory =
            big ? qint64(number64(head.constData() + 8)) : number32(head.constData() + 4);
        if (directory < 0 || !m_file.seek(directory))
            return std::nullopt;
        const QByteArray countBytes = m_file.read(big ? 8 : 2);
        if (countBytes.size() < (big ? 8 : 2))
            return std::nullopt;
        const qint64 count = std::min<qint64>(big ? qint64(number64(countBytes.constData()))
                                                  : number16(countBytes.constData()),
                                              1000);
        const int entrySize = big ? 20 : 12;
        const int valueAt = big ? 12 : 8;
        const QByteArray entries = m_file.read(count * entrySize);
        qint64 width = 0, height = 0, bitsPerSample = 1, samples = 1;
        TiffLayout layout;
        layout.rowsPerStrip = UINT32_MAX;
        for (int i = 0; i < entries.size() / entrySize; ++i) {
            const char* entry = entries.constData() + i * entrySize;
            const quint16 type = number16(entry + 2);
            const qint64 valueCount =
                big ? qint64(number64(entry + 4)) : qint64(number32(entry + 4));
            // SHORT, LONG or LONG8; the first value sits in the entry (bits
            // per sample for up to two samples, four in BigTIFF; more are
            // stored elsewhere, and all are the same in files the library
            // reads).
            const qint64 value = type == 3    ? number16(entry + valueAt)
                                 : type == 4  ? number32(entry + valueAt)
                                 : type == 16 ? qint64(number64(entry + valueAt))
                                              : -1;
            switch (number16(entry)) {
            case 256:
                width = value;
                break;
            case 257:
                height = value;
                break;
            case 258:
                bitsPerSample = valueCount <= (big ? 4 : 2)
                                    ? value
                                    : firstShortAt(big ? qint64(number64(entry + valueAt))
                                                       : qint64(number32(entry + valueAt)),
                                                   8);
                break;
            case 277:
                samples = value;
                break;
            case 259:
                layout.compression = int(value);
                break;
            case 262:
                layout.photometric = int(value);
                break;
            case 278:
                layout.rowsPerStrip = quint32(std::clamp<qint64>(value, 1, UINT32_MAX));
                break;
            case 284:
                layout.planar = int(value);
                break;
            case 322:
                layout.tiled = true;
                layout.tileWidth = quint32(std::clamp<qint64>(value, 0, UINT32_MAX));
                break;
            case 323:
                layout.tileHeight = quint32(std::clamp<qint64>(value, 0, UINT32_MAX));
                break;
            case 338:
                layout.extraSamples = int(std::min<qint64>(valueCount, 16));
                break;
            case 339: // one per sample, like the bits
                layout.sampleFormat =
                    int(valueCount <= (big ? 4 : 2)
                            ? value
                            : firstShortAt(big ? qint64(number64(entry + valueAt))
                                               : qint64(number32(entry + valueAt)),
                                           1));
                break;
            case 530:
                layout.subsampling = {number16(entry + valueAt), number16(entry + valueAt + 2)};
                break;
            default:
                break;
            }
        }
        if (width <= 0 || height <= 0 || samples <= 0 || bitsPerSample <= 0 || width > UINT32_MAX ||
            height > UINT32_MAX)
            return std::nullopt;
        StoredPicture picture;
        picture.width = width;
        picture.height = height;
        picture.rowBytes = width * samples * SampleBytes(bitsPerSample);
        picture.kind = QStringLiteral("TIFF");
        // The variants libtiff reads are decoded whole.
        layout.width = quint32(width);
        layout.height = quint32(height);
        layout.bitsPerSample = int(std::min<qint64>(bitsPerSample, 64));
        layout.samplesPerPixel = int(std::min<qint64>(samples, 64));
        if (ChooseTiffReadPath(layout) != TiffReadPath::Library) {
            picture.wholeBytes = EstimateTiffDecodeBytes(layout);
            picture.skipsRows = true;
        }
        return picture;
    }

private:
    quint16 number16(const char* at) const {
        return m_little ? qFromLittleEndian<quint16>(at) : qFromBigEndian<quint16>(at);
    }
    quint32 number32(const char* at) const {
        return m_little ? qFromLittleEndian<quint32>(at) : qFromBigEndian<quint32>(at);
    }
    quint64 number64(const char* at) const {
        return m_little ? qFromLittleEndian<quint64>(at) : qFromBigEndian<quint64>(at);
    }
    qint64 firstShortAt(qint64 offset, qint64 fallback) {
        const QByteArray bytes = m_file.seek(offset) ? m_file.read(2) : QByteArray();
        return bytes.size() == 2 ? number16(bytes.constData()) : fallback;
    }

    QFile& m_file;
    bool m_little = true;
};

StoredPicture GifPicture(const QByteArray& head) {
    StoredPicture picture;
    picture.width = qFromLittleEndian<quint16>(head.constData() + 6);
    picture.height = qFromLittleEndian<quint16>(head.constData() + 8);
    picture.rowBytes = picture.width * 4;
    picture.wholeBytes = Scaled(double(picture.width) * picture.height * kGifScreenBytesPerPixel);
    picture.kind = QStringLiteral("GIF");
    return picture;
}

StoredPicture WebpPicture(const QByteArray& head) {
    StoredPicture picture;
    // VP8X carries the canvas size; VP8L and VP8 their own frame size.
    const QByteArray chunk = head.mid(12, 4);
    const auto byte = [&](int at) { return qint64(quint8(head[at])); };
    if (chunk == "VP8X") {
        picture.width = 1 + (byte(24) | byte(25) << 8 | byte(26) << 16);
        picture.height = 1 + (byte(27) | byte(28) << 8 | byte(29) << 16);
    } else if (chunk == "VP8L") {
        const quint32 bits = qFromLittleEndian<quint32>(head.constData() + 21);
        picture.width = 1 + (bits & 0x3FFF);
        picture.height = 1 + ((bits >> 14) & 0x3FFF);
    } else if (chunk == "VP8 ") {
        picture.width = qFromLittleEndian<quint16>(head.constData() + 26) & 0x3FFF;
        picture.height = qFromLittleEndian<quint16>(head.constData() + 28) & 0x3FFF;
    }
    picture.wholeBytes = Scaled(double(picture.width) * picture.height * kWebpBytesPerPixel);
    picture.skipsRows = true;
    picture.kind = QStringLiteral("WebP picture");
    return picture;
}

// The BMP reader decodes row by row and keeps only the part the canvas
// shows; it says itself what that costs.
std::optional<StoredPicture> BmpPicture(QFile& file, const ConversionJob& job) {
    file.seek(0);
    const BmpHeaderResult bmp = ReadBmpHeader(file);
    if (!bmp.ok)
        return std::nullopt;
    StoredPicture picture;
    picture.width = bmp.layout.width;
    picture.height = bmp.layout.height;
    picture.wholeBytes = EstimateBmpDecodeBytes(
        VisibleArea(job, bmp.layout.width, bmp.layout.height), bmp.layout.bands());
    picture.skipsRows = true;
    picture.kind = QStringLiteral("BMP");
    return picture;
}

std::optional<StoredPicture> ReadStoredPicture(const QString& path, const ConversionJob& job) {
    QFile file;
    if (!OpenRegularFile(path, file))
        return std::nullopt;
    const QByteArray head = file.read(32);
    if (head.size() < 30)
        return std::nullopt; // too short for any header that matters here
    if (head.startsWith("\xFF\xD8\xFF") || head.startsWith("\x89PNG")) {
        const std::optional<ScannedHeader> header = ScanPictureHeader(file);
        if (!header)
            return std::nullopt;
        if (header->kind == ScannedHeader::Kind::Png)
            return PngPicture(*header);
        return JpegPicture(path, *header,
                           VisibleArea(job, header->size.width(), header->size.height()));
    }
    if (head.startsWith("GIF8"))
        return GifPicture(head);
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return WebpPicture(head);
    if (head.startsWith("BM"))
        return BmpPicture(file, job);
    if (head.startsWith("II") || head.startsWith("MM")) {
        file.seek(0);
        return TiffDirectory(file).read();
    }
    return std::nullopt;
}

// The decoder's share, and the picture's width (for the rows in flight).
Part DecoderPart(const ConversionJob& job, qint64* pictureWidth) {
    const std::optional<StoredPicture> picture = ReadStoredPicture(job.inputPath, job);
    if (!picture || picture->width <= 0 || picture->height <= 0 || picture->width > INT_MAX ||
        picture->height > INT_MAX)
        return {};
    *pictureWidth = picture->width;
    qint64 skipped = 0;
    if (!picture->skipsRows) {
        const QRect visible = VisibleArea(job, picture->width, picture->height);
        skipped = Scaled(double(visible.top()) * picture->rowBytes * kSkippedRowFactor);
    }
    // A picture shrunk to fit is resampled as it streams; one a viewer shows
    // turned is then held at its drawn size to be turned (the header read
    // here does not say whether it is, so it is always counted).
    const QSize drawn = DrawnSizeFor(job, picture->width, picture->height);
    const qint64 shrunkBytes = drawn != QSize(int(picture->width), int(picture->height))
                                   ? qint64(drawn.width()) * drawn.height() * kShrunkBytesPerPixel
                                   : 0;
    Part part;
    part.bytes = picture->wholeBytes + skipped + shrunkBytes;
    part.what =
        QStringLiteral("a %1 %2").arg(SizeText(picture->width, picture->height), picture->kind);
    return part;
}

Part WriterPart(const ConversionJob& job) {
    Part part;
    double bytesPerPixel = 0;
    const char* name = "";
    if (job.format == OutputFormat::Gif) {
        bytesPerPixel = kGifWriterBytesPerPixel;
        name = "GIF";
    } else if (job.format == OutputFormat::Webp) {
        bytesPerPixel = kWebpWriterBytesPerPixel +
                        (job.options.transparent ? kWebpAlphaWriterBytesPerPixel : 0.0);
        name = "WebP";
    } else {
        return part;
    }
    part.bytes = Scaled(double(job.targetWidth) * double(job.targetHeight) * bytesPerPixel);
    part.what = QStringLiteral("a %1 %2 canvas")
                    .arg(SizeText(job.targetWidth, job.targetHeight), QLatin1String(name));
    return part;
}

} // namespace

MemoryEstimate EstimateJobMemory(const ConversionJob& job) {
    MemoryEstimate estimate;
    if (job.format == OutputFormat::None || job.targetWidth <= 0 || job.targetHeight <= 0)
        return estimate; // nothing is decoded
    qint64 pictureWidth = 0;
    const Part decoder = DecoderPart(job, &pictureWidth);
    const Part writer = WriterPart(job);
    estimate.bytes =
        kBaselineBytes +
        (std::min<qint64>(pictureWidth, 65535) + job.targetWidth) * kBytesPerWidthPixel +
        decoder.bytes + writer.bytes;
    estimate.largestIsWriter = writer.bytes > decoder.bytes;
    estimate.largestPart = estimate.largestIsWriter ? writer.what : decoder.what;
    if (estimate.largestPart.isEmpty())
        estimate.largestPart =
            QStringLiteral("a %1 canvas").arg(SizeText(job.targetWidth, job.targetHeight));
    return estimate;
}

} // namespace kelvara
