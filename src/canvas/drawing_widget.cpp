#include "canvas/drawing_widget.h"
#include "areas/area_tool_states.h"
#include "canvas/view_centre_keeper_gui.h"

#include "app/main_window.h"
#include "surface/main_window_surface_host.h"

#include <QTimer>

DrawingWidget::DrawingWidget(MainWindow* parent)
    : QWidget(parent), parent_window(parent),
      _project_document(parent ? parent->_project_document : std::make_shared<Project>()),
      _tool_view(make_canvas_tool_view(*this)),
      _line_tool(std::make_unique<LineTool>(parent ? &surface_host(*parent) : nullptr, *_tool_view)),
      _circle_3points_tool(std::make_unique<Circle3PointsTool>(_line_tool->workbench(), *_tool_view)),
      _arc_3points_tool(std::make_unique<Arc3PointsTool>(_line_tool->workbench(), *_tool_view)),
      _polygon_tool(std::make_unique<PolygonTool>(_line_tool->workbench(), *_tool_view)),
      _polyline_tool(std::make_unique<PolylineTool>(_line_tool->workbench(), *_tool_view)),
      _circle_center_tool(std::make_unique<CircleCenterTool>(_line_tool->workbench(), *_tool_view)),
      _rectangle_tool(std::make_unique<RectangleTool>(_line_tool->workbench(), *_tool_view)),
      _stairs_tool(std::make_unique<StairsTool>(_line_tool->workbench(), *_tool_view)),
      _text_tool(std::make_unique<TextTool>(_line_tool->workbench(), *_tool_view)),
      _line_edit_view(make_line_edit_view(*this)),
      _trim_tool(std::make_unique<TrimTool>(_line_tool->workbench(), *_tool_view, *_line_edit_view)),
      _extend_tool(std::make_unique<ExtendTool>(_line_tool->workbench(), *_tool_view, *_line_edit_view)),
      _cogo_4th_tool(std::make_unique<Cogo4thTool>(_line_tool->workbench(), *_tool_view)),
      _cogo_perpendicular_tool(std::make_unique<CogoPerpendicularTool>(_line_tool->workbench(), *_tool_view)),
      _cogo_polar_tool(std::make_unique<CogoPolarTool>(_line_tool->workbench(), *_tool_view)),
      _cogo_line_tool(std::make_unique<CogoLineTool>(_line_tool->workbench(), *_tool_view)),
      _cogo_linear_intersection_tool(std::make_unique<CogoLinearIntersectionTool>(_line_tool->workbench(), *_tool_view)),
      _cogo_line_intersection_tool(std::make_unique<CogoLineIntersectionTool>(_line_tool->workbench(), *_tool_view)),
      _cogo_divide_equal_tool(std::make_unique<CogoDivideEqualTool>(_line_tool->workbench(), *_tool_view)),
      _cogo_perp_to_line_tool(std::make_unique<CogoPerpToLineTool>(_line_tool->workbench(), *_tool_view)),
      _dimension_linear_tool(std::make_unique<DimensionLinearTool>(_line_tool->workbench(), *_tool_view)),
      _dimension_angular_tool(std::make_unique<DimensionAngularTool>(_line_tool->workbench(), *_tool_view)),
      _coord_cross_tool(std::make_unique<AnnotationCoordCrossTool>(_line_tool->workbench(), *_tool_view)),
      _coord_leader_tool(std::make_unique<AnnotationCoordLeaderTool>(_line_tool->workbench(), *_tool_view)),
      _stationing_tool(std::make_unique<AnnotationStationingTool>(_line_tool->workbench(), *_tool_view)),
      _floor_height_tool(std::make_unique<AnnotationFloorHeightTool>(_line_tool->workbench(), *_tool_view)),
      _slope_height_tool(std::make_unique<AnnotationSlopeHeightTool>(_line_tool->workbench(), *_tool_view)),
      _water_edge_tool(std::make_unique<AnnotationWaterEdgeTool>(_line_tool->workbench(), *_tool_view)),
      _profile_tool(std::make_unique<ProfileTool>(_line_tool->workbench(), *_tool_view)),
      _boundary_capture_tool(std::make_unique<BoundaryCaptureTool>(_line_tool->workbench(), *_tool_view)),
      _tin_scope_pick_tool(std::make_unique<TinBuildScopePickTool>(_line_tool->workbench(), *_tool_view)),
      _delete_rect_tool(std::make_unique<DeleteRectTool>(_line_tool->workbench(), *_tool_view)),
      _delete_point_tool(std::make_unique<DeletePointTool>(_line_tool->workbench(), *_tool_view)),
      _edit_height_tool(std::make_unique<EditHeightTool>(_line_tool->workbench(), *_tool_view)),
      _delete_boundary_tool(std::make_unique<DeleteBoundaryTool>(_line_tool->workbench(), *_tool_view)),
      _create_point_tool(std::make_unique<CreatePointTool>(_line_tool->workbench(), *_tool_view)),
      _edit_edge_tool(std::make_unique<EditEdgeTool>(_line_tool->workbench(), *_tool_view)),
      _smooth_segment_tool(std::make_unique<SmoothContourSegmentTool>(_line_tool->workbench(), *_tool_view)),
      _struct_line_tool(std::make_unique<StructLineTool>(_line_tool->workbench(), *_tool_view)),
      _delete_struct_line_tool(std::make_unique<DeleteStructLineTool>(_line_tool->workbench(), *_tool_view)),
      _point_place_tool(std::make_unique<PointPlaceTool>(_line_tool->workbench(), *_tool_view))
{
    _area_tool_states = std::make_unique<AreaToolStates>();
    setMinimumSize(800, 600);
    setFocusPolicy(Qt::ClickFocus);
    setStyleSheet(QStringLiteral("background-color: white;"));
    setAttribute(Qt::WA_StaticContents, false);
    setMouseTracking(true);

    cross_cursor_size = parent ? parent->cross_cursor_size : 24;

    _interaction_end_timer = new QTimer(this);
    _interaction_end_timer->setSingleShot(true);
    _interaction_end_timer->setInterval(200);
    connect(_interaction_end_timer, &QTimer::timeout, this, &DrawingWidget::_end_interaction);

    _cursor_cross = _build_hardware_cursor(false);
    _cursor_cross_arrow = _build_hardware_cursor(true);

    edit_transform_runtime = std::make_unique<EditTransformRuntime>(this);
    edit_trim_runtime = std::make_unique<EditTrimRuntime>(this);
    edit_offset_runtime = std::make_unique<EditOffsetRuntime>(this);
    edit_extend_runtime = std::make_unique<EditExtendRuntime>(this);
    edit_split_runtime = std::make_unique<EditSplitRuntime>(this);
    edit_connect_runtime = std::make_unique<EditConnectRuntime>(this);
    edit_smooth_polyline_runtime = std::make_unique<EditSmoothPolylineRuntime>(this);
    edit_text_runtime = std::make_unique<EditTextRuntime>(this);

    install_view_centre_keeper(*this);

    _drawing_text_blink_timer = new QTimer(this);
    _drawing_text_blink_timer->setSingleShot(false);
    _drawing_text_blink_timer->setInterval(550);

    _repaint_timer = new QTimer(this);
    _repaint_timer->setSingleShot(true);
    _repaint_timer->setInterval(16);
    connect(_repaint_timer, &QTimer::timeout, this, [this] { update(); });

    _refresh_debounce_timer = new QTimer(this);
    _refresh_debounce_timer->setSingleShot(true);
    _refresh_debounce_timer->setInterval(150);
    connect(_refresh_debounce_timer, &QTimer::timeout, this, &DrawingWidget::_on_refresh_debounce_timeout);
    _refresh_pending = false;

    _fast_path_override = false;
    _fast_path_timer = new QTimer(this);
    _fast_path_timer->setSingleShot(true);
    connect(_fast_path_timer, &QTimer::timeout, this, &DrawingWidget::_clear_fast_path_override);
}

DrawingWidget::~DrawingWidget() = default;
