/*
 * Works on boundaries as lists of shared point objects: plan tests and areas, the convex hull,
 * picking by screen distance, and two commands that edit the host's boundary list. The geometry
 * reads east and north from the points, while the commands recognise a ring by the identity and
 * order of its point objects. Creation appends a ring and its metadata record, and its undo
 * searches for both again. Deletion first copies the host's boundaries, metadata, TIN and
 * contours, then removes rings, renumbers position keys, and finally thins the TIN against the
 * rings that remain. Its undo writes those copies back, so it relies on a preceding execute.
 */
#include "surface/surface_boundaries.h"

#include "geometry/plan_geometry.h"
#include "surface/contour_generation.h"
#include "surface/partial_contours.h"
#include "surface/surface_host.h"
#include "surface/tin_validation.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>

// Measures the distance to each edge before counting crossings, so a point on the outline counts
// as inside whichever way the parity would fall. For the square (0,0), (10,0), (10,10), (0,10) and
// the point (5,5), the right edge crosses at x = 10 and toggles, the left at x = 0 does not, so
// the result is true.
bool point_in_closed_path(double x, double y, const std::vector<QPointF>& ring, double radius)
{
    std::size_t n = ring.size();
    // A repeated closing vertex is left out of the count, because the loop already joins the last
    // vertex to the first.
    if (n >= 2 && ring.front() == ring.back())
        --n;
    if (n < 3)
        return false;
    bool inside = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const QPointF& a = ring[i];
        const QPointF& b = ring[j];
        if (distance_point_to_segment2d(x, y, a.x(), a.y(), b.x(), b.y()) <= radius)
            return true;
        // The half-open comparison counts a vertex lying exactly at height y for one side only, so
        // two edges meeting there are not miscounted. It also skips horizontal edges, which keeps
        // the division below from having a zero denominator.
        if ((a.y() > y) != (b.y() > y)) {
            const double xc = (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()) + a.x();
            if (x < xc)
                inside = !inside;
        }
    }
    return inside;
}

// Skipping missing points means an index into the result need not match an index into the
// boundary, and the ring can be shorter than the boundary.
std::vector<QPointF> boundary_ring(const SurfaceBoundary& contour)
{
    std::vector<QPointF> ring;
    ring.reserve(contour.size());
    for (const PointPtr& p : contour)
        if (p)
            ring.emplace_back(p->east, p->north);
    return ring;
}

bool point_in_contour(double x, double y, const SurfaceBoundary& contour)
{
    if (contour.size() < 3)
        return false;
    // The ring is counted again inside this call, so a boundary of three entries with one missing
    // point still yields false.
    return point_in_closed_path(x, y, boundary_ring(contour), 1e-7);
}

// Sums the signed cross products of neighbouring vertices and halves the absolute value, so either
// orientation gives the same area. A 10 by 10 square from the origin sums to 0 + 100 + 100 + 0 =
// 200, hence 100.
double boundary_plan_area(const SurfaceBoundary& contour)
{
    const std::vector<QPointF> r = boundary_ring(contour);
    if (r.size() < 3)
        return 0.0;
    double s = 0.0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        const QPointF& a = r[i];
        const QPointF& b = r[(i + 1) % r.size()];
        s += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(s) / 2.0;
}

// Compares point objects, not coordinates: two points at one position are different here, and the
// same ring started at another vertex or reversed is a different boundary.
bool same_boundary(const SurfaceBoundary& a, const SurfaceBoundary& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].get() != b[i].get())
            return false;
    return true;
}

int find_boundary(const std::vector<SurfaceBoundary>& boundaries, const SurfaceBoundary& b)
{
    for (std::size_t i = 0; i < boundaries.size(); ++i)
        if (same_boundary(boundaries[i], b))
            return static_cast<int>(i);
    return -1;
}

