// The contour side of the overlap rebuild: lines cut out of the regions grown by 0.1 m,
// new lines traced over the new triangles and clipped to that zone. Cut ends and new
// pieces stay polylines of their own.
#include "surface/overlap_rebuild.h"

#include "geometry/geos_raii.h"
#include "surface/surface_host.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

using Segment = std::pair<QPointF, QPointF>;

// The clip zone: the union of the regions grown by 0.1 m; null when it cannot be made.
geos::Geom clip_zone_of(const std::vector<RegionEntry>& regions)
{
    std::vector<const GEOSGeometry*> parts;
    for (const RegionEntry& r : regions)
        if (r.poly && !geos::is_empty(r.poly.get()))
            parts.push_back(r.poly.get());
    // Null here, as after a failed union or buffer, makes the caller return before a line is
    // touched, so old contours are not cut when nothing could be clipped to replace them.
    if (parts.empty())
        return nullptr;
    geos::Geom united = geos::unary_union(parts);
    if (!united || geos::is_empty(united.get()))
        return nullptr;
    geos::Geom zone = geos::buffer(united.get(), 0.1);
    if (!zone || geos::is_empty(zone.get()))
        return nullptr;
    return zone;
}

// The lines of a line or multi-line result with at least two points; nothing for any
// other kind of result.
std::vector<Polyline2D> lines_of(const GEOSGeometry* g)
{
    const int type = GEOSGeomTypeId_r(geos::context(), g);
    if (type != GEOS_LINESTRING && type != GEOS_MULTILINESTRING)
        return {};
    return geos::line_strings(g);
}

// Replaces the level's lines by their parts outside the zone. A line wholly inside leaves no part,
// so the level can end up without lines, but it stays in the list for trace_level to fill.
void cut_level(ElevationContour& level, const GEOSGeometry* zone)
{
    std::vector<Polyline2D> out;
    for (Polyline2D& line : level.polylines) {
        if (line.size() < 2)
            continue;
        geos::Geom ls = geos::line_string(line);
        geos::Geom rest = ls ? geos::difference(ls.get(), zone) : nullptr;
        if (!rest) {
            out.push_back(std::move(line)); // a failed cut keeps the line whole
            continue;
        }
        for (Polyline2D& part : lines_of(rest.get()))
            out.push_back(std::move(part));
    }
    level.polylines = std::move(out);
}

// Adds to the lines cut_level left. Segments are chained before clipping, so a chain that leaves
// the zone and comes back ends up as separate pieces, which stop at the same zone edge where the
// old lines were cut.
void trace_level(ElevationContour& level, const std::vector<TriData>& tris, const GEOSGeometry* zone)
{
    std::vector<Segment> segments;
    for (const TriData& t : tris)
        if (auto s = level_segment(t, level.elevation))
            segments.push_back(*s);
    if (segments.empty())
        return;
    for (Polyline2D& chain : first_fit_chains(segments)) {
        geos::Geom ls = geos::line_string(chain);
        geos::Geom inside = ls ? geos::intersection(ls.get(), zone) : nullptr;
        if (!inside) {
            level.polylines.push_back(std::move(chain)); // a failed clip adds it whole
            continue;
        }
        for (Polyline2D& part : lines_of(inside.get()))
            level.polylines.push_back(std::move(part));
    }
    level.polylines.erase(std::remove_if(level.polylines.begin(), level.polylines.end(),
                                         [](const Polyline2D& l) { return l.size() < 2; }),
                          level.polylines.end());
}

// The tolerance holds per axis, not as a distance: points 0.04 apart in both x and y match
// although they lie about 0.057 apart.
bool near(QPointF a, QPointF b) { return std::fabs(a.x() - b.x()) <= 0.05 && std::fabs(a.y() - b.y()) <= 0.05; }

} // namespace

