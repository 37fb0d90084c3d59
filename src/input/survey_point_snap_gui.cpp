// The survey-point snap: a linear scan for the first query of a handle, an index after.
#include "input/canvas_input_state.h"

#include "project/project.h"

// With 1, the first query of a handle scans and the second builds the index, so a list that
// changes between queries never pays for a build.
constexpr int kSnapScansBeforeIndex = 1;

SnapHit snap_to_survey_point(CanvasInputState& in, const Project& pj, const SceneState& state,
                             const QPointF& screen_pos, std::optional<double> radius_override,
                             const Point* exclude_point)
{
    // Commands move points in place: the history's shape is part of the handle.
    std::uint64_t rev = in.snap_revision;
    // Multiplying before each addition makes the order of the values count; unsigned overflow
    // simply wraps. The addresses of the top commands tell apart histories of equal depth, as when
    // one command is undone and another done.
    rev = rev * 1000003u + pj.undo_stack.size();
    rev = rev * 1000003u + pj.redo_stack.size();
    rev = rev * 1000003u + reinterpret_cast<std::uintptr_t>(pj.undo_stack.empty() ? nullptr : pj.undo_stack.back().get());
    rev = rev * 1000003u + reinterpret_cast<std::uintptr_t>(pj.redo_stack.empty() ? nullptr : pj.redo_stack.back().get());
    const SurveyPointSnapIndex::Handle handle{pj.points.generation(), pj.points.size(), rev};
    const double radius = radius_override ? *radius_override : double(in.snap_distance);
    SnapHit hit;
    if (!in.snap_index.built_for(handle)) {
        if (in.pending_handle == handle) {
            ++in.pending_queries;
        } else {
            in.pending_handle = handle;
            in.pending_queries = 1;
        }
        if (in.pending_queries <= kSnapScansBeforeIndex) {
            // An empty list returns no value, and the hit then keeps its null point.
            if (auto h = nearest_point_linear(pj.points.vec(), state, screen_pos, radius, exclude_point))
                hit = *h;
        } else {
            in.snap_index.build(pj.points.vec(), handle);
        }
    }
    // Not an else branch: an index built just above answers this same query.
    if (in.snap_index.built_for(handle))
        hit = in.snap_index.nearest(state, screen_pos, radius, exclude_point);
    return hit;
}
