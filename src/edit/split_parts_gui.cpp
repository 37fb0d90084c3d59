// A stroke is replaced in place by its 0, 1 or 2 pieces, so the keys naming the later
// strokes of its list (selection, overrides, hidden, draw order) move with them and undo
// puts them back. A relief record holds one pair of edges: the far part of a split edge
// stays in the record as hachure strokes.
#include "edit/split_parts_gui.h"

#include "canvas/element_geometry.h"
#include "edit/edit_model_gui.h"
#include "geometry/split_geometry.h"
#include "model/element_keys.h"
#include "selection/scene_key_remap.h"
#include "selection/scene_object_key.h"

namespace edit_split {

namespace {

namespace ek = element_keys;
using edit_trim::EditSteps;
using edit_trim::Polyline;
using edit_trim::record_gone;
using StrokePieces = std::vector<std::pair<QPointF, QPointF>>;

// The steps with the keys of the strokes after `at` in the list under `prefix` moved by
// the change of count (a stroke that went takes its keys along).
EditSteps with_stroke_keys(Workbench& mw, EditSteps s, const QString& kind, std::vector<SceneObjectKey::Item> prefix,
                           std::size_t at, std::size_t count)
{
    if (count == 1)
        return s;
    Workbench* m = &mw;
    const PositionMap map = count == 0 ? position_map_after_removal({qint64(at)})
                                       : edit_trim::position_map_after_insert(qint64(at), qint64(count) - 1);
    auto keyed = std::make_shared<SceneKeyedUndo>();
    s.apply = [m, kind, prefix, map, keyed, f = std::move(s.apply)] {
        const SceneKeyedRefs refs = edit_trim::keyed_state(*m);
        keyed->capture_once(refs);
        f();
        apply_scene_position_map(refs, kind, prefix.size(), map, prefix);
    };
    s.undo = [m, keyed, f = std::move(s.undo)] {
        f();
        keyed->restore(edit_trim::keyed_state(*m));
    };
    return s;
}

template <typename T>
void replace_at(std::vector<T>& v, std::size_t at, const std::vector<T>& pieces)
{
    if (at >= v.size())
        record_gone();
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), pieces.begin(), pieces.end());
}

ReliefStroke relief_stroke(QPointF a, QPointF b) { return ReliefStroke{a.x(), a.y(), b.x(), b.y()}; }

std::function<ModelList<ReliefSymbolRecord>*()> relief_list_of(Workbench& mw, const QString& kind)
{
    Workbench* m = &mw;
    return [m, kind] { return const_cast<ModelList<ReliefSymbolRecord>*>(edit_model_of(*m).relief_list(kind)); };
}

// The edge keeps the part before the nearer pick (its unmoved vertices keep their points,
// a cut vertex takes the height along the old edge); every segment of the far part is
// appended as a hachure stroke. Refused when nothing of the edge would remain.
std::optional<EditSteps> relief_edge_steps(Workbench& mw, const SceneObjectKey& key, std::size_t si, bool upper,
                                           QPointF p1, QPointF p2)
{
    const auto find = relief_list_of(mw, key.kind);
    const std::vector<PointPtr>& edge = upper ? (*find())[si].upper : (*find())[si].lower;
    const auto pieces = edit_trim::_split_polyline_components(edit_trim::vertex_positions(edge), p1, p2);
    if (!pieces || pieces->empty())
        return std::nullopt;
    const std::vector<PointPtr> kept = edit_trim::rebuild_vertices(edge, pieces->front());
    std::vector<ReliefStroke> far;
    for (std::size_t k = 1; k < pieces->size(); ++k)
        for (std::size_t i = 0; i + 1 < (*pieces)[k].size(); ++i)
            far.push_back(relief_stroke((*pieces)[k][i], (*pieces)[k][i + 1]));
    return edit_trim::record_steps<ReliefSymbolRecord>(find, si, [upper, kept, far](ReliefSymbolRecord& cur) {
        (upper ? cur.upper : cur.lower) = kept;
        cur.strokes.insert(cur.strokes.end(), far.begin(), far.end());
    });
}

