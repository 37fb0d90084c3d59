// Trim to line of area and relief symbol parts: an area's outline, a relief symbol's
// upper and lower edges, its hachure strokes and the dots of fortified slopes. A record
// holds one outline or one pair of edges, so the pieces of a relief edge beyond the first
// stay as hachure strokes of the same record; a trimmed dot becomes strokes along its
// remaining arc.
#include "edit/boundary_lookup.h"
#include "edit/edit_model_gui.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "edit/edit_trim_gui.h"
#include "geometry/trim_pipeline.h"
#include "selection/scene_object_key.h"


namespace edit_trim {

namespace {

ReliefStroke stroke_of(QPointF a, QPointF b) { return ReliefStroke{a.x(), a.y(), b.x(), b.y()}; }

// Every edge of every piece after the first, as strokes.
std::vector<ReliefStroke> further_piece_strokes(const std::vector<Polyline>& pieces)
{
    std::vector<ReliefStroke> out;
    for (std::size_t k = 1; k < pieces.size(); ++k)
        for (std::size_t i = 0; i + 1 < pieces[k].size(); ++i)
            out.push_back(stroke_of(pieces[k][i], pieces[k][i + 1]));
    return out;
}

std::optional<EditSteps> relief_edge(const EditRequest& r, std::function<ModelList<ReliefSymbolRecord>*()> find,
                                     std::size_t at, bool upper)
{
    const ReliefSymbolRecord& rec = (*find())[at];
    const std::vector<PointPtr>& edge = upper ? rec.upper : rec.lower;
    const Polyline pts = vertex_positions(edge);
    if (pts.size() < 2)
        return std::nullopt;
    const TrimPieces pieces = keep_own_edges(_apply_trim_polyline_points(pts, false, r.chain, r.click, &r.spec), pts);
    if (!pieces || pieces->empty())
        return std::nullopt;
    std::vector<PointPtr> kept = rebuild_vertices(edge, pieces->front());
    std::vector<ReliefStroke> extra = further_piece_strokes(*pieces);
    const CanvasToolView* w = r.w;
    if (!w)
        return std::nullopt; // the hachures follow the canvas's scale and stroke factors
    return record_steps<ReliefSymbolRecord>(find, at, [w, kind = r.key.kind, upper, kept, extra](ReliefSymbolRecord& cur) {
        set_relief_edge(*w, kind, cur, upper, kept);
        cur.strokes.insert(cur.strokes.end(), extra.begin(), extra.end());
    });
}

std::optional<EditSteps> relief_stroke(const EditRequest& r, std::function<ModelList<ReliefSymbolRecord>*()> find,
                                       std::size_t at, std::optional<std::size_t> j)
{
    const ReliefSymbolRecord& rec = (*find())[at];
    if (!j || *j >= rec.strokes.size())
        return std::nullopt;
    const std::optional<StrokeAB> ab = _stroke_segment_ab(rec.strokes[*j]);
    if (!ab)
        return std::nullopt;
    const std::optional<Polyline> kept = _collapse_trim_to_longest_piece(
        _trim_segment_world_to_boundary(ab->a, ab->b, r.chain, r.click, &r.spec));
    if (!kept || kept->size() < 2)
        return std::nullopt;
    const ReliefStroke s = stroke_of(kept->front(), kept->back());
    return record_steps<ReliefSymbolRecord>(find, at, [j = *j, s](ReliefSymbolRecord& cur) {
        if (j >= cur.strokes.size())
            record_gone();
        cur.strokes[j] = s;
    });
}

std::optional<EditSteps> relief_circle(const EditRequest& r, std::function<ModelList<ReliefSymbolRecord>*()> find,
                                       std::size_t at, std::optional<std::size_t> j)
{
    const ReliefSymbolRecord& rec = (*find())[at];
    if (!j || *j >= rec.circles.size())
        return std::nullopt;
    const std::optional<CircleENR> c = _circle_dict_center_radius(rec.circles[*j]);
    if (!c || !((*c)[2] > _EPS))
        return std::nullopt;
    const std::optional<ArcDegrees> arc =
        _trim_full_circle_to_arc_degrees_chain((*c)[0], (*c)[1], (*c)[2], r.chain, r.click);
    if (!arc)
        return std::nullopt;
    const Polyline samples = _build_arc_points(arc->cx, arc->cy, arc->r, arc->start_deg, arc->end_deg);
    std::vector<ReliefStroke> strokes;
    for (std::size_t i = 0; i + 1 < samples.size(); ++i)
        strokes.push_back(stroke_of(samples[i], samples[i + 1]));
    return record_steps<ReliefSymbolRecord>(find, at, [j = *j, strokes](ReliefSymbolRecord& cur) {
        if (j >= cur.circles.size())
            record_gone();
        cur.strokes.insert(cur.strokes.end(), strokes.begin(), strokes.end());
        cur.circles.erase(cur.circles.begin() + static_cast<std::ptrdiff_t>(j));
    });
}

std::optional<EditSteps> relief_steps(const EditRequest& r)
{
    Workbench* m = &r.wb;
    const QString kind = r.key.kind;
    auto find = [m, kind]() {
        const EditModel model = edit_model_of(*m);
        return const_cast<ModelList<ReliefSymbolRecord>*>(model.relief_list(kind));
    };
    const std::optional<std::size_t> at = index_item(r.key, 0);
    const ModelList<ReliefSymbolRecord>* list = find();
    if (!list || r.key.items.size() < 2 || !at || *at >= list->size())
        return std::nullopt;
    const std::optional<QString> part = key_text(r.key, 1);
    if (part == QStringLiteral("upper") || part == QStringLiteral("lower"))
        return relief_edge(r, find, *at, part == QStringLiteral("upper"));
    if (part == QStringLiteral("stroke"))
        return relief_stroke(r, find, *at, index_item(r.key, 2));
    if (part == QStringLiteral("circle"))
        return relief_circle(r, find, *at, index_item(r.key, 2));
    return std::nullopt;
}

// The outline of an area: the record holds one ring and no pattern lists of its own (its
// fill is generated from the outline), so a cut that would leave two separate parts is
// refused rather than losing one of them.
std::optional<EditSteps> area_steps(const EditRequest& r)
{
    Workbench* m = &r.wb;
    const QString kind = r.key.kind;
    auto find = [m, kind]() {
        const EditModel model = edit_model_of(*m);
        return const_cast<ModelList<AreaSymbolRecord>*>(model.area_list(kind));
    };
    const EditModel model = edit_model_of(r.wb);
    const std::optional<qint64> index = key_int(r.key, 0);
    if (!find() || r.key.items.size() < 2 || !index || key_text(r.key, 1) != QStringLiteral("contour"))
        return std::nullopt;
    const std::optional<std::size_t> at = resolve_area_record_index(model, kind, *index);
    if (!at)
        return std::nullopt;
    const std::vector<PointPtr>& contour = (*find())[*at].contour;
    const Polyline pts = vertex_positions(contour);
    if (pts.size() < 2)
        return std::nullopt;
    const TrimPieces pieces = _apply_trim_polyline_points(pts, true, r.chain, r.click, &r.spec);
    if (!pieces || pieces->size() != 1)
        return std::nullopt;
    const Polyline ring = _strip_closing_duplicate(_dedupe_polyline_points(pieces->front())).first;
    if (ring.size() < 3)
        return std::nullopt;
    std::vector<PointPtr> edges = contour; // the closing edge counts for the heights too
    edges.push_back(contour.front());
    const std::vector<PointPtr> kept = rebuild_vertices(edges, ring);
    return record_steps<AreaSymbolRecord>(find, *at, [kept](AreaSymbolRecord& cur) { cur.contour = kept; });
}

} // namespace

std::optional<EditSteps> symbol_trim_steps(const EditRequest& req)
{
    if (scene_keys::is_relief_kind(req.key.kind))
        return relief_steps(req);
    if (scene_keys::is_area_kind(req.key.kind))
        return area_steps(req);
    return std::nullopt;
}

} // namespace edit_trim
