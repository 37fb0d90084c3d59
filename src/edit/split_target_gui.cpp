/*
 * Turns a scene key into geometry that can be cut, and runs prepared edit steps as one undoable
 * command. _split_target_geometry guards the entry, and read branches on the key's kind to drawing
 * elements, elevation contours, structural lines, relief symbols or line signs. The result is a
 * path, an arc or a circle with its own copy of the coordinates, so it does not follow later
 * edits; an empty result means no target. run_step_command works apart from this lookup and ties
 * the selection to the steps: cleared on apply, given back on undo.
 */
#include "edit/split_target_gui.h"

#include "canvas/element_geometry.h"
#include "edit/boundary_lookup.h"
#include "edit/edit_model_gui.h"
#include "edit/edit_targets_gui.h"
#include "model/element_keys.h"
#include "selection/scene_object_key.h"
#include "app/workbench.h"
#include "input/canvas_tool.h"
#include "selection/selection.h"

namespace edit_split {

namespace {

namespace eg = element_geometry;
namespace ek = element_keys;

// A path needs at least one segment, so 0 or 1 points give no target; callers leave that check to
// this function.
std::optional<SplitTargetGeometry> path_of(Polyline pts)
{
    if (pts.size() < 2)
        return std::nullopt;
    return SplitPath{std::move(pts)};
}

std::optional<SplitTargetGeometry> segment_of(const DataMap& d, const QString& a, const QString& b)
{
    const std::optional<QPointF> p = eg::pair_of(d.find(a)), q = eg::pair_of(d.find(b));
    if (!p || !q)
        return std::nullopt;
    return SplitPath{{*p, *q}};
}

// Reads two stored shapes: two points, or four plain numbers. The list 0, 0, 10, 5 gives the path
// from (0, 0) to (10, 5). Another length or an unreadable item gives no target.
std::optional<SplitTargetGeometry> stroke_of(const DataValue* stroke)
{
    const std::vector<const DataValue*> items = eg::items_of(stroke);
    if (items.size() == 2) {
        const std::optional<QPointF> a = eg::pair_of(items[0]), b = eg::pair_of(items[1]);
        if (a && b)
            return SplitPath{{*a, *b}};
    } else if (items.size() == 4 && items[0]->is_number() && items[1]->is_number() && items[2]->is_number() &&
               items[3]->is_number()) {
        return SplitPath{{QPointF(items[0]->to_double(), items[1]->to_double()),
                          QPointF(items[2]->to_double(), items[3]->to_double())}};
    }
    return std::nullopt;
}

std::optional<SplitTargetGeometry> draw_geometry(Workbench& mw, const SceneObjectKey& key)
{
    const DrawElementPtr e = edit_trim::_find_draw_element_for_edit(edit_model_of(mw), key);
    if (!e)
        return std::nullopt;
    const DataMap& d = e->data;
    // This must come before the tests on type: a hatch key names one stroke, and the element would
    // otherwise be returned as a whole.
    if (key.items.size() >= 3 && key_text(key, 1) == QStringLiteral("hatch")) {
        const std::vector<const DataValue*> strokes = eg::items_of(d.find(ek::hatching));
        const std::optional<qint64> i = key_int(key, 2);
        if (!i || *i < 0 || std::size_t(*i) >= strokes.size())
            return std::nullopt;
        return stroke_of(strokes[std::size_t(*i)]);
    }
    const QString type = e->element_type.toLower();
    if (type == ek::type_line)
        return segment_of(d, ek::p1, ek::p2);
    if (type == ek::type_stationing_mark)
        return segment_of(d, ek::start, ek::end);
    if (type == ek::type_polyline) {
        if (eg::flag_at(d, ek::is_polygon) && !eg::flag_at(d, ek::is_regular_polyline))
            return std::nullopt;
        Polyline pts;
        // Entries that are not pairs are skipped, so vertex numbers in the path can differ from
        // those in the stored list. The limit of two counts the readable ones: three entries with
        // one unreadable still make a path.
        for (const DataValue* v : eg::items_of(d.find(ek::points)))
            if (const std::optional<QPointF> p = eg::pair_of(v))
                pts.push_back(*p);
        return path_of(std::move(pts));
    }
    if (type == ek::type_arc) {
        const std::optional<eg::ArcGeometry> a = edit_trim::_draw_arc_geometry_for_edit(d);
        if (!a)
            return std::nullopt;
        return SplitArc{a->cx, a->cy, a->radius, a->start_deg, a->end_deg};
    }
    if (type == ek::type_circle) {
        const std::optional<QPointF> c = eg::pair_of(d.find(ek::center));
        const DataValue* r = d.find(ek::radius);
        // The negated comparison refuses a NaN radius along with zero, negative and tiny ones.
        if (!c || !r || !r->is_number() || !(r->to_double() > edit_trim::_WORLD_TOL))
            return std::nullopt;
        return SplitCircle{c->x(), c->y(), r->to_double()};
    }
    return std::nullopt;
}

// Gives the index at item i of the key, or nothing unless it is below size, so callers can index
// the list without a further check.
std::optional<std::size_t> position(const SceneObjectKey& key, std::size_t i, std::size_t size)
{
    const std::optional<std::size_t> at = edit_trim::index_item(key, i);
    return at && *at < size ? at : std::nullopt;
}

// A relief symbol's upper or lower edge, or one of its hachure strokes.
std::optional<SplitTargetGeometry> relief_geometry(Workbench& mw, const SceneObjectKey& key)
{
    const ModelList<ReliefSymbolRecord>* list = edit_model_of(mw).relief_list(key.kind);
    // A kind without a list leaves `si` empty, so the test below covers a null list and a bad
    // index alike, and `*list` is read only after it.
    const std::optional<std::size_t> si = list ? position(key, 0, list->size()) : std::nullopt;
    const std::optional<QString> part = key_text(key, 1);
    if (!si || !part)
        return std::nullopt;
    const ReliefSymbolRecord& rec = (*list)[*si];
    if (*part == QLatin1String("upper") || *part == QLatin1String("lower"))
        return path_of(edit_trim::vertex_positions(*part == QLatin1String("upper") ? rec.upper : rec.lower));
    if (*part != QLatin1String("stroke"))
        return std::nullopt;
    const std::optional<std::size_t> j = position(key, 2, rec.strokes.size());
    if (!j)
        return std::nullopt;
    const ReliefStroke& st = rec.strokes[*j];
    return SplitPath{{QPointF(st.e1, st.n1), QPointF(st.e2, st.n2)}};
}

std::optional<SplitTargetGeometry> read(Workbench& mw, const SceneObjectKey& key)
{
    if (key.kind == QLatin1String("draw"))
        return draw_geometry(mw, key);
    // A contour key needs two positions: the contour, then one polyline within it.
    if (key.kind == QLatin1String("contour") && key.items.size() >= 2) {
        const std::optional<std::size_t> ci = position(key, 0, mw.project().elevation_contours.size());
        if (!ci)
            return std::nullopt;
        const auto& lines = mw.project().elevation_contours[*ci].polylines;
        const std::optional<std::size_t> pi = position(key, 1, lines.size());
        return pi ? path_of(lines[*pi]) : std::nullopt;
    }
    if (key.kind == QLatin1String("struct_line")) {
        const std::optional<std::size_t> i = position(key, 0, mw.project().structural_lines.size());
        // The entries are variants; get_if gives null for one of another type, which then counts
        // as no target.
        const StructuralLine* line = i ? std::get_if<StructuralLine>(&mw.project().structural_lines[*i]) : nullptr;
        return line ? path_of(edit_trim::vertex_positions(line->base)) : std::nullopt;
    }
    if (scene_keys::is_relief_kind(key.kind))
        return relief_geometry(mw, key);
    if (scene_keys::is_line_sign_family(key.kind)) {
        const ModelList<LineSignRecord>* list = edit_model_of(mw).line_sign_list(key.kind);
        const std::optional<std::size_t> i = list ? position(key, 0, list->size()) : std::nullopt;
        if (!i)
            return std::nullopt;
        Polyline pts;
        for (const LineSignVertex& v : (*list)[*i].vertices)
            pts.emplace_back(v.east, v.north);
        return path_of(std::move(pts));
    }
    return std::nullopt;
}

} // namespace

std::optional<SplitTargetGeometry> _split_target_geometry(Workbench& mw, const SceneObjectKey& key)
{
    if (key.kind.isEmpty() || key.items.empty())
        return std::nullopt;
    // An exception during the lookup counts as no target, so callers have only the optional to
    // test.
    try {
        return read(mw, key);
    } catch (...) {
        return std::nullopt;
    }
}

// Wraps the steps with the selection handling and an edit notice, lets `make` build the command
// from them and executes it. True means that this very command is now on top of the undo stack.
bool run_step_command(Workbench& mw, CanvasToolView& w, const QString& kind, edit_trim::EditSteps steps,
                      const MakeStepCommand& make)
{
    CanvasToolView* canvas = &w;
    Workbench* window = &mw;
    // Taken at every run: a redo that follows a change of the selection is undone to it.
    auto found = std::make_shared<std::vector<SceneObjectKey>>();
    auto apply = [canvas, window, found, f = std::move(steps.apply)] {
        Selection* selection = canvas->selection();
        // Copied before the step runs but stored in `found` only after it returns: if the step
        // throws, `found` and the selection stay as they were.
        const std::vector<SceneObjectKey> now = selection ? selection->selected_scene_object_keys
                                                          : std::vector<SceneObjectKey>{};
        f();
        *found = now;
        if (selection)
            selection->selected_scene_object_keys.clear();
        edit_runtime::notify_edit(canvas, window);
    };
    auto undo = [canvas, window, found, f = std::move(steps.undo)] {
        // The model goes back first, so that the restored keys name objects as they were before
        // the edit.
        f();
        if (Selection* selection = canvas->selection())
            selection->selected_scene_object_keys = *found;
        edit_runtime::notify_edit(canvas, window);
    };
    std::unique_ptr<edit_runtime::EditStepCommand> command = make(std::move(apply), std::move(undo));
    command->target_kind = kind;
    // Ownership passes to execute_command, which may already have dropped the command on return,
    // so `made` serves only to compare addresses and must not be dereferenced.
    const Command* made = command.get();
    mw.execute_command(std::move(command));
    return !mw.project().undo_stack.empty() && mw.project().undo_stack.back().get() == made;
}

// For callers that need a run of vertices, such as smoothing: arcs and circles give nothing here,
// although _split_target_geometry accepts them.
std::optional<Polyline> split_target_path(Workbench& mw, const SceneObjectKey& key)
{
    const std::optional<SplitTargetGeometry> g = _split_target_geometry(mw, key);
    const SplitPath* p = g ? std::get_if<SplitPath>(&*g) : nullptr;
    return p ? std::optional<Polyline>(p->vertices) : std::nullopt;
}

} // namespace edit_split
