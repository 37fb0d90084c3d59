// The distinct TIN edges of the "tin_edges" cache. The identity of an edge is its two ends
// rounded to whole micrometres, the first occurrence in triangle order is kept with its
// unrounded ends. Large TINs are split by the hash of the key: each worker keeps its own
// table of a share of the edges and marks the first occurrences, and the kept edges are
// then gathered in triangle order, so the list is the one a single pass gives.
// (A triangle whose three edges belong to other workers is skipped without reading its
// points; with 8 workers about two thirds are.) The canvas keeps the list in blocks with
// a base to patch it from (tin_edge_patch.h).
#include "canvas/paint_layers.h"
#include "canvas/tin_edge_keys.h"
#include "canvas/tin_edge_patch.h"

#include "canvas/workers.h"
#include "surface/parallel_tasks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <future>
#include <thread>
#include <memory>
#include <unordered_set>

namespace {

using namespace tin_edge_keys;

void edge_keys(const MicroCorners& q, EdgeKey keys[3], std::uint64_t hashes[3])
{
    for (int i = 0; i < 3; ++i)
        edge_key(q, i, keys[i], hashes[i]);
}

// Open addressing over the keys; a slot holds the upper half of the key's hash beside an
// index into the kept keys, so that a probe reads a kept key only when that half matches
// (a table of 8-byte slots stays in cache where one of full keys did not).
class EdgeSet {
public:
    explicit EdgeSet(std::size_t expected)
    {
        std::size_t cap = 16;
        while (cap < expected * 2)
            cap <<= 1;
        table_.assign(cap, 0);
        mask_ = cap - 1;
        keys_.reserve(expected);
    }
    void prefetch(std::uint64_t h) const { __builtin_prefetch(&table_[home(h)]); }
    // True when the key was not there yet.
    bool insert(const EdgeKey& key, std::uint64_t h)
    {
        const std::uint64_t tag = h & 0xffffffff00000000ULL;
        std::size_t pos = home(h);
        for (;;) {
            const std::uint64_t slot = table_[pos];
            if (slot == 0) {
                keys_.push_back(key);
                table_[pos] = tag | keys_.size();
                return true;
            }
            if ((slot & 0xffffffff00000000ULL) == tag && keys_[(slot & 0xffffffffULL) - 1] == key)
                return false;
            pos = (pos + 1) & mask_;
        }
    }

private:
    std::size_t home(std::uint64_t h) const { return static_cast<std::size_t>(h ^ (h >> 32)) & mask_; }
    std::vector<std::uint64_t> table_;
    std::vector<EdgeKey> keys_;
    std::size_t mask_ = 0;
};

// The finaliser of splitmix64: every bit of x reaches the upper bits that the shares and
// tables are picked by.
std::uint64_t mix64(std::uint64_t x)
{
    std::uint64_t h = x + 0x9e3779b97f4a7c15ULL;
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ULL;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

// The same table for the workers' shares of a large TIN: beside the hash's upper 24 bits
// a slot holds the edge slot (3 i + k) of the key's first holder, and a probe whose bits
// match makes that holder's key again from its corners. No copy of the keys is kept:
// it was a third of a build's fresh memory, and the first touch of fresh memory cost
// more than the probes.
class FirstHolders {
public:
    FirstHolders(std::size_t expected, const MicroCorners* corners) : corners_(corners)
    {
        std::size_t cap = 16;
        while (cap < expected * 2)
            cap <<= 1;
        table_.assign(cap, 0);
        mask_ = cap - 1;
    }
    void prefetch(std::uint64_t h) const { __builtin_prefetch(&table_[home(h)]); }
    // True when edge slot e is the first holder of its key.
    bool insert(const EdgeKey& key, std::uint64_t h, std::size_t e)
    {
        const std::uint64_t tag = h & ~kSlotBits;
        std::size_t pos = home(h);
        for (;;) {
            const std::uint64_t slot = table_[pos];
            if (slot == 0) {
                table_[pos] = tag | (static_cast<std::uint64_t>(e) + 1);
                return true;
            }
            if ((slot & ~kSlotBits) == tag) {
                const std::size_t held = static_cast<std::size_t>(slot & kSlotBits) - 1;
                EdgeKey other;
                std::uint64_t other_hash = 0;
                edge_key(corners_[held / 3], static_cast<int>(held % 3), other, other_hash);
                if (other == key)
                    return false;
            }
            pos = (pos + 1) & mask_;
        }
    }
private:
    // An edge slot's number, 2^40 - 1 at most: 3 x 10^11 triangles, far beyond memory.
    static constexpr std::uint64_t kSlotBits = (std::uint64_t(1) << 40) - 1;
    std::size_t home(std::uint64_t h) const { return static_cast<std::size_t>(h ^ (h >> 32)) & mask_; }
    const MicroCorners* corners_;
    std::vector<std::uint64_t> table_;
    std::size_t mask_ = 0;
};

std::vector<TinEdge> build_serial(const std::vector<TinTriangle>& triangles)
{
    std::vector<TinEdge> out;
    out.reserve(triangles.size() * 3 / 2 + 16);
    EdgeSet set(triangles.size() * 3 / 2 + 16);
    EdgeKey keys[3];
    std::uint64_t hashes[3];
    for (std::size_t n = 0; n < triangles.size(); ++n) {
        const TinTriangle& t = triangles[n];
        if (!complete(t))
            continue;
        edge_keys(micro_corners(t), keys, hashes);
        for (int i = 0; i < 3; ++i)
            if (set.insert(keys[i], hashes[i]))
                out.push_back({end_of(t, i), end_of(t, (i + 1) % 3)});
    }
    return out;
}

std::uint64_t label_at(std::size_t i) { return tin_built_label(i); }
std::size_t position_of_label(std::uint64_t label) { return static_cast<std::size_t>(label / kTinLabelStep) - 1; }

// The chunks of the list the workers take in turn, cut at whole blocks so that each
// worker sizes and writes the base's blocks of its own chunk.
struct Chunks {
    std::size_t n = 0;
    int parts = 1;
    std::size_t cut(int p) const
    {
        if (p >= parts)
            return n;
        const std::size_t c = n * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
        return c - c % BlockList<TinTriRecord>::kBlock;
    }
    std::pair<std::size_t, std::size_t> operator()(int p) const { return {cut(p), cut(p + 1)}; }
};

// The first holder of every key, by the workers (the key's hash picks the worker that
// owns it). With a base, the triangles' records are written and each worker's table of
// first holders becomes its part of the base's key index, the holders of each key linked
// into a cycle through the records.
struct Split {
    std::vector<std::uint8_t> first;  // per slot 3 i + k, 1 for a key's first holder
    std::vector<std::size_t> offset;  // per chunk, the list position of its first kept edge
};

constexpr std::uint8_t kNoShare = 0xff;

// The scattered point objects are asked for this many triangles ahead of their reading:
// waiting for them was most of a pass over the list.
constexpr std::size_t kCornersAhead = 8;

// The workers that own the edges of a triangle with rounded corners q, among `parts`.
void share_of(const MicroCorners& q, int parts, std::uint8_t* out)
{
    EdgeKey keys[3];
    std::uint64_t hashes[3];
    edge_keys(q, keys, hashes);
    for (std::size_t k = 0; k < 3; ++k)
        out[k] = static_cast<std::uint8_t>(TinKeyIndex::part_of(hashes[k], static_cast<std::size_t>(parts)));
}

// share[3 i + k]: the worker that owns edge k of triangle i, or kNoShare for an
// incomplete triangle; keys are taken in parallel runs of the list. The corners are read
// from the scattered point objects once, here: the owners take them from `corners`.
void share_keys(const std::vector<TinTriangle>& triangles, const Chunks& chunk, std::vector<std::uint8_t>& share,
                MicroCorners* corners, BlockFill<TinTriRecord>* records)
{
    run_on_workers(chunk.parts, [&](int p) {
        const auto [b, e] = chunk(p);
        if (records) {
            records->size_blocks_from(b, e);
            for (std::size_t i = b; i < e; ++i) {
                const TinTriangle& t = triangles[i];
                TinTriRecord& r = (*records)[i];
                r.corners = {t.p[0].get(), t.p[1].get(), t.p[2].get()};
                r.label = label_at(i);
            }
        }
        for (std::size_t i = b; i < e; ++i) {
            if (i + kCornersAhead < e)
                prefetch_corners(triangles[i + kCornersAhead]);
            if (!complete(triangles[i]))
                continue;
            corners[i] = micro_corners(triangles[i]);
            share_of(corners[i], chunk.parts, &share[3 * i]);
        }
    });
}

// What a base made after the frame takes of the points while the frame has them: each
// point's object and, for the TIN's corners, its position (east, north; the frame's edges
// are read from it too); with the corners' places that is all a base is made of.
struct PlaceSnapshot {
    std::shared_ptr<const std::vector<TinCornerPlaces::Corners>> corners;
    std::unique_ptr<const Point*[]> objects;
    std::unique_ptr<std::array<double, 2>[]> coords;
};

// Whether every triangle's corners are the points at its places; `used` marks the places of
// the TIN's corners.
bool check_places(const std::vector<TinTriangle>& triangles, const Chunks& chunk, const TinCornerPlaces& places,
                  std::vector<std::uint8_t>& used)
{
    const TinCornerPlaces::Corners* c = places.corners->data();
    const std::vector<PointPtr>& points = *places.points;
    std::atomic<bool> fits{true};
    run_on_workers(chunk.parts, [&](int p) {
        const auto [b, e] = chunk(p);
        for (std::size_t i = b; i < e && fits.load(std::memory_order_relaxed); ++i) {
            if (i + kCornersAhead < e)
                for (std::uint32_t at : c[i + kCornersAhead])
                    if (at < points.size())
                        __builtin_prefetch(&points[at]);
            const TinTriangle& t = triangles[i];
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t at = c[i][k];
                if (at >= points.size() || !t.p[k] || points[at].get() != t.p[k].get()) {
                    fits.store(false, std::memory_order_relaxed);
                    return;
                }
                __atomic_store_n(&used[at], std::uint8_t(1), __ATOMIC_RELAXED);
            }
        }
    });
    return fits.load();
}

// Worker `part` of `parts` keeps the first holder of every edge whose lower place lies in
// its share of the point list, walking the triangles in order: per place, the upper places
// of its edges seen so far, in a row (a place with more upper neighbours than a row holds
// keeps the rest in a set). A row is one cache line where a key table's probe was two
// misses. The worker's own edges of a run of triangles are picked out first without a
// branch (three in four are another worker's), so that the rows they meet can be asked for
// some edges ahead.
void first_holders_by_rows(const TinCornerPlaces::Corners* c, std::size_t n, std::size_t m, int parts, int part,
                           std::vector<std::uint8_t>& first)
{
    const std::uint64_t begin = m * static_cast<std::uint64_t>(part) / static_cast<std::uint64_t>(parts);
    const std::uint64_t end = m * static_cast<std::uint64_t>(part + 1) / static_cast<std::uint64_t>(parts);
    const std::uint32_t span = static_cast<std::uint32_t>(end - begin);
    constexpr std::uint32_t kRow = 7;
    struct Row {
        std::uint32_t count = 0;
        std::array<std::uint32_t, kRow> upper;
    };
    std::vector<Row> rows(span);
    std::unordered_set<std::uint64_t> spilled;
    struct Own {
        std::uint32_t lo, hi;  // lo from the share's start
        std::size_t slot;
    };
    constexpr std::size_t kRun = 256, kAhead = 16;
    std::array<Own, 3 * kRun> own;
    for (std::size_t i0 = 0; i0 < n; i0 += kRun) {
        std::size_t count = 0;
        for (std::size_t i = i0; i < std::min(n, i0 + kRun); ++i)
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t a = c[i][k], b = c[i][(k + 1) % 3];
                const std::uint32_t lo = std::min(a, b) - static_cast<std::uint32_t>(begin);
                own[count] = {lo, std::max(a, b), 3 * i + k};
                count += lo < span;
            }
        for (std::size_t j = 0; j < count; ++j) {
            if (j + kAhead < count)
                __builtin_prefetch(&rows[own[j + kAhead].lo]);
            const Own& o = own[j];
            Row& r = rows[o.lo];
            bool seen = std::find(r.upper.begin(), r.upper.begin() + r.count, o.hi) != r.upper.begin() + r.count;
            if (!seen) {
                if (r.count < kRow)
                    r.upper[r.count++] = o.hi;
                else
                    seen = !spilled.insert(std::uint64_t(o.lo + begin) << 32 | o.hi).second;
            }
            if (!seen)
                first[o.slot] = 1;
        }
    }
}

