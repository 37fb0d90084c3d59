// The polygon tool: vertices until a pick on the first one, Enter or Finish.
#include "app/starter_services.h"
#include "canvas/drawing_widget.h"
#include "input/mode_services.h"
#include "input/tools/drawing_figures.h"
#include "input/tools/drawing_tools_gui.h"
#include "model/element_keys.h"

#include <QMenu>
#include <QMouseEvent>

namespace dt = drawing_tools;
namespace df = drawing_figures;
namespace ek = element_keys;

// Reached both from a press on the first vertex and from the menu, so the vertex count is tested
// here as well.
void _finish_drawing_polygon(DrawingWidget& w)
{
    if (w.drawing_polygon_points.size() < 3)
        return;
    DataList points;
    for (const QPointF& p : dt::picks_xy(w.drawing_polygon_points))
        points.push_back(df::xy_value(p));
    // Four vertices become five stored points, the last equal to the first.
    points.push_back(points.front());
    const DrawElementPtr e = dt::new_element(
        w, ek::type_polyline, DataMap{{ek::points, DataValue(std::move(points))}, {ek::is_polygon, true}}, false);
    const bool applied = dt::run_create_command(w, e, "Создать полигон", "_CreateDrawingPolygon");
    dt::finish_tool(w, applied, stop_drawing_polygon_mode, draw_text::polygon_made);
}

void start_drawing_polygon_mode(DrawingWidget& w)
{
    dt::start_tool(w, &DrawingWidget::drawing_polygon_mode, [&] { w.drawing_polygon_points.clear(); },
                   draw_text::polygon_prompt);
}

void stop_drawing_polygon_mode(DrawingWidget& w)
{
    // Start and stop hand over the same reset, so the vertices of one polygon do not carry over
    // into the next.
    dt::stop_tool(w, &DrawingWidget::drawing_polygon_mode, [&] { w.drawing_polygon_points.clear(); });
}

bool handle_drawing_polygon_press(DrawingWidget& w, QMouseEvent* event)
{
    // False returns the event untaken; past this test each path returns true, even when no vertex
    // is added.
    if (!dt::left_press_of(w, &DrawingWidget::drawing_polygon_mode, event))
        return false;
    const std::optional<QPointF> pick = dt::resolve_pick_world(w, event->pos());
    if (!pick)
        return true;
    auto& picks = w.drawing_polygon_points;
    // Tested before the vertex is added: otherwise the closing press would put the first vertex in
    // the list, and finishing would then append it once more.
    if (picks.size() >= 3 && df::picks_coincide(*pick, df::pick_xy(picks.front()))) {
        _finish_drawing_polygon(w);
        return true;
    }
    picks.emplace_back(*pick);
    w.update();
    dt::status(w, dt::fill(dt::tr(w, draw_text::polygon_vertices), {{"{n}", QString::number(picks.size())}}));
    return true;
}

void show_drawing_polygon_context_menu(DrawingWidget& w, const QPoint& pos)
{
    QMenu* menu = dt::new_menu(w);
    DrawingWidget* cw = &w;
    dt::add_item(menu, w, draw_text::menu_undo, [cw] {
        auto& picks = cw->drawing_polygon_points;
        if (picks.empty())
            return;
        // picks refers to the widget's own list, so the size shown below is the count after the
        // removal: undoing one of 4 vertices reports 3. The label has to be kept from this call,
        // as the pick is gone afterwards.
        const QString label = dt::drop_last_pick(*cw, picks);
        dt::status(*cw, dt::fill(dt::tr(*cw, draw_text::removed_selected),
                                 {{"{label}", label}, {"{n}", QString::number(picks.size())}, {"{c}", QString()}}));
    }, !w.drawing_polygon_points.empty());
    dt::add_item(menu, w, draw_text::menu_continue, [] {});
    menu->addSeparator();
    // Enabled by the count at the time the menu is built; _finish_drawing_polygon tests it again
    // on the click.
    dt::add_item(menu, w, draw_text::menu_finish, [cw] { _finish_drawing_polygon(*cw); },
                 w.drawing_polygon_points.size() >= 3);
    menu->addSeparator();
    dt::add_item(menu, w, draw_text::menu_exit, [cw] { stop_drawing_polygon_mode(*cw); });
    dt::popup(menu, w, pos);
}
