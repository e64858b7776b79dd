/*
 * Scans the name one UTF-16 unit at a time, flagging control units and any surrogate that is not a
 * high one directly followed by a low one.
 */
#include "folders/UnsafeCharacters.h"

namespace kelvara {

bool HasUnsafeCharacters(const QString& name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (unit < 32 || (unit >= 127 && unit <= 159))
            return true;
        // A valid pair skips its low half, so only unpaired surrogates reach the check below.
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(unit))
            return true;
    }
    return false;
}

} // namespace kelvara
