#pragma once

#include "convert/ConversionJob.h"

namespace kelvara {

// The step numbers the window's reports quote. The engine says where a
// conversion failed in its own terms (ConversionStage); the window reports it
// at the line of the design it reproduces.
inline constexpr int kLoadLine = 156;       // the picture could not be loaded
inline constexpr int kCanvasSizeLine = 164; // the canvas refuses the target size

// The line a failure at `stage` is reported at: kLoadLine, kCanvasSizeLine,
// or for a write the line of the format's save step (174 bmp, 178 jpg,
// 182 gif, 186 png, 190 tif); 0 for ConversionStage::None.
int ReportLineFor(ConversionStage stage, OutputFormat format);

} // namespace kelvara
