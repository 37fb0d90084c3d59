#pragma once
// Canvas tools of the structural lines: the draw mode (picks, its menu, Finish) and the
// delete mode (pick a line, right button deletes). The press dispatcher reaches the
// presses, stops and the menu through input/mode_services.h.
#include <QPoint>

#include <optional>

class ModeCanvas;
class Workbench;

// Surface > Delete structural line needs a line to delete; the status says when there
// is none. (Both entries are rows of the menu tool table, app/menu_tool_table.h.)
bool structural_lines_to_delete(Workbench& host);

void start_struct_line_mode(ModeCanvas& dw);
void start_delete_struct_line_mode(ModeCanvas& dw);
// Builds and records the line from the picks; the draw mode ends in every case.
void finish_struct_line_build(ModeCanvas& dw);
// Position in structural_lines of the line whose base passes nearest the position,
// within 10 px (the earlier line on a tie); none without lines or a valid view.
std::optional<int> pick_struct_line_at(ModeCanvas& dw, const QPoint& screen_pos);
