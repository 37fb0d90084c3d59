#include "canvas/paint_pipeline.h"

#include "canvas/point_label_font.h"
#include "canvas/contour_vertex_walk.h"
#include "canvas/layer_laying.h"
#include "canvas/layer_row_subsets.h"
#include "canvas/pixel_blend.h"
#include "canvas/point_boxes.h"
#include "canvas/point_edit_journal.h"
#include "canvas/point_scans.h"
#include "canvas/tin_edit_journal.h"
#include "canvas/workers.h"

#include <QDebug>
#include <QPainter>
#include <QPaintDevice>

#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <thread>
#include <atomic>
#include <algorithm>

namespace {

// Order counts: the same values mixed in another sequence give another result. A zero is not lost
// either, since mixing 0 into 0 yields the added constant, so a field that is zero still takes its
// place in a key.
std::uint64_t mixu(std::uint64_t h, std::uint64_t v)
{
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// Mixes the bit pattern without rounding, so a change in the last digit of a coordinate gives a
// new key. 0.0 and -0.0 differ too, which costs at most a needless redraw.
std::uint64_t mixd(std::uint64_t h, double v)
{
    std::uint64_t bits = 0;
    static_assert(sizeof(bits) == sizeof(v), "64-bit double");
    std::memcpy(&bits, &v, sizeof(bits));
    return mixu(h, bits);
}

// The length is added to the string's hash, so two strings of unequal length still differ when
// their hashes collide.
std::uint64_t mixs(std::uint64_t h, const QString& s)
{
    return mixu(h, static_cast<std::uint64_t>(qHash(s)) * 0x100000001b3ULL + static_cast<std::uint64_t>(s.size()));
}

// Generation and size together stand for the content of a list; the caches compare this pair
// instead of reading the elements. The pointer must not be null, so callers test it first.
template <typename L>
PaintPipeline::ListHandle handle_of(const L* list)
{
    return {list->generation(), list->size()};
}

// The one form in which a contour is named to the hooks. Selection, drag exclusion, pen override
// and draw-order bucket are all looked up with it, so level and polyline must keep their order and
// integer type.
PaintKey contour_paint_key(const ContourKey& key)
{
    PaintKey k;
    k.kind = QStringLiteral("contour");
    k.items.emplace_back(static_cast<qint64>(key.level));
    k.items.emplace_back(static_cast<qint64>(key.polyline));
    return k;
}

// Runs one failure group: its own failure is reported and the pass goes on.
template <typename F>
void guarded(PaintPassReport& report, const char* group, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        ++report.failed_groups;
        qWarning("paint: %s failed: %s", group, e.what());
    } catch (...) {
        ++report.failed_groups;
        qWarning("paint: %s failed", group);
    }
}

// A contour line's screen polyline stroked with the painter's pen. Vertices within a
// pixel of the last one kept add nothing visible (the chord of a smoothed curve stays far
// below a pixel from it) but cost a join each, and a 2 px pen builds round joins as
// polygons: at fit-all most smoothed vertices are that close. Straight runs go next.
// The buffers are the caller's, kept from line to line.
void draw_screen_polyline(QPainter& painter, const SceneState& state, const std::vector<QPointF>& pts,
                          std::vector<QPointF>& thinned, std::vector<QPointF>& kept)
{
    if (pts.size() < 2)
        return;
    thin_screen_vertices(state, pts.data(), pts.size(), thinned);
    drop_straight_runs(thinned.data(), thinned.size(), 0.2, kept);
    painter.drawPolyline(kept.data(), static_cast<int>(kept.size()));
}

} // namespace

// --- Caches ---

const PointsPayload& PaintPipeline::get_points_cache(const ModelList<PointPtr>* points)
{
    // A missing list and an empty one are treated alike: the cache is dropped and its payload
    // handed out, so callers get a reference in every case.
    if (!points || points->empty()) {
        points_cache.invalidate();
        return points_cache.payload();
    }
    // The damage note and the version step sit inside the builder, so they go with a build and not
    // with a mere look-up. The base is taken from the very payload that is stored; later patches
    // compare the list with it.
    return points_cache.update(handle_of(points), [&] {
        PointsPayload built = build_points_payload(points->vec());
        take_points_base(built, points_base_);
        note_rebuilt(kPoints);
        ++points_content_;
        return built;
    });
}

const TinEdgeList& PaintPipeline::get_tin_edges(const ModelList<TinTriangle>* triangles,
                                                 const ModelList<PointPtr>* points)
{
    if (!triangles || triangles->empty()) {
        // Without a TIN the base can patch nothing: its memory goes now, not at the next build.
        tin_edges_cache.invalidate();
        tin_base_.clear();
        return tin_edges_cache.payload();
    }
    const ListHandle handle = handle_of(triangles);
    if (tin_edges_cache.has_handle() && tin_edges_cache.handle() == handle && !tin_recheck_)
        return tin_edges_cache.payload();
    tin_recheck_ = false;
    // Without a list there is nothing to patch (and the points' sync may be running).
    if (tin_edges_cache.has_handle() && tin_patch_allowed_ && tin_base_.valid &&
        tin_base_for_ == tin_edges_cache.handle()) {
        std::vector<QRectF> boxes;
        if (tin_edges_cache.patch(handle, [&](TinEdgeList& edges) {
                return patch_tin_edges(edges, tin_base_, triangles->vec(), &boxes,
                                       tin_edit_journal().edit(tin_base_for_, handle),
                                       tin_edit_surroundings().edit(tin_base_for_, handle));
            })) {
            tin_base_for_ = handle;
            ++tin_edge_patches;
            if (!boxes.empty()) {
                ++tin_content_;
                damage_[kTin].boxes.insert(damage_[kTin].boxes.end(), boxes.begin(), boxes.end());
            }
            return tin_edges_cache.payload();
        }
    }
    return tin_edges_cache.update(handle, [&] {
        // The places Open read serve one build of the list they describe.
        TinCornerPlaces places;
        OpenedTinCorners& opened = opened_tin_corners();
        if (opened.corners && points && opened.tin == handle && opened.points == handle_of(points)) {
            places.corners = std::move(opened.corners);
            places.points = &points->vec();
        }
        // The base is made after the frame (it is not drawn): paint() starts it.
        TinEdgeList built = build_tin_edge_list(triangles->vec(), &tin_base_, true, places.corners ? &places : nullptr);
        if (places.used)
            ++tin_edge_builds_by_places;
        tin_base_for_ = handle;
        note_rebuilt(kTin);
        ++tin_content_;
        return built;
    });
}

// Once the whole layer is due, finer records serve nothing and are dropped. The full mark stays
// until prepare_layer_images has drawn the image and starts a fresh record.
void PaintPipeline::note_rebuilt(LayerId id)
{
    damage_[id].full = true;
    damage_[id].boxes.clear();
    damage_[id].points.clear();
    damage_[id].footprints.clear();
}

void PaintPipeline::sync_points_payload(const PaintFrameInputs& in)
{
    tin_patch_allowed_ = false;
    if (!in.points || in.points->empty())
        return;
    const ListHandle handle = handle_of(in.points);
    const auto checked =
        std::make_tuple(in.survey_revision, in.tin_triangles ? handle_of(in.tin_triangles) : ListHandle{0, 0});
    if (points_cache.has_handle() && points_cache.handle() == handle && points_checked_for_ &&
        *points_checked_for_ == checked) {
        tin_patch_allowed_ = true;
        return;
    }
    PointsPatch patch;
    // A recorded edit from the payload's list to this one is followed without reading
    // the kept points; they are read after the frame (recheck_points).
    const PointListEdit* edit =
        points_cache.has_handle() ? point_edit_journal().edit(points_cache.handle(), handle) : nullptr;
    if (points_base_.valid && points_cache.patch(handle, [&](PointsPayload& payload) {
            return patch_points_payload(payload, points_base_, in.points->vec(), patch, edit);
        })) {
        points_checked_for_ = checked;
        points_recheck_due_ = patch.unchecked;
        tin_patch_allowed_ = true;
        // Kept alive until the TIN has been compared by the addresses of its corners.
        released_points_ = std::move(patch.released);
        take_points_patch(patch);
        return;
    }
    points_cache.invalidate();
    get_points_cache(in.points);
    points_checked_for_ = checked;
    points_recheck_due_ = false;
    if (!tin_building_)
        tin_base_.valid = false;
}

void PaintPipeline::take_points_patch(const PointsPatch& patch)
{
    // A point that moved in place moves the TIN edges at it without a change of the
    // triangles: the edges are then made again.
    if (patch.moved && !tin_building_)
        tin_base_.valid = false;
    if (patch.damage.empty())
        return;
    ++points_content_;
    Damage& d = damage_[kPoints];
    d.points.insert(d.points.end(), patch.damage.begin(), patch.damage.end());
    d.footprints.insert(d.footprints.end(), patch.footprints.begin(), patch.footprints.end());
}

bool PaintPipeline::points_recheck_due() const
{
    return points_recheck_due_;
}

// Meant for the time between frames: reads the points that a recorded edit let the last patch
// skip. True means that the payload was changed or dropped, so the picture on screen no longer
// agrees with it and another frame is needed.
bool PaintPipeline::recheck_points(const ModelList<PointPtr>* points)
{
    if (!points_recheck_due_)
        return false;
    // A list changed since is followed by the next frame, which asks again.
    if (!points || !points_base_.valid || !points_cache.has_handle() || points_cache.handle() != handle_of(points))
        return false;
    // Cleared before the attempt, so one edit leads to one recheck, whatever its outcome.
    points_recheck_due_ = false;
    PointsPatch patch;
    if (!points_cache.patch(handle_of(points), [&](PointsPayload& payload) {
            return recheck_points_payload(payload, points_base_, points->vec(), patch);
        })) {
        // The payload could not be brought in line. Payload, check mark and TIN base are given up
        // together, and the next frame takes the full build in sync_points_payload.
        points_cache.invalidate();
        points_checked_for_.reset();
        tin_base_.valid = false;
        return true;
    }
    if (patch.damage.empty())
        return false;
    // The edges at a point moved in place are made again (the triangle list is the same).
    if (patch.moved)
        tin_edges_cache.invalidate();
    take_points_patch(patch);
    // The situational points and their shown heights are found again.
    display_heights_for_.reset();
    return true;
}

