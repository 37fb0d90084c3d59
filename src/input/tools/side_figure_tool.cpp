/*
 * Makes rectangles and stairs on one picked side. The state text leads the work: two distinct
 * picks fix the side, request_values() gets the measures from the subclass, and the next left
 * press calls create(), with the pointer choosing the side of the line on which the figure lies.
 * create_figure() then adds two corner points and the closed outline as separate commands and ends
 * the tool. stop() resets picks, values and state, and both start() and a cancelled request go
 * through it.
 */
#include "input/tools/side_figure_tool.h"

#include "app/format_defaults.h"
#include "app/point_commands.h"
#include "model/element_keys.h"

#include <QMouseEvent>
#include <QSet>

namespace df = drawing_figures;
namespace ek = element_keys;

void SideFigureTool::start()
{
    stop();
    status(*texts().prompt);
}

void SideFigureTool::stop()
{
    picks.clear();
    clear_values();
    state = QStringLiteral("selecting_points");
}

bool SideFigureTool::press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    // Tested before the count, since two picks are already there in this state and the press would
    // be turned away below.
    if (state == QLatin1String("selecting_side")) {
        create();
        return true;
    }
    if (picks.size() >= 2)
        return false;
    const std::optional<QPointF> pick = view().pick_world(event.pos());
    if (!pick || df::pick_in_list(*pick, picks))
        return true;
    picks.emplace_back(*pick);
    view().repaint();
    if (picks.size() == 1)
        status(draw_text::side_one_pick);
    else if (state == QLatin1String("selecting_points"))
        ask_values();
    return true;
}

void SideFigureTool::ask_values()
{
    const Texts t = texts();
    // The state changes before the request, so a press that arrives while the values are being
    // asked neither adds a pick nor asks again.
    state = QString::fromUtf8(t.values_state);
    if (request_values()) {
        state = QStringLiteral("selecting_side");
        status(*t.side_prompt);
    } else {
        stop();
        status(*t.cancelled);
    }
    view().repaint();
}

std::optional<df::SideFigure> SideFigureTool::figure(double width)
{
    if (picks.size() != 2)
        return std::nullopt;
    const QPointF a = df::pick_xy(picks[0]), b = df::pick_xy(picks[1]);
    const auto sa = view().world_to_screen(a);
    const auto sb = view().world_to_screen(b);
    // The sides are compared in screen coordinates, as the pointer is given there. If either end
    // has no screen position, right is false.
    const bool right = sa && sb && df::pointer_right_of(*sa, *sb, QPointF(view().pointer()));
    return df::side_figure(a, b, width, right);
}

bool SideFigureTool::add_corner_point(const QPointF& corner, double height)
{
    Workbench* wb = workbench();
    if (!wb)
        return false;
    // Collected anew for each corner, so the name search works on the points the project holds at
    // that moment.
    QSet<QString> names;
    for (const PointPtr& p : wb->project().points)
        if (p)
            names.insert(p->name);
    const QString name = df::next_free_point_name([&](const QString& n) { return names.contains(n); });
    // Picks are (east, north), so y, the north value, is passed ahead of x.
    auto command = std::make_unique<CreatePointCommand>(wb, make_point(name, corner.y(), corner.x(), height), true);
    // The callback keeps the pointer, not a copy, so it applies the format values as they stand
    // when it runs.
    if (const DrawingFormatValues* format = wb->format_values())
        command->stamp_format = [format](Point* p) { apply_point_style(*p, *format); };
    return wb->execute_command(std::move(command));
}

void SideFigureTool::create_figure(double width, const FigureCommand& c,
                                   const std::function<void(DataMap&, const df::SideFigure&)>& extra)
{
    const std::optional<df::SideFigure> f = figure(width);
    if (!f)
        return;
    // Each new corner takes the surface height of its neighbour in the outline a, b, c, d, a: c
    // that of b, d that of a. The && ends the chain at the first failure, and the outline is then
    // not made.
    bool applied = add_corner_point(f->c, view().surface_height(f->b)) &&
                   add_corner_point(f->d, view().surface_height(f->a));
    if (applied) {
        DataMap data{{ek::points, DataValue(DataList{df::xy_value(f->a), df::xy_value(f->b), df::xy_value(f->c),
                                                     df::xy_value(f->d), df::xy_value(f->a)})}};
        if (extra)
            extra(data, *f);
        applied = run_element_command(new_element(ek::type_polyline, std::move(data), c.line_format), c.name,
                                      c.class_name);
    }
    finish_with(applied, *c.made);
}

// ---- the rectangle -----------------------------------------------------------------------

SideFigureTool::Texts RectangleTool::texts() const
{
    return {"entering_width", &draw_text::rectangle_prompt, &draw_text::rectangle_side, &draw_text::rectangle_cancelled};
}

bool RectangleTool::request_values()
{
    const std::optional<double> v = ask_width ? ask_width() : std::nullopt;
    // Written as !(v > 0) so that a NaN is refused along with zero and negative widths; a tool
    // without ask_width counts as cancelled.
    if (!v || !(*v > 0))
        return false;
    drawing_rectangle_width = *v;
    return true;
}

void RectangleTool::create()
{
    if (drawing_rectangle_width)
        create_figure(*drawing_rectangle_width,
                      {"Создать прямоугольник", "_CreateDrawingRectangle", true, &draw_text::rectangle_made});
}

// ---- the stairs ----------------------------------------------------------------------------

SideFigureTool::Texts StairsTool::texts() const
{
    return {"entering_values", &draw_text::stairs_prompt, &draw_text::stairs_side, &draw_text::stairs_cancelled};
}

bool StairsTool::request_values()
{
    const std::optional<std::pair<double, double>> v = ask_values ? ask_values() : std::nullopt;
    if (!v)
        return false;
    drawing_stairs_width = v->first;
    drawing_stairs_step_width = v->second;
    return true;
}

namespace {

DataValue step_lines(const df::SideFigure& f, double step_width)
{
    DataList lines;
    for (const auto& [from, to] : df::stairs_step_lines(f, step_width))
        lines.push_back(DataValue::pair(df::xy_value(from), df::xy_value(to)));
    return DataValue(std::move(lines));
}

} // namespace

void StairsTool::create()
{
    if (!drawing_stairs_width || !drawing_stairs_step_width)
        return;
    const double step = *drawing_stairs_step_width;
    // The step count is tested before create_figure runs a command, so a refusal adds no corner
    // points. The tool keeps its picks, values and state.
    if (const auto f = figure(*drawing_stairs_width);
        f && df::stairs_step_count(f->side_length, step) > df::max_stairs_steps) {
        status(draw_text::stairs_too_many_steps);
        return;
    }
    // The callback gets the same figure as the outline, so the step lines fit its corners, and it
    // runs before the element is made. The false leaves out the current line format.
    create_figure(*drawing_stairs_width, {"Создать лестницу", "_CreateDrawingStairs", false, &draw_text::stairs_made},
                  [step](DataMap& data, const df::SideFigure& f) { data.set(ek::hatching, step_lines(f, step)); });
}
