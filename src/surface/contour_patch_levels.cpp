// The local contour patch as a replacement of the level set over the changed triangles:
// the lines are cut at their own vertices where their segments lie in the old or new
// triangles (a contour segment never leaves its triangle), the current TIN is traced
// there at every level it reaches, the pieces are joined where their ends meet, and
// levels are added or dropped as the TIN's height range asks.
#include "surface/contour_patch.h"

#include "app/debug_log.h"
#include "surface/contour_generation.h"
#include "surface/parallel_tasks.h"
#include "surface/partial_contours.h"
#include "surface/surface_host.h"
#include "surface/tin_window_index.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

namespace {

// Diagnostic lines, collected only while the trace files are on.
class PatchLog {
public:
    PatchLog() : on_(is_debug_io_enabled()) {}
    ~PatchLog()
    {
        if (on_ && !text_.isEmpty())
            debug_log(QStringLiteral("patch_contours_debug.log"), text_);
    }
    bool on() const { return on_; }
    void line(const QString& s)
    {
        if (on_)
            text_ += QStringLiteral("[PATCH] ") + s + QLatin1Char('\n');
    }

private:
    bool on_;
    QString text_;
};

// Ends within this distance are one point: the crossings of one TIN edge computed from
// either side.
constexpr double JOIN_TOL = 1e-6;

struct Bounds {
    double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
    void add(double x, double y)
    {
        minx = std::min(minx, x), maxx = std::max(maxx, x);
        miny = std::min(miny, y), maxy = std::max(maxy, y);
    }
    bool valid() const { return minx <= maxx && miny <= maxy; }
    Bounds grown(double d) const { return Bounds{minx - d, miny - d, maxx + d, maxy + d}; }
    bool meets(const Polyline2D& l) const
    {
        // Most lines of a large site lie apart: their box is one quick pass, and the
        // vertex and segment tests below can only find what meets that box.
        // (A segment with a NaN end meets every box below: such a line is not boxed.)
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        bool nan = false;
        for (const EastNorth& p : l) {
            nan = nan || std::isnan(p.x()) || std::isnan(p.y());
            x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
        }
        if (!nan && (x0 > maxx || x1 < minx || y0 > maxy || y1 < miny))
            return false;
        for (const EastNorth& p : l)
            if (p.x() >= minx && p.x() <= maxx && p.y() >= miny && p.y() <= maxy)
                return true;
        // A segment may cross the box with both ends outside.
        for (std::size_t i = 1; i < l.size(); ++i) {
            const double x0 = std::min(l[i - 1].x(), l[i].x()), x1 = std::max(l[i - 1].x(), l[i].x());
            const double y0 = std::min(l[i - 1].y(), l[i].y()), y1 = std::max(l[i - 1].y(), l[i].y());
            if (!(x0 > maxx || x1 < minx || y0 > maxy || y1 < miny))
                return true;
        }
        return false;
    }
};

// Triangles of copied corners as TIN triangles over points of their own.
struct OwnTriangles {
    std::vector<PointPtr> points;
    std::vector<TinTriangle> triangles;
    explicit OwnTriangles(const std::vector<TriData>& data)
    {
        for (const TriData& t : data) {
            TinTriangle tri;
            for (int k = 0; k < 3; ++k) {
                const auto& v = t.v[static_cast<std::size_t>(k)];
                points.push_back(make_point(QString(), v[1], v[0], v[2]));
                tri[k] = points.back();
            }
            triangles.push_back(tri);
        }
    }
};

bool near(const EastNorth& a, const EastNorth& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()) <= JOIN_TOL; }