// Builds a lower chain from left to right and an upper chain from right to left over the sorted
// positions, then joins them. The result shares the input's point objects.
std::vector<PointPtr> compute_convex_hull_points(const std::vector<PointPtr>& points)
{
    // One point per exact position, the first in list order.
    std::vector<PointPtr> kept;
    {
        std::vector<std::pair<std::pair<double, double>, std::size_t>> keyed;
        keyed.reserve(points.size());
        // Non-finite coordinates are left out because a NaN would break the ordering that the sort
        // depends on.
        for (std::size_t i = 0; i < points.size(); ++i)
            if (points[i] && std::isfinite(points[i]->east) && std::isfinite(points[i]->north))
                keyed.push_back({{points[i]->east, points[i]->north}, i});
        // Stability keeps equal positions in list order, which is what makes the first listed
        // point the one that survives the duplicate filter.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t k = 0; k < keyed.size(); ++k)
            if (k == 0 || keyed[k].first != keyed[k - 1].first)
                kept.push_back(points[keyed[k].second]);
    }
    if (kept.size() < 3)
        return {};
    // Positive when o, a, b turn left, zero when they lie on one line, negative when they turn
    // right.
    auto cross = [](const PointPtr& o, const PointPtr& a, const PointPtr& b) {
        return (a->east - o->east) * (b->north - o->north) - (a->north - o->north) * (b->east - o->east);
    };
    std::vector<PointPtr> lower, upper;
    for (const PointPtr& p : kept) {
        // Popping on a strictly negative value removes right turns but leaves collinear points in
        // the chain; using <= would drop them from the hull.
        while (lower.size() >= 2 && cross(lower[lower.size() - 2], lower.back(), p) < 0)
            lower.pop_back();
        lower.push_back(p);
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        while (upper.size() >= 2 && cross(upper[upper.size() - 2], upper.back(), *it) < 0)
            upper.pop_back();
        upper.push_back(*it);
    }
    // Each chain ends where the other begins, so the last point of both is left off to avoid
    // repeating the two extremes.
    std::vector<PointPtr> ring(lower.begin(), lower.end() - 1);
    ring.insert(ring.end(), upper.begin(), upper.end() - 1);
    std::vector<PointPtr> out;
    for (const PointPtr& p : ring) {
        // Collinear points can sit in both chains. For A, B, C in a straight row the joined ring
        // reads A, B, C, B, and this test drops the second B.
        const bool seen = std::any_of(out.begin(), out.end(), [&](const PointPtr& q) {
            return q->east == p->east && q->north == p->north;
        });
        if (!seen)
            out.push_back(p);
    }
    return out;
}

std::vector<std::optional<double>> boundary_screen_distances(const std::vector<SurfaceBoundary>& boundaries,
                                                             const QPointF& press, const ToScreenFn& to_screen)
{
    // One slot per boundary, empty at first, so results keep the input's indices even when some
    // boundaries are skipped.
    std::vector<std::optional<double>> out(boundaries.size());
    for (std::size_t b = 0; b < boundaries.size(); ++b) {
        const SurfaceBoundary& ring = boundaries[b];
        if (ring.size() < 2)
            continue;
        std::vector<QPointF> px;
        px.reserve(ring.size());
        bool ok = true;
        for (const PointPtr& p : ring) {
            // One missing or unprojectable point leaves the whole boundary unmeasured, since a
            // partial outline would join vertices that are not neighbours.
            std::optional<QPointF> s = p ? to_screen(*p) : std::nullopt;
            if (!s) {
                ok = false;
                break;
            }
            px.push_back(*s);
        }
        if (!ok)
            continue;
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < px.size(); ++i) {
            const QPointF& a = px[i];
            const QPointF& c = px[(i + 1) % px.size()];
            best = std::min(best, distance_point_to_segment2d(press.x(), press.y(), a.x(), a.y(), c.x(), c.y()));
        }
        out[b] = best;
    }
    return out;
}

// The default snap distance of 15 gives 22.5 pixels; a snap distance of 5 would give 7.5 and is
// raised to 10.
double boundary_pick_radius(double snap_distance) { return std::max(10.0, 1.5 * snap_distance); }

