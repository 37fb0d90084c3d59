/*
 * Finds TIN triangles by plan box and translates between stable entry ids and current list
 * positions while local edits come and go. A build reads the corner boxes first and then sorts the
 * ids into a grid. Later edits mark entries dead or append new ones, and a Fenwick tree of live
 * counts supplies the positions. An edit or undo is accepted when the list handle (generation and
 * size) it started from is the one held here; a mismatch clears built_, and the next ensure()
 * builds again. While a prepared locator is being completed, edits are queued in its slot, and box
 * queries are answered from the boxes already read.
 */
#include "surface/tin_locator.h"

#include "surface/background_index.h"
#include "surface/parallel_tasks.h"
#include "surface/triangle_runs.h"

#include <algorithm>
#include <cmath>

namespace {

// Boxes are grown by this much so that a position on an edge or a vertex, within the
// tolerance of the containment test, finds the triangle in its cell.
constexpr double BOX_PAD = 1e-6;
// A triangle whose box spans more cells than this is kept on a list read by every query.
constexpr std::int64_t MAX_CELLS = 64;

// On failure the box stays inverted (minimum +infinity, maximum -infinity), so it meets no finite
// query. Other methods recognise such an entry by its non-finite box[0].
bool box_of(const TinLocator::Corners& c, std::array<double, 4>& box)
{
    box = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    if (!c[0] || !c[1] || !c[2])
        return false;
    for (const Point* p : c) {
        if (!std::isfinite(p->east) || !std::isfinite(p->north)) {
            // Earlier corners may already have shrunk the box, so it is put back to the inverted
            // state before giving up.
            box = {INFINITY, INFINITY, -INFINITY, -INFINITY};
            return false;
        }
        box[0] = std::min(box[0], p->east - BOX_PAD), box[1] = std::min(box[1], p->north - BOX_PAD);
        box[2] = std::max(box[2], p->east + BOX_PAD), box[3] = std::max(box[3], p->north + BOX_PAD);
    }
    return true;
}

// These are borrowed point addresses. Comparing them later tells whether a list position still
// holds the same triangle, without comparing coordinates.
TinLocator::Corners corners_of(const TinTriangle& t) { return {t[0].get(), t[1].get(), t[2].get()}; }

// The bounds are closed: boxes that merely touch along a side or at a corner count as meeting.
bool boxes_meet(const std::array<double, 4>& a, double min_e, double min_n, double max_e, double max_n)
{
    return a[0] <= max_e && a[2] >= min_e && a[1] <= max_n && a[3] >= min_n;
}

PreparedSlot<TinLocator>& prepared_locator()
{
    static PreparedSlot<TinLocator> prepared;
    return prepared;
}

} // namespace

// Taking up a prepared locator happens here, before the reference is handed out, so the caller
// sees an index with the deferred edits replayed in their turn.
TinLocator& tin_locator()
{
    static TinLocator locator;
    if (prepared_locator().valid())
        BackgroundIndex::take<TinLocator>(locator, prepared_locator(),
                                          [](TinLocator& index, const DeferredTinEdit& e) { return index.replay(e); });
    return locator;
}

// The handles stored with the deferred edit are used, not the list's present ones, because further
// edits may have followed it. An undo knows its edit by ticket, so the ids it must flip come from
// resolved(). The returned record stays empty for an undo.
TinIndexEdit TinLocator::replay(const DeferredTinEdit& e)
{
    Edit record;
    if (e.undo)
        undo_edit_between(list_, e.before, e.after, prepared_locator().resolved(Edit{0, {}, {}, e.ticket}), nullptr);
    else
        apply_edit_between(list_, e.before, e.after, e.removed_positions, e.added, &record);
    return record;
}

