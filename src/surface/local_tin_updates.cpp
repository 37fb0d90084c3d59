#include "surface/local_tin_updates.h"

#include "app/debug_log.h"
#include "geometry/geos_raii.h"
#include "canvas/tin_edit_journal.h"
#include "model/list_relocate.h"
#include "surface/surface_hooks.h"
#include "surface/surface_host.h"
#include "surface/tin_locator.h"
#include "surface/tin_window_index.h"
#include "surface/tin_triangulation.h"
#include "surface/tin_validation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

const QString PATCH_LOG = QStringLiteral("patch_contours_debug.log");
const QString FLIP_LOG = QStringLiteral("edgeflip_debug.log");

bool is_relief(const PointPtr& p) { return p && !p->situational.value_or(false); }

std::size_t polyline_count(const ModelList<ElevationContour>& contours)
{
    std::size_t n = 0;
    for (const ElevationContour& c : contours)
        n += c.polylines.size();
    return n;
}

void invalidate_contour_caches(SurfaceHost& host)
{
    try {
        if (SurfaceCanvas* c = host.canvas())
            c->invalidate_contour_paths_cache();
    } catch (...) {
    }
}

void refresh(SurfaceHost& host, bool immediate)
{
    try {
        if (SurfaceCanvas* c = host.canvas()) {
            c->invalidate_tin_edge_caches();
            c->refresh_view(immediate);
        }
    } catch (...) {
    }
}

// A triangle with finite corners whose box keeps clear of the finite edge u-v: none of its
// edges can cross u-v, so the full test of each edge is skipped.
bool box_clear_of_edge(const Point& u, const Point& v, const TinLocator::Corners& t)
{
    if (!t[0] || !t[1] || !t[2])
        return false;
    for (const Point* p : {&u, &v, t[0], t[1], t[2]})
        if (!std::isfinite(p->east) || !std::isfinite(p->north))
            return false;
    const auto [e0, e1] = std::minmax({t[0]->east, t[1]->east, t[2]->east});
    const auto [n0, n1] = std::minmax({t[0]->north, t[1]->north, t[2]->north});
    return std::max(u.east, v.east) < e0 || e1 < std::min(u.east, v.east) || std::max(u.north, v.north) < n0 ||
           n1 < std::min(u.north, v.north);
}

// The edge u-v crosses an edge of one of the given triangles. A batch hands in all of its
// new triangles here, so the box test keeps this from costing a full test per pair.
bool edge_crosses_any(const Point& u, const Point& v, const std::vector<TinLocator::Corners>& triangles)
{
    for (const TinLocator::Corners& t : triangles) {
        if (box_clear_of_edge(u, v, t))
            continue;
        for (int k = 0; k < 3; ++k) {
            const Point* x = t[k];
            const Point* y = t[(k + 1) % 3];
            if (x && y && edges_cross_improperly(u, v, *x, *y))
                return true;
        }
    }
    return false;
}

// Whether an edge of the new triangles to one of the new points crosses an edge of the
// TIN around it (the located triangles, without the ones being replaced) or of another new
// triangle. Their other edges stood in the TIN before. New triangles that stand in the TIN
// already are among the located ones.
bool new_edges_cross(const TinLocator& locator, const std::vector<TinTriangle>& new_triangles,
                     const std::unordered_set<std::uint32_t>& replaced_ids,
                     const std::unordered_set<const Point*>& new_points, bool standing_in_tin = false)
{
    std::vector<TinLocator::Corners> own;
    if (!standing_in_tin)
        for (const TinTriangle& t : new_triangles)
            own.push_back({t[0].get(), t[1].get(), t[2].get()});
    for (const TinTriangle& t : new_triangles)
        for (int k = 0; k < 3; ++k) {
            const Point& u = *t[k];
            const Point& v = *t[(k + 1) % 3];
            if (!new_points.count(&u) && !new_points.count(&v))
                continue;
            std::vector<TinLocator::Corners> around;
            for (const TinLocator::Item& it :
                 locator.near(std::min(u.east, v.east), std::min(u.north, v.north), std::max(u.east, v.east),
                              std::max(u.north, v.north)))
                if (!replaced_ids.count(it.id))
                    around.push_back(it.p);
            if (edge_crosses_any(u, v, around) || edge_crosses_any(u, v, own))
                return true;
        }
    return false;
}

// The whole TIN is free of crossings, computed once per list and then kept by the local
// edits that check their new edges.
bool tin_crossing_free(SurfaceHost& host)
{
    TinLocator& loc = tin_locator();
    loc.ensure(host.tin_triangles());
    if (!loc.crossing_free)
        loc.crossing_free = validate_tin_no_edge_crossings(host.tin_triangles().vec()).ok;
    return *loc.crossing_free;
}

// The edit as the canvas's edge cache reads it (canvas/tin_edit_journal.h).
void record_tin_list_edit(const ListHandle& before, const ModelList<TinTriangle>& tin, std::vector<std::size_t> removed,
                          std::vector<std::size_t> added)
{
    tin_edit_journal().record(
        TinListEdit{before, {tin.generation(), tin.size()}, std::move(removed), std::move(added)});
}

using Surroundings = std::vector<std::pair<std::size_t, TinTriangle>>;

// The triangles around an edit as the list holds them before it, for the edge list's patch
// (canvas/tin_edit_journal.h): those whose box meets the box of the edit's corners, grown
// by the edge keys' rounding. Had from the locator or the boxes of one in the making;
// nothing when neither answers at once for every triangle.
std::optional<Surroundings> surroundings_of(const ModelList<TinTriangle>& tin, TinLocator* loc,
                                            const std::vector<TinTriangle>& removed,
                                            const std::vector<TinTriangle>& added)
{
    constexpr std::size_t kMost = 256;
    constexpr double kRounding = 1e-6;
    if (removed.size() + added.size() > kMost)
        return std::nullopt;
    double e0 = INFINITY, n0 = INFINITY, e1 = -INFINITY, n1 = -INFINITY;
    for (const auto* list : {&removed, &added})
        for (const TinTriangle& t : *list)
            for (const PointPtr& p : t.p) {
                if (!p)
                    continue;
                if (!std::isfinite(p->east) || !std::isfinite(p->north))
                    return std::nullopt;
                e0 = std::min(e0, p->east), e1 = std::max(e1, p->east);
                n0 = std::min(n0, p->north), n1 = std::max(n1, p->north);
            }
    if (!(e0 <= e1 && n0 <= n1))
        return std::nullopt;
    e0 -= kRounding, n0 -= kRounding, e1 += kRounding, n1 += kRounding;
    Surroundings out;
    if (!loc) {
        std::vector<TinLocator::Found> near;
        if (!TinLocator::all_placed_before_ready(tin) || !TinLocator::boxes_meeting_before_ready(tin, e0, n0, e1, n1, near))
            return std::nullopt;
        for (const TinLocator::Found& f : near)
            out.emplace_back(f.position, tin[f.position]);
        return out;
    }
    if (loc->holding_slots() || !loc->current_for(tin) || !loc->all_placed())
        return std::nullopt;
    for (const TinLocator::Item& it : loc->near(e0, n0, e1, n1)) {
        const std::size_t at = loc->position_of(it.id);
        if (at >= tin.size() || TinLocator::Corners{tin[at][0].get(), tin[at][1].get(), tin[at][2].get()} != it.p)
            return std::nullopt;
        out.emplace_back(at, tin[at]);
    }
    return out;
}

std::vector<std::size_t> tail_positions(std::size_t size, std::size_t count)
{
    std::vector<std::size_t> out;
    for (std::size_t i = size - count; i < size; ++i)
        out.push_back(i);
    return out;
}

// Takes the triangles at the ascending, distinct positions out of the list; the rest keep
// their order.
void compact_tin(ModelList<TinTriangle>& tin, const std::vector<int>& pos)
{
    take_out_positions(tin, std::vector<std::size_t>(pos.begin(), pos.end()));
}

