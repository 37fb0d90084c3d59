#include "transform/offset_command_gui.h"

#include "app/format_defaults.h"
#include "app/menu_starters.h"
#include "areas/area_fill_hooks.h"
#include "canvas/canvas_tool_view_gui.h"
#include "edit/edit_model_gui.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "edit/edit_targets_gui.h"
#include "edit/edit_trim_gui.h"
#include "geometry/offset_geometry.h"
#include "model/element_keys.h"
#include "selection/grip_edit.h"
#include "selection/scene_object_key.h"
#include "surface/surface_host.h"
#include "transform/transform_snap_gui.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace ek = element_keys;
using edit_offset::Polyline;

namespace {

// The look that commit_draw carries over when it can't copy the source's data whole. Geometry and
// fill keys are absent, so nothing of the source's shape comes along with the style.
const std::vector<QString>& line_style_keys()
{
    static const std::vector<QString> keys = {ek::line_type,      ek::line_type_label, ek::line_style,
                                              ek::line_width_mm,  ek::line_width_px,   ek::line_color,
                                              ek::color,          ek::dash_length_mm,  ek::dash_length2_mm,
                                              ek::dash_gap_mm,    ek::dash_length_m,   ek::dot_length_m,
                                              ek::gap_length_m};
    return keys;
}

DataValue pair_value(QPointF p) { return DataValue::pair(p.x(), p.y()); }

// Turns the data into an open or closed outline without fill. The filled flag is written as false
// rather than removed, while hatching and the polygon mark go. Polylines and circles pass through
// here; segments and arcs don't.
void _strip_fill_from_draw_data(DataMap& data)
{
    data.set(ek::filled, DataValue(false));
    data.remove(ek::hatching);
    data.remove(ek::is_polygon);
    data.set(ek::is_regular_polyline, DataValue(true));
}

// The height of a line at its point nearest to p, interpolated along that edge.
double height_along(const std::vector<PointPtr>& line, QPointF p)
{
    double best = INFINITY, height = 0.0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        // An edge with a missing end is skipped, not bridged, so the height comes from the edges
        // that have both points.
        if (!line[i] || !line[i + 1])
            continue;
        const QPointF a(line[i]->east, line[i]->north), b(line[i + 1]->east, line[i + 1]->north);
        const QPointF ab = b - a;
        const double len2 = QPointF::dotProduct(ab, ab);
        // The clamp keeps the nearest point on the edge, and an edge of no length counts as its
        // start point instead of dividing by zero. For an edge from (0, 0) at height 100 to (10,
        // 0) at 110 and p at (4, 3), t is 40 / 100 = 0.4 and the height 104.
        const double t = len2 > 0.0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
        const double d = edit_trim::_dist_sq(p, a + t * ab);
        // The comparison is strict, so where two edges are equally near, as at a shared vertex,
        // the earlier one gives the height.
        if (d < best) {
            best = d;
            height = line[i]->height + t * (line[i + 1]->height - line[i]->height);
        }
    }
    // A single point has no edge for the loop to visit, so its own height is taken. An empty line
    // gives 0.
    if (line.size() == 1 && line[0])
        height = line[0]->height;
    return height;
}

// New outline points for area and relief records, at height 0. A polyline holds (east, north) but
// Point takes north first, hence y before x; swapping them would mirror the copy.
std::vector<PointPtr> points_like(const Polyline& pts)
{
    std::vector<PointPtr> out;
    for (const QPointF& p : pts)
        out.push_back(std::make_shared<Point>(QStringLiteral("P_off"), p.y(), p.x(), 0.0));
    return out;
}

// Maps a stored line style to the line type: "dash" becomes "dashed", the other two known names
// stay, and any other text counts as solid.
QString line_type_of(const QString& style)
{
    if (style == QLatin1String("dash"))
        return QStringLiteral("dashed");
    if (style == QLatin1String("dash_dot"))
        return QStringLiteral("dash_dot");
    if (style == QLatin1String("dotted"))
        return QStringLiteral("dotted");
    return QStringLiteral("solid");
}

// Expects the result of line_type_of, not the raw style: "dashed" is known here, "dash" would get
// the solid label.
QString line_type_label_of(const QString& type)
{
    if (type == QLatin1String("dashed"))
        return QStringLiteral("Штриховая");
    if (type == QLatin1String("dash_dot"))
        return QStringLiteral("Штрихпунктирная");
    if (type == QLatin1String("dotted"))
        return QStringLiteral("Точечная");
    return QStringLiteral("Сплошная");
}

