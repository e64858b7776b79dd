#include "convert/CanvasComposition.h"

#include "convert/LanczosReduction.h"

#include <algorithm>
#include <vector>

namespace kelvara {

namespace {

int FloorHalf(qint64 difference) {
    // C++ division truncates towards zero; the position must always round
    // the same way, also for a picture larger than the canvas.
    return int(difference >= 0 ? difference / 2 : -((-difference + 1) / 2));
}

// Where an anchor puts the picture along one direction: against the
// canvas's first edge (left, top), in the middle, or against its last edge.
enum class Side { Start, Middle, End };

Side HorizontalSide(Anchor anchor) {
    switch (anchor) {
    case Anchor::West:
    case Anchor::NorthWest:
    case Anchor::SouthWest:
        return Side::Start;
    case Anchor::East:
    case Anchor::NorthEast:
    case Anchor::SouthEast:
        return Side::End;
    case Anchor::Center:
    case Anchor::North:
    case Anchor::South:
        break;
    }
    return Side::Middle;
}

Side VerticalSide(Anchor anchor) {
    switch (anchor) {
    case Anchor::North:
    case Anchor::NorthWest:
    case Anchor::NorthEast:
        return Side::Start;
    case Anchor::South:
    case Anchor::SouthWest:
    case Anchor::SouthEast:
        return Side::End;
    case Anchor::Center:
    case Anchor::West:
    case Anchor::East:
        break;
    }
    return Side::Middle;
}

std::vector<double> ColourBands(const RgbColor& colour) {
    return {double(colour.red), double(colour.green), double(colour.blue)};
}

} // namespace

QPoint PlacementFor(int canvasWidth, int canvasHeight, int pictureWidth, int pictureHeight,
                    Anchor anchor) {
    const auto offset = [](qint64 difference, Side side) {
        switch (side) {
        case Side::Start:
            return 0;
        case Side::End:
            return int(difference);
        case Side::Middle:
            break;
        }
        return FloorHalf(difference);
    };
    return QPoint(offset(qint64(canvasWidth) - pictureWidth, HorizontalSide(anchor)),
                  offset(qint64(canvasHeight) - pictureHeight, VerticalSide(anchor)));
}

QRect VisiblePictureArea(const QPoint& placement, int canvasWidth, int canvasHeight,
                         int pictureWidth, int pictureHeight) {
    const QRect canvasInPicture(-placement.x(), -placement.y(), canvasWidth, canvasHeight);
    return canvasInPicture.intersected(QRect(0, 0, pictureWidth, pictureHeight));
}

QSize DrawnSize(int canvasWidth, int canvasHeight, const QSize& picture, FitMode fit) {
    const qint64 width = picture.width();
    const qint64 height = picture.height();
    if (fit == FitMode::Crop || (width <= canvasWidth && height <= canvasHeight) || width <= 0 ||
        height <= 0)
        return picture;
    // Whole numbers only: the side that limits gets the canvas's length
    // exactly, and the other rounds the same way on every machine.
    const auto share = [](qint64 side, qint64 length, qint64 otherSide) {
        return (2 * side * length + otherSide) / (2 * otherSide);
    };
    if (width * canvasHeight >= height * canvasWidth)
        return QSize(canvasWidth,
                     int(std::clamp<qint64>(share(height, canvasWidth, width), 1, canvasHeight)));
    return QSize(int(std::clamp<qint64>(share(width, canvasHeight, height), 1, canvasWidth)),
                 canvasHeight);
}

vips::VImage ScaledDownTo(const vips::VImage& pixels, const QSize& size) {
    vips::VImage image = pixels;
    if (ReducibleWithLanczos3(image)) {
        // As the library's resize does it: whole factors of two and more
        // averaged in boxes first, so the kernel never spans more than
        // about four pixels' footprint.
        const int columns = std::max(1, image.width() / size.width() / 2);
        const int rows = std::max(1, image.height() / size.height() / 2);
        if (columns > 1 || rows > 1)
            image = image.shrink(columns, rows);
        return ReducedWithLanczos3(image, size.width(), size.height());
    }
    const bool alpha = vips_image_hasalpha(image.get_image());
    const VipsBandFormat format = image.format();
    if (alpha)
        image = image.premultiply();
    image =
        image.resize(double(size.width()) / image.width(),
                     vips::VImage::option()->set("vscale", double(size.height()) / image.height()));
    if (alpha)
        image = image.unpremultiply().cast(format);
    // The library rounds its output size from the scale; a size one off
    // would move every pixel after it.
    if (image.width() != size.width() || image.height() != size.height())
        image = image.embed(0, 0, size.width(), size.height(),
                            vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
    return image;
}

namespace {

// The picture in sRGB, at most four bands (an alpha last of two or four),
// not yet cast to 8 bits: the steps ToEightBitRgb and ToEightBitRgba share.
vips::VImage SrgbWithAlpha(const vips::VImage& picture) {
    vips::VImage rgb = picture;
    // Floating-point grey holds light from 0 to 1, linear like floating-point
    // RGB: shown through sRGB's curve as RGB with three equal channels is,
    // not cast to the levels 0 and 1.
    if (rgb.interpretation() == VIPS_INTERPRETATION_B_W && rgb.bands() <= 2 &&
        (rgb.format() == VIPS_FORMAT_FLOAT || rgb.format() == VIPS_FORMAT_DOUBLE)) {
        const vips::VImage grey = rgb.extract_band(0);
        std::vector<vips::VImage> bands{grey, grey, grey};
        if (rgb.bands() == 2)
            bands.push_back(rgb.extract_band(1) * 255.0); // alpha, 0 to 1 as well
        rgb = vips::VImage::bandjoin(bands).copy(
            vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_scRGB));
    }
    if (rgb.interpretation() != VIPS_INTERPRETATION_sRGB || rgb.format() != VIPS_FORMAT_UCHAR ||
        rgb.bands() < 3)
        rgb = rgb.colourspace(VIPS_INTERPRETATION_sRGB);
    if (rgb.bands() > 4)
        rgb = rgb.extract_band(0, vips::VImage::option()->set("n", 4));
    return rgb;
}

} // namespace

vips::VImage ToEightBitRgb(const vips::VImage& picture, const RgbColor& background) {
    vips::VImage rgb = SrgbWithAlpha(picture);
    if (rgb.bands() == 4)
        rgb = rgb.flatten(vips::VImage::option()->set("background", ColourBands(background)));
    if (rgb.bands() == 2)
        rgb = rgb.extract_band(0);
    if (rgb.bands() == 1)
        rgb = vips::VImage::bandjoin({rgb, rgb, rgb});
    if (rgb.format() != VIPS_FORMAT_UCHAR)
        rgb = rgb.cast(VIPS_FORMAT_UCHAR);
    return rgb;
}

vips::VImage ToEightBitRgba(const vips::VImage& picture) {
    vips::VImage rgba = SrgbWithAlpha(picture);
    if (rgba.bands() == 2)
        rgba = vips::VImage::bandjoin({rgba[0], rgba[0], rgba[0], rgba[1]});
    if (rgba.bands() == 1)
        rgba = vips::VImage::bandjoin({rgba, rgba, rgba});
    if (rgba.format() != VIPS_FORMAT_UCHAR)
        rgba = rgba.cast(VIPS_FORMAT_UCHAR);
    if (rgba.bands() == 3)
        rgba = rgba.bandjoin_const({255});
    return rgba.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

CanvasFill CanvasFillFor(const RgbColor& background, bool transparentCanvas, OutputFormat format) {
    if (!transparentCanvas)
        return CanvasFill{background, false};
    if (FormatKeepsTransparency(format))
        return CanvasFill{RgbColor{}, true};
    return CanvasFill{RgbColor{255, 255, 255}, false};
}

vips::VImage ToCanvasPixels(const vips::VImage& picture, const CanvasFill& fill) {
    return fill.transparent ? ToEightBitRgba(picture) : ToEightBitRgb(picture, fill.colour);
}

vips::VImage ComposeOnCanvas(const vips::VImage& pixels, const QPoint& pixelsOrigin,
                             const QPoint& placement, int canvasWidth, int canvasHeight,
                             const CanvasFill& fill) {
    // Transparent black: nothing, whatever colour a reader would give it.
    const std::vector<double> background =
        fill.transparent ? std::vector<double>{0, 0, 0, 0} : ColourBands(fill.colour);
    return pixels.embed(placement.x() + pixelsOrigin.x(), placement.y() + pixelsOrigin.y(),
                        canvasWidth, canvasHeight,
                        vips::VImage::option()
                            ->set("extend", VIPS_EXTEND_BACKGROUND)
                            ->set("background", background));
}

} // namespace kelvara
