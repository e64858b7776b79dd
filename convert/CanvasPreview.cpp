/*
 * Renders a conversion job's canvas as a QImage small enough to fit a given size. ComputePreview
 * composes the canvas, shrinks it when it is larger than the box, then copies the computed pixels
 * into the image. Library exceptions and allocation failures are reported as failures at the load
 * stage. PreviewCanvas wraps this in WithOwnLibraryMessage, passing a predicate that selects
 * failed previews not at the canvas stage.
 */
#include "convert/CanvasPreview.h"

#include "convert/CanvasComposition.h"
#include "convert/VipsErrorText.h"

#include <algorithm>
#include <cmath>

namespace kelvara {

namespace {

CanvasPreview ComputePreview(const ConversionJob& job, const QSize& fitInto) {
    CanvasPreview preview;
    try {
        const ComposedCanvas composed = ComposeCanvas(job);
        if (!composed.ok) {
            preview.failedAt = composed.failedAt;
            preview.message = composed.message;
            return preview;
        }
        vips::VImage shown = composed.canvas;
        // Four bands means the canvas kept an alpha channel, so the pixels are wrapped as RGBA.
        const bool alpha = shown.bands() == 4;
        // Never enlarged: a 4000 × 3000 canvas in an 800 × 800 box gives min(1, 0.2, 0.267) = 0.2.
        const double scale = std::min({1.0, double(fitInto.width()) / job.targetWidth,
                                       double(fitInto.height()) / job.targetHeight});
        if (scale < 1.0) {
            // Shrinking a lazily composed canvas keeps memory to a few rows
            // of it, however large the canvas is. With transparency it is
            // scaled premultiplied, so the transparent margin does not darken
            // the picture's edge.
            const auto side = [scale](int length) {
                // Each side rounds to the nearest pixel and keeps at least one; 0.2 gives 800 ×
                // 600.
                return std::max(1, int(std::lround(length * scale)));
            };
            shown = ScaledDownTo(shown, QSize(side(job.targetWidth), side(job.targetHeight)));
        }
        size_t byteCount = 0;
        // Computes every pixel now, so exceptions from the lazy pipeline surface inside this try.
        void* bytes = shown.write_to_memory(&byteCount);
        const QImage wrapped(static_cast<const uchar*>(bytes), shown.width(), shown.height(),
                             qsizetype(shown.width()) * shown.bands(),
                             alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        // A deep copy is needed because `wrapped` only points at the buffer freed on the next
        // line.
        preview.image = wrapped.copy();
        g_free(bytes);
        preview.ok = true;
    } catch (const vips::VError& error) {
        // Anything the library throws here counts as a load failure, including errors raised while
        // computing pixels.
        preview.failedAt = ConversionStage::Load;
        preview.message = MessageFromVipsError(error);
    } catch (const std::bad_alloc&) {
        preview.failedAt = ConversionStage::Load;
        preview.message = QStringLiteral("not enough memory for this picture");
    }
    return preview;
}

} // namespace

CanvasPreview PreviewCanvas(const ConversionJob& job, const QSize& fitInto) {
    return WithOwnLibraryMessage([&] { return ComputePreview(job, fitInto); },
                                 [](const CanvasPreview& preview) {
                                     return !preview.ok &&
                                            preview.failedAt != ConversionStage::Canvas;
                                 });
}

} // namespace kelvara