// A missing key, a value that isn't a number, and NaN or infinity all give nullopt, so callers can
// fall back to their default with one test.
std::optional<double> style_number(const DataMap& style, const QString& key)
{
    const DataValue* v = style.find(key);
    if (!v || !v->is_number())
        return std::nullopt;
    const double d = v->to_double();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

} // namespace

// ---- Geometry of a key -------------------------------------------------------------------

namespace {

// Looks for geometry in two places: first the scene object, given by the caller or found by key,
// then the project record behind the key. Without a workbench the model stays empty and the second
// step is left out.
std::optional<BoundarySpec> spec_of(CanvasToolView& canvas, Workbench* wb, const SceneObjectKey& key,
                                    const SceneObject* object, const SceneState& state)
{
    if (key.kind.isEmpty() || key.items.empty() || !state.valid)
        return std::nullopt;
    const edit_trim::EditModel model = wb ? edit_model_of(*wb) : edit_trim::EditModel{};
    // Declared outside the lookup so that it keeps the found object alive while the raw pointer is
    // used below.
    std::shared_ptr<const SceneObject> found;
    if (!object && (found = canvas.object_of(key, state)))
        object = found.get();
    if (object)
        if (std::optional<BoundarySpec> spec = edit_trim::boundary_from_scene_object(model, &state, *object))
            return spec;
    if (!wb)
        return std::nullopt;
    return edit_trim::_world_boundary_spec_from_scene_key(model, key);
}

} // namespace

std::optional<BoundarySpec> geometry_spec_from_key(CanvasToolView& canvas, Workbench* wb, const SceneObjectKey& key,
                                                   const SceneState& state)
{
    return spec_of(canvas, wb, key, nullptr, state);
}

// Tells that the key has a geometry to offset. The copy can still be refused later, when the
// distance leaves no result or the family doesn't take that shape.
bool is_offsettable_key(CanvasToolView& canvas, Workbench* wb, const SceneObjectKey& key, const SceneState& state)
{
    return geometry_spec_from_key(canvas, wb, key, state).has_value();
}

// ---- Element data ------------------------------------------------------------------------

bool _apply_offset_spec_to_draw_data(DataMap& data, const QString& element_type, const BoundarySpec& spec)
{
    // The branches that refuse a spec return false before they write, so data is unchanged on
    // failure. Circles and arcs need an element of the same type; segments and polylines are
    // accepted for any type.
    const QString type = element_type.toLower();
    switch (spec.kind) {
    case BoundarySpec::Kind::segment:
        data.set(ek::p1, pair_value(spec.a));
        data.set(ek::p2, pair_value(spec.b));
        data.remove(ek::points);
        return true;
    case BoundarySpec::Kind::polyline: {
        if (spec.points.size() < 2)
            return false;
        _strip_fill_from_draw_data(data);
        Polyline pts = spec.points;
        // The ring is closed by repeating its first vertex: a closed triangle of 3 points is
        // stored as 4. One that already ends where it starts gets no second copy, and two points
        // stay an open line.
        if (spec.closed && pts.size() >= 3 && pts.front() != pts.back())
            pts.push_back(pts.front());
        data.set(ek::points, edit_trim::points_value(pts));
        // An element that was a two-point line may still hold its ends; they go, so that the
        // points are its one geometry.
        data.remove(ek::p1);
        data.remove(ek::p2);
        return true;
    }
    case BoundarySpec::Kind::circle:
        if (type != ek::type_circle)
            return false;
        data.set(ek::center, DataValue::pair(spec.cx, spec.cy));
        data.set(ek::radius, DataValue(spec.r));
        data.remove(ek::points);
        _strip_fill_from_draw_data(data);
        return true;
    case BoundarySpec::Kind::arc:
        if (type != ek::type_arc)
            return false;
        data.set(ek::center, DataValue::pair(spec.cx, spec.cy));
        data.set(ek::radius, DataValue(spec.r));
        data.set(ek::start_angle, DataValue(spec.start_deg));
        data.set(ek::end_angle, DataValue(spec.end_deg));
        data.remove(ek::points);
        return true;
    }
    return false;
}

