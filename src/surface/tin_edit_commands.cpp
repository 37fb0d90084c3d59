/*
 * Carries out undoable edits of a TIN and its contours: flipping an edge, removing triangles, and
 * replacing smoothed polylines. The flip and the deletion record the old triangles and contours as
 * they run, while the smoothing commands are given both versions when built. Contours follow the
 * TIN in two ways: a flip redraws only the lines over the changed pair, and a deletion regenerates
 * all levels. Contours, triangles, locked edges and keyed scene state all live in the host, so
 * undo writes each of them back, with the keyed state after the polylines. The triangle and level
 * positions a command holds must still be right when it runs.
 */
#include "surface/tin_edit_commands.h"

#include "geometry/geos_raii.h"
#include "model/numbers.h"
#include "surface/contour_generation.h"
#include "surface/contour_smoothing.h"
#include "surface/partial_contours.h"
#include "surface/partial_tin_build.h"
#include "surface/surface_host.h"
#include "surface/tin_build_scope.h"
#include "surface/tin_surface.h"
#include "surface/tin_validation.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

const char* const FLIP_CROSSING_RU = "Изменение ребра отклонено: пересечение рёбер TIN.";
const char* const FLIP_CONTOURS_RU = "Изменение ребра отклонено: не удалось безопасно обновить горизонтали.";

// Polyline ends in a hash grid of cell `tol`; entries go stale when their polyline is
// joined or changes its ends, so lookups re-check against the current ends.
class EndIndex {
public:
    // The cell computation divides by tol, so it must be greater than 0; _join_touching_polylines
    // returns early otherwise.
    explicit EndIndex(double tol) : tol_(tol) {}
    void add(int idx, const QPointF& p) { cells_[key(p)].push_back(idx); }
    // Polylines with an entry near p (may repeat, may be stale).
    template <class F>
    void near(const QPointF& p, F&& f) const
    {
        // Two points within tol of each other differ by at most one cell on each axis, so the 3 x
        // 3 block misses no partner. With tol 0.02, x = 0.019 and x = 0.021 fall in cells 0 and 1
        // though they are only 0.002 apart.
        const auto [cx, cy] = cell(p);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy) {
                const auto it = cells_.find(pack(cx + dx, cy + dy));
                if (it != cells_.end())
                    for (int idx : it->second)
                        f(idx);
            }
    }

private:
    std::pair<long long, long long> cell(const QPointF& p) const
    {
        return {static_cast<long long>(std::floor(p.x() / tol_)), static_cast<long long>(std::floor(p.y() / tol_))};
    }
    static unsigned long long pack(long long x, long long y)
    {
        // The low 32 bits of x fill the upper half and those of y the lower. The mask stops the
        // sign bits of a negative y from flipping the x half: cell (1, -1) packs to
        // 0x00000001FFFFFFFF. Cells that differ only above 32 bits share a key, which merely adds
        // candidates for the distance test to reject.
        return (static_cast<unsigned long long>(x) << 32) ^ static_cast<unsigned long long>(y & 0xffffffffLL);
    }
    unsigned long long key(const QPointF& p) const
    {
        const auto [x, y] = cell(p);
        return pack(x, y);
    }
    double tol_;
    std::unordered_map<unsigned long long, std::vector<int>> cells_;
};

// Compares squared distances to avoid a root, so callers pass the tolerance already squared; a
// distance equal to the tolerance counts as touching.
bool touch(const QPointF& a, const QPointF& b, double tol2)
{
    const double dx = a.x() - b.x(), dy = a.y() - b.y();
    return dx * dx + dy * dy <= tol2;
}

