/*
 * Reads TIFFs through libtiff for the cases the imaging library's loader refuses or misreads.
 * ReadTiffHeader opens the file through client procs over InputFile. It records the first
 * directory's layout, orientation and white point, and lets ChooseTiffReadPath pick Library, Rgba
 * or Samples. DecodeTiff reopens the file and checks that the layout still gives the same size and
 * path. It then decodes either through libtiff's RGBA interface or by copying raw samples into a
 * 16-bit or float memory image. Each open owns a ClientFile holding its read position and
 * libtiff's collected errors, which FailureText turns into a message.
 */
#include "convert/TiffReader.h"

#include "convert/InputFile.h"
#include "convert/VipsErrorText.h"

#include <QStringList>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace kelvara {

namespace {

// libtiff's own tag values, named where the choice of reader turns on them.
constexpr int kCompressionOldJpeg = COMPRESSION_OJPEG;
constexpr int kCompressionJpeg = COMPRESSION_JPEG;
constexpr int kPhotometricYCbCr = PHOTOMETRIC_YCBCR;

// The file as libtiff reads it: through the descriptor that was checked to
// be a regular file, with reads that remember a failure (InputFile).
struct ClientFile {
    // Not owned. It must stay valid for as long as the TIFF handle opened on this ClientFile.
    const InputFile* input = nullptr;
    // libtiff's current offset, moved only by ClientRead and ClientSeek.
    qint64 position = 0;
    QStringList errors; // libtiff's errors for this file, in order
};

// Loops because readAt may return fewer bytes than asked. It stops short only at the end of the
// file (0) and gives libtiff -1 on a failed read, which InputFile remembers for FailureText. The
// position advances by what was filled.
tmsize_t ClientRead(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<ClientFile*>(handle);
    qint64 filled = 0;
    while (filled < size) {
        const qint64 got = file->input->readAt(static_cast<char*>(buffer) + filled,
                                               qint64(size) - filled, file->position + filled);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        filled += got;
    }
    file->position += filled;
    return tmsize_t(filled);
}

// The file is opened read-only, so every write is refused.
tmsize_t ClientWrite(thandle_t, void*, tmsize_t) {
    return -1;
}

// A position before the start, or an unknown `whence`, gives -1 and leaves the position unchanged.
// A position past the end is accepted, and the next read there returns 0.
toff_t ClientSeek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<ClientFile*>(handle);
    qint64 position = -1;
    if (whence == SEEK_SET)
        position = qint64(offset);
    else if (whence == SEEK_CUR)
        position = file->position + qint64(offset);
    else if (whence == SEEK_END)
        position = file->input->size() + qint64(offset);
    if (position < 0)
        return toff_t(-1);
    file->position = position;
    return toff_t(position);
}

// Nothing to close: the descriptor belongs to InputFile, not to libtiff.
int ClientClose(thandle_t) {
    return 0;
}

toff_t ClientSize(thandle_t handle) {
    return toff_t(static_cast<ClientFile*>(handle)->input->size());
}

// Returning 0 reports that no mapping is available. Together with the "m" open flag, this keeps
// every read on ClientRead.
int ClientMap(thandle_t, void**, toff_t*) {
    return 0;
}

void ClientUnmap(thandle_t, void*, toff_t) {}

// Kept to the first few, so a file that repeats one complaint per strip
// cannot make its report long (LoadFailureText shortens it further).
constexpr int kMaxErrorLines = 8;

// Formats the message into a 512-byte buffer, so longer text is cut, and prefixes the module name
// when there is one. Errors past kMaxErrorLines are dropped without being counted.
int KeepError(TIFF*, void* userData, const char* module, const char* format, va_list arguments) {
    auto* file = static_cast<ClientFile*>(userData);
    if (file->errors.size() < kMaxErrorLines) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        file->errors << (module && *module ? QStringLiteral("%1: %2").arg(QString::fromUtf8(module),
                                                                          QString::fromUtf8(text))
                                           : QString::fromUtf8(text));
    }
    return 1; // handled: nothing reaches stderr or the imaging library's buffer
}