// Builds the style in layers: the pen of the object on screen, then the project's override for the
// key, which replaces equal entries, then defaults if no colour came out. An exception in either
// of the first two steps keeps what was gathered so far.
DataMap _effective_symbol_contour_style(CanvasToolView& canvas, Workbench* wb, const SceneObjectKey& key)
{
    DataMap style;
    try {
        // Held by value, because the selectable map it may come from lives only inside the if
        // below.
        std::optional<SceneObject> obj;
        const SceneState state = canvas.scene_state();
        if (const auto map = canvas.selectable_map(state))
            if (const SceneObject* o = map->find(key))
                obj = *o;
        if (!obj && state.valid)
            if (const std::shared_ptr<const SceneObject> o = canvas.object_of(key, state))
                obj = *o;
        if (obj) {
            if (obj->pen_color)
                style.set(ek::color, DataValue(DataList{DataValue(obj->pen_color->red()),
                                                        DataValue(obj->pen_color->green()),
                                                        DataValue(obj->pen_color->blue())}));
            style.set(ek::line_width_px, DataValue(obj->pen_width));
            style.set(ek::line_style, DataValue(obj->pen_style == ScenePenStyle::Dash ? "dash" : "solid"));
        }
    } catch (...) {
    }
    try {
        if (wb)
            for (const auto& [k, v] : scene_style_override_for(wb->project().scene_object_style_overrides, key))
                style.set(k, v);
    } catch (...) {
    }
    if (!record_colour(style)) {
        // With no colour found, a landslide gets brown, other kinds light grey on a dark theme and
        // black on a light one. Style and width are filled in only where the layers above left
        // them out.
        const bool landslide = key.kind == QLatin1String("landslide");
        const int grey = canvas.dark_theme() ? 200 : 0;
        const QColor c = landslide ? QColor(139, 69, 19) : QColor(grey, grey, grey);
        style.set(ek::color, DataValue(DataList{DataValue(c.red()), DataValue(c.green()), DataValue(c.blue())}));
        if (!style.contains(ek::line_style))
            style.set(ek::line_style, DataValue("dash"));
        if (!style.contains(ek::line_width_px))
            style.set(ek::line_width_px, DataValue(1.0));
    }
    return style;
}

// Writes a style into an element's data in the several forms it holds: colour as hex text and as a
// list, type with its label, and dash lengths both on paper and on the ground. An empty style
// leaves the data alone.
void _apply_linear_style_map_to_draw_data(DataMap& data, const DataMap& style, const QString& survey_scale)
{
    if (style.empty())
        return;
    bool ok = false;
    double scale = survey_scale.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(scale) || scale == 0.0)
        scale = 1000.0;
    // Metres on the ground for one millimetre on paper. At a scale of 500, k is 0.5 and the
    // default 5 mm dash becomes 2.5 m; a scale that can't be read or is zero counts as 1000, where
    // k is 1.
    const double k = scale / 1000.0;
    if (const std::optional<QColor> c = record_colour(style)) {
        data.set(ek::line_color, DataValue(c->name(QColor::HexRgb).toLower()));
        data.set(ek::color, DataValue(DataList{DataValue(c->red()), DataValue(c->green()), DataValue(c->blue())}));
    }
    QString line_style = style.value(ek::line_style, DataValue()).is_text() ? style.find(ek::line_style)->as_text()
                                                                            : QString();
    if (line_style.isEmpty())
        line_style = QStringLiteral("dash");
    const QString type = line_type_of(line_style);
    data.set(ek::line_type, DataValue(type));
    data.set(ek::line_type_label, DataValue(line_type_label_of(type)));
    data.set(ek::line_style, DataValue(type == QLatin1String("dashed") ? QStringLiteral("dash") : type));
    // A width in millimetres wins over one in pixels, and the other key is removed so that the
    // data doesn't hold two widths that disagree. The lower limits are 0.1 mm and 1 pixel.
    if (const std::optional<double> mm = style_number(style, ek::line_width_mm)) {
        data.set(ek::line_width_mm, DataValue(std::max(0.1, *mm)));
        data.remove(ek::line_width_px);
    } else {
        data.set(ek::line_width_px, DataValue(std::max(1.0, style_number(style, ek::line_width_px).value_or(1.0))));
        data.remove(ek::line_width_mm);
    }
    // Zero counts as missing for the paper lengths, so a stored 0 gives the default.
    const auto paper = [&](const QString& key, double def) {
        const std::optional<double> v = style_number(style, key);
        return v && *v != 0.0 ? *v : def;
    };
    const double dash = paper(ek::dash_length_mm, 5.0), gap = paper(ek::dash_gap_mm, 1.0),
                 dash2 = paper(ek::dash_length2_mm, 1.0);
    data.set(ek::dash_length_mm, DataValue(dash));
    data.set(ek::dash_gap_mm, DataValue(gap));
    data.set(ek::dash_length2_mm, DataValue(dash2));
    // A ground length given in the style is taken as it is, even zero; the scaled paper length
    // serves only where there is none.
    const auto ground = [&](const QString& key, double def) {
        data.set(key, DataValue(style_number(style, key).value_or(def)));
    };
    const QString st = style.find(ek::line_style) && style.find(ek::line_style)->is_text()
                           ? style.find(ek::line_style)->as_text()
                           : QStringLiteral("dash");
    // Each pattern keeps just the ground lengths it uses: a dash and a gap for dashes, a dot as
    // well for dash-dot, a gap and a dot for dots. The rest are removed, since the data may be a
    // copy that still holds them.
    if (st == QLatin1String("dash") || st == QLatin1String("dash_dot")) {
        ground(ek::dash_length_m, dash * k);
        ground(ek::gap_length_m, gap * k);
        if (st == QLatin1String("dash_dot"))
            ground(ek::dot_length_m, dash2 * k);
        else
            data.remove(ek::dot_length_m);
    } else if (st == QLatin1String("dotted")) {
        ground(ek::gap_length_m, gap * k);
        // A dot is a fifth of the dash but at least 0.1 mm on paper: 5 mm gives 1 mm, while 0.4 mm
        // would give 0.08 and is raised to 0.1.
        ground(ek::dot_length_m, std::max(0.1, dash * 0.2) * k);
        data.remove(ek::dash_length_m);
    } else {
        data.remove(ek::dash_length_m);
        data.remove(ek::gap_length_m);
        data.remove(ek::dot_length_m);
    }
}

