// Editing > Connect: two open linear objects of one kind whose ends meet become one, the
// first picked fixing the direction; two selected objects join at once, else the mode
// takes them in turn. Each join is one undoable command.
#include "edit/edit_connect_gui.h"

#include "edit/boundary_edit_tool.h"
#include "edit/edit_tools.h"
#include "edit/edit_model_gui.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "edit/edit_trim_gui.h"
#include "edit/split_target_gui.h"
#include "geometry/connect_geometry.h"
#include "model/element_keys.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "app/workbench.h"

#include <QMouseEvent>

#include <utility>

namespace edit_connect {

namespace {

namespace ek = element_keys;
using edit_trim::EditModel;
using edit_trim::EditSteps;
using edit_trim::Polyline;
using edit_trim::_connect_points;
using edit_trim::is_closed_path;
using edit_trim::keyed_state;
using edit_trim::record_gone;

const Tr3 FIRST_PROMPT{"Выберите первую линию для соединения", "Select the first line to connect",
                       "請選擇第一條要連接的線"};
const Tr3 SECOND_PROMPT{"Выберите вторую линию с общим концом", "Select the second line with a common endpoint",
                        "請選擇具有共同端點的第二條線"};
const Tr3 NO_OBJECT{"Линейный объект не найден.", "No linear object found.", "未找到線對象。"};
const Tr3 REFUSED{"Линии не имеют общего конца или не поддерживаются.",
                  "Lines do not share an endpoint or are unsupported.", "線沒有共同端點或不支援。"};

// Apply and undo behaviour comes from EditStepCommand; the subclass only gives the command a class
// name of its own.
class ConnectLineCommand : public edit_runtime::EditStepCommand {
public:
    using EditStepCommand::EditStepCommand;
    QString className() const override { return QStringLiteral("ConnectLineCommand"); }
};

bool is_supported_pair(const SceneObjectKey& a, const SceneObjectKey& b)
{
    if (a.kind.isEmpty() || a.kind != b.kind)
        return false;
    // One item means the whole element; longer keys name a part, such as a hatch line, and parts
    // cannot be joined.
    if (a.kind == QLatin1String("draw"))
        return a.items.size() == 1 && b.items.size() == 1;
    // Both polylines must lie on the same level: items (2, 0) and (2, 3) pass, (2, 0) and (3, 0)
    // do not. contour_steps relies on this and reads the level from the first key alone.
    if (a.kind == QLatin1String("contour"))
        return a.items.size() >= 2 && b.items.size() >= 2 && a.items[0] == b.items[0];
    return a.kind == QLatin1String("struct_line") || scene_keys::is_line_sign_family(a.kind);
}

// The key's open vertex path: closed ones, arcs and circles give nothing.
std::optional<Polyline> connect_geometry(Workbench& mw, const SceneObjectKey& key)
{
    std::optional<Polyline> pts = edit_split::split_target_path(mw, key);
    // A closed path has no free end to join, so it is refused along with paths of fewer than two
    // points.
    if (!pts || pts->size() < 2 || is_closed_path(*pts))
        return std::nullopt;
    return pts;
}

// The first element takes the joined path; the second leaves the list with its keys.
std::optional<EditSteps> draw_steps(Workbench& mw, const SceneObjectKey& k1, const SceneObjectKey& k2,
                                    const Polyline& merged)
{
    const EditModel model = edit_model_of(mw);
    const DrawElementPtr e1 = edit_trim::_find_draw_element_for_edit(model, k1);
    const DrawElementPtr e2 = edit_trim::_find_draw_element_for_edit(model, k2);
    std::size_t index2 = 0;
    // Finding the elements through the model is not enough, since the canvas lookup may have
    // supplied them. The edit erases from the project's list, so both must be there, and index2
    // records where undo should put the second one back.
    if (!e1 || !e2 || !edit_trim::element_by_uid(mw, e1->uid) || !edit_trim::element_by_uid(mw, e2->uid, &index2))
        return std::nullopt;
    Workbench* m = &mw;
    const QString type1 = e1->element_type;
    // Copied before the first change, because apply edits the element in place and undo needs the
    // earlier type and data.
    const DataMap data1 = edit_trim::deep_copy(e1->data);
    auto keyed = std::make_shared<SceneKeyedUndo>();
    EditSteps s;
    s.apply = [m, e1, e2, merged, keyed] {
        std::size_t at = 0;
        // Both elements are looked up before anything is modified, and the position is found again
        // by uid on each run, as the list may have changed since the steps were built.
        if (!edit_trim::element_by_uid(*m, e1->uid) || !edit_trim::element_by_uid(*m, e2->uid, &at))
            record_gone();
        e1->element_type = ek::type_polyline;
        // A two-point line keeps its ends in p1 and p2; they are removed so that no old ends
        // remain beside the new point list.
        e1->data.remove(ek::p1);
        e1->data.remove(ek::p2);
        e1->data.set(ek::points, edit_trim::points_value(merged));
        e1->data.set(ek::is_polygon, DataValue(false));
        const SceneKeyedRefs refs = keyed_state(*m);
        // The keyed state must be captured before the second element's keys are dropped below,
        // because undo restores from this capture.
        keyed->capture_once(refs);
        m->project().draw_elements.erase(m->project().draw_elements.begin() + static_cast<std::ptrdiff_t>(at));
        const SceneObjectKey::Item id(qint64(e2->uid));
        // Keys here carry the element's uid rather than a position, so the other elements' keys
        // stay right. Matching on item 0 alone also catches keys that name a part of the removed
        // element.
        drop_scene_keys_where(
            refs, [id](const SceneObjectKey& k) { return k.kind == QLatin1String("draw") && !k.items.empty() && k.items[0] == id; },
            true);
    };
    s.undo = [m, e1, e2, index2, type1, data1, keyed] {
        e1->element_type = type1;
        // Undo hands out a fresh copy, so a redo that edits the element again cannot alter the
        // saved data.
        e1->data = edit_trim::deep_copy(data1);
        // The test prevents a second insertion if the element is already listed. The position is
        // limited to the present size, so index 7 in a list that now holds 5 inserts at the end.
        if (!edit_trim::element_by_uid(*m, e2->uid))
            m->project().draw_elements.insert(
                m->project().draw_elements.begin() + static_cast<std::ptrdiff_t>(std::min(index2, m->project().draw_elements.size())), e2);
        keyed->restore(keyed_state(*m));
    };
    return s;
}

// Record lo of a positional list takes the joined record, record hi goes; the keys of
// later records move down one place (undo puts the list and the keys back).
template <typename List, typename Join>
EditSteps positional_steps(Workbench& mw, std::function<List*()> list_of, std::size_t lo, std::size_t hi,
                           const QString& kind, std::vector<SceneObjectKey::Item> prefix, Join join)
{
    Workbench* m = &mw;
    auto keyed = std::make_shared<SceneKeyedUndo>();
    // The whole list is copied for undo. The pointer is used unchecked here, so callers must first
    // make sure that the list exists, that hi is in range and that lo is below hi.
    const auto snap = list_of()->vec();
    EditSteps s;
    s.apply = [m, list_of, lo, hi, kind, prefix, join, keyed] {
        List* list = list_of();
        // The list is fetched again on every run; a null list or one too short for hi means the
        // records are no longer where the steps expect them.
        if (!list || hi >= list->size())
            record_gone();
        auto v = list->vec();
        // The join reads both records, so it must come before the erase. With lo 1 and hi 3 in
        // five records, the result lands at 1, record 3 goes and the old record 4 becomes 3.
        v[lo] = join(v[lo], v[hi]);
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(hi));
        list->assign(std::move(v));
        const SceneKeyedRefs refs = keyed_state(*m);
        keyed->capture_once(refs);
        // The prefix length says which key item is the position. For contours the prefix is the
        // level, so item 1 is remapped and only within that level; with an empty prefix it is item
        // 0.
        apply_scene_position_map(refs, kind, prefix.size(), position_map_after_removal({qint64(hi)}), prefix);
    };
    s.undo = [m, list_of, snap, keyed] {
        if (List* list = list_of())
            list->assign(snap);
        keyed->restore(keyed_state(*m));
    };
    return s;
}

std::optional<EditSteps> contour_steps(Workbench& mw, const SceneObjectKey& k1, const SceneObjectKey& k2,
                                       const Polyline& merged)
{
    const std::optional<std::size_t> ci = edit_trim::index_item(k1, 0), p1 = edit_trim::index_item(k1, 1),
                                     p2 = edit_trim::index_item(k2, 1);
    if (!ci || !p1 || !p2 || *ci >= mw.project().elevation_contours.size())
        return std::nullopt;
    // The lower position keeps the joined line whichever was picked first; the picking order
    // matters for the merged path, not for the slot.
    const std::size_t lo = std::min(*p1, *p2), hi = std::max(*p1, *p2), level = *ci;
    if (hi >= mw.project().elevation_contours[level].polylines.size())
        return std::nullopt;
    // The level's polylines as one list: the edit assigns the whole contour list back.
    struct Level {
        Workbench* m;
        std::size_t level;
        std::vector<Polyline2D> vec() const { return m->project().elevation_contours[level].polylines; }
        // A vanished level counts as size 0, so the range test in apply refuses it instead of
        // indexing past the contour list.
        std::size_t size() const { return level < m->project().elevation_contours.size() ? vec().size() : 0; }
        void assign(std::vector<Polyline2D> v)
        {
            // The other levels are copied and written back unchanged, because the contour list is
            // replaced as a whole.
            std::vector<ElevationContour> levels = m->project().elevation_contours.vec();
            levels[level].polylines = std::move(v);
            m->project().elevation_contours.assign(std::move(levels));
        }
    };
    // The closures share ownership of this adapter, so the raw pointer they hand out stays valid
    // for as long as the command keeps them. It stores the level's index rather than a reference
    // into the list.
    auto holder = std::make_shared<Level>(Level{&mw, level});
    return positional_steps<Level>(
        mw, [holder]() -> Level* { return holder->level < holder->m->project().elevation_contours.size() ? holder.get() : nullptr; },
        lo, hi, QStringLiteral("contour"), {qint64(level)},
        [merged](const Polyline2D&, const Polyline2D&) { return Polyline2D(merged); });
}

std::optional<EditSteps> struct_line_steps(Workbench& mw, const SceneObjectKey& k1, const SceneObjectKey& k2,
                                           const Polyline& merged)
{
    const std::optional<std::size_t> i1 = edit_trim::index_item(k1, 0), i2 = edit_trim::index_item(k2, 0);
    if (!i1 || !i2 || std::max(*i1, *i2) >= mw.project().structural_lines.size())
        return std::nullopt;
    Workbench* m = &mw;
    return positional_steps<ModelList<StructuralLineEntry>>(
        mw, [m] { return &m->project().structural_lines; }, std::min(*i1, *i2), std::max(*i1, *i2), QStringLiteral("struct_line"),
        {}, [merged](const StructuralLineEntry& lo, const StructuralLineEntry& hi) {
            const StructuralLine* a = std::get_if<StructuralLine>(&lo);
            const StructuralLine* b = std::get_if<StructuralLine>(&hi);
            // Both entries must be plain structural lines; the other alternative of the variant
            // has no base to merge.
            if (!a || !b)
                record_gone();
            // Vertices where a vertex of either line stands keep their point objects.
            std::vector<PointPtr> old = a->base;
            old.insert(old.end(), b->base.begin(), b->base.end());
            // Other attributes come from the record at the lower position, while the generated
            // items of both lines are kept, the higher record's after the lower's.
            StructuralLine out = *a;
            out.base = edit_trim::rebuild_vertices(old, merged);
            out.generated.insert(out.generated.end(), b->generated.begin(), b->generated.end());
            return StructuralLineEntry(std::move(out));
        });
}

std::optional<EditSteps> line_sign_steps(Workbench& mw, const SceneObjectKey& k1, const SceneObjectKey& k2,
                                         const Polyline& merged)
{
    const QString kind = k1.kind;
    Workbench* m = &mw;
    auto list_of = [m, kind] {
        // The model exposes its lists as const, but this edit has to write to one, hence the cast.
        // Looking the list up by kind on each call avoids holding on to a pointer.
        return const_cast<ModelList<LineSignRecord>*>(edit_model_of(*m).line_sign_list(kind));
    };
    const std::optional<std::size_t> i1 = edit_trim::index_item(k1, 0), i2 = edit_trim::index_item(k2, 0);
    if (!list_of() || !i1 || !i2 || std::max(*i1, *i2) >= list_of()->size())
        return std::nullopt;
    return positional_steps<ModelList<LineSignRecord>>(
        mw, list_of, std::min(*i1, *i2), std::max(*i1, *i2), kind, {},
        [merged](const LineSignRecord& lo, const LineSignRecord&) {
            // Point names follow the record's own vertices by position.
            LineSignRecord out = lo;
            out.vertices.clear();
            // If the lower record has 3 vertices and the merged path 5, the first three keep their
            // names by index and the last two get empty ones.
            for (std::size_t k = 0; k < merged.size(); ++k)
                out.vertices.push_back(
                    {k < lo.vertices.size() ? lo.vertices[k].point_name : QString(), merged[k].x(), merged[k].y()});
            return out;
        });
}

bool run_steps(Workbench& mw, CanvasToolView& w, const QString& kind, EditSteps steps)
{
    const QString title = mw.tr(QString::fromUtf8("Соединить"), QStringLiteral("Connect"), QString::fromUtf8("連接"));
    // The shared runner is given a factory: it supplies the apply and undo steps, and this tool
    // decides the command class and title.
    return edit_split::run_step_command(mw, w, kind, std::move(steps), [&](auto apply, auto undo) {
        return std::make_unique<ConnectLineCommand>(&mw, title, std::move(apply), std::move(undo));
    });
}

std::optional<Polyline> merged_path(Workbench& mw, const SceneObjectKey& k1, const SceneObjectKey& k2)
{
    if (!is_supported_pair(k1, k2))
        return std::nullopt;
    // The argument order is significant, since the path of the first key is the one that leads in
    // the join.
    const std::optional<Polyline> a = connect_geometry(mw, k1), b = connect_geometry(mw, k2);
    return a && b ? _connect_points(*a, *b) : std::nullopt;
}

} // namespace