// Warnings are discarded; only errors ever reach a message.
int DropWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// Lets a TiffHandle close the TIFF on every return path, including a bad_alloc thrown by
// NewMemoryImage.
struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// The handlers are bound to `file` per handle, so decodes running at the same time keep their
// errors apart. The options are freed when this returns. A null result, whether from allocation or
// from libtiff refusing the file, may still leave a reason in `file.errors`.
TiffHandle OpenTiff(ClientFile& file) {
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropWarning, &file);
    // "m": no memory mapping; every byte is read through the client procs.
    return TiffHandle(TIFFClientOpenExt("picture", "rm", &file, ClientRead, ClientWrite, ClientSeek,
                                        ClientClose, ClientSize, ClientMap, ClientUnmap,
                                        options.get()));
}

// Why libtiff failed, in the words the library's other failures get.
QString FailureText(const ClientFile& file, const QString& fallback = QString()) {
    // A failed read is reported as such, ahead of whatever libtiff said about the bytes it did not
    // get.
    if (file.input->readError() != 0)
        return file.input->readFailure();
    QString text = file.errors.join(QLatin1Char('\n'));
    if (text.isEmpty())
        text = fallback;
    return LoadFailureText(text);
}

// Reads a 16-bit tag, taking libtiff's default when the tag is absent. `fallback` is used only
// when libtiff has neither.
int FieldOr(TIFF* tiff, ttag_t tag, int fallback) {
    uint16_t value = 0;
    return TIFFGetFieldDefaulted(tiff, tag, &value) == 1 ? int(value) : fallback;
}

// Width and height stay 0 when their tags are missing, and photometric is -1 when absent because
// no default is taken for it. This lets callers tell a missing tag from a real value.
TiffLayout ReadLayout(TIFF* tiff) {
    TiffLayout layout;
    uint32_t value = 0;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &value) == 1)
        layout.width = value;
    if (TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &value) == 1)
        layout.height = value;
    layout.bitsPerSample = FieldOr(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    layout.samplesPerPixel = FieldOr(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    layout.sampleFormat = FieldOr(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    uint16_t photometric = 0;
    layout.photometric =
        TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 1 ? int(photometric) : -1;
    layout.compression = FieldOr(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    layout.planar = FieldOr(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    uint16_t extraCount = 0;
    uint16_t* extraKinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraKinds) == 1)
        layout.extraSamples = extraCount;
    // Tiled files fill the tile sizes and stripped files fill rows per strip. The other pair is
    // left as TiffLayout starts it.
    layout.tiled = TIFFIsTiled(tiff) != 0;
    if (layout.tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.tileHeight);
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &layout.rowsPerStrip);
    }
    uint16_t horizontal = 1;
    uint16_t vertical = 1;
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_YCBCRSUBSAMPLING, &horizontal, &vertical) == 1)
        layout.subsampling = {horizontal, vertical};
    return layout;
}

// Integer depths the library's TIFF loader is taken to read. ChooseTiffReadPath sends the other
// widths below 16 bits (3, 5 to 7, 9 to 15) to the sample reader.
bool LibraryReadsBitDepth(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 32;
}