// Takes the triangles at the positions out of the list (the rest keep their order) and
// appends the new ones; the centroid and locator grids follow the edit.
void close_up_held_slots(SurfaceHost& host);
void undo_by_copy(ModelList<TinTriangle>& tin, const std::vector<TinTriangle>& new_triangles,
                  const std::vector<int>& removed_indices, const std::vector<TinTriangle>& removed_triangles);

// What an edit did to the indexes (for its undo).
struct IndexEdits {
    TinLocator::Edit locator;
    TinWindowIndex::Edit window;
    std::optional<bool> verdict_before;
};

void patch_tin_in_place(SurfaceHost& host, const std::vector<int>& removed_indices,
                        const std::vector<TinTriangle>& removed, const std::vector<TinTriangle>& added,
                        bool keeps_crossing_verdict, IndexEdits* record = nullptr)
{
    ModelList<TinTriangle>& tin = host.tin_triangles();
    // Right after an Open the indexes may still be in the making: the edit is kept for
    // them to replay rather than waited for.
    const bool locator_later = TinLocator::deferring(tin);
    const bool window_later = TinWindowIndex::deferring(tin);
    TinLocator* loc = locator_later ? nullptr : &tin_locator();
    // Empty slots are kept only while the index knows them.
    if (loc && loc->holding_slots() && !loc->current_for(tin))
        close_up_held_slots(host);
    const bool holding = loc && loc->holding_slots();
    const ListHandle before{tin.generation(), tin.size()};
    const std::optional<bool> verdict = loc && loc->current_for(tin) ? loc->crossing_free : std::nullopt;
    std::optional<Surroundings> around = holding ? std::nullopt : surroundings_of(tin, loc, removed, added);
    // The contour patch reads the centroid grid right after: built here, before the edit
    // rather than after it, the edit is recorded on it and its undo can take it back.
    if (record && !window_later)
        tin_window_index().ensure(tin);
    std::vector<int> pos;
    for (int p : removed_indices)
        if (p >= 0 && static_cast<std::size_t>(p) < tin.size())
            pos.push_back(p);
    std::sort(pos.begin(), pos.end());
    pos.erase(std::unique(pos.begin(), pos.end()), pos.end());
    if (holding) {
        // The slots stay, emptied, until the batch closes the list up once.
        std::vector<std::size_t>& held = local_tin_batch_state()._held_empty_slots;
        for (int p : pos) {
            const std::size_t slot = loc->id_at(static_cast<std::size_t>(p));
            tin[slot] = TinTriangle{};
            held.push_back(slot);
        }
    } else {
        compact_tin(tin, pos);
    }
    for (const TinTriangle& t : added)
        tin.push_back(t);
    if (!holding)
        record_tin_list_edit(before, tin, std::vector<std::size_t>(pos.begin(), pos.end()),
                             tail_positions(tin.size(), added.size()));
    if (around)
        tin_edit_surroundings().record({before, {tin.generation(), tin.size()}, std::move(*around)});
    TinLocator::Edit* locator_record = record ? &record->locator : nullptr;
    if (!(locator_later && TinLocator::defer_edit(tin, before, pos, added, locator_record))) {
        TinLocator& now = tin_locator();
        now.apply_edit(tin, before, pos, added, locator_record);
        now.crossing_free = (keeps_crossing_verdict && now.current_for(tin)) ? verdict : std::nullopt;
    }
    TinWindowIndex::Edit* window_record = record ? &record->window : nullptr;
    if (!(window_later && TinWindowIndex::defer_edit(tin, before, removed, added, window_record)))
        tin_window_index().apply_edit(tin, before, removed, added, window_record);
    if (record)
        record->verdict_before = verdict;
}

// Closes the list up over the slots the batch's inserts emptied, once: the list then is
// what closing it up after each insert gives.
void close_up_held_slots(SurfaceHost& host)
{
    TinLocator& loc = tin_locator();
    if (!loc.holding_slots())
        return;
    ModelList<TinTriangle>& tin = host.tin_triangles();
    std::vector<std::size_t>& held = local_tin_batch_state()._held_empty_slots;
    const ListHandle before{tin.generation(), tin.size()};
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    std::vector<int> pos(held.begin(), held.end());
    held.clear();
    compact_tin(tin, pos);
    loc.end_holding_slots(tin, before);
    tin_window_index().closed_up(tin, before);
}

} // namespace

LocalTinBatchState& local_tin_batch_state()
{
    static LocalTinBatchState state;
    return state;
}

// ---- Commands --------------------------------------------------------------------------

LocalTINInsertCommand::LocalTINInsertCommand(SurfaceHost* host, std::vector<int> removed_indices_,
                                             std::vector<TinTriangle> removed_triangles_,
                                             std::vector<TinTriangle> new_triangles_, bool internal_)
    : Command(QStringLiteral("Локальная вставка точки в TIN")), main_window(host),
      removed_indices(std::move(removed_indices_)), removed_triangles(std::move(removed_triangles_)),
      new_triangles(std::move(new_triangles_)), internal(internal_)
{
}

void LocalTINInsertCommand::execute()
{
    applied = false;
    // A command that changes nothing is not recorded.
    applied_nothing = true;
    if (!main_window)
        return;
    SurfaceHost& host = *main_window;
    // The keyed state as this execute finds it, not as the first one did.
    keyed_.forget();
    const std::size_t lines_before = polyline_count(host.elevation_contours());
    IndexEdits edits;
    patch_tin_in_place(host, removed_indices, removed_triangles, new_triangles, keeps_crossing_verdict, &edits);
    locator_edit_ = std::move(edits.locator);
    window_edit_ = std::move(edits.window);
    verdict_before_ = edits.verdict_before;
    applied = true;
    applied_nothing = false;
    LocalTinBatchState& batch = local_tin_batch_state();
    const bool deferred = batch._suppress_contour_patch && !batch_member;
    if (batch_member && !deferred) {
        if (!contour_edit.empty() && redo_contour_edit(host.elevation_contours(), contour_edit))
            invalidate_contour_caches(host);
    } else if (deferred) {
        // The batch's patch at its end gives the last command its edit.
        batch_member = true;
        if (batch._deferred_old_tris && batch._deferred_new_tris) {
            for (const TriData& t : tri_data_of(removed_triangles))
                batch._deferred_old_tris->push_back(t);
            for (const TriData& t : tri_data_of(new_triangles))
                batch._deferred_new_tris->push_back(t);
        }
    } else {
        // A redo patches again from the same TIN and contours, which gives the same lines.
        contour_edit = ContourEdit();
        try {
            _patch_contours_locally(host, tri_data_of(removed_triangles), tri_data_of(new_triangles), &contour_edit);
        } catch (...) {
        }
    }
    drop_contour_keys(host, keyed_);
    if (is_debug_io_enabled())
        debug_log(PATCH_LOG, QStringLiteral("INSERT TRIANGLES removed=%1 new=%2 polylines %3 -> %4")
                                 .arg(removed_triangles.size())
                                 .arg(new_triangles.size())
                                 .arg(lines_before)
                                 .arg(polyline_count(host.elevation_contours())));
    host.set_project_dirty(true);
    if (!deferred)
        refresh(host, false);
}

void LocalTINInsertCommand::undo()
{
    if (!main_window)
        return;
    SurfaceHost& host = *main_window;
    if (!undo_in_place(host))
        undo_by_copy(host.tin_triangles(), new_triangles, removed_indices, removed_triangles);
    if (!contour_edit.empty() && undo_contour_edit(host.elevation_contours(), contour_edit))
        invalidate_contour_caches(host);
    keyed_.restore(host.scene_keyed_state());
    host.set_project_dirty(true);
    refresh(host, false);
}

