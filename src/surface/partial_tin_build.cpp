/*
 * Merges a freshly built piece of a triangulated surface into the surface a host already holds,
 * and runs whole and partial builds from the first check to the executed command. A build turns
 * relief points and boundaries into index triples, drops triangles with overlong sides, flips
 * edges to bring back locked ones and gets a triangle list. A partial build then swaps old
 * triangles for new ones by centroid, closes the seam between them, looks for ground left bare,
 * checks the changed neighbourhood for crossing edges and replaces contours just there. The
 * refusals come before the build command is executed. Points and line splits put into the host for
 * a build are rolled back unless its command is applied.
 */
#include "surface/partial_tin_build.h"

#include "app/debug_log.h"
#include "geometry/plan_geometry.h"
#include "surface/build_tin_command.h"
#include "surface/contour_generation.h"
#include "surface/outline_crossings.h"
#include "surface/parallel_tasks.h"
#include "surface/partial_contours.h"
#include "surface/partial_gap_fill.h"
#include "surface/ring_containment.h"
#include "surface/structural_line_splits.h"
#include "surface/surface_host.h"
#include "surface/tin_triangulation.h"
#include "surface/tin_validation.h"
#include "surface/triangle_runs.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <future>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

// Least area, in square metres, that a triangle must share with the scope before its footprint is
// redrawn; contact along an edge or at a corner gives an area of zero and stays below it.
constexpr double AREA_EPS = 1e-7;

// Works in the full plan coordinates, without the shift to a local origin that the gap filling
// uses. All three corners are dereferenced, so the caller tests them for null first.
geos::Geom triangle_polygon(const TinTriangle& t)
{
    return geos::polygon({QPointF(t[0]->east, t[0]->north), QPointF(t[1]->east, t[1]->north),
                          QPointF(t[2]->east, t[2]->north)});
}

// `a` holds west, south, east, north. Boxes that only touch count as overlapping: with pad 0, a
// box ending at east 10 and one starting at 10 give 10 > 10, which is false, so the result is
// true.
bool box_overlap(const std::array<double, 4>& a, double x0, double y0, double x1, double y1, double pad)
{
    return !(x1 < a[0] - pad || x0 > a[2] + pad || y1 < a[1] - pad || y0 > a[3] + pad);
}

// The sorted name triple of a triangle (any fixed order serves an equality key).
QString names_key(const TinTriangle& t)
{
    // Names are sorted so that the starting corner and the winding do not matter: triangles A-B-C
    // and C-A-B give one key.
    QString n[3] = {t[0]->name, t[1]->name, t[2]->name};
    std::sort(std::begin(n), std::end(n));
    // The separator keeps different triples apart: without it the names 1, 23, 4 and 12, 3, 4
    // would both read 1234.
    return n[0] + QChar(0x1F) + n[1] + QChar(0x1F) + n[2];
}

QString fmt3(double v) { return QString::number(v, 'f', 3); }

// Stored indices count from 0, the texts shown to the user from 1: {0, 2} becomes "1, 3".
QString indices_1based(const std::vector<int>& idx)
{
    QStringList parts;
    for (int i : idx)
        parts << QString::number(i + 1);
    return parts.join(QStringLiteral(", "));
}

// Returns a geometry the caller owns, or null when no region has a polygon with ground in it. The
// regions keep their own polygons; the list built here only borrows them for the call.
geos::Geom union_of_regions(const std::vector<RegionEntry>& regions)
{
    std::vector<const GEOSGeometry*> raw;
    for (const RegionEntry& e : regions)
        if (e.poly && !geos::is_empty(e.poly.get()))
            raw.push_back(e.poly.get());
    if (raw.empty())
        return nullptr;
    // A single region is copied instead of being sent through the overlay, so its vertices come
    // out exactly as they were.
    if (raw.size() == 1)
        return geos::clone(raw[0]);
    return geos::unary_union(raw);
}

} // namespace

namespace {

// The result depends on the order of the three pointers, so it only serves keys already sorted by
// vertex_key; an unsorted key would miss its equal in the set.
struct TriKeyHash {
    std::size_t operator()(const std::array<const Point*, 3>& k) const
    {
        std::size_t h = 0;
        for (const Point* p : k)
            h = h * 1000003u ^ std::hash<const void*>()(p);
        return h;
    }
};

// Identifies a triangle by its point objects, whatever its winding or first corner. Two points
// that share a name still give different keys here, unlike in names_key. The pointer order means
// nothing beyond this process and is good for equality only.
std::array<const Point*, 3> vertex_key(const TinTriangle& t)
{
    std::array<const Point*, 3> v{t[0].get(), t[1].get(), t[2].get()};
    std::sort(v.begin(), v.end());
    return v;
}

// The mean of the corners decides for the whole triangle: corners (0,0), (3,0), (0,3) are judged
// at (1,1). A triangle reaching across the outline is therefore taken or left as a unit, never
// cut. Corners must not be null.
bool centroid_covered(const RingContainment& area, const TinTriangle& t)
{
    return area.covers((t[0]->east + t[1]->east + t[2]->east) / 3.0, (t[0]->north + t[1]->north + t[2]->north) / 3.0);
}

// Flags of the triangles whose centroid the area covers, in parallel runs.
std::vector<char> centroids_covered(const RingContainment& area, const std::vector<TinTriangle>& tris)
{
    // One char for each triangle, not a vector<bool>: packed bits would make neighbouring runs
    // write to the same byte at the same time. A triangle lacking a corner keeps the flag 0.
    std::vector<char> in(tris.size(), 0);
    triangle_runs::in_runs(tris.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            in[i] = tris[i][0] && tris[i][1] && tris[i][2] && centroid_covered(area, tris[i]) ? 1 : 0;
    });
    return in;
}

// Where the new triangulation differs from the old one across the edge of the
// replaced area, an added triangle overlaps a kept one: that old triangle goes too,
// and the triangles of `fill` (the whole new triangulation) that overlap a removed
// one come in, until old and new cover the same ground. Returns the grid of the added
// triangles as they end (none when the rounds ran out).
std::shared_ptr<const TriangleGrid> close_seam(PartialMerge& m, std::vector<TinTriangle>& kept, const FillSource& fill,
                                               const RingContainment& area)
{
    // Made on the first overlap: an unchanged triangulation has none.
    std::optional<std::unordered_set<std::array<const Point*, 3>, TriKeyHash>> in_added;
    // Builds the key set on first use and hands back the same set afterwards. From then on it has
    // to follow m.added, so whoever appends a triangle inserts its key too.
    auto added_keys = [&]() -> std::unordered_set<std::array<const Point*, 3>, TriKeyHash>& {
        if (!in_added) {
            in_added.emplace();
            in_added->reserve(m.added.size() * 2);
            for (const TinTriangle& t : m.added)
                in_added->insert(vertex_key(t));
        }
        return *in_added;
    };
    // Each round that goes on takes at least one triangle out of `kept`; the fixed bound ends the
    // work even if filling keeps reaching new old triangles.
    for (int round = 0; round < 64; ++round) {
        // Made anew each round because the filling triangles added in the round before must be
        // tested against the kept ones as well.
        auto added = std::make_shared<const TriangleGrid>(m.added);
        std::vector<char> hit(kept.size(), 0);
        // The runs only read the grid and the kept list, and each writes its own stretch of `hit`.
        triangle_runs::in_runs(kept.size(), [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i)
                hit[i] = added->overlaps_interior(kept[i]) ? 1 : 0;
        });
        bool any = false;
        // Done in one thread because added_keys() may build its set here. An old triangle on the
        // same three points as an added one overlaps it fully without any conflict, so its flag is
        // cleared and it stays; partial_merge later drops one of the pair.
        for (std::size_t i = 0; i < kept.size(); ++i)
            if (hit[i])
                any |= (hit[i] = added_keys().count(vertex_key(kept[i])) == 0) != 0;
        // Nothing was appended since this grid was made, so it matches m.added as it ends and the
        // caller can use it again.
        if (!any)
            return added;
        // Each kept triangle is moved into one of two lists, and the order of those that stay is
        // preserved, which keeps the merged list in TIN order.
        std::vector<TinTriangle> still, newly_removed;
        for (std::size_t i = 0; i < kept.size(); ++i)
            (hit[i] ? newly_removed : still).push_back(std::move(kept[i]));
        kept = std::move(still);
        // Covers only what went out in this round; ground opened in earlier rounds was already
        // offered to the filling triangles then.
        const TriangleGrid gone(newly_removed);
        // A filling triangle stays on ground that the old TIN or the replaced area held.
        auto on_old_ground = [&](const TinTriangle& t) {
            // Judged at the centroid, like the area test. Without this limit a new triangle that
            // merely clips a removed one could spread the surface onto ground that neither the old
            // TIN nor the area held.
            const double ce = (t[0]->east + t[1]->east + t[2]->east) / 3.0;
            const double cn = (t[0]->north + t[1]->north + t[2]->north) / 3.0;
            return gone.covers(ce, cn) || centroid_covered(area, t);
        };
        // This is the first place that needs the whole new triangulation, so a source that builds
        // it on demand does no work when no overlap was found. The key lookup comes first, as it
        // spares the geometric tests for triangles already in.
        for (const TinTriangle& t : fill())
            if (!added_keys().count(vertex_key(t)) && gone.overlaps_interior(t) && on_old_ground(t)) {
                // Recorded at once, so that the same triangle is not appended again in this round
                // or a later one.
                added_keys().insert(vertex_key(t));
                m.added.push_back(t);
            }
        m.removed.insert(m.removed.end(), std::make_move_iterator(newly_removed.begin()),
                         std::make_move_iterator(newly_removed.end()));
    }
    // The last grid was made before the last additions and would no longer match m.added, so none
    // is returned and the caller makes a new one.
    return nullptr;
}

