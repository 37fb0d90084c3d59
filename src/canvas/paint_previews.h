#pragma once
// Previews of the drawing tools and of the picking annotation tools (coordinate cross,
// stationing, coordinate leader) and the profile line pick, drawn from the tool fields of
// the canvas as the tools left them. Screen pixels.
#include "canvas/canvas_types.h"
#include "model/draw_element.h"
#include "model/scene_state.h"
#include "model/surface_records.h"

#include <QPoint>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

struct ToolPreviewInput {
    bool has_survey_points = false;
    double k = 1.0;  // survey-scale denominator / 1000
    QPoint mouse_position;
    std::optional<QPointF> snap_screen, snap_world;  // held drawing snap

    bool line_mode = false;
    const std::vector<DrawingPick>* line_points = nullptr;
    bool polyline_mode = false;
    const std::vector<DrawingPick>* polyline_points = nullptr;
    bool polyline_closed = false;
    bool circle_center_mode = false;
    std::optional<DrawingPick> circle_center;
    std::optional<double> circle_radius;
    bool circle_3points_mode = false;
    const std::vector<DrawingPick>* circle_3points = nullptr;
    bool arc_3points_mode = false;
    const std::vector<DrawingPick>* arc_3points = nullptr;
    bool polygon_mode = false;
    const std::vector<DrawingPick>* polygon_points = nullptr;
    bool rectangle_mode = false;
    const std::vector<DrawingPick>* rectangle_points = nullptr;
    std::optional<double> rectangle_width;
    QString rectangle_state;
    bool stairs_mode = false;
    const std::vector<DrawingPick>* stairs_points = nullptr;
    std::optional<double> stairs_width;
    std::optional<double> stairs_step_width;
    QString stairs_state;

    bool coord_cross_mode = false;
    const std::optional<std::vector<GridNode>>* grid_nodes = nullptr;
    bool stationing_mode = false;
    std::optional<QString> stationing_stage;
    DrawElementPtr stationing_line;
    const std::vector<QPointF>* stationing_polyline_points = nullptr;
    PointPtr stationing_start_point;
    bool profile_mode = false;
    std::optional<QString> profile_stage;
    const std::vector<QPointF>* profile_polyline_points = nullptr;
    bool coord_leader_mode = false;
    std::optional<QPointF> coord_leader_point;          // (east, north) of the picked survey point
    std::optional<QPointF> coord_leader_text_position;  // (east, north)
};

double pick_east(const DrawingPick& p);
double pick_north(const DrawingPick& p);
// The grid node (east, north) nearest to a widget position within max_px (first on a tie).
std::optional<QPointF> nearest_grid_node(const SceneState& state, const std::vector<GridNode>& nodes,
                                         const QPointF& screen_pos, double max_px = 30.0);
// Steps 3 to 16 of the tool previews (the COGO painters come first, from their owner).
void draw_tool_previews(QPainter& painter, const SceneState& state, const ToolPreviewInput& in);
// The offset direction of a rectangle or stairs preview: the side of the picked edge where
// the cursor is; left of a -> b when the cursor lies on the edge's line.
std::optional<QPointF> rectangle_offset_direction(const QPointF& a_world, const QPointF& b_world,
                                                  const QPointF& a_screen, const QPointF& b_screen,
                                                  const QPointF& cursor_screen);
