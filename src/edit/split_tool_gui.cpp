// Editing > Split: the part of a linear object between two picks goes, the parts on
// either side stay as separate objects; one undoable command per split, one split per
// start of the mode.
#include "edit/boundary_edit_tool.h"
#include "edit/edit_tools.h"
#include "edit/edit_model_gui.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "edit/edit_trim_gui.h"
#include "edit/split_parts_gui.h"
#include "edit/split_target_gui.h"
#include "geometry/split_geometry.h"
#include "geometry/trim_primitives.h"
#include "model/element_keys.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "app/workbench.h"

#include <QMouseEvent>

#include <utility>

namespace {

namespace ek = element_keys;
using edit_trim::ArcPiece;
using edit_trim::EditSteps;
using edit_trim::keyed_state;
using edit_trim::Polyline;
using edit_trim::record_gone;

// One prompt per stage of the mode: show_prompt() picks this one for "target", and the next two
// for "point1" and "point2".
const Tr3 TARGET_PROMPT{"Выберите линейный объект для разделения", "Select a linear object to split",
                        "請選擇要分割的線對象"};
const Tr3 POINT1_PROMPT{"Выберите первую точку на линии", "Select the first point on the line", "請在線上選擇第一點"};
const Tr3 POINT2_PROMPT{"Выберите вторую точку на линии", "Select the second point on the line", "請在線上選擇第二點"};
// Shown for three seconds when a press in the target stage finds no object or one that
// is_splittable() refuses. The stage stays "target", so the next press tries again.
const Tr3 NO_OBJECT{"Подходящий разомкнутый линейный объект не найден.", "No suitable linear object found.",
                    "未找到合適的線對象。"};
const Tr3 NOT_ON_LINE{"Точка не попала на выбранную линию.", "Point is not on the selected line.", "點不在線上。"};
// Shown when perform_split_operation() returns false. The target is kept and the user picks both
// points again.
const Tr3 FAILED{"Разделение не выполнено: точки совпадают или объект не подходит.",
                 "Split failed: points coincide or object is unsupported.", "分割失敗：點重合或對象不支援。"};

// Adds only its class name to the step command. The inherited constructor takes the workbench, the
// title and the apply and undo steps.
class SplitLineCommand : public edit_runtime::EditStepCommand {
public:
    using EditStepCommand::EditStepCommand;
    QString className() const override { return QStringLiteral("SplitLineCommand"); }
};

// The project the split edits: the window's, through its workbench.
Project& project_of(Workbench& mw) { return mw.project(); }

// A drawing piece: `write` turns a data copy into the piece's geometry.
using PieceWrite = std::function<void(DrawElement&)>;

// Turns an element's data into an arc. It serves arcs and circles alike, which is why the type is
// set each time: a circle that loses a part can only be stored as an arc.
void write_arc(DrawElement& e, const ArcPiece& a)
{
    e.element_type = ek::type_arc;
    // Vertices and the fill flag have no place in an open arc, so they must not stay behind in
    // data copied from the former element.
    e.data.remove(ek::points);
    e.data.remove(QStringLiteral("filled"));
    e.data.set(ek::center, DataValue::pair(a.cx, a.cy));
    e.data.set(ek::radius, DataValue(a.radius));
    e.data.set(QStringLiteral("start_angle"), DataValue(a.start_deg));
    e.data.set(QStringLiteral("end_angle"), DataValue(a.end_deg));
}

// Stores one vertex path in the form its element type needs. `type` is the lower-case type the
// element had before the split, not the one it holds during the write.
void write_path(DrawElement& e, const QString& type, const Polyline& piece)
{
    // Lines and stationing marks keep their type and store two end points under different names,
    // p1 and p2 or start and end. Only the first and last vertex of the piece are used: a piece
    // from (0,0) to (3,0) gives a line p1 = (0,0), p2 = (3,0).
    if (type == ek::type_line || type == ek::type_stationing_mark) {
        const QString a = type == ek::type_line ? ek::p1 : ek::start, b = type == ek::type_line ? ek::p2 : ek::end;
        e.data.set(a, DataValue::pair(piece.front().x(), piece.front().y()));
        e.data.set(b, DataValue::pair(piece.back().x(), piece.back().y()));
        return;
    }
    // Every other path type becomes a polyline, and is_polygon is cleared so that the piece is not
    // closed back to its first vertex.
    e.element_type = ek::type_polyline;
    e.data.set(ek::points, edit_trim::points_value(piece));
    e.data.set(ek::is_polygon, DataValue(false));
}

// The element takes the first piece, each further piece becomes a new element (a copy of
// the data, the same layer, the element's overrides) appended to the list; no piece
// removes the element, which undo puts back at its former index.
std::optional<EditSteps> element_steps(Workbench& mw, const DrawElementPtr& e, std::vector<PieceWrite> pieces)
{
    // The index serves undo alone, to put a removed element back in its place. Apply looks the
    // position up again by uid, because the list may have changed by the time of a redo.
    std::size_t index = 0;
    if (!edit_trim::element_by_uid(mw, e->uid, &index))
        return std::nullopt;
    Workbench* m = &mw;
    const QString type0 = e->element_type;
    // Apply writes into the element itself, so its former type and data are kept here. A deep copy
    // is needed, or those writes could reach the kept state through shared values.
    const DataMap data0 = edit_trim::deep_copy(e->data);
    // The further elements are made once, outside apply. Each redo then appends these same
    // objects, and undo can find them by their uids. The loop starts at 1 because piece 0 goes to
    // the existing element.
    std::vector<DrawElementPtr> extra;
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        auto x = std::make_shared<DrawElement>(type0, edit_trim::deep_copy(data0), e->layer);
        pieces[k](*x);
        extra.push_back(x);
    }
    // An empty function stands for "no piece left" and selects the removal branch in apply.
    const PieceWrite first = pieces.empty() ? PieceWrite() : pieces.front();
    auto keyed = std::make_shared<SceneKeyedUndo>();
    EditSteps s;
    s.apply = [m, e, first, extra, keyed] {
        std::size_t at = 0;
        if (!edit_trim::element_by_uid(*m, e->uid, &at))
            record_gone();
        const SceneKeyedRefs refs = keyed_state(*m);
        // The state held under scene keys has to be captured before the branches below drop keys
        // or copy overrides, since undo restores from it.
        keyed->capture_once(refs);
        ModelList<DrawElementPtr>& elements = project_of(*m).draw_elements;
        if (!first) {
            elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(at));
            const SceneObjectKey::Item id(qint64(e->uid));
            // Besides the element's own key this drops longer keys that begin with its uid, such
            // as those of its parts, so that nothing keeps pointing to the removed element.
            drop_scene_keys_where(
                refs, [id](const SceneObjectKey& k) { return k.kind == QLatin1String("draw") && !k.items.empty() && k.items[0] == id; },
                true);
            return;
        }
        first(*e);
        for (const DrawElementPtr& x : extra) {
            // The uid test keeps an element that is already in the list from being appended twice.
            if (!edit_trim::element_by_uid(*m, x->uid))
                elements.push_back(x);
            edit_trim::copy_draw_overrides(refs, e->uid, x->uid);
        }
    };
    // Undo works backwards: the added elements go first, then a removed element returns, then type
    // and data are reset, and the keyed state comes last, when the elements its keys name exist
    // again.
    s.undo = [m, e, index, type0, data0, extra, keyed] {
        ModelList<DrawElementPtr>& elements = project_of(*m).draw_elements;
        for (const DrawElementPtr& x : extra) {
            std::size_t at = 0;
            if (edit_trim::element_by_uid(*m, x->uid, &at))
                elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(at));
        }
        // After a split that left a first piece the element is still listed and only its data is
        // reset. When it was removed, the index is clamped to the list size: index 5 in a list of
        // 3 inserts at the end instead of past it.
        if (!edit_trim::element_by_uid(*m, e->uid))
            elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(std::min(index, elements.size())), e);
        e->element_type = type0;
        // A fresh copy again, so that the writes of a later redo leave data0 intact for the next
        // undo.
        e->data = edit_trim::deep_copy(data0);
        keyed->restore(keyed_state(*m));
    };
    return s;
}

