#pragma once
// The two pick-to-delete tools of the canvas. CAD tools > Delete CAD element collects
// whole drawing elements (a coordinate-cross label and a dimension with their partners)
// until its menu deletes them as one undoable command; Editing > Delete deletes the
// object under each press at once. Their picks are their members; they reach the canvas
// through CanvasToolView and the project through the workbench.
#include "input/canvas_tool.h"
#include "model/draw_element.h"

#include <QPoint>

#include <vector>

// CAD tools > Delete CAD element (selection/delete_element_tool_gui.cpp).
class DeleteElementTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    // The picked elements in pick order, drawn highlighted while the tool is on.
    std::vector<DrawElementPtr> picks;

    // The mode's start (every other tool stopped, no picks, the prompt) and its end.
    void start() override;
    void stop() override;
    // A left press picks the element under it with its partners, or releases the group
    // when any of it is picked; other buttons are not taken.
    bool press(const QMouseEvent& event) override;
    void pick_at(const QPoint& screen_pos);
    // The menu's items: the newest pick dropped; the picks (a dimension whole) deleted as
    // one command, after the mode has ended.
    void undo_last_pick();
    void delete_picked();
    // An element that left the model is no pick any more.
    void forget(const DrawElement* element);
};

// Editing > Delete (selection/delete_object_tool_gui.cpp).
class DeleteObjectTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    // The mode's start (every other tool stopped, the prompt) and its end.
    void start() override;
    void stop() override;
    // The command: a non-empty selection is deleted at once, an empty one starts the mode.
    void run();
    // A left press deletes the object under it, or says that there is none; other
    // buttons are not taken.
    bool press(const QMouseEvent& event) override;
    // Deletes the objects of the keys as one command. True when the command removed
    // something; then the selection is emptied and the count shown. A failed command
    // keeps the selection.
    bool delete_keys(const std::vector<SceneObjectKey>& keys);
};
