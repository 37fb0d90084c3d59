// Grip drags in Select mode on the canvas: the press takes a snapshot, the before-state
// and a still picture of the plan; every move rewrites the grabbed record from the
// snapshot and repaints the picture with the selection over it; the release records one
// undo step when the record changed.
#include "areas/area_fill_hooks.h"
#include "cogo/dimension_grips.h"
#include "canvas/drawing_widget.h"
#include "selection/canvas_selection.h"
#include "areas/area_tool_states.h"
#include "input/mode_services.h"
#include "project/project_operations.h"
#include "project/project_document.h"
#include "selection/edit_select_drag_command.h"
#include "selection/grip_drag_state.h"
#include "selection/scene_object_key.h"
#include "app/point_commands.h"
#include "input/canvas_input_state.h"
#include "surface/tin_build_scope.h"
#include "surface/surface_host.h"
#include "surface/local_tin_updates.h"
#include "surface/structural_lines.h"
#include "surface/partial_contours.h"
#include "transform/moved_tin_upkeep_gui.h"

#include <QImage>
#include <QTimer>

#include <cmath>
#include <cstring>

using namespace grip_edit;

namespace {

// grip_model pairs entry i here with list i of line_sign_lists(), and the loop is bounded by the
// lists, not by the names. The order must match that of the project, and a list added there needs
// a name here, or the read runs past the end of the array.
const char* const LINE_SIGN_KINDS[] = {"lines_networks", "lines_fences", "lines_vegetation", "lines_walls",
                                       "lines_railways"};
// Same pairing by position, here with point_sign_lists().
const char* const POINT_SIGN_KINDS[] = {"geodetic", "geological", "structure", "networks",
                                        "roads",    "hydro",      "landmark",  "trees"};
// Same pairing by position, here with relief_lists().
const char* const RELIEF_KINDS[] = {"cliff_symbol", "rock_symbol", "slope_symbol", "slope_fort_symbol"};

// The dimension group's own drag step and edit states, unless other ops were installed.
DimensionGripOps dimension_ops()
{
    DimensionGripOps ops = dimension_grip_ops();
    // An installed set is taken whole once drag, capture and apply are all there. If one of the
    // three is empty, all four operations are replaced below, so steps and states from two
    // different sets are never mixed.
    if (ops.drag && ops.capture && ops.apply)
        return ops;
    ops.drag = [](const DrawElementPtr& parent, ModelList<DrawElementPtr>& list, int grip, QPointF world) {
        drag_dimension_grip(*parent, list.vec(), grip, world.x(), world.y());
    };
    ops.capture = [](const DrawElementPtr& parent, const ModelList<DrawElementPtr>& list) -> std::any {
        return capture_dimension_edit_state(*parent, list.vec());
    };
    ops.equal = [](const std::any& a, const std::any& b) {
        const auto* x = std::any_cast<DimensionEditState>(&a);
        const auto* y = std::any_cast<DimensionEditState>(&b);
        // The pointer form of any_cast gives null for a foreign or empty value, so such states
        // compare as different instead of throwing.
        return x && y && dimension_edit_states_equal(*x, *y);
    };
    ops.apply = [](const DrawElementPtr& parent, ModelList<DrawElementPtr>& list, const std::any& state) {
        // A state of another type is passed over and the dimension stays as it is.
        if (const auto* st = std::any_cast<DimensionEditState>(&state))
            apply_dimension_edit_state(*parent, list.vec(), *st);
    };
    return ops;
}

// Gathers what the grip_edit functions work on. Much of it is raw pointers into the project, and
// some callbacks hold the canvas by reference, so a model is built afresh for each press, move,
// release, cancel or undo and is not kept. `ids` is also held as a raw pointer and must live as
// long as the model; undo and redo pass null.
GripModel grip_model(DrawingWidget& w, const SurveyPointSet* ids)
{
    GripModel m;
    m.completed_contours = &w.project().completed_contours;
    m.label_offsets = &w.project()._point_label_offsets_world;
    m.set_label_offset = [&w](const QString& name, std::optional<QPointF> offset) {
        w.scene()._set_point_label_offset(name, offset);
    };
    m.cliff_stroke_factor = w.area_tool_states().cliff_stroke_factor;
    m.survey_ids = ids;
    m.dimension = dimension_ops();
    // Without a workbench the model stops at the completed contours, label offsets, stroke factor,
    // survey ids and dimension operations; the sign, relief and area lists stay empty.
    if (!w.workbench())
        return m;
    Project& pj = w.project();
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
        // The kind is the list key without its last six characters, so a key of 12 characters
        // ending in "_areas" keeps its first 6. Each key has to carry that suffix, since the
        // length is cut without looking at the text.
        m.areas.emplace_back(QString::fromLatin1(list, static_cast<int>(std::strlen(list) - std::strlen("_areas"))),
                             areas[i]);
    }
    m.area_record_index = area_record_index_hook(pj);
    m.generate_talus_circles = generate_talus_circles_of;
    m.area_fill_entry = area_fill_entry_hook(pj);
    return m;
}

