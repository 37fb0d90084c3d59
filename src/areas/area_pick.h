#pragma once
// Which area record a click names: the first record (in list order) whose contour holds
// the click, else the record whose outline edge, closing edge included, passes nearest
// the click on screen within the tolerance (the earlier record on a tie).
#include "canvas/canvas_types.h"
#include "model/symbol_records.h"

#include <QPointF>

#include <functional>
#include <optional>
#include <vector>

class Workbench;

// (north, east) to the widget position, or nothing.
using WorldToScreen = std::function<std::optional<QPointF>(const NorthEast&)>;

// click_world is the click as (east, north), nothing without it (then only edges count).
// The inside pass needs 3 vertices; the edge pass min_edge_vertices.
std::optional<std::size_t> pick_area_by_contour(const std::vector<AreaSymbolRecord>& areas, const QPointF& click,
                                                const std::optional<QPointF>& click_world,
                                                const WorldToScreen& to_screen, std::size_t min_edge_vertices = 3,
                                                double tol = 8.0);
// The same through the workbench's canvas mapping; nothing without a canvas.
std::optional<std::size_t> pick_area_by_contour(Workbench& workbench, const std::vector<AreaSymbolRecord>& areas,
                                                const QPointF& click, std::size_t min_edge_vertices = 3,
                                                double tol = 8.0);
