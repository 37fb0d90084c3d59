#pragma once
// The TIN edge list kept up to date through local TIN edits: a delete or a structural
// line changes a few triangles of millions, and the list is patched to exactly what a
// build from scratch gives (the same edges in the same order) instead of being built
// again. The base holds what the list was built from, and an index of its keys, so that a
// patch reads only the triangles and entries of the edit.
#include "canvas/block_list.h"
#include "canvas/paint_layers.h"
#include "canvas/tin_corner_places.h"
#include "canvas/tin_edge_list.h"
#include "canvas/tin_key_index.h"
#include "surface/parallel_tasks.h"

#include <QRectF>

#include <algorithm>
#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

// Per triangle of the list the edges were made of: its corner objects (a missing one null;
// only compared, never read: a removed triangle's points may be gone), its label (rising
// with the list position, kept through edits, so that a slot's code names it wherever the
// triangle moves) and, per edge slot, the code of the next slot holding the same key: the
// holders of a key form a cycle, which is the TIN's adjacency across that edge.
struct TinTriRecord {
    std::array<const Point*, 3> corners{};
    std::uint64_t label = 0;
    std::array<std::uint64_t, 3> next{};
};

// The code of edge slot k of the triangle with `label`; 0 is no slot.
inline std::uint64_t tin_slot_code(std::uint64_t label, int k) { return label << 2 | static_cast<std::uint64_t>(k); }
inline std::uint64_t tin_code_label(std::uint64_t code) { return code >> 2; }
inline int tin_code_edge(std::uint64_t code) { return static_cast<int>(code & 3); }
// The labels of a build: far apart, so that triangles put back between two (an undo) find
// room for many edits before the list is built again.
constexpr std::uint64_t kTinLabelStep = std::uint64_t(1) << 32;

// The part of a base still to be made from what the list's build kept (the triangles' own
// records and rounded corners), so that it needs neither the triangles nor their points.
struct TinEdgeBaseWork;

// What a patch changes in a base: the triangles' records out and in, the new links of the
// kept holders of the keys it touched, and the key index's owners of those keys. A patch
// made while the base is still being made owes it this; finish() pays it.
struct TinBaseDelta {
    std::vector<std::size_t> removed; // record positions before, ascending
    std::vector<std::size_t> added;   // record positions after, ascending
    std::vector<TinTriRecord> added_records;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> links; // slot code -> next
    struct KeyOwner {
        std::uint64_t hash, from, to; // from 0: a new key; to 0: gone
    };
    std::vector<KeyOwner> keys;
};

struct TinEdgeBase {
    BlockList<TinTriRecord> tris;
    // Every key of the list to the code of its entry's slot.
    TinKeyIndex keys;
    bool valid = false;
    // A base whose records and key index are still to be made (build_tin_edge_list with
    // `later`): start() makes them on a thread of their own, finish() waits for them (or
    // makes them) and takes them in. tris and keys are read only after finish().
    std::shared_ptr<TinEdgeBaseWork> work;
    std::future<void> making;
    // Patches of the list made before the base was: applied in order once it is.
    std::vector<TinBaseDelta> owed;
    void start();
    void finish();
    void clear()
    {
        wait_for_background(making);
        making = {};
        work.reset();
        owed.clear();
        tris = {};
        keys.clear();
        valid = false;
    }
    TinEdgeBase() = default;
    TinEdgeBase(const TinEdgeBase&) = delete;
    TinEdgeBase& operator=(const TinEdgeBase&) = delete;
    ~TinEdgeBase()
    {
        wait_for_background(making);
    }
};

// The edge list of build_tin_edges, and its base when one is asked for. With `later` the
// list is made without waiting for the base (the first frame after an Open needs only the
// list): the base is valid at once and made by start() or finish(). With `places` that
// fit, the edges are named by them, and a later base is made from what the build took of
// the points (it reads neither the triangles nor the points again).
TinEdgeList build_tin_edge_list(const std::vector<TinTriangle>& triangles, TinEdgeBase* base, bool later = false,
                                const TinCornerPlaces* places = nullptr);

// Brings `edges` and `base` from the triangles they were made of to `triangles`, as a
// build from scratch would give them, when the two lists differ by a local edit (some
// triangles taken out, some put in; the rest in the same order with the same corner
// objects, whose positions did not move). `damage` receives the plane boxes of the
// edges that went or came. False, with nothing changed, for anything larger. `edit`, when
// given, is the edit that led from the base's list to `triangles` (the journal's record):
// the lists are then not compared, only the ends of its unchanged stretches checked.
// With the edit's surroundings (canvas/tin_edit_journal.h) a list whose base is still being
// made is patched from them without waiting for it, when the edit appended what it put in.
struct ListEdit;
using TinListEdit = ListEdit;
struct TinEditSurroundings;
bool patch_tin_edges(TinEdgeList& edges, TinEdgeBase& base, const std::vector<TinTriangle>& triangles,
                     std::vector<QRectF>* damage, const TinListEdit* edit = nullptr,
                     const TinEditSurroundings* surroundings = nullptr);

