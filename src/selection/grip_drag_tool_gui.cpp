// The grip drag of Select (selection/grip_drag_tool.h). A GUI file only because the TIN
// upkeep after moved relief points (transform/moved_tin_upkeep_gui.h) lives there; it
// reaches the canvas through CanvasToolView alone.
#include "selection/grip_drag_tool.h"

#include "app/point_commands.h"
#include "areas/area_fill_hooks.h"
#include "cogo/dimension_grips.h"
#include "project/project_document.h"
#include "project/project_operations.h"
#include "selection/control_handle.h"
#include "selection/edit_select_drag_command.h"
#include "selection/fills_follow_points.h"
#include "selection/grip_drag_state.h"
#include "selection/scene_object_key.h"
#include "selection/scene_style_overrides.h"
#include "surface/local_tin_updates.h"
#include "surface/partial_contours.h"
#include "surface/partial_tin_build.h"
#include "surface/structural_lines.h"
#include "surface/surface_host.h"
#include "surface/tin_build_scope.h"
#include "transform/moved_tin_upkeep_gui.h"

#include <QMouseEvent>

#include <cmath>
#include <cstring>
#include <unordered_set>

using namespace grip_edit;

namespace {

// These three tables are paired by position with the project's lists in grip_model, so their order
// and length must match what line_sign_lists, point_sign_lists and relief_lists return.
const char* const LINE_SIGN_KINDS[] = {"lines_networks", "lines_fences", "lines_vegetation", "lines_walls",
                                       "lines_railways"};
const char* const POINT_SIGN_KINDS[] = {"geodetic", "geological", "structure", "networks",
                                        "roads",    "hydro",      "landmark",  "trees"};
const char* const RELIEF_KINDS[] = {"cliff_symbol", "rock_symbol", "slope_symbol", "slope_fort_symbol"};

// The dimension group's own drag step and edit states, unless other ops were installed.
DimensionGripOps dimension_ops()
{
    // ops is a copy, so filling it in leaves the shared instance alone. If drag, capture or apply
    // is unset, all four are replaced together, which keeps a state captured by one implementation
    // from reaching the apply of another.
    DimensionGripOps ops = dimension_grip_ops();
    if (ops.drag && ops.capture && ops.apply)
        return ops;
    ops.drag = [](const DrawElementPtr& parent, ModelList<DrawElementPtr>& list, int grip, QPointF world) {
        drag_dimension_grip(*parent, list.vec(), grip, world.x(), world.y());
    };
    ops.capture = [](const DrawElementPtr& parent, const ModelList<DrawElementPtr>& list) -> std::any {
        return capture_dimension_edit_state(*parent, list.vec());
    };
    ops.equal = [](const std::any& a, const std::any& b) {
        // The pointer form of any_cast gives null for another type instead of throwing, so states
        // of a foreign type compare as unequal.
        const auto* x = std::any_cast<DimensionEditState>(&a);
        const auto* y = std::any_cast<DimensionEditState>(&b);
        return x && y && dimension_edit_states_equal(*x, *y);
    };
    ops.apply = [](const DrawElementPtr& parent, ModelList<DrawElementPtr>& list, const std::any& state) {
        if (const auto* st = std::any_cast<DimensionEditState>(&state))
            apply_dimension_edit_state(*parent, list.vec(), *st);
    };
    return ops;
}

void sync_surface_contour_metadata(Project& pj, int index)
{
    if (!pj.surface_contours || index < 0 || static_cast<std::size_t>(index) >= pj.completed_contours.size())
        return;
    std::vector<SurfaceContourMeta>& meta = *pj.surface_contours;
    if (static_cast<std::size_t>(index) >= meta.size())
        return;
    std::vector<QString> names;
    // A null vertex still adds an empty name, so that the names stay in step with the boundary's
    // vertices.
    for (const PointPtr& p : pj.completed_contours[static_cast<std::size_t>(index)])
        names.push_back(p ? p->name : QString());
    meta[static_cast<std::size_t>(index)].points = std::move(names);
}

// The TIN upkeep after relief survey points moved in plan: the boundaries that held them
// at the press or hold them now are built again. When that build is refused or no
// boundary holds them, each is taken out of the TIN and inserted where it stands, so
// that no triangle keeps a corner that crossed its neighbours. The entries these steps
// leave are taken off again: the drag's own entry swaps the whole surface.
void tin_upkeep_after_moved_points(SurfaceHost* surface, const EditOperationState& before, MovedTinUpkeep& out)
{
    if (!surface)
        return;
    SurfaceHost& host = *surface;
    if (host.project().tin_triangles.empty() || !host.drawing_widget() ||
        host.project().completed_contours.empty())
        return;
    std::vector<PointPtr> moved, probes;
    std::vector<MovedVertex> vertices;
    // Only movement in plan counts, compared exactly with the coordinates of the press; a point
    // whose height alone differs is passed over.
    for (const VertexPositionCopy& c : moved_survey_points(before))
        if (c.ref && !is_situational_point(c.ref) && (c.ref->east != c.east || c.ref->north != c.north)) {
            moved.push_back(c.ref);
            // Each point is probed at both ends of its move, the second time through a temporary
            // point at the old place. A point dragged from east 10 to east 60 can thus find the
            // boundary it left as well as the one it entered.
            probes.push_back(c.ref);
            probes.push_back(make_point(c.ref->name, c.north, c.east, c.ref->height));
            vertices.push_back({c.ref, QPointF(c.east, c.north), QPointF(c.ref->east, c.ref->north)});
        }
    if (moved.empty())
        return;
    // Filled only once a relief point is known to have moved; swap_drag_surface reads an unset
    // tin_before as a surface that was not touched. The point has already moved by now, but no
    // triangle has changed yet.
    out.tin_before = host.project().tin_triangles.vec();
    out.contours_before = _copy_elevation_contours(host.project().elevation_contours.vec());
    const SceneKeyedRefs refs = host.scene_keyed_state();
    if (!refs.empty())
        out.keyed_before = capture_scene_keyed_state(refs);
    const std::size_t stack_len = host.project().undo_stack.size();
    try {
        const std::vector<int> indices = contour_indices_for_relief_points(host, probes);
        bool rebuilt = false;
        if (!indices.empty()) {
            // Both guards live to the end of this block, so they cover the build and the
            // collecting of its additions but not the reinsertion below.
            const ScopedTracedPositions traced(traced_positions_of(vertices));
            const ScopedCrossingPoints crossings;
            rebuilt = host.run_build_tin_surface(indices, false, &moved, false);
            // This works from the same stack depth as drop_undo_entries_above, so it has to run
            // before the entries above that depth are dropped.
            if (rebuilt)
                out.additions = take_build_additions(host, stack_len);
        }
        if (!rebuilt)
            reinsert_moved_vertices(host, vertices);
    } catch (...) {
    }
    // Reached after a caught exception too, so the entries are dropped and the after-state
    // describes the surface as it then stands.
    host.drop_undo_entries_above(stack_len);
    out.tin_after = host.project().tin_triangles.vec();
    out.contours_after = _copy_elevation_contours(host.project().elevation_contours.vec());
    if (!refs.empty())
        out.keyed_after = capture_scene_keyed_state(refs);
}

// The drag's surface beside its record: the TIN upkeep, the boundaries' metadata and the
// fills and hachures made again on the outlines that stand on the moved survey points.
struct DragSurfaceSwap {
    MovedTinUpkeep tin;
    std::optional<std::vector<SurfaceContourMeta>> meta_before, meta_after;
    FollowRestorers follow;
};

// What stands on the survey points the drag moved follows them, as after a Move.
FollowRestorers follow_moved_points(Workbench& bench, const EditOperationState& before, double cliff_stroke_factor)
{
    std::unordered_set<const Point*> moved;
    // Situational points are not filtered out here as they are in the TIN upkeep. For a drag that
    // moved no survey point the set stays empty, and regenerate_on_moved_points returns at once.
    for (const VertexPositionCopy& c : moved_survey_points(before))
        if (c.ref && (c.ref->east != c.east || c.ref->north != c.north))
            moved.insert(c.ref.get());
    return regenerate_on_moved_points(bench.project(), moved, {}, cliff_stroke_factor);
}

void swap_drag_surface(Workbench& bench, const DragSurfaceSwap& s, bool after)
{
    // Undo walks the restorers backwards, so that if two of them touch the same field the oldest
    // value is written last.
    if (after)
        for (const auto& restore : s.follow)
            restore(true);
    else
        for (auto it = s.follow.rbegin(); it != s.follow.rend(); ++it)
            (*it)(false);
    if (!s.follow.empty() && bench.canvas()) {
        try {
            bench.canvas()->invalidate_layer_caches(false);
        } catch (...) {
        }
    }
    SurfaceHost* surface = bench.surface_host();
    // Without a surface host there is no TIN to swap, but the boundary metadata still has to go
    // along with the record.
    if (!surface) {
        bench.project().surface_contours = after ? s.meta_after : s.meta_before;
        return;
    }
    SurfaceHost& host = *surface;
    if (after)
        redo_tin_upkeep(host, s.tin);
    else
        undo_tin_upkeep(host, s.tin);
    // Written after the TIN swap, so that the recorded metadata is what remains whatever the
    // upkeep calls did to it.
    host.project().surface_contours = after ? s.meta_after : s.meta_before;
    if (s.tin.tin_before && bench.canvas()) {
        try {
            bench.canvas()->invalidate_contour_paths_cache();
            bench.canvas()->invalidate_layer_caches(false);
        } catch (...) {
        }
        refresh_surface_canvas(host);
    }
}

} // namespace

