// The before- and after-states of a grip drag: capture, comparison and application.
// Symbol and structural-line states keep their vertex objects with the coordinates they
// had, so an undo gives an area back the very survey points it was drawn on.
#include "selection/grip_edit.h"

#include "areas/area_fill_scene.h"

#include "selection/grip_edit_internal.h"
#include "selection/scene_object_key.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace grip_edit {

namespace {

// Records are looked up by index each time a state is captured or applied. If the list is gone or
// has become shorter, the result is null and the callers skip the record. The pointer goes into
// the list, so use it before the list changes.
template <typename T>
T* entry_at(ModelList<T>* list, qint64 i)
{
    if (!list || i < 0 || static_cast<std::size_t>(i) >= list->size())
        return nullptr;
    return &(*list)[static_cast<std::size_t>(i)];
}

// The tolerance is absolute. Around 500000 neighbouring doubles are about 6e-11 apart, so there
// the test amounts to exact equality. A NaN differs from everything, itself included.
bool same_pos(double a, double b) { return std::abs(a - b) <= 1e-12; }

// Coordinates come from the copies, not from the live points. Two different vertex objects still
// count as the same if name, height and annotation agree, so replacing a vertex by an equal one is
// no change. One null reference against a real vertex is a difference.
bool same_vertex(const VertexPositionCopy& a, const VertexPositionCopy& b)
{
    if (!same_pos(a.east, b.east) || !same_pos(a.north, b.north))
        return false;
    if (a.ref == b.ref)
        return true;
    return a.ref && b.ref && a.ref->name == b.ref->name && a.ref->height == b.ref->height &&
           a.ref->annotation == b.ref->annotation;
}

// Compares index by index, so the same vertices in another order count as a change.
bool same_vertices(const std::vector<VertexPositionCopy>& a, const std::vector<VertexPositionCopy>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same_vertex(a[i], b[i]))
            return false;
    return true;
}

// Position by position: QPointF's own comparison is relative (1e-12), which at survey
// coordinates lets a vertex move by micrometres with no entry for the drag.
bool same_polylines(const std::vector<Polyline2D>& a, const std::vector<Polyline2D>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return false;
        for (std::size_t k = 0; k < a[i].size(); ++k)
            if (!same_pos(a[i][k].x(), b[i][k].x()) || !same_pos(a[i][k].y(), b[i][k].y()))
                return false;
    }
    return true;
}

// Exact comparison, without the tolerance used for vertices: the smallest change of an end point
// counts.
bool same_stroke(const ReliefStroke& a, const ReliefStroke& b)
{
    return a.e1 == b.e1 && a.n1 == b.n1 && a.e2 == b.e2 && a.n2 == b.n2;
}

bool same_relief(const EditOperationState& a, const EditOperationState& b)
{
    const ReliefSymbolRecord &x = a.relief, &y = b.relief;
    if (x.strokes.size() != y.strokes.size() || x.circles.size() != y.circles.size())
        return false;
    for (std::size_t i = 0; i < x.strokes.size(); ++i)
        if (!same_stroke(x.strokes[i], y.strokes[i]))
            return false;
    for (std::size_t i = 0; i < x.circles.size(); ++i)
        if (x.circles[i].e != y.circles[i].e || x.circles[i].n != y.circles[i].n || x.circles[i].r != y.circles[i].r)
            return false;
    // The edges must be compared through the kept positions. Both records point to shared
    // vertices, so after an in-place move x.upper and y.upper would show the same new coordinates
    // and the drag would seem to have changed nothing.
    return same_vertices(a.positions, b.positions) && same_vertices(a.positions_b, b.positions_b);
}

bool same_area(const EditOperationState& a, const EditOperationState& b)
{
    const AreaSymbolRecord &x = a.area, &y = b.area;
    if (x.symbol_id != y.symbol_id || x.block_name != y.block_name || x.circles.size() != y.circles.size())
        return false;
    for (std::size_t i = 0; i < x.circles.size(); ++i)
        if (x.circles[i].x != y.circles[i].x || x.circles[i].y != y.circles[i].y ||
            x.circles[i].radius != y.circles[i].radius)
            return false;
    // The contour is compared through the kept positions for the same reason as the relief edges:
    // the vertices in both records may be the same objects.
    return same_area_stored_fill(x.stored, y.stored) && same_vertices(a.positions, b.positions);
}

// The vertices hold their coordinates and point name by value. A vertex that is bound to another
// point at the same place is therefore a change too.
bool same_line_sign(const LineSignRecord& a, const LineSignRecord& b)
{
    if (a.symbol_id != b.symbol_id || a.block_name != b.block_name || a.vertices.size() != b.vertices.size())
        return false;
    for (std::size_t i = 0; i < a.vertices.size(); ++i) {
        const LineSignVertex &u = a.vertices[i], &v = b.vertices[i];
        if (u.point_name != v.point_name || u.east != v.east || u.north != v.north)
            return false;
    }
    return true;
}

