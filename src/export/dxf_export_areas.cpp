// The ground areas and relief signs of the DXF plan. Stone, gravel and boulder fills are
// generated anew from each contour at map scale; talus circles, relief strokes and dots
// are written as the records store them.
#include "export/dxf_export.h"
#include "areas/stone_tile.h"
#include "export/dxf_export_areas.h"

#include "app/runtime_bootstrap.h"
#include "areas/area_fill_builders.h"
#include "areas/boulder_pattern.h"
#include "geometry/geos_raii.h"
#include "geometry/plan_geometry.h"

#include <polyclipping/clipper.hpp>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

constexpr int kLineweight10 = 9; // 0.10 mm is no table value; the nearest below
constexpr std::uint32_t kStoneRgb = 0x8B4513;
constexpr std::uint32_t kGravelRgb = 0x784800;
// A new hatch is begun once this many pieces are waiting, so 2500 stone pieces go out as hatches
// of 1200, 1200 and 100 paths.
constexpr std::size_t kMaxPathsPerHatch = 1200;

// Rethrows the exception now being handled to get at its text, so it may be called only from
// inside a catch block; with no active exception the bare throw ends the program.
QString error_text()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Closes an open contour by repeating its first vertex. A contour that already ends where it
// starts gains nothing, and Qt's point comparison is approximate, so ends that differ by rounding
// noise count as equal. An empty contour gives an empty ring.
std::vector<dxf::Point2> ring_of(const std::vector<QPointF>& c)
{
    std::vector<dxf::Point2> out;
    out.reserve(c.size() + 1);
    for (const QPointF& p : c)
        out.push_back({p.x(), p.y()});
    if (!c.empty() && c.front() != c.back())
        out.push_back({c.front().x(), c.front().y()});
    return out;
}

// Unlike ring_of, this adds no closing vertex; a caller that needs one appends it itself.
std::vector<dxf::Point2> points_of(const FillRing& r)
{
    std::vector<dxf::Point2> out;
    out.reserve(r.size());
    for (const QPointF& p : r)
        out.push_back({p.x(), p.y()});
    return out;
}

// With rgb empty only the indexed colour is chosen; otherwise both are set, and the index remains
// for readers that ignore true colour.
dxf::Style ground_style(int aci, std::optional<std::uint32_t> rgb, int lineweight = -1)
{
    dxf::Style s;
    s.layer = "Ground";
    s.color = aci;
    s.true_color = rgb;
    s.lineweight = lineweight;
    return s;
}

// Nothing is caught here, so a failed outline reaches the calling area writer, and st.created is
// left to the caller.
void write_dashed_outline(DxfWriterState& st, const std::vector<QPointF>& c, int aci,
                          std::optional<std::uint32_t> rgb, double ltscale)
{
    dxf::Style s = ground_style(aci, rgb, kLineweight10);
    s.linetype = "DASHED";
    s.linetype_scale = ltscale;
    st.doc.add_lwpolyline(ring_of(c), false, s);
}

// Whether a soil grid of step s over the contour stays under the node cap.
bool soil_walk_allowed(const std::vector<QPointF>& c, double k, double s)
{
    // The box is widened by two steps on each side before the nodes are estimated: with k = 1 and
    // the gravel step of 5, a contour 100 wide is judged as a walk of 120. A contour without a box
    // is refused.
    const std::optional<FillBox> b = fill_box_of(c);
    return b && fill_walk_allowed(k, b->minx - 2 * s, b->maxx + 2 * s, s, b->miny - 2 * s, b->maxy + 2 * s, s);
}

// ---- stone ----


double round6(double v) { return std::nearbyint(v * 1e6) / 1e6; }

// Rounds to six decimals, the same grid clipper_path uses, so pieces cut by GEOS and by Clipper
// come out with equal precision.
std::vector<dxf::Point2> rounded_piece(const std::vector<QPointF>& pts)
{
    std::vector<dxf::Point2> out;
    out.reserve(pts.size());
    for (const QPointF& p : pts)
        out.push_back({round6(p.x()), round6(p.y())});
    return out;
}

// Drops points within 1e-9 of the previously kept one in both coordinates.
std::vector<QPointF> without_repeats(const std::vector<QPointF>& pts)
{
    std::vector<QPointF> out;
    for (const QPointF& p : pts)
        if (out.empty() || std::abs(p.x() - out.back().x()) > 1e-9 || std::abs(p.y() - out.back().y()) > 1e-9)
            out.push_back(p);
    return out;
}

// Cross product of AB and AP: positive when p lies left of the direction a to b, negative to the
// right, zero on the line. For a = (0,0), b = (1,0), p = (0,1) it gives 1.
double is_left(const QPointF& p, const QPointF& a, const QPointF& b)
{
    return (b.x() - a.x()) * (p.y() - a.y()) - (b.y() - a.y()) * (p.x() - a.x());
}

