#pragma once

#include <QString>

namespace kelvara {

enum class OutputFormat { None, Bmp, Jpeg, Gif, Png, Tiff };

// The format a file's extension names, compared in lower case: "bmp", "jpg",
// "gif", "png", "tif", and also "jpeg" and "tiff", which the adders accept.
// Anything else is None: such a file is not written.
OutputFormat OutputFormatForExtension(const QString& extension);

} // namespace kelvara
