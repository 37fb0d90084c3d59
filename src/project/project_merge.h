#pragma once
// File > Merge projects: another project file's drawing appended to the open project as
// one undoable command. Points are matched by position (0.001 m window, the first point
// in list order wins); where old and new surface boundaries overlap, the TIN and the
// contours there are rebuilt.
#include "app/command.h"
#include "model/model_list.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "model/symbol_records.h"
#include "model/draw_element.h"

#include <rapidjson/document.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Project;
class SceneStyleOverrideMap;
class SurfaceHost;

namespace project {

// One of the area and relief lists, in the order the merge reads them.
struct MergeSymbolList {
    const char* key;
    ModelList<AreaSymbolRecord>* areas = nullptr;  // one of the two is set
    ModelList<ReliefSymbolRecord>* relief = nullptr;
};

// The lists a merge appends to, and the window services it calls.
struct MergeLists {
    ModelList<PointPtr>* points = nullptr;
    ModelList<TinTriangle>* tin_triangles = nullptr;
    ModelList<ElevationContour>* elevation_contours = nullptr;
    ModelList<StructuralLineEntry>* structural_lines = nullptr;
    std::optional<std::vector<GridNode>>* grid_nodes = nullptr;
    ModelList<DrawElementPtr>* draw_elements = nullptr;
    std::vector<MergeSymbolList> symbols; // 27 lists
    ModelList<std::vector<PointPtr>>* boundaries = nullptr;
    SceneStyleOverrideMap* overrides = nullptr;
    SurfaceHost* surface = nullptr; // the overlap rebuild and its log
    std::function<void()> refresh;  // drops every render cache and repaints at once
};

// The lists of the project document (its surface boundaries and style overrides too);
// the surface host and the refresh are left to the caller.
MergeLists merge_lists_of(Project& project);
// The workbench's project with the workbench as its surface host and the canvas refresh.
MergeLists merge_lists_of(SurfaceHost& host);

// Everything a merge may change, as it was at one moment.
struct MergeSnapshot;
struct MergeKeyedState;

std::shared_ptr<MergeSnapshot> capture_merge_state(MergeLists& lists);
// Installs new lists holding the snapshot's records (caches keyed on list identity
// rebuild); nothing for a null snapshot.
void restore_merge_state(MergeLists& lists, const std::shared_ptr<MergeSnapshot>& snapshot);

// Appends the graphics of the document; returns the number of points of its point list
// that were added. Throws on a fault in its points, boundaries or TIN (or a document or
// graphics member that is not an object); a fault in a later list ends that list only.
// `release_document`, when given, is called once the document is read through, before the
// overlapping TINs are rebuilt (the document is not touched after it). *rebuilt, when
// given, tells whether that rebuild changed the surface.
int apply_merge_project_data(MergeLists& lists, const rapidjson::Value& document, int prev_contours_count,
                             const std::function<void()>& release_document = {}, bool* rebuilt = nullptr);

// What the first execution gave, for the handler's box (the command itself may be gone).
struct MergeOutcome {
    int merged_points_count = 0;
    QString error; // set when the first execution failed
};

class MergeProjectsCommand : public Command {
public:
    MergeProjectsCommand(MergeLists lists, std::shared_ptr<const rapidjson::Document> project_data,
                         int prev_contours_count, std::shared_ptr<MergeOutcome> outcome = nullptr);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("MergeProjectsCommand"); }

    int merged_points_count() const { return merged_points_count_; }

private:
    MergeLists lists_;
    std::shared_ptr<const rapidjson::Document> project_data_;
    int prev_contours_count_ = 0;
    std::shared_ptr<MergeSnapshot> before_state_;
    std::shared_ptr<MergeSnapshot> after_state_;
    // The selection, hidden, draw-order and style keys before the merge: a rebuild of the
    // overlaps redraws contours, and positional contour keys then name other pieces.
    std::shared_ptr<MergeKeyedState> keyed_;
    bool rebuilt_ = false;
    int merged_points_count_ = 0;
    std::shared_ptr<MergeOutcome> outcome_;
};

// Merge as an operation of the project document: the command appending the file's
// drawing to the document's lists, after the boundaries it holds now. The surface host
// rebuilds where old and new boundaries overlap; refresh repaints after each step.
std::unique_ptr<MergeProjectsCommand> merge_command(Project& project, SurfaceHost* surface,
                                                    std::shared_ptr<const rapidjson::Document> project_data,
                                                    std::shared_ptr<MergeOutcome> outcome = nullptr,
                                                    std::function<void()> refresh = {});

// The File-menu handler.
void run_merge_projects(SurfaceHost& host);

} // namespace project
