#pragma once

#include <QString>

namespace kelvara {

enum class OutputFormat { None, Bmp, Jpeg, Gif, Png, Tiff, Webp };

// The extensions of the pictures this program writes, in the order its texts
// list them, each with the format it names. The one list: the format of a
// job, the add dialog's filter and the messages that name them all read it.
struct PictureExtension {
    const char* extension;
    OutputFormat format;
};
// Phones and browsers save JPEG under .jfif, .jpe and .jif as well.
inline constexpr PictureExtension kPictureExtensions[] = {
    {"bmp", OutputFormat::Bmp},   {"jpg", OutputFormat::Jpeg},  {"jpeg", OutputFormat::Jpeg},
    {"gif", OutputFormat::Gif},   {"png", OutputFormat::Png},   {"tif", OutputFormat::Tiff},
    {"tiff", OutputFormat::Tiff}, {"jfif", OutputFormat::Jpeg}, {"jpe", OutputFormat::Jpeg},
    {"jif", OutputFormat::Jpeg},  {"webp", OutputFormat::Webp},
};

// The extensions of kPictureExtensions, each after `prefix`, joined by
// `separator`: ", " gives "bmp, jpg, jpeg, gif, png, tif, tiff, ..."; prefix "*."
// and separator " " give "*.bmp *.jpg ...".
QString PictureExtensionList(const QString& prefix, const QString& separator);

// The format a file's extension names (kPictureExtensions), compared in
// lower case. Anything else is None: such a file is not written.
OutputFormat OutputFormatForExtension(const QString& extension);

// Whether a file in `format` can hold transparency: PNG, TIFF and WebP as an
// alpha channel, GIF as its transparent colour. JPEG and BMP (as written
// here, 24-bit) cannot.
bool FormatKeepsTransparency(OutputFormat format);

// The extension a file written in `format` gets when its name must change:
// the first one kPictureExtensions lists for it ("jpg", "tif"); empty for None.
QString ExtensionForFormat(OutputFormat format);

} // namespace kelvara