// Intersects the infinite lines through AB and CD; t is the position along AB and is not limited
// to 0..1. fallback_clip calls it only when a and b lie on different sides of CD, which keeps the
// result between them. Nearly parallel lines return b instead of dividing by almost zero.
QPointF seg_intersection(const QPointF& a, const QPointF& b, const QPointF& c, const QPointF& d)
{
    const double den = (a.x() - b.x()) * (c.y() - d.y()) - (a.y() - b.y()) * (c.x() - d.x());
    if (std::abs(den) < 1e-12)
        return b;
    const double t = ((a.x() - c.x()) * (c.y() - d.y()) - (a.y() - c.y()) * (c.x() - d.x())) / den;
    return a + (b - a) * t;
}

// Shoelace sum, positive for a counterclockwise ring with y pointing up. The index wraps round, so
// a ring may be given open or closed: a repeated last vertex adds a zero term.
double signed_area(const std::vector<QPointF>& r)
{
    double s = 0.0;
    for (std::size_t i = 0, n = r.size(); i < n; ++i)
        s += r[i].x() * r[(i + 1) % n].y() - r[(i + 1) % n].x() * r[i].y();
    return s / 2.0;
}

// Sutherland-Hodgman: exact for convex boundaries only, the last resort.
std::vector<QPointF> fallback_clip(const std::vector<QPointF>& subject, const std::vector<QPointF>& boundary)
{
    if (subject.empty() || boundary.empty())
        return {};
    // The inner side of an edge depends on the winding of the boundary, so the winding is found
    // first and the side test turned to match. Points on an edge count as inside for both
    // windings.
    const bool ccw = signed_area(boundary) > 0.0;
    auto inside = [&](const QPointF& p, const QPointF& a, const QPointF& b) {
        const double l = is_left(p, a, b);
        return ccw ? l >= 0.0 : l <= 0.0;
    };
    std::vector<QPointF> cur = subject;
    // Each boundary edge cuts what the previous edges left, and the loop stops early once nothing
    // remains. A repeated closing vertex makes an edge of zero length, for which is_left is 0 and
    // all points stay.
    for (std::size_t i = 0, n = boundary.size(); i < n && !cur.empty(); ++i) {
        const QPointF& a = boundary[i];
        const QPointF& b = boundary[(i + 1) % n];
        std::vector<QPointF> next;
        // Starting from the last vertex makes the closing side of the polygon the first one
        // tested.
        QPointF s = cur.back();
        for (const QPointF& e : cur) {
            const bool ein = inside(e, a, b), sin = inside(s, a, b);
            // On entering, the crossing point must come before e to keep the vertices in order; on
            // leaving, only the crossing is written and e is dropped.
            if (ein && !sin)
                next.push_back(seg_intersection(s, e, a, b));
            if (ein)
                next.push_back(e);
            else if (sin)
                next.push_back(seg_intersection(s, e, a, b));
            s = e;
        }
        cur = std::move(next);
    }
    return without_repeats(cur);
}

ClipperLib::Path clipper_path(const std::vector<QPointF>& pts)
{
    ClipperLib::Path out;
    out.reserve(pts.size());
    for (const QPointF& p : pts)
        out.emplace_back(static_cast<ClipperLib::cInt>(std::llround(p.x() * 1e6)),
                         static_cast<ClipperLib::cInt>(std::llround(p.y() * 1e6)));
    return out;
}

// Walks the tree depth first and gives each contour as a piece of its own. A node with fewer than
// three points yields no piece, but its children are still visited.
void node_to_polys(const ClipperLib::PolyNode* node, std::vector<std::vector<QPointF>>& out)
{
    if (node->Contour.size() >= 3) {
        std::vector<QPointF> piece;
        piece.reserve(node->Contour.size());
        for (const ClipperLib::IntPoint& p : node->Contour)
            piece.emplace_back(static_cast<double>(p.X) / 1e6, static_cast<double>(p.Y) / 1e6);
        out.push_back(std::move(piece));
    }
    for (const ClipperLib::PolyNode* child : node->Childs)
        node_to_polys(child, out);
}

// A failed run, an exception and a real lack of overlap all give an empty list, so the caller
// cannot tell them apart. The even-odd rule makes the winding of either path irrelevant.
std::vector<std::vector<QPointF>> clip_with_clipper(const std::vector<QPointF>& subject,
                                                    const std::vector<QPointF>& boundary)
{
    std::vector<std::vector<QPointF>> out;
    if (subject.empty() || boundary.empty())
        return out;
    try {
        ClipperLib::Clipper c;
        c.AddPath(clipper_path(subject), ClipperLib::ptSubject, true);
        c.AddPath(clipper_path(boundary), ClipperLib::ptClip, true);
        ClipperLib::PolyTree tree;
        if (!c.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd))
            return {};
        for (const ClipperLib::PolyNode* top : tree.Childs)
            node_to_polys(top, out);
    } catch (...) {
        return {};
    }
    return out;
}

