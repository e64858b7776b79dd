#include "convert/ColourProfile.h"

#include <QByteArray>
#include <QHash>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace kelvara {

namespace {

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Six steps a channel span the cube, corners and inside; a profile that maps
// every one of them to itself within a level is sRGB for this purpose.
constexpr std::array<std::uint8_t, 6> kProbeLevels{0, 51, 102, 153, 204, 255};
constexpr int kTolerance = 1;

// Any RGB profile, through the colour library's 8-bit transform.
class LibraryRows final : public RowsToSrgb {
public:
    explicit LibraryRows(void* transform) : m_transform(transform) {}
    ~LibraryRows() override { cmsDeleteTransform(m_transform); }
    LibraryRows(const LibraryRows&) = delete;
    LibraryRows& operator=(const LibraryRows&) = delete;
    void convert(const std::uint8_t* in, std::uint8_t* out, size_t pixels) const override {
        cmsDoTransform(m_transform, in, out, cmsUInt32Number(pixels));
    }

private:
    void* m_transform;
};

// A matrix/curve profile (Display P3, Adobe RGB and most camera and phone
// profiles): each level to linear light through the profile's curves, one
// 3 x 3 matrix into sRGB's primaries, sRGB's curve through a table of 65536
// steps, in integers. The same arithmetic the colour library does for such a profile,
// several times faster than its general 8-bit transform and closer to the
// exact result.
class MatrixShaperRows final : public RowsToSrgb {
public:
    static constexpr int kLinearBits = 16; // linear light in 0 .. 65535
    static constexpr int kMatrixBits = 16; // matrix entries in units of 1/65536
    static constexpr std::int32_t kTop = (1 << kLinearBits) - 1;

    std::array<std::array<std::int32_t, 256>, 3> toLinear{};
    std::array<std::int64_t, 9> matrix{}; // row after row
    std::vector<std::uint8_t> encode = std::vector<std::uint8_t>(size_t(kTop) + 1);

    void convert(const std::uint8_t* in, std::uint8_t* out, size_t pixels) const override {
        const std::int64_t* const m = matrix.data();
        const std::uint8_t* const table = encode.data();
        const auto channel = [table](std::int64_t sum) {
            // Rounded back to linear steps; out-of-gamut colours are clipped.
            const std::int64_t linear = (sum + (1 << (kMatrixBits - 1))) >> kMatrixBits;
            return table[std::min<std::int64_t>(std::max<std::int64_t>(linear, 0), kTop)];
        };
        for (size_t i = 0; i < pixels; ++i, in += 3, out += 3) {
            const std::int64_t red = toLinear[0][in[0]];
            const std::int64_t green = toLinear[1][in[1]];
            const std::int64_t blue = toLinear[2][in[2]];
            out[0] = channel(m[0] * red + m[1] * green + m[2] * blue);
            out[1] = channel(m[3] * red + m[4] * green + m[5] * blue);
            out[2] = channel(m[6] * red + m[7] * green + m[8] * blue);
        }
    }
};

// The colorants of a matrix/curve profile as the columns of a matrix, or
// nothing when a tag is missing.
bool ReadColorants(cmsHPROFILE profile, std::array<std::array<double, 3>, 3>& columns) {
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                     cmsSigBlueColorantTag};
    for (size_t column = 0; column < 3; ++column) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[column]));
        if (!xyz)
            return false;
        columns[0][column] = xyz->X;
        columns[1][column] = xyz->Y;
        columns[2][column] = xyz->Z;
    }
    return true;
}

bool Invert(const std::array<std::array<double, 3>, 3>& m,
            std::array<std::array<double, 3>, 3>& inverse) {
    const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                               m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (std::abs(determinant) < 1e-9)
        return false;
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) {
            // The cofactor of (c, r), transposed.
            const size_t r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / determinant;
        }
    return true;
}

