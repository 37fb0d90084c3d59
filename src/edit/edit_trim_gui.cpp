// Trim to line of drawing elements, contour polylines, structural lines and line signs.
// Every branch reads its target, computes the kept pieces once, and builds an apply step
// that writes them into the record as the model then holds it (found again by uid or
// position) and an undo step over copies taken now.
#include "edit/edit_runtime_protocol_gui.h"
#include "edit/edit_trim_gui.h"

#include "canvas/annotation_layout.h"
#include "edit/boundary_lookup.h"
#include "edit/edit_model_gui.h"
#include "geometry/trim_pipeline.h"
#include "model/element_keys.h"
#include "selection/scene_object_key.h"
#include "app/workbench.h"


namespace ek = element_keys;
namespace eg = element_geometry;

namespace edit_trim {

QString trim_title(Workbench& wb)
{
    return wb.tr(QString::fromUtf8("Обрезать до линии"), QStringLiteral("Trim to line"), QString::fromUtf8("修剪到線"));
}

// Each vertex becomes one two-number pair, in order. An empty polyline gives an empty list, not a
// missing value.
DataValue points_value(const Polyline& pts)
{
    DataList l;
    l.reserve(pts.size());
    for (const QPointF& p : pts)
        l.push_back(DataValue::pair(p.x(), p.y()));
    return DataValue(std::move(l));
}

// The steps hold the element's uid instead of its pointer, so each run works on the element the
// model holds at that moment. Apply reports a missing element through record_gone(), while undo
// passes over it silently. element_pieces_steps relies on that and puts a removed element back
// before it runs this undo.
EditSteps element_write_steps(Workbench& wb, const DrawElementPtr& e, std::function<void(DrawElement&)> write)
{
    Workbench* m = &wb;
    const std::uint64_t uid = e->uid;
    const QString type = e->element_type;
    // Taken before anything is written. It covers the whole data map, so `write` may add, change
    // or remove fields without telling undo which ones.
    auto snap = std::make_shared<const DataMap>(deep_copy(e->data));
    EditSteps s;
    s.apply = [m, uid, write = std::move(write)] {
        DrawElementPtr cur = element_by_uid(*m, uid);
        if (!cur)
            record_gone();
        write(*cur);
    };
    s.undo = [m, uid, type, snap] {
        if (DrawElementPtr cur = element_by_uid(*m, uid)) {
            cur->element_type = type;
            // Copied again instead of handed over, because a redo followed by another undo needs
            // the same snapshot unchanged.
            cur->data = deep_copy(*snap);
        }
    };
    return s;
}

// A missing `ends` is passed on as a refusal, so draw_steps can feed the result of one_segment
// straight in.
std::optional<EditSteps> segment_fields(const EditRequest& r, const DrawElementPtr& e,
                                        std::optional<std::pair<QPointF, QPointF>> ends, const QString& first,
                                        const QString& second)
{
    if (!ends)
        return std::nullopt;
    const auto [a, b] = *ends;
    // The init captures are needed because a and b are structured bindings, which C++17 does not
    // let a lambda capture by plain name.
    return element_write_steps(r.wb, e, [a = a, b = b, first, second](DrawElement& cur) {
        cur.data.set(first, DataValue::pair(a.x(), a.y()));
        cur.data.set(second, DataValue::pair(b.x(), b.y()));
    });
}

// The element type is left alone here. An arc already has the right one, and circle_steps sets it
// before calling.
void write_arc(DrawElement& cur, const ArcDegrees& arc)
{
    cur.data.remove(ek::points);
    cur.data.set(ek::center, DataValue::pair(arc.cx, arc.cy));
    cur.data.set(ek::radius, DataValue(arc.r));
    cur.data.set(ek::start_angle, DataValue(arc.start_deg));
    cur.data.set(ek::end_angle, DataValue(arc.end_deg));
}

// Entries that do not read as a pair are skipped, so the result can be shorter than the stored
// list and its indices need not match the stored ones. Callers have to check the size themselves.
Polyline element_points(const DrawElement& e)
{
    Polyline pts;
    for (const DataValue* v : eg::items_of(e.data.find(ek::points)))
        if (std::optional<QPointF> p = eg::pair_of(v))
            pts.push_back(*p);
    return pts;
}

namespace {

// ---- drawing elements ------------------------------------------------------------------

// One segment that keeps its longest piece: nothing when the trim is refused or would
// leave nothing.
std::optional<std::pair<QPointF, QPointF>> one_segment(const EditRequest& r, std::optional<QPointF> a,
                                                       std::optional<QPointF> b)
{
    if (!a || !b)
        return std::nullopt;
    const TrimPieces pieces = _trim_segment_world_to_boundary(*a, *b, r.chain, r.click, &r.spec);
    const std::optional<Polyline> kept = _collapse_trim_to_longest_piece(pieces);
    // A trim that would take the whole segment ends here as a refusal, because a segment part is
    // only two fields of a larger element and is not removed on its own.
    if (!kept || kept->size() < 2)
        return std::nullopt;
    return std::make_pair(kept->front(), kept->back());
}

// Trims one stroke in the element's hatching list, with `i` as its position there. Only strokes
// stored in the pair form are accepted, and the result is written back in that same form, so the
// list keeps its layout. The other strokes stay as they are.
std::optional<EditSteps> hatch_steps(const EditRequest& r, const DrawElementPtr& e, std::optional<std::size_t> i)
{
    const std::vector<const DataValue*> lines = eg::items_of(e->data.find(ek::hatching));
    if (!i || *i >= lines.size())
        return std::nullopt;
    const std::optional<StrokeAB> ab = _stroke_segment_ab(*lines[*i]);
    if (!ab || ab->form != StrokeForm::pair)
        return std::nullopt;
    const auto ends = one_segment(r, ab->a, ab->b);
    if (!ends)
        return std::nullopt;
    const std::size_t at = *i;
    return element_write_steps(r.wb, e, [at, ends](DrawElement& cur) {
        DataValue* list = cur.data.find(ek::hatching);
        // The index was checked against the list as it stood when the steps were built. It is
        // checked again because apply works on the element's present data, whose list may be
        // shorter or gone.
        if (!list || !list->is_list() || at >= list->as_list().size())
            record_gone();
        list->as_list_mut()[at] = _format_stroke_ab(ends->first, ends->second, StrokeForm::pair);
    });
}

std::optional<EditSteps> arc_steps(const EditRequest& r, const DrawElementPtr& e)
{
    const auto g = _draw_arc_geometry_for_edit(e->data);
    if (!g)
        return std::nullopt;
    // The trim on the arc's own angles is tried first. The route through a polyline runs only when
    // this one gives nothing, and it also takes the boundary spec.
    std::optional<ArcDegrees> arc =
        _trim_arc_degrees_world(g->cx, g->cy, g->radius, g->start_deg, g->end_deg, r.chain, r.click);
    if (!arc)
        arc = _trim_draw_arc_via_polyline(g->cx, g->cy, g->radius, g->start_deg, g->end_deg, r.chain, r.click,
                                          &r.spec);
    if (!arc)
        return std::nullopt;
    return element_write_steps(r.wb, e, [a = *arc](DrawElement& cur) { write_arc(cur, a); });
}

// A trimmed circle is no longer a circle, so the element turns into an arc while keeping its uid
// and its place in the list. Undo brings the circle back, since element_write_steps restores the
// type together with the data.
std::optional<EditSteps> circle_steps(const EditRequest& r, const DrawElementPtr& e)
{
    const std::optional<QPointF> c = eg::pair_of(e->data.find(ek::center));
    const std::optional<double> rad = eg::number_at(e->data, ek::radius);
    // Written as a negated comparison so that a NaN radius is refused too; `*rad <= 1e-9` would
    // let it through.
    if (!c || !rad || !(*rad > 1e-9))
        return std::nullopt;
    const std::optional<ArcDegrees> arc = _trim_full_circle_to_arc_degrees_chain(c->x(), c->y(), *rad, r.chain, r.click);
    if (!arc)
        return std::nullopt;
    return element_write_steps(r.wb, e, [a = *arc](DrawElement& cur) {
        cur.data.remove(ek::filled);
        cur.element_type = ek::type_arc;
        write_arc(cur, a);
    });
}

// The first piece into a "line" or "polyline" element.
void write_first_piece(DrawElement& cur, const Polyline& piece, bool target_closed)
{
    if (cur.element_type.toLower() == ek::type_line && piece.size() == 2) {
        cur.data.remove(ek::points);
        cur.data.set(ek::p1, DataValue::pair(piece[0].x(), piece[0].y()));
        cur.data.set(ek::p2, DataValue::pair(piece[1].x(), piece[1].y()));
        return;
    }
    // The limit is on the squared distance, so it stands for 0.00004 between the ends. Ends
    // 0.00003 apart give 9e-10 and count as a ring; ends 0.00005 apart give 2.5e-9 and stay open.
    const bool ring = target_closed && piece.size() >= 3 && _dist_sq(piece.front(), piece.back()) < 1.6e-9;
    cur.element_type = cur.element_type.toLower() == ek::type_line ? ek::type_polyline : cur.element_type;
    // The end fields go before the vertex list is set, so a line that became a polyline does not
    // carry two descriptions of its shape.
    cur.data.remove(ek::p1);
    cur.data.remove(ek::p2);
    cur.data.set(ek::points, points_value(piece));
    // Written even when false: a polygon that has been cut open would otherwise keep its old flag,
    // and polyline_steps would read it as closed at the next trim.
    cur.data.set(ek::is_polygon, DataValue(ring));
}

// A further piece as a new element with the target's other data and layer: a line of a
// line cut in two, else an open polyline.
DrawElementPtr piece_element(const DrawElement& target, const Polyline& piece)
{
    // A deep copy, so that later edits of the new piece do not reach into the target's nested
    // lists.
    DataMap data = deep_copy(target.data);
    data.remove(ek::p1);
    data.remove(ek::p2);
    data.remove(ek::points);
    if (target.element_type.toLower() == ek::type_line && piece.size() == 2) {
        data.set(ek::p1, DataValue::pair(piece[0].x(), piece[0].y()));
        data.set(ek::p2, DataValue::pair(piece[1].x(), piece[1].y()));
        return std::make_shared<DrawElement>(ek::type_line, std::move(data), target.layer);
    }
    data.set(ek::points, points_value(piece));
    data.set(ek::is_polygon, DataValue(false));
    return std::make_shared<DrawElement>(ek::type_polyline, std::move(data), target.layer);
}

// Removing the whole element, or writing the first piece and appending the others; the
// new elements take over the target's style overrides. Undo puts the element back at
// its place and removes the new ones.
EditSteps element_pieces_steps(const EditRequest& r, const DrawElementPtr& e, const std::vector<Polyline>& pieces,
                               bool target_closed)
{
    Workbench* m = &r.wb;
    std::size_t index = 0;
    // The place is noted now for undo only. Apply looks the position up again, because the list
    // may have changed in between.
    element_by_uid(r.wb, e->uid, &index);
    std::vector<DrawElementPtr> extra;
    // The further pieces are made once, here, and not inside apply. A redo then adds the same
    // objects with the same uids, and undo can find them by those uids.
    for (std::size_t k = 1; k < pieces.size(); ++k)
        extra.push_back(piece_element(*e, pieces[k]));
    auto keyed = std::make_shared<SceneKeyedUndo>();
    // Built even when there are no pieces: its apply is used only when a first piece exists, but
    // its undo restores the data in both cases. The empty polyline is just a filler that never
    // gets written.
    EditSteps base = element_write_steps(r.wb, e, [first = pieces.empty() ? Polyline() : pieces.front(),
                                                   target_closed](DrawElement& cur) {
        write_first_piece(cur, first, target_closed);
    });
    const std::uint64_t uid = e->uid;
    EditSteps s;
    if (pieces.empty()) {
        s.apply = [m, uid, keyed] {
            std::size_t at = 0;
            if (!element_by_uid(*m, uid, &at))
                record_gone();
            const SceneKeyedRefs refs = keyed_state(*m);
            // The keyed state has to be captured before any key is dropped or copied, as undo
            // restores from this capture.
            keyed->capture_once(refs);
            m->project().draw_elements.erase(m->project().draw_elements.begin() + static_cast<std::ptrdiff_t>(at));
            // The removed element's keys go with it (undo brings them back).
            drop_scene_keys_where(
                refs,
                [uid](const SceneObjectKey& k) {
                    // Only the first item is compared, so keys of the element's parts, such as a
                    // single hatch stroke, are dropped along with the key of the whole element.
                    return k.kind == QLatin1String("draw") && !k.items.empty() &&
                           k.items[0] == SceneObjectKey::Item(qint64(uid));
                },
                true);
        };
    } else {
        s.apply = [m, uid, keyed, extra, write = base.apply] {
            // Comes first because it is the step that notices a missing target. No piece is added
            // and no key is touched before that check.
            write();
            const SceneKeyedRefs refs = keyed_state(*m);
            keyed->capture_once(refs);
            for (const DrawElementPtr& x : extra) {
                // A piece already in the model is not added a second time, though its overrides
                // are still copied.
                if (!element_by_uid(*m, x->uid))
                    m->project().draw_elements.push_back(x);
                copy_draw_overrides(refs, uid, x->uid);
            }
        };
    }
    // The order matters. The added pieces leave first, so that `index` again refers to the list
    // without them; then the element returns, then its data, then the keys. Holding `e` keeps the
    // removed element alive until undo needs it.
    s.undo = [m, e, index, keyed, extra, restore = base.undo] {
        for (const DrawElementPtr& x : extra) {
            std::size_t at = 0;
            if (element_by_uid(*m, x->uid, &at))
                m->project().draw_elements.erase(m->project().draw_elements.begin() + static_cast<std::ptrdiff_t>(at));
        }
        // Needed only after a removal. The position is clamped to the list's length: an element
        // that stood at 5 goes to the end, at 3, if only three elements are left.
        if (!element_by_uid(*m, e->uid))
            m->project().draw_elements.insert(m->project().draw_elements.begin() +
                                        static_cast<std::ptrdiff_t>(std::min(index, m->project().draw_elements.size())),
                                    e);
        // Has to follow the insertion, because it finds the element by uid and does nothing when
        // it is not in the list.
        restore();
        keyed->restore(keyed_state(*m));
    };
    return s;
}

std::optional<EditSteps> line_steps(const EditRequest& r, const DrawElementPtr& e)
{
    const std::optional<QPointF> a = eg::pair_of(e->data.find(ek::p1)), b = eg::pair_of(e->data.find(ek::p2));
    if (!a || !b)
        return std::nullopt;
    const TrimPieces pieces = _trim_segment_world_to_boundary(*a, *b, r.chain, r.click, &r.spec);
    // A refusal and an empty result differ here: no value leaves the line untouched, while an
    // empty list of pieces goes on to element_pieces_steps and removes the whole element.
    if (!pieces)
        return std::nullopt;
    return element_pieces_steps(r, e, *pieces, false);
}

std::optional<EditSteps> polyline_steps(const EditRequest& r, const DrawElementPtr& e)
{
    const Polyline pts = element_points(*e);
    if (pts.size() < 2)
        return std::nullopt;
    // The regular-polyline flag outweighs the polygon flag: an element carrying both is trimmed as
    // an open chain, and its first piece is then written as open.
    const bool closed = eg::flag_at(e->data, ek::is_polygon) && !eg::flag_at(e->data, ek::is_regular_polyline);
    const TrimPieces pieces = _apply_trim_polyline_points(pts, closed, r.chain, r.click, &r.spec);
    if (!pieces)
        return std::nullopt;
    return element_pieces_steps(r, e, *pieces, closed);
}

// The key decides before the type does. A key such as {uid, "hatch", 4} trims stroke 4, and a key
// naming a segment part trims that segment; only then is the element handled as a whole by its
// type. Types without a branch give nothing.
std::optional<EditSteps> draw_steps(const EditRequest& r)
{
    const DrawElementPtr e = target_element(r);
    if (!e)
        return std::nullopt;
    const QString type = e->element_type.toLower();
    if (r.key.items.size() >= 3 && key_text(r.key, 1) == QStringLiteral("hatch"))
        return hatch_steps(r, e, index_item(r.key, 2));
    if (const std::optional<SegmentPart> seg = segment_part(r, *e, false))
        return segment_fields(r, e, one_segment(r, seg->a, seg->b), seg->first, seg->second);
    if (type == ek::type_arc)
        return arc_steps(r, e);
    if (type == ek::type_circle)
        return circle_steps(r, e);
    if (type == ek::type_line)
        return line_steps(r, e);
    if (type == ek::type_polyline)
        return polyline_steps(r, e);
    return std::nullopt;
}

// ---- records kept by position ------------------------------------------------------------

// Pieces after the first are inserted right after the record at `at` (contours,
// structural lines, line signs): the keys of later records move up; a removed record
// takes its keys along.
void shift_keys_for_pieces(const SceneKeyedRefs& refs, const QString& kind, std::size_t item, qint64 at,
                           std::size_t pieces, const std::vector<SceneObjectKey::Item>& prefix = {})
{
    // `item` says which entry of the key holds the position. With `at` = 2 and three pieces, the
    // pieces take places 2 to 4 and a key at 3 moves to 5. A single piece stays where the record
    // was, so no key moves.
    if (pieces == 0)
        apply_scene_position_map(refs, kind, item, position_map_after_removal({at}), prefix);
    else if (pieces > 1)
        apply_scene_position_map(refs, kind, item, position_map_after_insert(at, qint64(pieces) - 1), prefix);
}

std::optional<EditSteps> contour_steps(const EditRequest& r)
{
    const std::optional<std::size_t> ci = index_item(r.key, 0), pi = index_item(r.key, 1);
    if (!ci || !pi || *ci >= r.wb.project().elevation_contours.size() || *pi >= r.wb.project().elevation_contours[*ci].polylines.size())
        return std::nullopt;
    const Polyline& line = r.wb.project().elevation_contours[*ci].polylines[*pi];
    // A contour's vertices lie on its level: the trim only shortens it, so none of them
    // is moved onto the boundary (a contour ending on the TIN's edge a millimetre beyond
    // a surface boundary had that end put onto the boundary, off its level).
    const TrimPieces pieces =
        keep_own_edges(_apply_trim_polyline_points(line, false, r.chain, r.click, &r.spec, true), line);
    if (!pieces)
        return std::nullopt;
    Workbench* m = &r.wb;
    const std::size_t level = *ci, j = *pi;
    // The level's complete list of polylines is kept, so undo need not know how many pieces went
    // in.
    const auto snap = r.wb.project().elevation_contours[level].polylines;
    auto keyed = std::make_shared<SceneKeyedUndo>();
    EditSteps s;
    s.apply = [m, level, j, keyed, pieces = *pieces, original = line] {
        // A contour has no uid, only its position. Comparing the vertices with those read earlier
        // keeps apply from replacing another polyline that has since moved to this place.
        if (level >= m->project().elevation_contours.size() || j >= m->project().elevation_contours[level].polylines.size() ||
            m->project().elevation_contours[level].polylines[j] != original)
            record_gone();
        std::vector<ElevationContour> levels = m->project().elevation_contours.vec();
        std::vector<Polyline2D>& lines = levels[level].polylines;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
        // The pieces go in where the old line was. Cutting B of A, B, C in two gives A, B1, B2, C;
        // with no pieces the erase above is all that happens.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(j), pieces.begin(), pieces.end());
        m->project().elevation_contours.assign(std::move(levels));
        const SceneKeyedRefs refs = keyed_state(*m);
        keyed->capture_once(refs);
        // The level is passed as the prefix, so only keys of polylines on this level are
        // renumbered; places on other levels did not change.
        shift_keys_for_pieces(refs, QStringLiteral("contour"), 1, qint64(j), pieces.size(), {qint64(level)});
    };
    s.undo = [m, level, snap, keyed] {
        if (level < m->project().elevation_contours.size()) {
            std::vector<ElevationContour> levels = m->project().elevation_contours.vec();
            levels[level].polylines = snap;
            m->project().elevation_contours.assign(std::move(levels));
        }
        keyed->restore(keyed_state(*m));
    };
    return s;
}

std::optional<EditSteps> structural_line_steps(const EditRequest& r)
{
    const std::optional<std::size_t> i = index_item(r.key, 0);
    if (!i || *i >= r.wb.project().structural_lines.size())
        return std::nullopt;
    // The list holds more than one kind of entry, and only a plain StructuralLine can be trimmed
    // here. Apply tests the kind again for the same reason.
    const StructuralLine* line = std::get_if<StructuralLine>(&r.wb.project().structural_lines[*i]);
    if (!line)
        return std::nullopt;
    const Polyline base = vertex_positions(line->base);
    const TrimPieces pieces = keep_own_edges(_apply_trim_polyline_points(base, false, r.chain, r.click, &r.spec), base);
    if (!pieces || pieces->empty())
        return std::nullopt; // a structural line is never removed by a trim
    // New vertices lie on the old line: their heights come from it.
    std::vector<StructuralLineEntry> records;
    for (const Polyline& piece : *pieces) {
        // Starts as a full copy, so each piece keeps the line's other fields and only its vertices
        // are replaced.
        StructuralLine rec = *line;
        rec.base = rebuild_vertices(line->base, piece);
        records.emplace_back(std::move(rec));
    }
    Workbench* m = &r.wb;
    const std::size_t at = *i;
    const std::vector<StructuralLineEntry> snap = r.wb.project().structural_lines.vec();
    auto keyed = std::make_shared<SceneKeyedUndo>();
    EditSteps s;
    s.apply = [m, at, keyed, records, original = vertex_positions(line->base)] {
        if (at >= m->project().structural_lines.size() || !std::holds_alternative<StructuralLine>(m->project().structural_lines[at]) ||
            vertex_positions(std::get<StructuralLine>(m->project().structural_lines[at]).base) != original)
            record_gone();
        std::vector<StructuralLineEntry> lines = m->project().structural_lines.vec();
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), records.begin(), records.end());
        m->project().structural_lines.assign(std::move(lines));
        const SceneKeyedRefs refs = keyed_state(*m);
        keyed->capture_once(refs);
        shift_keys_for_pieces(refs, QStringLiteral("struct_line"), 0, qint64(at), records.size());
    };
    s.undo = [m, snap, keyed] {
        // The whole list goes back, which also takes out the inserted pieces. The keys are
        // restored after it, so they again match the old positions.
        m->project().structural_lines.assign(snap);
        keyed->restore(keyed_state(*m));
    };
    return s;
}