bool can_connect_keys(Workbench& mw, const SceneObjectKey& key1, const SceneObjectKey& key2)
{
    // An exception while reading either path counts as "cannot connect", so callers need to handle
    // only true and false.
    try {
        return merged_path(mw, key1, key2).has_value();
    } catch (...) {
        return false;
    }
}

bool perform_connect_operation(Workbench& mw, CanvasToolView& w, const SceneObjectKey& key1,
                               const SceneObjectKey& key2)
{
    try {
        if (key1 == key2)
            return false;
        // The path is worked out again here instead of being taken from can_connect_keys, so the
        // function can also be called on its own.
        const std::optional<Polyline> merged = merged_path(mw, key1, key2);
        if (!merged)
            return false;
        // merged_path has already limited the kinds, so the final branch can only be a line-sign
        // kind. Steps left empty by any branch make the result false.
        std::optional<EditSteps> steps;
        if (key1.kind == QLatin1String("draw"))
            steps = draw_steps(mw, key1, key2, *merged);
        else if (key1.kind == QLatin1String("contour"))
            steps = contour_steps(mw, key1, key2, *merged);
        else if (key1.kind == QLatin1String("struct_line"))
            steps = struct_line_steps(mw, key1, key2, *merged);
        else
            steps = line_sign_steps(mw, key1, key2, *merged);
        return steps && run_steps(mw, w, key1.kind, std::move(*steps));
    } catch (...) {
        return false;
    }
}

} // namespace edit_connect

