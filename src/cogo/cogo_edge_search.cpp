/*
 * Measures the pixel distance from a cursor to the edges of scene objects, either by walking every
 * edge or through a grid of cells. Both ways reduce an object to a kind and an edge count, and
 * build hits with the same helper, so their distances agree. The grid is built in two identical
 * passes, one counting the entries of each cell and one filling them. A lookup reads the cells
 * around the cursor and falls back to the plain scan when the grid can't answer. The grid keeps
 * indices, not objects, so a lookup must be given the list it was built from.
 */
#include "cogo/cogo_edge_search.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cogo {

namespace {

bool shape_is(const SceneObject& o, const char* s) { return o.shape == QLatin1String(s); }

bool chain_shape(const SceneObject& o)
{
    return shape_is(o, "polyline") || shape_is(o, "polygon") || shape_is(o, "arc");
}

// The shape read once per object, so that edges are walked without text compares.
enum class Kind : std::uint8_t { none, line, chain, circle };

Kind kind_of(const SceneObject& o)
{
    if (shape_is(o, "line"))
        return Kind::line;
    if (shape_is(o, "circle"))
        return Kind::circle;
    if (chain_shape(o))
        return Kind::chain;
    // A drawing arc of another shape has no edges here.
    return Kind::none;
}

std::uint32_t edge_count(const SceneObject& o, Kind k)
{
    if (k == Kind::line || k == Kind::circle)
        return 1;
    if (k != Kind::chain || o.points.size() < 2)
        return 0;
    // Three points give two edges when open and three when closed; two points give one edge in
    // either case.
    const bool closing = o.points.size() >= 3 && o.is_closed_outline();
    return std::uint32_t(o.points.size() - 1 + (closing ? 1 : 0));
}

double point_segment_distance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF v = b - a;
    const double l2 = v.x() * v.x() + v.y() * v.y();
    const double px = p.x() - a.x(), py = p.y() - a.y();
    // A segment of zero length has no direction to project on, so the distance to its single point
    // is used.
    if (l2 <= 0.0)
        return std::sqrt(px * px + py * py);
    // The clamp keeps the nearest point on the segment. For a (0,0), b (10,0) and p (13,4), t is
    // 1.3 and becomes 1, so the distance is hypot(3,4) = 5.
    const double t = std::clamp((px * v.x() + py * v.y()) / l2, 0.0, 1.0);
    const double dx = px - t * v.x(), dy = py - t * v.y();
    return std::sqrt(dx * dx + dy * dy);
}

// The ends of a straight edge of a line or chain object.
std::pair<QPointF, QPointF> straight_edge(const SceneObject& o, Kind k, std::uint32_t edge)
{
    if (k == Kind::line)
        return {o.p1, o.p2};
    const std::size_t n = o.points.size();
    // The modulo closes the outline: with 4 points, edge 3 runs from point 3 back to point 0.
    return {o.points[edge % n], o.points[(edge + 1) % n]};
}

// Liang-Barsky: the part of a-b inside r, or nothing.
bool clip(QPointF& a, QPointF& b, const QRectF& r)
{
    // The kept part runs from t0 to t1. For a (-5,5), b (15,5) and a rectangle from 0 to 10, the
    // left side gives t0 = 0.25 and the right side t1 = 0.75, so the result is (0,5) to (10,5).
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // The edge runs parallel to this side, so it can't cross it: it is either wholly outside
        // or not limited by it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the edge enters through this side, a positive one that it leaves.
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // Both new ends are measured from the old a, so it is saved before a is overwritten.
    const QPointF a0 = a;
    a = a0 + QPointF(dx, dy) * t0;
    b = a0 + QPointF(dx, dy) * t1;
    return true;
}

// Cells are not visited in object order, so ties are settled by the lowest object and edge. That
// gives the same winner as the scan, and an edge met again in another cell never replaces itself.
bool better(const EdgeHit& h, const std::optional<EdgeHit>& best, double bound)
{
    if (!best)
        return h.distance < bound;
    if (h.distance != best->distance)
        return h.distance < best->distance;
    return std::make_pair(h.object, h.edge) < std::make_pair(best->object, best->edge);
}

} // namespace

