// The circle through three picks.
#include "app/starter_services.h"
#include "canvas/drawing_widget.h"
#include "canvas/element_geometry.h"
#include "input/mode_services.h"
#include "input/tools/drawing_figures.h"
#include "input/tools/drawing_tools_gui.h"
#include "model/element_keys.h"

namespace dt = drawing_tools;
namespace df = drawing_figures;
namespace ek = element_keys;

// Builds the circle from three held picks. Unlike the arc, the element keeps only centre and
// radius, so the picked points cannot be read back from it.
void _create_drawing_circle_3points(DrawingWidget& w)
{
    // Any other count would make the indexing below run past the list or ignore picks.
    if (w.drawing_circle_3points_points.size() != 3)
        return;
    const std::vector<QPointF> p = dt::picks_xy(w.drawing_circle_3points_points);
    const auto circle = element_geometry::circle_through(p[0], p[1], p[2]);
    // Collinear picks give no circle; leaving here keeps the empty result from being dereferenced
    // below.
    if (!circle) {
        dt::refuse_third_pick(w, w.drawing_circle_3points_points, draw_text::collinear);
        return;
    }
    // The pair from circle_through is centre first, radius second.
    const DrawElementPtr e = dt::new_element(
        w, ek::type_circle, DataMap{{ek::center, df::xy_value(circle->first)}, {ek::radius, circle->second}}, true);
    const bool applied = dt::run_create_command(w, e, "Создать окружность по 3 точкам", "_CreateDrawingCircle3Points");
    // Passes on whether the command was applied, along with the stop function of this tool.
    dt::finish_tool(w, applied, stop_drawing_circle_3points_mode, draw_text::circle_made);
}

void start_drawing_circle_3points_mode(DrawingWidget& w)
{
    dt::start_tool(w, &DrawingWidget::drawing_circle_3points_mode, [&] { w.drawing_circle_3points_points.clear(); },
                   draw_text::circle_3points_prompt);
}

void stop_drawing_circle_3points_mode(DrawingWidget& w)
{
    // Stopping resets the same list as starting, so a half-made set of picks is dropped.
    dt::stop_tool(w, &DrawingWidget::drawing_circle_3points_mode, [&] { w.drawing_circle_3points_points.clear(); });
}

bool handle_drawing_circle_3points_press(DrawingWidget& w, QMouseEvent* event)
{
    // The creator is passed as the callback and expects exactly the 3 picks given here; change
    // both together.
    return dt::press_pick_tool(w, event, &DrawingWidget::drawing_circle_3points_mode, w.drawing_circle_3points_points,
                               3, draw_text::three_progress, _create_drawing_circle_3points);
}

void show_drawing_circle_3points_context_menu(DrawingWidget& w, const QPoint& pos)
{
    dt::show_pick_menu(w, pos, w.drawing_circle_3points_points, 3, stop_drawing_circle_3points_mode);
}
