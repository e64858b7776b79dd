#include "convert/JpegRegionDecoder.h"

#include "convert/InputFile.h"
#include "convert/JpegErrorManager.h"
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

void FreePixels(VipsImage*, gpointer pixels) {
    g_free(pixels);
}

struct DecodeRequest {
    const uchar* data; // the file in memory,
    size_t size;
    const InputFile* file;   // or read from a file when not null,
    JpegInputSource* source; // through this source
    QRect area;
};

struct DecodeOutput {
    JpegRegion::Status status = JpegRegion::Status::Failed;
    char message[JMSG_LENGTH_MAX + 64] = {};
    bool damaged = false; // `message` is libjpeg's own, `code` its number
    int code = 0;
    bool tooManyScans = false;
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
    uchar* volatile pixels = nullptr;
    uchar* volatile row = nullptr;
    InstallJpegErrorManager(reinterpret_cast<j_common_ptr>(&info), &errors);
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

    const qint64 width = info.image_width;
    const qint64 height = info.image_height;
    if (width * height > kMaxPicturePixels) {
        jpeg_destroy_decompress(&info);
        output.status = JpegRegion::Status::Failed;
        std::snprintf(output.message, sizeof output.message,
                      "picture of %lld × %lld pixels is too large; the limit is %lld megapixels",
                      static_cast<long long>(width), static_cast<long long>(height),
                      static_cast<long long>(kMaxPicturePixels / 1000000));
        return;
    }
    const bool grey = info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE;
    const bool colour = info.num_components == 3 &&
                        (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB);
    const QRect area = request.area.intersected(QRect(0, 0, int(width), int(height)));
    const qint64 bands = grey ? 1 : 3;
    if (info.progressive_mode || (!grey && !colour) || area.isEmpty() ||
        qint64(area.width()) * area.height() * bands > kMaxJpegRegionBytes) {
        // Progressive files keep every coefficient of the picture in memory
        // however little of it is wanted; CMYK needs the library's inversion
        // rules. Both stay with the library's loader.
        jpeg_destroy_decompress(&info);
        output.status = JpegRegion::Status::NotHandled;
        return;
    }
    info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&info);

    // One pixel of context left and right of the area: fancy upsampling
    // repeats the edge sample at the start of a cropped row, which would make
    // its first and last pixel differ from the whole picture's.
    JDIMENSION cropX = JDIMENSION(std::max(0, area.left() - 1));
    JDIMENSION cropWidth = JDIMENSION(std::min<qint64>(width, area.right() + 2)) - cropX;
    if (cropX > 0 || cropWidth < info.output_width)
        jpeg_crop_scanline(&info, &cropX, &cropWidth);
    const size_t rowBytes = size_t(info.output_width) * size_t(bands);
    const size_t areaRowBytes = size_t(area.width()) * size_t(bands);
    const size_t skipBytes = size_t(area.left() - int(cropX)) * size_t(bands);
    row = static_cast<uchar*>(g_malloc(rowBytes));
    pixels = static_cast<uchar*>(g_malloc(areaRowBytes * size_t(area.height())));

    if (area.top() > 0)
        jpeg_skip_scanlines(&info, JDIMENSION(area.top()));
    for (int y = 0; y < area.height(); ++y) {
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            ERREXIT(&info, JERR_INPUT_EOF);
        std::memcpy(pixels + areaRowBytes * size_t(y), row + skipBytes, areaRowBytes);
    }
    // The rows below the area are entropy-decoded all the same, so a file cut
    // or damaged there fails as it would in a full decode. Skipping straight
    // to the end would not read them, so the last row is read for real.
    if (info.output_scanline + 1 < info.output_height)
        jpeg_skip_scanlines(&info, info.output_height - 1 - info.output_scanline);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            ERREXIT(&info, JERR_INPUT_EOF);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    g_free(row);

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
        region.message = output.damaged
                             ? JpegFailureText(output.code, output.tooManyScans, output.message)
                             : QString::fromUtf8(output.message);
        return region;
    }
    VipsImage* image = vips_image_new_from_memory(
        output.pixels, size_t(output.width) * size_t(output.height) * size_t(output.bands),
        output.width, output.height, output.bands, VIPS_FORMAT_UCHAR);
    if (!image) {
        g_free(output.pixels);
        region.status = JpegRegion::Status::Failed;
        region.message = TakeVipsErrorMessage();
        return region;
    }
    g_signal_connect(image, "postclose", G_CALLBACK(FreePixels), output.pixels);
    image->Type = output.bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    region.pixels = vips::VImage(image);
    region.origin = QPoint(output.x, output.y);
    return region;
}

} // namespace

bool StartsLikeJpeg(const QByteArray& head) {
    return head.size() >= 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 &&
           uchar(head[2]) == 0xFF;
}

JpegRegion DecodeJpegRegion(const uchar* data, size_t size, const QRect& area) {
    return DecodeToImage(DecodeRequest{data, size, nullptr, nullptr, area});
}

JpegRegion DecodeJpegRegionInput(const InputFile& input, const QRect& area) {
    auto source = std::make_unique<JpegInputSource>();
    JpegRegion region = DecodeToImage(DecodeRequest{nullptr, 0, &input, source.get(), area});
    if (region.status == JpegRegion::Status::Failed && input.readError() != 0)
        region.message = input.readFailure();
    return region;
}

} // namespace kelvara
