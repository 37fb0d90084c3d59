#include "transform/moved_tin_upkeep_gui.h"

#include "app/point_commands.h"
#include "surface/local_tin_updates.h"
#include "surface/surface_host.h"
#include "surface/partial_contours.h"
#include "surface/tin_build_scope.h"
#include "surface/tin_locator.h"
#include "surface/tin_upkeep.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace {

double signed_area(const TriData& t)
{
    const auto& a = t.v[0];
    const auto& b = t.v[1];
    const auto& c = t.v[2];
    return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
}

double longest_edge2(const TriData& t)
{
    double m = 0.0;
    for (int i = 0; i < 3; ++i) {
        const auto& p = t.v[static_cast<std::size_t>(i)];
        const auto& q = t.v[static_cast<std::size_t>((i + 1) % 3)];
        m = std::max(m, (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]));
    }
    return m;
}

// Whether the plan point lies in the triangle (its edges included, a little slack).
bool inside(const TriData& t, QPointF p)
{
    const double a = signed_area(t);
    if (a == 0.0)
        return false;
    const double slack = -1e-9 * std::abs(a);
    for (int i = 0; i < 3; ++i) {
        const auto& u = t.v[static_cast<std::size_t>(i)];
        const auto& v = t.v[static_cast<std::size_t>((i + 1) % 3)];
        const double side = 0.5 * ((v[0] - u[0]) * (p.y() - u[1]) - (p.x() - u[0]) * (v[1] - u[1]));
        if ((a > 0 ? side : -side) < slack)
            return false;
    }
    return true;
}

// The surface upkeep's own preconditions: a TIN, enough relief points, boundaries.
bool upkeep_applies(SurfaceHost& w)
{
    if (w.project().tin_triangles.empty() || !w.drawing_widget() || w.project().completed_contours.empty())
        return false;
    int relief = 0;
    for (const PointPtr& p : w.project().points)
        if (p && !is_situational_point(p) && ++relief >= 3)
            return true;
    return false;
}

// The patch finds triangles through a grid of their centroids: the triangles of the
// moved vertices are filed again under their new centroids (taken out at the old ones).
void refile_triangles(SurfaceHost& w, const std::vector<MovedVertex>& moved, const std::vector<TinTriangle>& tris)
{
    SurfaceHost& host = w;
    const ListHandle handle{w.project().tin_triangles.generation(), w.project().tin_triangles.size()};
    for (const MovedVertex& m : moved) {
        m.point->east = m.before.x();
        m.point->north = m.before.y();
    }
    note_local_tin_edit(host, handle, tris, {});
    for (const MovedVertex& m : moved) {
        m.point->east = m.after.x();
        m.point->north = m.after.y();
    }
    note_local_tin_edit(host, handle, {}, tris);
    // The locator's boxes are those of the vertices' old places.
    tin_locator().invalidate();
}

void place(const PointPtr& p, QPointF en)
{
    p->east = en.x();
    p->north = en.y();
    invalidate_tin_window_index();
}

// Moves the entries the upkeep recorded off the undo stack into the move. A local TIN
// command redone from the move then replays its recorded contour edit.
void take_entries_above(SurfaceHost& w, std::size_t size, MovedTinUpkeep& out)
{
    while (w.project().undo_stack.size() > size) {
        CommandPtr c = std::move(w.project().undo_stack[size]);
        w.project().undo_stack.erase(w.project().undo_stack.begin() + static_cast<std::ptrdiff_t>(size));
        if (auto* local = dynamic_cast<LocalTINInsertCommand*>(c.get()))
            local->batch_member = true;
        out.steps.push_back(std::move(c));
    }
}


std::set<int> boundaries_at(SurfaceHost& host, const std::vector<MovedVertex>& moved, bool before)
{
    std::vector<PointPtr> pts;
    for (const MovedVertex& m : moved) {
        place(m.point, before ? m.before : m.after);
        pts.push_back(m.point);
    }
    const std::vector<int> idx = contour_indices_for_relief_points(host, pts);
    return std::set<int>(idx.begin(), idx.end());
}