const StructuralPayload& PaintPipeline::get_structural_cache(const ModelList<StructuralLineEntry>* lines)
{
    if (!lines || lines->empty()) {
        structural_cache.invalidate();
        return structural_cache.payload();
    }
    return structural_cache.update(handle_of(lines), [&] { return build_structural_payload(lines->vec()); });
}

// Keyed by node count, content hash and survey scale. The scale belongs to the key because the
// crosses are built from it: the same nodes at another scale need other crosses.
const std::vector<GridCross>& PaintPipeline::get_grid_cache(const std::optional<std::vector<GridNode>>* nodes,
                                                            const QString& survey_scale)
{
    if (!nodes || !nodes->has_value() || (*nodes)->empty()) {
        grid_cache.invalidate();
        return grid_cache.payload();
    }
    // The node list carries no generation counter: its content stands in for its identity.
    std::uint64_t h = 1469598103934665603ULL;
    // Reads every node on each call, which costs a pass over the list but needs no counter from
    // its owner. x and y are mixed in sequence, so swapped coordinates or reordered nodes count as
    // a change.
    for (const GridNode& n : **nodes) {
        h = mixd(h, n.x());
        h = mixd(h, n.y());
    }
    return grid_cache.update(GridHandle{(*nodes)->size(), h, survey_scale},
                             [&] { return build_grid_crosses(**nodes, survey_scale); });
}

const std::vector<ContourPathEntry>& PaintPipeline::get_contour_paths(const PaintFrameInputs& in)
{
    static const std::vector<ContourPathEntry> kEmpty;
    // Switching the contours off hides them without touching the cache, so switching them on again
    // finds the paths ready if the list is unchanged.
    if (!in.switches.contours)
        return kEmpty;
    if (!in.elevation_contours || in.elevation_contours->empty()) {
        // The version is raised when there was something to clear, not on every frame of a drawing
        // without contours; otherwise the keys that contain it would change each time.
        if (_contour_cache_handle || !_contour_cache_paths.empty()) {
            _contour_cache_paths.clear();
            contour_base_.clear();
            _contour_cache_handle.reset();
            note_rebuilt(kContours);
            ++contours_content_;
        }
        return kEmpty;
    }
    const ContourPathHandle handle = contour_handle(in);
    if (_contour_cache_handle && *_contour_cache_handle == handle)
        return _contour_cache_paths;
    try {
        ContourPathPatch patch;
        // The old paths and their base are offered to the patch even after
        // invalidate_contour_paths_cache, which resets the handle alone. That is how an edit marks
        // the cache as doubtful and still redraws just the contours that differ. A refused patch
        // leads to the full build below.
        if (redraw_changed_contours &&
            patch_contour_path_entries(_contour_cache_paths, contour_base_, in.elevation_contours->vec(),
                                       in.contour_iterations, patch)) {
            _contour_cache_handle = handle;
            note_contour_patch(patch);
            return _contour_cache_paths;
        }
        // Built into a local first, and the base is taken from it before it is moved into the
        // cache. The handle is set last, so it never names paths that were not finished.
        std::vector<ContourPathEntry> built =
            build_contour_path_entries(in.elevation_contours->vec(), in.contour_iterations);
        take_contour_path_base(built, in.elevation_contours->vec(), in.contour_iterations, contour_base_);
        _contour_cache_paths = std::move(built);
        _contour_cache_handle = handle;
    } catch (...) {
        // A failure leaves no half-made state: paths, base and handle go together, the frame is
        // drawn without contours, and the missing handle makes the next frame try again.
        _contour_cache_paths.clear();
        contour_base_.clear();
        _contour_cache_handle.reset();
        note_rebuilt(kContours);
        ++contours_content_;
        return kEmpty;
    }
    note_rebuilt(kContours);
    ++contours_content_;
    return _contour_cache_paths;
}

// Adds one patch to what the contour image still has to catch up with. Besides the damaged boxes
// it keeps, for each path, its place in the list from which the image was drawn, so that unchanged
// paths can be matched with what is already in the picture.
void PaintPipeline::note_contour_patch(const ContourPathPatch& patch)
{
    if (!patch.changed())
        return;
    ++contours_content_;
    Damage& d = damage_[kContours];
    // The whole image is due anyway, so places and boxes need no tracking. The version has been
    // raised above in any case.
    if (d.full)
        return;
    // The new patch starts from a list of another length than the one the record ends at. The
    // chain back to the image is then broken and the whole layer is marked.
    if (d.moved && d.prior.size() != patch.prior_count) {
        note_rebuilt(kContours);
        return;
    }
    d.boxes.insert(d.boxes.end(), patch.boxes.begin(), patch.boxes.end());
    if (!d.moved) {
        d.prior = patch.prior;
        d.prior_count = patch.prior_count;
        d.moved = true;
        return;
    }
    // Places in the list the image was drawn from, through the list between.
    std::vector<long> composed(patch.prior.size(), -1);
    // Follows two steps as one. Suppose the image shows A, B, C; a first patch removed A, giving
    // places 1, 2; this patch puts D in front, giving -1, 0, 1. Looked up in the first, that
    // becomes -1, 1, 2: D is new, B and C are at 1 and 2 in the image. The -1 is carried over
    // without a look-up.
    for (std::size_t i = 0; i < patch.prior.size(); ++i)
        if (patch.prior[i] >= 0)
            composed[i] = d.prior[static_cast<std::size_t>(patch.prior[i])];
    d.prior = std::move(composed);
}

// Dereferences the contour list, so callers test it first. The smoothing iterations and the two
// heights from the header are included since they affect the result or its pens without a change
// of the list.
ContourPathHandle PaintPipeline::contour_handle(const PaintFrameInputs& in)
{
    return ContourPathHandle{in.elevation_contours->generation(), in.elevation_contours->size(),
                             in.contour_iterations, contour_header_float(in.contour_height),
                             contour_header_float(in.thick_contour_step)};
}

PaintPipeline::GeometryBuilds PaintPipeline::start_geometry_builds(const PaintFrameInputs& in, bool before_points,
                                                                   const GeometryBuilds* running)
{
    GeometryBuilds out;
    if (!parallel_layers || !in.state.valid)
        return out;
    // What runs already is not looked at again: its caches are being written.
    const bool tin_runs = running && running->tin, contours_run = running && running->contours;
    // After an Open, or an edit that replaced the lists, the large caches are built side
    // by side: they share nothing.
    const bool tin_shown = in.switches.tin_surface && in.tin_triangles && !in.tin_triangles->empty();
    out.tin = !tin_runs && tin_shown && (before_points ? !tin_edges_cache.has_handle()
                                          : tin_recheck_ || !(tin_edges_cache.has_handle() &&
                                                              tin_edges_cache.handle() == handle_of(in.tin_triangles)));
    out.contours = !contours_run && !in.interacting && in.switches.contours && in.elevation_contours &&
                   !in.elevation_contours->empty() &&
                   !(_contour_cache_handle && *_contour_cache_handle == contour_handle(in));
    if (out.tin) {
        tin_building_ = before_points;
        out.futures.push_back(std::async(std::launch::async, [this, &in] { get_tin_edges(in.tin_triangles, in.points); }));
    }
    if (out.contours)
        out.futures.push_back(std::async(std::launch::async, [this, &in] { get_contour_paths(in); }));
    return out;
}