// Samples the libtiff RGBA interface expands: 1 to 16 bits in steps it
// knows; anything it takes, it gives as 8-bit RGBA.
bool RgbaReadsBitDepth(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

bool IsFloat(const TiffLayout& layout) {
    return layout.sampleFormat == SAMPLEFORMAT_IEEEFP;
}

// Grey or RGB, with or without extra samples: what the sample reader takes.
int SampleReaderBands(const TiffLayout& layout) {
    // Counts colour bands by photometric and adds one band however many extra samples there are.
    // For example, RGB with 5 samples a pixel gives 4 bands and grey with 1 gives 1. Fewer samples
    // than colours, or any other colour kind, gives 0.
    const int colours = layout.photometric == PHOTOMETRIC_RGB ? 3
                        : layout.photometric == PHOTOMETRIC_MINISBLACK ||
                                layout.photometric == PHOTOMETRIC_MINISWHITE
                            ? 1
                            : 0;
    if (colours == 0 || layout.samplesPerPixel < colours)
        return 0;
    return layout.samplesPerPixel > colours ? colours + 1 : colours;
}

// Unsigned integers of up to 16 bits, 32- and 64-bit floating point.
bool SampleReaderTakes(const TiffLayout& layout) {
    // Floats must be 32 or 64 bits, and integers must be unsigned with 1 to 16 bits, so signed
    // integer samples are refused.
    if (IsFloat(layout))
        return layout.bitsPerSample == 32 || layout.bitsPerSample == 64;
    return layout.sampleFormat == SAMPLEFORMAT_UINT && layout.bitsPerSample >= 1 &&
           layout.bitsPerSample <= 16;
}

// Bytes of one undecoded strip or tile, times the planes, with each row rounded up to whole bytes.
// For example, a 1000-pixel-wide contiguous 8-bit RGB strip of 16 rows gives (1000*3*8+7)/8 = 3000
// bytes a row, so 48,000 bytes.
qint64 BlockBytes(const TiffLayout& layout) {
    const qint64 planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samplesPerPixel : 1;
    const qint64 samplesInBlockRow =
        layout.planar == PLANARCONFIG_SEPARATE ? 1 : std::max(1, layout.samplesPerPixel);
    const qint64 width = layout.tiled ? layout.tileWidth : layout.width;
    const qint64 rows =
        layout.tiled ? layout.tileHeight : std::min<qint64>(layout.rowsPerStrip, layout.height);
    const qint64 rowBytes = (width * samplesInBlockRow * layout.bitsPerSample + 7) / 8;
    return rowBytes * std::max<qint64>(rows, 1) * planes;
}

// Bytes of one decoded pixel the path hands over.
qint64 DecodedPixelBytes(const TiffLayout& layout, TiffReadPath path) {
    if (path == TiffReadPath::Rgba)
        return 4;
    const qint64 bands = std::max(1, SampleReaderBands(layout));
    return bands * (IsFloat(layout) ? 4 : 2);
}

} // namespace

// The order of tests decides the path. Old-style JPEG, and YCbCr outside new-style JPEG, go to
// RGBA before any depth is looked at. Separate-plane tiles are settled next, and only then the
// float and bit-depth rules; whatever is left stays with the library.
TiffReadPath ChooseTiffReadPath(const TiffLayout& layout) {
    if (layout.compression == kCompressionOldJpeg)
        return TiffReadPath::Rgba;
    // The library reads YCbCr only inside new-style JPEG; elsewhere it
    // refuses subsampled chroma and takes the rest for RGB.
    if (layout.photometric == kPhotometricYCbCr && layout.compression != kCompressionJpeg)
        return TiffReadPath::Rgba;
    const bool separateTiles =
        layout.tiled && layout.planar == PLANARCONFIG_SEPARATE && layout.samplesPerPixel > 1;
    if (separateTiles) {
        // Grey and RGB sample by sample (libtiff's RGBA interface trips over
        // uncompressed separate tiles), the other colour kinds through it.
        if (SampleReaderBands(layout) > 0 && SampleReaderTakes(layout))
            return TiffReadPath::Samples;
        // Other colour kinds in separate tiles go through RGBA when it takes their depth. A depth
        // it does not take, such as 32 bits, stays with the library.
        return RgbaReadsBitDepth(layout.bitsPerSample) ? TiffReadPath::Rgba : TiffReadPath::Library;
    }
    if (IsFloat(layout))
        return layout.bitsPerSample == 64 ? TiffReadPath::Samples : TiffReadPath::Library;
    // Depths such as 3 or 12 bits go to the sample reader. Any depth of 16 or more, such as 24,
    // stays with the library.
    if (!LibraryReadsBitDepth(layout.bitsPerSample) && layout.bitsPerSample < 16)
        return TiffReadPath::Samples;
    return TiffReadPath::Library;
}

// Gives 0 for the library path, whose memory is not estimated here. Otherwise it is the decoded
// picture plus one raw block. For example, a 4000 x 3000 RGB 12-bit file goes through the sample
// reader at 6 bytes a pixel: 72,000,000 bytes plus BlockBytes.
qint64 EstimateTiffDecodeBytes(const TiffLayout& layout) {
    const TiffReadPath path = ChooseTiffReadPath(layout);
    if (path == TiffReadPath::Library)
        return 0;
    return qint64(layout.width) * layout.height * DecodedPixelBytes(layout, path) +
           BlockBytes(layout);
}

