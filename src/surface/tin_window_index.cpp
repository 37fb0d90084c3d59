/*
 * Files TIN triangles in a uniform grid by centroid and answers rectangle queries in list order. A
 * build runs in two stages: read_centroids touches the points, then build_cells works from the
 * gathered values alone, so the second stage can run on a worker. The cells of a build are fixed
 * arrays; later edits mark entries dead or append new ones to a side map, and an undo flips those
 * marks back. A list address and a generation/size handle tie the index to one state of the list,
 * and a mismatch clears built_ so that ensure builds again. While a prepared index is pending,
 * edits and undos are queued in the shared slot and replayed when tin_window_index takes the index
 * up.
 */
#include "surface/tin_window_index.h"

#include "surface/background_index.h"
#include "surface/tin_locator.h"
#include "surface/parallel_tasks.h"
#include "surface/triangle_runs.h"

#include <algorithm>
#include <cmath>

namespace {

// Returns false for a null corner or a non-finite mean; e and n are then not to be used. Builds,
// edits and queries share this test, so they agree on which triangles count.
bool centroid(const TinWindowIndex::Corners& c, double& e, double& n)
{
    if (!c[0] || !c[1] || !c[2])
        return false;
    e = (c[0]->east + c[1]->east + c[2]->east) / 3.0;
    n = (c[0]->north + c[1]->north + c[2]->north) / 3.0;
    return std::isfinite(e) && std::isfinite(n);
}

TinWindowIndex::Corners corners_of(const TinTriangle& t) { return {t[0].get(), t[1].get(), t[2].get()}; }

// Compares the point addresses, not the coordinates, and ignores their order: (a, b, c) equals (c,
// a, b) and also (b, a, c).
bool same_triangle(const TinWindowIndex::Corners& a, const TinWindowIndex::Corners& b)
{
    TinWindowIndex::Corners x = a, y = b;
    std::sort(x.begin(), x.end());
    std::sort(y.begin(), y.end());
    return x == y;
}

// The one slot that prepare fills, the deferring functions queue into and tin_window_index
// empties.
PreparedSlot<TinWindowIndex>& prepared_index()
{
    static PreparedSlot<TinWindowIndex> prepared;
    return prepared;
}

} // namespace

TinWindowIndex& tin_window_index()
{
    static TinWindowIndex index;
    if (prepared_index().valid())
        BackgroundIndex::take<TinWindowIndex>(
            index, prepared_index(), [](TinWindowIndex& fresh, const DeferredTinEdit& e) { return fresh.replay(e); });
    return index;
}

// Works from the handles stored with the edit, not from the list as it stands now, because later
// edits may have moved the list on. Passing list_ itself makes the list check hold; the handle
// check still applies.
TinIndexEdit TinWindowIndex::replay(const DeferredTinEdit& e)
{
    Edit record;
    // A ticket carries no entry ids, so it is resolved to a record before the undo. The undo
    // itself returns an empty record.
    if (e.undo)
        undo_edit_between(list_, e.before, e.after, prepared_index().resolved(Edit{0, {}, {}, e.ticket}));
    else
        apply_edit_between(list_, e.before, e.after, e.removed, e.added, &record);
    return record;
}

// Call it after the list has changed: `before` is the earlier state, and the state after the edit
// is read from tin here. The record gets a ticket and build 0 in place of entry ids, which do not
// exist for this edit yet.
bool TinWindowIndex::defer_edit(const ModelList<TinTriangle>& tin, const ListHandle& before,
                                const std::vector<TinTriangle>& removed, const std::vector<TinTriangle>& added,
                                Edit* record)
{
    PreparedSlot<TinWindowIndex>& slot = prepared_index();
    if (!slot.defers(tin, before))
        return false;
    const std::uint64_t ticket = slot.defer(DeferredTinEdit{before, {tin.generation(), tin.size()}, {}, removed, added});
    if (record)
        *record = Edit{0, {}, {}, ticket};
    return true;
}

bool TinWindowIndex::deferring(const ModelList<TinTriangle>& tin)
{
    return prepared_index().defers(tin, {tin.generation(), tin.size()});
}

