/*
 * Configures the pick tool for three picks and leaves building the circle to complete().
 */
#pragma once
// The circle through three picks.
#include "input/tools/pick_tool.h"

class Circle3PointsTool : public PickTool {
public:
    Circle3PointsTool(Workbench* workbench, CanvasToolView& view)
        : PickTool(workbench, view, 3, draw_text::circle_3points_prompt, draw_text::three_progress)
    {
    }
    // Another name for picks, not a copy.
    std::vector<DrawingPick>& drawing_circle_3points_points = picks;

protected:
    void complete() override;
};
