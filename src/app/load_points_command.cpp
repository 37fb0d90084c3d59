/*
 * Adds a batch of points to the project as one undoable step: execute keeps a copy of the whole
 * list before appending, and undo puts that copy back.
 */
#include "app/point_commands.h"

#include "app/workbench.h"
#include "model/numbers.h"

namespace {

void refresh_canvas(Workbench* workbench)
{
    if (WorkbenchCanvas* c = workbench->canvas())
        c->refresh_view(false);
}

} // namespace

// The base class is initialised first, so the count is read before to_add is moved from.
LoadPointsCommand::LoadPointsCommand(Workbench* wb, std::vector<PointPtr> to_add)
    : Command(fmt_braces(QStringLiteral("Загрузить {} точек"), static_cast<qint64>(to_add.size()))), workbench(wb),
      points_to_add(std::move(to_add))
{
}

void LoadPointsCommand::execute()
{
    if (!workbench)
        return;
    ModelList<PointPtr>& points = workbench->project().points;
    // Taken again on each execute, so a redo starts from the list as it then is.
    points_before = points.vec();
    std::vector<PointPtr> next = points_before;
    next.insert(next.end(), points_to_add.begin(), points_to_add.end());
    points = std::move(next);
    refresh_canvas(workbench);
}

void LoadPointsCommand::undo()
{
    if (!workbench)
        return;
    workbench->project().points = points_before;
    refresh_canvas(workbench);
}