// Chooses the writes for a drawing element by the form of its geometry and hands them to
// element_steps(). Nothing is changed here. An empty result means the split is not possible, while
// an empty list of writes means the whole element goes.
std::optional<EditSteps> draw_steps(Workbench& mw, const SceneObjectKey& key, QPointF p1, QPointF p2)
{
    // Hatch keys have three or more items, so they must branch off before the test below, which
    // accepts only the single-item key of a whole element.
    if (key.items.size() >= 3 && key_text(key, 1) == QStringLiteral("hatch"))
        return edit_split::hatch_split_steps(mw, key, p1, p2);
    if (key.items.size() != 1)
        return std::nullopt;
    const DrawElementPtr e = edit_trim::_find_draw_element_for_edit(edit_model_of(mw), key);
    const std::optional<edit_split::SplitTargetGeometry> g = edit_split::_split_target_geometry(mw, key);
    if (!e || !g)
        return std::nullopt;
    std::vector<PieceWrite> writes;
    if (const auto* path = std::get_if<edit_split::SplitPath>(&*g)) {
        // No value means the split failed; an empty list means the two picks leave nothing over.
        // The two cases must stay apart, because the second one removes the element.
        const auto pieces = edit_trim::_split_polyline_components(path->vertices, p1, p2);
        if (!pieces)
            return std::nullopt;
        const QString type = e->element_type.toLower();
        if (type == ek::type_stationing_mark && pieces->empty())
            return std::nullopt; // a mark is never removed by a split
        // Type and piece are captured by value: the functions live on in the command, long after
        // these locals are gone.
        for (const Polyline& piece : *pieces)
            writes.push_back([type, piece](DrawElement& x) { write_path(x, type, piece); });
    } else if (const auto* arc = std::get_if<edit_split::SplitArc>(&*g)) {
        const auto pieces =
            edit_trim::_split_arc_geometries(arc->cx, arc->cy, arc->radius, arc->start_deg, arc->end_deg, p1, p2);
        if (!pieces)
            return std::nullopt;
        for (const ArcPiece& a : *pieces)
            writes.push_back([a](DrawElement& x) { write_arc(x, a); });
    } else if (const auto* c = std::get_if<edit_split::SplitCircle>(&*g)) {
        // Cutting a part out of a circle leaves one arc, so there is a single write and no new
        // element is made.
        const std::optional<ArcPiece> a = edit_trim::_split_circle_geometry(c->cx, c->cy, c->radius, p1, p2);
        if (!a)
            return std::nullopt;
        writes.push_back([a = *a](DrawElement& x) { write_arc(x, a); });
    }
    return element_steps(mw, e, std::move(writes));
}

