#pragma once

#include "convert/JpegErrorManager.h"

#include <QRect>

#include <cstddef>

namespace kelvara {

// The steps both of this program's own libjpeg decoders take (the region
// decoder and the direct JPEG-to-JPEG path), so they read a file alike:
// same pictures taken, same pixels, same strictness. Any of them may leave
// by ERREXIT, so callers run them after setjmp on their error manager.

// A header this program decodes itself: baseline (a progressive file keeps
// every coefficient in memory however little of it is wanted) with one grey
// or three colour channels (CMYK needs the library's inversion rules).
bool IsPlainJpeg(const jpeg_decompress_struct& info);

// The picture's size is within kMaxPicturePixels.
bool JpegWithinPictureLimit(const jpeg_decompress_struct& info);

// Decodes exactly as the library's loader does (accurate integer DCT, fancy
// upsampling) into `colorSpace`, then starts the decompression.
void StartExactDecompress(jpeg_decompress_struct& info, J_COLOR_SPACE colorSpace);

// Limits decoding to the iMCU columns under `area` with one pixel of context
// left and right (fancy upsampling repeats the edge sample at the start of a
// cropped row, which would make the first and last pixel differ from the
// whole picture's), then skips the rows above it. Returns where area.left()
// lies in a decoded row, in bytes.
size_t CropAndSkipToArea(jpeg_decompress_struct& info, const QRect& area);

// Reads the next row; a file that ends first fails.
void ReadJpegRow(jpeg_decompress_struct& info, JSAMPROW row);

// Entropy-decodes the rows below the last one read and finishes, so a file
// cut or damaged there fails as in a full decode (skipping straight to the
// end would not read them, so the last row is read for real). `scratch` holds
// one decoded row.
void FinishJpegDecompress(jpeg_decompress_struct& info, JSAMPROW scratch);

} // namespace kelvara
