/*
 * Turns user-typed or stored text into 16- or 32-bit integers: parses a double, rounds to nearest
 * with ties to even, then checks the range, throwing StepFailure on either failure.
 */
#include "app/NumberText.h"

#include "app/ErrorReport.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace kelvara {

namespace {

double RoundedNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw StepFailure(QStringLiteral("Type mismatch"));
    // Round half to even regardless of the current rounding mode.
    const int previousMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(previousMode);
    return rounded;
}

template <typename Integer> Integer ToInteger(const QString& text) {
    const double rounded = RoundedNumber(text);
    // The range is checked after rounding: for qint16, "32767.4" gives 32767 and passes, while
    // "32767.5" rounds to 32768 and fails.
    if (rounded < double(std::numeric_limits<Integer>::min()) ||
        rounded > double(std::numeric_limits<Integer>::max()))
        throw StepFailure(QStringLiteral("Overflow"));
    return Integer(rounded);
}

} // namespace

qint16 ToInt16(const QString& text) {
    return ToInteger<qint16>(text);
}

qint32 ToInt32(const QString& text) {
    return ToInteger<qint32>(text);
}

} // namespace kelvara