// Records kept by position: record `at` is replaced by its pieces in order, the keys of
// later records move up; undo puts the whole list and the keys back.
template <typename List>
EditSteps positional_steps(Workbench& mw, std::function<List*()> list_of, std::size_t at, const QString& kind,
                           std::vector<SceneObjectKey::Item> prefix,
                           std::vector<typename std::decay_t<decltype(std::declval<List>().vec())>::value_type> pieces)
{
    // Shared by contours, structural lines and line signs. `List` needs vec(), size() and
    // assign(); `prefix` holds the key items that stand before the position.
    Workbench* m = &mw;
    auto keyed = std::make_shared<SceneKeyedUndo>();
    // list_of() must give a list at this point, which the callers see to. Only the steps below
    // allow for a list that has gone since.
    const auto snap = list_of()->vec();
    EditSteps s;
    s.apply = [m, list_of, at, kind, prefix, pieces, keyed] {
        List* list = list_of();
        // The lines after this test use the list and the position, so they rely on record_gone()
        // not returning.
        if (!list || at >= list->size())
            record_gone();
        auto v = list->vec();
        // Erasing first and inserting at the same position keeps the pieces in order where the
        // record stood. With at = 2 and two pieces, they take positions 2 and 3 and the former
        // record 3 moves to 4.
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), pieces.begin(), pieces.end());
        list->assign(std::move(v));
        const SceneKeyedRefs refs = keyed_state(*m);
        keyed->capture_once(refs);
        // The map takes the number of added records, which is one less than the number of pieces
        // because the first takes over the old position. One piece therefore moves no key, and no
        // piece at all is a plain removal.
        const PositionMap map = pieces.empty() ? position_map_after_removal({qint64(at)})
                                               : edit_trim::position_map_after_insert(qint64(at), qint64(pieces.size()) - 1);
        // The size of the prefix tells which key item holds the position. For a contour the prefix
        // is its level, so item 1 is remapped, and only in keys of that level.
        apply_scene_position_map(refs, kind, prefix.size(), map, prefix);
    };
    // The whole former list is assigned back, so undo need not know how many pieces the split
    // made. The keys follow the list, as the restored ones refer to the old positions.
    s.undo = [m, list_of, snap, keyed] {
        if (List* list = list_of())
            list->assign(snap);
        keyed->restore(keyed_state(*m));
    };
    return s;
}

