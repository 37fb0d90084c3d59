#pragma once
// View > Refresh: drops stale interaction pictures and every render cache, brings the
// TIN and the elevation contours back in line with the surface boundaries, repaints at
// once and reports in the status bar. The model clean-up is one undoable command.
#include "app/command.h"
#include "model/model_list.h"
#include "model/surface_records.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class MainWindow;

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
    ReliefCleanupCommand(ModelList<TinTriangle>* tin, ModelList<ElevationContour>* contours, ReliefReconcilePlan plan,
                         std::function<void()> on_change = {});
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("ReliefCleanupCommand"); }

    ModelList<TinTriangle>* tin;
    ModelList<ElevationContour>* contours;
    ReliefReconcilePlan plan;
    std::function<void()> on_change;
    std::optional<std::vector<TinTriangle>> tin_before;
    std::optional<std::vector<ElevationContour>> contours_before;
};

// The model step of the refresh: (triangles removed, whether contours were cleared).
std::pair<int, bool> reconcile_relief_display_model(MainWindow& w);
// The View > Refresh handler.
void run_refresh_scene(MainWindow& w);