// Without a clip region: Clipper, then the polygon cut.
void cut_without_region(const std::vector<QPointF>& tri, const std::vector<QPointF>& contour,
                        std::vector<std::vector<dxf::Point2>>& out)
{
    std::vector<std::vector<QPointF>> pieces = clip_with_clipper(tri, contour);
    // Any empty answer from Clipper, whatever its cause, sends the triangle on to the polygon cut.
    if (pieces.empty()) {
        std::vector<QPointF> p = fallback_clip(tri, contour);
        if (!p.empty())
            pieces.push_back(std::move(p));
    }
    for (const std::vector<QPointF>& p : pieces) {
        if (p.size() < 3)
            continue;
        // Repeats are removed before the second size test, because a sliver may have three
        // vertices on paper and collapse to two or one.
        const std::vector<QPointF> kept = without_repeats(p);
        if (kept.size() >= 3)
            out.push_back(rounded_piece(kept));
    }
}

// With a clip region: false when GEOS fails (the caller then cuts without it).
bool cut_with_region(const std::vector<QPointF>& tri, const GEOSGeometry* region, const GEOSPreparedGeometry* prep,
                     std::vector<std::vector<dxf::Point2>>& out)
{
    // All the false returns below come before anything is added to out, so the caller can cut the
    // same triangle again without writing a piece twice.
    geos::Geom t = geos::polygon(tri);
    if (!t)
        return false;
    if (prep) {
        const std::optional<bool> hit = geos::intersects(prep, t.get());
        if (!hit)
            return false;
        // A miss is a finished job with no pieces, hence true and not false.
        if (!*hit)
            return true;
        // Triangles strictly inside the region are copied whole, which spares the costly
        // intersection for the bulk of a large area. One that touches the border does not count as
        // properly contained and goes through the cut; so does one for which this test fails.
        const std::optional<bool> whole = geos::contains_properly(prep, t.get());
        if (whole && *whole) {
            out.push_back(rounded_piece(tri));
            return true;
        }
    }
    geos::Geom cut = geos::intersection(t.get(), region);
    if (!cut)
        return false;
    for (const geos::Geom& poly : geos::explode_polygons(cut.get())) {
        std::vector<QPointF> ring = geos::exterior_ring(poly.get());
        // GEOS rings repeat the first point at the end, while pieces are kept open, so the last
        // point goes before the vertices are counted.
        if (!ring.empty())
            ring.pop_back();
        if (ring.size() >= 3)
            out.push_back(rounded_piece(ring));
    }
    return true;
}

// The triangle of the tile at the node, mirrored left to right in odd columns.
std::vector<QPointF> tile_triangle(const StoneTriangle& t, double x, double y, bool odd, double k)
{
    // Scales tile units so that one tile fills a cell of 16.5k by 8.9k, the same steps
    // dxf_stone_pieces walks by; if only one place is changed, tiles overlap or leave gaps. In an
    // odd column with k = 1, u = 0 lands at x + 16.5 and u = STONE_TILE_W at x.
    const double sx = 16.5 * k / STONE_TILE_W, sy = 8.9 * k / STONE_TILE_H;
    auto at = [&](double u, double v) { return QPointF(x + (odd ? STONE_TILE_W - u : u) * sx, y + v * sy); };
    return {at(t.ax, t.ay), at(t.bx, t.by), at(t.cx, t.cy)};
}

// Writes each piece twice: as SOLID triangles at once, and as a path of a hatch shared by many
// pieces. The two are caught separately, so a failure of one kind does not lose the other.
void write_stone_pieces(DxfWriterState& st, const std::vector<std::vector<dxf::Point2>>& pieces)
{
    const dxf::Style fill = ground_style(dxf_aci::brown, kStoneRgb);
    std::vector<std::vector<dxf::Point2>> batch;
    auto flush = [&] {
        if (batch.empty())
            return;
        try {
            st.doc.add_hatch(batch, fill, 2);
            ++st.created;
        } catch (...) {
            // The batch keeps its SOLIDs; its pieces are written as outlines.
            const dxf::Style line = ground_style(dxf_aci::brown, std::nullopt);
            for (std::vector<dxf::Point2> p : batch) {
                p.push_back(p.front());
                st.doc.add_lwpolyline(p, false, line);
            }
        }
        batch.clear();
    };
    for (const std::vector<dxf::Point2>& p : pieces) {
        try {
            // A piece of n vertices becomes a fan of n - 2 triangles from its first vertex, so
            // five vertices give three. SOLID takes four corners, and a triangle repeats its
            // third.
            for (std::size_t i = 1; i + 1 < p.size(); ++i) {
                st.doc.add_solid({{p[0].x, p[0].y, 0.0}, {p[i].x, p[i].y, 0.0}, {p[i + 1].x, p[i + 1].y, 0.0},
                                  {p[i + 1].x, p[i + 1].y, 0.0}},
                                 fill);
                ++st.created;
            }
        } catch (...) {
        }
        // The full batch is flushed before the new piece is added, so the limit is not exceeded;
        // the flush after the loop writes the remainder.
        if (batch.size() >= kMaxPathsPerHatch)
            flush();
        batch.push_back(p);
    }
    flush();
}

