#pragma once
// The canvas view: view state, the paint pipeline and its caches, and input handed to
// the active tool. It paints the project document reached through project(); each canvas
// tool is an object of its own (input/canvas_tool.h) made by the tool registry, and sees
// the canvas only as CanvasToolView. The selection is the canvas's Selection
// (selection/selection.h), the scene objects its CanvasScene (selection/canvas_scene.h).
// New tools are classes of their own, not new members here.
#include "canvas/canvas_types.h"
#include "canvas/edge_pick_worker.h"
#include "canvas/paint_pipeline.h"
#include "input/tool_registry.h"
#include "input/zoom_window.h"
#include "model/draw_element.h"
#include "model/model_list.h"
#include "model/point.h"
#include "model/scene_state.h"
#include "model/surface_records.h"
#include "project/project.h"
#include "selection/canvas_scene.h"
#include "selection/selection.h"

#include <QCursor>
#include <QHash>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

class DrawingWidget;
class MainWindow;
class QPainter;
class Workbench;
// The canvas as its tools see it (canvas/canvas_tool_view_gui.cpp) and as the line edits
// see it: the trim pick, the picked object's boundary, the mapping (edit/line_edit_view_gui.cpp).
std::unique_ptr<CanvasToolView> make_canvas_tool_view(DrawingWidget& canvas);
std::unique_ptr<LineEditView> make_line_edit_view(DrawingWidget& canvas);
class QTimer;
// Records of other subsystems held by the canvas; defined by their owners.
class AreaToolStates;
struct CanvasInputState;
struct BoundarySpec;
struct TextEditTarget;

class DrawingWidget : public QWidget {
    Q_OBJECT
public:
    explicit DrawingWidget(MainWindow* parent_window = nullptr);
    // A canvas over a workbench without a window (a test's plain one).
    explicit DrawingWidget(Workbench& workbench, QWidget* parent = nullptr);
    ~DrawingWidget() override;
    void _set_up();  // the constructors' common part

    MainWindow* parent_window = nullptr;
    // What the canvas paints and maps for: the window's workbench or a plain one; nullptr
    // for a canvas of nothing, which paints and maps no project.
    Workbench* _workbench = nullptr;
    Workbench* workbench() const { return _workbench; }
    // The project painted: the workbench's, or an empty one of its own; the surface
    // boundaries and the keyed scene state (label offsets, overrides, hidden keys, draw
    // order) are its members.
    std::shared_ptr<Project> _project_document;
    Project& project() { return *_project_document; }
    const Project& project() const { return *_project_document; }
    // The canvas tools (input/canvas_tool.h), each holding its own picks and stage, made on
    // first use; which one is active (the zoom window below is an overlay above it).
    ToolRegistry _tool_registry;
    ToolRegistry& tools() { return _tool_registry; }
    const ToolRegistry& tools() const { return _tool_registry; }

    // --- Canvas view and rendering: view state, mapping, zoom, caches, timers, refresh
    //     (canvas/drawing_widget.cpp, canvas/drawing_widget_view.cpp) ---
    // View state: the mapping scales the fitted extent by zoom_factor and pans it by the
    // offsets (offset_y upward).
    double zoom_factor = 1.0;
    double offset_x = 0.0;
    double offset_y = 0.0;
    int _scene_padding = 50;
    // Extent of the survey points and the (generation, length) of `points` it belongs to.
    mutable std::optional<PointsBounds> _points_bounds_cache;
    mutable std::optional<ListHandle> _points_bounds_handle;
    // The zoom window laid over the active tool (input/zoom_window.h).
    ZoomWindowOverlay zoom_window;
    // Simplified rendering while the view moves, ended 200 ms after the last step.
    bool _interacting = false;
    QTimer* _interaction_end_timer = nullptr;
    // Coalesced repaint (16 ms slices), started only when not already running.
    QTimer* _repaint_timer = nullptr;
    // Repaint debounce of refresh_view: 150 ms after the latest call.
    QTimer* _refresh_debounce_timer = nullptr;
    bool _refresh_pending = false;
    // Fast-path burst: a second repaint after max(50, ms) ms.
    bool _fast_path_override = false;
    QTimer* _fast_path_timer = nullptr;
    // Theme of the frame being painted.
    bool _cached_dark_theme = false;

    // The world-to-screen record of the current frame: the one mapping of painting, hit
    // tests and conversions.
    SceneState _build_scene_state() const;
    // (min north, max north, min east, max east) of the survey points, recomputed only
    // when the point list is replaced or changes length; nothing without points.
    std::optional<PointsBounds> _get_points_bounds() const;
    // Widget position to plan (north, east); nothing without survey points.
    std::optional<NorthEast> screen_to_world_coordinates(const QPointF& screen_pos) const;
    // Plan (north, east) to a widget point, cut toward zero; nothing without survey points.
    std::optional<QPoint> world_to_screen_coordinates(const NorthEast& world) const;
    std::optional<QPoint> world_to_screen_coordinates(const std::optional<NorthEast>& world) const;
    // (east, north) of screen_to_world_coordinates.
    std::optional<QPointF> _screen_to_world_east_north(const QPointF& screen_pos) const;
    void update_cursor_coordinates(const QPointF& mouse_pos);
    void fit_to_content();
    void zoom_in_view();
    void zoom_out_view();
    void start_zoom_window();
    void cancel_zoom_window();
    void complete_zoom_window();
    void zoom_to_screen_rect(const QRect& rect);
    // Drops every render cache; the repaint comes at once, or 150 ms after the latest
    // call of a burst.
    void refresh_view(bool immediate = false);
    void _on_refresh_debounce_timeout();
    // One repaint per slice for a burst of requests.
    void _request_coalesced_repaint(int interval_ms = 16);

