#include "app/cli/TerminalText.h"

namespace kelvara {

namespace {

// Marks that reorder or break the text around them without showing.
bool IsInvisibleLayoutMark(char16_t unit) {
    return unit == 0x061C || unit == 0x200E || unit == 0x200F ||
           (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069) ||
           unit == 0x2028 || unit == 0x2029;
}

} // namespace

QString TerminalText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar character = text.at(at);
        const char16_t unit = character.unicode();
        // A file name's byte that is not UTF-8, kept as U+DC00 + byte
        // (FileNameBytes.h), is shown as that byte; any other half of a
        // surrogate pair standing alone as its code.
        if (character.isLowSurrogate() && (at == 0 || !text.at(at - 1).isHighSurrogate())) {
            if (unit >= 0xDC80 && unit <= 0xDCFF)
                shown += QStringLiteral("\\x%1").arg(unit - 0xDC00, 2, 16, QLatin1Char('0'));
            else
                shown += QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
            continue;
        }
        if (character.isHighSurrogate() &&
            (at + 1 == text.size() || !text.at(at + 1).isLowSurrogate())) {
            shown += QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
            continue;
        }
        switch (unit) {
        case u'\\':
            shown += QLatin1String("\\\\");
            continue;
        case u'\n':
            shown += QLatin1String("\\n");
            continue;
        case u'\r':
            shown += QLatin1String("\\r");
            continue;
        case u'\t':
            shown += QLatin1String("\\t");
            continue;
        default:
            break;
        }
        if (unit < 0x20 || unit == 0x7F)
            shown += QStringLiteral("\\x%1").arg(unit, 2, 16, QLatin1Char('0'));
        else if ((unit >= 0x80 && unit < 0xA0) || IsInvisibleLayoutMark(unit))
            shown += QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
        else
            shown += character;
    }
    return shown;
}

} // namespace kelvara
