/*
 * Turns a contour, a surface symbol id and a scale factor k into the content of a surface fill.
 * build_surface_fill looks the id up in one static table and takes one of three paths: a clipped
 * hexagon mesh, outline marks with their own size and rotation, or plain block placements on a
 * grid. Marks hold only centre, size and angle; cross_world_segments and mark_world_ring later
 * expand them to world geometry. The base shapes of the rings come from the block library, are
 * loaded on first use and stay fixed after that.
 */
#include "areas/surface_fills.h"

#include "areas/area_fill_builders.h"
#include "areas/fill_random.h"
#include "areas/vegetation_blocks.h"
#include "areas/vegetation_fills.h"
#include "geometry/geos_raii.h"
#include "signs/block_library.h"

#include <algorithm>
#include <cmath>

namespace {

struct SurfaceRow {
    const char* id;
    const char* block;
    double step;
};
// One row per symbol: id, block name and grid step before scaling by k. The order is also the
// order of surface_symbol_ids, and block names must stay unique because surface_symbol_of_block
// returns the first match.
const SurfaceRow SURFACE_ROWS[] = {
    {"cemetery_surface", "71_Кладбища", 5.0},
    {"polygonal_surface", "462_а_Поверхности_полигональные", 10.0},
    {"spotted_surface", "462_б_Поверхности_пятнистые", 8.0},
    {"hummocky_surface_a", "463_а_Поверхности_бугристые", 8.0},
    {"hummocky_surface_b", "463_б_Поверхности_бугристые", 8.0},
    {"tussocky_surface", "464_Поверхности_кочковатые", 8.0},
    {"takyr_surface", "457_Такыры", 8.0},
    {"gabion_surface", "gabion_surface", 8.0},
};

// Returns a pointer into the static table, or null for an unknown id; callers turn null into their
// own fallback.
const SurfaceRow* row_of(const QString& id)
{
    for (const SurfaceRow& r : SURFACE_ROWS)
        if (id == QLatin1String(r.id))
            return &r;
    return nullptr;
}

// Rotates about the origin, counter-clockwise for positive degrees with north up, so shapes must
// be centred on the origin before the call.
QPointF turned(double x, double y, double deg)
{
    const double a = deg * M_PI / 180.0;
    return {x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a)};
}

} // namespace

// The first fill polygon of the polygonal-surface block, without its closing vertex;
// the fixed shape when the library has none. Kept for the run.
const std::vector<QPointF>& polygonal_base_polygon()
{
    // The library is asked once, and an exception, a missing block or fewer than three remaining
    // vertices all lead to the fixed shape. The closing vertex is removed because mark_world_ring
    // adds its own.
    static const std::vector<QPointF> base = [] {
        try {
            const auto g = get_block_graphics(QString::fromUtf8("462_а_Поверхности_полигональные"));
            if (g && !g->fills.empty()) {
                std::vector<QPointF> out;
                for (const auto& [x, y] : g->fills.front())
                    out.emplace_back(x, y);
                if (out.size() >= 2 && out.front() == out.back())
                    out.pop_back();
                if (out.size() >= 3)
                    return out;
            }
        } catch (...) {
        }
        return std::vector<QPointF>{{-1.0, -0.5}, {-0.01, -0.49}, {0.16, -0.03},
                                    {0.04, 0.5},  {-0.25, 0.43}, {-0.5, 0.13}};
    }();
    return base;
}

// (semi-major, semi-minor, base rotation) of the spotted-surface block's first ellipse.
const std::array<double, 3>& spotted_ellipse_params()
{
    // As with the polygon, the first call settles the value for the run; an exception or an absent
    // ellipse gives the fixed numbers.
    static const std::array<double, 3> params = [] {
        try {
            if (auto p = get_block_primary_ellipse_params(QString::fromUtf8("462_б_Поверхности_пятнистые")))
                return *p;
        } catch (...) {
        }
        return std::array<double, 3>{0.408220295725605, 0.334, 42.0};
    }();
    return params;
}

namespace {

// Segments of a clipped geometry: one per line part, first to last coordinate.
void append_lines(const GEOSGeometry* g, std::vector<FillSegment>& out)
{
    for (const std::vector<QPointF>& line : geos::line_strings(g))
        if (line.size() >= 2)
            out.push_back({line.front(), line.back()});
}

} // namespace

