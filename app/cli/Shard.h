#pragma once

#include <QString>

#include <optional>

namespace kelvara {

// One slice of a list for spreading a batch over several machines: shard K
// of N takes the list positions i (counted from 0) with i mod N = K - 1, so
// the N shards are disjoint and together hold every position once.
struct Shard {
    int index = 1; // K, from 1
    int count = 1; // N

    bool holds(qint64 position) const { return position % count == index - 1; }
};

// "K/N" with whole numbers 1 <= K <= N; nothing for anything else.
std::optional<Shard> ShardFromText(const QString& text);

} // namespace kelvara
