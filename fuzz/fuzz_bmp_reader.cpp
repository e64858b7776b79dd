// Arbitrary bytes straight into the BMP reader, far faster than through a
// whole conversion. Beyond "no crash": every refusal has a reason, and a
// part of the picture decodes to exactly the pixels of the whole picture
// there, as the canvas relies on when it asks only for what it shows.

#include "convert/BmpReader.h"
#include "convert/ImagingSession.h"
#include "convert/PictureLimits.h"

#include <QBuffer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_bmp_reader: %s\n", what);
    std::abort();
}

QByteArray Bytes(const vips::VImage& image) {
    size_t size = 0;
    void* memory = image.write_to_memory(&size);
    QByteArray bytes(static_cast<const char*>(memory), qsizetype(size));
    g_free(memory);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    (void)argc;
    if (!kelvara::StartImaging((*argv)[0]))
        Fail("the imaging library did not start");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    const kelvara::BmpHeaderResult header = kelvara::ReadBmpHeader(file);
    if (!header.ok) {
        if (header.message.isEmpty())
            Fail("refused without a reason");
        return 0;
    }
    const kelvara::BmpLayout& layout = header.layout;
    if (qint64(layout.width) * layout.height > kelvara::kMaxPicturePixels)
        return 0; // refused by the size limit before any decoding
    const kelvara::BmpArea whole = kelvara::DecodeBmpArea(file, layout, QRect());
    // A centred part, as a small canvas shows it.
    const QRect part(layout.width / 3, layout.height / 3, (layout.width + 2) / 3,
                     (layout.height + 2) / 3);
    const kelvara::BmpArea area = kelvara::DecodeBmpArea(file, layout, part);
    if (whole.ok != area.ok)
        Fail("the whole picture and a part of it disagree on damage");
    if (!whole.ok) {
        if (whole.message.isEmpty() || area.message.isEmpty())
            Fail("failed without a reason");
        return 0;
    }
    if (whole.pixels.width() != layout.width || whole.pixels.height() != layout.height ||
        whole.pixels.bands() != layout.bands())
        Fail("the whole picture has the wrong shape");
    if (area.origin != part.topLeft() || area.pixels.width() != part.width() ||
        area.pixels.height() != part.height())
        Fail("the part has the wrong place or size");
    const vips::VImage crop = whole.pixels.crop(part.x(), part.y(), part.width(), part.height());
    if (Bytes(crop) != Bytes(area.pixels))
        Fail("a part decodes to other pixels than the whole picture has there");
    return 0;
}