void write_stone_areas(DxfWriterState& st, const DxfExportSnapshot& snap)
{
    for (const AreaSymbolRecord& rec : snap.stone_areas) {
        const std::vector<QPointF> c = contour_coords_of(rec);
        if (rec.contour.size() < 3 || c.size() < 3)
            continue;
        // The try block sits inside the loop so that a failing area is noted and the next one is
        // still written. The outline goes first, which leaves it in the plan when the fill is
        // refused.
        try {
            write_dashed_outline(st, c, dxf_aci::black, std::nullopt, 0.05);
            std::optional<std::vector<std::vector<dxf::Point2>>> pieces = dxf_stone_pieces(c, st.k, true);
            if (!pieces) {
                st.skip(QStringLiteral("Stone"), QStringLiteral("too many fill nodes; outline only"));
                continue;
            }
            write_stone_pieces(st, *pieces);
        } catch (...) {
            st.skip(QStringLiteral("Stone"), error_text());
        }
    }
}

// ---- gravel, talus, boulder ----

void write_gravel_areas(DxfWriterState& st, const DxfExportSnapshot& snap)
{
    const dxf::Style fill = ground_style(dxf_aci::brown, kGravelRgb);
    try {
        for (const AreaSymbolRecord& rec : snap.gravel_areas) {
            const std::vector<QPointF> c = contour_coords_of(rec);
            if (rec.contour.size() < 3 || c.size() < 3)
                continue;
            write_dashed_outline(st, c, dxf_aci::brown, kGravelRgb, 0.1 * st.k);
            if (!soil_walk_allowed(c, st.k, 5.0 * st.k)) {
                st.skip(QStringLiteral("Gravel"), QStringLiteral("too many fill nodes; outline only"));
                continue;
            }
            // The triangles come ready from the builder; anything without exactly three corners is
            // passed over, since the indices below are fixed.
            for (const FillRing& tri : build_gravel_pattern_polygons(c, st.k)) {
                if (tri.size() != 3)
                    continue;
                try {
                    st.doc.add_solid({{tri[0].x(), tri[0].y(), 0.0},
                                      {tri[1].x(), tri[1].y(), 0.0},
                                      {tri[2].x(), tri[2].y(), 0.0},
                                      {tri[2].x(), tri[2].y(), 0.0}},
                                     fill);
                    // Counted after each entity and not once for the pair, so a hatch that throws
                    // after its SOLID still leaves a true count.
                    ++st.created;
                    st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{points_of(tri)}, fill, 0);
                    ++st.created;
                } catch (...) {
                }
            }
        }
    } catch (...) {
        st.skip(QStringLiteral("Gravel"), error_text());
    }
}

// Makes have true only when the linetype is ready for use; on failure the talus outlines fall back
// to DASHED. An existing definition is kept as it is.
void ensure_talus_linetype(DxfWriterState& st, bool& have)
{
    have = false;
    try {
        if (!st.doc.has_linetype("TALUS_1M_DASH")) {
            dxf::LinetypeDef& lt = st.doc.linetype("TALUS_1M_DASH");
            lt.description = "Talus dash 1m gap 1m";
            // Positive lengths are dashes and negative ones gaps, in plan units: k = 0.5 gives a
            // dash of 0.5 and a gap of 0.5.
            lt.pattern = {st.k, -st.k};
        }
        have = true;
    } catch (...) {
    }
}

void write_talus_areas(DxfWriterState& st, const DxfExportSnapshot& snap)
{
    bool own_linetype = false;
    ensure_talus_linetype(st, own_linetype);
    const dxf::Style fill = ground_style(dxf_aci::brown, kStoneRgb);
    const dxf::Style ring = ground_style(dxf_aci::brown, kStoneRgb, kLineweight10);
    for (std::size_t i = 0; i < snap.talus_areas.size(); ++i) {
        const AreaSymbolRecord& rec = snap.talus_areas[i];
        const std::vector<QPointF> c = contour_coords_of(rec);
        if (c.size() < 3)
            continue;
        try {
            dxf::Style s = ring;
            // Linetype and scale are chosen as a pair: the own pattern already holds k, so it is
            // used at 1.0, while DASHED needs k in its scale.
            s.linetype = own_linetype ? "TALUS_1M_DASH" : "DASHED";
            s.linetype_scale = own_linetype ? 1.0 : 0.1 * st.k;
            st.doc.add_lwpolyline(ring_of(c), true, s);
        } catch (...) {
            st.skip(QStringLiteral("Talus"), QStringLiteral("area %1: ").arg(i) + error_text());
            continue;
        }
        // Circles the node cap refused when the area was made: the outline stands alone.
        if (rec.circles.empty()) {
            // The circles generated here are thrown away; the call only shows whether the node cap
            // refuses this contour, so that an area empty for another reason is not reported. The
            // watch has to exist before the call it observes.
            const FillRefusalWatch refused;
            generate_talus_circles(c, st.k);
            if (refused.any())
                st.skip(QStringLiteral("Talus"), QStringLiteral("too many fill nodes; outline only"));
        }
        for (const TalusCircle& circle : rec.circles) {
            try {
                // A record without a positive radius gets 0.1k, which is 0.05 at k = 0.5.
                const double r = circle.radius > 0.0 ? circle.radius : 0.1 * st.k;
                // The hatch boundary is a polygon, so the disc is filled as a 32-gon with a vertex
                // every 11.25 degrees; the true CIRCLE drawn over it gives the round edge.
                std::vector<dxf::Point2> gon;
                gon.reserve(32);
                for (int j = 0; j < 32; ++j)
                    gon.push_back({circle.x + r * std::cos(2 * M_PI * j / 32), circle.y + r * std::sin(2 * M_PI * j / 32)});
                st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{gon}, fill, 0);
                st.doc.add_circle({circle.x, circle.y, 0.0}, r, ring);
                st.created += 2;
            } catch (...) {
                st.skip(QStringLiteral("Talus"), QStringLiteral("circle of area %1: ").arg(i) + error_text());
            }
        }
    }
}