// Walks the three edges and collects where each meets z. Corner heights 10, 12, 14 at z = 11 give
// the middle of the first edge, nothing on the second, and a point three quarters along the third,
// from 14 back to 10.
std::optional<std::pair<QPointF, QPointF>> level_segment(const TriData& t, double z)
{
    const double ha = t.v[0][2], hb = t.v[1][2], hc = t.v[2][2];
    if (z < std::min({ha, hb, hc}) - 1e-6 || z > std::max({ha, hb, hc}) + 1e-6)
        return std::nullopt;
    // Heights within 1e-6 of z count as on the level, the same margin as in the range test above,
    // so a corner just touching z is treated as a hit and not as a crossing.
    auto sign = [&](double h) { return h - z > 1e-6 ? 1 : (h - z < -1e-6 ? -1 : 0); };
    std::vector<QPointF> pos;
    // A corner on the level is reported by both edges that meet there; without this check it would
    // count twice and pass for a segment.
    auto keep = [&](QPointF p) {
        for (const QPointF& q : pos)
            if (std::fabs(q.x() - p.x()) <= 1e-7 && std::fabs(q.y() - p.y()) <= 1e-7)
                return;
        pos.push_back(p);
    };
    for (int k = 0; k < 3; ++k) {
        const auto& p = t.v[static_cast<std::size_t>(k)];
        const auto& q = t.v[static_cast<std::size_t>((k + 1) % 3)];
        const double sp = p[2] - z, sq = q[2] - z;
        const int gp = sign(p[2]), gq = sign(q[2]);
        // An edge lying on the level adds nothing itself, since the other two edges report its
        // ends: heights 5, 5, 8 at z = 5 still give the flat edge. A wholly flat triangle gives
        // none.
        if (gp == 0 && gq == 0)
            continue;
        if (gp == 0) {
            keep(QPointF(p[0], p[1]));
        } else if (gq == 0) {
            keep(QPointF(q[0], q[1]));
        } else if (gp != gq) {
            const double d = sq - sp;
            // The ends lie on opposite sides of z here, so -sp / d is the fraction of the way from
            // p to q: sp = -1 and sq = 3 give 0.25.
            const double u = std::clamp(std::fabs(d) <= 1e-12 ? 0.5 : -sp / d, 0.0, 1.0);
            keep(QPointF(p[0] + u * (q[0] - p[0]), p[1] + u * (q[1] - p[1])));
        }
    }
    // A single point means the level only touches a corner, as with heights 5, 8, 9 at z = 5.
    if (pos.size() != 2)
        return std::nullopt;
    return std::make_pair(pos[0], pos[1]);
}

// The result depends on the order of the segments, and each one goes into exactly one path.
// Segments A-B, C-B, C-D chain to A, B, C, D: C-B is taken by its second end and so walked
// backwards.
std::vector<Polyline2D> first_fit_chains(const std::vector<std::pair<QPointF, QPointF>>& segments)
{
    std::vector<char> used(segments.size(), 0);
    std::vector<Polyline2D> out;
    // The first unused segment with its `first` (else `second`) end at p: the other end.
    auto take = [&](QPointF p, bool first_end_first) -> std::optional<QPointF> {
        for (int pass = 0; pass < 2; ++pass) {
            // The preferred end is tried on all segments before the other end is tried on one, so
            // a later segment running the right way wins over an earlier reversed one.
            const bool match_first = (pass == 0) == first_end_first;
            for (std::size_t i = 0; i < segments.size(); ++i) {
                if (used[i])
                    continue;
                const Segment& s = segments[i];
                if (near(match_first ? s.first : s.second, p)) {
                    used[i] = 1;
                    return match_first ? s.second : s.first;
                }
            }
        }
        return std::nullopt;
    };
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (used[i])
            continue;
        // Marked before the path grows, or the segment would match its own end point.
        used[i] = 1;
        std::deque<QPointF> path{segments[i].first, segments[i].second};
        while (auto next = take(path.back(), true))
            path.push_back(*next);
        while (auto next = take(path.front(), false))
            path.push_front(*next);
        out.emplace_back(path.begin(), path.end());
    }
    return out;
}

void merge_clip_contours_in_overlap(SurfaceHost& host, const std::vector<RegionEntry>& regions,
                                    const std::vector<TriData>& new_tri_data)
{
    ModelList<ElevationContour>& contours = host.elevation_contours();
    if (contours.empty())
        return;
    geos::Geom zone = clip_zone_of(regions);
    if (!zone)
        return;
    // All levels are cut before tracing starts, because a cut made afterwards would take the new
    // lines out again. With no new triangles the zone simply stays empty.
    for (std::size_t i = 0; i < contours.size(); ++i)
        if (!contours[i].polylines.empty())
            cut_level(contours[i], zone.get());
    if (new_tri_data.empty())
        return;
    // Levels left without lines are traced too. Only elevations already in the list get lines; no
    // level is added.
    for (std::size_t i = 0; i < contours.size(); ++i)
        trace_level(contours[i], new_tri_data, zone.get());
}