bool TinWindowIndex::defer_undo(const ModelList<TinTriangle>& tin, const ListHandle& before, const Edit& edit)
{
    PreparedSlot<TinWindowIndex>& slot = prepared_index();
    // Accepts just the kind of record defer_edit writes, a ticket with build 0. A record that
    // names entries of a real build has to go through undo_edit.
    if (edit.ticket == 0 || edit.build != 0 || !slot.defers(tin, before))
        return false;
    slot.defer(DeferredTinEdit{before, {tin.generation(), tin.size()}, {}, {}, {}, edit.ticket, true});
    return true;
}

// On false, out is empty. A slot whose work has finished also gives false, since the index itself
// can then be taken up without waiting.
bool TinWindowIndex::query_before_ready(const ModelList<TinTriangle>& tin, double min_e, double min_n, double max_e,
                                        double max_n, std::vector<Corners>& out)
{
    out.clear();
    const PreparedSlot<TinWindowIndex>& slot = prepared_index();
    if (!slot.valid() || slot.list != &tin || !(min_e <= max_e) || !(min_n <= max_n) ||
        slot.future.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        return false;
    // The index, once made and the deferred edits replayed, lists the live triangles of
    // the list in its order (a build numbers them so, an edit appends as the list does).
    const ListHandle now{tin.generation(), tin.size()};
    // The pending index will stand at the last queued edit's after state, or at the state it was
    // read for when nothing is queued. If that is not the present state of the list, its answer
    // would not be for this list.
    if ((slot.deferred.empty() ? slot.read_for : slot.deferred.back().after) != now)
        return false;
    std::vector<TinLocator::Found> near;
    // With no answer from a pending locator, the finished one serves, but not while another is in
    // the making, and only if it is current for tin and holds no empty slots.
    if (!TinLocator::boxes_meeting_before_ready(tin, min_e, min_n, max_e, max_n, near)) {
        if (TinLocator::in_the_making())
            return false;
        TinLocator& loc = tin_locator();
        if (loc.holding_slots() || !loc.current_for(tin))
            return false;
        for (const TinLocator::Item& it : loc.near(min_e, min_n, max_e, max_n))
            near.push_back({loc.position_of(it.id), it.p});
    }
    // A box can meet the window while the centroid lies outside it, so the same inclusive test as
    // in query decides. The result keeps the order of `near`.
    for (const TinLocator::Found& f : near) {
        double e, n;
        if (centroid(f.p, e, n) && e >= min_e && e <= max_e && n >= min_n && n <= max_n)
            out.push_back(f.p);
    }
    return true;
}

// The first step reads the points on the calling thread. The step it returns carries the list's
// address merely to store it, along with the handle taken at reading time, so it never reads the
// list.
void TinWindowIndex::prepare(const ModelList<TinTriangle>& tin)
{
    // An earlier one is taken up (or waited for) first.
    BackgroundIndex::prepare<TinWindowIndex>(tin_window_index(), prepared_index(), tin, [&tin](TinWindowIndex& fresh) {
        fresh.read_centroids(tin);
        const ListHandle handle{tin.generation(), tin.size()};
        return [list = &tin, handle](TinWindowIndex& index) { index.build_cells(list, handle); };
    });
}


void TinWindowIndex::ensure(const ModelList<TinTriangle>& tin)
{
    const ListHandle h{tin.generation(), tin.size()};
    if (built_ && list_ == &tin && handle_ == h)
        return;
    build(tin);
}

// Clamping files a point beyond the grid in a border cell. Triangles added outside the extent of
// the build are still found, because query clamps its window corners in the same way.
std::int64_t TinWindowIndex::cell_of(double e, double n) const
{
    const auto cx = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((e - min_e_) / cell_)), 0, nx_ - 1);
    const auto cy = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((n - min_n_) / cell_)), 0, ny_ - 1);
    return cy * nx_ + cx;
}

void TinWindowIndex::see_vertices(const Corners& c)
{
    for (const Point* p : c) {
        vmin_e_ = std::min(vmin_e_, p->east), vmax_e_ = std::max(vmax_e_, p->east);
        vmin_n_ = std::min(vmin_n_, p->north), vmax_n_ = std::max(vmax_n_, p->north);
    }
}

