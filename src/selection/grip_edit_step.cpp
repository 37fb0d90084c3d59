// One grip-drag step per record type, and the vertex operations the steps share. Every
// step starts again from the snapshot of the press; the junction vertices of other
// contour pieces and survey points moved in place are the exceptions.
#include "selection/grip_edit.h"

#include "areas/area_fill_scene.h"
#include "selection/grip_edit_internal.h"
#include "selection/scene_object_key.h"

#include <cmath>

namespace grip_edit {

namespace {

// Each axis is compared on its own with an absolute tolerance of 1e-6 world units, so a first and
// last vertex that differ only by rounding still count as one closing vertex.
bool closed_pair(double e0, double n0, double e1, double n1)
{
    return std::abs(e0 - e1) < 1e-6 && std::abs(n0 - n1) < 1e-6;
}

void move_circle(ReliefCircle& c, QPointF d)
{
    c.e += d.x();
    c.n += d.y();
}

void move_circle(TalusCircle& c, QPointF d)
{
    c.x += d.x();
    c.y += d.y();
}

// The cursor position is written straight into the shared point, not added to it, so the result
// never depends on earlier moves of the same drag.
void point_step(const DragSnapshot& s, QPointF world)
{
    if (!s.ref)
        return;
    s.ref->east = world.x();
    s.ref->north = world.y();
}

// The new offset is the offset at the press plus the whole delta, so steps do not add up: from (2,
// 1), deltas of (3, 0) and then (5, 0) give (5, 1) and then (7, 1). When a setter callback is
// installed it gets the offset and the map is left alone.
void label_step(GripModel& m, const DragSnapshot& s, QPointF delta)
{
    const QPointF offset = s.offset + delta;
    if (m.set_label_offset)
        m.set_label_offset(s.point_name, offset);
    else if (m.label_offsets)
        m.label_offsets->insert(s.point_name, offset);
}

void point_sign_step(GripModel& m, const DragSnapshot& s, QPointF delta)
{
    ModelList<PointSignPlacement>* list = m.point_sign_list(s.kind);
    if (!list || s.index < 0 || static_cast<std::size_t>(s.index) >= list->size())
        return;
    // Only the two coordinates are written, from the placement at the press plus the delta; the
    // other fields of the live record stay as they are.
    PointSignPlacement& p = (*list)[static_cast<std::size_t>(s.index)];
    p.east = s.placement.east + delta.x();
    p.north = s.placement.north + delta.y();
}

void dimension_step(GripModel& m, const DragSnapshot& s, const DragStepInput& in)
{
    if (s.element && m.dimension.drag && m.draw_elements)
        m.dimension.drag(s.element, *m.draw_elements, in.control_index, in.world);
}

void contour_step(GripModel& m, const DragSnapshot& s, const DragStepInput& in)
{
    if (!m.elevation_contours || s.contour_idx < 0 ||
        static_cast<std::size_t>(s.contour_idx) >= m.elevation_contours->size())
        return;
    std::vector<Polyline2D>& polys = (*m.elevation_contours)[static_cast<std::size_t>(s.contour_idx)].polylines;
    if (s.poly_idx < 0 || static_cast<std::size_t>(s.poly_idx) >= polys.size())
        return;
    Polyline2D& live = polys[static_cast<std::size_t>(s.poly_idx)];
    // The position from before this step has to be read before the reset below. Joined vertices of
    // other pieces are not reset from the snapshot and still sit where the last step put them, so
    // only the live position finds them again.
    std::optional<QPointF> old;
    if (in.control_index >= 0 && static_cast<std::size_t>(in.control_index) < live.size())
        old = live[static_cast<std::size_t>(in.control_index)];
    // Resetting the whole polyline first leaves the dragged vertex, and its closing twin if there
    // is one, as the only difference from the press.
    live = s.polyline;
    _set_polyline_vertex(live, in.control_index, in.world);
    if (old)
        _sync_contour_junction_vertices(polys, *old, in.world, 0.25);
}

// Points are compared by pointer, not by position. Neighbours wrap around the ring: with five
// points, index 0 has the neighbours 4 and 1.
bool is_neighbour(const std::vector<PointPtr>& ring, int i, const PointPtr& target)
{
    const int n = static_cast<int>(ring.size());
    if (n == 2)
        return ring[static_cast<std::size_t>(1 - i)] == target;
    return ring[static_cast<std::size_t>((i + n - 1) % n)] == target || ring[static_cast<std::size_t>((i + 1) % n)] == target;
}

// A boundary vertex is not moved but exchanged for another survey point. The result is false when
// the ring stays as it is: bad index, no snapped point, the same point again or a neighbour. A
// contour that no longer exists answers true.
bool surface_step(GripModel& m, const DragSnapshot& s, const DragStepInput& in)
{
    if (!m.completed_contours || s.contour_idx < 0 ||
        static_cast<std::size_t>(s.contour_idx) >= m.completed_contours->size())
        return true;
    std::vector<PointPtr>& live = (*m.completed_contours)[static_cast<std::size_t>(s.contour_idx)];
    // This is a copy, so assigning the live ring at the end cannot disturb it. An empty snapshot
    // falls back to the live ring.
    const std::vector<PointPtr> ring = s.points.empty() ? live : s.points;
    const int i = in.control_index;
    if (ring.size() < 2 || i < 0 || static_cast<std::size_t>(i) >= ring.size() || !in.snapped_survey_point)
        return false;
    const PointPtr target = in.snapped_survey_point(ring[static_cast<std::size_t>(i)].get());
    // The target is compared with the live ring, which holds the last accepted exchange, so
    // resting on one point reports no further change. Neighbours are looked up in the snapshot
    // ring, because the new ring is built from it. Accepting a neighbour would put the same point
    // twice in a row.
    if (!target || target == live[std::min(live.size() - 1, static_cast<std::size_t>(i))] ||
        is_neighbour(ring, i, target))
        return false;
    std::vector<PointPtr> next = ring;
    next[static_cast<std::size_t>(i)] = target;
    live = std::move(next);
    return true;
}

void struct_line_step(GripModel& m, const DragSnapshot& s, const DragStepInput& in)
{
    if (!m.structural_lines || s.index < 0 || static_cast<std::size_t>(s.index) >= m.structural_lines->size())
        return;
    // The list holds variants; a record of another alternative is left untouched.
    auto* line = std::get_if<StructuralLine>(&(*m.structural_lines)[static_cast<std::size_t>(s.index)]);
    if (!line)
        return;
    // Vertices moved by earlier steps go back first. Project survey points are skipped by this
    // call, so one that is dragged keeps its last position until it is overwritten below.
    _restore_points_like(m, s.copies);
    const int i = in.control_index;
    if (i < 0 || static_cast<std::size_t>(i) >= line->base.size() || !line->base[static_cast<std::size_t>(i)])
        return;
    // The write goes through the shared pointer, so everything that holds this point moves with
    // it.
    Point& v = *line->base[static_cast<std::size_t>(i)];
    v.east = in.world.x();
    v.north = in.world.y();
}

void line_sign_step(GripModel& m, const DragSnapshot& s, const DragStepInput& in)
{
    ModelList<LineSignRecord>* list = m.line_sign_list(s.kind);
    if (!list || s.index < 0 || static_cast<std::size_t>(s.index) >= list->size())
        return;
    std::vector<LineSignVertex>& verts = (*list)[static_cast<std::size_t>(s.index)].vertices;
    // The full vertex list comes back from the snapshot before one position is changed, so an
    // index out of range simply shows the sign as it was at the press.
    verts = s.vertices;
    if (in.control_index >= 0 && static_cast<std::size_t>(in.control_index) < verts.size()) {
        verts[static_cast<std::size_t>(in.control_index)].east = in.world.x();
        verts[static_cast<std::size_t>(in.control_index)].north = in.world.y();
    }
}

void relief_step(GripModel& m, const DragSnapshot& s, const DragStepInput& in)
{
    ReliefSymbolRecord* rec = relief_record(m, s.kind, s.index);
    if (!rec)
        return;
    if (s.type == QLatin1String("symbol_poly")) {
        _restore_points_like(m, s.copies);
        // Any part name other than "upper" edits the lower edge.
        _set_points_like_vertex(m, s.part == QLatin1String("upper") ? rec->upper : rec->lower, in.control_index,
                                in.world);
    } else if (s.type == QLatin1String("symbol_stroke")) {
        // A negative sub_index becomes a huge unsigned number in this cast, so the one comparison
        // refuses it as well.
        if (static_cast<std::size_t>(s.sub_index) >= rec->strokes.size())
            return;
        ReliefStroke st = s.stroke;
        // Grip 0 is the first end of the stroke; every other index moves the second end.
        if (in.control_index == 0) {
            st.e1 = in.world.x();
            st.n1 = in.world.y();
        } else {
            st.e2 = in.world.x();
            st.n2 = in.world.y();
        }
        rec->strokes[static_cast<std::size_t>(s.sub_index)] = st;
    } else if (s.type == QLatin1String("symbol_circle")) {
        if (static_cast<std::size_t>(s.sub_index) >= rec->circles.size())
            return;
        ReliefCircle c = s.circle;
        // Grip 0 moves the circle, any other grip sets the radius to the distance from the
        // snapshot centre to the cursor: centre (10, 10) and cursor (13, 14) give 5. The floor of
        // 0.01 keeps the circle from shrinking to nothing.
        if (in.control_index == 0)
            move_circle(c, in.delta);
        else
            c.r = std::max(0.01, std::hypot(c.e - in.world.x(), c.n - in.world.y()));
        rec->circles[static_cast<std::size_t>(s.sub_index)] = c;
    }
}

// A whole-area move: the record becomes the moved copy, its contour copies.
void area_fill_step(AreaSymbolRecord& rec, const DragSnapshot& s, QPointF delta)
{
    AreaSymbolRecord a = s.area;
    // The copied record still shares its contour points with the snapshot. Each one is therefore
    // replaced by a new vertex; moving them in place would shift the starting positions of the
    // next step.
    for (PointPtr& v : a.contour)
        if (v)
            v = _contour_vertex_from_point(*v, v->east + delta.x(), v->north + delta.y());
    for (TalusCircle& c : a.circles)
        move_circle(c, delta);
    // A translation changes positions only, so the two scalar mappings hand their values back
    // unchanged.
    map_area_stored_fill(
        a.stored, [delta](QPointF p) { return p + delta; }, [](double s) { return s; }, [](double t) { return t; });
    rec = std::move(a);
}

void area_step(GripModel& m, const DragSnapshot& s, const DragStepInput& in)
{
    AreaSymbolRecord* rec = area_record(m, s.kind, s.index);
    if (!rec)
        return;
    // The kind of grip is read from the end of the type name, so whatever stands before it does
    // not matter here.
    if (s.type.endsWith(QLatin1String("area_contour"))) {
        _restore_points_like(m, s.copies);
        _set_points_like_vertex(m, rec->contour, in.control_index, in.world);
    } else if (s.type.endsWith(QLatin1String("area_fill"))) {
        area_fill_step(*rec, s, in.delta);
    } else if (s.type.endsWith(QLatin1String("area_pattern"))) {
        // Every grip of an element's selection circle moves it whole.
        AreaSymbolRecord a = s.area;
        // The copy replaces the live record only if the element was found and moved; otherwise the
        // record stays as the previous step left it.
        if (translate_area_fill_element(a, s.kind, s.part, s.sub_index, in.delta))
            *rec = std::move(a);
    } else if (s.type.endsWith(QLatin1String("area_circle"))) {
        if (static_cast<std::size_t>(s.sub_index) >= rec->circles.size())
            return;
        TalusCircle c = s.area_circle;
        if (in.control_index == 0)
            move_circle(c, in.delta);
        else
            c.radius = std::max(0.01, std::hypot(c.x - in.world.x(), c.y - in.world.y()));
        rec->circles[static_cast<std::size_t>(s.sub_index)] = c;
    }
}

} // namespace

ReliefSymbolRecord* relief_record(const GripModel& m, const QString& kind, qint64 index)
{
    ModelList<ReliefSymbolRecord>* list = m.relief_list(kind);
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size())
        return nullptr;
    return &(*list)[static_cast<std::size_t>(index)];
}

