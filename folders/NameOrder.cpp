/*
 * Sorts names case-insensitively by code point and breaks ties by exact code point. Each name's
 * keys are computed once before sorting rather than on every comparison.
 */
#include "folders/NameOrder.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kelvara {

namespace {

struct SortKey {
    QList<uint> folded;
    QList<uint> exact;
    QString name;
};

bool KeyComesBefore(const SortKey& a, const SortKey& b) {
    // Folded keys decide first: "A" and "b" fold to "a" and "b", so "A" comes first. "a" and "A"
    // fold alike, and their exact code points, 65 before 97, put "A" first.
    if (a.folded != b.folded)
        return std::lexicographical_compare(a.folded.begin(), a.folded.end(), b.folded.begin(),
                                            b.folded.end());
    return std::lexicographical_compare(a.exact.begin(), a.exact.end(), b.exact.begin(),
                                        b.exact.end());
}

SortKey MakeKey(QString name) {
    return {name.toCaseFolded().toUcs4(), name.toUcs4(), std::move(name)};
}

} // namespace

bool ComesBeforeInListing(const QString& a, const QString& b) {
    return KeyComesBefore(MakeKey(a), MakeKey(b));
}

void SortNamesForListing(QStringList& names) {
    std::vector<SortKey> keys;
    keys.reserve(names.size());
    // Names are moved into the keys and back, so the list is rebuilt in sorted order without
    // copying the strings.
    for (QString& name : names)
        keys.push_back(MakeKey(std::move(name)));
    std::sort(keys.begin(), keys.end(), KeyComesBefore);
    names.clear();
    for (SortKey& key : keys)
        names.append(std::move(key.name));
}

} // namespace kelvara