// i absorbs j by the first of the four end tests that holds; false when none holds.
bool join_pair(Polyline2D& i, const Polyline2D& j, double tol2)
{
    // The order of the tests matters when several ends touch, because only the first match is
    // used. Each branch drops one of the two meeting points, so polylines of 3 and 4 points give
    // 6. The joined line is built apart because i is still being read.
    Polyline2D out;
    if (touch(i.back(), j.front(), tol2)) {
        out = i;
        out.insert(out.end(), j.begin() + 1, j.end());
    } else if (touch(i.back(), j.back(), tol2)) {
        out = i;
        // j runs backwards here, and rbegin() + 1 skips its last point, the one that meets the end
        // of i.
        out.insert(out.end(), j.rbegin() + 1, j.rend());
    } else if (touch(i.front(), j.back(), tol2)) {
        out = j;
        out.insert(out.end(), i.begin() + 1, i.end());
    } else if (touch(i.front(), j.front(), tol2)) {
        // Both fronts meet, so j is reversed to end at the junction and i follows without its
        // first point.
        out.assign(j.rbegin(), j.rend());
        out.insert(out.end(), i.begin() + 1, i.end());
    } else {
        return false;
    }
    i = std::move(out);
    return true;
}

// ok tells a failure from a legitimately empty result: an unreadable or non-finite interval or
// step leaves it false, while an empty TIN gives no contours with ok true.
std::vector<ElevationContour> regenerated(SurfaceHost& host, const std::vector<TinTriangle>& tin, bool* ok)
{
    *ok = false;
    const std::optional<double> interval = parse_real(host.contour_height());
    const std::optional<double> step = parse_real(host.thick_contour_step());
    if (!interval || !step || !std::isfinite(*interval) || !std::isfinite(*step))
        return {};
    std::vector<ElevationContour> contours;
    if (!tin.empty())
        contours = generate_elevation_contours(tin, *interval);
    for (ElevationContour& c : contours) {
        // A level is thick when it is a multiple of the step, within 1e-6. The remainder may land
        // just below the step instead of near 0: with step 5, elevation 9.9999999 leaves
        // 4.9999999, which the second test accepts, while 12 leaves 2 and stays thin. A step of 0
        // or less makes no level thick.
        const double m = *step > 0 ? std::fmod(c.elevation, *step) : 1.0;
        c.thick = *step > 0 && (std::abs(m) <= 1e-6 || std::abs(std::abs(m) - *step) <= 1e-6);
    }
    *ok = true;
    return contours;
}

void after_contour_write(SurfaceHost& host)
{
    _invalidate_contour_display_caches(host);
    refresh_surface_canvas(host);
}

// The canvas after a TIN change: its edge caches dropped, the view refreshed.
void refresh_tin_canvas(SurfaceHost& host)
{
    // A host without a canvas is allowed; there is then nothing to refresh.
    if (SurfaceCanvas* c = host.canvas()) {
        c->invalidate_tin_edge_caches();
        c->refresh_view();
    }
}

void after_tin_write(SurfaceHost& host)
{
    _invalidate_contour_display_caches(host);
    refresh_tin_canvas(host);
}

} // namespace

// Locks are keyed by point names, not by point objects, and a null point counts as an empty name.
LockedEdge edge_lock_of(const PointPtr& a, const PointPtr& b)
{
    return _canon_edge_pair(a ? a->name : QString(), b ? b->name : QString());
}

// ---- edge flip -----------------------------------------------------------------------------

EdgeFlipCommand::EdgeFlipCommand(SurfaceHost* mw, int a, int b, TinTriangle t1, TinTriangle t2,
                                 std::optional<EdgeEnds> oe, std::optional<EdgeEnds> ne)
    : Command(QStringLiteral("Изменить ребро")), main_window(mw), i1(a), i2(b), new_t1(std::move(t1)),
      new_t2(std::move(t2)), old_edge(std::move(oe)), new_edge(std::move(ne))
{
}

// Erasing comes before inserting, so an edge given as both ends up locked. Either side may be
// absent. Exceptions are swallowed so that a lock failure cannot interrupt a flip whose triangles
// and contours are already written.
void EdgeFlipCommand::swap_locks(const std::optional<EdgeEnds>& unlock, const std::optional<EdgeEnds>& lock)
{
    try {
        LockedEdgeSet& locks = main_window->locked_edges();
        if (unlock)
            locks.erase(edge_lock_of(unlock->first, unlock->second));
        if (lock)
            locks.insert(edge_lock_of(lock->first, lock->second));
    } catch (...) {
    }
}