// Call this after the list has changed: the handle after the edit is read from the list itself,
// while the one before must come from the caller.
bool TinLocator::defer_edit(const ModelList<TinTriangle>& tin, const ListHandle& before,
                            const std::vector<int>& removed_positions, const std::vector<TinTriangle>& added,
                            Edit* record)
{
    PreparedSlot<TinLocator>& slot = prepared_locator();
    if (!slot.defers(tin, before))
        return false;
    DeferredTinEdit e{before, {tin.generation(), tin.size()}, removed_positions, {}, added};
    const std::uint64_t ticket = slot.defer(std::move(e));
    // Build 0 with a ticket marks a record without ids yet; defer_undo accepts just this form.
    if (record)
        *record = Edit{0, {}, {}, ticket};
    return true;
}

bool TinLocator::deferring(const ModelList<TinTriangle>& tin)
{
    return prepared_locator().defers(tin, {tin.generation(), tin.size()});
}

// A record with a real build number belongs to an index that already applied the edit, so it is
// refused here and has to go through undo_edit.
bool TinLocator::defer_undo(const ModelList<TinTriangle>& tin, const ListHandle& before, const Edit& edit)
{
    PreparedSlot<TinLocator>& slot = prepared_locator();
    if (edit.ticket == 0 || edit.build != 0 || !slot.defers(tin, before))
        return false;
    DeferredTinEdit e{before, {tin.generation(), tin.size()}, {}, {}, {}, edit.ticket, true};
    slot.defer(std::move(e));
    return true;
}