// Joins the pieces of one level where their ends meet, into lines and closed rings.
std::vector<Polyline2D> join_pieces(std::vector<Polyline2D> pieces)
{
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](const Polyline2D& l) { return l.size() < 2; }),
                 pieces.end());
    // Ends by grid cell; a cell larger than the tolerance, so that the 3 x 3 cells
    // around an end hold every match.
    const double cell = 4 * JOIN_TOL;
    using Cell = std::pair<long long, long long>;
    std::map<Cell, std::vector<std::pair<std::size_t, bool>>> ends; // (piece, at its back)
    auto cell_of = [&](const EastNorth& p) {
        return Cell{static_cast<long long>(std::floor(p.x() / cell)), static_cast<long long>(std::floor(p.y() / cell))};
    };
    auto is_ring = [](const Polyline2D& l) { return l.size() >= 3 && near(l.front(), l.back()); };
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (!is_ring(pieces[i])) {
            ends[cell_of(pieces[i].front())].emplace_back(i, false);
            ends[cell_of(pieces[i].back())].emplace_back(i, true);
        }
    std::vector<char> used(pieces.size(), 0);
    // The unused piece with an end at p, other than `self`.
    auto partner = [&](const EastNorth& p, std::size_t self) -> std::pair<std::size_t, bool> {
        const Cell c = cell_of(p);
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy) {
                const auto it = ends.find({c.first + dx, c.second + dy});
                if (it == ends.end())
                    continue;
                for (const auto& [j, back] : it->second)
                    if (j != self && !used[j] && near(back ? pieces[j].back() : pieces[j].front(), p))
                        return {j, back};
            }
        return {pieces.size(), false};
    };
    std::vector<Polyline2D> out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (used[i])
            continue;
        used[i] = 1;
        Polyline2D line = std::move(pieces[i]);
        if (!is_ring(line)) {
            for (int side = 0; side < 2; ++side) {
                if (side == 1)
                    std::reverse(line.begin(), line.end());
                for (;;) {
                    if (is_ring(line))
                        break;
                    const auto [j, at_back] = partner(line.back(), pieces.size());
                    if (j >= pieces.size())
                        break;
                    used[j] = 1;
                    Polyline2D next = std::move(pieces[j]);
                    if (at_back)
                        std::reverse(next.begin(), next.end());
                    line.insert(line.end(), next.begin() + 1, next.end());
                }
            }
            std::reverse(line.begin(), line.end());
        }
        if (is_ring(line))
            line.back() = line.front();
        out.push_back(std::move(line));
    }
    return out;
}

class LevelSetPatch {
public:
    LevelSetPatch(SurfaceHost& host, const std::vector<TriData>& old_t, const std::vector<TriData>& new_t)
        : host_(host), contours_(host.elevation_contours()), old_own_(old_t), new_own_(new_t), new_data_(new_t)
    {
        for (const auto* list : {&old_t, &new_t})
            for (const TriData& t : *list)
                for (int k = 0; k < 3; ++k) {
                    const auto& v = t.v[static_cast<std::size_t>(k)];
                    area_.add(v[0], v[1]);
                }
        std::vector<TinTriangle> changed = old_own_.triangles;
        changed.insert(changed.end(), new_own_.triangles.begin(), new_own_.triangles.end());
        changed_ = std::make_unique<TriangleGrid>(changed);
    }

    ContourEdit run();

private:
    std::vector<double> levels_to_trace() const;
    std::vector<std::vector<Polyline2D>> trace(const std::vector<double>& levels) const;
    std::vector<std::vector<char>> lines_meeting(const Bounds& area) const;
    double longest_edge() const;

    SurfaceHost& host_;
    ModelList<ElevationContour>& contours_;
    OwnTriangles old_own_, new_own_;
    const std::vector<TriData>& new_data_;
    Bounds area_;
    std::unique_ptr<TriangleGrid> changed_;
    PatchLog log_;
};

double area_of(const std::vector<TinTriangle>& tris)
{
    double a = 0;
    for (const TinTriangle& t : tris)
        a += std::abs((t[1]->east - t[0]->east) * (t[2]->north - t[0]->north) -
                      (t[2]->east - t[0]->east) * (t[1]->north - t[0]->north)) /
             2;
    return a;
}

std::size_t polyline_count(const ModelList<ElevationContour>& contours)
{
    std::size_t n = 0;
    for (const ElevationContour& c : contours)
        n += c.polylines.size();
    return n;
}

QString num(double v) { return QString::number(v, 'f', 3); }

double LevelSetPatch::longest_edge() const
{
    double longest = 0.0;
    for (const auto* own : {&old_own_, &new_own_})
        for (const TinTriangle& t : own->triangles)
            for (int k = 0; k < 3; ++k)
                longest = std::max(longest, std::hypot(t[k]->east - t[(k + 1) % 3]->east,
                                                       t[k]->north - t[(k + 1) % 3]->north));
    return longest;
}

// The levels of the contours, then those of the header's interval over the heights of
// the new triangles that no level stands for yet.
std::vector<double> LevelSetPatch::levels_to_trace() const
{
    std::vector<double> levels;
    for (const ElevationContour& c : contours_)
        levels.push_back(c.elevation);
    double zmin = INFINITY, zmax = -INFINITY;
    for (const TriData& t : new_data_)
        for (const auto& v : t.v)
            if (std::isfinite(v[2]))
                zmin = std::min(zmin, v[2]), zmax = std::max(zmax, v[2]);
    const double step = contour_interval_from_text(host_.contour_height(), 0.5);
    if (zmin <= zmax)
        for (double z : contour_levels(zmin, zmax, step)) {
            const bool known = std::any_of(contours_.begin(), contours_.end(),
                                           [&](const ElevationContour& c) { return std::abs(c.elevation - z) <= 1e-6; });
            if (!known)
                levels.push_back(z);
        }
    return levels;
}