// The triangles lie in the area and their areas add up to its own (they come from one
// triangulation, so they do not overlap): they cover it exactly. The areas are found in
// parallel runs and added up in list order, as one pass would.
bool tiles_area(const std::vector<TinTriangle>& tris, const GEOSGeometry* U, const RingContainment& area)
{
    // Each run writes only the slots of its own triangles, so the two result lists need no lock.
    std::vector<double> half(tris.size(), 0.0);
    std::vector<char> outside(tris.size(), 0);
    triangle_runs::in_runs(tris.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            const TinTriangle& t = tris[i];
            if (!t[0] || !t[1] || !t[2]) {
                // A triangle without all its corners has no area to add, so the whole list fails
                // as a tiling.
                outside[i] = 1;
                continue;
            }
            for (const PointPtr& p : t.p)
                if (!area.covers(p->east, p->north))
                    outside[i] = 1;
            // Half the absolute cross product of two sides, so the winding does not matter: (0,0),
            // (4,0), (0,3) gives |4*3 - 0*0| / 2 = 6.
            half[i] = std::fabs((t[1]->east - t[0]->east) * (t[2]->north - t[0]->north) -
                                (t[2]->east - t[0]->east) * (t[1]->north - t[0]->north)) /
                      2;
        }
    });
    if (std::find(outside.begin(), outside.end(), 1) != outside.end())
        return false;
    // Added up in one thread and in list order because floating-point sums depend on the order;
    // the verdict must not change with the number of worker threads.
    double sum = 0;
    for (double a : half)
        sum += a;
    // The tolerance is relative above one square metre and absolute below it: for an area of
    // 1,000,000 m2 the sums may differ by 0.001 m2, for 0.5 m2 by 1e-9. An empty list never tiles.
    const double want = geos::area(U);
    return !tris.empty() && std::fabs(sum - want) <= 1e-9 * std::max(1.0, want);
}

// Kept triangles that an added one overlaps go, with those taken out for the area. The
// grid of the added triangles is handed back for later tests.
std::shared_ptr<const TriangleGrid> take_out_overlapped(PartialMerge& m, std::vector<TinTriangle>& kept,
                                                        std::vector<TinTriangle>& for_area)
{
    // One pass is enough here, unlike in close_seam, because m.added does not grow. A kept
    // triangle identical to an added one also counts as overlapped and goes out, so the added one
    // stands in its place.
    auto grid = std::make_shared<const TriangleGrid>(m.added);
    const TriangleGrid& added = *grid;
    std::vector<char> hit(kept.size(), 0);
    triangle_runs::in_runs(kept.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            hit[i] = added.overlaps_interior(kept[i]) ? 1 : 0;
    });
    // With no overlap the lists stay untouched, and the grid is valid for the caller either way.
    if (std::find(hit.begin(), hit.end(), 1) == hit.end())
        return grid;
    std::vector<TinTriangle> still;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (hit[i]) {
            // Copied into both lists, since the record of removed triangles and the search for
            // bare ground each need it. Only the triangles that stay are moved.
            m.removed.push_back(kept[i]);
            for_area.push_back(kept[i]);
        } else {
            still.push_back(std::move(kept[i]));
        }
    kept = std::move(still);
    return grid;
}

// Flags of the triangles whose box meets the box of a triangle of the grid, in parallel
// runs.
std::vector<char> boxes_meeting(const TriangleGrid& grid, const std::vector<TinTriangle>& tris)
{
    // A box test is coarser than an overlap test: it also flags triangles that just come close, so
    // the result holds more than the true neighbours but is quick to find.
    std::vector<char> out(tris.size(), 0);
    triangle_runs::in_runs(tris.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            out[i] = grid.box_meets(tris[i]) ? 1 : 0;
    });
    return out;
}

} // namespace

// Splits the old and the new triangulation by the same centroid test, then settles the border in
// one of two ways: if the new triangles tile the area, overlapped old ones go and the ground
// outside is refilled; otherwise the seam is closed with triangles from `fill`. Works on copies
// and leaves the host as it was, so a result can be thrown away. The caller has to look at
// bare_area before using the merged list.
PartialMerge partial_merge(SurfaceHost& host, const std::vector<RegionEntry>& regions,
                           const std::vector<TinTriangle>& new_triangles, const FillSource& fill)
{
    PartialMerge m;
    // A reference to the host's own list, so nothing may change the TIN while the merge runs.
    const std::vector<TinTriangle>& old = host.tin_triangles().vec();
    const std::vector<PointPtr> relief = relief_points_of(host.points().vec());
    // With no regions, no old TIN or no relief points there is nothing to merge with, and the new
    // triangles replace the TIN whole. finalize_partial_tin_build refuses beforehand when a TIN
    // stands but the selection forms no region, so this branch does not wipe a surface there.
    if (regions.empty() || old.empty() || relief.empty()) {
        m.merged = new_triangles;
        m.removed = old;
        m.added = new_triangles;
        m.context = new_triangles;
        return m;
    }
    // Holds addresses, so a deleted point that was put back as a different object does not count
    // as the same one.
    std::unordered_set<const Point*> relief_set;
    relief_set.reserve(relief.size() * 2);
    for (const PointPtr& p : relief)
        relief_set.insert(p.get());

    // Regions without any ground change nothing: the old TIN comes back as merged, with the
    // removed and added lists empty.
    geos::Geom U = union_of_regions(regions);
    if (!U || geos::is_empty(U.get())) {
        m.merged = old;
        return m;
    }
    const RingContainment area = RingContainment::of(U.get());

    // One test for both sides: an old triangle goes and a new one comes in where the
    // replaced area covers its centroid, so an unchanged triangulation is put back as
    // it was and nothing outside the area changes.
    std::vector<TinTriangle> kept;
    // Removed: covered, or on a point that is no relief point any more (the set is only
    // read, so the runs share it), or on a point that moved since the TIN was made: such
    // a triangle stands elsewhere than where its contours were traced.
    const std::vector<char> by_area = centroids_covered(area, old);
    // A copy, because by_area must still tell later which triangles lay in the area, as opposed to
    // those that went because of a deleted or moved point.
    std::vector<char> old_out = by_area;
    // Looked up once on the calling thread; the parallel runs below only read the map through this
    // reference.
    const std::unordered_map<const Point*, QPointF>& moved = traced_positions();
    // Only triangles not yet flagged are tested. One lost point is enough: a triangle on points A,
    // B, C goes when C has left the relief set, even if it lies far from the replaced area.
    triangle_runs::in_runs(old.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            const TinTriangle& t = old[i];
            if (t[0] && t[1] && t[2] && !old_out[i])
                old_out[i] = !relief_set.count(t[0].get()) || !relief_set.count(t[1].get()) ||
                             !relief_set.count(t[2].get()) ||
                             (!moved.empty() && (moved.count(t[0].get()) || moved.count(t[1].get()) ||
                                                 moved.count(t[2].get())));
        }
    });
    // Flagged triangles go to the first list, the rest to the second, so m.removed and kept
    // together hold the old TIN.
    triangle_runs::split(old, old_out, &m.removed, &kept);
    // New triangles outside the area are dropped at this point; those needed there come back
    // through the seam closing or the gap filling.
    triangle_runs::split(new_triangles, centroids_covered(area, new_triangles), &m.added, nullptr);
    // Old triangles whose ground is looked at for gaps: not those on a deleted or moved
    // point (they stand elsewhere than their ground).
    auto stands = [&](const TinTriangle& t) {
        // An empty corner counts as not standing too, so the triangles that pass have three
        // corners which are relief points in their old places.
        for (const PointPtr& p : t.p)
            if (!p || !relief_set.count(p.get()) || moved.count(p.get()))
                return false;
        return true;
    };
    // Describes m.added only while that list stays as it was. Each step below that changes the
    // list resets this pointer, and a new step that does so has to do the same, or later tests
    // would run against outdated triangles.
    std::shared_ptr<const TriangleGrid> added_grid;
    // Decides between the two ways of settling the border. A tiling leaves nothing open inside the
    // area, so only the ground outside the outline needs care.
    if (tiles_area(m.added, U.get(), area)) {
        m.tiled = true;
        // The new triangles follow the outline: every old triangle reaching into the area
        // goes, and the ground of those reaching out of it is triangulated afresh.
        std::vector<char> reaches(old.size(), 0);
        // Combines the plain area flags with the standing test. The triangles left in `kept` need
        // no such test, as those on deleted or moved points have already gone out.
        triangle_runs::in_runs(old.size(), [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i)
                reaches[i] = by_area[i] && stands(old[i]) ? 1 : 0;
        });
        std::vector<TinTriangle> for_area;
        triangle_runs::split(old, reaches, &for_area, nullptr);
        // Has to come before the gap search: it adds the old triangles it takes out to for_area,
        // and the ground they held beyond the outline would otherwise go unnoticed.
        added_grid = take_out_overlapped(m, kept, for_area);
        // The flag makes the area itself count as covered, so only gaps beyond the outline are
        // looked for.
        GapFill gaps = fill_removed_ground(for_area, m.added, U.get(), true);
        m.bare_area = gaps.bare_area;
        m.bare_outside_only = true;
        if (!gaps.filling.empty()) {
            // The filling joins the added triangles, so it is checked for crossings and gets
            // contours like them; the grid made before it no longer fits.
            triangle_runs::append(m.added, gaps.filling);
            added_grid.reset();
        }
        triangle_runs::release(for_area);
    } else if (fill) {
        // May come back empty when the rounds ran out; the grid is then made further down.
        added_grid = close_seam(m, kept, fill, area);
        // What the old triangles taken out for the area or the seam covered and the new
        // ones do not.
        std::vector<char> standing(m.removed.size(), 0);
        // Runs after close_seam because that call appends to m.removed, and the old triangles it
        // took out can leave bare ground as well.
        triangle_runs::in_runs(m.removed.size(), [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i)
                standing[i] = stands(m.removed[i]) ? 1 : 0;
        });
        // Copied only when some of them do not stand (the copy touches every point's count).
        std::vector<TinTriangle> some;
        const bool all_stand = std::find(standing.begin(), standing.end(), 0) == standing.end();
        if (!all_stand)
            triangle_runs::split(m.removed, standing, &some, nullptr);
        // When all of them stand, the list of removed triangles serves directly, without a copy.
        const std::vector<TinTriangle>& for_area = all_stand ? m.removed : some;
        // Here gaps inside the area count too. The whole new triangulation is passed along so that
        // its own triangles fill a gap before one is triangulated afresh; this asks for the
        // triangulation even when the seam needed no closing.
        GapFill gaps = fill_removed_ground(for_area, m.added, U.get(), false, &fill());
        m.bare_area = gaps.bare_area;
        // Ground left bare only beyond the area (old triangles reaching out of it that the
        // seam took out) is no hole in what was rebuilt.
        m.bare_outside_only = gaps.bare_inside_area <= 1e-7;
        if (!gaps.filling.empty()) {
            triangle_runs::append(m.added, gaps.filling);
            added_grid.reset();
        }
    }
    // Reached with an empty pointer after gap filling, after the seam rounds ran out, or when no
    // seam step ran.
    if (!added_grid)
        added_grid = std::make_shared<const TriangleGrid>(m.added);
    // Kept triangles whose box meets an added one's: only they can repeat an added
    // triangle's name triple (which is then not added twice), and with the added ones
    // they are the context of the seam check and of the contour tracing.
    const std::vector<char> near = boxes_meeting(*added_grid, kept);
    // Copied while `kept` still holds its triangles; further down that list is moved into the
    // merged one.
    std::vector<TinTriangle> near_kept;
    QSet<QString> keys;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (near[i]) {
            near_kept.push_back(kept[i]);
            keys.insert(names_key(kept[i]));
        }
    if (!keys.isEmpty()) {
        // A second narrowing, from the other side: name keys are built only for added triangles
        // whose box meets a nearby kept one, since making strings for the full list would be slow.
        const std::vector<char> candidate = boxes_meeting(TriangleGrid(near_kept), m.added);
        std::vector<char> repeated(m.added.size(), 0);
        for (std::size_t i = 0; i < m.added.size(); ++i)
            repeated[i] = candidate[i] && keys.contains(names_key(m.added[i]));
        // Without a repeat the added list and its grid stay as they are, which spares building a
        // new list.
        if (std::find(repeated.begin(), repeated.end(), 1) != repeated.end()) {
            std::vector<TinTriangle> added;
            // Where a pair repeats, the kept triangle stays and the added one goes, so the old
            // triangle keeps its place in the TIN order.
            for (std::size_t i = 0; i < m.added.size(); ++i)
                if (!repeated[i])
                    added.push_back(std::move(m.added[i]));
            m.added = std::move(added);
            added_grid.reset();
        }
    }
    // Can be empty after a repeat was dropped; whoever needs the grid then makes one from `added`.
    m.added_grid = std::move(added_grid);
    m.context.reserve(m.added.size() + near_kept.size());
    // Added triangles come first, then the kept ones around them. The nearby ones are moved only
    // now, as the name keys and the second grid needed them until here.
    triangle_runs::append(m.context, m.added);
    m.context.insert(m.context.end(), std::make_move_iterator(near_kept.begin()),
                     std::make_move_iterator(near_kept.end()));
    // Moved last, when no step needs `kept` any more. The added triangles are copied behind it
    // because the contour replacement still reads them as a list of their own.
    m.merged = std::move(kept);
    triangle_runs::append(m.merged, m.added);
    return m;
}

