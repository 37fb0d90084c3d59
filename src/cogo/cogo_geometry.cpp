/*
 * Computes new plan positions from given points, distances and angles, and divides a boundary's
 * chain into equal parts. The constructions are free functions without shared state; those that
 * can fail return nothing instead of a position. Division measures the chain's segments, walks
 * them to each target distance and drops samples that coincide with earlier ones.
 */
#include "cogo/cogo_geometry.h"

#include "app/point_import.h"
#include "geometry/trim_primitives.h"

#include <cmath>

namespace cogo {

namespace {

constexpr double kPi = 3.14159265358979323846;

double dist(const QPointF& a, const QPointF& b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

// The unit direction of p1 -> p2 and its length; nothing for a zero base line.
std::optional<std::pair<QPointF, double>> direction(const QPointF& p1, const QPointF& p2)
{
    const double l = dist(p1, p2);
    // Written as a negation so that a length that is not a number is refused along with zero.
    if (!(l > 0.0))
        return std::nullopt;
    return std::make_pair((p2 - p1) / l, l);
}

// The point at distance s along the chain (step 5 of the division).
QPointF point_at(const std::vector<QPointF>& chain, const std::vector<double>& seg, double s)
{
    // Finds the last segment long enough to use, then walks the chain. With lengths 3, 0 and 4 and
    // s = 5, the first segment is passed, the zero one skipped and t is (5 - 3) / 4 = 0.5 on the
    // third.
    double before = 0.0;
    int last = -1;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        if (seg[i] >= 1e-9)
            last = int(i);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        if (seg[i] < 1e-9)
            continue;
        // The last usable segment accepts whatever remains, so a rounding excess in s ends at its
        // far end.
        if (before + seg[i] >= s - 1e-12 || int(i) == last) {
            const double t = std::clamp((s - before) / seg[i], 0.0, 1.0);
            return chain[i] + (chain[i + 1] - chain[i]) * t;
        }
        before += seg[i];
    }
    return chain.front();
}

} // namespace

bool cursor_right_of(const QPointF& s1, const QPointF& s2, const QPointF& m)
{
    // With y down, a positive cross product means clockwise: for s1 (0,0), s2 (10,0) and m (5,3),
    // it is 30, so the cursor below the line counts as right.
    return (s2.x() - s1.x()) * (m.y() - s1.y()) - (s2.y() - s1.y()) * (m.x() - s1.x()) > 0.0;
}

QPointF fourth_point(const QPointF& p1, const QPointF& p2, const QPointF& p3) { return p1 + (p3 - p2); }

std::optional<QPointF> perpendicular_point(const QPointF& p1, const QPointF& p2, double d, bool right)
{
    const auto dir = direction(p1, p2);
    if (!dir)
        return std::nullopt;
    const QPointF u = dir->first;
    // Here y points north, unlike on the screen: heading east (1,0), the right normal is (0,-1),
    // south.
    const QPointF normal = right ? QPointF(u.y(), -u.x()) : QPointF(-u.y(), u.x());
    return p2 + normal * d;
}

std::optional<QPointF> polar_point(const QPointF& p1, const QPointF& p2, double alpha_deg, double d, bool right)
{
    if (!direction(p1, p2))
        return std::nullopt;
    const double theta = std::atan2(p2.y() - p1.y(), p2.x() - p1.x()) * 180.0 / kPi;
    // Adding 180 turns the heading to face back to p1. For p1 (0,0), p2 (10,0) and alpha 90 on the
    // right, phi is 270 and the point lies south of p2.
    const double phi = (theta + 180.0 + (right ? alpha_deg : -alpha_deg)) * kPi / 180.0;
    return p2 + QPointF(std::cos(phi), std::sin(phi)) * d;
}

std::optional<QPointF> line_point(const QPointF& p1, const QPointF& p2, double d)
{
    const auto dir = direction(p1, p2);
    if (!dir)
        return std::nullopt;
    return p2 + dir->first * d;
}

bool circles_meet(const QPointF& p1, const QPointF& p2, double d1, double d2)
{
    const double D = dist(p1, p2);
    // Touching circles count as meeting. With centres 10 apart, radii 4 and 6 meet, 3 and 6 are
    // too short, and with 15 and 4 one circle lies inside the other.
    return D > 0.0 && !(D > d1 + d2) && !(D < std::abs(d1 - d2));
}

std::optional<QPointF> linear_intersection_point(const QPointF& p1, const QPointF& p2, double d1, double d2,
                                                 bool right)
{
    if (!circles_meet(p1, p2, d1, d2))
        return std::nullopt;
    const double D = dist(p1, p2);
    // The distance from p1 along the base to the foot of the meeting points, and h is their offset
    // from it. For D = 10, d1 = 8 and d2 = 6, a is 6.4 and h is 4.8.
    const double a = (d1 * d1 - d2 * d2 + D * D) / (2.0 * D);
    // For tangent circles rounding can make the difference slightly negative; the floor at zero
    // avoids the root of a negative number.
    const double h = std::sqrt(std::max(0.0, d1 * d1 - a * a));
    const QPointF m = p1 + (p2 - p1) * (a / D);
    const QPointF w(-(p2.y() - p1.y()) / D, (p2.x() - p1.x()) / D);
    return right ? m - w * h : m + w * h;
}

std::optional<QPointF> line_intersection_point(const QPointF& p1, const QPointF& p2, const QPointF& p3,
                                               const QPointF& p4)
{
    // The cross product of the two directions, zero for parallel lines. It grows with the lengths
    // of both base segments, so the limit is not a pure angle.
    const double den = (p1.x() - p2.x()) * (p3.y() - p4.y()) - (p1.y() - p2.y()) * (p3.x() - p4.x());
    if (std::abs(den) < 1e-10)
        return std::nullopt;
    const double t = ((p1.x() - p3.x()) * (p3.y() - p4.y()) - (p1.y() - p3.y()) * (p3.x() - p4.x())) / den;
    return p1 + (p2 - p1) * t;
}

QPointF project_point_to_segment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF v = b - a;
    const double l2 = v.x() * v.x() + v.y() * v.y();
    if (std::sqrt(l2) < 1e-9)
        return a;
    const double t = std::clamp(((p.x() - a.x()) * v.x() + (p.y() - a.y()) * v.y()) / l2, 0.0, 1.0);
    return a + v * t;
}

