#include "convert/ImageWriter.h"

#include "convert/AtomicOutputFile.h"
#include "convert/BmpWriter.h"
#include "convert/CanvasComposition.h"
#include "convert/VipsErrorText.h"

namespace kelvara {

namespace {

void EncodeWithLibrary(const vips::VImage& canvas, OutputFormat format, int descriptor) {
    vips::VTarget target = vips::VTarget::new_to_descriptor(descriptor);
    switch (format) {
    case OutputFormat::Jpeg:
        canvas.jpegsave_target(target, vips::VImage::option()
                                           ->set("Q", kJpegQuality)
                                           ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON)
                                           ->set("strip", true));
        break;
    case OutputFormat::Gif:
        canvas.gifsave_target(target,
                              vips::VImage::option()->set("bitdepth", 8)->set("strip", true));
        break;
    case OutputFormat::Png:
        canvas.pngsave_target(target,
                              vips::VImage::option()->set("bitdepth", 8)->set("strip", true));
        break;
    case OutputFormat::Tiff:
        canvas.tiffsave_target(target, vips::VImage::option()
                                           ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW)
                                           ->set("strip", true));
        break;
    case OutputFormat::Bmp:
    case OutputFormat::None:
        break;
    }
}

} // namespace

WriteOutcome WriteCanvas(const vips::VImage& canvas, const QString& path, OutputFormat format) {
    WriteOutcome outcome;
    if (format == OutputFormat::None) {
        outcome.message = QStringLiteral("no format to write");
        return outcome;
    }
    AtomicOutputFile file(path);
    if (!file.open(&outcome.message))
        return outcome;
    try {
        const vips::VImage rgb = (canvas.bands() == 3 && canvas.format() == VIPS_FORMAT_UCHAR)
                                     ? canvas
                                     : ToEightBitRgb(canvas, RgbColor{});
        if (format == OutputFormat::Bmp) {
            if (!WriteBmp(rgb, file.descriptor(), &outcome.message))
                return outcome;
        } else {
            EncodeWithLibrary(rgb, format, file.descriptor());
        }
    } catch (const vips::VError& error) {
        outcome.message = MessageFromVipsError(error);
        return outcome;
    }
    outcome.written = file.commit(&outcome.message);
    return outcome;
}

} // namespace kelvara