const std::vector<QString>& surface_symbol_ids()
{
    static const std::vector<QString> ids = [] {
        std::vector<QString> v;
        for (const SurfaceRow& r : SURFACE_ROWS)
            v.push_back(QString::fromLatin1(r.id));
        return v;
    }();
    return ids;
}

std::optional<QString> surface_symbol_block_name(const QString& id)
{
    const SurfaceRow* r = row_of(id);
    return r ? std::optional<QString>(QString::fromUtf8(r->block)) : std::nullopt;
}

std::optional<QString> surface_symbol_of_block(const QString& block_name)
{
    for (const SurfaceRow& r : SURFACE_ROWS)
        if (block_name == QString::fromUtf8(r.block))
            return QString::fromLatin1(r.id);
    return std::nullopt;
}

// An unknown id gets the default step instead of an error.
double surface_step_m(const QString& id)
{
    const SurfaceRow* r = row_of(id);
    return r ? r->step : SURFACE_STEP_M_DEFAULT;
}

bool surface_symbol_has_outline_marks(const QString& id)
{
    return id == QLatin1String("spotted_surface") || id == QLatin1String("cemetery_surface") ||
           id == QLatin1String("polygonal_surface");
}

QString surface_symbol_label_ru(const QString& id)
{
    // This row's block name is just its id, so the label is given here and not derived from the
    // block.
    if (id == QLatin1String("gabion_surface"))
        return QStringLiteral("Габионные конструкции");
    const std::optional<QString> block = surface_symbol_block_name(id);
    return block ? block_to_menu_ru(*block) : id;
}

// The spacing is the same in both directions and grows with k: a step of 8 at k = 0.5 puts the
// grid at 4. A scale that is not allowed gives no centres.
std::vector<QPointF> surface_checkerboard_centers(const std::vector<QPointF>& contour, double k, double step_m)
{
    if (!fill_scale_allowed(k))
        return {};
    const double s = step_m * k;
    return fill_grid_centers(contour, s, s, true);
}

// Marks depend only on the contour, the id and k, so rebuilding the same fill repeats the same
// sizes and angles. A contour without a seed yields no marks, crosses included, although crosses
// use no random numbers.
std::vector<SurfaceOutlineMark> build_surface_outline_marks(const std::vector<QPointF>& contour,
                                                            const QString& id, double k)
{
    std::vector<SurfaceOutlineMark> out;
    const std::optional<std::int64_t> seed = contour_fill_seed(contour);
    if (!seed)
        return out;
    const bool cross = id == QLatin1String("cemetery_surface"), polygon = id == QLatin1String("polygonal_surface");
    std::int64_t counter = 0;
    for (const QPointF& c : surface_checkerboard_centers(contour, k, surface_step_m(id))) {
        SurfaceOutlineMark m;
        m.east = c.x();
        m.north = c.y();
        if (cross) {
            m.kind = QStringLiteral("outline_cross");
            m.size_m = 1.0 * k;
            out.push_back(m);
            continue;
        }
        const std::optional<std::int64_t> tx = fill_truncate_i64(c.x() * 100.0), ty = fill_truncate_i64(c.y() * 100.0);
        // A centre that cannot be converted to an integer drops the whole result, so callers never
        // get a partial fill.
        if (!tx || !ty)
            return {};
        // Each mark gets its own generator, seeded from the contour seed, its running number and
        // its centre in hundredths. The number is shifted by 16 bits, so mark 1 contributes 65536.
        // Unsigned arithmetic keeps the shift well defined.
        const std::uint64_t ms = static_cast<std::uint64_t>(*seed) ^ (static_cast<std::uint64_t>(counter) << 16) ^
                                 static_cast<std::uint64_t>(*tx) ^ static_cast<std::uint64_t>(*ty);
        m.rotation_deg = static_cast<double>(counter) * SURFACE_OUTLINE_ROT_STEP_DEG;
        ++counter;
        FillRandom rng(static_cast<std::int64_t>(ms));
        if (polygon) {
            m.kind = QStringLiteral("outline_polygon");
            // Width is drawn before height; swapping the two calls would change existing fills.
            m.width_m = rng.uniform(3.0, 5.0) * k;
            m.height_m = rng.uniform(1.5, 3.0) * k;
        } else {
            m.kind = QStringLiteral("outline_ellipse");
            m.size_m = rng.uniform(1.5, 3.0) * k;
        }
        out.push_back(m);
    }
    return out;
}