void PaintPipeline::warm_geometry_caches(const PaintFrameInputs& in, const std::function<void()>& meanwhile,
                                         GeometryBuilds started)
{
    if (!parallel_layers || !in.state.valid)
        return;
    std::vector<std::future<void>> builds = std::move(started.futures);
    for (auto& f : start_geometry_builds(in, false, &started).futures)
        builds.push_back(std::move(f));
    std::exception_ptr failure;
    try {
        if (in.switches.points)
            get_points_cache(in.points);
        if (!builds.empty() && meanwhile)
            meanwhile();
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& b : builds) {
        try {
            b.get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    tin_building_ = false;
    if (failure)
        std::rethrow_exception(failure);
}

void PaintPipeline::invalidate_contour_paths_cache()
{
    // Kept with what they were made of: the next frame compares them with the list.
    _contour_cache_handle.reset();
}

// Drops the bases along with the payloads, so the next frame compares with nothing and builds from
// the lists. refresh_for_edit is the lighter way: it keeps what can be patched.
void PaintPipeline::invalidate_layer_caches()
{
    _contour_cache_paths.clear();
    contour_base_.clear();
    _contour_cache_handle.reset();
    points_cache.invalidate();
    tin_edges_cache.invalidate();
    tin_base_.clear();
    points_base_.clear();
    points_checked_for_.reset();
    // Full damage keeps a later patch from treating the old images as a starting point, in
    // addition to the valid flags cleared below.
    for (LayerId id : {kContours, kTin, kPoints})
        note_rebuilt(id);
    structural_cache.invalidate();
    grid_cache.invalidate();
    // The images stay allocated for the next frame; only their content is dropped.
    for (LayerImage& li : layer_images_)
        li.valid = false;
    area_image_.valid = false;
    _edge_grid_index.clear();
    _edge_index_dirty = true;
    tin_grid_.clear();
    tin_grid_for_.reset();
    hooks.invalidate_area_caches();
}

// For triangles or points that may have changed behind an equal handle. Edges and payload are kept
// but must pass a comparison on the next frame, while the edge index and the area fills, which
// have no such comparison, are dropped.
void PaintPipeline::recheck_tin()
{
    tin_recheck_ = true;
    points_checked_for_.reset();
    _edge_grid_index.clear();
    _edge_index_dirty = true;
    hooks.invalidate_area_caches();
    area_image_.valid = false;
}

// After an edit, contours, points and TIN keep their data and are compared with the lists, which
// spares the layer images where little changed. The structural lines and the grid have no patch
// here and are built again.
void PaintPipeline::refresh_for_edit()
{
    invalidate_contour_paths_cache();
    structural_cache.invalidate();
    grid_cache.invalidate();
    recheck_tin();
}

// The dirty flag alone decides; the list passed in is not compared with the one that was indexed.
// Whoever changes the triangles therefore has to go through recheck_tin or
// invalidate_layer_caches, or picks are answered from the old index. Building waits for the first
// query after that.
void PaintPipeline::ensure_edge_grid_index(const ModelList<TinTriangle>* triangles)
{
    if (!_edge_index_dirty)
        return;
    if (!triangles || triangles->empty())
        _edge_grid_index.clear();
    else
        _edge_grid_index.build(triangles->vec());
    _edge_index_dirty = false;
}

std::vector<EdgeCandidate> PaintPipeline::edge_grid_candidates(const ModelList<TinTriangle>* triangles, double x,
                                                               double y, double tol)
{
    ensure_edge_grid_index(triangles);
    return _edge_grid_index.candidates(x, y, tol);
}

// --- Contours ---

bool PaintPipeline::_skip_contour_path_main_elevation(const ContourKey& key) const
{
    // True for contours that are painted elsewhere: those excluded from the background of a
    // running drag, and those in a send-to-back or bring-to-front bucket, which have their own
    // batches in paint(). Drawn here too, they would appear twice and at the wrong depth.
    const PaintKey k = contour_paint_key(key);
    if (hooks.is_edit_drag_background_key_excluded(k))
        return true;
    if (hooks.has_scene_object_z_orders()) {
        const QString bucket = hooks.scene_object_bucket(k);
        if (bucket == QLatin1String("above_points") || bucket == QLatin1String("below_contours"))
            return true;
    }
    return false;
}

void PaintPipeline::draw_contours_direct(QPainter& painter, const SceneState& state,
                                         const std::vector<ContourPathEntry>& paths, std::size_t begin,
                                         std::size_t end, const std::vector<QRectF>* within)
{
    const std::optional<QRectF> box = plane_view_box(state, 4.0);
    if (!box)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    // Vertices are mapped here (the state's transform) so culled entries cost nothing.
    end = std::min(end, paths.size());
    std::vector<QPointF> thinned, kept;
    for (std::size_t i = begin; i < end; ++i) {
        const ContourPathEntry& e = paths[i];
        const bool flat = e.bounds.width() == 0 || e.bounds.height() == 0;
        if (!flat && !e.bounds.intersects(*box))
            continue;
        if (flat && (e.bounds.right() < box->left() || e.bounds.left() > box->right() ||
                     e.bounds.bottom() < box->top() || e.bounds.top() > box->bottom()))
            continue;
        if (within && std::none_of(within->begin(), within->end(), [&](const QRectF& r) {
                return !(e.bounds.right() < r.left() || e.bounds.left() > r.right() || e.bounds.bottom() < r.top() ||
                         e.bounds.top() > r.bottom());
            }))
            continue;
        if (_skip_contour_path_main_elevation(e.key))
            continue;
        const PaintKey k = contour_paint_key(e.key);
        QPen pen;
        if (hooks.is_scene_object_selected(k)) {
            pen = QPen(QColor(0, 120, 255), e.thick ? 2 : 1);
        } else {
            pen = _elevation_contour_segment_pen(e.thick);
            hooks.apply_pen_override(pen, k, state.scale);
        }
        pen.setCosmetic(true);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        draw_screen_polyline(painter, state, e.smoothed, thinned, kept);
    }
    painter.restore();
}

void PaintPipeline::render_elevation_contours_layer(QPainter& painter, const PaintFrameInputs& in)
{
    if (in.interacting || !in.switches.contours || !in.state.valid)
        return;
    const std::vector<ContourPathEntry>& paths = get_contour_paths(in);
    if (paths.empty())
        return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // False from the image path means that no current image could be made; the contours are then
    // drawn straight onto the canvas.
    if (use_layer_images && draw_layer_image(painter, kContours, in, dpr, true))
        return;
    draw_contours_direct(painter, in.state, paths);
}

// --- Points ---

PointLayerOptions PaintPipeline::point_options(const PaintFrameInputs& in)
{
    PointLayerOptions opt = point_layer_options_from_format(in.point_format, in.point_size_mm, in.point_color);
    opt.interacting = in.interacting;
    opt.show_name = in.switches.point_name;
    opt.show_height = in.switches.point_height;
    opt.show_desc = in.switches.point_desc;
    if (!in.switches.structure_lines && in.structural_lines && !in.structural_lines->empty()) {
        try {
            opt.hidden_names = &get_structural_cache(in.structural_lines).generated_names;
        } catch (...) {
            opt.hidden_names = nullptr;
        }
    }
    opt.display_heights = &display_heights_;
    return opt;
}

void PaintPipeline::draw_points_direct(QPainter& painter, const PaintFrameInputs& in, QImage* direct_target,
                                       int origin_y, const std::vector<std::size_t>* candidates, int origin_x,
                                       int walk_band)
{
    const PointsPayload& pts = get_points_cache(in.points);
    if (pts.entries.empty())
        return;
    PointLayerOptions opt = point_options(in);
    opt.direct_target = direct_target;
    opt.origin_y = origin_y;
    opt.origin_x = origin_x;
    opt.candidates = candidates;
    if (walk_band >= 0 && point_walk_ready_) {
        opt.walk = &point_walk_;
        opt.walk_band = walk_band;
    }
    render_points(painter, in.state, in.dark, survey_scale_denominator(in.survey_scale), pts, opt, hooks);
}

void PaintPipeline::update_display_heights(const PaintFrameInputs& in)
{
    if (!hooks.point_display_height || !in.points || in.points->empty() || !in.tin_triangles ||
        in.tin_triangles->empty()) {
        display_heights_.clear();
        display_heights_hash_ = 0;
        display_heights_for_.reset();
        return;
    }
    // Points, triangles and survey revision are all included because a shown height depends on the
    // surface as well as on the point. An equal handle keeps the map and its hash, which makes a
    // second call in the same frame cheap.
    const auto handle = std::make_tuple(in.points->generation(), in.points->size(), in.survey_revision,
                                        in.tin_triangles->generation(), in.tin_triangles->size());
    if (display_heights_for_ && *display_heights_for_ == handle)
        return;
    display_heights_.clear();
    std::uint64_t h = 0;
    // The situational points are those the point payload's last check found, when it
    // was made for this list and revision; else the workers find them. Their heights are
    // asked here.
    std::vector<const Point*> situational;
    const PointsPayload& payload = points_cache.payload();
    if (points_base_.valid && points_cache.has_handle() && points_cache.handle() == handle_of(in.points) &&
        points_checked_for_ && std::get<0>(*points_checked_for_) == in.survey_revision &&
        points_base_.prints.size() == payload.entries.size()) {
        for (std::size_t i : points_base_.situational)
            situational.push_back(payload.entries[i].point.get());
    } else {
        for (std::size_t i : situational_positions(in.points->vec()))
            situational.push_back((*in.points)[i].get());
    }
    for (const Point* p : situational) {
        // Starts from the stored height, so a hook that throws leaves the two equal and the point
        // is treated as having no special height.
        double shown = p->height;
        try {
            shown = hooks.point_display_height(*p);
        } catch (...) {
        }
        // The map holds just the points whose shown height differs. The hash covers their
        // addresses and heights, and goes into the key of the points image, so a changed height
        // redraws the labels even when the payload is the same.
        if (shown == p->height)
            continue;
        display_heights_.emplace(p, shown);
        h = mixd(mixu(h, reinterpret_cast<std::uintptr_t>(p)), shown);
    }
    display_heights_hash_ = h;
    display_heights_for_ = handle;
}

// One band means drawing on a single thread. That is required when the hooks must not be called
// from workers, and when the device ratio is not 1, since bands are cut in image rows while the
// painters count in logical pixels. A band_count above zero overrides the number of workers.
int PaintPipeline::bands_for(double dpr) const
{
    if (!parallel_layers || !hooks.queries_thread_safe || dpr != 1.0)
        return 1;
    if (band_count > 0)
        return band_count;
    return canvas_worker_count();
}

// --- Layer images ---

PaintPipeline::ImageKey PaintPipeline::image_key(LayerId id, const PaintFrameInputs& in, double dpr,
                                                 bool antialias) const
{
    // Two equal keys mean that the stored image can be shown as it is, so whatever changes the
    // picture has to go in. The content versions are read as they stand: the geometry caches must
    // be brought up to date before a key is asked for, or it describes the previous content.
    ImageKey k = ImageKey::of_view(in.state, dpr, in.dark, antialias);
    // Each layer keys on the geometry it draws (the versions of the edge list and of the
    // point payload, the contour cache handle) rather than on every survey edit.
    // The TIN painter reads no scene-object state.
    k.revision = id == kTin ? 0 : hooks.scene_style_revision();
    std::uint64_t h = static_cast<std::uint64_t>(id) + 1;
    switch (id) {
    case kTin:
        k.content = tin_content_;
        break;
    case kPoints:
        k.content = points_content_;
        // Plain labels read nothing of the scene-object styles but the drag exclusions.
        if (hooks.plain_point_layer_revision &&
            !(hooks.layout_point_label_segments_screen && hooks.has_custom_point_label_layouts()))
            k.revision = hooks.plain_point_layer_revision();
        h = mixu(h, display_heights_hash_);
        // The structural list affects the points layer only while its lines are hidden, because
        // that is when generated names are left out. With the lines shown, an edit to them keeps
        // the points image.
        if (!in.switches.structure_lines && in.structural_lines) {
            h = mixu(h, in.structural_lines->generation());
            h = mixu(h, static_cast<std::uint64_t>(in.structural_lines->size()));
        }
        // Packs four switches into separate bits: name, description and structure lines on with
        // height off give 1 + 4 + 8 = 13. Turning any one of them changes the value.
        h = mixu(h, static_cast<std::uint64_t>(in.switches.point_name | (in.switches.point_height << 1) |
                                              (in.switches.point_desc << 2) | (in.switches.structure_lines << 3)));
        h = mixs(h, in.point_format);
        h = mixd(h, in.point_size_mm);
        h = mixs(h, in.point_color);
        h = mixs(h, in.survey_scale);
        // Label parts are drawn in the selection colour.
        k.selection = hooks.selection_kind_revision(QStringLiteral("point_label"));
        h = mixu(h, hooks.scene_order_revision());
        break;
    case kContours:
        // The list's identity is left to the content version: a patch keeps the image.
        k.content = contours_content_;
        if (_contour_cache_handle) {
            h = mixu(h, static_cast<std::uint64_t>(std::get<2>(*_contour_cache_handle)));
            h = mixd(h, std::get<3>(*_contour_cache_handle));
            h = mixd(h, std::get<4>(*_contour_cache_handle));
        }
        h = mixu(h, hooks.has_scene_object_z_orders() ? std::uint64_t(1) : std::uint64_t(0));
        // Selected contours are drawn blue; contours in a bucket are left to its batch.
        h = mixu(h, hooks.selection_kind_revision(QStringLiteral("contour")));
        h = mixu(h, hooks.scene_order_revision());
        break;
    default:
        break;
    }
    k.data = h;
    return k;
}

void PaintPipeline::prepare_layer_images(const PaintFrameInputs& in, double dpr, bool antialias,
                                         bool want[kLayerCount])
{
    std::vector<LayerId> stale;
    // Box and row redraws of the contour and TIN images share nothing: they run side by
    // side, each on the workers, and their images take their keys once both are done.
    std::vector<std::function<void()>> redraws;
    std::vector<std::pair<LayerId, ImageKey>> redrawn;
    for (int i = 0; i < kLayerCount; ++i) {
        if (!want[i])
            continue;
        const LayerId id = static_cast<LayerId>(i);
        const ImageKey key = image_key(id, in, dpr, antialias);
        if (layer_images_[i].valid && layer_images_[i].key == key)
            continue;
        if (id == kPoints && redraw_point_label_rows(in, antialias, key, bands_for(dpr)))
            continue;
        if (id == kPoints && redraw_point_boxes(in, antialias, key))
            continue;
        std::function<void()> later;
        if (id == kContours && redraw_contour_boxes(in, key, bands_for(dpr), &later)) {
            if (later)
                redraws.push_back(std::move(later));
            redrawn.emplace_back(id, key);
            continue;
        }
        const auto rows = damaged_rows(id, in, key);
        if (rows && id == kTin) {
            redraws.push_back([this, &in, antialias, rows = *rows] {
                try {
                    redraw_rows(kTin, in, antialias, rows);
                } catch (...) {
                    layer_images_[kTin].valid = false;  // some rows drawn again, some not
                    throw;
                }
            });
            redrawn.emplace_back(id, key);
            continue;
        }
        if (rows) {
            // Only the rows a patch changed are drawn again, by the banded painters.
            try {
                redraw_rows(id, in, antialias, *rows);
            } catch (...) {
                layer_images_[i].valid = false;  // some rows drawn again, some not
                throw;
            }
            layer_images_[i].key = key;
            layer_images_[i].state = in.state;
            if (id == kPoints)
                note_label_region(layer_images_[i], in);
            damage_[i] = Damage{key.content, false, {}, {}, {}, 0, false, {}};
            continue;
        }
        stale.push_back(id);
    }
    run_on_workers(static_cast<int>(redraws.size()), [&](int k) { redraws[static_cast<std::size_t>(k)](); });
    for (const auto& [id, key] : redrawn) {
        layer_images_[id].key = key;
        layer_images_[id].state = in.state;
        damage_[id] = Damage{key.content, false, {}, {}, {}, 0, false, {}};
    }
    if (stale.empty())
        return;
    // Build the geometry caches here, on the calling thread; the workers only read them.
    // Point labels need the structural cache when generated points are hidden.
    if (!in.switches.structure_lines && in.structural_lines && !in.structural_lines->empty())
        get_structural_cache(in.structural_lines);
    const QSize px(static_cast<int>(std::ceil(in.state.width * dpr)), static_cast<int>(std::ceil(in.state.height * dpr)));
    for (LayerId id : stale) {
        LayerImage& li = layer_images_[id];
        if (li.image.size() != px || li.image.format() != QImage::Format_ARGB32_Premultiplied)
            li.image = QImage(px, QImage::Format_ARGB32_Premultiplied);
        li.image.setDevicePixelRatio(dpr);
        li.valid = false;
    }
    draw_layer_bands(in, antialias, stale, bands_for(dpr));
    for (LayerId id : stale) {
        LayerImage& li = layer_images_[id];
        li.bands = bands_for(dpr);
        li.plain = id == kContours && contours_plain();
        li.key = image_key(id, in, dpr, antialias);
        li.state = in.state;
        li.valid = true;
        if (id == kPoints)
            note_label_region(li, in);
        damage_[id] = Damage{li.key.content, false, {}, {}, {}, 0, false, {}};
    }
}

// Turns the damage record into rows to redraw, as pairs of top and bottom with bottom excluded. No
// value means that a whole image is needed: after a rebuild, when the record does not start at the
// image's version, at a device ratio other than 1, or for contours, which are repaired by boxes.
std::optional<std::vector<std::pair<int, int>>> PaintPipeline::damaged_rows(LayerId id, const PaintFrameInputs& in,
                                                                            const ImageKey& key) const
{
    const LayerImage& li = layer_images_[id];
    const Damage& d = damage_[id];
    if ((id != kTin && id != kPoints) || !li.valid || d.full || d.since != li.key.content || key.dpr != 1.0)
        return std::nullopt;
    // With the content version set equal, the rest of the keys must match exactly. A change of
    // view, theme or style affects every row, and redrawing the damaged ones would leave a
    // mixture.
    ImageKey same = li.key;
    same.content = key.content;
    if (!(same == key))
        return std::nullopt;
    const SceneState& st = in.state;
    std::vector<std::pair<double, double>> spans;
    for (const QRectF& b : d.boxes) {
        // mapRect returns a normalised rectangle although the world's north axis points up and the
        // screen's y down. The 3 pixels on either side leave room for the width of the pen beyond
        // the geometry.
        const QRectF r = st.transform().mapRect(b);
        spans.emplace_back(r.top() - 3.0, r.bottom() + 3.0);
    }
    if (!d.points.empty()) {
        // As far as a dot or a label can reach from its point (visible_points culls the
        // same way, with less room).
        if (hooks.layout_point_label_segments_screen && hooks.has_custom_point_label_layouts())
            return std::nullopt;
        const std::optional<std::pair<double, double>> reach = point_row_reach(in);
        if (!reach)
            return std::nullopt;
        const auto [up, down] = *reach;
        for (const QPointF& p : d.points) {
            const double y = st.to_screen_coords(p.x(), p.y()).y();
            spans.emplace_back(y - up, y + down);
        }
    }
    // Sorted by top, since the merging below looks at the last range alone.
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> rows;
    const int height = st.height;
    long total = 0;
    for (const auto& [a, b] : spans) {
        // Spans outside the image are dropped. The negated form also drops a span whose ends are
        // NaN, which would be undefined when turned into an integer.
        if (!(b >= 0.0) || !(a < height))
            continue;
        const int top = static_cast<int>(std::floor(std::max(0.0, a)));
        const int bottom = static_cast<int>(std::ceil(std::min<double>(height, b)));
        // Ranges with a gap of up to 8 rows are joined, because two separate passes would cost
        // more than the few rows between: 10 to 20 and 26 to 40 become 10 to 40, as 26 is not
        // beyond 20 + 8.
        if (!rows.empty() && top <= rows.back().second + 8)
            rows.back().second = std::max(rows.back().second, bottom);
        else
            rows.emplace_back(top, bottom);
    }
    for (const auto& r : rows)
        total += r.second - r.first;
    // Past half the image a whole new image costs about the same.
    if (total * 2 > height)
        return std::nullopt;
    // The list may be empty, when the damage lies outside the view. That is still an answer: no
    // row is drawn and the image just takes the new key.
    return rows;
}

// Clears and repaints the given rows inside the existing image and leaves the others as they are.
// The rows have to be sorted and apart, as damaged_rows returns them, because two workers must not
// write to the same row.
void PaintPipeline::redraw_rows(LayerId id, const PaintFrameInputs& in, bool antialias,
                                const std::vector<std::pair<int, int>>& rows)
{
    QImage& full = layer_images_[id].image;
    full.bits();  // detached here, once: the workers write into views of its rows
    // Long spans are cut into bands for the workers.
    const int workers = bands_for(1.0);
    long total = 0;
    for (const auto& r : rows)
        total += r.second - r.first;
    // Sized so that each worker gets about one piece, but not below 16 rows, where the set-up of a
    // painter would outweigh the drawing. One span of 400 rows with 8 workers gives 400 / 8 + 1 =
    // 51 rows a piece and 8 jobs.
    const long piece = std::max<long>(16, total / std::max(1, workers) + 1);
    std::vector<std::pair<int, int>> jobs;
    for (const auto& [top, bottom] : rows)
        for (int t = top; t < bottom; t += static_cast<int>(piece))
            jobs.emplace_back(t, std::min<int>(bottom, t + static_cast<int>(piece)));
    // What can reach the rows, found once for all the bands.
    std::vector<TinEdgeList::BlockBox> tin_boxes;
    std::optional<std::vector<std::size_t>> point_rows;
    if (id == kTin)
        tin_boxes = tin_edges_cache.payload().block_boxes();
    // The two reaches change places here. A point above the rows enters them by what extends below
    // it, so the search starts at the top minus the downward reach; a point below enters by its
    // upward reach. Without reaches the candidates stay unset and each band goes through all
    // points.
    if (id == kPoints && !rows.empty())
        if (const auto reach = point_row_reach(in))
            point_rows = point_entries_for_rows(in.state, get_points_cache(in.points),
                                                rows.front().first - reach->second - 4.0,
                                                rows.back().second + reach->first + 4.0);
    std::atomic<std::size_t> next{0};
    // Workers take the next job from a shared counter until none is left, so a band that takes
    // long does not hold up the others.
    run_on_workers(std::min<int>(workers, static_cast<int>(jobs.size())), [&](int) {
        for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            const auto [top, bottom] = jobs[i];
            // A QImage over memory that it does not own: painting into it writes the full image's
            // rows, and its edges clip whatever would fall into a neighbour's. constBits is used
            // because bits() could detach the shared image on a worker.
            QImage band(const_cast<uchar*>(full.constBits()) + static_cast<qsizetype>(top) * full.bytesPerLine(),
                        full.width(), bottom - top, full.bytesPerLine(), full.format());
            band.fill(Qt::transparent);
            QPainter p(&band);
            p.setRenderHint(QPainter::Antialiasing, antialias);
            // Moves the origin up by the band's first row, so the painters go on working in
            // coordinates of the whole picture.
            p.translate(0, -top);
            if (id == kTin)
                render_tin_surface_rows(p, in.state, in.dark,
                                        tin_list_spans_for_rows(in.state, tin_edges_cache.payload(), tin_boxes, top, bottom),
                                        top, bottom);
            else
                draw_points_direct(p, in, &band, top, point_rows ? &*point_rows : nullptr);
            p.end();
        }
    });
}

void PaintPipeline::draw_layer_job(const PaintFrameInputs& in, bool antialias, const LayerJob& job)
{
    QImage& full = layer_images_[job.id].image;
    // A band is a view of the layer image's rows: the workers write side by side into one
    // image, and nothing is composited afterwards. Contours are drawn in parts of their
    // list instead (Qt's stroker joins clipped pieces with seams), each into its own image.
    QImage band;
    if (job.banded)
        band = QImage(const_cast<uchar*>(full.constBits()) + static_cast<qsizetype>(job.top) * full.bytesPerLine(),
                      full.width(), job.bottom - job.top, full.bytesPerLine(), full.format());
    QImage& target = job.banded ? band : job.part ? *job.part : full;
    target.fill(Qt::transparent);
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing, antialias);
    if (job.banded)
        p.translate(0, -job.top);
    switch (job.id) {
    case kTin:
        if (job.banded && !tin_band_boxes_.empty())
            render_tin_surface_rows(
                p, in.state, in.dark,
                tin_list_spans_for_rows(in.state, tin_edges_cache.payload(), tin_band_boxes_, job.top, job.bottom),
                job.top, job.bottom);
        else if (job.banded)
            render_tin_surface_rows(p, in.state, in.dark, tin_edges_cache.payload(), job.top, job.bottom);
        else
            render_tin_surface(p, in.state, in.dark, tin_edges_cache.payload());
        break;
    case kPoints:
        draw_points_direct(p, in, &target, job.banded ? job.top : 0, nullptr, 0, job.banded ? point_walk_band(job) : -1);
        break;
    case kContours:
        draw_contours_direct(p, in.state, _contour_cache_paths, job.begin, job.end);
        break;
    default:
        break;
    }
    p.end();
}

