/*
 * Maps file extensions to output formats and back by scanning kPictureExtensions in order, so the
 * table's order decides which extension a format gets back. It also answers whether a format keeps
 * transparency and builds extension lists for filters and messages.
 */
#include "convert/OutputFormat.h"

#include <QStringList>

namespace kelvara {

OutputFormat OutputFormatForExtension(const QString& extension) {
    for (const PictureExtension& known : kPictureExtensions) {
        if (extension.compare(QLatin1String(known.extension), Qt::CaseInsensitive) == 0)
            return known.format;
    }
    return OutputFormat::None;
}

QString ExtensionForFormat(OutputFormat format) {
    for (const PictureExtension& known : kPictureExtensions) {
        if (known.format == format)
            return QLatin1String(known.extension);
    }
    return QString();
}

bool FormatKeepsTransparency(OutputFormat format) {
    switch (format) {
    case OutputFormat::Png:
    case OutputFormat::Tiff:
    case OutputFormat::Webp:
    case OutputFormat::Gif:
        return true;
    case OutputFormat::Jpeg:
    case OutputFormat::Bmp:
    case OutputFormat::None:
        break;
    }
    // Reached for Jpeg, Bmp and None, and also for any enumerator the switch does not list, which
    // therefore counts as not keeping transparency.
    return false;
}

QString PictureExtensionList(const QString& prefix, const QString& separator) {
    QStringList items;
    for (const PictureExtension& known : kPictureExtensions)
        items.append(prefix + QLatin1String(known.extension));
    return items.join(separator);
}

} // namespace kelvara
