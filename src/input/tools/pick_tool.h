#pragma once
// What the drawing tools that take a fixed number of picks share: the picks, the press
// that adds one (the snap or the free point; a repeat of a pick is dropped), the progress
// text, and the element command with its made text. The canvas binding of each tool
// (input/tools/<tool>_tool_gui.cpp) sets on_finished to its mode stop.
#include "canvas/canvas_types.h"
#include "input/canvas_tool.h"
#include "model/draw_element.h"

#include <functional>
#include <vector>

class PickTool : public CanvasTool {
public:
    PickTool(Workbench* workbench, CanvasToolView& view, int needed, const Tr3& prompt, const Tr3& progress)
        : CanvasTool(workbench, view), needed_(needed), prompt_(prompt), progress_(progress)
    {
    }

    // The picks so far: survey points or (east, north).
    std::vector<DrawingPick> picks;
    // The canvas's stop of the tool (mode flag off, picks cleared, status cleared), run
    // after the command; without one the tool only clears its picks.
    std::function<void()> on_finished;

    void start() override;
    void stop() override;
    // A left press picks; the last pick makes the figure. Other buttons are not taken.
    bool press(const QMouseEvent& event) override;
    // Makes the figure when all picks are there (Enter, the right button); else nothing.
    void finish()
    {
        if (int(picks.size()) == needed_)
            complete();
    }

protected:
    // Runs with the full number of picks.
    virtual void complete() = 0;
    std::vector<QPointF> picks_xy() const;
    // A drawing element of the tools' layer, stamped with the current line format.
    DrawElementPtr new_element(const QString& type, DataMap data) const;
    // Runs the command adding the element, then finishes: the tool stops, and the made
    // text follows only when it was applied, else the executor's report stays.
    void make_element(const DrawElementPtr& element, const char* name, const char* class_name, const Tr3& made);
    // The last pick cannot make the figure: a warning, the pick dropped, the progress of
    // one pick less.
    void refuse_last_pick(const Tr3& message);

private:
    void show_progress();
    int needed_;
    Tr3 prompt_;
    Tr3 progress_;
};