// The lines of every level over the changed area (old and new triangles), traced with
// their neighbours so that an edge on a level is judged as in a whole generation. The old
// lines are cut over that whole area, so the fresh pieces fill the same area: an edge on a
// level between a triangle taken out and one that stays is a line of the triangle that
// stays, also when nothing fills the hole.
std::vector<std::vector<Polyline2D>> LevelSetPatch::trace(const std::vector<double>& levels) const
{
    std::vector<std::vector<Polyline2D>> out(levels.size());
    const Bounds w = area_.grown(std::max(2.0, 2.5 * longest_edge()));
    // Right after an Open the index may still be in the making: its answer is had
    // without it.
    std::vector<TinWindowIndex::Corners> near;
    if (!TinWindowIndex::query_before_ready(host_.tin_triangles(), w.minx, w.miny, w.maxx, w.maxy, near)) {
        TinWindowIndex& index = tin_window_index();
        index.ensure(host_.tin_triangles());
        near = index.query(w.minx, w.miny, w.maxx, w.maxy);
    }
    auto alias = [](const Point* p) { return PointPtr(PointPtr(), const_cast<Point*>(p)); };
    std::vector<TinTriangle> tris;
    for (const TinWindowIndex::Corners& c : near)
        tris.push_back(TinTriangle{{alias(c[0]), alias(c[1]), alias(c[2])}});
    if (tris.empty())
        tris = new_own_.triangles;
    if (tris.empty())
        return out;
    const std::vector<std::vector<Polyline2D>> traced = trace_contour_levels(tris, levels, 1e-6);
    for (std::size_t li = 0; li < levels.size(); ++li)
        for (const Polyline2D& chain : traced[li])
            pieces_by_midpoint(chain, *changed_, true, out[li]);
    return out;
}

