#pragma once

#include "convert/OutputOptions.h"

#include <QString>

namespace kelvara {

class SettingsStore;

// The output options as the settings store keeps them: one key each, one
// word per choice. A stored value that names no choice reads as the
// default, so a hand-edited or damaged store never keeps the window from
// starting.
enum class OutputOptionSetting {
    Format,
    Quality,
    Fit,
    Anchor,
    Transparent,
    KeepFolders,
    Existing,
    Strip,
};

inline constexpr OutputOptionSetting kOutputOptionSettings[] = {
    OutputOptionSetting::Format,      OutputOptionSetting::Quality,
    OutputOptionSetting::Fit,         OutputOptionSetting::Anchor,
    OutputOptionSetting::Transparent, OutputOptionSetting::KeepFolders,
    OutputOptionSetting::Existing,    OutputOptionSetting::Strip,
};

// The key a setting is stored under, such as "Output Format".
QString OutputOptionKey(OutputOptionSetting setting);

// The text stored for the setting's value in `options`: "jpg", "90",
// "shrink", "northwest", "1" ...
QString OutputOptionText(const OutputOptions& options, OutputOptionSetting setting);

// Sets the setting's value in `options` from a stored text. False, with
// `options` unchanged, when the text names no value of that setting.
bool ApplyOutputOptionText(OutputOptions& options, OutputOptionSetting setting,
                           const QString& text);

// Every option as stored; the default for each key that is absent or bad.
OutputOptions ReadOutputOptions(const SettingsStore& settings);

// Stores one setting's value in `options`. False when the file could not be
// written.
bool SaveOutputOption(SettingsStore& settings, const OutputOptions& options,
                      OutputOptionSetting setting);

} // namespace kelvara