// Wider than the kinds that have edges: a drawing arc with some other shape passes here, yet has
// no edges to measure.
bool is_cogo_linear_scene_object(const SceneObject& obj)
{
    return shape_is(obj, "line") || chain_shape(obj) || shape_is(obj, "circle") ||
           obj.draw_element_type == QLatin1String("arc");
}

namespace {

// Edge `edge` of an object of kind k, which has it.
EdgeHit edge_hit(const SceneObject& o, Kind k, std::uint32_t object, std::uint32_t edge, const QPointF& cursor)
{
    EdgeHit h{object, edge, {}, {}, 0.0};
    if (k == Kind::circle) {
        // Circles are treated as at least one pixel in radius, here and when the grid files them;
        // the two must match.
        const double r = std::max(o.radius_px, 1.0);
        const QPointF v = cursor - o.center;
        const double len = std::hypot(v.x(), v.y());
        // A cursor exactly on the centre has no direction, so the point to the right of it is
        // taken.
        const QPointF u = len > 0.0 ? v / len : QPointF(1.0, 0.0);
        h.p1 = o.center + u * r;
        // The radial direction turned by a quarter. For centre (0,0), radius 10 and cursor (0,14),
        // p1 is (0,10), p2 is (-1,10) and the distance is 4.
        h.p2 = h.p1 + QPointF(-u.y(), u.x());
        h.distance = std::hypot(cursor.x() - h.p1.x(), cursor.y() - h.p1.y());
        return h;
    }
    std::tie(h.p1, h.p2) = straight_edge(o, k, edge);
    h.distance = point_segment_distance(cursor, h.p1, h.p2);
    return h;
}

} // namespace

std::optional<EdgeHit> edge_of(const std::vector<SceneObject>& objects, std::uint32_t object, std::uint32_t edge,
                               const QPointF& cursor)
{
    if (object >= objects.size())
        return std::nullopt;
    const SceneObject& o = objects[object];
    const Kind k = kind_of(o);
    if (edge >= edge_count(o, k))
        return std::nullopt;
    return edge_hit(o, k, object, edge, cursor);
}

std::optional<double> linear_stroke_distance(const SceneObject& obj, const QPointF& cursor)
{
    std::optional<double> best;
    const Kind k = kind_of(obj);
    // Only the distance is read from the hit, so the object index passed as 0 has no effect.
    for (std::uint32_t e = 0, n = edge_count(obj, k); e < n; ++e)
        if (const double d = edge_hit(obj, k, 0, e, cursor).distance; !best || d < *best)
            best = d;
    return best;
}

std::optional<EdgeHit> nearest_linear_edge_scan(const std::vector<SceneObject>& objects, const QPointF& cursor,
                                                double pick_px)
{
    std::optional<EdgeHit> best;
    for (std::uint32_t i = 0; i < objects.size(); ++i) {
        const Kind k = kind_of(objects[i]);
        for (std::uint32_t e = 0, n = edge_count(objects[i], k); e < n; ++e) {
            const EdgeHit h = edge_hit(objects[i], k, i, e, cursor);
            // The strict comparison keeps the first of equally near edges and leaves out one
            // exactly at the pick radius.
            if (h.distance < (best ? best->distance : pick_px))
                best = h;
        }
    }
    return best;
}

// ---- grid ------------------------------------------------------------------------------

bool LinearEdgeGrid::cell_of(double x, double y, int& cx, int& cy) const
{
    // Positions outside the area, or on its right or bottom border, land in the border cells. This
    // needs at least one column and row, which the building constructor ensures.
    cx = std::clamp(int(std::floor((x - area_.left()) / cell_)), 0, cols_ - 1);
    cy = std::clamp(int(std::floor((y - area_.top()) / cell_)), 0, rows_ - 1);
    return true;
}

