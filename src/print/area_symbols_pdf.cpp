// Area and relief symbols on a sheet page: forest-regrowth saplings, relief signs,
// landslides, the pattern fills of the own area kinds, windfall and clearcut. Patterns
// are laid out in ground metres of the print scale (k = max(1, d) / 1000), so they keep
// their paper size; every record's outline is drawn, also when its pattern is missing.
#include "print/plan_content_pdf.h"
#include "areas/stone_tile.h"

#include "areas/area_fill_builders.h"
#include "areas/area_fill_cache.h"
#include "areas/boulder_pattern.h"
#include "areas/surface_fills.h"
#include "areas/reed_pattern.h"
#include "areas/vegetation_fills.h"
#include "print/pdf_canvas.h"
#include "print/pdf_signs.h"
#include "canvas/paint_layers.h"
#include "signs/block_library.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double mm = PT_PER_MM;
const std::vector<double> kOutlineDash{3.0, 2.0};

struct Rgb {
    double r, g, b;
};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGreen{0.0, 0.5, 0.0};
constexpr Rgb kBrown{139 / 255.0, 69 / 255.0, 19 / 255.0};
constexpr Rgb kDarkBrown{120 / 255.0, 72 / 255.0, 0.0};

// One page's drawing context: canvas, mapping and scale travel together to the helpers below. It
// holds references to the canvas, the mapping and the visible rectangle, so it must not outlive
// the call that built it. A k of 0.5 (1:500) makes a pattern step of 6 * k equal 3 m on the ground
// and 6 mm on paper.
struct Sheet {
    PdfCanvas& c;
    const PageMapping& to_page;
    double k;   // ground metres per paper millimetre
    double w;   // symbol line width, points
    const QRectF& visible;
    QPointF at(double e, double n) const { return to_page(e, n); }
    QPointF at(const QPointF& p) const { return to_page(p.x(), p.y()); }
    // Maps two points the given metres apart along east and takes the page distance, so the page
    // offset cancels out. Just the page x is compared, which relies on east running along it; the
    // result is in points.
    double len(double metres) const { return std::abs(to_page(metres, 0).x() - to_page(0, 0).x()); }
    void stroke(const Rgb& c_) const { c.set_stroke_rgb(c_.r, c_.g, c_.b); }
    void fill(const Rgb& c_) const { c.set_fill_rgb(c_.r, c_.g, c_.b); }
};

struct Box {
    double x0, y0, x1, y1;
};

// Reads pts[0] before the loop, so callers must pass at least one point; they test the contour
// size or emptiness first.
Box box_of(const std::vector<QPointF>& pts)
{
    Box b{pts[0].x(), pts[0].y(), pts[0].x(), pts[0].y()};
    for (const QPointF& p : pts) {
        b.x0 = std::min(b.x0, p.x()), b.x1 = std::max(b.x1, p.x());
        b.y0 = std::min(b.y0, p.y()), b.y1 = std::max(b.y1, p.y());
    }
    return b;
}

// Tests in ground metres, before mapping to the page. reach widens the box for signs that overhang
// the outline, and it also gives a perfectly straight edge a box with some width, since
// QRectF::intersects returns false for a rectangle without one.
bool reaches_sheet(const Sheet& s, const std::vector<QPointF>& pts, double reach)
{
    const Box b = box_of(pts);
    return QRectF(QPointF(b.x0 - reach, b.y0 - reach), QPointF(b.x1 + reach, b.y1 + reach)).intersects(s.visible);
}

QPolygonF mapped(const Sheet& s, const std::vector<QPointF>& pts)
{
    QPolygonF out;
    for (const QPointF& p : pts)
        out << s.at(p);
    return out;
}

// Works on its own copy, so the record's contour stays as it was. Corners A, B, C become A, B, C,
// A, from which outline draws AB, BC and CA; a ring that already repeats its start is left alone
// and gains no zero-length edge.
std::vector<QPointF> closed_ring(std::vector<QPointF> pts)
{
    if (!pts.empty() && pts.front() != pts.back())
        pts.push_back(pts.front());
    return pts;
}

// The outline as one segment per edge, so that the dash starts afresh at each vertex.
void outline(const Sheet& s, const std::vector<QPointF>& contour, const Rgb& colour,
             const std::vector<double>& dash = kOutlineDash)
{
    s.stroke(colour);
    s.c.set_line_width(s.w);
    s.c.set_dash(dash);
    const std::vector<QPointF> ring = closed_ring(contour);
    std::vector<QLineF> segs;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        segs.emplace_back(s.at(ring[i]), s.at(ring[i + 1]));
    s.c.lines(segs);
    // Back to a solid line: fill patterns such as garden and bog set no dash of their own and
    // would come out dashed.
    s.c.set_dash({});
}

