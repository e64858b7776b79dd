// The text functions every added path and typed pattern goes through, each
// checked against a plain restatement of its rule:
//   NormalizePath      - a leading run of '/' becomes one, every other run of
//                        k separators becomes ceil(k / 2);
//   MatchesNamePattern - a straightforward table match of '*' and '?' on the
//                        case-folded code points, plus the ".*" rule;
//   ScrambleText       - UnscrambleText gives the text back.
// The input is "<mode byte><first text>\n<second text>"; the mode says whether
// the texts are UTF-8 or raw UTF-16 (which may hold lone surrogates).

#include "app/Scrambler.h"
#include "filelist/PathText.h"
#include "folders/NamePattern.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Longer texts only slow the quadratic reference match down.
constexpr size_t kMaxInputBytes = 2048;

void Fail(const char* what, const QString& first, const QString& second = QString()) {
    std::fprintf(stderr, "fuzz_path_text: %s\n  first:  \"%s\"\n  second: \"%s\"\n", what,
                 qPrintable(first), qPrintable(second));
    std::abort();
}

QString TextFrom(const QByteArray& bytes, bool rawUtf16) {
    if (!rawUtf16)
        return QString::fromUtf8(bytes);
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

QString ReferenceNormalizePath(const QString& path) {
    QString result;
    qsizetype i = 0;
    while (i < path.size()) {
        if (path[i] != u'/') {
            result += path[i++];
            continue;
        }
        qsizetype run = 0;
        while (i < path.size() && path[i] == u'/') {
            ++run;
            ++i;
        }
        const bool leading = i - run == 0;
        result += QString(leading ? 1 : (run + 1) / 2, u'/');
    }
    return result;
}

bool ReferenceMatch(const QList<uint>& name, const QList<uint>& pattern) {
    // matches[p][n]: pattern[p..] matches name[n..].
    const size_t names = size_t(name.size());
    const size_t patterns = size_t(pattern.size());
    std::vector<std::vector<bool>> matches(patterns + 1, std::vector<bool>(names + 1, false));
    matches[patterns][names] = true;
    for (size_t p = patterns; p-- > 0;) {
        for (size_t n = names + 1; n-- > 0;) {
            if (pattern[p] == U'*')
                matches[p][n] = matches[p + 1][n] || (n < names && matches[p][n + 1]);
            else if (n < names && (pattern[p] == U'?' || pattern[p] == name[n]))
                matches[p][n] = matches[p + 1][n + 1];
        }
    }
    return matches[0][0];
}

bool ReferenceMatchesNamePattern(const QString& name, const QString& pattern) {
    const QList<uint> foldedName = name.toCaseFolded().toUcs4();
    const QList<uint> foldedPattern = pattern.toCaseFolded().toUcs4();
    if (ReferenceMatch(foldedName, foldedPattern))
        return true;
    return pattern.endsWith(u".*") &&
           ReferenceMatch(foldedName, foldedPattern.first(foldedPattern.size() - 2));
}

void CheckNormalizePath(const QString& path) {
    const QString normalized = kelvara::NormalizePath(path);
    if (normalized != ReferenceNormalizePath(path))
        Fail("NormalizePath differs from its rule", path, normalized);
    if (normalized.startsWith(QLatin1String("//")))
        Fail("NormalizePath left a double separator at the start", path, normalized);
}

void CheckNamePattern(const QString& name, const QString& pattern) {
    if (kelvara::MatchesNamePattern(name, pattern) != ReferenceMatchesNamePattern(name, pattern))
        Fail("MatchesNamePattern differs from the table match", name, pattern);
    if (!kelvara::MatchesNamePattern(name, name))
        Fail("a name does not match itself", name);
    if (!kelvara::MatchesNamePattern(name, QStringLiteral("*")))
        Fail("\"*\" does not match a name", name);
}

void CheckScrambler(const QString& text, const QString& key) {
    // A path never holds NUL, the one byte the scrambled form cannot carry;
    // lone surrogates have no UTF-8 form and come back as U+FFFD.
    if (text.contains(QChar(u'\0')))
        return;
    const QString scrambled = kelvara::ScrambleText(text, key);
    for (QChar character : scrambled) {
        if (character.unicode() < 1 || character.unicode() > 255)
            Fail("ScrambleText gave a character outside 1..255", text, key);
    }
    const QString expected = QString::fromUtf8(text.toUtf8());
    if (kelvara::UnscrambleText(scrambled, key) != expected)
        Fail("UnscrambleText does not give the text back", text, key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInputBytes)
        return 0;
    const bool rawUtf16 = (data[0] & 1) != 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype split = rest.indexOf('\n');
    const QByteArray firstBytes = split < 0 ? rest : rest.left(split);
    const QByteArray secondBytes = split < 0 ? QByteArray() : rest.mid(split + 1);
    const QString first = TextFrom(firstBytes, rawUtf16);
    const QString second = TextFrom(secondBytes, rawUtf16);

    CheckNormalizePath(first);
    CheckNamePattern(first, second);
    CheckScrambler(first, second);
    return 0;
}