GripDragTool::~GripDragTool() = default;

GripModel GripDragTool::grip_model(const SurveyPointSet* ids) const
{
    // The model holds pointers into the live project and to the caller's ids, so it is built anew
    // for each operation and must not outlive either. Without a workbench it carries only the
    // stroke factor, the ids and the dimension operations.
    GripModel m;
    m.cliff_stroke_factor = view().cliff_stroke_factor();
    m.survey_ids = ids;
    m.dimension = dimension_ops();
    if (!workbench())
        return m;
    Project& pj = workbench()->project();
    m.completed_contours = &pj.completed_contours;
    m.label_offsets = &pj._point_label_offsets_world;
    m.set_label_offset = [&pj](const QString& name, std::optional<QPointF> offset) {
        if (offset)
            pj._point_label_offsets_world.insert(name, *offset);
        else
            pj._point_label_offsets_world.remove(name);
        pj._point_label_offsets_revision = next_scene_revision();
    };
    m.points = &pj.points;
    m.draw_elements = &pj.draw_elements;
    m.elevation_contours = &pj.elevation_contours;
    m.structural_lines = &pj.structural_lines;
    m.survey_scale = pj.survey_scale;
    const auto lines = pj.line_sign_lists();
    for (std::size_t i = 0; i < lines.size(); ++i)
        m.line_signs.emplace_back(QString::fromLatin1(LINE_SIGN_KINDS[i]), lines[i]);
    const auto signs = pj.point_sign_lists();
    for (std::size_t i = 0; i < signs.size(); ++i)
        m.point_signs.emplace_back(QString::fromLatin1(POINT_SIGN_KINDS[i]), signs[i]);
    const auto reliefs = pj.relief_lists();
    for (std::size_t i = 0; i < reliefs.size(); ++i)
        m.reliefs.emplace_back(QString::fromLatin1(RELIEF_KINDS[i]), reliefs[i]);
    const auto areas = pj.area_lists();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const char* list = project::AREA_LIST_KEYS[i];
        m.areas.emplace_back(QString::fromLatin1(list, static_cast<int>(std::strlen(list) - std::strlen("_areas"))),
                             areas[i]);
    }
    m.area_record_index = area_record_index_hook(pj);
    m.generate_talus_circles = generate_talus_circles_of;
    m.area_fill_entry = area_fill_entry_hook(pj);
    return m;
}