// Columns from x0 by dx while x <= x_end; in column i rows from y0 (raised in odd
// columns) by dy while y <= y_end; column by column, south to north. A walk over the
// node cap lays out nothing, as on the canvas and in the DXF, and is reported.
template <typename F>
void grid_walk(double x0, double y0, double x_end, double y_end, double dx, double dy, double raise, F&& f)
{
    // Written as !(d > 0) so that a NaN step is refused as well as zero, which would keep the
    // loops from ending. The node estimate leans high: from 0 to 20 by 6 gives floor(3.33) + 1 = 4
    // columns (0, 6, 12, 18), and the same span of rows counts one more, 5.
    if (!(dx > 0.0) || !(dy > 0.0) ||
        !fill_nodes_within_cap(std::floor((x_end - x0) / dx) + 1.0, std::floor((y_end - y0) / dy) + 2.0))
        return;
    for (long i = 0;; ++i) {
        const double x = x0 + static_cast<double>(i) * dx;
        if (x > x_end)
            return;
        for (long j = 0;; ++j) {
            const double y = y0 + (i % 2 ? raise : 0.0) + static_cast<double>(j) * dy;
            if (y > y_end)
                break;
            f(x, y, i);
        }
    }
}

// --- Own pattern kinds ---

// The canvas cache entry of a record whose fill an edit stored (the stored lists win, the
// rest generated at the survey scale, as the canvas shows it), else null: an untouched
// record's pattern is laid out at the print scale.
const AreaFillEntry* edited_entry(const PdfPlan& plan, const char* list, std::size_t i, const PdfArea& a)
{
    if (!a.stored.any())
        return nullptr;
    return &plan.area_entry(list, i, [&] {
        QString kind = QString::fromLatin1(list);
        // sizeof counts the terminating zero, hence the - 1: six characters go, and "garden_areas"
        // becomes the kind "garden". List names passed here must therefore end in "_areas".
        kind.chop(int(sizeof("_areas")) - 1);
        AreaFillSources sources;
        sources.reed = plan.reed_pattern;
        if (!plan.boulder_ring.empty())
            sources.boulder = plan.boulder_ring;
        // The survey scale, not the print scale, sets this k, so an edited fill keeps its ground
        // layout when the two differ; the print code just maps it to the page.
        const double k = _survey_scale_factor(plan.snap.survey_scale);
        return build_area_fill_entry(kind, a.contour, a.symbol_id, a.stored, k, sources);
    });
}

void segments(const Sheet& s, const std::vector<FillSegment>& g)
{
    std::vector<QLineF> segs;
    segs.reserve(g.size());
    for (const FillSegment& f : g)
        segs.emplace_back(s.at(f.a), s.at(f.b));
    s.c.lines(segs);
}

// Stroked, unfilled circles of a ground radius, never below min_pt on the page.
void open_circles(const Sheet& s, const std::vector<QPointF>& centres, double radius, double min_pt)
{
    const double r = std::max(min_pt, s.len(radius));
    for (const QPointF& c : centres) {
        const QPointF p = s.at(c);
        s.c.circle(p.x(), p.y(), r, true, false);
    }
}

void filled_rings(const Sheet& s, const std::vector<FillRing>& rings)
{
    for (const FillRing& r : rings)
        if (r.size() >= 3)
            s.c.polyline(mapped(s, closed_ring(r)), true, false, true);
}

void vertical_strokes(const Sheet& s, const PdfArea& a, const AreaFillEntry* e, int count, double half_height)
{
    if (e)
        return segments(s, e->fill.strokes);
    const Box b = box_of(a.contour);
    // Half the stroke height in points, applied to page y below, so the strokes stand upright on
    // the page. A half_height of 0.6 gives strokes 1.2 mm tall; strokes shorter than 2 points are
    // raised to that.
    const double half = std::max(1.0, s.len(half_height * s.k));
    std::vector<QLineF> segs;
    // Columns stand 6 mm apart and rows 12 mm, with odd columns raised by half a row to stagger
    // the tufts. Just the node is tested against the contour: the further strokes, 0.8 mm apart to
    // its east, may cross the outline.
    grid_walk(b.x0, b.y0, b.x1, b.y1, 6 * s.k, 12 * s.k, 6 * s.k, [&](double x, double y, long) {
        if (!fill_point_in_poly(x, y, a.contour))
            return;
        for (int m = 0; m < count; ++m) {
            const QPointF p = s.at(x + m * 0.8 * s.k, y);
            segs.emplace_back(p.x(), p.y() - half, p.x(), p.y() + half);
        }
    });
    s.c.lines(segs);
}

void garden(const Sheet& s, const PdfArea& a, const AreaFillEntry* e)
{
    if (e)
        return open_circles(s, e->fill.trees, e->fill.tree_radius, 1.0);
    const Box b = box_of(a.contour);
    const double r = std::max(1.0, s.len(0.75 * s.k));
    grid_walk(b.x0, b.y0, b.x1 + 3 * s.k, b.y1 + 3 * s.k, 6 * s.k, 6 * s.k, 0.0, [&](double x, double y, long) {
        if (fill_point_in_poly(x, y, a.contour)) {
            const QPointF p = s.at(x, y);
            s.c.circle(p.x(), p.y(), r, true, false);
        }
    });
}