// Whether the vertex is a corner of a surface boundary (its move reshapes the boundary)
// or stood on a boundary's outline before the move: a re-insert would leave the TIN
// short of, or beyond, the boundary's new outline.
bool on_a_boundary(SurfaceHost& w, const MovedVertex& m)
{
    constexpr double tol = 1e-7;
    const QPointF at = m.before;
    for (const std::vector<PointPtr>& ring : w.project().completed_contours) {
        const std::size_t n = ring.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (ring[i] == m.point)
                return true;
            const PointPtr& a = ring[i];
            const PointPtr& b = ring[(i + 1) % n];
            if (!a || !b)
                continue;
            const double dx = b->east - a->east, dy = b->north - a->north;
            const double len2 = dx * dx + dy * dy;
            const double t = len2 > 0 ? std::clamp(((at.x() - a->east) * dx + (at.y() - a->north) * dy) / len2, 0.0, 1.0)
                                      : 0.0;
            if (std::hypot(a->east + t * dx - at.x(), a->north + t * dy - at.y()) <= tol)
                return true;
        }
    }
    return false;
}

// Whether structural lines cross between their vertices (a moved vertex made them): the
// boundaries are built again then, which splits the lines there in the move's step.
bool structural_lines_cross(SurfaceHost& w)
{
    const ModelList<StructuralLineEntry>* lines = w.structural_lines();
    return lines && !lines->empty() && !split_crossing_structural_lines(lines->vec(), {}, {}).made.empty();
}

// A partial build of every boundary that held a moved vertex before or holds it now.
bool rebuild_boundaries(SurfaceHost& w, const std::vector<MovedVertex>& moved, MovedTinUpkeep& out)
{
    SurfaceHost& host = w;
    std::set<int> indices = boundaries_at(host, moved, true);
    const std::set<int> now = boundaries_at(host, moved, false);
    indices.insert(now.begin(), now.end());
    if (indices.empty())
        return false;
    std::vector<PointPtr> pts;
    for (const MovedVertex& m : moved)
        pts.push_back(m.point);
    out.tin_before = w.project().tin_triangles.vec();
    out.contours_before = _copy_elevation_contours(w.project().elevation_contours.vec());
    if (const SceneKeyedRefs refs = host.scene_keyed_state(); !refs.empty())
        out.keyed_before = capture_scene_keyed_state(refs);
    const std::size_t stack_len = w.project().undo_stack.size();
    bool ok = false;
    {
        const ScopedTracedPositions traced(traced_positions_of(moved));
        const ScopedCrossingPoints crossings;
        ok = w.run_build_tin_surface(std::vector<int>(indices.begin(), indices.end()), false, nullptr, false);
    }
    if (ok)
        out.additions = take_build_additions(host, stack_len);
    host.drop_undo_entries_above(stack_len);
    if (!ok) {
        // A refused build leaves the surface to the reinserts that follow, whose own
        // steps redo them: a whole state kept from here would undo them on a redo.
        w.project().tin_triangles = *out.tin_before;
        w.project().elevation_contours = _copy_elevation_contours(*out.contours_before);
        if (out.keyed_before)
            restore_scene_keyed_state(host.scene_keyed_state(), *out.keyed_before);
        out.tin_before.reset();
        out.contours_before.reset();
        out.keyed_before.reset();
        return false;
    }
    out.tin_after = w.project().tin_triangles.vec();
    out.contours_after = _copy_elevation_contours(w.project().elevation_contours.vec());
    if (const SceneKeyedRefs refs = host.scene_keyed_state(); !refs.empty())
        out.keyed_after = capture_scene_keyed_state(refs);
    return true;
}

} // namespace

std::unordered_map<const Point*, QPointF> traced_positions_of(const std::vector<MovedVertex>& moved)
{
    std::unordered_map<const Point*, QPointF> out;
    for (const MovedVertex& m : moved)
        out.emplace(m.point.get(), m.before);
    return out;
}