void write_boulder_areas(DxfWriterState& st, const DxfExportSnapshot& snap)
{
    // Without the figure every area is written by its outline alone, and each is counted.
    const QString no_figure = snap.boulder_pattern_unreadable
                                  ? QStringLiteral("the boulder figure cannot be read; outline only")
                                  : QStringLiteral("no boulder figure; outline only");
    const dxf::Style fill = ground_style(dxf_aci::brown, kGravelRgb);
    for (const AreaSymbolRecord& rec : snap.boulder_areas) {
        const std::vector<QPointF> c = contour_coords_of(rec);
        if (rec.contour.size() < 3 || c.size() < 3)
            continue;
        // Order matters within an area: the outline is written before the figure and the node
        // count are checked, so both refusals leave the border in place.
        try {
            write_dashed_outline(st, c, dxf_aci::brown, kGravelRgb, 0.1 * st.k);
            if (!snap.boulder_pattern) {
                st.skip(QStringLiteral("Boulder"), no_figure);
                continue;
            }
            if (!soil_walk_allowed(c, st.k, 7.0 * st.k)) {
                st.skip(QStringLiteral("Boulder"), QStringLiteral("too many fill nodes; outline only"));
                continue;
            }
            for (const FillRing& poly : build_boulder_pattern_polygons(c, st.k, snap.boulder_pattern)) {
                std::vector<dxf::Point2> path = points_of(poly);
                if (path.size() < 3)
                    continue;
                // The builder's ring may be open or closed; the first point is repeated only when
                // the ends differ, which avoids a doubled closing vertex.
                if (path.front().x != path.back().x || path.front().y != path.back().y)
                    path.push_back(path.front());
                st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{path}, fill, 0);
                ++st.created;
            }
        } catch (...) {
            st.skip(QStringLiteral("Boulder"), error_text());
        }
    }
}

// ---- relief ----

dxf::Style relief_style(int aci)
{
    dxf::Style s;
    s.layer = "Relief";
    s.color = aci;
    s.lineweight = kLineweight10;
    return s;
}

// Writes one sign from the back forwards: a mask between the two edges, the solid upper line, the
// dashed lower line, the strokes, then the dots if asked for. Null points are skipped, and an edge
// left with fewer than two points is not drawn.
void write_relief_sign(DxfWriterState& st, const ReliefSymbolRecord& rec, int aci, bool dots)
{
    std::vector<dxf::Point2> upper, lower;
    for (const PointPtr& p : rec.upper)
        if (p)
            upper.push_back({p->east, p->north});
    for (const PointPtr& p : rec.lower)
        if (p)
            lower.push_back({p->east, p->north});
    if (upper.size() >= 2 && lower.size() >= 2) {
        try {
            std::vector<dxf::Point2> mask = upper;
            // The lower edge is added backwards so the outline goes round instead of crossing
            // itself: upper A B C and lower D E F give A B C F E D. This relies on both edges
            // running the same way.
            mask.insert(mask.end(), lower.rbegin(), lower.rend());
            dxf::Style s;
            s.layer = "Relief";
            const bool r2000 = st.doc.version() == dxf::Version::R2000;
            // R2000 has no true colour, so an index alone stands in there; other versions carry
            // the near-white RGB as well.
            s.color = r2000 ? 9 : 7;
            if (!r2000)
                s.true_color = 0xFEFEFE;
            st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{mask}, s, 2);
        } catch (...) {
        }
    }
    const dxf::Style line = relief_style(aci);
    if (upper.size() >= 2)
        st.doc.add_lwpolyline(upper, false, line);
    if (lower.size() >= 2) {
        dxf::Style s = line;
        s.linetype = "DASHED";
        s.linetype_scale = 0.05;
        st.doc.add_lwpolyline(lower, false, s);
    }
    // Strokes are independent of each other, so one that cannot be written is dropped and the rest
    // go on.
    for (const ReliefStroke& k : rec.strokes) {
        try {
            st.doc.add_line({k.e1, k.n1, 0.0}, {k.e2, k.n2, 0.0}, line);
        } catch (...) {
        }
    }
    if (!dots)
        return;
    const dxf::Style dot = relief_style(dxf_aci::black);
    for (const ReliefCircle& c : rec.circles) {
        try {
            st.doc.add_circle({c.e, c.n, 0.0}, c.r > 0.0 ? c.r : 0.1 * st.k, dot);
        } catch (...) {
        }
    }
}

} // namespace

