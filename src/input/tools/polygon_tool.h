#pragma once
// The polygon tool: vertices until a pick on the first one, Enter or Finish; one closed
// "polyline" element without the line format.
#include "input/tools/pick_tool.h"

class PolygonTool : public DrawingTool {
public:
    using DrawingTool::DrawingTool;
    std::vector<DrawingPick>& drawing_polygon_points = picks;

    void start() override;
    // A left press adds a vertex; one on the first vertex (from the third on) closes the
    // polygon. Other buttons are not taken.
    bool press(const QMouseEvent& event) override;
    // Makes the polygon from three vertices on; else nothing.
    void finish();
};
