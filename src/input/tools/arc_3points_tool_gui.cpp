// The arc through three picks: it starts at the first, passes the second and ends at the
// third.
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

// Builds the arc from three held picks: computes its geometry, stores the picks beside the derived
// values, runs the create command and hands the outcome to finish_tool.
void _create_drawing_arc_3points(DrawingWidget& w)
{
    // Guards the access to p[0] through p[2]; with two picks, say, nothing is made and the list is
    // left as it is.
    if (w.drawing_arc_3points_points.size() != 3)
        return;
    const std::vector<QPointF> p = dt::picks_xy(w.drawing_arc_3points_points);
    const auto g = element_geometry::compute_arc_geometry(p[0], p[1], p[2]);
    // Without a geometry the function ends before any element or command exists, and g is not
    // dereferenced.
    if (!g) {
        dt::refuse_third_pick(w, w.drawing_arc_3points_points, draw_text::arc_impossible);
        return;
    }
    DataList points;
    for (const QPointF& q : p)
        points.push_back(df::xy_value(q));
    // The list is moved into the map, so points must not be read after this.
    DataMap data{{ek::points, DataValue(std::move(points))},
                 {ek::center, DataValue::pair(g->cx, g->cy)},
                 {ek::radius, g->radius},
                 {ek::start_angle, g->start_deg},
                 {ek::end_angle, g->end_deg}};
    const DrawElementPtr e = dt::new_element(w, ek::type_arc, std::move(data), true);
    const bool applied = dt::run_create_command(w, e, "Создать дугу по 3 точкам", "_CreateDrawingArc");
    dt::finish_tool(w, applied, stop_drawing_arc_3points_mode, draw_text::arc_made);
}

void start_drawing_arc_3points_mode(DrawingWidget& w)
{
    // The reset empties the pick list; picks left from an earlier run would count towards the
    // three.
    dt::start_tool(w, &DrawingWidget::drawing_arc_3points_mode, [&] { w.drawing_arc_3points_points.clear(); },
                   draw_text::arc_3points_prompt);
}

void stop_drawing_arc_3points_mode(DrawingWidget& w)
{
    dt::stop_tool(w, &DrawingWidget::drawing_arc_3points_mode, [&] { w.drawing_arc_3points_points.clear(); });
}

bool handle_drawing_arc_3points_press(DrawingWidget& w, QMouseEvent* event)
{
    // The count 3 must agree with the size check in _create_drawing_arc_3points, or the creator
    // returns without making anything.
    return dt::press_pick_tool(w, event, &DrawingWidget::drawing_arc_3points_mode, w.drawing_arc_3points_points, 3,
                               draw_text::three_progress, _create_drawing_arc_3points);
}

void show_drawing_arc_3points_context_menu(DrawingWidget& w, const QPoint& pos)
{
    dt::show_pick_menu(w, pos, w.drawing_arc_3points_points, 3, stop_drawing_arc_3points_mode);
}
