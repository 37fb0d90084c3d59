/*
 * Decides from three counts which relief data has lost its basis, removes it by one undoable
 * command and tells the user the outcome. run_refresh_scene() first reconciles the model, then
 * drops the canvas caches, then shows the status. The pair (triangles removed, contours cleared)
 * carries the result from the model step to the status text.
 */
#include "app/view_refresh.h"

#include "app/menu_texts.h"
#include "app/workbench.h"
#include "model/numbers.h"

ReliefReconcilePlan plan_relief_reconcile(std::size_t boundaries, std::size_t triangles, std::size_t contours)
{
    ReliefReconcilePlan plan;
    // Triangles are tested first, as contours depend on them. With 0 boundaries, 12 triangles and
    // 3 contours both lists go and removed_triangles is 12; with 0 triangles and 3 contours only
    // the contours go; with 1 boundary and 12 triangles nothing changes.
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
                                           ReliefReconcilePlan plan_, std::function<void()> on_change_,
                                           std::function<SceneKeyedRefs()> keyed_)
    : Command(QStringLiteral("Очистить артефакты рельефа")), tin(tin_), contours(contours_), plan(plan_),
      on_change(std::move(on_change_)), keyed(std::move(keyed_))
{
}

void ReliefCleanupCommand::execute()
{
    if (!plan.changes()) {
        applied_nothing = true;
        return;
    }
    // Both lists are copied before either is emptied, and again at every execute(), so undo()
    // returns to the state just before the latest run.
    tin_before = tin->vec();
    contours_before = contours->vec();
    if (plan.clear_tin)
        tin->clear();
    if (plan.clear_contours) {
        contours->assign({});
        if (keyed) {
            const SceneKeyedRefs refs = keyed();
            // The keys must be captured before the contour ones are dropped, or undo() would have
            // none to bring back.
            keyed_before.capture_once(refs);
            drop_scene_keys_of_kind(refs, QStringLiteral("contour"));
        }
    }
    if (on_change)
        on_change();
}

void ReliefCleanupCommand::undo()
{
    if (tin_before && plan.clear_tin)
        tin->assign(*tin_before);
    if (contours_before && plan.clear_contours) {
        contours->assign(*contours_before);
        // The references are asked for anew instead of being kept from execute(); only the
        // captured values are stored in the command.
        if (keyed)
            keyed_before.restore(keyed());
    }
    if (on_change)
        on_change();
}

std::pair<int, bool> reconcile_relief_display_model(Workbench& bench)
{
    const ReliefReconcilePlan plan = plan_relief_reconcile(bench.completed_contours()->size(),
                                                           bench.tin_triangles().size(), bench.elevation_contours().size());
    if (!plan.changes())
        return {0, false};
    // The command can stay in the undo history long after this function returns, so its callbacks
    // hold the workbench by pointer and the workbench must outlive it. The canvas is looked up at
    // each call and may be null.
    Workbench* b = &bench;
    auto command = std::make_unique<ReliefCleanupCommand>(&bench.tin_triangles(), &bench.elevation_contours(), plan,
                                                          [b] {
                                                              if (WorkbenchCanvas* c = b->canvas())
                                                                  c->invalidate_tin_edge_caches();
                                                          },
                                                          [b] { return b->scene_keyed_state(); });
    if (!bench.execute_command(std::move(command)))
        return {0, false};
    return {plan.removed_triangles, plan.clear_contours};
}

QString refresh_status_text(const QString& language, std::pair<int, bool> cleaned)
{
    // The flag is needed beside the count: clearing contours alone gives {0, true}, which must
    // still read as cleaned.
    if (cleaned.first > 0 || cleaned.second)
        return fmt_braces(tr3(language, ui_text::refresh_cleaned), cleaned.first);
    return tr3(language, ui_text::refresh_done);
}

void run_refresh_scene(Workbench& bench)
{
    std::pair<int, bool> cleaned{0, false};
    // Each step guards itself: a failing one does not stop those after it.
    try {
        cleaned = reconcile_relief_display_model(bench);
    } catch (...) {
    }
    if (WorkbenchCanvas* c = bench.canvas()) {
        try {
            // Caches go before refresh_view(true), so that the immediate repaint cannot draw from
            // them.
            c->invalidate_layer_caches(true);
            c->invalidate_contour_paths_cache();
            c->invalidate_tin_edge_caches();
            c->refresh_view(true);
        } catch (...) {
        }
    }
    try {
        const bool changed = cleaned.first > 0 || cleaned.second;
        bench.show_status(refresh_status_text(bench.settings().language, cleaned), changed ? 5000 : 3000);
    } catch (...) {
    }
}
