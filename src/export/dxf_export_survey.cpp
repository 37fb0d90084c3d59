// The survey model in the DXF plan: structural lines, TIN faces, surface boundaries and
// the survey points with their name, height and description texts, then the generated
// points of the structural lines.
#include "app/errors.h"
#include "app/point_commands.h"
#include "export/dxf_export.h"
#include "project/project.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The symbol of the current point format and its ground radius.
struct PointSymbol {
    // After point_symbol() this is "circle", "filled-circle" or "point"; other values have become
    // "point".
    QString format;
    std::uint32_t rgb = 0;
    // Kept above zero so that a circle can always be written with it.
    double radius = 1e-9;
};

// Turns the snapshot's format, size and colour into values that can be drawn, replacing bad input
// instead of failing. A 2 mm circle at k 0.5 is 1 m across on the ground, so its radius is 0.5.
PointSymbol point_symbol(const DxfExportSnapshot& snap, double k)
{
    PointSymbol s;
    s.format = snap.point_format;
    if (s.format != QLatin1String("circle") && s.format != QLatin1String("filled-circle"))
        s.format = QStringLiteral("point");
    // A finite size below 0.1 mm is raised to 0.1; NaN or infinity gives 0.3.
    const double size = std::isfinite(snap.point_size_mm) ? std::max(0.1, snap.point_size_mm) : 0.3;
    QString colour = snap.point_color.trimmed();
    if (!colour.startsWith(QLatin1Char('#')))
        colour.prepend(QLatin1Char('#'));
    // The '#' is optional but six digits are required: "8b4513" is accepted, while "#fff" has four
    // characters and ends as black.
    bool ok = colour.size() == 7;
    const uint v = ok ? colour.mid(1).toUInt(&ok, 16) : 0;
    s.rgb = ok ? v : 0;
    // The "point" format ignores the configured size. write_point_symbol() writes a point entity
    // for it and does not read the radius.
    const double ground = s.format == QLatin1String("point") ? 0.3 * k : size * k;
    s.radius = std::max(ground / 2.0, 1e-9);
    return s;
}

// Only the fill of a filled circle is guarded, so its failure leaves the bare circle and a note.
// An exception from the point or the circle itself goes on to the caller.
void write_point_symbol(DxfWriterState& st, const PointSymbol& sym, const std::string& layer, double e, double n,
                        double z)
{
    dxf::Style s;
    s.layer = layer;
    s.color = dxf_aci::black;
    s.true_color = sym.rgb;
    if (sym.format == QLatin1String("point")) {
        st.doc.add_point({e, n, z}, s);
        return;
    }
    s.linetype = "CONTINUOUS";
    s.lineweight = 5;
    st.doc.add_circle({e, n, z}, sym.radius, s);
    if (sym.format != QLatin1String("filled-circle"))
        return;
    try {
        std::vector<dxf::Point2> ring;
        for (int i = 0; i < 32; ++i)
            ring.push_back({e + sym.radius * std::cos(2 * kPi * i / 32), n + sym.radius * std::sin(2 * kPi * i / 32)});
        // Gets the same z as the circle, so that the fill is not left at height zero beneath its
        // outline.
        st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{ring}, s, 0, z);
    } catch (...) {
        st.skip(QStringLiteral("points"), QStringLiteral("point fill: ") + describe_current_exception());
    }
}

dxf::TextDef label(const QString& text, double e, double n, double z, double h)
{
    dxf::TextDef t;
    t.text = text.toStdString();
    t.insert = {e, n, z};
    t.height = h;
    return t;
}

