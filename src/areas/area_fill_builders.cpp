/*
 * Builds the vector fills of area symbols from a contour in map coordinates and a scale factor k.
 * The pattern builders walk a grid over the contour's bounding box, keep what passes an inside
 * test and place motifs whose size and spacing follow k. Before a walk, fill_walk_allowed refuses
 * a k that is too small or a grid with too many nodes; the builder then returns no motifs, and the
 * refusal is counted in the thread's innermost FillRefusalWatch, if there is one. The landslide
 * builder has no grid and smooths the contour instead.
 */
#include "areas/area_fill_builders.h"
#include "areas/stone_tile.h"

#include "areas/fill_random.h"
#include "areas/vegetation_fills.h"

#include <algorithm>
#include <cmath>

namespace {

const double SIN60 = std::sin(M_PI / 3.0);

// Walks the staggered grid of a built-in pattern: columns from the west edge while x stays
// within half a row step past the east edge, odd columns raised by odd_shift, rows while y
// stays within half a row step past the north edge. Coordinates advance by repeated
// addition. Calls at(x, y) for every node inside the contour; false when the walk is
// refused by the node cap.
template <typename F>
bool walk_staggered(const std::vector<QPointF>& c, double k, double col_step, double row_step, double odd_shift,
                    F&& at)
{
    const std::optional<FillBox> b = fill_box_of(c);
    if (!b || c.size() < 3)
        return false;
    // With maxx 10 and row_step 12 the columns run up to x = 16. Nodes outside the contour fail
    // the inside test, so the overshoot costs steps but adds no motifs.
    const double xend = b->maxx + row_step / 2.0, yend = b->maxy + row_step / 2.0;
    if (!fill_walk_allowed(k, b->minx, xend, col_step, b->miny, yend, row_step))
        return false;
    // Columns are counted apart from x, because x gathers rounding from repeated addition and
    // would be a poor source for odd and even.
    int column = 0;
    for (double x = b->minx; x <= xend; x += col_step, ++column)
        for (double y = b->miny + (column % 2 == 1 ? odd_shift : 0.0); y <= yend; y += row_step)
            if (fill_point_in_poly(x, y, c))
                at(x, y);
    return true;
}

// The grid of the soil patterns: two steps of margin on every side, odd columns half a
// step higher. Calls at(x, y, t) for each inside node, t counting them from 0.
template <typename F>
void walk_soil_grid(const std::vector<QPointF>& c, double k, double s, F&& at)
{
    const std::optional<FillBox> b = fill_box_of(c);
    if (!b || c.size() < 3)
        return;
    // Two steps of margin put the west edge of the box on column 2, an even one, so the column
    // there is not raised.
    const double x0 = b->minx - 2.0 * s, x1 = b->maxx + 2.0 * s, y0 = b->miny - 2.0 * s, y1 = b->maxy + 2.0 * s;
    if (!fill_walk_allowed(k, x0, x1, s, y0, y1, s))
        return;
    int column = 0;
    // Only nodes inside the contour raise t, column by column eastward and northward within a
    // column. The gravel and boulder builders turn each motif by t, so another walking order would
    // change their angles.
    long t = 0;
    for (double x = x0; x <= x1; x += s, ++column)
        for (double y = y0 + (column % 2 == 1 ? s / 2.0 : 0.0); y <= y1; y += s)
            if (fill_point_in_poly(x, y, c))
                at(x, y, t++);
}

// Turns about the origin, counter-clockwise for positive degrees with y pointing north: (1, 0) by
// 90 gives (0, 1). Callers centre the shape first and move it to its node afterwards.
QPointF turned(const QPointF& p, double deg)
{
    const double a = deg * M_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
    return {p.x() * ca - p.y() * sa, p.x() * sa + p.y() * ca};
}

FillSegment seg(double x1, double y1, double x2, double y2) { return {QPointF(x1, y1), QPointF(x2, y2)}; }


QPointF bezier(const QPointF& p1, const QPointF& c1, const QPointF& c2, const QPointF& p2, double t)
{
    const double u = 1.0 - t;
    return p1 * (u * u * u) + c1 * (3.0 * u * u * t) + c2 * (3.0 * u * t * t) + p2 * (t * t * t);
}

} // namespace