// The label a build gives the triangle at list position i.
inline std::uint64_t tin_built_label(std::size_t i) { return static_cast<std::uint64_t>(i + 1) * kTinLabelStep; }

// Brings a base up to date with one patch's changes.
void apply_tin_base_delta(TinEdgeBase& base, const TinBaseDelta& delta);

// Two lists told apart by pointer identity: old positions taken out and new positions
// put in (both ascending), the rest matched in order.
struct ListAlignment {
    std::vector<std::size_t> removed;
    std::vector<std::size_t> added;
};
// Where old item i and new item j part: the nearest re-match within a window of 48 on
// either side takes the skipped items as removed or added, else both are replaced.
template <typename Eq>
void step_past_divergence(std::size_t& i, std::size_t& j, std::size_t old_n, std::size_t new_n, const Eq& eq,
                          ListAlignment& out)
{
    constexpr std::size_t kWindow = 48;
    for (std::size_t d = 1; d <= kWindow; ++d) {
        if (i + d < old_n && eq(i + d, j)) {
            for (std::size_t x = i; x < i + d; ++x)
                out.removed.push_back(x);
            i += d;
            return;
        }
        if (j + d < new_n && eq(i, j + d)) {
            for (std::size_t y = j; y < j + d; ++y)
                out.added.push_back(y);
            j += d;
            return;
        }
    }
    out.removed.push_back(i++);
    out.added.push_back(j++);
}

// Past the end of either list: the rest of the other is removed or added. False when more
// than `limit` items differ in all.
inline bool take_rest(std::size_t i, std::size_t j, std::size_t old_n, std::size_t new_n, std::size_t limit,
                      ListAlignment& out)
{
    for (; i < old_n; ++i)
        out.removed.push_back(i);
    for (; j < new_n; ++j)
        out.added.push_back(j);
    return out.removed.size() + out.added.size() <= limit;
}

// eq(i, j): old item i is new item j. False when more than `limit` items differ.
template <typename Eq>
bool align_lists(std::size_t old_n, std::size_t new_n, const Eq& eq, std::size_t limit, ListAlignment& out)
{
    out.removed.clear();
    out.added.clear();
    std::size_t i = 0, j = 0;
    while (i < old_n && j < new_n) {
        if (eq(i, j)) {
            ++i;
            ++j;
            continue;
        }
        step_past_divergence(i, j, old_n, new_n, eq, out);
        if (out.removed.size() + out.added.size() > limit)
            return false;
    }
    return take_rest(i, j, old_n, new_n, limit, out);
}

// Walks the matched old positions in ascending order and gives their new positions.
class AlignedPositions {
public:
    explicit AlignedPositions(const ListAlignment& a) : a_(a) {}
    // For ascending old positions that were not removed.
    std::size_t new_of(std::size_t old)
    {
        while (r_ < a_.removed.size() && a_.removed[r_] < old)
            ++r_;
        std::size_t n = old - r_ + k_;
        while (k_ < a_.added.size() && a_.added[k_] <= n) {
            ++k_;
            ++n;
        }
        return n;
    }

private:
    const ListAlignment& a_;
    std::size_t r_ = 0, k_ = 0;
};

// Takes out the items at `removed` (ascending item positions, `stride` elements each),
// closing up in place.
template <typename T>
void remove_in_place(std::vector<T>& v, const std::vector<std::size_t>& removed, std::size_t stride)
{
    std::size_t w = 0, r = 0;
    for (std::size_t x : removed) {
        const std::size_t begin = x * stride;
        if (w != r)
            std::move(v.begin() + static_cast<std::ptrdiff_t>(r), v.begin() + static_cast<std::ptrdiff_t>(begin),
                      v.begin() + static_cast<std::ptrdiff_t>(w));
        w += begin - r;
        r = begin + stride;
    }
    if (w != r)
        std::move(v.begin() + static_cast<std::ptrdiff_t>(r), v.end(), v.begin() + static_cast<std::ptrdiff_t>(w));
    v.resize(w + (v.size() - r));
}

// Puts in items at the final positions `at` (ascending), fill(k, first element) writing
// the k-th; the items between keep their order. One move of the tail, from the back.
template <typename T, typename Fill>
void insert_in_place(std::vector<T>& v, const std::vector<std::size_t>& at, std::size_t stride, const Fill& fill)
{
    if (at.empty())
        return;
    std::size_t src = v.size();
    v.resize(v.size() + at.size() * stride);
    std::size_t dst = v.size();
    for (std::size_t k = at.size(); k-- > 0;) {
        const std::size_t pos = at[k] * stride;
        const std::size_t run = dst - (pos + stride);
        std::move_backward(v.begin() + static_cast<std::ptrdiff_t>(src - run),
                           v.begin() + static_cast<std::ptrdiff_t>(src), v.begin() + static_cast<std::ptrdiff_t>(dst));
        src -= run;
        dst = pos;
        fill(k, &v[pos]);
    }
}
