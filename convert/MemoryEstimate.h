#pragma once

#include "convert/ConversionJob.h"

#include <QString>
#include <QtGlobal>

namespace kelvara {

// What one job is expected to hold in memory at its peak, worked out from
// the picture's header and the canvas size before any pixel is decoded.
//
// Most jobs stream: the decoder hands over a few rows at a time and the
// writer takes them, so the peak is a share that grows with the widths only.
// Where the library reads the picture, the rows above the part the canvas
// shows are kept until the job ends; some decoders hold the whole picture
// (interlaced PNG, WebP, a progressive JPEG's coefficients, a GIF's screen);
// the BMP reader keeps the part the canvas shows; and the GIF and WebP
// writers hold the whole canvas (WebP more with transparency). The figures
// per pixel were measured (bench/RESULTS.md).
struct MemoryEstimate {
    qint64 bytes = 0;
    // The part that needs the most, for a message: "a 16383 × 16383
    // interlaced PNG", "a 16000 × 16000 GIF canvas".
    QString largestPart;
    // The writer, not the decoder, needs the most: a failure belongs to the
    // write step.
    bool largestIsWriter = false;
};

// Reads a few header bytes of the job's input; a file that cannot be read or
// is of no known kind gets the streaming baseline (its conversion fails on
// its own terms).
MemoryEstimate EstimateJobMemory(const ConversionJob& job);

} // namespace kelvara