std::optional<FillBox> fill_box_of(const std::vector<QPointF>& c)
{
    if (c.empty())
        return std::nullopt;
    // Starts from the first point and not from zeros, which would pull the origin into the box of
    // a contour far away from it.
    FillBox b{c[0].x(), c[0].x(), c[0].y(), c[0].y()};
    for (const QPointF& p : c) {
        b.minx = std::min(b.minx, p.x());
        b.maxx = std::max(b.maxx, p.x());
        b.miny = std::min(b.miny, p.y());
        b.maxy = std::max(b.maxy, p.y());
    }
    return b;
}

namespace {
// Top of a per-thread stack of watches linked through outer_. Fills built on another thread do not
// reach this thread's watch.
thread_local FillRefusalWatch* innermost_watch = nullptr;
}

FillRefusalWatch::FillRefusalWatch() : outer_(innermost_watch) { innermost_watch = this; }

// Watches must end in the reverse order of their creation, on the same thread. The counts are
// handed outward: an inner watch with 2 scale refusals raises an outer one from 1 to 3.
FillRefusalWatch::~FillRefusalWatch()
{
    innermost_watch = outer_;
    if (outer_) {
        outer_->scale_ += scale_;
        outer_->node_cap_ += node_cap_;
    }
}

void FillRefusalWatch::report(FillRefusal why)
{
    if (innermost_watch)
        ++(why == FillRefusal::scale ? innermost_watch->scale_ : innermost_watch->node_cap_);
}

bool fill_nodes_within_cap(double cols, double rows)
{
    // The counts stay floating-point, so a huge grid gives a large product instead of an integer
    // overflow. An infinite or NaN count is refused like one above the cap.
    if (std::isfinite(cols) && std::isfinite(rows) && cols * rows <= AREA_FILL_NODE_CAP)
        return true;
    FillRefusalWatch::report(FillRefusal::node_cap);
    return false;
}

bool fill_scale_allowed(double k)
{
    // Written so that a NaN k fails the comparison and is refused as well.
    if (k >= AREA_FILL_MIN_K)
        return true;
    FillRefusalWatch::report(FillRefusal::scale);
    return false;
}

bool fill_walk_allowed(double k, double x0, double x1, double sx, double y0, double y1, double sy)
{
    // The negated comparisons refuse NaN along with zero and negative steps, with which the walks
    // would never end. A refusal for a bad step is not reported to the watch.
    if (!fill_scale_allowed(k) || !(sx > 0.0) || !(sy > 0.0))
        return false;
    // A span of 16 with step 6 gives floor(2.67) + 1 = 3 columns, at 0, 6 and 12. Rows get one
    // more as a reserve, so the estimate does not fall below the real walk.
    return fill_nodes_within_cap(std::floor((x1 - x0) / sx) + 1.0, std::floor((y1 - y0) / sy) + 2.0);
}

AreaFillGeometry build_forest_regrowth_geometry(const std::vector<QPointF>& c, double k)
{
    AreaFillGeometry g;
    if (c.empty())
        return g;
    g.tree_radius = 0.4 * k;
    walk_staggered(c, k, 6 * k, 6 * k, 3 * k, [&](double x, double y) { g.trees.emplace_back(x, y); });
    return g;
}

AreaFillGeometry build_garden_geometry(const std::vector<QPointF>& c, double k)
{
    AreaFillGeometry g;
    if (c.empty())
        return g;
    g.tree_radius = 0.75 * k;
    // A shift of 0 leaves odd columns level with even ones, so the trees stand in a square grid
    // and not a staggered one.
    walk_staggered(c, k, 6 * k, 6 * k, 0.0, [&](double x, double y) { g.trees.emplace_back(x, y); });
    return g;
}

AreaFillGeometry build_windfall_geometry(const std::vector<QPointF>& c, double k)
{
    AreaFillGeometry g;
    walk_staggered(c, k, 8 * k, 8 * k, 4 * k, [&](double x, double y) {
        g.lines.push_back(seg(x - 0.8 * k, y, x + 0.8 * k, y));
        g.lines.push_back(seg(x - 0.8 * k, y, x + 0.8 * k, y + 1.6 * k));
    });
    return g;
}