// Whether no two of the TIN's corners (`used`) round to the same micrometres: places then
// name the edges as their rounded ends do. Takes the snapshot on the way. The corners are
// dealt into buckets by their hash, so that each bucket's table stays in a core's cache
// (one table per worker over the whole list waited on memory for most of its probes).
bool tin_corners_apart(const std::vector<PointPtr>& points, const std::vector<std::uint8_t>& used, int parts,
                       PlaceSnapshot& snap)
{
    const std::size_t m = points.size();
    snap.objects.reset(new const Point*[m]);
    snap.coords.reset(new std::array<double, 2>[m]);
    int bits = 0;
    while (bits < 12 && (m >> bits) > 8192)
        ++bits;
    const std::size_t buckets = std::size_t(1) << bits;
    const auto hash_at = [&snap](std::size_t j) {
        return mix64(static_cast<std::uint64_t>(micro(snap.coords[j][0])) * 0x9e3779b97f4a7c15ULL ^
                     static_cast<std::uint64_t>(micro(snap.coords[j][1])));
    };
    const auto bucket_of = [bits](std::uint64_t h) { return bits == 0 ? std::size_t(0) : static_cast<std::size_t>(h >> (64 - bits)); };
    // count[p * buckets + b]: worker p's corners in bucket b, then where they go.
    std::vector<std::size_t> count(static_cast<std::size_t>(parts) * buckets, 0);
    const Chunks chunk{m, parts};
    run_on_workers(parts, [&](int p) {
        const auto [b, e] = chunk(p);
        std::size_t* mine = &count[static_cast<std::size_t>(p) * buckets];
        for (std::size_t j = b; j < e; ++j) {
            snap.objects[j] = points[j].get();
            if (!used[j])
                continue;
            snap.coords[j] = {points[j]->east, points[j]->north};
            ++mine[bucket_of(hash_at(j))];
        }
    });
    // Each bucket's corners side by side, worker by worker.
    std::vector<std::size_t> bucket_start(buckets + 1, 0);
    std::size_t total = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        bucket_start[b] = total;
        for (int p = 0; p < parts; ++p) {
            std::size_t& c = count[static_cast<std::size_t>(p) * buckets + b];
            const std::size_t here = c;
            c = total;
            total += here;
        }
    }
    bucket_start[buckets] = total;
    // An entry is the hash's upper half beside the place + 1: a position is read back only
    // when the halves match.
    constexpr std::uint64_t kPlace = 0xffffffffULL;
    std::unique_ptr<std::uint64_t[]> entries(new std::uint64_t[std::max<std::size_t>(total, 1)]);
    run_on_workers(parts, [&](int p) {
        const auto [b, e] = chunk(p);
        std::size_t* at = &count[static_cast<std::size_t>(p) * buckets];
        for (std::size_t j = b; j < e; ++j)
            if (used[j]) {
                const std::uint64_t h = hash_at(j);
                entries[at[bucket_of(h)]++] = (h & ~kPlace) | (j + 1);
            }
    });
    const auto same = [&snap](std::size_t a, std::size_t b) {
        return micro(snap.coords[a][0]) == micro(snap.coords[b][0]) && micro(snap.coords[a][1]) == micro(snap.coords[b][1]);
    };
    std::atomic<bool> apart{true};
    std::atomic<std::size_t> next{0};
    run_on_workers(parts, [&](int) {
        std::vector<std::uint64_t> table;
        for (std::size_t b; apart.load(std::memory_order_relaxed) && (b = next.fetch_add(1)) < buckets;) {
            const std::size_t n = bucket_start[b + 1] - bucket_start[b];
            std::size_t cap = 16;
            while (cap < 2 * n)
                cap <<= 1;
            table.assign(cap, 0);
            for (std::size_t i = bucket_start[b]; i < bucket_start[b + 1]; ++i) {
                const std::uint64_t entry = entries[i];
                // The bucket took the hash's top bits; the table's home is from the bits below.
                for (std::size_t pos = static_cast<std::size_t>(entry >> 32) & (cap - 1);; pos = (pos + 1) & (cap - 1)) {
                    const std::uint64_t slot = table[pos];
                    if (slot == 0) {
                        table[pos] = entry;
                        break;
                    }
                    if ((slot & ~kPlace) == (entry & ~kPlace) && same((slot & kPlace) - 1, (entry & kPlace) - 1)) {
                        apart.store(false, std::memory_order_relaxed);
                        return;
                    }
                }
            }
        }
    });
    return apart.load();
}