// Sets the name to the left of the point, the height above right and the annotation below right.
// Offsets and text height grow with k: at k 0.5 the text is 0.8 m high and the name ends 0.5 m
// west of the point. The texts themselves lie at z 0, even where the symbol has a height.
void write_point_texts(DxfWriterState& st, const Point& p, double display_h)
{
    const double k = st.k_plain;
    const double h = 1.6 * k;
    // Takes the text by value because it sets the style and slant itself. With retry_plain a
    // refused text gets a second try, upright in "Standard", before it is noted; without it the
    // first failure is noted. In neither case does the exception end the point.
    const auto put = [&](dxf::TextDef t, const char* layer, bool retry_plain) {
        t.style = st.text_style;
        t.oblique = 10.0;
        dxf::Style s;
        s.layer = layer;
        try {
            st.doc.add_text(t, s);
        } catch (...) {
            if (!retry_plain) {
                st.skip(QStringLiteral("points"), p.name + QStringLiteral(": ") + describe_current_exception());
                return;
            }
            try {
                t.style = "Standard";
                t.oblique = 0.0;
                st.doc.add_text(t, s);
            } catch (...) {
                st.skip(QStringLiteral("points"), p.name + QStringLiteral(": ") + describe_current_exception());
            }
        }
    };
    dxf::TextDef name = label(p.name, p.east - 1.0 * k, p.north, 0.0, h);
    // Value 2 is right justification, for which DXF places the text by the alignment point and not
    // by the insertion point. Both are therefore set to the same position.
    name.halign = 2;
    name.align_point = name.insert;
    put(name, "Elevation_points_num", false);
    put(label(QString::number(display_h, 'f', 2), p.east + 1.0 * k, p.north + 0.5 * k, 0.0, h),
        "Elevation_points_hight", false);
    if (!p.annotation.isEmpty())
        put(label(p.annotation, p.east + 1.0 * k, p.north - 1.0 * k, 0.0, h), "Elevation_points_txt", true);
}

double display_height(const Point& p, const HeightAt& tin_height)
{
    // Only situational points are read off the surface. Other points, or any point when the height
    // function is empty, keep their own height.
    if (!is_situational_point(&p) || !tin_height)
        return p.height;
    const std::optional<double> h = tin_height(p.north, p.east);
    // Where the surface gives no finite height the result is 0, not the point's own height.
    return (h && std::isfinite(*h)) ? *h : 0.0;
}

// Draws the generated points at their own heights, with the texts at the same z, unlike the survey
// points' texts. Nothing is caught here: one exception ends the remaining points, and
// write_survey_points() turns it into a single note.
void write_generated_points(DxfWriterState& st, const DxfExportSnapshot& snap, const PointSymbol& sym)
{
    const double h = 1.6 * st.k_plain;
    dxf::Style s;
    s.layer = "Structural_line";
    for (const StructuralLineEntry& entry : snap.structural_lines) {
        const StructuralLine* line = std::get_if<StructuralLine>(&entry);
        if (!line)
            continue;
        for (const PointPtr& p : line->generated) {
            if (!p)
                continue;
            write_point_symbol(st, sym, "Structural_line", p->east, p->north, p->height);
            st.doc.add_text(label(QString::number(p->height, 'f', 2), p->east + h, p->north - h, p->height, h), s);
            st.doc.add_text(label(p->name, p->east + h, p->north + h, p->height, h), s);
            ++st.created;
        }
    }
}

// Gives the longest plan side a TIN face may have: 30% of the diagonal of the box around survey
// and generated points, but at least 50. An extent of 300 by 400 has a diagonal of 500, so the
// limit is 150.
double tin_side_limit(const DxfExportSnapshot& snap)
{
    double min_e = std::numeric_limits<double>::infinity(), min_n = min_e;
    double max_e = -min_e, max_n = -min_e;
    const auto grow = [&](const PointPtr& p) {
        // One NaN or infinite coordinate would spoil the box for the whole surface.
        if (!p || !std::isfinite(p->east) || !std::isfinite(p->north))
            return;
        min_e = std::min(min_e, p->east);
        max_e = std::max(max_e, p->east);
        min_n = std::min(min_n, p->north);
        max_n = std::max(max_n, p->north);
    };
    for (const PointPtr& p : snap.points)
        grow(p);
    for (const StructuralLineEntry& entry : snap.structural_lines)
        if (const StructuralLine* line = std::get_if<StructuralLine>(&entry))
            for (const PointPtr& p : line->generated)
                grow(p);
    // With no usable point the bounds are still infinite and inverted, so this test fails and a
    // fixed limit is returned.
    if (!(min_e <= max_e))
        return 500.0;
    return std::max(50.0, 0.3 * std::hypot(max_e - min_e, max_n - min_n));
}

} // namespace