void reinsert_moved_vertex(SurfaceHost& w, const MovedVertex& m)
{
    SurfaceHost& host = w;
    const std::size_t stack_len = w.project().undo_stack.size();
    place(m.point, m.before);
    bool removed = false;
    try {
        removed = local_tin_remove_deleted_points(host, {m.point});
    } catch (...) {
    }
    if (!removed) {
        TrianglesOfPoints hit = triangles_of_points(host, {m.point});
        if (!hit.positions.empty())
            push_local_tin_command(host, make_local_tin_command(host, std::move(hit.positions),
                                                                std::move(hit.triangles), {}));
    }
    place(m.point, m.after);
    try {
        local_tin_insert_point(host, m.point);
    } catch (...) {
    }
    // The removal patched the contours with the point at its old place: a redo, which
    // finds it at the new one, replays the recorded edits instead of patching again.
    for (std::size_t i = stack_len; i < w.project().undo_stack.size(); ++i)
        if (auto* local = dynamic_cast<LocalTINInsertCommand*>(w.project().undo_stack[i].get()))
            local->batch_member = true;
}

void reinsert_moved_vertices(SurfaceHost& w, const std::vector<MovedVertex>& moved)
{
    // The TIN is only valid with its vertices where it was built: those still to go are
    // held at their old places while each one before them moves over.
    for (const MovedVertex& m : moved)
        place(m.point, m.before);
    for (const MovedVertex& m : moved)
        reinsert_moved_vertex(w, m);
}

bool triangle_keeps_orientation(const TriData& before, const TriData& after)
{
    const double a0 = signed_area(before), a1 = signed_area(after);
    const double tiny = 1e-9 * std::max(longest_edge2(after), 1e-18);
    return std::abs(a1) > tiny && (a0 > 0) == (a1 > 0);
}

void keep_tin_current_after_move(SurfaceHost& w, const std::vector<MovedVertex>& moved, MovedTinUpkeep& out)
{
    if (moved.empty() || w.project().tin_triangles.empty())
        return;
    if (!upkeep_applies(w)) {
        invalidate_tin_window_index();
        return;
    }
    std::unordered_map<const Point*, const MovedVertex*> by_point;
    std::vector<const Point*> few; // a handful is faster to compare than to hash
    for (const MovedVertex& m : moved)
        if (!is_situational_point(m.point) && by_point.emplace(m.point.get(), &m).second)
            few.push_back(m.point.get());
    const bool linear = few.size() <= 8;
    const auto is_moved = [&](const Point* p) {
        return linear ? std::find(few.begin(), few.end(), p) != few.end() : by_point.count(p) != 0;
    };
    std::vector<TriData> old_data, new_data;
    std::vector<TinTriangle> touched;
    std::vector<MovedVertex> in_tin;
    std::set<const Point*> seen;
    // A vertex that stays inside its old triangles keeps a valid star when none of them
    // turns over; one that leaves them may sweep over other triangles (at the hull).
    std::set<const Point*> stays_inside;
    bool folds = false;
    for (const TinTriangle& t : w.project().tin_triangles) {
        if (!is_moved(t.p[0].get()) && !is_moved(t.p[1].get()) && !is_moved(t.p[2].get()))
            continue;
        TriData now = tri_data_of(t), before = now;
        bool hit = false;
        for (std::size_t k = 0; k < 3; ++k) {
            const auto it = t.p[k] ? by_point.find(t.p[k].get()) : by_point.end();
            if (it == by_point.end())
                continue;
            hit = true;
            before.v[k][0] = it->second->before.x();
            before.v[k][1] = it->second->before.y();
            if (seen.insert(it->first).second)
                in_tin.push_back(*it->second);
            if (inside(before, it->second->after))
                stays_inside.insert(it->first);
        }
        if (!hit)
            continue;
        folds = folds || !triangle_keeps_orientation(before, now);
        touched.push_back(t);
        old_data.push_back(before);
        new_data.push_back(now);
    }
    if (in_tin.empty())
        return;
    folds = folds || stays_inside.size() < in_tin.size();
    refile_triangles(w, in_tin, touched);
    if (!folds) {
        auto patch = std::make_unique<LocalTINContourPatchCommand>(&w, std::move(old_data),
                                                                   std::move(new_data));
        patch->execute();
        out.steps.push_back(std::move(patch));
        out.followed = std::move(touched);
        for (const MovedVertex& m : in_tin)
            out.followed_places.push_back({m.point, {m.before, m.after}});
        return;
    }
    // One vertex inside its surface is re-inserted where it stands; a boundary's own
    // vertex, like several vertices, has its boundaries built again.
    const bool single = in_tin.size() == 1 && !on_a_boundary(w, in_tin.front()) && !structural_lines_cross(w);
    if (single || !rebuild_boundaries(w, in_tin, out)) {
        const std::size_t stack_len = w.project().undo_stack.size();
        reinsert_moved_vertices(w, in_tin);
        take_entries_above(w, stack_len, out);
    }
    for (const MovedVertex& m : in_tin)
        place(m.point, m.after);
}

