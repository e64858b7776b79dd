/*
 * Maps each output option to its settings key and to a short stored text, in both directions.
 * Tables pair each enum value with its word, and WordFor and ValueFor search them. Flags are
 * stored as "0" or "1", and quality is stored as plain digits. ReadOutputOptions starts from
 * default OutputOptions and applies each stored text, so an absent or unrecognised value keeps
 * that option's default. SaveOutputOption writes a single key at a time.
 */
#include "app/OutputOptionSettings.h"

#include "app/SettingsStore.h"

#include <QLatin1StringView>

#include <algorithm>
#include <utility>

namespace kelvara {

namespace {

// The first entry of each table is also the word WordFor falls back to for a value the table
// lacks.
constexpr std::pair<OutputFormat, const char*> kFormatWords[] = {
    {OutputFormat::None, "same"}, {OutputFormat::Jpeg, "jpg"}, {OutputFormat::Png, "png"},
    {OutputFormat::Tiff, "tif"},  {OutputFormat::Gif, "gif"},  {OutputFormat::Bmp, "bmp"},
    {OutputFormat::Webp, "webp"},
};

constexpr std::pair<FitMode, const char*> kFitWords[] = {
    {FitMode::Crop, "crop"},
    {FitMode::Shrink, "shrink"},
};

constexpr std::pair<Anchor, const char*> kAnchorWords[] = {
    {Anchor::Center, "center"},       {Anchor::North, "north"},
    {Anchor::South, "south"},         {Anchor::East, "east"},
    {Anchor::West, "west"},           {Anchor::NorthEast, "northeast"},
    {Anchor::NorthWest, "northwest"}, {Anchor::SouthEast, "southeast"},
    {Anchor::SouthWest, "southwest"},
};

constexpr std::pair<ExistingFiles, const char*> kExistingWords[] = {
    {ExistingFiles::Replace, "replace"},
    {ExistingFiles::Skip, "skip"},
    {ExistingFiles::Rename, "rename"},
};

// For a value not in the table, this returns the first entry's word rather than an empty text, so
// whatever is written is always a word ValueFor can read back.
template <typename Value, size_t Count>
QString WordFor(const std::pair<Value, const char*> (&words)[Count], Value value) {
    for (const auto& [known, word] : words)
        if (known == value)
            return QString::fromLatin1(word);
    return QString::fromLatin1(words[0].second);
}

// The match is exact and case-sensitive: "JPG" or " jpg" names no value. `value` is written only
// on a match.
template <typename Value, size_t Count>
bool ValueFor(const std::pair<Value, const char*> (&words)[Count], const QString& text,
              Value& value) {
    for (const auto& [known, word] : words)
        if (text == QLatin1StringView(word)) {
            value = known;
            return true;
        }
    return false;
}

QString FlagText(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Only the exact texts "0" and "1" are accepted; anything else, "" included, leaves `on` as it
// was.
bool FlagValue(const QString& text, bool& on) {
    if (text != QLatin1StringView("0") && text != QLatin1StringView("1"))
        return false;
    on = text == QLatin1StringView("1");
    return true;
}

bool QualityValue(const QString& text, int& quality) {
    // Digits only: "+90", " 90" and "90.0" are not what the window writes.
    if (text.isEmpty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    // At most three digits keeps toInt far from overflow. Then 0 and 101 to 999 are refused: "090"
    // gives 90, "100" gives 100, "101" fails.
    const int number = text.toInt();
    if (number < 1 || number > 100)
        return false;
    quality = number;
    return true;
}

} // namespace

// These keys are what earlier runs stored under; changing one makes its stored value unreachable,
// so it would read as the default.
QString OutputOptionKey(OutputOptionSetting setting) {
    switch (setting) {
    case OutputOptionSetting::Format:
        return QStringLiteral("Output Format");
    case OutputOptionSetting::Quality:
        return QStringLiteral("Quality");
    case OutputOptionSetting::Fit:
        return QStringLiteral("Large Pictures");
    case OutputOptionSetting::Anchor:
        return QStringLiteral("Anchor");
    case OutputOptionSetting::Transparent:
        return QStringLiteral("Transparent");
    case OutputOptionSetting::KeepFolders:
        return QStringLiteral("Keep Folders");
    case OutputOptionSetting::Existing:
        return QStringLiteral("Existing Files");
    case OutputOptionSetting::Strip:
        return QStringLiteral("Strip Details");
    }
    return QString();
}

QString OutputOptionText(const OutputOptions& options, OutputOptionSetting setting) {
    switch (setting) {
    case OutputOptionSetting::Format:
        return WordFor(kFormatWords, options.format);
    case OutputOptionSetting::Quality:
        // Any int is written as is; QualityValue refuses values outside 1 to 100 on reading them
        // back.
        return QString::number(options.quality);
    case OutputOptionSetting::Fit:
        return WordFor(kFitWords, options.fit);
    case OutputOptionSetting::Anchor:
        return WordFor(kAnchorWords, options.anchor);
    case OutputOptionSetting::Transparent:
        return FlagText(options.transparent);
    case OutputOptionSetting::KeepFolders:
        return FlagText(options.keepFolders);
    case OutputOptionSetting::Existing:
        return WordFor(kExistingWords, options.existing);
    case OutputOptionSetting::Strip:
        return FlagText(options.strip);
    }
    return QString();
}

bool ApplyOutputOptionText(OutputOptions& options, OutputOptionSetting setting,
                           const QString& text) {
    // Each case writes only its own field, and only when the helper accepts the text.
    switch (setting) {
    case OutputOptionSetting::Format:
        return ValueFor(kFormatWords, text, options.format);
    case OutputOptionSetting::Quality:
        return QualityValue(text, options.quality);
    case OutputOptionSetting::Fit:
        return ValueFor(kFitWords, text, options.fit);
    case OutputOptionSetting::Anchor:
        return ValueFor(kAnchorWords, text, options.anchor);
    case OutputOptionSetting::Transparent:
        return FlagValue(text, options.transparent);
    case OutputOptionSetting::KeepFolders:
        return FlagValue(text, options.keepFolders);
    case OutputOptionSetting::Existing:
        return ValueFor(kExistingWords, text, options.existing);
    case OutputOptionSetting::Strip:
        return FlagValue(text, options.strip);
    }
    return false;
}

OutputOptions ReadOutputOptions(const SettingsStore& settings) {
    OutputOptions options;
    for (OutputOptionSetting setting : kOutputOptionSettings) {
        const QString key = OutputOptionKey(setting);
        // The fallback is an empty text, which every setting refuses, so an absent key keeps its
        // default. The result is not checked, because a refused text simply leaves the default in
        // place.
        ApplyOutputOptionText(options, setting, settings.GetSetting(key, QString()));
    }
    return options;
}

bool SaveOutputOption(SettingsStore& settings, const OutputOptions& options,
                      OutputOptionSetting setting) {
    // Returns the store's own success flag for this one key.
    return settings.SaveSetting(OutputOptionKey(setting), OutputOptionText(options, setting));
}

} // namespace kelvara
