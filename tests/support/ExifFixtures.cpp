/*
 * Builds a serialised EXIF block with libexif. Text entries and an orientation entry are added to
 * a fresh ExifData in Intel byte order, a thumbnail is attached when given, and the whole block is
 * saved to bytes. Once an entry is added, the content holds it, so each local reference is dropped
 * right away.
 */
#include "ExifFixtures.h"

#include <cstdlib>
#include <cstring>

namespace kelvara::testing {

namespace {

void AddText(ExifData* exif, const ExifText& field) {
    ExifEntry* entry = exif_entry_new();
    // The size and the component count both include the terminating NUL, so a five-character text
    // gives 6.
    const size_t size = std::strlen(field.text) + 1;
    entry->data = static_cast<unsigned char*>(std::malloc(size));
    std::memcpy(entry->data, field.text, size);
    entry->size = unsigned(size);
    entry->components = size;
    entry->format = EXIF_FORMAT_ASCII;
    entry->tag = field.tag;
    exif_content_add_entry(exif->ifd[field.directory], entry);
    exif_entry_unref(entry);
}

} // namespace

QByteArray ExifBlock(int orientation, std::initializer_list<ExifText> texts,
                     const QByteArray& thumbnail) {
    ExifData* exif = exif_data_new();
    exif_data_set_byte_order(exif, EXIF_BYTE_ORDER_INTEL);
    for (const ExifText& field : texts)
        AddText(exif, field);
    // The entry is added to IFD 0 before it is initialised. Initialising sets the orientation
    // entry's format and allocates its data, and the short is then written in the same Intel order
    // as the block.
    ExifEntry* turn = exif_entry_new();
    exif_content_add_entry(exif->ifd[EXIF_IFD_0], turn);
    exif_entry_initialize(turn, EXIF_TAG_ORIENTATION);
    exif_set_short(turn->data, EXIF_BYTE_ORDER_INTEL, ExifShort(orientation));
    exif_entry_unref(turn);
    if (!thumbnail.isEmpty()) {
        // exif->data and exif->size are libexif's thumbnail fields, which the save writes out
        // along with the entries.
        exif->data = static_cast<unsigned char*>(std::malloc(size_t(thumbnail.size())));
        std::memcpy(exif->data, thumbnail.constData(), size_t(thumbnail.size()));
        exif->size = unsigned(thumbnail.size());
    }
    unsigned char* saved = nullptr;
    unsigned int savedSize = 0;
    exif_data_save_data(exif, &saved, &savedSize);
    // The saved buffer is copied into the QByteArray before it is freed.
    const QByteArray bytes(reinterpret_cast<const char*>(saved), qsizetype(savedSize));
    std::free(saved);
    exif_data_unref(exif);
    return bytes;
}

} // namespace kelvara::testing