// Gives null when the kind has no line-sign list, and the callers test for that. The const is cast
// away because apply and undo assign to the list. They look it up afresh on each run instead of
// keeping this pointer.
ModelList<LineSignRecord>* line_sign_list(Workbench& mw, const QString& kind)
{
    EditModel model = edit_model_of(mw);
    return const_cast<ModelList<LineSignRecord>*>(model.line_sign_list(kind));
}

Polyline sign_positions(const LineSignRecord& rec)
{
    Polyline pts;
    for (const LineSignVertex& v : rec.vertices)
        pts.emplace_back(v.east, v.north);
    return pts;
}

// Vertices at the piece's positions; point names are taken by position from the template.
std::vector<LineSignVertex> sign_vertices(const Polyline& piece, const std::vector<LineSignVertex>& templ)
{
    std::vector<LineSignVertex> out;
    // A piece with more vertices than the template gets empty names for the rest: with three
    // template vertices, the fourth vertex has no name.
    for (std::size_t k = 0; k < piece.size(); ++k)
        out.push_back({k < templ.size() ? templ[k].point_name : QString(), piece[k].x(), piece[k].y()});
    return out;
}

// The colour and width override of a line sign copied to the records made from it.
void copy_sign_override(const SceneKeyedRefs& refs, const QString& kind, qint64 from, qint64 first, qint64 count)
{
    if (!refs.overrides)
        return;
    const DataMap* style = refs.overrides->find(scene_key(kind, {from}));
    if (!style)
        return;
    DataMap kept;
    // Only these two settings are carried over; anything else in the source's override stays with
    // the source. They are gathered into a separate map first, so the loop below does not read
    // through `style` while it adds entries to the same overrides.
    for (const char* k : {"color", "line_width_mm"})
        if (const DataValue* v = style->find(QString::fromLatin1(k)))
            kept.set(QString::fromLatin1(k), *v);
    if (kept.empty())
        return;
    for (qint64 n = 0; n < count; ++n)
        refs.overrides->set(scene_key(kind, {first + n}), kept);
}