TiffHeader ReadTiffHeader(const InputFile& input) {
    TiffHeader header;
    ClientFile file;
    file.input = &input;
    const TiffHandle tiff = OpenTiff(file);
    if (!tiff) {
        header.message = FailureText(file);
        return header;
    }
    header.layout = ReadLayout(tiff.get());
    header.path = ChooseTiffReadPath(header.layout);
    // An orientation outside 1 to 8 is clamped into that range, not refused.
    header.orientation = std::clamp(FieldOr(tiff.get(), TIFFTAG_ORIENTATION, 1), 1, 8);
    // Bands stay 0 on the library path. On the Rgba path they are 4 with any extra sample, else 3.
    if (header.path == TiffReadPath::Rgba)
        header.bands = header.layout.extraSamples > 0 ? 4 : 3;
    else if (header.path == TiffReadPath::Samples)
        header.bands = SampleReaderBands(header.layout);
    float* white = nullptr;
    // The white point's chromaticity x, y becomes XYZ with Y = 100: X = 100x/y and Z = 100(1 - x -
    // y)/y. For example, x = 0.3457, y = 0.3585 gives about 96.43, 100, 82.51. Requiring y > 0
    // keeps the division defined.
    if (TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_WHITEPOINT, &white) == 1 && white &&
        white[1] > 0.0f && std::isfinite(white[0]) && std::isfinite(white[1])) {
        const double x = white[0];
        const double y = white[1];
        header.labWhite = {100.0 * x / y, 100.0, 100.0 * (1.0 - x - y) / y};
    }
    header.ok = true;
    return header;
}

namespace {

// A memory image the decoders fill in place: one allocation, no copy.
vips::VImage NewMemoryImage(int width, int height, int bands, VipsBandFormat format,
                            VipsInterpretation interpretation) {
    // vips_image_write_prepare allocates the pixel buffer. When it fails, the image is released,
    // the library's error buffer cleared and bad_alloc thrown, so the caller sees an allocation
    // failure.
    VipsImage* image = vips_image_new_memory();
    vips_image_init_fields(image, width, height, bands, format, VIPS_CODING_NONE, interpretation,
                           1.0, 1.0);
    if (vips_image_write_prepare(image) != 0) {
        g_object_unref(image);
        vips_error_clear();
        throw std::bad_alloc();
    }
    return vips::VImage(image);
}

// The file's ICC profile and resolution on the decoded pixels, where the
// composition and the writers look for them.
void CopyDetails(TIFF* tiff, vips::VImage& pixels) {
    // The library keeps resolution in pixels per millimetre, so 300 per inch becomes 300/25.4 ≈
    // 11.81 and 100 per centimetre becomes 10. A unit of none, or any other unit, leaves the 1.0
    // that NewMemoryImage set.
    VipsImage* image = pixels.get_image();
    uint32_t profileSize = 0;
    void* profile = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &profileSize, &profile) == 1 && profile &&
        profileSize > 0)
        vips_image_set_blob_copy(image, VIPS_META_ICC_NAME, profile, profileSize);
    float xres = 0.0f;
    float yres = 0.0f;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres) == 1 &&
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres) == 1 && xres > 0.0f && yres > 0.0f &&
        std::isfinite(xres) && std::isfinite(yres)) {
        const int unit = FieldOr(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        const double perMillimetre = unit == RESUNIT_CENTIMETER ? 0.1
                                     : unit == RESUNIT_INCH     ? 1.0 / 25.4
                                                                : 0.0;
        if (perMillimetre > 0.0) {
            image->Xres = xres * perMillimetre;
            image->Yres = yres * perMillimetre;
        }
    }
}

