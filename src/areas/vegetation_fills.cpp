/*
 * Computes where the block marks of a vegetation fill stand and how large their pick circles are.
 * A family and symbol id select a grid step; the step is multiplied by k, laid over the contour's
 * bounding box, and only nodes inside the contour become placements. The functions keep no state,
 * and the same input gives the same marks in the same order. An unknown symbol, a refused scale or
 * a grid over the node cap gives an empty result, not an error.
 */
#include "areas/vegetation_fills.h"

#include "areas/area_fill_builders.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Steps are those for k = 1; vegetation_fill_placements multiplies them. Staggered means that
// every second column is shifted north by half a step.
struct Grid {
    double step_east = 0.0;
    double step_north = 0.0;
    bool staggered = true;
};

struct StepRow {
    const char* symbol_id;
    double east;
    double north;
    bool staggered;
};

// Forest rows by pattern (high 8 x 12, small 6 x 6, clearcut 8 x 8) with the id's scale.
const StepRow FOREST_STEPS[] = {
    {"forest", 8, 12, true},          {"forest_depressed", 6, 6, true},      {"forest_crooked", 12, 12, true},
    {"forest_regrowth", 6, 6, true},  {"forest_nursery", 8, 12, true},       {"sparse_forest", 8, 12, true},
    {"sparse_forest_depressed", 12, 12, true}, {"forest_regrowth_rare", 9, 9, true},
    {"forest_burnt", 8, 8, true},     {"clearcut", 8, 8, true},
};
const StepRow GARDEN_STEPS[] = {
    {"berry_plantation", 6, 6, false}, {"vineyard", 8, 8, true},           {"fruit_nursery", 6, 6, false},
    {"industrial_plantation", 7, 7, true}, {"flooded_rice_field", 8, 8, true},
};
const StepRow AQUATIC_STEPS[] = {
    {"algae", 9, 9, true},
    {"aquatic_floating_herbs", 7, 7, true},
    {"aquatic_submerged_herbs", 10, 10, true},
    {"aquatic_moss", 7, 7, true},
};

// The fallback decides what an id without a row means: no grid for forest, a default grid for
// garden and aquatic.
template <std::size_t N>
std::optional<Grid> from_table(const StepRow (&rows)[N], const QString& id, std::optional<Grid> fallback)
{
    for (const StepRow& r : rows)
        if (id == QLatin1String(r.symbol_id))
            return Grid{r.east, r.north, r.staggered};
    return fallback;
}

// The grid at 1:1000; nothing for a forest id without a pattern (windfall).
std::optional<Grid> grid_of(VegetationBlockFamily family, const QString& id)
{
    switch (family) {
    case VegetationBlockFamily::forest: return from_table(FOREST_STEPS, id, std::nullopt);
    case VegetationBlockFamily::shrub: return Grid{10, 10, true};
    case VegetationBlockFamily::herb: return Grid{6, 12, true};
    // The default grid does not make an unknown id fillable, since the placements also need a
    // block for it.
    case VegetationBlockFamily::garden: return from_table(GARDEN_STEPS, id, Grid{6, 6, true});
    case VegetationBlockFamily::aquatic: return from_table(AQUATIC_STEPS, id, Grid{7, 7, true});
    case VegetationBlockFamily::none: break;
    }
    return std::nullopt;
}

} // namespace

// Even-odd test: counts the contour edges crossed by a ray going east from the point. The contour
// is closed implicitly, as j starts at the last vertex. Comparing both ends with the same strict
// sign skips horizontal edges and counts a shared vertex once. An empty contour gives false
// because the loop does not run.
bool fill_point_in_poly(double x, double y, const std::vector<QPointF>& c)
{
    bool inside = false;
    const std::size_t n = c.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double x1 = c[j].x(), y1 = c[j].y(), x2 = c[i].x(), y2 = c[i].y();
        if ((y1 > y) != (y2 > y) && x < x1 + (x2 - x1) * (y - y1) / (y2 - y1 + 1e-12))
            inside = !inside;
    }
    return inside;
}