bool LocalTINInsertCommand::undo_in_place(SurfaceHost& host)
{
    ModelList<TinTriangle>& tin = host.tin_triangles();
    const std::size_t k = new_triangles.size(), r = removed_triangles.size();
    if ((!TinLocator::deferring(tin) && tin_locator().holding_slots()) || removed_indices.size() != r || tin.size() < k)
        return false;
    for (std::size_t i = 0; i < k; ++i)
        if (tin[tin.size() - k + i].p != new_triangles[i].p)
            return false;
    std::vector<std::size_t> pos;
    for (std::size_t i = 0; i < r; ++i) {
        if (removed_indices[i] < 0 || (i > 0 && removed_indices[i] <= removed_indices[i - 1]))
            return false;
        pos.push_back(static_cast<std::size_t>(removed_indices[i]));
    }
    if (r > 0 && pos.back() >= tin.size() - k + r)
        return false;
    const ListHandle before{tin.generation(), tin.size()};
    tin.erase(tin.end() - static_cast<std::ptrdiff_t>(k), tin.end());
    put_in_positions(tin, pos, removed_triangles);
    record_tin_list_edit(before, tin, tail_positions(before.second, k), pos);
    if (!TinLocator::defer_undo(tin, before, locator_edit_)) {
        TinLocator& loc = tin_locator();
        loc.undo_edit(tin, before, locator_edit_);
        loc.crossing_free = loc.current_for(tin) ? verdict_before_ : std::nullopt;
    }
    if (!TinWindowIndex::defer_undo(tin, before, window_edit_))
        tin_window_index().undo_edit(tin, before, window_edit_);
    return true;
}

namespace {

// The undo of a local edit from any list: its new triangles are taken out where they are
// found from the end, its removed ones put back at their positions.
void undo_by_copy(ModelList<TinTriangle>& tin, const std::vector<TinTriangle>& new_triangles,
                  const std::vector<int>& removed_indices, const std::vector<TinTriangle>& removed_triangles)
{
    std::vector<TinTriangle> list = tin.vec();
    auto same = [](const TinTriangle& a, const TinTriangle& b) { return a.p == b.p; };
    for (auto it = new_triangles.rbegin(); it != new_triangles.rend(); ++it) {
        // The new triangles stand at the end: the equal entry is searched from there.
        const auto hit = std::find_if(list.rbegin(), list.rend(), [&](const TinTriangle& t) { return same(t, *it); });
        if (hit != list.rend())
            list.erase(std::next(hit).base());
    }
    for (std::size_t i = 0; i < removed_triangles.size() && i < removed_indices.size(); ++i) {
        const std::size_t at = std::min(static_cast<std::size_t>(std::max(removed_indices[i], 0)), list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), removed_triangles[i]);
    }
    // The list is the one this command found (a TIN read from a file may cross): it goes
    // back without the crossing test, which would leave the split in place.
    tin = std::move(list);
}

} // namespace

LocalTINContourPatchCommand::LocalTINContourPatchCommand(SurfaceHost* host, std::vector<TriData> old_data,
                                                         std::vector<TriData> new_data)
    : Command(QStringLiteral("Обновить горизонтали (локально)")), main_window(host),
      old_tri_data(std::move(old_data)), new_tri_data(std::move(new_data))
{
}

void LocalTINContourPatchCommand::execute()
{
    if (!main_window)
        return;
    SurfaceHost& host = *main_window;
    keyed_.forget();
    const std::size_t lines_before = polyline_count(host.elevation_contours());
    if (patched) {
        redo_contour_edit(host.elevation_contours(), contour_edit);
    } else {
        patched = true;
        try {
            _patch_contours_locally(host, old_tri_data, new_tri_data, &contour_edit);
        } catch (...) {
        }
    }
    drop_contour_keys(host, keyed_);
    if (is_debug_io_enabled())
        debug_log(PATCH_LOG, QStringLiteral("CONTOUR PATCH (standalone) triangles=%1 polylines %2 -> %3")
                                 .arg(new_tri_data.size())
                                 .arg(lines_before)
                                 .arg(polyline_count(host.elevation_contours())));
    host.set_project_dirty(true);
    invalidate_contour_caches(host);
    refresh_surface_canvas(host);
}

void LocalTINContourPatchCommand::undo()
{
    if (!main_window)
        return;
    SurfaceHost& host = *main_window;
    undo_contour_edit(host.elevation_contours(), contour_edit);
    keyed_.restore(host.scene_keyed_state());
    host.set_project_dirty(true);
    invalidate_contour_caches(host);
    refresh_surface_canvas(host);
}

namespace {

using TriangleId = std::array<const Point*, 3>;

TriangleId id_of(const TinTriangle& t) { return {t[0].get(), t[1].get(), t[2].get()}; }

struct TriangleIdHash {
    std::size_t operator()(const TriangleId& k) const
    {
        return std::hash<const void*>()(k[0]) * 1000003u ^ std::hash<const void*>()(k[1]) * 31u ^
               std::hash<const void*>()(k[2]);
    }
};

} // namespace

namespace {

// What a held run did, read from its commands' records: the triangles of the TIN before
// it that it took out (by position), and its edits of the two indexes as one.
struct RunRecord {
    bool ok = false;
    std::vector<std::size_t> removed_at;
    std::vector<TinTriangle> removed;
    TinLocator::Edit locator;  // killed: the ids before, added: the run's that stand
    TinWindowIndex::Edit window;
};

// Entries put in and taken out over a run: those taken out that it had not put in, and
// those it put in that still stand.
template <typename Id> struct NetIds {
    std::unordered_set<Id> in, out;
    void edit(const std::vector<Id>& killed, const std::vector<Id>& added)
    {
        for (Id id : killed)
            if (!in.erase(id))
                out.insert(id);
        for (Id id : added)
            in.insert(id);
    }
    static std::vector<Id> sorted(const std::unordered_set<Id>& ids)
    {
        std::vector<Id> v(ids.begin(), ids.end());
        std::sort(v.begin(), v.end());
        return v;
    }
};

RunRecord record_of_run(const LocalTinRun& run, const std::vector<const LocalTINInsertCommand*>& steps,
                        const ModelList<TinTriangle>& after)
{
    RunRecord r;
    if (!run.held)
        return r;
    std::map<std::uint32_t, TinTriangle> taken;
    NetIds<std::uint32_t> loc, win;
    std::uint64_t win_build = 0;
    bool win_ok = true;
    for (const LocalTINInsertCommand* c : steps) {
        const TinLocator::Edit& e = c->locator_edit_;
        if (e.build != run.build || e.killed.size() != c->removed_triangles.size() ||
            c->removed_indices.size() != e.killed.size())
            return r;
        for (std::size_t i = 1; i < c->removed_indices.size(); ++i)
            if (c->removed_indices[i] <= c->removed_indices[i - 1])
                return r;
        for (std::size_t i = 0; i < e.killed.size(); ++i)
            if (e.killed[i] < run.size_before)
                taken.emplace(e.killed[i], c->removed_triangles[i]);
        loc.edit(e.killed, e.added);
        const TinWindowIndex::Edit& w = c->window_edit_;
        win_ok = win_ok && w.build != 0 && (win_build == 0 || w.build == win_build);
        win_build = w.build;
        if (win_ok)
            win.edit(w.killed, w.added);
    }
    const std::vector<std::uint32_t> standing = NetIds<std::uint32_t>::sorted(loc.in);
    if (taken.size() > run.size_before || after.size() != run.size_before - taken.size() + standing.size())
        return r;
    // The run's triangles that stand are the tail of the TIN after it, in id order.
    TinLocator& locator = tin_locator();
    if (!locator.current_for(after) || locator.holding_slots() || locator.build_id() != run.build)
        return r;
    const std::size_t kept = after.size() - standing.size();
    for (std::size_t i = 0; i < standing.size(); ++i)
        if (locator.id_at(kept + i) != standing[i])
            return r;
    for (auto& [id, t] : taken) {
        r.removed_at.push_back(id);
        r.removed.push_back(t);
    }
    r.locator = TinLocator::Edit{run.build, std::vector<std::uint32_t>(r.removed_at.begin(), r.removed_at.end()),
                                 standing};
    if (win_ok && win_build != 0)
        r.window = TinWindowIndex::Edit{win_build, NetIds<std::uint32_t>::sorted(win.out),
                                        NetIds<std::uint32_t>::sorted(win.in)};
    r.ok = true;
    return r;
}

std::vector<const LocalTINInsertCommand*> inserts_of(const std::vector<CommandPtr>& steps)
{
    std::vector<const LocalTINInsertCommand*> out;
    for (const CommandPtr& c : steps) {
        const auto* insert = dynamic_cast<const LocalTINInsertCommand*>(c.get());
        if (!insert)
            return {};
        out.push_back(insert);
    }
    return out;
}

// Both triangle indexes keep the same edit record; its reverse swaps what died and what came.
TinIndexEdit reversed(const TinIndexEdit& e) { return {e.build, e.added, e.killed}; }

} // namespace

