#include "convert/ImageWriter.h"

#include "convert/AtomicOutputFile.h"
#include "convert/BmpWriter.h"
#include "convert/CanvasComposition.h"
#include "convert/DescriptorWrites.h"
#include "convert/GifWriter.h"
#include "convert/VipsErrorText.h"

#include <webp/mux.h>

#include <cstring>

namespace kelvara {

namespace {

bool WithoutDetailChunks(WebPMux* mux) {
    for (const char* chunk : {"EXIF", "XMP ", "ICCP"}) {
        const WebPMuxError deleted = WebPMuxDeleteChunk(mux, chunk);
        if (deleted != WEBP_MUX_OK && deleted != WEBP_MUX_NOT_FOUND)
            return false;
    }
    return true;
}

// The library's WebP saver adds an EXIF chunk of its own (resolution,
// orientation) even when told to strip, so a stripped WebP is encoded into
// memory (the encoder holds the whole picture anyway; the compressed file is a
// fraction of it) and written without its EXIF, XMP and ICC chunks, whatever
// the canvas carried.
bool WriteStrippedWebp(const vips::VImage& canvas, int quality, int descriptor, QString* error) {
    VipsBlob* blob =
        canvas.webpsave_buffer(vips::VImage::option()->set("Q", quality)->set("strip", true));
    size_t size = 0;
    const void* bytes = vips_blob_get(blob, &size);
    const WebPData encoded{static_cast<const uint8_t*>(bytes), size};
    WebPMux* mux = WebPMuxCreate(&encoded, 0);
    WebPData bare{};
    bool done = false;
    if (!mux || !WithoutDetailChunks(mux) || WebPMuxAssemble(mux, &bare) != WEBP_MUX_OK) {
        *error = QStringLiteral("the WebP file could not be put together without its details");
    } else {
        int errorNumber = 0;
        done = WriteAll(descriptor, bare.bytes, bare.size, &errorNumber);
        if (!done)
            *error = QString::fromLocal8Bit(std::strerror(errorNumber));
    }
    WebPDataClear(&bare);
    WebPMuxDelete(mux);
    vips_area_unref(VIPS_AREA(blob));
    return done;
}

void EncodeWithLibrary(const vips::VImage& canvas, OutputFormat format,
                       const OutputOptions& options, int descriptor) {
    vips::VTarget target = vips::VTarget::new_to_descriptor(descriptor);
    switch (format) {
    case OutputFormat::Jpeg:
        canvas.jpegsave_target(
            target, vips::VImage::option()
                        ->set("Q", options.quality)
                        ->set("subsample_mode", KeepsFullColour(options.quality)
                                                    ? VIPS_FOREIGN_SUBSAMPLE_OFF
                                                    : VIPS_FOREIGN_SUBSAMPLE_ON)
                        ->set("optimize_coding",
                              OptimisesJpegTables(canvas.width(), canvas.height(), options.quality))
                        ->set("strip", options.strip));
        break;
    case OutputFormat::Gif:
        // The quantiser's default effort: lower ones are up to six times
        // faster on photos but posterise, so a GIF of 256 colours or fewer
        // would no longer come back with its own colours.
        canvas.gifsave_target(target,
                              vips::VImage::option()->set("bitdepth", 8)->set("strip", true));
        break;
    case OutputFormat::Png:
        // Adaptive row filters: photos compress far better than unfiltered. On
        // filtered rows zlib's level 4 makes files as small as level 6 (within
        // a percent, often smaller) in a third of the time.
        canvas.pngsave_target(target, vips::VImage::option()
                                          ->set("bitdepth", 8)
                                          ->set("filter", VIPS_FOREIGN_PNG_FILTER_ALL)
                                          ->set("compression", 4)
                                          ->set("strip", options.strip));
        break;
    case OutputFormat::Tiff:
        canvas.tiffsave_target(target, vips::VImage::option()
                                           ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW)
                                           ->set("strip", options.strip));
        break;
    case OutputFormat::Webp: // stripped: WriteStrippedWebp
        canvas.webpsave_target(target, vips::VImage::option()->set("Q", options.quality));
        break;
    case OutputFormat::Bmp:
    case OutputFormat::None:
        break;
    }
}

} // namespace

