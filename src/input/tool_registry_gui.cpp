/*
 * Binds each tool id to the object it runs on and to the function that starts it on the canvas,
 * through one constant table that three lookups scan from the top. ToolRegistry::tool_of calls a
 * row's object function, which goes through get<T>() and so makes the object on first use; the two
 * start lookups only hand back a function pointer and leave the call to the caller. Start
 * functions come in several shapes, and small templates turn them into the two pointer types the
 * table holds. The objects themselves sit in the registry's vector, at a slot number that each
 * tool class draws once per process.
 */
#include "input/tool_registry.h"

#include "app/starter_services.h"
#include "cogo/annotation_tools.h"
#include "cogo/cogo_tools.h"
#include "edit/boundary_edit_tool.h"
#include "edit/edit_tools.h"
#include "input/tools/arc_3points_tool.h"
#include "input/tools/circle_3points_tool.h"
#include "input/tools/circle_center_tool.h"
#include "input/tools/line_tool.h"
#include "input/tools/polygon_tool.h"
#include "input/tools/polyline_tool.h"
#include "input/tools/side_figure_tool.h"
#include "input/tools/text_tool.h"
#include "profile/profile_tool.h"
#include "selection/delete_tools.h"
#include "selection/select_tool.h"
#include "signs/line_sign_catalogs.h"
#include "signs/point_place.h"
#include "surface/surface_tools.h"
#include "transform/transform_tools.h"

#include <atomic>

// Takes ownership of both views but only borrows the workbench. No tool is made here: _tools stays
// empty until get<T>() asks for a class. view() and make() dereference the views without a test,
// so neither may be null once tools are used.
ToolRegistry::ToolRegistry(Workbench* workbench, std::unique_ptr<CanvasToolView> view,
                           std::unique_ptr<LineEditView> edit_view)
    : _workbench(workbench), _view(std::move(view)), _edit_view(std::move(edit_view))
{
}

// Members are destroyed in reverse order of declaration, so _tools goes first, while the views its
// tools were given by reference still exist. Keep _tools declared after _view and _edit_view. The
// destructor is defined here because deleting through unique_ptr needs complete types, and the
// header itself only forward-declares LineEditView.
ToolRegistry::~ToolRegistry() = default;

// Runs once per tool class, from the static inside slot<T>(), so a class has the same number in
// every registry. Numbers follow the order of first use: if one canvas first used classes A and B
// (0 and 1) and a second canvas uses only B, the second one's vector has two entries with a null
// at 0. That is why get<T>() both resizes and tests for null.
std::size_t ToolRegistry::next_slot()
{
    static std::atomic<std::size_t> next{0};
    // The post-increment returns the old value, so the first class gets 0, and being atomic it
    // never gives two classes the same number.
    return next++;
}

// The tools and the widget behind a mode canvas (canvas/canvas_tool_view_gui.cpp,
// canvas/mode_canvas_gui.cpp); the factory table keeps out of the mode canvas's header,
// which reaches the widget's.
ToolRegistry& canvas_tools(ModeCanvas& canvas);
DrawingWidget& canvas_widget(ModeCanvas& canvas);