void keep_tin_current_after_copy(SurfaceHost& w, const std::vector<PointPtr>& added, MovedTinUpkeep& out)
{
    const std::vector<PointPtr> relief = relief_points_for_tin(added);
    if (relief.empty() || !upkeep_applies(w))
        return;
    const std::size_t stack_len = w.project().undo_stack.size();
    for (const PointPtr& p : relief)
        rebuild_after_created_relief_point(w, p);
    take_entries_above(w, stack_len, out);
}

namespace {

// Files the followed triangles again in the triangle index, from their corners' places
// on one side of the move to the other; the corners are left where they were found.
void refile_followed(SurfaceHost& w, const MovedTinUpkeep& upkeep, bool to_after)
{
    std::vector<MovedVertex> moved;
    for (const auto& [p, places] : upkeep.followed_places)
        moved.push_back(to_after ? MovedVertex{p, places.first, places.second}
                                 : MovedVertex{p, places.second, places.first});
    const std::vector<QPointF> found = [&] {
        std::vector<QPointF> out;
        for (const MovedVertex& m : moved)
            out.emplace_back(m.point->east, m.point->north);
        return out;
    }();
    refile_triangles(w, moved, upkeep.followed);
    for (std::size_t i = 0; i < moved.size(); ++i) {
        moved[i].point->east = found[i].x();
        moved[i].point->north = found[i].y();
    }
}

bool only_followed(const MovedTinUpkeep& upkeep)
{
    return !upkeep.followed.empty() && !upkeep.tin_before && upkeep.steps.size() == 1;
}

} // namespace

void undo_tin_upkeep(SurfaceHost& w, const MovedTinUpkeep& upkeep)
{
    if (only_followed(upkeep)) {
        upkeep.steps.front()->undo();
        refile_followed(w, upkeep, false);
        return;
    }
    for (auto it = upkeep.steps.rbegin(); it != upkeep.steps.rend(); ++it)
        (*it)->undo();
    if (upkeep.tin_before)
        w.project().tin_triangles = *upkeep.tin_before;
    if (upkeep.contours_before)
        w.project().elevation_contours = _copy_elevation_contours(*upkeep.contours_before);
    if (upkeep.keyed_before)
        restore_scene_keyed_state(w.scene_keyed_state(), *upkeep.keyed_before);
    apply_build_additions(w, upkeep.additions, false);
    invalidate_tin_window_index();
}

void redo_tin_upkeep(SurfaceHost& w, const MovedTinUpkeep& upkeep)
{
    if (only_followed(upkeep)) {
        refile_followed(w, upkeep, true);
        upkeep.steps.front()->execute();
        return;
    }
    invalidate_tin_window_index();
    apply_build_additions(w, upkeep.additions, true);
    for (const CommandPtr& step : upkeep.steps)
        step->execute();
    if (upkeep.tin_after)
        w.project().tin_triangles = *upkeep.tin_after;
    if (upkeep.contours_after)
        w.project().elevation_contours = _copy_elevation_contours(*upkeep.contours_after);
    if (upkeep.keyed_after)
        restore_scene_keyed_state(w.scene_keyed_state(), *upkeep.keyed_after);
}
