#include "input/tools/line_tool.h"

#include "app/format_defaults.h"
#include "input/tools/draw_element_commands.h"
#include "input/tools/drawing_figures.h"
#include "model/element_keys.h"

#include <QMouseEvent>

namespace df = drawing_figures;
namespace ek = element_keys;

void LineTool::start()
{
    drawing_line_points.clear();
    status(draw_text::line_prompt);
}

void LineTool::stop() { drawing_line_points.clear(); }

bool LineTool::press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    const std::optional<QPointF> pick = view().pick_world(event.pos());
    if (!pick || df::pick_in_list(*pick, drawing_line_points))
        return true;
    drawing_line_points.emplace_back(*pick);
    view().repaint();
    const int n = int(drawing_line_points.size());
    if (n < 2)
        status(fill_placeholders(tr(draw_text::line_progress),
                                 {{"{n}", QString::number(n)}, {"{r}", QString::number(2 - n)}}));
    else
        create_line();
    return true;
}

void LineTool::create_line()
{
    if (drawing_line_points.size() != 2)
        return;
    std::vector<QPointF> p;
    for (const DrawingPick& pick : drawing_line_points)
        p.push_back(df::pick_xy(pick));
    auto e = std::make_shared<DrawElement>(ek::type_line,
                                           DataMap{{ek::p1, df::xy_value(p[0])}, {ek::p2, df::xy_value(p[1])}});
    bool applied = false;
    QString reported;
    if (Workbench* wb = workbench()) {
        if (const DrawingFormatValues* format = wb->format_values())
            apply_line_style(*e, *format, wb->project().survey_scale);
        applied = wb->execute_command(std::make_unique<CreateDrawElementCommand>(
            QStringLiteral("Создать отрезок"), QStringLiteral("_CreateDrawingLine"), view().draw_host(), e));
        // The stop clears the status bar; a failure the executor reported there stays.
        reported = wb->status_text();
    }
    if (on_finished)
        on_finished();
    else
        stop();
    status(applied ? tr(draw_text::line_made) : reported);
}
