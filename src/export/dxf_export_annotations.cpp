// Survey annotations in the DXF plan: the grid crosses, the coordinate leaders and
// stationing of the drawing, and the floor-height, slope-height and water-edge marks,
// which are written last so that they lie over everything else. Their layout is the
// canvas's (canvas/annotation_layout.h), so the file matches what the plan shows.
#include "app/errors.h"
#include "canvas/annotation_layout.h"
#include "export/dxf_export_styles.h"

#include <cmath>

using namespace dxf_export_detail;

namespace {

constexpr double kPi = 3.14159265358979323846;
const QString kAnnotations = QStringLiteral("annotations");
const QString kMarks = QStringLiteral("height marks");

// The ACI is set in every case, with the exact colour added beside it when given, so a format that
// keeps only the ACI still gets a usable colour.
dxf::Style on_annotations(int aci, std::optional<std::uint32_t> true_color = std::nullopt)
{
    dxf::Style s;
    s.layer = "Annotations";
    s.color = aci;
    s.true_color = true_color;
    return s;
}

// Annotations are flat: every point goes to elevation 0, whatever the height its text names.
dxf::Vec3 at(const QPointF& p) { return {p.x(), p.y(), 0.0}; }

// The rotation is passed on unchanged, so a caller holding an angle in the plan's opposite sense
// has to negate it first.
void add_text(DxfWriterState& st, const QString& text, const QPointF& p, double height, double rotation,
              const std::string& style_name, const dxf::Style& style)
{
    dxf::TextDef t;
    t.text = text.toStdString();
    t.insert = at(p);
    t.height = height;
    t.rotation = rotation;
    t.style = style_name;
    st.doc.add_text(t, style);
}

// Gives n vertices from angle 0 in equal steps, 11.25 degrees for n = 32, without repeating the
// first one, because hatch rings are not closed by repetition. The fill is therefore a polygon
// slightly inside the true circle: its sides fall short by about 0.5 % of the radius with 32
// vertices and 0.12 % with 64.
std::vector<dxf::Point2> circle_ring(const QPointF& c, double r, int n)
{
    std::vector<dxf::Point2> ring;
    ring.reserve(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        ring.push_back({c.x() + r * std::cos(2 * kPi * j / n), c.y() + r * std::sin(2 * kPi * j / n)});
    return ring;
}

// A text of a leader or water-edge mark: its sub-part's height, the default style.
double part_height(const DxfWriterState& st, const DxfExportSnapshot& snap, const DrawElement& e, const char* part,
                   double def)
{
    // The callers hold data merged without a sub-part, so it is merged again here with the
    // sub-part named, and the height follows that text's own style rather than the element's.
    const QString sub = QString::fromLatin1(part);
    return draw_text_height(st, merged_data(snap, e, {sub}), text_style_map(snap, e, sub), def);
}

// Each part is optional: a leader end, underline or text anchor that the layout helpers do not
// give leaves out just that part, and the element still counts once in created.
void write_coord_leader(DxfWriterState& st, const DxfExportSnapshot& snap, const DrawElement& e, const DataMap& d)
{
    // Two scales are in play: this one places the geometry through the layout helpers, while the
    // default text height below comes from st.k.
    const double k = annotation_scale_k(snap.survey_scale);
    const QPointF p = position_or_origin(d, "point");
    const dxf::Style black = on_annotations(dxf_aci::black);
    if (const std::optional<QPointF> end = _coord_leader_leader_end_world(d))
        st.doc.add_line(at(p), at(*end), black);
    const auto [u0, u1] = _coord_leader_underline_world_endpoints(d, k);
    if (u0 && u1)
        st.doc.add_line(at(*u0), at(*u1), black);
    // Default height for both texts: 2.0 at 1:1000, 1.0 at 1:500, 4.0 at 1:2000.
    const double ht = 2.0 * st.k;
    const QString north = text_in(d, "north_text").trimmed();
    if (const std::optional<QPointF> a = _coord_leader_north_text_world(d, k); a && !north.isEmpty())
        add_text(st, north, *a, part_height(st, snap, e, "north_text", ht), 0.0, st.text_style, black);
    const QString east = text_in(d, "east_text").trimmed();
    if (const std::optional<QPointF> a = _coord_leader_east_text_world(d, k); a && !east.isEmpty())
        add_text(st, east, *a, part_height(st, snap, e, "east_text", ht), 0.0, st.text_style, black);
    ++st.created;
}

// The height is used as it stands, without scaling by st.k. The element's font_size is consulted
// only when the style has no font_size_m key at all: a style value of 0 with a font_size of 5
// gives 3.0, not 5.
double stationing_height(const DataMap& style, const DataMap& d)
{
    const DataValue* v = style.find(QStringLiteral("font_size_m"));
    if (!v)
        v = d.find(QStringLiteral("font_size"));
    const std::optional<double> h = number_in(v);
    return (h && std::isfinite(*h) && *h != 0.0) ? *h : 3.0;
}

void write_stationing_text(DxfWriterState& st, const DxfExportSnapshot& snap, const DrawElement& e, const DataMap& d)
{
    const QString text = text_in(d, "text");
    if (text.isEmpty())
        return;
    const QPointF p = position_or_origin(d, "position");
    // The stored angle turns the opposite way to the DXF one, so 30 is written as -30; a missing
    // angle counts as 0.
    const double rotation = -number_in(d.find(QStringLiteral("rotation"))).value_or(0.0);
    const Rgb c = draw_line_rgb(d);
    add_text(st, text, p, stationing_height(text_style_map(snap, e), d), rotation, st.text_style,
             on_annotations(c.aci(), c.packed()));
    ++st.created;
}

// A mark is written only when both ends can be read as points; otherwise it is left out without
// being counted or noted.
void write_stationing_mark(DxfWriterState& st, const DataMap& d)
{
    const std::optional<QPointF> a = point_in(d.find(QStringLiteral("start")));
    const std::optional<QPointF> b = point_in(d.find(QStringLiteral("end")));
    if (!a || !b)
        return;
    const Rgb c = draw_line_rgb(d);
    st.doc.add_line(at(*a), at(*b), on_annotations(c.aci(), c.packed()));
    ++st.created;
}

// The text of a floor or slope mark: the sub-part "text" in its own style, turned
// counter-clockwise as the DXF counts.
void write_mark_text(DxfWriterState& st, const DxfExportSnapshot& snap, const DrawElement& e, const DataMap& d,
                     double rotation)
{
    // Without an anchor only the text is dropped; the calling mark function has already written
    // its shape and still counts the mark.
    const std::optional<QPointF> anchor = _floor_slope_mark_text_world(d);
    if (!anchor)
        return;
    const DataMap style = text_style_map(snap, e, QStringLiteral("text"));
    const double h = draw_text_height(st, merged_data(snap, e, {QStringLiteral("text")}), style, 2.0 * st.k);
    add_text(st, text_in(d, "text"), *anchor, h, -rotation, draw_text_style_name(st, style),
             on_annotations(draw_line_rgb(style).aci()));
}

// Returns vertices relative to the mark's position, before rotation. The first three stored
// vertices are used and any further ones ignored; a missing or shorter list gives the default
// triangle.
std::vector<QPointF> floor_triangle(const DxfWriterState& st, const DataMap& d)
{
    std::vector<QPointF> local;
    const DataValue* v = d.find(QStringLiteral("triangle_local_vertices"));
    if (v && v->is_list() && v->as_list().size() >= 3) {
        for (int i = 0; i < 3; ++i) {
            const std::optional<QPointF> p = point_in(&v->as_list()[static_cast<std::size_t>(i)]);
            // The throw abandons the whole mark. It is caught per element in write_height_marks,
            // and since the triangle is fetched before any entity is added, no partial mark stays
            // in the drawing.
            if (!p)
                throw DataError(QStringLiteral("a triangle vertex is not a pair of numbers"));
            local.push_back(*p);
        }
        return local;
    }
    // The default triangle takes a scale factor, not a side, and a side of 1.2 corresponds to
    // factor 1: a stored side of 2.4 gives 2.0, and no side gives exactly st.k_plain.
    const double side = positive_or_none(d, "triangle_side").value_or(1.2 * st.k_plain);
    return floor_mark_default_triangle(side / 1.2);
}

// Written from the bottom up: fill, outline, text, so that the fill covers neither of the others.
// A mark with an empty text is not drawn at all, not even its triangle.
void write_floor_mark(DxfWriterState& st, const DxfExportSnapshot& snap, const DrawElement& e, const DataMap& d)
{
    if (text_in(d, "text").isEmpty())
        return;
    const QPointF m = position_or_origin(d, "position");
    const double rotation = number_in(d.find(QStringLiteral("rotation"))).value_or(0.0);
    std::vector<dxf::Point2> ring;
    for (const QPointF& local : floor_triangle(st, d)) {
        const QPointF w = mark_local_to_world(m, local, rotation);
        ring.push_back({w.x(), w.y()});
    }
    const Rgb fill = draw_line_rgb(text_style_map(snap, e, QStringLiteral("triangle")));
    // The fill has its own guard so that a failed hatch costs only the fill: the outline and text
    // still follow and the mark is still counted, with the failure noted beside it.
    try {
        st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{ring}, on_annotations(fill.aci(), fill.packed()));
    } catch (...) {
        st.skip(kMarks, QStringLiteral("triangle fill: ") + describe_current_exception());
    }
    // The outline works on a copy with the first vertex repeated, four points for a triangle,
    // which leaves the hatch ring open. Calling front() relies on floor_triangle returning at
    // least one vertex.
    std::vector<dxf::Point2> outline = ring;
    outline.push_back(ring.front());
    st.doc.add_lwpolyline(outline, true, on_annotations(fill.aci()));
    write_mark_text(st, snap, e, d, rotation);
    ++st.created;
}

void write_slope_mark(DxfWriterState& st, const DxfExportSnapshot& snap, const DrawElement& e, const DataMap& d)
{
    if (text_in(d, "text").isEmpty())
        return;
    const QPointF m = position_or_origin(d, "position");
    const double rotation = number_in(d.find(QStringLiteral("rotation"))).value_or(0.0);
    // A radius that is missing or not positive falls back to 0.4 at 1:1000, or 0.2 at 1:500.
    const double r = positive_or_none(d, "circle_radius").value_or(0.4 * st.k_plain);
    const Rgb fill = draw_line_rgb(text_style_map(snap, e, QStringLiteral("circle")));
    // The exact circle does not depend on the fill, so the mark keeps its outline even if the
    // hatch below fails.
    st.doc.add_circle(at(m), r, on_annotations(fill.aci()));
    try {
        st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{circle_ring(m, r, 32)},
                         on_annotations(fill.aci(), fill.packed()));
    } catch (...) {
        st.skip(kMarks, QStringLiteral("disc fill: ") + describe_current_exception());
    }
    write_mark_text(st, snap, e, d, rotation);
    ++st.created;
}