QString SizeTheFormatCannotHold(OutputFormat format, int width, int height) {
    int longestSide = 0;
    const char* name = "";
    switch (format) {
    case OutputFormat::Jpeg:
        longestSide = 65500;
        name = "JPEG";
        break;
    case OutputFormat::Gif:
        longestSide = 65535;
        name = "GIF";
        break;
    case OutputFormat::Png:
        longestSide = VIPS_MAX_COORD;
        name = "PNG";
        break;
    case OutputFormat::Webp:
        longestSide = kWebpMaxSide;
        name = "WebP";
        break;
    case OutputFormat::Tiff:
    case OutputFormat::Bmp:
    case OutputFormat::None:
        return {};
    }
    if (width <= longestSide && height <= longestSide)
        return {};
    return QStringLiteral("a %1 file holds at most %2 pixels a side; the canvas is %3 × %4")
        .arg(QLatin1String(name))
        .arg(longestSide)
        .arg(width)
        .arg(height);
}

WriteOutcome WriteCanvas(const vips::VImage& canvas, const QString& path, OutputFormat format,
                         const OutputOptions& options, const QString& root,
                         const std::function<vips::VImage()>& composeAgain) {
    WriteOutcome outcome;
    if (format == OutputFormat::None) {
        outcome.message = QStringLiteral("no format to write");
        return outcome;
    }
    outcome.message = SizeTheFormatCannotHold(format, canvas.width(), canvas.height());
    if (!outcome.message.isEmpty())
        return outcome;
    AtomicOutputFile file(path, options.existing, root);
    if (!file.open(&outcome.message)) {
        outcome.keptExisting = file.keptExisting();
        return outcome;
    }
    try {
        const bool eightBit = canvas.format() == VIPS_FORMAT_UCHAR;
        const bool keptAsItIs =
            eightBit &&
            (canvas.bands() == 3 || (canvas.bands() == 4 && FormatKeepsTransparency(format)));
        // A canvas with transparency that the format cannot hold is shown on
        // white, as a transparent canvas is composed for it.
        vips::VImage rgb = keptAsItIs ? canvas : ToEightBitRgb(canvas, RgbColor{255, 255, 255});
        if (format == OutputFormat::Bmp) {
            if (!WriteBmp(rgb, file.descriptor(), &outcome.message))
                return outcome;
        } else if (format == OutputFormat::Gif) {
            switch (WriteGifWithOwnColours(rgb, file.descriptor(), &outcome.message)) {
            case OwnColoursGif::Written:
                break;
            case OwnColoursGif::Failed:
                return outcome;
            case OwnColoursGif::TooManyColours: {
                // The first canvas's decoders are let go before the second's start.
                rgb = vips::VImage();
                const vips::VImage again = composeAgain ? composeAgain() : canvas;
                // The library's quantiser also gives the pixels less than
                // half opaque the transparent colour.
                const bool asItIs = again.format() == VIPS_FORMAT_UCHAR &&
                                    (again.bands() == 3 || again.bands() == 4);
                EncodeWithLibrary(asItIs ? again : ToEightBitRgb(again, RgbColor{}), format,
                                  options, file.descriptor());
                break;
            }
            }
        } else if (format == OutputFormat::Webp && options.strip) {
            if (!WriteStrippedWebp(rgb, options.quality, file.descriptor(), &outcome.message))
                return outcome;
        } else {
            EncodeWithLibrary(rgb, format, options, file.descriptor());
        }
    } catch (const vips::VError& error) {
        outcome.message = MessageFromVipsError(error);
        return outcome;
    }
    outcome.written = file.commit(&outcome.message);
    outcome.keptExisting = file.keptExisting();
    outcome.writtenPath = file.writtenPath();
    return outcome;
}

} // namespace kelvara