// ---- The command -------------------------------------------------------------------------

// One execution's additions: each list is copied once before its first change.
struct OffsetCommit {
    OffsetSceneObjectsCommand& cmd;
    Workbench& mw;
    CanvasToolView& w;
    const SceneState& state;

    // Must run before the list is changed, since the copy taken here is what undo puts back. Lists
    // are told apart by address, so several keys of one family share the copy made before the
    // first of them.
    template <typename T>
    void touch(ModelList<T>& list)
    {
        for (const auto& r : cmd.restorers_)
            if (r.list == &list)
                return;
        auto before = std::make_shared<std::vector<T>>(list.vec());
        // Stays empty until take_after runs at the end of the first execution. Both lambdas share
        // it, which is how the later copy reaches the one that redo calls.
        auto after = std::make_shared<std::vector<T>>();
        // The restorers outlive this object and hold the list's address, so the list has to stay
        // in place for as long as the command can be undone.
        ModelList<T>* l = &list;
        cmd.restorers_.push_back({l, [l, before, after](bool a) { l->assign(a ? *after : *before); },
                                  [l, after] { *after = l->vec(); }});
    }

    bool append_draw(DrawElementPtr e)
    {
        touch(mw.project().draw_elements);
        mw.project().draw_elements.push_back(std::move(e));
        return true;
    }

    bool commit_draw(const SceneObjectKey& key, const BoundarySpec& spec);
    bool commit_contour_as_draw_polyline(const BoundarySpec& spec, const SceneObjectKey& source);
    bool commit_contour(const SceneObjectKey& key, const BoundarySpec& spec);
    bool commit_struct_line(const SceneObjectKey& key, const BoundarySpec& spec);
    bool commit_line_sign(const SceneObjectKey& key, const BoundarySpec& spec);
    bool commit_area(const SceneObjectKey& key, const BoundarySpec& spec);
    bool commit_relief(const SceneObjectKey& key, const BoundarySpec& spec);
    bool offset_key(const SceneObjectKey& key);
};