// Gives no value both when the key has no vertex path and when the path cannot be split at these
// points. An empty list means that nothing of the path would remain.
std::optional<std::vector<Polyline>> path_pieces(Workbench& mw, const SceneObjectKey& key, QPointF p1, QPointF p2)
{
    const std::optional<Polyline> path = edit_split::split_target_path(mw, key);
    return path ? edit_trim::_split_polyline_components(*path, p1, p2) : std::nullopt;
}

// A contour key holds the level and the polyline's position within it. Unlike structural lines and
// line signs, a polyline that is split away entirely is accepted here: it leaves its level, and
// the level stays.
std::optional<EditSteps> contour_steps(Workbench& mw, const SceneObjectKey& key, QPointF p1, QPointF p2)
{
    const auto pieces = path_pieces(mw, key, p1, p2);
    const std::optional<std::size_t> ci = edit_trim::index_item(key, 0), pi = edit_trim::index_item(key, 1);
    if (!pieces || !ci || !pi)
        return std::nullopt;
    // Makes the polylines of one level look like a list of their own to positional_steps(). It
    // keeps the level's index rather than a reference, since assign() replaces the list of levels.
    struct Level {
        Workbench* m;
        std::size_t level;
        std::vector<Polyline2D> vec() const { return project_of(*m).elevation_contours[level].polylines; }
        std::size_t size() const { return vec().size(); }
        void assign(std::vector<Polyline2D> v)
        {
            // The levels are copied, one of them is changed and all are assigned, so the change
            // goes through the model list's own assign().
            std::vector<ElevationContour> levels = project_of(*m).elevation_contours.vec();
            levels[level].polylines = std::move(v);
            project_of(*m).elevation_contours.assign(std::move(levels));
        }
    };
    // The steps receive a pointer to this adapter, so it is shared with the function that returns
    // it and lives as long as the command. That function returns null once the level's index is
    // out of range.
    auto holder = std::make_shared<Level>(Level{&mw, *ci});
    return positional_steps<Level>(
        mw, [holder]() -> Level* { return holder->level < project_of(*holder->m).elevation_contours.size() ? holder.get() : nullptr; },
        *pi, QStringLiteral("contour"), {qint64(*ci)}, std::vector<Polyline2D>(pieces->begin(), pieces->end()));
}

// Replaces a structural line by one record per piece. A split that would leave nothing is refused,
// so this command never deletes the whole line.
std::optional<EditSteps> struct_line_steps(Workbench& mw, const SceneObjectKey& key, QPointF p1, QPointF p2)
{
    const auto pieces = path_pieces(mw, key, p1, p2);
    const std::optional<std::size_t> i = edit_trim::index_item(key, 0);
    if (!pieces || pieces->empty() || !i)
        return std::nullopt;
    // The index is used unchecked because path_pieces() has already found a path for this key. An
    // entry of another form makes std::get throw, which perform_split_operation() turns into a
    // failed split.
    const StructuralLine& line = std::get<StructuralLine>(project_of(mw).structural_lines[*i]);
    std::vector<StructuralLineEntry> records;
    for (const Polyline& piece : *pieces) {
        // Unmoved vertices keep their points; the generated points stay with the first piece.
        StructuralLine rec{edit_trim::rebuild_vertices(line.base, piece), records.empty() ? line.generated
                                                                                          : std::vector<PointPtr>{}};
        records.emplace_back(std::move(rec));
    }
    Workbench* m = &mw;
    return positional_steps<ModelList<StructuralLineEntry>>(
        mw, [m] { return &project_of(*m).structural_lines; }, *i, QStringLiteral("struct_line"), {}, records);
}

