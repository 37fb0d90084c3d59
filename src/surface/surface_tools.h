#pragma once
// The surface tools of the canvas, one object each: the picks of the boundary capture,
// the build-scope pick, the rectangle and point deletes, the height edit, the boundary
// delete, point creation, edge flip, contour-segment smoothing and the structural-line
// capture and delete. The canvas's tool switch says which one runs; presses,
// menus and stops are the surface folder's (boundary_tools_gui.cpp, point_tools_gui.cpp,
// edge_flip_tool_gui.cpp, contour_smoothing_tool_gui.cpp, structural_line_tools_gui.cpp).
#include "canvas/canvas_types.h"
#include "input/canvas_tool.h"
#include "model/point.h"

#include <QPoint>
#include <QPointF>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

struct ContourSnapHit;
struct EdgeFlipPreview;
struct SmoothSegmentPreview;

// Surface boundary capture: the picked survey points in order.
class BoundaryCaptureTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::vector<PointPtr> selected_contour_points;
};

// The build dialog's scope pick: the picked boundary numbers and who gets them.
class TinBuildScopePickTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::set<int> tin_build_contour_pick_selected;
    std::function<void(const std::vector<int>&)> _tin_build_contour_pick_done;
};

// Rectangle delete: the two corners on screen and in the plan, and the points inside.
class DeleteRectTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::optional<QPoint> delete_rect_start;
    std::optional<QPoint> delete_rect_end;
    std::vector<PointPtr> delete_rect_points;
    std::optional<NorthEast> delete_rect_world_start;
    std::optional<NorthEast> delete_rect_world_end;
};

class DeletePointTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::vector<PointPtr> selected_points_for_delete;
    int snap_distance_delete_point = 30;
};

class EditHeightTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    PointPtr point_for_edit_height;
};

class DeleteBoundaryTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::vector<std::vector<PointPtr>> selected_contours_for_delete; // the picked boundaries
};

// Point creation: the points made since the tool started.
class CreatePointTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::vector<PointPtr> create_points_session;
};

class EditEdgeTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::shared_ptr<EdgeFlipPreview> _edge_preview;
};

class SmoothContourSegmentTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    // Up to two contour hits, then one ground point (east, north).
    std::vector<std::variant<std::shared_ptr<ContourSnapHit>, QPointF>> _smooth_seg_picks;
    std::shared_ptr<SmoothSegmentPreview> _smooth_seg_preview;
};

class StructLineTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::vector<PointPtr> struct_line_points;
};

class DeleteStructLineTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    std::optional<int> struct_line_selected_index;
};