// Also serves the kinds that offset_key has no branch for. With a source element the copy takes
// its data or at least its look; without one a new element is made from the shape alone, in the
// current line format.
bool OffsetCommit::commit_draw(const SceneObjectKey& key, const BoundarySpec& spec)
{
    const DrawElementPtr src =
        key.kind == QLatin1String("draw") ? edit_trim::_find_draw_element_for_edit(edit_model_of(mw), key) : nullptr;
    if (!src) {
        // Without a source element there is no arc to model the copy on, and an arc is refused
        // instead of becoming another type.
        if (spec.is(BoundarySpec::Kind::arc))
            return false;
        const QString type = spec.is(BoundarySpec::Kind::circle)    ? ek::type_circle
                             : spec.is(BoundarySpec::Kind::segment) ? ek::type_line
                                                                    : ek::type_polyline;
        DataMap data;
        if (!_apply_offset_spec_to_draw_data(data, type, spec))
            return false;
        auto e = std::make_shared<DrawElement>(type, std::move(data));
        // A failure to apply the format doesn't stop the copy; the element is still added.
        try {
            apply_current_line_format(mw, e.get());
        } catch (...) {
        }
        return append_draw(std::move(e));
    }
    const QString source_type = src->element_type.isEmpty() ? ek::type_line : src->element_type;
    const QString lower = source_type.toLower();
    static const std::set<QString> plain_types = {ek::type_line, ek::type_polyline, QStringLiteral("polygon"),
                                                  ek::type_circle, ek::type_arc};
    DataMap data;
    QString type;
    // A key with one item stands for the whole element, so a plain type is copied with all its
    // data and then given the new geometry. The deep copy keeps nested values from being shared
    // with the source. A polygon becomes a polyline, because its fill is stripped.
    if (key.items.size() == 1 && plain_types.count(lower)) {
        data = edit_trim::deep_copy(src->data);
        type = lower == QLatin1String("polygon") ? ek::type_polyline : source_type;
        if (!_apply_offset_spec_to_draw_data(data, lower, spec))
            return false;
    } else {
        // For a longer key or another element type the shape is only part of the source, so just
        // the line style is carried over to a new line or polyline.
        if (!spec.is(BoundarySpec::Kind::segment) && !spec.is(BoundarySpec::Kind::polyline))
            return false;
        for (const QString& k : line_style_keys())
            if (const DataValue* v = src->data.find(k))
                data.set(k, v->deep_copy());
        type = spec.is(BoundarySpec::Kind::segment) ? ek::type_line : ek::type_polyline;
        if (!_apply_offset_spec_to_draw_data(data, type, spec))
            return false;
    }
    auto e = std::make_shared<DrawElement>(type, std::move(data), src->layer.isEmpty() ? QStringLiteral("Draw") : src->layer);
    e->draw = src->draw;
    return append_draw(std::move(e));
}

// The new element has no tie to the symbol it came from, so the source's effective style is worked
// out now and written into its own data.
bool OffsetCommit::commit_contour_as_draw_polyline(const BoundarySpec& spec, const SceneObjectKey& source)
{
    DataMap data;
    if (!_apply_offset_spec_to_draw_data(data, ek::type_polyline, spec))
        return false;
    _apply_linear_style_map_to_draw_data(data, _effective_symbol_contour_style(w, &mw, source), mw.project().survey_scale);
    return append_draw(std::make_shared<DrawElement>(ek::type_polyline, std::move(data)));
}

bool OffsetCommit::commit_contour(const SceneObjectKey& key, const BoundarySpec& spec)
{
    const std::optional<std::size_t> level = edit_trim::index_item(key, 0);
    // The first item picks the level, the second has to be present but isn't used to find a
    // polyline, as the new geometry is already in the spec. The copy joins the source's level and
    // so keeps its elevation.
    if (!spec.is(BoundarySpec::Kind::polyline) || !level || !edit_trim::index_item(key, 1) ||
        *level >= mw.project().elevation_contours.size())
        return false;
    touch(mw.project().elevation_contours);
    std::vector<ElevationContour> levels = mw.project().elevation_contours.vec();
    levels[*level].polylines.push_back(spec.points);
    mw.project().elevation_contours.assign(std::move(levels));
    return true;
}

bool OffsetCommit::commit_struct_line(const SceneObjectKey& key, const BoundarySpec& spec)
{
    const std::optional<std::size_t> i = edit_trim::index_item(key, 0);
    if (!spec.is(BoundarySpec::Kind::polyline) || !i || *i >= mw.project().structural_lines.size())
        return false;
    // An entry can hold another kind of record than StructuralLine; such a one is refused.
    const auto* source = std::get_if<StructuralLine>(&mw.project().structural_lines[*i]);
    if (!source)
        return false;
    // Each new base point takes the source line's height at its nearest point, so the
    // copy is a break line of the same fall rather than one lying at zero.
    StructuralLine line;
    for (std::size_t j = 0; j < spec.points.size(); ++j) {
        const QPointF p = spec.points[j];
        line.base.push_back(std::make_shared<Point>(QStringLiteral("SL_off_%1_%2").arg(*i).arg(j), p.y(), p.x(),
                                                    height_along(source->base, p)));
    }
    // The source pointer leads into this same list, and adding an entry may move its contents. The
    // heights are therefore read above, before the push.
    touch(mw.project().structural_lines);
    mw.project().structural_lines.push_back(StructuralLineEntry(std::move(line)));
    return true;
}

