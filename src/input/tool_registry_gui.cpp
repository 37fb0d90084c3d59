#include "input/tool_registry.h"

#include "edit/boundary_edit_tool.h"
#include "cogo/annotation_tools.h"
#include "cogo/cogo_tools.h"
#include "input/tools/arc_3points_tool.h"
#include "input/tools/circle_3points_tool.h"
#include "input/tools/circle_center_tool.h"
#include "input/tools/line_tool.h"
#include "input/tools/polygon_tool.h"
#include "input/tools/polyline_tool.h"
#include "input/tools/side_figure_tool.h"
#include "input/tools/text_tool.h"
#include "profile/profile_tool.h"
#include "signs/point_place.h"
#include "surface/surface_tools.h"

#include <atomic>

ToolRegistry::ToolRegistry(Workbench* workbench, std::unique_ptr<CanvasToolView> view,
                           std::unique_ptr<LineEditView> edit_view)
    : _workbench(workbench), _view(std::move(view)), _edit_view(std::move(edit_view))
{
}

ToolRegistry::~ToolRegistry() = default;

std::size_t ToolRegistry::next_slot()
{
    static std::atomic<std::size_t> next{0};
    return next++;
}

namespace {

// How the object of a tool id is reached: made on first use, then kept.
using ToolObject = CanvasTool& (*)(const ToolRegistry&);

template <class T>
CanvasTool& object(const ToolRegistry& r)
{
    return r.get<T>();
}

struct ToolRow {
    ToolId id;
    ToolObject object;
};

// The factory table: every tool id that runs on a tool object of the canvas. The eight
// point-sign families share the one point-place tool.
const ToolRow kToolRows[] = {
    {ToolId::drawing_line, object<LineTool>},
    {ToolId::drawing_circle_3points, object<Circle3PointsTool>},
    {ToolId::drawing_arc_3points, object<Arc3PointsTool>},
    {ToolId::drawing_polygon, object<PolygonTool>},
    {ToolId::drawing_polyline, object<PolylineTool>},
    {ToolId::drawing_circle_center, object<CircleCenterTool>},
    {ToolId::drawing_rectangle, object<RectangleTool>},
    {ToolId::drawing_stairs, object<StairsTool>},
    {ToolId::drawing_text, object<TextTool>},
    {ToolId::edit_trim, object<TrimTool>},
    {ToolId::edit_extend, object<ExtendTool>},
    {ToolId::cogo_4th, object<Cogo4thTool>},
    {ToolId::cogo_perpendicular, object<CogoPerpendicularTool>},
    {ToolId::cogo_polar, object<CogoPolarTool>},
    {ToolId::cogo_line, object<CogoLineTool>},
    {ToolId::cogo_linear_intersection, object<CogoLinearIntersectionTool>},
    {ToolId::cogo_line_intersection, object<CogoLineIntersectionTool>},
    {ToolId::cogo_divide_equal, object<CogoDivideEqualTool>},
    {ToolId::cogo_perp_to_line, object<CogoPerpToLineTool>},
    {ToolId::drawing_dimension_linear, object<DimensionLinearTool>},
    {ToolId::drawing_dimension_angular, object<DimensionAngularTool>},
    {ToolId::annotation_coord_cross, object<AnnotationCoordCrossTool>},
    {ToolId::annotation_coord_leader, object<AnnotationCoordLeaderTool>},
    {ToolId::annotation_stationing, object<AnnotationStationingTool>},
    {ToolId::annotation_floor_height, object<AnnotationFloorHeightTool>},
    {ToolId::annotation_slope_height, object<AnnotationSlopeHeightTool>},
    {ToolId::annotation_water_edge, object<AnnotationWaterEdgeTool>},
    {ToolId::profile, object<ProfileTool>},
    {ToolId::contour_selection, object<BoundaryCaptureTool>},
    {ToolId::tin_build_contour_pick, object<TinBuildScopePickTool>},
    {ToolId::delete_rect, object<DeleteRectTool>},
    {ToolId::delete_point, object<DeletePointTool>},
    {ToolId::edit_height, object<EditHeightTool>},
    {ToolId::delete_contour, object<DeleteBoundaryTool>},
    {ToolId::create_point, object<CreatePointTool>},
    {ToolId::edit_edge, object<EditEdgeTool>},
    {ToolId::smooth_contour_segment, object<SmoothContourSegmentTool>},
    {ToolId::struct_line, object<StructLineTool>},
    {ToolId::struct_line_delete, object<DeleteStructLineTool>},
    {ToolId::geodetic_place, object<PointPlaceTool>},
    {ToolId::geological_place, object<PointPlaceTool>},
    {ToolId::structure_place, object<PointPlaceTool>},
    {ToolId::networks_place, object<PointPlaceTool>},
    {ToolId::roads_place, object<PointPlaceTool>},
    {ToolId::hydro_place, object<PointPlaceTool>},
    {ToolId::landmark_place, object<PointPlaceTool>},
    {ToolId::trees_place, object<PointPlaceTool>},
};

} // namespace

CanvasTool* ToolRegistry::tool_of(ToolId id) const
{
    for (const ToolRow& row : kToolRows)
        if (row.id == id)
            return &row.object(*this);
    return nullptr;
}