// libtiff's RGBA interface gives alpha premultiplied; the composition
// expects it straight.
void UnpremultiplyRgba(quint8* pixels, qint64 count) {
    // Divides each colour by alpha with rounding: a channel of 64 at alpha 128 becomes
    // (64*255+64)/128 = 128. Transparent and opaque pixels are left alone, which also keeps alpha
    // 0 out of the division.
    for (qint64 i = 0; i < count; ++i, pixels += 4) {
        const int alpha = pixels[3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (int c = 0; c < 3; ++c)
            pixels[c] = quint8(std::min(255, (pixels[c] * 255 + alpha / 2) / alpha));
    }
}

// TIFFRGBAImageOK and TIFFRGBAImageBegin write libtiff's reason into `message`, which is used only
// when no error was collected. The 4-band memory image itself serves as libtiff's 32-bit raster,
// so no copy is made.
TiffPixels DecodeRgba(TIFF* tiff, ClientFile& file, const TiffHeader& header) {
    TiffPixels result;
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tiff, message)) {
        result.message = FailureText(file, QString::fromUtf8(message));
        return result;
    }
    TIFFRGBAImage image;
    if (!TIFFRGBAImageBegin(&image, tiff, 1, message)) {
        result.message = FailureText(file, QString::fromUtf8(message));
        return result;
    }
    // Rows come as stored; the composition turns the picture by its
    // orientation like any other.
    image.req_orientation = image.orientation;
    const int width = int(header.layout.width);
    const int height = int(header.layout.height);
    vips::VImage pixels;
    try {
        pixels = NewMemoryImage(width, height, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB);
    } catch (const std::bad_alloc&) {
        // Begin holds resources that End must free before the bad_alloc is passed on.
        TIFFRGBAImageEnd(&image);
        throw;
    }
    auto* raster = reinterpret_cast<uint32_t*>(VIPS_IMAGE_ADDR(pixels.get_image(), 0, 0));
    const int ok = TIFFRGBAImageGet(&image, raster, uint32_t(width), uint32_t(height));
    const bool hasAlpha = image.alpha != 0;
    TIFFRGBAImageEnd(&image);
    // libtiff also reports some things it gets past as errors (a tile byte
    // count it does not trust); only a read that stopped fails.
    if (!ok || file.input->readError() != 0) {
        result.message = FailureText(file, QStringLiteral("the picture data is damaged"));
        return result;
    }
    const qint64 count = qint64(width) * height;
    auto* bytes = reinterpret_cast<quint8*>(raster);
    // Packed as A, B, G, R from the most significant byte: R G B A in
    // memory on a little-endian machine.
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        // On a big-endian machine each packed word is rewritten in place as R, G, B, A bytes. This
        // works in place because word i is read into `abgr` before its own four bytes are written.
        for (qint64 i = 0; i < count; ++i) {
            const uint32_t abgr = raster[i];
            bytes[4 * i] = quint8(TIFFGetR(abgr));
            bytes[4 * i + 1] = quint8(TIFFGetG(abgr));
            bytes[4 * i + 2] = quint8(TIFFGetB(abgr));
            bytes[4 * i + 3] = quint8(TIFFGetA(abgr));
        }
    }
    if (hasAlpha)
        UnpremultiplyRgba(bytes, count);
    CopyDetails(tiff, pixels);
    // With no extra sample, the alpha band libtiff filled is dropped and the first three bands
    // kept.
    result.pixels =
        header.bands == 4 ? pixels : pixels.extract_band(0, vips::VImage::option()->set("n", 3));
    result.ok = true;
    return result;
}

// Reads `bits`-wide unsigned samples packed from the most significant bit.
class BitReader {
public:
    BitReader(const quint8* data, int bits) : m_data(data), m_bits(bits) {}
    // Finds sample `index` at bit index*bits and gathers it across byte boundaries, taking at most
    // what is left of the current byte each step. For 12-bit samples, index 1 starts at bit 12: it
    // takes the low 4 bits of byte 1, then all 8 bits of byte 2.
    quint32 at(qint64 index) const {
        qint64 bit = index * m_bits;
        quint32 value = 0;
        for (int left = m_bits; left > 0;) {
            const int shift = int(bit & 7);
            const int take = std::min(left, 8 - shift);
            const quint32 byte = m_data[bit >> 3];
            value = (value << take) | ((byte >> (8 - shift - take)) & ((1u << take) - 1));
            left -= take;
            bit += take;
        }
        return value;
    }

private:
    const quint8* m_data;
    int m_bits;
};

// A `bits`-wide value stretched over 16 bits by repeating its top bits, so
// the largest value becomes 65535.
quint16 WidenTo16(quint32 value, int bits) {
    // For example, 3 bits with value 5 (101): six copies fill 18 bits, and dropping the low 2
    // leaves 1011011011011011 = 46811. Value 7 gives 65535, 0 gives 0, and 16-bit values pass
    // unchanged.
    quint32 wide = 0;
    for (int filled = 0; filled < 16; filled += bits)
        wide = (wide << bits) | value;
    const int total = ((16 + bits - 1) / bits) * bits;
    return quint16(wide >> (total - 16));
}