// The snapped cursor: the nearest survey point within the snap radius, displaced by a
// grip of another object that is as near; a relief point never lands on another point.
QPointF GripDragTool::snapped_world(const EditDragState& st, const QPointF& pos, QPointF world)
{
    try {
        const double r = view().snap_radius();
        const DragSnapshot& s = st.snapshot;
        const Project& pj = workbench()->project();
        std::optional<QPointF> best;
        double best_d = r;
        const Point* exclude = s.ref.get();
        // A structural line is dragged by one of its own base points, so that point is left out of
        // the search; otherwise the vertex could snap onto itself.
        if (s.type == QLatin1String("struct_line") && s.index >= 0 &&
            static_cast<std::size_t>(s.index) < pj.structural_lines.size()) {
            const auto& base = structural_line_base(pj.structural_lines[static_cast<std::size_t>(s.index)]);
            if (st.control_index >= 0 && static_cast<std::size_t>(st.control_index) < base.size())
                exclude = base[static_cast<std::size_t>(st.control_index)].get();
        }
        if (!st.relief_point)
            if (const auto hit = view().nearest_survey_point(pos, r, exclude); hit && hit->point && hit->distance <= best_d) {
                best = QPointF(hit->point->east, hit->point->north);
                best_d = hit->distance;
            }
        // The survey point found above limits this search. With a radius of 10 and a survey point
        // at distance 6, grips are sought only out to 6: one at 4 replaces the point, one at 8 is
        // not considered.
        if (st.grips)
            if (const auto g = st.grips->nearest(pos, best_d))
                if (const auto gw = view().free_world_at(g->screen))
                    best = *gw;
        if (best && st.relief_point) {
            // A grip can itself sit on a survey point. The snapped place is looked up again within
            // 1.0 on screen, and a point less than 1e-6 away in plan cancels the snap, leaving the
            // raw cursor.
            const auto on = view().world_to_screen(*best);
            const auto other = on ? view().nearest_survey_point(*on, 1.0, exclude) : std::nullopt;
            if (other && other->point &&
                std::hypot(other->point->east - best->x(), other->point->north - best->y()) < 1e-6)
                best.reset();
        }
        return best ? *best : world;
    } catch (...) {
        // An exception costs only the snap: the drag goes on at the raw cursor.
        return world;
    }
}