std::optional<EditSteps> line_sign_steps(const EditRequest& r)
{
    ModelList<LineSignRecord>* list = line_sign_list(r.wb, r.key.kind);
    const std::optional<std::size_t> i = index_item(r.key, 0);
    if (!list || !i || *i >= list->size() || (*list)[*i].vertices.size() < 2)
        return std::nullopt;
    const LineSignRecord& rec = (*list)[*i];
    const Polyline pts = sign_positions(rec);
    const TrimPieces pieces = keep_own_edges(_apply_trim_polyline_points(pts, false, r.chain, r.click, &r.spec), pts);
    // Only a refusal stops here. An empty list of pieces goes on and removes the sign, unlike a
    // structural line.
    if (!pieces)
        return std::nullopt;
    std::vector<LineSignRecord> records;
    for (const Polyline& piece : *pieces) {
        LineSignRecord copy = rec;
        copy.vertices = sign_vertices(piece, records.empty() ? rec.vertices : records.front().vertices);
        records.push_back(std::move(copy));
    }
    Workbench* m = &r.wb;
    const QString kind = r.key.kind;
    const std::size_t at = *i;
    const std::vector<LineSignRecord> snap = list->vec();
    auto keyed = std::make_shared<SceneKeyedUndo>();
    EditSteps s;
    s.apply = [m, kind, at, keyed, records, original = pts] {
        ModelList<LineSignRecord>* cur = line_sign_list(*m, kind);
        if (!cur || at >= cur->size() || sign_positions((*cur)[at]) != original)
            record_gone();
        std::vector<LineSignRecord> v = cur->vec();
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), records.begin(), records.end());
        cur->assign(std::move(v));
        const SceneKeyedRefs refs = keyed_state(*m);
        keyed->capture_once(refs);
        shift_keys_for_pieces(refs, kind, 0, qint64(at), records.size());
        // Runs after the shift, when the places behind `at` are free. For a sign at 4 cut into
        // three, the old key 5 has already moved to 7, so writing the override to 5 and 6 does not
        // overwrite that of the next sign.
        if (records.size() > 1)
            copy_sign_override(refs, kind, qint64(at), qint64(at) + 1, qint64(records.size()) - 1);
    };
    s.undo = [m, kind, snap, keyed] {
        if (ModelList<LineSignRecord>* cur = line_sign_list(*m, kind))
            cur->assign(snap);
        keyed->restore(keyed_state(*m));
    };
    return s;
}

} // namespace

bool perform_trim_operation(Workbench& wb, CanvasToolView* w, const BoundarySpec& boundary, const SceneObjectKey& key,
                            QPointF click_world)
{
    // The entries are matched by position, so their order must follow the members of EditBranches.
    // The table holds only functions and is built once for all calls.
    static const EditBranches branches{draw_steps, contour_steps, structural_line_steps, line_sign_steps,
                                       symbol_trim_steps};
    return perform_edit(wb, w, boundary, key, click_world, LineEdit::trim, branches);
}

} // namespace edit_trim
