#pragma once
// The transform and offset tools of the canvas: Move, Copy, Rotate, Scale and Mirror
// share one tool object, Offset has its own. Each holds its stage, picks and typed
// values and reaches the canvas through CanvasToolView; the active tool id says which
// transform runs, and the canvas hands presses, moves and keys on.
#include "canvas/canvas_types.h"
#include "input/canvas_tool.h"
#include "model/scene_state.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class LineEditView;
class QKeyEvent;
class QMouseEvent;
class QPainter;
struct BoundarySpec;

// One snap result: where the pick lands (east, north), where its target lies on screen
// (pixels) and how far that is from the cursor (pixels).
struct SnapCandidate {
    QPointF world;
    QPointF screen;
    double distance = 0.0;
};

// Defined in transform/transform_tool_gui.cpp (stages, commits) and
// transform/transform_snap_gui.cpp (snap and preview), Rotate and Scale in
// transform/edit_rotate_scale_gui.cpp, Copy and Mirror in transform/edit_copy_mirror_gui.cpp.
class TransformTool : public CanvasTool {
public:
    TransformTool(Workbench* workbench, CanvasToolView& view);
    ~TransformTool() override;

    // The stage of the transform that runs, its base and current points (east, north),
    // the snap marker, and Scale's typed or live factor.
    std::optional<QString> edit_move_stage;
    std::optional<QPointF> edit_move_base_world;
    std::optional<QPointF> edit_move_current_world;
    std::optional<QPointF> _edit_move_snap_screen;
    std::optional<QPointF> _edit_move_snap_world;
    bool _edit_move_picked_selection = false; // the selection came from the mode's pick
    std::optional<double> edit_scale_factor_live;
    bool edit_scale_manual_active = false;
    std::optional<double> edit_scale_ref_distance;
    std::optional<QPointF> _edit_scale_prev_screen;

    void start_move(bool require_object_pick = false);
    void start_copy(bool require_object_pick = false);
    void start_rotate(bool require_object_pick = false);
    void start_scale(bool require_object_pick = false);
    void start_mirror(bool require_object_pick = false);
    void stop_move();
    void stop_copy();
    void stop_rotate();
    void stop_scale();
    void stop_mirror();
    void run_move();
    void run_copy();
    void run_rotate();
    void run_scale();
    void run_mirror();
    // Runs one Move command over the keys; true when it was recorded.
    bool move_keys(const std::vector<SceneObjectKey>& keys, QPointF delta);
    // One Rotate (degrees counter-clockwise) or Scale (k) command about the base point;
    // true when it was recorded. Defined in transform/edit_rotate_scale_gui.cpp.
    bool rotate_keys(const std::vector<SceneObjectKey>& keys, QPointF base_point, double angle_degrees);
    bool scale_keys(const std::vector<SceneObjectKey>& keys, QPointF base_point, double scale_factor);
    // The k field of the command strip: focus left it, or Return was pressed in it.
    void _on_scale_factor_edit_finished();
    void _on_scale_k_return_pressed();
    // One Copy command (transform/edit_copy_mirror_gui.cpp); true when it was recorded.
    bool copy_keys(const std::vector<SceneObjectKey>& keys, QPointF delta);
    // One Mirror command about the axis p1-p2, then, with delete_source and only when the
    // mirror was recorded, the deletion of the keys that were mirrored.
    bool mirror_keys(const std::vector<SceneObjectKey>& keys, QPointF axis_p1, QPointF axis_p2, bool delete_source);
    // The 1/0 answer of Mirror's last stage; false when Mirror does not wait for it.
    bool confirm_mirror_choice(bool delete_source);

