// The canvas modes of Trim to line and Extend to line around their tools
// (edit/boundary_edit_tool.h): the tool switch, the press head (middle pans, right
// stops) and the cursor; the stages, the picks and the edits are the tools'.
#include "canvas/drawing_widget.h"
#include "edit/edit_tools.h"
#include "edit/boundary_edit_tool.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "edit/edit_trim_gui.h"

#include <QMouseEvent>

namespace {

// Shared by Trim and Extend, which differ only in the flag and the tool passed in. The first
// callback sets up the state, the second shows the prompt.
void start(DrawingWidget& w, ToolId flag, BoundaryEditTool& tool)
{
    edit_runtime::begin_mode(
        w,
        [&] {
            w.tools().start(flag);
            tool.stop();
            // Set after stop(), so that the tool's own reset cannot take the new stage away.
            tool.stage = QStringLiteral("boundary");
        },
        [&] {
            // The widget may have no workbench, and then the mode starts without a prompt.
            if (w.workbench())
                tool.show_prompt();
        });
}

void stop(DrawingWidget& w, ToolId flag, BoundaryEditTool& tool)
{
    edit_runtime::end_mode(w, [&] {
        w.tools().stop(flag);
        tool.stop();
    });
}

// Returns true in every case, so a press counts as handled even when it picks nothing. A press
// taken by the shared head, which gets stop() as its way to end the mode, never reaches the pick.
bool press(DrawingWidget& w, ToolId flag, BoundaryEditTool& tool, QMouseEvent* event)
{
    if (edit_runtime::handle_press_head(w, event, [&] { stop(w, flag, tool); }))
        return true;
    tool.pick_at(QPointF(event->localPos()));
    return true;
}

} // namespace

// The flag and the tool type must belong together in each of these calls, since the shared helpers
// cannot check that they match.
void EditTrimRuntime::start_trim() { start(*widget, ToolId::edit_trim, widget->tools().get<TrimTool>()); }
void EditTrimRuntime::stop_trim() { stop(*widget, ToolId::edit_trim, widget->tools().get<TrimTool>()); }
void EditTrimRuntime::show_status()
{
    if (widget->workbench())
        widget->tools().get<TrimTool>().show_prompt();
}
bool EditTrimRuntime::handle_mouse_press(QMouseEvent* event)
{
    return press(*widget, ToolId::edit_trim, widget->tools().get<TrimTool>(), event);
}

void EditExtendRuntime::start_extend() { start(*widget, ToolId::edit_extend, widget->tools().get<ExtendTool>()); }
void EditExtendRuntime::stop_extend() { stop(*widget, ToolId::edit_extend, widget->tools().get<ExtendTool>()); }
void EditExtendRuntime::show_status()
{
    if (widget->workbench())
        widget->tools().get<ExtendTool>().show_prompt();
}
bool EditExtendRuntime::handle_mouse_press(QMouseEvent* event)
{
    return press(*widget, ToolId::edit_extend, widget->tools().get<ExtendTool>(), event);
}
