#pragma once
// The fills of the surface area kind: crosses for cemeteries, pseudo-random polygon and
// ellipse marks for polygonal and spotted surfaces, a clipped hexagon mesh for gabion
// structures and library blocks for the rest. Pure functions of the contour, the symbol
// id and k; the same contour gives the same marks on the canvas and in the plan outputs.
#include "model/area_fill_types.h"

#include <QPointF>
#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

constexpr double SURFACE_STEP_M_DEFAULT = 8.0;
constexpr double GABION_CELL_CIRCUMDIAMETER_MM = 1.2;
constexpr double SURFACE_OUTLINE_ROT_STEP_DEG = -25.0;

// The eight surface symbol ids, in menu order.
const std::vector<QString>& surface_symbol_ids();
std::optional<QString> surface_symbol_block_name(const QString& symbol_id);
std::optional<QString> surface_symbol_of_block(const QString& block_name);
double surface_step_m(const QString& symbol_id);
bool surface_symbol_has_outline_marks(const QString& symbol_id);
// The Russian label of a surface symbol (its block's menu label; the id itself without a row).
QString surface_symbol_label_ru(const QString& symbol_id);

// Grid centres of a surface symbol (staggered, the same step east and north, times k).
std::vector<QPointF> surface_checkerboard_centers(const std::vector<QPointF>& contour, double k, double step_m);
std::vector<SurfaceOutlineMark> build_surface_outline_marks(const std::vector<QPointF>& contour,
                                                            const QString& symbol_id, double k);
// The six edges of every cell that touches the contour, clipped to it (shared edges twice);
// nothing when the contour makes no polygon or the walk is refused.
std::vector<FillSegment> build_gabion_hex_mesh(const std::vector<QPointF>& contour, double k);

// What a surface record's fill is made of: exactly one list is filled (none for an id
// without a row).
struct SurfaceFill {
    QString block_name;
    std::vector<FillBlockPlacement> placements;
    std::vector<SurfaceOutlineMark> outline_marks;
    std::vector<FillSegment> hex_mesh_segments;
};
SurfaceFill build_surface_fill(const std::vector<QPointF>& contour, const QString& symbol_id, double k);

// The polygonal-surface mark's base polygon (block units, not closed) and the spotted
// mark's (semi-major, semi-minor, base rotation in degrees).
const std::vector<QPointF>& polygonal_base_polygon();
const std::array<double, 3>& spotted_ellipse_params();

// Mark geometry in world metres: a cross's two arms; a polygon or ellipse mark's closed ring.
std::array<FillSegment, 2> cross_world_segments(const SurfaceOutlineMark& mark);
std::vector<QPointF> mark_world_ring(const SurfaceOutlineMark& mark);

// The radius of the pick circle around one mark or placement of a surface fill.
double surface_placement_pick_radius_world(const QString& block_name, double k,
                                           const std::optional<QString>& symbol_id = std::nullopt);