// Splits the contour list into at most three ranges, and leaves it whole for 60 entries or fewer
// or for a single band. 100 contours with 8 bands give pieces of 34: 0 to 34, 34 to 68 and 68 to
// 100. An empty list yields one empty range, so the layer image still gets its job and is cleared.
std::vector<std::pair<std::size_t, std::size_t>> PaintPipeline::contour_parts(std::size_t count, int bands)
{
    const std::size_t parts = bands > 1 && count > 60 ? std::min<std::size_t>(3, static_cast<std::size_t>(bands)) : 1;
    const std::size_t chunk = (count + parts - 1) / parts;
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t k = 0; k < parts; ++k)
        out.emplace_back(k * chunk, parts > 1 ? std::min(count, (k + 1) * chunk) : count);
    return out;
}

std::vector<PaintPipeline::LayerJob> PaintPipeline::layer_jobs(const std::vector<LayerId>& stale, int bands)
{
    // The workers take jobs in turn, so the longest go first and the small TIN bands fill
    // in at the end: the point bands, then the contour parts (each a whole list part, the
    // heaviest first), then the TIN in twice as many bands. Every job writes pixels of its
    // own, so the order changes no pixel; parts are composited in list order.
    std::vector<LayerJob> jobs;
    auto banded = [&](LayerId id, int count) {
        const int h = layer_images_[id].image.height();
        const int n = bands > 1 ? std::max(1, std::min(count, h / 16)) : 1;
        for (int b = 0; b < n; ++b)
            jobs.push_back({id, n > 1, h * b / n, h * (b + 1) / n, 0, 0, nullptr});
    };
    auto has = [&](LayerId id) { return std::find(stale.begin(), stale.end(), id) != stale.end(); };
    if (has(kPoints))
        banded(kPoints, bands);
    if (has(kContours))
        contour_part_jobs(jobs, bands);
    if (has(kTin))
        banded(kTin, 2 * bands);
    return jobs;
}

