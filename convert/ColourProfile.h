#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <vips/vips8>

namespace kelvara {

// True when an embedded ICC profile gives the same numbers as sRGB (within a
// level), so a picture tagged with it can be used as it is. Cameras and
// phones often embed an sRGB profile; converting through it would only cost
// time. A profile that cannot be read counts as sRGB: the file's numbers are
// then taken as they are, as for an untagged file.
bool IsSrgbProfile(const void* data, size_t size);

// Converts rows of 8-bit RGB from an embedded profile to sRGB (relative
// colorimetric, as the library's conversion). Safe to use from several
// threads at once.
class RowsToSrgb {
public:
    virtual ~RowsToSrgb() = default;
    // `in` and `out` hold `pixels` RGB triples; they must not overlap.
    virtual void convert(const std::uint8_t* in, std::uint8_t* out, size_t pixels) const = 0;
};

// The conversion for an embedded RGB profile that is not sRGB, or null (an
// sRGB profile, one that is not RGB, one that cannot be read). Made once per
// distinct profile and kept: the photos of one camera or phone share theirs.
std::shared_ptr<const RowsToSrgb> RowsToSrgbFor(const void* data, size_t size);

// True when the picture carries an embedded profile that is not sRGB and is
// not a CMYK one (CMYK pictures go through the colour-space conversion, which
// uses their profile itself).
bool NeedsProfileConversion(const vips::VImage& picture);

// The picture's numbers converted from its embedded profile to sRGB, 8 bits a
// channel, alpha kept; the result carries no profile. Only call when
// NeedsProfileConversion says so.
vips::VImage ConvertProfileToSrgb(const vips::VImage& picture);

} // namespace kelvara
