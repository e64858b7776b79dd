#pragma once

#include "convert/EncoderLookup.h"

#include <QString>

#include <vips/vips8>

namespace kelvara {

struct WriteOutcome {
    bool written = false;
    QString message; // why not, when !written
};

// Encodes the canvas with the encoder's settings into a temporary file beside
// `path` and renames it over `path` once complete (AtomicOutputFile). On any
// failure the file at `path` keeps its earlier content and no temporary file
// stays behind. Settings: JPEG quality 75 with 4:2:0 chroma; PNG 8-bit RGB;
// GIF with an 8-bit palette from the library's quantiser; TIFF with LZW;
// BMP uncompressed 24-bit. No metadata is carried over from the input: the
// canvas is plain sRGB pixels, so an EXIF orientation must not reach viewers.
WriteOutcome WriteCanvas(const vips::VImage& canvas, const QString& path, const Encoder& encoder);

// Writes the canvas to `path` with the encoder that `mimeType` names
// (FindEncoderByMime). True when the file is in place; false when no encoder
// has that MIME type or the encoding or writing failed.
bool SaveImageAs(const vips::VImage& canvas, const QString& path, const QString& mimeType);

} // namespace kelvara
