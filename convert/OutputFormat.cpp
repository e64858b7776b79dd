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

QString MimeTypeFor(OutputFormat format) {
    switch (format) {
    case OutputFormat::Bmp:
        return QStringLiteral("image/bmp");
    case OutputFormat::Jpeg:
        return QStringLiteral("image/jpeg");
    case OutputFormat::Gif:
        return QStringLiteral("image/gif");
    case OutputFormat::Png:
        return QStringLiteral("image/png");
    case OutputFormat::Tiff:
        return QStringLiteral("image/tiff");
    case OutputFormat::None:
        break;
    }
    return QString();
}

int WriteLineFor(OutputFormat format) {
    switch (format) {
    case OutputFormat::Bmp:
        return 174;
    case OutputFormat::Jpeg:
        return 178;
    case OutputFormat::Gif:
        return 182;
    case OutputFormat::Png:
        return 186;
    case OutputFormat::Tiff:
        return 190;
    case OutputFormat::None:
        break;
    }
    return 0;
}

} // namespace kelvara