// Fills the snapshot's model lists from the project. Draw elements are copied out of their
// pointers and null ones dropped, so readers get plain values; points stay PointPtr entries, and
// readers must still check them for null.
void fill_dxf_snapshot_from_project(DxfExportSnapshot& snap, const Project& project)
{
    snap.survey_scale = project.survey_scale;
    snap.elevation_contours = project.elevation_contours.vec();
    snap.tin_triangles.assign(project.tin_triangles.vec());
    snap.draw_elements.clear();
    snap.draw_elements.reserve(project.draw_elements.size());
    for (const DrawElementPtr& e : project.draw_elements.vec())
        if (e)
            snap.draw_elements.push_back(*e);
    snap.style_overrides = project.scene_object_style_overrides;
    snap.points = project.points.vec();
    snap.structural_lines = project.structural_lines.vec();
    snap.surface_boundaries = project.completed_contours.vec();
    snap.grid_nodes = project.grid_nodes.value_or(std::vector<GridNode>{});
    // The position in this list is the index in point_signs and point_sign_families, so reordering
    // it would move signs into another family. The line and relief lists below work the same way.
    const ModelList<PointSignPlacement>* point_lists[8] = {
        &project.geodetic_symbols, &project.geological_symbols, &project.structure_symbols, &project.networks_symbols,
        &project.roads_symbols,    &project.hydro_symbols,      &project.landmark_symbols,  &project.trees_symbols};
    for (std::size_t i = 0; i < 8; ++i) {
        snap.point_signs[i] = point_lists[i]->vec();
        // A family is switched on exactly when its list has an entry.
        snap.point_sign_families[i] = !snap.point_signs[i].empty();
    }
    const ModelList<LineSignRecord>* line_lists[5] = {&project.lines_networks_symbols, &project.lines_fences_symbols,
                                                      &project.lines_vegetation_symbols, &project.lines_walls_symbols,
                                                      &project.lines_railways_symbols};
    for (std::size_t i = 0; i < 5; ++i) {
        snap.line_signs[i] = line_lists[i]->vec();
        snap.line_sign_families[i] = !snap.line_signs[i].empty();
    }
    snap.stone_areas = project.stone_areas.vec();
    snap.landslide_areas = project.landslide_areas.vec();
    snap.gravel_areas = project.gravel_areas.vec();
    snap.talus_areas = project.talus_areas.vec();
    snap.boulder_areas = project.boulder_areas.vec();
    const ModelList<ReliefSymbolRecord>* relief_lists[4] = {&project.cliff_symbols, &project.rock_symbols,
                                                           &project.slope_symbols, &project.slope_fortified_symbols};
    for (std::size_t i = 0; i < 4; ++i)
        snap.relief[i] = relief_lists[i]->vec();
    // The vegetation section finds its lists by these strings, so a key changed here must be
    // changed there as well; a mismatch reads as an empty list and raises no error.
    const std::pair<const char*, const ModelList<AreaSymbolRecord>*> vegetation[] = {
        {"forest", &project.forest_areas},       {"sparse_forest", &project.sparse_forest_areas},
        {"forest_regrowth", &project.forest_regrowth_areas}, {"windfall", &project.windfall_areas},
        {"clearcut", &project.clearcut_areas},   {"forest_dxf", &project.forest_dxf_areas},
        {"bush", &project.bush_areas},           {"bush_dxf", &project.bush_dxf_areas},
        {"herb_dxf", &project.herb_dxf_areas},   {"garden_dxf", &project.garden_dxf_areas},
        {"aquatic_dxf", &project.aquatic_dxf_areas}, {"surface_dxf", &project.surface_dxf_areas},
        {"grass", &project.grass_areas},         {"garden", &project.garden_areas},
        {"bog", &project.bog_areas},             {"tall_grass", &project.tall_grass_areas},
        {"reed", &project.reed_areas},           {"lawn", &project.lawn_areas}};
    snap.vegetation_areas.clear();
    // Empty lists get no key, which areas_of() treats the same as an empty list.
    for (const auto& [kind, list] : vegetation)
        if (!list->empty())
            snap.vegetation_areas[QString::fromLatin1(kind)] = list->vec();
    load_dxf_area_patterns(snap);
}

void write_structural_lines(DxfWriterState& st, const std::vector<StructuralLineEntry>& lines)
{
    dxf::Style s;
    s.layer = "Structural_line";
    for (const StructuralLineEntry& entry : lines) {
        const StructuralLine* line = std::get_if<StructuralLine>(&entry);
        if (!line || line->base.size() < 2)
            continue;
        std::vector<dxf::Point2> v;
        for (const PointPtr& p : line->base)
            if (p)
                v.push_back({p->east, p->north});
        // Counted again because null points have been dropped: a base of one point and one null
        // passes the first test but leaves a single vertex.
        if (v.size() < 2)
            continue;
        // A lightweight polyline has one elevation for all its vertices, so the whole line takes
        // the height of its first base point, or 0 if that is null.
        const double z = line->base.front() ? line->base.front()->height : 0.0;
        st.doc.add_lwpolyline(v, false, s, std::nullopt, z);
        ++st.created;
    }
}

