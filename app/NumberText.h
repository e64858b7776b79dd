#pragma once

#include <QString>

namespace kelvara {

// Numbers typed by the user or read from the settings store, converted the
// way the window always has: blanks around the number are ignored, a
// fraction is rounded half to even (12.5 gives 12, 13.5 gives 14), and text
// that is no number, or a number out of range, is a failure (StepFailure
// with "Type mismatch" or "Overflow").
qint16 ToInt16(const QString& text);
qint32 ToInt32(const QString& text);

} // namespace kelvara