bool OffsetCommit::commit_line_sign(const SceneObjectKey& key, const BoundarySpec& spec)
{
    ModelList<LineSignRecord>* list = const_cast<ModelList<LineSignRecord>*>(edit_model_of(mw).line_sign_list(key.kind));
    const std::optional<std::size_t> i = edit_trim::index_item(key, 0);
    if (!list || !spec.is(BoundarySpec::Kind::polyline) || !i || *i >= list->size())
        return false;
    // Copied first, so the attributes besides the vertices carry over and nothing refers into the
    // list when it grows.
    LineSignRecord rec = (*list)[*i];
    std::vector<LineSignVertex> vertices;
    for (std::size_t j = 0; j < spec.points.size(); ++j)
        vertices.push_back({j < rec.vertices.size() ? rec.vertices[j].point_name : QString(), spec.points[j].x(),
                            spec.points[j].y()});
    rec.vertices = std::move(vertices);
    touch(*list);
    list->push_back(std::move(rec));
    // Overrides are filed under the record's index, so the copy wouldn't inherit the source's
    // colour and width. They are merged under the new index, which is known only after the push:
    // with 4 records before, the list has 5 and the key is 4.
    const DataMap source_style = scene_style_override_for(mw.project().scene_object_style_overrides, key);
    DataMap copied;
    for (const QString& k : {ek::color, ek::line_width_mm})
        if (const DataValue* v = source_style.find(k))
            copied.set(k, *v);
    if (!copied.empty())
        mw.project().scene_object_style_overrides.merge(scene_key(key.kind, {qint64(list->size() - 1)}), copied);
    return true;
}

bool OffsetCommit::commit_area(const SceneObjectKey& key, const BoundarySpec& spec)
{
    const edit_trim::EditModel model = edit_model_of(mw);
    auto* list = const_cast<ModelList<AreaSymbolRecord>*>(model.area_list(key.kind));
    const std::optional<qint64> index = key_int(key, 0);
    const std::optional<QString> part = key_text(key, 1);
    if (!list || !index || !part || !spec.is(BoundarySpec::Kind::polyline))
        return false;
    // The key's number is not used as a list position directly; it is resolved to one first.
    const std::optional<std::size_t> at = edit_trim::resolve_area_record_index(model, key.kind, *index);
    if (!at)
        return false;
    // Offsetting the outline part gives a plain draw polyline in the symbol's style. Other parts
    // go on to make a whole new area record.
    if (*part == QLatin1String("contour"))
        return commit_contour_as_draw_polyline(spec, key);
    AreaSymbolRecord rec = (*list)[*at];
    rec.contour = points_like(spec.points);
    // The record copied from the source still holds geometry generated for the old outline. It is
    // reset after the new contour is in place, using the survey scale and the talus generator set
    // here.
    grip_edit::GripModel gm;
    gm.survey_scale = mw.project().survey_scale;
    gm.generate_talus_circles = generate_talus_circles_of;
    grip_edit::_reset_area_generated_geometry_on_contour_change(gm, key.kind, rec);
    // Without a talus generator here the source's circles would stay, drawn inside the
    // source's outline: the copy starts without them.
    if (!gm.generate_talus_circles)
        rec.circles.clear();
    touch(*list);
    list->push_back(std::move(rec));
    return true;
}

bool OffsetCommit::commit_relief(const SceneObjectKey& key, const BoundarySpec& spec)
{
    auto* list = const_cast<ModelList<ReliefSymbolRecord>*>(edit_model_of(mw).relief_list(key.kind));
    const std::optional<std::size_t> i = edit_trim::index_item(key, 0);
    const std::optional<QString> part = key_text(key, 1);
    // Only the upper and lower edges can be offset; a key for another part of the symbol is
    // refused.
    if (!list || !i || *i >= list->size() || !part || !spec.is(BoundarySpec::Kind::polyline) ||
        (*part != QLatin1String("upper") && *part != QLatin1String("lower")))
        return false;
    ReliefSymbolRecord rec = (*list)[*i];
    // The hachures (and a fortified slope's dots) are drawn again between the new edges:
    // the source's own were built for the source's edges.
    edit_trim::set_relief_edge(w, key.kind, rec, *part == QLatin1String("upper"), points_like(spec.points));
    touch(*list);
    list->push_back(std::move(rec));
    return true;
}