template <typename Visit>
void LinearEdgeGrid::for_each_edge_cells(const std::vector<SceneObject>& objects, Visit&& visit) const
{
    for (std::uint32_t i = 0; i < objects.size(); ++i) {
        const SceneObject& o = objects[i];
        // Relies on the kinds stored beforehand, one for each object in the same order.
        const Kind k = Kind(kinds_[i]);
        if (k == Kind::circle) {
            // Every cell the ring passes through: r between the nearest and farthest
            // distance of the cell from the centre.
            const double r = std::max(o.radius_px, 1.0);
            const QRectF box = QRectF(o.center.x() - r, o.center.y() - r, 2 * r, 2 * r).intersected(area_);
            if (box.isEmpty() || !std::isfinite(r))
                continue;
            int x0, y0, x1, y1;
            cell_of(box.left(), box.top(), x0, y0);
            cell_of(box.right(), box.bottom(), x1, y1);
            for (int cy = y0; cy <= y1; ++cy)
                for (int cx = x0; cx <= x1; ++cx) {
                    const QRectF c(area_.left() + cx * cell_, area_.top() + cy * cell_, cell_, cell_);
                    // Offset from the centre to the nearest point of the cell, zero on an axis
                    // where the cell spans the centre. For centre (0,0) and a cell from (10,0) to
                    // (20,10), the distances run from 10 to about 22.4, so radius 15 touches the
                    // cell and 25 passes beyond it.
                    const double nx = std::clamp(o.center.x(), c.left(), c.right()) - o.center.x();
                    const double ny = std::clamp(o.center.y(), c.top(), c.bottom()) - o.center.y();
                    const double fx = std::max(std::abs(c.left() - o.center.x()), std::abs(c.right() - o.center.x()));
                    const double fy = std::max(std::abs(c.top() - o.center.y()), std::abs(c.bottom() - o.center.y()));
                    if (std::hypot(nx, ny) <= r && r <= std::hypot(fx, fy))
                        visit(cy * cols_ + cx, Ref{i, 0});
                }
            continue;
        }
        const std::uint32_t n = edge_count(o, k);
        for (std::uint32_t e = 0; e < n; ++e) {
            auto [a, b] = straight_edge(o, k, e);
            // Clipping is needed only when an end lies outside the area; an edge that misses the
            // area gets no cells.
            const bool inside = area_.contains(a) && area_.contains(b);
            if (!inside && (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) ||
                            !std::isfinite(b.y()) || !clip(a, b, area_)))
                continue;
            // The cells the clipped edge passes through, walked from a to b.
            const double gx0 = (a.x() - area_.left()) / cell_, gy0 = (a.y() - area_.top()) / cell_;
            const double gx1 = (b.x() - area_.left()) / cell_, gy1 = (b.y() - area_.top()) / cell_;
            int cx, cy, ex, ey;
            cell_of(a.x(), a.y(), cx, cy);
            cell_of(b.x(), b.y(), ex, ey);
            if (cx == ex && cy == ey) {
                visit(cy * cols_ + cx, Ref{i, e});
                continue;
            }
            const double dx = gx1 - gx0, dy = gy1 - gy0;
            const int sx = dx > 0 ? 1 : -1, sy = dy > 0 ? 1 : -1;
            const double inf = std::numeric_limits<double>::infinity();
            // The fraction of the edge at which it reaches the next column border. From gx0 = 0.25
            // to gx1 = 2.25 this is 0.75 / 2 = 0.375, and each further column adds 0.5. An edge
            // with no movement along an axis gets infinity, so the other axis is stepped.
            double tx = dx != 0 ? (dx > 0 ? cx + 1 - gx0 : gx0 - cx) / std::abs(dx) : inf;
            double ty = dy != 0 ? (dy > 0 ? cy + 1 - gy0 : gy0 - cy) / std::abs(dy) : inf;
            const double sdx = dx != 0 ? 1.0 / std::abs(dx) : inf, sdy = dy != 0 ? 1.0 / std::abs(dy) : inf;
            // A walk that changes one column or row at a time from (0,0) to (2,1) visits 4 cells.
            // This count bounds the loop even if rounding leads the walk past the end cell.
            for (int steps = std::abs(ex - cx) + std::abs(ey - cy) + 1; steps > 0; --steps) {
                visit(cy * cols_ + cx, Ref{i, e});
                if (cx == ex && cy == ey)
                    break;
                if (tx < ty) {
                    cx = std::clamp(cx + sx, 0, cols_ - 1);
                    tx += sdx;
                } else {
                    cy = std::clamp(cy + sy, 0, rows_ - 1);
                    ty += sdy;
                }
            }
        }
    }
}

