#pragma once

#include <QString>

namespace kelvara {

// `text` made safe to print on a terminal or into a log: control characters
// (which could move the cursor, set the title or start a forged report line)
// and the invisible marks that reorder or break a line are shown as escapes: \n, \r, \t,
// \xHH for the other ASCII controls, \uHHHH for the rest; a file name's byte
// that is not UTF-8 (FileNameBytes.h) as \xHH; a backslash is doubled so an
// escape in the text cannot be mistaken for one of ours.
QString TerminalText(const QString& text);

} // namespace kelvara
