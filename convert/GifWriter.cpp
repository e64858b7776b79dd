#include "convert/GifWriter.h"

#include "convert/DescriptorWrites.h"
#include "convert/VipsErrorText.h"

#include <vips/vips.h>

#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include <cgif.h>

namespace kelvara {

namespace {

constexpr int kGifColours = 256;
// Colours beyond the GIF's 256 that are merged into their nearest rather
// than sending the canvas to the quantiser: a picture of 256 colours on a
// margin of a colour it lacks has 257.
constexpr int kMergedColours = 16;
constexpr int kMaxColours = kGifColours + kMergedColours;
// Stands for every pixel less than half opaque, apart from any colour
// (0xRRGGBB): it gets an entry of its own, the transparent one, and is never
// merged.
constexpr uint32_t kTransparent = 0x1000000;

// The canvas as colour numbers, its colours and how many pixels each
// covers, built row by row.
struct Indexer {
    int width = 0;
    int bands = 3; // 4: the last is alpha
    std::vector<uint16_t> indices;
    size_t filled = 0;
    std::array<uint32_t, kMaxColours> colourOf{}; // 0xRRGGBB
    std::array<uint64_t, kMaxColours> pixelsOf{};
    int colours = 0;
    bool tooMany = false;
    // Open addressing, 4 slots a colour at least: the colour plus one (0 is
    // free) and its number.
    std::array<uint32_t, 2048> keys{};
    std::array<uint16_t, 2048> slots{};

