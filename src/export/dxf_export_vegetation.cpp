// The vegetation and surface areas of the DXF plan: every area's dashed outline, then its
// fill at map scale. The own patterns are generated anew from the contour; the block
// fills take the canvas cache's entry, so placements the user deleted stay deleted.
#include "export/dxf_export.h"

#include "areas/area_fill_builders.h"
#include "areas/area_fill_cache.h"
#include "areas/surface_fills.h"

#include <cmath>
#include <exception>

namespace {

constexpr int kLineweight10 = 9; // 0.10 mm is no table value; the nearest below
constexpr std::uint32_t kMarkRgb = 0x8B4513;

// Call it only from inside a catch block: it rethrows the current exception to read its message,
// and with none active the bare throw ends the program.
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

const std::vector<AreaSymbolRecord>& areas_of(const DxfExportSnapshot& snap, const char* kind)
{
    // Static, so that the reference returned for an absent kind stays valid after the call.
    static const std::vector<AreaSymbolRecord> none;
    const auto it = snap.vegetation_areas.find(QString::fromLatin1(kind));
    return it == snap.vegetation_areas.end() ? none : it->second;
}

dxf::Style plain(const char* layer, int aci)
{
    dxf::Style s;
    s.layer = layer;
    s.color = aci;
    return s;
}

// Needs a contour that is not empty, since it reads the first and last point unchecked; the
// callers here require three. The ring is closed by repeating the first point, and the outline is
// not added to st.created.
void write_outline(DxfWriterState& st, const std::vector<QPointF>& c, const char* layer, int aci)
{
    std::vector<dxf::Point2> v;
    v.reserve(c.size() + 1);
    for (const QPointF& p : c)
        v.push_back({p.x(), p.y()});
    if (c.front() != c.back())
        v.push_back({c.front().x(), c.front().y()});
    dxf::Style s = plain(layer, aci);
    s.lineweight = kLineweight10;
    s.linetype = "DASHED";
    s.linetype_scale = 0.05;
    st.doc.add_lwpolyline(v, false, s);
}

// An exception loses only this segment and goes unnoted, so the rest of the pattern is still drawn
// and the count holds just what was written.
void add_line(DxfWriterState& st, const FillSegment& g, const dxf::Style& s)
{
    try {
        st.doc.add_line({g.a.x(), g.a.y(), 0.0}, {g.b.x(), g.b.y(), 0.0}, s);
        ++st.created;
    } catch (...) {
    }
}

void add_circle(DxfWriterState& st, double x, double y, double r, const dxf::Style& s)
{
    try {
        st.doc.add_circle({x, y, 0.0}, r, s);
        ++st.created;
    } catch (...) {
    }
}

// Whether the staggered walk of an own pattern (steps dx by dy) stays under the node cap.
bool own_walk_allowed(const std::vector<QPointF>& c, double k, double dx, double dy)
{
    const std::optional<FillBox> b = fill_box_of(c);
    // The steps arrive in ground metres, already multiplied by k. Windfall's 8 mm at k 0.5 is 4 m,
    // which moves both upper bounds out by 2 m to make room for the shifted rows.
    return b && fill_walk_allowed(k, b->minx, b->maxx + dy / 2, dx, b->miny, b->maxy + dy / 2, dy);
}

enum class Own { windfall, clearcut, grass, garden, bog, tall_grass, reed, lawn, regrowth };

struct OwnKind {
    Own kind;
    const char* list;
    double dx, dy; // paper millimetres
};

// Builds one area's pattern and writes it. The contour, the node cap and the reed figure must have
// been checked already, as write_own_kind() does. The builders return different members: windfall
// and clearcut fill lines, the grasses and bog strokes, garden and regrowth trees, reed polygons.
void write_own_fill(DxfWriterState& st, const DxfExportSnapshot& snap, Own kind, const std::vector<QPointF>& c)
{
    const double k = st.k;
    const dxf::Style veg = plain("Vegetation", kind == Own::bog ? dxf_aci::green : dxf_aci::black);
    switch (kind) {
    case Own::regrowth:
        for (const QPointF& t : build_forest_regrowth_geometry(c, k).trees) {
            DxfFillRecord f;
            f.kind = DxfFillRecord::Kind::circle;
            f.layer = "Vegetation";
            f.aci = dxf_aci::black;
            f.centre = {t.x(), t.y()};
            f.radius = 0.4 * k;
            // Regrowth circles are queued in st.fills instead of being written to the document, so
            // they are not counted here. At k 0.5 the radius is 0.2 m.
            st.fills.push_back(std::move(f));
        }
        break;
    case Own::windfall:
    case Own::clearcut: {
        const AreaFillGeometry g = kind == Own::windfall ? build_windfall_geometry(c, k) : build_clearcut_geometry(c, k);
        for (const FillSegment& s : g.lines)
            add_line(st, s, veg);
        break;
    }
    case Own::grass:
    case Own::tall_grass:
    case Own::bog: {
        const AreaFillGeometry g = kind == Own::grass        ? build_grass_geometry(c, k)
                                   : kind == Own::tall_grass ? build_tall_grass_geometry(c, k)
                                                             : build_bog_geometry(c, k);
        for (const FillSegment& s : g.strokes)
            add_line(st, s, veg);
        break;
    }
    case Own::garden:
        for (const QPointF& t : build_garden_geometry(c, k).trees)
            add_circle(st, t.x(), t.y(), 0.75 * k, veg);
        break;
    case Own::lawn: {
        const AreaFillGeometry g = build_lawn_geometry(c, k);
        // Each figure is two strokes and two circles at the same pair of indices, and an
        // incomplete figure is left out. Five strokes and four circles give i = 0 and 1; at i = 2
        // index 5 is past the strokes, so the fifth is ignored.
        for (std::size_t i = 0; 2 * i + 1 < g.strokes.size() && 2 * i + 1 < g.circles.size(); ++i) {
            add_line(st, g.strokes[2 * i], veg);
            add_line(st, g.strokes[2 * i + 1], veg);
            for (const FillCircle& d : {g.circles[2 * i], g.circles[2 * i + 1]})
                add_circle(st, d.east, d.north, d.radius, veg);
        }
        break;
    }
    case Own::reed:
        for (FillRing r : build_reed_geometry(c, k, snap.reed_pattern).polygons) {
            if (r.size() < 3)
                continue;
            std::vector<dxf::Point2> path;
            for (const QPointF& p : r)
                path.push_back({p.x(), p.y()});
            // The path is closed explicitly, unless the builder has already repeated the first
            // point.
            if (r.front() != r.back())
                path.push_back(path.front());
            try {
                st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{path}, veg, 0);
                ++st.created;
            } catch (...) {
            }
        }
        break;
    }
}