// Rotation, scale and height count as well as position, so a sign that was only turned still
// differs.
bool same_placement(const PointSignPlacement& a, const PointSignPlacement& b)
{
    return a.symbol_id == b.symbol_id && a.block_name == b.block_name && a.point_name == b.point_name &&
           a.east == b.east && a.north == b.north && a.height == b.height && a.rotation_deg == b.rotation_deg &&
           a.block_scale == b.block_scale;
}

// By identity: a boundary vertex that hopped onto another survey point of the same name
// (an imported duplicate) is a change, which its undo must give back.
bool same_points(const std::vector<PointPtr>& a, const std::vector<PointPtr>& b)
{
    // Compares the pointers in order. A vertex moved in place keeps its pointer and is not noticed
    // here; only a replaced, added, removed or reordered vertex is.
    return a == b;
}

// Writes the kept coordinates back into vertices that are not survey points.
void restore_vertices(const GripModel& m, const std::vector<VertexPositionCopy>& copies, bool survey_points_too)
{
    // Survey points are left alone unless the caller asks for them, since other objects may be
    // drawn on the same point. Null references are skipped.
    for (const VertexPositionCopy& c : copies)
        if (c.ref && (survey_points_too || !m.is_project_survey_point(c.ref.get()))) {
            // Writes through the shared pointer, so every record holding this vertex sees the
            // restored position.
            c.ref->east = c.east;
            c.ref->north = c.north;
        }
}

// Takes the whole record whichever part was grabbed, so one "symbol" or "area" state serves edges,
// strokes, circles and fills alike. The vertex coordinates are kept beside the record because the
// record itself holds only pointers to them.
EditOperationState capture_symbol(const GripModel& m, const DragSnapshot& s)
{
    EditOperationState st;
    st.kind = s.kind;
    st.attr = s.attr;
    if (s.type.startsWith(QLatin1String("symbol_"))) {
        const ReliefSymbolRecord* rec = relief_record(m, s.kind, s.index);
        // Returns a fresh state instead of st, whose kind and attribute are already filled in.
        if (!rec)
            return {};
        st.type = QStringLiteral("symbol");
        st.index = s.index;
        st.relief = *rec;
        st.positions = _copy_points_like(rec->upper);
        st.positions_b = _copy_points_like(rec->lower);
        return st;
    }
    const std::optional<std::size_t> at = m.area_index(s.kind, s.index);
    if (!at)
        return {};
    st.type = QStringLiteral("area");
    // From here on the index is a position in the list, unlike the key index in the snapshot.
    // apply_edit_operation_state uses it directly. For generic kinds the key index can depend on
    // how many contours have three vertices, so it could point to another record after an edit.
    st.index = static_cast<qint64>(*at);
    // The list needs no null check, because area_index gives a value only when the list exists.
    st.area = (*m.area_list(s.kind))[*at];
    st.positions = _copy_points_like(st.area.contour);
    return st;
}

// Keeps the line, its vertices and also each other structural line that shares a vertex with it,
// since moving a shared base vertex can affect those lines too.
EditOperationState capture_struct_line(const GripModel& m, const DragSnapshot& s)
{
    auto* entry = entry_at(m.structural_lines, s.index);
    const auto* line = entry ? std::get_if<StructuralLine>(entry) : nullptr;
    if (!line)
        return {};
    EditOperationState st;
    st.type = QStringLiteral("struct_line");
    st.index = s.index;
    st.line = *line;
    st.positions = _copy_points_like(line->base);
    st.positions_b = _copy_points_like(line->generated);
    // Sharing is judged by the address of the vertex, so two vertices that merely lie at the same
    // place do not link their lines.
    std::unordered_set<const Point*> own;
    for (const std::vector<PointPtr>* list : {&line->base, &line->generated})
        for (const PointPtr& p : *list)
            own.insert(p.get());
    for (std::size_t j = 0; j < m.structural_lines->size(); ++j) {
        const auto* other = std::get_if<StructuralLine>(&(*m.structural_lines)[j]);
        if (!other || static_cast<qint64>(j) == s.index)
            continue;
        const auto shares = [&](const std::vector<PointPtr>& list) {
            return std::any_of(list.begin(), list.end(), [&](const PointPtr& p) { return own.count(p.get()) > 0; });
        };
        if (!shares(other->base) && !shares(other->generated))
            continue;
        st.other_lines.emplace_back(static_cast<qint64>(j), *other);
        const std::vector<VertexPositionCopy> g = _copy_points_like(other->generated);
        // The neighbours' generated vertices are appended to the line's own: 3 of its own and 4 of
        // a neighbour give 7 entries. Comparison and undo thereby cover them with no extra code. A
        // vertex listed twice carries the same coordinates both times, so the order of writing
        // back does not matter.
        st.positions_b.insert(st.positions_b.end(), g.begin(), g.end());
    }
    return st;
}

