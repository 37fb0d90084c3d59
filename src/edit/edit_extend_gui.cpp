// Extend to line: the end of the target nearer the click is prolonged along the target's
// own direction to the boundary, an arc along its circle. One command per target.
#include "canvas/annotation_layout.h"
#include "edit/boundary_lookup.h"
#include "edit/edit_model_gui.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "edit/edit_trim_gui.h"
#include "geometry/extend_geometry.h"
#include "geometry/trim_refine.h"
#include "model/element_keys.h"
#include "selection/scene_object_key.h"
#include "app/workbench.h"


namespace ek = element_keys;
namespace eg = element_geometry;

namespace edit_trim {

QString extend_title(Workbench& wb)
{
    return wb.tr(QString::fromUtf8("Удлинить до линии"), QStringLiteral("Extend to line"), QString::fromUtf8("延伸到線"));
}

namespace {

using Ends = std::pair<QPointF, QPointF>;

// A single segment: the end nearer the click (the first on a tie) moves.
std::optional<Ends> extend_segment(const EditRequest& r, std::optional<QPointF> a, std::optional<QPointF> b)
{
    if (!a || !b)
        return std::nullopt;
    // The tie goes to a because of the <=. With a at (0,0), b at (10,0) and a click at (2,0) the
    // squares are 4 and 64, so the start moves.
    const bool at_start = _dist_sq(r.click, *a) <= _dist_sq(r.click, *b);
    return _extend_segment_endpoint(*a, *b, at_start, r.chain, &r.spec);
}

// The stroke is found by its position in the hatching list. The form it was read in travels with
// the new ends, so it is written back in the same form.
std::optional<EditSteps> hatch_steps(const EditRequest& r, const DrawElementPtr& e, std::optional<std::size_t> i)
{
    const std::vector<const DataValue*> lines = eg::items_of(e->data.find(ek::hatching));
    if (!i || *i >= lines.size())
        return std::nullopt;
    const std::optional<StrokeAB> ab = _stroke_segment_ab(*lines[*i]);
    const std::optional<Ends> ends = ab ? extend_segment(r, ab->a, ab->b) : std::nullopt;
    if (!ends)
        return std::nullopt;
    // The closure outlives the request, which is a local of perform_edit, so it captures values
    // and looks the list up again in the element it is given.
    return element_write_steps(r.wb, e, [at = *i, ends = *ends, form = ab->form](DrawElement& cur) {
        DataValue* list = cur.data.find(ek::hatching);
        // The list may have become shorter since the edit was computed. Throwing before the write
        // leaves the element as it was.
        if (!list || !list->is_list() || at >= list->as_list().size())
            record_gone();
        list->as_list_mut()[at] = _format_stroke_ab(ends.first, ends.second, form);
    });
}

std::optional<EditSteps> polyline_steps(const EditRequest& r, const DrawElementPtr& e)
{
    // A polygon has no free end to prolong, so it is refused unless it also carries the regular
    // polyline flag.
    if (eg::flag_at(e->data, ek::is_polygon) && !eg::flag_at(e->data, ek::is_regular_polyline))
        return std::nullopt;
    const std::optional<Polyline> grown = _extend_polyline_points(element_points(*e), r.click, r.chain, &r.spec);
    if (!grown)
        return std::nullopt;
    return element_write_steps(r.wb, e, [grown = *grown](DrawElement& cur) {
        cur.data.set(ek::points, points_value(grown));
        // The grown line has two free ends, so a regular polyline that was flagged as a polygon
        // must lose that flag along with its old points.
        cur.data.set(ek::is_polygon, DataValue(false));
    });
}

std::optional<EditSteps> arc_steps(const EditRequest& r, const DrawElementPtr& e)
{
    const auto g = _draw_arc_geometry_for_edit(e->data);
    if (!g)
        return std::nullopt;
    std::optional<ArcDegrees> arc =
        _extend_arc_degrees_world(g->cx, g->cy, g->radius, g->start_deg, g->end_deg, r.click, r.chain, &r.spec);
    // The polyline route is tried only when the first calculation finds no arc; if both fail,
    // there is no edit.
    if (!arc)
        arc = _extend_draw_arc_via_polyline(g->cx, g->cy, g->radius, g->start_deg, g->end_deg, r.click, r.chain,
                                            &r.spec);
    if (!arc)
        return std::nullopt;
    return element_write_steps(r.wb, e, [a = *arc](DrawElement& cur) { write_arc(cur, a); });
}

// The tests run from the narrowest to the widest: a hatch stroke named by the key, then a part
// that is a single segment, then the whole element by its lowercased type. Other types give no
// steps.
std::optional<EditSteps> draw_steps(const EditRequest& r)
{
    const DrawElementPtr e = target_element(r);
    if (!e)
        return std::nullopt;
    const QString type = e->element_type.toLower();
    // A key with the items uid, "hatch" and 4 means the fifth hatch stroke of that element; a key
    // with fewer than three items goes on to the tests below.
    if (r.key.items.size() >= 3 && key_text(r.key, 1) == QStringLiteral("hatch"))
        return hatch_steps(r, e, index_item(r.key, 2));
    // Passing true lets a plain line count as a segment. A part whose ends cannot be worked out
    // still lands here, and extend_segment then gives nothing because an end is missing.
    if (const std::optional<SegmentPart> seg = segment_part(r, *e, true))
        return segment_fields(r, e, extend_segment(r, seg->a, seg->b), seg->first, seg->second);
    if (type == ek::type_polyline)
        return polyline_steps(r, e);
    if (type == ek::type_arc)
        return arc_steps(r, e);
    return std::nullopt;
}

// A record of a positional list rewritten in a copy of the list that is swapped in; undo
// swaps back a copy of the list as it was.
template <typename T>
EditSteps list_steps(std::function<ModelList<T>*()> find, std::size_t at, std::function<void(T&)> write)
{
    // find must give a list at this point, so callers check it first. The snapshot copies records
    // but shares any points they hold by PointPtr, so write has to put in new pointers and not
    // alter a point in place, or undo would bring back the altered point.
    const std::vector<T> snap = find()->vec();
    EditSteps s;
    s.apply = [find, at, write] {
        ModelList<T>* cur = find();
        if (!cur || at >= cur->size())
            record_gone();
        // write works on a copy, so a write that calls record_gone, even halfway through, leaves
        // the model's list untouched; assign is reached only on success.
        std::vector<T> v = cur->vec();
        write(v[at]);
        cur->assign(std::move(v));
    };
    s.undo = [find, snap] {
        if (ModelList<T>* cur = find())
            cur->assign(snap);
    };
    return s;
}

// The key holds the level's index and then the polyline's index within it: items 3 and 0 mean the
// first polyline of the fourth level.
std::optional<EditSteps> contour_steps(const EditRequest& r)
{
    const std::optional<std::size_t> ci = index_item(r.key, 0), pi = index_item(r.key, 1);
    if (!ci || !pi || *ci >= r.wb.project().elevation_contours.size() || *pi >= r.wb.project().elevation_contours[*ci].polylines.size())
        return std::nullopt;
    const std::optional<Polyline> grown =
        _extend_polyline_points(r.wb.project().elevation_contours[*ci].polylines[*pi], r.click, r.chain, &r.spec);
    if (!grown)
        return std::nullopt;
    Workbench* m = &r.wb;
    return list_steps<ElevationContour>([m] { return &m->project().elevation_contours; }, *ci,
                                        [j = *pi, grown = *grown, original = r.wb.project().elevation_contours[*ci].polylines[*pi]](
                                            ElevationContour& level) {
                                            // An index alone does not identify a contour once the
                                            // levels have been rebuilt, so the polyline must also
                                            // equal the one the extension was computed from.
                                            if (j >= level.polylines.size() || level.polylines[j] != original)
                                                record_gone();
                                            level.polylines[j] = grown;
                                        });
}

// The moved end of a structural line takes the surface height there, or keeps the old
// end's height outside the TIN.
std::optional<EditSteps> structural_line_steps(const EditRequest& r)
{
    const std::optional<std::size_t> i = index_item(r.key, 0);
    if (!i || *i >= r.wb.project().structural_lines.size())
        return std::nullopt;
    // The list holds variants, and an entry of another alternative gives null here and cannot be
    // extended.
    const StructuralLine* line = std::get_if<StructuralLine>(&r.wb.project().structural_lines[*i]);
    if (!line)
        return std::nullopt;
    const Polyline pts = vertex_positions(line->base);
    const std::optional<Polyline> grown = _extend_polyline_points(pts, r.click, r.chain, &r.spec);
    if (!grown)
        return std::nullopt;
    Workbench* m = &r.wb;
    // The end is chosen from the same points and click as the extension, so that the fallback
    // height belongs to the end that moved.
    const bool at_start = *_choose_polyline_end(pts, r.click);
    // Only vertices with coordinates are kept, as in pts, so the front and back of this list are
    // the ends of the line that was extended.
    std::vector<PointPtr> named;
    for (const PointPtr& p : line->base)
        if (p && _vertex_xy_tuple(p))
            named.push_back(p);
    const double end_height = at_start ? named.front()->height : named.back()->height;
    // Vertices that did not move keep their point objects. An end moved 4 m beyond an old end of
    // height 102.5 lies off the old line, so the callback decides: 103.1 if the surface gives that
    // there, otherwise 102.5.
    const std::vector<PointPtr> base = rebuild_vertices(named, *grown, [m, end_height](QPointF en) {
        return surface_height_at(*m, en).value_or(end_height);
    });
    return list_steps<StructuralLineEntry>([m] { return &m->project().structural_lines; }, *i, [base, pts](StructuralLineEntry& e) {
        StructuralLine* cur = std::get_if<StructuralLine>(&e);
        if (!cur || vertex_positions(cur->base) != pts)
            record_gone();
        cur->base = base;
    });
}

std::optional<EditSteps> line_sign_steps(const EditRequest& r)
{
    Workbench* m = &r.wb;
    const QString kind = r.key.kind;
    // The model offers these lists as const, though they are the project's own; the cast gives the
    // steps write access. The lookup is repeated at each call, so no list pointer is stored in the
    // command.
    auto find = [m, kind] { return const_cast<ModelList<LineSignRecord>*>(edit_model_of(*m).line_sign_list(kind)); };
    const std::optional<std::size_t> i = index_item(r.key, 0);
    const ModelList<LineSignRecord>* list = find();
    if (!list || !i || *i >= list->size() || (*list)[*i].vertices.size() < 2)
        return std::nullopt;
    Polyline pts;
    for (const LineSignVertex& v : (*list)[*i].vertices)
        pts.emplace_back(v.east, v.north);
    const std::optional<Polyline> grown = _extend_polyline_points(pts, r.click, r.chain, &r.spec);
    // The result is written vertex by vertex into the existing records, so an extension that adds
    // or drops a vertex cannot be applied.
    if (!grown || grown->size() != pts.size())
        return std::nullopt;
    return list_steps<LineSignRecord>(find, *i, [grown = *grown, pts](LineSignRecord& rec) {
        Polyline now;
        for (const LineSignVertex& v : rec.vertices)
            now.emplace_back(v.east, v.north);
        // Equal positions also mean an equal count, which keeps the indexing below in range.
        if (now != pts)
            record_gone();
        // Only the coordinates change; whatever else a vertex record holds stays with it.
        for (std::size_t k = 0; k < grown.size(); ++k) {
            rec.vertices[k].east = grown[k].x();
            rec.vertices[k].north = grown[k].y();
        }
    });
}

// Handles two shapes of key: the record index with "upper" or "lower" for an edge, and the record
// index with "stroke" and a stroke index for one hachure.
std::optional<EditSteps> relief_steps(const EditRequest& r)
{
    Workbench* m = &r.wb;
    const QString kind = r.key.kind;
    auto find = [m, kind] { return const_cast<ModelList<ReliefSymbolRecord>*>(edit_model_of(*m).relief_list(kind)); };
    const std::optional<std::size_t> at = index_item(r.key, 0);
    const ModelList<ReliefSymbolRecord>* list = find();
    if (!list || !at || *at >= list->size())
        return std::nullopt;
    const ReliefSymbolRecord& rec = (*list)[*at];
    const std::optional<QString> part = key_text(r.key, 1);
    if (part == QStringLiteral("upper") || part == QStringLiteral("lower")) {
        const bool upper = part == QStringLiteral("upper");
        const std::vector<PointPtr>& edge = upper ? rec.upper : rec.lower;
        const std::optional<Polyline> grown = _extend_polyline_points(vertex_positions(edge), r.click, r.chain, &r.spec);
        if (!grown)
            return std::nullopt;
        // Vertices on the old edge keep or interpolate their heights, while the prolonged end,
        // which lies off it, gets height 0.
        const std::vector<PointPtr> kept = rebuild_vertices(edge, *grown, [](QPointF) { return 0.0; });
        const CanvasToolView* w = r.w;
        if (!w)
            return std::nullopt; // the hachures follow the canvas's scale and stroke factors
        // The scale and stroke factors are read from the canvas when the step runs, not when it is
        // built. Undo does not recompute the hachures; it restores them from the list's snapshot.
        return list_steps<ReliefSymbolRecord>(find, *at, [w, kind, upper, kept](ReliefSymbolRecord& cur) {
            set_relief_edge(*w, kind, cur, upper, kept);
        });
    }
    const std::optional<std::size_t> j = index_item(r.key, 2);
    // A key without a part also ends here, since an empty optional differs from any text.
    if (part != QStringLiteral("stroke") || !j || *j >= rec.strokes.size())
        return std::nullopt;
    const std::optional<StrokeAB> ab = _stroke_segment_ab(rec.strokes[*j]);
    const std::optional<Ends> ends = ab ? extend_segment(r, ab->a, ab->b) : std::nullopt;
    if (!ends)
        return std::nullopt;
    return list_steps<ReliefSymbolRecord>(find, *at, [j = *j, ends = *ends](ReliefSymbolRecord& cur) {
        if (j >= cur.strokes.size())
            record_gone();
        cur.strokes[j] = ReliefStroke{ends.first.x(), ends.first.y(), ends.second.x(), ends.second.y()};
    });
}

} // namespace

bool perform_extend_operation(Workbench& wb, CanvasToolView* w, const BoundarySpec& boundary, const SceneObjectKey& key,
                            QPointF click_world)
{
    // The order must follow the fields of EditBranches. relief_steps fills the symbol slot, which
    // perform_edit uses for kinds that no other branch claims; it returns nothing when the model
    // has no relief list of that kind.
    static const EditBranches branches{draw_steps, contour_steps, structural_line_steps, line_sign_steps,
                                       relief_steps};
    return perform_edit(wb, w, boundary, key, click_world, LineEdit::extend, branches);
}

} // namespace edit_trim
