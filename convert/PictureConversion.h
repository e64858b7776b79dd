#pragma once

#include "convert/ConversionJob.h"

#include <QString>

#include <vips/vips8>

namespace kelvara {

// The canvas a job writes, composed but not yet computed: the picture's
// header is read and checked, the pixels are decoded only when the canvas is
// written or read. Used by the conversion and by the preview, so what the
// preview shows is what the conversion writes.
struct ComposedCanvas {
    bool ok = false;
    ConversionStage failedAt = ConversionStage::None; // Load or Canvas, when !ok
    QString message;
    vips::VImage canvas;
};
ComposedCanvas ComposeCanvas(const ConversionJob& job);

// Loads the picture, places it on a W x H canvas of the background colour
// (centred and unscaled unless the job's options anchor it elsewhere or
// shrink it to fit; transparent when the options ask for it and the format
// keeps it, CanvasFillFor) and writes the canvas to the output path in the job's
// format, as one lazy pipeline. Nothing is written when the picture cannot be loaded (also
// when it turns out truncated or corrupt while its pixels are read), when the
// size is not positive, or when the extension names no format; a failed write
// leaves the earlier file at the output path as it was. Safe to call from
// several threads at once, one job each.
ConversionResult ConvertPicture(const ConversionJob& job);

} // namespace kelvara
