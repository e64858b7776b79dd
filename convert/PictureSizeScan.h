#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace kelvara {

class InputFile;

// The pixel size of a JPEG or PNG file as a viewer shows it (sides swapped
// when its EXIF orientation turns it by a quarter), read straight from its
// headers (JPEG APP1 and start-of-frame, PNG IHDR and eXIf) with a few small
// reads: the size the imaging library's loader reports, turned upright, for
// a fraction of the cost of opening the picture through it, which matters
// when a list of thousands of photos is measured. Nothing when the file is not one of these or its
// header does not add up; the caller then asks the library.
std::optional<QSize> ScanPictureSize(const InputFile& input);

} // namespace kelvara