AreaFillGeometry build_clearcut_geometry(const std::vector<QPointF>& c, double k)
{
    AreaFillGeometry g;
    walk_staggered(c, k, 8 * k, 8 * k, 4 * k, [&](double x, double y) {
        // Both lines start at the motif's west end and form an L; the second line of the windfall
        // motif leans over to the east end instead.
        g.lines.push_back(seg(x - 0.9 * k, y, x + 0.9 * k, y));
        g.lines.push_back(seg(x - 0.9 * k, y, x - 0.9 * k, y + 1.6 * k));
    });
    return g;
}

AreaFillGeometry build_grass_geometry(const std::vector<QPointF>& c, double k)
{
    AreaFillGeometry g;
    // Odd columns are raised by half the row step of 12 k. Only the node is tested against the
    // contour, so strokes near the boundary may cross it.
    walk_staggered(c, k, 6 * k, 12 * k, 6 * k, [&](double x, double y) {
        g.strokes.push_back(seg(x, y - 0.6 * k, x, y + 0.6 * k));
        g.strokes.push_back(seg(x + 0.8 * k, y - 0.6 * k, x + 0.8 * k, y + 0.6 * k));
    });
    return g;
}

AreaFillGeometry build_tall_grass_geometry(const std::vector<QPointF>& c, double k)
{
    AreaFillGeometry g;
    walk_staggered(c, k, 6 * k, 12 * k, 6 * k, [&](double x, double y) {
        for (double dx : {0.0, 0.8 * k, 1.6 * k})
            g.strokes.push_back(seg(x + dx, y - 0.8 * k, x + dx, y + 0.8 * k));
    });
    return g;
}

AreaFillGeometry build_reed_geometry(const std::vector<QPointF>& c, double k, const std::optional<ReedPattern>& pattern)
{
    AreaFillGeometry g;
    if (!pattern)
        return g;
    // One box over all lines gives the tuft a single centre, so its lines turn together and keep
    // their places relative to each other.
    std::vector<QPointF> all;
    for (const auto& line : *pattern)
        all.insert(all.end(), line.begin(), line.end());
    const std::optional<FillBox> pb = fill_box_of(all);
    if (!pb)
        return g;
    const double cx = (pb->minx + pb->maxx) / 2.0, cy = (pb->miny + pb->maxy) / 2.0;
    // A quarter turn counter-clockwise about the tuft's centre, scaled to the map.
    std::vector<FillRing> offsets;
    for (const auto& line : *pattern) {
        FillRing r;
        // An offset (dx, dy) from the centre becomes (-dy, dx) times k: with k = 2, a point 1 east
        // of the centre ends up 2 north of it. This is done once, and each node then only adds its
        // position.
        for (const QPointF& p : line)
            r.emplace_back(-(p.y() - cy) * k, (p.x() - cx) * k);
        offsets.push_back(std::move(r));
    }
    walk_staggered(c, k, 6 * k, 12 * k, 6 * k, [&](double x, double y) {
        for (const FillRing& o : offsets) {
            FillRing r;
            r.reserve(o.size());
            for (const QPointF& p : o)
                r.emplace_back(p.x() + x, p.y() + y);
            g.polygons.push_back(std::move(r));
        }
    });
    return g;
}

AreaFillGeometry build_lawn_geometry(const std::vector<QPointF>& c, double k)
{
    AreaFillGeometry g;
    walk_staggered(c, k, 10 * k / 1.5, 10 * k, 5 * k, [&](double x, double y) {
        // A run of 0.6 k and a rise of 1.2 k * sin 60° make a stroke 1.2 k long at 60 degrees; the
        // next line mirrors it to the west.
        g.strokes.push_back(seg(x, y, x + 0.6 * k, y + 1.2 * k * SIN60));
        g.strokes.push_back(seg(x, y, x - 0.6 * k, y + 1.2 * k * SIN60));
        g.circles.push_back({x - 0.7 * k, y, 0.1 * k, false});
        g.circles.push_back({x + 0.7 * k, y, 0.1 * k, false});
    });
    return g;
}