// The edge slots a worker owns, in list order, each with its key and hash, made some
// slots ahead of the one taken so that its table slot is asked for early: the tables are
// far larger than the caches and a probe that waits for memory is most of a build.
class OwnSlots {
public:
    OwnSlots(std::size_t n, std::uint8_t mine, const std::vector<std::uint8_t>& share, const MicroCorners* corners)
        : end_(3 * n), mine_(mine), share_(share), corners_(corners)
    {
    }
    // Fills the look-ahead, prefetch(hash) called for each slot as it is made.
    template <typename Prefetch>
    void start(const Prefetch& prefetch)
    {
        while (count_ < kAhead && make_next(prefetch)) {
        }
    }
    // The next slot, false at the end; one more slot is made ahead.
    template <typename Prefetch>
    bool next(std::size_t& e, EdgeKey& key, std::uint64_t& hash, const Prefetch& prefetch)
    {
        if (count_ == 0)
            return false;
        const Ahead& a = ring_[head_];
        e = a.e;
        key = a.key;
        hash = a.hash;
        head_ = (head_ + 1) % kAhead;
        --count_;
        make_next(prefetch);
        return true;
    }

private:
    static constexpr std::size_t kAhead = 16;
    struct Ahead {
        std::size_t e;
        EdgeKey key;
        std::uint64_t hash;
    };
    template <typename Prefetch>
    bool make_next(const Prefetch& prefetch)
    {
        while (scan_ < end_ && share_[scan_] != mine_)
            ++scan_;
        if (scan_ == end_)
            return false;
        Ahead& a = ring_[(head_ + count_) % kAhead];
        a.e = scan_++;
        edge_key(corners_[a.e / 3], static_cast<int>(a.e % 3), a.key, a.hash);
        prefetch(a.hash);
        ++count_;
        return true;
    }
    const std::size_t end_;
    const std::uint8_t mine_;
    const std::vector<std::uint8_t>& share_;
    const MicroCorners* corners_;
    Ahead ring_[kAhead];
    std::size_t scan_ = 0, head_ = 0, count_ = 0;
};

