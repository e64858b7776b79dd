/*
 * Decodes one rectangle of a baseline JPEG into a library image held in memory. The public
 * functions build a DecodeRequest from bytes in memory or from an InputFile. DecodeToImage then
 * runs Decode, which does all libjpeg work between setjmp and its return and fills a plain
 * DecodeOutput. DecodeToImage wraps the pixels in a VipsImage whose postclose signal frees them.
 * Failures come back as text: the picture-size message, libjpeg's failure in plain words, or, for
 * a file, the failed read.
 */
#include "convert/JpegRegionDecoder.h"

#include "convert/InputFile.h"
#include "convert/JpegDecoding.h"
#include "convert/JpegInput.h"
#include "convert/PictureLimits.h"
#include "convert/VipsErrorText.h"

#include <QFile>

#include <vips/vips.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kelvara {

namespace {

// Frees the g_malloc'd pixels when the image wrapping them is closed.
void FreePixels(VipsImage*, gpointer pixels) {
    g_free(pixels);
}

// Decode reads from file through source when file is not null, else from data and size.
struct DecodeRequest {
    const uchar* data; // the file in memory,
    size_t size;
    const InputFile* file;   // or read from a file when not null,
    JpegInputSource* source; // through this source
    QRect area;
};

// Only plain fields and a fixed char buffer, so Decode can fill it across setjmp without owning
// anything with a destructor; DecodeToImage makes the QString and VImage afterwards.
struct DecodeOutput {
    JpegRegion::Status status = JpegRegion::Status::Failed;
    char message[JMSG_LENGTH_MAX + 64] = {};
    bool damaged = false; // `message` is libjpeg's own, `code` its number
    int code = 0;
    bool tooManyScans = false;
    qint64 tooLargeWidth = 0; // the picture's size, when above the limit
    qint64 tooLargeHeight = 0;
    uchar* pixels = nullptr; // g_malloc'd, area width x height x bands
    int bands = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Plain C from setjmp to the end: nothing here may own a resource that a
// longjmp would leak, except what the escape branch frees by hand.
void Decode(const DecodeRequest& request, DecodeOutput& output) {
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    // volatile, so values stored after setjmp are still right in the escape branch after a
    // longjmp.
    uchar* volatile pixels = nullptr;
    uchar* volatile row = nullptr;
    InstallJpegErrorManager(reinterpret_cast<j_common_ptr>(&info), &errors);
    // Every libjpeg failure lands here: the decompressor and both buffers are freed (g_free
    // ignores null) and libjpeg's text, code and scan flag are copied out.
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&info);
        g_free(pixels);
        g_free(row);
        output.status = JpegRegion::Status::Failed;
        std::snprintf(output.message, sizeof output.message, "%s", errors.message);
        output.damaged = true;
        output.code = errors.code;
        output.tooManyScans = errors.tooManyScans;
        return;
    }
    jpeg_create_decompress(&info);
    LimitJpegScans(&info, &errors);
    if (request.file)
        UseJpegInput(&info, request.source, *request.file);
    else
        jpeg_mem_src(&info, request.data, static_cast<unsigned long>(request.size));
    jpeg_read_header(&info, TRUE);
    errors.readingScans = true;