void bog(const Sheet& s, const PdfArea& a, const AreaFillEntry* e)
{
    if (e)
        return segments(s, e->fill.strokes);
    const Box b = box_of(a.contour);
    std::vector<QLineF> segs;
    grid_walk(b.x0, b.y0, b.x1 + 5 * s.k, b.y1 + 5 * s.k, 10 * s.k, 10 * s.k, 5 * s.k, [&](double x, double y, long) {
        if (!fill_point_in_poly(x, y, a.contour))
            return;
        // Stroke lengths in millimetres, from south to north, widening upward. At k = 1 a node at
        // (0, 0) gets strokes from -0.4 to 0.4 at y = 0, from -1.2 to 1.2 at y = 1 and from -2 to
        // 2 at y = 2.
        const double lengths[] = {0.8, 2.4, 4.0};
        for (int m = 0; m < 3; ++m) {
            const double h = lengths[m] * s.k / 2.0, yy = y + m * s.k;
            segs.emplace_back(s.at(x - h, yy), s.at(x + h, yy));
        }
    });
    s.c.lines(segs);
}

void lawn(const Sheet& s, const PdfArea& a, const AreaFillEntry* e)
{
    if (e) {
        segments(s, e->fill.strokes);
        for (const FillCircle& d : e->fill.circles) {
            const QPointF p = s.at(d.east, d.north);
            s.c.circle(p.x(), p.y(), std::max(0.5, s.len(d.radius)), true, false);
        }
        return;
    }
    const Box b = box_of(a.contour);
    // Two strokes leave each node, each 1.2 mm long at 60 degrees to the horizontal: the sideways
    // part is 1.2 * cos 60 = 0.6 mm, the rise 1.2 * sin 60, about 1.04 mm.
    const double rise = 1.2 * s.k * std::sin(M_PI / 3.0);
    // A radius of 0.1 mm is about 0.28 points, so at the print scale the floor of 0.5 points
    // decides the dot size.
    const double dot = std::max(0.5, s.len(0.1 * s.k));
    std::vector<QLineF> segs;
    std::vector<QPointF> dots;
    grid_walk(b.x0, b.y0, b.x1, b.y1, 10 * s.k / 1.5, 10 * s.k, 5 * s.k, [&](double x, double y, long) {
        if (!fill_point_in_poly(x, y, a.contour))
            return;
        segs.emplace_back(s.at(x, y), s.at(x + 0.6 * s.k, y + rise));
        segs.emplace_back(s.at(x, y), s.at(x - 0.6 * s.k, y + rise));
        dots.push_back(s.at(x - 0.7 * s.k, y));
        dots.push_back(s.at(x + 0.7 * s.k, y));
    });
    s.c.lines(segs);
    for (const QPointF& p : dots)
        s.c.circle(p.x(), p.y(), dot, true, false);
}

void reed(const Sheet& s, const PdfArea& a, const AreaFillEntry* e, const std::array<std::vector<QPointF>, 3>* shapes)
{
    const Box b = box_of(a.contour);
    s.fill(kBlack);
    s.stroke(kBlack);
    if (e)
        return filled_rings(s, e->fill.polygons);
    if (!shapes)
        return;
    grid_walk(b.x0, b.y0, b.x1 + 6 * s.k, b.y1 + 6 * s.k, 6 * s.k, 12 * s.k, 6 * s.k, [&](double x, double y, long) {
        if (!fill_point_in_poly(x, y, a.contour))
            return;
        for (const std::vector<QPointF>& shape : *shapes) {
            if (shape.size() < 3)
                continue;
            // The shapes are already in metres and centred on zero by reed_shapes, so adding the
            // node to each point moves the whole tuft there with its parts in place.
            std::vector<QPointF> moved;
            for (const QPointF& p : shape)
                moved.emplace_back(x + p.x(), y + p.y());
            s.c.polyline(mapped(s, closed_ring(moved)), true, false, true);
        }
    });
}

// Twelve triangles of a 15.328 x 8.048 frame; odd columns mirrored and raised half a tile.
void stone(const Sheet& s, const PdfArea& a, const AreaFillEntry* e)
{
    const double W = 16.5 * s.k, H = 8.9 * s.k;
    const Box b = box_of(a.contour);
    s.c.save_state();
    // Tiles are not tested against the contour; the clip trims them at its edge. It belongs to the
    // saved state, so the restore has to come on the edited path too, or later areas would be cut
    // to this one.
    s.c.clip_polygon(mapped(s, a.contour));
    s.fill(kBrown);
    if (e) {
        filled_rings(s, e->fill.triangles);
        s.c.restore_state();
        return;
    }
    // Starts and ends one tile beyond the box so that tiles reaching in from outside are drawn.
    // Odd columns begin half a tile higher, at b.y0 - H / 2, which is still below the contour.
    grid_walk(b.x0 - W, b.y0 - H, b.x1 + W, b.y1 + H, W, H, H / 2.0, [&](double x, double y, long i) {
        for (const StoneTriangle& t : STONE_TILE) {
            const double corners[3][2] = {{t.ax, t.ay}, {t.bx, t.by}, {t.cx, t.cy}};
            QPolygonF poly;
            for (const auto& c : corners) {
                // Mirrors within the tile: in an odd column a corner at 0 goes to STONE_TILE_W and
                // lands on the tile's right edge, x + W.
                const double tx = i % 2 ? STONE_TILE_W - c[0] : c[0];
                poly << s.at(x + tx / STONE_TILE_W * W, y + c[1] / STONE_TILE_H * H);
            }
            s.c.polyline(poly, true, false, true);
        }
    });
    s.c.restore_state();
}

