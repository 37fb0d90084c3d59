#pragma once
// One canvas interaction as an object: its picks and stage are its members, and the
// canvas forwards input to it while it is the active tool. A tool reaches the project,
// the executor, the texts and the status bar through the workbench, and the canvas only
// through CanvasToolView, so that it runs without a window (tests feed it synthesized
// events through a plain workbench and a plain view).
#include "app/menu_texts.h"
#include "app/workbench.h"
#include "input/tool_switch.h"
#include "selection/scene_object_key.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct DrawElement;
class DrawElementHost;
class GripSnapGrid;
class QColor;
class QPainter;
class Selection;
struct SceneState;
struct SelectableSceneObjectMap;
struct SelectableSceneObjects;
struct Point;
struct ControlHandle;
struct SceneObject;
class QKeyEvent;
class QMouseEvent;

// What a tool asks of the canvas.
class CanvasToolView {
public:
    virtual ~CanvasToolView() = default;
    // Where a click lands, as (east, north): the snap, else the free point under the
    // cursor; nothing without survey points.
    virtual std::optional<QPointF> pick_world(const QPoint& screen_pos) = 0;
    // The free point under the cursor as (east, north), without the snap; nothing without
    // survey points.
    virtual std::optional<QPointF> free_world(const QPoint& screen_pos) { return pick_world(screen_pos); }
    // Asks for a repaint of the previews.
    virtual void repaint() {}
    // The drawing elements as the element commands see them.
    virtual std::shared_ptr<DrawElementHost> draw_host() = 0;
    // Plan (east, north) to widget pixels; nothing without a mapping.
    virtual std::optional<QPointF> world_to_screen(const QPointF& east_north) { return std::nullopt; }
    // The pointer's last position on the canvas.
    virtual QPoint pointer() const { return {}; }
    // The surface height at (east, north): the TIN's, 0.0 off the TIN.
    virtual double surface_height(const QPointF& east_north) { return 0.0; }

    // Whether the tool of that id is the active one.
    virtual bool active_tool_is(ToolId id) const { return false; }
    // The canvas's selection; null for a view without one.
    virtual Selection* selection() { return nullptr; }
    // After a change of the selection: its index brought up to it, and a repaint.
    virtual void selection_changed() { repaint(); }
    // The nearest pickable object under the cursor (draw order first, then distance);
    // null for none.
    virtual std::shared_ptr<const SceneObject> hit_test(const QPointF& screen_pos);
    // The grip of a selected object nearest the cursor within 12 px, found among the
    // objects of the selected keys in the current frame; nothing without a valid frame.
    virtual std::optional<ControlHandle> grip_at(const QPointF& screen_pos);
    // The keys of the visible objects whose screen box lies wholly inside the rectangle,
    // in layer order.
    virtual std::vector<SceneObjectKey> keys_inside(const QRect& screen_rect);
    // Lays the zoom window in its select form, and leaves a zoom window in progress.
    virtual void start_window_pick() {}
    virtual void cancel_zoom_window() {}
    // Lifts the zoom window when it is laid in either form.
    virtual void end_window_pick() {}
    // The visible drawing element nearest the cursor within its reach (30 px, more for
    // texts and marks); null for none and without survey points.
    virtual std::shared_ptr<DrawElement> draw_element_at(const QPoint& screen_pos) { return nullptr; }

    // The grip drag's canvas. The free point under a fractional screen position.
    virtual std::optional<QPointF> free_world_at(const QPointF& screen_pos) { return free_world(screen_pos.toPoint()); }
    // The survey point nearest the cursor within the radius (the snap radius unless
    // given), other than exclude; nothing for none.
    struct NearestSurveyPoint {
        std::shared_ptr<Point> point;
        double distance = 0.0;
    };
    virtual std::optional<NearestSurveyPoint> nearest_survey_point(const QPointF& screen_pos,
                                                                   std::optional<double> radius = std::nullopt,
                                                                   const Point* exclude = nullptr)
    {
        return std::nullopt;
    }
    virtual double snap_radius() const { return 15.0; }
    // The grips of the visible objects a drag may land on, but the grabbed object's.
    virtual std::shared_ptr<const GripSnapGrid> drag_snap_grips(const std::optional<SceneObjectKey>& grabbed);
    // A still picture of the plan without the grabbed object under the drag, and the
    // simplified frames while it runs; end drops both (and the interaction when asked).
    virtual void capture_drag_background(const std::optional<SceneObjectKey>& excluded) {}
    virtual void begin_drag_frames() {}
    virtual void end_drag_frames(bool end_interaction) {}
    virtual void begin_interaction() {}
    virtual void coalesced_repaint() { repaint(); }
    // The caches a changed record leaves stale (the contour paths when asked).
    virtual void invalidate_contour_paths() {}
    virtual void drop_drag_caches(bool contour_paths) {}
    // The stroke factor of the cliff hachures the relief tools use.
    virtual double cliff_stroke_factor() const { return 0.75; }

