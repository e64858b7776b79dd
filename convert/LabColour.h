#pragma once

#include <array>

#include <vips/vips8>

namespace kelvara {

// True for a picture the library hands over as CIELab (a TIFF with
// photometric interpretation CIELab, 8 or 16 bits, packed or not).
bool IsLabPicture(const vips::VImage& picture);

// The picture's Lab numbers, taken relative to the reference white `white`
// (XYZ, Y = 100), as 8-bit sRGB: Lab to XYZ under that white, adapted to
// sRGB's D65 white with the Bradford transform when the two differ, then to
// sRGB; colours outside sRGB are clipped. An alpha band is kept, as 8 bits.
// Done per pixel on the whole picture before any crop, so a pixel's colour
// does not depend on the canvas. The result is lazy, as the input is.
vips::VImage LabToSrgb(const vips::VImage& picture, const std::array<double, 3>& white);

} // namespace kelvara
