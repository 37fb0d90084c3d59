/*
 * Collects picks until a tool has the number it needs, then carries the finished element through a
 * command and out of the tool. A press either shows progress or calls the subclass's complete(),
 * which can build its element from picks_xy() and new_element(). The command's result then decides
 * the closing status text, written after the tool has stopped.
 */
#include "input/tools/pick_tool.h"

#include "app/format_defaults.h"
#include "input/tools/draw_element_commands.h"
#include "input/tools/drawing_figures.h"

#include <QMouseEvent>

namespace df = drawing_figures;

void PickTool::start()
{
    picks.clear();
    status(prompt_);
}

bool PickTool::press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    const std::optional<QPointF> pick = view().pick_world(event.pos());
    // A press that finds no point or repeats a pick is still taken, so it returns true, but the
    // list does not grow.
    if (!pick || df::pick_in_list(*pick, picks))
        return true;
    picks.emplace_back(*pick);
    view().repaint();
    if (int(picks.size()) < needed_)
        show_progress();
    else
        complete();
    return true;
}

void PickTool::show_progress()
{
    const int n = int(picks.size());
    status(fill_placeholders(tr(progress_), {{"{n}", QString::number(n)}, {"{r}", QString::number(needed_ - n)}}));
}

std::vector<QPointF> DrawingTool::picks_xy() const
{
    std::vector<QPointF> out;
    out.reserve(picks.size());
    for (const DrawingPick& p : picks)
        out.push_back(df::pick_xy(p));
    return out;
}

DrawElementPtr DrawingTool::new_element(const QString& type, DataMap data, bool line_format) const
{
    auto e = std::make_shared<DrawElement>(type, std::move(data));
    // wb is null both when no line format is wanted and when there is no workbench; either way the
    // element stays unstamped.
    if (Workbench* wb = line_format ? workbench() : nullptr)
        if (const DrawingFormatValues* format = wb->format_values())
            apply_line_style(*e, *format, wb->project().survey_scale);
    return e;
}

bool DrawingTool::run_element_command(const DrawElementPtr& element, const char* name, const char* class_name,
                                      bool forget_delete_pick)
{
    Workbench* wb = workbench();
    // Without a workbench this gives false, so finish_with stops the tool and shows no made text.
    return wb && wb->execute_command(std::make_unique<CreateDrawElementCommand>(
                     QString::fromUtf8(name), QString::fromUtf8(class_name), view().draw_host(), element,
                     forget_delete_pick));
}

void DrawingTool::finish_with(bool applied, const Tr3& made)
{
    // The stop clears the status bar; a failure the executor reported there stays.
    const QString reported = workbench() ? workbench()->status_text() : QString();
    if (on_finished)
        on_finished();
    else
        stop();
    status(applied ? tr(made) : reported);
}

void PickTool::refuse_last_pick(const Tr3& message)
{
    if (Workbench* wb = workbench())
        wb->show_warning(tr(draw_text::error_title), tr(message));
    // Only a full list loses its last pick: with 3 needed, 3 picks become 2 and the progress shows
    // 1 remaining.
    if (int(picks.size()) == needed_)
        picks.pop_back();
    view().repaint();
    show_progress();
}
