/*
 * Cuts paths, arcs and circles between two picks and returns what remains. For a path, each pick
 * is projected to a distance along it, and the pieces are cut out again by such distances. Arcs
 * use a 0 to 1 parameter over the sweep instead, and circles use plain angles. An empty optional
 * means the cut is refused, while an empty list means that nothing is left.
 */
#include "geometry/split_geometry.h"

#include <algorithm>
#include <cmath>

namespace edit_trim {

namespace {

constexpr double kDegTol = 1e-6;

double seg_len(QPointF a, QPointF b) { return std::sqrt(_dist_sq(a, b)); }

double norm_deg(double a)
{
    // fmod keeps the sign of its input, so -30 stays -30 and needs the added turn to become 330.
    const double r = std::fmod(a, 360.0);
    return r < 0 ? r + 360.0 : r;
}

double direction_deg(double cx, double cy, QPointF p) { return std::atan2(p.y() - cy, p.x() - cx) * 180.0 / M_PI; }

QPointF point_at_distance(const Polyline& pts, double d)
{
    if (pts.size() == 1)
        return pts.front();
    d = std::clamp(d, 0.0, _path_length(pts));
    double run = 0;
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const double l = seg_len(pts[i - 1], pts[i]);
        // Near-zero edges are skipped so that the division by l below stays well defined.
        if (l <= _WORLD_TOL)
            continue;
        if (run + l >= d)
            return pts[i - 1] + (pts[i] - pts[i - 1]) * ((d - run) / l);
        run += l;
    }
    // Reached when rounding or skipped tiny edges leave the running length just short of d.
    return pts.back();
}

} // namespace

double _path_length(const Polyline& pts)
{
    double l = 0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        l += seg_len(pts[i - 1], pts[i]);
    return l;
}

std::optional<std::pair<double, QPointF>> _project_point_to_polyline(QPointF pt, const Polyline& pts)
{
    if (pts.size() < 2)
        return std::nullopt;
    double run = 0, best_d = -1, best_s = 0;
    QPointF best = pts.front();
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const QPointF a = pts[i - 1], b = pts[i];
        const double l = seg_len(a, b);
        // If every edge is this short, the result is position 0 at the first vertex.
        if (l <= _WORLD_TOL)
            continue;
        const QPointF ab = b - a;
        const double t = std::clamp(QPointF::dotProduct(pt - a, ab) / (l * l), 0.0, 1.0);
        const QPointF c = a + ab * t;
        const double d = _dist_sq(pt, c);
        // The strict comparison keeps the earlier of equally near places, so a pick on a ring's
        // closing vertex is placed at the start of the path.
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best_s = run + t * l;
            best = c;
        }
        run += l;
    }
    return std::make_pair(best_s, best);
}

Polyline _subpath(const Polyline& pts, double s0, double s1)
{
    const double total = _path_length(pts);
    s0 = std::clamp(s0, 0.0, total);
    s1 = std::clamp(s1, 0.0, total);
    // A reversed or vanishing range gives an empty path, which callers test for.
    if (s1 - s0 <= _WORLD_TOL)
        return {};
    Polyline out{point_at_distance(pts, s0)};
    double run = 0;
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
        run += seg_len(pts[i - 1], pts[i]);
        // Vertices within the tolerance of either cut are left out, since the interpolated end
        // points already stand there.
        if (run > s0 + _WORLD_TOL && run < s1 - _WORLD_TOL)
            out.push_back(pts[i]);
    }
    out.push_back(point_at_distance(pts, s1));
    return _dedupe_polyline_points(out);
}

std::optional<std::vector<Polyline>> _split_polyline_components(const Polyline& pts, QPointF p1, QPointF p2)
{
    const auto a = _project_point_to_polyline(p1, pts), b = _project_point_to_polyline(p2, pts);
    if (!a || !b)
        return std::nullopt;
    // Sorting makes the order of the picks irrelevant for a path, unlike for a circle.
    const double lo = std::min(a->first, b->first), hi = std::max(a->first, b->first);
    if (hi - lo <= _WORLD_TOL)
        return std::nullopt;
    Polyline left = _subpath(pts, 0, lo), right = _subpath(pts, hi, _path_length(pts));
    // A ring has no ends of its own: what remains of it runs on through its first vertex,
    // one open polyline from the far pick round to the near one.
    const bool ring = pts.size() >= 4 && _dist_sq(pts.front(), pts.back()) <= _WORLD_TOL * _WORLD_TOL;
    // The far part ends on the closing vertex and the near part starts on it, so one copy is
    // skipped when joining. On a ring 40 long with picks at 5 and 15, the stretches 15-40 and 0-5
    // become one path 35 long. If either part is empty there is nothing to join.
    if (ring && !left.empty() && !right.empty()) {
        right.insert(right.end(), left.begin() + 1, left.end());
        left.clear();
    }
    std::vector<Polyline> out;
    for (Polyline* piece : {&left, &right})
        if (piece->size() >= 2 && _path_length(*piece) > _WORLD_TOL)
            out.push_back(std::move(*piece));
    return out;
}

