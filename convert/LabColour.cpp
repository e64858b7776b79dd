/*
 * Turns CIELab pictures into 8-bit sRGB through the image library. IsLabPicture accepts packed
 * LabQ pictures, and unpacked Lab or LabS ones with at least three bands. LabToSrgb first brings
 * any of these to float Lab, then converts to XYZ under the given white. When that white is not
 * D65, a Bradford matrix built by the small 3×3 helpers adapts it to D65. The library then makes
 * sRGB, and the alpha split off at the start is joined back last.
 */
#include "convert/LabColour.h"

#include <cmath>

namespace kelvara {

namespace {

// sRGB's white, as the library's XYZ to sRGB conversion takes it.
constexpr std::array<double, 3> kD65{95.047, 100.0, 108.883};

using Matrix = std::array<std::array<double, 3>, 3>;

constexpr Matrix kBradford{
    {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
constexpr Matrix kBradfordInverse{{{0.9869929, -0.1470543, 0.1599627},
                                   {0.4323053, 0.5183603, 0.0492912},
                                   {-0.0085287, 0.0400428, 0.9684867}}};

Matrix Multiply(const Matrix& left, const Matrix& right) {
    // Value-initialised to zeros, so each cell can simply accumulate with +=.
    Matrix product{};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            for (int k = 0; k < 3; ++k)
                product[row][column] += left[row][k] * right[k][column];
    return product;
}

std::array<double, 3> Apply(const Matrix& matrix, const std::array<double, 3>& vector) {
    std::array<double, 3> result{};
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 3; ++k)
            result[row] += matrix[row][k] * vector[k];
    return result;
}

// XYZ under `from` to XYZ under `to`, scaled in the cone space.
Matrix BradfordAdaptation(const std::array<double, 3>& from, const std::array<double, 3>& to) {
    // Both whites go into cone space, where the adaptation is a plain per-cone scale.
    const std::array<double, 3> coneFrom = Apply(kBradford, from);
    const std::array<double, 3> coneTo = Apply(kBradford, to);
    Matrix scale{};
    for (int i = 0; i < 3; ++i)
        scale[i][i] = coneTo[i] / coneFrom[i];
    // The full matrix is inverse × scale × Bradford: into cones, scale, back out. When the whites
    // are equal the scale is identity, and the result is identity up to the rounding of the
    // inverse.
    return Multiply(kBradfordInverse, Multiply(scale, kBradford));
}

bool SameWhite(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    // The tolerance is 0.05 per component on the Y = 100 scale.
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 0.05)
            return false;
    return true;
}

// The library keeps a TIFF's alpha beside 16-bit Lab as a signed short
// holding the 16-bit value (8-bit alpha widened by 257).
vips::VImage AlphaFromLabS(const vips::VImage& alpha) {
    vips::VImage wide = alpha.cast(VIPS_FORMAT_INT);
    // Undoes the signed wrap. For example, a stored −1 becomes 65535, and 65535 / 257 = 255; a
    // stored −32640 becomes 32896, which is 128.
    wide = (wide < 0).ifthenelse(wide + 65536, wide);
    return (wide / 257.0).rint().cast(VIPS_FORMAT_UCHAR);
}

} // namespace

bool IsLabPicture(const vips::VImage& picture) {
    VipsImage* image = picture.get_image();
    if (!image)
        return false;
    // Packed Lab is accepted whatever its bands and interpretation.
    if (image->Coding == VIPS_CODING_LABQ)
        return true;
    const VipsInterpretation kind = picture.interpretation();
    return image->Coding == VIPS_CODING_NONE &&
           (kind == VIPS_INTERPRETATION_LAB || kind == VIPS_INTERPRETATION_LABS) &&
           picture.bands() >= 3;
}

vips::VImage LabToSrgb(const vips::VImage& picture, const std::array<double, 3>& white) {
    vips::VImage lab;
    vips::VImage alpha;
    if (picture.get_image()->Coding == VIPS_CODING_LABQ) {
        // An 8-bit Lab TIFF comes packed with its bytes as they are: L in
        // 0..255 for 0..100, a and b as signed bytes. Unpacked to 16 bits,
        // L is that byte times 128 and a, b their value times 256.
        const vips::VImage shorts = picture.LabQ2LabS();
        // Worked example: an L byte of 255 unpacks to 32640, which scales to 100; an a byte of −64
        // unpacks to −16384 and divides back to −64.
        lab = vips::VImage::bandjoin({shorts.extract_band(0) * (100.0 / (255.0 * 128.0)),
                                      shorts.extract_band(1) / 256.0,
                                      shorts.extract_band(2) / 256.0});
    } else {
        const vips::VImage colours = picture.extract_band(0, vips::VImage::option()->set("n", 3));
        // Only the fourth band is kept as alpha; any further bands are dropped.
        if (picture.bands() > 3)
            alpha = picture.interpretation() == VIPS_INTERPRETATION_LABS
                        ? AlphaFromLabS(picture.extract_band(3))
                        : picture.extract_band(3).cast(VIPS_FORMAT_UCHAR);
        lab =
            picture.interpretation() == VIPS_INTERPRETATION_LABS
                ? colours
                      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_LABS))
                      .LabS2Lab()
                : colours;
    }
    lab = lab.cast(VIPS_FORMAT_FLOAT)
              .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_LAB));
    // Lab2XYZ takes float Lab tagged as Lab, which the cast and copy above ensure.
    vips::VImage xyz = lab.Lab2XYZ(
        vips::VImage::option()->set("temp", std::vector<double>(white.begin(), white.end())));
    if (!SameWhite(white, kD65)) {
        const Matrix adaptation = BradfordAdaptation(white, kD65);
        xyz = xyz.recomb(
            vips::VImage::new_matrixv(3, 3, adaptation[0][0], adaptation[0][1], adaptation[0][2],
                                      adaptation[1][0], adaptation[1][1], adaptation[1][2],
                                      adaptation[2][0], adaptation[2][1], adaptation[2][2]));
    }
    // Retagging as XYZ makes colourspace start from the adapted numbers rather than from Lab.
    vips::VImage rgb =
        xyz.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_XYZ))
            .colourspace(VIPS_INTERPRETATION_sRGB);
    if (rgb.format() != VIPS_FORMAT_UCHAR)
        rgb = rgb.cast(VIPS_FORMAT_UCHAR);
    // alpha is empty when the picture had no fourth band, so nothing is joined then.
    if (alpha.get_image())
        rgb = rgb.bandjoin(alpha);
    return rgb.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

} // namespace kelvara
