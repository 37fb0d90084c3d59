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

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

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
    // True when the key was not there yet.
    bool insert(const EdgeKey& key, std::uint64_t h)
    {
        const std::uint64_t tag = h & 0xffffffff00000000ULL;
        std::size_t pos = static_cast<std::size_t>(h ^ (h >> 32)) & mask_;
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
    std::vector<std::uint64_t> table_;
    std::vector<EdgeKey> keys_;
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

std::uint64_t label_at(std::size_t i) { return static_cast<std::uint64_t>(i + 1) * kTinLabelStep; }
std::size_t position_of_label(std::uint64_t label) { return static_cast<std::size_t>(label / kTinLabelStep) - 1; }

struct Built {
    std::vector<TinEdge> edges;
    std::vector<std::uint64_t> owners;  // per edge, the code of its slot (list only)
    std::vector<std::uint64_t> next;    // per slot, the next holder of its key (base only)
};

// The list by the workers (the key's hash picks the worker that owns it); with a base,
// each worker's table of first holders becomes its part of the base's key index, and the
// holders of each key are linked into a cycle.
Built build_split(const std::vector<TinTriangle>& triangles, int parts, TinEdgeBase* base)
{
    const std::size_t n = triangles.size();
    auto chunk = [&](int p) { return std::make_pair(n * p / parts, n * (p + 1) / parts); };
    // share[3 i + k]: the worker that owns edge k of triangle i (by the key's hash), or
    // kNone for an incomplete triangle; keys are taken in parallel runs of the list.
    // The corners are read from the scattered point objects once, here: the owners below
    // take them from this array in list order.
    constexpr std::uint8_t kNone = 0xff;
    std::vector<std::uint8_t> share(3 * n, kNone);
    std::unique_ptr<MicroCorners[]> corners(new MicroCorners[n]);
    run_on_workers(parts, [&](int p) {
        const auto [b, e] = chunk(p);
        EdgeKey keys[3];
        std::uint64_t hashes[3];
        for (std::size_t i = b; i < e; ++i) {
            if (!complete(triangles[i]))
                continue;
            corners[i] = micro_corners(triangles[i]);
            edge_keys(corners[i], keys, hashes);
            for (int k = 0; k < 3; ++k)
                share[3 * i + static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>(TinKeyIndex::part_of(hashes[k], static_cast<std::size_t>(parts)));
        }
    });
    Built out;
    if (base) {
        out.next.assign(3 * n, 0);
        base->keys.reset(static_cast<std::size_t>(parts), n * 3 / 2 / static_cast<std::size_t>(parts) + 16);
    }
    // Each worker keeps the first occurrence of every key it owns, walking the list in
    // order; first[3 i + k] marks the kept ones.
    std::vector<std::uint8_t> first(3 * n, 0);
    run_on_workers(parts, [&](int part) {
        EdgeKey key;
        std::uint64_t hash;
        const auto mine = static_cast<std::uint8_t>(part);
        if (!base) {
            EdgeSet set(n * 3 / 2 / static_cast<std::size_t>(parts) + 16);
            for (std::size_t e = 0; e < 3 * n; ++e) {
                if (share[e] != mine)
                    continue;
                edge_key(corners[e / 3], static_cast<int>(e % 3), key, hash);
                if (set.insert(key, hash))
                    first[e] = 1;
            }
            return;
        }
        TinKeyTable& table = base->keys.part_at(static_cast<std::size_t>(part));
        for (std::size_t e = 0; e < 3 * n; ++e) {
            if (share[e] != mine)
                continue;
            edge_key(corners[e / 3], static_cast<int>(e % 3), key, hash);
            const std::uint64_t code = tin_slot_code(label_at(e / 3), static_cast<int>(e % 3));
            const std::uint64_t holder = table.find(hash, [&](std::uint64_t c) {
                EdgeKey other;
                std::uint64_t h = 0;
                edge_key(corners[position_of_label(tin_code_label(c))], tin_code_edge(c), other, h);
                return other == key;
            });
            if (holder == 0) {
                table.insert(hash, code);
                first[e] = 1;
                out.next[e] = code;
                continue;
            }
            const std::size_t he = 3 * position_of_label(tin_code_label(holder)) + static_cast<std::size_t>(tin_code_edge(holder));
            out.next[e] = out.next[he];
            out.next[he] = code;
        }
    });
    // Gathered in triangle order: counts per chunk, then each chunk fills its own span.
    std::vector<std::size_t> offset(static_cast<std::size_t>(parts) + 1, 0);
    run_on_workers(parts, [&](int p) {
        const auto [b, e] = chunk(p);
        offset[static_cast<std::size_t>(p) + 1] = static_cast<std::size_t>(
            std::count(first.begin() + static_cast<std::ptrdiff_t>(3 * b), first.begin() + static_cast<std::ptrdiff_t>(3 * e), 1));
    });
    for (int p = 0; p < parts; ++p)
        offset[static_cast<std::size_t>(p) + 1] += offset[static_cast<std::size_t>(p)];
    out.edges.resize(offset.back());
    out.owners.resize(out.edges.size());
    run_on_workers(parts, [&](int p) {
        const auto [b, e] = chunk(p);
        std::size_t at = offset[static_cast<std::size_t>(p)];
        for (std::size_t i = b; i < e; ++i)
            for (int k = 0; k < 3; ++k)
                if (first[3 * i + static_cast<std::size_t>(k)]) {
                    out.owners[at] = tin_slot_code(label_at(i), k);
                    out.edges[at++] = {end_of(triangles[i], k), end_of(triangles[i], (k + 1) % 3)};
                }
    });
    return out;
}

// A blocked list of n items, fill(i, item) writing item i; the blocks are shared out to
// the workers.
template <typename T, typename Fill>
BlockList<T> blocks_of(std::size_t n, int parts, const Fill& fill)
{
    return BlockList<T>::made(n, [&](std::size_t nb, const auto& block) {
        const int used = std::max(1, std::min<int>(parts, static_cast<int>(nb)));
        run_on_workers(used, [&](int p) {
            for (std::size_t b = static_cast<std::size_t>(p); b < nb; b += static_cast<std::size_t>(used)) {
                std::vector<T>& v = block(b);
                for (std::size_t t = 0; t < v.size(); ++t)
                    fill(b * BlockList<T>::kBlock + t, v[t]);
            }
        });
    });
}

} // namespace

std::vector<TinEdge> build_tin_edges(const std::vector<TinTriangle>& triangles)
{
    const std::size_t n = triangles.size();
    const int parts = n < 50000 ? 1 : canvas_worker_count();
    if (parts == 1)
        return build_serial(triangles);
    Built built = build_split(triangles, parts, nullptr);
    return std::move(built.edges);
}

TinEdgeList build_tin_edge_list(const std::vector<TinTriangle>& triangles, TinEdgeBase* base)
{
    const std::size_t n = triangles.size();
    const int parts = n < 50000 ? 1 : canvas_worker_count();
    if (base)
        base->clear();
    Built built = build_split(triangles, parts, base);
    if (base) {
        base->tris = blocks_of<TinTriRecord>(n, parts, [&](std::size_t i, TinTriRecord& r) {
            const TinTriangle& t = triangles[i];
            r.corners = {t.p[0].get(), t.p[1].get(), t.p[2].get()};
            r.label = label_at(i);
            for (std::size_t k = 0; k < 3; ++k)
                r.next[k] = built.next[3 * i + k];
        });
        base->valid = true;
    }
    TinEdgeList out(blocks_of<TinEdge>(built.edges.size(), parts, [&](std::size_t i, TinEdge& e) { e = built.edges[i]; }),
                    blocks_of<std::uint64_t>(built.owners.size(), parts, [&](std::size_t i, std::uint64_t& o) { o = built.owners[i]; }));
    return out;
}