// Lays the stone tile over the contour's box in a grid of cells and cuts each triangle to the
// contour. An empty optional means the node cap refused the walk; an empty list means a contour
// with no box or too few points, or no piece left after cutting.
std::optional<std::vector<std::vector<dxf::Point2>>> dxf_stone_pieces(const std::vector<QPointF>& contour, double k,
                                                                      bool use_geos)
{
    std::vector<std::vector<dxf::Point2>> out;
    const std::optional<FillBox> b = fill_box_of(contour);
    if (!b || contour.size() < 3)
        return out;
    const double sx = 16.5 * k, sy = 8.9 * k;
    // The walk reaches two cells beyond the box above, below and to the right. With k = 1 and a
    // contour 30 by 10 from the origin, x runs 0, 16.5, 33, 49.5; even columns have six rows from
    // y = -17.8, odd ones five from y = -13.35.
    const double x1 = b->maxx + 2 * sx, y0 = b->miny - 2 * sy, y1 = b->maxy + 2 * sy;
    if (!fill_walk_allowed(k, b->minx, x1, sx, y0, y1, sy))
        return std::nullopt;
    // The prepared geometry refers to the region it was made from, so region is declared first and
    // thereby destroyed last.
    geos::Geom region;
    geos::Prepared prep;
    if (use_geos) {
        region = geos::polygon(contour);
        // GEOS operations may fail on a self-crossing polygon, so it is repaired before being
        // prepared. If no region results, the triangles are all cut without one.
        if (region && !geos::is_valid(region.get()))
            region = geos::repaired(region.get());
        if (region)
            prep = geos::prepare(region.get());
    }
    int column = 0;
    for (double x = b->minx; x <= x1; x += sx, ++column) {
        const bool odd = column % 2 == 1;
        // Odd columns start half a cell higher, like bricks, and are mirrored too, so the repeat
        // of the tile shows less.
        for (double y = y0 + (odd ? sy / 2.0 : 0.0); y <= y1; y += sy)
            for (const StoneTriangle& t : STONE_TILE) {
                const std::vector<QPointF> tri = tile_triangle(t, x, y, odd, k);
                // The fallback is chosen per triangle: one GEOS failure does not move the rest of
                // the area to the other method.
                if (!region || !cut_with_region(tri, region.get(), prep.get(), out))
                    cut_without_region(tri, contour, out);
            }
    }
    return out;
}

// The boulder figure of the program's folder, else of the "ZAV" folder beside it (an
// installation that keeps its symbol data there), else the resource lookup that also
// serves runs from a build folder. Empty when none holds the file.
static QString boulder_pattern_path()
{
    const QString relative = QStringLiteral("условные_знаки/валун.json");
    const QDir program(program_folder());
    for (const QString& p : {program.filePath(relative), program.filePath(QStringLiteral("../ZAV/") + relative)})
        if (QFileInfo(p).isFile())
            return QDir::cleanPath(p);
    return find_resource_file(relative);
}

// Fills the snapshot before the areas are written; without this step write_boulder_areas finds no
// figure and writes outlines alone. The unreadable flag is set only if a file is there but does
// not load, which lets that writer tell a bad file from an absent one.
void load_dxf_area_patterns(DxfExportSnapshot& snap)
{
    const QString path = boulder_pattern_path();
    snap.boulder_pattern = load_boulder_pattern_file(path);
    snap.boulder_pattern_unreadable = !snap.boulder_pattern && !path.isEmpty() && QFileInfo::exists(path);
    snap.reed_pattern = load_reed_pattern();
}

// The order shows where areas overlap and entities are drawn in file order: the landslide mask
// covers stone fills written before it, while gravel, talus and boulders lie on top of it.
void write_ground_areas(DxfWriterState& st, const DxfExportSnapshot& snap)
{
    write_stone_areas(st, snap);
    write_landslide_areas(st, snap);
    write_gravel_areas(st, snap);
    write_talus_areas(st, snap);
    write_boulder_areas(st, snap);
}

void write_relief_symbols(DxfWriterState& st, const DxfExportSnapshot& snap)
{
    // Colours go by position in snap.relief, so this table must keep the order of its four groups;
    // only the last group has its dots written.
    static const int colours[4] = {dxf_aci::brown, dxf_aci::brown, dxf_aci::black, dxf_aci::black};
    try {
        for (std::size_t i = 0; i < 4; ++i)
            for (const ReliefSymbolRecord& rec : snap.relief[i])
                write_relief_sign(st, rec, colours[i], i == 3);
    } catch (...) {
        st.skip(QStringLiteral("Relief"), error_text());
    }
}

// ---- landslides ----