bool is_snap_shape(const SceneObject& o)
{
    return o.shape == QLatin1String("line") || o.shape == QLatin1String("polygon") ||
           o.shape == QLatin1String("polyline");
}

// The grips of the press's objects a drag may land on. Survey points are left to the
// survey-point snap, which finds the same positions through its own index.
std::shared_ptr<const GripSnapGrid> build_grip_grid(DrawingWidget& w, const std::optional<SceneObjectKey>& grabbed)
{
    auto grid = std::make_shared<GripSnapGrid>();
    const SceneState state = w._build_scene_state();
    // An invalid view gives an empty grid, not a null one; the drag goes on without grip snap.
    if (!state.valid)
        return grid;
    // The margin keeps grips just outside the canvas usable: on a canvas of 800 by 600 pixels, x
    // may run from -20 to 820 and y from -20 to 620.
    const QRectF view = QRectF(0, 0, state.width, state.height).adjusted(-20, -20, 20, 20);
    try {
        const auto list = w.scene()._build_selectable_scene_objects(state);
        if (!list)
            return grid;
        for (const SceneObject& o : list->objects) {
            // The grabbed object's own grips stay out, otherwise the drag would catch on the place
            // it has just left.
            if (!is_snap_shape(o) || (grabbed && o.key == *grabbed) || w.scene()._is_scene_object_deleted(o.key))
                continue;
            // The grips are stored as screen positions of the view at the press, and the grid is
            // not rebuilt during the drag.
            for (const QPointF& g : o.control_points)
                if (view.contains(g))
                    grid->add(g);
        }
    } catch (...) {
        // No grip snap for this drag.
    }
    return grid;
}

// The paint fields that a capture of the background changes for its own paint.
class BackgroundPaintGuard {
public:
    // Moves the selection, the drag state and the excluded keys out of the canvas and keeps them
    // here, so nothing is copied. The initialisers run in the order in which the members are
    // declared, and each one reads its field before the body overwrites it.
    BackgroundPaintGuard(DrawingWidget& w, const std::optional<SceneObjectKey>& excluded)
        : w_(w), selection_(std::move(w.selection().selected_scene_object_keys)), interacting_(w._interacting),
          fast_(w.scene()._edit_drag_fast_active), drag_(std::move(w.scene().edit_drag_state)),
          excluded_(std::move(w.scene()._edit_drag_background_excluded_keys))
    {
        // A moved-from container is valid but its content is unspecified, so it is cleared
        // explicitly.
        w.selection().selected_scene_object_keys.clear();
        w._interacting = false;
        w.scene()._edit_drag_fast_active = false;
        w.scene().edit_drag_state.reset();
        w.scene()._edit_drag_background_excluded_keys.clear();
        if (excluded)
            w.scene()._edit_drag_background_excluded_keys.insert(*excluded);
        // The excluded set has changed, so its revision goes up here and again in the destructor.
        // It is not put back to the old number, which would make two different sets look the same.
        ++w.scene()._edit_drag_exclusion_revision;
    }
    // Runs also when the paint throws, so the selection and the running state come back on every
    // way out of the capture.
    ~BackgroundPaintGuard()
    {
        w_.selection().selected_scene_object_keys = std::move(selection_);
        w_._interacting = interacting_;
        w_.scene()._edit_drag_fast_active = fast_;
        w_.scene().edit_drag_state = std::move(drag_);
        w_.scene()._edit_drag_background_excluded_keys = std::move(excluded_);
        ++w_.scene()._edit_drag_exclusion_revision;
    }
    // A copy would put the moved-out state back a second time, over whatever the canvas holds by
    // then.
    BackgroundPaintGuard(const BackgroundPaintGuard&) = delete;
    BackgroundPaintGuard& operator=(const BackgroundPaintGuard&) = delete;

private:
    DrawingWidget& w_;
    std::vector<SceneObjectKey> selection_;
    bool interacting_;
    bool fast_;
    std::shared_ptr<EditDragState> drag_;
    QSet<SceneObjectKey> excluded_;
};

