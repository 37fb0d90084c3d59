#pragma once
// Select on the canvas: a click adds or drops the object under the cursor, a click on
// nothing empties the selection, a window takes every object wholly inside it
// (selection/window_pick.cpp), and the count stays in the status bar. A press on a grip
// of a selected object is the grip drag's (selection/grip_drag_tool.h). The selection is
// the canvas's, handed over by the view.
#include "input/canvas_tool.h"
#include "selection/grip_drag_tool.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

class SelectTool : public CanvasTool {
public:
    SelectTool(Workbench* workbench, CanvasToolView& view) : CanvasTool(workbench, view), grip_drag_(workbench, view) {}

    // Both empty the selection (the stop puts a dragged record back).
    void start() override;
    void stop() override;
    // Select as the canvas's mode: every other tool stopped, Select active with an empty
    // selection; and its end (the window pick lifted, the selectable objects found again,
    // the status bar cleared).
    void enter();
    void leave();
    // Left button: a grip drag on a grip of a selected object, else toggles the object
    // under the cursor, else empties the selection. Moves and the release go to a drag
    // in progress.
    bool press(const QMouseEvent& event) override;
    bool move(const QMouseEvent& event) override { return grip_drag_.move(event); }
    bool release(const QMouseEvent& event) override { return grip_drag_.release(event); }
    GripDragTool& grip_drag() { return grip_drag_; }
    const GripDragTool& grip_drag() const { return grip_drag_; }

    // The key of the object under the cursor; nothing for none or a keyless object.
    std::optional<SceneObjectKey> key_at(const QPoint& pos);
    // The selection is that key alone.
    void select_only(const SceneObjectKey& key);
    // Adds the object under the cursor, or drops it when selected; false for none.
    bool toggle_at(const QPoint& pos);
    // Empties the selection (a zoom window in progress is left).
    void clear();
    // "Selected: n" (with the mode's keys while Select runs), or nothing.
    void show_count() const;

    // The window pick (selection/window_pick.cpp): its prompt, and the objects wholly
    // inside the rectangle as the new selection.
    void start_window();
    void take_window(const QRect& screen_rect);

    // The selected objects into a draw-order bucket (selection/draw_order_move.cpp):
    // "front" or "above_points" draws them over the survey points, "back" or
    // "below_contours" under the contours; any other bucket changes nothing. A key
    // already in a bucket changes bucket in place, a new one is appended; the count and
    // the time go to the status bar. No command: the buckets are the view's state.
    void move_to_bucket(const QString& bucket);

private:
    Selection* selection() const { return view().selection(); }
    GripDragTool grip_drag_;
};

// The selection's count on the status line as Select shows it: "Selected: n" (with the
// mode's keys while Select runs), or an empty line when Select is off and nothing is
// selected. Nothing without a workbench.
void show_selection_count(CanvasToolView& view, Workbench* workbench);