// Works like struct_line_steps(), on the list that belongs to the key's kind, and also carries the
// style override over to the new piece.
std::optional<EditSteps> line_sign_steps(Workbench& mw, const SceneObjectKey& key, QPointF p1, QPointF p2)
{
    const QString kind = key.kind;
    Workbench* m = &mw;
    // The list is looked up anew on each call instead of being held by pointer. The const_cast is
    // needed because the edit model hands the list out as const.
    auto list_of = [m, kind] { return const_cast<ModelList<LineSignRecord>*>(edit_model_of(*m).line_sign_list(kind)); };
    const auto pieces = path_pieces(mw, key, p1, p2);
    const std::optional<std::size_t> i = edit_trim::index_item(key, 0);
    if (!pieces || pieces->empty() || !i || !list_of())
        return std::nullopt;
    const LineSignRecord& rec = (*list_of())[*i];
    std::vector<LineSignRecord> records;
    for (const Polyline& piece : *pieces) {
        const std::vector<LineSignVertex>& templ = records.empty() ? rec.vertices : records.front().vertices;
        // The copy brings over the record's other fields, so a piece differs from the split record
        // only in its vertices, which are filled in below.
        LineSignRecord copy = rec;
        copy.vertices.clear();
        for (std::size_t k = 0; k < piece.size(); ++k)
            copy.vertices.push_back({k < templ.size() ? templ[k].point_name : QString(), piece[k].x(), piece[k].y()});
        records.push_back(std::move(copy));
    }
    EditSteps s = positional_steps<ModelList<LineSignRecord>>(mw, list_of, *i, kind, {}, records);
    if (records.size() > 1) {
        // The new piece takes the colour and line width of the split record's override.
        s.apply = [m, kind, at = *i, f = std::move(s.apply)] {
            // The style has to be read before f() runs, since f() moves the keys of the records.
            // It is copied as well, because the pointer leads into the very map that f() changes.
            const SceneKeyedRefs refs = keyed_state(*m);
            const DataMap* style = refs.overrides ? refs.overrides->find(scene_key(kind, {qint64(at)})) : nullptr;
            const std::optional<DataMap> kept = style ? std::optional<DataMap>(*style) : std::nullopt;
            f();
            if (!kept)
                return;
            // Only these two settings are passed on; whatever else the override holds stays with
            // the first piece.
            DataMap copy;
            for (const char* k : {"color", "line_width_mm"})
                if (const DataValue* v = kept->find(QString::fromLatin1(k)))
                    copy.set(QString::fromLatin1(k), *v);
            // The second piece stands right after the first: a record split at position 4 leaves
            // its new piece at 5. Before f() that key belonged to the next record, so it is
            // written only now.
            if (!copy.empty())
                refs.overrides->set(scene_key(kind, {qint64(at) + 1}), copy);
        };
    }
    return s;
}

// Picks the steps by the kind in the key and runs them as one command. False means that no command
// came about, and pick_point() then lets the user pick the points again.
bool perform_split_operation(Workbench& mw, CanvasToolView& w, const SceneObjectKey& key, QPointF p1, QPointF p2)
{
    try {
        if (key.kind.isEmpty() || key.items.empty())
            return false;
        std::optional<EditSteps> steps;
        if (key.kind == QLatin1String("draw"))
            steps = draw_steps(mw, key, p1, p2);
        else if (key.kind == QLatin1String("contour") && key.items.size() >= 2)
            steps = contour_steps(mw, key, p1, p2);
        else if (key.kind == QLatin1String("struct_line"))
            steps = struct_line_steps(mw, key, p1, p2);
        else if (scene_keys::is_line_sign_family(key.kind))
            steps = line_sign_steps(mw, key, p1, p2);
        else if (scene_keys::is_relief_kind(key.kind))
            steps = edit_split::relief_split_steps(mw, key, p1, p2);
        // Each branch leaves the steps empty when the target or the points do not fit, and so does
        // a kind without a branch.
        if (!steps)
            return false;
        // The mode ends once the command was made, recorded or not.
        const QString title = mw.tr("Разделить", "Split", "分割");
        edit_split::run_step_command(mw, w, key.kind, std::move(*steps), [&](auto apply, auto undo) {
            return std::make_unique<SplitLineCommand>(&mw, title, std::move(apply), std::move(undo));
        });
        return true;
    } catch (...) {
        // Exceptions from building or running the steps, such as a record of an unexpected form,
        // count as a failed split and do not reach the mouse handler.
        return false;
    }
}

// The kinds this command splits. Area records keep no pattern lines of their own, so none
// of their parts is a target.
bool is_splittable(Workbench& mw, const SceneObjectKey& key)
{
    // Drawing keys are accepted with one item, for the whole element, or in the hatch form, the
    // same two forms draw_steps() can handle. A change to one needs the same change in the other.
    const bool hatch = key.items.size() >= 3 && key_text(key, 1) == QStringLiteral("hatch");
    if (key.kind == QLatin1String("draw") && key.items.size() != 1 && !hatch)
        return false;
    const bool kind_ok = key.kind == QLatin1String("draw") || key.kind == QLatin1String("contour") ||
                         key.kind == QLatin1String("struct_line") || scene_keys::is_line_sign_family(key.kind) ||
                         scene_keys::is_relief_kind(key.kind);
    // The kind alone is not enough: the record must also yield a path, arc or circle at this
    // moment.
    return kind_ok && edit_split::_split_target_geometry(mw, key).has_value();
}

} // namespace

