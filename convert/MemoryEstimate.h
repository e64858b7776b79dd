#pragma once

#include "convert/ConversionJob.h"

#include <QString>
#include <QtGlobal>

namespace kelvara {

// What one job is expected to hold in memory at its peak, worked out from
// the picture's header and the canvas size before any pixel is decoded.
//
// Most jobs stream: the decoder hands over a few rows at a time and the
// writer takes them, so the peak is a baseline that grows with the widths
// only. Some decoders must hold the whole picture (interlaced PNG,
// progressive JPEG, a TIFF stored in one strip or one large tile, WebP, BMP
// as read today) and the GIF writer holds the whole canvas; those parts grow
// with the area. The figures per pixel were measured (bench/RESULTS.md).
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