// Handles the types that need no vertex coordinates beside the record. Each branch that fails
// returns a new empty state, as the type set at the top would otherwise make st look usable.
EditOperationState capture_simple(const GripModel& m, const DragSnapshot& s)
{
    EditOperationState st;
    st.type = s.type;
    st.kind = s.kind;
    st.attr = s.attr;
    st.index = s.index;
    const QString& t = s.type;
    if (t == QLatin1String("point")) {
        if (!s.ref)
            return {};
        st.ref = s.ref;
        st.east = s.ref->east;
        st.north = s.ref->north;
    } else if (t == QLatin1String("point_label")) {
        st.point_name = s.point_name;
        // The offset stays unset when the label has no entry. Undo then removes the entry again
        // instead of storing (0, 0).
        if (m.label_offsets && m.label_offsets->contains(s.point_name))
            st.offset = m.label_offsets->value(s.point_name);
    } else if (t == QLatin1String("draw")) {
        if (!s.element)
            return {};
        st.element = s.element;
        st.data = DataValue(s.element->data).deep_copy().as_map();
    } else if (t == QLatin1String("dimension")) {
        if (!s.element || !m.dimension.capture || !m.draw_elements)
            return {};
        st.element = s.element;
        st.dimension_state = m.dimension.capture(s.element, *m.draw_elements);
    } else if (t == QLatin1String("contour")) {
        const ElevationContour* level = entry_at(m.elevation_contours, s.contour_idx);
        if (!level)
            return {};
        // Contour snapshots carry their position in contour_idx, not in index, so the value copied
        // above is replaced.
        st.index = s.contour_idx;
        // All polylines of the level are kept, and undo puts the whole level back at once.
        st.polylines = level->polylines;
    } else if (t == QLatin1String("surface_contour")) {
        const std::vector<PointPtr>* ring = entry_at(m.completed_contours, s.contour_idx);
        if (!ring)
            return {};
        st.index = s.contour_idx;
        // Only the vertex objects are kept, not their coordinates. Undo gives the ring its former
        // objects back and does not move any of them.
        st.points = *ring;
    } else if (scene_keys::is_line_sign_family(t)) {
        const LineSignRecord* rec = entry_at(m.line_sign_list(s.kind), s.index);
        if (!rec)
            return {};
        st.record = *rec;
    } else {
        // The remaining types are taken for point signs. If the kind has no such list, the lookup
        // gives null and the state stays empty.
        const PointSignPlacement* p = entry_at(m.point_sign_list(s.kind), s.index);
        if (!p)
            return {};
        st.placement = *p;
    }
    return st;
}

// Counterpart of capture_simple. A record or element that can no longer be found is passed over
// silently, and the model stays as it is.
void apply_simple(GripModel& m, const EditOperationState& st)
{
    const QString& t = st.type;
    if (t == QLatin1String("point")) {
        if (st.ref) {
            st.ref->east = st.east;
            st.ref->north = st.north;
        }
    } else if (t == QLatin1String("point_label")) {
        // The setter has priority over the map and also receives an unset offset, so it has to
        // deal with removal itself. Without it, a set offset is stored in the map and an unset one
        // removes the entry.
        if (m.set_label_offset)
            m.set_label_offset(st.point_name, st.offset);
        else if (m.label_offsets && st.offset)
            m.label_offsets->insert(st.point_name, *st.offset);
        else if (m.label_offsets)
            m.label_offsets->remove(st.point_name);
    } else if (t == QLatin1String("draw")) {
        // Copied in depth once more, so that later edits of the element do not reach into the
        // state and it can be applied again on the next undo or redo.
        if (st.element)
            st.element->data = DataValue(st.data).deep_copy().as_map();
    } else if (t == QLatin1String("dimension")) {
        if (st.element && m.dimension.apply && m.draw_elements)
            m.dimension.apply(st.element, *m.draw_elements, st.dimension_state);
    } else if (t == QLatin1String("contour")) {
        if (ElevationContour* level = entry_at(m.elevation_contours, st.index))
            level->polylines = st.polylines;
    } else if (t == QLatin1String("surface_contour")) {
        if (std::vector<PointPtr>* ring = entry_at(m.completed_contours, st.index))
            *ring = st.points;
    } else if (scene_keys::is_line_sign_family(t)) {
        if (LineSignRecord* rec = entry_at(m.line_sign_list(st.kind), st.index))
            *rec = st.record;
    } else if (PointSignPlacement* p = entry_at(m.point_sign_list(st.kind), st.index)) {
        *p = st.placement;
    }
}

} // namespace

