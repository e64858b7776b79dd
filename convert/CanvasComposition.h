#pragma once

#include "convert/OutputOptions.h"
#include "convert/RgbColor.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vips/vips8>

namespace kelvara {

// Where the picture's top-left corner lands on the canvas. Centred (the
// default), X = W/2 - w/2 and Y = H/2 - h/2. When W - w (or H - h) is odd the
// exact position ends in one half; it is rounded DOWN (floor), for padding
// and cropping alike. So the picture always sits half a pixel up and to the
// left of the exact centre: the extra margin pixel goes to the right
// (bottom), and when cropping the extra cut-off column (row) is taken from
// the left (top). 201 on 400 gives X = 99 (margins 99 and 100); 101 on 100
// gives X = -1 (the picture's first column is cut).
// Another anchor puts the picture's edge on the canvas's edge on its side:
// west gives X = 0 and east X = W - w, north Y = 0 and south Y = H - h, for
// a margin (it all goes to the other side) and a cut (it all comes off the
// other side) alike; the other direction stays centred.
QPoint PlacementFor(int canvasWidth, int canvasHeight, int pictureWidth, int pictureHeight,
                    Anchor anchor);

// The size a picture shown at `picture` is drawn at on the canvas. Cropped,
// always its own. Shrunk, when it is larger than the canvas in either
// direction, scaled down to fit inside it with its aspect ratio kept: the
// side that limits takes the canvas's length, the other its share rounded to
// the nearest pixel (at least one); a picture that fits keeps its own size,
// it is never enlarged.
QSize DrawnSize(int canvasWidth, int canvasHeight, const QSize& picture, FitMode fit);

// `pixels` resampled down to exactly `size`, the way the library makes
// thumbnails: whole factors of two and more averaged in boxes, the rest with
// a Lanczos 3 kernel (ReducedWithLanczos3 for 8-bit pictures without
// transparency, the library's resize for the others); a picture with
// transparency is scaled premultiplied, so the colour of transparent pixels
// does not bleed into their neighbours. Lazy, and reads its input from top
// to bottom.
vips::VImage ScaledDownTo(const vips::VImage& pixels, const QSize& size);

// The part of the picture, in its own coordinates, that the canvas shows.
QRect VisiblePictureArea(const QPoint& placement, int canvasWidth, int canvasHeight,
                         int pictureWidth, int pictureHeight);

// Any decoded picture as 8-bit sRGB with three bands: grey, palette, 16-bit,
// float and CMYK pictures are converted, and transparency is flattened onto
// the background, the way a picture drawn over a cleared canvas shows it.
vips::VImage ToEightBitRgb(const vips::VImage& picture, const RgbColor& background);

// Any decoded picture as 8-bit sRGB with an alpha channel (not
// premultiplied), converted as ToEightBitRgb converts it: its own
// transparency is kept, and a picture without any is opaque.
vips::VImage ToEightBitRgba(const vips::VImage& picture);

// What the canvas holds where the picture does not cover it: a colour, or
// nothing at all (transparent).
struct CanvasFill {
    RgbColor colour;
    bool transparent = false;
};

// The fill of a canvas written in `format`: the background colour, or with
// `transparentCanvas` nothing where the format keeps transparency
// (FormatKeepsTransparency) and white where it does not (JPEG, BMP).
CanvasFill CanvasFillFor(const RgbColor& background, bool transparentCanvas, OutputFormat format);

// The picture as it is drawn on a canvas with `fill`: ToEightBitRgb onto the
// fill's colour, or ToEightBitRgba on a transparent canvas.
vips::VImage ToCanvasPixels(const vips::VImage& picture, const CanvasFill& fill);

// The W x H canvas filled with `fill`, with `pixels` (ToCanvasPixels) drawn
// at their own size, their pixel (0, 0) being the picture's pixel
// `pixelsOrigin` and the picture's corner at `placement`; what falls outside
// is dropped. Lazy: no pixel is computed until the canvas is written.
vips::VImage ComposeOnCanvas(const vips::VImage& pixels, const QPoint& pixelsOrigin,
                             const QPoint& placement, int canvasWidth, int canvasHeight,
                             const CanvasFill& fill);
// The same on a canvas of one colour.
inline vips::VImage ComposeOnCanvas(const vips::VImage& pixels, const QPoint& pixelsOrigin,
                                    const QPoint& placement, int canvasWidth, int canvasHeight,
                                    const RgbColor& background) {
    return ComposeOnCanvas(pixels, pixelsOrigin, placement, canvasWidth, canvasHeight,
                           CanvasFill{background, false});
}

} // namespace kelvara
