#pragma once

#include <QByteArray>
#include <QString>

namespace kelvara {

// What a file holds, told from its first bytes by this program alone (the
// imaging library's search through every loader it knows is never asked):
// only the loader of the kind found is then given the file.
enum class PictureKind { Jpeg, Png, Gif, Tiff, Webp, Bmp, OtherKnown, Unknown };

struct SniffedKind {
    PictureKind kind = PictureKind::Unknown;
    QString otherName; // OtherKnown: the format's usual name ("SVG", "PDF", ...)
};

// `head` is the start of the file (InputFile::kHeadBytes bytes, or all of a
// smaller file).
SniffedKind SniffPictureKind(const QByteArray& head);

// The reason a file of a kind this program does not read is refused.
QString UnreadKindText(const SniffedKind& sniffed);

} // namespace kelvara
