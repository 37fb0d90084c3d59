// Edit runtimes until the edit subsystems provide theirs: nothing starts and nothing is
// drawn; presses and stops follow the shared protocol (middle pans, right stops, every
// press consumed; a stop clears the mode's fields, the cursor follows and the status
// empties). The transform runtime lives in transform/.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "canvas/edit_runtimes.h"
#include "edit/edit_runtime_protocol_gui.h"

#include <QTimer>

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
    widget->selected_scene_object_keys.clear();
    widget->_update_hardware_cursor_for_modes();
    if (widget->parent_window)
        widget->parent_window->hide_edit_transform_status();
    widget->update();
}
bool EditOffsetRuntime::handle_mouse_press(QMouseEvent* event)
{
    edit_runtime::handle_press_head(*widget, event, [this] { stop_offset(); });
    return true;
}
void EditOffsetRuntime::draw_preview_overlay(QPainter&, const SceneState&) {}

// ---- Split, connect, smooth ------------------------------------------------
// Split lives in edit/edit_split_gui.cpp.

// Connect lives in edit/edit_connect_gui.cpp.

// Smooth polyline lives in edit/edit_smooth_gui.cpp.

// ---- Text: edit/edit_text_runtime_gui.cpp ----
