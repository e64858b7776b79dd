#pragma once

#include <QString>

#include <vips/vips8>

namespace kelvara {

enum class OwnColoursGif {
    Written,        // the whole GIF went to the descriptor
    TooManyColours, // the canvas has too many colours: nothing was written
    Failed,         // writing failed: `message` says why
};

// Writes an 8-bit RGB canvas (three bands, or four with alpha) of few colours
// as a one-frame GIF whose palette is the canvas's own colours, so a GIF, or
// a picture of few colours, comes back with its colours. With alpha, a pixel
// less than half opaque (alpha below 128) is the transparent entry, which
// counts as one colour and is never merged; the others are drawn opaque. At
// most 256 colours are kept exactly; with up to 16 more (a picture of 256
// colours on a margin of a colour it lacks has 257) the two closest become
// one until 256 are left, the colour covering fewer pixels taking the
// other's, so a margin keeps its colour and no pixel moves further than to
// its nearest colour. The canvas is read once, top to bottom; past 272
// colours the reading stops and nothing is written (the canvas, which may
// stream from a decoder, must then be composed again for the library's
// quantiser). Holds two bytes a pixel.
OwnColoursGif WriteGifWithOwnColours(const vips::VImage& canvas, int descriptor, QString* message);

} // namespace kelvara