    // Middle pans, right ends the mode (Move keeps the selection), left picks.
    bool press(const QMouseEvent& event) override;
    void show_status();
    std::optional<QPointF> world_point_from_click(const QPointF& screen_pos);
    void update_preview(const QPointF& screen_pos);
    void show_measure_status();
    // Commits the target stage at the current point; false without one.
    bool confirm_target_point();
    // Direction from base to target, degrees counter-clockwise from east, in [0, 360).
    static double angle_from_base(QPointF base, QPointF target);
    // Widget (x, y) to plan (east, north) by the inverse of the state's mapping.
    std::optional<QPointF> screen_to_world(const QPointF& screen_pos, const SceneState& state) const;
    QPointF snap_world(const QPointF& screen_pos, const QPointF& world);
    // The nearest survey point, replaced by any grip of the selectable objects that is at
    // least as near (the last of equal grips), within the radius (snap_distance unless
    // overridden); nothing when none lies within it.
    std::optional<SnapCandidate> find_snap_candidate(const QPointF& screen_pos,
                                                     std::optional<double> snap_override = std::nullopt);
    void draw_preview_overlay(QPainter& painter, const SceneState& state);

    struct GripGrid;
    // Whether one of these tools is the active one.
    bool active_any(std::initializer_list<ToolId> ids) const;

private:
    // The transform that runs: "move", "copy", "rotate", "scale", "mirror", or empty.
    QString kind() const;
    void _start(const QString& kind, bool require_object_pick);
    void _stop(const QString& kind);
    void _press_left(const QPointF& pos);
    void _commit_target_point(QPointF target);
    void _commit_rotate_scale(QPointF target);
    void _reset_scale_factor();
    void _update_scale_factor(const QPointF& screen_pos);
    void _sync_scale_factor_line_edit();
    // Copy's commit and Mirror's axis picks (transform/edit_copy_mirror_gui.cpp); the
    // latter true when the press was Mirror's.
    void _commit_copy(QPointF target);
    bool _press_left_mirror(const QPointF& pos);
    // The grips of the cached selectable list, in a screen grid made with it.
    std::shared_ptr<GripGrid> grip_grid_;
};

struct OffsetPreviewCache;

// Editing > Offset (transform/offset_tool_gui.cpp); the line pick is the line edits'.
class OffsetTool : public CanvasTool {
public:
    OffsetTool(Workbench* workbench, CanvasToolView& view, LineEditView& edit_view);
    ~OffsetTool() override;

    // The stage, the targets, the distance in force and its side, and the reference
    // object the distance is measured from.
    std::optional<QString> edit_offset_stage;
    std::vector<SceneObjectKey> edit_offset_target_keys;
    std::optional<double> edit_offset_signed_distance;
    double edit_offset_side_sign = 1.0;
    std::shared_ptr<BoundarySpec> edit_offset_reference_spec;
    std::optional<SceneObjectKey> edit_offset_reference_key;
    bool edit_offset_manual_active = false;
    void start_offset();
    void stop_offset();
    void show_status();
    // Middle pans, right ends the mode, left picks the line or adds the copies.
    bool press(const QMouseEvent& event) override;
    // The cursor's side and distance from the first target, while no typed distance holds.
    void handle_mouse_move(const QPointF& screen_pos);
    // One offset command at the distance in force; true when it ran.
    bool confirm_offset();
    void draw_preview_overlay(QPainter& painter, const SceneState& state);
    // Receivers of the d field's end of editing and Return.
    void _on_distance_edit_finished();
    void _on_distance_return_pressed();

    std::vector<SceneObjectKey> _offsettable_keys(const std::vector<SceneObjectKey>& keys, const SceneState& state);
    bool _apply_selection(const std::vector<SceneObjectKey>& keys, const SceneState& state);
    void _begin_distance_stage();
    // Writes the distance (the one in force without its sign when none is given) into the
    // d field in 0.1 m steps, its signals blocked.
    void _sync_distance_line_edit(std::optional<double> value = std::nullopt);

private:
    LineEditView& edit_view_;
    std::unique_ptr<OffsetPreviewCache> preview_cache_;
    // Set by Return: the field's end-of-editing report that follows it is not typed input.
    bool return_just_pressed_ = false;
    // The owner of the deferred reset of that flag, gone with the tool.
    QObject timer_context_;
};