    // The number of `colour` (0xRRGGBB), added when new; false past the last.
    bool indexOf(uint32_t colour, uint16_t* index) {
        size_t slot = (colour * 2654435761u) >> 21;
        for (;; slot = (slot + 1) % keys.size()) {
            if (keys[slot] == colour + 1) {
                *index = slots[slot];
                return true;
            }
            if (keys[slot] == 0)
                break;
        }
        if (colours == kMaxColours)
            return false;
        keys[slot] = colour + 1;
        slots[slot] = uint16_t(colours);
        colourOf[size_t(colours)] = colour;
        *index = uint16_t(colours++);
        return true;
    }
};

int IndexRows(VipsRegion* region, VipsRect* area, void* client) {
    auto* indexer = static_cast<Indexer*>(client);
    uint32_t last = 0xFFFFFFFFu;
    uint16_t lastIndex = 0;
    for (int y = area->top; y < area->top + area->height; ++y) {
        const VipsPel* pixel = VIPS_REGION_ADDR(region, 0, y);
        indexer->indices.resize(indexer->filled + size_t(indexer->width));
        uint16_t* out = indexer->indices.data() + indexer->filled;
        for (int x = 0; x < indexer->width; ++x, pixel += indexer->bands) {
            const uint32_t colour =
                indexer->bands == 4 && pixel[3] < 128
                    ? kTransparent
                    : (uint32_t(pixel[0]) << 16) | (uint32_t(pixel[1]) << 8) | pixel[2];
            if (colour != last) {
                if (!indexer->indexOf(colour, &lastIndex)) {
                    indexer->tooMany = true;
                    vips_error("kelvara", "%s", "too many colours");
                    return -1;
                }
                last = colour;
            }
            out[x] = lastIndex;
            ++indexer->pixelsOf[lastIndex];
        }
        indexer->filled += size_t(indexer->width);
    }
    return 0;
}

int SquaredDistance(uint32_t a, uint32_t b) {
    const int red = int(a >> 16) - int(b >> 16);
    const int green = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    const int blue = int(a & 0xFF) - int(b & 0xFF);
    return red * red + green * green + blue * blue;
}

// Brings the canvas down to at most 256 colours: while there are more, the
// two closest colours become one, the one covering fewer pixels taking the
// other's (so a margin keeps its colour); the transparent entry stays as it
// is. Then the palette and one byte a pixel, in place: the returned bytes
// live in `indexer.indices`. `transparentEntry` is the transparent entry's
// number (0, the first), or -1 when no pixel is transparent.
const uint8_t* ToPalette(Indexer& indexer, std::array<uint8_t, 3 * kGifColours>* palette,
                         int* transparentEntry) {
    std::array<int, kMaxColours> mergedInto{};
    for (int i = 0; i < indexer.colours; ++i)
        mergedInto[size_t(i)] = i;
    for (int left = indexer.colours; left > kGifColours; --left) {
        int best = INT_MAX;
        int keep = 0;
        int drop = 0;
        for (int a = 0; a < indexer.colours; ++a) {
            if (mergedInto[size_t(a)] != a || indexer.colourOf[size_t(a)] == kTransparent)
                continue;
            for (int b = a + 1; b < indexer.colours; ++b) {
                if (mergedInto[size_t(b)] != b || indexer.colourOf[size_t(b)] == kTransparent)
                    continue;
                const int distance =
                    SquaredDistance(indexer.colourOf[size_t(a)], indexer.colourOf[size_t(b)]);
                if (distance < best) {
                    best = distance;
                    const bool aCommoner =
                        indexer.pixelsOf[size_t(a)] >= indexer.pixelsOf[size_t(b)];
                    keep = aCommoner ? a : b;
                    drop = aCommoner ? b : a;
                }
            }
        }
        for (int i = 0; i < indexer.colours; ++i)
            if (mergedInto[size_t(i)] == drop)
                mergedInto[size_t(i)] = keep;
        indexer.pixelsOf[size_t(keep)] += indexer.pixelsOf[size_t(drop)];
    }
    std::array<uint8_t, kMaxColours> entryOf{};
    int entries = 0;
    *transparentEntry = -1;
    // The transparent entry comes first (black where a viewer ignores it).
    for (int i = 0; i < indexer.colours; ++i)
        if (indexer.colourOf[size_t(i)] == kTransparent) {
            *transparentEntry = entries;
            (*palette)[0] = (*palette)[1] = (*palette)[2] = 0;
            entryOf[size_t(i)] = uint8_t(entries++);
        }
    for (int i = 0; i < indexer.colours; ++i) {
        if (mergedInto[size_t(i)] != i || indexer.colourOf[size_t(i)] == kTransparent)
            continue;
        const uint32_t colour = indexer.colourOf[size_t(i)];
        (*palette)[size_t(entries) * 3] = uint8_t(colour >> 16);
        (*palette)[size_t(entries) * 3 + 1] = uint8_t(colour >> 8);
        (*palette)[size_t(entries) * 3 + 2] = uint8_t(colour);
        entryOf[size_t(i)] = uint8_t(entries++);
    }
    for (int i = 0; i < indexer.colours; ++i)
        entryOf[size_t(i)] = entryOf[size_t(mergedInto[size_t(i)])];
    indexer.colours = entries;
    // Each byte lands at or before the number it comes from.
    auto* bytes = reinterpret_cast<uint8_t*>(indexer.indices.data());
    for (size_t i = 0; i < indexer.filled; ++i)
        bytes[i] = entryOf[indexer.indices[i]];
    return bytes;
}

struct Output {
    int descriptor = -1;
    int error = 0;
};

int WriteBytes(void* context, const uint8_t* data, const size_t size) {
    auto* output = static_cast<Output*>(context);
    return WriteAll(output->descriptor, data, size, &output->error) ? 0 : -1;
}

} // namespace

OwnColoursGif WriteGifWithOwnColours(const vips::VImage& canvas, int descriptor, QString* message) {
    Indexer indexer;
    indexer.width = canvas.width();
    indexer.bands = canvas.bands();
    // Grown row by row: a canvas of many colours stops within its first rows.
    indexer.indices.reserve(size_t(canvas.width()) * 64);
    // The library does not always pass on a failure of the last rows' call:
    // what the calls saw decides.
    const bool sinkFailed = vips_sink_disc(canvas.get_image(), IndexRows, &indexer) != 0;
    if (indexer.tooMany) {
        vips_error_clear();
        return OwnColoursGif::TooManyColours;
    }
    if (sinkFailed || indexer.filled != size_t(canvas.width()) * size_t(canvas.height())) {
        *message = TakeVipsErrorMessage();
        if (message->isEmpty())
            *message = QStringLiteral("the canvas could not be read");
        return OwnColoursGif::Failed;
    }

    std::array<uint8_t, 3 * kGifColours> palette{};
    int transparentEntry = -1;
    const uint8_t* indices = ToPalette(indexer, &palette, &transparentEntry);

    Output output;
    output.descriptor = descriptor;
    CGIF_Config config{};
    config.pGlobalPalette = palette.data();
    config.width = uint16_t(canvas.width());
    config.height = uint16_t(canvas.height());
    // A one-colour canvas still names two entries, the smallest table.
    config.numGlobalPaletteEntries = uint16_t(std::max(indexer.colours, 2));
    // The encoder writes the transparency of its first entry only in the
    // frame's graphic control block, which it writes for animations: so a
    // GIF with transparency is a one-frame animation played once.
    if (transparentEntry == 0)
        config.attrFlags = CGIF_ATTR_HAS_TRANSPARENCY | CGIF_ATTR_IS_ANIMATED | CGIF_ATTR_NO_LOOP;
    config.pWriteFn = WriteBytes;
    config.pContext = &output;
    CGIF* gif = cgif_newgif(&config);
    int result = CGIF_ERROR;
    if (gif) {
        CGIF_FrameConfig frame{};
        frame.pImageData = const_cast<uint8_t*>(indices);
        result = cgif_addframe(gif, &frame);
        const int closed = cgif_close(gif);
        if (result == CGIF_OK)
            result = closed;
    }
    if (result == CGIF_OK)
        return OwnColoursGif::Written;
    *message = output.error != 0 ? QString::fromLocal8Bit(std::strerror(output.error))
               : result == CGIF_EALLOC
                   ? QStringLiteral("not enough memory to write the GIF")
                   : QStringLiteral("the GIF encoder failed (code %1)").arg(result);
    return OwnColoursGif::Failed;
}

} // namespace kelvara
