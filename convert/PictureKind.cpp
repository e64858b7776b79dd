/*
 * Tells a file's kind from its first bytes. SniffPictureKind checks the six kinds that are read
 * (JPEG, PNG, GIF, TIFF, WebP, BMP) by their leading bytes. Only when none matches does it look
 * for a known kind that is refused, trying Netpbm, SVG, ISO media and then the kOtherKinds table,
 * in that order. UnreadKindText turns the result into the reason the file is refused.
 */
#include "convert/PictureKind.h"

#include <array>
#include <cstring>

namespace kelvara {

namespace {

// The size check runs first, so a head shorter than at + length gives false and memcmp never reads
// past its end.
bool HasBytesAt(const QByteArray& head, const char* magic, qsizetype length, qsizetype at) {
    return head.size() >= at + length &&
           std::memcmp(head.constData() + at, magic, size_t(length)) == 0;
}

// N counts the literal's terminating zero, so N - 1 compares every written byte, embedded zeros
// included: "II*\0" compares 4 bytes.
template <qsizetype N>
bool StartsWith(const QByteArray& head, const char (&magic)[N], qsizetype at = 0) {
    return HasBytesAt(head, magic, N - 1, at);
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Netpbm: "P1" to "P7", "PF" or "Pf", then white space.
const char* NetpbmName(const QByteArray& head) {
    // Needs three bytes: the letter P, the kind character, then white space. "P6 " gives PPM,
    // while "P8 " gives no name.
    if (head.size() < 3 || head[0] != 'P' || !IsSpace(head[2]))
        return nullptr;
    switch (head[1]) {
    case '1':
    case '4':
        return "PBM";
    case '2':
    case '5':
        return "PGM";
    case '3':
    case '6':
        return "PPM";
    case '7':
        return "PAM";
    case 'F':
    case 'f':
        return "PFM";
    default:
        return nullptr;
    }
}

// XML or plain text that opens an <svg> element near its start.
bool LooksLikeSvg(const QByteArray& head) {
    qsizetype start = 0;
    // A UTF-8 byte order mark and leading white space are skipped. The next character must be '<',
    // after which "<svg" may appear anywhere in the head.
    if (head.startsWith("\xEF\xBB\xBF"))
        start = 3;
    while (start < head.size() && IsSpace(head[start]))
        ++start;
    if (start >= head.size() || head[start] != '<')
        return false;
    return head.indexOf("<svg", start) >= 0;
}

// ISO base media files (HEIF, AVIF): a "ftyp" box with the brand at 8.
const char* IsoMediaName(const QByteArray& head) {
    // The box type sits at offset 4 and the brand at 8. A head of 8 to 11 bytes yields a short
    // brand that matches nothing.
    if (!StartsWith(head, "ftyp", 4))
        return nullptr;
    const QByteArray brand = head.mid(8, 4);
    if (brand == "avif" || brand == "avis")
        return "AVIF";
    for (const char* heif :
         {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1"}) {
        if (brand == heif)
            return "HEIF";
    }
    return nullptr;
}

// One refused kind: `length` bytes at offset `at`. The length is given explicitly because several
// entries hold zero bytes.
struct Magic {
    const char* bytes;
    qsizetype length;
    qsizetype at;
    const char* name;
};

// Kinds other programs write that this one refuses by name.
constexpr std::array kOtherKinds{
    Magic{"%PDF", 4, 0, "PDF"},
    Magic{"%!PS", 4, 0, "PostScript"},
    Magic{"#?RADIANCE", 10, 0, "RAD"},
    Magic{"#?RGBE", 6, 0, "RAD"},
    Magic{"SIMPLE  =", 9, 0, "FITS"},
    Magic{"\x76\x2F\x31\x01", 4, 0, "OpenEXR"},
    Magic{"\xFF\x0A", 2, 0, "JPEG XL"},
    Magic{"\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12, 0, "JPEG XL"},
    Magic{"\0\0\0\x0CjP  \x0D\x0A\x87\x0A", 12, 0, "JPEG 2000"},
    Magic{"\xFF\x4F\xFF\x51", 4, 0, "JPEG 2000"},
    Magic{"8BPS", 4, 0, "PSD"},
    Magic{"gimp xcf", 8, 0, "XCF"},
    Magic{"MATLAB 5.0", 10, 0, "MAT"},
    Magic{"\x08\xF2\xA6\xB6", 4, 0, "VIPS"},
    Magic{"\xB6\xA6\xF2\x08", 4, 0, "VIPS"},
    Magic{"\0\0\1\0", 4, 0, "ICO"},
    Magic{"\0\0\2\0", 4, 0, "CUR"},
    Magic{"qoif", 4, 0, "QOI"},
    Magic{"DDS ", 4, 0, "DDS"},
};

} // namespace

SniffedKind SniffPictureKind(const QByteArray& head) {
    SniffedKind sniffed;
    if (StartsWith(head, "\xFF\xD8\xFF"))
        sniffed.kind = PictureKind::Jpeg;
    else if (StartsWith(head, "\x89PNG\r\n\x1A\n"))
        sniffed.kind = PictureKind::Png;
    else if (StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a"))
        sniffed.kind = PictureKind::Gif;
    else if (StartsWith(head, "II*\0") || StartsWith(head, "MM\0*") || StartsWith(head, "II+\0") ||
             StartsWith(head, "MM\0+"))
        sniffed.kind = PictureKind::Tiff;
    else if (StartsWith(head, "RIFF") && StartsWith(head, "WEBP", 8))
        sniffed.kind = PictureKind::Webp;
    else if (StartsWith(head, "BM"))
        sniffed.kind = PictureKind::Bmp;
    if (sniffed.kind != PictureKind::Unknown)
        return sniffed;

    const char* other = NetpbmName(head);
    if (!other && LooksLikeSvg(head))
        other = "SVG";
    if (!other)
        other = IsoMediaName(head);
    // Once a name is found, the remaining entries are passed over, so when bytes match several
    // entries the earliest one wins.
    for (const Magic& magic : kOtherKinds) {
        if (!other && HasBytesAt(head, magic.bytes, magic.length, magic.at))
            other = magic.name;
    }
    if (other) {
        sniffed.kind = PictureKind::OtherKnown;
        sniffed.otherName = QString::fromLatin1(other);
    }
    return sniffed;
}

QString UnreadKindText(const SniffedKind& sniffed) {
    if (sniffed.kind == PictureKind::OtherKnown)
        return QStringLiteral("%1 files are not read; pictures must be JPEG, PNG, GIF, TIFF, "
                              "WebP or BMP")
            .arg(sniffed.otherName);
    return QStringLiteral("not a picture this program reads (JPEG, PNG, GIF, TIFF, WebP or BMP), "
                          "or a damaged one");
}

} // namespace kelvara
