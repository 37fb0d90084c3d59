#pragma once
// The COGO and dimension tools of the canvas, one object each: their picks, stage and
// typed values. The canvas's tool switch says which one runs; presses, menus
// and previews are the cogo folder's (cogo_point_modes_gui.cpp, cogo_line_tools_gui.cpp,
// dimension_modes_gui.cpp). Picks and positions are survey points or (east, north).
#include "canvas/canvas_types.h"
#include "input/canvas_tool.h"
#include "model/point.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct AngularDimensionLine;
struct CogoEdgeGridCache;
struct CogoPerpToLinePreview;
struct SceneObject;

// A point construction from picked points: the picks, then the stage ("selecting_points",
// then "selecting_side" or "confirming"; the fourth point has no stage).
class CogoPointTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::vector<DrawingPick> points;
    QString state = QStringLiteral("selecting_points");
};

class Cogo4thTool : public CogoPointTool {
public:
    using CogoPointTool::CogoPointTool;
    std::vector<DrawingPick>& selected_cogo_points = points;
};

class CogoPerpendicularTool : public CogoPointTool {
public:
    using CogoPointTool::CogoPointTool;
    std::vector<DrawingPick>& cogo_perpendicular_points = points;
    QString& cogo_perpendicular_state = state;
    std::optional<double> cogo_perpendicular_distance;
};

class CogoPolarTool : public CogoPointTool {
public:
    using CogoPointTool::CogoPointTool;
    std::vector<DrawingPick>& cogo_polar_points = points;
    QString& cogo_polar_state = state;
    std::optional<double> cogo_polar_angle;
    std::optional<double> cogo_polar_distance;
};

class CogoLineTool : public CogoPointTool {
public:
    using CogoPointTool::CogoPointTool;
    std::vector<DrawingPick>& cogo_line_points = points;
    QString& cogo_line_state = state;
    std::optional<double> cogo_line_distance;
};

class CogoLinearIntersectionTool : public CogoPointTool {
public:
    using CogoPointTool::CogoPointTool;
    std::vector<DrawingPick>& cogo_linear_intersection_points = points;
    QString& cogo_linear_intersection_state = state;
    std::optional<double> cogo_linear_intersection_distance1;
    std::optional<double> cogo_linear_intersection_distance2;
};

class CogoLineIntersectionTool : public CogoPointTool {
public:
    using CogoPointTool::CogoPointTool;
    std::vector<DrawingPick>& cogo_line_intersection_points = points;
    QString& cogo_line_intersection_state = state;
};

// Divide into equal parts: the picked object, then the count.
class CogoDivideEqualTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::optional<QString> cogo_divide_equal_stage;
    std::shared_ptr<SceneObject> cogo_divide_equal_selected_obj;
};

// Perpendicular to a line: the base point, then the aimed edge with its preview; the
// edge grid is kept while the scene does not change.
class CogoPerpToLineTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::optional<QString> cogo_perp_to_line_stage;
    PointPtr cogo_perp_to_line_base_point;
    std::shared_ptr<CogoPerpToLinePreview> cogo_perp_to_line_preview;
    std::shared_ptr<CogoEdgeGridCache> _cogo_edge_grid;
};

// Linear dimension: "idle", then the first point, then the rubber band.
class DimensionLinearTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    QString drawing_dimension_linear_phase = QStringLiteral("idle");
    std::optional<QPointF> drawing_dimension_linear_p1;
    std::optional<QPointF> drawing_dimension_linear_preview;
};

// Angular dimension: two picked lines, the hovered one and the arc preview.
class DimensionAngularTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    QString drawing_dimension_angular_phase = QStringLiteral("idle");
    std::shared_ptr<AngularDimensionLine> drawing_dimension_angular_line1;
    std::shared_ptr<AngularDimensionLine> drawing_dimension_angular_line2;
    std::optional<QPointF> drawing_dimension_angular_preview;
    std::shared_ptr<AngularDimensionLine> drawing_dimension_angular_hover;
};