// Writes the point names of boundary `index` into its metadata again after the boundary was
// edited. A null point gives an empty name, so names and points keep the same positions. An index
// outside either list changes nothing.
void sync_surface_contour_metadata(DrawingWidget& w, int index)
{
    if (!w.workbench() || !w.project().surface_contours || index < 0 ||
        static_cast<std::size_t>(index) >= w.project().completed_contours.size())
        return;
    std::vector<SurfaceContourMeta>& meta = *w.project().surface_contours;
    if (static_cast<std::size_t>(index) >= meta.size())
        return;
    std::vector<QString> names;
    for (const PointPtr& p : w.project().completed_contours[static_cast<std::size_t>(index)])
        names.push_back(p ? p->name : QString());
    meta[static_cast<std::size_t>(index)].points = std::move(names);
}

// The snapped cursor: the nearest survey point within the snap radius, displaced by a
// grip of another object that is as near; a relief point never lands on another point.
QPointF snap_edit_drag_world(DrawingWidget& w, const EditDragState& st, const QPointF& pos, QPointF world)
{
    try {
        const double r = w._input().snap_distance;
        const DragSnapshot& s = st.snapshot;
        std::optional<QPointF> best;
        // The limit starts at the snap radius and shrinks to the distance of a survey point that
        // was hit. With a radius of 10 and a point at 6, the grips are searched within 6, so a
        // farther grip cannot replace the point.
        double best_d = r;
        // The dragged point lies near the cursor and would be its own nearest hit, so it is left
        // out of the search. For a structural line that point is the vertex under the grabbed
        // grip, looked up below.
        const Point* exclude = s.ref.get();
        if (s.type == QLatin1String("struct_line") && s.index >= 0 &&
            static_cast<std::size_t>(s.index) < w.project().structural_lines.size()) {
            const auto& base = structural_line_base(w.project().structural_lines[static_cast<std::size_t>(s.index)]);
            if (st.control_index >= 0 && static_cast<std::size_t>(st.control_index) < base.size())
                exclude = base[static_cast<std::size_t>(st.control_index)].get();
        }
        // A relief point skips the survey-point snap altogether and can land only on a grip.
        if (!st.relief_point)
            if (const auto hit = w.find_nearest_point(pos, r, exclude); hit && hit->point && hit->distance <= best_d) {
                best = QPointF(hit->point->east, hit->point->north);
                best_d = hit->distance;
            }
        if (st.grips)
            if (const auto g = st.grips->nearest(pos, best_d))
                if (const auto gw = w._screen_to_world_east_north(g->screen))
                    best = *gw;
        if (best && st.relief_point) {
            // A grip may stand exactly on a survey point. The search within one pixel finds a
            // candidate and the world distance decides. Where a pixel covers 0.5 world units, a
            // neighbour 0.3 away is found but does not cancel the snap, as 0.3 is far above 1e-6.
            // QPointF holds east as x and north as y, hence the swap for NorthEast.
            const auto on = w.world_to_screen_coordinates(NorthEast{best->y(), best->x()});
            const auto other = on ? w.find_nearest_point(QPointF(*on), 1.0, exclude) : std::nullopt;
            if (other && other->point &&
                std::hypot(other->point->east - best->x(), other->point->north - best->y()) < 1e-6)
                best.reset();
        }
        return best ? *best : world;
    } catch (...) {
        // A failed lookup costs only the snap: the drag follows the plain cursor position.
        return world;
    }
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
    // Returning here leaves `out` empty, which swap_drag_surface later reads as no TIN change.
    if (host.project().tin_triangles.empty() || !host.drawing_widget() ||
        host.drawing_widget()->project().completed_contours.empty())
        return;
    std::vector<PointPtr> moved, probes;
    std::vector<MovedVertex> vertices;
    // Compares each point's present place with its copy from the press, exactly and without a
    // tolerance. Situational points and points that ended where they began are skipped.
    for (const VertexPositionCopy& c : moved_survey_points(before))
        if (c.ref && !is_situational_point(c.ref) && (c.ref->east != c.east || c.ref->north != c.north)) {
            moved.push_back(c.ref);
            probes.push_back(c.ref);
            // The moved point stands for the new place and this temporary one for the old. A point
            // dragged out of one boundary into another therefore brings both into the search
            // below.
            probes.push_back(make_point(c.ref->name, c.north, c.east, c.ref->height));
            vertices.push_back({c.ref, QPointF(c.east, c.north), QPointF(c.ref->east, c.ref->north)});
        }
    if (moved.empty())
        return;
    // The copies are taken before the rebuild and after it, since undo and redo swap whole states
    // instead of running the build again.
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
            // The traced positions are in force only while this object lives, that is, for this
            // one build.
            const ScopedTracedPositions traced(traced_positions_of(vertices));
            rebuilt = host.run_build_tin_surface(indices, false, &moved, false);
        }
        // Reached with `rebuilt` false both when no boundary was found and when the build was
        // refused.
        if (!rebuilt)
            reinsert_moved_vertices(host, vertices);
    } catch (...) {
    }
    // Also runs after an exception, so the stack is back at its earlier length and the after-state
    // below records whatever the steps left. It has to come before the drag's own command is
    // recorded, or that command would be dropped too.
    host.drop_undo_entries_above(stack_len);
    out.tin_after = host.project().tin_triangles.vec();
    out.contours_after = _copy_elevation_contours(host.project().elevation_contours.vec());
    if (!refs.empty())
        out.keyed_after = capture_scene_keyed_state(refs);
}