// Runs the merge without a source of filling triangles, so the seam step is passed over unless the
// new triangles tile the area. Only the merged list is returned; a caller that has to know about
// bare ground uses partial_merge itself.
std::vector<TinTriangle> merge_triangles_for_partial_build(SurfaceHost& host, const std::vector<RegionEntry>& regions,
                                                           const std::vector<TinTriangle>& new_triangles)
{
    return partial_merge(host, regions, new_triangles).merged;
}

// Turns the triangles that share ground with the chosen boundaries into regions made of whole
// triangles, so the regions end at triangle edges and not at the boundary outline. Returns an
// empty list when the boundaries give no area or no triangle shares enough ground with them.
std::vector<RegionEntry> contour_redraw_regions_from_triangle_footprints(SurfaceHost& host,
                                                                         const std::vector<int>& indices,
                                                                         const std::vector<TinTriangle>& triangles)
{
    std::optional<std::vector<geos::Geom>> parts = _scope_domain_parts(host, indices);
    if (!parts || parts->empty())
        return {};
    std::vector<const GEOSGeometry*> raw;
    for (auto& p : *parts)
        raw.push_back(p.get());
    geos::Geom S = raw.size() == 1 ? geos::clone(raw[0]) : geos::unary_union(raw);
    if (!S || geos::is_empty(S.get()))
        return {};
    // The prepared form speeds up the repeated tests against one area. It refers to S and does not
    // copy it, so S has to live at least as long.
    geos::Prepared SP = geos::prepare(S.get());
    const auto sb = geos::bounds(S.get());
    std::vector<geos::Geom> taken;
    for (const TinTriangle& t : triangles) {
        if (!t[0] || !t[1] || !t[2])
            continue;
        const double x0 = std::min({t[0]->east, t[1]->east, t[2]->east});
        const double x1 = std::max({t[0]->east, t[1]->east, t[2]->east});
        const double y0 = std::min({t[0]->north, t[1]->north, t[2]->north});
        const double y1 = std::max({t[0]->north, t[1]->north, t[2]->north});
        // The cheapest test comes first: comparing boxes rejects distant triangles before a
        // geometry is made for them. Without known bounds the later tests do all the work.
        if (sb && !box_overlap(*sb, x0, y0, x1, y1, 0.0))
            continue;
        geos::Geom tp = triangle_polygon(t);
        // Corners on one line give no valid polygon, and such a triangle has no ground to redraw.
        if (!tp || geos::is_empty(tp.get()) || !geos::is_valid(tp.get()))
            continue;
        // A test that fails counts as a hit, so the exact intersection below decides and no
        // triangle is lost to an error.
        if (SP && !geos::intersects(SP.get(), tp.get()).value_or(true))
            continue;
        geos::Geom inter = geos::intersection(S.get(), tp.get());
        // The shared part is only measured; it is the whole triangle that is taken, so contours
        // are redrawn up to its far edges.
        if (inter && geos::area(inter.get()) > AREA_EPS)
            taken.push_back(std::move(tp));
    }
    if (taken.empty())
        return {};
    std::vector<const GEOSGeometry*> traw;
    // Borrowed pointers: `taken` keeps the polygons alive until the union is made.
    for (auto& g : taken)
        traw.push_back(g.get());
    geos::Geom u = geos::unary_union(traw);
    std::vector<RegionEntry> out;
    if (!u)
        return out;
    // Advances only when a region was made, so the numbers in the region names have no holes.
    int k = 0;
    for (geos::Geom& p : geos::explode_polygons(u.get()))
        if (auto e = _region_entry_from_polygon(p.get(), RegionTag::named(QStringLiteral("redraw_triangles"), k))) {
            out.push_back(std::move(*e));
            ++k;
        }
    return out;
}

// Cuts away what lies inside the polygon. Whenever a geometry step fails the line is kept whole: a
// leftover line is preferred to a lost one. With no polygon the lines come back as they are.
std::vector<Polyline2D> _clip_polylines_outside(const GEOSGeometry* polygon, const std::vector<Polyline2D>& polylines)
{
    if (!polygon || polylines.empty())
        return polylines;
    geos::Prepared pp = geos::prepare(polygon);
    std::vector<Polyline2D> out;
    for (const Polyline2D& pl : polylines) {
        // Fewer than two points make no line, so such an entry is dropped.
        if (pl.size() < 2)
            continue;
        geos::Geom ls = geos::line_string(pl);
        if (!ls) {
            out.push_back(pl);
            continue;
        }
        if (pp && !geos::intersects(pp.get(), ls.get()).value_or(true)) {
            out.push_back(pl); // untouched lines keep their vertices exactly
            continue;
        }
        // May give several pieces, or none when the line lies wholly inside. Lines that reach this
        // step can get new vertices at the cuts.
        geos::Geom d = geos::difference(ls.get(), polygon);
        if (!d) {
            out.push_back(pl);
            continue;
        }
        for (auto& piece : geos::line_strings(d.get()))
            out.push_back(std::move(piece));
    }
    return out;
}

// Keeps what lies inside the polygon, grown by `margin` when that is above zero. Failures are
// treated the other way round than in _clip_polylines_outside: a line that cannot be cut is
// dropped, as it might run far beyond the region.
std::vector<Polyline2D> _clip_polylines_inside(const GEOSGeometry* polygon, const std::vector<Polyline2D>& polylines,
                                               double margin)
{
    std::vector<Polyline2D> out;
    if (!polygon || polylines.empty())
        return out;
    geos::Geom grown;
    if (margin > 0)
        grown = geos::buffer(polygon, margin);
    // If growing the polygon failed or gave nothing, the plain polygon serves.
    const GEOSGeometry* clip = grown && !geos::is_empty(grown.get()) ? grown.get() : polygon;
    geos::Prepared pp = geos::prepare(clip);
    for (const Polyline2D& pl : polylines) {
        if (pl.size() < 2)
            continue;
        geos::Geom ls = geos::line_string(pl);
        if (!ls)
            continue;
        if (pp && !geos::intersects(pp.get(), ls.get()).value_or(true))
            continue;
        geos::Geom in = geos::intersection(ls.get(), clip);
        if (!in)
            continue;
        for (auto& piece : geos::line_strings(in.get()))
            out.push_back(std::move(piece));
    }
    return out;
}