// Copies of a shape (centred, in metres) at the inside nodes, turned by step degrees
// clockwise per copy, clipped to the outline.
void turned_copies(const Sheet& s, const PdfArea& a, const AreaFillEntry* e, const std::vector<QPointF>& shape,
                   double spacing, double margin, double step_deg, const Rgb& colour)
{
    const Box b = box_of(a.contour);
    s.c.save_state();
    s.c.clip_polygon(mapped(s, a.contour));
    s.fill(colour);
    if (e) {
        filled_rings(s, e->fill.polygons);
        s.c.restore_state();
        return;
    }
    long n = 0;
    grid_walk(b.x0 - margin, b.y0 - margin, b.x1 + margin, b.y1 + margin, spacing, spacing, spacing / 2.0,
              [&](double x, double y, long) {
                  if (!fill_point_in_poly(x, y, a.contour))
                      return;
                  // n counts just the copies drawn, since nodes outside the contour return above.
                  // With a step of 25 degrees the copies stand at 0, -25, -50 and so on; the minus
                  // makes the turn clockwise with north up.
                  const double r = -step_deg * static_cast<double>(n++) * M_PI / 180.0;
                  const double cr = std::cos(r), sr = std::sin(r);
                  QPolygonF poly;
                  for (const QPointF& p : shape)
                      poly << s.at(x + p.x() * cr - p.y() * sr, y + p.x() * sr + p.y() * cr);
                  s.c.polyline(poly, true, false, true);
              });
    s.c.restore_state();
}

void gravel(const Sheet& s, const PdfArea& a, const AreaFillEntry* e)
{
    // An upright triangle 0.8 mm wide and about 1.25 mm tall. Its box is centred on (0, 0), the
    // point about which turned_copies rotates.
    const double c = 0.8 * s.k, h = 1.2484365222148863 * s.k;
    turned_copies(s, a, e, {{-c / 2, -h / 2}, {c / 2, -h / 2}, {0, h / 2}}, 5 * s.k, 5 * s.k, 25.0, kBrown);
}

void talus(const Sheet& s, const PdfArea& a)
{
    s.fill(kBrown);
    s.stroke(kBrown);
    s.c.set_line_width(s.w);
    s.c.set_dash({});
    // The circles are stored in ground metres with the record, so they are placed as they are,
    // without a grid walk. A negative radius counts as 0, and the floor then prints it with 0.5
    // points.
    for (const TalusCircle& t : a.circles) {
        const QPointF p = s.at(t.x, t.y);
        s.c.circle(p.x(), p.y(), std::max(0.5, s.len(std::max(0.0, t.radius))), true, true);
    }
}

// Reed tufts turned a quarter counter-clockwise about their centre, in metres of k.
std::optional<std::array<std::vector<QPointF>, 3>> reed_shapes(const std::optional<ReedPattern>& pattern, double k)
{
    if (!pattern)
        return std::nullopt;
    std::vector<QPointF> all;
    for (const std::vector<QPointF>& p : *pattern)
        all.insert(all.end(), p.begin(), p.end());
    if (all.empty())
        return std::nullopt;
    // One box around the three shapes together keeps their places relative to each other; a box
    // for each would pile them on the centre. The emptiness test above is needed because box_of
    // reads the first point.
    const Box b = box_of(all);
    const double cx = (b.x0 + b.x1) / 2.0, cy = (b.y0 + b.y1) / 2.0;
    std::array<std::vector<QPointF>, 3> out;
    // A quarter turn maps an offset (x, y) to (-y, x): with k = 0.5, a point 2 east and 1 north of
    // the centre goes to (-0.5, 1).
    for (std::size_t i = 0; i < 3; ++i)
        for (const QPointF& p : (*pattern)[i])
            out[i].emplace_back(-(p.y() - cy) * k, (p.x() - cx) * k);
    return out;
}

std::vector<QPointF> boulder_shape(const std::vector<QPointF>& ring, double k)
{
    // An empty result tells _draw_remaining_symbol_patterns that there is no figure to copy, and
    // the early return keeps box_of from reading a first point that is not there.
    if (ring.empty())
        return {};
    const Box b = box_of(ring);
    const double cx = (b.x0 + b.x1) / 2.0, cy = (b.y0 + b.y1) / 2.0;
    std::vector<QPointF> out;
    for (const QPointF& p : ring)
        out.emplace_back((p.x() - cx) * k, (p.y() - cy) * k);
    return out;
}

const std::vector<PdfArea>& areas_of(const PdfPrintSnapshot& snap, const char* list)
{
    // A shared empty list lets the function return a reference even when the snapshot has no entry
    // under this name.
    static const std::vector<PdfArea> none;
    const auto it = snap.areas.find(QString::fromLatin1(list));
    return it == snap.areas.end() ? none : it->second;
}

// An area as the print's failure count names it: its list and its first vertex.
QString area_named(const char* list, const PdfArea& a)
{
    return QStringLiteral("%1 area at %2, %3")
        .arg(QLatin1String(list))
        .arg(a.contour[0].x(), 0, 'f', 3)
        .arg(a.contour[0].y(), 0, 'f', 3);
}

