#include "common/contour_compare.h"

#include "surface/contour_generation.h"
#include "surface/surface_host.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <unordered_map>

namespace test_support {

namespace {

constexpr double kJoinTol = 1e-6;
constexpr double kLengthRel = 1e-6;
constexpr double kOnTinTol = 1e-6;

double piece_length(const Polyline2D& l)
{
    double s = 0;
    for (std::size_t i = 1; i < l.size(); ++i)
        s += std::hypot(l[i].x() - l[i - 1].x(), l[i].y() - l[i - 1].y());
    return s;
}

// Positions within kJoinTol of each other get one node, through a hash grid whose
// cells are larger than the tolerance (the 3 x 3 neighbourhood holds every match).
class NodeIndex {
public:
    int node(const EastNorth& p)
    {
        const long long cx = cell(p.x()), cy = cell(p.y());
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy) {
                auto it = cells_.find({cx + dx, cy + dy});
                if (it == cells_.end())
                    continue;
                for (int id : it->second)
                    if (std::hypot(pos_[static_cast<std::size_t>(id)].x() - p.x(),
                                   pos_[static_cast<std::size_t>(id)].y() - p.y()) <= kJoinTol)
                        return id;
            }
        const int id = static_cast<int>(pos_.size());
        pos_.push_back(p);
        cells_[{cx, cy}].push_back(id);
        return id;
    }
    std::size_t size() const { return pos_.size(); }

private:
    static long long cell(double v) { return static_cast<long long>(std::floor(v / (4 * kJoinTol))); }
    std::map<std::pair<long long, long long>, std::vector<int>> cells_;
    std::vector<EastNorth> pos_;
};

struct UnionFind {
    std::vector<int> parent;
    int find(int a)
    {
        while (parent[static_cast<std::size_t>(a)] != a)
            a = parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(a)])];
        return a;
    }
    void grow(std::size_t n)
    {
        while (parent.size() < n)
            parent.push_back(static_cast<int>(parent.size()));
    }
    void join(int a, int b) { parent[static_cast<std::size_t>(find(a))] = find(b); }
};

// Point location over the TIN by brute force per grid cell, independent of the
// program's own lookup. Coordinates are taken relative to the first vertex.
class TinProbe {
public:
    explicit TinProbe(const std::vector<TinTriangle>& tin)
    {
        for (const TinTriangle& t : tin)
            if (t[0] && t[1] && t[2])
                tris_.push_back(&t);
        if (tris_.empty())
            return;
        ox_ = (*tris_[0])[0]->east;
        oy_ = (*tris_[0])[0]->north;
        double minx = std::numeric_limits<double>::max(), miny = minx, maxx = -minx, maxy = -minx;
        for (const TinTriangle* t : tris_)
            for (int k = 0; k < 3; ++k) {
                minx = std::min(minx, (*t)[k]->east - ox_);
                maxx = std::max(maxx, (*t)[k]->east - ox_);
                miny = std::min(miny, (*t)[k]->north - oy_);
                maxy = std::max(maxy, (*t)[k]->north - oy_);
            }
        minx_ = minx;
        miny_ = miny;
        std::map<std::pair<long long, long long>, std::map<const Point*, double>> at;
        for (const TinTriangle* t : tris_)
            for (int k = 0; k < 3; ++k)
                at[key((*t)[k]->east, (*t)[k]->north)][(*t)[k].get()] = (*t)[k]->height;
        for (const auto& [pos, pts] : at) {
            if (pts.size() < 2)
                continue;
            double lo = std::numeric_limits<double>::max(), hi = -lo;
            for (const auto& [p, h] : pts)
                lo = std::min(lo, h), hi = std::max(hi, h);
            if (hi > lo)
                stacks_[pos] = {lo, hi};
        }
        n_ = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(tris_.size()) / 2)));
        cw_ = std::max(maxx - minx, 1e-9) / n_;
        ch_ = std::max(maxy - miny, 1e-9) / n_;
        cells_.assign(static_cast<std::size_t>(n_ * n_), {});
        for (std::size_t i = 0; i < tris_.size(); ++i) {
            const TinTriangle& t = *tris_[i];
            double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
            for (int k = 0; k < 3; ++k) {
                x0 = std::min(x0, t[k]->east - ox_);
                x1 = std::max(x1, t[k]->east - ox_);
                y0 = std::min(y0, t[k]->north - oy_);
                y1 = std::max(y1, t[k]->north - oy_);
            }
            const int i0 = cx(x0 - kOnTinTol), i1 = cx(x1 + kOnTinTol), j0 = cy(y0 - kOnTinTol), j1 = cy(y1 + kOnTinTol);
            for (int a = i0; a <= i1; ++a)
                for (int b = j0; b <= j1; ++b)
                    cells_[static_cast<std::size_t>(b * n_ + a)].push_back(i);
        }
    }

    // Where two or more TIN vertices share a plan position at different heights (a
    // vertical face), the lowest and highest of them; nullptr elsewhere.
    const std::pair<double, double>* stack_at(double east, double north) const
    {
        const auto it = stacks_.find(key(east, north));
        return it == stacks_.end() ? nullptr : &it->second;
    }

    // The height of the TIN at (east, north) nearest to `level`, over the triangles
    // within kOnTinTol of the position (on an edge where the TIN is cracked the two sides
    // differ), else from the plane of the nearest triangle; *distance: how far that
    // triangle lies from the position (0 inside).
    double height(double east, double north, double level, double* distance) const
    {
        *distance = std::numeric_limits<double>::infinity();
        if (tris_.empty())
            return 0.0;
        const double x = east - ox_, y = north - oy_;
        const int a = cx(x), b = cy(y);
        double z = 0.0;
        for (std::size_t i : cells_[static_cast<std::size_t>(b * n_ + a)]) {
            double d = 0;
            const double h = plane_height(*tris_[i], x, y, &d);
            const bool on = d <= kOnTinTol;
            if ((on && !(*distance <= kOnTinTol)) || (!on && d < *distance) ||
                (on && std::abs(h - level) < std::abs(z - level))) {
                *distance = std::min(d, *distance <= kOnTinTol ? *distance : d);
                z = h;
            }
        }
        return z;
    }

    // The plan distance from (east, north) to the nearest point at `level` of a triangle
    // within kOnTinTol of the position; infinity when none has the level. The crossings
    // are taken along the edges, so a sliver (a near-vertical face one rounding of the
    // coordinates wide) gives them as exactly as any triangle, where its plane does not.
    double level_distance(double east, double north, double level) const
    {
        double best = std::numeric_limits<double>::infinity();
        if (tris_.empty())
            return best;
        const double x = east - ox_, y = north - oy_;
        for (std::size_t i : cells_[static_cast<std::size_t>(cy(y) * n_ + cx(x))])
            if (plan_distance(*tris_[i], x, y) <= kOnTinTol)
                best = std::min(best, level_set_distance(*tris_[i], x, y, level));
        return best;
    }