std::optional<EditSteps> relief_stroke_steps(Workbench& mw, const SceneObjectKey& key, std::size_t si, QPointF p1,
                                             QPointF p2)
{
    const auto find = relief_list_of(mw, key.kind);
    const std::vector<ReliefStroke>& strokes = (*find())[si].strokes;
    const std::optional<std::size_t> j = edit_trim::index_item(key, 2);
    if (!j || *j >= strokes.size())
        return std::nullopt;
    const ReliefStroke& s = strokes[*j];
    const std::optional<StrokePieces> pieces =
        edit_trim::_split_segment_strokes(QPointF(s.e1, s.n1), QPointF(s.e2, s.n2), p1, p2);
    if (!pieces)
        return std::nullopt;
    std::vector<ReliefStroke> made;
    for (const auto& [a, b] : *pieces)
        made.push_back(relief_stroke(a, b));
    EditSteps steps = edit_trim::record_steps<ReliefSymbolRecord>(
        find, si, [at = *j, made](ReliefSymbolRecord& cur) { replace_at(cur.strokes, at, made); });
    return with_stroke_keys(mw, std::move(steps), key.kind, {qint64(si), QStringLiteral("stroke")}, *j, made.size());
}

} // namespace

std::optional<EditSteps> hatch_split_steps(Workbench& mw, const SceneObjectKey& key, QPointF p1, QPointF p2)
{
    const DrawElementPtr e = edit_trim::_find_draw_element_for_edit(edit_model_of(mw), key);
    const std::optional<std::size_t> i = edit_trim::index_item(key, 2);
    if (!e || !i || !edit_trim::element_by_uid(mw, e->uid))
        return std::nullopt;
    const DataValue* list = e->data.find(ek::hatching);
    const std::vector<const DataValue*> strokes = element_geometry::items_of(list);
    const std::optional<edit_trim::StrokeAB> ab =
        *i < strokes.size() ? edit_trim::_stroke_segment_ab(*strokes[*i]) : std::nullopt;
    const std::optional<StrokePieces> pieces =
        ab ? edit_trim::_split_segment_strokes(ab->a, ab->b, p1, p2) : std::nullopt;
    if (!pieces || !list->is_list())
        return std::nullopt;
    DataList made;
    for (const auto& [a, b] : *pieces)
        made.push_back(edit_trim::_format_stroke_ab(a, b, ab->form));
    Workbench* m = &mw;
    const std::uint64_t uid = e->uid;
    const DataValue snap = list->deep_copy();
    EditSteps s;
    s.apply = [m, uid, at = *i, made] {
        const DrawElementPtr cur = edit_trim::element_by_uid(*m, uid);
        const DataValue* l = cur ? cur->data.find(ek::hatching) : nullptr;
        if (!l || !l->is_list())
            record_gone();
        DataList v = l->as_list();
        replace_at(v, at, made);
        cur->data.set(ek::hatching, DataValue(std::move(v)));
    };
    s.undo = [m, uid, snap] {
        if (const DrawElementPtr cur = edit_trim::element_by_uid(*m, uid))
            cur->data.set(ek::hatching, snap.deep_copy());
    };
    return with_stroke_keys(mw, std::move(s), QStringLiteral("draw"), {qint64(uid), QStringLiteral("hatch")}, *i,
                            made.size());
}

std::optional<EditSteps> relief_split_steps(Workbench& mw, const SceneObjectKey& key, QPointF p1, QPointF p2)
{
    const ModelList<ReliefSymbolRecord>* list = relief_list_of(mw, key.kind)();
    const std::optional<std::size_t> si = edit_trim::index_item(key, 0);
    const std::optional<QString> part = key_text(key, 1);
    if (!list || !si || *si >= list->size() || !part)
        return std::nullopt;
    if (*part == QLatin1String("upper") || *part == QLatin1String("lower"))
        return relief_edge_steps(mw, key, *si, *part == QLatin1String("upper"), p1, p2);
    if (*part == QLatin1String("stroke"))
        return relief_stroke_steps(mw, key, *si, p1, p2);
    return std::nullopt;
}

} // namespace edit_split
