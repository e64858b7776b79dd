#pragma once

#include <QtGlobal>

namespace kelvara {

// An opaque 8-bit sRGB colour, the canvas background of a job.
struct RgbColor {
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;

    friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

} // namespace kelvara
