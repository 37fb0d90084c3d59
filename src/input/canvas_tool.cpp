/*
 * Supplies the fallback behaviour of a canvas view, mostly null or empty results, and the steps
 * that tools share. Grip picking is the one full algorithm among the fallbacks: it is built on the
 * view's own virtual calls, so a view gains it by supplying a selection, a frame and objects.
 * Tools reach the selection through the view and the status bar through the workbench, and cope
 * with the lack of either. A mode is entered and left through a pair of functions that fix the
 * order of callbacks, cursor update and repaint.
 */
#include "input/canvas_tool.h"

#include "model/scene_state.h"
#include "selection/control_handle.h"
#include "selection/grip_snap_grid.h"
#include "selection/scene_object.h"
#include "selection/selection.h"

#include <QMouseEvent>
#include <QSet>

#include <cmath>

std::shared_ptr<const SceneObject> CanvasToolView::hit_test(const QPointF&) { return nullptr; }

std::optional<ControlHandle> CanvasToolView::grip_at(const QPointF& screen_pos)
{
    const Selection* sel = selection();
    if (!sel || sel->empty())
        return std::nullopt;
    const std::vector<SceneObjectKey>& keys = sel->selected_scene_object_keys;
    const SceneState state = scene_state();
    if (!state.valid)
        return std::nullopt;
    const std::shared_ptr<const SelectableSceneObjectMap> map = selectable_map_of(state, keys);
    std::optional<ControlHandle> best;
    // Doubles as the pick radius and the best distance so far, so it only shrinks: after a grip at
    // 7 px, one at 9 px is passed over.
    double best_d = 12.0;
    QSet<SceneObjectKey> done;
    for (const SceneObjectKey& key : keys) {
        // A key listed twice is examined once, which saves a second lookup of its object.
        if (done.contains(key))
            continue;
        done.insert(key);
        // With no map, or a key the map lacks, the object is asked for singly; a key that yields
        // nothing is skipped.
        const SceneObject* cached = map ? map->find(key) : nullptr;
        // An object of the map shares its list's lifetime.
        const std::shared_ptr<const SceneObject> obj =
            cached ? std::shared_ptr<const SceneObject>(map->list, cached) : object_of(key, state);
        if (!obj)
            continue;
        for (std::size_t i = 0; i < obj->control_points.size(); ++i) {
            const QPointF& g = obj->control_points[i];
            const double d = std::hypot(g.x() - screen_pos.x(), g.y() - screen_pos.y());
            // Equal distances pass, so a grip at exactly 12 px counts and the later of two equally
            // near grips wins.
            if (d > best_d)
                continue;
            best_d = d;
            const auto& idx = obj->control_point_indices;
            // The index list may be absent or shorter than the grips; the grip's own position then
            // serves. With indices {4, 9}, grip 1 gives 9 and grip 2 gives 2.
            const int ci = idx && i < idx->size() ? (*idx)[i] : static_cast<int>(i);
            best = ControlHandle{obj, ci, g};
        }
    }
    return best;
}

std::vector<SceneObjectKey> CanvasToolView::keys_inside(const QRect&) { return {}; }

SceneState CanvasToolView::scene_state() const { return {}; }

std::shared_ptr<const SceneObject> CanvasToolView::object_of(const SceneObjectKey&, const SceneState&)
{
    return nullptr;
}

std::shared_ptr<const SelectableSceneObjects> CanvasToolView::selectable_objects(const SceneState&) { return nullptr; }

std::shared_ptr<const SelectableSceneObjectMap> CanvasToolView::selectable_map(const SceneState&) { return nullptr; }

std::shared_ptr<const GripSnapGrid> CanvasToolView::drag_snap_grips(const std::optional<SceneObjectKey>&)
{
    return std::make_shared<GripSnapGrid>();
}

// Returns a live reference: with a selection present, edits change the canvas's own list. The view
// is asked on each call.
std::vector<SceneObjectKey>& CanvasTool::selected_keys()
{
    if (Selection* s = view().selection())
        return s->selected_scene_object_keys;
    return own_keys_;
}

QString CanvasTool::tr(const Tr3& text) const
{
    if (!workbench_)
        return QString::fromUtf8(text.ru);
    return workbench_->tr(QString::fromUtf8(text.ru), QString::fromUtf8(text.en), QString::fromUtf8(text.zh));
}

void CanvasTool::status(const QString& text, int ms) const
{
    if (workbench_)
        workbench_->show_status(text, ms);
}

void begin_tool_mode(CanvasToolView& view, ToolId id, const std::function<void()>& enter,
                     const std::function<void()>& prompt)
{
    view.activate_tool(id);
    enter();
    view.update_cursor();
    prompt();
    view.repaint();
}

void end_tool_mode(CanvasToolView& view, Workbench* workbench, const std::function<void()>& leave)
{
    // The tool's state is cleared before the cursor update, which reads the active tool.
    leave();
    view.update_cursor();
    // A failing status bar must not stop the repaint that clears the previews.
    try {
        if (workbench)
            workbench->show_status(QString(), 0);
    } catch (...) {
    }
    view.repaint();
}

bool tool_press_head(CanvasToolView& view, const QMouseEvent& event, const std::function<void()>& stop)
{
    switch (event.button()) {
    case Qt::LeftButton:
        return false;
    case Qt::MiddleButton:
        view.start_pan(event.pos());
        return true;
    case Qt::RightButton:
        stop();
        return true;
    default:
        return true;
    }
}

QString fill_placeholders(QString text, std::initializer_list<std::pair<const char*, QString>> values)
{
    // Pairs run in order over the text already changed, so a value containing a later key is
    // replaced in turn.
    for (const auto& [key, value] : values)
        text.replace(QString::fromUtf8(key), value);
    return text;
}