int nearest_boundary_index(const std::vector<SurfaceBoundary>& boundaries, const QPointF& press,
                           const ToScreenFn& to_screen, double snap_distance)
{
    // The nearest measured boundary is chosen first and compared with the pick radius afterwards.
    // The strict comparison leaves an earlier boundary in place on a tie.
    const auto d = boundary_screen_distances(boundaries, press, to_screen);
    int best = -1;
    for (std::size_t i = 0; i < d.size(); ++i)
        if (d[i] && (best < 0 || *d[i] < *d[static_cast<std::size_t>(best)]))
            best = static_cast<int>(i);
    if (best >= 0 && *d[static_cast<std::size_t>(best)] <= boundary_pick_radius(snap_distance))
        return best;
    return -1;
}

// A missing point yields an empty name instead of being skipped, so names stay aligned with the
// ring. Both commands match metadata records through these lists, so creation and deletion must
// build them the same way.
std::vector<QString> boundary_point_names(const SurfaceBoundary& contour)
{
    std::vector<QString> names;
    names.reserve(contour.size());
    for (const PointPtr& p : contour)
        names.push_back(p ? p->name : QString());
    return names;
}

std::vector<ElevationContour> regenerate_contours_with_index(SurfaceHost& host)
{
    const std::vector<TinTriangle>& tin = host.tin_triangles().vec();
    if (tin.empty())
        return {};
    // The interval comes first because both the index step and the generated levels depend on it.
    // The finished list is returned to the caller; the host's own contours are not replaced here.
    const double interval = contour_interval_from_text(host.contour_height(), 0.5);
    const double index_step = index_step_from_text(host.thick_contour_step(), interval);
    std::vector<ElevationContour> contours = generate_elevation_contours(tin, interval);
    apply_index_rule(contours, index_step);
    return contours;
}

QString create_contour_command_name() { return QStringLiteral("Создать контур поверхности"); }

// ---- CreateContourCommand ------------------------------------------------------------

CreateContourCommand::CreateContourCommand(SurfaceHost* mw, std::vector<PointPtr> pts)
    : Command(create_contour_command_name()), main_window(mw), contour_points(std::move(pts))
{
}

void CreateContourCommand::execute()
{
    SurfaceHost& host = *main_window;
    ModelList<SurfaceBoundary>* list = host.completed_contours();
    // Thrown before anything is changed, so a failed execution leaves neither a ring nor a
    // metadata record behind.
    if (!list)
        throw std::runtime_error("no canvas for the surface boundaries");
    SurfaceContourMeta meta;
    meta.points = boundary_point_names(contour_points);
    meta.creation_time = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    list->push_back(contour_points);
    // Kept so that undo can find this exact record; a redo stores a new one with a new creation
    // time.
    contour_data = meta;
    // Filled in by undo, so this runs on a redo. The ring is back in the list by now, so restored
    // keys refer to a position that exists, and the reset prevents the same snapshot from being
    // applied twice.
    if (keyed_before_undo) {
        restore_scene_keyed_state(host.scene_keyed_state(), *keyed_before_undo);
        keyed_before_undo.reset();
    }
    if (auto* sc = host.surface_contours()) {
        if (!*sc)
            *sc = std::vector<SurfaceContourMeta>{};
        (*sc)->push_back(meta);
    }
    refresh_surface_canvas(host);
}