bool GripDragTool::press(const QMouseEvent& event)
{
    return event.button() == Qt::LeftButton && begin(event.pos());
}

bool GripDragTool::move(const QMouseEvent& event)
{
    if (!in_progress() || !(event.buttons() & Qt::LeftButton))
        return false;
    step(event.pos());
    return true;
}

bool GripDragTool::release(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton || !in_progress())
        return false;
    finish();
    return true;
}

void GripDragTool::stop() { cancel(); }

bool GripDragTool::begin(const QPoint& pos)
{
    if (!workbench())
        return false;
    const std::optional<ControlHandle> hit = view().grip_at(QPointF(pos));
    if (!hit || !hit->object)
        return false;
    const std::optional<QPointF> world = view().free_world(pos);
    if (!world)
        return false;
    Project& pj = workbench()->project();
    auto ids = std::make_shared<const SurveyPointSet>(pj.points.vec());
    const GripModel m = grip_model(ids.get());
    DragSnapshot snapshot = _capture_drag_snapshot(m, hit->object->key, hit->control_index);
    // Nothing has been changed up to here, so a press that fails one of these tests leaves the
    // model and the drag state as they were.
    if (snapshot.empty())
        return false;
    view().capture_drag_background(_edit_drag_background_excluded_key_from_snapshot(snapshot));
    auto st = std::make_shared<EditDragState>();
    st->control_index = hit->control_index;
    st->start_world = *world;
    // The before-state must be taken ahead of the first step, which may detach an area contour's
    // survey points. This line and the next also read the snapshot before it is moved into st.
    st->undo_before = _capture_edit_operation_state(m, snapshot);
    st->relief_point = snapshot.type == QLatin1String("point") && !is_situational_point(snapshot.ref);
    st->surface_contours_before = pj.surface_contours;
    st->snapshot = std::move(snapshot);
    st->survey_ids = std::move(ids);
    st->grips = view().drag_snap_grips(_edit_drag_snapshot_key(st->snapshot));
    edit_drag_state = std::move(st);
    view().begin_drag_frames();
    return true;
}

void GripDragTool::step(const QPoint& pos)
{
    if (!edit_drag_state || !workbench())
        return;
    EditDragState& st = *edit_drag_state;
    view().begin_interaction();
    const std::optional<QPointF> raw = view().free_world(pos);
    if (!raw)
        return;
    const QPointF world = snapped_world(st, QPointF(pos), *raw);
    GripModel m = grip_model(st.survey_ids.get());
    // The survey points of a grabbed area contour are detached at the first move, after
    // the before-state: an undo gives them back.
    detach_area_contour_for_edit(m, st.snapshot);
    // The delta runs from the press, not from the previous step, because each step starts again
    // from the snapshot. After a press at (100, 50), a cursor at (103, 50) gives (3, 0) and then
    // one at (104, 50) gives (4, 0); adding up steps would move the record by 7.
    DragStepInput in{st.control_index, world, world - st.start_world, {}};
    in.snapped_survey_point = [this, pos](const Point* exclude) -> PointPtr {
        const auto hit = view().nearest_survey_point(QPointF(pos), std::nullopt, exclude);
        return hit ? hit->point : nullptr;
    };
    if (!apply_drag_step(m, st.snapshot, in))
        return;
    workbench()->project().project_dirty = true;
    view().coalesced_repaint();
}