LocalTinRunUndo::LocalTinRunUndo(const LocalTinRun& run, const ModelList<TinTriangle>& after,
                                 std::vector<CommandPtr> steps)
    : steps_(std::move(steps))
{
    const std::vector<const LocalTINInsertCommand*> inserts = inserts_of(steps_);
    if (inserts.empty())
        return;
    RunRecord r = record_of_run(run, inserts, after);
    if (!r.ok)
        return;
    removed_at_ = std::move(r.removed_at);
    removed_ = std::move(r.removed);
    added_.assign(after.end() - static_cast<std::ptrdiff_t>(r.locator.added.size()), after.end());
    locator_undo_ = std::move(r.locator);
    window_undo_ = std::move(r.window);
    first_run_id_ = static_cast<std::uint32_t>(run.size_before);
    whole_ = true;
}

LocalTinRunUndo::LocalTinRunUndo(const std::vector<TinTriangle>& before, const ModelList<TinTriangle>& after,
                                 std::vector<CommandPtr> steps)
    : steps_(std::move(steps))
{
    // The triangles the run took out of the TIN before it: those its inserts removed
    // that none of them had put in.
    std::unordered_set<TriangleId, TriangleIdHash> put_in, taken;
    for (const CommandPtr& c : steps_) {
        const auto* insert = dynamic_cast<const LocalTINInsertCommand*>(c.get());
        if (!insert)
            return;
        for (const TinTriangle& t : insert->removed_triangles)
            if (!put_in.count(id_of(t)))
                taken.insert(id_of(t));
        for (const TinTriangle& t : insert->new_triangles)
            put_in.insert(id_of(t));
    }
    for (std::size_t i = 0; i < before.size() && removed_.size() < taken.size(); ++i)
        if (taken.count(id_of(before[i]))) {
            removed_at_.push_back(i);
            removed_.push_back(before[i]);
        }
    if (removed_.size() != taken.size() || after.size() + removed_.size() < before.size())
        return;
    // The TIN after is the one before less those, in its order, then the new triangles.
    const std::size_t kept = before.size() - removed_.size();
    std::size_t r = 0, k = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (r < removed_at_.size() && removed_at_[r] == i) {
            ++r;
            continue;
        }
        if (id_of(after[k++]) != id_of(before[i]))
            return;
    }
    added_.assign(after.begin() + static_cast<std::ptrdiff_t>(kept), after.end());
    whole_ = true;
}

void LocalTinRunUndo::replay_contours(SurfaceHost& host, bool back)
{
    bool changed = false;
    auto apply = [&](const CommandPtr& c) {
        auto* insert = static_cast<LocalTINInsertCommand*>(c.get());
        if (!insert->contour_edit.empty())
            changed = (back ? undo_contour_edit(host.elevation_contours(), insert->contour_edit)
                            : redo_contour_edit(host.elevation_contours(), insert->contour_edit)) ||
                      changed;
    };
    if (back)
        std::for_each(steps_.rbegin(), steps_.rend(), apply);
    else
        std::for_each(steps_.begin(), steps_.end(), apply);
    if (changed)
        invalidate_contour_caches(host);
}

void LocalTinRunUndo::undo(SurfaceHost& host)
{
    ModelList<TinTriangle>& tin = host.tin_triangles();
    // In one pass only from the TIN the run left (its new triangles at the end).
    bool as_left = whole_ && tin.size() >= added_.size();
    for (std::size_t i = 0; as_left && i < added_.size(); ++i)
        as_left = id_of(tin[tin.size() - added_.size() + i]) == id_of(added_[i]);
    if (!as_left) {
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
            (*it)->undo();
        return;
    }
    const ListHandle before{tin.generation(), tin.size()};
    tin.erase(tin.end() - static_cast<std::ptrdiff_t>(added_.size()), tin.end());
    put_in_positions(tin, removed_at_, removed_);
    // Without records (a run given the TIN before it) both undo edits drop the indexes.
    // The locator forgets the run's entries, so that the next run can hold its slots
    // without numbering the entries afresh.
    TinLocator& loc = tin_locator();
    loc.undo_edit(tin, before, locator_undo_);
    if (loc.current_for(tin) && locator_undo_.build == loc.build_id())
        loc.drop_entries_from(first_run_id_);
    tin_window_index().undo_edit(tin, before, window_undo_);
    replay_contours(host, true);
    static_cast<LocalTINInsertCommand*>(steps_.front().get())->keyed_.restore(host.scene_keyed_state());
    host.set_project_dirty(true);
    refresh(host, false);
}

void LocalTinRunUndo::redo(SurfaceHost& host)
{
    ModelList<TinTriangle>& tin = host.tin_triangles();
    // In one pass only from the TIN the run found (its removed triangles in their places).
    bool as_found = whole_;
    for (std::size_t r = 0; as_found && r < removed_at_.size(); ++r)
        as_found = removed_at_[r] < tin.size() && id_of(tin[removed_at_[r]]) == id_of(removed_[r]);
    if (!as_found) {
        for (const CommandPtr& c : steps_)
            c->execute();
        return;
    }
    const ListHandle before{tin.generation(), tin.size()};
    compact_tin(tin, std::vector<int>(removed_at_.begin(), removed_at_.end()));
    tin.insert(tin.end(), added_.begin(), added_.end());
    // The locator takes the run's triangles as new entries (those of the run may be
    // forgotten); the ids are kept for the next undo.
    TinLocator& loc = tin_locator();
    const bool recorded = locator_undo_.build != 0 && locator_undo_.build == loc.build_id();
    TinLocator::Edit again;
    loc.apply_edit(tin, before, std::vector<int>(removed_at_.begin(), removed_at_.end()), added_, &again);
    if (recorded && again.build != 0 && !again.added.empty()) {
        first_run_id_ = again.added.front();
        locator_undo_ = std::move(again);
    } else if (recorded) {
        locator_undo_ = TinLocator::Edit{};
    }
    tin_window_index().undo_edit(tin, before, reversed(window_undo_));
    replay_contours(host, false);
    // The first step's capture, which undo restores, is the keyed state this redo found.
    for (const CommandPtr& c : steps_) {
        SceneKeyedUndo& keyed = static_cast<LocalTINInsertCommand*>(c.get())->keyed_;
        keyed.forget();
        drop_contour_keys(host, keyed);
    }
    host.set_project_dirty(true);
    refresh(host, false);
}

CommandPtr make_local_tin_command(SurfaceHost& host, std::vector<int> removed_indices,
                                  std::vector<TinTriangle> removed_triangles, std::vector<TinTriangle> new_triangles)
{
    if (const auto& hook = surface_hooks().make_local_tin_command)
        if (CommandPtr c = hook(host, removed_indices, removed_triangles, new_triangles, true))
            return c;
    return std::make_unique<LocalTINInsertCommand>(&host, std::move(removed_indices), std::move(removed_triangles),
                                                   std::move(new_triangles), true);
}

bool push_local_tin_command(SurfaceHost& host, CommandPtr command)
{
    if (!command)
        return false;
    command->execute();
    auto* local = dynamic_cast<LocalTINInsertCommand*>(command.get());
    if ((local && !local->applied) || command->applied_nothing)
        return false;
    host.record_executed_command(std::move(command));
    if (is_debug_io_enabled())
        debug_log(FLIP_LOG, QStringLiteral("[TIN-LOCAL] push local command, undo stack %1").arg(host.undo_history_size()));
    return true;
}

// ---- Inserting points ------------------------------------------------------------------

