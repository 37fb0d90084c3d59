// The polyline tool: any number of picks, closed by a pick on the first vertex.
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

namespace {

// The flag must go with the list: left set, it would stop the next line from closing on its first
// vertex.
void reset_polyline(DrawingWidget& w)
{
    w.drawing_polyline_points.clear();
    w.drawing_polyline_closed = false;
}

// Empty while the line is open, so {c} leaves nothing in the status text.
QString closed_marker(DrawingWidget& w)
{
    return w.drawing_polyline_closed ? dt::tr(w, draw_text::closed_marker) : QString();
}

void finish_drawing_polyline(DrawingWidget& w)
{
    // Comes before the annotation stops, so a finish that can make nothing changes no mode.
    if (w.drawing_polyline_points.size() < 2)
        return;
    if (w.annotation_stationing_mode)
        stop_annotation_stationing_mode(w);
    if (w.annotation_floor_height_mode)
        stop_annotation_floor_height_mode(w);
    // The points are copied out here, before finish_tool is given the stop that empties the list.
    DataList points;
    for (const QPointF& p : dt::picks_xy(w.drawing_polyline_points))
        points.push_back(df::xy_value(p));
    const DrawElementPtr e = dt::new_element(
        w, ek::type_polyline, DataMap{{ek::points, DataValue(std::move(points))}, {ek::is_regular_polyline, true}},
        true);
    const bool applied = dt::run_create_command(w, e, "Создать полилинию", "_CreateDrawingPolyline", true);
    dt::finish_tool(w, applied, stop_drawing_polyline_mode, draw_text::polyline_made);
}

void undo_polyline_pick(DrawingWidget& w)
{
    auto& picks = w.drawing_polyline_points;
    if (picks.empty())
        return;
    const QString label = dt::drop_last_pick(w, picks);
    // The size test matters: with one vertex left, front and back are the same pick and would
    // coincide, though a single vertex is no closed line. The flag can only be kept or cleared
    // here, not set.
    w.drawing_polyline_closed = w.drawing_polyline_closed && picks.size() >= 2 &&
                                df::picks_coincide(df::pick_xy(picks.back()), df::pick_xy(picks.front()));
    // The marker is read after the flag is updated: undoing the last vertex of the closed line A,
    // B, A reports 2 vertices and no marker.
    dt::status(w, dt::fill(dt::tr(w, draw_text::removed_selected), {{"{label}", label},
                                                                     {"{n}", QString::number(picks.size())},
                                                                     {"{c}", closed_marker(w)}}));
}

} // namespace

void start_drawing_polyline_mode(DrawingWidget& w)
{
    dt::start_tool(w, &DrawingWidget::drawing_polyline_mode, [&] { reset_polyline(w); }, draw_text::polyline_prompt);
}

void stop_drawing_polyline_mode(DrawingWidget& w)
{
    dt::stop_tool(w, &DrawingWidget::drawing_polyline_mode, [&] { reset_polyline(w); });
}

bool handle_drawing_polyline_press(DrawingWidget& w, QMouseEvent* event)
{
    // Past this test the press is taken, even when no point could be resolved from it.
    if (!dt::left_press_of(w, &DrawingWidget::drawing_polyline_mode, event))
        return false;
    const std::optional<QPointF> pick = dt::resolve_pick_world(w, event->pos());
    if (!pick)
        return true;
    auto& picks = w.drawing_polyline_points;
    // The smallest closed line is A, B, A, hence two vertices before closing. Once the flag is set
    // this branch is skipped, so another press on the first vertex adds an ordinary vertex.
    if (picks.size() >= 2 && !w.drawing_polyline_closed && df::picks_coincide(*pick, df::pick_xy(picks.front()))) {
        picks.push_back(picks.front());
        w.drawing_polyline_closed = true;
        w.update();
        dt::status(w, draw_text::polyline_closed);
        return true;
    }
    picks.emplace_back(*pick);
    w.update();
    dt::status(w, dt::fill(dt::tr(w, draw_text::polyline_vertices),
                           {{"{n}", QString::number(picks.size())}, {"{c}", closed_marker(w)}}));
    return true;
}

void show_drawing_polyline_context_menu(DrawingWidget& w, const QPoint& pos)
{
    QMenu* menu = dt::new_menu(w);
    DrawingWidget* cw = &w;
    dt::add_item(menu, w, draw_text::menu_undo, [cw] { undo_polyline_pick(*cw); }, !w.drawing_polyline_points.empty());
    menu->addSeparator();
    // The item's state is fixed when the menu is built; finish_drawing_polyline tests the count
    // again on the click.
    dt::add_item(menu, w, draw_text::menu_finish, [cw] { finish_drawing_polyline(*cw); },
                 w.drawing_polyline_points.size() >= 2);
    menu->addSeparator();
    dt::add_item(menu, w, draw_text::menu_exit, [cw] { stop_drawing_polyline_mode(*cw); });
    dt::popup(menu, w, pos);
}