    // --- Paint pipeline and layers (canvas/drawing_widget_paint.cpp) ---
    // The render caches (points, TIN edges, structural lines, grid, contour paths, the
    // edge index and the layer images; their getters in canvas/canvas_caches.h) and the
    // paint hooks of the later subsystems, created on first use.
    std::shared_ptr<PaintPipeline> _paint;
    PaintPipeline& paint_pipeline();
    PaintHooks& paint_hooks() { return paint_pipeline().hooks; }
    // The View switch of that attribute name (a QAction child of the main window with that
    // object name, or the answer of _layer_switch); false when there is none.
    std::function<std::optional<bool>(const QString& action_name)> _layer_switch;
    bool _is_layer_visible(const QString& action_name) const;
    // k = max(1, survey-scale denominator) / 1000.
    double _survey_scale_factor() const;
    void paintEvent(QPaintEvent* event) override;
    // One paint pass onto any painter (the canvas, or a QImage in tests and captures).
    void _paint_event_draw(QPainter& painter);
    PaintPassReport _last_paint_report;
    void _invalidate_layer_caches(bool invalidate_viewport_caches = true);
    void _begin_interaction();
    void _end_interaction();
    void _update_cursor_area(const QPoint& old_pos, const QPoint& new_pos);
    void _enter_fast_path(int ms = 200);
    void _clear_fast_path_override();
    // An area record left out of a grip-drag background (its painter skips it).
    bool _skip_symbol_area_main_draw(const QString& kind, int area_index);

    // --- Drawing elements, marks, overlays, previews, edge pick
    //     (canvas/drawing_widget_elements.cpp) ---
    // The owners of modes and styles fill these entries, and the frame's pending height
    // marks (canvas/paint_element_hooks.h); the layers themselves are free functions put
    // into the paint hooks by install_element_paint_hooks.
    std::shared_ptr<struct ElementHooks> _element_hooks;
    ElementHooks& element_hooks();
    // One edge pick on its own thread from copies of the TIN; the callbacks run on the
    // interface thread. False when a pick is already running (the click is dropped); the
    // search runs synchronously when the thread cannot be started.
    bool _start_edge_pick(const QPoint& click, std::function<void(const EdgePickResult&)> on_result,
                          std::function<void(const QString&)> on_failure);
    EdgePickRun _edge_pick;  // the pick in flight

    // Subsystem 6: the selection, handed to the tools, and the scene objects (selection/).
    int point_size = 2;
    std::unique_ptr<Selection> _selection;
    Selection& selection() const { return *_selection; }
    std::unique_ptr<CanvasScene> _scene;
    CanvasScene& scene() { return *_scene; }
    const CanvasScene& scene() const { return *_scene; }

    // Subsystem 7: the edit kernel's canvas hooks (edit/drawing_widget_edit_trim.cpp).
    void _install_edit_trim_hooks();

    // Subsystems 11 and 12, area and relief symbols: their picks, stages and symbol ids by
    // kind (areas/area_tool_states.h).
    std::unique_ptr<AreaToolStates> _area_tool_states;
    AreaToolStates& area_tool_states() { return *_area_tool_states; }
    const AreaToolStates& area_tool_states() const { return *_area_tool_states; }

    // --- Canvas input: the events, forwarded to the press, move and key chains
    //     (input/input_chains.h); modes, pan and zoom, cursor, snap, context menu ---
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

    // Modes (input/mode_reset_table_gui.cpp; the tables in input/mode_tables.h).
    // Stops every active mode through its own stop operation.
    void _deactivate_all_modes();
    // Crosshair with the arrow while a mode is active, plain otherwise; nothing while the
    // middle button pans.
    void _update_hardware_cursor_for_modes();

    // Middle-button pan and wheel zoom about the cursor; never recorded for undo.
    void _start_pan(const QPoint& pos);
    void _pan_by(double dx, double dy);
    void _pan_step(const QPoint& pos);
    bool _is_panning(const QMouseEvent* event) const;
    void zoom_at_point(int direction, const QPointF& pos);

    // Survey-point snap: nothing without a main window or survey points; a null point
    // when none lies within the radius (snap_distance unless overridden).
    struct NearestPoint {
        PointPtr point;
        double distance = 0.0;
    };
    std::optional<NearestPoint> find_nearest_point(const QPointF& screen_pos,
                                                   std::optional<double> snap_override = std::nullopt,
                                                   const Point* exclude_point = nullptr);
    // For code that moves survey points in place outside a command or an input event.
    void invalidate_snap_index();

    // Typing through an input method, into the text edit or the text tool.
    void inputMethodEvent(class QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // The generic right-button menu (input/canvas_context_menu_gui.cpp): repeat the last
    // command, undo the newest one.
    void show_context_menu(const QPoint& position);
    void _fill_context_menu(class QMenu* menu);

    // Pointer, pan, cursors, snaps and the last press's route (input/canvas_input_state.h),
    // made by the constructor.
    std::shared_ptr<CanvasInputState> _input_state;
    CanvasInputState& _input() { return *_input_state; }
    const CanvasInputState& _input() const { return *_input_state; }
};