namespace {

struct Location {
    std::uint32_t id = 0;
    TinTriangle triangle;
    double u = 0, v = 0, w = 0;
};

// The first triangle in list order whose barycentric weights at p are all >= -1e-9.
bool entry_matches(const TinTriangle& t, const TinLocator::Corners& c)
{
    return t[0].get() == c[0] && t[1].get() == c[1] && t[2].get() == c[2];
}

std::optional<Location> locate(SurfaceHost& host, const Point& p, bool retried = false)
{
    TinLocator& loc = tin_locator();
    const ModelList<TinTriangle>& tin = host.tin_triangles();
    if (loc.holding_slots() && !loc.current_for(tin))
        close_up_held_slots(host);
    loc.ensure(tin);
    for (const TinLocator::Item& it : loc.near(p.east, p.north, p.east, p.north)) {
        // An element replaced in place leaves the list's generation alone: such a grid is
        // built again before any of its points is read.
        const std::size_t at = loc.slot_of(it.id);
        if (at >= tin.size() || !entry_matches(tin[at], it.p)) {
            close_up_held_slots(host);
            loc.invalidate();
            return retried ? std::nullopt : locate(host, p, true);
        }
        const Point &a = *it.p[0], &b = *it.p[1], &c = *it.p[2];
        const double d = (b.north - c.north) * (a.east - c.east) + (c.east - b.east) * (a.north - c.north);
        if (std::fabs(d) < 1e-12)
            continue;
        const double u = ((b.north - c.north) * (p.east - c.east) + (c.east - b.east) * (p.north - c.north)) / d;
        const double v = ((c.north - a.north) * (p.east - c.east) + (a.east - c.east) * (p.north - c.north)) / d;
        const double w = 1.0 - u - v;
        if (u >= -1e-9 && v >= -1e-9 && w >= -1e-9)
            return Location{it.id, tin[at], u, v, w};
    }
    return std::nullopt;
}

// The first other live triangle in list order with both e0 and e1 as vertices.
std::optional<std::pair<std::uint32_t, const Point*>> across_edge(const Point* e0, const Point* e1,
                                                                  std::uint32_t except)
{
    for (const TinLocator::Item& it : tin_locator().near(e0->east, e0->north, e0->east, e0->north)) {
        if (it.id == except)
            continue;
        const auto has = [&](const Point* q) { return std::find(it.p.begin(), it.p.end(), q) != it.p.end(); };
        if (has(e0) && has(e1))
            for (const Point* q : it.p)
                if (q != e0 && q != e1)
                    return std::make_pair(it.id, q);
    }
    return std::nullopt;
}

const PointPtr& ptr_of(const TinTriangle& t, const Point* q)
{
    for (const PointPtr& p : t.p)
        if (p.get() == q)
            return p;
    return t.p[0];
}

struct Split {
    std::vector<std::uint32_t> ids; // ascending
    std::vector<TinTriangle> removed;
    std::vector<TinTriangle> added;
};

// The split of step 3-5: on an inner edge four triangles replace two; inside (or on an
// outer edge, where the one triangle without area is left out) three replace one.
Split split_at(SurfaceHost& host, const PointPtr& p, const Location& at)
{
    const TinTriangle& t = at.triangle;
    const PointPtr &a = t[0], &b = t[1], &c = t[2];
    int edge = -1; // 0: (a, b), 1: (a, c), 2: (b, c)
    if (std::fabs(at.w) < 1e-6)
        edge = 0;
    else if (std::fabs(at.v) < 1e-6)
        edge = 1;
    else if (std::fabs(at.u) < 1e-6)
        edge = 2;
    if (edge >= 0) {
        const PointPtr& e0 = edge == 2 ? b : a;
        const PointPtr& e1 = edge == 0 ? b : c;
        const PointPtr& o = edge == 0 ? c : (edge == 1 ? b : a);
        if (const auto other = across_edge(e0.get(), e1.get(), at.id)) {
            const TinTriangle& t2 = host.tin_triangles()[tin_locator().slot_of(other->first)];
            const PointPtr& o2 = ptr_of(t2, other->second);
            Split s;
            const bool first_is_found = at.id < other->first;
            s.ids = first_is_found ? std::vector<std::uint32_t>{at.id, other->first}
                                   : std::vector<std::uint32_t>{other->first, at.id};
            s.removed = first_is_found ? std::vector<TinTriangle>{t, t2} : std::vector<TinTriangle>{t2, t};
            s.added = {TinTriangle{{p, e0, o}}, TinTriangle{{p, o, e1}}, TinTriangle{{p, e1, o2}},
                       TinTriangle{{p, o2, e0}}};
            return s;
        }
    }
    Split s{{at.id}, {t}, {}};
    if (edge != 0)
        s.added.push_back(TinTriangle{{p, a, b}});
    if (edge != 2)
        s.added.push_back(TinTriangle{{p, b, c}});
    if (edge != 1)
        s.added.push_back(TinTriangle{{p, c, a}});
    return s;
}

bool at_a_vertex(const Point& p, const TinTriangle& t)
{
    for (const PointPtr& q : t.p)
        if (std::hypot(q->east - p.east, q->north - p.north) < 1e-6)
            return true;
    return false;
}

void log_flip(const QString& line)
{
    if (is_debug_io_enabled())
        debug_log(FLIP_LOG, line);
}

// The insert of one point; the recorded command, or nullptr.
LocalTINInsertCommand* insert_point(SurfaceHost& host, const PointPtr& p)
{
    if (!is_relief(p) || host.tin_triangles().empty() || !std::isfinite(p->east) || !std::isfinite(p->north))
        return nullptr;
    const std::optional<Location> at = locate(host, *p);
    // A point on an existing vertex would give triangles without area.
    if (!at || at_a_vertex(*p, at->triangle))
        return nullptr;
    Split s = split_at(host, p, *at);
    const bool batch = local_tin_batch_state()._suppress_contour_patch;
    if (!batch) {
        const std::unordered_set<std::uint32_t> replaced(s.ids.begin(), s.ids.end());
        if (!tin_crossing_free(host) || new_edges_cross(tin_locator(), s.added, replaced, {p.get()})) {
            log_flip(QStringLiteral("[TIN-VALIDATE][REJECT] local_tin_insert_point: crossing edges"));
            return nullptr;
        }
    }
    std::vector<int> positions;
    for (std::uint32_t id : s.ids)
        positions.push_back(static_cast<int>(tin_locator().position_of(id)));
    CommandPtr cmd = make_local_tin_command(host, positions, std::move(s.removed), std::move(s.added));
    auto* raw = dynamic_cast<LocalTINInsertCommand*>(cmd.get());
    if (raw)
        raw->keeps_crossing_verdict = !batch;
    return push_local_tin_command(host, std::move(cmd)) ? raw : nullptr;
}

using TriKey = std::array<std::int64_t, 9>;

TriKey key_of(const TriData& t)
{
    std::array<std::array<std::int64_t, 3>, 3> v;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            v[i][k] = static_cast<std::int64_t>(std::nearbyint(t.v[i][k] * 1e4));
    std::sort(v.begin(), v.end());
    TriKey key;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            key[i * 3 + k] = v[i][k];
    return key;
}

// The entries of `list` left after cancelling up to as many of each key as `other` holds.
std::vector<TriData> net_of(const std::vector<TriData>& list, const std::vector<TriData>& other)
{
    std::map<TriKey, int> budget;
    for (const TriData& t : other)
        ++budget[key_of(t)];
    std::vector<TriData> kept;
    for (const TriData& t : list) {
        auto it = budget.find(key_of(t));
        if (it != budget.end() && it->second > 0)
            --it->second;
        else
            kept.push_back(t);
    }
    return kept;
}

// Puts the TIN of before the batch back: the copy where one was kept, else from the
// run's records, else by taking its inserts back one by one.
void take_batch_back(SurfaceHost& host, const LocalTinRun& run, const std::vector<LocalTINInsertCommand*>& made,
                     const std::optional<std::vector<TinTriangle>>& tin_before)
{
    ModelList<TinTriangle>& tin = host.tin_triangles();
    if (tin_before) {
        tin = *tin_before;
        return;
    }
    const RunRecord r = record_of_run(run, std::vector<const LocalTINInsertCommand*>(made.begin(), made.end()), tin);
    if (r.ok) {
        tin.erase(tin.end() - static_cast<std::ptrdiff_t>(r.locator.added.size()), tin.end());
        put_in_positions(tin, r.removed_at, r.removed);
    } else {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            undo_by_copy(tin, (*it)->new_triangles, (*it)->removed_indices, (*it)->removed_triangles);
    }
    tin_locator().invalidate();
    tin_window_index().invalidate();
}

// Whether the batch's triangles that still stand cross no edge around them (crossings the
// TIN had before the batch are not the batch's).
bool batch_is_clean(SurfaceHost& host, const std::vector<LocalTINInsertCommand*>& made)
{
    std::vector<TinTriangle> alive;
    TinLocator& loc = tin_locator();
    loc.ensure(host.tin_triangles());
    for (LocalTINInsertCommand* c : made)
        for (const TinTriangle& t : c->new_triangles)
            alive.push_back(t);
    // Triangles replaced later in the batch no longer stand in the TIN.
    std::vector<TinTriangle> standing;
    for (const TinTriangle& t : alive) {
        bool found = false;
        for (const TinLocator::Item& it : loc.near(t[0]->east, t[0]->north, t[0]->east, t[0]->north))
            if (it.p == TinLocator::Corners{t[0].get(), t[1].get(), t[2].get()})
                found = true;
        if (found)
            standing.push_back(t);
    }
    std::unordered_set<const Point*> inserted;
    for (LocalTINInsertCommand* c : made)
        if (!c->new_triangles.empty())
            inserted.insert(c->new_triangles.front()[0].get());
    return !new_edges_cross(loc, standing, {}, inserted, true);
}

} // namespace

