#pragma once
// What the canvas tools of the surface menu share: the status line, texts in the
// interface language, and turning a tool's mode on and off.
#include "input/tool_switch.h"

#include <QString>

#include <optional>

class ModeCanvas;
class SurfaceHost;

namespace canvas_tool {

void status(ModeCanvas& dw, const QString& text, int ms = 0);
QString tr3(ModeCanvas& dw, const char* ru, const char* en, const char* zh);
// The canvas's workbench as the surface commands take it (the window's and the test
// benches' are surface hosts); nullptr without one.
SurfaceHost* surface_host_of(ModeCanvas& dw);

// Ends every other mode and turns `flag` on; a prompt goes to the status line.
void enter(ModeCanvas& dw, ToolId flag, const std::optional<QString>& prompt);
// Turns `flag` off; the status line then shows `message` (nullopt keeps what it has).
void leave(ModeCanvas& dw, ToolId flag, const std::optional<QString>& message = QString());

} // namespace canvas_tool
