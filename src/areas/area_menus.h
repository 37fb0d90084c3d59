#pragma once
// Area and relief symbols as the menus see them: the vegetation and surface catalogs,
// the soil labels, the run handlers of the capture modes and the clearing of every
// symbol list.
#include "app/menu_texts.h"

#include <QString>

#include <map>
#include <vector>

class MainWindow;
class QMenu;

struct VegetationAreaMenuRow {
    QString block_name;
    QString ru;
    QString en;
    QString zh;
    QString subgroup;  // sub-menu id
    QString area_kind; // "forest", "grass", ...
    bool enabled = false;
};

struct VegetationSubgroup {
    QString id;
    QString ru;
    QString en;
    QString zh;
};

struct SurfaceMenuRow {
    QString block_name;
    QString ru;
    QString en;
    QString zh;
    QString symbol_id; // "cemetery_surface", ...
};

const std::vector<VegetationAreaMenuRow>& VEGETATION_AREA_MENU_SPECS();
// The vegetation sub-groups in their fixed order.
const std::vector<VegetationSubgroup>& VEGETATION_AREA_SUBGROUPS();
const std::vector<SurfaceMenuRow>& SURFACE_MENU_SPECS();
// Menu texts of the legacy soil areas by kind ("stone", "gravel", "boulder").
const std::map<QString, Tr3>& SOIL_LEGACY_SYMBOL_LABELS();

// Fills the Vegetation menu: one sub-menu per sub-group with rows; an item is enabled
// and connected only when its row is enabled and its area kind has a run handler.
void populate_vegetation_area_menu(MainWindow& w, QMenu* menu, const std::vector<VegetationAreaMenuRow>& specs);

// Empties every symbol list of the window (area, relief, point-sign and line-sign
// lists and the grid nodes), so that nothing carries over to the next project.
void clear_symbol_layers(MainWindow& w);

// Run handlers of the capture modes, each taking the window.
void run_symbols_forest(MainWindow& w);
void run_symbols_sparse_forest(MainWindow& w);
void run_symbols_forest_regrowth(MainWindow& w);
void run_symbols_windfall(MainWindow& w);
void run_symbols_clearcut(MainWindow& w);
void run_symbols_grass(MainWindow& w);
void run_symbols_tall_grass(MainWindow& w);
void run_symbols_reed(MainWindow& w);
void run_symbols_bushes(MainWindow& w);
void run_symbols_lawn(MainWindow& w);
void run_symbols_garden(MainWindow& w);
void run_symbols_cliff(MainWindow& w);
void run_symbols_rock(MainWindow& w);
void run_symbols_slope_unfortified(MainWindow& w);
void run_symbols_slope_fortified(MainWindow& w);
void run_symbols_stones(MainWindow& w);
void run_symbols_gravel(MainWindow& w);
void run_symbols_boulder(MainWindow& w);
void run_symbols_talus(MainWindow& w);
void run_symbols_bog(MainWindow& w);
void run_symbols_landslide(MainWindow& w);
void run_symbols_delete_symbol(MainWindow& w);
void run_symbols_cemetery_surface(MainWindow& w);
void run_symbols_polygonal_surface(MainWindow& w);
void run_symbols_spotted_surface(MainWindow& w);
void run_symbols_hummocky_surface_a(MainWindow& w);
void run_symbols_hummocky_surface_b(MainWindow& w);
void run_symbols_tussocky_surface(MainWindow& w);
void run_symbols_takyr_surface(MainWindow& w);
void run_symbols_gabion_surface(MainWindow& w);
// The handler of an area kind ("forest" -> run_symbols_forest), or null.
using AreaRunHandler = void (*)(MainWindow&);
AreaRunHandler area_run_handler(const QString& area_kind);
