#pragma once

#include "convert/ConversionJob.h"
#include "folders/FolderTreeFiles.h"

#include <QString>

namespace kelvara {

// The step numbers and location texts the window's reports quote. The engine
// says what failed in its own terms (ConversionStage, FolderAddFailure); the
// window reports it at the line of the design it reproduces.
inline constexpr int kLoadLine = 156;       // the picture could not be loaded
inline constexpr int kCanvasSizeLine = 164; // the canvas refuses the target size
// The design's write table ends with TIFF (test 188, save 190) just before
// "next i" (192). WebP, written by this program only, takes the one free
// number after the TIFF save, so the write lines keep the table's order and
// none quotes another step's line.
inline constexpr int kWebpWriteLine = 191;

// The line a failure at `stage` is reported at: kLoadLine, kCanvasSizeLine,
// or for a write the line of the format's save step (174 bmp, 178 jpg,
// 182 gif, 186 png, 190 tif, kWebpWriteLine webp); 0 for ConversionStage::None.
int ReportLineFor(ConversionStage stage, OutputFormat format);

// The line a folder add's failure is reported at, under the add's own
// location: 122 for a folder whose files could not be listed, 136 for a file
// whose attributes could not be read.
int ReportLineFor(FolderAddFailure failure);

// The folder walk's own failures (outside any one folder's listing) are
// reported under the walk's location text, at the line of its recursion.
inline constexpr int kFolderWalkLine = 150;
QString FolderWalkLocation();

} // namespace kelvara