    // Checked before any pixel is decoded; the size is kept so the message can name it.
    if (!JpegWithinPictureLimit(info)) {
        output.status = JpegRegion::Status::Failed;
        output.tooLargeWidth = info.image_width;
        output.tooLargeHeight = info.image_height;
        jpeg_destroy_decompress(&info);
        return;
    }
    const bool grey = info.num_components == 1;
    // Clipped to the picture: area (900, 0, 200, 50) on a 1000-wide picture becomes (900, 0, 100,
    // 50).
    const QRect area =
        request.area.intersected(QRect(0, 0, int(info.image_width), int(info.image_height)));
    const qint64 bands = grey ? 1 : 3;
    // These cases go back as NotHandled for the library to decode: 5000 × 5000 × 3 = 75,000,000
    // bytes is above 64 MiB (67,108,864).
    if (!IsPlainJpeg(info) || area.isEmpty() ||
        qint64(area.width()) * area.height() * bands > kMaxJpegRegionBytes) {
        jpeg_destroy_decompress(&info);
        output.status = JpegRegion::Status::NotHandled;
        return;
    }
    StartExactDecompress(info, grey ? JCS_GRAYSCALE : JCS_RGB);
    const size_t skipBytes = CropAndSkipToArea(info, area);
    // A decoded row is as wide as the cropped output, which covers the area plus its context
    // columns.
    const size_t rowBytes = size_t(info.output_width) * size_t(bands);
    const size_t areaRowBytes = size_t(area.width()) * size_t(bands);
    row = static_cast<uchar*>(g_malloc(rowBytes));
    pixels = static_cast<uchar*>(g_malloc(areaRowBytes * size_t(area.height())));
    // The rows above the area were skipped, so the next row read is the area's top; each is copied
    // from skipBytes on, dropping the context columns.
    for (int y = 0; y < area.height(); ++y) {
        ReadJpegRow(info, row);
        std::memcpy(pixels + areaRowBytes * size_t(y), row + skipBytes, areaRowBytes);
    }
    // Reads the rest of the file, so damage below the area fails too.
    FinishJpegDecompress(info, row);
    jpeg_destroy_decompress(&info);
    g_free(row);

    // No libjpeg call follows, so the pixels now belong to output.
    output.status = JpegRegion::Status::Decoded;
    output.pixels = pixels;
    output.bands = int(bands);
    output.x = area.left();
    output.y = area.top();
    output.width = area.width();
    output.height = area.height();
}

JpegRegion DecodeToImage(const DecodeRequest& request) {
    JpegRegion region;
    DecodeOutput output;
    Decode(request, output);
    region.status = output.status;
    if (output.status != JpegRegion::Status::Decoded) {
        // Only a picture above the size limit sets tooLargeWidth; otherwise damaged tells
        // libjpeg's code apart from text already in message.
        if (output.tooLargeWidth > 0)
            region.message = PictureTooLargeMessage(output.tooLargeWidth, output.tooLargeHeight);
        else
            region.message = output.damaged
                                 ? JpegFailureText(output.code, output.tooManyScans, output.message)
                                 : QString::fromUtf8(output.message);
        return region;
    }
    // The image uses the buffer as it is; if no image is made, the buffer is freed here, since no
    // signal will free it.
    VipsImage* image = vips_image_new_from_memory(
        output.pixels, size_t(output.width) * size_t(output.height) * size_t(output.bands),
        output.width, output.height, output.bands, VIPS_FORMAT_UCHAR);
    if (!image) {
        g_free(output.pixels);
        region.status = JpegRegion::Status::Failed;
        region.message = TakeVipsErrorMessage();
        return region;
    }
    // From here, the image frees the pixels when it closes.
    g_signal_connect(image, "postclose", G_CALLBACK(FreePixels), output.pixels);
    // One or three bands, matching the JCS_GRAYSCALE or JCS_RGB output chosen in Decode.
    image->Type = output.bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    // VImage takes over the reference the image was created with.
    region.pixels = vips::VImage(image);
    region.origin = QPoint(output.x, output.y);
    return region;
}

} // namespace

JpegRegion DecodeJpegRegion(const uchar* data, size_t size, const QRect& area) {
    return DecodeToImage(DecodeRequest{data, size, nullptr, nullptr, area});
}

JpegRegion DecodeJpegRegionInput(const InputFile& input, const QRect& area) {
    // The source and its 64 KiB buffer live on the heap until the decode returns.
    auto source = std::make_unique<JpegInputSource>();
    JpegRegion region = DecodeToImage(DecodeRequest{nullptr, 0, &input, source.get(), area});
    // A failed read replaces libjpeg's text, which would only call the file damaged or cut short.
    if (region.status == JpegRegion::Status::Failed && input.readError() != 0)
        region.message = input.readFailure();
    return region;
}

} // namespace kelvara