// Waiting zero seconds polls the future without blocking.
bool TinLocator::in_the_making()
{
    const PreparedSlot<TinLocator>& slot = prepared_locator();
    return slot.valid() && slot.future.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

// The count is set by read_boxes and left alone by build_cells, so it is known before the cell
// table exists.
bool TinLocator::all_placed_before_ready(const ModelList<TinTriangle>& tin)
{
    const PreparedSlot<TinLocator>& slot = prepared_locator();
    return slot.valid() && slot.list == &tin && slot.reading && slot.reading->unplaced_ == 0;
}

// Answers in two stages: the boxes read by prepare() give positions in the list as it was then,
// and the deferred edits still standing carry those positions forward to the list of now. A false
// return means the caller needs the locator itself.
bool TinLocator::boxes_meeting_before_ready(const ModelList<TinTriangle>& tin, double min_e, double min_n,
                                            double max_e, double max_n, std::vector<Found>& out)
{
    out.clear();
    const PreparedSlot<TinLocator>& slot = prepared_locator();
    if (!slot.valid() || slot.list != &tin || !slot.reading ||
        slot.future.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        return false;
    // The edits that stand: each took some triangles out and appended its own; an undo
    // takes the last of them back.
    std::vector<const DeferredTinEdit*> standing;
    // The deferred edits must form an unbroken chain from the list that was read to the present
    // one, each starting at the handle where the previous one ended.
    ListHandle at_end = slot.read_for;
    for (const DeferredTinEdit& e : slot.deferred) {
        if (e.before != at_end)
            return false;
        // An undo cancels the newest standing edit, matched by ticket. Edits A and B followed by
        // an undo of B leave A standing; an undo of A at that point gives no answer.
        if (!e.undo)
            standing.push_back(&e);
        else if (!standing.empty() && standing.back()->ticket == e.ticket)
            standing.pop_back();
        else
            return false;
        at_end = e.after;
    }
    // A change that was not deferred shows here as a different final handle.
    if (at_end != ListHandle{tin.generation(), tin.size()})
        return false;
    const TinLocator& read = *slot.reading;
    std::vector<std::uint32_t> ids;
    read.read_entries_meeting({min_e, min_n, max_e, max_n}, ids);
    for (std::uint32_t id : ids)
        out.push_back({id, read.entries_[id].p});
    // Followed through the standing edits: the positions after the ones taken out close
    // up, and the triangles an edit appended follow.
    std::vector<Found> next;
    // Both the found positions and the removed ones are walked in ascending order, so gone counts
    // the removals before f. With 2 and 5 removed, position 1 stays 1, position 5 is dropped, and
    // position 7 becomes 5.
    for (const DeferredTinEdit* e : standing) {
        next.clear();
        std::size_t gone = 0;
        const std::vector<int>& r = e->removed_positions;
        for (const Found& f : out) {
            while (gone < r.size() && static_cast<std::size_t>(r[gone]) < f.position)
                ++gone;
            if (gone < r.size() && static_cast<std::size_t>(r[gone]) == f.position)
                continue;
            next.push_back({f.position - gone, f.p});
        }
        // Appended triangles start where the shortened list ended: 10 triangles with 2 removed put
        // the first added one at position 8. Appending them after the survivors keeps the result
        // in list order.
        const std::size_t first = e->before.second - r.size();
        for (std::size_t k = 0; k < e->added.size(); ++k) {
            std::array<double, 4> box;
            const Corners c = corners_of(e->added[k]);
            if (box_of(c, box) && boxes_meet(box, min_e, min_n, max_e, max_n))
                next.push_back({first + k, c});
        }
        out.swap(next);
    }
    // An element replaced in place leaves the list's generation alone.
    for (const Found& f : out)
        if (f.position >= tin.size() || corners_of(tin[f.position]) != f.p) {
            // One mismatch discards the whole answer, so a false return leaves no partial result
            // in out.
            out.clear();
            return false;
        }
    return true;
}

// A run whose joint box misses the query is skipped without looking at its entries. Run 3, for
// example, covers ids 768 to 1023, and the last run may be shorter. Scanning runs and ids upwards
// gives ascending ids.
void TinLocator::read_entries_meeting(const std::array<double, 4>& box, std::vector<std::uint32_t>& out) const
{
    out.clear();
    for (std::size_t r = 0; r < run_boxes_.size(); ++r) {
        if (!boxes_meet(run_boxes_[r], box[0], box[1], box[2], box[3]))
            continue;
        const std::size_t end = std::min(entries_.size(), (r + 1) * kRun);
        for (std::size_t id = r * kRun; id < end; ++id)
            if (boxes_meet(entries_[id].box, box[0], box[1], box[2], box[3]))
                out.push_back(static_cast<std::uint32_t>(id));
    }
}

void TinLocator::prepare(const ModelList<TinTriangle>& tin)
{
    // An earlier one is taken up (or waited for) first.
    BackgroundIndex::prepare<TinLocator>(tin_locator(), prepared_locator(), tin, [&tin](TinLocator& fresh) {
        // This step reads the triangles and their points, so it is done before the closure is
        // returned.
        const Bounds b = fresh.read_boxes(tin);
        const ListHandle handle{tin.generation(), tin.size()};
        // The closure carries the bounds and the handle by value. The list pointer serves as an
        // identity to compare later; build_cells does not read through it.
        return [b, list = &tin, handle](TinLocator& index) { index.build_cells(b, list, handle); };
    });
}

// The address, generation and size must all agree, and built_ must still be set.
bool TinLocator::current_for(const ModelList<TinTriangle>& tin) const
{
    return built_ && list_ == &tin && handle_ == ListHandle{tin.generation(), tin.size()};
}

void TinLocator::ensure(const ModelList<TinTriangle>& tin)
{
    if (!current_for(tin))
        build(tin);
}

// Coordinates outside the grid are clamped to its border cells, so a triangle added beyond the
// built extent and a query out there still share a cell. With min_e_ 100, cell_ 10 and nx_ 5, east
// 137 gives column 3, 170 gives 4 instead of 7, and 95 gives 0 instead of -1.
void TinLocator::cell_range(const std::array<double, 4>& box, std::int64_t r[4]) const
{
    auto cx = [this](double e) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((e - min_e_) / cell_)), 0, nx_ - 1);
    };
    auto cy = [this](double n) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((n - min_n_) / cell_)), 0, ny_ - 1);
    };
    r[0] = cx(box[0]), r[1] = cy(box[1]), r[2] = cx(box[2]), r[3] = cy(box[3]);
}

// The new build number makes records of earlier edits unusable, since their ids name entries that
// are about to be replaced.
void TinLocator::build(const ModelList<TinTriangle>& tin)
{
    ++build_;
    const Bounds b = read_boxes(tin);
    build_cells(b, &tin, {tin.generation(), tin.size()});
}

