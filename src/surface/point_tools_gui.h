#pragma once
// Canvas tools that edit survey points: delete in a rectangle, delete picked points,
// edit a height, create points by clicking. Each runs its point command through the
// window's executor, which the TIN upkeep follows.
#include "canvas/canvas_types.h"
#include "model/point.h"

#include <QString>

#include <vector>

class ModeCanvas;

void finish_delete_rect_selection(ModeCanvas& dw);
void show_edit_height_dialog(ModeCanvas& dw, const PointPtr& point);
void create_new_point_at_coordinates(ModeCanvas& dw, double north, double east);
// One more than the largest whole-number name (counting from 0): "1" for none.
QString generate_unique_point_name(const std::vector<PointPtr>& points);
// Points whose north and east lie in the closed ranges of the two corners.
std::vector<PointPtr> points_in_rectangle(const std::vector<PointPtr>& points, const NorthEast& a, const NorthEast& b);