void CreateContourCommand::undo()
{
    SurfaceHost& host = *main_window;
    // The boundary this command appended is the last equal one: an earlier copy of the
    // same ring stays where it is.
    if (ModelList<SurfaceBoundary>* list = host.completed_contours(); list && !list->empty()) {
        const std::vector<SurfaceBoundary>& v = list->vec();
        // Testing before decrementing lets the unsigned index reach 0 and stop there without
        // wrapping.
        for (std::size_t i = v.size(); i-- > 0;)
            if (same_boundary(v[i], contour_points)) {
                // The snapshot has to be taken before the removal and renumbering below, because
                // redo needs the keys as they stood with the ring present.
                const SceneKeyedRefs keyed = host.scene_keyed_state();
                if (!keyed.empty())
                    keyed_before_undo = capture_scene_keyed_state(keyed);
                list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
                // Keys naming the boundary lapse with it; later ones move up.
                apply_scene_position_map(keyed, QStringLiteral("surface_contour"), 0,
                                         position_map_after_removal({static_cast<qint64>(i)}));
                break;
            }
    }
    if (auto* sc = host.surface_contours(); sc && *sc && contour_data) {
        auto& v = **sc;
        // Names alone could also match another boundary over equally named points, so the creation
        // time has to agree as well.
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it->points == contour_data->points && it->creation_time == contour_data->creation_time) {
                v.erase(it);
                break;
            }
    }
    refresh_surface_canvas(host);
}

// ---- DeleteSelectedContoursCommand --------------------------------------------------

DeleteSelectedContoursCommand::DeleteSelectedContoursCommand(SurfaceHost* mw,
                                                             const std::vector<SurfaceBoundary>& contours)
    : Command(QStringLiteral("Удалить %1 контур(ов)").arg(contours.size())), main_window(mw),
      contours_to_delete(contours)
{
}

void DeleteSelectedContoursCommand::execute()
{
    SurfaceHost& host = *main_window;
    ModelList<SurfaceBoundary>* list = host.completed_contours();
    if (!list)
        throw std::runtime_error("no canvas for the surface boundaries");
    removed_triangles = 0;
    tin_refused = false;
    // These copies are taken anew on each execution, before the first change, so undo returns to
    // the state just before the latest run.
    contours_before = list->vec();
    surface_contours_taken = false;
    surface_contours_before.reset();
    if (auto* sc = host.surface_contours(); sc && *sc) {
        surface_contours_before = **sc;
        surface_contours_taken = true;
    }
    tin_before = host.tin_triangles().vec();
    elev_before = host.elevation_contours().vec();

    std::vector<SurfaceBoundary> remaining = list->vec();
    std::vector<qint64> removed_positions;
    std::vector<bool> gone(remaining.size(), false);
    for (const SurfaceBoundary& b : contours_to_delete) {
        // A ring that is not in the remaining list is skipped. Matches are erased as the loop
        // goes, so a ring listed twice removes two copies if two exist.
        const int i = find_boundary(remaining, b);
        if (i < 0)
            continue;
        // Position in the list as it was before this execution.
        int seen = -1;
        // Converts an index in the shrinking list into one in the original list by counting
        // entries not yet gone. Deleting B and D from A, B, C, D finds B at 1, then D at 2 in A,
        // C, D; the count skips B and records position 3.
        for (std::size_t k = 0; k < gone.size(); ++k)
            if (!gone[k] && ++seen == i) {
                gone[k] = true;
                removed_positions.push_back(static_cast<qint64>(k));
                break;
            }
        remaining.erase(remaining.begin() + i);
    }
    list->assign(std::move(remaining));
    const SceneKeyedRefs keyed = host.scene_keyed_state();
    // Must come before the renumbering, since undo restores the keys from what is captured here.
    keyed_.capture_once(keyed);
    apply_scene_position_map(keyed, QStringLiteral("surface_contour"), 0,
                             position_map_after_removal(std::move(removed_positions)));

    if (surface_contours_taken) {
        std::vector<std::vector<QString>> deleted_names;
        for (const SurfaceBoundary& b : contours_to_delete) {
            std::vector<QString> n = boundary_point_names(b);
            // Sorting both sides by the same byte order makes the comparison independent of point
            // order: a record P3, P1, P2 matches a deleted ring P1, P2, P3.
            std::sort(n.begin(), n.end(), [](const QString& a, const QString& c) { return a.toUtf8() < c.toUtf8(); });
            deleted_names.push_back(std::move(n));
        }
        auto& v = **host.surface_contours();
        v.erase(std::remove_if(v.begin(), v.end(),
                               [&](const SurfaceContourMeta& m) {
                                   std::vector<QString> n = m.points;
                                   std::sort(n.begin(), n.end(), [](const QString& a, const QString& c) {
                                       return a.toUtf8() < c.toUtf8();
                                   });
                                   return std::find(deleted_names.begin(), deleted_names.end(), n) !=
                                          deleted_names.end();
                               }),
                v.end());
    }

    try {
        // Runs after the list was updated, so it tests against the rings that are kept. An
        // exception from it ends here: the rings stay deleted and the canvas is still refreshed.
        remove_tin_of_deleted_boundaries(host, list->vec());
    } catch (...) {
    }
    refresh_surface_canvas(host);
}

