#pragma once
// Open addressing over positions of a list of keys, as the selection index and the view's
// map of selectable objects keep them: (hash, position + 1), 0 for an empty slot, a size
// that is a power of two, linear probing from a home slot that is the hash's top bits.
// Large tables are filled on the workers.
#include "canvas/canvas_types.h"
#include "canvas/workers.h"
#include "surface/parallel_tasks.h"

#include <algorithm>
#include <cstdint>
#include <variant>
#include <utility>
#include <vector>

namespace hash_slots {

// The bits of Qt's key hash spread over the word (its low bits alone cluster).
inline std::uint32_t spread(uint h)
{
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(h) * 0x9E3779B97F4A7C15ULL) >> 32);
}
inline std::uint32_t spread(const SceneObjectKey& key) { return spread(qHash(key)); }

// qHash(key) of keys read one after another in a pass, each text's hash remembered by the
// text's address for the texts that follow: keys made from one literal share its text
// (kinds, label parts), and a point's keys its name. The keys must stay alive and
// unchanged while one hasher reads them (an address then holds one text).
class KeyHasher {
public:
    uint operator()(const SceneObjectKey& key)
    {
        uint h = text(key.kind);
        for (const SceneObjectKey::Item& item : key.items) {
            const qint64* number = std::get_if<qint64>(&item);
            h = h * 31u + (number ? ::qHash(*number, 0u) : text(std::get<QString>(item)));
        }
        return h;
    }

private:
    static constexpr std::size_t kSlots = 8;
    const QChar* at_[kSlots] = {};
    int size_[kSlots] = {};
    uint hash_[kSlots] = {};

    uint text(const QString& s)
    {
        const QChar* p = s.constData();
        const std::size_t slot = (reinterpret_cast<std::uintptr_t>(p) >> 4) % kSlots;
        if (at_[slot] != p || size_[slot] != s.size()) {
            at_[slot] = p;
            size_[slot] = s.size();
            hash_[slot] = ::qHash(s, 0u);
        }
        return hash_[slot];
    }
};

using Slots = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Emptied for n entries in place: a table's memory is kept from one selection to the
// next (fresh pages cost more than clearing old ones).
inline void empty_slots(Slots& table, std::size_t n)
{
    std::size_t cap = 16;
    while (cap < 2 * n)
        cap *= 2;
    if (cap > table.capacity() && cap > (std::size_t(1) << 16)) {
        // Tens of MB of fresh pages: first touched on several threads.
        Slots().swap(table);
        reserve_touched(table, cap, unsigned(canvas_worker_count()));
    }
    table.assign(cap, {0u, 0u});
}

// An entry's home slot is the top bits of its hash, so that entries sorted by hash prefix
// fill the table from front to back.
inline std::size_t home_of(std::uint32_t h, std::size_t cap)
{
    return std::size_t((std::uint64_t(h) * cap) >> 32);
}

// Places position i under hash h unless an equal entry is there already; true when placed.
template <typename Same>
bool place(Slots& table, std::uint32_t h, std::uint32_t i, const Same& same)
{
    const std::size_t mask = table.size() - 1;
    std::size_t at = home_of(h, table.size());
    for (; table[at].second != 0; at = (at + 1) & mask)
        if (table[at].first == h && same(table[at].second - 1))
            return false;
    table[at] = {h, i + 1};
    return true;
}

template <typename Same>
bool find(const Slots& table, std::uint32_t h, const Same& same)
{
    if (table.empty())
        return false;
    const std::size_t mask = table.size() - 1;
    for (std::size_t at = home_of(h, table.size()); table[at].second != 0; at = (at + 1) & mask)
        if (table[at].first == h && same(table[at].second - 1))
            return true;
    return false;
}