// The index in an area key is not used as a list position; area_index translates it. The
// dereference relies on area_index answering only for a kind whose list exists.
AreaSymbolRecord* area_record(const GripModel& m, const QString& kind, qint64 key_index)
{
    const std::optional<std::size_t> at = m.area_index(kind, key_index);
    return at ? &(*m.area_list(kind))[*at] : nullptr;
}

void _set_polyline_vertex(Polyline2D& points, int index, QPointF world)
{
    const int n = static_cast<int>(points.size());
    if (n == 0 || index < 0 || index >= n)
        return;
    // Whether the polyline is closed must be settled before the write, since moving one end would
    // make the two ends differ.
    const bool closed =
        n >= 2 && closed_pair(points.front().x(), points.front().y(), points.back().x(), points.back().y());
    points[static_cast<std::size_t>(index)] = world;
    // In a closed line of five points, index 0 also writes point 4 and index 4 also writes point
    // 0, while index 2 writes only itself.
    if (closed && index == 0)
        points.back() = world;
    else if (closed && index == n - 1)
        points.front() = world;
}

void _set_points_like_vertex(const GripModel& m, std::vector<PointPtr>& points, int index, QPointF world)
{
    const int n = static_cast<int>(points.size());
    if (n == 0 || index < 0 || index >= n)
        return;
    const PointPtr& f = points.front();
    const PointPtr& l = points.back();
    const bool closed = n >= 2 && f && l && closed_pair(f->east, f->north, l->east, l->north);
    const auto set = [&](std::size_t i) {
        PointPtr& v = points[i];
        if (!v)
            return;
        // A project survey point must not follow a contour edit, so the slot gets a vertex of its
        // own at the new position. Other vertices are moved in place and keep their identity.
        if (m.is_project_survey_point(v.get())) {
            v = _contour_vertex_from_point(*v, world.x(), world.y());
        } else {
            v->east = world.x();
            v->north = world.y();
        }
    };
    set(static_cast<std::size_t>(index));
    // Both end slots are set separately. If they held the same survey point, they end up as two
    // vertices at one position, which the coordinate test for closedness still accepts.
    if (closed && index == 0)
        set(static_cast<std::size_t>(n - 1));
    else if (closed && index == n - 1)
        set(0);
}

