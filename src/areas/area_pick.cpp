#include "areas/area_pick.h"

#include "app/workbench.h"
#include "geometry/plan_geometry.h"

#include <algorithm>
#include <limits>

namespace {

// The projection clamped to the segment; a zero-length segment is a point.
double squared_distance_to_segment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0.0 ? std::clamp(((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2, 0.0, 1.0) : 0.0;
    const double ex = p.x() - (a.x() + t * dx), ey = p.y() - (a.y() + t * dy);
    return ex * ex + ey * ey;
}

} // namespace

std::optional<std::size_t> pick_area_by_contour(const std::vector<AreaSymbolRecord>& areas, const QPointF& click,
                                                const std::optional<QPointF>& click_world,
                                                const WorldToScreen& to_screen, std::size_t min_edge_vertices,
                                                double tol)
{
    if (areas.empty())
        return std::nullopt;
    // One walk over the records: a record holding the click wins at once (no earlier one
    // holds it); otherwise the nearest edge so far is kept, compared squared.
    std::optional<std::size_t> best;
    double best_d2 = std::numeric_limits<double>::infinity();
    std::vector<std::optional<QPointF>> ring;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const std::vector<PointPtr>& contour = areas[i].contour;
        if (click_world && contour.size() >= 3 &&
            point_in_poly_east_north(click_world->x(), click_world->y(), contour))
            return i;
        if (!to_screen || contour.size() < min_edge_vertices || contour.size() < 2)
            continue;
        // Each vertex is mapped once; an edge with an end that does not map is skipped.
        ring.clear();
        for (const PointPtr& p : contour)
            ring.push_back(p ? to_screen({p->north, p->east}) : std::nullopt);
        for (std::size_t j = 0; j < ring.size(); ++j) {
            const std::optional<QPointF>& a = ring[j];
            const std::optional<QPointF>& b = ring[(j + 1) % ring.size()];
            if (!a || !b)
                continue;
            const double d2 = squared_distance_to_segment(click, *a, *b);
            if (d2 < best_d2) {
                best_d2 = d2;
                best = i;
            }
        }
    }
    if (best && best_d2 <= tol * tol)
        return best;
    return std::nullopt;
}

std::optional<std::size_t> pick_area_by_contour(Workbench& workbench, const std::vector<AreaSymbolRecord>& areas,
                                                const QPointF& click, std::size_t min_edge_vertices, double tol)
{
    WorkbenchCanvas* canvas = workbench.canvas();
    if (!canvas)
        return std::nullopt;
    std::optional<QPointF> world;
    if (const std::optional<NorthEast> ne = canvas->screen_to_world(click))
        world = QPointF(ne->east, ne->north);
    return pick_area_by_contour(areas, click, world,
                                [canvas](const NorthEast& w) { return canvas->world_to_screen(w); },
                                min_edge_vertices, tol);
}
