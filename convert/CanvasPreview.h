#pragma once

#include "convert/PictureConversion.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace kelvara {

struct CanvasPreview {
    bool ok = false;
    ConversionStage failedAt = ConversionStage::None;
    QString message; // why there is nothing to show, when !ok
    // The canvas, scaled down to fit (never up): RGB888, or RGBA8888 (not
    // premultiplied) for a transparent canvas in a format that keeps it.
    QImage image;
};

// The canvas that converting `job` would write, composed by the same code,
// scaled down to fit within `fitInto` (a canvas that fits is shown 1:1).
// The job's input, size, colour and output options matter (the anchor and
// the fit as they place the picture); nothing is written. Safe to
// call from any thread.
CanvasPreview PreviewCanvas(const ConversionJob& job, const QSize& fitInto);

} // namespace kelvara
