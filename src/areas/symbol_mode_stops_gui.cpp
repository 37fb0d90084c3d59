/*
 * Keeps one table that pairs each symbol tool's id with the function that stops it, and walks that
 * table either to stop the running tools or to tell whether one is running. Both walks ask the
 * canvas's tool registry for the state, so the table stays constant once built. A mode without a
 * row here is neither stopped nor reported.
 */
#include "areas/symbol_mode_stops_gui.h"

#include "areas/relief_delete_gui.h"
#include "canvas/mode_canvas.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"

const std::vector<SymbolModeStop>& SYMBOL_MODE_STOPS()
{
// Builds a row's four fields from one bare word: ROW(forest, "vegetation/modes") gives
// "forest_contour_mode", ToolId::forest_contour, the location and stop_forest_contour_mode. The
// second ROW below orders the stop's name differently, as in stop_delete_forest_mode. The four
// relief rows between them are written out because their names have no _contour part.
#define ROW(k, loc) {#k "_contour_mode", ToolId::k##_contour, loc, stop_##k##_contour_mode}
    static const std::vector<SymbolModeStop> rows = {
        ROW(forest, "vegetation/modes"),     ROW(sparse_forest, "vegetation/modes"),
        ROW(forest_regrowth, "vegetation/modes"), ROW(windfall, "vegetation/modes"),
        ROW(clearcut, "vegetation/modes"),   ROW(forest_dxf, "vegetation/modes"),
        ROW(bush_dxf, "vegetation/modes"),   ROW(herb_dxf, "vegetation/modes"),
        ROW(garden_dxf, "vegetation/modes"), ROW(aquatic_dxf, "vegetation/modes"),
        ROW(surface_dxf, "soils/modes"),     ROW(grass, "vegetation/modes"),
        ROW(tall_grass, "vegetation/modes"), ROW(reed, "vegetation/modes"),
        ROW(lawn, "vegetation/modes"),       ROW(garden, "vegetation/modes"),
        ROW(bog, "soils/modes"),             ROW(bush, "vegetation/modes"),
        ROW(stone, "soils/modes"),           ROW(gravel, "soils/modes"),
        ROW(boulder, "soils/modes"),         ROW(talus, "soils/modes"),
        ROW(landslide, "relief/modes"),
#undef ROW
        {"cliff_mode", ToolId::cliff, "relief/modes", stop_cliff_mode},
        {"rock_mode", ToolId::rock, "relief/modes", stop_rock_mode},
        {"slope_mode", ToolId::slope, "relief/modes", stop_slope_mode},
        {"slope_fort_mode", ToolId::slope_fort, "relief/modes", stop_slope_fortified_mode},
#define ROW(k, loc) {#k "_delete_mode", ToolId::k##_delete, loc, stop_delete_##k##_mode}
        ROW(forest, "vegetation/modes"),     ROW(sparse_forest, "vegetation/modes"),
        ROW(forest_regrowth, "vegetation/modes"), ROW(windfall, "vegetation/modes"),
        ROW(clearcut, "vegetation/modes"),   ROW(grass, "vegetation/modes"),
        ROW(garden, "vegetation/modes"),     ROW(bog, "soils/modes"),
        ROW(tall_grass, "vegetation/modes"), ROW(reed, "vegetation/modes"),
        ROW(bush, "vegetation/modes"),       ROW(stone, "soils/modes"),
        ROW(gravel, "soils/modes"),          ROW(boulder, "soils/modes"),
        ROW(talus, "soils/modes"),           ROW(landslide, "relief/modes"),
        ROW(cliff, "relief/modes"),          ROW(rock, "relief/modes"),
        ROW(slope, "relief/modes"),          ROW(slope_fort, "relief/modes"),
        ROW(lawn, "vegetation/modes"),
    };
#undef ROW
    return rows;
}

void deactivate_symbol_modes(ModeCanvas& w)
{
    for (const SymbolModeStop& row : SYMBOL_MODE_STOPS()) {
        if (!w.tools().is(row.flag) || !row.stop)
            continue;
        // Caught per row, since a throw that left the loop would keep the later modes running. The
        // exception is dropped, so the caller gets no sign that a stop failed.
        try {
            row.stop(w);
        } catch (...) {
        }
    }
}

bool any_symbol_mode_on(ModeCanvas& w)
{
    for (const SymbolModeStop& row : SYMBOL_MODE_STOPS())
        if (w.tools().is(row.flag))
            return true;
    return false;
}