// Outline then fill of every area of an own kind; a fill the node cap or a missing reed
// figure refuses leaves the outline and one note per area.
void write_own_kind(DxfWriterState& st, const DxfExportSnapshot& snap, const OwnKind& kind, bool outline, bool fill)
{
    for (const AreaSymbolRecord& rec : areas_of(snap, kind.list)) {
        const std::vector<QPointF> c = contour_coords_of(rec);
        // Both the stored contour and the coordinates read from it need three points; the second
        // test is what makes write_outline() and the builders usable.
        if (rec.contour.size() < 3 || c.size() < 3)
            continue;
        if (outline)
            write_outline(st, c, "Vegetation", kind.kind == Own::bog ? dxf_aci::green : dxf_aci::black);
        if (!fill)
            continue;
        const QString section = QString::fromLatin1(kind.list);
        // Tested after the outline is written, so the area still shows on the plan.
        if (kind.kind == Own::reed && !snap.reed_pattern) {
            st.skip(section, QStringLiteral("no reed figure; outline only"));
            continue;
        }
        // Asked before any geometry is built, so a huge area at a small step costs no generation.
        // A 6 by 12 mm pattern at k 0.5 is walked in steps of 3 by 6 m.
        if (!own_walk_allowed(c, st.k, kind.dx * st.k, kind.dy * st.k)) {
            st.skip(section, QStringLiteral("too many fill nodes; outline only"));
            continue;
        }
        write_own_fill(st, snap, kind.kind, c);
    }
}

