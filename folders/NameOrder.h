#pragma once

#include <QStringList>

namespace kelvara {

// Puts names in the order a file manager shows them: by code point without
// regard to letter case, and names that differ only in case by exact code
// point order, so the order never depends on what the directory delivered.
void SortNamesForListing(QStringList& names);

// True when a comes before b in that order.
bool ComesBeforeInListing(const QString& a, const QString& b);

} // namespace kelvara