bool local_tin_insert_point(SurfaceHost& host, const PointPtr& new_point)
{
    return insert_point(host, new_point) != nullptr;
}

LocalTinRun batch_local_tin_insert_points(SurfaceHost& host, const std::vector<PointPtr>& points,
                                          const QString& debug_label)
{
    LocalTinRun run;
    if (points.empty())
        return run;
    LocalTinBatchState& st = local_tin_batch_state();
    const std::size_t history_before = host.undo_history_size();
    std::vector<LocalTINInsertCommand*> made;
    // A replaced insert command leaves no records to take the batch back from.
    std::optional<std::vector<TinTriangle>> tin_before;
    if (surface_hooks().make_local_tin_command)
        tin_before = host.tin_triangles().vec();
    try {
        st._suppress_contour_patch = true;
        st._deferred_old_tris.emplace();
        st._deferred_new_tris.emplace();
        // The plain inserts leave their slots empty until the end (a replaced insert
        // command closes the list up itself).
        if (!tin_before) {
            run.size_before = host.tin_triangles().size();
            run.held = tin_locator().begin_holding_slots(host.tin_triangles());
            run.build = tin_locator().build_id();
        }
        for (const PointPtr& p : points) {
            try {
                if (LocalTINInsertCommand* c = insert_point(host, p))
                    made.push_back(c);
            } catch (...) {
            }
        }
        close_up_held_slots(host);
        st._suppress_contour_patch = false;
        const std::vector<TriData> old_all = *st._deferred_old_tris, new_all = *st._deferred_new_tris;
        const std::vector<TriData> net_old = net_of(old_all, new_all), net_new = net_of(new_all, old_all);
        if (!debug_label.isEmpty() && is_debug_io_enabled())
            debug_log(PATCH_LOG, QStringLiteral("BATCH %1: points=%2 deferred old=%3 new=%4 net old=%5 new=%6 "
                                                "cancelled=%7")
                                     .arg(debug_label, QString::number(points.size()),
                                          QString::number(old_all.size()), QString::number(new_all.size()),
                                          QString::number(net_old.size()), QString::number(net_new.size()),
                                          QString::number(old_all.size() - net_old.size())));
        if (!made.empty() && (!net_old.empty() || !net_new.empty())) {
            try {
                _patch_contours_locally(host, net_old, net_new, &made.back()->contour_edit);
            } catch (...) {
            }
        }
        if (!made.empty() && !batch_is_clean(host, made)) {
            log_flip(QStringLiteral("[TIN-VALIDATE][REJECT] batch_local_tin_insert_points: crossing edges"));
            // The batch is taken back whole, with the contour keys its inserts dropped.
            take_batch_back(host, run, made, tin_before);
            undo_contour_edit(host.elevation_contours(), made.back()->contour_edit);
            made.front()->keyed_.restore(host.scene_keyed_state());
            host.drop_undo_entries_above(history_before);
            host.show_status(tin_crossing_message(host), 8000);
        }
    } catch (...) {
    }
    close_up_held_slots(host);
    st.reset();
    refresh(host, true);
    return run;
}

// ---- Removing points -------------------------------------------------------------------

namespace {

// The list positions (ascending) of the live triangles that hold one of `gone`, from the
// locator's grid, or from the boxes a locator still in the making read; nothing when
// neither can answer for every triangle (the caller reads the list instead). A
// triangle's box holds its corners, so the cells of a corner hold the triangle.
std::optional<std::vector<std::size_t>> located_triangles_of(const ModelList<TinTriangle>& tin,
                                                             const std::vector<PointPtr>& points,
                                                             const std::unordered_set<const Point*>& gone)
{
    if (tin.empty())
        return std::nullopt;
    for (const PointPtr& p : points)
        if (p && (!std::isfinite(p->east) || !std::isfinite(p->north)))
            return std::nullopt;
    auto holds_gone = [&gone](const TinLocator::Corners& c) {
        return gone.count(c[0]) || gone.count(c[1]) || gone.count(c[2]);
    };
    std::vector<std::size_t> out;
    if (TinLocator::all_placed_before_ready(tin)) {
        std::vector<TinLocator::Found> near;
        bool answered = true;
        for (const PointPtr& p : points) {
            if (!p)
                continue;
            if (!(answered = TinLocator::boxes_meeting_before_ready(tin, p->east, p->north, p->east, p->north, near)))
                break;
            for (const TinLocator::Found& f : near)
                if (holds_gone(f.p))
                    out.push_back(f.position);
        }
        if (answered) {
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
            return out;
        }
        out.clear();
    }
    TinLocator& loc = tin_locator();
    if (loc.holding_slots())
        return std::nullopt;
    loc.ensure(tin);
    if (!loc.all_placed())
        return std::nullopt;
    std::vector<TinLocator::Item> found;
    for (const PointPtr& p : points) {
        if (!p)
            continue;
        for (const TinLocator::Item& it : loc.near(p->east, p->north, p->east, p->north))
            if (holds_gone(it.p))
                found.push_back(it);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i > 0 && found[i - 1].id == found[i].id)
            continue;
        const std::size_t at = loc.position_of(found[i].id);
        // An element replaced in place leaves the list's generation alone.
        if (at >= tin.size() || !entry_matches(tin[at], found[i].p)) {
            loc.invalidate();
            return std::nullopt;
        }
        out.push_back(at);
    }
    return out;
}

} // namespace

void prepare_local_tin_indexes(const ModelList<TinTriangle>& tin)
{
    TinLocator::prepare(tin);
    TinWindowIndex::prepare(tin);
}

TrianglesOfPoints triangles_of_points(SurfaceHost& host, const std::vector<PointPtr>& points)
{
    TrianglesOfPoints out;
    const ModelList<TinTriangle>& tin = host.tin_triangles();
    std::unordered_set<const Point*> gone;
    for (const PointPtr& p : points)
        if (p)
            gone.insert(p.get());
    if (const auto at = located_triangles_of(tin, points, gone)) {
        for (std::size_t i : *at) {
            out.positions.push_back(static_cast<int>(i));
            out.triangles.push_back(tin[i]);
        }
        return out;
    }
    auto uses_gone = [&gone](const TinTriangle& t) {
        return std::any_of(t.p.begin(), t.p.end(), [&gone](const PointPtr& q) { return gone.count(q.get()) > 0; });
    };
    for (std::size_t i = 0; i < tin.size(); ++i)
        if (uses_gone(tin[i])) {
            out.positions.push_back(static_cast<int>(i));
            out.triangles.push_back(tin[i]);
        }
    return out;
}