private:
    double level_set_distance(const TinTriangle& t, double x, double y, double level) const
    {
        double px[3], py[3];
        int n = 0, on = 0;
        for (int k = 0; k < 3; ++k) {
            const Point& a = *t[k];
            const Point& b = *t[(k + 1) % 3];
            if (a.height == level) {
                px[n] = a.east - ox_, py[n] = a.north - oy_;
                ++n, ++on;
            } else if ((a.height - level) * (b.height - level) < 0) {
                const double s = (level - a.height) / (b.height - a.height);
                px[n] = a.east - ox_ + s * (b.east - a.east);
                py[n] = a.north - oy_ + s * (b.north - a.north);
                ++n;
            }
        }
        if (on == 3) // the whole triangle lies on the level
            return plan_distance(t, x, y);
        if (n == 0)
            return std::numeric_limits<double>::infinity();
        return n == 1 ? std::hypot(x - px[0], y - py[0]) : seg_distance(x, y, px[0], py[0], px[1], py[1]);
    }

    int cx(double x) const { return std::clamp(static_cast<int>(std::floor((x - minx_) / cw_)), 0, n_ - 1); }
    int cy(double y) const { return std::clamp(static_cast<int>(std::floor((y - miny_) / ch_)), 0, n_ - 1); }

    static double seg_distance(double px, double py, double ax, double ay, double bx, double by)
    {
        const double vx = bx - ax, vy = by - ay, l2 = vx * vx + vy * vy;
        double t = l2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / l2 : 0.0;
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(px - ax - t * vx, py - ay - t * vy);
    }

    // The distance from (x, y) to the triangle in plan: 0 inside, by the signs of the
    // corners' cross products (exact enough for a sliver), else to the nearest edge.
    double plan_distance(const TinTriangle& t, double x, double y) const
    {
        double px[3], py[3];
        for (int k = 0; k < 3; ++k)
            px[k] = t[k]->east - ox_, py[k] = t[k]->north - oy_;
        int pos = 0, neg = 0;
        for (int k = 0; k < 3; ++k) {
            const int j = (k + 1) % 3;
            const double c = (px[j] - px[k]) * (y - py[k]) - (py[j] - py[k]) * (x - px[k]);
            pos += c > 0;
            neg += c < 0;
        }
        const double area2 = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
        if (area2 != 0 && (pos == 0 || neg == 0))
            return 0.0;
        return std::min({seg_distance(x, y, px[0], py[0], px[1], py[1]), seg_distance(x, y, px[1], py[1], px[2], py[2]),
                         seg_distance(x, y, px[2], py[2], px[0], py[0])});
    }

    double plane_height(const TinTriangle& t, double x, double y, double* d) const
    {
        const double ax = t[0]->east - ox_, ay = t[0]->north - oy_;
        const double bx = t[1]->east - ox_, by = t[1]->north - oy_;
        const double qx = t[2]->east - ox_, qy = t[2]->north - oy_;
        const double det = (bx - ax) * (qy - ay) - (qx - ax) * (by - ay);
        if (std::abs(det) < 1e-18) {
            *d = std::numeric_limits<double>::infinity();
            return 0.0;
        }
        const double l1 = ((x - ax) * (qy - ay) - (qx - ax) * (y - ay)) / det;
        const double l2 = ((bx - ax) * (y - ay) - (x - ax) * (by - ay)) / det;
        const double l0 = 1 - l1 - l2;
        if (l0 >= 0 && l1 >= 0 && l2 >= 0)
            *d = 0;
        else
            *d = std::min({seg_distance(x, y, ax, ay, bx, by), seg_distance(x, y, bx, by, qx, qy),
                           seg_distance(x, y, qx, qy, ax, ay)});
        return l0 * t[0]->height + l1 * t[1]->height + l2 * t[2]->height;
    }

    static std::pair<long long, long long> key(double east, double north)
    {
        return {std::llround(east * 1e6), std::llround(north * 1e6)};
    }

    std::vector<const TinTriangle*> tris_;
    std::map<std::pair<long long, long long>, std::pair<double, double>> stacks_;
    std::vector<std::vector<std::size_t>> cells_;
    double ox_ = 0, oy_ = 0, minx_ = 0, miny_ = 0, cw_ = 1, ch_ = 1;
    int n_ = 1;
};

