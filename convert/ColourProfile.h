#pragma once

#include <cstddef>

#include <vips/vips8>

namespace kelvara {

// True when an embedded ICC profile gives the same numbers as sRGB (within a
// level), so a picture tagged with it can be used as it is. Cameras and
// phones often embed an sRGB profile; converting through it would only cost
// time. A profile that cannot be read counts as sRGB: the file's numbers are
// then taken as they are, as for an untagged file.
bool IsSrgbProfile(const void* data, size_t size);

// True when the picture carries an embedded profile that is not sRGB and is
// not a CMYK one (CMYK pictures go through the colour-space conversion, which
// uses their profile itself).
bool NeedsProfileConversion(const vips::VImage& picture);

// The picture's numbers converted from its embedded profile to sRGB, 8 bits a
// channel, alpha kept; the result carries no profile. Only call when
// NeedsProfileConversion says so.
vips::VImage ConvertProfileToSrgb(const vips::VImage& picture);

} // namespace kelvara