void GripDragTool::finish()
{
    // The state leaves the member first, so in_progress is already false while the command is
    // recorded and the canvas is refreshed.
    std::shared_ptr<EditDragState> st = std::move(edit_drag_state);
    edit_drag_state.reset();
    if (st && workbench()) {
        Workbench& bench = *workbench();
        GripModel m = grip_model(st->survey_ids.get());
        // Has to precede the capture of the after-state, which would otherwise lack the new
        // hachures, patterns and generated points.
        finalize_dependent_geometry(m, st->snapshot);
        if (st->snapshot.type == QLatin1String("contour"))
            view().invalidate_contour_paths();
        else if (st->snapshot.type == QLatin1String("surface_contour"))
            sync_surface_contour_metadata(bench.project(), st->snapshot.contour_idx);
        EditOperationState after = _capture_edit_operation_state(m, st->snapshot);
        // An empty state on either side, or two equal ones, records nothing, so a click on a grip
        // that changes nothing leaves no undo entry.
        if (!st->undo_before.empty() && !after.empty() &&
            !_edit_operation_states_equal(st->undo_before, after, &m.dimension)) {
            auto surface = std::make_shared<DragSurfaceSwap>();
            surface->meta_before = st->surface_contours_before;
            // This call and the TIN upkeep both compare the press coordinates in undo_before with
            // the live points, which already stand where the drag left them. meta_after is read
            // last, so that it includes whatever the upkeep changed.
            surface->follow = follow_moved_points(bench, st->undo_before, m.cliff_stroke_factor);
            tin_upkeep_after_moved_points(bench.surface_host(), st->undo_before, surface->tin);
            surface->meta_after = bench.project().surface_contours;
            Workbench* owner = &bench;
            // The record's change goes in as two states, the surface's as the shared swap. The
            // callbacks keep this tool and the workbench by pointer, so both must live as long as
            // the entry.
            bench.record_manual_command(std::make_unique<EditSelectDragCommand>(
                [this](const EditOperationState& s) { apply_state(s); }, st->undo_before, std::move(after),
                [owner, surface](bool to_after) { swap_drag_surface(*owner, *surface, to_after); }));
        } else {
            // The sync above may have rewritten the metadata although the drag changed nothing, so
            // the copy from the press goes back.
            bench.project().surface_contours = st->surface_contours_before;
        }
        bench.project().project_dirty = true;
    }
    view().end_drag_frames(true);
    view().drop_drag_caches(true);
    view().repaint();
}

void GripDragTool::cancel()
{
    std::shared_ptr<EditDragState> st = std::move(edit_drag_state);
    edit_drag_state.reset();
    if (st && workbench()) {
        GripModel m = grip_model(st->survey_ids.get());
        // The before-state is applied rather than the snapshot, because it also brings back survey
        // points that the first step detached from an area contour.
        apply_edit_operation_state(m, st->undo_before);
        workbench()->project().surface_contours = st->surface_contours_before;
    }
    view().end_drag_frames(false);
    // A stop can arrive with no drag open; the drag caches are then left alone.
    if (st)
        view().drop_drag_caches(true);
}

void GripDragTool::apply_state(const EditOperationState& state)
{
    if (state.empty())
        return;
    // The identities of the press are gone by the time of an undo or redo, so none are passed and
    // the model builds a set from the current point list when it needs one.
    GripModel m = grip_model(nullptr);
    apply_edit_operation_state(m, state);
    // For a surface boundary the state's index is its position among the completed boundaries, so
    // its names can be rewritten from the vertices just restored.
    if (state.type == QLatin1String("surface_contour") && workbench())
        sync_surface_contour_metadata(workbench()->project(), static_cast<int>(state.index));
    if (workbench())
        workbench()->project().project_dirty = true;
    view().selection_changed();
    view().drop_drag_caches(state.type == QLatin1String("contour"));
}
