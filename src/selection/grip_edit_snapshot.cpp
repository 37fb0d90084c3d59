// The grip-edit model lookups and the snapshot of a grabbed record at the press.
#include "selection/grip_edit.h"

#include "areas/area_fill_scene.h"

#include "model/numbers.h"
#include "selection/scene_object_key.h"

#include <cmath>

namespace grip_edit {

namespace {

// Linear search by kind: the first pair with a matching name wins. An unknown kind gives null,
// which in_range and entry_at treat like an index outside the list, so callers need no separate
// check.
template <typename L>
L* list_of(const std::vector<std::pair<QString, L*>>& lists, const QString& kind)
{
    for (const auto& [name, list] : lists)
        if (name == kind)
            return list;
    return nullptr;
}

// Any kind not named here falls through to the last attribute, so the caller must know already
// that it holds a relief kind. _capture_drag_snapshot checks that before it calls relief_snapshot.
const char* relief_attr(const QString& kind)
{
    if (kind == QLatin1String("cliff_symbol"))
        return "cliff_symbols";
    if (kind == QLatin1String("rock_symbol"))
        return "rock_symbols";
    if (kind == QLatin1String("slope_symbol"))
        return "slope_symbols";
    return "slope_fortified_symbols";
}

// A null list counts as out of range. With three records, 0 to 2 pass and -1 and 3 do not.
template <typename T>
bool in_range(const ModelList<T>* list, qint64 i)
{
    return list && i >= 0 && static_cast<std::size_t>(i) < list->size();
}

bool is_relief_edge(const QString& part)
{
    return part == QLatin1String("upper") || part == QLatin1String("lower");
}

// Relief and area captures pass an empty type and set it once the grabbed part is known. They must
// do so before returning, because a snapshot with an empty type gives no scene key.
DragSnapshot base(const QString& type, const SceneObjectKey& key)
{
    DragSnapshot s;
    s.type = type;
    s.key = key;
    s.kind = key.kind;
    return s;
}

// Finds the point by name, and with duplicate names the first one in the list is taken. The
// snapshot shares the live Point instead of copying it, so coordinates read later through ref are
// the current ones, not those at the press.
DragSnapshot point_snapshot(const GripModel& m, const SceneObjectKey& key)
{
    const std::optional<QString> name = key_text(key, 0);
    if (!name || !m.points)
        return {};
    for (const PointPtr& p : *m.points)
        if (p && p->name == *name) {
            DragSnapshot s = base(QStringLiteral("point"), key);
            s.ref = p;
            return s;
        }
    return {};
}

DragSnapshot label_snapshot(const GripModel& m, const SceneObjectKey& key)
{
    const std::optional<QString> name = key_text(key, 0);
    if (!name)
        return {};
    DragSnapshot s = base(QStringLiteral("point_label"), key);
    s.point_name = *name;
    // A label with no stored offset reads as (0, 0) here, so the snapshot cannot tell the two
    // cases apart. capture_simple checks for the entry itself because undo depends on the
    // difference.
    if (m.label_offsets)
        s.offset = m.label_offsets->value(*name, QPointF(0.0, 0.0));
    return s;
}

DrawElementPtr element_of(const GripModel& m, const SceneObjectKey& key)
{
    const std::optional<qint64> id = key_int(key, 0);
    // The sign is checked before the cast, since -1 would turn into the unsigned id
    // 18446744073709551615.
    if (!id || *id < 0)
        return nullptr;
    const auto uid = static_cast<std::uint64_t>(*id);
    // When the lookup function is set its answer is final: a null from it does not lead to the
    // scan below.
    if (m.find_draw_element)
        return m.find_draw_element(uid);
    if (m.draw_elements)
        for (const DrawElementPtr& e : *m.draw_elements)
            if (e && e->uid == uid)
                return e;
    return nullptr;
}

DragSnapshot draw_snapshot(const GripModel& m, const SceneObjectKey& key)
{
    DrawElementPtr e = element_of(m, key);
    if (!e)
        return {};
    DragSnapshot s = base(QStringLiteral("draw"), key);
    s.element = e;
    // The element is shared, but its data is copied in depth, so edits to the live element during
    // the drag leave the values at the press untouched.
    s.data = DataValue(e->data).deep_copy().as_map();
    return s;
}

DragSnapshot dimension_snapshot(const GripModel& m, const SceneObjectKey& key)
{
    DrawElementPtr e = element_of(m, key);
    // Without these hooks and the element list a dimension cannot be dragged or captured for undo,
    // so the grab is refused at the press. capture_simple asks for the capture hook and the list
    // again.
    if (!e || !m.dimension.drag || !m.dimension.capture || !m.draw_elements)
        return {};
    if (e->element_type != QLatin1String("aligned_dimension") && e->element_type != QLatin1String("angular_dimension"))
        return {};
    DragSnapshot s = base(QStringLiteral("dimension"), key);
    s.element = e;
    return s;
}

// The key holds the level index and then the polyline index within that level. Both are checked,
// because the scene may still show a key whose level or polyline is no longer in the model. Only
// the grabbed polyline goes into the snapshot, while the undo state takes every polyline of the
// level.
DragSnapshot contour_snapshot(const GripModel& m, const SceneObjectKey& key)
{
    const std::optional<qint64> ci = key_int(key, 0), pi = key_int(key, 1);
    if (!ci || !pi || !in_range(m.elevation_contours, *ci))
        return {};
    const ElevationContour& level = (*m.elevation_contours)[static_cast<std::size_t>(*ci)];
    if (*pi < 0 || static_cast<std::size_t>(*pi) >= level.polylines.size())
        return {};
    DragSnapshot s = base(QStringLiteral("contour"), key);
    s.contour_idx = static_cast<int>(*ci);
    s.poly_idx = static_cast<int>(*pi);
    s.polyline = level.polylines[static_cast<std::size_t>(*pi)];
    return s;
}

DragSnapshot surface_snapshot(const GripModel& m, const SceneObjectKey& key)
{
    const std::optional<qint64> i = key_int(key, 0);
    if (!i || !in_range(m.completed_contours, *i))
        return {};
    DragSnapshot s = base(QStringLiteral("surface_contour"), key);
    s.contour_idx = static_cast<int>(*i);
    s.points = (*m.completed_contours)[static_cast<std::size_t>(*i)];
    return s;
}

DragSnapshot struct_line_snapshot(const GripModel& m, const SceneObjectKey& key)
{
    const std::optional<qint64> i = key_int(key, 0);
    if (!i || !in_range(m.structural_lines, *i))
        return {};
    // The list holds variants. An entry of another alternative gives null here and yields an empty
    // snapshot.
    const auto* line = std::get_if<StructuralLine>(&(*m.structural_lines)[static_cast<std::size_t>(*i)]);
    if (!line)
        return {};
    DragSnapshot s = base(QStringLiteral("struct_line"), key);
    s.index = *i;
    // Only the base vertices are copied for the drag. The generated ones, and those of lines that
    // share vertices, are added by capture_struct_line.
    s.copies = _copy_points_like(line->base);
    return s;
}

DragSnapshot line_sign_snapshot(const GripModel& m, const SceneObjectKey& key)
{
    const std::optional<qint64> i = key_int(key, 0);
    ModelList<LineSignRecord>* list = m.line_sign_list(key.kind);
    if (!i || !in_range(list, *i))
        return {};
    // The type is the kind itself, with no suffix. Later steps recognise a line sign by passing
    // the type to is_line_sign_family, so a suffix here would break that test.
    DragSnapshot s = base(key.kind, key);
    s.index = *i;
    s.attr = key.kind + QStringLiteral("_symbols");
    s.vertices = (*list)[static_cast<std::size_t>(*i)].vertices;
    return s;
}

DragSnapshot point_sign_snapshot(const GripModel& m, const SceneObjectKey& key)
{
    const std::optional<qint64> i = key_int(key, 0);
    ModelList<PointSignPlacement>* list = m.point_sign_list(key.kind);
    if (!i || !in_range(list, *i))
        return {};
    // The type ends in "_symbol" and the attribute in "_symbols". The singular suffix is what the
    // key and comparison functions look for, and the plain kind stays in s.kind for finding the
    // list.
    DragSnapshot s = base(key.kind + QStringLiteral("_symbol"), key);
    s.index = *i;
    s.attr = key.kind + QStringLiteral("_symbols");
    s.placement = (*list)[static_cast<std::size_t>(*i)];
    return s;
}

// The key reads as record index, part, and for strokes and circles an index within the part. The
// type is chosen from the part, and an unknown part or a sub-index outside its list gives an empty
// snapshot.
DragSnapshot relief_snapshot(const GripModel& m, const SceneObjectKey& key)
{
    const std::optional<qint64> i = key_int(key, 0);
    const std::optional<QString> part = key_text(key, 1);
    ModelList<ReliefSymbolRecord>* list = m.relief_list(key.kind);
    if (!i || !part || !in_range(list, *i))
        return {};
    const ReliefSymbolRecord& rec = (*list)[static_cast<std::size_t>(*i)];
    DragSnapshot s = base(QString(), key);
    s.attr = QString::fromLatin1(relief_attr(key.kind));
    s.index = *i;
    s.part = *part;
    // Optional on purpose: the upper and lower edges are grabbed as whole polylines and have no
    // third key value.
    const std::optional<qint64> j = key_int(key, 2);
    if (is_relief_edge(*part)) {
        s.type = QStringLiteral("symbol_poly");
        // Each copy keeps the vertex pointer together with its coordinates at the press, so the
        // start position survives when the shared vertex moves.
        s.copies = _copy_points_like(*part == QLatin1String("upper") ? rec.upper : rec.lower);
    } else if (*part == QLatin1String("stroke") && j && *j >= 0 && static_cast<std::size_t>(*j) < rec.strokes.size()) {
        s.type = QStringLiteral("symbol_stroke");
        s.sub_index = static_cast<int>(*j);
        s.stroke = rec.strokes[static_cast<std::size_t>(*j)];
    } else if (*part == QLatin1String("circle") && j && *j >= 0 && static_cast<std::size_t>(*j) < rec.circles.size()) {
        s.type = QStringLiteral("symbol_circle");
        s.sub_index = static_cast<int>(*j);
        s.circle = rec.circles[static_cast<std::size_t>(*j)];
    } else {
        return {};
    }
    return s;
}

// The contour, the whole fill, the talus circles and single elements of a fill drag.
DragSnapshot area_snapshot(const GripModel& m, const SceneObjectKey& key)
{
    const std::optional<qint64> i = key_int(key, 0);
    const std::optional<QString> part = key_text(key, 1);
    ModelList<AreaSymbolRecord>* list = m.area_list(key.kind);
    if (!i || !part || !list)
        return {};
    // The key index is not necessarily a position in the list, so it is translated first. s.index
    // below keeps the key index, since capture_symbol translates it again and the scene key is
    // rebuilt from it.
    const std::optional<std::size_t> at = m.area_index(key.kind, *i);
    if (!at)
        return {};
    const AreaSymbolRecord& rec = (*list)[*at];
    const bool direct = scene_keys::is_direct_area_kind(key.kind);
    // Direct kinds give types such as "area_fill", the others "generic_area_fill". Later tests
    // look at the end of the type and so match both.
    const QString prefix = direct ? QString() : QStringLiteral("generic_");
    DragSnapshot s = base(QString(), key);
    s.attr = key.kind + QStringLiteral("_areas");
    s.index = *i;
    s.part = *part;
    const std::optional<qint64> j = key_int(key, 2);
    // The order of the branches matters. A circle whose index lies outside the stored circles is
    // not rejected at once: for kinds other than talus it can still be an element of the generated
    // fill in the last branch.
    if (*part == QLatin1String("contour")) {
        s.type = prefix + QStringLiteral("area_contour");
        s.copies = _copy_points_like(rec.contour);
        s.detach_pending = true;
    } else if (*part == QLatin1String("fill")) {
        s.type = prefix + QStringLiteral("area_fill");
        s.area = rec;
    } else if (*part == QLatin1String("circle") && j && *j >= 0 && static_cast<std::size_t>(*j) < rec.circles.size()) {
        s.type = prefix + QStringLiteral("area_circle");
        s.sub_index = static_cast<int>(*j);
        s.area_circle = rec.circles[static_cast<std::size_t>(*j)];
    } else if (j && key.kind != QLatin1String("talus") && is_area_symbol_pattern_key(key) && m.area_fill_entry) {
        // One element of a generated fill: the drag works on a copy of the record that
        // holds the generated list of the element's part.
        const std::optional<AreaFillEntry> entry = m.area_fill_entry(key.kind, *i);
        if (!entry)
            return {};
        s.area = rec;
        materialize_area_fill_part(s.area, key.kind, *part, *entry);
        // This test has to follow the call above: it looks for the element in the list which that
        // call has just put into the copy.
        if (!area_fill_part_has_element(s.area, key.kind, *part, *j))
            return {};
        s.type = prefix + QStringLiteral("area_pattern");
        s.sub_index = static_cast<int>(*j);
    } else {
        return {};
    }
    return s;
}

} // namespace

// One instance for the whole program, built on the first call. The reference is writable, so hooks
// set through it are seen by every later caller.
DimensionGripOps& dimension_grip_ops()
{
    static DimensionGripOps ops;
    return ops;
}

// Stores the addresses of the points, not the shared pointers, so the set keeps no point alive and
// does not follow changes to the list. Build a new one after points are added, removed or change
// their situational flag. A point with no flag set counts as a survey point.
SurveyPointSet::SurveyPointSet(const std::vector<PointPtr>& points)
{
    ids_.reserve(static_cast<int>(points.size()));
    for (const PointPtr& p : points)
        if (p && !(p->situational && *p->situational))
            ids_.insert(p.get());
}

// A null vertex is kept as a null reference at (0, 0) instead of being skipped. The copies thus
// line up index by index with the source list, which the comparison in same_vertices relies on.
std::vector<VertexPositionCopy> _copy_points_like(const std::vector<PointPtr>& points)
{
    std::vector<VertexPositionCopy> out;
    out.reserve(points.size());
    for (const PointPtr& p : points)
        out.push_back({p, p ? p->east : 0.0, p ? p->north : 0.0});
    return out;
}

// Makes a separate vertex, so moving it leaves the source point where it is. East and north can be
// overridden one by one: with only east given, north comes from the point. A height that is NaN or
// infinite becomes 0, and the name is not carried over.
PointPtr _contour_vertex_from_point(const Point& point, std::optional<double> east, std::optional<double> north)
{
    auto v = std::make_shared<Point>();
    v->east = east ? *east : point.east;
    v->north = north ? *north : point.north;
    v->height = std::isfinite(point.height) ? point.height : 0.0;
    return v;
}

ModelList<LineSignRecord>* GripModel::line_sign_list(const QString& kind) const { return list_of(line_signs, kind); }
ModelList<PointSignPlacement>* GripModel::point_sign_list(const QString& kind) const
{
    return list_of(point_signs, kind);
}
ModelList<AreaSymbolRecord>* GripModel::area_list(const QString& kind) const { return list_of(areas, kind); }
ModelList<ReliefSymbolRecord>* GripModel::relief_list(const QString& kind) const { return list_of(reliefs, kind); }

// Turns the index in a scene key into a position in the record list. Direct kinds use the key
// index as it is, other kinds ask the lookup function, and without one the records are counted
// here.
std::optional<std::size_t> GripModel::area_index(const QString& kind, qint64 key_index) const
{
    const ModelList<AreaSymbolRecord>* list = area_list(kind);
    if (!list || key_index < 0)
        return std::nullopt;
    std::optional<std::size_t> at;
    if (scene_keys::is_direct_area_kind(kind)) {
        at = static_cast<std::size_t>(key_index);
    } else if (area_record_index) {
        at = area_record_index(kind, key_index);
    } else {
        qint64 seen = -1;
        // Only contours with at least three vertices are counted. With contour sizes 4, 2 and 5,
        // key index 1 skips the second record and gives position 2. The size test must stay first,
        // as seen grows only when it passes.
        for (std::size_t i = 0; i < list->size() && !at; ++i)
            if ((*list)[i].contour.size() >= 3 && ++seen == key_index)
                at = i;
    }
    // The result of each route is checked against the list, so callers may index with it directly.
    // A value also means that the list exists.
    if (!at || *at >= list->size())
        return std::nullopt;
    return at;
}

// Goes by identity: a copy with the same name and coordinates is not a survey point.
// restore_vertices uses the answer to decide which vertices an undo may move.
bool GripModel::is_project_survey_point(const Point* p) const
{
    if (!p || (p->situational && *p->situational))
        return false;
    // When present, the set replaces the scan of the list, so it has to be in step with the
    // points.
    if (survey_ids)
        return survey_ids->contains(p);
    if (points)
        for (const PointPtr& q : *points)
            if (q.get() == p)
                return true;
    return false;
}

double GripModel::survey_scale_factor() const
{
    const std::optional<double> n = parse_real(survey_scale);
    const double d = n && std::isfinite(*n) ? *n : 1000.0;
    // The denominator is taken relative to 1:1000: 500 gives 0.5 and 2000 gives 2.0. Text that is
    // no finite number counts as 1000 and gives 1.0, and values below 1 are raised to 1, so the
    // factor stays at 0.001 or more.
    return std::max(1.0, d) / 1000.0;
}

// Picks the capture by the kind of the pressed key, fixed names first and then the sign, relief
// and area families. An unknown kind, a malformed key or a record that is gone gives an empty
// snapshot, for which no undo state is captured either. The last argument is not used.
DragSnapshot _capture_drag_snapshot(const GripModel& m, const SceneObjectKey& key, int)
{
    const QString& k = key.kind;
    if (k == QLatin1String("point"))
        return point_snapshot(m, key);
    if (k == QLatin1String("point_label"))
        return label_snapshot(m, key);
    if (k == QLatin1String("draw"))
        return draw_snapshot(m, key);
    if (k == QLatin1String("dimension"))
        return dimension_snapshot(m, key);
    if (k == QLatin1String("contour"))
        return contour_snapshot(m, key);
    if (k == QLatin1String("surface_contour"))
        return surface_snapshot(m, key);
    if (k == QLatin1String("struct_line"))
        return struct_line_snapshot(m, key);
    if (scene_keys::is_line_sign_family(k))
        return line_sign_snapshot(m, key);
    if (scene_keys::is_point_sign_family(k))
        return point_sign_snapshot(m, key);
    if (scene_keys::is_relief_kind(k))
        return relief_snapshot(m, key);
    if (scene_keys::is_area_kind(k))
        return area_snapshot(m, key);
    return {};
}

// Works back from a snapshot to the key of the scene object it was taken from. Most keys are
// rebuilt from the fields of the snapshot, so a capture that leaves one of these fields unset
// would name the wrong object here.
std::optional<SceneObjectKey> _edit_drag_background_excluded_key_from_snapshot(const DragSnapshot& s)
{
    const QString& t = s.type;
    if (t.isEmpty())
        return std::nullopt;
    if (t == QLatin1String("point"))
        return scene_key("point", {s.ref ? s.ref->name : QString()});
    if (t == QLatin1String("point_label"))
        return scene_key("point_label", {s.point_name});
    if (t == QLatin1String("draw"))
        return s.key;
    if (t == QLatin1String("dimension"))
        return scene_key("dimension", {static_cast<qint64>(s.element ? s.element->uid : 0)});
    if (t == QLatin1String("contour"))
        return scene_key("contour", {qint64(s.contour_idx), qint64(s.poly_idx)});
    if (t == QLatin1String("surface_contour"))
        return scene_key("surface_contour", {qint64(s.contour_idx)});
    if (t == QLatin1String("struct_line"))
        return scene_key("struct_line", {s.index});
    if (scene_keys::is_line_sign_family(t))
        return scene_key(t, {s.index});
    // The second key value is "block" whatever part was pressed. The kind is tested as well as the
    // suffix, because the suffix alone does not prove that the type is a point sign.
    if (t.endsWith(QLatin1String("_symbol")) && scene_keys::is_point_sign_family(s.kind))
        return scene_key(s.kind, {s.index, QStringLiteral("block")});
    if (t == QLatin1String("symbol_poly"))
        return scene_key(s.kind, {s.index, s.part});
    if (t == QLatin1String("symbol_stroke"))
        return scene_key(s.kind, {s.index, QStringLiteral("stroke"), qint64(s.sub_index)});
    if (t == QLatin1String("symbol_circle") || t.endsWith(QLatin1String("area_circle")))
        return scene_key(s.kind, {s.index, QStringLiteral("circle"), qint64(s.sub_index)});
    if (t.endsWith(QLatin1String("area_contour")))
        return scene_key(s.kind, {s.index, QStringLiteral("contour")});
    if (t.endsWith(QLatin1String("area_fill")))
        return scene_key(s.kind, {s.index, QStringLiteral("fill")});
    if (t.endsWith(QLatin1String("area_pattern")))
        return scene_key(s.kind, {s.index, s.part, qint64(s.sub_index)});
    return std::nullopt;
}

// Differs from the function above only for labels, which get no key here.
std::optional<SceneObjectKey> _edit_drag_snapshot_key(const DragSnapshot& s)
{
    if (s.type == QLatin1String("point_label"))
        return std::nullopt;
    return _edit_drag_background_excluded_key_from_snapshot(s);
}

} // namespace grip_edit
