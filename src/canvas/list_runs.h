#pragma once
// Two lists told apart by identity (align_lists' decisions, item for item), but fast where
// they agree: a small edit of a list of millions leaves long stretches that agree, and
// those are measured by scans shared out to the workers; only the places where the lists
// part are resolved one item at a time. The stretches come back as runs, so that a caller
// moves whole blocks instead of walking the list again.
#include "canvas/list_edit_journal.h"
#include "canvas/tin_edge_patch.h"
#include "canvas/workers.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// Below this many items a pass is walked on the calling thread: starting the workers costs
// more than the walk (the more so on a loaded machine).
constexpr std::size_t kWorkersFrom = std::size_t(1) << 19;

// The parts' items one after another (the only part moved, not copied).
template <typename T>
std::vector<T> joined_parts(std::vector<std::vector<T>>& found)
{
    if (found.size() == 1)
        return std::move(found.front());
    std::vector<T> all;
    for (const auto& f : found)
        all.insert(all.end(), f.begin(), f.end());
    return all;
}

// The items that pick(i, out) appends for i in [0, n), in index order: the range is cut
// into equal parts walked on the workers (on the calling thread below kWorkersFrom).
template <typename T, typename Pick>
std::vector<T> gather_on_workers(std::size_t n, const Pick& pick)
{
    const int parts = n < kWorkersFrom ? 1 : canvas_worker_count();
    std::vector<std::vector<T>> found(static_cast<std::size_t>(parts));
    run_on_workers(parts, [&](int p) {
        const std::size_t b = n * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
        const std::size_t e = n * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(parts);
        // Filled apart and moved in: the parts' vectors lie side by side, and an append
        // beside another worker's would bounce their cache line between the cores.
        std::vector<T> out;
        for (std::size_t i = b; i < e; ++i)
            pick(i, out);
        found[static_cast<std::size_t>(p)] = std::move(out);
    });
    return joined_parts(found);
}

// Old items [old_begin, old_begin + len) are new items [new_begin, new_begin + len).
struct MatchedRun {
    std::size_t old_begin = 0, new_begin = 0, len = 0;
};

// How many items from old i and new j on agree, of at most `len`. The first 2^16 are
// compared here; beyond them blocks from 2^20 on, growing fourfold, are split among the
// workers, so the work stays within about twice the length found. eq must be safe to
// call from workers.
template <typename Eq>
std::size_t agreeing_length(std::size_t i, std::size_t j, std::size_t len, const Eq& eq)
{
    constexpr std::size_t kSerial = std::size_t(1) << 16;
    const std::size_t first = std::min(len, kSerial);
    for (std::size_t k = 0; k < first; ++k)
        if (!eq(i + k, j + k))
            return k;
    const auto parts = static_cast<std::size_t>(canvas_worker_count());
    std::size_t k = first, block = std::size_t(1) << 20;
    while (k < len) {
        const std::size_t span = std::min(block, len - k);
        std::vector<std::size_t> hit(parts, span);
        run_on_workers(static_cast<int>(parts), [&](int p) {
            const std::size_t b = span * static_cast<std::size_t>(p) / parts;
            const std::size_t e = span * static_cast<std::size_t>(p + 1) / parts;
            for (std::size_t t = b; t < e; ++t)
                if (!eq(i + k + t, j + k + t)) {
                    hit[static_cast<std::size_t>(p)] = t;
                    return;
                }
        });
        const std::size_t h = *std::min_element(hit.begin(), hit.end());
        if (h < span)
            return k + h;
        k += span;
        block *= 4;
    }
    return len;
}

// align_lists with the agreeing runs; the same removed and added items.
template <typename Eq>
bool align_runs(std::size_t old_n, std::size_t new_n, const Eq& eq, std::size_t limit, ListAlignment& out,
                std::vector<MatchedRun>& runs)
{
    out.removed.clear();
    out.added.clear();
    runs.clear();
    std::size_t i = 0, j = 0;
    while (i < old_n && j < new_n) {
        const std::size_t k = agreeing_length(i, j, std::min(old_n - i, new_n - j), eq);
        if (k > 0) {
            runs.push_back({i, j, k});
            i += k;
            j += k;
            continue;
        }
        step_past_divergence(i, j, old_n, new_n, eq, out);
        if (out.removed.size() + out.added.size() > limit)
            return false;
    }
    return take_rest(i, j, old_n, new_n, limit, out);
}

// The alignment an edit describes, with its unchanged stretches; false when it does not
// fit the two lists (its positions out of order or of range, or a stretch whose ends
// differ).
template <typename Eq>
bool alignment_of_edit(const ListEdit& edit, std::size_t on, std::size_t nn, const Eq& eq, std::size_t limit,
                       ListAlignment& al, std::vector<MatchedRun>& runs)
{
    const auto ascending_below = [](const std::vector<std::size_t>& v, std::size_t n) {
        for (std::size_t k = 0; k < v.size(); ++k)
            if (v[k] >= n || (k > 0 && v[k] <= v[k - 1]))
                return false;
        return true;
    };
    if (edit.before.second != on || edit.after.second != nn || on + edit.added.size() != nn + edit.removed.size() ||
        edit.removed.size() + edit.added.size() > limit || !ascending_below(edit.removed, on) ||
        !ascending_below(edit.added, nn))
        return false;
    al.removed = edit.removed;
    al.added = edit.added;
    runs.clear();
    std::size_t i = 0, j = 0, r = 0, a = 0;
    while (i < on && j < nn) {
        if (r < al.removed.size() && al.removed[r] == i) {
            ++i, ++r;
            continue;
        }
        if (a < al.added.size() && al.added[a] == j) {
            ++j, ++a;
            continue;
        }
        const std::size_t len = std::min(r < al.removed.size() ? al.removed[r] - i : on - i,
                                         a < al.added.size() ? al.added[a] - j : nn - j);
        if (!eq(i, j) || !eq(i + len - 1, j + len - 1))
            return false;
        runs.push_back({i, j, len});
        i += len;
        j += len;
    }
    return r + (on - i) == al.removed.size() && a + (nn - j) == al.added.size();
}

// Positions through the runs: the new place of a kept old item.
class RunMap {
public:
    explicit RunMap(const std::vector<MatchedRun>& runs) : runs_(runs) {}
    // The run that holds kept old item i.
    std::size_t run_of_old(std::size_t i) const
    {
        const auto it = std::upper_bound(runs_.begin(), runs_.end(), i,
                                         [](std::size_t v, const MatchedRun& r) { return v < r.old_begin; });
        return static_cast<std::size_t>(it - runs_.begin()) - 1;
    }
    std::size_t new_of(std::size_t i) const
    {
        const MatchedRun& r = runs_[run_of_old(i)];
        return r.new_begin + (i - r.old_begin);
    }
    // The first old item whose new place is at or after new item j (old_n when none):
    // the kept old items before it are those placed before j.
    std::size_t old_bound(std::size_t j, std::size_t old_n) const
    {
        const auto it = std::upper_bound(runs_.begin(), runs_.end(), j,
                                         [](std::size_t v, const MatchedRun& r) { return v < r.new_begin; });
        if (it != runs_.begin()) {
            const MatchedRun& r = *(it - 1);
            if (j < r.new_begin + r.len)
                return r.old_begin + (j - r.new_begin);
        }
        return it == runs_.end() ? old_n : it->old_begin;
    }
    const std::vector<MatchedRun>& runs() const { return runs_; }

private:
    const std::vector<MatchedRun>& runs_;
};
