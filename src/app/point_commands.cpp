// The point commands on the workbench: deletions with their TIN snapshots, height
// edits and point creation.
#include "app/point_commands.h"

#include "app/errors.h"
#include "app/workbench.h"
#include "canvas/point_edit_journal.h"
#include "model/list_relocate.h"
#include "model/numbers.h"
#include "surface/structural_lines.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {

void refresh_canvas(Workbench* bench)
{
    if (bench && bench->canvas())
        bench->canvas()->refresh_view();
}

// Removes `p` from the list by identity; false when it is not there.
bool remove_by_identity(ModelList<PointPtr>& points, const PointPtr& p)
{
    const auto it = std::find(points.begin(), points.end(), p);
    if (it == points.end())
        return false;
    points.erase(it);
    return true;
}

} // namespace

bool is_situational_point(const Point* point) { return point && point->situational.value_or(false); }

double point_display_height(const Point* point, Workbench& bench)
{
    if (!point)
        return 0.0;
    if (is_situational_point(point) && bench.drawing_widget() && !bench.project().tin_triangles.empty()) {
        try {
            const double h = bench.interpolate_height_from_surface(point->north, point->east);
            if (std::isfinite(h))
                return h;
        } catch (...) {
        }
    }
    return point->height;
}
bool is_situational_point(const PointPtr& point) { return is_situational_point(point.get()); }

double point_shown_height(const Point& point, Workbench* workbench)
{
    if (workbench && is_situational_point(&point) && !workbench->project().tin_triangles.empty()) {
        try {
            const double h = workbench->interpolate_height_from_surface(point.north, point.east);
            if (std::isfinite(h))
                return h;
        } catch (...) {
        }
    }
    return point.height;
}

PointPtr mark_point_situational(PointPtr point)
{
    if (point)
        point->situational = true;
    return point;
}

std::vector<PointPtr> relief_points_for_tin(const std::vector<PointPtr>& points)
{
    std::vector<PointPtr> out;
    out.reserve(points.size());
    for (const PointPtr& p : points)
        if (p && !is_situational_point(p))
            out.push_back(p);
    return out;
}

std::vector<ElevationContour> _copy_elevation_contours(const std::vector<ElevationContour>& contours)
{
    std::vector<ElevationContour> out;
    out.reserve(contours.size());
    for (const ElevationContour& c : contours) {
        ElevationContour copy;
        copy.elevation = c.elevation;
        copy.thick = c.thick;
        copy.polylines = c.polylines;
        out.push_back(std::move(copy));
    }
    return out;
}

_DeletePointsBase::_DeletePointsBase(const QString& name_pattern, Workbench* b, std::vector<PointPtr> to_delete)
    : Command(fmt_braces(name_pattern, static_cast<qint64>(to_delete.size()))), bench(b),
      points_to_delete(std::move(to_delete))
{
}