// The drag's surface beside its record: the TIN upkeep and the boundaries' metadata.
struct DragSurfaceSwap {
    MovedTinUpkeep tin;
    std::optional<std::vector<SurfaceContourMeta>> meta_before, meta_after;
};

// Called by the drag's command after the record itself was put back: true on redo, false on undo.
// Without a surface host only the boundary metadata is swapped.
void swap_drag_surface(Workbench& bench, const DragSurfaceSwap& s, bool after)
{
    SurfaceHost* surface = bench.surface_host();
    if (!surface) {
        bench.project().surface_contours = after ? s.meta_after : s.meta_before;
        return;
    }
    SurfaceHost& host = *surface;
    if (after)
        redo_tin_upkeep(host, s.tin);
    else
        undo_tin_upkeep(host, s.tin);
    // The whole optional is replaced, so a project that had no metadata before the drag has none
    // again after undo.
    host.project().surface_contours = after ? s.meta_after : s.meta_before;
    // tin_before is set only when the upkeep got as far as its copies; otherwise the TIN is
    // unchanged and needs no repaint from here.
    if (s.tin.tin_before && host.drawing_widget()) {
        try {
            host.drawing_widget()->paint_pipeline().invalidate_contour_paths_cache();
            host.drawing_widget()->_invalidate_layer_caches(false);
        } catch (...) {
        }
        refresh_surface_canvas(host);
    }
}

// Errors are swallowed so that the release still gets to recording its undo step.
void finalize_canvas_geometry(DrawingWidget& w, const DragSnapshot& s)
{
    try {
        if (s.type == QLatin1String("contour"))
            w.paint_pipeline().invalidate_contour_paths_cache();
        else if (s.type == QLatin1String("surface_contour"))
            sync_surface_contour_metadata(w, s.contour_idx);
    } catch (...) {
    }
}

void drop_drag_caches(DrawingWidget& w)
{
    try {
        w.paint_pipeline().invalidate_contour_paths_cache();
        w._invalidate_layer_caches(false);
    } catch (...) {
    }
    // Kept outside the try block, so these two are dropped even when a call above throws.
    w.invalidate_snap_index();
    w.scene()._invalidate_selectable_scene_cache();
}

} // namespace

