// The drag step of a drawing element: every step writes the element's data from the data
// of the press, so steps never accumulate.
#include "selection/grip_edit.h"

#include "canvas/annotation_layout.h"
#include "canvas/element_geometry.h"
#include "model/element_keys.h"
#include "selection/grip_edit_internal.h"
#include "selection/scene_object_key.h"

#include <cmath>

namespace grip_edit {

namespace ek = element_keys;
namespace eg = element_geometry;

namespace {

DataValue pair_value(QPointF p) { return DataValue::pair(p.x(), p.y()); }

// The fallback applies when the key is absent or can't be read as a point, so an offset that was
// never stored counts as zero and the first drag starts from there.
QPointF saved_xy(const DataMap& saved, const QString& key, QPointF def = QPointF(0.0, 0.0))
{
    const std::optional<QPointF> p = eg::xy_at(saved, key);
    return p ? *p : def;
}

// Moves one end of one hatch stroke. The list is rebuilt from the press data and stored whole, so
// the other strokes return to their press values on each step that gets that far. An index outside
// the list, or an entry without two readable ends, leaves `data` untouched.
void hatch_step(DataMap& data, const DataMap& saved, int hatch, int grip, QPointF world)
{
    const DataValue* h = saved.find(ek::hatching);
    if (!h || !h->is_list())
        return;
    // The list is edited in place below, so it has to be a separate copy: writing into `saved`
    // would change the starting point of the next step.
    DataValue copy = h->deep_copy();
    DataList& items = copy.as_list_mut();
    if (hatch < 0 || static_cast<std::size_t>(hatch) >= items.size())
        return;
    const DataValue& entry = items[static_cast<std::size_t>(hatch)];
    // A stroke may be stored as a pair or as a list of two points, and both forms are read here.
    std::vector<const DataValue*> ends;
    if (entry.is_pair())
        ends = {&entry.first(), &entry.second()};
    else
        ends = eg::items_of(&entry);
    if (ends.size() != 2)
        return;
    // The ends are taken out as plain points before the assignment below, because `ends` points
    // into the entry which that assignment overwrites.
    const std::optional<QPointF> a = eg::xy_of(ends[0]), b = eg::xy_of(ends[1]);
    if (!a || !b)
        return;
    // Grip 0 moves the first end and any other grip the second. The stroke is written back as a
    // pair, even if it was read as a list.
    items[static_cast<std::size_t>(hatch)] =
        grip == 0 ? DataValue::pair(pair_value(world), pair_value(*b)) : DataValue::pair(pair_value(*a), pair_value(world));
    data.set(ek::hatching, copy);
}

void polyline_step(DataMap& data, const DataMap& saved, int grip, QPointF world)
{
    Polyline2D pts;
    for (const DataValue* v : eg::items_of(saved.find(ek::points))) {
        // One unreadable point gives up the whole step. Skipping it would shift the later vertices
        // down by one, and `grip` would then pick the wrong one.
        const std::optional<QPointF> p = eg::xy_of(v);
        if (!p)
            return;
        pts.push_back(*p);
    }
    _set_polyline_vertex(pts, grip, world);
    DataList out;
    out.reserve(pts.size());
    for (const QPointF& p : pts)
        out.push_back(pair_value(p));
    data.set(ek::points, DataValue(std::move(out)));
}

void arc_step(DataMap& data, const DataMap& saved, int grip, QPointF world)
{
    // The arc edit works on a copy of the whole press map, which replaces `data` only if it
    // succeeds. A refused drag therefore keeps the result of the previous step, while an accepted
    // one resets every key to its press value apart from what the edit changed.
    DataMap copy = DataValue(saved).deep_copy().as_map();
    if (!eg::apply_arc_grip_drag(copy, grip, world.x(), world.y()))
        return;
    data = std::move(copy);
}

void text_step(DataMap& data, const DataMap& saved, int grip, QPointF world)
{
    if (grip == 0) {
        data.set(ek::position, pair_value(world));
        return;
    }
    const std::optional<QPointF> p = eg::xy_at(saved, ek::position);
    if (!p)
        return;
    // The angle runs from the +x axis towards +y, in degrees from -180 to 180. With the text at
    // (10, 10) and the cursor at (10, 15), atan2(5, 0) gives 90.
    data.set(ek::rotation, DataValue(std::atan2(world.y() - p->y(), world.x() - p->x()) * 180.0 / M_PI));
}

void leader_step(DataMap& data, const DataMap& saved, const QString& part, int grip, QPointF world, QPointF delta,
                 double k)
{
    if (part == QLatin1String("leader")) {
        if (grip == 0) {
            data.set(QStringLiteral("point"), pair_value(world));
        } else {
            // The leader's end and the underline's start are written as one point, so the two
            // lines stay joined.
            data.set(QStringLiteral("leader_end_pos"), pair_value(world));
            data.set(QStringLiteral("underline_start_pos"), pair_value(world));
        }
    } else if (part == QLatin1String("underline")) {
        // Both ends come from the press data at scale `k`. The end that isn't dragged is stored
        // too, which pins it where it was at the press while the other one moves.
        const auto [u0, u1] = _coord_leader_underline_world_endpoints(saved, k);
        if (!u0 || !u1)
            return;
        // Only the start of the underline carries the leader's end with it; dragging the far end
        // leaves the leader alone.
        if (grip == 0) {
            data.set(QStringLiteral("underline_start_pos"), pair_value(world));
            data.set(QStringLiteral("underline_end_pos"), pair_value(*u1));
            data.set(QStringLiteral("leader_end_pos"), pair_value(world));
        } else {
            data.set(QStringLiteral("underline_start_pos"), pair_value(*u0));
            data.set(QStringLiteral("underline_end_pos"), pair_value(world));
        }
    } else if (part == QLatin1String("north_text")) {
        // Texts move by `delta` from their press place instead of jumping to the cursor: a text at
        // (100, 50) with a delta of (3, -2) goes to (103, 48).
        if (const std::optional<QPointF> b = _coord_leader_north_text_world(saved, k))
            data.set(QStringLiteral("north_text_pos"), pair_value(*b + delta));
    } else if (part == QLatin1String("east_text")) {
        if (const std::optional<QPointF> b = _coord_leader_east_text_world(saved, k))
            data.set(QStringLiteral("east_text_pos"), pair_value(*b + delta));
    }
}

// Shared by the floor and slope marks. If no text place can be worked out from the press data,
// nothing is written.
void mark_text_step(DataMap& data, const DataMap& saved, QPointF delta)
{
    if (const std::optional<QPointF> b = _floor_slope_mark_text_world(saved))
        data.set(QStringLiteral("text_world_position"), pair_value(*b + delta));
}

void floor_step(DataMap& data, const DataMap& saved, const QString& part, QPointF delta)
{
    if (part == QLatin1String("triangle")) {
        if (const std::optional<QPointF> p = eg::xy_at(saved, ek::position))
            data.set(ek::position, pair_value(*p + delta));
    } else if (part == QLatin1String("text")) {
        mark_text_step(data, saved, delta);
    }
}

void slope_mark_step(DataMap& data, const DataMap& saved, const QString& part, int grip, QPointF world, QPointF delta)
{
    if (part == QLatin1String("circle")) {
        const std::optional<QPointF> p = eg::xy_at(saved, ek::position);
        if (!p)
            return;
        // Grip 0 shifts the mark, and any other grip sets the radius to the distance from the
        // press centre to the cursor: an offset of (3, 4) gives 5. The lower limit of 0.01 keeps
        // the radius positive when the cursor reaches the centre.
        if (grip == 0)
            data.set(ek::position, pair_value(*p + delta));
        else
            data.set(QStringLiteral("circle_radius"), DataValue(std::max(0.01, std::hypot(world.x() - p->x(),
                                                                                         world.y() - p->y()))));
    } else if (part == QLatin1String("text")) {
        mark_text_step(data, saved, delta);
    }
}

void water_line_step(DataMap& data, const DataMap& saved, int grip, QPointF world, QPointF delta, double k)
{
    // Grips 0 and 1 each drag one end and store the other from the press layout. Any other grip,
    // or a layout that can't be built, shifts the line as a whole.
    const std::optional<WaterEdgeLayout> lay = _get_water_edge_layout_from_data(saved, k);
    if (lay && grip == 0) {
        data.set(QStringLiteral("line_start_world_pos"), pair_value(world));
        data.set(QStringLiteral("line_end_world_pos"), pair_value(lay->line_end));
    } else if (lay && grip == 1) {
        data.set(QStringLiteral("line_start_world_pos"), pair_value(lay->line_start));
        data.set(QStringLiteral("line_end_world_pos"), pair_value(world));
    } else {
        // `delta` is added to the shift held at the press, so (1, 0) with a delta of (0.5, 2)
        // becomes (1.5, 2).
        data.set(QStringLiteral("water_edge_line_shift"),
                 pair_value(saved_xy(saved, QStringLiteral("water_edge_line_shift")) + delta));
    }
}

void water_step(DataMap& data, const DataMap& saved, const QString& part, int grip, QPointF world, QPointF delta,
                double k)
{
    if (part == QLatin1String("circle")) {
        if (const std::optional<QPointF> p = eg::xy_at(saved, ek::position))
            data.set(ek::position, pair_value(*p + delta));
    } else if (part == QLatin1String("line")) {
        water_line_step(data, saved, grip, world, delta, k);
    } else if (part == QLatin1String("top_text") || part == QLatin1String("bottom_text")) {
        // The layout built from the press data supplies the text's starting place, so the drag
        // also works from a text that has no stored position of its own.
        const std::optional<WaterEdgeLayout> lay = _get_water_edge_layout_from_data(saved, k);
        if (!lay)
            return;
        const bool top = part == QLatin1String("top_text");
        data.set(top ? QStringLiteral("top_text_world_pos") : QStringLiteral("bottom_text_world_pos"),
                 pair_value((top ? lay->top_text_pos : lay->bottom_text_pos) + delta));
    }
}

// Handles drags addressed to the element itself, where the meaning of `grip` depends on the type.
// Lines and stationing marks ignore grips other than 0 and 1, while for circles every grip but 0
// changes the radius.
void whole_element_step(DataMap& data, const DataMap& saved, const QString& type, int grip, QPointF world,
                        QPointF delta)
{
    if (type == ek::type_line) {
        if (grip == 0)
            data.set(ek::p1, pair_value(world));
        else if (grip == 1)
            data.set(ek::p2, pair_value(world));
    } else if (type == ek::type_polyline) {
        polyline_step(data, saved, grip, world);
    } else if (type == ek::type_circle) {
        const QPointF c = saved_xy(saved, ek::center);
        if (grip == 0)
            data.set(ek::center, pair_value(c + delta));
        else
            data.set(ek::radius, DataValue(std::max(0.01, std::hypot(world.x() - c.x(), world.y() - c.y()))));
    } else if (type == ek::type_arc) {
        arc_step(data, saved, grip, world);
    } else if (type == ek::type_text || type == ek::type_stationing_text) {
        text_step(data, saved, grip, world);
    } else if (type == ek::type_stationing_mark) {
        if (grip == 0)
            data.set(ek::start, pair_value(world));
        else if (grip == 1)
            data.set(ek::end, pair_value(world));
    }
}

} // namespace

// Chooses the step from the shape of the key: a hatch stroke, the whole element, or a part named
// by the last key item. Everything is read from `s.data` and written to the live element.
void draw_element_step(const GripModel& m, const DragSnapshot& s, const DragStepInput& in)
{
    if (!s.element)
        return;
    DataMap& data = s.element->data;
    const DataMap& saved = s.data;
    const QString type = s.element->element_type.isEmpty() ? ek::type_line : s.element->element_type;
    // `n` is one more than the number of key items, so `n == 2` means a single item, and a hatch
    // key needs at least three.
    const std::size_t n = s.key.items.size() + 1;
    const int grip = in.control_index;
    // A hatch key ends the step here even when its stroke number can't be read, so it is not taken
    // for a part name below.
    if (n >= 4 && key_text(s.key, 1) == QStringLiteral("hatch")) {
        if (const std::optional<qint64> h = key_int(s.key, 2))
            hatch_step(data, saved, static_cast<int>(*h), grip, in.world);
        return;
    }
    if (n == 2) {
        whole_element_step(data, saved, type, grip, in.world, in.delta);
        return;
    }
    const std::optional<QString> part = key_text(s.key, s.key.items.size() - 1);
    if (!part)
        return;
    // The two scale factors are not interchangeable: the water edge layout takes its own, the
    // leader the annotation one. Types without a branch here keep their data unchanged.
    if (type == ek::type_coord_leader)
        leader_step(data, saved, *part, grip, in.world, in.delta, annotation_scale_k(m.survey_scale));
    else if (type == ek::type_floor_height_mark)
        floor_step(data, saved, *part, in.delta);
    else if (type == ek::type_slope_height_mark)
        slope_mark_step(data, saved, *part, grip, in.world, in.delta);
    else if (type == ek::type_water_edge_mark)
        water_step(data, saved, *part, grip, in.world, in.delta, water_edge_scale_k(m.survey_scale));
}

} // namespace grip_edit