    // The edit tools' canvas. Every tool stopped; every other tool stopped and the tool of
    // that id made the active one; the tool of that id switched off (its own fields are
    // the tool's).
    virtual void stop_all_tools() {}
    virtual void activate_tool(ToolId id) {}
    virtual void deactivate_tool(ToolId id) {}
    // The pointer's shape brought up to the active tool.
    virtual void update_cursor() {}
    // A middle-button pan from that position.
    virtual void start_pan(const QPoint& screen_pos) {}
    // After every apply and undo step of an edit: the layer and viewport caches, the
    // selectable objects, the scene order and the contour paths dropped, and a repaint.
    virtual void refresh_after_edit() { repaint(); }
    // After a restyle (element data or style overrides): the layer and viewport caches and
    // the selectable objects dropped, and a repaint.
    virtual void refresh_after_restyle() { repaint(); }
    // k = max(1, survey-scale denominator) / 1000, as the relief strokes take it.
    virtual double survey_scale_factor() const { return 1.0; }
    // Edit text's canvas: after a text changed in place, the layer images and the scene
    // order dropped; composed input (an input method) taken while a text is edited.
    virtual void invalidate_layer_images() {}
    virtual void invalidate_scene_order() {}
    virtual void set_input_method_enabled(bool enabled) {}

    // The transform tools' canvas. The world-to-screen record of the current frame (invalid
    // without a mapping).
    virtual SceneState scene_state() const;
    // The scene object of a key in that frame, and the frame's selectable objects; null for
    // none. The list is dropped after a change of the selection or the model.
    virtual std::shared_ptr<const SceneObject> object_of(const SceneObjectKey& key, const SceneState& state);
    virtual std::shared_ptr<const SelectableSceneObjects> selectable_objects(const SceneState& state);
    virtual std::shared_ptr<const SelectableSceneObjectMap> selectable_map(const SceneState& state);
    // A map that finds each of the keys as selectable_map() does, for a few keys (the
    // canvas makes it without the whole list); a key it lacks is asked of object_of().
    virtual std::shared_ptr<const SelectableSceneObjectMap> selectable_map_of(const SceneState& state,
                                                                              const std::vector<SceneObjectKey>& keys)
    {
        return selectable_map(state);
    }
    virtual void invalidate_selectable_objects() {}
    // After survey points moved outside a press: the point snap's index dropped.
    virtual void invalidate_point_snap() {}
    // The theme of the frame being painted.
    virtual bool dark_theme() const { return false; }
    // Preview objects in screen pixels, drawn as the scene draws its objects (those of
    // hidden keys too when asked).
    virtual void draw_scene_objects(QPainter& painter, const SceneState& state,
                                    const std::vector<std::shared_ptr<const SceneObject>>& objects,
                                    bool include_hidden)
    {
    }
    // The selected signs where the active transform would put them: the line signs in
    // `color` from base to target ("move", "rotate" by angle_deg, "scale" by k; none for
    // "mirror"), then the point signs.
    virtual void draw_sign_transform_previews(QPainter& painter, const SceneState& state, QPointF base,
                                              QPointF target, const QString& mode, double angle_deg, double k,
                                              const QColor& color)
    {
    }
};

class CanvasTool {
public:
    // The workbench may be null (a canvas without a window): the tool then makes nothing.
    CanvasTool(Workbench* workbench, CanvasToolView& view) : workbench_(workbench), view_(view) {}
    virtual ~CanvasTool() = default;
    CanvasTool(const CanvasTool&) = delete;
    CanvasTool& operator=(const CanvasTool&) = delete;

    virtual void start() {}
    virtual void stop() {}
    // Input; true when the tool consumed the event.
    virtual bool press(const QMouseEvent& event) { return false; }
    virtual bool move(const QMouseEvent& event) { return false; }
    virtual bool release(const QMouseEvent& event) { return false; }
    virtual bool double_click(const QMouseEvent& event) { return false; }
    virtual bool key(const QKeyEvent& event) { return false; }

    Workbench* workbench() const { return workbench_; }
    CanvasToolView& view() const { return view_; }
    // The canvas's selected keys (a list of the tool's own on a view without a selection).
    std::vector<SceneObjectKey>& selected_keys();
    const std::vector<SceneObjectKey>& selected_keys() const { return const_cast<CanvasTool*>(this)->selected_keys(); }

protected:
    QString tr(const Tr3& text) const;
    // A status-bar text; ms = 0 keeps it until replaced.
    void status(const QString& text, int ms = 0) const;
    void status(const Tr3& text) const { status(tr(text)); }

private:
    Workbench* workbench_;
    CanvasToolView& view_;
    std::vector<SceneObjectKey> own_keys_;
};

// The mode frame of the tools that run as canvas modes (the edit tools). Entering: every
// other mode stops and the tool of that id becomes the active one, `enter` sets the tool's
// stage and picks, the cursor follows, `prompt` shows the prompt, the canvas repaints.
void begin_tool_mode(CanvasToolView& view, ToolId id, const std::function<void()>& enter,
                     const std::function<void()>& prompt);
// Leaving: `leave` clears the tool's flag, stage and picks; cursor, empty status, repaint.
void end_tool_mode(CanvasToolView& view, Workbench* workbench, const std::function<void()>& leave);
// The head of such a tool's press: true when the press was handled here (the middle
// button pans, the right one calls `stop`, any button but the left is swallowed).
bool tool_press_head(CanvasToolView& view, const QMouseEvent& event, const std::function<void()>& stop);

// The text with each placeholder replaced ({n}, {r}, {c}, {label}).
QString fill_placeholders(QString text, std::initializer_list<std::pair<const char*, QString>> values);