namespace {

QPointF bezier_at(const QPointF& p0, const QPointF& c1, const QPointF& c2, const QPointF& p1, double t)
{
    const double u = 1.0 - t;
    return p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + p1 * (t * t * t);
}

// Appends ten points of a smooth span from a to b, at t = 0.1 to 1.0. The start point a is not
// written, so it must already be in out; this keeps joined spans free of doubled vertices.
void add_curve(std::vector<QPointF>& out, const QPointF& prev, const QPointF& a, const QPointF& b,
               const QPointF& next)
{
    // The handles are half as long as in a usual Catmull-Rom curve, which holds the line closer to
    // the polygon. For prev, a, b and next at x = 0, 12, 24 and 36 they fall at 14 and 22.
    const double f = 0.5 / 6.0;
    const QPointF c1 = a + (b - prev) * f, c2 = b - (next - a) * f;
    for (int i = 1; i <= 10; ++i)
        out.push_back(bezier_at(a, c1, c2, b, i / 10.0));
}

// Where segment AB meets edge EF, as the parameter along AB; none for parallel lines.
std::optional<double> crossing_along(const QPointF& a, const QPointF& b, const QPointF& e, const QPointF& f)
{
    // Solves both line equations at once; t runs along AB and u along EF, and both must lie in
    // 0..1, ends included. For A (0,0), B (10,0) and an edge from (4,-1) to (4,1), d is 20, t is
    // 0.4 and u is 0.5.
    const double d = (a.x() - b.x()) * (e.y() - f.y()) - (a.y() - b.y()) * (e.x() - f.x());
    if (std::fabs(d) < 1e-12)
        return std::nullopt;
    const double t = ((a.x() - e.x()) * (e.y() - f.y()) - (a.y() - e.y()) * (e.x() - f.x())) / d;
    const double u = -((a.x() - b.x()) * (a.y() - e.y()) - (a.y() - b.y()) * (a.x() - e.x())) / d;
    if (t < 0.0 || t > 1.0 || u < 0.0 || u > 1.0)
        return std::nullopt;
    return t;
}

// The cut without GEOS: every segment split where it crosses the polygon's edges, the
// parts whose middle lies inside kept and joined while they follow on one another.
std::vector<std::vector<QPointF>> clip_polyline_to_polygon(const std::vector<QPointF>& line,
                                                           const std::vector<QPointF>& polygon)
{
    std::vector<std::vector<QPointF>> out;
    if (line.size() < 2 || polygon.size() < 3)
        return out;
    std::vector<QPointF> piece;
    const auto close_piece = [&] {
        if (piece.size() >= 2)
            out.push_back(piece);
        piece.clear();
    };
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const QPointF a = line[i], b = line[i + 1];
        // The ends 0 and 1 are always present, so a segment that crosses no edge is still tested
        // as one part.
        std::vector<double> ts{0.0, 1.0};
        for (std::size_t j = 0; j < polygon.size(); ++j)
            if (const auto t = crossing_along(a, b, polygon[j], polygon[(j + 1) % polygon.size()]))
                ts.push_back(*t);
        std::sort(ts.begin(), ts.end());
        for (std::size_t j = 0; j + 1 < ts.size(); ++j) {
            // A crossing at a polygon vertex is found on both edges that meet there; the equal
            // parameters would give a part of no length.
            if (ts[j + 1] - ts[j] <= 1e-12)
                continue;
            const QPointF p = a + ts[j] * (b - a), q = a + ts[j + 1] * (b - a);
            // Between neighbouring crossings a part does not change sides, so its middle decides
            // for the whole of it; the ends lie on the border and would be doubtful.
            const QPointF mid = (p + q) / 2.0;
            if (!point_in_poly_xy(mid.x(), mid.y(), polygon)) {
                close_piece();
                continue;
            }
            // The start is written only for a new piece, because otherwise it is the end of the
            // part before. A piece thus runs on across segment joints until a part falls outside.
            if (piece.empty())
                piece.push_back(p);
            piece.push_back(q);
        }
    }
    close_piece();
    return out;
}

// The contour lines of one level cut to the landslide polygon, the pieces merged where
// they meet. Empty and false when GEOS fails.
bool contour_pieces(const std::vector<QPointF>& line, const GEOSGeometry* region,
                    std::vector<std::vector<QPointF>>& out)
{
    // A null region is the signal for the cut without GEOS, and both callers rely on this false to
    // switch over. True with no pieces is different: the line simply misses the polygon.
    if (!region)
        return false;
    geos::Geom l = geos::line_string(line);
    if (!l)
        return false;
    geos::Geom cut = geos::intersection(l.get(), region);
    if (!cut)
        return false;
    // The intersection can return a line in fragments; merging joins those that meet end to end.
    // If merging fails, the fragments are used as they are.
    geos::Geom merged = geos::line_merge(cut.get());
    out = geos::line_strings(merged ? merged.get() : cut.get());
    return true;
}

geos::Geom landslide_region(const std::vector<QPointF>& open)
{
    geos::Geom region = geos::polygon(open);
    if (region && !geos::is_valid(region.get()))
        region = geos::repaired(region.get());
    return region;
}

