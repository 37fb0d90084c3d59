/*
 * Plans the replacement of a contour stretch between two picked points a and b by an arc through a
 * third point h. Picks on different lines are first linked by a search over touching line ends;
 * the resulting line is smoothed, the picks move to its nearest vertices, and the stretch between
 * them gives way to the arc. The removed stretch then decides which other lines under the bulge go
 * too. The input level is left unchanged: the result is a plan. The only shared state is an atomic
 * edit counter.
 */
#include "surface/contour_smoothing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <map>

namespace {

// Counts the bumps since start, so a caller holding an earlier value can tell by comparing that an
// edit came in between.
std::atomic<std::uint64_t> edit_serial{0};

double dist(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// Twice the signed area of a, b, p: positive with p left of a→b (y up). For (0,0), (2,0), (1,1) it
// is 2.
double cross(const QPointF& a, const QPointF& b, const QPointF& p)
{
    return (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
}

double length(const Polyline2D& p)
{
    double s = 0;
    for (std::size_t i = 1; i < p.size(); ++i)
        s += dist(p[i - 1], p[i]);
    return s;
}

int nearest_vertex(const Polyline2D& s, const QPointF& p)
{
    // The strict comparison gives a tie to the lowest index: on a ring whose last vertex repeats
    // the first, 0 wins. An empty line also gives 0.
    int best = 0;
    double bd = std::numeric_limits<double>::infinity();
    for (int i = 0; i < static_cast<int>(s.size()); ++i) {
        const double d = dist(s[static_cast<std::size_t>(i)], p);
        if (d < bd) {
            bd = d;
            best = i;
        }
    }
    return best;
}

double chain_tol(const std::vector<Polyline2D>& polys)
{
    bool any = false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (const Polyline2D& p : polys) {
        if (p.size() < 2)
            continue;
        for (const QPointF& q : p) {
            if (!any) {
                x0 = x1 = q.x();
                y0 = y1 = q.y();
                any = true;
            }
            x0 = std::min(x0, q.x());
            x1 = std::max(x1, q.x());
            y0 = std::min(y0, q.y());
            y1 = std::max(y1, q.y());
        }
    }
    if (!any)
        return 1.0;
    // Joining tolerance grows with the level's extent: 0.5 up to 500 units across, 2.0 at 2000.
    return std::max(0.5, 0.001 * std::max({x1 - x0, y1 - y0, 1.0}));
}

bool neighbours(const Polyline2D& i, const Polyline2D& j, double tol)
{
    return i.size() >= 2 && j.size() >= 2
        && (dist(i.back(), j.front()) <= tol || dist(i.back(), j.back()) <= tol || dist(i.front(), j.back()) <= tol
            || dist(i.front(), j.front()) <= tol);
}

Polyline2D slice(const Polyline2D& s, int from, int to) // inclusive, empty when to < from
{
    // Needed by splice: a cut from vertex 0 asks for 0..-1 as its head, a cut to the last vertex
    // for last+1..last as its tail.
    if (to < from)
        return {};
    return Polyline2D(s.begin() + from, s.begin() + to + 1);
}

struct Cut {
    Polyline2D new_poly;
    Polyline2D removed;
};

Cut splice(const Polyline2D& s, int sa, int sb, const Polyline2D& arc_ab)
{
    const int last = static_cast<int>(s.size()) - 1;
    const int lo = std::min(sa, sb);
    int hi = std::max(sa, sb);
    // Both picks on one vertex still take out a segment: at vertex 2 of 5 the stretch is 2..3. At
    // the last vertex only that vertex is replaced.
    if (hi <= lo)
        hi = std::min(lo + 1, last);
    Polyline2D arc = arc_ab;
    const Polyline2D forward = slice(s, lo, hi);
    Polyline2D other = slice(s, hi + 1, last);
    const Polyline2D head = slice(s, 0, lo - 1);
    other.insert(other.end(), head.begin(), head.end());
    const bool closed = s.size() >= 3 && dist(s.front(), s.back()) < 0.5;
    Cut c;
    // An open line can only lose the stretch between the picks; a ring loses the shorter way
    // round. With 10 vertices, sa = 6 and sb = 2, vertices 2..6 go, and the arc is reversed
    // because the line meets B before A.
    if (!closed || length(forward) <= length(other)) {
        if (sa > sb)
            std::reverse(arc.begin(), arc.end());
        c.new_poly = head;
        c.new_poly.insert(c.new_poly.end(), arc.begin(), arc.end());
        const Polyline2D tail = slice(s, hi + 1, last);
        c.new_poly.insert(c.new_poly.end(), tail.begin(), tail.end());
        c.removed = forward;
        return c;
    }
    if (sa <= sb)
        std::reverse(arc.begin(), arc.end()); // from B to A
    // The shorter way runs over the ring's start, so the stretch lo..hi is kept and the arc leads
    // from its end back to its beginning.
    c.new_poly = forward;
    c.new_poly.insert(c.new_poly.end(), arc.begin(), arc.end());
    // The arc ends on the picked point, not on the vertex it was snapped to, so the ring has to be
    // closed explicitly.
    if (dist(c.new_poly.front(), c.new_poly.back()) > 1e-6)
        c.new_poly.push_back(c.new_poly.front());
    c.removed = other;
    return c;
}

// Other polylines of the level wholly inside the grown box of the removed stretch, on
// the side of the bulge.
std::set<int> swept_pieces(const std::vector<Polyline2D>& level, const std::set<int>& skip, const Polyline2D& removed,
                           const QPointF& a, const QPointF& b, const QPointF& h)
{
    std::set<int> out;
    if (removed.size() < 2)
        return out;
    // With h exactly on the line through a and b the side counts as the right one.
    const double side = cross(a, b, h) > 0 ? 1.0 : -1.0;
    double x0 = removed[0].x(), x1 = x0, y0 = removed[0].y(), y1 = y0;
    for (const QPointF& p : removed) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    // A removed stretch of 20 by 10 gets a margin of 3.001 on each side.
    const double g = 0.15 * std::max(x1 - x0, y1 - y0) + 0.001;
    x0 -= g, x1 += g, y0 -= g, y1 += g;
    for (int k = 0; k < static_cast<int>(level.size()); ++k) {
        const Polyline2D& p = level[static_cast<std::size_t>(k)];
        if (skip.count(k) || p.empty())
            continue;
        const bool inside = std::all_of(p.begin(), p.end(), [&](const QPointF& q) {
            return q.x() >= x0 && q.x() <= x1 && q.y() >= y0 && q.y() <= y1 && side * cross(a, b, q) >= -1e-6;
        });
        if (inside)
            out.insert(k);
    }
    return out;
}

} // namespace

std::uint64_t contour_smoothing_edit_serial() { return edit_serial.load(); }
void bump_contour_smoothing_edit_serial() { ++edit_serial; }

Polyline2D smooth_seg_arc(const QPointF& a, const QPointF& h, const QPointF& b)
{
    const double d = 2.0 * (a.x() * (h.y() - b.y()) + h.x() * (b.y() - a.y()) + b.x() * (a.y() - h.y()));
    const double scale = std::max({dist(a, h), dist(h, b), dist(a, b), 1e-12});
    // Points nearly in line have a centre too far off to compute, or none. Scaling by the squared
    // size makes the test the same for short and long chords.
    if (std::abs(d) <= 1e-12 * scale * scale || dist(a, b) == 0.0)
        return {a, h, b};
    auto sq = [](const QPointF& p) { return p.x() * p.x() + p.y() * p.y(); };
    const double cx = (sq(a) * (h.y() - b.y()) + sq(h) * (b.y() - a.y()) + sq(b) * (a.y() - h.y())) / d;
    const double cy = (sq(a) * (b.x() - h.x()) + sq(h) * (a.x() - b.x()) + sq(b) * (h.x() - a.x())) / d;
    const double r = std::hypot(a.x() - cx, a.y() - cy);
    const double two_pi = 2.0 * M_PI;
    auto ang = [&](const QPointF& p) { return std::atan2(p.y() - cy, p.x() - cx); };
    auto ccw = [&](double from, double to) {
        double s = std::fmod(to - from, two_pi);
        return s < 0 ? s + two_pi : s;
    };
    const double sa = ang(a), sh = ang(h), sb = ang(b);
    const double span = ccw(sa, sb);
    // The arc must pass h on its way to b. For a = (0,0), h = (1,1), b = (2,0) the centre is
    // (1,0); counter-clockwise b comes after 180° but h after 270°, so the sweep becomes 180° -
    // 360° = -180°, clockwise over h.
    const double sweep = ccw(sa, sh) <= span ? span : span - two_pi;
    // Steps of about 5°, at least 8: a sweep of 20° gets 8 steps, one of 182° gets 36.
    const int steps = std::max(8, static_cast<int>(std::abs(sweep) * 180.0 / M_PI / 5.0));
    Polyline2D out;
    out.reserve(static_cast<std::size_t>(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        const double t = sa + sweep * i / steps;
        out.emplace_back(cx + r * std::cos(t), cy + r * std::sin(t));
    }
    // Rounding in the sine and cosine would leave the ends slightly off the picked points.
    out.front() = a;
    out.back() = b;
    return out;
}

std::optional<std::pair<Polyline2D, std::set<int>>> _smooth_seg_merge_chain(const std::vector<Polyline2D>& polys,
                                                                             int first, int second)
{
    const int n = static_cast<int>(polys.size());
    if (first < 0 || second < 0 || first >= n || second >= n)
        return std::nullopt;
    const double tol = chain_tol(polys);
    // -2 marks a line not reached yet, -1 the start; other values name the line it was reached
    // from. Breadth-first order gives the chain with the fewest lines.
    std::vector<int> prev(static_cast<std::size_t>(n), -2);
    std::deque<int> queue{first};
    prev[static_cast<std::size_t>(first)] = -1;
    bool found = false;
    while (!queue.empty()) {
        const int i = queue.front();
        queue.pop_front();
        if (i == second) {
            found = true;
            break;
        }
        for (int j = 0; j < n; ++j)
            if (prev[static_cast<std::size_t>(j)] == -2
                && neighbours(polys[static_cast<std::size_t>(i)], polys[static_cast<std::size_t>(j)], tol)) {
                prev[static_cast<std::size_t>(j)] = i;
                queue.push_back(j);
            }
    }
    // Past this point the chain has at least two lines, which chain[1] relies on.
    if (!found || first == second)
        return std::nullopt;
    std::vector<int> chain;
    for (int k = second; k != -1; k = prev[static_cast<std::size_t>(k)])
        chain.push_back(k);
    std::reverse(chain.begin(), chain.end());
    Polyline2D joined = polys[static_cast<std::size_t>(chain[0])];
    const Polyline2D& next = polys[static_cast<std::size_t>(chain[1])];
    // The first line must end at the second, so it is turned round when only its front touches.
    if (!(dist(joined.back(), next.front()) <= tol || dist(joined.back(), next.back()) <= tol)) {
        if (dist(joined.front(), next.front()) <= tol || dist(joined.front(), next.back()) <= tol)
            std::reverse(joined.begin(), joined.end());
        else
            return std::nullopt;
    }
    for (std::size_t k = 1; k < chain.size(); ++k) {
        const Polyline2D& p = polys[static_cast<std::size_t>(chain[k])];
        // Each line is added from its touching end without that end vertex, which stands for the
        // same point within the tolerance. A line touched twice at the same end cannot be walked
        // through, and the join is given up.
        if (dist(joined.back(), p.front()) <= tol)
            joined.insert(joined.end(), p.begin() + 1, p.end());
        else if (dist(joined.back(), p.back()) <= tol)
            joined.insert(joined.end(), p.rbegin() + 1, p.rend());
        else
            return std::nullopt;
    }
    return std::make_pair(joined, std::set<int>(chain.begin(), chain.end()));
}

SmoothSegmentPlan plan_smooth_segment(const std::vector<Polyline2D>& level, int pa, const QPointF& a, int pb,
                                      const QPointF& b, const QPointF& h,
                                      Polyline2D (*smooth)(const Polyline2D&, int), int iterations)
{
    SmoothSegmentPlan plan;
    const int n = static_cast<int>(level.size());
    if (pa < 0 || pb < 0 || pa >= n || pb >= n)
        return plan;
    Polyline2D base;
    std::set<int> members{pa};
    if (pa == pb) {
        base = level[static_cast<std::size_t>(pa)];
    } else {
        auto chain = _smooth_seg_merge_chain(level, pa, pb);
        if (!chain) {
            plan.kind = SmoothSegmentPlan::not_connected;
            return plan;
        }
        base = std::move(chain->first);
        members = std::move(chain->second);
    }
    Polyline2D s;
    try {
        s = smooth ? smooth(base, iterations) : base;
    } catch (...) {
        s.clear();
    }
    // A smoothing that throws or returns fewer than two points falls back to the unsmoothed line.
    if (s.size() < 2)
        s = base;
    if (s.size() < 2)
        return plan;
    // The picks are looked up on the smoothed line, since smoothing may change the number and
    // position of vertices.
    const Cut cut = splice(s, nearest_vertex(s, a), nearest_vertex(s, b), smooth_seg_arc(a, h, b));
    std::set<int> removed;
    if (pa != pb || n > 1)
        removed = swept_pieces(level, members, cut.removed, a, b, h);
    // If no other line is affected, the caller gets just the one new line and no position map.
    if (pa == pb && removed.empty()) {
        plan.kind = SmoothSegmentPlan::single;
        plan.new_poly = cut.new_poly;
        return plan;
    }
    plan.kind = SmoothSegmentPlan::merge;
    plan.moved_to.assign(static_cast<std::size_t>(n), -1);
    for (int k = 0; k < n; ++k) {
        if (removed.count(k))
            continue;
        const bool stays = pa == pb ? true : !members.count(k);
        if (!stays)
            continue;
        plan.moved_to[static_cast<std::size_t>(k)] = static_cast<qint64>(plan.new_polylines.size());
        plan.new_polylines.push_back(pa == pb && k == pa ? cut.new_poly : level[static_cast<std::size_t>(k)]);
    }
    if (pa != pb)
        plan.new_polylines.push_back(cut.new_poly);
    return plan;
}