// Works by clipping and not by triangles: old lines are cut away in a widened band around the
// regions, new ones are traced over the given triangles, cut to the regions and joined to their
// levels. `base` stays untouched; the result is a changed copy, or a plain copy when there is
// nothing to do.
std::vector<ElevationContour> _replace_elevation_contours_in_regions(SurfaceHost& host,
                                                                     const std::vector<RegionEntry>& regions,
                                                                     const std::vector<TinTriangle>& triangles,
                                                                     const std::vector<ElevationContour>& base)
{
    std::vector<ElevationContour> out = base;
    if (!host.canvas() || regions.empty() || triangles.empty())
        return out;
    geos::Geom u = union_of_regions(regions);
    if (!u || geos::is_empty(u.get()))
        return out;
    // Old lines are cleared 1.25 times b beyond the regions, new ones are cut at b plus the margin
    // m. With b = 0.4 the old lines end 0.5 outside the regions.
    const double b = _clip_buffer_m(u.get());
    geos::Geom C = geos::buffer(u.get(), b);
    if (!C || geos::is_empty(C.get()))
        return out;
    geos::Geom R = geos::buffer(u.get(), 1.25 * b);
    // If the wider buffer cannot be made, the old lines are cleared up to C, the same shape that
    // cuts the new ones.
    const GEOSGeometry* removal = R && !geos::is_empty(R.get()) ? R.get() : C.get();
    const double t = _elevation_snap_tol(triangles, host.points().vec());
    const double m = _clip_buffer_m(C.get(), 0.5);

    // A level that loses its lines stays in the list, so a new piece of the same elevation can
    // join it below.
    for (ElevationContour& level : out)
        level.polylines = _clip_polylines_outside(removal, level.polylines);

    const double s = contour_interval_from_text(host.contour_height(), 0.5);
    const double h = index_step_from_text(host.thick_contour_step(), s);
    const std::vector<ElevationContour> fresh = generate_elevation_contours(triangles, s);
    // No new line at all: the regions stay cleared, and the levels keep the order of `base`.
    if (fresh.empty())
        return out;
    for (const ElevationContour& lv : fresh) {
        std::vector<Polyline2D> parts = _clip_polylines_inside(C.get(), lv.polylines, m);
        parts = _snap_polyline_endpoints(parts, t);
        if (parts.empty())
            continue;
        bool thick = false;
        // The remainder is tested at both ends because of rounding: fmod(0.3, 0.1) gives just
        // under 0.1 and not 0, and the second comparison still marks the level. Below zero fmod
        // returns a negative value, so -3 with a step of 5 becomes -3 + 5 = 2 and is not marked.
        if (h > 0) {
            double r = std::fmod(lv.elevation, h);
            if (r < 0)
                r += h;
            thick = r < 1e-6 || std::abs(r - h) < 1e-6;
        }
        // Searched anew for every level, since push_back below may move the list in memory and an
        // older pointer would dangle.
        ElevationContour* found = nullptr;
        for (ElevationContour& e : out)
            if (std::abs(e.elevation - lv.elevation) <= 1e-6) {
                found = &e;
                break;
            }
        if (!found) {
            out.push_back(ElevationContour{lv.elevation, std::move(parts), thick});
        } else {
            // The elevation of the existing level stays as it was; only lines are added and the
            // index flag is set by the current step.
            for (Polyline2D& p : parts)
                found->polylines.push_back(std::move(p));
            found->thick = thick;
        }
    }
    // New levels were appended at the end, so the order by elevation is restored once after the
    // loop.
    std::stable_sort(out.begin(), out.end(),
                     [](const ElevationContour& a, const ElevationContour& c) { return a.elevation < c.elevation; });
    // Runs over old and new pieces together, and last, as the ends on both sides of a cut have to
    // be in the list before they can be joined.
    snap_elevation_contour_polylines(t, out);
    return out;
}

namespace {

// The area a partial build of the boundaries replaces: the boundaries (`selected`) and
// where they meet those not chosen (`seam`).
std::vector<RegionEntry> replacement_regions(SurfaceHost& host, const std::vector<int>& idx,
                                             std::vector<RegionEntry>& selected, std::vector<RegionEntry>& seam)
{
    // Fills both output lists as well as the result. The chosen regions are put first and the seam
    // regions behind them; merge_for_scope compares the lengths of the lists to see whether the
    // seam added any.
    selected = union_region_entries_for_contour_indices(host, idx);
    seam = collect_seam_overlap_with_unselected(host, idx);
    std::vector<RegionEntry> strips = collect_boundary_stitch_regions(host, idx);
    seam.insert(seam.end(), strips.begin(), strips.end());
    // Overlaps and strips can name the same ground twice, so repeats go before the seam list is
    // joined, and once more over the joined list.
    seam = _dedupe_overlap_region_entries(seam);
    std::vector<RegionEntry> replacement = selected;
    replacement.insert(replacement.end(), seam.begin(), seam.end());
    return _dedupe_overlap_region_entries(replacement);
}

// New triangles that follow the chosen outlines replace the TIN inside them, and the
// seam is closed around them; others replace it inside the seam regions too.
PartialMerge merge_for_scope(SurfaceHost& host, const std::vector<RegionEntry>& selected,
                             const std::vector<RegionEntry>& replacement, const std::vector<TinTriangle>& tris,
                             const FillSource& fill)
{
    // Tried only when the seam adds regions; otherwise both merges would cover the same ones. The
    // first result counts only if the new triangles tile the chosen regions. If not, it is dropped
    // and the merge starts again over the larger area, which is possible because partial_merge
    // leaves the host alone.
    if (selected.size() < replacement.size()) {
        PartialMerge pm = partial_merge(host, selected, tris, fill);
        if (pm.tiled)
            return pm;
    }
    return partial_merge(host, replacement, tris, fill);
}

} // namespace

// Merges, refuses where the result has holes or crossing edges, replaces the contours and hands
// all of it to the host as one command. Returns whether that command was applied; on false the
// caller has to take back points and line changes it made for this build. An empty `fill` is
// allowed and turns the seam closing off.
bool finalize_partial_tin_build(SurfaceHost& host, const std::vector<int>& indices,
                                const std::vector<TinTriangle>& new_triangles, bool check_long_edges,
                                bool warn_on_reject, const FillSource& fill, const std::vector<PointPtr>& added_points,
                                const std::vector<LineRecordChange>& line_changes)
{
    // No boundary list counts as no boundaries, so an index finds nothing to refer to.
    const int n = host.completed_contours() ? static_cast<int>(host.completed_contours()->size()) : 0;
    const std::vector<int> idx = normalized_indices(indices, n);
    // A refusal replaces the progress text on the status line with its own first line.
    const auto refuse = [&host](const QString& title, const QString& text) {
        host.show_status(text.section(QLatin1Char('\n'), 0, 0), 8000);
        host.show_warning(title, text);
    };
    std::vector<RegionEntry> selected, seam;
    const std::vector<RegionEntry> replacement = replacement_regions(host, idx, selected, seam);

    // Refused only when a TIN exists. Without one, the new triangles can stand as the whole
    // surface even if the selection forms no region.
    if (!host.tin_triangles().empty() && selected.empty()) {
        refuse(host.tr(QStringLiteral("TIN не построен"), QStringLiteral("TIN not built"),
                                  QStringLiteral("TIN 未構建")),
                          host.tr(QStringLiteral("Локальное построение TIN в выбранных контурах невозможно: контуры не "
                                                 "образуют области.\nВыберите «Весь проект»."),
                                  QStringLiteral("Local TIN build in the selected contours is not possible: the "
                                                 "contours form no region.\nChoose «Entire project»."),
                                  QStringLiteral("無法在所選輪廓內局部構建 TIN：輪廓不構成區域。\n請選擇「整個專案」。")));
        return false;
    }

    PartialMerge pm = merge_for_scope(host, selected, replacement, new_triangles, fill);
    // Ground left bare beyond the area is refused as well; rebuild_boundaries_merge is less strict
    // and accepts that case.
    if (pm.bare_area > 0) {
        const QString m2 = QString::number(pm.bare_area, 'f', 2);
        refuse(host.tr(QStringLiteral("TIN не построен"), QStringLiteral("TIN not built"),
                                  QStringLiteral("TIN 未構建")),
                          host.tr(QStringLiteral("Локальное построение TIN отклонено: новые треугольники оставляют без "
                                                 "TIN %1 м² на месте удалённых.\nПоверхность не изменена.")
                                      .arg(m2),
                                  QStringLiteral("Local TIN build rejected: the new triangles leave %1 m² of the "
                                                 "removed ones without TIN.\nSurface was not modified.")
                                      .arg(m2),
                                  QStringLiteral("局部 TIN 構建被拒絕：新三角形在已移除處留下 %1 平方米沒有 TIN。\n"
                                                 "表面未更改。")
                                      .arg(m2)));
        return false;
    }
    std::vector<TinTriangle>& merged = pm.merged;
    // Only an added triangle can cross: the kept ones are what the TIN held. So the
    // added triangles are checked with the kept ones around them.
    const std::vector<TinTriangle>& near_seam = pm.context;
    // The quick check only says yes or no. The slower one runs after a failure, to name the two
    // edges in the log.
    if (!check_mesh_for_partial_build(near_seam)) {
        // Serves the log alone: an exception in here is swallowed so that the user still gets the
        // refusal below.
        try {
            const CrossingCheck cc = validate_tin_no_edge_crossings(near_seam);
            QString edges;
            if (cc.detail) {
                auto edge_text = [](const TinEdge& e) {
                    return QStringLiteral("%1(%2,%3)-%4(%5,%6)")
                        .arg(e.first->name, fmt3(e.first->east), fmt3(e.first->north), e.second->name,
                             fmt3(e.second->east), fmt3(e.second->north));
                };
                edges = edge_text(cc.detail->first) + QStringLiteral(" x ") + edge_text(cc.detail->second);
            }
            QStringList il;
            for (int i : idx)
                il << QString::number(i);
            debug_log(QStringLiteral("edgeflip_debug.log"),
                      QStringLiteral("[PARTIAL_TIN] rejected: crossing %1 contours=[%2] selected=%3 seam=%4\n")
                          .arg(edges, il.join(QStringLiteral(", ")))
                          .arg(selected.size())
                          .arg(seam.size()));
        } catch (...) {
        }
        refuse(host.tr(QStringLiteral("TIN не построен"), QStringLiteral("TIN not built"),
                                  QStringLiteral("TIN 未構建")),
                          host.tr(QStringLiteral("Локальное построение TIN отклонено: пересекающиеся рёбра в меше.\n"
                                                 "Поверхность не изменена."),
                                  QStringLiteral("Local TIN build rejected: intersecting edges in mesh.\n"
                                                 "Surface was not modified."),
                                  QStringLiteral("局部 TIN 構建被拒絕：網格中存在相交邊。\n表面未更改。")));
        return false;
    }

    // Contours are replaced over the triangles that changed; elsewhere they keep every
    // vertex.
    std::optional<std::vector<ElevationContour>> new_contours;
    bool capped = false;
    if (!merged.empty()) {
        // Has to run while pm still owns its merged list, which is moved into the command further
        // down; the contour replacement may look for neighbouring triangles in it.
        new_contours = replace_contours_over_triangles(host, host.elevation_contours().vec(), pm, &capped);
        // No level is stored without a line, as after a whole build.
        new_contours->erase(std::remove_if(new_contours->begin(), new_contours->end(),
                                           [](const ElevationContour& c) { return c.polylines.empty(); }),
                            new_contours->end());
        _invalidate_contour_display_caches(host);
    }
    // With no triangle left there are no contours to hand over, and the command is then told that
    // this is no partial build.
    const bool partial = new_contours.has_value();
    auto cmd = std::make_unique<BuildTINCommand>(&host, std::move(merged), partial, std::move(new_contours),
                                                 check_long_edges, warn_on_reject);
    cmd->crossings_checked = true; // just above, on the same list
    // Travel with the command, so take_build_additions can later gather from the undo stack what
    // the build put into the host.
    cmd->added_points = added_points;
    cmd->line_changes = line_changes;
    // Ownership passes to the host in the next step. The plain pointer is read afterwards, which
    // relies on the host still holding the command.
    BuildTINCommand* raw = cmd.get();
    host.execute_command(std::move(cmd));
    // Released only after the command ran. The merged list is not among them, as it now belongs to
    // the command.
    for (std::vector<TinTriangle>* list : {&pm.removed, &pm.added, &pm.context})
        triangle_runs::release(*list);
    // The warning about left-out levels makes sense only when the new contours are really in the
    // host.
    if (raw->applied && capped)
        show_levels_capped_warning(host);
    return raw->applied;
}

