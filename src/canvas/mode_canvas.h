#pragma once
// The canvas as the mode handlers of the other subsystems reach it (the COGO, dimension,
// annotation, surface, area, relief, sign, profile and delete modes, and the commands that
// refresh the canvas after them): their tool's state through the registry, the mapping and
// the snap, the canvas's records (selection, scene, pointer state, element hooks, area
// states), the repaints and cache drops, and the widget itself for cursors,
// menus and focus. Everything else of the canvas stays out of their reach. The canvas makes
// one (canvas/mode_canvas_gui.cpp); mode_canvas() hands it out.
#include "canvas/canvas_types.h"
#include "model/point.h"
#include "model/scene_state.h"

#include <QPoint>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AreaToolStates;
class CanvasScene;
class DrawingWidget;
class MainWindow;
class Project;
class QMouseEvent;
class QWidget;
class Selection;
class ToolRegistry;
class Workbench;
struct CanvasInputState;
struct EdgePickResult;
struct EdgePickRun;
struct ElementHooks;

class ModeCanvas {
public:
    virtual ~ModeCanvas() = default;

    // The widget: cursor, focus, mouse grab, menu parent, size.
    virtual QWidget& widget() = 0;

    virtual Workbench* workbench() const = 0;
    // The window the canvas sits in, or null (a canvas over a plain workbench).
    virtual MainWindow* parent_window() const = 0;
    virtual Project& project() = 0;
    virtual ToolRegistry& tools() = 0;
    virtual Selection& selection() = 0;
    virtual CanvasScene& scene() = 0;
    virtual CanvasInputState& _input() = 0;
    virtual ElementHooks& element_hooks() = 0;
    virtual AreaToolStates& area_tool_states() = 0;

    // --- The mapping and the view ---
    virtual SceneState _build_scene_state() const = 0;
    virtual std::optional<NorthEast> screen_to_world_coordinates(const QPointF& screen_pos) const = 0;
    virtual std::optional<QPointF> _screen_to_world_east_north(const QPointF& screen_pos) const = 0;
    virtual std::optional<QPoint> world_to_screen_coordinates(const NorthEast& world) const = 0;
    virtual std::optional<PointsBounds> _get_points_bounds() const = 0;
    // The view state the relief pick fits its own mapping with.
    struct ViewState {
        int width = 0;
        int height = 0;
        int padding = 0;
        double zoom_factor = 1.0;
        double offset_x = 0.0;
        double offset_y = 0.0;
    };
    virtual ViewState view_state() const = 0;
    virtual int point_size() const = 0;
    virtual bool _cached_dark_theme() const = 0;
    virtual bool _is_layer_visible(const QString& action_name) const = 0;
    virtual double _survey_scale_factor() const = 0;
    // An area record left out of a grip-drag background.
    virtual bool _skip_symbol_area_main_draw(const QString& kind, int area_index) = 0;

    // --- Modes, cursor, pan ---
    virtual void _deactivate_all_modes() = 0;
    virtual void _update_hardware_cursor_for_modes() = 0;
    virtual void _start_pan(const QPoint& pos) = 0;
    virtual bool _is_panning(const QMouseEvent* event) const = 0;
    virtual void _pan_step(const QPoint& pos) = 0;
    // The pointer's coordinates on the status bar, and the repaint of the crosshair's
    // old and new areas.
    virtual void update_cursor_coordinates(const QPointF& mouse_pos) = 0;
    virtual void _update_cursor_area(const QPoint& old_pos, const QPoint& new_pos) = 0;

    // --- The survey-point snap ---
    struct NearestPoint {
        PointPtr point;
        double distance = 0.0;
    };
    virtual std::optional<NearestPoint> find_nearest_point(const QPointF& screen_pos,
                                                           std::optional<double> snap_override = std::nullopt,
                                                           const Point* exclude_point = nullptr) = 0;

    // --- Repaints and caches ---
    virtual void update() = 0;
    virtual void refresh_view(bool immediate = false) = 0;
    virtual void _request_coalesced_repaint() = 0;
    virtual void _invalidate_layer_caches(bool invalidate_viewport_caches = true) = 0;
    virtual void invalidate_contour_paths_cache() = 0;
    virtual void _enter_fast_path(int ms) = 0;

    // --- The TIN edge pick on its own thread (canvas/edge_pick_worker.h) ---
    virtual bool edge_pick_busy() const = 0;
    virtual bool _start_edge_pick(const QPoint& click, std::function<void(const EdgePickResult&)> on_result,
                                  std::function<void(const QString&)> on_failure) = 0;
};

// The canvas's own.
ModeCanvas& mode_canvas(DrawingWidget& canvas);
// For the readers that hold the canvas as const: its tools and caches are its own state.
ModeCanvas& mode_canvas(const DrawingWidget& canvas);
// The canvas of the workbench's window, or null without one.
ModeCanvas* mode_canvas(Workbench& workbench);
std::unique_ptr<ModeCanvas> make_mode_canvas(DrawingWidget& canvas);
