#include "edit/edit_runtime_protocol_gui.h"

#include "canvas/drawing_widget.h"
#include "selection/canvas_selection.h"
#include "app/workbench.h"

#include <QMouseEvent>


namespace edit_runtime {

QString tr(const DrawingWidget& w, const Tr3& text)
{
    if (!w.workbench())
        return QString::fromUtf8(text.ru);
    return w.workbench()->tr(text.ru, text.en, text.zh);
}

void show_status(DrawingWidget& w, const Tr3& text, int ms)
{
    if (w.workbench())
        w.workbench()->show_status(tr(w, text), ms);
}

void clear_status(DrawingWidget& w)
{
    try {
        if (w.workbench())
            w.workbench()->show_status(QString(), 0);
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
        w->scene()._invalidate_selectable_scene_cache();
        _invalidate_scene_order_cache(*w);
        w->paint_pipeline().invalidate_contour_paths_cache();
    } catch (...) {
    }
    w->update();
    if (w->workbench())
        w->workbench()->set_project_dirty(true);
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

} // namespace edit_runtime