// Gives 30 percent of the diagonal of the points' extent, but at least 50. Points spread over 300
// by 400 have a diagonal of 500 and a limit of 150; over 30 by 40 the share would be 15, so 50
// holds.
double long_triangle_side_limit(const std::vector<PointPtr>& relief)
{
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const PointPtr& p : relief) {
        if (!p)
            continue;
        x0 = std::min(x0, p->east);
        x1 = std::max(x1, p->east);
        y0 = std::min(y0, p->north);
        y1 = std::max(y1, p->north);
    }
    // Without any point the bounds stay inverted (infinity against minus infinity), and the
    // diagonal counts as 0, which leads to the lower limit of 50.
    const double d = x0 <= x1 ? std::hypot(x1 - x0, y1 - y0) : 0.0;
    return std::max(50.0, 0.3 * d);
}

// Brings locked edges back by flipping: where two triangles share an edge and their far corners
// carry the names of a locked edge, the shared edge is replaced by the line between those corners.
// An edge that would need more than one flip at a time is left alone. Changes `tris` in place,
// keeps their number and returns the count of flips. All corners must be set.
int reimpose_locked_edges(std::vector<TinTriangle>& tris, const LockedEdgeSet& locked, const std::vector<PointPtr>& points)
{
    if (locked.empty() || tris.empty())
        return 0;
    // Only tells whether a name belongs to a point at all, so a locked edge with an end that no
    // longer exists costs no search through the triangles.
    QHash<QString, const Point*> first_by_name;
    for (const PointPtr& p : points)
        if (p && !first_by_name.contains(p->name))
            first_by_name.insert(p->name, p.get());
    int flips = 0;
    // A second pass because a flip changes the neighbours around it: an edge that had no fitting
    // pair in the first pass may have one afterwards.
    for (int pass = 0; pass < 2; ++pass) {
        int pass_flips = 0;
        for (const LockedEdge& le : locked) {
            if (!first_by_name.contains(le.first) || !first_by_name.contains(le.second))
                continue;
            // Present already?
            bool present = false;
            // Compared by name and in both directions, as locked edges are stored by name and a
            // triangle can run along the edge either way.
            for (const TinTriangle& t : tris) {
                for (int k = 0; k < 3 && !present; ++k) {
                    const QString& a = t[k]->name;
                    const QString& b = t[(k + 1) % 3]->name;
                    if ((a == le.first && b == le.second) || (a == le.second && b == le.first))
                        present = true;
                }
                if (present)
                    break;
            }
            if (present)
                continue;
            // Edge -> first triangle holding it (by object), then the pairs sharing an edge.
            bool flipped = false;
            // Built anew for every locked edge, since a flip made for the one before changes which
            // triangles hold which edge.
            std::map<std::pair<const Point*, const Point*>, std::size_t> first_of_edge;
            for (std::size_t j = 0; j < tris.size() && !flipped; ++j) {
                const TinTriangle& tj = tris[j];
                for (int k = 0; k < 3 && !flipped; ++k) {
                    const Point* a = tj[k].get();
                    const Point* b = tj[(k + 1) % 3].get();
                    // The smaller address comes first, so both triangles find the same entry
                    // although they run along the shared edge in opposite directions.
                    const auto key = std::make_pair(std::min(a, b), std::max(a, b));
                    auto it = first_of_edge.find(key);
                    // The first triangle on an edge is only noted; a pair exists once a second one
                    // turns up.
                    if (it == first_of_edge.end()) {
                        first_of_edge.emplace(key, j);
                        continue;
                    }
                    const std::size_t i = it->second;
                    TinTriangle& t1 = tris[i];
                    TinTriangle& t2 = tris[j];
                    // Returns null when all corners lie on the shared edge, as in a triangle that
                    // names a point twice; such a pair is passed over.
                    auto third = [&](const TinTriangle& t) -> PointPtr {
                        for (int q = 0; q < 3; ++q)
                            if (t[q].get() != a && t[q].get() != b)
                                return t[q];
                        return nullptr;
                    };
                    // Copies, not references: tj and t2 are the same triangle, which is
                    // overwritten at the flip, and the points have to stay reachable until both
                    // new triangles are set.
                    PointPtr s0 = tj[k], s1 = tj[(k + 1) % 3];
                    PointPtr o1 = third(t1), o2 = third(t2);
                    if (!o1 || !o2)
                        continue;
                    const bool names_match = (o1->name == le.first && o2->name == le.second) ||
                                             (o1->name == le.second && o2->name == le.first);
                    if (!names_match)
                        continue;
                    // Each pair of ends must lie on opposite sides of the other diagonal, or the
                    // flipped triangles would overlap. For s0 (0,0), s1 (2,0), o1 (1,1), o2 (1,-1)
                    // both products are -4 and the flip is allowed; a pair forming a dented shape
                    // gives a product of zero or above and is skipped.
                    const double d1 = orient2d(s0->east, s0->north, s1->east, s1->north, o1->east, o1->north);
                    const double d2 = orient2d(s0->east, s0->north, s1->east, s1->north, o2->east, o2->north);
                    const double d3 = orient2d(o1->east, o1->north, o2->east, o2->north, s0->east, s0->north);
                    const double d4 = orient2d(o1->east, o1->north, o2->east, o2->north, s1->east, s1->north);
                    if (!(d1 * d2 < 0 && d3 * d4 < 0))
                        continue;
                    // A corner within 1e-6 m of the other diagonal (a point on the locked
                    // edge, off it by rounding) would leave a sliver of no area beside a
                    // triangle spanning the point: the edge already runs through it.
                    const double ls = std::hypot(s1->east - s0->east, s1->north - s0->north);
                    // orient2d gives twice a triangle's area, which is distance times length, so
                    // dividing by the diagonal's length gives the corner's distance. On a diagonal
                    // of 100 m the bound is 1e-4, which means 1e-6 m off the line.
                    const double lo = std::hypot(o2->east - o1->east, o2->north - o1->north);
                    if (std::min(std::abs(d1), std::abs(d2)) <= 1e-6 * ls ||
                        std::min(std::abs(d3), std::abs(d4)) <= 1e-6 * lo)
                        continue;
                    // The new triangles share the edge o1-o2 and wind the same way as each other.
                    // Setting `flipped` ends both loops at once, since first_of_edge no longer
                    // describes the list.
                    t1 = TinTriangle{{o1, s0, o2}};
                    t2 = TinTriangle{{o1, o2, s1}};
                    flipped = true;
                }
            }
            if (flipped) {
                ++pass_flips;
                ++flips;
            }
        }
        // Nothing changed in this pass, so another one would find the same triangles and do
        // nothing.
        if (pass_flips == 0)
            break;
    }
    return flips;
}

