/*
 * Turns command-line words into anchor and fit values by matching them, ignoring case, against
 * small tables of names.
 */
#include "app/cli/PlacementText.h"

#include <QLatin1StringView>

#include <utility>

namespace kelvara {

namespace {

// Returns the value of the first name that equals the text when case is ignored. The array
// reference lets Count come from the table itself, and an unknown word gives nothing.
template <typename Value, size_t Count>
std::optional<Value> Named(const std::pair<const char*, Value> (&names)[Count],
                           const QString& text) {
    for (const auto& [name, value] : names)
        if (text.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

} // namespace

std::optional<Anchor> AnchorFromText(const QString& text) {
    // Both spellings of centre map to the same anchor.
    static const std::pair<const char*, Anchor> kNames[] = {
        {"center", Anchor::Center},       {"centre", Anchor::Center},
        {"north", Anchor::North},         {"south", Anchor::South},
        {"east", Anchor::East},           {"west", Anchor::West},
        {"northeast", Anchor::NorthEast}, {"northwest", Anchor::NorthWest},
        {"southeast", Anchor::SouthEast}, {"southwest", Anchor::SouthWest},
    };
    return Named(kNames, text);
}

std::optional<FitMode> FitFromText(const QString& text) {
    static const std::pair<const char*, FitMode> kNames[] = {
        {"crop", FitMode::Crop},
        {"shrink", FitMode::Shrink},
    };
    return Named(kNames, text);
}

} // namespace kelvara