namespace {

SceneKeyedRefs keyed_state_of(Workbench* w)
{
    return w ? w->scene_keyed_state() : SceneKeyedRefs{};
}

// The edit as the point layer and the plan extent read it (canvas/point_edit_journal.h).
void record_point_list_edit(const PointEditJournal::Handle& before, const ModelList<PointPtr>& points,
                            const std::vector<std::size_t>& removed, const std::vector<std::size_t>& added,
                            const std::vector<PointPtr>& removed_points)
{
    PointListEdit edit;
    edit.before = before;
    edit.after = {points.generation(), points.size()};
    edit.removed = removed;
    edit.added = added;
    edit.take_removed_box(removed_points);
    point_edit_journal().record(std::move(edit));
}

// The names among `gone` that no point left in the list carries.
QSet<QString> names_gone(QSet<QString> gone, const ModelList<PointPtr>& left)
{
    if (gone.isEmpty())
        return gone;
    if (gone.size() > 8) {
        for (const PointPtr& p : left)
            if (p)
                gone.remove(p->name);
        return gone;
    }
    // A handful of names is quicker compared than hashed against every point's.
    std::vector<QString> few(gone.begin(), gone.end());
    for (const PointPtr& p : left) {
        if (!p)
            continue;
        for (std::size_t i = 0; i < few.size(); ++i)
            if (few[i] == p->name) {
                few.erase(few.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        if (few.empty())
            break;
    }
    return QSet<QString>(few.begin(), few.end());
}

} // namespace

void _DeletePointsBase::_capture_before()
{
    if (const SceneKeyedRefs refs = keyed_state_of(bench); !keyed_before && !refs.empty())
        keyed_before = capture_scene_keyed_state(refs);
}

void _DeletePointsBase::capture_tin_before_upkeep()
{
    if (!bench)
        return;
    if (!tin_before)
        tin_before = bench->tin_triangles().vec();
    if (!elev_before)
        elev_before = _copy_elevation_contours(bench->elevation_contours().vec());
}

void _DeletePointsBase::capture_auto_rebuild_state()
{
    if (!bench)
        return;
    if (tin_before) {
        tin_after = bench->tin_triangles().vec();
        elev_after = _copy_elevation_contours(bench->elevation_contours().vec());
    }
    if (const SceneKeyedRefs refs = keyed_state_of(bench); !refs.empty())
        keyed_after = capture_scene_keyed_state(refs);
}

void _DeletePointsBase::keep_upkeep(std::vector<CommandPtr> steps)
{
    for (CommandPtr& c : steps)
        if (c)
            upkeep.push_back(std::move(c));
}

namespace {

// Takes the first occurrence of each of `wanted` out of the list (by identity, a point
// named twice taking two), as one find-and-erase per point after another would: their
// positions before (ascending) and the points taken.
void take_out_first_occurrences(ModelList<PointPtr>& points, const std::vector<PointPtr>& wanted_points,
                                std::vector<std::size_t>& at, std::vector<PointPtr>& taken)
{
    at.clear();
    taken.clear();
    std::unordered_map<const Point*, int> wanted;
    for (const PointPtr& p : wanted_points)
        ++wanted[p.get()];
    // A handful of points is quicker compared than hashed against every point.
    const bool hashed = wanted.size() > 8;
    std::vector<std::pair<const Point*, int>> few;
    if (!hashed)
        few.assign(wanted.begin(), wanted.end());
    const auto take = [&](const Point* p) {
        if (hashed) {
            const auto it = wanted.find(p);
            if (it == wanted.end())
                return false;
            if (--it->second == 0)
                wanted.erase(it);
            return true;
        }
        for (auto& [q, count] : few)
            if (q == p && count > 0) {
                --count;
                return true;
            }
        return false;
    };
    std::size_t left = wanted_points.size();
    for (std::size_t i = 0; i < points.size() && left > 0; ++i)
        if (take(points[i].get())) {
            at.push_back(i);
            taken.push_back(points[i]);
            --left;
        }
    const PointEditJournal::Handle before{points.generation(), points.size()};
    take_out_positions(points, at);
    if (!at.empty())
        record_point_list_edit(before, points, at, {}, taken);
}

// Puts the points taken out at `at` back there.
void put_points_back(ModelList<PointPtr>& points, const std::vector<std::size_t>& at,
                     const std::vector<PointPtr>& taken)
{
    const PointEditJournal::Handle before{points.generation(), points.size()};
    put_in_positions(points, at, taken);
    if (!at.empty() && at.size() == taken.size())
        record_point_list_edit(before, points, {}, at, {});
}

void append_points(ModelList<PointPtr>& points, const std::vector<PointPtr>& more)
{
    if (more.empty())
        return;
    const PointEditJournal::Handle before{points.generation(), points.size()};
    std::vector<std::size_t> added;
    for (std::size_t i = 0; i < more.size(); ++i)
        added.push_back(points.size() + i);
    points.insert(points.end(), more.begin(), more.end());
    record_point_list_edit(before, points, {}, added, {});
}

} // namespace

void _DeletePointsBase::take_points_out()
{
    take_out_first_occurrences(bench->points(), points_to_delete, removed_at, removed_points);
}

std::vector<PointPtr> _DeletePointsBase::points_leaving() const
{
    std::vector<PointPtr> out = points_to_delete;
    out.insert(out.end(), line_points_out_.begin(), line_points_out_.end());
    return out;
}

// A redo takes the upkeep's commands again (or puts the TIN kept whole after it back).
void _DeletePointsBase::redo_tin_state()
{
    for (const CommandPtr& c : upkeep)
        c->execute();
    if (upkeep.empty() && tin_after)
        bench->tin_triangles() = *tin_after;
    if (upkeep.empty() && elev_after)
        bench->elevation_contours() = _copy_elevation_contours(*elev_after);
    if (keyed_after)
        restore_scene_keyed_state(keyed_state_of(bench), *keyed_after);
    // Triangles of the deleted points are left only where no upkeep ran.
    if (upkeep.empty())
        drop_triangles_of_deleted_points();
}

// A structural line that held a deleted point would still run through it, saved as its
// vertex and back in the list on Open: the point leaves the line, which goes straight
// over its place (structural_line_without). The points of the replaced segments leave
// the list with the deleted ones, those made along the new segments join it, and a line
// left without a segment goes. Worked out once; a redo puts the same records and points.
void _DeletePointsBase::straighten_structural_lines()
{
    ModelList<StructuralLineEntry>* lines = bench->structural_lines();
    if (!lines)
        return;
    if (!executed_) {
        std::unordered_set<const Point*> gone;
        for (const PointPtr& p : points_to_delete)
            if (p)
                gone.insert(p.get());
        const auto is_gone = [&gone](const PointPtr& p) { return p && gone.count(p.get()) > 0; };
        const auto holds_gone = [&is_gone](const StructuralLineEntry& e) {
            const auto* line = std::get_if<StructuralLine>(&e);
            return line && (std::any_of(line->base.begin(), line->base.end(), is_gone) ||
                            std::any_of(line->generated.begin(), line->generated.end(), is_gone));
        };
        if (gone.empty() || std::none_of(lines->begin(), lines->end(), holds_gone))
            return;
        lines_before = lines->vec();
        const double step = structural_line_step(bench->project().survey_scale);
        int free_number = 0;
        std::vector<StructuralLineEntry> next;
        std::vector<PointPtr> dropped;
        for (std::size_t i = 0; i < lines_before->size(); ++i) {
            const StructuralLineEntry& e = (*lines_before)[i];
            const auto* line = std::get_if<StructuralLine>(&e);
            if (!line || !holds_gone(e)) {
                next.push_back(e);
                continue;
            }
            int n = structural_line_number(*line);
            if (n <= 0) {
                if (free_number <= 0)
                    free_number = next_structural_line_number(lines->vec(), bench->points().vec());
                n = free_number++;
            }
            LineAfterDeletion after = *structural_line_without(*line, gone, step, n);
            dropped.insert(dropped.end(), after.dropped.begin(), after.dropped.end());
            line_points_in_.insert(line_points_in_.end(), after.made.begin(), after.made.end());
            if (after.line.base.size() < 2)
                lines_removed.push_back(static_cast<qint64>(i));
            else
                next.push_back(std::move(after.line));
        }
        // A point another line holds (where two lines cross) stays in the list.
        std::unordered_set<const Point*> held;
        for (const StructuralLineEntry& e : next)
            if (const auto* line = std::get_if<StructuralLine>(&e))
                for (const std::vector<PointPtr>* list : {&line->base, &line->generated})
                    for (const PointPtr& p : *list)
                        held.insert(p.get());
        for (const PointPtr& p : dropped)
            if (p && !held.count(p.get()) && !gone.count(p.get()) && held.insert(p.get()).second)
                line_points_out_.push_back(p);
        lines_after_ = std::move(next);
    }
    if (!lines_after_)
        return;
    *lines = *lines_after_;
    take_out_first_occurrences(bench->points(), line_points_out_, line_out_at_, line_out_taken_);
    append_points(bench->points(), line_points_in_);
    if (!lines_removed.empty())
        apply_scene_position_map(keyed_state_of(bench), QStringLiteral("struct_line"), 0,
                                 position_map_after_removal(lines_removed));
}

// Undoes the point-list part of straighten_structural_lines.
void _DeletePointsBase::put_line_points_back()
{
    if (!lines_after_)
        return;
    std::vector<std::size_t> at;
    std::vector<PointPtr> taken;
    take_out_first_occurrences(bench->points(), line_points_in_, at, taken);
    put_points_back(bench->points(), line_out_at_, line_out_taken_);
}

// A triangle that keeps a deleted point would draw and interpolate through a point that
// is no longer in the project; undo puts such triangles back where they stood.
void _DeletePointsBase::drop_triangles_of_deleted_points()
{
    dropped_at_.clear();
    dropped_.clear();
    std::unordered_set<const Point*> gone;
    for (const PointPtr& p : points_leaving())
        if (p)
            gone.insert(p.get());
    if (gone.empty())
        return;
    ModelList<TinTriangle>& tin = bench->tin_triangles();
    for (std::size_t i = 0; i < tin.size(); ++i) {
        const TinTriangle& t = tin[i];
        if (std::any_of(t.p.begin(), t.p.end(), [&gone](const PointPtr& p) { return p && gone.count(p.get()); })) {
            dropped_at_.push_back(i);
            dropped_.push_back(t);
        }
    }
    take_out_positions(tin, dropped_at_);
}

void _DeletePointsBase::execute()
{
    if (!bench)
        return;
    _capture_before();
    take_points_out();
    straighten_structural_lines();
    // Keys of names no point carries any more lapse (undo restores the capture); only
    // the names that have keys are looked for among the points left.
    QSet<QString> names;
    for (const PointPtr& p : points_leaving())
        if (p)
            names.insert(p->name);
    const SceneKeyedRefs refs = keyed_state_of(bench);
    const QSet<QString> gone_names = names_gone(point_names_with_keys(refs, names), bench->points());
    drop_point_scene_keys(refs, gone_names);
    // The first execution leaves the TIN to the upkeep that follows it (the local removal
    // needs the deleted points' triangles to fill their hole; it drops them when it
    // cannot).
    if (executed_) {
        for (const CommandPtr& c : line_upkeep)
            c->execute();
        redo_tin_state();
    }
    executed_ = true;
    refresh_canvas(bench);
}

void _DeletePointsBase::undo()
{
    if (!bench)
        return;
    for (auto it = upkeep.rbegin(); it != upkeep.rend(); ++it)
        (*it)->undo();
    for (auto it = line_upkeep.rbegin(); it != line_upkeep.rend(); ++it)
        (*it)->undo();
    put_in_positions(bench->tin_triangles(), dropped_at_, dropped_);
    dropped_at_.clear();
    dropped_.clear();
    put_line_points_back();
    put_points_back(bench->points(), removed_at, removed_points);
    if (tin_before)
        bench->tin_triangles() = *tin_before;
    if (elev_before)
        bench->elevation_contours() = _copy_elevation_contours(*elev_before);
    if (lines_before)
        *bench->structural_lines() = *lines_before;
    if (keyed_before)
        restore_scene_keyed_state(keyed_state_of(bench), *keyed_before);
    refresh_canvas(bench);
}

DeletePointsInRectCommand::DeletePointsInRectCommand(Workbench* b, std::vector<PointPtr> to_delete)
    : _DeletePointsBase(QStringLiteral("Удалить {} точек в контуре"), b, std::move(to_delete))
{
}

DeleteSelectedPointsCommand::DeleteSelectedPointsCommand(Workbench* b, const std::vector<PointPtr>& to_delete)
    : _DeletePointsBase(QStringLiteral("Удалить {} выбранных точек"), b, std::vector<PointPtr>(to_delete))
{
}

// ---- Height -------------------------------------------------------------------------------------

EditPointHeightCommand::EditPointHeightCommand(PointPtr p, double h)
    : Command(QStringLiteral("Изменить высоту")), point(std::move(p)), old_height(point ? point->height : 0.0),
      new_height(h)
{
    if (std::isnan(h))
        throw DataError(QStringLiteral("height is not a number"));
}

void EditPointHeightCommand::execute()
{
    if (point)
        point->height = new_height;
}

void EditPointHeightCommand::undo()
{
    if (point)
        point->height = old_height;
}

// ---- Create -------------------------------------------------------------------------------------

CreatePointCommand::CreatePointCommand(Workbench* b, PointPtr p, bool situational_)
    : Command(QStringLiteral("Создать точку ") + (p ? p->name : QString())), bench(b), point(std::move(p)),
      situational(situational_)
{
}

void CreatePointCommand::execute()
{
    if (!bench || !point)
        return;
    if (situational)
        mark_point_situational(point);
    if (!stamped_) {
        if (stamp_format)
            stamp_format(point.get());
        stamped_ = true;
    }
    bench->points().push_back(point);
}

void CreatePointCommand::undo()
{
    if (bench && point)
        remove_by_identity(bench->points(), point);
}
