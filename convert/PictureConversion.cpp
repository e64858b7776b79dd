#include "convert/PictureConversion.h"

#include "convert/AtomicOutputFile.h"
#include "convert/CanvasComposition.h"
#include "convert/ColourProfile.h"
#include "convert/ImageWriter.h"
#include "convert/JpegToJpegConversion.h"
#include "convert/LabColour.h"
#include "convert/LanczosReduction.h"
#include "convert/OutputNaming.h"
#include "convert/PhotoDetails.h"
#include "convert/PictureLimits.h"
#include "convert/PictureOrientation.h"
#include "convert/PictureSource.h"
#include "convert/VipsErrorText.h"

#include <exception>

namespace kelvara {

namespace {

// A pipeline reads the picture while it encodes it, so a truncated or corrupt
// picture fails inside the encoder. Decoding it once more without encoding
// tells such a picture from a write the disk refused; this only runs after a
// failure.
QString ReasonThePictureCannotBeDecoded(const QString& path) {
    const PictureHeader header = OpenPicture(path);
    if (!header.ok)
        return header.message;
    const PictureArea area =
        ReadPictureArea(path, header, QRect(0, 0, header.width, header.height));
    if (!area.ok)
        return area.message;
    try {
        (void)area.pixels.avg();
    } catch (const vips::VError& error) {
        return PictureFailureText(header, error);
    }
    return QString();
}

// The stored pixels of `storedArea` (pixels.(0,0) being the picture's pixel
// `origin`), turned and mirrored as the orientation says. Only the part that
// reaches the canvas is held in memory to be turned: a quarter turn reads
// the pixels across, which a top-to-bottom decoder cannot serve.
vips::VImage TurnedUpright(const vips::VImage& pixels, const QPoint& origin,
                           const QRect& storedArea, int orientation) {
    vips::VImage area = pixels
                            .extract_area(storedArea.x() - origin.x(), storedArea.y() - origin.y(),
                                          storedArea.width(), storedArea.height())
                            .copy_memory();
    area.set(VIPS_META_ORIENTATION, orientation);
    return area.autorot();
}

// Pixels that came from a decoder of our own carry none of the file's
// metadata; the profile conversion needs the file's profile on them.
vips::VImage WithProfileOf(const vips::VImage& pixels, const vips::VImage& file) {
    if (vips_image_get_typeof(pixels.get_image(), VIPS_META_ICC_NAME))
        return pixels;
    const void* data = nullptr;
    size_t size = 0;
    if (vips_image_get_blob(file.get_image(), VIPS_META_ICC_NAME, &data, &size) != 0)
        return pixels;
    vips::VImage tagged = pixels.copy();
    vips_image_set_blob_copy(tagged.get_image(), VIPS_META_ICC_NAME, data, size);
    return tagged;
}

ComposedCanvas CanvasFailure(ConversionStage stage, const QString& message) {
    ComposedCanvas result;
    result.failedAt = stage;
    result.message = message;
    return result;
}

} // namespace

ComposedCanvas ComposeCanvas(const ConversionJob& job) {
    if (job.targetWidth <= 0 || job.targetHeight <= 0)
        return CanvasFailure(
            ConversionStage::Canvas,
            QStringLiteral("the width and height must be at least 1 pixel (given %1 × %2)")
                .arg(job.targetWidth)
                .arg(job.targetHeight));
    if (qint64(job.targetWidth) * job.targetHeight > kMaxCanvasPixels)
        return CanvasFailure(ConversionStage::Canvas,
                             CanvasTooLargeMessage(job.targetWidth, job.targetHeight));

    const PictureHeader header = OpenPicture(job.inputPath);
    if (!header.ok)
        return CanvasFailure(ConversionStage::Load, header.message);

    // Placement works on the picture as a viewer shows it; only the stored
    // pixels that land on the canvas are read, then turned upright. A
    // picture shrunk to fit lands whole: it is read whole (or scaled down
    // by its decoder), scaled down in its stored orientation, then turned.
    const int orientation = OrientationOf(header);
    const QSize stored(header.width, header.height);
    const QSize upright = UprightSize(stored, orientation);
    const QSize drawn = DrawnSize(job.targetWidth, job.targetHeight, upright, job.options.fit);
    const bool scaled = drawn != upright;
    const QPoint placement = PlacementFor(job.targetWidth, job.targetHeight, drawn.width(),
                                          drawn.height(), job.options.anchor);
    const QRect visible = VisiblePictureArea(placement, job.targetWidth, job.targetHeight,
                                             drawn.width(), drawn.height());
    const QRect storedVisible = scaled ? QRect(QPoint(0, 0), UprightSize(drawn, orientation))
                                       : StoredRectOf(visible, stored, orientation);
    const PictureArea area =
        scaled ? ReadPictureForShrinking(job.inputPath, header, storedVisible.size())
               : ReadPictureArea(job.inputPath, header, storedVisible);
    if (!area.ok)
        return CanvasFailure(ConversionStage::Load, area.message);

    ComposedCanvas result;
    try {
        // The photo details and the profile: the library's picture, or the
        // pixels libtiff decoded, which carry the file's profile.
        const vips::VImage file = header.decoder == PictureDecoder::Vips   ? header.lazyImage
                                  : header.decoder == PictureDecoder::Tiff ? area.pixels
                                                                           : vips::VImage();
        // Lab pixels came converted by their white point; a profile beside
        // them describes the Lab numbers, not the sRGB ones now.
        const bool wasLab = header.decoder == PictureDecoder::Vips && IsLabPicture(file);
        const bool convertProfile = file.get_image() && !wasLab && NeedsProfileConversion(file);
        const CanvasFill fill = CanvasFillFor(job.background, job.options.transparent, job.format);

        vips::VImage pixels = area.pixels;
        QPoint origin = area.origin;
        if (scaled) {
            // A picture with transparency on a coloured canvas, or one of
            // more than 8 bits, is made the canvas's 8-bit RGB before it is
            // scaled, so our own reduction takes it: flattening onto one
            // colour and resampling commute (the library's scaling of the
            // premultiplied picture, flattened after, gives the same levels
            // within rounding). One whose profile is converted stays as it
            // is until then.
            if (!convertProfile && !fill.transparent && !ReducibleWithLanczos3(pixels))
                pixels = ToCanvasPixels(pixels, fill);
            pixels = ScaledDownTo(pixels, storedVisible.size());
            origin = QPoint(0, 0);
        }
        if (orientation != 1 && !visible.isEmpty()) {
            pixels = TurnedUpright(pixels, origin, storedVisible, orientation);
            origin = visible.topLeft();
        }
        if (convertProfile)
            pixels = ConvertProfileToSrgb(WithProfileOf(pixels, file));
        result.canvas =
            WithPhotoDetailsOf(ComposeOnCanvas(ToCanvasPixels(pixels, fill), origin, placement,
                                               job.targetWidth, job.targetHeight, fill),
                               file, !convertProfile && !wasLab, job.options.strip);
    } catch (const vips::VError& error) {
        return CanvasFailure(ConversionStage::Load, PictureFailureText(header, error));
    }
    result.ok = true;
    return result;
}

namespace {

ConversionResult Convert(const ConversionJob& job) {
    if (job.format == OutputFormat::None) {
        ConversionResult result;
        result.skipped = true;
        const QString known = PictureExtensionList(QString(), QStringLiteral(", "));
        // A name without a dot (or ending in one) has no extension to name.
        if (HasExtension(job.inputPath))
            result.message = QStringLiteral("not written: the extension \"%1\" names no format "
                                            "this program writes (%2)")
                                 .arg(SplitFileName(job.inputPath).extension, known);
        else
            result.message = QStringLiteral("not written: the name has no extension that names "
                                            "a format this program writes (%1)")
                                 .arg(known);
        return result;
    }

    // A canvas the format cannot hold fails before anything is read (a size
    // no canvas may have is the canvas's failure, below).
    const bool canvasMayExist = job.targetWidth > 0 && job.targetHeight > 0 &&
                                qint64(job.targetWidth) * job.targetHeight <= kMaxCanvasPixels;
    if (const QString tooLarge =
            SizeTheFormatCannotHold(job.format, job.targetWidth, job.targetHeight);
        canvasMayExist && !tooLarge.isEmpty())
        return FailedConversion(ConversionStage::Write, tooLarge);

    // A file that stays needs no picture read.
    if (job.options.existing == ExistingFiles::Skip && SomethingAtOutputPath(job.outputPath)) {
        ConversionResult result;
        result.keptExisting = true;
        return result;
    }

    // JPEG to JPEG streams from decoder to encoder without the library's
    // pipeline; it gives the same file and takes only what it handles.
    if (std::optional<ConversionResult> direct = ConvertJpegToJpegDirectly(job))
        return *direct;

    ComposedCanvas composed = ComposeCanvas(job);
    if (!composed.ok)
        return FailedConversion(composed.failedAt, composed.message);
    const vips::VImage& canvas = composed.canvas;

    // The canvas streams from the decoder: a writer that must read it twice
    // has it composed anew.
    const auto composeAgain = [&job, &composed] {
        composed.canvas = vips::VImage();
        const ComposedCanvas again = ComposeCanvas(job);
        if (!again.ok)
            throw vips::VError(again.message.toStdString());
        return again.canvas;
    };
    const WriteOutcome outcome =
        WriteCanvas(canvas, job.outputPath, job.format, job.options, job.outputRoot, composeAgain);
    if (outcome.written || outcome.keptExisting) {
        ConversionResult result;
        result.written = outcome.written;
        result.keptExisting = outcome.keptExisting;
        result.writtenPath = outcome.writtenPath;
        return result;
    }
    const QString decodeFailure = ReasonThePictureCannotBeDecoded(job.inputPath);
    if (!decodeFailure.isEmpty())
        return FailedConversion(ConversionStage::Load, decodeFailure);
    return FailedConversion(ConversionStage::Write, outcome.message);
}

ConversionResult ConvertCatching(const ConversionJob& job) {
    try {
        return Convert(job);
    } catch (const vips::VError& error) {
        return FailedConversion(ConversionStage::Load, MessageFromVipsError(error));
    } catch (const std::bad_alloc&) {
        return FailedConversion(ConversionStage::Load,
                                QStringLiteral("not enough memory for this picture"));
    } catch (const std::exception& error) {
        return FailedConversion(ConversionStage::Load, QString::fromLocal8Bit(error.what()));
    }
}

} // namespace

ConversionResult ConvertPicture(const ConversionJob& job) {
    return WithOwnLibraryMessage([&] { return ConvertCatching(job); },
                                 [](const ConversionResult& result) {
                                     return !result.written && !result.skipped &&
                                            !result.keptExisting &&
                                            result.failedAt != ConversionStage::Canvas;
                                 });
}

} // namespace kelvara
