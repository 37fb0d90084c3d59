// The canvas ends of the edit tools (Edit text, Offset, the transforms, Trim, Extend,
// Split, Connect, Smooth): each forwards to its tool in the canvas's registry.
#include "app/starter_services.h"

#include "edit/boundary_edit_tool.h"
#include "edit/edit_tools.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "transform/transform_tools.h"

#include <QMouseEvent>

// ---- Edit text ----------------------------------------------------------------------------

void run_edit_text_command(DrawingWidget& w) { canvas_tools(w).get<EditTextTool>().start_text(); }
// Passes back the tool's own answer, so a press the tool declines is reported as not consumed. The
// presses built by the macros at the end of this section differ: they report every press as
// consumed.
bool _handle_edit_text_mouse_press(DrawingWidget& w, QMouseEvent* e) { return canvas_tools(w).get<EditTextTool>().press(*e); }
void stop_edit_text_mode(DrawingWidget& w) { canvas_tools(w).get<EditTextTool>().stop(); }

// ---- Offset -------------------------------------------------------------------------------

namespace {
// Looks the tool up again on each call, so no reference to it is held here between events.
OffsetTool& offset(DrawingWidget& w) { return canvas_tools(w).get<OffsetTool>(); }
} // namespace

void run_edit_offset_command(DrawingWidget& w) { offset(w).start_offset(); }
bool _handle_edit_offset_mouse_press(DrawingWidget& w, QMouseEvent* e) { return offset(w).press(*e); }
void _handle_edit_offset_mouse_move(DrawingWidget& w, const QPoint& pos) { offset(w).handle_mouse_move(QPointF(pos)); }
// Reached from the key chain on Enter while the offset stage is "distance". True makes the chain
// accept the key; false lets the key run on through the later steps.
bool _confirm_offset(DrawingWidget& w) { return offset(w).confirm_offset(); }
void stop_edit_offset_mode(DrawingWidget& w) { offset(w).stop_offset(); }

// ---- The transform tool (Move, Copy, Rotate, Scale, Mirror) ----------------------------

namespace {
// One TransformTool object serves Move, Copy, Rotate, Scale and Mirror, so the five commands share
// its state. That is why the key chain reads the same edit_move_stage field for the mirror choice
// and for the scale factor.
TransformTool& transforms(DrawingWidget& w) { return canvas_tools(w).get<TransformTool>(); }
} // namespace

void run_edit_move_command(DrawingWidget& w) { transforms(w).run_move(); }
void run_edit_copy_command(DrawingWidget& w) { transforms(w).run_copy(); }
void run_edit_rotate_command(DrawingWidget& w) { transforms(w).run_rotate(); }
void run_edit_scale_command(DrawingWidget& w) { transforms(w).run_scale(); }
void run_edit_mirror_command(DrawingWidget& w) { transforms(w).run_mirror(); }
// Serves all five transforms: which of them is running is not passed on, so the tool has to know
// it from its own state.
bool _handle_edit_move_mouse_press(DrawingWidget& w, QMouseEvent* e) { return transforms(w).press(*e); }
void _update_edit_move_preview(DrawingWidget& w, const QPoint& pos) { transforms(w).update_preview(QPointF(pos)); }
bool _confirm_target_point(DrawingWidget& w) { return transforms(w).confirm_target_point(); }
void _show_edit_scale_status(DrawingWidget& w) { transforms(w).show_status(); }
// The key chain passes true for key 1 and false for key 0.
bool _confirm_mirror_choice(DrawingWidget& w, bool delete_source)
{
    return transforms(w).confirm_mirror_choice(delete_source);
}
// The five stops stay separate although they reach one object, because the mode table has a row,
// and so a stop, for each transform.
void stop_edit_copy_mode(DrawingWidget& w) { transforms(w).stop_copy(); }
void stop_edit_move_mode(DrawingWidget& w) { transforms(w).stop_move(); }
void stop_edit_rotate_mode(DrawingWidget& w) { transforms(w).stop_rotate(); }
void stop_edit_scale_mode(DrawingWidget& w) { transforms(w).stop_scale(); }
void stop_edit_mirror_mode(DrawingWidget& w) { transforms(w).stop_mirror(); }

// ---- The edit tools of the registry -----------------------------------------------------

// Each runs as a canvas mode: the start, the stop, and a press whose head (the middle
// button pans, the right one stops) is the mode's; the left press is the tool's.
#define TESKAR_EDIT_TOOL_INPUT(Tool, press_fn, stop_fn) \
    void stop_fn(DrawingWidget& w) { canvas_tools(w).get<Tool>().stop(); } \
    bool press_fn(DrawingWidget& w, QMouseEvent* e) \
    { \
        Tool& t = canvas_tools(w).get<Tool>(); \
        if (!tool_press_head(canvas_tools(w).view(), *e, [&t] { t.stop(); })) \
            t.press(*e); \
        return true; \
    }
// Adds the start to the stop and press pair. The generated press returns true both when the shared
// head took the event and when the tool did, so no press in these modes passes on to other
// handling.
#define TESKAR_EDIT_TOOL(Tool, run_fn, press_fn, stop_fn) \
    void run_fn(DrawingWidget& w) { canvas_tools(w).get<Tool>().start(); } \
    TESKAR_EDIT_TOOL_INPUT(Tool, press_fn, stop_fn)
// This line yields run_edit_trim_command, _handle_edit_trim_mouse_press and stop_edit_trim_mode.
// The names must match what other code calls: the Esc rows of the key chain and the mode table
// both refer to the stop by name.
TESKAR_EDIT_TOOL(TrimTool, run_edit_trim_command, _handle_edit_trim_mouse_press, stop_edit_trim_mode)
TESKAR_EDIT_TOOL(ExtendTool, run_edit_extend_command, _handle_edit_extend_mouse_press, stop_edit_extend_mode)
TESKAR_EDIT_TOOL(SplitTool, run_edit_split_command, _handle_edit_split_mouse_press, stop_edit_split_mode)
TESKAR_EDIT_TOOL(ConnectTool, run_edit_connect_command, _handle_edit_connect_mouse_press, stop_edit_connect_mode)
TESKAR_EDIT_TOOL(SmoothPolylineTool, run_edit_smooth_polyline_command, _handle_edit_smooth_polyline_mouse_press,
                 stop_edit_smooth_polyline_mode)
#undef TESKAR_EDIT_TOOL
#undef TESKAR_EDIT_TOOL_INPUT
