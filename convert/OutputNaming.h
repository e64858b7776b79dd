#pragma once

#include "convert/OutputFormat.h"

#include <QString>

namespace kelvara {

// The text after the last '/', or the whole path when it holds none.
QString GetFileName(const QString& path);

struct FileNameParts {
    QString fileName; // text after the last '/'
    QString
        extension;    // text after the last '.' of the file name; the whole name when it has no dot
    QString baseName; // every piece before the extension, each followed by "." ("my.photo.")
};

// Splits the path at every '/', then the file name at every '.': the last
// piece is the extension and the others, each with a "." after it, make the
// base name, so base name + extension is the file name letter for letter.
FileNameParts SplitFileName(const QString& path);

// Whether the file name has an extension at all: a dot with text after it.
// "README" and "picture." have none (though SplitFileName gives each an
// "extension", for the name to be put together again).
bool HasExtension(const QString& path);

// Folder text + base name + extension. One '/' is put between them when the
// folder text does not already end in one, so a folder typed without it does
// not glue the name onto the folder's own name. Empty folder text is for the
// caller to refuse.
QString OutputPathFor(const QString& folderText, const QString& inputPath);

// The file name a picture is written under in `format`: its own name letter
// for letter when `format` is None (each picture's own format) or the one its
// extension already names ("photo.JPG" stays "photo.JPG" as JPEG); otherwise
// its extension is replaced by the format's ("photo.png" -> "photo.jpg",
// "my.photo.tiff" -> "my.photo.jpg"), and a name without a dot gets one
// ("scan" -> "scan.jpg").
QString OutputFileNameFor(const QString& inputPath, OutputFormat format);

} // namespace kelvara