void write_water_edge_mark(DxfWriterState& st, const DxfExportSnapshot& snap, const DrawElement& e, const DataMap& d)
{
    // Positions and sizes all come from this layout; when it cannot be built the mark is passed
    // over without a note or a count.
    const std::optional<WaterEdgeLayout> l = _get_water_edge_layout_from_data(d, water_edge_scale_k(snap.survey_scale));
    if (!l)
        return;
    // The fallback radius is a fixed 0.6 at any survey scale, whereas the fallback text height
    // grows with st.k.
    const double radius = l->circle_radius > 0.0 ? l->circle_radius : 0.6;
    const double text_h = l->text_height > 0.0 ? l->text_height : 1.8 * st.k;
    // Both texts are lowered by this much from their layout anchors, 0.33 at 1:1000 and 0.66 at
    // 1:2000, so the shift keeps its proportion to the scaled text.
    const double drop = 0.33 * st.k;
    // A white disc: in R2000, which keeps only the ACI, 7 would print black over the
    // mark, so it takes the mask colour 9 there.
    const int disc_aci = st.doc.version() == dxf::Version::R2000 ? 9 : dxf_aci::black;
    try {
        st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{circle_ring(l->center, radius, 64)},
                         on_annotations(disc_aci, 0xFFFFFFu));
    } catch (...) {
        st.skip(kMarks, QStringLiteral("water-edge disc: ") + describe_current_exception());
    }
    // The ring, the line and the texts have to come after the disc, which would otherwise hide
    // whatever part of them lies inside it.
    st.doc.add_circle(at(l->center), radius, on_annotations(dxf_aci::green));
    st.doc.add_line(at(l->line_start), at(l->line_end), on_annotations(dxf_aci::black));
    // Each key does double duty: it finds the text in the element's data and names the sub-part
    // whose style sets the height.
    const struct {
        const char* key;
        QPointF anchor;
    } texts[] = {{"top_text", l->top_text_pos}, {"bottom_text", l->bottom_text_pos}};
    for (const auto& t : texts) {
        const QString text = text_in(d, t.key).trimmed();
        if (!text.isEmpty())
            add_text(st, text, QPointF(t.anchor.x(), t.anchor.y() - drop), part_height(st, snap, e, t.key, text_h),
                     0.0, st.text_style, on_annotations(dxf_aci::black));
    }
    ++st.created;
}

