#pragma once
// The arc through three picks: it starts at the first, passes the second and ends at the
// third.
#include "input/tools/pick_tool.h"

class Arc3PointsTool : public PickTool {
public:
    Arc3PointsTool(Workbench* workbench, CanvasToolView& view)
        : PickTool(workbench, view, 3, draw_text::arc_3points_prompt, draw_text::three_progress)
    {
    }
    std::vector<DrawingPick>& drawing_arc_3points_points = picks;

protected:
    void complete() override;
};
