/*
 * Rebuilds the generated drawing of areas and relief signs that have a vertex in a set of moved
 * points, and returns closures that switch each rewritten field between its old and new value.
 * Records match by point identity, not by position, so a detached vertex at the same place does
 * not count. For each match the old fields are copied, grip_edit regenerates the record in place,
 * and the new values are read back from the list. The points must already stand at their new
 * positions when this runs.
 */
#include "selection/fills_follow_points.h"

#include "areas/area_fill_hooks.h"
#include "project/project.h"
#include "project/project_document.h"
#include "selection/grip_edit.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The order of Project::relief_lists.
const std::array<const char*, 4> RELIEF_KINDS = {"cliff_symbol", "rock_symbol", "slope_symbol", "slope_fort_symbol"};

// Call this only after the record was regenerated: the after value is read from the list here,
// while before is the copy taken earlier. The closure keeps the list and an index rather than a
// reference, so it survives a reallocation, does nothing when the index is past the end, and needs
// the list in the same order as now.
template <typename Record, typename Value, typename Access>
void record_field(FollowRestorers& out, ModelList<Record>* list, std::size_t index, Value before, Access access)
{
    Value after = access((*list)[index]);
    out.push_back([list, index, before = std::move(before), after = std::move(after), access](bool to_after) {
        if (index < list->size())
            access((*list)[index]) = to_after ? after : before;
    });
}

} // namespace

FollowRestorers regenerate_on_moved_points(Project& pj, const std::unordered_set<const Point*>& moved,
                                           const std::unordered_set<const AreaSymbolRecord*>& skip,
                                           double cliff_stroke_factor)
{
    FollowRestorers out;
    if (moved.empty())
        return out;
    const auto stands_on_moved = [&moved](const std::vector<PointPtr>& vertices) {
        return std::any_of(vertices.begin(), vertices.end(),
                           [&moved](const PointPtr& p) { return p && moved.count(p.get()); });
    };
    grip_edit::GripModel gm;
    gm.survey_scale = pj.survey_scale;
    gm.generate_talus_circles = generate_talus_circles_of;
    gm.cliff_stroke_factor = cliff_stroke_factor;
    const auto areas = pj.area_lists();
    for (std::size_t a = 0; a < areas.size(); ++a) {
        const char* key = project::AREA_LIST_KEYS[a];
        // Cuts the six characters of "_areas" off the list key, so "forest_areas" would give the
        // kind "forest".
        const QString kind = QString::fromLatin1(key, int(std::strlen(key) - std::strlen("_areas")));
        ModelList<AreaSymbolRecord>* list = areas[a];
        for (std::size_t i = 0; i < list->size(); ++i) {
            AreaSymbolRecord& r = (*list)[i];
            if (skip.count(&r) || !stands_on_moved(r.contour))
                continue;
            AreaStoredFill fill = r.stored;
            std::vector<TalusCircle> circles = r.circles;
            grip_edit::_reset_area_generated_geometry_on_contour_change(gm, kind, r);
            record_field(out, list, i, std::move(fill), [](AreaSymbolRecord& x) -> auto& { return x.stored; });
            record_field(out, list, i, std::move(circles), [](AreaSymbolRecord& x) -> auto& { return x.circles; });
        }
    }
    const auto reliefs = pj.relief_lists();
    for (std::size_t a = 0; a < reliefs.size(); ++a) {
        ModelList<ReliefSymbolRecord>* list = reliefs[a];
        for (std::size_t i = 0; i < list->size(); ++i) {
            ReliefSymbolRecord& r = (*list)[i];
            // One moved vertex on either edge is enough; skip is not consulted, as it names areas
            // only.
            if (!stands_on_moved(r.upper) && !stands_on_moved(r.lower))
                continue;
            std::vector<ReliefStroke> strokes = r.strokes;
            std::vector<ReliefCircle> circles = r.circles;
            grip_edit::_recompute_symbol_strokes_after_contour_edit(QString::fromLatin1(RELIEF_KINDS[a]), r,
                                                                    gm.survey_scale_factor(), cliff_stroke_factor);
            record_field(out, list, i, std::move(strokes), [](ReliefSymbolRecord& x) -> auto& { return x.strokes; });
            record_field(out, list, i, std::move(circles), [](ReliefSymbolRecord& x) -> auto& { return x.circles; });
        }
    }
    return out;
}