namespace {

// How the object of a tool id is reached: made on first use, then kept.
using ToolObject = CanvasTool& (*)(const ToolRegistry&);

// Gives every tool class a function of the one ToolObject signature, so a table row can hold it as
// a plain pointer. The object depends on T alone, not on the tool id: the copy, move, rotate,
// scale and mirror rows all reach the same TransformTool with the same state.
template <class T>
CanvasTool& object(const ToolRegistry& r)
{
    return r.get<T>();
}

// The start of a tool whose object begins its own mode.
template <class T>
void start_object(ModeCanvas& c)
{
    // Nothing is reset or activated around this call, so T's own start() has to do all that
    // starting the mode takes.
    canvas_tools(c).get<T>().start();
}

// A row's start over the mode canvas; the starts of the tools that still hold the widget
// (the drawing and edit tools of src/input and src/selection) are handed it here.
template <auto F>
struct StartOn;
// The specialisation is chosen by the parameter type of F. A function of any other signature
// matches neither one and fails to compile, since the primary template has no definition. F is
// deduced from a bare name, so a start function named in the table must not be overloaded.
template <void (*F)(ModeCanvas&)>
struct StartOn<F> {
    static void run(ModeCanvas& c) { F(c); }
};
// For starts that take the widget, such as start_drawing_arc_3points_mode. The widget is looked up
// when the start runs, so the table entry keeps the ToolStartFn signature.
template <void (*F)(DrawingWidget&)>
struct StartOn<F> {
    static void run(ModeCanvas& c) { F(canvas_widget(c)); }
};
template <auto F>
constexpr ToolStartFn start_on = &StartOn<F>::run;

// An aggregate, so a row may stop early and the columns left out become null. The profile row
// gives only an id and an object: tool_of finds its tool, while both start lookups return null for
// it.
struct ToolRow {
    ToolId id;
    ToolObject object; // null: the tool's state lives elsewhere
    ToolStartFn start = nullptr; // the canvas start, for the tools the menu and Repeat start
    ToolSymbolStartFn start_symbol = nullptr; // the start with a symbol, for the signs
};

// The family is a template argument because ToolSymbolStartFn has no room for it: each family gets
// its own function, while all of these rows share one PointPlaceTool object.
template <PointFamily F>
void start_point_sign(ModeCanvas& c, const QString& symbol)
{
    start_point_place_mode(c, F, symbol);
}

// As start_point_sign, for the line signs. Their rows have no object, so tool_of returns null for
// these ids even while one of them is active.
template <LineFamily F>
void start_line_sign(ModeCanvas& c, const QString& symbol)
{
    start_line_sign_draw_mode(c, F, symbol);
}

// The factory table: every tool id that runs on a tool object of the canvas or that the
// menu and Repeat start. The eight point-sign families share the one point-place tool.
const ToolRow kToolRows[] = {
    {ToolId::drawing_line, object<LineTool>, start_on<start_drawing_line_mode>},
    {ToolId::drawing_circle_3points, object<Circle3PointsTool>, start_on<start_drawing_circle_3points_mode>},
    {ToolId::drawing_arc_3points, object<Arc3PointsTool>, start_on<start_drawing_arc_3points_mode>},
    {ToolId::drawing_polygon, object<PolygonTool>, start_on<start_drawing_polygon_mode>},
    {ToolId::drawing_polyline, object<PolylineTool>, start_on<start_drawing_polyline_mode>},
    {ToolId::drawing_circle_center, object<CircleCenterTool>, start_on<start_drawing_circle_center_mode>},
    {ToolId::drawing_rectangle, object<RectangleTool>, start_on<start_drawing_rectangle_mode>},
    {ToolId::drawing_stairs, object<StairsTool>, start_on<start_drawing_stairs_mode>},
    {ToolId::drawing_text, object<TextTool>, start_on<start_drawing_text_mode>},
    {ToolId::edit_trim, object<TrimTool>, start_on<run_edit_trim_command>},
    {ToolId::edit_extend, object<ExtendTool>, start_on<run_edit_extend_command>},
    {ToolId::cogo_4th, object<Cogo4thTool>, start_on<start_cogo_4th_mode>},
    {ToolId::cogo_perpendicular, object<CogoPerpendicularTool>, start_on<start_cogo_perpendicular_mode>},
    {ToolId::cogo_polar, object<CogoPolarTool>, start_on<start_cogo_polar_mode>},
    {ToolId::cogo_line, object<CogoLineTool>, start_on<start_cogo_line_mode>},
    {ToolId::cogo_linear_intersection, object<CogoLinearIntersectionTool>, start_on<start_cogo_linear_intersection_mode>},
    {ToolId::cogo_line_intersection, object<CogoLineIntersectionTool>, start_on<start_cogo_line_intersection_mode>},
    {ToolId::cogo_divide_equal, object<CogoDivideEqualTool>, start_on<cogo_divide_equal_start_mode>},
    {ToolId::cogo_perp_to_line, object<CogoPerpToLineTool>, start_on<cogo_perp_to_line_start_mode>},
    {ToolId::drawing_dimension_linear, object<DimensionLinearTool>, start_on<start_drawing_dimension_linear_mode>},
    {ToolId::drawing_dimension_angular, object<DimensionAngularTool>, start_on<start_drawing_dimension_angular_mode>},
    {ToolId::annotation_coord_cross, object<AnnotationCoordCrossTool>, start_on<start_annotation_coord_cross_mode>},
    {ToolId::annotation_coord_leader, object<AnnotationCoordLeaderTool>, start_on<start_annotation_coord_leader_mode>},
    {ToolId::annotation_stationing, object<AnnotationStationingTool>, start_on<start_annotation_stationing_mode>},
    {ToolId::annotation_floor_height, object<AnnotationFloorHeightTool>, start_on<start_annotation_floor_height_mode>},
    {ToolId::annotation_slope_height, object<AnnotationSlopeHeightTool>, start_on<start_annotation_slope_height_mode>},
    {ToolId::annotation_water_edge, object<AnnotationWaterEdgeTool>, start_on<start_annotation_water_edge_mode>},
    {ToolId::profile, object<ProfileTool>},
    {ToolId::contour_selection, object<BoundaryCaptureTool>, start_on<enter_contour_selection_mode>},
    {ToolId::tin_build_contour_pick, object<TinBuildScopePickTool>},
    {ToolId::delete_rect, object<DeleteRectTool>, start_on<start_delete_rect_mode>},
    {ToolId::delete_point, object<DeletePointTool>, start_on<start_delete_point_mode>},
    {ToolId::edit_height, object<EditHeightTool>, start_on<start_edit_height_mode>},
    {ToolId::delete_contour, object<DeleteBoundaryTool>, start_on<start_delete_contour_mode>},
    {ToolId::create_point, object<CreatePointTool>, start_on<start_create_point_mode>},
    {ToolId::edit_edge, object<EditEdgeTool>, start_on<start_edit_edge_mode>},
    {ToolId::smooth_contour_segment, object<SmoothContourSegmentTool>, start_on<start_smooth_contour_segment_mode>},
    {ToolId::struct_line, object<StructLineTool>, start_on<start_struct_line_mode>},
    {ToolId::struct_line_delete, object<DeleteStructLineTool>, start_on<start_delete_struct_line_mode>},
    {ToolId::delete_tin, nullptr, start_on<start_delete_tin_mode>},
    {ToolId::geodetic_place, object<PointPlaceTool>, nullptr, start_point_sign<PointFamily::geodetic>},
    {ToolId::geological_place, object<PointPlaceTool>, nullptr, start_point_sign<PointFamily::geological>},
    {ToolId::structure_place, object<PointPlaceTool>, nullptr, start_point_sign<PointFamily::structure>},
    {ToolId::networks_place, object<PointPlaceTool>, nullptr, start_point_sign<PointFamily::networks>},
    {ToolId::roads_place, object<PointPlaceTool>, nullptr, start_point_sign<PointFamily::roads>},
    {ToolId::hydro_place, object<PointPlaceTool>, nullptr, start_point_sign<PointFamily::hydro>},
    {ToolId::landmark_place, object<PointPlaceTool>, nullptr, start_point_sign<PointFamily::landmark>},
    {ToolId::trees_place, object<PointPlaceTool>, nullptr, start_point_sign<PointFamily::trees>},
    {ToolId::delete_draw_element, object<DeleteElementTool>, start_object<DeleteElementTool>},
    {ToolId::lawn_delete, nullptr, start_on<start_delete_lawn_mode>},
    {ToolId::edit_select, object<SelectTool>, start_on<start_edit_select_mode>},
    {ToolId::edit_delete, object<DeleteObjectTool>, start_object<DeleteObjectTool>},
    {ToolId::edit_copy, object<TransformTool>, start_on<run_edit_copy_command>},
    {ToolId::edit_move, object<TransformTool>, start_on<run_edit_move_command>},
    {ToolId::edit_rotate, object<TransformTool>, start_on<run_edit_rotate_command>},
    {ToolId::edit_scale, object<TransformTool>, start_on<run_edit_scale_command>},
    {ToolId::edit_mirror, object<TransformTool>, start_on<run_edit_mirror_command>},
    {ToolId::edit_offset, object<OffsetTool>, start_on<run_edit_offset_command>},
    {ToolId::edit_split, object<SplitTool>, start_on<run_edit_split_command>},
    {ToolId::edit_connect, object<ConnectTool>, start_on<run_edit_connect_command>},
    {ToolId::edit_smooth_polyline, object<SmoothPolylineTool>, start_on<run_edit_smooth_polyline_command>},
    {ToolId::edit_text, object<EditTextTool>, start_on<run_edit_text_command>},
    {ToolId::forest_contour, nullptr, start_on<start_forest_contour_mode>},
    {ToolId::sparse_forest_contour, nullptr, start_on<start_sparse_forest_contour_mode>},
    {ToolId::forest_regrowth_contour, nullptr, start_on<start_forest_regrowth_contour_mode>},
    {ToolId::windfall_contour, nullptr, start_on<start_windfall_contour_mode>},
    {ToolId::clearcut_contour, nullptr, start_on<start_clearcut_contour_mode>},
    {ToolId::grass_contour, nullptr, start_on<start_grass_contour_mode>},
    {ToolId::tall_grass_contour, nullptr, start_on<start_tall_grass_contour_mode>},
    {ToolId::reed_contour, nullptr, start_on<start_reed_contour_mode>},
    {ToolId::garden_contour, nullptr, start_on<start_garden_contour_mode>},
    {ToolId::bush_contour, nullptr, start_on<start_bush_contour_mode>},
    {ToolId::lawn_contour, nullptr, start_on<start_lawn_contour_mode>},
    {ToolId::forest_dxf_contour, nullptr, start_on<start_forest_dxf_contour_mode>},
    {ToolId::bush_dxf_contour, nullptr, start_on<start_bush_dxf_contour_mode>},
    {ToolId::herb_dxf_contour, nullptr, start_on<start_herb_dxf_contour_mode>},
    {ToolId::garden_dxf_contour, nullptr, start_on<start_garden_dxf_contour_mode>},
    {ToolId::aquatic_dxf_contour, nullptr, start_on<start_aquatic_dxf_contour_mode>},
    {ToolId::bog_contour, nullptr, start_on<start_bog_contour_mode>},
    {ToolId::stone_contour, nullptr, start_on<start_stone_contour_mode>},
    {ToolId::gravel_contour, nullptr, start_on<start_gravel_contour_mode>},
    {ToolId::boulder_contour, nullptr, start_on<start_boulder_contour_mode>},
    {ToolId::talus_contour, nullptr, start_on<start_talus_contour_mode>},
    {ToolId::surface_dxf_contour, nullptr, start_on<start_surface_dxf_contour_mode>},
    {ToolId::landslide_contour, nullptr, start_on<start_landslide_contour_mode>},
    {ToolId::cliff, nullptr, start_on<start_cliff_mode>},
    {ToolId::rock, nullptr, start_on<start_rock_mode>},
    {ToolId::slope, nullptr, start_on<start_slope_mode>},
    {ToolId::slope_fort, nullptr, start_on<start_slope_fortified_mode>},
    {ToolId::lines_networks_draw, nullptr, nullptr, start_line_sign<LineFamily::networks>},
    {ToolId::lines_fences_draw, nullptr, nullptr, start_line_sign<LineFamily::fences>},
    {ToolId::lines_vegetation_draw, nullptr, nullptr, start_line_sign<LineFamily::vegetation>},
    {ToolId::lines_walls_draw, nullptr, nullptr, start_line_sign<LineFamily::walls>},
    {ToolId::lines_railways_draw, nullptr, nullptr, start_line_sign<LineFamily::railways>},
};

} // namespace

