#include "convert/PhotoDetails.h"

#include <libexif/exif-data.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace kelvara {

namespace {

// The library's loaders say 1 pixel a millimetre when a file gives no
// resolution (and 0 for a JFIF header that gives only an aspect ratio);
// written as it is, that reads as 25.4 dpi. Nothing real is that coarse.
constexpr double kUnstatedResolution = 1.0;
bool Unstated(double pixelsPerMillimetre) {
    return pixelsPerMillimetre <= kUnstatedResolution;
}
constexpr double kPixelsPerMillimetreAt72Dpi = 72.0 / 25.4;

const QByteArray kExifHeader("Exif\0\0", 6);

struct ExifDataUnref {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

void CopyBlob(VipsImage* from, VipsImage* to, const char* name) {
    const void* data = nullptr;
    size_t size = 0;
    if (vips_image_get_typeof(from, name) && vips_image_get_blob(from, name, &data, &size) == 0 &&
        size > 0)
        vips_image_set_blob_copy(to, name, data, size);
}

std::vector<std::string> MetadataNames(VipsImage* image) {
    std::vector<std::string> names;
    gchar** fields = vips_image_get_fields(image);
    for (gchar** field = fields; field && *field; ++field)
        names.emplace_back(*field);
    g_strfreev(fields);
    return names;
}

} // namespace

QByteArray ExifForWrittenCopy(const void* data, size_t size) {
    // A PNG's eXIf chunk holds the TIFF data alone; the parser wants the
    // header a JPEG segment has.
    QByteArray block = QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(size));
    if (!block.startsWith(kExifHeader))
        block.prepend(kExifHeader);
    std::unique_ptr<ExifData, ExifDataUnref> exif(exif_data_new_from_data(
        reinterpret_cast<const unsigned char*>(block.constData()), unsigned(block.size())));
    if (!exif || !exif->ifd[EXIF_IFD_0] || exif->ifd[EXIF_IFD_0]->count == 0)
        return QByteArray();
    // The thumbnail: its bytes and the second directory that describes them.
    if (exif->data) {
        std::free(exif->data);
        exif->data = nullptr;
        exif->size = 0;
    }
    ExifContent* thumbnailDirectory = exif->ifd[EXIF_IFD_1];
    while (thumbnailDirectory && thumbnailDirectory->count > 0)
        exif_content_remove_entry(thumbnailDirectory, thumbnailDirectory->entries[0]);
    if (ExifEntry* orientation =
            exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        orientation && orientation->format == EXIF_FORMAT_SHORT && orientation->data)
        exif_set_short(orientation->data, exif_data_get_byte_order(exif.get()), 1);
    unsigned char* saved = nullptr;
    unsigned int savedSize = 0;
    exif_data_save_data(exif.get(), &saved, &savedSize);
    const QByteArray result(reinterpret_cast<const char*>(saved), qsizetype(savedSize));
    std::free(saved);
    return result;
}

vips::VImage WithPhotoDetailsOf(const vips::VImage& canvas, const vips::VImage& source,
                                bool keepProfile, bool strip) {
    VipsImage* in = source.get_image();
    double xres = in ? in->Xres : kUnstatedResolution;
    double yres = in ? in->Yres : kUnstatedResolution;
    if (Unstated(xres) || Unstated(yres))
        xres = yres = kPixelsPerMillimetreAt72Dpi;
    vips::VImage result = canvas.copy(vips::VImage::option()->set("xres", xres)->set("yres", yres));
    VipsImage* out = result.get_image();
    // Header fields such as width stay whatever is asked; the library's own
    // "vips-" notes (how the pixels may be read) must stay too.
    for (const std::string& name : MetadataNames(out))
        if (name.rfind("vips-", 0) != 0)
            vips_image_remove(out, name.c_str());
    if (in) {
        const void* exif = nullptr;
        size_t exifSize = 0;
        if (!strip && vips_image_get_typeof(in, VIPS_META_EXIF_NAME) &&
            vips_image_get_blob(in, VIPS_META_EXIF_NAME, &exif, &exifSize) == 0) {
            const QByteArray cleaned = ExifForWrittenCopy(exif, exifSize);
            if (!cleaned.isEmpty())
                vips_image_set_blob_copy(out, VIPS_META_EXIF_NAME, cleaned.constData(),
                                         size_t(cleaned.size()));
        }
        const char* unit = nullptr;
        if (vips_image_get_typeof(in, VIPS_META_RESOLUTION_UNIT) &&
            vips_image_get_string(in, VIPS_META_RESOLUTION_UNIT, &unit) == 0 && unit)
            vips_image_set_string(out, VIPS_META_RESOLUTION_UNIT, unit);
        if (!strip) {
            CopyBlob(in, out, VIPS_META_XMP_NAME);
            CopyBlob(in, out, VIPS_META_IPTC_NAME);
        }
        if (keepProfile && !strip)
            CopyBlob(in, out, VIPS_META_ICC_NAME);
    }
    vips_image_set_int(out, VIPS_META_ORIENTATION, 1);
    return result;
}

} // namespace kelvara