// Takes back the in-place moves of earlier steps. Project survey points are skipped, so their
// coordinates are never overwritten from the copies.
void _restore_points_like(const GripModel& m, const std::vector<VertexPositionCopy>& copies)
{
    for (const VertexPositionCopy& c : copies)
        if (c.ref && !m.is_project_survey_point(c.ref.get())) {
            c.ref->east = c.east;
            c.ref->north = c.north;
        }
}

// The match is a square test per axis, limits included: with eps 0.25 and an old position of (10,
// 10), a vertex at (10.2, 9.8) moves and one at (10.3, 10) stays. Matches get exactly the new
// position, so ends that were slightly apart coincide afterwards.
void _sync_contour_junction_vertices(std::vector<Polyline2D>& polylines, QPointF old_world, QPointF new_world,
                                     double eps)
{
    for (Polyline2D& poly : polylines)
        for (QPointF& v : poly)
            if (std::abs(v.x() - old_world.x()) <= eps && std::abs(v.y() - old_world.y()) <= eps)
                v = new_world;
}

void detach_area_contour_for_edit(GripModel& m, DragSnapshot& s)
{
    if (!s.detach_pending)
        return;
    // The flag is cleared before the record is looked up, so the detaching is tried once per
    // snapshot even if the record is gone.
    s.detach_pending = false;
    AreaSymbolRecord* rec = area_record(m, s.kind, s.index);
    if (!rec || rec->contour.empty())
        return;
    std::vector<PointPtr> next;
    next.reserve(rec->contour.size());
    // Order and count are kept, so the grip indices stay valid; only survey points are exchanged
    // for contour vertices.
    for (const PointPtr& v : rec->contour)
        next.push_back(v && m.is_project_survey_point(v.get()) ? _contour_vertex_from_point(*v) : v);
    rec->contour = std::move(next);
    // The earlier copies refer to the replaced points. Without new ones, _restore_points_like
    // could not put the new vertices back.
    s.copies = _copy_points_like(rec->contour);
}