// Reads the current model, with the snapshot only naming the record. Called before and after a
// drag with the same snapshot, it gives the two states to compare and apply. The search for
// "area_" covers the plain and the "generic_" area types.
EditOperationState _capture_edit_operation_state(const GripModel& m, const DragSnapshot& s)
{
    if (s.empty())
        return {};
    if (s.type.startsWith(QLatin1String("symbol_")) || s.type.contains(QLatin1String("area_")))
        return capture_symbol(m, s);
    if (s.type == QLatin1String("struct_line"))
        return capture_struct_line(m, s);
    return capture_simple(m, s);
}

bool _edit_operation_states_equal(const EditOperationState& a, const EditOperationState& b,
                                  const DimensionGripOps* dimension)
{
    // An empty state equals nothing, not even another empty one. The index is not compared below,
    // so the caller must pass two states of the same record.
    if (a.empty() || b.empty() || a.type != b.type)
        return false;
    const QString& t = a.type;
    if (t == QLatin1String("point"))
        return same_pos(a.east, b.east) && same_pos(a.north, b.north);
    // An unset offset and a stored (0, 0) put the label in the same place but still differ,
    // because applying them leaves different entries in the map.
    if (t == QLatin1String("point_label"))
        return a.offset.value_or(QPointF(0.0, 0.0)) == b.offset.value_or(QPointF(0.0, 0.0)) &&
               a.offset.has_value() == b.offset.has_value();
    if (t == QLatin1String("draw"))
        return a.data == b.data;
    // Without an equality hook two dimension states count as different.
    if (t == QLatin1String("dimension"))
        return dimension && dimension->equal && a.element == b.element &&
               dimension->equal(a.dimension_state, b.dimension_state);
    if (t == QLatin1String("contour"))
        return same_polylines(a.polylines, b.polylines);
    if (t == QLatin1String("surface_contour"))
        return same_points(a.points, b.points);
    if (t == QLatin1String("struct_line"))
        return same_vertices(a.positions, b.positions) && same_vertices(a.positions_b, b.positions_b);
    if (t == QLatin1String("symbol"))
        return same_relief(a, b);
    if (t == QLatin1String("area"))
        return same_area(a, b);
    // Line signs carry their kind as the type, so they are tested by family before the suffix test
    // for point signs.
    if (scene_keys::is_line_sign_family(t))
        return same_line_sign(a.record, b.record);
    if (t.endsWith(QLatin1String("_symbol")))
        return same_placement(a.placement, b.placement);
    return false;
}

// Puts one state back into the model, for undo with the before-state and for redo with the
// after-state. The state is not altered. Positions in the lists must be the same as at the
// capture, as records are found by index alone.
void apply_edit_operation_state(GripModel& m, const EditOperationState& st)
{
    if (st.empty())
        return;
    if (st.type == QLatin1String("symbol")) {
        if (ReliefSymbolRecord* rec = entry_at(m.relief_list(st.kind), st.index)) {
            *rec = st.relief;
            // Restoring the record brings back only the vertex pointers, so the coordinates are
            // written separately. Survey points keep their current place, even if they have moved
            // since the capture.
            restore_vertices(m, st.positions, false);
            restore_vertices(m, st.positions_b, false);
        }
    } else if (st.type == QLatin1String("area")) {
        if (AreaSymbolRecord* rec = entry_at(m.area_list(st.kind), st.index)) {
            *rec = st.area;
            // A contour vertex that had been swapped for another object is given back by the
            // record above. This step then returns only the vertices that are not survey points to
            // their old coordinates.
            restore_vertices(m, st.positions, false);
        }
    } else if (st.type == QLatin1String("struct_line")) {
        if (StructuralLineEntry* entry = entry_at(m.structural_lines, st.index)) {
            *entry = st.line;
            for (const auto& [j, other] : st.other_lines)
                if (StructuralLineEntry* e = entry_at(m.structural_lines, j))
                    *e = other;
            // The moved base vertex is a shared survey point: it goes back in place.
            restore_vertices(m, st.positions, true);
            // Includes the generated vertices of the lines that share points with this one, since
            // the capture appended them to the same list.
            restore_vertices(m, st.positions_b, true);
        }
    } else {
        apply_simple(m, st);
    }
}

// Reports the vertices whose position a state governs, for single points and structural lines;
// other types give an empty list. For a structural line nothing is filtered: generated vertices,
// vertices that did not move, repeated ones and null references can all be in the result, so check
// ref before using it.
std::vector<VertexPositionCopy> moved_survey_points(const EditOperationState& st)
{
    if (st.type == QLatin1String("point") && st.ref)
        return {{st.ref, st.east, st.north}};
    if (st.type != QLatin1String("struct_line"))
        return {};
    std::vector<VertexPositionCopy> out = st.positions;
    out.insert(out.end(), st.positions_b.begin(), st.positions_b.end());
    return out;
}

} // namespace grip_edit
