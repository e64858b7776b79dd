#include "convert/ColourProfile.h"

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace kelvara {

namespace {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

// Six steps a channel span the cube, corners and inside; a profile that maps
// every one of them to itself within a level is sRGB for this purpose.
constexpr std::array<std::uint8_t, 6> kProbeLevels{0, 51, 102, 153, 204, 255};
constexpr int kTolerance = 1;

} // namespace

bool IsSrgbProfile(const void* data, size_t size) {
    const Profile embedded(cmsOpenProfileFromMem(data, cmsUInt32Number(size)));
    if (!embedded)
        return true;
    if (cmsGetColorSpace(embedded.get()) != cmsSigRgbData)
        return false;
    const Profile srgb(cmsCreate_sRGBProfile());
    const Transform transform(cmsCreateTransform(embedded.get(), TYPE_RGB_8, srgb.get(), TYPE_RGB_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    if (!transform)
        return true;
    constexpr size_t kProbes = kProbeLevels.size() * kProbeLevels.size() * kProbeLevels.size();
    std::array<std::uint8_t, kProbes * 3> in{};
    std::array<std::uint8_t, kProbes * 3> out{};
    size_t at = 0;
    for (std::uint8_t red : kProbeLevels)
        for (std::uint8_t green : kProbeLevels)
            for (std::uint8_t blue : kProbeLevels) {
                in[at++] = red;
                in[at++] = green;
                in[at++] = blue;
            }
    cmsDoTransform(transform.get(), in.data(), out.data(), cmsUInt32Number(kProbes));
    for (size_t i = 0; i < in.size(); ++i)
        if (std::abs(int(in[i]) - int(out[i])) > kTolerance)
            return false;
    return true;
}

bool NeedsProfileConversion(const vips::VImage& picture) {
    VipsImage* image = picture.get_image();
    if (!vips_image_get_typeof(image, VIPS_META_ICC_NAME))
        return false;
    if (picture.interpretation() == VIPS_INTERPRETATION_CMYK)
        return false;
    const void* data = nullptr;
    size_t size = 0;
    if (vips_image_get_blob(image, VIPS_META_ICC_NAME, &data, &size) != 0) {
        vips_error_clear();
        return false;
    }
    return !IsSrgbProfile(data, size);
}

vips::VImage ConvertProfileToSrgb(const vips::VImage& picture) {
    vips::VImage converted = picture.icc_transform("srgb", vips::VImage::option()
                                                               ->set("embedded", true)
                                                               ->set("intent", VIPS_INTENT_RELATIVE)
                                                               ->set("depth", 8));
    // The numbers are sRGB now; the writer stores none of the old profile.
    converted = converted.copy();
    converted.remove(VIPS_META_ICC_NAME);
    return converted;
}

} // namespace kelvara
