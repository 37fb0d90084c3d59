/*
 * Turns a picked scene object into a segment, polyline, arc or circle in world coordinates. The
 * entry point, boundary_from_scene_object, lets the key's kind choose a reader, and the reader
 * follows the key's items through the lists of EditModel to a record. A reader that finds no
 * record, or too little usable geometry, returns an empty optional, and the object's screen shape
 * is then converted through the scene state instead. The readers share a few small helpers that
 * check indices, drop unusable vertices and refuse lines of fewer than two points.
 */
#include "edit/boundary_lookup.h"

#include "canvas/annotation_layout.h"
#include "model/element_keys.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace ek = element_keys;
namespace eg = element_geometry;

namespace edit_trim {

const std::array<const char*, 20> _SYMBOL_AREA_KINDS = {
    "bog",       "bush",       "lawn",       "reed",        "grass",       "stone",         "forest",
    "garden",    "bush_dxf",   "clearcut",   "herb_dxf",    "windfall",    "landslide",     "forest_dxf",
    "garden_dxf", "tall_grass", "aquatic_dxf", "surface_dxf", "sparse_forest", "forest_regrowth"};
const std::array<const char*, 3> _EXTRA_AREA_KINDS = {"talus", "gravel", "boulder"};
// The dispatch below reads just the kind column, to recognise a relief key; the records themselves
// come from EditModel::relief_list.
const std::array<KindList, 4> _SLOPE_KIND_ATTR = {{{"cliff_symbol", "cliff_symbols"},
                                                   {"slope_symbol", "slope_symbols"},
                                                   {"rock_symbol", "rock_symbols"},
                                                   {"slope_fort_symbol", "slope_fortified_symbols"}}};
const std::array<KindList, 5> _LINES_SYMBOL_RESOLVERS = {{{"lines_networks", "lines_networks_symbols"},
                                                         {"lines_fences", "lines_fences_symbols"},
                                                         {"lines_vegetation", "lines_vegetation_symbols"},
                                                         {"lines_walls", "lines_walls_symbols"},
                                                         {"lines_railways", "lines_railways_symbols"}}};

namespace {

// An unknown kind gives null, and a registered kind may itself hold a null list, so one null test
// in the caller covers both.
template <typename T>
const ModelList<T>* list_of(const std::vector<std::pair<QString, const ModelList<T>*>>& lists, const QString& kind)
{
    for (const auto& [name, list] : lists)
        if (name == kind)
            return list;
    return nullptr;
}

template <std::size_t N>
bool in_table(const std::array<const char*, N>& table, const QString& kind)
{
    return std::any_of(table.begin(), table.end(), [&](const char* k) { return kind == QLatin1String(k); });
}

template <std::size_t N>
bool in_table(const std::array<KindList, N>& table, const QString& kind)
{
    return std::any_of(table.begin(), table.end(), [&](const KindList& k) { return kind == QLatin1String(k.kind); });
}

// Item i of a list for a key index; nothing for a missing, negative or too large index.
template <typename Seq>
auto item_at(const Seq& list, std::optional<qint64> i) -> decltype(&list[0])
{
    // The result points into the list itself and is good only while that list is neither changed
    // nor destroyed.
    if (!i || *i < 0 || static_cast<std::size_t>(*i) >= list.size())
        return nullptr;
    return &list[static_cast<std::size_t>(*i)];
}

std::optional<BoundarySpec> open_polyline(const Polyline& pts, bool closed = false)
{
    // Callers drop unusable vertices first, so a line that shrinks to one point ends here as no
    // spec rather than as a degenerate one.
    if (pts.size() < 2)
        return std::nullopt;
    return BoundarySpec::polyline(pts, closed);
}

Polyline point_vertices(const std::vector<PointPtr>& pts)
{
    Polyline out;
    // A vertex without usable coordinates is skipped and its neighbours become adjacent: A, bad, C
    // gives the single stretch A to C.
    for (const PointPtr& p : pts)
        if (std::optional<QPointF> xy = _vertex_xy_tuple(p))
            out.push_back(*xy);
    return out;
}

std::optional<BoundarySpec> segment_of(std::optional<QPointF> a, std::optional<QPointF> b)
{
    // Accepting optionals lets callers pass the results of two reads unchecked; one missing end is
    // enough to refuse the segment.
    if (!a || !b)
        return std::nullopt;
    return BoundarySpec::segment(*a, *b);
}

std::optional<BoundarySpec> contour_spec(const EditModel& m, const SceneObjectKey& key)
{
    if (!m.elevation_contours)
        return std::nullopt;
    // Item 0 is the level and item 1 the polyline within it, so a key with items (2, 5) reads
    // polyline 5 of level 2.
    const ElevationContour* level = item_at(*m.elevation_contours, key_int(key, 0));
    const Polyline* line = level ? item_at(level->polylines, key_int(key, 1)) : nullptr;
    if (!line)
        return std::nullopt;
    // A closed contour keeps its repeated first vertex and is treated as open.
    Polyline pts;
    std::copy_if(line->begin(), line->end(), std::back_inserter(pts), finite_xy);
    return open_polyline(pts);
}

std::optional<BoundarySpec> structural_line_spec(const EditModel& m, const SceneObjectKey& key)
{
    if (!m.structural_lines)
        return std::nullopt;
    const StructuralLineEntry* entry = item_at(*m.structural_lines, key_int(key, 0));
    // Entries are variants, so an index within range can still name a different sort of line.
    const StructuralLine* line = entry ? std::get_if<StructuralLine>(entry) : nullptr;
    if (!line)
        return std::nullopt; // a cliff line has no base
    return open_polyline(point_vertices(line->base));
}

std::optional<BoundarySpec> line_sign_spec(const EditModel& m, const SceneObjectKey& key)
{
    const ModelList<LineSignRecord>* list = m.line_sign_list(key.kind);
    const LineSignRecord* rec = list ? item_at(*list, key_int(key, 0)) : nullptr;
    if (!rec)
        return std::nullopt;
    Polyline pts;
    for (const LineSignVertex& v : rec->vertices)
        if (finite_xy(QPointF(v.east, v.north)))
            pts.emplace_back(v.east, v.north);
    return open_polyline(pts);
}

std::optional<BoundarySpec> area_spec(const EditModel& m, const SceneObjectKey& key)
{
    const ModelList<AreaSymbolRecord>* list = m.area_list(key.kind);
    const std::optional<qint64> index = key_int(key, 0);
    if (!list || !index || key.items.size() < 2)
        return std::nullopt;
    // The key's index is not a list position for every kind, so it must be mapped before the
    // record is read.
    const std::optional<std::size_t> at = resolve_area_record_index(m, key.kind, *index);
    if (!at)
        return std::nullopt;
    // Only the outline is stored on the record; its pattern lines and strokes are
    // generated by the area-symbol cache and give nothing here.
    if (key_text(key, 1) == QStringLiteral("contour"))
        return open_polyline(point_vertices((*list)[*at].contour), true);
    return std::nullopt;
}

std::optional<BoundarySpec> relief_spec(const EditModel& m, const SceneObjectKey& key)
{
    const ModelList<ReliefSymbolRecord>* list = m.relief_list(key.kind);
    // Item 0 is the record and item 1 names the part; a "stroke" key adds the stroke number as
    // item 2, as in (3, "stroke", 7).
    const ReliefSymbolRecord* rec = list && key.items.size() >= 2 ? item_at(*list, key_int(key, 0)) : nullptr;
    if (!rec)
        return std::nullopt;
    const std::optional<QString> part = key_text(key, 1);
    if (part == QStringLiteral("upper"))
        return open_polyline(point_vertices(rec->upper));
    if (part == QStringLiteral("lower"))
        return open_polyline(point_vertices(rec->lower));
    if (part == QStringLiteral("stroke")) {
        // A missing or too large stroke number gives null here, and the function then falls
        // through to its empty result.
        const ReliefStroke* s = item_at(rec->strokes, key_int(key, 2));
        if (const std::optional<StrokeAB> ab = s ? _stroke_segment_ab(*s) : std::nullopt)
            return BoundarySpec::segment(ab->a, ab->b);
    }
    return std::nullopt;
}

std::optional<BoundarySpec> hatch_spec(const DataMap& data, std::optional<qint64> j)
{
    const std::vector<const DataValue*> lines = eg::items_of(data.find(ek::hatching));
    // The list holds pointers, so this is a pointer to a pointer: null means that j is out of
    // range, not that the entry is empty.
    const DataValue* const* entry = item_at(lines, j);
    if (!entry)
        return std::nullopt;
    const std::vector<const DataValue*> ends = eg::items_of(*entry);
    // Exactly two ends are required; an entry with a third point is refused rather than cut down
    // to its first two.
    if (ends.size() != 2)
        return std::nullopt;
    return segment_of(eg::pair_of(ends[0]), eg::pair_of(ends[1]));
}

std::optional<BoundarySpec> arc_spec(const DataMap& data)
{
    const std::optional<eg::ArcGeometry> g = _draw_arc_geometry_for_edit(data);
    // Written as a negated "greater than" so that a NaN radius is refused too; "radius <= _EPS"
    // would let it through.
    if (!g || !(g->radius > _EPS))
        return std::nullopt;
    return BoundarySpec::arc(g->cx, g->cy, g->radius, g->start_deg, g->end_deg);
}

std::optional<BoundarySpec> polyline_element_spec(const DataMap& data)
{
    Polyline pts;
    for (const DataValue* v : eg::items_of(data.find(ek::points)))
        if (std::optional<QPointF> p = eg::pair_of(v))
            pts.push_back(*p);
    if (pts.size() < 2)
        return std::nullopt;
    // Either sign closes the line: the element's flags or a repeated end vertex. Points A, B, C, A
    // without any flag lose the repeat and still give a closed A, B, C.
    bool closed = eg::flag_at(data, ek::is_polygon) && !eg::flag_at(data, ek::is_regular_polyline);
    const auto [open_pts, stripped] = _strip_closing_duplicate(pts);
    return BoundarySpec::polyline(open_pts, closed || stripped);
}

std::optional<BoundarySpec> draw_spec(const EditModel& m, const SceneObjectKey& key)
{
    const DrawElementPtr element = _find_draw_element_for_edit(m, key);
    if (!element)
        return std::nullopt;
    const DataMap& data = element->data;
    const QString type = element->element_type.toLower();
    const std::optional<QString> part = key_text(key, 1);
    if (key.items.size() >= 3 && part == QStringLiteral("hatch"))
        return hatch_spec(data, key_int(key, 2));
    if (type == ek::type_coord_leader && part == ek::part_leader)
        return segment_of(eg::xy_at(data, ek::point), _coord_leader_leader_end_world(data));
    // The underline's ends are computed for the annotation scale instead of being read from the
    // element, so the same data can give other ends at another survey scale.
    if (type == ek::type_coord_leader && part == ek::part_underline) {
        const auto ends = _coord_leader_underline_world_endpoints(data, annotation_scale_k(m.survey_scale));
        return segment_of(ends.first, ends.second);
    }
    if (type == ek::type_water_edge_mark && part == ek::part_line) {
        const std::optional<WaterEdgeLayout> layout =
            _get_water_edge_layout_from_data(data, water_edge_scale_k(m.survey_scale));
        // The layout is calculated, so its ends are checked for finite values before they become a
        // segment.
        if (!layout || !finite_xy(layout->line_start) || !finite_xy(layout->line_end))
            return std::nullopt;
        return BoundarySpec::segment(layout->line_start, layout->line_end);
    }
    if (type == ek::type_arc)
        return arc_spec(data);
    if (type == ek::type_circle) {
        const std::optional<QPointF> c = eg::pair_of(data.find(ek::center));
        const std::optional<double> r = eg::number_at(data, ek::radius);
        // The negated comparison refuses a NaN radius along with zero, negative and tiny ones.
        if (!c || !r || !(*r > 1e-9))
            return std::nullopt;
        return BoundarySpec::circle(c->x(), c->y(), *r);
    }
    if (type == ek::type_line)
        return segment_of(eg::pair_of(data.find(ek::p1)), eg::pair_of(data.find(ek::p2)));
    if (type == ek::type_polyline)
        return polyline_element_spec(data);
    return std::nullopt;
}

std::optional<QPointF> world_of(QPointF screen, const SceneState& state)
{
    return screen_to_world_static(screen, &state);
}

} // namespace

const ModelList<LineSignRecord>* EditModel::line_sign_list(const QString& kind) const { return list_of(line_signs, kind); }
const ModelList<AreaSymbolRecord>* EditModel::area_list(const QString& kind) const { return list_of(areas, kind); }
const ModelList<ReliefSymbolRecord>* EditModel::relief_list(const QString& kind) const { return list_of(reliefs, kind); }

std::optional<std::size_t> resolve_area_record_index(const EditModel& model, const QString& kind, qint64 index)
{
    const ModelList<AreaSymbolRecord>* list = model.area_list(kind);
    if (!list || index < 0)
        return std::nullopt;
    std::optional<std::size_t> at;
    if (in_table(_EXTRA_AREA_KINDS, kind)) {
        // Taken over unchecked apart from its sign; the range test at the end of the function
        // covers this branch and the index function's answer alike.
        at = static_cast<std::size_t>(index);
    } else if (model.area_record_index) {
        at = model.area_record_index(kind, index);
    } else {
        // The cache has one entry per record of at least 3 contour points, in order.
        qint64 seen = -1;
        // The size test comes first in the condition, so a short record does not advance the
        // count. With contours of 4, 2 and 5 points, index 1 skips the second record and gives
        // position 2.
        for (std::size_t i = 0; i < list->size() && !at; ++i)
            if ((*list)[i].contour.size() >= 3 && ++seen == index)
                at = i;
    }
    if (!at || *at >= list->size())
        return std::nullopt;
    return at;
}

DrawElementPtr _find_draw_element_for_edit(const EditModel& model, const SceneObjectKey& key)
{
    // A key of another kind yields no id here, so the function can be called with any key and
    // simply returns null.
    const std::optional<qint64> id = key.kind == QLatin1String("draw") ? key_int(key, 0) : std::nullopt;
    if (!id || *id < 0)
        return nullptr;
    const auto uid = static_cast<std::uint64_t>(*id);
    // An unset lookup and one that returns null both lead on to the list scan.
    if (model.canvas_draw_element)
        if (DrawElementPtr e = model.canvas_draw_element(uid))
            return e;
    if (!model.draw_elements)
        return nullptr;
    // The list may contain null entries, hence the test before the uid is read.
    for (const DrawElementPtr& e : *model.draw_elements)
        if (e && e->uid == uid)
            return e;
    return nullptr;
}

std::optional<eg::ArcGeometry> _draw_arc_geometry_for_edit(const DataMap& data)
{
    const std::optional<QPointF> c = eg::pair_of(data.find(ek::center));
    const std::optional<double> r = eg::number_at(data, ek::radius);
    const std::optional<double> s = eg::number_at(data, ek::start_angle);
    const std::optional<double> e = eg::number_at(data, ek::end_angle);
    // All four values are needed together; if one is missing, none is used and the general reader
    // decides the whole arc.
    if (c && r && s && e)
        return eg::ArcGeometry{c->x(), c->y(), *r, *s, *e};
    std::optional<eg::ArcGeometry> g = eg::arc_geometry_from_data(data);
    // One non-finite value from the general reader discards the arc, because a boundary with a NaN
    // centre or angle could not be intersected meaningfully.
    if (g && (!finite_xy(QPointF(g->cx, g->cy)) || !std::isfinite(g->radius) || !std::isfinite(g->start_deg) ||
              !std::isfinite(g->end_deg)))
        return std::nullopt;
    return g;
}

std::optional<BoundarySpec> _world_boundary_spec_from_scene_key(const EditModel& model, const SceneObjectKey& key)
{
    const QString& kind = key.kind;
    if (kind.isEmpty() || key.items.empty())
        return std::nullopt;
    if (kind == QLatin1String("draw"))
        return draw_spec(model, key);
    // This test has to follow the "draw" branch, since those keys can resolve through the canvas
    // lookup alone while the kinds below need the main window's lists.
    if (!model.has_main_window)
        return std::nullopt;
    if (kind == QLatin1String("contour"))
        return contour_spec(model, key);
    if (kind == QLatin1String("struct_line"))
        return structural_line_spec(model, key);
    if (in_table(_LINES_SYMBOL_RESOLVERS, kind))
        return line_sign_spec(model, key);
    if (in_table(_SYMBOL_AREA_KINDS, kind) || in_table(_EXTRA_AREA_KINDS, kind))
        return area_spec(model, key);
    if (in_table(_SLOPE_KIND_ATTR, kind))
        return relief_spec(model, key);
    // An unlisted kind is no error: the empty result sends boundary_from_scene_object to the
    // screen geometry.
    return std::nullopt;
}

std::optional<BoundarySpec> boundary_from_screen_geometry(const SceneObject& object, const SceneState& state)
{
    const QString& shape = object.shape;
    if (shape == QLatin1String("line"))
        return segment_of(world_of(object.p1, state), world_of(object.p2, state));
    if (shape == QLatin1String("polyline") || shape == QLatin1String("polygon")) {
        if (object.points.size() < 2)
            return std::nullopt;
        // The closing repeat is found in pixels, so its 1e-5 threshold is in pixels too.
        const auto [open_px, stripped] = _strip_closing_duplicate(object.points);
        Polyline pts;
        // Points that cannot be converted are dropped, and open_polyline then refuses the shape if
        // fewer than two remain.
        for (const QPointF& p : open_px)
            if (std::optional<QPointF> w = world_of(p, state))
                pts.push_back(*w);
        return open_polyline(pts, object.closed || shape == QLatin1String("polygon") || stripped);
    }
    if (shape == QLatin1String("circle")) {
        const std::optional<QPointF> c = world_of(object.center, state);
        // The first comparison refuses NaN and the second infinity, which would pass the first.
        if (!c || !(object.radius_px >= 1e-9) || !std::isfinite(object.radius_px))
            return std::nullopt;
        // The scale is pixels per world unit, so a radius of 50 px at scale 2 becomes 25. A scale
        // of zero or less counts as 1, and the lower limit keeps the divisor away from zero.
        const double scale = state.scale > 0.0 ? std::max(state.scale, 1e-12) : 1.0;
        return BoundarySpec::circle(c->x(), c->y(), object.radius_px / scale);
    }
    return std::nullopt;
}

std::optional<BoundarySpec> boundary_from_scene_object(const EditModel& model, const SceneState* state,
                                                       const SceneObject& object)
{
    // The view must be valid even when the stored geometry would resolve without it, so no
    // boundary is given while the view is unusable.
    if (!state || !state->valid)
        return std::nullopt;
    if (std::optional<BoundarySpec> stored = _world_boundary_spec_from_scene_key(model, object.key))
        return stored;
    return boundary_from_screen_geometry(object, *state);
}

} // namespace edit_trim
