#pragma once

#include <QString>

namespace kelvara {

// True when the name matches the wildcard pattern, as a folder listing
// matches it: "*" stands for any run of characters (also none), "?" for
// exactly one character (one code point), every other character for
// itself regardless of letter case. A pattern that ends in ".*" also
// matches a name without that dot, so "*.*" matches every name.
bool MatchesNamePattern(const QString& name, const QString& pattern);

} // namespace kelvara
