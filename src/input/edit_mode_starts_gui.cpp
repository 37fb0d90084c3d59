// Pick-to-delete on the canvas, the Delete command's canvas end, and the canvas modes of
// the edit tools (Edit text, Offset, the transforms, Trim, Extend, Split, Connect, Smooth).
#include "selection/edit_modes.h"

#include "canvas/drawing_widget.h"
#include "edit/boundary_edit_tool.h"
#include "edit/edit_tools.h"
#include "transform/transform_tools.h"
#include "input/mode_services.h"
#include "selection/scene_object_key.h"
#include "app/workbench.h"

#include <QStatusBar>

namespace {

void status(DrawingWidget& w, const QString& text, int ms = 0)
{
    if (w.workbench())
        w.workbench()->show_status(text, ms);
}

QString tr3(const DrawingWidget& w, const char* ru, const char* en, const char* zh)
{
    return w.workbench() ? w.workbench()->tr(ru, en, zh) : QString::fromUtf8(ru);
}

void stopped(DrawingWidget& w)
{
    w._update_hardware_cursor_for_modes();
    status(w, QString());
    w.update();
}

} // namespace

// ---- Delete -----------------------------------------------------------------------------

void start_edit_delete_mode(DrawingWidget& w)
{
    w._deactivate_all_modes();
    w.tools().start(ToolId::edit_delete);
    w.scene()._invalidate_selectable_scene_cache();
    w._update_hardware_cursor_for_modes();
    status(w, tr3(w, "Удалить: укажите объект ЛКМ. ПКМ — завершить команду.",
                  "Delete: pick an object with LMB. RMB finishes the command.", "刪除：左鍵選擇對象。右鍵結束命令。"));
    w.update();
}

void stop_edit_delete_mode(DrawingWidget& w)
{
    w.tools().stop(ToolId::edit_delete);
    stopped(w);
}

void run_edit_delete_command(DrawingWidget& w)
{
    if (!w.selection().selected_scene_object_keys.empty()) {
        const std::vector<SceneObjectKey> keys = w.selection().selected_scene_object_keys;
        _delete_scene_object_keys(w, keys);
        return;
    }
    start_edit_delete_mode(w);
}

bool _delete_scene_object_at(DrawingWidget& w, const QPoint& pos)
{
    const CanvasScene::SceneObjectRef hit = w.scene()._find_nearest_scene_object(QPointF(pos));
    if (!hit)
        return false;
    _delete_scene_object_keys(w, {hit->key});
    return true;
}

// ---- Edit text ----------------------------------------------------------------------------

void run_edit_text_command(DrawingWidget& w) { w.tools().get<EditTextTool>().start_text(); }
bool _handle_edit_text_mouse_press(DrawingWidget& w, QMouseEvent* e) { return w.tools().get<EditTextTool>().press(*e); }
void stop_edit_text_mode(DrawingWidget& w) { w.tools().get<EditTextTool>().stop(); }

// ---- Offset -------------------------------------------------------------------------------

namespace {
OffsetTool& offset(DrawingWidget& w) { return w.tools().get<OffsetTool>(); }
} // namespace

void run_edit_offset_command(DrawingWidget& w) { offset(w).start_offset(); }
bool _handle_edit_offset_mouse_press(DrawingWidget& w, QMouseEvent* e) { return offset(w).press(*e); }
void _handle_edit_offset_mouse_move(DrawingWidget& w, const QPoint& pos) { offset(w).handle_mouse_move(QPointF(pos)); }
bool _confirm_offset(DrawingWidget& w) { return offset(w).confirm_offset(); }
void stop_edit_offset_mode(DrawingWidget& w) { offset(w).stop_offset(); }

// ---- The transform tool (Move, Copy, Rotate, Scale, Mirror) ----------------------------

namespace {
TransformTool& transforms(DrawingWidget& w) { return w.tools().get<TransformTool>(); }
} // namespace

void run_edit_move_command(DrawingWidget& w) { transforms(w).run_move(); }
void run_edit_copy_command(DrawingWidget& w) { transforms(w).run_copy(); }
void run_edit_rotate_command(DrawingWidget& w) { transforms(w).run_rotate(); }
void run_edit_scale_command(DrawingWidget& w) { transforms(w).run_scale(); }
void run_edit_mirror_command(DrawingWidget& w) { transforms(w).run_mirror(); }
bool _handle_edit_move_mouse_press(DrawingWidget& w, QMouseEvent* e) { return transforms(w).press(*e); }
void _update_edit_move_preview(DrawingWidget& w, const QPoint& pos) { transforms(w).update_preview(QPointF(pos)); }
bool _confirm_target_point(DrawingWidget& w) { return transforms(w).confirm_target_point(); }
void _show_edit_scale_status(DrawingWidget& w) { transforms(w).show_status(); }
bool _confirm_mirror_choice(DrawingWidget& w, bool delete_source)
{
    return transforms(w).confirm_mirror_choice(delete_source);
}
void stop_edit_copy_mode(DrawingWidget& w) { transforms(w).stop_copy(); }
void stop_edit_move_mode(DrawingWidget& w) { transforms(w).stop_move(); }
void stop_edit_rotate_mode(DrawingWidget& w) { transforms(w).stop_rotate(); }
void stop_edit_scale_mode(DrawingWidget& w) { transforms(w).stop_scale(); }
void stop_edit_mirror_mode(DrawingWidget& w) { transforms(w).stop_mirror(); }

// ---- The edit tools of the registry -----------------------------------------------------

// Each runs as a canvas mode: the start, the stop, and a press whose head (the middle
// button pans, the right one stops) is the mode's; the left press is the tool's.
#define TESKAR_EDIT_TOOL_INPUT(Tool, press_fn, stop_fn) \
    void stop_fn(DrawingWidget& w) { w.tools().get<Tool>().stop(); } \
    bool press_fn(DrawingWidget& w, QMouseEvent* e) \
    { \
        Tool& t = w.tools().get<Tool>(); \
        if (!tool_press_head(w.tools().view(), *e, [&t] { t.stop(); })) \
            t.press(*e); \
        return true; \
    }
#define TESKAR_EDIT_TOOL(Tool, run_fn, press_fn, stop_fn) \
    void run_fn(DrawingWidget& w) { w.tools().get<Tool>().start(); } \
    TESKAR_EDIT_TOOL_INPUT(Tool, press_fn, stop_fn)
TESKAR_EDIT_TOOL(TrimTool, run_edit_trim_command, _handle_edit_trim_mouse_press, stop_edit_trim_mode)
TESKAR_EDIT_TOOL(ExtendTool, run_edit_extend_command, _handle_edit_extend_mouse_press, stop_edit_extend_mode)
TESKAR_EDIT_TOOL_INPUT(SplitTool, _handle_edit_split_mouse_press, stop_edit_split_mode)
TESKAR_EDIT_TOOL(ConnectTool, run_edit_connect_command, _handle_edit_connect_mouse_press, stop_edit_connect_mode)
TESKAR_EDIT_TOOL(SmoothPolylineTool, run_edit_smooth_polyline_command, _handle_edit_smooth_polyline_mouse_press,
                 stop_edit_smooth_polyline_mode)
#undef TESKAR_EDIT_TOOL
#undef TESKAR_EDIT_TOOL_INPUT

void run_edit_split_command(DrawingWidget& w)
{
    w.paint_pipeline(); // made with the element hooks the split preview asks
    w.tools().get<SplitTool>().start();
}