// An area whose pattern figure is missing prints its outline only, and is counted.
void count_missing_figure(const PdfPlan& plan, const char* list, const PdfArea& a)
{
    plan.failed(area_named(list, a) + QStringLiteral(": no pattern figure; outline only"));
}

// An area whose pattern walk was refused while `refused` watched prints its outline
// only, and is counted with the reason.
void count_refused(const PdfPlan& plan, const char* list, const PdfArea& a, const FillRefusalWatch& refused)
{
    // One reason per area: the node cap is asked first, so an area refused on both grounds is
    // counted once.
    if (refused.count(FillRefusal::node_cap))
        plan.failed(area_named(list, a) + QStringLiteral(": too many pattern nodes; outline only"));
    else if (refused.count(FillRefusal::scale))
        plan.failed(area_named(list, a) + QStringLiteral(": scale larger than 1:100; outline only"));
}

// The records of a list that can reach the sheet, with their outline drawn first.
template <typename F>
void each_area(const Sheet& s, const PdfPlan& plan, const char* list, const Rgb& colour, F&& pattern,
               const std::vector<double>& dash = kOutlineDash)
{
    const std::vector<PdfArea>& areas = areas_of(plan.snap, list);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const PdfArea& a = areas[i];
        if (a.contour.size() < 3 || !reaches_sheet(s, a.contour, 20.0 * s.k))
            continue;
        try {
            outline(s, a.contour, colour, dash);
            s.stroke(colour);
            // The watch has to exist before edited_entry and pattern run, as count_refused asks it
            // what was refused in that time. The outline is already drawn by then, so a refused
            // pattern leaves it on the page.
            const FillRefusalWatch refused;
            pattern(a, edited_entry(plan, list, i, a));
            count_refused(plan, list, a, refused);
        } catch (...) {
            // Counts the failed area and goes on, so one bad record does not cost the rest of the
            // list.
            plan.failed(area_named(list, a));
        }
    }
}

// --- Terrain symbols drawn by the plan itself ---

void saplings(const Sheet& s, const PdfPlan& plan)
{
    // Draws the circles alone. The dashed outline of the same records comes later, from the empty
    // pattern given for this list in _draw_remaining_symbol_patterns. The radius is 0.4 mm, held
    // at 0.5 points or more.
    const double r = std::max(0.5, s.len(0.4 * s.k));
    s.stroke(kBlack);
    s.c.set_line_width(s.w);
    s.c.set_dash({});
    const std::vector<PdfArea>& areas = areas_of(plan.snap, "forest_regrowth_areas");
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const PdfArea& a = areas[i];
        if (a.contour.size() < 3 || !reaches_sheet(s, a.contour, 5.0 * s.k))
            continue;
        const FillRefusalWatch refused;
        if (const AreaFillEntry* e = edited_entry(plan, "forest_regrowth_areas", i, a)) {
            open_circles(s, e->fill.trees, e->fill.tree_radius, 0.5);
        } else {
            const Box b = box_of(a.contour);
            grid_walk(b.x0, b.y0, b.x1 + 3 * s.k, b.y1 + 3 * s.k, 6 * s.k, 6 * s.k, 3 * s.k,
                      [&](double x, double y, long) {
                          if (fill_point_in_poly(x, y, a.contour)) {
                              const QPointF p = s.at(x, y);
                              s.c.circle(p.x(), p.y(), r, true, false);
                          }
                      });
        }
        count_refused(plan, "forest_regrowth_areas", a, refused);
    }
}

void relief(const Sheet& s, const PdfPlan& plan)
{
    for (std::size_t kind = 0; kind < plan.snap.relief.size(); ++kind) {
        const Rgb colour = kind < 2 ? kBrown : kBlack;
        for (const PdfRelief& r : plan.snap.relief[kind]) {
            // Edges and hachure ends together decide whether the record reaches the sheet, so one
            // that has just hachures is still drawn. Circles do not take part in the test.
            std::vector<QPointF> all = r.upper;
            all.insert(all.end(), r.lower.begin(), r.lower.end());
            for (const ReliefStroke& h : r.strokes) {
                all.emplace_back(h.e1, h.n1);
                all.emplace_back(h.e2, h.n2);
            }
            if (all.empty() || !reaches_sheet(s, all, 2.0 * s.k))
                continue;
            if (r.upper.size() >= 2 && r.lower.size() >= 2) {
                // The upper edge forwards and the lower one backwards walk round the band: for
                // edges running the same way, upper A, B and lower C, D give A, B, D, C, where the
                // plain order would cross itself. The near-white fill comes before the edges and
                // hachures so that it does not cover them.
                std::vector<QPointF> band = r.upper;
                band.insert(band.end(), r.lower.rbegin(), r.lower.rend());
                s.fill({254 / 255.0, 254 / 255.0, 254 / 255.0});
                s.c.polyline(mapped(s, band), true, false, true);
            }
            s.stroke(colour);
            s.c.set_line_width(s.w);
            s.c.set_dash({});
            if (r.upper.size() >= 2)
                s.c.polyline(mapped(s, r.upper), false);
            if (r.lower.size() >= 2) {
                s.c.set_dash({6.0, 4.0});
                s.c.polyline(mapped(s, r.lower), false);
                s.c.set_dash({});
            }
            std::vector<QLineF> segs;
            for (const ReliefStroke& h : r.strokes)
                segs.emplace_back(s.at(h.e1, h.n1), s.at(h.e2, h.n2));
            s.c.lines(segs);
            if (kind == 3) {
                s.stroke(kBlack);
                for (const ReliefCircle& c : r.circles) {
                    const QPointF p = s.at(c.e, c.n);
                    const double pr = std::abs(s.at(c.e + c.r, c.n).x() - p.x());
                    s.c.circle(p.x(), p.y(), pr > 0.0 ? pr : 0.5, true, false);
                }
            }
        }
    }
}