void TinWindowIndex::build(const ModelList<TinTriangle>& tin)
{
    // Entries are renumbered by a build, so the new count makes undo_edit_between refuse records
    // of earlier ones.
    ++build_;
    read_centroids(tin);
    build_cells(&tin, {tin.generation(), tin.size()});
}

void TinWindowIndex::read_centroids(const ModelList<TinTriangle>& tin)
{
    const std::size_t n = tin.size();
    entries_.clear();
    // Room for the triangles local edits add: a full list would be copied whole by the
    // first of them.
    entries_.reserve(n + n / 16 + 64);
    // The resize leaves the elements unwritten. The runs below set p and alive for every entry,
    // but seq waits for build_cells, and a centroid may be read only where alive is true.
    entries_.resize(n);
    cents_.clear();
    cents_.resize(n);
    const unsigned threads = triangle_runs::threads_for(n);
    const std::size_t runs = threads * 2;
    std::vector<std::array<double, 4>> extents(runs);
    // Each run writes its own index range and its own extents slot, so no lock is needed. The
    // bounds leave no gap: n = 10 in 4 runs gives 0, 2, 5, 7, 10. `seen` is scratch that gathers
    // one run's vertex extent.
    parallel_tasks(runs, threads, [&](std::size_t r) {
        TinWindowIndex seen;
        seen.vmin_e_ = seen.vmin_n_ = INFINITY;
        seen.vmax_e_ = seen.vmax_n_ = -INFINITY;
        for (std::size_t i = n * r / runs; i < n * (r + 1) / runs; ++i) {
            Entry& en = entries_[i];
            en.p = corners_of(tin[i]);
            en.alive = centroid(en.p, cents_[i][0], cents_[i][1]);
            if (en.alive)
                seen.see_vertices(en.p);
        }
        extents[r] = {seen.vmin_e_, seen.vmin_n_, seen.vmax_e_, seen.vmax_n_};
    });
    vmin_e_ = vmin_n_ = INFINITY;
    vmax_e_ = vmax_n_ = -INFINITY;
    for (const auto& x : extents) {
        vmin_e_ = std::min(vmin_e_, x[0]), vmin_n_ = std::min(vmin_n_, x[1]);
        vmax_e_ = std::max(vmax_e_, x[2]), vmax_n_ = std::max(vmax_n_, x[3]);
    }
}