// Resolves, shifts and stores one key, and returns false if any of these is refused, so the key
// just isn't counted as a copy. The sign of the distance picks the side. Kinds without a family of
// their own end in commit_draw.
bool OffsetCommit::offset_key(const SceneObjectKey& key)
{
    const std::optional<BoundarySpec> spec = geometry_spec_from_key(w, &mw, key, state);
    if (!spec)
        return false;
    const std::optional<BoundarySpec> moved = edit_offset::offset_geometry_spec(*spec, cmd.signed_distance);
    if (!moved)
        return false;
    if (key.kind == QLatin1String("contour"))
        return commit_contour(key, *moved);
    if (key.kind == QLatin1String("struct_line"))
        return commit_struct_line(key, *moved);
    if (scene_keys::is_line_sign_family(key.kind))
        return commit_line_sign(key, *moved);
    if (scene_keys::is_area_kind(key.kind))
        return commit_area(key, *moved);
    if (scene_keys::is_relief_kind(key.kind))
        return commit_relief(key, *moved);
    return commit_draw(key, *moved);
}

OffsetSceneObjectsCommand::OffsetSceneObjectsCommand(Workbench* window, std::vector<SceneObjectKey> keys_,
                                                     double signed_distance_)
    : Command(QStringLiteral("Подобие (смещение объектов)")), main_window(window), keys(std::move(keys_)),
      signed_distance(signed_distance_)
{
}

// Drops empty keys and repeats and keeps the order of first appearance: A, B, A gives A, B. An
// object listed twice would otherwise be copied twice.
std::vector<SceneObjectKey> OffsetSceneObjectsCommand::_normalized_keys() const
{
    std::vector<SceneObjectKey> out;
    for (const SceneObjectKey& k : keys)
        if (!k.kind.isEmpty() && !k.items.empty() && std::find(out.begin(), out.end(), k) == out.end())
            out.push_back(k);
    return out;
}

void OffsetSceneObjectsCommand::_first_execute()
{
    CanvasToolView* canvas = main_window ? canvas_tool_view_of(*main_window) : nullptr;
    if (!canvas)
        return;
    const SceneState state = canvas->scene_state();
    if (!state.valid)
        return;
    // A reference to the live map, followed by a copy of it. Line signs change the map directly
    // and touch doesn't cover it, so it is saved here whole.
    SceneStyleOverrideMap& kept = main_window->project().scene_object_style_overrides;
    const SceneStyleOverrideMap overrides = kept;
    OffsetCommit commit{*this, *main_window, *canvas, state};
    try {
        // The scene state is taken once, before the first copy. New records go to the end of their
        // lists, so the indices in the remaining keys still fit.
        for (const SceneObjectKey& key : _normalized_keys())
            copies_ += commit.offset_key(key) ? 1 : 0;
    } catch (...) {
        // Takes back whatever the earlier keys added. The override map is put back separately,
        // because overrides_before_ isn't set yet and _restore skips it. With the restorers
        // cleared and executed_ still false, another execute would start afresh.
        _restore(false);
        kept = overrides;
        restorers_.clear();
        copies_ = 0;
        throw;
    }
    // Taken once all keys are done, because several of them may have added to the same list.
    for (const Restorer& r : restorers_)
        r.take_after();
    // Recorded only if it changed, so that undo and redo otherwise leave the map alone.
    if (!(kept == overrides)) {
        overrides_before_ = overrides;
        overrides_after_ = kept;
    }
    // Set even if no copy came out. The early returns above don't reach it, so after a missing
    // canvas or an invalid scene the next execute tries again.
    executed_ = true;
}

// The first call computes the copies and later calls are redo, which puts back the recorded lists.
// applied_nothing tells that the first run made no copy, and in that case nothing is notified.
void OffsetSceneObjectsCommand::execute()
{
    if (!executed_) {
        _first_execute();
        applied_nothing = copies_ == 0;
        if (executed_ && copies_ > 0)
            _notify_changed();
        return;
    }
    _restore(true);
    _notify_changed();
}

void OffsetSceneObjectsCommand::undo()
{
    if (!executed_)
        return;
    _restore(false);
    _notify_changed();
}

// Puts whole lists back rather than removing single entries. There is one restorer for each list,
// so their order doesn't matter.
void OffsetSceneObjectsCommand::_restore(bool after)
{
    for (const Restorer& r : restorers_)
        r.put(after);
    const std::optional<SceneStyleOverrideMap>& map = after ? overrides_after_ : overrides_before_;
    if (main_window && canvas_tool_view_of(*main_window) && map)
        main_window->project().scene_object_style_overrides = *map;
}

