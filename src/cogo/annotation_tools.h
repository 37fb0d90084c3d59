#pragma once
// The annotation tools of the canvas, one object each: the picked node, points and
// texts of the coordinate cross and leader, the stationing, the floor and slope height
// marks and the water-edge mark. The canvas's tool switch says which one runs;
// presses, menus and previews are the cogo folder's (annotation_modes_gui.cpp,
// annotation_marks_gui.cpp). Positions are (east, north).
#include "input/canvas_tool.h"
#include "model/draw_element.h"
#include "model/point.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

class AnnotationCoordCrossTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::optional<QPointF> selected_grid_node;
};

class AnnotationCoordLeaderTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::optional<QPointF> annotation_coord_leader_point;
    std::optional<QPointF> annotation_coord_leader_text_position;
};

class AnnotationStationingTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::optional<QString> annotation_stationing_stage;
    DrawElementPtr annotation_stationing_line;
    PointPtr annotation_stationing_start_point;
    std::vector<QPointF> annotation_stationing_polyline_points;
};

// A mark turned by the cursor: the insertion point, then the text, then the turn
// (degrees clockwise on screen).
class TurnedMarkTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::optional<QPointF> position;
    std::optional<QString> content;
    double rotation = 0.0;
};

class AnnotationFloorHeightTool : public TurnedMarkTool {
public:
    using TurnedMarkTool::TurnedMarkTool;
    std::optional<QPointF>& annotation_floor_height_position = position;
    std::optional<QString>& annotation_floor_height_content = content;
    double& annotation_floor_height_rotation = rotation;
};

class AnnotationSlopeHeightTool : public TurnedMarkTool {
public:
    using TurnedMarkTool::TurnedMarkTool;
    std::optional<QPointF>& annotation_slope_height_position = position;
    std::optional<QString>& annotation_slope_height_content = content;
    double& annotation_slope_height_rotation = rotation;
};

class AnnotationWaterEdgeTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::optional<QPointF> annotation_water_edge_position;
    std::optional<QString> annotation_water_edge_top_text;
    std::optional<QString> annotation_water_edge_bottom_text;
};