// Near-white ground with a dashed brown border; the contours show dashed inside the
// surveyed outline only.
void landslides(const Sheet& s, const PdfPlan& plan, double d)
{
    // Landslides have their own factor: a scale of 0 counts as 1:1000, and values under 1 are not
    // raised as they are for s.k. At d = 500 sc is 0.5, so the border dash of 0.5 * sc is 0.25 m,
    // 0.5 mm on paper.
    const double sc = d != 0.0 ? d / 1000.0 : 1.0;
    const double border = std::max(1.0, s.len(0.5 * sc));
    const std::vector<double> inner{std::max(1.0, s.len(3.0 * sc)), std::max(1.0, s.len(1.0 * sc))};
    for (const PdfArea& a : areas_of(plan.snap, "landslide_areas")) {
        if (a.contour.size() < 3 || !reaches_sheet(s, a.contour, 2.0 * s.k))
            continue;
        std::vector<QPointF> smooth;
        try {
            smooth = build_landslide_geometry(a.contour).smooth_contour;
        } catch (...) {
            smooth.clear();
        }
        // Smoothing that throws or yields fewer than three points falls back to the surveyed
        // contour, so the ground and border are still drawn.
        const QPolygonF ring = mapped(s, closed_ring(smooth.size() >= 3 ? smooth : a.contour));
        s.c.save_state();
        try {
            s.fill({254 / 255.0, 254 / 255.0, 254 / 255.0});
            s.c.polyline(ring, true, false, true);
            s.stroke(kBrown);
            s.c.set_line_width(s.w);
            s.c.set_dash({border, border});
            s.c.polyline(ring, true, true, false);
            // Clipped just now, after the border, because the smoothed ring need not lie inside
            // the surveyed contour; earlier clipping would cut parts of the border away.
            s.c.clip_polygon(mapped(s, a.contour));
            s.c.set_line_join(1);
            s.c.set_line_cap(1);
            s.c.set_dash(inner);
            const QRectF box = ring.boundingRect();
            for (const PdfPlan::Contour& line : plan.contours) {
                // Skips contour lines whose page box misses the landslide. Two opposite ground
                // corners may swap their order on the page, so the rectangle is normalized before
                // the test.
                if (!box.intersects(QRectF(s.at(line.box.bottomLeft()), s.at(line.box.topRight())).normalized()))
                    continue;
                if (line.thick) {
                    s.stroke(kDarkBrown);
                    s.c.set_line_width(0.2 * mm);
                } else {
                    s.stroke({160 / 255.0, 100 / 255.0, 40 / 255.0});
                    s.c.set_line_width(0.1 * mm);
                }
                s.c.polyline(mapped(s, line.points), false);
            }
        } catch (...) {
            plan.failed(QStringLiteral("landslide at %1, %2").arg(a.contour[0].x()).arg(a.contour[0].y()));
        }
        // Reached after a failure too, so the clip, the dash and the line ends set above do not
        // carry over to the next area.
        s.c.restore_state();
    }
}

// The dashed outline and the solid strokes of the windfall and clearcut fills (a
// staggered 8 k grid, as the canvas draws them).
void fallen_wood(const Sheet& s, const PdfPlan& plan, const char* list, bool windfall)
{
    const std::vector<PdfArea>& areas = areas_of(plan.snap, list);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const PdfArea& a = areas[i];
        if (a.contour.size() < 2 || !reaches_sheet(s, a.contour, 3.0 * s.k))
            continue;
        outline(s, a.contour, kBlack, {3.0, 2.0});
        if (a.contour.size() < 3)
            continue;
        std::vector<FillSegment> strokes;
        const FillRefusalWatch refused;
        try {
            if (const AreaFillEntry* e = edited_entry(plan, list, i, a))
                strokes = e->fill.lines;
            else
                strokes = (windfall ? build_windfall_geometry(a.contour, s.k)
                                    : build_clearcut_geometry(a.contour, s.k))
                              .lines;
        } catch (...) {
            strokes.clear();
        }
        count_refused(plan, list, a, refused);
        std::vector<QLineF> segs;
        for (const FillSegment& g : strokes)
            segs.emplace_back(s.at(g.a), s.at(g.b));
        s.c.set_dash({});
        s.c.lines(segs);
    }
}

} // namespace