TinLocator::Bounds TinLocator::read_boxes(const ModelList<TinTriangle>& tin)
{
    const std::size_t n = tin.size();
    entries_.clear();
    // Room for the triangles local edits add: a full list would be copied whole by the
    // first of them.
    entries_.reserve(n + n / 16 + 64);
    // The tasks below fill in every entry, including those whose box fails, so an id equals its
    // list position after a build.
    entries_.resize(n);
    const unsigned threads = triangle_runs::threads_for(n);
    const std::size_t runs = threads * 2;
    // Each stretch gathers its bounds and missing count in slots of its own, which are merged
    // after the tasks finish.
    std::vector<Bounds> bounds(runs);
    std::vector<std::size_t> unplaced(runs, 0);
    // The division rounds up so that a partial last run gets a box too: 1000 triangles need 4.
    run_boxes_.assign((n + kRun - 1) / kRun, {INFINITY, INFINITY, -INFINITY, -INFINITY});
    // Each task's stretch starts on a box run of its own.
    auto start_of = [n, runs](std::size_t r) { return std::min(n, (n * r / runs) / kRun * kRun); };
    // Since stretches begin at multiples of kRun, no two tasks write the same run box. With 1000
    // triangles and 4 stretches the starts are 0, 0, 256 and 512; the first stretch is simply
    // empty.
    parallel_tasks(runs, threads, [&](std::size_t r) {
        Bounds b;
        std::size_t missing = 0;
        // The last stretch ends at n itself, because start_of would round the end down: 1000 would
        // become 768 and the last 232 triangles would be lost.
        for (std::size_t i = start_of(r), end = r + 1 == runs ? n : start_of(r + 1); i < end; ++i) {
            Entry& e = entries_[i];
            e.p = corners_of(tin[i]);
            e.alive = true;
            // A triangle without a usable box is kept in the list order but never found.
            if (!box_of(e.p, e.box)) {
                ++missing;
                continue;
            }
            b.min_e = std::min(b.min_e, e.box[0]), b.min_n = std::min(b.min_n, e.box[1]);
            b.max_e = std::max(b.max_e, e.box[2]), b.max_n = std::max(b.max_n, e.box[3]);
            std::array<double, 4>& run = run_boxes_[i / kRun];
            run[0] = std::min(run[0], e.box[0]), run[1] = std::min(run[1], e.box[1]);
            run[2] = std::max(run[2], e.box[2]), run[3] = std::max(run[3], e.box[3]);
        }
        bounds[r] = b;
        unplaced[r] = missing;
    });
    Bounds all;
    unplaced_ = 0;
    // An empty stretch still has inverted infinite bounds, which change nothing in the minimum and
    // maximum.
    for (std::size_t r = 0; r < runs; ++r) {
        all.min_e = std::min(all.min_e, bounds[r].min_e), all.min_n = std::min(all.min_n, bounds[r].min_n);
        all.max_e = std::max(all.max_e, bounds[r].max_e), all.max_n = std::max(all.max_n, bounds[r].max_n);
        unplaced_ += unplaced[r];
    }
    return all;
}

