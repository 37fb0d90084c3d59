#include "app/view_refresh.h"

ReliefReconcilePlan plan_relief_reconcile(std::size_t boundaries, std::size_t triangles, std::size_t contours)
{
    ReliefReconcilePlan plan;
    if (triangles == 0) {
        plan.clear_contours = contours > 0;
    } else if (boundaries == 0) {
        plan.clear_tin = true;
        plan.removed_triangles = static_cast<int>(triangles);
        plan.clear_contours = contours > 0;
    }
    return plan;
}

ReliefCleanupCommand::ReliefCleanupCommand(ModelList<TinTriangle>* tin_, ModelList<ElevationContour>* contours_,
                                           ReliefReconcilePlan plan_, std::function<void()> on_change_)
    : Command(QStringLiteral("Очистить артефакты рельефа")), tin(tin_), contours(contours_), plan(plan_),
      on_change(std::move(on_change_))
{
}

void ReliefCleanupCommand::execute()
{
    if (!plan.changes()) {
        applied_nothing = true;
        return;
    }
    tin_before = tin->vec();
    contours_before = contours->vec();
    if (plan.clear_tin)
        tin->clear();
    if (plan.clear_contours)
        contours->assign({});
    if (on_change)
        on_change();
}

void ReliefCleanupCommand::undo()
{
    if (tin_before && plan.clear_tin)
        tin->assign(*tin_before);
    if (contours_before && plan.clear_contours)
        contours->assign(*contours_before);
    if (on_change)
        on_change();
}