std::vector<QPointF> fill_grid_centers(const std::vector<QPointF>& contour, double step_east, double step_north,
                                       bool staggered)
{
    std::vector<QPointF> out;
    // Written as a negated comparison so that a NaN step is refused along with zero and negative
    // ones; a zero step would never advance the loops below.
    if (contour.empty() || !(step_east > 0.0) || !(step_north > 0.0))
        return out;
    double minx = contour[0].x(), maxx = minx, miny = contour[0].y(), maxy = miny;
    for (const QPointF& p : contour) {
        minx = std::min(minx, p.x());
        maxx = std::max(maxx, p.x());
        miny = std::min(miny, p.y());
        maxy = std::max(maxy, p.y());
    }
    // Bounds the node count before walking, in doubles so that a huge count cannot overflow an
    // integer. With width 20 and step 8 this gives floor(2.5 + 0.5) + 1 = 4 columns, matching x
    // offsets 0, 8, 16 and 24. The row count carries one extra as a margin.
    const double cols = std::floor((maxx - minx) / step_east + 0.5) + 1.0;
    const double rows = std::floor((maxy - miny) / step_north + 0.5) + 2.0;
    if (!fill_nodes_within_cap(cols, rows))
        return out;
    int column = 0;
    for (double x = minx; x <= maxx + step_east / 2.0; x += step_east, ++column) {
        // The grid is anchored at the south-west corner of the bounding box, so moving that corner
        // shifts all marks. With a north step of 10, even columns start at offset 0 and odd ones
        // at 5.
        double y = miny + ((staggered && column % 2 == 1) ? step_north / 2.0 : 0.0);
        for (; y <= maxy + step_north / 2.0; y += step_north)
            if (fill_point_in_poly(x, y, contour))
                out.emplace_back(x, y);
    }
    return out;
}

std::vector<FillBlockPlacement> vegetation_fill_placements(VegetationBlockFamily family, const QString& symbol_id,
                                                           const std::vector<QPointF>& contour, double k)
{
    const std::optional<QString> block = vegetation_symbol_block_name(family, symbol_id);
    const std::optional<Grid> grid = grid_of(family, symbol_id);
    // Block and grid are both required: "windfall" has a block but no grid, so it yields no
    // placements here.
    if (!block || !grid || !fill_scale_allowed(k))
        return {};
    // Stays unset for forest marks, which is distinct from the explicit 0.0 of the other families.
    // Only the two thicket symbols are turned, by -12.
    std::optional<double> rotation;
    if (family != VegetationBlockFamily::forest)
        rotation = (family == VegetationBlockFamily::shrub &&
                    (symbol_id == QLatin1String("bush") || symbol_id == QLatin1String("thorn_shrub_thicket")))
                       ? -12.0
                       : 0.0;
    std::vector<FillBlockPlacement> out;
    for (const QPointF& c : fill_grid_centers(contour, grid->step_east * k, grid->step_north * k, grid->staggered))
        out.push_back({c.x(), c.y(), *block, rotation});
    return out;
}

// The radius grows with k in every branch. The block's background radius counts only for herb,
// garden and aquatic marks, where 0.4 * k is the lower limit: at k = 1 a background radius of 1
// gives 1.05, while 0.2 would give 0.21 and is raised to 0.4.
double vegetation_placement_pick_radius_world(VegetationBlockFamily family, const QString& symbol_id, double k,
                                              double block_background_radius)
{
    switch (family) {
    case VegetationBlockFamily::forest: {
        static const QStringList tall = {"forest", "forest_nursery", "sparse_forest"};
        static const QStringList cut = {"forest_burnt", "clearcut"};
        if (tall.contains(symbol_id))
            return 1.0 * k;
        return cut.contains(symbol_id) ? 0.9 * k : 0.4 * k;
    }
    case VegetationBlockFamily::shrub: return 1.2 * k;
    case VegetationBlockFamily::herb:
    case VegetationBlockFamily::garden:
    case VegetationBlockFamily::aquatic: return std::max(0.4 * k, 1.05 * k * block_background_radius);
    case VegetationBlockFamily::none: break;
    }
    return 0.4 * k;
}
