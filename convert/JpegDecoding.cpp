/*
 * Shared libjpeg steps for the program's own decoders. A header is first tested with IsPlainJpeg
 * and JpegWithinPictureLimit, then StartExactDecompress fixes the output and starts the decode.
 * CropAndSkipToArea narrows it to a rectangle, ReadJpegRow takes each row, and
 * FinishJpegDecompress reads the rest of the file to its end.
 */
#include "convert/JpegDecoding.h"

#include "convert/PictureLimits.h"

#include <algorithm>

namespace kelvara {

bool IsPlainJpeg(const jpeg_decompress_struct& info) {
    const bool grey = info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE;
    const bool colour = info.num_components == 3 &&
                        (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB);
    return (grey || colour) && !info.progressive_mode;
}

bool JpegWithinPictureLimit(const jpeg_decompress_struct& info) {
    // Widened before multiplying: two JDIMENSION values near 65535 would wrap in 32 bits (65535 ×
    // 65535 is about 4.3 billion).
    return qint64(info.image_width) * info.image_height <= kMaxPicturePixels;
}

void StartExactDecompress(jpeg_decompress_struct& info, J_COLOR_SPACE colorSpace) {
    info.out_color_space = colorSpace;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&info);
}

size_t CropAndSkipToArea(jpeg_decompress_struct& info, const QRect& area) {
    // Example: area left 10, right 19 in a 100-wide picture gives cropX 9 and cropWidth min(100,
    // 21) - 9 = 12, one context column on each side.
    JDIMENSION cropX = JDIMENSION(std::max(0, area.left() - 1));
    JDIMENSION cropWidth =
        JDIMENSION(std::min<qint64>(info.image_width, qint64(area.right()) + 2)) - cropX;
    // No crop call when the span already starts at column 0 and covers every decoded column.
    if (cropX > 0 || cropWidth < info.output_width)
        jpeg_crop_scanline(&info, &cropX, &cropWidth);
    if (area.top() > 0)
        jpeg_skip_scanlines(&info, JDIMENSION(area.top()));
    // jpeg_crop_scanline moves cropX left to an iMCU boundary and writes it back, so the area
    // starts area.left() - cropX pixels into a row; cropX 9 widened to 0 gives 10 pixels, 30 bytes
    // with three components.
    return size_t(area.left() - int(cropX)) * size_t(info.output_components);
}

void ReadJpegRow(jpeg_decompress_struct& info, JSAMPROW row) {
    if (jpeg_read_scanlines(&info, &row, 1) != 1)
        ERREXIT(&info, JERR_INPUT_EOF);
}

void FinishJpegDecompress(jpeg_decompress_struct& info, JSAMPROW scratch) {
    // Skips all but the last remaining row: with 100 rows and 40 read, 59 are skipped and row 99
    // is read in the loop below.
    if (info.output_scanline + 1 < info.output_height)
        jpeg_skip_scanlines(&info, info.output_height - 1 - info.output_scanline);
    while (info.output_scanline < info.output_height)
        ReadJpegRow(info, scratch);
    jpeg_finish_decompress(&info);
}

} // namespace kelvara
