#pragma once

#include <vips/vips8>

namespace kelvara {

// Whether ReducedWithLanczos3 takes `pixels`: 8-bit, one to four bands, none
// of them transparency (a picture with alpha is scaled premultiplied, in
// floating point, by the library).
bool ReducibleWithLanczos3(const vips::VImage& pixels);

// `pixels` scaled down to exactly `width` × `height` with a Lanczos 3 kernel
// stretched over each output pixel's footprint: columns and rows apart,
// rows first, each output level rounded, weights that reach past an edge
// left out and the rest renormalised, so a flat picture stays flat to its
// edges. Neither side may grow. Lazy: rows are asked of `pixels` from top to
// bottom, so a picture that streams from its decoder is read once. The
// weights are 14-bit fixed point; the sums run on AVX2 where the processor
// has it (checked when they run), else on SSE2, which every x86-64
// processor has, and in plain C++ elsewhere.
vips::VImage ReducedWithLanczos3(const vips::VImage& pixels, int width, int height);

// Which instructions the sums may use: the widest the processor has (AVX2
// where it has them, the default), SSE2 only, or plain C++ as on other
// processors. All give the same levels; tests set this to reach each.
enum class SumInstructions { Widest, Sse2, Plain };
void LimitSumInstructions(SumInstructions limit);

} // namespace kelvara
