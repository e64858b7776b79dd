#pragma once

#include "convert/OutputFormat.h"

#include <QString>

#include <vips/vips8>

namespace kelvara {

// Everything one file's conversion needs, fixed before it starts, so a worker
// thread only reads it.
struct ConversionJob {
    QString inputPath;
    QString outputPath;
    int targetWidth = 0;
    int targetHeight = 0;
    quint32 backgroundColor = 0; // 0x00BBGGRR
    OutputFormat format = OutputFormat::None;
};

// Step numbers a failure is reported at.
inline constexpr int kLoadLine = 156;       // the picture could not be loaded
inline constexpr int kCanvasSizeLine = 164; // the canvas refuses the target size

struct ConversionResult {
    bool written = false;
    // The extension names no format written; nothing was tried and nothing
    // is reported for it.
    bool skipped = false;
    // kLoadLine, kCanvasSizeLine or the format's WriteLineFor(); 0 when written or skipped.
    int failedLine = 0;
    QString message; // the reason, for a report; empty when written
};

// A conversion that failed at `line` for the reason given.
ConversionResult FailedConversion(int line, const QString& message);

// The canvas a job writes, composed but not yet computed: the picture's
// header is read and checked, the pixels are decoded only when the canvas is
// written or read. Used by the conversion and by the preview, so what the
// preview shows is what the conversion writes.
struct ComposedCanvas {
    bool ok = false;
    int failedLine = 0; // kLoadLine or kCanvasSizeLine, when !ok
    QString message;
    vips::VImage canvas;
};
ComposedCanvas ComposeCanvas(const ConversionJob& job);

// Loads the picture, centres it unscaled on a W x H canvas of the background
// colour and writes the canvas to the output path in the job's format, as one
// lazy pipeline. Nothing is written when the picture cannot be loaded (also
// when it turns out truncated or corrupt while its pixels are read), when the
// size is not positive, or when the extension names no format; a failed write
// leaves the earlier file at the output path as it was. Safe to call from
// several threads at once, one job each.
ConversionResult ConvertPicture(const ConversionJob& job);

} // namespace kelvara
