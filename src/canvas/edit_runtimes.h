#pragma once
// The edit runtimes of the canvas: one object per edit command family, holding only the
// canvas. Their mode flags, stages and picks live on the canvas. Until the edit
// subsystems fill them in, their operations start nothing, consume no press and draw
// nothing; stops clear their own mode fields.
#include "canvas/canvas_types.h"
#include "model/scene_state.h"

#include <QPointF>

#include <optional>
#include <vector>

class DrawingWidget;
class QMouseEvent;
class QPainter;
class QTimer;

class EditTransformRuntime {
public:
    explicit EditTransformRuntime(DrawingWidget* canvas) : widget(canvas) {}
    DrawingWidget* widget;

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
    std::vector<SceneObjectKey> move_keys() const { return {}; }
    std::vector<SceneObjectKey> copy_keys() const { return {}; }
    std::vector<SceneObjectKey> rotate_keys() const { return {}; }
    std::vector<SceneObjectKey> scale_keys() const { return {}; }
    std::vector<SceneObjectKey> mirror_keys() const { return {}; }

    bool handle_mouse_press(QMouseEvent* event);
    void show_status();
    std::optional<QPointF> world_point_from_click(const QPointF& screen_pos);
    void update_preview(const QPointF& screen_pos);
    void show_measure_status();
    // Widget (x, y) to plan (east, north) by the inverse of the state's mapping.
    std::optional<QPointF> screen_to_world(const QPointF& screen_pos, const SceneState& state) const;
    QPointF snap_world(const QPointF& screen_pos, const QPointF& world) { (void)screen_pos; return world; }
    std::optional<QPointF> find_snap_candidate(const QPointF& screen_pos) { (void)screen_pos; return std::nullopt; }
    void draw_preview_overlay(QPainter& painter, const SceneState& state);
};

class EditOffsetRuntime {
public:
    explicit EditOffsetRuntime(DrawingWidget* canvas) : widget(canvas) {}
    DrawingWidget* widget;
    void start_offset();
    void stop_offset();
    bool handle_mouse_press(QMouseEvent* event);
    void draw_preview_overlay(QPainter& painter, const SceneState& state);
};

// Defined in edit/edit_trim_runtime.cpp.
class EditTrimRuntime {
public:
    explicit EditTrimRuntime(DrawingWidget* canvas) : widget(canvas) {}
    DrawingWidget* widget;
    void start_trim();
    void stop_trim();
    void show_status();
    bool handle_mouse_press(QMouseEvent* event);
};

// Defined in edit/edit_trim_runtime.cpp.
class EditExtendRuntime {
public:
    explicit EditExtendRuntime(DrawingWidget* canvas) : widget(canvas) {}
    DrawingWidget* widget;
    void start_extend();
    void stop_extend();
    void show_status();
    bool handle_mouse_press(QMouseEvent* event);
};

class EditSplitRuntime {
public:
    explicit EditSplitRuntime(DrawingWidget* canvas) : widget(canvas) {}
    DrawingWidget* widget;
    void start_split();
    void stop_split();
    bool handle_mouse_press(QMouseEvent* event);
};

class EditConnectRuntime {
public:
    explicit EditConnectRuntime(DrawingWidget* canvas) : widget(canvas) {}
    DrawingWidget* widget;
    void start_connect();
    void stop_connect();
    bool handle_mouse_press(QMouseEvent* event);
};

class EditSmoothPolylineRuntime {
public:
    explicit EditSmoothPolylineRuntime(DrawingWidget* canvas) : widget(canvas) {}
    DrawingWidget* widget;
    void start_smooth();
    void stop_smooth();
    bool handle_mouse_press(QMouseEvent* event);
};

class EditTextRuntime {
public:
    // Creates the caret timer (repeating, 550 ms, owned by the canvas); not started.
    explicit EditTextRuntime(DrawingWidget* canvas);
    DrawingWidget* widget;
    QTimer* caret_timer = nullptr;

    void start_text();
    // Ends text editing: clears the text-edit fields of the canvas, stops the caret and
    // resets the cursor. Applying the edited text belongs to the text editor.
    void stop_text(bool commit = true);
    bool handle_mouse_press(QMouseEvent* event);
    // The caret timer's step: stops the timer unless a text is being edited, otherwise
    // toggles the caret and repaints.
    void blink();
};
