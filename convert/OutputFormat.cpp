#include "convert/OutputFormat.h"

namespace kelvara {

OutputFormat OutputFormatForExtension(const QString& extension) {
    const QString lower = extension.toLower();
    if (lower == QLatin1String("bmp"))
        return OutputFormat::Bmp;
    if (lower == QLatin1String("jpg") || lower == QLatin1String("jpeg"))
        return OutputFormat::Jpeg;
    if (lower == QLatin1String("gif"))
        return OutputFormat::Gif;
    if (lower == QLatin1String("png"))
        return OutputFormat::Png;
    if (lower == QLatin1String("tif") || lower == QLatin1String("tiff"))
        return OutputFormat::Tiff;
    return OutputFormat::None;
}

} // namespace kelvara