// Lays pointy-topped hexagons over the contour's box, keeps the cells that touch the contour's
// inside at a test point, and clips their edges to the polygon. Any failed geometry call returns
// an empty mesh, not a partial one.
std::vector<FillSegment> build_gabion_hex_mesh(const std::vector<QPointF>& contour, double k)
{
    const double r = 0.5 * GABION_CELL_CIRCUMDIAMETER_MM * k;
    const std::optional<FillBox> b = fill_box_of(contour);
    // Written as a negated comparison so that a NaN radius is rejected together with zero and
    // negative ones.
    if (!(r > 0.0) || !b || contour.size() < 3)
        return {};
    // Spacing of pointy-topped cells with circumradius r: for r = 1, centres are 1.732 apart in a
    // row and rows are 1.5 apart.
    const double dx = std::sqrt(3.0) * r, dy = 1.5 * r;
    // The box is widened by 2r so that cells centred outside the contour but reaching into it are
    // visited too.
    const double x0 = b->minx - 2 * r, x1 = b->maxx + 2 * r, y0 = b->miny - 2 * r, y1 = b->maxy + 2 * r;
    // Checked before any geometry is built; the bounds passed here match the end conditions of the
    // loops below and must change with them.
    if (!fill_walk_allowed(k, x0, x1 + dx / 2, dx, y0, y1 + dy / 2, dy))
        return {};
    geos::Geom poly = geos::polygon(contour);
    if (poly && !geos::is_valid(poly.get()))
        poly = geos::repaired(poly.get());
    if (!poly || geos::is_empty(poly.get()))
        return {};
    const geos::Prepared prepared = geos::prepare(poly.get());
    if (!prepared)
        return {};
    std::array<QPointF, 6> corner;
    for (int i = 0; i < 6; ++i) {
        const double a = (90.0 + 60.0 * i) * M_PI / 180.0;
        corner[i] = QPointF(r * std::cos(a), r * std::sin(a));
    }
    auto inside = [&](const QPointF& p) { return fill_point_in_poly(p.x(), p.y(), contour); };
    std::vector<FillSegment> out;
    int row = 0;
    // Odd rows are shifted by half a cell, which makes the hexagons interlock.
    for (double y = y0; y <= y1 + dy / 2; y += dy, ++row)
        for (double x = x0 + (row % 2 == 1 ? dx / 2 : 0.0); x <= x1 + dx / 2; x += dx) {
            const QPointF c(x, y);
            // Tests run from cheap to costly: the centre, then six corners, then six edge
            // midpoints, stopping at the first point found inside.
            bool member = inside(c);
            for (int i = 0; i < 6 && !member; ++i)
                member = inside(c + corner[i]);
            for (int i = 0; i < 6 && !member; ++i)
                member = inside(c + (corner[i] + corner[(i + 1) % 6]) / 2.0);
            if (!member)
                continue;
            for (int i = 0; i < 6; ++i) {
                const QPointF a = c + corner[i], e = c + corner[(i + 1) % 6];
                // Edges wholly inside stay as they are; only those that meet the outline are clipped.
                const geos::Geom line = geos::line_string({a, e});
                if (!line)
                    return {};
                const std::optional<bool> whole = geos::contains_properly(prepared.get(), line.get());
                if (!whole)
                    return {};
                if (*whole) {
                    out.push_back({a, e});
                    continue;
                }
                // Edges that miss the polygon are skipped here, which saves the costlier
                // intersection below.
                const std::optional<bool> meets = geos::intersects(prepared.get(), line.get());
                if (!meets)
                    return {};
                if (!*meets)
                    continue;
                const geos::Geom cut = geos::intersection(line.get(), poly.get());
                if (!cut)
                    return {};
                append_lines(cut.get(), out);
            }
        }
    return out;
}

// At most one of the three lists is filled, depending on the id. An unknown id returns a default
// fill, while a known one has its block name set even if the contour or scale yields no content.
SurfaceFill build_surface_fill(const std::vector<QPointF>& contour, const QString& id, double k)
{
    SurfaceFill f;
    const std::optional<QString> block = surface_symbol_block_name(id);
    if (!block)
        return f;
    f.block_name = *block;
    if (id == QLatin1String("gabion_surface"))
        f.hex_mesh_segments = build_gabion_hex_mesh(contour, k);
    else if (surface_symbol_has_outline_marks(id))
        f.outline_marks = build_surface_outline_marks(contour, id, k);
    else
        for (const QPointF& c : surface_checkerboard_centers(contour, k, surface_step_m(id)))
            f.placements.push_back({c.x(), c.y(), *block, 0.0});
    return f;
}