// Exact names are tested first, then the family, prefix, substring and suffix tests. A new type
// name must therefore not match one of the earlier, looser tests by chance.
bool apply_drag_step(GripModel& m, const DragSnapshot& s, const DragStepInput& in)
{
    const QString& t = s.type;
    if (t == QLatin1String("point"))
        point_step(s, in.world);
    else if (t == QLatin1String("point_label"))
        label_step(m, s, in.delta);
    else if (t == QLatin1String("draw"))
        draw_element_step(m, s, in);
    else if (t == QLatin1String("dimension"))
        dimension_step(m, s, in);
    else if (t == QLatin1String("contour"))
        contour_step(m, s, in);
    else if (t == QLatin1String("surface_contour"))
        return surface_step(m, s, in);
    else if (t == QLatin1String("struct_line"))
        struct_line_step(m, s, in);
    else if (scene_keys::is_line_sign_family(t))
        line_sign_step(m, s, in);
    else if (t.startsWith(QLatin1String("symbol_")))
        relief_step(m, s, in);
    else if (t.contains(QLatin1String("area_")))
        area_step(m, s, in);
    else if (t.endsWith(QLatin1String("_symbol")))
        point_sign_step(m, s, in.delta);
    // This also covers a type that no branch handles; only the surface contour step can answer
    // false.
    return true;
}

} // namespace grip_edit