namespace edit_split {

std::optional<QPointF> project_split_point(Workbench& mw, const SceneObjectKey& key, QPointF click)
{
    const std::optional<edit_split::SplitTargetGeometry> g = edit_split::_split_target_geometry(mw, key);
    if (!g)
        return std::nullopt;
    if (const auto* path = std::get_if<edit_split::SplitPath>(&*g)) {
        // The projection returns a pair, of which only the point is needed here.
        const auto hit = edit_trim::_project_point_to_polyline(click, path->vertices);
        return hit ? std::optional<QPointF>(hit->second) : std::nullopt;
    }
    double cx = 0, cy = 0, r = 0;
    if (const auto* a = std::get_if<edit_split::SplitArc>(&*g))
        cx = a->cx, cy = a->cy, r = a->radius;
    else if (const auto* c = std::get_if<edit_split::SplitCircle>(&*g))
        cx = c->cx, cy = c->cy, r = c->radius;
    // Keeps the direction from the centre and sets the distance to the radius. With centre (10,5)
    // and radius 2, a click at (10,9) has the angle 90° and gives (10,7). The ends of an arc play
    // no part here; the preview clamps to them. A click on the centre itself gets angle 0, the
    // east point.
    const double angle = std::atan2(click.y() - cy, click.x() - cx);
    return QPointF(cx + r * std::cos(angle), cy + r * std::sin(angle));
}

// The part a split between the two points would remove, for the preview.
std::vector<QPointF> split_preview_path(Workbench& mw, const SceneObjectKey& key, QPointF p1, QPointF p2)
{
    const std::optional<edit_split::SplitTargetGeometry> g = edit_split::_split_target_geometry(mw, key);
    if (!g)
        return {};
    if (const auto* path = std::get_if<edit_split::SplitPath>(&*g))
        return edit_trim::split_removed_preview_points(path->vertices, p1, p2).value_or(Polyline());
    const auto deg = [](double cx, double cy, QPointF p) { return std::atan2(p.y() - cy, p.x() - cx) * 180.0 / M_PI; };
    if (const auto* a = std::get_if<edit_split::SplitArc>(&*g)) {
        // Runs the same calculation as the split itself, so that picks the split would refuse show
        // no preview.
        if (!edit_trim::_split_arc_geometries(a->cx, a->cy, a->radius, a->start_deg, a->end_deg, p1, p2))
            return {};
        // t is the fraction of the way from start to end. On an arc from 0° to 90° picks at 60°
        // and 30° give 2/3 and 1/3, and min and max make the preview run from 30° to 60° whatever
        // the order of the picks. A clockwise arc has a negative span, and the same formula holds.
        const double t1 = edit_trim::arc_t_for_angle_clamped(a->start_deg, a->end_deg, deg(a->cx, a->cy, p1));
        const double t2 = edit_trim::arc_t_for_angle_clamped(a->start_deg, a->end_deg, deg(a->cx, a->cy, p2));
        const double span = a->end_deg - a->start_deg;
        return edit_trim::_sample_arc_points(a->cx, a->cy, a->radius, a->start_deg + span * std::min(t1, t2),
                                             a->start_deg + span * std::max(t1, t2));
    }
    const auto& c = std::get<edit_split::SplitCircle>(*g);
    // On a circle the order of the picks matters: the part runs counterclockwise from the first to
    // the second. The double fmod brings the sweep into 0 to 360. From 170° to -170° the
    // difference is -340, which becomes 20, so the part runs from 170° to 190°; with the picks
    // swapped it is 340° long.
    const double a1 = deg(c.cx, c.cy, p1), sweep = std::fmod(std::fmod(deg(c.cx, c.cy, p2) - a1, 360.0) + 360.0, 360.0);
    return edit_trim::_sample_arc_points(c.cx, c.cy, c.radius, a1, a1 + sweep);
}

} // namespace edit_split

using edit_split::project_split_point;

// Without a stage the mode is off, and the answer is false for every name.
bool SplitTool::in_stage(const char* stage) const
{
    return edit_split_stage && *edit_split_stage == QLatin1String(stage);
}