// Worker `part` keeps the first occurrence of every key it owns, walking the list in order.
void first_holders_plain(std::size_t n, int parts, int part, const std::vector<std::uint8_t>& share,
                         const MicroCorners* corners, std::vector<std::uint8_t>& first)
{
    EdgeKey key;
    std::uint64_t hash;
    std::size_t e = 0;
    const std::size_t expected = n * 3 / 2 / static_cast<std::size_t>(parts) + 16;
    OwnSlots own(n, static_cast<std::uint8_t>(part), share, corners);
    FirstHolders set(expected, corners);
    const auto prefetch = [&set](std::uint64_t h) { set.prefetch(h); };
    own.start(prefetch);
    while (own.next(e, key, hash, prefetch))
        if (set.insert(key, hash, e))
            first[e] = 1;
}

// The same into the worker's part of the key index, linking each later holder into the
// cycle of its key's first one.
void first_holders_indexed(std::size_t n, int parts, int part, const std::vector<std::uint8_t>& share,
                           const MicroCorners* corners, std::uint8_t* first, TinKeyTable& table,
                           BlockFill<TinTriRecord>& records)
{
    EdgeKey key;
    std::uint64_t hash;
    std::size_t e = 0;
    table.reset(n * 3 / 2 / static_cast<std::size_t>(parts) + 16);
    auto next_of = [&](std::size_t e) -> std::uint64_t& { return records[e / 3].next[e % 3]; };
    const auto prefetch = [&table](std::uint64_t h) { table.prefetch(h); };
    OwnSlots own(n, static_cast<std::uint8_t>(part), share, corners);
    own.start(prefetch);
    while (own.next(e, key, hash, prefetch)) {
        const std::uint64_t code = tin_slot_code(label_at(e / 3), static_cast<int>(e % 3));
        const std::uint64_t holder = table.find(hash, [&](std::uint64_t c) {
            EdgeKey other;
            std::uint64_t h = 0;
            edge_key(corners[position_of_label(tin_code_label(c))], tin_code_edge(c), other, h);
            return other == key;
        });
        if (holder == 0) {
            table.insert(hash, code);
            if (first)
                first[e] = 1;
            next_of(e) = code;
            continue;
        }
        const std::size_t he = 3 * position_of_label(tin_code_label(holder)) + static_cast<std::size_t>(tin_code_edge(holder));
        next_of(e) = next_of(he);
        next_of(he) = code;
    }
}

} // namespace