void PaintPipeline::contour_part_jobs(std::vector<LayerJob>& jobs, int bands)
{
    const QImage& full = layer_images_[kContours].image;
    const auto parts = contour_parts(_contour_cache_paths.size(), bands);
    std::vector<std::pair<std::size_t, LayerJob>> weighed;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        LayerJob j{kContours, false, 0, 0, parts[k].first, parts[k].second, nullptr};
        if (k > 0) {
            // Part images are kept between frames: fresh 8 MB images per frame cost
            // more in page faults than drawing into them.
            if (k - 1 == part_images_.size())
                part_images_.emplace_back();
            QImage& img = part_images_[k - 1];
            if (img.size() != full.size() || img.format() != full.format())
                img = QImage(full.size(), full.format());
            img.setDevicePixelRatio(full.devicePixelRatio());
            j.part = &img;
        }
        // The vertex walk and the strokes grow with the vertices.
        std::size_t vertices = 0;
        for (std::size_t i = j.begin; i < j.end; ++i)
            vertices += _contour_cache_paths[i].smoothed.size();
        weighed.emplace_back(vertices, j);
    }
    std::stable_sort(weighed.begin(), weighed.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& w : weighed)
        jobs.push_back(w.second);
}

void PaintPipeline::draw_layer_bands(const PaintFrameInputs& in, bool antialias, const std::vector<LayerId>& stale,
                                     int bands)
{
    const std::vector<LayerJob> jobs = layer_jobs(stale, bands);
    // Bits are taken once here: a worker must never make an image detach.
    for (LayerId id : stale)
        layer_images_[id].image.bits();
    if (bands > 1 && std::find(stale.begin(), stale.end(), kTin) != stale.end())
        tin_band_boxes_ = tin_edges_cache.payload().block_boxes();  // on this thread: it keeps them by stamp
    try {
        walk_point_bands_of(in, jobs);
        draw_layer_jobs(in, antialias, jobs, bands);
    } catch (...) {
        tin_band_boxes_.clear();
        point_walk_ready_ = false;
        throw;
    }
    tin_band_boxes_.clear();
    point_walk_ready_ = false;
    composite_parts(jobs, bands);
}

void PaintPipeline::walk_point_bands_of(const PaintFrameInputs& in, const std::vector<LayerJob>& jobs)
{
    point_walk_ready_ = false;
    std::vector<int> tops;
    for (const LayerJob& j : jobs)
        if (j.id == kPoints && j.banded) {
            if (!tops.empty() && tops.back() != j.top)
                return;  // not the image's bands one after another: each band walks
            if (tops.empty())
                tops.push_back(j.top);
            tops.push_back(j.bottom);
        }
    if (tops.size() < 3)
        return;
    const PointsPayload& pts = get_points_cache(in.points);
    point_walk_ready_ = walk_point_bands(point_walk_, tops, in.state, survey_scale_denominator(in.survey_scale), pts,
                                         point_options(in), hooks);
    if (!point_walk_ready_)
        return;
    ++point_band_walks;
}

int PaintPipeline::point_walk_band(const LayerJob& job) const
{
    if (!point_walk_ready_)
        return -1;
    const std::vector<int>& tops = point_walk_.band_tops;
    const auto it = std::lower_bound(tops.begin(), tops.end(), job.top);
    if (it == tops.end() || *it != job.top || it + 1 == tops.end() || *(it + 1) != job.bottom)
        return -1;
    return static_cast<int>(it - tops.begin());
}

