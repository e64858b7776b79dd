#pragma once

#include "convert/OutputOptions.h"

#include <QString>

#include <optional>

namespace kelvara {

// The anchor a command-line word names, in any case: "center" (or
// "centre"), "north", "south", "east", "west", "northeast", "northwest",
// "southeast", "southwest"; nothing for any other text.
std::optional<Anchor> AnchorFromText(const QString& text);

// "crop" or "shrink", in any case; nothing for any other text.
std::optional<FitMode> FitFromText(const QString& text);

} // namespace kelvara
