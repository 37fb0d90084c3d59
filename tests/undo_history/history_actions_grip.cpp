// Grip drags in Select mode: a selected object's grip pressed on the canvas, dragged with
// the left button held through a few random positions (now and then onto a survey point)
// and released; a press and release without a move now and then.
#include "history_harness.h"

#include "canvas/drawing_widget.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"

#include <QApplication>
#include <QMouseEvent>

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

void send(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButtons held)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A selectable object of the view that has grips, with one of its grips.
std::optional<std::pair<SceneObjectKey, QPoint>> some_grip(DrawingWidget& dw, Rng& rng)
{
    const SceneState state = dw._build_scene_state();
    if (!state.valid)
        return std::nullopt;
    const auto list = dw._build_selectable_scene_objects(state);
    if (!list || list->objects.empty())
        return std::nullopt;
    for (int tries = 0; tries < 20; ++tries) {
        const SceneObject& o = list->objects[static_cast<std::size_t>(below(rng, int(list->objects.size())))];
        if (o.control_points.empty())
            continue;
        const QPointF g = o.control_points[static_cast<std::size_t>(below(rng, int(o.control_points.size())))];
        if (g.x() < 0 || g.y() < 0 || g.x() >= state.width || g.y() >= state.height)
            continue;
        return std::make_pair(o.key, g.toPoint());
    }
    return std::nullopt;
}

void grip_drag(Driver& d, Rng& rng)
{
    d.view_site();
    DrawingWidget& dw = *d.window().drawing_widget;
    const auto grip = some_grip(dw, rng);
    if (!grip)
        return;
    dw._deactivate_all_modes();
    dw.edit_select_mode = true;
    dw.selected_scene_object_keys = {grip->first};
    send(&dw, QEvent::MouseButtonPress, grip->second, Qt::LeftButton);
    QPoint last = grip->second;
    const int moves = chance(rng, 15) ? 0 : 1 + below(rng, 4);
    for (int i = 0; i < moves; ++i) {
        last = chance(rng, 25) ? d.somewhere(rng) : last + QPoint(below(rng, 41) - 20, below(rng, 41) - 20);
        send(&dw, QEvent::MouseMove, last, Qt::LeftButton);
    }
    send(&dw, QEvent::MouseButtonRelease, last, Qt::NoButton);
    dw.edit_select_mode = false;
    dw.selected_scene_object_keys.clear();
}

} // namespace

std::vector<Action> grip_actions()
{
    return {{"grip_drag", 5, StepKind::command, [](Driver& d, Rng& rng, std::uint64_t) { grip_drag(d, rng); }}};
}

} // namespace undo_history