AreaFillGeometry build_bog_geometry(const std::vector<QPointF>& c, double k)
{
    AreaFillGeometry g;
    walk_staggered(c, k, 10 * k, 10 * k, 5 * k, [&](double x, double y) {
        g.strokes.push_back(seg(x - 0.4 * k, y, x + 0.4 * k, y));
        g.strokes.push_back(seg(x - 1.2 * k, y + 1.0 * k, x + 1.2 * k, y + 1.0 * k));
        g.strokes.push_back(seg(x - 2.0 * k, y + 2.0 * k, x + 2.0 * k, y + 2.0 * k));
    });
    return g;
}

AreaFillGeometry build_stone_geometry(const std::vector<QPointF>& c, double k)
{
    AreaFillGeometry g;
    const std::optional<FillBox> b = fill_box_of(c);
    if (!b || c.size() < 3)
        return g;
    const double w = 16.5 * k, h = 8.9 * k;
    const double x0 = b->minx - 2 * w, x1 = b->maxx + 2 * w, y0 = b->miny - 2 * h, y1 = b->maxy + 2 * h;
    // Twelve triangles per tile, each with its own inside test.
    if (!fill_walk_allowed(k, x0, x1, w, y0, y1, h / 12.0))
        return g;
    int column = 0;
    for (double x = x0; x <= x1; x += w, ++column) {
        const bool odd = column % 2 == 1;
        for (double y = y0 + (odd ? h / 2.0 : 0.0); y <= y1; y += h)
            for (const StoneTriangle& t : STONE_TILE) {
                auto at = [&](double tx, double ty) {
                    // Odd columns use the tile mirrored left to right: a corner at tx = 0 lands on
                    // the tile's east edge.
                    const double mx = odd ? STONE_TILE_W - tx : tx;
                    return QPointF(x + mx / STONE_TILE_W * w, y + ty / STONE_TILE_H * h);
                };
                FillRing tri{at(t.ax, t.ay), at(t.bx, t.by), at(t.cx, t.cy)};
                // The centroid decides for the whole triangle. It is kept or dropped uncut, so
                // kept ones may stick out over the contour.
                const QPointF m = (tri[0] + tri[1] + tri[2]) / 3.0;
                if (fill_point_in_poly(m.x(), m.y(), c))
                    g.triangles.push_back(std::move(tri));
            }
    }
    return g;
}

AreaFillGeometry build_landslide_geometry(const std::vector<QPointF>& c)
{
    AreaFillGeometry g;
    const std::size_t n = c.size();
    if (n < 3) {
        g.smooth_contour = c;
        return g;
    }
    g.smooth_contour.reserve(1 + (n - 1) * 8 + 1);
    g.smooth_contour.push_back(c[0]);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const QPointF& p1 = c[i];
        const QPointF& p2 = c[i + 1];
        // At the two ends the missing neighbour is replaced by the segment's own end point. The
        // curve is therefore not smoothed across the place where the contour closes.
        const QPointF& p0 = i == 0 ? c[i] : c[i - 1];
        const QPointF& p3 = i + 2 < n ? c[i + 2] : c[i + 1];
        // The factor 0.5 / 6 is one twelfth: neighbours 12 apart move the control point by 1 from
        // its vertex, parallel to the line between those neighbours.
        const QPointF c1 = p1 + (p2 - p0) * (0.5 / 6.0), c2 = p2 - (p3 - p1) * (0.5 / 6.0);
        // The eighth step takes p2 itself and not a computed value, so the curve keeps the
        // contour's vertices without rounding. A contour that already repeats its first point thus
        // gets no second closing point below.
        for (int s = 1; s <= 8; ++s)
            g.smooth_contour.push_back(s == 8 ? p2 : bezier(p1, c1, c2, p2, s / 8.0));
    }
    if (g.smooth_contour.back() != c[0])
        g.smooth_contour.push_back(c[0]);
    return g;
}