// The levels that hold a line, each with all its pieces (a level listed twice counts
// once with the pieces of both records).
std::map<double, std::vector<Polyline2D>> pieces_by_level(const std::vector<ElevationContour>& contours)
{
    std::map<double, std::vector<Polyline2D>> out;
    for (const ElevationContour& c : contours)
        for (const Polyline2D& l : c.polylines)
            if (l.size() >= 2 && piece_length(l) > 0)
                out[c.elevation].push_back(l);
    return out;
}

double total_length(const std::vector<Polyline2D>& pieces)
{
    double s = 0;
    for (const Polyline2D& l : pieces)
        s += piece_length(l);
    return s;
}

bool near_rel(double a, double b) { return std::abs(a - b) <= kLengthRel * std::max({1.0, std::abs(a), std::abs(b)}); }

std::string describe(const std::vector<JoinedLine>& lines)
{
    std::ostringstream s;
    s.precision(10);
    for (std::size_t i = 0; i < lines.size() && i < 12; ++i)
        s << (i ? ", " : "") << (lines[i].closed ? "ring " : "line ") << lines[i].length;
    if (lines.size() > 12)
        s << ", ... (" << lines.size() << ")";
    return s.str();
}

// Differences of one level against the fresh one, appended to `out`; true when equal.
bool compare_level(double level, const std::vector<Polyline2D>& ours, const std::vector<Polyline2D>& fresh,
                   std::ostringstream& out)
{
    const double lo = total_length(ours), lf = total_length(fresh);
    const std::vector<JoinedLine> jo = joined_contour_lines(ours), jf = joined_contour_lines(fresh);
    bool same = near_rel(lo, lf) && jo.size() == jf.size();
    for (std::size_t i = 0; same && i < jo.size(); ++i)
        same = jo[i].closed == jf[i].closed && near_rel(jo[i].length, jf[i].length);
    if (!same)
        out << "\n  level " << level << ": length " << lo << " against " << lf << " fresh; lines [" << describe(jo)
            << "] against fresh [" << describe(jf) << "]";
    return same;
}

} // namespace

