#pragma once
// Canvas tools of the surface boundaries: the manual capture, the delete mode and the
// boundary pick of the build-scope dialog. Free functions over the canvas; the press
// dispatcher reaches them through input/mode_services.h.
#include "surface/surface_boundaries.h"

#include <QString>

#include <QPoint>

#include <functional>
#include <vector>

class ModeCanvas;
class Workbench;
class QMouseEvent;
class Workbench;

// The boundary whose ring passes nearest to a canvas position within 22.5 px; -1 for none.
int find_nearest_contour_index(ModeCanvas& dw, const QPoint& screen_pos);

// Surface > Create boundary manually (a row of the menu tool table) needs survey points;
// the warning says when there are none.
bool points_for_manual_boundary(Workbench& host);
void enter_contour_selection_mode(ModeCanvas& dw);
void close_contour(ModeCanvas& dw);
void remove_last_point(ModeCanvas& dw);
void start_delete_contour_mode(ModeCanvas& dw);
// Runs the delete command with the picks and ends the mode.
void delete_selected_contours(ModeCanvas& dw);

// Boundary pick of the scope dialog.
using PickDoneFn = std::function<void(const std::vector<int>&)>;
void start_tin_build_contour_pick(Workbench& bench, const std::vector<int>& initial, PickDoneFn on_done,
                                  std::function<void()> on_abandoned = {});
void enter_tin_build_contour_pick_mode(ModeCanvas& dw, const std::vector<int>& initial, PickDoneFn on_done,
                                       std::function<void()> on_abandoned = {});
std::vector<int> find_contour_indices_at_screen(ModeCanvas& dw, const QPoint& screen_pos);
void show_tin_build_contour_pick_context_menu(ModeCanvas& dw, const QPoint& pos);
// Makes the newest saved selection current again; false without one.
bool undo_tin_build_contour_pick(ModeCanvas& dw);
bool can_undo_tin_build_contour_pick(ModeCanvas& dw);

// Test seam: when set, context menus of these tools are handed to it instead of being
// executed (it may trigger one of their actions).
extern std::function<void(class QMenu*)> boundary_tools_menu_hook;
// Runs a menu made with new: through the hook when set, else it pops up at `pos`
// without a modal loop of its own (so no canvas event waits on it) and deletes itself
// on close.
void popup_boundary_tools_menu(class QMenu& menu, const QPoint& pos, ModeCanvas& dw);
