#pragma once
// What the rectangle and stairs tools share: two picks of one side, a values box, the
// side chosen by the pointer, two situational corner points and one closed figure.
#include "input/tools/drawing_figures.h"
#include "input/tools/pick_tool.h"

#include <functional>
#include <optional>

class SideFigureTool : public DrawingTool {
public:
    using DrawingTool::DrawingTool;
    // "selecting_points", then the values stage, then "selecting_side".
    QString state = QStringLiteral("selecting_points");

    void start() override;
    void stop() override;
    // A left press picks a side end (a repeat is dropped); the second one asks for the
    // values. On the side stage it makes the figure. Other presses are not taken.
    bool press(const QMouseEvent& event) override;
    // The figure on the pointer's side of A -> B with the given width; nothing without
    // two picks or for a degenerate side.
    std::optional<drawing_figures::SideFigure> figure(double width);
    // Makes the figure at the side the pointer is on.
    virtual void create() = 0;

protected:
    struct Texts {
        const char* values_state; // "entering_width" or "entering_values"
        const Tr3* prompt;        // on start
        const Tr3* side_prompt;   // values accepted
        const Tr3* cancelled;     // values box cancelled
    };
    virtual Texts texts() const = 0;
    // The values box; true on OK with the values kept.
    virtual bool request_values() = 0;
    virtual void clear_values() = 0;

    struct FigureCommand {
        const char* name;
        const char* class_name;
        bool line_format;
        const Tr3* made;
    };
    // C then D as situational points "P{k}", each by its own command, then the
    // "polyline" ring A, B, C, D, A with what `extra` adds. Stops at the first command
    // that did not apply; then the tool finishes.
    void create_figure(double width, const FigureCommand& c,
                       const std::function<void(DataMap&, const drawing_figures::SideFigure&)>& extra = {});

private:
    void ask_values();
    bool add_corner_point(const QPointF& corner, double height);
};

// The rectangle: a width, a closed polyline in the current line format.
class RectangleTool : public SideFigureTool {
public:
    using SideFigureTool::SideFigureTool;
    std::vector<DrawingPick>& drawing_rectangle_points = picks;
    QString& drawing_rectangle_state = state;
    std::optional<double> drawing_rectangle_width;
    // The width box; nothing when cancelled.
    std::function<std::optional<double>()> ask_width;

    void create() override;

protected:
    Texts texts() const override;
    bool request_values() override;
    void clear_values() override { drawing_rectangle_width.reset(); }
};

// The stairs: a width and a step width, a closed polyline with its step lines.
class StairsTool : public SideFigureTool {
public:
    using SideFigureTool::SideFigureTool;
    std::vector<DrawingPick>& drawing_stairs_points = picks;
    QString& drawing_stairs_state = state;
    std::optional<double> drawing_stairs_width;
    std::optional<double> drawing_stairs_step_width;
    // The values box: (stairs width, step width); nothing when cancelled.
    std::function<std::optional<std::pair<double, double>>()> ask_values;

    // Refused with a status text (the side stays to be chosen again) when the steps
    // would be too many.
    void create() override;

protected:
    Texts texts() const override;
    bool request_values() override;
    void clear_values() override
    {
        drawing_stairs_width.reset();
        drawing_stairs_step_width.reset();
    }
};
