#pragma once
// The polyline tool: any number of vertices, closed by a pick on the first one; one
// "polyline" element in the current line format.
#include "input/tools/pick_tool.h"

class PolylineTool : public DrawingTool {
public:
    using DrawingTool::DrawingTool;
    std::vector<DrawingPick>& drawing_polyline_points = picks;
    bool drawing_polyline_closed = false;

    void start() override;
    void stop() override;
    // A left press adds a vertex; one on the first vertex (from the third on) closes the
    // line with a copy of it. Other buttons are not taken.
    bool press(const QMouseEvent& event) override;
    // Drops the newest vertex (the line stays closed only while it still ends on its
    // first vertex) and reports it.
    void undo_pick();
    // Makes the polyline from two vertices on; else nothing.
    void finish();

private:
    QString closed_marker() const;
};