void SplitTool::show_prompt()
{
    if (in_stage("target"))
        edit_runtime::show_status(*this, TARGET_PROMPT);
    else if (in_stage("point1"))
        edit_runtime::show_status(*this, POINT1_PROMPT);
    else if (in_stage("point2"))
        edit_runtime::show_status(*this, POINT2_PROMPT);
}

// Handles a press in either point stage. The first valid point is stored, the second one runs the
// split; a point that misses changes nothing.
void SplitTool::pick_point(const QPointF& screen)
{
    Workbench* mw = workbench();
    const std::optional<QPointF> world = edit_view().press_world(screen);
    if (!mw || !world || !edit_split_target_key)
        return;
    const std::optional<QPointF> on = project_split_point(*mw, *edit_split_target_key, *world);
    if (!on) {
        edit_runtime::show_status(*this, NOT_ON_LINE, 3000);
        return;
    }
    // The second test also covers a "point2" stage without a stored point, so the code below can
    // rely on the first point being there.
    if (in_stage("point1") || !edit_split_first_point) {
        edit_split_first_point = *on;
        edit_split_stage = QStringLiteral("point2");
        show_prompt();
        view().repaint();
        return;
    }
    // The command finds the selection the mode started with, so that its undo gives that
    // back rather than the target the mode selected.
    const std::vector<SceneObjectKey> sel = selected_keys();
    if (selection_at_start)
        selected_keys() = *selection_at_start;
    if (perform_split_operation(*mw, view(), *edit_split_target_key, *edit_split_first_point, *on)) {
        // Must come before stop(), which would otherwise put the starting selection back over the
        // one the command left.
        selection_at_start.reset();
        stop();
        return;
    }
    selected_keys() = sel;
    edit_runtime::show_status(*this, FAILED, 4000);
    // The mode goes back to the first point with the same target key, so the object need not be
    // picked again.
    edit_split_stage = QStringLiteral("point1");
    edit_split_first_point.reset();
    view().repaint();
}

void SplitTool::start()
{
    edit_view().ready_preview_hooks();
    // Taken before begin_tool_mode(), in case starting the mode changes the selection; the
    // callback puts it back when it serves as the target.
    const std::vector<SceneObjectKey> sel = selected_keys();
    begin_tool_mode(
        view(), ToolId::edit_split,
        [&] {
            edit_split_target_key.reset();
            edit_split_first_point.reset();
            // Remembered so that stop() can give it back, and so that the undo of the split
            // restores it.
            selection_at_start = selected_keys();
            // Exactly one selected object that can be split skips the target stage. With several,
            // or an unsuitable one, the user has to pick.
            if (workbench() && sel.size() == 1 && is_splittable(*workbench(), sel[0])) {
                edit_split_target_key = sel[0];
                selected_keys() = sel;
                edit_split_stage = QStringLiteral("point1");
            } else {
                edit_split_stage = QStringLiteral("target");
            }
        },
        [&] { show_prompt(); });
}

void SplitTool::stop()
{
    // Leaving without a split gives back the selection from the start. The exchange empties the
    // member, so a second stop() does not overwrite a newer selection.
    if (selection_at_start)
        selected_keys() = *std::exchange(selection_at_start, std::nullopt);
    end_tool_mode(view(), workbench(), [this] {
        view().deactivate_tool(ToolId::edit_split);
        edit_split_stage.reset();
        edit_split_target_key.reset();
        edit_split_first_point.reset();
    });
}

// Returns true in every case, including a press that misses, so the press counts as handled.
bool SplitTool::press(const QMouseEvent& event)
{
    const QPointF screen(event.localPos());
    if (in_stage("target")) {
        const std::shared_ptr<const SceneObject> object = edit_view().nearest_line_object(screen);
        if (!workbench() || !object || !is_splittable(*workbench(), object->key)) {
            edit_runtime::show_status(*this, NO_OBJECT, 3000);
            return true;
        }
        edit_split_target_key = object->key;
        // Selecting the target makes it visible while the points are picked. This is the selection
        // that pick_point() swaps out before the command runs.
        selected_keys() = {object->key};
        edit_split_stage = QStringLiteral("point1");
        show_prompt();
        view().repaint();
        return true;
    }
    if (in_stage("point1") || in_stage("point2"))
        pick_point(screen);
    return true;
}