// Places the entries marked in `take` (all when empty) on the workers. The entries are
// first sorted by their hash's top bits into buckets, each in list order (a stable
// counting sort, its runs on the workers): a bucket's homes are one short stretch of the
// table, so placing them touches the table from front to back, not at 10^6 random spots.
// Each worker then places the buckets of its own stretch of the table, in list order
// within a bucket, so the first of equal entries (equal entries share a hash) is the one
// kept; an entry whose probe runs past its stretch is placed after the workers, in list
// order. Returns the count placed.
template <typename Same>
std::size_t place_in_stretches(Slots& table, const std::vector<std::uint32_t>& hashes, const std::vector<char>& take,
                               const Same& same)
{
    const std::size_t n = hashes.size(), cap = table.size();
    const auto taken = [&](std::size_t i) { return take.empty() || take[i]; };
    if (n < 4096) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (taken(i))
                count += place(table, hashes[i], std::uint32_t(i), [&](std::uint32_t j) { return same(j, std::uint32_t(i)); });
        return count;
    }
    const std::size_t workers = std::size_t(canvas_worker_count());
    constexpr unsigned kBucketBits = 10;
    constexpr std::size_t kBuckets = std::size_t(1) << kBucketBits;
    const auto bucket_of = [](std::uint32_t h) { return std::size_t(h >> (32 - kBucketBits)); };
    const auto run_begin = [&](std::size_t t) { return n * t / workers; };
    // Per run of the list, its count in each bucket, then where its entries of each
    // bucket go: bucket by bucket, run by run.
    std::vector<std::size_t> at(workers * kBuckets, 0);
    run_on_workers(int(workers), [&](int t) {
        std::size_t* counts = at.data() + std::size_t(t) * kBuckets;
        for (std::size_t i = run_begin(std::size_t(t)); i < run_begin(std::size_t(t) + 1); ++i)
            if (taken(i))
                ++counts[bucket_of(hashes[i])];
    });
    std::vector<std::size_t> bucket_begin(kBuckets + 1, 0);
    std::size_t sum = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        bucket_begin[b] = sum;
        for (std::size_t t = 0; t < workers; ++t) {
            const std::size_t c = at[t * kBuckets + b];
            at[t * kBuckets + b] = sum;
            sum += c;
        }
    }
    bucket_begin[kBuckets] = sum;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sorted(sum);  // (hash, position)
    run_on_workers(int(workers), [&](int t) {
        std::size_t* next = at.data() + std::size_t(t) * kBuckets;
        for (std::size_t i = run_begin(std::size_t(t)); i < run_begin(std::size_t(t) + 1); ++i)
            if (taken(i))
                sorted[next[bucket_of(hashes[i])]++] = {hashes[i], std::uint32_t(i)};
    });
    std::vector<std::vector<std::uint32_t>> spilled(workers);
    std::vector<std::size_t> placed(workers, 0);
    run_on_workers(int(workers), [&](int t) {
        const std::size_t b0 = kBuckets * std::size_t(t) / workers, b1 = kBuckets * std::size_t(t + 1) / workers;
        // The end of the slots whose homes are in these buckets (a home is the hash's top
        // bits).
        const std::size_t hi = b1 == kBuckets ? cap : home_of(std::uint32_t(b1 << (32 - kBucketBits)), cap);
        // Counted here, not in `placed`: its words share one cache line between the workers.
        std::size_t mine = 0;
        constexpr std::size_t ahead = 16;
        const std::size_t k1 = bucket_begin[b1];
        for (std::size_t k = bucket_begin[b0]; k < k1; ++k) {
            if (k + ahead < k1)
                __builtin_prefetch(&table[home_of(sorted[k + ahead].first, cap)]);
            const auto [h, i] = sorted[k];
            std::size_t slot = home_of(h, cap);
            for (; slot < hi && table[slot].second != 0; ++slot)
                if (table[slot].first == h && same(table[slot].second - 1, i))
                    break;
            if (slot == hi)
                spilled[std::size_t(t)].push_back(i);
            else if (table[slot].second == 0) {
                table[slot] = {h, i + 1};
                ++mine;
            }
        }
        placed[std::size_t(t)] = mine;
    });
    std::vector<std::uint32_t> rest;
    for (const auto& list : spilled)
        rest.insert(rest.end(), list.begin(), list.end());
    std::sort(rest.begin(), rest.end());
    std::size_t count = 0;
    for (const std::size_t p : placed)
        count += p;
    for (const std::uint32_t i : rest)
        count += place(table, hashes[i], i, [&](std::uint32_t j) { return same(j, i); });
    return count;
}

} // namespace hash_slots
