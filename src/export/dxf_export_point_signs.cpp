// Point signs in the DXF plan: every placement's library block exploded into plain
// entities in world coordinates, in the canvas's layer order (white underlay, fills,
// strokes, lines, arcs), so a viewer drawing in file order shows each sign masked as on
// the plan. No block definition or reference is written.
#include "app/errors.h"
#include "export/dxf_export.h"
#include "signs/block_drawing.h"
#include "signs/block_library.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Carries one placement's transform and style. The exporter fills it by position in a braced list,
// so a new or reordered field must be matched there. Call areas() before outlines(): the white
// masks have to be in the file before the strokes that lie over them.
struct SignWriter {
    DxfWriterState& st;
    std::string layer;
    int aci = 7;
    double east = 0, north = 0, k = 1, cos_t = 1, sin_t = 0;
    int lineweight = -1;

    // Scales and turns counter-clockwise about the block origin, then shifts. With east 100, north
    // 200, k 0.5 and a 90 degree turn, block point (2, 0) becomes (100, 201).
    dxf::Point2 world(double x, double y) const
    {
        return {east + k * (x * cos_t - y * sin_t), north + k * (x * sin_t + y * cos_t)};
    }
    dxf::Style style(std::optional<std::uint32_t> true_color = std::nullopt) const
    {
        dxf::Style s;
        s.layer = layer;
        s.color = aci;
        s.true_color = true_color;
        s.lineweight = lineweight;
        return s;
    }
    // Gives 48 vertices 7.5 degrees apart, without repeating the first one, so whoever draws the
    // ring has to close it.
    std::vector<dxf::Point2> ring(double cx, double cy, double r) const
    {
        std::vector<dxf::Point2> out;
        for (int i = 0; i < 48; ++i)
            out.push_back(world(cx + r * std::cos(2 * kPi * i / 48), cy + r * std::sin(2 * kPi * i / 48)));
        return out;
    }
    std::vector<dxf::Point2> mapped(const BlockPoly& p) const
    {
        std::vector<dxf::Point2> out;
        for (const auto& [x, y] : p)
            out.push_back(world(x, y));
        return out;
    }

    // A white underlay; in R2000, which keeps only the index, it takes the mask colour 9
    // so that it does not print black over the sign. A hatch that fails is outlined.
    void underlay(const std::vector<dxf::Point2>& pts)
    {
        if (pts.size() < 3)
            return;
        dxf::Style s = style(0xFFFFFFu);
        if (st.doc.version() == dxf::Version::R2000)
            s.color = 9;
        try {
            st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{pts}, s);
        } catch (...) {
            // Closed by the flag, since the points do not repeat the first. If this throws too,
            // the exception leaves areas() and ends the whole sign.
            st.doc.add_lwpolyline(pts, true, s);
        }
    }
    void fill(const std::vector<dxf::Point2>& pts)
    {
        if (pts.size() < 3)
            return;
        try {
            st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{pts}, style());
        } catch (...) {
            // A failed fill is only noted, so the sign's remaining parts are still drawn.
            st.skip(QString::fromStdString(layer), QStringLiteral("sign fill: ") + describe_current_exception());
        }
    }
    void arc(const ArcSeg& a)
    {
        double span = a.end_deg - a.start_deg;
        // An arc may run through zero: 350 to 10 degrees gives -340, then 20. Equal start and end
        // give 360, a full circle.
        if (span <= 0.0)
            span += 360.0;
        if (span >= 359.9) {
            const dxf::Point2 c = world(a.cx, a.cy);
            st.doc.add_circle({c.x, c.y, 0.0}, a.r * k, style());
            return;
        }
        std::vector<dxf::Point2> pts;
        // Steps of a 32nd of the span, both ends included, so a 90 degree arc gets 33 points
        // 2.8125 degrees apart. As world() turns each point, the angles need no correction for the
        // sign's rotation.
        for (int i = 0; i <= 32; ++i) {
            const double t = (a.start_deg + span * i / 32) * kPi / 180.0;
            pts.push_back(world(a.cx + a.r * std::cos(t), a.cy + a.r * std::sin(t)));
        }
        st.doc.add_lwpolyline(pts, false, style());
    }

    void areas(const BlockGraphics& g, const QString& block_name, const QString& survey_scale)
    {
        // Such signs have their own order: the outer part of the split fills, white discs over it,
        // then the centre dot on top. The return keeps the general path from painting the fills
        // again.
        if (has_layered_center_hatch(g)) {
            for (const BlockPoly& f : split_hatch_fills(g.fills, g.background_radius).first)
                fill(mapped(f));
            for (const Disc& d : g.interior_circles)
                underlay(ring(d.cx, d.cy, d.r));
            // The dot radius is in block units, because ring() multiplies it by k.
            fill(ring(0.0, 0.0, astronomical_center_dot_radius_block(k, survey_scale)));
            return;
        }
        // All masks go before all fills; mixing them would let a later mask hide an earlier fill.
        if (!block_skips_white_underlay(block_name)) {
            for (const Disc& d : unique_arc_circles(g.arcs))
                underlay(ring(d.cx, d.cy, d.r));
            for (const BlockPoly& f : interior_fills_for_underlay(g))
                underlay(mapped(f));
            for (const Disc& d : g.interior_circles)
                underlay(ring(d.cx, d.cy, d.r));
        }
        for (const BlockPoly& f : g.fills)
            fill(mapped(f));
    }

    void outlines(const BlockGraphics& g)
    {
        for (const BlockPoly& s : g.strokes)
            if (s.size() >= 2)
                st.doc.add_lwpolyline(mapped(s), false, style());
        for (const LineSeg& l : g.lines) {
            const dxf::Point2 a = world(l.x0, l.y0), b = world(l.x1, l.y1);
            st.doc.add_line({a.x, a.y, 0.0}, {b.x, b.y, 0.0}, style());
        }
        for (const ArcSeg& a : g.arcs)
            arc(a);
    }
};

} // namespace

// Returns the number of placements that reached drawing, including one that failed part way; empty
// names and unavailable blocks are not counted.
std::size_t export_point_sign_placements_to_dxf(DxfWriterState& st, const std::vector<PointSignPlacement>& placements,
                                                const QString& survey_scale, const std::string& layer, int aci,
                                                int lineweight)
{
    const double sk = geodetic_display_scale_k(survey_scale);
    std::size_t count = 0;
    for (const PointSignPlacement& p : placements) {
        if (p.block_name.isEmpty())
            continue;
        std::shared_ptr<const BlockGraphics> g;
        try {
            g = get_block_graphics(p.block_name);
        } catch (const BlockUnavailable&) {
            st.skip(QString::fromStdString(layer), QStringLiteral("no block \"%1\"").arg(p.block_name));
            continue;
        }
        // Zero, NaN and infinite scales fall back to 1. The factor is multiplied by the survey's:
        // 0.5 and a block scale of 2 give k 1.
        const double scale = (std::isfinite(p.block_scale) && p.block_scale != 0.0) ? p.block_scale : 1.0;
        const double theta = p.rotation_deg.value_or(0.0) * kPi / 180.0;
        SignWriter w{st, layer, aci, p.east, p.north, sk * scale, std::cos(theta), std::sin(theta), lineweight};
        try {
            w.areas(*g, p.block_name, survey_scale);
            w.outlines(*g);
        } catch (...) {
            // Whatever was written before the exception stays in the document, and the next
            // placement goes on.
            st.skip(QString::fromStdString(layer), p.block_name + QStringLiteral(": ") + describe_current_exception());
        }
        ++count;
    }
    return count;
}
