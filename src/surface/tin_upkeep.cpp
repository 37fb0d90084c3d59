#include "surface/tin_upkeep.h"

#include "app/debug_log.h"
#include "app/point_commands.h"
#include "surface/local_tin_updates.h"
#include "surface/structural_line_splits.h"
#include "surface/structural_line_tin.h"
#include "surface/structural_lines.h"
#include "surface/surface_hooks.h"
#include "surface/surface_host.h"
#include "surface/tin_build_scope.h"

#include <algorithm>
#include <set>
#include <unordered_set>
#include <utility>

bool tin_upkeep_applies(SurfaceHost& host)
{
    const auto* boundaries = host.completed_contours();
    if (host.tin_triangles().empty() || !boundaries || boundaries->empty())
        return false;
    int relief = 0;
    for (const PointPtr& p : host.points())
        if (p && !is_situational_point(p) && ++relief >= 3)
            return true;
    return false;
}

bool rebuild_tin_for_deleted_points(SurfaceHost& host, const std::vector<PointPtr>& deleted)
{
    const std::vector<PointPtr> relief = relief_points_for_tin(deleted);
    if (relief.empty() || !tin_upkeep_applies(host))
        return false;
    return rebuild_after_deleted_relief_points(host, relief);
}

static const QString FLIP_LOG = QStringLiteral("edgeflip_debug.log");

static void log_flip(const QString& line)
{
    if (is_debug_io_enabled())
        debug_log(FLIP_LOG, line);
}