// Works from entries_ and the given bounds without reading the list. The entries must come fresh
// from read_boxes, since all of them are counted as live.
void TinLocator::build_cells(Bounds b, const void* list, const ListHandle& handle)
{
    extra_.clear();
    wide_.clear();
    // The answer was known for the previous list and may not hold for this one.
    crossing_free.reset();
    double min_e = b.min_e, min_n = b.min_n, max_e = b.max_e, max_n = b.max_n;
    // No entry had a usable box, so a unit square stands in and the grid arithmetic stays finite.
    if (!std::isfinite(min_e)) {
        min_e = min_n = 0, max_e = max_n = 1;
    }
    const double w = std::max(max_e - min_e, 1e-9), h = std::max(max_n - min_n, 1e-9);
    const double cells = std::max<double>(1.0, static_cast<double>(entries_.size()) / 2.0);
    // Aims at about two triangles per cell: 1000 triangles over 100 by 50 give 500 cells of side
    // 3.16, so a grid of 32 by 16. The second term limits a long thin TIN to about 4096 cells
    // along its longer side.
    cell_ = std::max(std::sqrt(w * h / cells), std::max(w, h) / 4096.0);
    min_e_ = min_e, min_n_ = min_n;
    nx_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(w / cell_)));
    ny_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(h / cell_)));

    // Counting sort of (cell, id) pairs into a compressed table.
    std::vector<std::uint32_t> count(static_cast<std::size_t>(nx_ * ny_) + 1, 0);
    // Both passes go through this one function, so the counting and the filling visit the same
    // cells. False means that the entry has no box or spans too many cells: 8 by 8 is still
    // listed, 9 by 8 is not.
    auto each_cell = [this](const Entry& e, auto&& fn) {
        if (!std::isfinite(e.box[0]))
            return false;
        std::int64_t r[4];
        cell_range(e.box, r);
        if ((r[2] - r[0] + 1) * (r[3] - r[1] + 1) > MAX_CELLS)
            return false;
        for (std::int64_t y = r[1]; y <= r[3]; ++y)
            for (std::int64_t x = r[0]; x <= r[2]; ++x)
                fn(y * nx_ + x);
        return true;
    };
    for (std::uint32_t id = 0; id < entries_.size(); ++id) {
        if ((id & 4095) == 0)
            BackgroundPause::checkpoint();
        // Counts go one place up, to c + 1, so that the running sum yields starts. The finite test
        // separates wide triangles, which go on the list, from those without a box, which must
        // not.
        if (!each_cell(entries_[id], [&](std::int64_t c) { ++count[static_cast<std::size_t>(c) + 1]; }) &&
            std::isfinite(entries_[id].box[0]))
            wide_.push_back(id);
    }
    // Turns counts into starts: cells holding 2, 0 and 3 ids are stored as 0, 2, 0, 3 and become
    // 0, 2, 2, 5, so the third cell owns places 2 to 4.
    for (std::size_t i = 1; i < count.size(); ++i)
        count[i] += count[i - 1];
    // The starts must be copied before the second pass, which advances count as it fills each
    // cell.
    first_ = count;
    order_.assign(count.back(), 0);
    for (std::uint32_t id = 0; id < entries_.size(); ++id) {
        if ((id & 4095) == 0)
            BackgroundPause::checkpoint();
        each_cell(entries_[id], [&](std::int64_t c) { order_[count[static_cast<std::size_t>(c)]++] = id; });
    }

    live_ = entries_.size();
    built_entries_ = entries_.size();
    // Twice the room lets later edits append entries without a rebuild of the tree for each.
    fenwick_rebuild(std::max<std::size_t>(64, entries_.size() * 2));
    built_ = true;
    list_ = list;
    handle_ = handle;
}

// The compressed table cannot grow in the middle, so ids of later edits go into per-cell side
// lists. The wide limit is the one build_cells uses.
void TinLocator::place(std::uint32_t id)
{
    const Entry& e = entries_[id];
    if (!std::isfinite(e.box[0]))
        return;
    std::int64_t r[4];
    cell_range(e.box, r);
    if ((r[2] - r[0] + 1) * (r[3] - r[1] + 1) > MAX_CELLS) {
        wide_.push_back(id);
        return;
    }
    for (std::int64_t y = r[1]; y <= r[3]; ++y)
        for (std::int64_t x = r[0]; x <= r[2]; ++x)
            extra_[y * nx_ + x].push_back(id);
}