void EdgeFlipCommand::execute()
{
    // Set to the failed state first, so every early return below leaves undo() with nothing to do.
    applied = false;
    applied_nothing = true;
    SurfaceHost& host = *main_window;
    const std::vector<TinTriangle>& tin = host.tin_triangles().vec();
    const int n = static_cast<int>(tin.size());
    if (i1 < 0 || i2 < 0 || i1 >= n || i2 >= n || i1 == i2)
        return;
    // The replaced triangles are read again on each run, but the contour snapshot below is taken
    // only on the first, so a redo starts from the same contours.
    old_t1 = tin[static_cast<std::size_t>(i1)];
    old_t2 = tin[static_cast<std::size_t>(i2)];
    if (!old_elev)
        old_elev = host.elevation_contours().vec();
    // The flip is made in a copy and offered to assign_validated_tin; a refusal ends the command
    // before contours or locks are touched.
    std::vector<TinTriangle> next = copy_triangles(tin);
    next[static_cast<std::size_t>(i1)] = new_t1;
    next[static_cast<std::size_t>(i2)] = new_t2;
    if (!assign_validated_tin(host, next, QStringLiteral("EdgeFlipCommand.execute"), false)) {
        host.show_status(host.tr(QString::fromUtf8(FLIP_CROSSING_RU), QStringLiteral("Edge flip rejected: TIN edge crossing."),
                                 QStringLiteral("邊翻轉被拒絕：TIN 邊相交。")),
                         5000);
        return;
    }
    host.set_project_dirty(true);
    bool redrawn = false;
    try {
        redrawn = redraw_edge_flip_contours(host, {*old_t1, *old_t2}, {new_t1, new_t2}, *old_elev);
    } catch (...) {
    }
    // Triangles and contours have to change together. If the redraw fails, the old pair returns to
    // its positions and the contour snapshot is written back, and applied stays false.
    if (!redrawn) {
        std::vector<TinTriangle> back = copy_triangles(host.tin_triangles().vec());
        back[static_cast<std::size_t>(i1)] = *old_t1;
        back[static_cast<std::size_t>(i2)] = *old_t2;
        assign_validated_tin(host, back, QStringLiteral("EdgeFlipCommand.contour_redraw_reject"), false);
        host.elevation_contours().assign(*old_elev);
        after_contour_write(host);
        host.show_status(QString::fromUtf8(FLIP_CONTOURS_RU), 5000);
        return;
    }
    drop_contour_keys(host, keyed_);
    refresh_tin_canvas(host);
    try {
        // The whole lock set is copied before the swap. Merely reversing the swap would unlock
        // new_edge even if it had been locked before the flip, so undo() does that only when this
        // copy could not be made.
        locks_before_ = main_window->locked_edges();
    } catch (...) {
        locks_before_.reset();
    }
    swap_locks(old_edge, new_edge);
    applied = true;
    applied_nothing = false;
}

void EdgeFlipCommand::undo()
{
    if (!applied)
        return;
    SurfaceHost& host = *main_window;
    try {
        // Only the two flipped positions are overwritten in the current list; the other triangles
        // stay as they are now.
        std::vector<TinTriangle> back = copy_triangles(host.tin_triangles().vec());
        const int n = static_cast<int>(back.size());
        if (old_t1 && i1 < n)
            back[static_cast<std::size_t>(i1)] = *old_t1;
        if (old_t2 && i2 < n)
            back[static_cast<std::size_t>(i2)] = *old_t2;
        assign_validated_tin(host, back, QStringLiteral("EdgeFlipCommand.undo"), false);
        host.set_project_dirty(true);
        if (old_elev)
            host.elevation_contours().assign(*old_elev);
        // Comes after the old contours are back, so the restored keys meet the polylines they were
        // made for.
        keyed_.restore(host.scene_keyed_state());
        after_tin_write(host);
    } catch (...) {
    }
    if (locks_before_) {
        try {
            main_window->locked_edges() = *locks_before_;
        } catch (...) {
        }
    } else {
        swap_locks(new_edge, old_edge);
    }
    applied = false;
}