// Const although it may create the tool, which works because _tools is mutable. The registry keeps
// ownership. The pointer stays valid for the registry's life, since growing the vector moves the
// unique_ptrs and not the objects they hold.
CanvasTool* ToolRegistry::tool_of(ToolId id) const
{
    // The first row with the id decides and later ones are not looked at, so an id should have one
    // row only.
    for (const ToolRow& row : kToolRows)
        if (row.id == id)
            return row.object ? &row.object(*this) : nullptr;
    // An id without a row gives the same null as a row without an object (ToolId::cliff, for
    // example), so callers cannot tell the two apart.
    return nullptr;
}

// Only looks up; no tool is made and no mode changes until the caller runs the result. For
// edit_trim it returns the wrapper around run_edit_trim_command.
ToolStartFn tool_start_of(ToolId id)
{
    for (const ToolRow& row : kToolRows)
        if (row.id == id)
            return row.start;
    // Rows with an empty start column, such as profile and geodetic_place, also give null, so the
    // result has to be tested before it is called.
    return nullptr;
}

// Rows with a symbol start leave the plain start null and the other way round, so at most one of
// the two start lookups succeeds for an id. A caller can try this one first and fall back on
// tool_start_of.
ToolSymbolStartFn tool_symbol_start_of(ToolId id)
{
    for (const ToolRow& row : kToolRows)
        if (row.id == id)
            return row.start_symbol;
    return nullptr;
}