// Cells only narrow the search; each candidate is tested again for life and for its own box. An
// index that is not built returns an empty list, so call ensure() first.
std::vector<TinLocator::Item> TinLocator::near(double min_e, double min_n, double max_e, double max_n) const
{
    std::vector<Item> out;
    if (!built_)
        return out;
    std::vector<std::uint32_t> ids;
    std::int64_t r[4];
    cell_range({min_e, min_n, max_e, max_n}, r);
    auto take = [&](std::uint32_t id) {
        const Entry& e = entries_[id];
        if (e.alive && boxes_meet(e.box, min_e, min_n, max_e, max_n))
            ids.push_back(id);
    };
    for (std::int64_t y = r[1]; y <= r[3]; ++y)
        for (std::int64_t x = r[0]; x <= r[2]; ++x) {
            const std::size_t c = static_cast<std::size_t>(y * nx_ + x);
            for (std::uint32_t k = first_[c]; k < first_[c + 1]; ++k)
                take(order_[k]);
            const auto it = extra_.find(static_cast<std::int64_t>(c));
            if (it != extra_.end())
                for (std::uint32_t id : it->second)
                    take(id);
        }
    for (std::uint32_t id : wide_)
        take(id);
    // A triangle spanning several cells is collected once per cell. Sorting removes the repeats
    // and also puts the result in list order, as ids rise with position.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    out.reserve(ids.size());
    for (std::uint32_t id : ids)
        out.push_back({id, entries_[id].p});
    return out;
}

// The tree is 1-based: entry i counts at node i + 1, and node 0 is unused. The capacity must be at
// least the number of entries.
void TinLocator::fenwick_rebuild(std::size_t capacity)
{
    fenwick_.assign(capacity + 1, 0);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].alive)
            fenwick_[i + 1] += 1;
    // Passes each node's sum to its parent, found by adding the lowest set bit: node 6 feeds node
    // 8. Going upwards, a node is complete before it is passed on, so one sweep is enough.
    for (std::size_t i = 1; i <= capacity; ++i) {
        const std::size_t j = i + (i & (~i + 1));
        if (j <= capacity)
            fenwick_[j] += fenwick_[i];
    }
}

// Updates the nodes whose range includes entry i. For i = 4 these are nodes 5, 6, 8, 16 and so on.
// The tree does not grow here; entries beyond its end would go uncounted.
void TinLocator::fenwick_add(std::size_t i, int delta)
{
    for (std::size_t k = i + 1; k < fenwick_.size(); k += k & (~k + 1))
        fenwick_[k] += delta;
}

// Dead entries count zero. With ids 0 to 5 and id 2 dead, id 5 sums node 5 (1) and node 4 (3),
// giving position 4.
std::size_t TinLocator::position_of(std::uint32_t id) const
{
    std::size_t sum = 0; // live entries before id
    for (std::size_t k = id; k > 0; k -= k & (~k + 1))
        sum += static_cast<std::size_t>(fenwick_[k]);
    return sum;
}

// The position must be below live_, otherwise there is no such entry to find.
std::uint32_t TinLocator::id_at(std::size_t position) const
{
    // The smallest id with position + 1 live entries up to and including it.
    std::size_t pos = 0, rest = position + 1, step = 1;
    while (step * 2 < fenwick_.size())
        step *= 2;
    // Steps over a block while it holds fewer live entries than are still needed. With ids 0 to 5
    // and id 2 dead, position 4 needs 5: node 4 takes 3, node 6 would take the remaining 2 and is
    // refused, node 5 takes 1, giving id 5.
    for (; step > 0; step /= 2)
        if (pos + step < fenwick_.size() && static_cast<std::size_t>(fenwick_[pos + step]) < rest) {
            pos += step;
            rest -= static_cast<std::size_t>(fenwick_[pos]);
        }
    return static_cast<std::uint32_t>(pos);
}

void TinLocator::apply_edit(const ModelList<TinTriangle>& tin, const ListHandle& before,
                            const std::vector<int>& removed_positions, const std::vector<TinTriangle>& added,
                            Edit* record)
{
    apply_edit_between(&tin, before, {tin.generation(), tin.size()}, removed_positions, added, record);
}

