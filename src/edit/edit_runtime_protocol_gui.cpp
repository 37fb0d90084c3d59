#include "edit/edit_runtime_protocol_gui.h"

#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"

#include <QMouseEvent>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace edit_runtime {

QString tr(const DrawingWidget& w, const Tr3& text)
{
    if (!w.parent_window)
        return QString::fromUtf8(text.ru);
    return w.parent_window->_tr(text.ru, text.en, text.zh);
}

void show_status(DrawingWidget& w, const Tr3& text, int ms)
{
    if (w.parent_window && w.parent_window->statusBar)
        w.parent_window->statusBar->showMessage(tr(w, text), ms);
}

void clear_status(DrawingWidget& w)
{
    try {
        if (w.parent_window && w.parent_window->statusBar)
            w.parent_window->statusBar->showMessage(QString());
    } catch (...) {
    }
}

void begin_mode(DrawingWidget& w, const std::function<void()>& enter, const std::function<void()>& prompt)
{
    w._deactivate_all_modes();
    enter();
    w._update_hardware_cursor_for_modes();
    prompt();
    w.update();
}

void end_mode(DrawingWidget& w, const std::function<void()>& leave)
{
    leave();
    w._update_hardware_cursor_for_modes();
    clear_status(w);
    w.update();
}

bool handle_press_head(DrawingWidget& w, QMouseEvent* event, const std::function<void()>& stop)
{
    switch (event->button()) {
    case Qt::LeftButton:
        return false;
    case Qt::MiddleButton:
        w._start_pan(event->pos());
        return true;
    case Qt::RightButton:
        stop();
        return true;
    default:
        return true;
    }
}

void notify_edit(DrawingWidget* w)
{
    if (!w)
        return;
    try {
        w->_invalidate_layer_caches(true);
        w->_invalidate_selectable_scene_cache();
        w->_invalidate_contour_paths_cache();
    } catch (...) {
    }
    w->update();
    if (w->parent_window)
        w->parent_window->project_dirty = true;
}

void EditStepCommand::execute()
{
    applied_ = false;
    try {
        apply_();
        applied_ = true;
    } catch (const RecordGone&) {
        applied_nothing = true;
    }
}

void EditStepCommand::undo()
{
    if (applied_)
        undo_();
}

bool is_linear_trim_scene_object(const SceneObject& obj)
{
    static const char* const shapes[] = {"line", "polyline", "polygon", "arc", "circle"};
    for (const char* s : shapes)
        if (obj.shape == QLatin1String(s))
            return true;
    return obj.draw_element_type == QLatin1String("arc");
}

namespace {

double segment_distance(QPointF p, QPointF a, QPointF b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x() - (a.x() + t * dx), p.y() - (a.y() + t * dy));
}

// Pixels from the position to the object's stroke.
double stroke_distance(const SceneObject& o, QPointF p)
{
    if (o.shape == QLatin1String("line"))
        return segment_distance(p, o.p1, o.p2);
    if (o.shape == QLatin1String("circle"))
        return std::abs(std::hypot(p.x() - o.center.x(), p.y() - o.center.y()) - o.radius_px);
    double best = std::numeric_limits<double>::infinity();
    const std::vector<QPointF>& pts = o.points;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        best = std::min(best, segment_distance(p, pts[i], pts[i + 1]));
    if (o.is_closed_outline() && pts.size() >= 3)
        best = std::min(best, segment_distance(p, pts.back(), pts.front()));
    if (pts.size() == 1)
        best = std::hypot(p.x() - pts[0].x(), p.y() - pts[0].y());
    return best;
}

bool is_area_fill(const SceneObjectKey& key)
{
    return (scene_keys::is_area_kind(key.kind) || scene_keys::is_relief_kind(key.kind)) &&
           key_text(key, 1) == QStringLiteral("fill");
}

int bucket_rank(const DrawingWidget& w, const SceneObjectKey& key)
{
    for (const auto& [k, bucket] : w.scene_object_z_orders)
        if (k == key)
            return bucket == QLatin1String("above_points") ? 2 : bucket == QLatin1String("below_contours") ? 0 : 1;
    return 1;
}

} // namespace

std::optional<SceneObject> nearest_linear_object(DrawingWidget& w, const QPointF& screen_pos)
{
    const SceneState state = w._build_scene_state();
    if (!state.valid)
        return std::nullopt;
    const auto list = w._build_selectable_scene_objects(state);
    const SceneObject* best = nullptr;
    int best_rank = -1;
    double best_d = 0.0;
    for (const SceneObject& o : list->objects) {
        if (o.key.kind.isEmpty() || !is_linear_trim_scene_object(o) || is_area_fill(o.key) ||
            w._is_scene_object_deleted(o.key))
            continue;
        const double d = stroke_distance(o, screen_pos);
        if (!(d <= 18.0))
            continue;
        const int rank = w.scene_object_z_orders.empty() ? 1 : bucket_rank(w, o.key);
        if (!best || rank > best_rank || (rank == best_rank && d < best_d)) {
            best = &o;
            best_rank = rank;
            best_d = d;
        }
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace edit_runtime