// Skips faces with a null corner or an overlong side, which keeps long slivers across gaps and
// along the hull out of the plan.
void write_tin_faces(DxfWriterState& st, const DxfExportSnapshot& snap)
{
    if (snap.tin_triangles.empty())
        return;
    const double limit = tin_side_limit(snap);
    dxf::Style s;
    s.layer = "TIN_surface";
    s.color = dxf_aci::gray;
    for (const TinTriangle& t : snap.tin_triangles.vec()) {
        if (!t[0] || !t[1] || !t[2])
            continue;
        bool too_long = false;
        for (int i = 0; i < 3; ++i) {
            const Point& a = *t[i];
            const Point& b = *t[(i + 1) % 3];
            // Measured in plan, so a steep face is not dropped for its height difference. With a
            // limit of 150 a single side of 151 drops the face.
            if (std::hypot(b.east - a.east, b.north - a.north) > limit)
                too_long = true;
        }
        if (too_long)
            continue;
        const dxf::Vec3 c0{t[0]->east, t[0]->north, t[0]->height}, c1{t[1]->east, t[1]->north, t[1]->height},
            c2{t[2]->east, t[2]->north, t[2]->height};
        // A 3DFACE has four corners; repeating the third makes it a triangle.
        st.doc.add_3dface({c0, c1, c2, c2}, s);
        ++st.created;
    }
}

void write_surface_boundaries(DxfWriterState& st, const std::vector<std::vector<PointPtr>>& boundaries)
{
    dxf::Style s;
    s.layer = "Boundary";
    s.color = dxf_aci::red;
    s.lineweight = _dxf_lineweight_from_mm(0.10);
    for (const std::vector<PointPtr>& b : boundaries) {
        std::vector<dxf::Point2> v;
        double z = 0.0;
        for (const PointPtr& p : b) {
            if (!p)
                continue;
            // The first point that is not null sets the elevation of the whole boundary.
            if (v.empty())
                z = p->height;
            v.push_back({p->east, p->north});
        }
        // Closes the ring by repeating the first vertex, hence the false flag below. A and B
        // become A, B, A, while a lone point equals itself, stays single and is dropped by the
        // next test. The comparison is exact, so ends that nearly meet get a short closing side.
        if (!v.empty() && (v.front().x != v.back().x || v.front().y != v.back().y))
            v.push_back(v.front());
        if (v.size() < 2)
            continue;
        st.doc.add_lwpolyline(v, false, s, std::nullopt, z);
        ++st.created;
    }
}

// Writes the survey points first and the generated points of the structural lines after them, each
// group on its own layer. A point's symbol and its height text use the same displayed height.
void write_survey_points(DxfWriterState& st, const DxfExportSnapshot& snap, const HeightAt& tin_height)
{
    // Generated points may also be in the point list, so these names keep them from being drawn
    // twice. The match is by name alone, so any listed point with such a name is left to the
    // second pass.
    QSet<QString> generated;
    for (const StructuralLineEntry& entry : snap.structural_lines)
        if (const StructuralLine* line = std::get_if<StructuralLine>(&entry))
            for (const PointPtr& p : line->generated)
                if (p)
                    generated.insert(p->name);
    const PointSymbol sym = point_symbol(snap, st.k_plain);
    for (const PointPtr& p : snap.points) {
        if (!p || generated.contains(p->name))
            continue;
        // Without triangles an empty function is passed, which makes display_height() return the
        // point's own height instead of 0.
        const double h = display_height(*p, snap.tin_triangles.empty() ? HeightAt() : tin_height);
        write_point_symbol(st, sym, "Elevation_points", p->east, p->north, h);
        write_point_texts(st, *p, h);
        ++st.created;
    }
    try {
        write_generated_points(st, snap, sym);
    } catch (...) {
        // The survey points are already written by now and stay in the plan.
        st.skip(QStringLiteral("generated points"), describe_current_exception());
    }
}