void TinLocator::apply_edit_between(const void* list, const ListHandle& before, const ListHandle& after,
                                    const std::vector<int>& removed_positions, const std::vector<TinTriangle>& added,
                                    Edit* record)
{
    // Cleared first, so an edit that drops the index leaves a record with build 0.
    if (record)
        *record = Edit{};
    if (!built_ || list_ != list || handle_ != before) {
        built_ = false;
        return;
    }
    // Ids are gathered before any entry is marked dead, because id_at counts live ones: with ids 0
    // to 9 alive, killing id 3 first would make position 4 name id 5.
    std::vector<std::uint32_t> gone;
    for (int pos : removed_positions)
        if (pos >= 0 && static_cast<std::size_t>(pos) < live_)
            gone.push_back(id_at(static_cast<std::size_t>(pos)));
    for (std::uint32_t id : gone) {
        entries_[id].alive = false;
        fenwick_add(id, -1);
        --live_;
    }
    // The last new entry will use node entries + added, which must lie inside the tree. A rebuild
    // here counts the survivors; the new entries are added one by one below.
    if (entries_.size() + added.size() + 1 >= fenwick_.size())
        fenwick_rebuild((entries_.size() + added.size()) * 2);
    std::vector<std::uint32_t> made;
    for (const TinTriangle& t : added) {
        Entry e{corners_of(t), {INFINITY, INFINITY, -INFINITY, -INFINITY}, true};
        // A triangle without a box still gets an entry, since it takes a list position that later
        // ones are counted after.
        if (!box_of(e.p, e.box))
            ++unplaced_;
        entries_.push_back(e);
        const auto id = static_cast<std::uint32_t>(entries_.size() - 1);
        fenwick_add(id, 1);
        ++live_;
        place(id);
        made.push_back(id);
    }
    handle_ = after;
    // While slots are held the list also keeps the empty slots of the run.
    if ((holding_ ? entries_.size() : live_) != after.second)
        built_ = false;
    // The build number goes into the record so that an undo after a rebuild or renumbering is
    // refused.
    if (record && built_)
        *record = Edit{build_, std::move(gone), std::move(made)};
}

// A record from a deferred edit carries just a ticket, so it is resolved to ids first. Passing the
// list turns on the check of the restored corners.
void TinLocator::undo_edit(const ModelList<TinTriangle>& tin, const ListHandle& before, const Edit& edit)
{
    undo_edit_between(&tin, before, {tin.generation(), tin.size()}, prepared_locator().resolved(edit), &tin);
}

void TinLocator::undo_edit_between(const void* list, const ListHandle& before, const ListHandle& after,
                                   const Edit& edit, const ModelList<TinTriangle>* now)
{
    // The ids are touched only when the record belongs to this build and the list stands exactly
    // where the edit left it. Held slots are refused as well.
    if (!(built_ && !holding_ && list_ == list && handle_ == before && edit.build == build_ && tin_index_edit_fits(entries_, edit))) {
        built_ = false;
        return;
    }
    // The entries stay in the table as dead ones, so ids handed out later do not collide with
    // them.
    for (std::uint32_t id : edit.added) {
        entries_[id].alive = false;
        fenwick_add(id, -1);
        --live_;
    }
    // A dead entry stays in its cells, so it only needs to count again.
    for (std::uint32_t id : edit.killed) {
        entries_[id].alive = true;
        fenwick_add(id, 1);
        ++live_;
    }
    handle_ = after;
    if (live_ != after.second) {
        built_ = false;
        return;
    }
    // A replayed undo meets the list as it is now, not as the undo left it.
    if (!now)
        return;
    // Equal counts do not prove that the same triangles came back, so each revived entry is
    // compared with the list at its computed position, by point addresses.
    for (std::uint32_t id : edit.killed) {
        const std::size_t at = position_of(id);
        if (at >= now->size() || corners_of((*now)[at]) != entries_[id].p) {
            built_ = false;
            return;
        }
    }
}

