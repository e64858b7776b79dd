#pragma once

#include <QString>

namespace kelvara {

enum class OutputFormat { None, Bmp, Jpeg, Gif, Png, Tiff };

// The format a file's extension names, compared in lower case: "bmp", "jpg",
// "gif", "png", "tif", and also "jpeg" and "tiff", which the adders accept.
// Anything else is None: such a file is not written.
OutputFormat OutputFormatForExtension(const QString& extension);

// "image/bmp", "image/jpeg", "image/gif", "image/png", "image/tiff"; empty for None.
QString MimeTypeFor(OutputFormat format);

// The step number a failed write of this format is reported at
// (174 bmp, 178 jpg, 182 gif, 186 png, 190 tif); 0 for None.
int WriteLineFor(OutputFormat format);

} // namespace kelvara
