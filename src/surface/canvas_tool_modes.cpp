/*
 * Switches canvas tools on and off through the canvas's tool registry, with status, text and host
 * helpers that tolerate a canvas without a workbench.
 */
#include "surface/canvas_tool_modes.h"

#include "canvas/mode_canvas.h"
#include "input/tool_registry.h"
#include "surface/main_window_surface_host.h"

namespace canvas_tool {

void status(ModeCanvas& dw, const QString& text, int ms)
{
    if (dw.workbench())
        dw.workbench()->show_status(text, ms);
}

QString tr3(ModeCanvas& dw, const char* ru, const char* en, const char* zh)
{
    return dw.workbench() ? dw.workbench()->tr(ru, en, zh) : QString::fromUtf8(ru);
}

SurfaceHost* surface_host_of(ModeCanvas& dw) { return dw.workbench() ? dw.workbench()->surface_host() : nullptr; }

void enter(ModeCanvas& dw, ToolId flag, const std::optional<QString>& prompt)
{
    // Comes before start(), since ending all modes afterwards would take the new tool down too.
    dw._deactivate_all_modes();
    dw.tools().start(flag);
    dw._update_hardware_cursor_for_modes();
    if (prompt)
        status(dw, *prompt);
    dw.update();
}

void leave(ModeCanvas& dw, ToolId flag, const std::optional<QString>& message)
{
    dw.tools().stop(flag);
    dw._update_hardware_cursor_for_modes();
    // The default argument holds an empty string, not nullopt, so a plain leave() still calls
    // status().
    if (message)
        status(dw, *message);
    dw.update();
}

} // namespace canvas_tool
