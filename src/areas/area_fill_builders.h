#pragma once
// The built-in fills of the area kinds that are not filled with library blocks, and the
// soil patterns of gravel, boulder and talus. Pure functions of the contour ((east, north)
// pairs, not closed) and k (survey-scale denominator / 1000): the canvas cache, the edits
// that materialise a fill and the plan outputs call the same code.
//
// Every walk is bounded: a scale below 1:100 (k < 0.1) or a walk of more than
// AREA_FILL_NODE_CAP grid nodes gives no fill, and the area shows its outline only.
#include "areas/reed_pattern.h"
#include "model/area_fill_types.h"
#include "model/symbol_records.h"

#include <QPointF>

#include <cstddef>
#include <optional>
#include <vector>

constexpr double AREA_FILL_NODE_CAP = 2.0e5;
constexpr double AREA_FILL_MIN_K = 0.1;

// Why a fill walk was refused: the survey scale is below 1:100, or the walk would pass the
// node cap.
enum class FillRefusal { scale, node_cap };

// Counts, on this thread and while it lives, the fill walks the builders refuse, so that
// the caller can say why an area shows its outline only. Watches nest: an inner one
// passes its counts on to the outer one when it ends.
class FillRefusalWatch {
public:
    FillRefusalWatch();
    ~FillRefusalWatch();
    FillRefusalWatch(const FillRefusalWatch&) = delete;
    FillRefusalWatch& operator=(const FillRefusalWatch&) = delete;

    int count(FillRefusal why) const { return why == FillRefusal::scale ? scale_ : node_cap_; }
    bool any() const { return scale_ + node_cap_ > 0; }
    // The builders call this for every walk they refuse.
    static void report(FillRefusal why);

private:
    FillRefusalWatch* outer_;
    int scale_ = 0, node_cap_ = 0;
};

// Whether k allows a fill at all (k >= AREA_FILL_MIN_K); a refusal is reported.
bool fill_scale_allowed(double k);
// Whether a walk of cols x rows nodes stays under AREA_FILL_NODE_CAP; a refusal is
// reported to the watch.
bool fill_nodes_within_cap(double cols, double rows);

struct FillBox {
    double minx = 0.0, maxx = 0.0, miny = 0.0, maxy = 0.0;
};
std::optional<FillBox> fill_box_of(const std::vector<QPointF>& contour);

// Whether a walk of columns from x0 to x1 by sx and rows from y0 to y1 by sy stays under
// the cap, at a scale that allows a fill at all.
bool fill_walk_allowed(double k, double x0, double x1, double sx, double y0, double y1, double sy);

// The generated fields of one area (the fields a kind does not use stay empty).
struct AreaFillGeometry {
    std::vector<QPointF> trees;
    double tree_radius = 0.0;
    std::vector<FillSegment> lines;
    std::vector<FillSegment> strokes;
    std::vector<FillCircle> circles;
    std::vector<FillRing> polygons;
    std::vector<FillRing> triangles;
    std::vector<QPointF> smooth_contour;
};

AreaFillGeometry build_forest_regrowth_geometry(const std::vector<QPointF>& contour, double k);
AreaFillGeometry build_windfall_geometry(const std::vector<QPointF>& contour, double k);
AreaFillGeometry build_clearcut_geometry(const std::vector<QPointF>& contour, double k);
AreaFillGeometry build_grass_geometry(const std::vector<QPointF>& contour, double k);
AreaFillGeometry build_tall_grass_geometry(const std::vector<QPointF>& contour, double k);
// The tuft shapes come from the caller (the reed file, read once per cache build).
AreaFillGeometry build_reed_geometry(const std::vector<QPointF>& contour, double k,
                                     const std::optional<ReedPattern>& pattern);
AreaFillGeometry build_garden_geometry(const std::vector<QPointF>& contour, double k);
AreaFillGeometry build_lawn_geometry(const std::vector<QPointF>& contour, double k);
AreaFillGeometry build_bog_geometry(const std::vector<QPointF>& contour, double k);
AreaFillGeometry build_stone_geometry(const std::vector<QPointF>& contour, double k);
// A smooth closed outline through the vertices (independent of k).
AreaFillGeometry build_landslide_geometry(const std::vector<QPointF>& contour);

// Gravel: a 0.8k-wide triangle pointing north at each inside node of a 5k grid, node t
// turned by -25 degrees x t.
std::vector<FillRing> build_gravel_pattern_polygons(const std::vector<QPointF>& contour, double k);
// Boulder: the pattern outline (placed by its box centre) at each inside node of a 7k
// grid, scaled by k, node t turned by -42 degrees x t; nothing without an outline.
std::vector<FillRing> build_boulder_pattern_polygons(const std::vector<QPointF>& contour, double k,
                                                     const std::optional<std::vector<QPointF>>& outline);
// Talus: 0.1k dots on a jittered staggered grid seeded from the contour's box and vertex
// count, with a 2 m search margin.
std::vector<TalusCircle> generate_talus_circles(const std::vector<QPointF>& contour, double k);

// The contour of a record as (east, north) pairs (missing points left out).
std::vector<QPointF> contour_coords_of(const AreaSymbolRecord& record);
