#pragma once

#include "convert/OutputFormat.h"
#include "convert/OutputOptions.h"

#include <QString>

#include <functional>

#include <vips/vips8>

namespace kelvara {

// From this quality up a JPEG keeps the full colour resolution (4:4:4), as
// libvips and GraphicsMagick do; below it the colour is stored at half the
// resolution each way (4:2:0). The library's saver and the direct
// JPEG-to-JPEG path both follow it.
inline constexpr int kFullColourJpegQuality = 90;
inline bool KeepsFullColour(int quality) {
    return quality >= kFullColourJpegQuality;
}
// A WebP picture's sides are 14-bit fields.
inline constexpr int kWebpMaxSide = 16383;

// Optimised Huffman tables give the same pixels in a smaller file, but the
// JPEG encoder then holds the whole canvas's coefficients (about 3 bytes a
// pixel at 4:2:0, 6 at 4:4:4) before it writes the first byte. Above this
// size (half of it at 4:4:4, so the memory held is the same) a canvas is
// written with the standard tables, which stream.
inline constexpr qint64 kMaxOptimisedJpegPixels = 40'000'000;
inline bool OptimisesJpegTables(int canvasWidth, int canvasHeight, int quality) {
    const qint64 limit =
        KeepsFullColour(quality) ? kMaxOptimisedJpegPixels / 2 : kMaxOptimisedJpegPixels;
    return qint64(canvasWidth) * canvasHeight <= limit;
}

struct WriteOutcome {
    bool written = false;
    bool keptExisting = false; // ExistingFiles::Skip met a file and kept it
    QString writtenPath;       // where it went, when written
    QString message;           // why not, when neither
};

// Why a `width` x `height` canvas cannot be written in `format`, naming the
// format's limit, or an empty text when it can: JPEG sides end at 65500
// pixels (libjpeg), GIF sides at 65535 (the format's 16-bit fields), PNG
// sides at 10,000,000 (the imaging library's writer), WebP sides at 16383
// (kWebpMaxSide). Checked before anything is decoded or created.
QString SizeTheFormatCannotHold(OutputFormat format, int width, int height);

// Encodes the canvas in `format` into a temporary file beside `path` and
// renames it over `path` once complete (AtomicOutputFile), or keeps what is
// there or takes a free name as `options.existing` says; `root`, when set,
// is the output folder below which missing folders of `path` are made. On
// any failure the file at `path` keeps its earlier content and no temporary
// file stays behind. Settings: JPEG at `options.quality` with 4:2:0 chroma
// below kFullColourJpegQuality and 4:4:4 from it, optimised tables
// (OptimisesJpegTables); PNG 8-bit RGB with adaptive filters; GIF with an
// 8-bit palette (its own colours, or the library's quantiser's); TIFF with
// LZW; WebP lossy at `options.quality`; BMP uncompressed 24-bit. An 8-bit
// canvas with an alpha channel (ToEightBitRgba) keeps it in PNG, TIFF and
// WebP; in a GIF a pixel of alpha 128 or more is opaque in its own colour and
// one below is the transparent colour; JPEG and BMP get it flattened onto
// white. JPEG, PNG, TIFF and WebP store the photo details the canvas carries
// (WithPhotoDetailsOf; WebP has room for EXIF, XMP and the profile, not IPTC,
// and its resolution lives in the EXIF), unless `options.strip`: then they
// store none (the library's JPEG and WebP savers would otherwise make an EXIF
// block of their own); GIF and BMP have no room for them.
//
// A GIF canvas of at most 256 colours (the transparent one counting as one)
// is written with exactly its colours (GifWriter.h). One of more colours is
// quantised by the library; the canvas has been read by then, so
// `composeAgain`, when given, makes it anew (it may throw vips::VError);
// without it the canvas is read a second time, which only a canvas held in
// memory allows.
WriteOutcome WriteCanvas(const vips::VImage& canvas, const QString& path, OutputFormat format,
                         const OutputOptions& options = OutputOptions(),
                         const QString& root = QString(),
                         const std::function<vips::VImage()>& composeAgain = {});

} // namespace kelvara