double _max_local_gap_ratio()
{
    try {
        const ContourPatchProfile profile = _get_contour_patch_stable_profile();
        if (const DataValue* v = profile.find(QStringLiteral("max_local_gap_ratio")))
            return v->to_double(0.02);
    } catch (...) {
    }
    return 0.02;
}

std::vector<PointPtr> _order_ring_vertices(const std::vector<std::pair<PointPtr, PointPtr>>& edges)
{
    if (edges.empty())
        return {};
    std::vector<PointPtr> order; // first appearance
    std::unordered_map<const Point*, std::vector<PointPtr>> next;
    auto see = [&](const PointPtr& a, const PointPtr& b) {
        if (!next.count(a.get()))
            order.push_back(a);
        next[a.get()].push_back(b);
    };
    for (const auto& [a, b] : edges) {
        see(a, b);
        see(b, a);
    }
    PointPtr cur = edges.front().first;
    for (const PointPtr& p : order)
        if (next[p.get()].size() == 1) {
            cur = p;
            break;
        }
    std::vector<PointPtr> chain;
    std::unordered_set<const Point*> seen;
    while (cur) {
        chain.push_back(cur);
        seen.insert(cur.get());
        PointPtr step;
        for (const PointPtr& n : next[cur.get()])
            if (!seen.count(n.get())) {
                step = n;
                break;
            }
        cur = step;
    }
    return chain;
}

namespace {

double cross(const Point& o, const Point& a, const Point& b)
{
    return (a.east - o.east) * (b.north - o.north) - (a.north - o.north) * (b.east - o.east);
}

// p inside or on the triangle (a, b, c): the three edge values are not of mixed signs.
bool inside_or_on(const Point& p, const Point& a, const Point& b, const Point& c)
{
    auto side = [&p](const Point& s, const Point& t) {
        return (p.east - s.east) * (t.north - s.north) - (t.east - s.east) * (p.north - s.north);
    };
    const double d1 = side(b, a), d2 = side(c, b), d3 = side(a, c);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

} // namespace

std::vector<TinTriangle> _ear_clip_triangulate_ring(const std::vector<PointPtr>& ring)
{
    const std::size_t n = ring.size();
    if (n < 3)
        return {};
    if (n == 3)
        return {TinTriangle{{ring[0], ring[1], ring[2]}}};
    double area2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point &a = *ring[i], &b = *ring[(i + 1) % n];
        area2 += a.east * b.north - b.east * a.north;
    }
    const bool ccw = area2 > 0;
    std::vector<std::size_t> work(n);
    for (std::size_t i = 0; i < n; ++i)
        work[i] = i;
    std::vector<TinTriangle> out;
    for (std::size_t pass = 0; work.size() > 3 && pass < n * n; ++pass) {
        const std::size_t m = work.size();
        bool clipped = false;
        for (std::size_t i = 0; i < m && !clipped; ++i) {
            const std::size_t ip = work[(i + m - 1) % m], ic = work[i], in = work[(i + 1) % m];
            const double c = cross(*ring[ip], *ring[ic], *ring[in]);
            if (!(ccw ? c > 0 : c < 0))
                continue;
            bool ear = true;
            for (std::size_t k : work)
                if (k != ip && k != ic && k != in && inside_or_on(*ring[k], *ring[ip], *ring[ic], *ring[in])) {
                    ear = false;
                    break;
                }
            if (!ear)
                continue;
            out.push_back(TinTriangle{{ring[ip], ring[ic], ring[in]}});
            work.erase(work.begin() + static_cast<std::ptrdiff_t>(i));
            clipped = true;
        }
        if (!clipped) {
            for (std::size_t i = 1; i + 1 < work.size(); ++i)
                out.push_back(TinTriangle{{ring[work[0]], ring[work[i]], ring[work[i + 1]]}});
            return out;
        }
    }
    if (work.size() == 3)
        out.push_back(TinTriangle{{ring[work[0]], ring[work[1]], ring[work[2]]}});
    return out;
}

namespace {

geos::Geom polygon_of(const TinTriangle& t)
{
    geos::Geom g = geos::polygon({QPointF(t[0]->east, t[0]->north), QPointF(t[1]->east, t[1]->north),
                                  QPointF(t[2]->east, t[2]->north)});
    if (!g || geos::is_empty(g.get()) || !geos::is_valid(g.get()))
        return {};
    return g;
}

struct Candidate {
    QString name;
    std::vector<TinTriangle> triangles;
    double gap = 1.0;
};

// Delaunay triangles of the zone points, less those lying outside the check area by more
// than `share` of their own area, and those lying mostly outside the hole itself: a
// sliver the hull spans across a bend of the hole's outline (three outline points in a
// line to within the coordinates' precision, as along a break line) lies over the
// triangles that stay and would leave the outline's middle point off the filling's edges.
std::vector<TinTriangle> delaunay_candidate(const std::vector<PointPtr>& zone, const GEOSGeometry* hole,
                                            const GEOSGeometry* check, double share)
{
    std::vector<PlanXY> xy;
    for (const PointPtr& p : zone)
        xy.push_back({p->east, p->north});
    const DelaunayResult dt = delaunay_triangulate(xy);
    std::vector<TinTriangle> out;
    if (dt.dimension < 2)
        return out;
    for (const IndexTriangle& k : dt.triangles) {
        TinTriangle t{{zone[static_cast<std::size_t>(k[0])], zone[static_cast<std::size_t>(k[1])],
                       zone[static_cast<std::size_t>(k[2])]}};
        const geos::Geom g = polygon_of(t);
        if (!g)
            continue;
        if (check) {
            const geos::Geom outside = geos::difference(g.get(), check);
            const double a = geos::area(g.get());
            if (outside && geos::area(outside.get()) > share * a)
                continue; // a failed difference keeps the triangle
            const geos::Geom off_hole = hole ? geos::difference(g.get(), hole) : geos::Geom();
            if (off_hole && geos::area(off_hole.get()) > 0.5 * a)
                continue;
        }
        out.push_back(std::move(t));
    }
    return out;
}

std::vector<TinTriangle> ear_clip_candidate(const std::vector<TinTriangle>& removed,
                                            const std::unordered_set<const Point*>& gone)
{
    std::map<std::pair<const Point*, const Point*>, std::pair<int, std::pair<PointPtr, PointPtr>>> count;
    std::vector<std::pair<const Point*, const Point*>> order;
    for (const TinTriangle& t : removed)
        for (const auto& [i, j] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{0, 2}}) {
            const PointPtr &a = t[i], &b = t[j];
            if (gone.count(a.get()) || gone.count(b.get()))
                continue;
            const auto key = std::minmax(a.get(), b.get());
            auto [it, fresh] = count.try_emplace(key, 0, std::make_pair(a, b));
            if (fresh)
                order.push_back(key);
            ++it->second.first;
        }
    std::vector<std::pair<PointPtr, PointPtr>> edges;
    for (const auto& key : order)
        if (count[key].first == 1)
            edges.push_back(count[key].second);
    const std::vector<PointPtr> ring = _order_ring_vertices(edges);
    return ring.size() < 3 ? std::vector<TinTriangle>{} : _ear_clip_triangulate_ring(ring);
}

double coverage_gap(const GEOSGeometry* hole, const std::vector<TinTriangle>& triangles)
{
    if (!hole || geos::is_empty(hole))
        return 0.0;
    std::vector<geos::Geom> polys;
    std::vector<const GEOSGeometry*> parts;
    for (const TinTriangle& t : triangles)
        if (geos::Geom g = polygon_of(t)) {
            parts.push_back(g.get());
            polys.push_back(std::move(g));
        }
    if (parts.empty())
        return 1.0;
    const geos::Geom fill = geos::unary_union(parts);
    if (!fill || geos::is_empty(fill.get()))
        return 1.0;
    const geos::Geom left = geos::difference(hole, fill.get());
    if (!left)
        return 1.0;
    return geos::area(left.get()) / std::max(geos::area(hole), 1e-9);
}