// Removes the triangles whose centroid lies in a deleted boundary and in no kept one,
// and the contour pieces over them. Taking triangles away creates no crossing and
// no edge longer than before, so no long-edge test refuses it; a crossing check still
// guards a TIN that had none.
void DeleteSelectedContoursCommand::remove_tin_of_deleted_boundaries(SurfaceHost& host,
                                                                     const std::vector<SurfaceBoundary>& kept_boundaries)
{
    if (tin_before.empty())
        return;
    PartialMerge m;
    m.merged.reserve(tin_before.size());
    for (const TinTriangle& t : tin_before) {
        bool gone = false;
        // A triangle with a missing vertex has no centroid to test and therefore stays in the TIN.
        if (t[0] && t[1] && t[2]) {
            const double ce = (t[0]->east + t[1]->east + t[2]->east) / 3.0;
            const double cn = (t[0]->north + t[1]->north + t[2]->north) / 3.0;
            auto inside = [&](const SurfaceBoundary& b) { return point_in_contour(ce, cn, b); };
            // Where rings overlap, a kept one wins. The triangle (0,0), (3,0), (0,3) is judged by
            // its centroid (1,1) alone, even if its corners lie outside the ring.
            gone = std::any_of(contours_to_delete.begin(), contours_to_delete.end(), inside) &&
                   std::none_of(kept_boundaries.begin(), kept_boundaries.end(), inside);
        }
        (gone ? m.removed : m.merged).push_back(t);
    }
    if (m.removed.empty())
        return;
    // The original TIN is checked only if the reduced one fails. If the original had crossings
    // too, the reduction goes ahead.
    if (!validate_tin_no_edge_crossings(m.merged).ok && validate_tin_no_edge_crossings(tin_before).ok) {
        // The refusal stands: the TIN stays whole, the contours as they were.
        tin_refused = true;
        host.show_status(tin_crossing_message(host), 8000);
        return;
    }
    std::vector<ElevationContour> contours;
    // Has to run before the merged triangles are moved into the host below. With no triangles
    // left, the contour list stays empty.
    if (!m.merged.empty())
        contours = replace_contours_over_triangles(host, elev_before, m);
    host.tin_triangles().assign(std::move(m.merged));
    host.elevation_contours().assign(std::move(contours));
    drop_contour_keys(host, keyed_);
    removed_triangles = static_cast<int>(m.removed.size());
    _invalidate_contour_display_caches(host);
}

void DeleteSelectedContoursCommand::undo()
{
    SurfaceHost& host = *main_window;
    if (ModelList<SurfaceBoundary>* list = host.completed_contours())
        list->assign(contours_before);
    // Metadata is written back only if it was present when execute ran.
    if (surface_contours_taken)
        if (auto* sc = host.surface_contours())
            *sc = surface_contours_before;
    // Exactly what was there, also a TIN with crossings read from a file.
    host.tin_triangles().assign(tin_before);
    host.elevation_contours().assign(elev_before);
    // Keys return after the lists they refer to, so the restored positions and contours already
    // exist.
    keyed_.restore(host.scene_keyed_state());
    try {
        _invalidate_contour_display_caches(host);
    } catch (...) {
    }
    refresh_surface_canvas(host);
}
