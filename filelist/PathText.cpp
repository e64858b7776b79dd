/*
 * Collapses doubled separators in a built path, and treats a leading run of separators on its own.
 */
#include "filelist/PathText.h"

namespace kelvara {

namespace {

QString CollapseSeparatorPairs(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'/' && i + 1 < text.size() && text[i + 1] == u'/') {
            result += u'/';
            ++i; // the pair is consumed; a third separator starts a new pair
        } else {
            result += text[i];
        }
    }
    return result;
}

} // namespace

QString NormalizePath(const QString& path) {
    if (!path.startsWith(u'/'))
        return CollapseSeparatorPairs(path);
    // firstOther skips the whole leading run, so "///a//b" becomes "/" + "a/b".
    qsizetype firstOther = 1;
    while (firstOther < path.size() && path[firstOther] == u'/')
        ++firstOther;
    return u'/' + CollapseSeparatorPairs(path.mid(firstOther));
}

} // namespace kelvara
