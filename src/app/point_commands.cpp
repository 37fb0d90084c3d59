// The point commands on the workbench: deletions with their TIN snapshots, height
// edits and point creation.
#include "app/point_commands.h"

#include "app/errors.h"
#include "app/workbench.h"
#include "model/numbers.h"

#include <QSet>

#include <algorithm>
#include <cmath>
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
bool is_situational_point(const PointPtr& point) { return is_situational_point(point.get()); }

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

} // namespace

void _DeletePointsBase::_capture_before()
{
    if (const SceneKeyedRefs refs = keyed_state_of(bench); !keyed_before && !refs.empty())
        keyed_before = capture_scene_keyed_state(refs);
    if (!points_before)
        points_before = bench->points().vec();
    if (!tin_before)
        tin_before = bench->tin_triangles().vec();
    if (!elev_before)
        elev_before = _copy_elevation_contours(bench->elevation_contours().vec());
}

void _DeletePointsBase::capture_auto_rebuild_state()
{
    if (!bench)
        return;
    tin_after = bench->tin_triangles().vec();
    elev_after = _copy_elevation_contours(bench->elevation_contours().vec());
    if (const SceneKeyedRefs refs = keyed_state_of(bench); !refs.empty())
        keyed_after = capture_scene_keyed_state(refs);
}

void _DeletePointsBase::_restore_after_if_redo()
{
    if (tin_after)
        bench->tin_triangles() = *tin_after;
    if (elev_after)
        bench->elevation_contours() = _copy_elevation_contours(*elev_after);
    if (keyed_after)
        restore_scene_keyed_state(keyed_state_of(bench), *keyed_after);
}

void _DeletePointsBase::_restore_before()
{
    if (points_before)
        bench->points() = *points_before;
    if (tin_before)
        bench->tin_triangles() = *tin_before;
    if (elev_before)
        bench->elevation_contours() = _copy_elevation_contours(*elev_before);
    if (lines_before)
        *bench->structural_lines() = *lines_before;
    if (keyed_before)
        restore_scene_keyed_state(keyed_state_of(bench), *keyed_before);
}

// A structural line keeps its generated points in the point list; one it still held
// after their deletion would be saved as its vertex and come back into the list on Open.
void _DeletePointsBase::drop_deleted_points_from_structural_lines()
{
    std::unordered_set<const Point*> gone;
    for (const PointPtr& p : points_to_delete)
        if (p)
            gone.insert(p.get());
    const auto is_gone = [&gone](const PointPtr& p) { return p && gone.count(p.get()) > 0; };
    const auto holds_gone = [&is_gone](const StructuralLineEntry& e) {
        const auto* line = std::get_if<StructuralLine>(&e);
        return line && std::any_of(line->generated.begin(), line->generated.end(), is_gone);
    };
    ModelList<StructuralLineEntry>* lines = bench->structural_lines();
    if (!lines || gone.empty() || std::none_of(lines->begin(), lines->end(), holds_gone))
        return;
    if (!lines_before)
        lines_before = lines->vec();
    std::vector<StructuralLineEntry> next = lines->vec();
    for (StructuralLineEntry& e : next)
        if (auto* line = std::get_if<StructuralLine>(&e))
            line->generated.erase(std::remove_if(line->generated.begin(), line->generated.end(), is_gone),
                                  line->generated.end());
    *lines = std::move(next);
}

// A triangle that keeps a deleted point would draw and interpolate through a point that
// is no longer in the project; the before-snapshot brings such triangles back on undo.
void _DeletePointsBase::drop_triangles_of_deleted_points()
{
    std::unordered_set<const Point*> gone;
    for (const PointPtr& p : points_to_delete)
        if (p)
            gone.insert(p.get());
    if (gone.empty())
        return;
    const ModelList<TinTriangle>& tin = bench->tin_triangles();
    auto uses_gone = [&gone](const TinTriangle& t) {
        return std::any_of(t.p.begin(), t.p.end(), [&gone](const PointPtr& p) { return p && gone.count(p.get()); });
    };
    if (std::none_of(tin.begin(), tin.end(), uses_gone))
        return;
    std::vector<TinTriangle> kept;
    kept.reserve(tin.size());
    for (const TinTriangle& t : tin)
        if (!uses_gone(t))
            kept.push_back(t);
    bench->tin_triangles() = std::move(kept);
}

void _DeletePointsBase::execute()
{
    if (!bench)
        return;
    _capture_before();
    std::vector<PointPtr> next = bench->points().vec();
    for (const PointPtr& p : points_to_delete) {
        const auto it = std::find(next.begin(), next.end(), p);
        if (it != next.end())
            next.erase(it);
    }
    QSet<QString> gone_names;
    for (const PointPtr& p : points_to_delete)
        if (p)
            gone_names.insert(p->name);
    for (const PointPtr& p : next)
        if (p)
            gone_names.remove(p->name);
    bench->points() = std::move(next);
    drop_deleted_points_from_structural_lines();
    // Keys of names no point carries any more lapse (undo restores the capture).
    drop_point_scene_keys(keyed_state_of(bench), gone_names);
    // The first execution leaves the TIN to the upkeep that follows it (the local removal
    // needs the deleted points' triangles to fill their hole; it drops them when it
    // cannot). A later one restores the captured after-state, which can still hold them
    // only where no upkeep ran.
    _restore_after_if_redo();
    if (executed_)
        drop_triangles_of_deleted_points();
    executed_ = true;
    refresh_canvas(bench);
}

void _DeletePointsBase::undo()
{
    if (!bench)
        return;
    _restore_before();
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
