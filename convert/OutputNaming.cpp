/*
 * Splits paths into file name, base name and extension, and builds output paths and names from
 * them. SplitFileName is the shared step: base name plus extension always gives back the file
 * name, so a name is changed only by swapping its last piece.
 */
#include "convert/OutputNaming.h"

#include <QStringList>

namespace kelvara {

QString GetFileName(const QString& path) {
    // lastIndexOf gives -1 when there is no '/', so the +1 starts at 0 and returns the whole path.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

FileNameParts SplitFileName(const QString& path) {
    FileNameParts parts;
    // A path ending in '/' gives an empty file name. A name without a dot, such as "scan", gives
    // extension "scan" and an empty base name.
    parts.fileName = path.split(QLatin1Char('/')).constLast();
    const QStringList pieces = parts.fileName.split(QLatin1Char('.'));
    parts.extension = pieces.constLast();
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        parts.baseName += pieces.at(i) + QLatin1Char('.');
    return parts;
}

bool HasExtension(const QString& path) {
    const QString fileName = GetFileName(path);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "picture." has its dot at 7 with size 8, so 8 < 8 fails and it has no extension.
    return dot >= 0 && dot + 1 < fileName.size();
}

QString OutputPathFor(const QString& folderText, const QString& inputPath) {
    const FileNameParts parts = SplitFileName(inputPath);
    QString outputPath = folderText;
    if (!outputPath.isEmpty() && !outputPath.endsWith(QLatin1Char('/')))
        outputPath += QLatin1Char('/');
    return outputPath + parts.baseName + parts.extension;
}

QString OutputFileNameFor(const QString& inputPath, OutputFormat format) {
    const FileNameParts parts = SplitFileName(inputPath);
    if (format == OutputFormat::None || OutputFormatForExtension(parts.extension) == format)
        return parts.fileName;
    const QString extension = ExtensionForFormat(format);
    // Without a dot the whole name is the extension and the base name is empty, so base name +
    // extension would give just "jpg". Appending keeps "scan" as "scan.jpg".
    if (!parts.fileName.contains(QLatin1Char('.')))
        return parts.fileName + QLatin1Char('.') + extension;
    return parts.baseName + extension;
}

} // namespace kelvara