void _draw_remaining_symbol_patterns(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, double k,
                                     double line_width, const QRectF& visible)
{
    const Sheet s{c, to_page, k, line_width, visible};
    c.set_line_width(line_width);
    using Entry = const AreaFillEntry*;
    // Later lists paint over earlier ones where areas overlap, so the order of these calls sets
    // what stays on top.
    each_area(s, plan, "garden_areas", kBlack, [&](const PdfArea& a, Entry e) { garden(s, a, e); });
    each_area(s, plan, "bog_areas", kGreen, [&](const PdfArea& a, Entry e) { bog(s, a, e); });
    each_area(s, plan, "forest_regrowth_areas", kBlack, [](const PdfArea&, Entry) {});
    each_area(s, plan, "grass_areas", kBlack, [&](const PdfArea& a, Entry e) { vertical_strokes(s, a, e, 2, 0.6); });
    each_area(s, plan, "tall_grass_areas", kBlack,
              [&](const PdfArea& a, Entry e) { vertical_strokes(s, a, e, 3, 0.8); });
    const std::optional<std::array<std::vector<QPointF>, 3>> tufts = reed_shapes(plan.reed_pattern, k);
    each_area(s, plan, "reed_areas", kBlack, [&](const PdfArea& a, Entry e) {
        // An edited record carries its own rings and does not need the tufts, so a missing figure
        // is counted just for untouched ones.
        if (!e && !tufts)
            count_missing_figure(plan, "reed_areas", a);
        reed(s, a, e, tufts ? &*tufts : nullptr);
    });
    each_area(s, plan, "stone_areas", kBlack, [&](const PdfArea& a, Entry e) { stone(s, a, e); });
    each_area(s, plan, "gravel_areas", kBrown, [&](const PdfArea& a, Entry e) { gravel(s, a, e); });
    const std::vector<QPointF> boulder = boulder_shape(plan.boulder_ring, k);
    each_area(s, plan, "boulder_areas", kDarkBrown, [&](const PdfArea& a, Entry e) {
        if (e || !boulder.empty())
            turned_copies(s, a, e, boulder, 7 * k, 14 * k, 42.0, kDarkBrown);
        else
            count_missing_figure(plan, "boulder_areas", a);
    });
    // One paper millimetre in points: talus outlines are dashed 1 mm on, 1 mm off instead of the
    // usual 3 and 2 points.
    const double t = s.len(k);
    each_area(s, plan, "talus_areas", kBrown, [&](const PdfArea& a, Entry) {
        // Circles the node cap refused when the area was made: the watch hears it again.
        if (a.circles.empty())
            generate_talus_circles(a.contour, _survey_scale_factor(plan.snap.survey_scale));
        talus(s, a);
    }, {t, t});
    each_area(s, plan, "lawn_areas", kBlack, [&](const PdfArea& a, Entry e) { lawn(s, a, e); });
    c.set_line_width(line_width);
    c.set_dash({});
}

namespace {

// Surface areas: library blocks, crosses and ring marks along the outline, or the clipped
// gabion mesh, at the survey scale.
void surface_fills(const PdfPlan& plan, const Sheet& s, const QString& scale)
{
    const std::vector<PdfArea>& areas = areas_of(plan.snap, "surface_dxf_areas");
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const PdfArea& a = areas[i];
        if (a.contour.size() < 3 || !reaches_sheet(s, a.contour, 10.0 * s.k))
            continue;
        try {
            outline(s, a.contour, kBlack);
            const FillRefusalWatch refused;
            // Requested even when both lists below are stored, since the mesh segments come from
            // here in either case. s.k is the survey-scale factor handed over by block_fills.
            const SurfaceFill& fill = plan.surface_fill(i, [&] { return build_surface_fill(a.contour, a.symbol_id, s.k); });
            if (!a.stored.placements && !a.stored.outline_marks)
                count_refused(plan, "surface_dxf_areas", a, refused);
            // Each stored list replaces its generated one separately: a record with edited
            // placements and no stored marks still gets the generated marks. An empty stored list
            // counts as present and prints nothing.
            const std::vector<FillBlockPlacement>& placements = a.stored.placements ? *a.stored.placements : fill.placements;
            const std::vector<SurfaceOutlineMark>& marks = a.stored.outline_marks ? *a.stored.outline_marks : fill.outline_marks;
            std::vector<PointSignPlacement> blocks;
            for (const FillBlockPlacement& b : placements) {
                PointSignPlacement p;
                p.block_name = b.block_name;
                p.east = b.east;
                p.north = b.north;
                p.rotation_deg = b.rotation_deg;
                blocks.push_back(p);
            }
            if (!blocks.empty())
                draw_point_sign_placements_pdf(s.c, blocks, scale, s.to_page, s.w,
                                               [&plan](const QString& what) { plan.failed(what); });
            s.stroke(kBlack);
            s.c.set_line_width(s.w);
            s.c.set_dash({});
            std::vector<QLineF> segs;
            for (const FillSegment& g : fill.hex_mesh_segments)
                segs.emplace_back(s.at(g.a), s.at(g.b));
            for (const SurfaceOutlineMark& m : marks) {
                // Crosses are open strokes and join the mesh in one lines call; a mark of another
                // kind becomes a closed ring and is stroked at once.
                if (m.kind == QLatin1String("outline_cross")) {
                    for (const FillSegment& g : cross_world_segments(m))
                        segs.emplace_back(s.at(g.a), s.at(g.b));
                } else {
                    s.c.polyline(mapped(s, closed_ring(mark_world_ring(m))), true, true, false);
                }
            }
            s.c.lines(segs);
        } catch (...) {
            plan.failed(QStringLiteral("surface_dxf_areas area #%1").arg(i));
        }
    }
}

