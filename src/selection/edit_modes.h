#pragma once
// The canvas ends of the Editing commands: Select mode's start (stops are declared with
// the other mode stops in input/mode_services.h) and thin forwarders into the edit tools.
// Delete is selection/delete_tools.h.
#include "canvas/canvas_types.h"

#include <QPoint>

#include <vector>

class DrawingWidget;

void start_edit_select_mode(DrawingWidget& w);

// Forwarders into the edit tools; each calls the tool operation of its name.
void run_edit_move_command(DrawingWidget& w);
void run_edit_copy_command(DrawingWidget& w);
void run_edit_rotate_command(DrawingWidget& w);
void run_edit_scale_command(DrawingWidget& w);
void run_edit_mirror_command(DrawingWidget& w);
void run_edit_offset_command(DrawingWidget& w);
void run_edit_trim_command(DrawingWidget& w);
void run_edit_extend_command(DrawingWidget& w);
void run_edit_split_command(DrawingWidget& w);
void run_edit_connect_command(DrawingWidget& w);
void run_edit_smooth_polyline_command(DrawingWidget& w);
void run_edit_text_command(DrawingWidget& w);
