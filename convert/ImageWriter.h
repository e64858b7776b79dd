#pragma once

#include "convert/OutputFormat.h"

#include <QString>

#include <vips/vips8>

namespace kelvara {

// The JPEG quality every JPEG is written with, by the library's saver and by
// the direct JPEG-to-JPEG path alike.
inline constexpr int kJpegQuality = 75;

struct WriteOutcome {
    bool written = false;
    QString message; // why not, when !written
};

// Encodes the canvas in `format` into a temporary file beside `path` and
// renames it over `path` once complete (AtomicOutputFile). On any failure the
// file at `path` keeps its earlier content and no temporary file stays
// behind. Settings: JPEG quality kJpegQuality with 4:2:0 chroma; PNG 8-bit RGB;
// GIF with an 8-bit palette from the library's quantiser; TIFF with LZW;
// BMP uncompressed 24-bit. No metadata is carried over from the input: the
// canvas is plain sRGB pixels, so an EXIF orientation must not reach viewers.
WriteOutcome WriteCanvas(const vips::VImage& canvas, const QString& path, OutputFormat format);

} // namespace kelvara