// The memory image's pixels, with `bands` interleaved samples a pixel, each a quint16 or, when
// isFloat, a float.
struct SampleTarget {
    quint8* data = nullptr;
    int width = 0;
    int bands = 0;
    bool isFloat = false;
};

// Copies the samples of one decoded block (a strip or a tile, of one plane
// or of all) into the picture: `columns` x `rows` pixels at (left, top),
// each row `rowBytes` apart; `firstSample` and `samplesPerPixel` say which
// samples the block holds.
void CopyBlock(const TiffLayout& layout, const quint8* block, qint64 rowBytes, int left, int top,
               int columns, int rows, int firstSample, int samplesPerPixel,
               const SampleTarget& target) {
    // MinIsWhite inverts only the colour bands. With 2 or 4 bands the last one is the extra
    // sample, which keeps its value.
    const bool invert = layout.photometric == PHOTOMETRIC_MINISWHITE;
    const int colours = target.bands == 2 || target.bands == 4 ? target.bands - 1 : target.bands;
    for (int row = 0; row < rows; ++row) {
        const quint8* source = block + qint64(row) * rowBytes;
        const BitReader reader(source, layout.bitsPerSample);
        for (int column = 0; column < columns; ++column) {
            const qint64 pixel = qint64(top + row) * target.width + left + column;
            for (int s = 0; s < samplesPerPixel; ++s) {
                const int band = firstSample + s;
                // Samples beyond the kept bands, such as a second extra sample in a contiguous
                // block, are skipped.
                if (band >= target.bands)
                    break;
                const qint64 index = qint64(column) * samplesPerPixel + s;
                if (target.isFloat) {
                    double value = 0.0;
                    // Float samples are copied with memcpy, which needs no alignment in the block.
                    // Non-finite values are stored as 0.
                    if (layout.bitsPerSample == 64) {
                        std::memcpy(&value, source + index * 8, sizeof value);
                    } else {
                        float single = 0.0f;
                        std::memcpy(&single, source + index * 4, sizeof single);
                        value = single;
                    }
                    if (invert && band < colours)
                        value = 1.0 - value;
                    reinterpret_cast<float*>(target.data)[pixel * target.bands + band] =
                        std::isfinite(value) ? float(value) : 0.0f;
                } else {
                    // Integer samples are stretched to 16 bits before inversion, so 65535 - value
                    // mirrors the full range whatever the stored depth.
                    quint16 value = WidenTo16(reader.at(index), layout.bitsPerSample);
                    if (invert && band < colours)
                        value = quint16(65535 - value);
                    reinterpret_cast<quint16*>(target.data)[pixel * target.bands + band] = value;
                }
            }
        }
    }
}