// The host's TIN must already hold the new pair, since merged is read from it. False means empty
// input or an exception, and EdgeFlipCommand::execute() then rolls the flip back.
bool redraw_edge_flip_contours(SurfaceHost& host, const std::vector<TinTriangle>& old_triangles,
                               const std::vector<TinTriangle>& new_triangles,
                               const std::vector<ElevationContour>& snapshot)
{
    if (old_triangles.empty() || new_triangles.empty())
        return false;
    try {
        // The replacement of partial builds: the lines over the old pair are cut at their
        // own vertices and the new pair traced with its neighbours, so the pieces meet on
        // the pair's outline and join there again.
        PartialMerge merge;
        merge.merged = host.tin_triangles().vec();
        merge.removed = old_triangles;
        merge.added = new_triangles;
        // Works from the snapshot rather than the host's current contours; the host receives the
        // result only after all joining has succeeded.
        std::vector<ElevationContour> result = replace_contours_over_triangles(host, snapshot, merge);
        for (ElevationContour& c : result)
            if (c.polylines.size() > 1)
                c.polylines = _join_touching_polylines(c.polylines, 1e-6);
        host.elevation_contours().assign(std::move(result));
        _invalidate_contour_display_caches(host);
        return true;
    } catch (...) {
        return false;
    }
}

// Greedy joining: each polyline in turn absorbs the lowest-numbered later one that touches either
// of its ends, until none does. Polylines under two points are dropped, and a joined line keeps
// the place of its first member. With tol 0.01, A (0,0)-(1,0), B (5,5)-(6,5) and C (2,0)-(1,0)
// give A as (0,0)-(1,0)-(2,0), with C reversed, followed by B.
std::vector<Polyline2D> _join_touching_polylines(const std::vector<Polyline2D>& polylines, double tol)
{
    std::vector<Polyline2D> work;
    for (const Polyline2D& p : polylines)
        if (p.size() >= 2)
            work.push_back(p);
    // Written as !(tol > 0) so that NaN is turned away along with zero and negative values.
    if (work.size() < 2 || !(tol > 0))
        return work;
    const double tol2 = tol * tol;
    EndIndex index(tol);
    for (int k = 0; k < static_cast<int>(work.size()); ++k) {
        index.add(k, work[static_cast<std::size_t>(k)].front());
        index.add(k, work[static_cast<std::size_t>(k)].back());
    }
    std::vector<char> alive(work.size(), 1);
    // A join leaves the earlier polylines without partners (they were tested against both
    // joined ones), so the rescan from the first resumes at the joined one.
    for (int i = 0; i < static_cast<int>(work.size()); ++i) {
        if (!alive[static_cast<std::size_t>(i)])
            continue;
        // The reference stays valid through the joins because work is never resized in this loop;
        // absorbed polylines are only marked dead.
        Polyline2D& pi = work[static_cast<std::size_t>(i)];
        for (;;) {
            int best = -1;
            auto consider = [&](int j) {
                // Earlier polylines, the polyline itself and dead ones are passed over. Keeping
                // the smallest j makes the choice independent of the order in which the grid cells
                // are visited.
                if (j <= i || !alive[static_cast<std::size_t>(j)] || (best >= 0 && j >= best))
                    return;
                const Polyline2D& pj = work[static_cast<std::size_t>(j)];
                // Being in a neighbouring cell is not yet touching, as such points can lie almost
                // two tolerances apart on an axis, so the real distances decide.
                if (touch(pi.back(), pj.front(), tol2) || touch(pi.back(), pj.back(), tol2)
                    || touch(pi.front(), pj.back(), tol2) || touch(pi.front(), pj.front(), tol2))
                    best = j;
            };
            index.near(pi.front(), consider);
            index.near(pi.back(), consider);
            if (best < 0)
                break;
            // The result needs no check: best passed one of the same four end tests with the same
            // tolerance.
            join_pair(pi, work[static_cast<std::size_t>(best)], tol2);
            alive[static_cast<std::size_t>(best)] = 0;
            index.add(i, pi.front());
            index.add(i, pi.back());
        }
    }
    std::vector<Polyline2D> out;
    for (std::size_t k = 0; k < work.size(); ++k)
        if (alive[k])
            out.push_back(std::move(work[k]));
    return out;
}

