#pragma once
// The terrain-profile tool of the canvas: "select_line" picks a line or polyline of the
// drawing, "select_start" takes the end vertex nearer to the press as PK0 and hands the
// line to the profile settings through the workbench, which ends the mode. It reaches the
// canvas through CanvasToolView; the right button's menu is the canvas's
// (input/profile_mode_gui.cpp). Positions are
// (east, north).
#include "input/canvas_tool.h"
#include "model/draw_element.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

struct Tr3;

class ProfileTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::optional<QString> profile_stage;
    DrawElementPtr profile_selected_element;
    std::vector<QPointF> profile_polyline_points;
    std::vector<bool> profile_original_flags;
    std::optional<QPointF> profile_start_click_world;
    QString profile_source_name;

    // The mode at "select_line" (every other tool stopped), or at "select_start" with a
    // copy of a loaded line.
    void start_select_line();
    void start_with_polyline(const std::vector<QPointF>& polyline_points, const std::vector<bool>& original_flags);
    // The mode's end: its stage and line dropped, the status line emptied.
    void stop() override;
    // The left button picks at the stage; other buttons are the canvas's.
    bool press(const QMouseEvent& event) override;
    // At "select_line", the line under the cursor becomes the previewed line; over
    // anything else the last one stays.
    void hover(const QPoint& pos);

private:
    void enter(const char* stage, std::vector<QPointF> line, std::vector<bool> flags, const Tr3& prompt);
    bool at_stage(const char* stage) const;
    void pick_line(const QPoint& pos);
    void pick_start(const QPoint& pos);
};
