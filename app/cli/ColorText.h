#pragma once

#include "convert/RgbColor.h"

#include <QString>

#include <optional>

namespace kelvara {

// "#RRGGBB" (hex digits in any case) or an SVG colour name in any case
// ("black", "DarkSlateGray") as a colour; nothing for any other text,
// "transparent" and short "#RGB" forms included.
std::optional<RgbColor> RgbColorFromText(const QString& text);

} // namespace kelvara