// Needs entries_, cents_ and the vertex extent as read_centroids left them. It copies the corner
// pointers without following them.
void TinWindowIndex::build_cells(const void* list, const ListHandle& handle)
{
    extra_.clear();
    in_list_order_ = true;
    // Triangles without a centroid are left out; the others are numbered in list order.
    std::size_t kept = 0;
    double min_e = INFINITY, min_n = INFINITY, max_e = -INFINITY, max_n = -INFINITY;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if ((i & 4095) == 0)
            BackgroundPause::checkpoint();
        if (!entries_[i].alive)
            continue;
        // Compacts in place: kept never exceeds i, so no entry is overwritten before it is read.
        // The position becomes both the id and the seq.
        entries_[kept] = {entries_[i].p, kept, true};
        cents_[kept] = cents_[i];
        const double e = cents_[kept][0], n = cents_[kept][1];
        min_e = std::min(min_e, e), max_e = std::max(max_e, e);
        min_n = std::min(min_n, n), max_n = std::max(max_n, n);
        ++kept;
    }
    entries_.resize(kept);
    next_seq_ = entries_.size();
    // Without entries the bounds are still infinite. The unit square gives a grid of one cell,
    // which can take later additions.
    if (entries_.empty()) {
        min_e = min_n = 0, max_e = max_n = 1;
        vmin_e_ = vmin_n_ = vmax_e_ = vmax_n_ = 0;
    }
    // About two triangles per cell.
    const double area = std::max(1e-12, (max_e - min_e) * (max_n - min_n));
    // For 200 centroids over 100 x 100, cell_ is sqrt(2 * 10000 / 200) = 10, and nx_ and ny_
    // become 11.
    cell_ = std::max(1e-6, std::sqrt(2.0 * area / std::max<double>(1.0, static_cast<double>(entries_.size()))));
    min_e_ = min_e, min_n_ = min_n;
    nx_ = std::clamp<std::int64_t>(static_cast<std::int64_t>((max_e - min_e) / cell_) + 1, 1, 1 << 15);
    ny_ = std::clamp<std::int64_t>(static_cast<std::int64_t>((max_n - min_n) / cell_) + 1, 1, 1 << 15);
    // Refits the cell to the clamped counts: 100 / 11 gives about 9.09. The slight enlargement
    // keeps the largest centroid inside the last column or row, and taking the larger side keeps
    // cells square.
    cell_ = std::max((max_e - min_e) / static_cast<double>(nx_), (max_n - min_n) / static_cast<double>(ny_)) * 1.000001 +
            1e-9;
    std::vector<std::uint32_t> cell_ids(entries_.size());
    first_.assign(static_cast<std::size_t>(nx_ * ny_) + 1, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if ((i & 4095) == 0)
            BackgroundPause::checkpoint();
        cell_ids[i] = static_cast<std::uint32_t>(cell_of(cents_[i][0], cents_[i][1]));
        // Counts go one place up so that the running sum turns them into starts: cells of 2, 0 and
        // 3 entries give 0, 2, 2, 5. Cell c then spans first_[c] to first_[c + 1], and the last
        // cell needs no special case.
        ++first_[cell_ids[i] + 1];
    }
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    UninitVector<std::array<double, 2>>().swap(cents_);
    for (std::size_t c = 1; c < first_.size(); ++c)
        first_[c] += first_[c - 1];
    order_.assign(entries_.size(), 0);
    std::vector<std::uint32_t> fill(first_.begin(), first_.end() - 1);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if ((i & 4095) == 0)
            BackgroundPause::checkpoint();
        order_[fill[cell_ids[i]]++] = static_cast<std::uint32_t>(i);
    }
    built_ = true;
    list_ = list;
    handle_ = handle;
}

// The id is the position the entry is about to take, so the cell is filed before the push. The
// fixed arrays stay as built; only extra_ grows.
std::int64_t TinWindowIndex::add(const Corners& c, std::uint64_t seq)
{
    double e, n;
    if (!centroid(c, e, n))
        return -1;
    extra_[cell_of(e, n)].push_back(static_cast<std::uint32_t>(entries_.size()));
    entries_.push_back({c, seq, true});
    see_vertices(c);
    return static_cast<std::int64_t>(entries_.size() - 1);
}

// Searches just the cell of the present centroid, without the margin query allows. Of several
// equal live triangles one is killed per call. A triangle without a finite centroid returns -1 and
// leaves the index standing, as none is filed for it.
std::int64_t TinWindowIndex::remove(const Corners& c)
{
    double e, n;
    if (!centroid(c, e, n))
        return -1;
    const std::int64_t cell = cell_of(e, n);
    auto kill = [&](std::uint32_t id) {
        Entry& en = entries_[id];
        if (en.alive && same_triangle(en.p, c)) {
            en.alive = false;
            return true;
        }
        return false;
    };
    for (std::uint32_t k = first_[static_cast<std::size_t>(cell)]; k < first_[static_cast<std::size_t>(cell) + 1]; ++k)
        if (kill(order_[k]))
            return order_[k];
    if (auto it = extra_.find(cell); it != extra_.end())
        for (std::uint32_t id : it->second)
            if (kill(id))
                return id;
    built_ = false; // not where it should be: the index does not match the TIN
    return -1;
}

void TinWindowIndex::apply_edit(const ModelList<TinTriangle>& tin, const ListHandle& before,
                                const std::vector<TinTriangle>& removed, const std::vector<TinTriangle>& added,
                                Edit* record)
{
    apply_edit_between(&tin, before, {tin.generation(), tin.size()}, removed, added, record);
}