// The block fills of the vegetation families: each record's dashed outline and its
// library blocks at the survey scale, placed once per export.
void block_fills(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, const QRectF& visible)
{
    const QString scale = plan.snap.survey_scale.trimmed().isEmpty() ? QStringLiteral("1000") : plan.snap.survey_scale;
    // This k follows the survey scale, so it can differ from the one the patterns are printed
    // with. A factor of 0.5 gives max(1, 500) / 1000 = 0.5, while 0 gives 0.001, which keeps the
    // spacing above zero.
    const double k = std::max(1.0, geodetic_display_scale_k(scale) * 1000.0) / 1000.0;
    const Sheet s{c, to_page, k, 0.1 * mm, visible};
    struct Family {
        const char* list;
        VegetationBlockFamily family;
        const char* symbol; // nullptr: the record's own
    };
    static const Family families[] = {
        {"forest_areas", VegetationBlockFamily::forest, "forest"},
        {"sparse_forest_areas", VegetationBlockFamily::forest, "sparse_forest"},
        {"forest_dxf_areas", VegetationBlockFamily::forest, nullptr},
        {"bush_areas", VegetationBlockFamily::shrub, "bush"},
        {"bush_dxf_areas", VegetationBlockFamily::shrub, nullptr},
        {"herb_dxf_areas", VegetationBlockFamily::herb, nullptr},
        {"garden_dxf_areas", VegetationBlockFamily::garden, nullptr},
        {"aquatic_dxf_areas", VegetationBlockFamily::aquatic, nullptr},
    };
    for (const Family& f : families) {
        const std::vector<PdfArea>& areas = areas_of(plan.snap, f.list);
        for (std::size_t i = 0; i < areas.size(); ++i) {
            const PdfArea& a = areas[i];
            if (a.contour.size() < 3 || !reaches_sheet(s, a.contour, 10.0 * k))
                continue;
            try {
                outline(s, a.contour, kBlack);
                const FillRefusalWatch refused;
                const QString symbol = f.symbol ? QString::fromLatin1(f.symbol) : a.symbol_id;
                const std::vector<PointSignPlacement>& blocks =
                    plan.block_placements(f.list, i, [&] {
                        std::vector<PointSignPlacement> out;
                        // Stored placements win even when the list is empty: the area then prints
                        // just its outline. The loop below copies block name, position and
                        // rotation into the form the point sign drawing takes; the other fields
                        // keep their defaults.
                        const std::vector<FillBlockPlacement> made =
                            a.stored.placements ? *a.stored.placements
                                                : vegetation_fill_placements(f.family, symbol, a.contour, k);
                        for (const FillBlockPlacement& b : made) {
                            PointSignPlacement p;
                            p.block_name = b.block_name;
                            p.east = b.east;
                            p.north = b.north;
                            p.rotation_deg = b.rotation_deg;
                            out.push_back(p);
                        }
                        return out;
                    });
                count_refused(plan, f.list, a, refused);
                draw_point_sign_placements_pdf(c, blocks, scale, to_page, 0.1 * mm,
                                               [&plan](const QString& what) { plan.failed(what); });
            } catch (...) {
                plan.failed(QStringLiteral("%1 area #%2").arg(QLatin1String(f.list)).arg(i));
            }
        }
    }
    surface_fills(plan, s, scale);
}

} // namespace

void _draw_area_symbols_pdf(const PdfPlan& plan, PdfCanvas& c, const PageMapping& to_page, double scale_val,
                            const QRectF& visible, const std::function<void()>& more_fills)
{
    // A scale that is not finite counts as 1:1000, k = 1; one below 1 is raised to 1, so k is at
    // least 0.001 and the grid steps stay above zero.
    const double k = std::max(1.0, std::isfinite(scale_val) ? scale_val : 1000.0) / 1000.0;
    const Sheet s{c, to_page, k, 0.1 * mm, visible};
    // The calls paint in layers, so their order matters: relief bands and landslide grounds are
    // filled near white and would hide patterns drawn before them. Blocks follow at the survey
    // scale, then the caller's more_fills if given, then the print-scale patterns, with windfall
    // and clearcut last.
    saplings(s, plan);
    relief(s, plan);
    landslides(s, plan, scale_val);
    block_fills(plan, c, to_page, visible);
    if (more_fills)
        more_fills();
    _draw_remaining_symbol_patterns(plan, c, to_page, k, 0.1 * mm, visible);
    // An error that escapes fallen_wood, say from drawing an outline, ends both lists here and is
    // counted once instead of reaching the caller.
    try {
        fallen_wood(s, plan, "windfall_areas", true);
        fallen_wood(s, plan, "clearcut_areas", false);
    } catch (...) {
        plan.failed(QStringLiteral("windfall and clearcut areas"));
    }
}