// Decodes every strip or tile of every kept plane into one memory image, plane by plane and then
// block row by block row. libtiff sizes the block buffer. Edge blocks are cropped to the picture
// by `rows` and `columns`.
TiffPixels DecodeSamples(TIFF* tiff, ClientFile& file, const TiffHeader& header) {
    TiffPixels result;
    const TiffLayout& layout = header.layout;
    const int bands = header.bands;
    const bool isFloat = IsFloat(layout);
    if (bands == 0 || !SampleReaderTakes(layout)) {
        result.message = QStringLiteral("the file uses a variant of TIFF this program does not "
                                        "read (%1-bit samples with this colour kind)")
                             .arg(layout.bitsPerSample);
        return result;
    }
    const int width = int(layout.width);
    const int height = int(layout.height);
    // Floats become scRGB or B_W, and integers RGB16 or GREY16, depending on whether there are at
    // least 3 bands.
    const VipsInterpretation interpretation =
        isFloat ? (bands >= 3 ? VIPS_INTERPRETATION_scRGB : VIPS_INTERPRETATION_B_W)
                : (bands >= 3 ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_GREY16);
    vips::VImage pixels = NewMemoryImage(
        width, height, bands, isFloat ? VIPS_FORMAT_FLOAT : VIPS_FORMAT_USHORT, interpretation);
    const SampleTarget target{static_cast<quint8*>(VIPS_IMAGE_ADDR(pixels.get_image(), 0, 0)),
                              width, bands, isFloat};
    const bool separate = layout.planar == PLANARCONFIG_SEPARATE;
    const int planes = separate ? layout.samplesPerPixel : 1;
    const int samplesInBlock = separate ? 1 : layout.samplesPerPixel;
    const tmsize_t blockSize = layout.tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    if (blockSize <= 0) {
        result.message = FailureText(file, QStringLiteral("the picture data is damaged"));
        return result;
    }
    std::vector<quint8> block(static_cast<size_t>(blockSize));
    const int blockWidth = layout.tiled ? int(layout.tileWidth) : width;
    // Strips are clamped to 1 to height rows, so a RowsPerStrip of 0, or one larger than the
    // picture, still steps the loop.
    const int blockHeight = layout.tiled
                                ? int(layout.tileHeight)
                                : int(std::clamp<quint32>(layout.rowsPerStrip, 1, quint32(height)));
    // Row stride inside a decoded block, rounded up to whole bytes. For example, a 100-pixel-wide
    // 1-bit grey strip has (100+7)/8 = 13 bytes a row.
    const qint64 rowBytes = (qint64(blockWidth) * samplesInBlock * layout.bitsPerSample + 7) / 8;
    // Planes beyond the bands kept (a second extra sample) are not read.
    for (int plane = 0; plane < std::min(planes, bands); ++plane) {
        for (int top = 0; top < height; top += blockHeight) {
            for (int left = 0; left < width; left += blockWidth) {
                const tmsize_t got =
                    layout.tiled
                        ? TIFFReadEncodedTile(tiff,
                                              TIFFComputeTile(tiff, uint32_t(left), uint32_t(top),
                                                              0, uint16_t(plane)),
                                              block.data(), blockSize)
                        : TIFFReadEncodedStrip(
                              tiff, TIFFComputeStrip(tiff, uint32_t(top), uint16_t(plane)),
                              block.data(), blockSize);
                const int rows = std::min(blockHeight, height - top);
                const int columns = std::min(blockWidth, width - left);
                // The last row needs only the bytes of the columns inside the picture. A block
                // that decodes to less than a full block still passes when it covers them.
                if (got < 0 ||
                    qint64(got) <
                        rowBytes * (rows - 1) +
                            (qint64(columns) * samplesInBlock * layout.bitsPerSample + 7) / 8) {
                    result.message =
                        FailureText(file, QStringLiteral("the file ends before its picture "
                                                         "data does"));
                    return result;
                }
                CopyBlock(layout, block.data(), rowBytes, left, top, columns, rows, plane,
                          samplesInBlock, target);
            }
        }
    }
    // A read that failed during libtiff's reads is caught here, once, after all blocks, since
    // InputFile remembers it.
    if (file.input->readError() != 0) {
        result.message = FailureText(file);
        return result;
    }
    CopyDetails(tiff, pixels);
    result.pixels = pixels;
    result.ok = true;
    return result;
}

} // namespace

// Opens the file again with a fresh ClientFile, so the position and collected errors start clean.
// The layout is re-read and compared with the header's, which came from an earlier open. A header
// on the library path is answered with a message, not decoded.
TiffPixels DecodeTiff(const InputFile& input, const TiffHeader& header) {
    TiffPixels result;
    ClientFile file;
    file.input = &input;
    const TiffHandle tiff = OpenTiff(file);
    if (!tiff) {
        result.message = FailureText(file);
        return result;
    }
    const TiffLayout layout = ReadLayout(tiff.get());
    if (layout.width != header.layout.width || layout.height != header.layout.height ||
        ChooseTiffReadPath(layout) != header.path) {
        result.message = QStringLiteral("the TIFF file changed while it was read");
        return result;
    }
    if (header.path == TiffReadPath::Rgba)
        return DecodeRgba(tiff.get(), file, header);
    if (header.path == TiffReadPath::Samples)
        return DecodeSamples(tiff.get(), file, header);
    result.message = QStringLiteral("the imaging library reads this TIFF itself");
    return result;
}

} // namespace kelvara
