#pragma once

#include "convert/OutputFormat.h"

#include <QString>

#include <optional>
#include <vector>

namespace kelvara {

// One writer this build can use: BMP is written by the program itself, the
// others by the imaging library's savers.
struct Encoder {
    QString mimeType; // "image/jpeg", ...
    OutputFormat format = OutputFormat::None;
};

// The encoders this build has, in a fixed order: BMP, JPEG, GIF, PNG, TIFF,
// each listed only when the library offers its saver.
std::vector<Encoder> AvailableEncoders();

// The first available encoder whose MIME type equals `mimeType` ignoring
// letter case ("IMAGE/PNG" finds the PNG encoder); nothing when none has it.
std::optional<Encoder> FindEncoderByMime(const QString& mimeType);

} // namespace kelvara
