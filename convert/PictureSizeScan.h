#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace kelvara {

// The stored pixel size of a JPEG or PNG file, read straight from its frame
// header (JPEG start-of-frame, PNG IHDR) with a few small reads: the same
// size the imaging library's loader reports, for a fraction of the cost of
// opening the picture through it, which matters when a list of thousands of
// photos is measured. Nothing when the file is not one of these or its
// header does not add up; the caller then asks the library.
std::optional<QSize> ScanPictureSize(const QString& path);

} // namespace kelvara
