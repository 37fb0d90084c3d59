#pragma once
// The circle by centre and radius: a picked centre, then a typed radius; one "circle"
// element in the current line format.
#include "input/tools/pick_tool.h"

#include <functional>
#include <optional>

class CircleCenterTool : public DrawingTool {
public:
    using DrawingTool::DrawingTool;
    std::optional<DrawingPick> drawing_circle_center_point;
    std::optional<double> drawing_circle_center_radius;
    // The radius box the canvas shows; nothing when cancelled. Without one no radius is
    // given.
    std::function<std::optional<double>()> ask_radius;

    void start() override;
    void stop() override;
    // A left press while no centre is held picks the centre and asks for the radius; a
    // cancelled or non-positive radius drops the centre. Other presses are not taken.
    bool press(const QMouseEvent& event) override;

private:
    void create();
};