// Runs part(0) .. part(parts - 1) on this thread and threads of its own, each giving way to
// the interface; the first failure is thrown again once all have ended.
void run_in_background(int parts, const std::function<void(int)>& part)
{
    std::vector<std::exception_ptr> failed(static_cast<std::size_t>(parts));
    const auto guarded = [&](int p) {
        try {
            yield_to_the_interface();
            part(p);
        } catch (...) {
            failed[static_cast<std::size_t>(p)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (int p = 1; p < parts; ++p) {
        try {
            threads.emplace_back(guarded, p);
        } catch (...) {
            guarded(p); // no thread to be had: run here
        }
    }
    guarded(0);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& f : failed)
        if (f)
            std::rethrow_exception(f);
}

// What a base is made of after its list: the slots' owners, the triangles' rounded corners
// and their records (corners and labels; the key links are made here), or, from a build
// by the corners' places, what it took of the points (the rest is made from it first).
struct TinEdgeBaseWork {
    std::size_t n = 0;
    int parts = 1;
    std::vector<std::uint8_t> share;
    std::unique_ptr<MicroCorners[]> corners;
    BlockFill<TinTriRecord> records;
    TinKeyIndex keys;
    std::unique_ptr<PlaceSnapshot> places;

    static void run(int parts, const std::function<void(int)>& part, bool background)
    {
        if (background)
            run_in_background(parts, part);
        else
            run_on_workers(parts, part);
    }
    // The records, rounded corners and owners of the slots, from the places.
    void take_places(bool background)
    {
        const TinCornerPlaces::Corners* c = places->corners->data();
        share.assign(3 * n, kNoShare);
        corners.reset(new MicroCorners[n]);
        records = BlockFill<TinTriRecord>(n);
        const Chunks chunk{n, parts};
        run(
            parts,
            [&](int p) {
                const auto [b, e] = chunk(p);
                records.size_blocks_from(b, e);
                for (std::size_t i = b; i < e; ++i) {
                    TinTriRecord& r = records[i];
                    for (std::size_t k = 0; k < 3; ++k) {
                        const std::array<double, 2>& at = places->coords[c[i][k]];
                        r.corners[k] = places->objects[c[i][k]];
                        corners[i][k] = {micro(at[0]), micro(at[1])};
                    }
                    r.label = label_at(i);
                    share_of(corners[i], parts, &share[3 * i]);
                }
            },
            background);
        places.reset();
    }

    // The key index and the links of every key's holders, in parts on the workers, or
    // in the background on threads of its own that give way to the interface (the frame's
    // workers stay free). `first` (optional) receives the first holders.
    void make(std::uint8_t* first, bool background = false)
    {
        if (places)
            take_places(background);
        keys.reset(static_cast<std::size_t>(parts));
        const auto part_of = [&](int part) {
            // Filled as the worker's own table and moved in at the end: the index keeps
            // its parts side by side, and a count written beside another worker's table
            // would bounce their cache line between the cores on every insert.
            TinKeyTable table;
            first_holders_indexed(n, parts, part, share, corners.get(), first, table, records);
            keys.part_at(static_cast<std::size_t>(part)) = std::move(table);
        };
        run(parts, part_of, background);
        share = {};
        corners.reset();
    }
    void take_into(TinEdgeBase& base)
    {
        base.tris = records.take();
        base.keys = std::move(keys);
    }
};

void TinEdgeBase::start()
{
    if (!work || making.valid())
        return;
    making = std::async(std::launch::async, [w = work] { w->make(nullptr, true); });
}

void TinEdgeBase::finish()
{
    if (!work)
        return;
    if (making.valid())
        making.get();
    else
        work->make(nullptr);
    making = {};
    work->take_into(*this);
    work.reset();
    for (const TinBaseDelta& d : owed)
        apply_tin_base_delta(*this, d);
    owed.clear();
}

namespace {

// Counts of the kept edges per chunk, so that each chunk fills its own span of the list.
void count_kept(const Chunks& chunk, Split& out)
{
    const int parts = chunk.parts;
    out.offset.assign(static_cast<std::size_t>(parts) + 1, 0);
    run_on_workers(parts, [&](int p) {
        const auto [b, e] = chunk(p);
        out.offset[static_cast<std::size_t>(p) + 1] = static_cast<std::size_t>(std::count(
            out.first.begin() + static_cast<std::ptrdiff_t>(3 * b), out.first.begin() + static_cast<std::ptrdiff_t>(3 * e), 1));
    });
    for (int p = 0; p < parts; ++p)
        out.offset[static_cast<std::size_t>(p) + 1] += out.offset[static_cast<std::size_t>(p)];
}

// With `later`, the base's records are written but its key links are left to `later`,
// which keeps what they are made of.
Split split_keys(const std::vector<TinTriangle>& triangles, const Chunks& chunk, TinEdgeBase* base,
                 BlockFill<TinTriRecord>* records, TinEdgeBaseWork* later = nullptr)
{
    const std::size_t n = triangles.size();
    const int parts = chunk.parts;
    std::vector<std::uint8_t> share(3 * n, kNoShare);
    std::unique_ptr<MicroCorners[]> corners(new MicroCorners[n]);
    share_keys(triangles, chunk, share, corners.get(), records);
    Split out;
    out.first.assign(3 * n, 0);
    if (base && !later) {
        TinEdgeBaseWork now;
        now.n = n;
        now.parts = parts;
        now.share = std::move(share);
        now.corners = std::move(corners);
        now.records = std::move(*records);
        now.make(out.first.data());
        *records = std::move(now.records);
        base->keys = std::move(now.keys);
    } else {
        run_on_workers(parts, [&](int part) {
            first_holders_plain(n, parts, part, share, corners.get(), out.first);
        });
        if (later) {
            later->n = n;
            later->parts = parts;
            later->share = std::move(share);
            later->corners = std::move(corners);
        }
    }
    count_kept(chunk, out);
    return out;
}

// With places that fit, the first holders by the places' keys; `keep` receives what the
// list's ends and a base are read from. False, with `out` to be thrown away, when they do
// not fit.
bool split_places(const std::vector<TinTriangle>& triangles, const Chunks& chunk, const TinCornerPlaces& places,
                  Split& out, std::unique_ptr<PlaceSnapshot>& keep)
{
    const std::size_t n = triangles.size();
    const int parts = chunk.parts;
    const std::size_t m = places.points->size();
    std::vector<std::uint8_t> used(m, 0);
    if (!check_places(triangles, chunk, places, used))
        return false;
    auto snap = std::make_unique<PlaceSnapshot>();
    if (!tin_corners_apart(*places.points, used, parts, *snap))
        return false;
    snap->corners = places.corners;
    out.first.assign(3 * n, 0);
    run_on_workers(parts, [&](int part) { first_holders_by_rows(places.corners->data(), n, m, parts, part, out.first); });
    count_kept(chunk, out);
    keep = std::move(snap);
    return true;
}

// The kept edges gathered in triangle order: put(p, at, i, k) writes list entry `at` as
// edge k of triangle i on worker p; prefetch(i) asks for what put reads of triangle i.
template <typename Put, typename Prefetch>
void gather(const Split& split, const Chunks& chunk, const Put& put, const Prefetch& prefetch)
{
    run_on_workers(chunk.parts, [&](int p) {
        const auto [b, e] = chunk(p);
        std::size_t at = split.offset[static_cast<std::size_t>(p)];
        for (std::size_t i = b; i < e; ++i) {
            if (i + kCornersAhead < e)
                prefetch(i + kCornersAhead);
            for (int k = 0; k < 3; ++k)
                if (split.first[3 * i + static_cast<std::size_t>(k)])
                    put(p, at++, i, k);
        }
    });
}

// The boxes of the list's blocks, taken in as the workers write the entries: each worker
// keeps the boxes of the blocks it writes, in order, and a block two workers share is
// joined in their order (as one walk over the block takes its edges).
class GatheredBoxes {
public:
    using Box = TinEdgeList::BlockBox;
    static constexpr std::size_t kBlock = BlockList<TinEdge>::kBlock;
    explicit GatheredBoxes(int parts) : parts_(static_cast<std::size_t>(parts)) {}
    void take(int p, std::size_t at, const TinEdge& e)
    {
        Part& w = parts_[static_cast<std::size_t>(p)];
        const std::size_t block = at / kBlock;
        if (w.boxes.empty() || w.boxes.back().first != block)
            w.boxes.emplace_back(block, Box::none());
        w.boxes.back().second.take(e);
    }
    std::vector<Box> joined(std::size_t edges) const
    {
        std::vector<Box> out((edges + kBlock - 1) / kBlock, Box::none());
        for (const Part& w : parts_)
            for (const auto& [block, box] : w.boxes)
                out[block].take(box);
        return out;
    }

private:
    struct alignas(64) Part {  // each worker's list on lines of its own
        std::vector<std::pair<std::size_t, Box>> boxes;
    };
    std::vector<Part> parts_;
};

int parts_for(std::size_t n) { return n < 50000 ? 1 : canvas_worker_count(); }

} // namespace

std::vector<TinEdge> build_tin_edges(const std::vector<TinTriangle>& triangles)
{
    const Chunks chunk{triangles.size(), parts_for(triangles.size())};
    if (chunk.parts == 1)
        return build_serial(triangles);
    const Split split = split_keys(triangles, chunk, nullptr, nullptr);
    std::vector<TinEdge> out(split.offset.back());
    gather(
        split, chunk,
        [&](int, std::size_t at, std::size_t i, int k) { out[at] = {end_of(triangles[i], k), end_of(triangles[i], (k + 1) % 3)}; },
        [&](std::size_t i) { prefetch_corners(triangles[i]); });
    return out;
}

namespace {

// The split by the places when they fit; `snap` receives what the list's ends and a base
// are read from.
bool split_by_places(const std::vector<TinTriangle>& triangles, const Chunks& chunk, const TinCornerPlaces* places,
                     Split& split, std::unique_ptr<PlaceSnapshot>& snap)
{
    if (!places || !places->corners || !places->points || chunk.parts == 1 ||
        places->corners->size() != triangles.size() || places->points->size() >= (std::size_t(1) << 32))
        return false;
    places->used = split_places(triangles, chunk, *places, split, snap);
    return places->used;
}

// The base from the places' snapshot, made now or left to be made.
void base_from_places(std::unique_ptr<PlaceSnapshot> snap, const Chunks& chunk, TinEdgeBase& base, bool later)
{
    auto work = std::make_shared<TinEdgeBaseWork>();
    work->n = chunk.n;
    work->parts = chunk.parts;
    work->places = std::move(snap);
    if (later) {
        base.work = std::move(work);
    } else {
        work->make(nullptr);
        work->take_into(base);
    }
    base.valid = true;
}

} // namespace

TinEdgeList build_tin_edge_list(const std::vector<TinTriangle>& triangles, TinEdgeBase* base, bool later,
                                const TinCornerPlaces* places)
{
    const Chunks chunk{triangles.size(), parts_for(triangles.size())};
    if (base)
        base->clear();
    Split split;
    std::unique_ptr<PlaceSnapshot> snap;
    if (!split_by_places(triangles, chunk, places, split, snap)) {
        std::shared_ptr<TinEdgeBaseWork> work = base && later ? std::make_shared<TinEdgeBaseWork>() : nullptr;
        BlockFill<TinTriRecord> records(base ? triangles.size() : 0);
        split = split_keys(triangles, chunk, base, base ? &records : nullptr, work.get());
        if (base) {
            if (work) {
                work->records = std::move(records);
                base->work = std::move(work);
            } else {
                base->tris = records.take();
            }
            base->valid = true;
        }
    }
    BlockFill<TinEdge> edges(split.offset.back());
    BlockFill<std::uint64_t> owners(edges.size());
    const Chunks even{edges.size(), chunk.parts};
    run_on_workers(chunk.parts, [&](int p) {
        const auto [b, e] = even(p);
        edges.size_blocks_from(b, e);
        owners.size_blocks_from(b, e);
    });
    GatheredBoxes boxes(chunk.parts);
    if (snap) {
        // The ends from the positions the check took, by the places: a compact list read
        // where the scattered point objects were.
        const TinCornerPlaces::Corners* c = snap->corners->data();
        const std::array<double, 2>* xy = snap->coords.get();
        gather(
            split, chunk,
            [&](int p, std::size_t at, std::size_t i, int k) {
                const std::array<double, 2>& a = xy[c[i][static_cast<std::size_t>(k)]];
                const std::array<double, 2>& b = xy[c[i][static_cast<std::size_t>((k + 1) % 3)]];
                owners[at] = tin_slot_code(label_at(i), k);
                edges[at] = {QPointF(a[0], a[1]), QPointF(b[0], b[1])};
                boxes.take(p, at, edges[at]);
            },
            [&](std::size_t i) {
                for (std::uint32_t at : c[i])
                    __builtin_prefetch(&xy[at]);
            });
        if (base)
            base_from_places(std::move(snap), chunk, *base, later);
    } else {
        gather(
            split, chunk,
            [&](int p, std::size_t at, std::size_t i, int k) {
                owners[at] = tin_slot_code(label_at(i), k);
                edges[at] = {end_of(triangles[i], k), end_of(triangles[i], (k + 1) % 3)};
                boxes.take(p, at, edges[at]);
            },
            [&](std::size_t i) { prefetch_corners(triangles[i]); });
    }
    TinEdgeList list(edges.take(), owners.take());
    list.keep_block_boxes(boxes.joined(list.size()));
    return list;
}