// Runs after undo as well, so the project is marked as changed even when undo brings back the
// state it had before.
void OffsetSceneObjectsCommand::_notify_changed()
{
    CanvasToolView* canvas = main_window ? canvas_tool_view_of(*main_window) : nullptr;
    edit_runtime::notify_edit(canvas, main_window);
    if (canvas)
        canvas->invalidate_point_snap();
    if (main_window)
        main_window->project().project_dirty = true;
}

// ---- Preview and menu --------------------------------------------------------------------

namespace {

// The world points of the copy at d, from the cache when the source has not changed.
const OffsetPreviewCache::Entry* preview_geometry(const SceneObjectKey& key, const BoundarySpec& source, double d,
                                                  double tolerance, OffsetPreviewCache& cache)
{
    auto& entries = cache.entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Distance and tolerance must match exactly, and since the tolerance follows the zoom, a
        // new zoom misses. Comparing the source catches an object whose geometry changed under the
        // same key.
        if (entries[i].key == key && entries[i].distance == d && entries[i].tolerance == tolerance &&
            entries[i].source == source) {
            // Moves the hit to the front and shifts the ones before it back: with a, b, c and a
            // hit on c the order becomes c, a, b. The last entry is thus the one unused for
            // longest. The returned pointer holds only until the cache changes again.
            std::rotate(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(i),
                        entries.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return &entries.front();
        }
    }
    // A distance that gives no geometry is stored too, with an empty world, so the failing offset
    // isn't computed again on the next call.
    OffsetPreviewCache::Entry e{key, d, tolerance, source, std::nullopt, false};
    if (const std::optional<BoundarySpec> moved = edit_offset::offset_geometry_spec(source, d, tolerance)) {
        e.world = edit_offset::spec_to_scene_polyline_points(*moved);
        e.closed = moved->is(BoundarySpec::Kind::polyline) && moved->closed;
    }
    entries.insert(entries.begin(), std::move(e));
    if (entries.size() > OffsetPreviewCache::capacity)
        entries.pop_back();
    return &entries.front();
}

} // namespace

std::optional<SceneObject> build_offset_preview_object(CanvasToolView& canvas, Workbench* wb, const SceneObject& object,
                                                       double d, const SceneState& state, OffsetPreviewCache* cache)
{
    if (!state.valid)
        return std::nullopt;
    // The object is the key's current one: its geometry is the key's without a second lookup.
    const std::optional<BoundarySpec> spec = spec_of(canvas, wb, object.key, &object, state);
    if (!spec)
        return std::nullopt;
    // Stands in when the caller has no cache. It has to outlive the geometry pointer taken from it
    // below.
    OffsetPreviewCache local;
    // A quarter pixel: the open curve of a long contour is offset as the screen shows it.
    const double tolerance = state.scale > 0.0 ? 0.25 / state.scale : 0.0;
    const OffsetPreviewCache::Entry* geometry =
        preview_geometry(object.key, *spec, d, tolerance, cache ? *cache : local);
    if (!geometry->world || geometry->world->size() < 2)
        return std::nullopt;
    SceneObject out = object;
    // The preview starts as a copy of the source object, and clearing the key keeps it from
    // passing for that object.
    out.key = SceneObjectKey();
    out.shape = QStringLiteral("polyline");
    out.points.clear();
    // Vertices closer than half a pixel to the last one kept add nothing to the line but
    // cost the dashed stroke most of a frame on a long contour.
    const std::vector<QPointF>& world = *geometry->world;
    for (std::size_t i = 0; i < world.size(); ++i) {
        const QPointF p = state.to_screen_coords(world[i].x(), world[i].y());
        // The limit is half a pixel squared. With points at x = 0, 0.3 and 0.6 and more to follow,
        // 0.3 is dropped (0.09) and 0.6 kept (0.36). The first and last points are kept whatever
        // the distance, so the line doesn't end short.
        if (out.points.empty() || i + 1 == world.size() || edit_trim::_dist_sq(p, out.points.back()) >= 0.25)
            out.points.push_back(p);
    }
    out.closed = geometry->closed;
    out.filled = false;
    out.control_points.clear();
    _apply_transform_preview_pen(out, object);
    out.brush_color.reset(); // the copy is an outline, whatever the source's fill
    return out;
}
