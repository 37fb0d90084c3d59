// The survey-point snap: a linear scan for the first query of a handle, an index after.
#include "input/input_chains.h"
#include "canvas/drawing_widget.h"
#include "edit/edit_runtimes.h"
#include "input/tools/text_tool.h"
#include "input/tools/side_figure_tool.h"
#include "profile/profile_tool.h"
#include "input/tools/polygon_tool.h"
#include "surface/surface_tools.h"
#include "cogo/cogo_tools.h"
#include "input/tools/circle_3points_tool.h"
#include "cogo/annotation_tools.h"

#include "app/debug_log.h"
#include "app/errors.h"
#include "app/language.h"
#include "app/uncaught_errors.h"
#include "app/view_commands.h"
#include "input/canvas_input_state.h"
#include "input/context_menu_labels.h"
#include "input/cursor_image.h"
#include "input/mode_tables.h"
#include "selection/select_tool.h"
#include "input/snap_index.h"
#include "input/view_math.h"
#include "profile/profile_selection.h"
#include "app/workbench.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

constexpr int kSnapScansBeforeIndex = 1;

std::optional<DrawingWidget::NearestPoint> DrawingWidget::find_nearest_point(const QPointF& screen_pos,
                                                                             std::optional<double> snap_override,
                                                                             const Point* exclude_point)
{
    if (!_workbench || project().points.empty())
        return std::nullopt;
    const SceneState state = _build_scene_state();
    if (!state.valid)
        return std::nullopt;
    CanvasInputState& in = _input();
    // Commands move points in place: the history's shape is part of the handle.
    const Project& pj = project();
    std::uint64_t rev = in.snap_revision;
    rev = rev * 1000003u + pj.undo_stack.size();
    rev = rev * 1000003u + pj.redo_stack.size();
    rev = rev * 1000003u + reinterpret_cast<std::uintptr_t>(pj.undo_stack.empty() ? nullptr : pj.undo_stack.back().get());
    rev = rev * 1000003u + reinterpret_cast<std::uintptr_t>(pj.redo_stack.empty() ? nullptr : pj.redo_stack.back().get());
    const SurveyPointSnapIndex::Handle handle{pj.points.generation(), pj.points.size(), rev};
    const double radius = snap_override ? *snap_override : double(_input().snap_distance);
    SnapHit hit;
    if (!in.snap_index.built_for(handle)) {
        if (in.pending_handle == handle) {
            ++in.pending_queries;
        } else {
            in.pending_handle = handle;
            in.pending_queries = 1;
        }
        if (in.pending_queries <= kSnapScansBeforeIndex) {
            if (auto h = nearest_point_linear(pj.points.vec(), state, screen_pos, radius, exclude_point))
                hit = *h;
        } else {
            in.snap_index.build(pj.points.vec(), handle);
        }
    }
    if (in.snap_index.built_for(handle))
        hit = in.snap_index.nearest(state, screen_pos, radius, exclude_point);
    NearestPoint result;
    if (hit.point) {
        result.point = hit.point;
        result.distance = hit.distance;
    }
    return result;
}

void DrawingWidget::invalidate_snap_index() { ++_input().snap_revision; }