bool partial_rebuild_for_points(SurfaceHost& host, const std::vector<PointPtr>& points, bool require_multiple_contours)
{
    if (const auto& hook = surface_hooks().partial_rebuild_for_points) {
        // A replacement stands for the whole route, boundary lookup included.
        if (require_multiple_contours && contour_indices_for_relief_points(host, points).size() < 2)
            return false;
        return hook(host, points);
    }
    try {
        const std::vector<int> indices = contour_indices_for_relief_points(host, points);
        if (indices.empty() || (require_multiple_contours && indices.size() < 2))
            return false;
        return host.run_build_tin_surface(indices, false, &points, false);
    } catch (const std::exception& e) {
        log_flip(QStringLiteral("[TIN-LOCAL][ERR] overlap point rebuild failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log_flip(QStringLiteral("[TIN-LOCAL][ERR] overlap point rebuild failed: unknown error"));
    }
    return false;
}

static bool remove_locally(SurfaceHost& host, const std::vector<PointPtr>& points)
{
    try {
        if (const auto& hook = surface_hooks().local_tin_remove_deleted_points)
            return hook(host, points);
        return local_tin_remove_deleted_points(host, points);
    } catch (const std::exception& e) {
        log_flip(QStringLiteral("[TIN-LOCAL][ERR] local removal failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        log_flip(QStringLiteral("[TIN-LOCAL][ERR] local removal failed: unknown error"));
    }
    return false;
}

bool rebuild_after_deleted_relief_points(SurfaceHost& host, const std::vector<PointPtr>& deleted)
{
    const std::size_t boundaries = contour_indices_for_relief_points(host, deleted).size();
    if (boundaries >= 2 && partial_rebuild_for_points(host, deleted, true))
        return true;
    if (deleted.size() > 1)
        return partial_rebuild_for_points(host, deleted, false);
    return remove_locally(host, deleted);
}

// Triangles that still hold deleted points (a failed route, or no upkeep at all) are
// taken out without a filling, the contours over them cut.
static void remove_leftover_triangles(SurfaceHost& host, const std::vector<PointPtr>& deleted)
{
    TrianglesOfPoints hit = triangles_of_points(host, deleted);
    if (hit.positions.empty())
        return;
    push_local_tin_command(host, make_local_tin_command(host, std::move(hit.positions), std::move(hit.triangles), {}));
}

static void collapse_auto_rebuild_undo(SurfaceHost& host, std::size_t stack_len_before)
{
    host.drop_undo_entries_above(stack_len_before);
}

// A local rebuild that cannot apply or throws counts as failed; the caller falls back.
static bool local_rebuild_after_deletion(SurfaceHost& host, const std::vector<PointPtr>& deleted)
{
    if (!tin_upkeep_applies(host))
        return false;
    try {
        return rebuild_after_deleted_relief_points(host, deleted);
    } catch (...) {
        return false;
    }
}

// The built-in local removal of one point, whose commands take themselves back exactly.
static bool local_removal_only(SurfaceHost& host, const std::vector<PointPtr>& relief)
{
    const SurfaceHooks& hooks = surface_hooks();
    if (hooks.make_local_tin_command || hooks.local_tin_remove_deleted_points || hooks.partial_rebuild_for_points ||
        hooks.patch_contours_locally || relief.size() != 1)
        return false;
    return contour_indices_for_relief_points(host, relief).size() < 2;
}

static std::vector<CommandPtr> take_entries_above(SurfaceHost& host, std::size_t size)
{
    auto& stack = host.project().undo_stack;
    std::vector<CommandPtr> out;
    if (stack.size() <= size)
        return out;
    for (auto it = stack.begin() + static_cast<std::ptrdiff_t>(size); it != stack.end(); ++it)
        out.push_back(std::move(*it));
    stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(size), stack.end());
    return out;
}

// The structural lines a deletion changed (by position) and the segments they gained:
// a line that lost a point goes straight over its place.
struct StraightenedLines {
    std::vector<std::size_t> at;
    std::vector<std::pair<PointPtr, PointPtr>> segments;
};

static StraightenedLines straightened_lines(SurfaceHost& host, const _DeletePointsBase& cmd)
{
    StraightenedLines out;
    const ModelList<StructuralLineEntry>* lines = host.structural_lines();
    if (!cmd.lines_before || !lines || lines->size() + cmd.lines_removed.size() != cmd.lines_before->size())
        return out;
    // The lines left without a segment are no longer in the list.
    std::size_t from = 0;
    for (std::size_t i = 0; i < lines->size(); ++i, ++from) {
        while (std::find(cmd.lines_removed.begin(), cmd.lines_removed.end(), static_cast<qint64>(from)) !=
               cmd.lines_removed.end())
            ++from;
        const auto* now = std::get_if<StructuralLine>(&(*lines)[i]);
        const auto* was = std::get_if<StructuralLine>(&(*cmd.lines_before)[from]);
        if (!now || !was || (now->base == was->base && now->generated == was->generated))
            continue;
        out.at.push_back(i);
        std::set<std::pair<const Point*, const Point*>> old;
        const std::vector<PointPtr> before = structural_line_chain(*was), after = structural_line_chain(*now);
        for (std::size_t k = 1; k < before.size(); ++k)
            old.insert(std::minmax(before[k - 1].get(), before[k].get()));
        for (std::size_t k = 1; k < after.size(); ++k)
            if (!old.count(std::minmax(after[k - 1].get(), after[k].get())))
                out.segments.emplace_back(after[k - 1], after[k]);
    }
    return out;
}

// Where the straightened lines now cross another line (or pass a measured point), both
// are split as a Build TIN splits them, in the deletion's own step. The positions of
// the lines whose segments the TIN must take.
static std::vector<std::size_t> split_straightened_lines(SurfaceHost& host, _DeletePointsBase& cmd)
{
    const StraightenedLines s = straightened_lines(host, cmd);
    std::vector<std::size_t> at = s.at;
    StructuralLineSplits splits = split_structural_lines_along(host, s.segments);
    if (splits.empty() && splits.made.empty())
        return at;
    for (const LineRecordChange& c : splits.changed)
        at.push_back(c.at);
    cmd.line_upkeep.push_back(std::make_unique<StructuralLineSplitsCommand>(&host, std::move(splits)));
    return at;
}

// Each segment of the lines at `at` becomes a TIN edge, their new points TIN vertices;
// a vertex no longer listed (a deleted pick a line still holds) stays out.
static void insert_lines_into_tin(SurfaceHost& host, std::vector<std::size_t> at)
{
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    const ModelList<StructuralLineEntry>* lines = host.structural_lines();
    if (at.empty() || !lines)
        return;
    std::unordered_set<const Point*> listed, gone;
    for (const PointPtr& p : host.points())
        listed.insert(p.get());
    for (std::size_t i : at)
        if (const auto* line = i < lines->size() ? std::get_if<StructuralLine>(&(*lines)[i]) : nullptr)
            for (const PointPtr& p : structural_line_chain(*line))
                if (!listed.count(p.get()))
                    gone.insert(p.get());
    for (std::size_t i : at)
        if (const auto* line = i < lines->size() ? std::get_if<StructuralLine>(&(*lines)[i]) : nullptr) {
            try {
                insert_structural_line_into_tin(host, *line, &gone);
            } catch (...) {
            }
        }
}

static void deleted_points_route(SurfaceHost& host, _DeletePointsBase& cmd)
{
    const std::vector<PointPtr> relief = relief_points_for_tin(cmd.points_leaving());
    if (relief.empty())
        return;
    // The first execution left the TIN as it found it.
    const bool local = local_removal_only(host, relief);
    if (!local)
        cmd.capture_tin_before_upkeep();
    const bool upkeep = tin_upkeep_applies(host);
    std::vector<std::size_t> lines_in;
    if (upkeep) {
        try {
            lines_in = split_straightened_lines(host, cmd);
        } catch (...) {
        }
    }
    const std::size_t stack_len = host.undo_history_size();
    if (!local_rebuild_after_deletion(host, relief))
        log_flip(QStringLiteral("[TIN-LOCAL][SKIP] delete points: local rebuild failed (%1 relief pts)")
                     .arg(relief.size()));
    try {
        remove_leftover_triangles(host, relief);
    } catch (...) {
    }
    if (upkeep)
        insert_lines_into_tin(host, lines_in);
    if (local)
        cmd.keep_upkeep(take_entries_above(host, stack_len));
    try {
        cmd.capture_auto_rebuild_state();
    } catch (...) {
    }
    collapse_auto_rebuild_undo(host, stack_len);
}

// The upkeep's entries go into the deletion's own entry: one Undo takes the line, its
// points' triangles and the contour patch back together.
static void structural_line_deleted_route(SurfaceHost& host, DeleteStructuralLineCommand& line)
{
    const std::vector<PointPtr> removed = line.removed_points();
    if (removed.empty())
        return;
    auto& stack = host.project().undo_stack;
    const auto at = std::find_if(stack.begin(), stack.end(), [&](const CommandPtr& c) { return c.get() == &line; });
    if (at == stack.end())
        return;
    const auto line_pos = at - stack.begin();
    try {
        if (!local_rebuild_after_deletion(host, removed))
            remove_leftover_triangles(host, removed);
    } catch (...) {
    }
    for (auto it = stack.begin() + line_pos + 1; it != stack.end(); ++it)
        line.upkeep.push_back(std::move(*it));
    stack.erase(stack.begin() + line_pos + 1, stack.end());
}

static void height_route(SurfaceHost& host, EditPointHeightCommand& cmd)
{
    if (!cmd.point || is_situational_point(cmd.point))
        return;
    std::vector<TriData> old_data, new_data;
    for (const TinTriangle& t : host.tin_triangles()) {
        if (std::none_of(t.p.begin(), t.p.end(), [&](const PointPtr& p) { return p == cmd.point; }))
            continue;
        TriData now = tri_data_of(t), before = now;
        for (int k = 0; k < 3; ++k)
            if (t[k] == cmd.point)
                before.v[static_cast<std::size_t>(k)][2] = cmd.old_height;
        old_data.push_back(before);
        new_data.push_back(now);
    }
    if (new_data.empty())
        return;
    host.execute_command(std::make_unique<LocalTINContourPatchCommand>(&host, std::move(old_data),
                                                                    std::move(new_data)));
}

bool rebuild_after_created_relief_point(SurfaceHost& host, const PointPtr& point)
{
    if (!point || is_situational_point(point))
        return false;
    if (contour_indices_for_relief_points(host, {point}).size() >= 2 && partial_rebuild_for_points(host, {point}, true))
        return true;
    try {
        return local_tin_insert_point(host, point);
    } catch (...) {
        return false;
    }
}

// The line's inserts go into the line's own entry: one Undo takes the line, its points
// in the TIN and its contour patch back together.
static void structural_line_created_route(SurfaceHost& host, _CreateSL& line)
{
    if (line.rec.generated.empty())
        return;
    // A replaced insert command records nothing to take the run back from: the TIN
    // before it is kept instead.
    std::optional<std::vector<TinTriangle>> before;
    if (surface_hooks().make_local_tin_command)
        before = host.tin_triangles().vec();
    LocalTinRun run;
    try {
        // The line's segments become TIN edges; the point-by-point insert stays for a
        // line whose area could not be triangulated whole.
        if (!insert_structural_line_into_tin(host, line.rec))
            run = batch_local_tin_insert_points(host, line.rec.generated, QStringLiteral("structural line"));
    } catch (...) {
    }
    local_tin_batch_state().reset();
    auto& stack = host.project().undo_stack;
    const auto at = std::find_if(stack.begin(), stack.end(), [&](const CommandPtr& c) { return c.get() == &line; });
    if (at == stack.end())
        return;
    std::vector<CommandPtr> steps;
    for (auto it = std::next(at); it != stack.end(); ++it)
        steps.push_back(std::move(*it));
    stack.erase(std::next(at), stack.end());
    if (!steps.empty())
        line.upkeep = before ? std::make_unique<LocalTinRunUndo>(*before, host.tin_triangles(), std::move(steps))
                             : std::make_unique<LocalTinRunUndo>(run, host.tin_triangles(), std::move(steps));
}

void auto_rebuild_tin_after_command(SurfaceHost& host, Command* command)
{
    if (!command || dynamic_cast<LocalTINInsertCommand*>(command) || dynamic_cast<LocalTINContourPatchCommand*>(command))
        return;
    // Deletions also run when the upkeep itself does not apply: the triangles of the
    // deleted points leave the TIN all the same.
    if (auto* del = dynamic_cast<_DeletePointsBase*>(command)) {
        deleted_points_route(host, *del);
        return;
    }
    if (auto* line = dynamic_cast<DeleteStructuralLineCommand*>(command)) {
        structural_line_deleted_route(host, *line);
        return;
    }
    if (command->name() == QStringLiteral("Удалить структурную линию"))
        return;
    if (!tin_upkeep_applies(host))
        return;
    if (auto* create = dynamic_cast<CreatePointCommand*>(command)) {
        rebuild_after_created_relief_point(host, create->point);
        return;
    }
    // The batch of COGO division points is situational: the TIN stays.
    if (command->className() == QStringLiteral("CreatePointsCommand"))
        return;
    if (auto* edit = dynamic_cast<EditPointHeightCommand*>(command)) {
        height_route(host, *edit);
        return;
    }
    if (command->name() == QStringLiteral("Создать структурную линию"))
        if (auto* sl = dynamic_cast<_CreateSL*>(command))
            structural_line_created_route(host, *sl);
}

