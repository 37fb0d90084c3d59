// The circle by centre and radius: a picked centre, a typed radius.
#include "app/main_window.h"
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

// Start and stop both pass this as their reset, so neither a centre nor a radius carries over from
// one run of the tool to the next.
void reset_circle_center(DrawingWidget& w)
{
    w.drawing_circle_center_point.reset();
    w.drawing_circle_center_radius.reset();
}

void create_drawing_circle_center(DrawingWidget& w)
{
    // Both halves must be held, because the element data below dereferences them.
    if (!w.drawing_circle_center_point || !w.drawing_circle_center_radius)
        return;
    const QPointF c = df::pick_xy(*w.drawing_circle_center_point);
    const DrawElementPtr e = dt::new_element(
        w, ek::type_circle, DataMap{{ek::center, df::xy_value(c)}, {ek::radius, *w.drawing_circle_center_radius}}, true);
    const bool applied = dt::run_create_command(w, e, "Создать окружность", "_CreateDrawingCircle");
    // The stop run from here clears the centre and radius, so the element has to be built from
    // them beforehand.
    dt::finish_tool(w, applied, stop_drawing_circle_center_mode, draw_text::circle_made);
}

void request_circle_center_radius(DrawingWidget& w)
{
    MainWindow* mw = w.parent_window;
    if (!mw)
        return;
    bool ok = false;
    const double r = mw->dialogs().get_double(mw, dt::tr(w, draw_text::radius_title), dt::tr(w, draw_text::radius_label),
                                              5.0, 0.01, 100000.0, 2, &ok);
    // A cancelled dialog leaves ok false and falls through to the lines that drop the centre. The
    // mode stays on, so the next left press picks a new centre.
    if (ok && r > 0) {
        // The radius is stored first because the creation takes no arguments and reads both values
        // from the widget.
        w.drawing_circle_center_radius = r;
        create_drawing_circle_center(w);
        return;
    }
    w.drawing_circle_center_point.reset();
    w.update();
    dt::status(w, draw_text::circle_center_again);
}

} // namespace

void start_drawing_circle_center_mode(DrawingWidget& w)
{
    dt::start_tool(w, &DrawingWidget::drawing_circle_center_mode, [&] { reset_circle_center(w); },
                   draw_text::circle_center_prompt);
}

void stop_drawing_circle_center_mode(DrawingWidget& w)
{
    dt::stop_tool(w, &DrawingWidget::drawing_circle_center_mode, [&] { reset_circle_center(w); });
}

bool handle_drawing_circle_center_press(DrawingWidget& w, QMouseEvent* event)
{
    // While a centre is held, a press is left to other handlers, so a second press cannot replace
    // the centre a radius is being asked for.
    if (!dt::left_press_of(w, &DrawingWidget::drawing_circle_center_mode, event) || w.drawing_circle_center_point)
        return false;
    const std::optional<QPointF> pick = dt::resolve_pick_world(w, event->pos());
    // A press that resolves to no place is still consumed and leaves the tool waiting for its
    // centre.
    if (!pick)
        return true;
    w.drawing_circle_center_point = DrawingPick(*pick);
    w.update();
    request_circle_center_radius(w);
    return true;
}

void show_drawing_circle_center_context_menu(DrawingWidget& w, const QPoint& pos)
{
    QMenu* menu = dt::new_menu(w);
    // The menu stays open after this function returns, so its action captures a pointer to the
    // widget and not the local reference.
    DrawingWidget* cw = &w;
    dt::add_item(menu, w, draw_text::menu_exit, [cw] { stop_drawing_circle_center_mode(*cw); });
    dt::popup(menu, w, pos);
}