void PaintPipeline::draw_layer_jobs(const PaintFrameInputs& in, bool antialias, const std::vector<LayerJob>& jobs,
                                    int threads)
{
    std::atomic<std::size_t> next{0};
    run_on_workers(std::max(1, std::min<int>(threads, static_cast<int>(jobs.size()))), [&](int) {
        // A failed job does not stop its worker, which keeps the first exception and takes further
        // jobs. It is thrown when the queue is empty, so the other jobs have been taken up by
        // then.
        std::exception_ptr failure;
        for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            try {
                draw_layer_job(in, antialias, jobs[i]);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        if (failure)
            std::rethrow_exception(failure);
    });
}

void PaintPipeline::composite_parts(const std::vector<LayerJob>& jobs, int bands)
{
    std::vector<const LayerJob*> parts;
    for (const LayerJob& j : jobs)
        if (j.part)
            parts.push_back(&j);
    if (parts.empty())
        return;
    std::sort(parts.begin(), parts.end(), [](const LayerJob* a, const LayerJob* b) { return a->begin < b->begin; });
    // List parts go over their layer image in list order, each worker on its own rows, by
    // drawImage's own arithmetic: most of a part is clear, and clear groups are passed over.
    QImage& full = layer_images_[parts.front()->id].image;
    const int h = full.height(), w = full.width();
    const int n = std::max(1, std::min(bands, h / 16));
    uchar* const bits = const_cast<uchar*>(full.constBits());  // detached before the jobs
    run_on_workers(n, [&](int b) {
        for (int y = h * b / n; y < h * (b + 1) / n; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(y) * full.bytesPerLine());
            for (const LayerJob* j : parts)
                blend_premultiplied_row(
                    row, reinterpret_cast<const QRgb*>(j->part->constBits() + static_cast<qsizetype>(y) * j->part->bytesPerLine()), w);
        }
    });
}

// Draws the edges that meet one screen rectangle. For long lists a grid finds them instead of a
// pass over all edges, which matters because every step of a pan asks for strips; below the
// threshold, or without an inverse of the view transform, the plain pass is taken.
void PaintPipeline::draw_tin_strip(QPainter& painter, const PaintFrameInputs& in, const QRectF& rect)
{
    const TinEdgeList& list = tin_edges_cache.payload();
    const TinEdgeSpans all = list;
    bool invertible = false;
    const QTransform inv = in.state.transform().inverted(&invertible);
    if (!invertible || all.size() < tin_strip_grid_from) {
        render_tin_surface_in(painter, in.state, in.dark, all, rect);
        return;
    }
    // The grid refers to the edges of one state of the list. Version, size and handle are compared
    // so that it is built again after any patch or rebuild, and kept from step to step of a pan.
    const auto made_for = std::make_tuple(tin_content_, list.size(), tin_edges_cache.handle());
    if (tin_grid_for_ != made_for) {
        tin_grid_.build(all);
        tin_grid_for_ = made_for;
    }
    // The box render_tin_surface_in culls by: the edges it keeps are among these.
    const QRectF box = inv.mapRect(rect.adjusted(-1, -1, 1, 1));
    render_tin_surface_in(painter, in.state, in.dark, TinEdgeSpans(tin_grid_.edges_meeting(all, box)), rect);
}

bool PaintPipeline::draw_layer_image(QPainter& painter, LayerId id, const PaintFrameInputs& in, double dpr,
                                     bool antialias)
{
    LayerImage& li = layer_images_[id];
    const ImageKey key = image_key(id, in, dpr, antialias);
    if (li.valid && li.key == key) {
        lay_layer_image(painter, li.image);
        return true;
    }
    if (in.interacting && id == kTin && li.valid && li.key.same_content(key) && li.key.scale == key.scale &&
        li.key.min_east == key.min_east && li.key.min_north == key.min_north && dpr == 1.0) {
        // A pan step by whole pixels: the last image moved, and the edges of the strips it
        // uncovers drawn into it, so the layer stays complete while the view moves.
        const double dx = key.offset_x - li.key.offset_x;
        const double dy = -(key.offset_y - li.key.offset_y);
        if (dx == std::floor(dx) && dy == std::floor(dy) && std::abs(dx) < in.state.width &&
            std::abs(dy) < in.state.height) {
            // Into the other buffer of the shift: a fresh image each step costs its pages.
            QImage& moved = tin_spare_;
            if (moved.size() != li.image.size() || moved.format() != QImage::Format_ARGB32_Premultiplied)
                moved = QImage(li.image.size(), QImage::Format_ARGB32_Premultiplied);
            moved.fill(Qt::transparent);
            {
                QPainter p(&moved);
                p.setRenderHint(QPainter::Antialiasing, antialias);
                p.drawImage(QPointF(dx, dy), li.image);
                const double w = in.state.width, h = in.state.height;
                if (dx > 0)
                    draw_tin_strip(p, in, QRectF(0, 0, dx, h));
                else if (dx < 0)
                    draw_tin_strip(p, in, QRectF(w + dx, 0, -dx, h));
                if (dy > 0)
                    draw_tin_strip(p, in, QRectF(0, 0, w, dy));
                else if (dy < 0)
                    draw_tin_strip(p, in, QRectF(0, h + dy, w, -dy));
            }
            std::swap(li.image, moved);
            li.key = key;
            li.state = in.state;
            lay_layer_image(painter, li.image);
            return true;
        }
    }
    if (in.interacting && li.valid && li.key.same_content(key)) {
        // The view moved: show the last image moved and scaled onto the new view.
        bool ok = false;
        const QTransform back = li.state.transform().inverted(&ok);
        if (ok) {
            painter.save();
            painter.setTransform(back * in.state.transform(), true);
            lay_layer_image(painter, li.image);
            painter.restore();
            return true;
        }
    }
    bool want[kLayerCount] = {false, false, false};
    want[id] = true;
    prepare_layer_images(in, dpr, antialias, want);
    if (li.valid && li.key == key) {
        lay_layer_image(painter, li.image);
        return true;
    }
    return false;
}

// --- Area fills ---

namespace {

// The slope-fort capture's picks: red rings, the upper edge solid, the lower dashed.
void draw_slope_fort_preview(QPainter& painter, const SceneState& state, const std::vector<QPointF>* upper,
                             const std::vector<QPointF>* lower)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 0, 0), 3));
    QPolygonF up, lo;
    if (upper)
        for (const QPointF& p : *upper)
            up << state.to_screen_coords(p.x(), p.y());
    if (lower)
        for (const QPointF& p : *lower)
            lo << state.to_screen_coords(p.x(), p.y());
    for (const QPointF& p : up)
        painter.drawEllipse(p, 6.0, 6.0);
    for (const QPointF& p : lo)
        painter.drawEllipse(p, 6.0, 6.0);
    // An edge needs two picks; a single one shows as its ring alone.
    if (up.size() >= 2) {
        painter.setPen(QPen(QColor(0, 0, 0), 2));
        painter.drawPolyline(up);
    }
    if (lo.size() >= 2) {
        QPen dashed(QColor(0, 0, 0), 2);
        dashed.setDashPattern({6, 4});
        painter.setPen(dashed);
        painter.drawPolyline(lo);
    }
    painter.restore();
}

} // namespace

bool PaintPipeline::has_area_passes() const
{
    for (const auto* group : {&hooks.area_passes_first, &hooks.area_passes_grass, &hooks.area_passes_block_group,
                              &hooks.area_passes_last})
        for (const PaintHooks::AreaPass& a : *group)
            if (a.has_areas())
                return true;
    return false;
}

// The order of the groups is the stacking of the fills. Passes outside the block-filled group fail
// one by one; within that group a failure ends the passes after it and counts once. The fort
// preview has its place after the first group and is drawn even with symbols switched off.
void PaintPipeline::draw_area_passes(QPainter& painter, const PaintFrameInputs& in, PaintPassReport& report,
                                     bool with_fort_preview)
{
    const SceneState& state = in.state;
    auto run_alone = [&](const std::vector<PaintHooks::AreaPass>& passes) {
        for (const PaintHooks::AreaPass& a : passes)
            guarded(report, "area symbols", [&] {
                if (a.has_areas())
                    a.draw(painter, state, in.dark);
            });
    };
    if (in.switches.symbols)
        run_alone(hooks.area_passes_first);
    if (with_fort_preview)
        draw_slope_fort_preview(painter, state, in.slope_fort_upper_points, in.slope_fort_lower_points);
    if (!in.switches.symbols)
        return;
    run_alone(hooks.area_passes_grass);
    guarded(report, "block-filled area symbols", [&] {
        for (const PaintHooks::AreaPass& a : hooks.area_passes_block_group)
            if (a.has_areas())
                a.draw(painter, state, in.dark);
    });
    run_alone(hooks.area_passes_last);
}

PaintPipeline::ImageKey PaintPipeline::area_image_key(const PaintFrameInputs& in, double dpr) const
{
    // Drawn as a still frame, whether the view moves or not.
    ImageKey k = ImageKey::of_view(in.state, dpr, in.dark, true);
    // Pen overrides, hidden keys and drag exclusions; the survey edits; the draw order.
    k.revision = hooks.scene_style_revision();
    // Taken as a whole: the fills have no finer record of what an edit touched, so any survey edit
    // makes the image stale.
    k.content = in.survey_revision;
    std::uint64_t h = mixs(0x61726561ULL, in.survey_scale);
    h = mixu(h, hooks.scene_order_revision());
    // The landslide's hachures stop at the contours.
    h = mixu(h, contours_content_);
    h = mixu(h, static_cast<std::uint64_t>(in.switches.contours) | (std::uint64_t(in.contour_iterations) << 1));
    // Kind and version of each pass are mixed in the order of drawing, so a change in one symbol
    // type, or a pass added or removed, gives a new key.
    for (const auto* group : {&hooks.area_passes_first, &hooks.area_passes_grass, &hooks.area_passes_block_group,
                              &hooks.area_passes_last})
        for (const PaintHooks::AreaPass& a : *group)
            h = mixu(mixs(h, a.kind), a.version());
    k.data = h;
    return k;
}

