#pragma once

#include <QString>

namespace kelvara {

// Cleans a path that an adder built from a folder and a name.
//
// Away from the start, every pair of adjacent separators becomes one, in a
// single left-to-right pass over non-overlapping pairs (so "a//b" gives
// "a/b" and "a///b" gives "a//b"). A run of leading separators, however
// long, becomes exactly one "/": on this platform "//x" and "/x" name the
// same file, and the root is written "/".
QString NormalizePath(const QString& path);

} // namespace kelvara
