#pragma once
// The line tool: two picks, one "line" element.
#include "input/tools/pick_tool.h"

class LineTool : public PickTool {
public:
    LineTool(Workbench* workbench, CanvasToolView& view)
        : PickTool(workbench, view, 2, draw_text::line_prompt, draw_text::line_progress)
    {
    }
    std::vector<DrawingPick>& drawing_line_points = picks;

protected:
    void complete() override;
};