namespace {

using EdgeSet = std::unordered_set<std::uint64_t>;

// One number for an edge in either direction: the larger index fills the upper 32 bits, the
// smaller the lower, so (3,7) and (7,3) both give 7 * 2^32 + 3. Indices must not be negative.
std::uint64_t edge_id(int a, int b)
{
    const auto lo = static_cast<std::uint32_t>(std::min(a, b)), hi = static_cast<std::uint32_t>(std::max(a, b));
    return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

// The outline edges of the boundaries built, as relief index pairs, split where other
// outlines cross them.
EdgeSet boundary_edges(const std::vector<SurfaceBoundary>& boundaries, const std::vector<int>& indices,
                       const std::vector<PointPtr>& rel, const std::vector<PlanXY>& coords)
{
    // `rel` and `coords` have to be in the same order, because the pieces come back as indices
    // that must mean the same point in both.
    const OutlineCrossings crossings(boundaries);
    EdgeSet out;
    for (const auto& [p, q] : outline_pieces(boundaries, indices, crossings, crossings.relief_indices(coords),
                                             [&](const SurfaceBoundary& b) { return boundary_relief_indices(b, rel); }))
        out.insert(edge_id(p, q));
    return out;
}

// Long triangles that share an edge with a long one kept for its outline side (keep 2),
// or with another such, stay too: the fan of slivers between a long outline edge and
// the points beside it is ground inside the outline.
void keep_band_along_outline(const std::vector<IndexTriangle>& triples, std::vector<char>& keep)
{
    // Spreads from the triangles marked 2 across shared edges to dropped ones. If A is marked 2, B
    // shares an edge with A and C with B, then both B and C are kept. A dropped triangle that
    // touches only short ones (marked 1) stays out.
    std::vector<std::size_t> queue;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> dropped_at; // edge -> dropped triangles
    for (std::size_t i = 0; i < triples.size(); ++i) {
        if (keep[i] == 2)
            queue.push_back(i);
        else if (!keep[i])
            for (int k = 0; k < 3; ++k)
                dropped_at[edge_id(triples[i][k], triples[i][(k + 1) % 3])].push_back(i);
    }
    // Ends because a triangle enters the queue at most once, at the moment its mark turns from 0
    // to 2. With nothing dropped there is no work at all.
    while (!queue.empty() && !dropped_at.empty()) {
        // Taken as a copy before the entry is removed. The order in which triangles are visited
        // does not affect which ones are kept in the end.
        const IndexTriangle t = triples[queue.back()];
        queue.pop_back();
        for (int k = 0; k < 3; ++k) {
            auto it = dropped_at.find(edge_id(t[k], t[(k + 1) % 3]));
            if (it == dropped_at.end())
                continue;
            for (std::size_t j : it->second)
                if (!keep[j]) {
                    keep[j] = 2;
                    queue.push_back(j);
                }
        }
    }
}

// Index triples to triangles of the relief points, without those with a side longer
// than `limit`; a triangle with a side on an outline edge always stays (the thin
// triangles along a long outline edge are the ground inside it, however long their
// other sides). Parallel runs: making a triangle touches the scattered point objects.
std::vector<TinTriangle> side_limited_triangles(const std::vector<IndexTriangle>& triples,
                                                const std::vector<PointPtr>& rel, double limit, const EdgeSet& outline)
{
    // Squared lengths spare a root for each side. A side exactly as long as the limit fits: 30 by
    // 40 gives 2500, which equals 50 squared.
    const double l2 = limit * limit;
    auto short_enough = [&](const IndexTriangle& t) {
        auto fits = [&](int i, int j) {
            const Point& p = *rel[static_cast<std::size_t>(i)];
            const Point& q = *rel[static_cast<std::size_t>(j)];
            return (p.east - q.east) * (p.east - q.east) + (p.north - q.north) * (p.north - q.north) <= l2;
        };
        auto on_outline = [&](int i, int j) { return outline.count(edge_id(i, j)) > 0; };
        // Length is tested first, so a short triangle on an outline gets 1 and not 2, and does not
        // start the spreading in keep_band_along_outline. 2 is for a long triangle that stays only
        // because of its outline side, 0 for one to drop.
        if (fits(t[0], t[1]) && fits(t[1], t[2]) && fits(t[2], t[0]))
            return 1;
        if (!outline.empty() && (on_outline(t[0], t[1]) || on_outline(t[1], t[2]) || on_outline(t[2], t[0])))
            return 2;
        return 0;
    };
    const std::size_t n = triples.size();
    // Small lists run on one thread, where starting workers would cost more than it gains. Two
    // runs for each thread even out the load when some finish early.
    const unsigned threads = n > 100000 ? surface_worker_threads() : 1;
    const std::size_t runs = threads * 2;
    // Slot r + 1 first takes the count of run r and later the position where run r + 1 begins to
    // write; slot 0 stays 0.
    std::vector<std::size_t> kept(runs + 1, 0);
    std::vector<char> keep(n);
    parallel_tasks(runs, threads, [&](std::size_t r) {
        // The same bounds are used in all three passes and must stay alike, or counts and writes
        // would not match. For 10 triangles in 4 runs they are 0, 2, 5, 7, 10.
        for (std::size_t i = n * r / runs; i < n * (r + 1) / runs; ++i)
            keep[i] = static_cast<char>(short_enough(triples[i]));
    });
    // Runs in one thread between the parallel passes, since it steps across edges from one run's
    // triangles to another's. The counting has to wait for it because it changes the marks.
    keep_band_along_outline(triples, keep);
    parallel_tasks(runs, threads, [&](std::size_t r) {
        for (std::size_t i = n * r / runs; i < n * (r + 1) / runs; ++i)
            kept[r + 1] += keep[i] ? 1 : 0;
    });
    // Turns counts into start positions: counts of 3, 2 and 4 become 0, 3, 5, 9, where the last is
    // the size of the result.
    for (std::size_t r = 0; r < runs; ++r)
        kept[r + 1] += kept[r];
    // Made at full size beforehand, so each run writes its own stretch without a lock and the
    // order is that of the triples, whatever the number of threads.
    std::vector<TinTriangle> tris(kept[runs]);
    parallel_tasks(runs, threads, [&](std::size_t r) {
        std::size_t o = kept[r];
        for (std::size_t i = n * r / runs; i < n * (r + 1) / runs; ++i)
            if (keep[i]) {
                const IndexTriangle& t = triples[i];
                tris[o++] = TinTriangle{{rel[static_cast<std::size_t>(t[0])], rel[static_cast<std::size_t>(t[1])],
                                         rel[static_cast<std::size_t>(t[2])]}};
            }
    });
    return tris;
}

// Entry i holds the position of rel[i]. Index triples made from these coordinates are used on the
// point list directly, so both must keep the same order and length. Points must not be null.
std::vector<PlanXY> plan_coords_of(const std::vector<PointPtr>& rel)
{
    std::vector<PlanXY> coords;
    coords.reserve(rel.size());
    for (const PointPtr& p : rel)
        coords.push_back(PlanXY{p->east, p->north});
    return coords;
}

// Names only matter for locked edges.
QHash<QString, int> locked_edge_name_map(SurfaceHost& host, const std::vector<PointPtr>& rel)
{
    // Stays empty when no edge is locked, which saves hashing every name. When two points share a
    // name, the later one takes the entry.
    QHash<QString, int> name_map;
    if (!host.locked_edges().empty())
        for (std::size_t i = 0; i < rel.size(); ++i)
            name_map.insert(rel[i]->name, static_cast<int>(i));
    return name_map;
}

} // namespace

// The triangles of the boundaries `idx` over the relief points: the scope's
// triangulation with the long sides filtered and the locked edges imposed. Absent when
// the union of several boundaries cannot be formed; `none_inside` tells that the
// triangulation found no triangle at all (before the filter).
std::optional<std::vector<TinTriangle>> scope_triangles(SurfaceHost& host, const std::vector<PointPtr>& rel,
                                                        const std::vector<PlanXY>& coords, const std::vector<int>& idx,
                                                        const DelaunaySource& delaunay, double limit,
                                                        const EdgeSet& outline, bool* none_inside = nullptr)
{
    // The triples index into `rel`, so the order of that list must not change between making the
    // coordinates and turning the triples into triangles.
    const QHash<QString, int> name_map = locked_edge_name_map(host, rel);
    std::optional<std::vector<IndexTriangle>> triples =
        build_tin_triangle_indices_for_scope(host, idx, delaunay, coords, true, &host.locked_edges(), &name_map);
    if (!triples)
        return std::nullopt;
    // Sorting puts equal triples side by side, which std::unique needs to drop them; a list that
    // arrives in order skips the sort.
    if (!std::is_sorted(triples->begin(), triples->end()))
        std::sort(triples->begin(), triples->end());
    triples->erase(std::unique(triples->begin(), triples->end()), triples->end());
    // Noted before the length filter, so the caller can tell an area that holds no triangle from
    // one whose triangles were all too long.
    if (none_inside)
        *none_inside = triples->empty();
    std::vector<TinTriangle> tris = side_limited_triangles(*triples, rel, limit, outline);
    // Comes after the filter, so flips happen only among triangles that stay. An exception here
    // does not end the build; it goes on with the triangles as they are at that moment.
    if (!host.locked_edges().empty() && !tris.empty()) {
        try {
            reimpose_locked_edges(tris, host.locked_edges(), host.points().vec());
        } catch (...) {
        }
    }
    return tris;
}

namespace {

// The host's relief points, their plan coordinates and, on first request, their Delaunay
// triangulation.
struct ReliefScope {
    // Declared before `coords` on purpose: members are set up in the order of declaration, and the
    // coordinates are computed from this list.
    std::vector<PointPtr> rel;
    std::vector<PlanXY> coords;
    // Empty until somebody asks, since a build that never needs the plain triangulation should not
    // pay for it.
    std::optional<DelaunayResult> dt;
    explicit ReliefScope(SurfaceHost& host) : rel(relief_points_of(host.points().vec())), coords(plan_coords_of(rel)) {}
    // Computes once and then returns the same list. The reference is good as long as this object
    // lives, and `coords` must not change after the first call.
    const std::vector<IndexTriangle>& delaunay()
    {
        if (!dt)
            dt = delaunay_triangulate(coords);
        return dt->triangles;
    }
    // The returned function holds a pointer to this object, so the object has to outlive it and
    // must not be copied or moved to another place meanwhile.
    DelaunaySource source()
    {
        return [this]() -> const std::vector<IndexTriangle>& { return delaunay(); };
    }
};

} // namespace

// Builds the TIN over all boundaries without dialog or messages. Returns false with nothing
// executed when there are fewer than three relief points, no boundary or no triangle left.
bool rebuild_all_boundaries(SurfaceHost& host)
{
    ReliefScope scope(host);
    const std::vector<PointPtr>& rel = scope.rel;
    ModelList<SurfaceBoundary>* bl = host.completed_contours();
    if (rel.size() < 3 || !bl || bl->empty())
        return false;
    std::vector<int> idx;
    for (int i = 0; i < static_cast<int>(bl->size()); ++i)
        idx.push_back(i);
    std::optional<std::vector<TinTriangle>> tris = scope_triangles(
        host, rel, scope.coords, idx, scope.source(), long_triangle_side_limit(rel), boundary_edges(bl->vec(), idx, rel, scope.coords));
    if (!tris || tris->empty())
        return false;
    // Executed on the spot and not handed to the host's execute_command; the command object ends
    // with this function, so its outcome is read before that.
    BuildTINCommand build(&host, std::move(*tris), false, std::nullopt, false, false);
    build.execute();
    return build.applied;
}

// Does the same work as a partial build up to the crossing check, but returns the merge instead of
// applying it; the caller decides what to do with it. Nothing comes back when the points or
// boundaries do not suffice, the rebuilt area would have holes, or edges cross.
std::optional<PartialMerge> rebuild_boundaries_merge(SurfaceHost& host, const std::vector<int>& indices,
                                                     const std::function<void(const PartialMerge&)>& beside)
{
    ReliefScope scope(host);
    const std::vector<PointPtr>& rel = scope.rel;
    ModelList<SurfaceBoundary>* bl = host.completed_contours();
    if (rel.size() < 3 || !bl || bl->empty())
        return std::nullopt;
    const std::vector<int> idx = normalized_indices(indices, static_cast<int>(bl->size()));
    if (idx.empty())
        return std::nullopt;
    const double limit = long_triangle_side_limit(rel);
    const EdgeSet outline = boundary_edges(bl->vec(), idx, rel, scope.coords);
    std::optional<std::vector<TinTriangle>> built =
        scope_triangles(host, rel, scope.coords, idx, scope.source(), limit, outline);
    if (!built || built->empty())
        return std::nullopt;
    std::vector<TinTriangle>& tris = *built;
    std::optional<std::vector<TinTriangle>> fill;
    // Uses the same limit and outline edges as the scope's own triangles. With another filter the
    // two lists would differ along the seam for no reason, and close_seam would find overlaps to
    // resolve.
    FillSource fill_source = [&]() -> const std::vector<TinTriangle>& {
        if (!fill)
            fill = side_limited_triangles(scope.delaunay(), rel, limit, outline);
        return *fill;
    };
    std::vector<RegionEntry> selected, seam;
    const std::vector<RegionEntry> replacement = replacement_regions(host, idx, selected, seam);
    // Checked before the merge, because without regions partial_merge would replace the whole old
    // TIN.
    if (selected.empty())
        return std::nullopt;
    PartialMerge pm = merge_for_scope(host, selected, replacement, tris, fill_source);
    // Old TIN beyond every rebuilt boundary that cannot be closed again is left out: the
    // merged surface covers its boundaries.
    if (pm.bare_area > 0 && !pm.bare_outside_only)
        return std::nullopt;
    bool passes = false;
    if (beside) {
        // Should `beside` throw, the future's end waits for the check.
        std::future<bool> check =
            std::async(std::launch::async, [&pm] { return check_mesh_for_partial_build(pm.context); });
        // Runs on the calling thread while the check reads pm.context on another, so it may only
        // read the merge. It is called before the outcome is known: whatever it prepares has to be
        // discarded if this function then returns nothing.
        beside(pm);
        passes = check.get();
    } else {
        passes = check_mesh_for_partial_build(pm.context);
    }
    if (!passes)
        return std::nullopt;
    // The merge holds its own triangles, so both source lists can go before it is returned.
    triangle_runs::release(tris);
    if (fill)
        triangle_runs::release(*fill);
    return pm;
}

namespace {
// One flag for each thread, so a request made on one thread does not change builds running on
// another. build_tin_surface reads it together with its own argument.
thread_local bool crossing_points_asked = false;
} // namespace

// Remembers the earlier value before setting the flag, which lets these objects nest: the inner
// one puts back true, the outer one what was there before. They must end in the reverse order of
// their creation, on the same thread.
ScopedCrossingPoints::ScopedCrossingPoints() : previous_(crossing_points_asked) { crossing_points_asked = true; }
ScopedCrossingPoints::~ScopedCrossingPoints() { crossing_points_asked = previous_; }

// Gathers the points and line changes of the build commands at position `from` and above, usually
// the stack size noted before the builds. They are copied in stack order and the commands keep
// theirs. A `from` at or beyond the end gives an empty result.
BuildAdditions take_build_additions(SurfaceHost& host, std::size_t from)
{
    BuildAdditions out;
    const auto& stack = host.project().undo_stack;
    for (std::size_t i = from; i < stack.size(); ++i)
        if (const auto* build = dynamic_cast<const BuildTINCommand*>(stack[i].get())) {
            out.points.insert(out.points.end(), build->added_points.begin(), build->added_points.end());
            out.line_changes.insert(out.line_changes.end(), build->line_changes.begin(), build->line_changes.end());
        }
    return out;
}

// Backward is the mirror image of forward: points come first and go last, so the line records
// change only while the added points are in the host.
void apply_build_additions(SurfaceHost& host, const BuildAdditions& additions, bool forward)
{
    if (forward) {
        append_missing_points(host, additions.points);
        apply_line_record_changes(host, additions.line_changes, true);
    } else {
        apply_line_record_changes(host, additions.line_changes, false);
        remove_listed_points(host, additions.points);
    }
}

// Checks the data, asks for the scope, puts crossing points and line splits into the host,
// triangulates, and applies the result as a partial merge or a whole surface. Returns true only
// when the command was applied. On every other way out, exceptions included, the two rollback
// guards take the temporary points and splits back out of the host.
bool build_tin_surface(SurfaceHost& host, bool interactive,
                       const std::function<std::optional<TinBuildScope>()>& resolve_scope, bool new_crossing_points)
{
    // Either the argument or a ScopedCrossingPoints object alive on this thread turns the
    // splitting on.
    new_crossing_points = new_crossing_points || crossing_points_asked;
    const QString no_data = host.tr(QStringLiteral("Нет данных"), QStringLiteral("No data"), QStringLiteral("沒有數據"));
    const QString not_built =
        host.tr(QStringLiteral("TIN не построен"), QStringLiteral("TIN not built"), QStringLiteral("TIN 未構建"));
    host.show_status(host.tr(QStringLiteral("Построение TIN-поверхности..."), QStringLiteral("Building TIN surface..."),
                             QStringLiteral("正在構建 TIN 表面...")));
    // A refused or failed build replaces the progress text: with its refusal, or nothing.
    const auto refuse = [&](const QString& title, const QString& text) {
        host.show_status(text.section(QLatin1Char('\n'), 0, 0), 5000);
        host.show_warning(title, text);
    };
    const auto fail = [&](const QString& title, const QString& text) {
        host.show_status(QString());
        host.show_critical(title, text);
    };
    try {
        // An early test that spares the user the dialog when no build is possible. The list is
        // read again after the dialog, so it serves nothing else.
        const std::vector<PointPtr> relief = relief_points_of(host.points().vec());
        if (relief.size() < 3) {
            refuse(no_data, host.tr(QStringLiteral("Недостаточно точек для построения TIN (минимум 3)"),
                                               QStringLiteral("Not enough points to build TIN (min 3)"),
                                               QStringLiteral("點數不足以構建 TIN（最少 3 個）")));
            return false;
        }
        ModelList<SurfaceBoundary>* bl = host.completed_contours();
        if (!bl || bl->empty()) {
            refuse(host.tr(QStringLiteral("Нет контура"), QStringLiteral("No boundary"),
                                      QStringLiteral("沒有邊界")),
                              host.tr(QStringLiteral("Сначала создайте контур поверхности"),
                                      QStringLiteral("Create a boundary first"), QStringLiteral("請先創建邊界")));
            return false;
        }
        // Without a resolver there is no scope, which is handled below like a resolver that
        // returns none.
        std::optional<TinBuildScope> scope = resolve_scope ? resolve_scope() : std::nullopt;
        // The dialog ran an event loop: the boundaries may have changed meanwhile.
        const int n = static_cast<int>(bl->size());
        if (scope) {
            // If normalizing changes the number of indices, the whole scope is dropped rather than
            // built in part, since the user chose something that no longer exists. An empty list
            // is dropped too, so a scope for the entire project also has to carry its indices.
            const std::vector<int> valid = normalized_indices(scope->indices, n);
            if (valid.size() != scope->indices.size() || valid.empty())
                scope.reset();
            else
                scope->indices = valid;
        }
        if (!scope) {
            // In an interactive call no scope is taken as a cancelled dialog and gets a quiet
            // note; otherwise it is a failure to find the boundaries and gets a warning.
            if (interactive)
                host.show_status(host.tr(QStringLiteral("Построение TIN отменено."), QStringLiteral("TIN build cancelled."),
                                         QStringLiteral("TIN 構建已取消。")),
                                 5000);
            else
                refuse(
                    not_built,
                    host.tr(QStringLiteral("Не удалось определить контур(ы) для локального перестроения TIN.\n"
                                           "Используйте «Построить/Перестроить TIN» и выберите «Весь проект» или "
                                           "нужные контуры."),
                            QStringLiteral("Could not determine contour(s) for local TIN rebuild.\nUse "
                                           "«Build/Rebuild TIN» and choose «Entire project» or select contours."),
                            QStringLiteral("無法確定局部 TIN 重建的輪廓。\n請使用「構建/重建 TIN」並選擇「整個專案」"
                                           "或指定輪廓。")));
            return false;
        }
        std::vector<int> build_indices;
        if (scope->is_partial)
            build_indices = scope->indices;
        else
            for (int i = 0; i < n; ++i)
                build_indices.push_back(i);
        // Where outlines cross between points, the crossings become relief points; they
        // stay only with the TIN that uses them.
        const std::vector<PointPtr> crossing_points =
            new_crossing_points ? add_outline_crossing_points(host, build_indices) : std::vector<PointPtr>{};
        // Armed right after the points went in, so no return between here and the commit can leave
        // them behind.
        RollbackGuard crossings_back([&] { remove_listed_points(host, crossing_points); });
        // Structural lines that cross, or pass a measured point, are split there first:
        // their pieces are the constraints.
        const StructuralLineSplits line_splits =
            new_crossing_points ? split_structural_lines_in_boundaries(host, build_indices) : StructuralLineSplits{};
        // Declared after the guard for the points and therefore run before it: the lines get their
        // old form back first, then the points go, in the same order as the backward branch of
        // apply_build_additions.
        RollbackGuard splits_back([&] { revert_structural_line_splits(host, line_splits); });
        std::vector<PointPtr> added_points = crossing_points;
        // The command carries the points from both sources, crossings and line splits, so that
        // they share the fate of the TIN that uses them.
        added_points.insert(added_points.end(), line_splits.made.begin(), line_splits.made.end());
        // Relief points and boundaries as they are now (after the dialog).
        const std::vector<PointPtr> rel = relief_points_of(host.points().vec());
        if (rel.size() < 3) {
            refuse(no_data, host.tr(QStringLiteral("Недостаточно точек для построения TIN (минимум 3)"),
                                               QStringLiteral("Not enough points to build TIN (min 3)"),
                                               QStringLiteral("點數不足以構建 TIN（最少 3 個）")));
            return false;
        }
        const QString list_text = indices_1based(scope->indices);
        if (scope->is_partial)
            host.show_status(host.tr(QStringLiteral("Локальное построение TIN в контурах: %1…").arg(list_text),
                                     QStringLiteral("Local TIN build in contours: %1…").arg(list_text),
                                     QStringLiteral("局部 TIN 構建，輪廓：%1…").arg(list_text)));

        const std::vector<PlanXY> coords = plan_coords_of(rel);
        // Fewer than three distinct positions, or all on one line: no triangulation.
        bool planar = false;
        {
            // Finds the first point b at another place than point 0, then any point off the line
            // through both. For (0,0), (0,0), (1,1), (2,2) b is the third point and no other lies
            // off the line, so there is nothing to triangulate. If all points coincide, b stays at
            // the list's size and the second loop does not start.
            std::size_t a = 0, b = coords.size();
            for (std::size_t i = 1; i < coords.size() && b == coords.size(); ++i)
                if (coords[i].x != coords[a].x || coords[i].y != coords[a].y)
                    b = i;
            for (std::size_t i = 0; b < coords.size() && i < coords.size() && !planar; ++i)
                planar = orient2d(coords[a].x, coords[a].y, coords[b].x, coords[b].y, coords[i].x, coords[i].y) != 0.0;
        }
        // Filled on the first request only. Whether it was filled tells the partial branch below
        // that the scope was built from this triangulation.
        std::optional<DelaunayResult> dt;
        auto delaunay = [&]() -> const std::vector<IndexTriangle>& {
            if (!dt)
                dt = delaunay_triangulate(coords);
            return dt->triangles;
        };
        if (!planar) {
            debug_log(QStringLiteral("edgeflip_debug.log"),
                      QStringLiteral("[BUILD_TIN] Delaunay triangulation impossible: %1 points, fewer than three "
                                     "distinct positions or all on one line\n")
                          .arg(coords.size()));
            fail(host.tr(QStringLiteral("Ошибка"), QStringLiteral("Error"), QStringLiteral("錯誤")),
                               host.tr(QStringLiteral("Не удалось построить TIN: qhull отказался от входных данных."),
                                       QStringLiteral("Failed to build TIN: qhull rejected the input."),
                                       QStringLiteral("無法構建 TIN：qhull 拒絕輸入。")));
            return false;
        }
        // Computed once and used for both the scope's triangles and the filling ones, so the two
        // lists are filtered alike.
        const double limit = long_triangle_side_limit(rel);
        const EdgeSet outline = boundary_edges(bl->vec(), build_indices, rel, coords);
        bool none_inside = false;
        std::optional<std::vector<TinTriangle>> built =
            scope_triangles(host, rel, coords, build_indices, DelaunaySource(delaunay), limit, outline, &none_inside);
        // No list at all is a different case from an empty one: it means that the union of the
        // boundaries could not be formed.
        if (!built) {
            refuse(not_built,
                              host.tr(QStringLiteral("Для построения по нескольким контурам, в том числе "
                                                     "перекрывающимся, нужна библиотека геометрии (GEOS)."),
                                      QStringLiteral("Building over several boundaries, overlapping ones included, "
                                                     "needs the geometry library (GEOS)."),
                                      QStringLiteral("在多個邊界（包括重疊邊界）上構建需要幾何庫 (GEOS)。")));
            return false;
        }
        if (none_inside) {
            refuse(no_data, QStringLiteral("Не найдено треугольников внутри контуров"));
            return false;
        }
        std::vector<TinTriangle>& tris = *built;
        if (scope->is_partial) {
            // The whole new triangulation, for closing the seam where it differs from the
            // old TIN (only a filtered Delaunay triangulation can be merged that way).
            std::optional<std::vector<TinTriangle>> fill;
            // Stays empty when no Delaunay triangulation was asked for, and partial_merge then
            // leaves the seam closing out. The function refers to local variables, so it is used
            // only within this block.
            FillSource fill_source;
            if (dt)
                fill_source = [&]() -> const std::vector<TinTriangle>& {
                    if (!fill)
                        fill = side_limited_triangles(dt->triangles, rel, limit, outline);
                    return *fill;
                };
            const bool merged =
                finalize_partial_tin_build(host, scope->indices, tris, false, interactive, fill_source, added_points,
                                           line_splits.changed);
            // Released whether or not the merge was accepted, since the command holds its own list
            // by now.
            triangle_runs::release(tris);
            if (fill)
                triangle_runs::release(*fill);
            if (!merged)
                return false;
            // Only now do the added points and split lines stay. The command was applied and
            // carries the records needed to take them back.
            crossings_back.commit();
            splits_back.commit();
            host.set_project_dirty(true);
            host.show_status(host.tr(QStringLiteral("TIN обновлён локально (контуры %1). Треугольников: %2.")
                                         .arg(list_text)
                                         .arg(host.tin_triangles().size()),
                                     QStringLiteral("TIN updated locally (contours %1). Triangles: %2.")
                                         .arg(list_text)
                                         .arg(host.tin_triangles().size()),
                                     QStringLiteral("局部更新 TIN（輪廓 %1）。三角形：%2。")
                                         .arg(list_text)
                                         .arg(host.tin_triangles().size())),
                             10000);
            return true;
        }
        // There were triangles before the length filter, otherwise none_inside would have ended
        // the build above; so the message speaks of filtering.
        if (tris.empty()) {
            refuse(not_built,
                              host.tr(QStringLiteral("После фильтрации не осталось допустимых треугольников.\n"
                                                     "Проверьте точки и контуры поверхности."),
                                      QStringLiteral("No valid triangles remained after filtering.\n"
                                                     "Check points and surface boundaries."),
                                      QStringLiteral("過濾後沒有有效的三角形。\n請檢查點和表面邊界。")));
            return false;
        }
        auto cmd = std::make_unique<BuildTINCommand>(&host, std::move(tris), false, std::nullopt, false, interactive);
        cmd->added_points = added_points;
        cmd->line_changes = line_splits.changed;
        // Kept to read the outcome after ownership went to the host. If the command was not
        // applied, the return below lets both guards undo their part.
        BuildTINCommand* raw = cmd.get();
        host.execute_command(std::move(cmd));
        if (!raw->applied)
            return false;
        crossings_back.commit();
        splits_back.commit();
        host.set_project_dirty(true);
        // Counts the boundaries with at least three vertices, as fewer enclose no ground. The
        // number shown is that of such boundaries, not of connected parts of the TIN.
        int k = 0;
        for (const SurfaceBoundary& b : bl->vec())
            if (b.size() >= 3)
                ++k;
        host.show_status(host.tr(QStringLiteral("TIN-поверхность построена. Треугольников: %1. Построено %2 независимых областей."),
                                 QStringLiteral("TIN surface built. Triangles: %1. Separate areas built: %2."),
                                 QStringLiteral("TIN 表面已構建。三角形：%1。已構建 %2 個獨立區域。"))
                             .arg(host.tin_triangles().size())
                             .arg(k));
        return true;
    } catch (const std::exception& e) {
        // By the time this runs, leaving the try block has already triggered the guards, so the
        // message appears with the temporary points and splits taken back. Exceptions not derived
        // from std::exception pass on to the caller.
        fail(host.tr(QStringLiteral("Ошибка"), QStringLiteral("Error"), QStringLiteral("錯誤")),
                           QStringLiteral("Не удалось построить TIN: ") + QString::fromUtf8(e.what()));
        return false;
    }
}
