/*
 * Encodes a QImage to JPEG in memory with libjpeg's own compressor, so tests can set what Qt's
 * writer does not expose. The calls follow libjpeg's required order: create, set the destination
 * and the image description, set the defaults, apply tune, start, write every scanline, finish,
 * destroy.
 */
#include "JpegFixtures.h"

#include <cstdlib>

namespace kelvara::testing {

QByteArray EncodeWithLibjpeg(const QImage& picture, bool grey,
                             const std::function<void(jpeg_compress_struct&)>& tune) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    info.input_components = grey ? 1 : 3;
    // The input colour space must be set before jpeg_set_defaults, which derives the JPEG colour
    // space and the component settings from it.
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    if (tune)
        tune(info);
    jpeg_start_compress(&info, TRUE);
    // Conversion to Grayscale8 or RGB888 makes each scanline hold input_components bytes per
    // pixel, as libjpeg reads them.
    const QImage source = grey ? picture.convertToFormat(QImage::Format_Grayscale8)
                               : picture.convertToFormat(QImage::Format_RGB888);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uchar*>(source.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The memory destination's buffer and size are final only after jpeg_finish_compress. The
    // buffer is copied, then released with free.
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

} // namespace kelvara::testing
