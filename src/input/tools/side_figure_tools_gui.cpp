#include "input/tools/side_figure_tools_gui.h"

#include "app/main_window.h"
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "input/tools/drawing_tools_gui.h"
#include "model/element_keys.h"

#include <QMouseEvent>

#include <QSet>

namespace side_tools {

namespace dt = drawing_tools;
namespace df = drawing_figures;

namespace {

void reset(DrawingWidget& w, const SideTool& t)
{
    (w.*t.picks).clear();
    t.clear_values(w);
    w.*t.state = QStringLiteral("selecting_points");
}

void ask_values(DrawingWidget& w, const SideTool& t)
{
    w.*t.state = QString::fromUtf8(t.values_state);
    if (t.request_values(w)) {
        w.*t.state = QStringLiteral("selecting_side");
        dt::status(w, *t.side_prompt);
    } else {
        reset(w, t);
        dt::status(w, *t.cancelled);
    }
    w.update();
}

bool add_corner_point(DrawingWidget& w, const QPointF& corner, double height)
{
    MainWindow* mw = w.parent_window;
    if (!mw)
        return false;
    QSet<QString> names;
    for (const PointPtr& p : mw->points)
        if (p)
            names.insert(p->name);
    const QString name = df::next_free_point_name([&](const QString& n) { return names.contains(n); });
    return mw->execute_command(
        std::make_unique<CreatePointCommand>(mw, make_point(name, corner.y(), corner.x(), height), true));
}

} // namespace

void start(DrawingWidget& w, const SideTool& t)
{
    dt::start_tool(w, t.flag, [&] { reset(w, t); }, *t.prompt);
}

void stop(DrawingWidget& w, const SideTool& t)
{
    dt::stop_tool(w, t.flag, [&] { reset(w, t); });
}

bool press(DrawingWidget& w, QMouseEvent* event, const SideTool& t)
{
    if (!dt::left_press_of(w, t.flag, event))
        return false;
    if (w.*t.state == QLatin1String("selecting_side")) {
        t.create(w);
        return true;
    }
    std::vector<DrawingPick>& picks = w.*t.picks;
    if (picks.size() >= 2)
        return false;
    const std::optional<QPointF> pick = dt::resolve_pick_world(w, event->pos());
    if (!pick || df::pick_in_list(*pick, picks))
        return true;
    picks.emplace_back(*pick);
    w.update();
    if (picks.size() == 1)
        dt::status(w, draw_text::side_one_pick);
    else if (w.*t.state == QLatin1String("selecting_points"))
        ask_values(w, t);
    return true;
}

void show_menu(DrawingWidget& w, const QPoint& pos, const SideTool& t)
{
    dt::show_pick_menu(w, pos, w.*t.picks, 2, t.stop);
}

std::optional<df::SideFigure> figure(DrawingWidget& w, const SideTool& t, double width)
{
    const std::vector<DrawingPick>& picks = w.*t.picks;
    if (picks.size() != 2)
        return std::nullopt;
    const QPointF a = df::pick_xy(picks[0]), b = df::pick_xy(picks[1]);
    const auto sa = w.world_to_screen_coordinates(NorthEast{a.y(), a.x()});
    const auto sb = w.world_to_screen_coordinates(NorthEast{b.y(), b.x()});
    const bool right = sa && sb && df::pointer_right_of(QPointF(*sa), QPointF(*sb), QPointF(w.mouse_position));
    return df::side_figure(a, b, width, right);
}

void create_figure(DrawingWidget& w, const SideTool& t, double width, const FigureCommand& c,
                   const std::function<void(DataMap&, const df::SideFigure&)>& extra)
{
    const std::optional<df::SideFigure> f = figure(w, t, width);
    if (!f)
        return;
    bool applied = add_corner_point(w, f->c, dt::pick_height(w, f->b)) &&
                   add_corner_point(w, f->d, dt::pick_height(w, f->a));
    if (applied) {
        DataMap data{{element_keys::points, DataValue(DataList{df::xy_value(f->a), df::xy_value(f->b),
                                                               df::xy_value(f->c), df::xy_value(f->d),
                                                               df::xy_value(f->a)})}};
        if (extra)
            extra(data, *f);
        const DrawElementPtr e = dt::new_element(w, element_keys::type_polyline, std::move(data), c.line_format);
        applied = dt::run_create_command(w, e, c.name, c.class_name);
    }
    dt::finish_tool(w, applied, t.stop, *c.made);
}

} // namespace side_tools