// Per level and line (of at least 2 points): whether it meets the area. Every vertex of a
// large site's contours is read, so the lines are shared out over a few threads, in runs
// of lines one after another through the levels.
std::vector<std::vector<char>> LevelSetPatch::lines_meeting(const Bounds& area) const
{
    std::vector<const Polyline2D*> lines;
    std::vector<std::size_t> level_start;
    std::vector<std::size_t> run_start{0};
    constexpr std::size_t kRunVertices = 1 << 12, kThreadsFrom = 1 << 17;
    std::size_t total = 0, in_run = 0;
    for (const ElevationContour& c : contours_) {
        level_start.push_back(lines.size());
        for (const Polyline2D& l : c.polylines) {
            if (in_run >= kRunVertices) {
                run_start.push_back(lines.size());
                in_run = 0;
            }
            lines.push_back(&l);
            in_run += l.size();
            total += l.size();
        }
    }
    run_start.push_back(lines.size());
    std::vector<char> meets(lines.size(), 0);
    const unsigned threads = total < kThreadsFrom ? 1u : std::min(4u, usable_cores());
    parallel_tasks(run_start.size() - 1, threads, [&](std::size_t r) {
        for (std::size_t i = run_start[r]; i < run_start[r + 1]; ++i)
            meets[i] = lines[i]->size() >= 2 && area.meets(*lines[i]);
    });
    std::vector<std::vector<char>> out;
    for (std::size_t li = 0; li < level_start.size(); ++li) {
        const std::size_t end = li + 1 < level_start.size() ? level_start[li + 1] : lines.size();
        out.emplace_back(meets.begin() + static_cast<std::ptrdiff_t>(level_start[li]),
                         meets.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}

ContourEdit LevelSetPatch::run()
{
    ContourEdit edit;
    if (contours_.empty() || !area_.valid())
        return edit;
    if (log_.on()) {
        log_.line(QStringLiteral("start: %1 old, %2 new triangles, %3 polylines")
                      .arg(old_own_.triangles.size())
                      .arg(new_own_.triangles.size())
                      .arg(polyline_count(contours_)));
        log_.line(QStringLiteral("clip zone from %1").arg(new_own_.triangles.empty() ? "change zone" : "new triangles"));
        // Where the new triangles leave part of the old area uncovered, the TIN is gone.
        const double old_area = area_of(old_own_.triangles);
        const double gap = old_area - area_of(new_own_.triangles);
        if (!new_own_.triangles.empty() && gap > 1e-6)
            log_.line(QStringLiteral("WARN uncovered area %1 m2 (%2 of the old area)")
                          .arg(num(gap), num(gap / std::max(1e-12, old_area))));
    }
    const std::vector<double> levels = levels_to_trace();
    std::vector<std::vector<Polyline2D>> fresh = trace(levels);
    const Bounds near_area = area_.grown(1e-6);
    const double index_step =
        index_step_from_text(host_.thick_contour_step(), contour_interval_from_text(host_.contour_height(), 0.5));

    // Per level that changes: the lines kept as they are (positions) and the new ones.
    struct LevelChange {
        std::size_t level;
        std::vector<int> kept;
        std::vector<Polyline2D> lines;
    };
    std::vector<LevelChange> changes;
    bool drops = false;
    const std::vector<std::vector<char>> meeting = lines_meeting(near_area);
    for (std::size_t li = 0; li < contours_.size(); ++li) {
        const std::vector<Polyline2D>& lines = contours_[li].polylines;
        LevelChange change{li, {}, {}};
        std::vector<Polyline2D> loose;
        bool touched = !fresh[li].empty();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Polyline2D& l = lines[i];
            std::vector<Polyline2D> parts;
            const bool meets = meeting[li][i] != 0;
            if (meets)
                pieces_by_midpoint(l, *changed_, false, parts);
            const bool whole = !meets || (parts.size() == 1 && parts[0].size() == l.size());
            // A whole line with an end at the change may go on in a new piece.
            const bool may_join = whole && l.size() >= 2 && !fresh[li].empty() && near_area.meets(Polyline2D{l.front()}) ;
            const bool may_join_back = whole && l.size() >= 2 && !fresh[li].empty() && near_area.meets(Polyline2D{l.back()});
            if (whole && !may_join && !may_join_back) {
                change.kept.push_back(static_cast<int>(i));
                continue;
            }
            touched = true;
            if (whole)
                loose.push_back(l);
            else
                for (Polyline2D& p : parts)
                    loose.push_back(std::move(p));
        }
        if (!touched)
            continue;
        for (Polyline2D& p : fresh[li])
            loose.push_back(std::move(p));
        change.lines = join_pieces(std::move(loose));
        drops = drops || (change.kept.empty() && change.lines.empty() && !lines.empty());
        changes.push_back(std::move(change));
    }
    bool adds = false;
    for (std::size_t li = contours_.size(); li < levels.size(); ++li)
        adds = adds || !fresh[li].empty();
    if (changes.empty() && !adds)
        return edit;
    std::vector<ElevationContour> after;
    if (adds || drops) {
        // The level list changes: the whole list before and after.
        edit.whole_before = contours_.vec();
    }
    for (LevelChange& c : changes) {
        const std::vector<Polyline2D>& before = contours_[c.level].polylines;
        ContourLevelEdit e;
        e.level = c.level;
        e.old_count = before.size();
        std::vector<char> kept(before.size(), 0);
        std::vector<Polyline2D> now;
        now.reserve(c.kept.size() + c.lines.size());
        for (int j : c.kept) {
            kept[static_cast<std::size_t>(j)] = 1;
            e.source.push_back(j);
            now.push_back(std::move(contours_[c.level].polylines[static_cast<std::size_t>(j)]));
        }
        for (std::size_t j = 0; j < before.size(); ++j)
            if (!kept[j])
                e.removed.emplace_back(static_cast<int>(j), before[j]);
        for (Polyline2D& l : c.lines) {
            e.source.push_back(-1);
            e.added.emplace_back(static_cast<int>(now.size()), l);
            now.push_back(std::move(l));
        }
        contours_[c.level].polylines = std::move(now);
        if (!e.removed.empty() || !e.added.empty())
            edit.levels.push_back(std::move(e));
    }
    for (std::size_t li = 0; li < contours_.size(); ++li) {
        ElevationContour& c = contours_[li];
        const bool emptied = edit.whole_before && c.polylines.empty() && !(*edit.whole_before)[li].polylines.empty();
        if (!emptied)
            after.push_back(std::move(c));
    }
    // A new level goes before the first level above it; the others keep their order.
    for (std::size_t li = contours_.size(); li < levels.size(); ++li)
        if (!fresh[li].empty()) {
            const auto at = std::find_if(after.begin(), after.end(),
                                         [&](const ElevationContour& c) { return c.elevation > levels[li]; });
            after.insert(at, ElevationContour{levels[li], join_pieces(std::move(fresh[li])),
                                              is_index_contour(levels[li], index_step)});
        }
    if (edit.whole_before) {
        edit.levels.clear();
        edit.whole_after = after;
    }
    // A changed list is a new list for the caches, as an assigned one is.
    contours_ = std::move(after);
    log_.line(QStringLiteral("end: %1 polylines").arg(polyline_count(contours_)));
    return edit;
}

} // namespace

ContourEdit _patch_level_set_locally(SurfaceHost& host, const std::vector<TriData>& old_tri_data,
                                     const std::vector<TriData>& new_tri_data)
{
    LevelSetPatch patch(host, old_tri_data, new_tri_data);
    ContourEdit edit = patch.run();
    if (!edit.empty())
        _invalidate_contour_display_caches(host);
    return edit;
}