// Hands the fill's blocks to the point sign exporter, leaving each sign's block scale at its
// default. The exporter does not touch st.created, so the caller has to add the returned count.
std::size_t write_placements(DxfWriterState& st, const DxfExportSnapshot& snap,
                             const std::vector<FillBlockPlacement>& placements, const char* layer,
                             int lineweight = -1)
{
    if (placements.empty())
        return 0;
    std::vector<PointSignPlacement> signs;
    signs.reserve(placements.size());
    for (const FillBlockPlacement& p : placements) {
        PointSignPlacement s;
        s.block_name = p.block_name;
        s.east = p.east;
        s.north = p.north;
        s.rotation_deg = p.rotation_deg;
        signs.push_back(std::move(s));
    }
    return export_point_sign_placements_to_dxf(st, signs, snap.survey_scale, layer, dxf_aci::black, lineweight);
}

// Draws one of three forms, the first that has content: mesh segments, outline marks, then block
// placements. The early returns keep an entry that holds several from being drawn twice.
void write_surface_fill(DxfWriterState& st, const DxfExportSnapshot& snap, const AreaFillEntry& e)
{
    dxf::Style line = plain("Ground", dxf_aci::black);
    line.lineweight = kLineweight10;
    if (!e.hex_mesh_segments.empty()) {
        for (const FillSegment& s : e.hex_mesh_segments)
            add_line(st, s, line);
        return;
    }
    if (!e.outline_marks.empty()) {
        dxf::Style ring = plain("Ground", dxf_aci::brown);
        ring.true_color = kMarkRgb;
        ring.lineweight = kLineweight10;
        for (const SurfaceOutlineMark& m : e.outline_marks) {
            // Crosses are open segments in the black line style; the other marks are closed rings
            // in the mark colour.
            if (m.kind == QLatin1String("outline_cross")) {
                for (const FillSegment& s : cross_world_segments(m))
                    add_line(st, s, line);
                continue;
            }
            const std::vector<QPointF> r = mark_world_ring(m);
            if (r.size() < 3)
                continue;
            std::vector<dxf::Point2> v;
            for (const QPointF& p : r)
                v.push_back({p.x(), p.y()});
            if (r.front() != r.back())
                v.push_back(v.front());
            try {
                st.doc.add_lwpolyline(v, false, ring);
                ++st.created;
            } catch (...) {
            }
        }
        return;
    }
    // Tussocks are drawn finer than the other surface signs.
    const int lineweight = e.symbol_id == QLatin1String("tussocky_surface") ? 20 : -1;
    st.created += write_placements(st, snap, e.placements, "Ground", lineweight);
}

// One block-filled list: the outline unless written earlier, then the cache entry's fill.
void write_block_kind(DxfWriterState& st, const DxfExportSnapshot& snap, const char* kind, bool outline)
{
    const bool surface = QLatin1String(kind) == QLatin1String("surface_dxf");
    const std::vector<AreaSymbolRecord>& list = areas_of(snap, kind);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const AreaSymbolRecord& rec = list[i];
        if (rec.contour.size() < 3)
            continue;
        // Must exist before the entry is built, so that it is in place while the builder runs and
        // can be asked afterwards.
        const FillRefusalWatch refused;
        // The index is the record's place in the full list, and skipped records still advance it;
        // numbering only the drawn ones would shift it.
        const AreaFillEntry e = build_area_fill_entry(QString::fromLatin1(kind), rec, static_cast<int>(i), st.k, {});
        if (e.contour.size() < 3)
            continue;
        if (outline)
            write_outline(st, e.contour, surface ? "Ground" : "Vegetation", dxf_aci::black);
        // Written as a negated comparison so that a NaN k counts as too small. Areas with stored
        // placements or marks get no note, as their fill does not depend on a new walk. The note
        // stops nothing: whatever the entry holds is still drawn below.
        if ((!(st.k >= AREA_FILL_MIN_K) || refused.any()) && !rec.stored.placements && !rec.stored.outline_marks)
            st.skip(QString::fromLatin1(kind), QStringLiteral("too many fill nodes; outline only"));
        if (surface)
            write_surface_fill(st, snap, e);
        else
            st.created += write_placements(st, snap, e.placements, "Vegetation");
    }
}