// An element without a type counts as a "line", which matches no branch in the two passes below
// and is therefore ignored by them.
QString type_of(const DrawElement& e) { return e.element_type.isEmpty() ? QStringLiteral("line") : e.element_type; }

} // namespace

void write_grid_crosses(DxfWriterState& st, const std::vector<GridNode>& nodes)
{
    // Half the length of an arm: a cross spans 6 units at 1:1000 and 3 at 1:500.
    const double h = 3.0 * st.k;
    dxf::Style s;
    s.layer = "Grid";
    s.color = dxf_aci::green;
    for (const GridNode& n : nodes) {
        // Guarded per node, so one failing cross is noted and the remaining nodes are still drawn.
        // Crosses are not added to created.
        try {
            st.doc.add_line({n.x() - h, n.y(), 0.0}, {n.x() + h, n.y(), 0.0}, s);
            st.doc.add_line({n.x(), n.y() - h, 0.0}, {n.x(), n.y() + h, 0.0}, s);
        } catch (...) {
            st.skip(QStringLiteral("grid"), describe_current_exception());
        }
    }
}

// Hidden elements and types other than these three are passed over silently.
void write_annotations(DxfWriterState& st, const DxfExportSnapshot& snap)
{
    for (const DrawElement& e : snap.draw_elements) {
        if (!e.draw)
            continue;
        const QString type = type_of(e);
        // Merging the data also happens inside the guard, so an element with bad data is noted
        // with its type and uid and the loop goes on. Entities added before a failure stay in the
        // document, but the element is not counted.
        try {
            if (type == QLatin1String("coord_leader"))
                write_coord_leader(st, snap, e, merged_data(snap, e));
            else if (type == QLatin1String("stationing_text"))
                write_stationing_text(st, snap, e, merged_data(snap, e));
            else if (type == QLatin1String("stationing_mark"))
                write_stationing_mark(st, merged_data(snap, e));
        } catch (...) {
            st.skip(kAnnotations, type + QStringLiteral(" %1: ").arg(e.uid) + describe_current_exception());
        }
    }
}

// A second pass over the same elements, kept apart from write_annotations: handled in one loop,
// the leader or stationing of a later element would land on top of an earlier mark's fill.
void write_height_marks(DxfWriterState& st, const DxfExportSnapshot& snap)
{
    for (const DrawElement& e : snap.draw_elements) {
        if (!e.draw)
            continue;
        const QString type = type_of(e);
        try {
            if (type == QLatin1String("floor_height_mark"))
                write_floor_mark(st, snap, e, merged_data(snap, e));
            else if (type == QLatin1String("slope_height_mark"))
                write_slope_mark(st, snap, e, merged_data(snap, e));
            else if (type == QLatin1String("water_edge_mark"))
                write_water_edge_mark(st, snap, e, merged_data(snap, e));
        } catch (...) {
            st.skip(kMarks, type + QStringLiteral(" %1: ").arg(e.uid) + describe_current_exception());
        }
    }
}
