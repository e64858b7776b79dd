#pragma once

#include <QString>

namespace kelvara {

// True when the name holds a character that makes it unusable as a folder
// name to walk: a control character (code point below 32, or 127 to 159),
// or a lone surrogate, which no file name on disk can hold. Every other
// character is fine here, "?" and typographic ones (’, –, accents, CJK)
// included. An empty name gives false.
bool HasUnsafeCharacters(const QString& name);

} // namespace kelvara