// Reuses the fill image after a pan: moves it by whole pixels and draws the uncovered strips.
// False means that nothing was changed and the image must be drawn whole. It serves still frames,
// as render_area_fills_layer returns early while the view moves.
bool PaintPipeline::shift_area_image(const PaintFrameInputs& in, const ImageKey& key, PaintPassReport& report)
{
    LayerImage& li = area_image_;
    if (!li.valid || !li.key.same_content(key) || li.key.scale != key.scale || li.key.min_east != key.min_east ||
        li.key.min_north != key.min_north || key.dpr != 1.0)
        return false;
    // Whole-pixel steps from an offset with a fraction leave a rounding error behind.
    const double dx = key.offset_x - li.key.offset_x;
    const double dy = -(key.offset_y - li.key.offset_y);
    const int w = in.state.width, h = in.state.height;
    // A difference of 12.0000001 is off by 1e-7 and counts as 12, while 12.3 is refused. The
    // negated comparisons also refuse NaN before the conversion to an integer.
    if (std::abs(dx - std::nearbyint(dx)) > 1e-6 || std::abs(dy - std::nearbyint(dy)) > 1e-6 ||
        !(std::abs(dx) < w) || !(std::abs(dy) < h))
        return false;
    const int ix = static_cast<int>(std::nearbyint(dx)), iy = static_cast<int>(std::nearbyint(dy));
    if (area_spare_.size() != li.image.size() || area_spare_.format() != li.image.format())
        area_spare_ = QImage(li.image.size(), li.image.format());
    area_spare_.fill(Qt::transparent);
    // The uncovered strips, apart: a column at the side and the rest of a band of rows.
    std::vector<QRect> strips;
    // The two strips do not overlap, as a translucent fill painted twice would come out stronger
    // in the corner. For ix = 10, iy = -5 in a 100 by 80 view, the column is 0 to 10 over the full
    // height and the band of rows starts at x = 10, y = 75 and is 90 wide.
    if (ix != 0)
        strips.emplace_back(ix > 0 ? 0 : w + ix, 0, std::abs(ix), h);
    if (iy != 0)
        strips.emplace_back(ix > 0 ? ix : 0, iy > 0 ? 0 : h + iy, w - std::abs(ix), std::abs(iy));
    const int failed = report.failed_groups;
    {
        QPainter p(&area_spare_);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(ix, iy), li.image);
    }
    for (const QRect& r : strips) {
        if (r.isEmpty())
            continue;
        // Each strip as a frame of its own (a view of the image's pixels), so that the
        // painters pass over what lies outside it rather than leaving it to a clip.
        PaintFrameInputs sub = in;
        sub.state.width = r.width();
        sub.state.height = r.height();
        // The strip's own origin is worked into the offsets. Horizontally its left edge is
        // subtracted; vertically the offset counts from the bottom, so the rows below the strip
        // are subtracted. In a view 80 high, a strip of 5 rows at the bottom keeps offset_y, and
        // one at the top has 75 less.
        sub.state.offset_x = in.state.offset_x - r.left();
        sub.state.offset_y = in.state.offset_y - in.state.height + r.top() + r.height();
        // Whole rows down plus 4 bytes for each pixel to the left, as the format has 32 bits per
        // pixel. The view keeps the full image's row length, so its rows land in the right places.
        const qsizetype at = static_cast<qsizetype>(r.top()) * area_spare_.bytesPerLine() + r.left() * 4;
        QImage view(area_spare_.bits() + at, r.width(), r.height(), area_spare_.bytesPerLine(), area_spare_.format());
        QPainter p(&view);
        p.setRenderHint(QPainter::Antialiasing, true);
        draw_area_passes(p, sub, report, false);
    }
    std::swap(li.image, area_spare_);
    li.key = key;
    li.state = in.state;
    // With a failed pass the image is still shown in this frame, since the caller draws it on
    // true, but it is not reused and the next frame starts over.
    li.valid = report.failed_groups == failed;
    return true;
}

// Draws the passes in horizontal bands at once. False comes back before any pixel is written, so
// the caller can draw the same image in one piece. That happens with fewer than two bands, with
// nothing to draw, or when a pass in use has no prepare step and so cannot be drawn by several
// threads.
bool PaintPipeline::draw_area_passes_banded(QImage& image, const PaintFrameInputs& in, PaintPassReport& report,
                                            int bands)
{
    // The passes in their order, each a failure group of its own but the block-filled ones.
    struct Step {
        const char* group;
        std::vector<const PaintHooks::AreaPass*> passes;
    };
    if (bands < 2)
        return false;
    std::vector<Step> steps;
    // False when a pass cannot be drawn by parts at once.
    auto add = [&](const std::vector<PaintHooks::AreaPass>& list, bool one_group) {
        bool opened = false;
        for (const PaintHooks::AreaPass& a : list) {
            if (!a.has_areas())
                continue;
            if (!a.prepare)
                return false;
            // Within a one-group list the later passes join the step of the first, so that one
            // failure ends the group as it does in draw_area_passes.
            if (one_group && opened)
                steps.back().passes.push_back(&a);
            else
                steps.push_back({one_group ? "block-filled area symbols" : "area symbols", {&a}});
            opened = true;
        }
        return true;
    };
    if (!add(hooks.area_passes_first, false) || !add(hooks.area_passes_grass, false) ||
        !add(hooks.area_passes_block_group, true) || !add(hooks.area_passes_last, false) || steps.empty())
        return false;
    // Done here, before the workers start, because the draw calls then run side by side for
    // different bands. A failure is counted in the report, which keeps the image from being
    // reused.
    for (const Step& st : steps)
        for (const PaintHooks::AreaPass* a : st.passes)
            guarded(report, st.group, [&] { a->prepare(); });
    // Each band a frame of its own over the image's rows, as a pan's strips are, cleared by
    // its worker; a group that fails in any band counts once.
    std::vector<std::atomic<bool>> failed(steps.size());
    uchar* const bits = image.bits();  // detached here, never on a worker
    const qsizetype line = image.bytesPerLine();
    const int h = image.height();
    run_on_workers(bands, [&](int b) {
        const int top = h * b / bands, bottom = h * (b + 1) / bands;
        PaintFrameInputs sub = in;
        sub.state.height = bottom - top;
        sub.state.offset_y = in.state.offset_y - in.state.height + bottom;
        // Zero bytes are transparent in this format. Since each worker clears its own rows, the
        // image needs no pass over all its pixels beforehand.
        std::memset(bits + top * line, 0, static_cast<std::size_t>((bottom - top) * line));
        QImage rows(bits + top * line, image.width(), bottom - top, line, image.format());
        QPainter p(&rows);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            // Each step counts its failures in a report of its own, because the caller's counter
            // is shared and not atomic. The flags are summed after the workers have ended, one for
            // each failed group.
            PaintPassReport mine;
            guarded(mine, steps[i].group, [&] {
                for (const PaintHooks::AreaPass* a : steps[i].passes)
                    a->draw(p, sub.state, in.dark);
            });
            if (mine.failed_groups)
                failed[i] = true;
        }
    });
    for (const std::atomic<bool>& f : failed)
        report.failed_groups += f ? 1 : 0;
    return true;
}

void PaintPipeline::render_area_fills_layer(QPainter& painter, const PaintFrameInputs& in, PaintPassReport& report)
{
    // Simplified rendering leaves the fills out while the view moves; the image is kept
    // for the frame that follows.
    if (in.interacting)
        return;
    const bool fort = in.has_survey_points() && in.slope_fort_mode;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The fort preview lies between the passes: with it the fills are drawn directly.
    if (!use_layer_images || !use_area_fill_image || fort || !in.switches.symbols || !has_area_passes()) {
        draw_area_passes(painter, in, report, fort);
        return;
    }
    LayerImage& li = area_image_;
    const ImageKey key = area_image_key(in, dpr);
    if ((li.valid && li.key == key) || shift_area_image(in, key, report)) {
        lay_layer_image(painter, li.image);
        return;
    }
    const QSize px(static_cast<int>(std::ceil(in.state.width * dpr)), static_cast<int>(std::ceil(in.state.height * dpr)));
    if (li.image.size() != px || li.image.format() != QImage::Format_ARGB32_Premultiplied)
        li.image = QImage(px, QImage::Format_ARGB32_Premultiplied);
    li.image.setDevicePixelRatio(dpr);
    const int failed = report.failed_groups;
    if (!draw_area_passes_banded(li.image, in, report, dpr == 1.0 ? std::min(bands_for(dpr), px.height() / 64) : 1)) {
        li.image.fill(Qt::transparent);
        QPainter p(&li.image);
        p.setRenderHint(QPainter::Antialiasing, true);
        draw_area_passes(p, in, report, false);
    }
    ++area_image_redraws;
    li.key = key;
    li.state = in.state;
    // A pass that failed is tried again on the next frame.
    li.valid = report.failed_groups == failed;
    lay_layer_image(painter, li.image);
}

// --- The pass ---

