#pragma once

#include "convert/OutputFormat.h"

#include <QString>

#include <vips/vips8>

namespace kelvara {

// The JPEG quality every JPEG is written with, by the library's saver and by
// the direct JPEG-to-JPEG path alike.
inline constexpr int kJpegQuality = 75;

// Optimised Huffman tables give the same pixels in a smaller file, but the
// JPEG encoder then holds the whole canvas's coefficients (about 3 bytes a
// pixel at 4:2:0) before it writes the first byte. Above this size a canvas
// is written with the standard tables, which stream.
inline constexpr qint64 kMaxOptimisedJpegPixels = 40'000'000;
inline bool OptimisesJpegTables(int canvasWidth, int canvasHeight) {
    return qint64(canvasWidth) * canvasHeight <= kMaxOptimisedJpegPixels;
}

struct WriteOutcome {
    bool written = false;
    QString message; // why not, when !written
};

// Why a `width` x `height` canvas cannot be written in `format`, naming the
// format's limit, or an empty text when it can: JPEG sides end at 65500
// pixels (libjpeg), GIF sides at 65535 (the format's 16-bit fields), PNG
// sides at 10,000,000 (the imaging library's writer). Checked before anything
// is decoded or created.
QString SizeTheFormatCannotHold(OutputFormat format, int width, int height);

// Encodes the canvas in `format` into a temporary file beside `path` and
// renames it over `path` once complete (AtomicOutputFile). On any failure the
// file at `path` keeps its earlier content and no temporary file stays
// behind. Settings: JPEG quality kJpegQuality with 4:2:0 chroma and
// optimised tables (OptimisesJpegTables); PNG 8-bit RGB with adaptive filters;
// GIF with an 8-bit palette from the library's quantiser; TIFF with LZW;
// BMP uncompressed 24-bit. JPEG, PNG and TIFF store the photo details the
// canvas carries (WithPhotoDetailsOf); GIF and BMP have no room for them.
WriteOutcome WriteCanvas(const vips::VImage& canvas, const QString& path, OutputFormat format);

} // namespace kelvara
