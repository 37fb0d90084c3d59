#pragma once
// The drawing tools' shared parts: picks, the element command, and for the tools of a
// fixed number of picks the press that adds one (the snap or the free point; a repeat of
// a pick is dropped) with its progress text. The canvas binding of each tool
// (input/tools/<tool>_tool_gui.cpp) sets on_finished to its mode stop.
#include "canvas/canvas_types.h"
#include "input/canvas_tool.h"
#include "model/draw_element.h"

#include <functional>
#include <vector>

// What every drawing tool shares: its picks, the stop the canvas hands it, and the
// element command with its made text.
class DrawingTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;

    // The picks so far: survey points or (east, north).
    std::vector<DrawingPick> picks;
    // The canvas's stop of the tool (tool stopped, picks cleared, status cleared), run
    // after the command; without one the tool only clears its picks.
    std::function<void()> on_finished;

    void stop() override { picks.clear(); }

protected:
    std::vector<QPointF> picks_xy() const;
    // A drawing element of the tools' layer, stamped with the current line format when
    // asked.
    DrawElementPtr new_element(const QString& type, DataMap data, bool line_format = true) const;
    // Runs the command adding the element; true when it was applied and recorded.
    bool run_element_command(const DrawElementPtr& element, const char* name, const char* class_name,
                             bool forget_delete_pick = false);
    // The tool stops; the made text follows only when the command was applied, else the
    // executor's report stays.
    void finish_with(bool applied, const Tr3& made);
    // The command adding the element, then the finish.
    void make_element(const DrawElementPtr& element, const char* name, const char* class_name, const Tr3& made,
                      bool forget_delete_pick = false)
    {
        finish_with(run_element_command(element, name, class_name, forget_delete_pick), made);
    }
};

class PickTool : public DrawingTool {
public:
    PickTool(Workbench* workbench, CanvasToolView& view, int needed, const Tr3& prompt, const Tr3& progress)
        : DrawingTool(workbench, view), needed_(needed), prompt_(prompt), progress_(progress)
    {
    }

    void start() override;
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
    // The last pick cannot make the figure: a warning, the pick dropped, the progress of
    // one pick less.
    void refuse_last_pick(const Tr3& message);

private:
    void show_progress();
    int needed_;
    Tr3 prompt_;
    Tr3 progress_;
};