LinearEdgeGrid::LinearEdgeGrid(const std::vector<SceneObject>& objects, const QRectF& viewport, double pick_px)
    : pick_(pick_px), cell_(std::max(pick_px, 4.0))
{
    // The margin takes in edges just outside the viewport that are still within reach of a cursor
    // inside it. An 800 x 600 view with radius 18 gives an area of 838 x 638, hence 47 columns and
    // 36 rows.
    area_ = viewport.adjusted(-pick_ - 1, -pick_ - 1, pick_ + 1, pick_ + 1);
    cols_ = std::max(1, int(std::ceil(area_.width() / cell_)));
    rows_ = std::max(1, int(std::ceil(area_.height() / cell_)));
    kinds_.reserve(objects.size());
    for (const SceneObject& o : objects)
        kinds_.push_back(std::uint8_t(kind_of(o)));
    std::vector<std::uint32_t> counts(std::size_t(cols_) * rows_ + 1, 0);
    // Counts go one slot higher, so that the running sum turns them into start offsets: cells with
    // 2, 0 and 3 entries give 0, 2, 0, 3 and then 0, 2, 2, 5.
    for_each_edge_cells(objects, [&](int cell, Ref) { ++counts[std::size_t(cell) + 1]; });
    for (std::size_t c = 1; c < counts.size(); ++c)
        counts[c] += counts[c - 1];
    // Copied before the second pass, which moves the values in counts forward as write positions.
    start_ = counts;
    refs_.resize(counts.back());
    for_each_edge_cells(objects, [&](int cell, Ref r) { refs_[counts[std::size_t(cell)]++] = r; });
}

std::optional<EdgeHit> LinearEdgeGrid::nearest(const std::vector<SceneObject>& objects, const QPointF& cursor) const
{
    const QRectF inner = area_.adjusted(pick_ + 1, pick_ + 1, -pick_ - 1, -pick_ - 1);
    // A default-built grid, a list of another length or a cursor outside the viewport goes to the
    // scan. Only the length is compared, so a changed list of equal length is not noticed here.
    if (cols_ == 0 || kinds_.size() != objects.size() || !inner.contains(cursor))
        return nearest_linear_edge_scan(objects, cursor, pick_);
    int x0, y0, x1, y1;
    // Reaches one pixel beyond the pick radius; at radius 18 the 38-pixel window covers three or
    // four cells a side away from the border.
    cell_of(cursor.x() - pick_ - 1, cursor.y() - pick_ - 1, x0, y0);
    cell_of(cursor.x() + pick_ + 1, cursor.y() + pick_ + 1, x1, y1);
    std::optional<EdgeHit> best;
    for (int cy = y0; cy <= y1; ++cy)
        for (int cx = x0; cx <= x1; ++cx) {
            const std::size_t c = std::size_t(cy) * cols_ + cx;
            for (std::uint32_t r = start_[c]; r < start_[c + 1]; ++r) {
                const Ref ref = refs_[r];
                const EdgeHit h = edge_hit(objects[ref.object], Kind(kinds_[ref.object]), ref.object, ref.edge, cursor);
                if (better(h, best, pick_))
                    best = h;
            }
        }
    return best;
}

} // namespace cogo