void ConnectTool::show_prompt()
{
    // Any state other than "first", an unset stage included, shows the second prompt, so the stage
    // must be set before this is called.
    const bool first = edit_connect_stage && *edit_connect_stage == QLatin1String("first");
    edit_runtime::show_status(*this, first ? edit_connect::FIRST_PROMPT : edit_connect::SECOND_PROMPT);
}

// The mode ends with the selection it found: the one it started with, or none after a
// join (whose command cleared it).
void ConnectTool::leave()
{
    view().deactivate_tool(ToolId::edit_connect);
    edit_connect_stage.reset();
    edit_connect_first_key.reset();
    selected_keys() = std::exchange(selection_at_start, std::nullopt).value_or(std::vector<SceneObjectKey>{});
}

void ConnectTool::fail_and_stop(const Tr3& text)
{
    // A refused second line ends the mode altogether, giving up the first pick as well; the user
    // has to start Connect again.
    leave();
    view().update_cursor();
    edit_runtime::show_status(*this, text, 4000);
    view().repaint();
}

void ConnectTool::start()
{
    Workbench* mw = workbench();
    // A copy is needed: the join clears the selection, while the two keys are passed on by
    // reference and must survive until it returns.
    const std::vector<SceneObjectKey> sel = selected_keys();
    // With exactly two objects selected the mode is never entered, whether the join succeeds or is
    // refused. Any other number starts picking from the beginning.
    if (mw && sel.size() == 2) {
        if (edit_connect::can_connect_keys(*mw, sel[0], sel[1]))
            edit_connect::perform_connect_operation(*mw, view(), sel[0], sel[1]);
        else // a refusal changes nothing, the selection included
            edit_runtime::show_status(*this, edit_connect::REFUSED, 4000);
        view().repaint();
        return;
    }
    begin_tool_mode(
        view(), ToolId::edit_connect,
        [&] {
            edit_connect_first_key.reset();
            edit_connect_stage = QStringLiteral("first");
            // The selection is set aside and emptied in one step, so that it then shows the mode's
            // own pick; leave() puts the saved one back.
            selection_at_start = std::exchange(selected_keys(), {});
        },
        [&] { show_prompt(); });
}

