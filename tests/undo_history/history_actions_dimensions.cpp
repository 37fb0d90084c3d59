// The dimension tools, driven on the canvas: two picks for a linear dimension (now and
// then the same place twice), two edges and a side for an angular one, picks on nothing,
// the tools' Finish item, and grip drags of the dimensions made.
#include "history_harness.h"

#include "canvas/drawing_widget.h"
#include "selection/scene_object.h"

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

void dimension_linear(Driver& d, Rng& rng)
{
    d.window().menu_cad_dimension_linear();
    d.view_site();
    const QPoint first = d.somewhere(rng);
    d.click(Qt::LeftButton, first);
    if (chance(rng, 5)) {
        d.right_click_choosing(QStringLiteral("Завершить"));
        return;
    }
    d.move(d.somewhere(rng));
    d.click(Qt::LeftButton, chance(rng, 10) ? first : d.somewhere(rng));
}

// An edge of a drawing line or polyline when the plan has one, else a free place.
QPoint on_an_edge(Driver& d, Rng& rng)
{
    std::vector<QPointF> ends;
    for (const DrawElementPtr& e : d.window().project().draw_elements) {
        if (!e || e->data.contains(QStringLiteral("dim_parent_id")) || e->element_type != QLatin1String("line"))
            continue;
        const DataValue* a = e->data.find(QStringLiteral("p1"));
        const DataValue* b = e->data.find(QStringLiteral("p2"));
        if (a && b && a->is_pair() && b->is_pair()) {
            ends.push_back(QPointF(a->first().to_double(), a->second().to_double()));
            ends.push_back(QPointF(b->first().to_double(), b->second().to_double()));
        }
    }
    if (ends.empty() || chance(rng, 10))
        return d.somewhere(rng);
    const int i = 2 * below(rng, int(ends.size() / 2));
    const double t = 0.2 + below(rng, 60) / 100.0;
    const QPointF p = ends[i] + (ends[i + 1] - ends[i]) * t;
    return d.screen_of(p.x(), p.y());
}

void dimension_angular(Driver& d, Rng& rng)
{
    d.window().menu_cad_dimension_angular();
    d.view_site();
    d.click(Qt::LeftButton, on_an_edge(d, rng));
    d.click(Qt::LeftButton, on_an_edge(d, rng));
    d.move(d.somewhere(rng));
    d.click(Qt::LeftButton, d.somewhere(rng));
    if (d.window().drawing_widget->tools().is(ToolId::drawing_dimension_angular))
        d.right_click_choosing(QStringLiteral("Завершить"));
}

// A grip of a dimension on the view dragged in Select mode through a few places (now
// and then across its measured line or back onto where it started).
void dimension_grip_drag(Driver& d, Rng& rng)
{
    d.view_site();
    DrawingWidget& dw = *d.window().drawing_widget;
    const SceneState state = dw._build_scene_state();
    const auto list = dw.scene()._build_selectable_scene_objects(state);
    std::vector<const SceneObject*> dims;
    for (const SceneObject& o : list->objects)
        if (o.shape == QLatin1String("dimension") && !o.control_points.empty())
            dims.push_back(&o);
    if (dims.empty())
        return;
    const SceneObject& o = *dims[static_cast<std::size_t>(below(rng, int(dims.size())))];
    const QPoint grip = o.control_points[static_cast<std::size_t>(below(rng, int(o.control_points.size())))].toPoint();
    const SceneObjectKey key = o.key;
    // The selection is no history: the one before the drag comes back after it.
    const std::vector<SceneObjectKey> selection = dw.selection().selected_scene_object_keys;
    dw._deactivate_all_modes();
    dw.tools().start(ToolId::edit_select);
    dw.selection().selected_scene_object_keys = {key};
    d.drag_event(QEvent::MouseButtonPress, grip);
    QPoint last = grip;
    const int moves = chance(rng, 15) ? 0 : 1 + below(rng, 4);
    for (int i = 0; i < moves; ++i) {
        last = chance(rng, 30) ? d.somewhere(rng) : last + QPoint(below(rng, 81) - 40, below(rng, 81) - 40);
        d.drag_event(QEvent::MouseMove, last);
    }
    d.drag_event(QEvent::MouseButtonRelease, last);
    dw.tools().stop(ToolId::edit_select);
    dw.selection().selected_scene_object_keys = selection;
}

} // namespace

std::vector<Action> dimension_actions()
{
    return {
        {"dimension_linear", 3, StepKind::command, plain(dimension_linear)},
        {"dimension_angular", 3, StepKind::command, plain(dimension_angular)},
    };
}

std::vector<Action> dimension_drag_actions()
{
    return {{"dimension_grip_drag", 3, StepKind::command, plain(dimension_grip_drag)}};
}

} // namespace undo_history
