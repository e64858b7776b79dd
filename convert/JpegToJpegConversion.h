#pragma once

#include "convert/PictureConversion.h"

#include <optional>

namespace kelvara {

// A JPEG written as JPEG, composed row by row between libjpeg's decoder and
// its encoder: each canvas row is a row of background with the picture's
// decoded row copied into it, handed straight to the encoder. Only the rows
// and iMCU columns the canvas shows are decoded (the rest is entropy-decoded
// so damage anywhere still fails), nothing but a few rows is held in memory,
// and the file is written with the writer's JPEG settings (quality 75, 4:2:0,
// no metadata) through AtomicOutputFile, so it is what the general pipeline
// writes, pixel for pixel.
//
// Returns nothing when the job is not one for this path: the output is not
// JPEG, the input is not a baseline JPEG with one or three channels, its
// header cannot be read, the picture is to be shrunk to fit, or the picture
// or canvas is above the limits or the canvas size is not positive. The general pipeline then
// converts the job and reports as it always does.
std::optional<ConversionResult> ConvertJpegToJpegDirectly(const ConversionJob& job);

} // namespace kelvara