int nearest_index(const std::vector<QPointF>& positions, const QPointF& p)
{
    int best = -1;
    double best_d = 0.0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const double d = dist(positions[i], p);
        if (best < 0 || d < best_d) {
            best = int(i);
            best_d = d;
        }
    }
    return best;
}

std::vector<QString> allocate_point_names(const std::vector<PointPtr>& points, int count)
{
    std::vector<QString> names;
    // Numbers run on from the first free one without gaps: with first 8 and count 3 the names are
    // 8, 9 and 10.
    const std::uint64_t first = point_import::next_point_number(points);
    for (int i = 0; i < count; ++i)
        names.push_back(QString::number(first + std::uint64_t(i)));
    return names;
}

bool boundary_is_closed(const BoundarySpec& spec)
{
    return spec.is(BoundarySpec::Kind::circle) || (spec.is(BoundarySpec::Kind::polyline) && spec.closed);
}

Division divide_boundary(const BoundarySpec& spec, int n)
{
    Division out;
    if (n < 1)
        return out;
    const std::optional<edit_trim::Polyline> chain = edit_trim::trim_boundary_chain_world(&spec);
    if (!chain || chain->size() < 2)
        return out;
    // The chain is kept even if no sample follows, and callers use its ends.
    out.chain = *chain;
    std::vector<double> seg;
    for (std::size_t i = 0; i + 1 < chain->size(); ++i) {
        seg.push_back(dist((*chain)[i], (*chain)[i + 1]));
        out.length += seg.back();
    }
    // An open object's ends are its own (often survey points already): only the points
    // between the parts are new. A closed one starts its n parts at its chain start.
    const bool closed = boundary_is_closed(spec);
    if (out.length < 1e-9) {
        if (closed)
            out.samples.push_back({chain->front(), 0.0});
        return out;
    }
    // For length 12 and n = 4, a closed chain gets samples at 0, 3, 6 and 9, an open one at 3, 6
    // and 9.
    for (int i = closed ? 0 : 1; i < n; ++i) {
        double s = double(i) / double(n) * out.length;
        if (closed)
            s = std::fmod(s, out.length);
        const QPointF p = point_at(*chain, seg, s);
        // Compared with all earlier samples, not just the previous one, since a chain may cross
        // itself. The result can therefore hold fewer points than asked for.
        bool near_earlier = false;
        for (const ChainSample& q : out.samples)
            near_earlier = near_earlier || dist(q.xy, p) < 1e-4;
        if (!near_earlier)
            out.samples.push_back({p, s});
    }
    return out;
}

std::vector<QPointF> sample_points_along_boundary(const BoundarySpec& spec, int n)
{
    std::vector<QPointF> out;
    for (const ChainSample& s : divide_boundary(spec, n).samples)
        out.push_back(s.xy);
    return out;
}

} // namespace cogo