using Corners = std::array<const Point*, 3>;

Corners sorted_corners(const TinTriangle& t)
{
    Corners k{t[0].get(), t[1].get(), t[2].get()};
    std::sort(k.begin(), k.end());
    return k;
}

// The edges of the triangles that stay whose box meets the box of the zone points: the
// only ones a filling triangle over those points can cross. *on_zone: the corners of
// those triangles that stand on zone points alone, the only ones a filling can repeat.
std::vector<TinEdge> edges_around(const ModelList<TinTriangle>& tin, const std::vector<PointPtr>& zone,
                                  const std::unordered_set<const Point*>& gone, std::set<Corners>* on_zone)
{
    std::unordered_set<const Point*> in_zone;
    for (const PointPtr& p : zone)
        in_zone.insert(p.get());
    double e0 = INFINITY, e1 = -INFINITY, n0 = INFINITY, n1 = -INFINITY;
    for (const PointPtr& p : zone) {
        e0 = std::min(e0, p->east), e1 = std::max(e1, p->east);
        n0 = std::min(n0, p->north), n1 = std::max(n1, p->north);
    }
    std::vector<TinEdge> out;
    auto take = [&](const TinTriangle& t) {
        if (std::any_of(t.p.begin(), t.p.end(), [&gone](const PointPtr& q) { return !q || gone.count(q.get()); }))
            return;
        const auto [emin, emax] = std::minmax({t[0]->east, t[1]->east, t[2]->east});
        const auto [nmin, nmax] = std::minmax({t[0]->north, t[1]->north, t[2]->north});
        if (emax < e0 || emin > e1 || nmax < n0 || nmin > n1)
            return;
        for (int k = 0; k < 3; ++k)
            out.emplace_back(t[k], t[(k + 1) % 3]);
        if (on_zone && in_zone.count(t[0].get()) && in_zone.count(t[1].get()) && in_zone.count(t[2].get()))
            on_zone->insert(sorted_corners(t));
    };
    // The grid's boxes hold the triangles' own (a little grown), so it hands over every
    // triangle the box test keeps, in list order; so do the boxes a locator still in the
    // making read.
    const bool bounded = std::isfinite(e0) && std::isfinite(e1) && std::isfinite(n0) && std::isfinite(n1);
    std::vector<TinLocator::Found> near;
    if (bounded && TinLocator::all_placed_before_ready(tin) &&
        TinLocator::boxes_meeting_before_ready(tin, e0, n0, e1, n1, near)) {
        for (const TinLocator::Found& f : near)
            take(tin[f.position]);
        return out;
    }
    TinLocator& loc = tin_locator();
    if (!loc.holding_slots() && loc.current_for(tin) && loc.all_placed() && std::isfinite(e0) &&
        std::isfinite(e1) && std::isfinite(n0) && std::isfinite(n1)) {
        for (const TinLocator::Item& it : loc.near(e0, n0, e1, n1)) {
            const std::size_t at = loc.position_of(it.id);
            if (at >= tin.size() || !entry_matches(tin[at], it.p)) {
                loc.invalidate();
                out.clear();
                if (on_zone)
                    on_zone->clear();
                break;
            }
            take(tin[at]);
        }
        if (loc.current_for(tin))
            return out;
    }
    for (const TinTriangle& t : tin)
        take(t);
    return out;
}

// A filling triangle that crosses an edge of the mesh around the hole lies over the
// triangles that stay (a sliver across a notch of the hole is narrow enough to pass the
// check area's buffer): it is left out of the candidate.
// So is one that repeats a triangle that stays: a sliver beside the hole lies within the
// check area's buffer and crosses none of its own edges, and would stand twice.
void drop_crossing_triangles(std::vector<TinTriangle>& triangles, const std::vector<TinEdge>& around,
                             const std::set<Corners>& staying)
{
    auto crosses = [&around, &staying](const TinTriangle& t) {
        if (staying.count(sorted_corners(t)))
            return true;
        for (int k = 0; k < 3; ++k)
            for (const TinEdge& e : around)
                if (edges_cross_improperly(*t[k], *t[(k + 1) % 3], *e.first, *e.second))
                    return true;
        return false;
    };
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(), crosses), triangles.end());
}

std::vector<PointPtr> zone_points(const std::vector<TinTriangle>& removed, const std::unordered_set<const Point*>& gone)
{
    std::vector<PointPtr> zone;
    std::unordered_set<const Point*> seen;
    for (const TinTriangle& t : removed)
        for (const PointPtr& p : t.p)
            if (!gone.count(p.get()) && seen.insert(p.get()).second)
                zone.push_back(p);
    return zone;
}

// The filling of the hole: the candidate with the smallest gap (then more triangles,
// then the earlier one), or nothing when none covers the hole within the gap limit.
std::vector<TinTriangle> choose_filling(const ModelList<TinTriangle>& tin, const std::vector<TinTriangle>& removed,
                                        const std::unordered_set<const Point*>& gone)
{
    const std::vector<PointPtr> zone = zone_points(removed, gone);
    if (zone.size() < 3) {
        if (is_debug_io_enabled())
            debug_log(PATCH_LOG, QStringLiteral("[LOCAL-REMOVE] no candidate: remove-only"));
        return {};
    }
    std::vector<geos::Geom> polys;
    std::vector<const GEOSGeometry*> parts;
    for (const TinTriangle& t : removed)
        if (geos::Geom g = polygon_of(t)) {
            parts.push_back(g.get());
            polys.push_back(std::move(g));
        }
    const geos::Geom hole = parts.empty() ? geos::Geom() : geos::unary_union(parts);
    const geos::Geom check = hole ? geos::buffer(hole.get(), 0.05) : geos::Geom();
    std::vector<Candidate> cands;
    cands.push_back({QStringLiteral("delaunay_005"), delaunay_candidate(zone, hole.get(), check.get(), 0.05)});
    cands.push_back({QStringLiteral("delaunay_025"), delaunay_candidate(zone, hole.get(), check.get(), 0.25)});
    cands.push_back({QStringLiteral("earclip"), ear_clip_candidate(removed, gone)});
    std::set<Corners> staying;
    const std::vector<TinEdge> around = edges_around(tin, zone, gone, &staying);
    const Candidate* best = nullptr;
    for (Candidate& c : cands) {
        drop_crossing_triangles(c.triangles, around, staying);
        if (c.triangles.empty())
            continue;
        c.gap = coverage_gap(hole.get(), c.triangles);
        if (!best || c.gap < best->gap || (c.gap == best->gap && c.triangles.size() > best->triangles.size()))
            best = &c;
    }
    if (!best) {
        if (is_debug_io_enabled())
            debug_log(PATCH_LOG, QStringLiteral("[LOCAL-REMOVE] no candidate: remove-only"));
        return {};
    }
    if (is_debug_io_enabled())
        debug_log(PATCH_LOG, QStringLiteral("[LOCAL-REMOVE] chosen %1, gap %2 %")
                                        .arg(best->name, QString::number(best->gap * 100)));
    if (best->gap > _max_local_gap_ratio()) {
        if (is_debug_io_enabled())
            debug_log(PATCH_LOG, QStringLiteral("[LOCAL-REMOVE][GUARD] gap %1 % above the limit: remove-only")
                                     .arg(best->gap * 100));
        return {};
    }
    return best->triangles;
}

} // namespace

bool local_tin_remove_deleted_points(SurfaceHost& host, const std::vector<PointPtr>& deleted_points)
{
    if (host.tin_triangles().empty())
        return false;
    TrianglesOfPoints hit = triangles_of_points(host, deleted_points);
    if (hit.positions.empty())
        return false;
    std::unordered_set<const Point*> gone;
    for (const PointPtr& p : deleted_points)
        if (p)
            gone.insert(p.get());
    std::vector<TinTriangle> filling = choose_filling(host.tin_triangles(), hit.triangles, gone);
    return host.execute_command(
        make_local_tin_command(host, std::move(hit.positions), std::move(hit.triangles), std::move(filling)));
}
