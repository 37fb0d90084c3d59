#pragma once
// The terrain-profile tool of the canvas: its stage, the picked or drawn line with the
// original vertex flags, and the name the sheet is made for. The canvas keeps the mode
// flag; presses and menus are profile/profile_mode_gui.cpp's. Positions are
// (east, north).
#include "input/canvas_tool.h"
#include "model/draw_element.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

class ProfileTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::optional<QString> profile_stage;
    DrawElementPtr profile_selected_element;
    std::vector<QPointF> profile_polyline_points;
    std::vector<bool> profile_original_flags;
    std::optional<QPointF> profile_start_click_world;
    QString profile_source_name;
};
