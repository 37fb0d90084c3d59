#pragma once
// What the rectangle and stairs tools share: two picks of one side, a values dialog,
// the side chosen by the pointer, two situational corner points and one closed figure.
#include "app/menu_texts.h"
#include "canvas/canvas_types.h"
#include "input/tools/drawing_figures.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class DrawingWidget;
class QMouseEvent;

namespace side_tools {

struct SideTool {
    bool DrawingWidget::*flag;
    std::vector<DrawingPick> DrawingWidget::*picks;
    QString DrawingWidget::*state;
    const char* values_state;                     // "entering_width" or "entering_values"
    bool (*request_values)(DrawingWidget& w);     // the values dialog; true on OK
    bool (*has_values)(const DrawingWidget& w);
    void (*clear_values)(DrawingWidget& w);
    void (*create)(DrawingWidget& w);
    void (*stop)(DrawingWidget& w);
    const Tr3* prompt;       // on start
    const Tr3* side_prompt;  // values accepted
    const Tr3* cancelled;    // values dialog cancelled
};

void start(DrawingWidget& w, const SideTool& t);
void stop(DrawingWidget& w, const SideTool& t);
bool press(DrawingWidget& w, QMouseEvent* event, const SideTool& t);
void show_menu(DrawingWidget& w, const QPoint& pos, const SideTool& t);
// The figure on the pointer's side of A -> B with the given width; nothing without two
// picks or for a degenerate side.
std::optional<drawing_figures::SideFigure> figure(DrawingWidget& w, const SideTool& t, double width);
// Makes the figure of the given width: C then D as situational points "P{k}", each by
// its own command, then the "polyline" ring A, B, C, D, A with what `extra` adds, by the
// command `name`. Stops at the first command that did not apply; then the tool stops and
// the made message follows a figure that was applied.
struct FigureCommand {
    const char* name;
    const char* class_name;
    bool line_format;
    const Tr3* made;
};
void create_figure(DrawingWidget& w, const SideTool& t, double width, const FigureCommand& c,
                   const std::function<void(DataMap&, const drawing_figures::SideFigure&)>& extra = {});

} // namespace side_tools