// In these tables the steps serve only the node cap test; the drawn spacing comes from the
// builders. If a builder's spacing changes, change its step here too, or the cap will judge the
// wrong number of nodes.
const OwnKind kRegrowth{Own::regrowth, "forest_regrowth", 6, 6};
const OwnKind kWindfall{Own::windfall, "windfall", 8, 8};
const OwnKind kClearcut{Own::clearcut, "clearcut", 8, 8};
// The array order is the drawing order, so later kinds lie over earlier ones. The lawn step 10.0 /
// 1.5 is about 6.67 mm.
const OwnKind kLateKinds[] = {{Own::grass, "grass", 6, 12},     {Own::garden, "garden", 6, 6},
                              {Own::bog, "bog", 10, 10},         {Own::tall_grass, "tall_grass", 6, 12},
                              {Own::reed, "reed", 6, 12},        {Own::lawn, "lawn", 10.0 / 1.5, 10}};

// Confines a failure to its section: what was written stays, the rest of that section is dropped
// with one note, and the next section runs.
void guarded(DxfWriterState& st, const QString& section, const std::function<void()>& f)
{
    try {
        f();
    } catch (...) {
        st.skip(section, error_text());
    }
}

} // namespace

// Writes the forest and sparse forest outlines without their fills, which follow in the late pass,
// then regrowth and windfall complete. Nothing is guarded here, so an exception reaches the
// caller.
void write_vegetation_areas_early(DxfWriterState& st, const DxfExportSnapshot& snap)
{
    for (const char* kind : {"forest", "sparse_forest"})
        for (const AreaSymbolRecord& rec : areas_of(snap, kind)) {
            const std::vector<QPointF> c = contour_coords_of(rec);
            if (rec.contour.size() >= 3 && c.size() >= 3)
                write_outline(st, c, "Vegetation", dxf_aci::black);
        }
    write_own_kind(st, snap, kRegrowth, true, true);
    write_own_kind(st, snap, kWindfall, true, true);
}

// Runs after the early pass and relies on it for two outlines. Each guarded group fails as a
// whole: an exception in "bush" also drops the block kinds after it, while the own kinds at the
// end are guarded one by one.
void write_vegetation_areas_late(DxfWriterState& st, const DxfExportSnapshot& snap)
{
    guarded(st, QStringLiteral("clearcut"), [&] { write_own_kind(st, snap, kClearcut, true, true); });
    guarded(st, QStringLiteral("forest fills"), [&] {
        // No outline for these two, because the early pass has drawn it; true would write it
        // twice.
        write_block_kind(st, snap, "forest", false);
        write_block_kind(st, snap, "sparse_forest", false);
        write_block_kind(st, snap, "forest_dxf", true);
    });
    guarded(st, QStringLiteral("bush and area block fills"), [&] {
        for (const char* kind : {"bush", "bush_dxf", "herb_dxf", "garden_dxf", "aquatic_dxf", "surface_dxf"})
            write_block_kind(st, snap, kind, true);
    });
    for (const OwnKind& kind : kLateKinds)
        guarded(st, QString::fromLatin1(kind.list), [&] { write_own_kind(st, snap, kind, true, true); });
}