PaintPassReport PaintPipeline::paint(QPainter& painter, const PaintFrameInputs& in)
{
    PaintPassReport report;
    report.preview = in.interacting;
    ++(in.interacting ? preview_frames : complete_frames);
    const SceneState& state = in.state;
    try {
        // 1. Render hints.
        if (in.interacting) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setRenderHint(QPainter::TextAntialiasing, false);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        } else {
            painter.setRenderHint(QPainter::Antialiasing, true);
        }

        // 2. Grip-drag fast path.
        if (in.edit_drag_fast_active && in.edit_drag_background_pixmap && !in.edit_drag_background_pixmap->isNull() &&
            in.edit_drag_background_size && *in.edit_drag_background_size == QSize(state.width, state.height)) {
            painter.drawPixmap(0, 0, *in.edit_drag_background_pixmap);
            if (state.valid)
                hooks.draw_selected_scene_objects_overlay(painter, state);
            report.fast_path = true;
            return report;
        }

        // 3. Background, before anything that may end the frame early: the canvas is
        // opaque, so nothing beneath shows through what is left unpainted.
        const bool dark = in.dark;
        fill_frame(painter, state.width, state.height, dark ? QColor(30, 30, 30) : QColor(255, 255, 255));

        // 4. Set-up.
        const double survey_scale = survey_scale_denominator(in.survey_scale);
        const bool has_points = in.has_survey_points();
        const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const bool antialias = !in.interacting;
        // After an Open the TIN edges start before the points are synced; the flag's guard
        // outlives the builds (their futures wait on leaving).
        struct BuildingFlag {
            bool& flag;
            ~BuildingFlag() { flag = false; }
        } building{tin_building_};
        GeometryBuilds early;
        if (state.valid) {
            early = start_geometry_builds(in, true);
            sync_points_payload(in);
        }
        const bool point_image = use_layer_images && !in.interacting && in.switches.points && state.valid;
        // While the TIN edges and contour paths are built (after an Open), the points
        // layer is drawn: it reads neither. The layer images below then find it done.
        warm_geometry_caches(
            in,
            [&] {
                if (!in.interacting && in.switches.points)
                    update_display_heights(in);
                if (point_image && !get_points_cache(in.points).entries.empty()) {
                    bool want[kLayerCount] = {false, false, false};
                    want[kPoints] = true;
                    prepare_layer_images(in, dpr, antialias, want);
                }
            },
            std::move(early));
        if (!in.interacting && in.switches.points)
            update_display_heights(in);

        // Layer images that this frame draws from and that are out of date are drawn now,
        // in parallel, and composited at their places below.
        if (use_layer_images) {
            bool want[kLayerCount] = {false, false, false};
            if (!in.interacting && in.switches.contours && state.valid && !get_contour_paths(in).empty())
                want[kContours] = true;
            if (in.switches.tin_surface && state.valid && !get_tin_edges(in.tin_triangles, in.points).empty())
                want[kTin] = !in.interacting || !layer_images_[kTin].valid;
            if (point_image && !get_points_cache(in.points).entries.empty())
                want[kPoints] = true;
            if (want[kTin] && in.interacting && layer_images_[kTin].valid &&
                layer_images_[kTin].key.same_content(image_key(kTin, in, dpr, antialias)))
                want[kTin] = false;
            prepare_layer_images(in, dpr, antialias, want);
        }

        // 5. Send-to-back batch.
        if (hooks.has_scene_object_z_orders())
            hooks.draw_scene_object_batches(painter, state, QStringLiteral("below_contours"));

        // 6. COGO picks and tool previews.
        hooks.draw_cogo_modes(painter, dark);

        // 7. Surface boundaries and boundary-tool picks.
        if (in.switches.surface_contours)
            draw_contour_selection(painter, state, has_points, in.boundaries);

        // 8. Boundary-delete picks.
        if (in.delete_contour_mode && in.selected_contours_for_delete && !in.selected_contours_for_delete->empty() &&
            has_points)
            draw_boundary_delete_picks(painter, state, *in.selected_contours_for_delete);

        // 9. Cliff and rock capture previews.
        static const std::vector<QPointF> kNoPicks;
        auto picks = [](const std::vector<QPointF>* v) -> const std::vector<QPointF>& { return v ? *v : kNoPicks; };
        if (has_points && in.points_bounds) {
            if (in.cliff_mode)
                hooks.render_interactive_preview(painter, *in.points_bounds, picks(in.cliff_upper_points),
                                                 picks(in.cliff_lower_points), QColor(139, 69, 19));
            if (in.rock_mode)
                hooks.render_interactive_preview(painter, *in.points_bounds, picks(in.rock_upper_points),
                                                 picks(in.rock_lower_points), QColor(139, 69, 19));
        }

        // 10. Rock symbols, first pass.
        if (in.switches.symbols && has_points) {
            painter.save();
            try {
                const ModelList<ReliefSymbolRecord>* rocks = in.rock_symbols;
                if (rocks && !rocks->empty()) {
                    const QColor brown(139, 69, 19);
                    const QColor fill = dark ? QColor(30, 30, 30) : QColor(254, 254, 254);
                    for (const ReliefSymbolRecord& r : *rocks) {
                        auto screen = [&](const std::vector<PointPtr>& pts) {
                            QPolygonF poly;
                            for (const PointPtr& p : pts)
                                if (p)
                                    poly << state.to_screen_point(*p);
                            return poly;
                        };
                        const QPolygonF up = screen(r.upper);
                        const QPolygonF lo = screen(r.lower);
                        if (up.size() >= 2 && lo.size() >= 2) {
                            try {
                                QPolygonF band = up;
                                for (int i = lo.size() - 1; i >= 0; --i)
                                    band << lo[i];
                                painter.setPen(Qt::NoPen);
                                painter.setBrush(fill);
                                painter.drawPolygon(band);
                            } catch (...) {
                            }
                        }
                        painter.setBrush(Qt::NoBrush);
                        if (up.size() >= 2) {
                            painter.setPen(QPen(brown, 2));
                            painter.drawPolyline(up);
                        }
                        if (lo.size() >= 2) {
                            QPen dashed(brown, 2);
                            dashed.setDashPattern({6, 4});
                            painter.setPen(dashed);
                            painter.drawPolyline(lo);
                        }
                        painter.setPen(QPen(brown, 1));
                        for (const ReliefStroke& s : r.strokes)
                            painter.drawLine(state.to_screen_coords(s.e1, s.n1), state.to_screen_coords(s.e2, s.n2));
                    }
                }
            } catch (...) {
                // A failure ends only this pass.
            }
            painter.restore();
        }

        // 11. Slope capture preview.
        if (has_points && in.points_bounds && in.slope_mode)
            hooks.render_interactive_preview(painter, *in.points_bounds, picks(in.slope_upper_points),
                                             picks(in.slope_lower_points), QColor(0, 0, 0));

        // 12. Elevation contours.
        render_elevation_contours_layer(painter, in);

        // 13. Only while the view is still.
        if (!in.interacting) {
            hooks.draw_cliff_slope_fills(painter);
            hooks.draw_rectangle_stairs_fills(painter);
        }
        render_area_fills_layer(painter, in, report);
        if (!in.interacting) {
            hooks.draw_cliff_slope_lines(painter);
            if (in.switches.grid && in.grid_nodes && in.grid_nodes->has_value() && !(*in.grid_nodes)->empty())
                guarded(report, "grid", [&] { render_grid(painter, state, dark, get_grid_cache(in.grid_nodes, in.survey_scale)); });
        }

        // 14. Structural lines.
        if (in.switches.structure_lines && state.valid && in.structural_lines && !in.structural_lines->empty()) {
            StructuralLayerOptions opt;
            opt.delete_highlight = in.struct_line_delete_active;
            opt.selected_index = in.struct_line_selected_index;
            opt.point_names = &get_points_cache(in.points).point_names();
            render_structural_lines(painter, state, dark, get_structural_cache(in.structural_lines), opt, hooks);
        }

        // 15. Draw elements.
        guarded(report, "draw elements", [&] { hooks.render_draw_elements(painter, state, dark, survey_scale); });

        // 16. Pending height marks of this frame.
        if (in.switches.draw)
            hooks.collect_pending_height_marks();

        // 17, 18. Style-override redraws, hidden-object masks.
        hooks.draw_style_override_scene_objects(painter, state);
        hooks.draw_deleted_scene_object_masks(painter, state, dark);

        // 19. Point and line signs, one failure group.
        if (in.switches.symbols)
            guarded(report, "signs", [&] {
                for (const PaintHooks::SignPass& s : hooks.sign_passes)
                    if (s.has_symbols())
                        s.draw(painter, state, dark);
            });

        // 20. Bring-to-front batch.
        if (hooks.has_scene_object_z_orders())
            hooks.draw_scene_object_batches(painter, state, QStringLiteral("above_points"));

        // 21. TIN edges.
        if (in.switches.tin_surface && state.valid) {
            const TinEdgeList& edges = get_tin_edges(in.tin_triangles, in.points);
            if (!edges.empty() && !(use_layer_images && draw_layer_image(painter, kTin, in, dpr, antialias)))
                render_tin_surface(painter, state, dark, edges);
        }

        // 22. Interaction overlays.
        hooks.draw_interaction_overlays(painter, state, dark);

        // 23. Survey points and labels (decimated and drawn directly while the view moves).
        if (in.switches.points && state.valid) {
            if (!(use_layer_images && !in.interacting && draw_layer_image(painter, kPoints, in, dpr, antialias)))
                draw_points_direct(painter, in);
        }

        // 24. Height marks, topmost.
        hooks.draw_elevation_height_marks_layer(painter, state, dark);
        released_points_.clear();
        tin_base_.start();
    } catch (const std::exception& e) {
        report.frame_ended_early = true;
        qWarning("paint: frame ended early: %s", e.what());
    } catch (...) {
        report.frame_ended_early = true;
        qWarning("paint: frame ended early");
    }
    return report;
}
