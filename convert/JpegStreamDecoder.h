#pragma once

#include "convert/JpegRegionDecoder.h"

#include <QString>

#include <memory>

#include <vips/vips8>

namespace kelvara {

class InputFile;

// A whole JPEG as a lazy picture that our own libjpeg decoder fills as the
// pipeline reads it, top to bottom, a few rows at a time: one strict pass
// over the file (as strict as DecodeJpegRegion: corrupt entropy-coded data,
// a file cut short, too many scans and data after the last row all fail)
// instead of a check pass followed by the library's loader, which lets such
// damage through. The pixels are those of the library's loader (accurate
// DCT, fancy upsampling), at 1/`shrink` of the picture's size (1, 2, 4 or 8:
// libjpeg's scaled inverse DCT, as the library's loader does for the same
// factor). Damage found while the rows stream makes the pipeline fail, so
// whatever writes them must be able to drop what it wrote (the writers do).
struct JpegStream {
    JpegRegion::Status status = JpegRegion::Status::NotHandled; // as for a region
    QString message;
    vips::VImage pixels; // 8-bit sRGB (three bands) or grey (one band)
};

// Opens `input` and reads its header now (a failure there is reported at
// once); the rows are read when the pipeline asks for them. Baseline files
// with one or three channels only, as the region decoder; anything else is
// NotHandled.
JpegStream StreamJpeg(const std::shared_ptr<InputFile>& input, int shrink = 1);

} // namespace kelvara