// Paints the canvas once without selection, drag state and the excluded object, as the still
// picture for the moves. The old picture goes first, so an empty canvas or a failed paint leaves
// no picture instead of a stale one.
void CanvasScene::_capture_edit_drag_static_background(const std::optional<SceneObjectKey>& excluded_key)
{
    _edit_drag_background_pixmap.reset();
    _edit_drag_background_size.reset();
    if (canvas().width() <= 0 || canvas().height() <= 0)
        return;
    try {
        const BackgroundPaintGuard guard(canvas(), excluded_key);
        const qreal dpr = canvas().devicePixelRatioF();
        // The image is sized in device pixels: 800 by 600 at a ratio of 1.5 gives 1200 by 900.
        // Setting the ratio on the image lets the paint code go on using widget coordinates.
        QImage image(QSize(qRound(canvas().width() * dpr), qRound(canvas().height() * dpr)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        // render() is called below without DrawWindowBackground, so the ground colour has to be
        // filled in here.
        image.fill(canvas().workbench() && canvas().workbench()->is_dark_theme() ? QColor(30, 30, 30) : QColor(255, 255, 255));
        canvas().render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        _edit_drag_background_pixmap = QPixmap::fromImage(std::move(image));
        _edit_drag_background_size = canvas().size();
    } catch (...) {
        _edit_drag_background_pixmap.reset();
        _edit_drag_background_size.reset();
    }
}

void CanvasScene::_clear_edit_drag_static_background()
{
    _edit_drag_background_pixmap.reset();
    _edit_drag_background_size.reset();
    // The revision goes up only when the set really changes.
    if (!_edit_drag_background_excluded_keys.isEmpty()) {
        _edit_drag_background_excluded_keys.clear();
        ++_edit_drag_exclusion_revision;
    }
}

// Puts one stored state back on undo and redo. The model is built from the project as it is now,
// so nothing of the finished drag is needed. An empty state changes nothing, not even the dirty
// flag.
void CanvasScene::_apply_edit_operation_state(const grip_edit::EditOperationState& state)
{
    if (state.empty())
        return;
    GripModel m = grip_model(canvas(), nullptr);
    apply_edit_operation_state(m, state);
    try {
        _invalidate_scene_order_cache(canvas());
        if (state.type == QLatin1String("contour"))
            canvas().paint_pipeline().invalidate_contour_paths_cache();
        else if (state.type == QLatin1String("surface_contour"))
            sync_surface_contour_metadata(canvas(), static_cast<int>(state.index));
        canvas()._invalidate_layer_caches(false);
    } catch (...) {
    }
    canvas().invalidate_snap_index();
    if (canvas().workbench())
        canvas().project().project_dirty = true;
    _invalidate_selectable_scene_cache();
    canvas().update();
}

// Starts a drag if the press hits a control handle of the selection. Each false return comes
// before the background capture and before any drag state is set, so the caller may treat the
// press as something else.
bool _begin_edit_drag(DrawingWidget& w, const QPoint& pos)
{
    if (!w.workbench())
        return false;
    const std::optional<ControlHandle> hit = _find_selected_control_handle(w, QPointF(pos));
    if (!hit || !hit->object)
        return false;
    const std::optional<QPointF> world = w._screen_to_world_east_north(QPointF(pos));
    if (!world)
        return false;
    // Shared, because the model holds only a raw pointer to the set. The drag state takes it over
    // below and keeps it for the later models.
    auto ids = std::make_shared<const SurveyPointSet>(w.project().points.vec());
    const GripModel m = grip_model(w, ids.get());
    DragSnapshot snapshot = _capture_drag_snapshot(m, hit->object->key, hit->control_index);
    if (snapshot.empty())
        return false;
    const std::optional<SceneObjectKey> excluded = _edit_drag_background_excluded_key_from_snapshot(snapshot);
    w.scene()._capture_edit_drag_static_background(excluded);
    auto st = std::make_shared<EditDragState>();
    st->control_index = hit->control_index;
    st->start_world = *world;
    // The before-state reads the snapshot, so it has to be taken before the snapshot is moved into
    // the drag state; the grip grid below then reads it from there.
    st->undo_before = _capture_edit_operation_state(m, snapshot);
    st->relief_point = snapshot.type == QLatin1String("point") && !is_situational_point(snapshot.ref);
    st->surface_contours_before = w.project().surface_contours;
    st->snapshot = std::move(snapshot);
    st->survey_ids = std::move(ids);
    st->grips = build_grip_grid(w, _edit_drag_snapshot_key(st->snapshot));
    w.scene().edit_drag_state = std::move(st);
    w.scene()._edit_drag_fast_active = true;
    w._begin_interaction();
    return true;
}

void _update_edit_drag(DrawingWidget& w, const QPoint& pos)
{
    if (!w.scene().edit_drag_state || !w.workbench())
        return;
    EditDragState& st = *w.scene().edit_drag_state;
    w._begin_interaction();
    const std::optional<QPointF> raw = w._screen_to_world_east_north(QPointF(pos));
    if (!raw)
        return;
    const QPointF world = snap_edit_drag_world(w, st, QPointF(pos), *raw);
    GripModel m = grip_model(w, st.survey_ids.get());
    // The survey points of a grabbed area contour are detached at the first move, after
    // the before-state: an undo gives them back.
    detach_area_contour_for_edit(m, st.snapshot);
    // The step gets the snapped position and the shift since the press: from (100, 50) to (103,
    // 48) the shift is (3, -2). As it applies to the snapshot and not to the last move, rounding
    // does not add up over many moves.
    DragStepInput in{st.control_index, world, world - st.start_world, {}};
    in.snapped_survey_point = [&w, pos](const Point* exclude) -> PointPtr {
        const auto hit = w.find_nearest_point(QPointF(pos), std::nullopt, exclude);
        return hit ? hit->point : nullptr;
    };
    // A refused step leaves the project unmarked and asks for no repaint.
    if (!apply_drag_step(m, st.snapshot, in))
        return;
    w.project().project_dirty = true;
    w._request_coalesced_repaint();
}

void _finish_edit_drag(DrawingWidget& w)
{
    // The state is taken out first, so the canvas no longer counts as dragging while the release
    // does its work.
    std::shared_ptr<EditDragState> st = std::move(w.scene().edit_drag_state);
    w.scene().edit_drag_state.reset();
    if (st && w.workbench()) {
        GripModel m = grip_model(w, st->survey_ids.get());
        // Dependent geometry and boundary names are settled before the after-state is captured, so
        // that redo brings them back as well.
        finalize_dependent_geometry(m, st->snapshot);
        finalize_canvas_geometry(w, st->snapshot);
        EditOperationState after = _capture_edit_operation_state(m, st->snapshot);
        Workbench& bench = *w.workbench();
        // A press and release without a real change gives equal states and records no undo step.
        if (!st->undo_before.empty() && !after.empty() &&
            !_edit_operation_states_equal(st->undo_before, after, &m.dimension)) {
            // Held by a shared pointer because std::function needs a copyable callable; the
            // command then keeps the surface copies alive.
            auto surface = std::make_shared<DragSurfaceSwap>();
            surface->meta_before = st->surface_contours_before;
            // Runs between the two metadata copies, so that meta_after includes what the rebuild
            // did to the boundaries.
            tin_upkeep_after_moved_points(bench.surface_host(), st->undo_before, surface->tin);
            surface->meta_after = w.project().surface_contours;
            DrawingWidget* canvas = &w;
            Workbench* owner = &bench;
            // The callbacks hold the canvas and the workbench as raw pointers, so both must
            // outlive the recorded command.
            bench.record_manual_command(std::make_unique<EditSelectDragCommand>(
                [canvas](const EditOperationState& s) { canvas->scene()._apply_edit_operation_state(s); }, st->undo_before,
                std::move(after), [owner, surface](bool to_after) { swap_drag_surface(*owner, *surface, to_after); }));
        } else {
            // The names may have been rewritten when the geometry was settled, so the metadata
            // from the press is put back.
            w.project().surface_contours = st->surface_contours_before;
        }
    }
    if (w.workbench())
        w.project().project_dirty = true;
    // This clean-up also runs when there was no drag state, so the fast mode and the picture
    // cannot outlast the release.
    w.scene()._edit_drag_fast_active = false;
    w.scene()._clear_edit_drag_static_background();
    w._interacting = false;
    if (w._interaction_end_timer)
        w._interaction_end_timer->stop();
    drop_drag_caches(w);
    w.update();
}

// Puts the before-state and the boundary metadata back and records nothing. The TIN needs no
// restoring, because its upkeep runs only at the release.
void _cancel_edit_drag(DrawingWidget& w)
{
    std::shared_ptr<EditDragState> st = std::move(w.scene().edit_drag_state);
    w.scene().edit_drag_state.reset();
    if (st && w.workbench()) {
        GripModel m = grip_model(w, st->survey_ids.get());
        apply_edit_operation_state(m, st->undo_before);
        w.project().surface_contours = st->surface_contours_before;
    }
    w.scene()._edit_drag_fast_active = false;
    w.scene()._clear_edit_drag_static_background();
    if (st)
        drop_drag_caches(w);
}

// The state pointer is the only mark of a running drag: the press sets it near its end, and
// release and cancel take it away first.
bool _edit_drag_in_progress(const DrawingWidget& w) { return static_cast<bool>(w.scene().edit_drag_state); }
