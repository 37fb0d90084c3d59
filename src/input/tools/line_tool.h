#pragma once
// The line tool: two picks, one "line" element. The canvas binding
// (input/tools/line_tool_gui.cpp) starts and stops it through the mode table and hands
// it the left presses while the line mode is on.
#include "canvas/canvas_types.h"
#include "input/canvas_tool.h"

#include <functional>
#include <vector>

class LineTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;

    // The picks so far: survey points or (east, north).
    std::vector<DrawingPick> drawing_line_points;
    // The canvas's stop of the tool (mode flag off, picks cleared, status cleared), run
    // when the second pick made its command; without one the tool only clears its picks.
    std::function<void()> on_finished;

    void start() override;
    void stop() override;
    // A left press picks; the second pick makes the line. Other buttons are not taken.
    bool press(const QMouseEvent& event) override;

private:
    void create_line();
};
