/*
 * Converts file-name bytes to a QString and back without loss. Runs of valid UTF-8 decode
 * normally, while each byte that starts no valid sequence becomes one lone low surrogate, and the
 * reverse pass turns those surrogates back into their bytes.
 */
#include "convert/FileNameBytes.h"

namespace kelvara {

namespace {

// Only bytes 0x80..0xFF are ever kept, so kept units lie in U+DC80..U+DCFF.
constexpr char16_t kKeptByteBase = 0xDC00;

bool IsKeptByte(const QString& text, qsizetype at) {
    const char16_t unit = text.at(at).unicode();
    // A low surrogate that follows a high one is half of a real character, not a kept byte.
    return unit >= kKeptByteBase + 0x80 && unit <= kKeptByteBase + 0xFF &&
           (at == 0 || !text.at(at - 1).isHighSurrogate());
}

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there
// does not start one (stray continuation byte, overlong form, surrogate,
// beyond U+10FFFF, cut short).
qsizetype ValidSequenceLength(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype offset) { return quint8(bytes.at(at + offset)); };
    const quint8 lead = byte(0);
    qsizetype length = 0;
    quint8 low = 0x80;
    quint8 high = 0xBF;
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only encode overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below
        else if (lead == 0xED)
            high = 0x9F; // surrogates above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the name is invalid: its lead byte is kept, and each
    // following continuation byte is then kept as a stray.
    if (at + length > bytes.size())
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (qsizetype offset = 2; offset < length; ++offset) {
        if (byte(offset) < 0x80 || byte(offset) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

QString FileNameFromBytes(const QByteArray& bytes) {
    QString name;
    name.reserve(bytes.size());
    qsizetype validStart = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = ValidSequenceLength(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        // For example, the bytes 'a', 0xFF, 'b' give "a", then U+DCFF, then "b", which comes from
        // the final append.
        name += QString::fromUtf8(bytes.constData() + validStart, at - validStart);
        name += QChar(char16_t(kKeptByteBase + quint8(bytes.at(at))));
        validStart = ++at;
    }
    name += QString::fromUtf8(bytes.constData() + validStart, at - validStart);
    return name;
}

QByteArray FileNameBytes(const QString& name) {
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype plainStart = 0;
    for (qsizetype at = 0; at < name.size(); ++at) {
        if (!IsKeptByte(name, at))
            continue;
        bytes += QStringView(name).mid(plainStart, at - plainStart).toUtf8();
        // Subtracting the base gives the byte back: U+DCFF gives 0xFF.
        bytes += char(name.at(at).unicode() - kKeptByteBase);
        plainStart = at + 1;
    }
    bytes += QStringView(name).mid(plainStart).toUtf8();
    return bytes;
}

bool IsPlainUnicodeName(const QString& name) {
    for (qsizetype at = 0; at < name.size(); ++at) {
        if (IsKeptByte(name, at))
            return false;
    }
    return true;
}

} // namespace kelvara