std::vector<JoinedLine> joined_contour_lines(const std::vector<Polyline2D>& pieces)
{
    NodeIndex nodes;
    UnionFind uf;
    std::vector<int> degree;
    std::vector<std::pair<int, double>> piece_at; // a node of the piece, its length
    for (const Polyline2D& l : pieces) {
        const double len = piece_length(l);
        if (l.size() < 2 || len <= 0)
            continue;
        int prev = nodes.node(l.front());
        uf.grow(nodes.size());
        degree.resize(nodes.size(), 0);
        for (std::size_t i = 1; i < l.size(); ++i) {
            const int n = nodes.node(l[i]);
            uf.grow(nodes.size());
            degree.resize(nodes.size(), 0);
            if (n == prev)
                continue;
            ++degree[static_cast<std::size_t>(prev)];
            ++degree[static_cast<std::size_t>(n)];
            uf.join(prev, n);
            prev = n;
        }
        piece_at.emplace_back(nodes.node(l.front()), len);
    }
    std::map<int, JoinedLine> by_root;
    for (const auto& [a, len] : piece_at) {
        JoinedLine& ln = by_root.emplace(uf.find(a), JoinedLine{true, 0.0}).first->second;
        ln.length += len;
    }
    for (std::size_t n = 0; n < degree.size(); ++n)
        if (degree[n] % 2 == 1) {
            auto it = by_root.find(uf.find(static_cast<int>(n)));
            if (it != by_root.end())
                it->second.closed = false;
        }
    std::vector<JoinedLine> out;
    for (const auto& [r, l] : by_root)
        out.push_back(l);
    std::sort(out.begin(), out.end(), [](const JoinedLine& a, const JoinedLine& b) {
        return a.closed != b.closed ? a.closed < b.closed : a.length < b.length;
    });
    return out;
}

::testing::AssertionResult contours_on_their_levels(const std::vector<TinTriangle>& tin,
                                                    const std::vector<ElevationContour>& contours, double tol)
{
    const TinProbe probe(tin);
    std::ostringstream out;
    out.precision(12);
    int bad = 0;
    for (const ElevationContour& c : contours)
        for (const Polyline2D& l : c.polylines)
            for (const EastNorth& p : l) {
                double d = 0;
                const double z = probe.height(p.x(), p.y(), c.elevation, &d);
                const bool off_tin = !(d <= kOnTinTol);
                // Within tol of the level in height, or in plan of the level's line over a
                // triangle at the position: on a face too steep for the precision of survey
                // coordinates to give the height that close (a sliver of a near-vertical
                // face, whose plane the rounding of its corners tilts by metres).
                if (!off_tin && (std::abs(z - c.elevation) <= tol || probe.level_distance(p.x(), p.y(), c.elevation) <= tol))
                    continue;
                // On a vertical face every height between its ends is on the surface.
                if (const auto* st = probe.stack_at(p.x(), p.y());
                    st && c.elevation >= st->first - tol && c.elevation <= st->second + tol)
                    continue;
                if (++bad <= 5) {
                    out << "\n  level " << c.elevation << " vertex (" << p.x() << ", " << p.y() << ")";
                    if (off_tin)
                        out << " lies " << d << " m off the TIN";
                    else
                        out << " where the TIN is " << z;
                }
            }
    if (bad == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << bad << " contour vertices off their level" << out.str();
}

::testing::AssertionResult contours_equal_fresh_generation(const std::vector<TinTriangle>& tin,
                                                           const std::vector<ElevationContour>& contours,
                                                           double interval)
{
    bool capped = false;
    const std::vector<ElevationContour> generated = generate_elevation_contours(tin, interval, &capped);
    std::map<double, std::vector<Polyline2D>> ours = pieces_by_level(contours);
    const std::map<double, std::vector<Polyline2D>> fresh = pieces_by_level(generated);
    // A height far off the others caps a whole generation at its lowest MAX_CONTOUR_LEVELS
    // levels, and an edit that moves the TIN's lowest height moves that cap; the local
    // upkeep keeps the levels it had above it, which only a whole build drops.
    if (capped && !generated.empty()) {
        double top = -std::numeric_limits<double>::infinity();
        for (const ElevationContour& c : generated)
            top = std::max(top, c.elevation);
        ours.erase(ours.upper_bound(top + 1e-9), ours.end());
    }
    std::ostringstream out;
    out.precision(12);
    int differing = 0;
    static const std::vector<Polyline2D> none;
    std::map<double, bool> levels;
    for (const auto& [z, p] : ours)
        levels[z] = true;
    for (const auto& [z, p] : fresh)
        levels[z] = true;
    for (const auto& [z, seen] : levels) {
        const auto o = ours.find(z);
        const auto f = fresh.find(z);
        if (!compare_level(z, o == ours.end() ? none : o->second, f == fresh.end() ? none : f->second, out))
            ++differing;
    }
    ::testing::AssertionResult on_level = contours_on_their_levels(tin, contours);
    if (differing == 0 && on_level)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    if (differing)
        r << differing << " of " << levels.size() << " levels differ from a fresh generation" << out.str();
    if (!on_level)
        r << (differing ? "\n" : "") << on_level.message();
    return r;
}

::testing::AssertionResult contours_equal_fresh_generation(SurfaceHost& host)
{
    const double interval = contour_interval_from_text(host.contour_height());
    return contours_equal_fresh_generation(host.tin_triangles().vec(), host.elevation_contours().vec(), interval);
}

} // namespace test_support
