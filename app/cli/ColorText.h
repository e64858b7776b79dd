#pragma once

#include <QString>

#include <optional>

namespace kelvara {

// "#RRGGBB" (hex digits in any case) or an SVG colour name in any case
// ("black", "DarkSlateGray") as the stored colour integer 0x00BBGGRR;
// nothing for any other text, "transparent" and short "#RGB" forms included.
std::optional<quint32> ColorRefFromText(const QString& text);

} // namespace kelvara
