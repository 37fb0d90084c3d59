// The canvas's tool registry: one object per tool, made on first use and kept across
// activations, the factory table from a tool id to its object, and the active tool; on a
// plain workbench and on a canvas without a window.
#include "app/starter_services.h"
#include "canvas/drawing_widget.h"
#include "cogo/annotation_tools.h"
#include "cogo/cogo_tools.h"
#include "common/plain_bench.h"
#include "edit/boundary_edit_tool.h"
#include "edit/edit_tools.h"
#include "input/tools/line_tool.h"
#include "input/tools/side_figure_tool.h"
#include "input/tools/text_tool.h"
#include "profile/profile_tool.h"
#include "selection/delete_tools.h"
#include "selection/select_tool.h"
#include "signs/point_place.h"
#include "surface/surface_tools.h"
#include "transform/transform_tools.h"

#include <gtest/gtest.h>

TEST(ToolRegistry, ATableRowReachesTheObjectOfItsClassMadeOnceAndKept)
{
    PlainToolBench b;
    ToolRegistry& r = b.tools;
    const std::pair<ToolId, CanvasTool*> rows[] = {
        {ToolId::drawing_line, &r.get<LineTool>()},
        {ToolId::drawing_rectangle, &r.get<RectangleTool>()},
        {ToolId::drawing_stairs, &r.get<StairsTool>()},
        {ToolId::drawing_text, &r.get<TextTool>()},
        {ToolId::edit_trim, &r.get<TrimTool>()},
        {ToolId::edit_extend, &r.get<ExtendTool>()},
        {ToolId::cogo_polar, &r.get<CogoPolarTool>()},
        {ToolId::drawing_dimension_angular, &r.get<DimensionAngularTool>()},
        {ToolId::annotation_slope_height, &r.get<AnnotationSlopeHeightTool>()},
        {ToolId::profile, &r.get<ProfileTool>()},
        {ToolId::contour_selection, &r.get<BoundaryCaptureTool>()},
        {ToolId::delete_contour, &r.get<DeleteBoundaryTool>()},
        {ToolId::struct_line_delete, &r.get<DeleteStructLineTool>()},
        {ToolId::geodetic_place, &r.get<PointPlaceTool>()},
        {ToolId::trees_place, &r.get<PointPlaceTool>()},
        {ToolId::edit_select, &r.get<SelectTool>()},
        {ToolId::edit_move, &r.get<TransformTool>()},
        {ToolId::edit_mirror, &r.get<TransformTool>()},
        {ToolId::edit_text, &r.get<EditTextTool>()},
        {ToolId::edit_delete, &r.get<DeleteObjectTool>()},
        {ToolId::delete_draw_element, &r.get<DeleteElementTool>()},
    };
    for (const auto& [id, object] : rows) {
        EXPECT_EQ(r.tool_of(id), object) << tool_mode_name(id);
        EXPECT_EQ(object->workbench(), r.workbench()) << tool_mode_name(id);
    }
    // Each class is one object; two classes are two.
    EXPECT_EQ(&r.get<LineTool>(), rows[0].second);
    EXPECT_NE(static_cast<CanvasTool*>(&r.get<RectangleTool>()), static_cast<CanvasTool*>(&r.get<StairsTool>()));
    // Modes whose state lives elsewhere have no object here.
    for (ToolId id : {ToolId::none, ToolId::lawn_delete, ToolId::forest_contour, ToolId::cliff_delete})
        EXPECT_EQ(r.tool_of(id), nullptr) << tool_mode_name(id);
}

TEST(ToolRegistry, TheActiveToolFollowsTheStartsAndAToolKeepsItsChoices)
{
    DrawingWidget w;
    EXPECT_EQ(w.tools().active_tool(), nullptr);
    PointPlaceTool& place = w.tools().get<PointPlaceTool>();
    place.snap_distance = 7.5;
    start_drawing_line_mode(w);
    EXPECT_EQ(w.tools().active_tool(), &w.tools().get<LineTool>());
    w._deactivate_all_modes();
    EXPECT_EQ(w.tools().active_tool(), nullptr);
    w.tools().start(ToolId::hydro_place);
    EXPECT_EQ(w.tools().active_tool(), &place);
    w._deactivate_all_modes();
    // The same object after the stop, with what was chosen on it.
    EXPECT_EQ(&w.tools().get<PointPlaceTool>(), &place);
    EXPECT_EQ(w.tools().get<PointPlaceTool>().snap_distance, 7.5);
}