// The fast conversion for a matrix/curve RGB profile, or null for any other.
std::shared_ptr<const RowsToSrgb> MatrixShaperFor(cmsHPROFILE embedded, cmsHPROFILE srgb) {
    if (!cmsIsMatrixShaper(embedded) || cmsGetPCS(embedded) != cmsSigXYZData)
        return nullptr;
    std::array<std::array<double, 3>, 3> from{};
    std::array<std::array<double, 3>, 3> to{};
    std::array<std::array<double, 3>, 3> toInverse{};
    if (!ReadColorants(embedded, from) || !ReadColorants(srgb, to) || !Invert(to, toInverse))
        return nullptr;
    auto rows = std::make_shared<MatrixShaperRows>();
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) {
            double sum = 0;
            for (size_t k = 0; k < 3; ++k)
                sum += toInverse[r][k] * from[k][c];
            rows->matrix[r * 3 + c] =
                std::int64_t(std::llround(sum * (1 << MatrixShaperRows::kMatrixBits)));
            if (std::abs(sum) > 4)
                return nullptr;
        }
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (size_t channel = 0; channel < 3; ++channel) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(embedded, curves[channel]));
        if (!curve)
            return nullptr;
        for (int level = 0; level < 256; ++level) {
            const double linear = cmsEvalToneCurveFloat(curve, cmsFloat32Number(level / 255.0));
            rows->toLinear[channel][size_t(level)] =
                std::int32_t(std::lround(std::clamp(linear, 0.0, 1.0) * MatrixShaperRows::kTop));
        }
    }
    for (int step = 0; step <= MatrixShaperRows::kTop; ++step) {
        const double linear = step / double(MatrixShaperRows::kTop);
        const double encoded =
            linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
        rows->encode[size_t(step)] = std::uint8_t(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
    }
    return rows;
}

// What an embedded profile asks of a picture's numbers.
struct ProfileVerdict {
    bool srgb = true;                         // usable as they are
    std::shared_ptr<const RowsToSrgb> toSrgb; // an RGB profile's way to sRGB
};

ProfileVerdict Examine(const void* data, size_t size) {
    ProfileVerdict verdict;
    const Profile embedded(cmsOpenProfileFromMem(data, cmsUInt32Number(size)));
    if (!embedded)
        return verdict;
    if (cmsGetColorSpace(embedded.get()) != cmsSigRgbData) {
        verdict.srgb = false;
        return verdict;
    }
    const Profile srgb(cmsCreate_sRGBProfile());
    std::shared_ptr<const RowsToSrgb> transform = MatrixShaperFor(embedded.get(), srgb.get());
    if (!transform) {
        // No cache of the last pixel, so one transform serves several threads.
        void* made = cmsCreateTransform(embedded.get(), TYPE_RGB_8, srgb.get(), TYPE_RGB_8,
                                        INTENT_RELATIVE_COLORIMETRIC,
                                        cmsFLAGS_NOCACHE | cmsFLAGS_HIGHRESPRECALC);
        if (!made)
            return verdict;
        transform = std::make_shared<const LibraryRows>(made);
    }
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
    transform->convert(in.data(), out.data(), kProbes);
    for (size_t i = 0; i < in.size(); ++i)
        if (std::abs(int(in[i]) - int(out[i])) > kTolerance) {
            verdict.srgb = false;
            verdict.toSrgb = std::move(transform);
            break;
        }
    return verdict;
}

// Verdicts by profile bytes. A batch meets few distinct profiles; the cache
// is emptied when it grows past a handful, so odd batches stay small.
ProfileVerdict CachedVerdict(const void* data, size_t size) {
    constexpr qsizetype kMostKept = 16;
    static std::mutex mutex;
    static QHash<QByteArray, ProfileVerdict> verdicts;
    const QByteArray key(static_cast<const char*>(data), qsizetype(size));
    {
        std::lock_guard lock(mutex);
        auto found = verdicts.constFind(key);
        if (found != verdicts.constEnd())
            return *found;
    }
    ProfileVerdict verdict = Examine(data, size);
    std::lock_guard lock(mutex);
    if (verdicts.size() >= kMostKept)
        verdicts.clear();
    verdicts.insert(key, verdict);
    return verdict;
}

} // namespace

bool IsSrgbProfile(const void* data, size_t size) {
    return CachedVerdict(data, size).srgb;
}

std::shared_ptr<const RowsToSrgb> RowsToSrgbFor(const void* data, size_t size) {
    return CachedVerdict(data, size).toSrgb;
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
