// Edit runtimes until the edit subsystems provide theirs: nothing starts, no press is
// consumed, nothing is drawn; stops clear the mode fields they own.
#include "canvas/drawing_widget.h"
#include "canvas/edit_runtimes.h"

#include <QTimer>

// ---- Transforms ----------------------------------------------------------------------
void EditTransformRuntime::start_move(bool) {}
void EditTransformRuntime::start_copy(bool) {}
void EditTransformRuntime::start_rotate(bool) {}
void EditTransformRuntime::start_scale(bool) {}
void EditTransformRuntime::start_mirror(bool) {}

namespace {
void clear_transform_state(DrawingWidget* w)
{
    w->edit_move_stage.reset();
    w->edit_move_base_world.reset();
    w->edit_move_current_world.reset();
    w->_edit_move_snap_screen.reset();
    w->_edit_move_snap_world.reset();
    w->update();
}
} // namespace

void EditTransformRuntime::stop_move() { widget->edit_move_mode = false; clear_transform_state(widget); }
void EditTransformRuntime::stop_copy() { widget->edit_copy_mode = false; clear_transform_state(widget); }
void EditTransformRuntime::stop_rotate() { widget->edit_rotate_mode = false; clear_transform_state(widget); }
void EditTransformRuntime::stop_scale() { widget->edit_scale_mode = false; clear_transform_state(widget); }
void EditTransformRuntime::stop_mirror() { widget->edit_mirror_mode = false; clear_transform_state(widget); }
void EditTransformRuntime::run_move() {}
void EditTransformRuntime::run_copy() {}
void EditTransformRuntime::run_rotate() {}
void EditTransformRuntime::run_scale() {}
void EditTransformRuntime::run_mirror() {}
bool EditTransformRuntime::handle_mouse_press(QMouseEvent*) { return false; }
void EditTransformRuntime::show_status() {}
std::optional<QPointF> EditTransformRuntime::world_point_from_click(const QPointF& screen_pos)
{
    return widget->_screen_to_world_east_north(screen_pos);
}
void EditTransformRuntime::update_preview(const QPointF&) {}
void EditTransformRuntime::show_measure_status() {}
std::optional<QPointF> EditTransformRuntime::screen_to_world(const QPointF& screen_pos, const SceneState& state) const
{
    if (!state.valid || state.scale == 0.0)
        return std::nullopt;
    const double east = state.min_east + (screen_pos.x() - state.padding - state.offset_x) / state.scale;
    const double north = state.min_north + (state.height - screen_pos.y() - state.padding - state.offset_y) / state.scale;
    return QPointF(east, north);
}
void EditTransformRuntime::draw_preview_overlay(QPainter&, const SceneState&) {}

// ---- Offset ----------------------------------------------------------------------------
void EditOffsetRuntime::start_offset() {}
void EditOffsetRuntime::stop_offset()
{
    widget->edit_offset_mode = false;
    widget->edit_offset_stage.reset();
    widget->edit_offset_target_keys.clear();
    widget->edit_offset_signed_distance.reset();
    widget->edit_offset_reference_spec.reset();
    widget->edit_offset_reference_key.reset();
    widget->edit_offset_manual_active = false;
    widget->update();
}
bool EditOffsetRuntime::handle_mouse_press(QMouseEvent*) { return false; }
void EditOffsetRuntime::draw_preview_overlay(QPainter&, const SceneState&) {}

// ---- Split, connect, smooth ------------------------------------------------
void EditSplitRuntime::start_split() {}
void EditSplitRuntime::stop_split()
{
    widget->edit_split_mode = false;
    widget->edit_split_stage.reset();
    widget->edit_split_target_key.reset();
    widget->edit_split_first_point.reset();
    widget->update();
}
bool EditSplitRuntime::handle_mouse_press(QMouseEvent*) { return false; }

// Connect lives in edit/edit_connect_gui.cpp.

// Smooth polyline lives in edit/edit_smooth_gui.cpp.

// ---- Text ------------------------------------------------------------------------------
EditTextRuntime::EditTextRuntime(DrawingWidget* canvas) : widget(canvas)
{
    caret_timer = new QTimer(canvas);
    caret_timer->setSingleShot(false);
    caret_timer->setInterval(550);
    QObject::connect(caret_timer, &QTimer::timeout, canvas, [this] { blink(); });
}

void EditTextRuntime::start_text() {}

void EditTextRuntime::stop_text(bool)
{
    widget->edit_text_mode = false;
    widget->edit_text_stage.reset();
    widget->edit_text_key.reset();
    widget->edit_text_target.reset();
    widget->edit_text_element.reset();
    widget->edit_text_original.clear();
    widget->edit_text_buffer.clear();
    widget->edit_text_cursor_index = 0;
    widget->edit_text_selection.reset();
    widget->edit_text_cursor_visible = false;
    if (caret_timer)
        caret_timer->stop();
    widget->update();
}

bool EditTextRuntime::handle_mouse_press(QMouseEvent*) { return false; }

void EditTextRuntime::blink()
{
    if (!widget->edit_text_mode || !widget->edit_text_stage || *widget->edit_text_stage != QLatin1String("editing")) {
        caret_timer->stop();
        return;
    }
    widget->edit_text_cursor_visible = !widget->edit_text_cursor_visible;
    widget->update();
}