// The tree needs no change, because the dropped entries are dead and already count zero. Their ids
// must leave the side lists and wide_, or near() would index past the end of entries_.
bool TinLocator::drop_entries_from(std::uint32_t first)
{
    // The build's own entries stand in its cell table: they stay.
    if (!built_ || holding_ || first > entries_.size() || first < built_entries_)
        return false;
    for (std::size_t id = first; id < entries_.size(); ++id)
        if (entries_[id].alive)
            return false;
    auto below = [first](std::vector<std::uint32_t>& ids) {
        ids.erase(std::remove_if(ids.begin(), ids.end(), [first](std::uint32_t id) { return id >= first; }), ids.end());
    };
    for (auto it = extra_.begin(); it != extra_.end();) {
        below(it->second);
        it = it->second.empty() ? extra_.erase(it) : std::next(it);
    }
    below(wide_);
    entries_.resize(first);
    return true;
}

// Survivors keep their order, so the new ids equal the list positions: with ids 1 and 3 of 0 to 4
// dead, 0, 2 and 4 become 0, 1 and 2. The list itself is unchanged, so list_ and handle_ stay as
// they are.
void TinLocator::renumber()
{
    constexpr std::uint32_t NONE = UINT32_MAX;
    std::vector<std::uint32_t> to(entries_.size(), NONE);
    UninitVector<Entry> kept;
    kept.reserve(live_);
    for (std::size_t id = 0; id < entries_.size(); ++id)
        if (entries_[id].alive) {
            to[id] = static_cast<std::uint32_t>(kept.size());
            kept.push_back(entries_[id]);
        }
    std::vector<std::uint32_t> order, first(first_.size(), 0);
    order.reserve(order_.size());
    // The table is copied cell by cell without the dead ids, and each cell's end is where the copy
    // has got to. An emptied cell gets equal start and end.
    for (std::size_t c = 0; c + 1 < first_.size(); ++c) {
        for (std::uint32_t k = first_[c]; k < first_[c + 1]; ++k)
            if (to[order_[k]] != NONE)
                order.push_back(to[order_[k]]);
        first[c + 1] = static_cast<std::uint32_t>(order.size());
    }
    // Compacts in place; the write place w cannot overtake the id being read.
    auto renumbered = [&](std::vector<std::uint32_t>& ids) {
        std::size_t w = 0;
        for (std::uint32_t id : ids)
            if (to[id] != NONE)
                ids[w++] = to[id];
        ids.resize(w);
    };
    for (auto it = extra_.begin(); it != extra_.end();) {
        renumbered(it->second);
        it = it->second.empty() ? extra_.erase(it) : std::next(it);
    }
    renumbered(wide_);
    entries_ = std::move(kept);
    order_ = std::move(order);
    first_ = std::move(first);
    live_ = entries_.size();
    built_entries_ = entries_.size();
    // Recounted because edits raise the number but do not lower it when such a triangle is taken
    // out.
    unplaced_ = static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !std::isfinite(e.box[0]); }));
    fenwick_rebuild(std::max<std::size_t>(64, entries_.size() * 2));
    // The old ids are void now, so records made before this must no longer match.
    ++build_;
}

// Held slots need id and list position to be equal, which means no dead entries at the start.
// Renumbering achieves that without reading triangles; a build is the fallback.
bool TinLocator::begin_holding_slots(const ModelList<TinTriangle>& tin)
{
    holding_ = false;
    ensure(tin);
    if (entries_.size() != tin.size() && live_ == tin.size())
        renumber();
    if (entries_.size() != tin.size())
        build(tin);
    holding_ = built_ && entries_.size() == tin.size() && live_ == tin.size();
    return holding_;
}

// Pass the handle the run's last edit left as before. Once the empty slots are closed up, live
// entries and list agree again in order: 10 slots with 3 dead leave 7 of each, and position_of
// takes over from the plain id.
void TinLocator::end_holding_slots(const ModelList<TinTriangle>& tin, const ListHandle& before)
{
    const bool was = holding_;
    holding_ = false;
    if (!was || !built_ || list_ != &tin || handle_ != before) {
        built_ = false;
        return;
    }
    handle_ = {tin.generation(), tin.size()};
    if (live_ != tin.size())
        built_ = false;
}