void TinWindowIndex::apply_edit_between(const void* list, const ListHandle& before, const ListHandle& after,
                                        const std::vector<TinTriangle>& removed, const std::vector<TinTriangle>& added,
                                        Edit* record)
{
    if (record)
        *record = Edit{};
    if (!built_ || list_ != list || !(handle_ == before)) {
        built_ = false;
        return;
    }
    // The list did not change, yet refiled triangles get new numbers: among five entries, the one
    // with seq 2 comes back as seq 5 and sorts last, though its place in the list is the same.
    // Undo relies on this flag.
    if (after == before && (!removed.empty() || !added.empty()))
        in_list_order_ = false;
    Edit made{build_, {}, {}};
    // Removals come first, so a triangle in both lists loses its old entry before its new one is
    // filed.
    for (const TinTriangle& t : removed)
        if (const std::int64_t id = remove(corners_of(t)); id >= 0)
            made.killed.push_back(static_cast<std::uint32_t>(id));
    for (const TinTriangle& t : added)
        if (const std::int64_t id = add(corners_of(t), next_seq_++); id >= 0)
            made.added.push_back(static_cast<std::uint32_t>(id));
    // Too many additions make the cells long: start afresh next time.
    if (entries_.size() > 2 * (order_.size() + 1024))
        built_ = false;
    handle_ = after;
    // The record stays empty when a removal missed or the limit was passed, because its ids would
    // name entries of an index about to be replaced.
    if (record && built_)
        *record = std::move(made);
}

void TinWindowIndex::undo_edit(const ModelList<TinTriangle>& tin, const ListHandle& before, const Edit& edit)
{
    undo_edit_between(&tin, before, {tin.generation(), tin.size()}, prepared_index().resolved(edit));
}

void TinWindowIndex::undo_edit_between(const void* list, const ListHandle& before, const ListHandle& after,
                                       const Edit& edit)
{
    // Entry ids mean something only within one build, and reviving old numbers restores list order
    // only if the order held before.
    if (!(built_ && in_list_order_ && list_ == list && handle_ == before && edit.build == build_ && tin_index_edit_fits(entries_, edit))) {
        built_ = false;
        return;
    }
    for (std::uint32_t id : edit.added)
        entries_[id].alive = false;
    // A dead entry keeps its cell and its place in the order.
    for (std::uint32_t id : edit.killed)
        entries_[id].alive = true;
    handle_ = after;
}

// Coordinates are read afresh for each candidate, so the cells only narrow the search. The negated
// comparisons also turn away NaN bounds.
std::vector<TinWindowIndex::Corners> TinWindowIndex::query(double min_e, double min_n, double max_e,
                                                           double max_n) const
{
    std::vector<std::pair<std::uint64_t, Corners>> found;
    if (!built_ || !(min_e <= max_e) || !(min_n <= max_n))
        return {};
    // One cell of margin: a centroid that moved a little since it was filed is found.
    const std::int64_t c0 = cell_of(min_e, min_n), c1 = cell_of(max_e, max_n);
    // A cell number splits into column and row: with nx_ = 11, cell 37 is column 4, row 3, so the
    // scan starts at column 3, row 2.
    const std::int64_t x0 = std::max<std::int64_t>(0, c0 % nx_ - 1), x1 = std::min(nx_ - 1, c1 % nx_ + 1);
    const std::int64_t y0 = std::max<std::int64_t>(0, c0 / nx_ - 1), y1 = std::min(ny_ - 1, c1 / nx_ + 1);
    auto consider = [&](std::uint32_t id) {
        const Entry& en = entries_[id];
        double e, n;
        if (en.alive && centroid(en.p, e, n) && e >= min_e && e <= max_e && n >= min_n && n <= max_n)
            found.emplace_back(en.seq, en.p);
    };
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t x = x0; x <= x1; ++x) {
            const std::size_t cell = static_cast<std::size_t>(y * nx_ + x);
            for (std::uint32_t k = first_[cell]; k < first_[cell + 1]; ++k)
                consider(order_[k]);
            if (!extra_.empty())
                if (auto it = extra_.find(static_cast<std::int64_t>(cell)); it != extra_.end())
                    for (std::uint32_t id : it->second)
                        consider(id);
        }
    // Candidates arrive cell by cell; sorting by seq brings back the filing order. Each entry sits
    // in one cell, so none appears twice.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Corners> out;
    out.reserve(found.size());
    for (const auto& f : found)
        out.push_back(f.second);
    return out;
}
