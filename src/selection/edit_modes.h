#pragma once
// The canvas ends of the Editing commands: Select mode and pick-to-delete with their
// starts (stops are declared with the other mode stops in input/mode_services.h), the
// deletion of keys as one command, and thin forwarders into the edit runtimes.
#include "canvas/canvas_types.h"

#include <QPoint>

#include <vector>

class DrawingWidget;

void start_edit_select_mode(DrawingWidget& w);
void start_edit_delete_mode(DrawingWidget& w);
// Editing > Delete on the canvas: a non-empty selection is deleted at once, an empty one
// starts pick-to-delete.
void run_edit_delete_command(DrawingWidget& w);
// Deletes the objects of the keys as one command. True when the command removed
// something; then the selection is emptied and the count shown. A failed command keeps
// the selection.
bool _delete_scene_object_keys(DrawingWidget& w, const std::vector<SceneObjectKey>& keys);

// Forwarders into the edit runtimes; each calls the runtime operation of its name.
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
