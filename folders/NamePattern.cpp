/*
 * Matches names against "*" and "?" wildcards on case-folded code points. A pattern ending in ".*"
 * gets a second try with that ending dropped.
 */
#include "folders/NamePattern.h"

#include <QList>

namespace kelvara {

namespace {

bool MatchesFolded(const QList<uint>& name, const QList<uint>& pattern) {
    // Greedy match with one back-track point for the last "*": linear in
    // practice, and never exponential however many stars the pattern holds.
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starAt = -1;
    qsizetype resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match nothing, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool MatchesNamePattern(const QString& name, const QString& pattern) {
    const QList<uint> foldedName = name.toCaseFolded().toUcs4();
    const QList<uint> foldedPattern = pattern.toCaseFolded().toUcs4();
    if (MatchesFolded(foldedName, foldedPattern))
        return true;
    // For "*.*" on "README", the full pattern needs a dot and fails, then the pattern cut to "*"
    // matches.
    if (pattern.endsWith(u".*"))
        return MatchesFolded(foldedName, foldedPattern.first(foldedPattern.size() - 2));
    return false;
}

} // namespace kelvara