std::optional<std::vector<std::pair<QPointF, QPointF>>> _split_segment_strokes(QPointF a, QPointF b, QPointF p1,
                                                                               QPointF p2)
{
    const std::optional<std::vector<Polyline>> pieces = _split_polyline_components({a, b}, p1, p2);
    if (!pieces)
        return std::nullopt;
    std::vector<std::pair<QPointF, QPointF>> out;
    // The source has two vertices, so a piece has no interior ones and its two ends describe it
    // fully.
    for (const Polyline& piece : *pieces)
        out.emplace_back(piece.front(), piece.back());
    return out;
}

std::optional<Polyline> split_removed_preview_points(const Polyline& pts, QPointF p1, QPointF p2)
{
    const auto a = _project_point_to_polyline(p1, pts), b = _project_point_to_polyline(p2, pts);
    if (!a || !b || std::abs(a->first - b->first) <= _WORLD_TOL)
        return std::nullopt;
    return _subpath(pts, std::min(a->first, b->first), std::max(a->first, b->first));
}

double arc_t_for_angle_clamped(double start, double end, double angle)
{
    const double span = end - start;
    if (std::abs(span) < 1e-9)
        return 0.0;
    // The angle is measured in the arc's own direction: for an arc from 90 to 0, a pick at 60 is
    // 30 along and gives t = 1/3.
    const double from_start = span > 0 ? norm_deg(angle - start) : norm_deg(start - angle);
    const double t = from_start / std::abs(span);
    if (t <= 1.0)
        return t;
    // Outside the sweep: the nearer end by angle.
    const double past_end = from_start - std::abs(span), before_start = 360.0 - from_start;
    // For an arc from 0 to 90, angle 100 is 10 past the end and gives 1, while 350 is 10 before
    // the start and gives 0.
    return before_start < past_end ? 0.0 : 1.0;
}

std::optional<std::vector<ArcPiece>> _split_arc_geometries(double cx, double cy, double r, double start, double end,
                                                           QPointF p1, QPointF p2)
{
    const double span = end - start;
    if (r <= _WORLD_TOL || std::abs(span) <= kDegTol)
        return std::nullopt;
    const double t1 = arc_t_for_angle_clamped(start, end, direction_deg(cx, cy, p1));
    const double t2 = arc_t_for_angle_clamped(start, end, direction_deg(cx, cy, p2));
    const double lo = std::min(t1, t2), hi = std::max(t1, t2);
    // Two picks outside the sweep near the same end are clamped to one parameter and are refused
    // here.
    if (hi - lo <= kDegTol)
        return std::nullopt;
    std::vector<ArcPiece> out;
    // On an arc from 0 to 90 with picks at 30 and 60, the pieces are 0-30 and 60-90. A pick at an
    // end leaves no piece on that side, and picks at both ends give an empty list.
    if (lo > kDegTol)
        out.push_back({cx, cy, r, start, start + span * lo});
    if (hi < 0.999999)
        out.push_back({cx, cy, r, start + span * hi, end});
    return out;
}

std::optional<ArcPiece> _split_circle_geometry(double cx, double cy, double r, QPointF p1, QPointF p2)
{
    if (r <= _WORLD_TOL)
        return std::nullopt;
    const double a1 = direction_deg(cx, cy, p1), a2 = direction_deg(cx, cy, p2);
    const double span = norm_deg(a2 - a1);
    if (span <= kDegTol || std::abs(span - 360.0) <= kDegTol)
        return std::nullopt;
    // The order of the picks matters: with p1 at 10 and p2 at 100 degrees the arc 100 to 370
    // stays, and swapping them keeps 10 to 100. The end angle may exceed 360, which keeps it
    // greater than the start.
    return ArcPiece{cx, cy, r, a2, a2 + norm_deg(a1 - a2)};
}

} // namespace edit_trim