// Two arms, each size_m long, crossing at the centre: a size of 2 runs from -1 to 1 before
// rotation.
std::array<FillSegment, 2> cross_world_segments(const SurfaceOutlineMark& m)
{
    const double half = m.size_m / 2.0;
    const QPointF c(m.east, m.north);
    return {FillSegment{c + turned(-half, 0, m.rotation_deg), c + turned(half, 0, m.rotation_deg)},
            FillSegment{c + turned(0, -half, m.rotation_deg), c + turned(0, half, m.rotation_deg)}};
}

// Returns a closed ring for polygon and ellipse marks, and an empty one for any other kind;
// crosses go through cross_world_segments.
std::vector<QPointF> mark_world_ring(const SurfaceOutlineMark& m)
{
    std::vector<QPointF> ring;
    const QPointF c(m.east, m.north);
    if (m.kind == QLatin1String("outline_polygon")) {
        const std::vector<QPointF>& base = polygonal_base_polygon();
        const std::optional<FillBox> b = fill_box_of(base);
        double bw = b->maxx - b->minx, bh = b->maxy - b->miny;
        // A base with no extent in one direction is divided by 1 instead of 0.
        bw = bw == 0.0 ? 1.0 : bw;
        bh = bh == 0.0 ? 1.0 : bh;
        const double mx = (b->minx + b->maxx) / 2.0, my = (b->miny + b->maxy) / 2.0;
        // Each vertex is centred on the base's box, scaled to the mark's width and height, then
        // rotated. With the fixed shape, x runs from -1 to 0.16, so the middle is -0.42 and the
        // width 1.16; at width_m = 4 the vertex at x = -1 lands at -2.
        for (const QPointF& p : base)
            ring.push_back(c + turned((p.x() - mx) / bw * m.width_m, (p.y() - my) / bh * m.height_m, m.rotation_deg));
        if (!ring.empty())
            ring.push_back(ring.front());
    } else if (m.kind == QLatin1String("outline_ellipse")) {
        const std::array<double, 3>& e = spotted_ellipse_params();
        // The reference length is at least 1, so a small base ellipse stays smaller than size_m:
        // with the fixed numbers the length is about 0.816, ref is 1, and size_m = 2 gives a
        // semi-major axis of about 0.816.
        const double ref = std::max(2.0 * e[0], 1.0), scale = m.size_m / ref;
        const double a = e[0] * scale, bb = e[1] * scale, angle = e[2] + m.rotation_deg;
        // Steps of 10 degrees; the 37th point returns to the first and closes the ring.
        for (int i = 0; i <= 36; ++i) {
            const double t = 2.0 * M_PI * i / 36.0;
            ring.push_back(c + turned(a * std::cos(t), bb * std::sin(t), angle));
        }
    }
    return ring;
}

// A given non-empty symbol id takes precedence over the one found from the block name. The outline
// symbols use 0.55 of their largest size, slightly more than half, so a spotted mark of up to 3 k
// is picked within 1.65 k of its centre.
double surface_placement_pick_radius_world(const QString& block_name, double k, const std::optional<QString>& symbol_id)
{
    const QString id = symbol_id && !symbol_id->isEmpty() ? *symbol_id : surface_symbol_of_block(block_name).value_or(QString());
    if (id == QLatin1String("cemetery_surface"))
        return 1.0 * 0.55 * k;
    if (id == QLatin1String("polygonal_surface"))
        return 5.0 * 0.55 * k;
    if (id == QLatin1String("spotted_surface"))
        return 3.0 * 0.55 * k;
    if (id == QLatin1String("gabion_surface"))
        return 1.2 * 0.55 * k;
    double bg = 1.0;
    try {
        bg = block_background_radius(block_name);
    } catch (...) {
        bg = 1.0;
    }
    // Other blocks use their background radius plus 5 percent, but never less than 0.4 k: a radius
    // of 0.2 would give 0.21 k and is raised to 0.4 k. If the radius lookup throws, 1 is used.
    return std::max(0.4 * k, 1.05 * k * bg);
}