// Cuts each smoothed contour line to the landslide ring and writes the pieces at the height of
// their level. The ring must be closed and not empty, since its last point is dropped to get the
// open polygon.
void write_landslide_contours(DxfWriterState& st, const DxfExportSnapshot& snap, const std::vector<QPointF>& ring)
{
    std::vector<QPointF> open(ring.begin(), ring.end() - 1);
    geos::Geom region = landslide_region(open);
    dxf::Style s;
    s.layer = "Relief";
    s.color = dxf_aci::brown;
    s.linetype = "DASHED";
    // The dash scale follows k_plain in proportion: 18 gives 3.0 and 9 gives 1.5.
    s.linetype_scale = 3.0 * st.k_plain / 18.0;
    for (const ElevationContour& level : snap.elevation_contours) {
        // The style is shared by all levels, so the weight is set anew for each; values are
        // hundredths of a millimetre, 30 being 0.30 mm.
        s.lineweight = level.thick ? 30 : kLineweight10;
        for (const Polyline2D& poly : level.polylines) {
            if (poly.size() < 2)
                continue;
            std::vector<QPointF> pts;
            try {
                pts = _smooth_contour_polyline(poly, snap.chaikin_iterations);
            } catch (...) {
                pts.clear();
            }
            // Smoothing that throws or yields nothing falls back to the stored points, so the line
            // is not lost.
            if (pts.empty())
                pts.assign(poly.begin(), poly.end());
            std::vector<std::vector<QPointF>> pieces;
            if (!contour_pieces(pts, region.get(), pieces))
                pieces = clip_polyline_to_polygon(pts, open);
            for (const std::vector<QPointF>& piece : pieces) {
                if (piece.size() < 2)
                    continue;
                std::vector<dxf::Point2> v;
                v.reserve(piece.size());
                for (const QPointF& p : piece)
                    v.push_back({p.x(), p.y()});
                st.doc.add_lwpolyline(v, false, s, std::nullopt, level.elevation, true);
                ++st.created;
            }
        }
    }
}

} // namespace

// Cuts a single line by the same two routes as the writer. With use_geos false the region stays
// null, contour_pieces declines, and the segment-by-segment cut does the work.
std::vector<std::vector<QPointF>> dxf_landslide_contour_pieces(const std::vector<QPointF>& line,
                                                               const std::vector<QPointF>& polygon, bool use_geos)
{
    std::vector<std::vector<QPointF>> pieces;
    const geos::Geom region = use_geos ? landslide_region(polygon) : geos::Geom();
    if (!contour_pieces(line, region.get(), pieces))
        pieces = clip_polyline_to_polygon(line, polygon);
    return pieces;
}

// Turns the contour into a smooth closed ring that passes through its points. Four open points
// give 1 + 3 * 10 + 10 = 41 points, the last equal to the first. Two points or fewer are not
// smoothed.
std::vector<QPointF> dxf_landslide_ring(const std::vector<QPointF>& p)
{
    std::vector<QPointF> out;
    const std::size_t n = p.size();
    if (n <= 2) {
        out = p;
    } else {
        out.push_back(p[0]);
        // At both ends of the list the missing neighbour is replaced by the end point itself, so
        // no index leaves the contour.
        for (std::size_t i = 0; i + 1 < n; ++i)
            add_curve(out, p[i == 0 ? 0 : i - 1], p[i], p[i + 1], p[i + 2 < n ? i + 2 : i + 1]);
        // A contour whose ends are less than 0.001 apart already has its closing side; another
        // span there would make a tiny loop.
        if (std::hypot(p[0].x() - p[n - 1].x(), p[0].y() - p[n - 1].y()) >= 0.001)
            add_curve(out, p[n - 2], p[n - 1], p[0], p[1]);
    }
    if (out.size() < 3)
        out = p;
    if (!out.empty() && out.front() != out.back())
        out.push_back(out.front());
    return out;
}

void write_landslide_areas(DxfWriterState& st, const DxfExportSnapshot& snap)
{
    for (const AreaSymbolRecord& rec : snap.landslide_areas) {
        const std::vector<QPointF> c = contour_coords_of(rec);
        if (rec.contour.size() < 3 || c.size() < 3)
            continue;
        const std::vector<QPointF> ring = dxf_landslide_ring(c);
        std::vector<dxf::Point2> path;
        for (const QPointF& q : ring)
            path.push_back({q.x(), q.y()});
        // The mask comes first so that the outline and contour lines lie over it, and it has its
        // own try block: if it fails, the lines are still written.
        try {
            dxf::Style m;
            m.layer = "Relief";
            const bool r2000 = st.doc.version() == dxf::Version::R2000;
            m.color = r2000 ? 9 : 7;
            if (!r2000)
                m.true_color = 0xFEFEFE;
            st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{path}, m, 2);
        } catch (...) {
        }
        try {
            dxf::Style o;
            o.layer = "Relief";
            o.color = dxf_aci::brown;
            o.lineweight = 13;
            o.linetype = "DASHED";
            o.linetype_scale = 0.05;
            // The outline uses the smoothed ring, the same one the contour lines are cut to, so
            // their ends meet the border.
            st.doc.add_lwpolyline(path, true, o, std::nullopt, 0.0, true);
            write_landslide_contours(st, snap, ring);
        } catch (...) {
            st.skip(QStringLiteral("Landslide"), error_text());
        }
    }
}