// The extent is that of the TIN's vertices: a stray survey point far off the site (a point
// at (0, 0)) would otherwise stretch the tolerance to hundreds of metres and join contour
// ends that lie far apart across the terrain. Without a TIN, the survey points'.
double _join_tol(SurfaceHost& host)
{
    try {
        bool any = false;
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        auto see = [&](const PointPtr& p) {
            if (!p)
                return;
            if (!any) {
                x0 = x1 = p->east;
                y0 = y1 = p->north;
                any = true;
            }
            x0 = std::min(x0, p->east);
            x1 = std::max(x1, p->east);
            y0 = std::min(y0, p->north);
            y1 = std::max(y1, p->north);
        };
        for (const TinTriangle& t : host.tin_triangles().vec())
            for (const PointPtr& p : t.p)
                see(p);
        // The survey points are used only if the TIN gave no vertex at all.
        if (!any)
            for (const PointPtr& p : host.points().vec())
                see(p);
        if (!any)
            return 0.02;
        // The extent is the longer side of the box, at least 1. A site of 500 by 300 gives 0.06;
        // below an extent of 125 the floor of 0.015 takes over.
        const double extent = std::max({x1 - x0, y1 - y0, 1.0});
        return std::max(0.015, 0.00012 * extent);
    } catch (...) {
        return 0.02;
    }
}

// ---- Delete TIN ----------------------------------------------------------------------------

std::vector<TinTriangle> triangles_outside_boundary(const std::vector<TinTriangle>& tin,
                                                    const std::vector<PointPtr>& ring)
{
    std::vector<TinTriangle> kept;
    kept.reserve(tin.size());
    for (const TinTriangle& t : tin) {
        // A triangle with a missing vertex has no centroid to test and is kept.
        if (t[0] && t[1] && t[2]) {
            // The centroid decides for the whole triangle, so one that straddles the boundary is
            // kept or removed entire, never cut. Norths of 0, 0 and 9 give 3.
            const double n = (t[0]->north + t[1]->north + t[2]->north) / 3.0;
            const double e = (t[0]->east + t[1]->east + t[2]->east) / 3.0;
            if (point_in_polygon(n, e, ring))
                continue;
        }
        kept.push_back(t);
    }
    return kept;
}

// On false the host's contours are left as they were, because they are assigned only after a
// successful generation.
bool regenerate_contours_for_tin(SurfaceHost& host)
{
    bool ok = false;
    try {
        std::vector<ElevationContour> c = regenerated(host, host.tin_triangles().vec(), &ok);
        if (ok)
            host.elevation_contours().assign(std::move(c));
    } catch (...) {
        ok = false;
    }
    return ok;
}

DeleteTINInContourCommand::DeleteTINInContourCommand(SurfaceHost* mw, std::vector<TinTriangle> keep)
    : Command(QStringLiteral("Удалить TIN в контуре")), main_window(mw), new_tris(std::move(keep))
{
}

void DeleteTINInContourCommand::execute()
{
    SurfaceHost& host = *main_window;
    old_tris = copy_triangles(host.tin_triangles().vec());
    // Kept for undo: contour edits made before the deletion come back with the TIN.
    if (!old_elev)
        old_elev = host.elevation_contours().vec();
    // new_tris replaces the entire TIN, so triangle changes made after that list was computed
    // would be lost. The host gets a copy, which leaves the list available for redo.
    host.tin_triangles().assign(copy_triangles(new_tris));
    // Keys are dropped only when the contours were really rebuilt; after a failure the old
    // contours remain, and so do their keys.
    if (regenerate_contours_for_tin(host))
        drop_contour_keys(host, keyed_);
    host.set_project_dirty(true);
    after_tin_write(host);
}

