/*
 * Finds which relief record a click belongs to, working in screen pixels, and can build a view
 * from the edges alone. pick_relief_symbol projects both edges of a record through the view,
 * returns at once on a band hit, and otherwise keeps the smallest distance to a segment or dot
 * until the reach of the kind decides. The view must be marked valid first, which
 * fit_state_to_relief_edges does once it has found a usable point and a finite scale.
 */
#include "areas/relief_pick.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Projects p onto the line and clamps the position to the segment, so a click past an end is
// measured to that end: a = (0, 0), b = (10, 0), p = (13, 4) gives t = 1 instead of 1.3, and a
// distance of 5. A zero-length segment skips the division and measures to its single point.
double segment_distance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF d = b - a;
    const double l2 = QPointF::dotProduct(d, d);
    const double t = l2 > 0.0 ? std::clamp(QPointF::dotProduct(p - a, d) / l2, 0.0, 1.0) : 1.0;
    const QPointF q = a + d * t;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

// Null points and points without finite coordinates are dropped, so their neighbours are joined
// directly and the result may be shorter than pts.
std::vector<QPointF> mapped(const SceneState& s, const std::vector<PointPtr>& pts)
{
    std::vector<QPointF> out;
    for (const PointPtr& p : pts)
        if (p && std::isfinite(p->east) && std::isfinite(p->north))
            out.push_back(s.to_screen_point(*p));
    return out;
}

bool inside_band(const std::vector<QPointF>& up, const std::vector<QPointF>& low, const QPointF& c)
{
    std::vector<QPointF> ring = up;
    // Appending the lower edge backwards makes two edges that run the same way into one closed
    // outline.
    ring.insert(ring.end(), low.rbegin(), low.rend());
    bool in = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const QPointF& a = ring[j];
        const QPointF& b = ring[i];
        // The test is half-open in y, so a vertex on the click's level is not counted for both
        // edges passing through it, and horizontal edges never count.
        if (((a.y() <= c.y() && c.y() < b.y()) || (b.y() <= c.y() && c.y() < a.y())) &&
            c.x() < a.x() + (c.y() - a.y()) * (b.x() - a.x()) / (b.y() - a.y() + 1e-12))
            in = !in;
    }
    return in;
}

} // namespace

double relief_pick_reach_px(ReliefKind kind)
{
    switch (kind) {
    case ReliefKind::cliff: return 30.0;
    case ReliefKind::rock: return 48.0;
    default: return 64.0;
    }
}

SceneState fit_state_to_relief_edges(const std::vector<ReliefSymbolRecord>& records, int width, int height,
                                     double padding, double zoom, double offset_x, double offset_y)
{
    SceneState s;
    s.width = std::max(1, width);
    s.height = std::max(1, height);
    s.padding = padding;
    s.offset_x = offset_x;
    s.offset_y = offset_y;
    bool any = false;
    for (const ReliefSymbolRecord& r : records)
        for (const std::vector<PointPtr>* edge : {&r.upper, &r.lower})
            for (const PointPtr& p : *edge) {
                if (!p || !std::isfinite(p->east) || !std::isfinite(p->north))
                    continue;
                // The first usable point sets all four limits; later ones only widen them.
                s.min_east = any ? std::min(s.min_east, p->east) : p->east;
                s.max_east = any ? std::max(s.max_east, p->east) : p->east;
                s.min_north = any ? std::min(s.min_north, p->north) : p->north;
                s.max_north = any ? std::max(s.max_north, p->north) : p->north;
                any = true;
            }
    if (!any)
        return s;
    s.east_range = s.max_east > s.min_east ? s.max_east - s.min_east : 100.0;
    s.north_range = s.max_north > s.min_north ? s.max_north - s.min_north : 100.0;
    // The tighter direction decides, so both extents fit: 760 px over 380 m gives 2, 560 px over
    // 100 m gives 5.6, and 2 is used.
    s.base_scale = std::min(std::max(s.width - 2.0 * padding, 1.0) / s.east_range,
                            std::max(s.height - 2.0 * padding, 1.0) / s.north_range);
    s.scale = std::max(s.base_scale * zoom, 1e-9);
    s.valid = std::isfinite(s.scale);
    return s;
}

std::optional<std::size_t> pick_relief_symbol(ReliefKind kind, const std::vector<ReliefSymbolRecord>& records,
                                              const SceneState& state, const QPointF& click)
{
    if (!state.valid || records.empty())
        return std::nullopt;
    const bool band_test = kind != ReliefKind::cliff;
    const bool dots = kind != ReliefKind::rock;
    std::optional<std::size_t> best;
    double best_score = std::numeric_limits<double>::infinity();
    auto offer = [&](double score, std::size_t i) {
        if (score < best_score) {
            best_score = score;
            best = i;
        }
    };
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ReliefSymbolRecord& r = records[i];
        const std::vector<QPointF> up = mapped(state, r.upper), low = mapped(state, r.lower);
        // This outranks distance: a band hit on a later record wins even over a closer edge of an
        // earlier one.
        if (band_test && up.size() >= 2 && low.size() >= 2 && inside_band(up, low, click))
            return i;
        for (const std::vector<QPointF>* edge : {&up, &low})
            for (std::size_t j = 0; j + 1 < edge->size(); ++j)
                offer(segment_distance(click, (*edge)[j], (*edge)[j + 1]), i);
        if (!dots)
            continue;
        for (const ReliefCircle& c : r.circles) {
            if (!std::isfinite(c.e) || !std::isfinite(c.n) || !std::isfinite(c.r))
                continue;
            const QPointF m = state.to_screen_coords(c.e, c.n);
            const double d = std::hypot(click.x() - m.x(), click.y() - m.y()), rad = c.r * state.scale;
            // Anywhere inside a dot scores 0; outside, the distance to its rim counts, so 14 px
            // from the centre of a 10 px dot scores 4.
            offer(d <= rad ? 0.0 : d - rad, i);
        }
    }
    if (best && best_score <= relief_pick_reach_px(kind))
        return best;
    return std::nullopt;
}