std::vector<FillRing> build_gravel_pattern_polygons(const std::vector<QPointF>& c, double k)
{
    std::vector<FillRing> out;
    const double a = 1.45 * k, b = 1.25 * k, cc = 0.8 * k, p = (a + b + cc) / 2.0;
    // Heron's formula from the three sides; max() keeps a slightly negative rounding result out of
    // the root. For k = 1 the half perimeter is 1.75, the area about 0.499 and the height over
    // side cc about 1.25.
    const double area = std::sqrt(std::max(0.0, p * (p - a) * (p - b) * (p - cc)));
    const double h = area > 0.0 ? 2.0 * area / cc : 0.0;
    // The apex stands over the middle of the base, so a and b only determine the height and the
    // drawn triangle is isosceles.
    const QPointF base[3] = {{-cc / 2, -h / 2}, {cc / 2, -h / 2}, {0.0, h / 2}};
    walk_soil_grid(c, k, 5.0 * k, [&](double x, double y, long t) {
        FillRing tri;
        // Each further node turns the triangle 25 degrees clockwise: node 0 is upright and node 3
        // is turned by 75. Turning comes before the shift, or the triangle would swing about the
        // map origin.
        for (const QPointF& v : base)
            tri.push_back(turned(v, -25.0 * static_cast<double>(t)) + QPointF(x, y));
        out.push_back(std::move(tri));
    });
    return out;
}

std::vector<FillRing> build_boulder_pattern_polygons(const std::vector<QPointF>& c, double k,
                                                     const std::optional<std::vector<QPointF>>& outline)
{
    std::vector<FillRing> out;
    // A missing outline and an empty one both give no box, and the result is then empty without a
    // walk.
    const std::optional<FillBox> ob = outline ? fill_box_of(*outline) : std::nullopt;
    if (!ob)
        return out;
    const QPointF centre((ob->minx + ob->maxx) / 2.0, (ob->miny + ob->maxy) / 2.0);
    walk_soil_grid(c, k, 7.0 * k, [&](double x, double y, long t) {
        if (outline->size() < 3)
            return;
        FillRing ring;
        ring.reserve(outline->size());
        // Subtracting the box centre makes the outline turn about its own middle, by 42 degrees
        // clockwise for each further node.
        for (const QPointF& v : *outline)
            ring.push_back(turned((v - centre) * k, -42.0 * static_cast<double>(t)) + QPointF(x, y));
        out.push_back(std::move(ring));
    });
    return out;
}

std::vector<TalusCircle> generate_talus_circles(const std::vector<QPointF>& c, double k)
{
    std::vector<TalusCircle> out;
    const std::optional<FillBox> b = fill_box_of(c);
    // The random steps are seeded from the contour, so the same contour and k give the same
    // circles when the fill is built again.
    const std::optional<std::int64_t> seed = contour_fill_seed(c);
    if (!b || !seed || c.size() < 3)
        return out;
    // The margin is in metres whatever the scale.
    const double margin = 2.0, r = 0.1 * k;
    const double x0 = b->minx - margin, x1 = b->maxx + margin, y0 = b->miny - margin, y1 = b->maxy + margin;
    // The steps drawn below are at least 1.3 k, so checking with 1.3 k counts the densest possible
    // walk against the cap.
    if (!fill_walk_allowed(k, x0, x1, 1.3 * k, y0, y1, 1.3 * k))
        return out;
    FillRandom rng(*seed);
    int column = 0;
    for (double x = x0; x <= x1; ++column) {
        // One column step is drawn before the row steps of that column. All draws share one
        // sequence, so adding, dropping or reordering a draw changes every later circle.
        const double sx = rng.uniform(1.3, 1.8) * k;
        for (double y = y0 + (column % 2 == 1 ? sx / 2.0 : 0.0); y <= y1;) {
            // Drawn for nodes outside the contour too, since the walk needs the step to advance.
            // Whether a node lies inside does not affect the positions after it.
            const double sy = rng.uniform(1.3, 1.8) * k;
            if (fill_point_in_poly(x, y, c))
                out.push_back({x, y, r});
            y += sy;
        }
        x += sx;
    }
    return out;
}

std::vector<QPointF> contour_coords_of(const AreaSymbolRecord& record)
{
    std::vector<QPointF> out;
    out.reserve(record.contour.size());
    // Null points are skipped, so the result can be shorter than the contour and its indices need
    // not match the record's. East becomes x and north becomes y.
    for (const PointPtr& p : record.contour)
        if (p)
            out.emplace_back(p->east, p->north);
    return out;
}
