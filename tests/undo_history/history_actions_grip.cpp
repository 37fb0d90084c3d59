// Grip drags in Select mode: a selected object's grip pressed on the canvas, dragged with
// the left button held through a few random positions (now and then onto a survey point)
// and released; a press and release without a move now and then.
#include "history_harness.h"

#include "canvas/drawing_widget.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"

#include <algorithm>

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

std::shared_ptr<const SelectableSceneObjects> view_objects(DrawingWidget& dw, SceneState& state)
{
    state = dw._build_scene_state();
    return state.valid ? dw.scene()._build_selectable_scene_objects(state) : nullptr;
}

bool on_screen(const SceneState& state, QPointF g)
{
    return g.x() >= 0 && g.y() >= 0 && g.x() < state.width && g.y() < state.height;
}

// Select mode with one object of the view selected, one of its grips on screen pressed,
// dragged through a few positions (now and then anywhere on the site, onto a survey
// point or back to the press) and released. The selection is no history: the one before
// the step is put back before the release, so that the upkeep's partial TIN build, which
// keeps the selection of its moment, keeps that one.
void grip_drag(Driver& d, Rng& rng)
{
    d.view_site();
    DrawingWidget& dw = *d.window().drawing_widget;
    SceneState state;
    const auto list = view_objects(dw, state);
    if (!list || list->objects.empty())
        return;
    const SceneObject& o = list->objects[static_cast<std::size_t>(below(rng, int(list->objects.size())))];
    if (o.control_points.empty())
        return;
    const QPointF g = o.control_points[static_cast<std::size_t>(below(rng, int(o.control_points.size())))];
    if (!on_screen(state, g))
        return;
    const std::vector<SceneObjectKey> selection = dw.selection().selected_scene_object_keys;
    const bool select_mode = dw.tools().is(ToolId::edit_select);
    dw.tools().start(ToolId::edit_select);
    dw.selection().selected_scene_object_keys = {o.key};
    const QPoint from = g.toPoint();
    d.drag_event(QEvent::MouseButtonPress, from);
    QPoint last = from;
    const int moves = chance(rng, 15) ? 0 : 1 + below(rng, 4);
    for (int i = 0; i < moves; ++i) {
        last = chance(rng, 25) ? d.somewhere(rng) : last + QPoint(below(rng, 41) - 20, below(rng, 41) - 20);
        d.drag_event(QEvent::MouseMove, chance(rng, 10) ? from : last);
    }
    dw.tools().set(ToolId::edit_select, select_mode);
    dw.selection().selected_scene_object_keys = selection;
    d.drag_event(QEvent::MouseButtonRelease, last);
}

} // namespace

std::vector<Action> grip_actions()
{
    return {{"grip_drag", 6, StepKind::command, plain(grip_drag)}};
}

} // namespace undo_history