void DeleteTINInContourCommand::undo()
{
    // Without a previous execute() there is no stored TIN to return to.
    if (!old_tris)
        return;
    SurfaceHost& host = *main_window;
    host.tin_triangles().assign(copy_triangles(*old_tris));
    if (old_elev)
        host.elevation_contours().assign(*old_elev);
    else
        regenerate_contours_for_tin(host);
    keyed_.restore(host.scene_keyed_state());
    host.set_project_dirty(true);
    after_tin_write(host);
}

// ---- contour smoothing -----------------------------------------------------------------------

_SmoothContourSegmentCommand::_SmoothContourSegmentCommand(SurfaceHost* mw, int c, int p, Polyline2D o, Polyline2D nw)
    : Command(QStringLiteral("Сгладить участок горизонтали")), main_window(mw), ci(c), pi(p), old_poly(std::move(o)),
      new_poly(std::move(nw))
{
}

// Serves both directions of the edit. A level or polyline position that no longer exists is
// ignored silently. The polyline is replaced in place, so its neighbours keep their positions and
// no scene keys need moving, unlike in the merge command.
void _SmoothContourSegmentCommand::write(const Polyline2D& poly)
{
    auto& levels = main_window->elevation_contours();
    if (ci < 0 || ci >= static_cast<int>(levels.size()))
        return;
    auto& polys = levels[static_cast<std::size_t>(ci)].polylines;
    if (pi < 0 || pi >= static_cast<int>(polys.size()))
        return;
    polys[static_cast<std::size_t>(pi)] = poly;
    bump_contour_smoothing_edit_serial();
    after_contour_write(*main_window);
}

_SmoothContourMergeCommand::_SmoothContourMergeCommand(SurfaceHost* mw, int c, std::vector<Polyline2D> o,
                                                       std::vector<Polyline2D> nw, std::vector<qint64> moved)
    : Command(QStringLiteral("Сгладить участок горизонтали (объединение)")), main_window(mw), ci(c),
      old_polylines(std::move(o)), new_polylines(std::move(nw)), moved_to(std::move(moved))
{
}

// Merging changes the number and order of the level's polylines, so scene keys that hold polyline
// positions must be moved along with them.
void _SmoothContourMergeCommand::execute()
{
    write(new_polylines);
    // write() has returned without a change for such a level, so its keys must not be remapped
    // either.
    if (ci < 0 || ci >= static_cast<int>(main_window->elevation_contours().size()))
        return;
    const SceneKeyedRefs refs = main_window->scene_keyed_state();
    // Captured before the map is applied, since undo() needs the keys as they stood before the
    // merge.
    keyed_.capture_once(refs);
    const std::vector<qint64> moved = moved_to;
    const std::size_t before = old_polylines.size();
    apply_scene_position_map(
        refs, QStringLiteral("contour"), 1,
        [moved, before](qint64 at) -> std::optional<qint64> {
            if (at < 0 || static_cast<std::size_t>(at) >= before)
                return std::nullopt;
            if (static_cast<std::size_t>(at) >= moved.size())
                return std::nullopt; // no map given: every key of the level lapses
            // moved_to gives the new position for each old one, with a negative value for a
            // polyline that has no successor. With {0, 0, -1, 1}, keys 0 and 1 both go to 0, key 2
            // lapses and key 3 becomes 1.
            const qint64 to = moved[static_cast<std::size_t>(at)];
            return to < 0 ? std::nullopt : std::optional<qint64>(to);
        },
        {qint64(ci)});
}

void _SmoothContourMergeCommand::undo()
{
    // The old polylines return first, then the keys that refer to their positions.
    write(old_polylines);
    keyed_.restore(main_window->scene_keyed_state());
}

void _SmoothContourMergeCommand::write(const std::vector<Polyline2D>& polys)
{
    auto& levels = main_window->elevation_contours();
    if (ci < 0 || ci >= static_cast<int>(levels.size()))
        return;
    // The level's whole list is replaced, so any other change made to its polylines since the
    // lists were prepared is overwritten.
    levels[static_cast<std::size_t>(ci)].polylines = polys;
    bump_contour_smoothing_edit_serial();
    after_contour_write(*main_window);
}
