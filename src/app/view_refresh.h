#pragma once
// View > Refresh: drops stale interaction pictures and every render cache, brings the
// TIN and the elevation contours back in line with the surface boundaries, repaints at
// once and reports in the status bar. The model clean-up is one undoable command.
#include "app/command.h"
#include "model/model_list.h"
#include "model/surface_records.h"
#include "selection/scene_key_remap.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class MainWindow;
class Workbench;

// What the model step removes: a TIN without any surface boundary (with its contours),
// and elevation contours without a TIN.
struct ReliefReconcilePlan {
    bool clear_tin = false;
    bool clear_contours = false;
    int removed_triangles = 0;
    bool changes() const { return clear_tin || clear_contours; }
};
ReliefReconcilePlan plan_relief_reconcile(std::size_t boundaries, std::size_t triangles, std::size_t contours);

// Empties the TIN in place and replaces the contours by a new empty list; undo puts both
// back. `on_change` runs after each step (edge index and canvas upkeep).
class ReliefCleanupCommand : public Command {
public:
    // `keyed`, when given, reaches the selection, hidden, order and style keys: those of
    // contour pieces go with the contours and come back with them.
    ReliefCleanupCommand(ModelList<TinTriangle>* tin, ModelList<ElevationContour>* contours, ReliefReconcilePlan plan,
                         std::function<void()> on_change = {}, std::function<SceneKeyedRefs()> keyed = {});
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("ReliefCleanupCommand"); }

    ModelList<TinTriangle>* tin;
    ModelList<ElevationContour>* contours;
    ReliefReconcilePlan plan;
    std::function<void()> on_change;
    std::optional<std::vector<TinTriangle>> tin_before;
    std::optional<std::vector<ElevationContour>> contours_before;
    std::function<SceneKeyedRefs()> keyed;
    SceneKeyedUndo keyed_before;
};

// The model step of the refresh on any workbench: (triangles removed, whether contours
// were cleared). One command through the workbench's executor.
std::pair<int, bool> reconcile_relief_display_model(Workbench& bench);
std::pair<int, bool> reconcile_relief_display_model(MainWindow& w);
// The refresh on any workbench: the model step, every canvas cache dropped, an
// immediate repaint and the status text.
void run_refresh_scene(Workbench& bench);
// The View > Refresh handler of the window: also ends leftover interaction pictures
// and pending repaints of its canvas.
void run_refresh_scene(MainWindow& w);
// The status text of a refresh that cleaned or did not.
QString refresh_status_text(const QString& language, std::pair<int, bool> cleaned);