void ConnectTool::stop()
{
    end_tool_mode(view(), workbench(), [this] { leave(); });
}

bool ConnectTool::press(const QMouseEvent& event)
{
    const std::shared_ptr<const SceneObject> object = edit_view().nearest_line_object(QPointF(event.localPos()));
    // A miss changes neither the stage nor the first pick, so the user can simply press again.
    if (!object || object->key.kind.isEmpty()) {
        edit_runtime::show_status(*this, edit_connect::NO_OBJECT, 3000);
        return true;
    }
    if (edit_connect_stage && *edit_connect_stage == QLatin1String("first")) {
        // The key is remembered for the join, and the selection is set to it so that the first
        // line shows as picked.
        edit_connect_first_key = object->key;
        selected_keys() = {object->key};
        edit_connect_stage = QStringLiteral("second");
        show_prompt();
        view().repaint();
        return true;
    }
    // Without a stored first key there is nothing to join to, so the mode returns to its first
    // stage; the object under this press is not taken as the first pick.
    if (!edit_connect_first_key) {
        edit_connect_stage = QStringLiteral("first");
        show_prompt();
        return true;
    }
    Workbench* mw = workbench();
    if (!mw || !edit_connect::can_connect_keys(*mw, *edit_connect_first_key, object->key)) {
        fail_and_stop(edit_connect::REFUSED);
        return true;
    }
    // The command finds the selection the mode started with, so that its undo gives that
    // back rather than the first pick the mode selected.
    const std::vector<SceneObjectKey> picked = selected_keys();
    selected_keys() = selection_at_start.value_or(std::vector<SceneObjectKey>{});
    if (edit_connect::perform_connect_operation(*mw, view(), *edit_connect_first_key, object->key)) {
        // This must come before stop(), because leave() would otherwise bring back the old
        // selection, whose keys may name a record that the join removed or moved.
        selection_at_start.reset();
        stop();
    } else {
        // The join did not go through, so the first pick is shown as selected again and the stage
        // stays at "second", ready for another line.
        selected_keys() = picked;
    }
    return true;
}
