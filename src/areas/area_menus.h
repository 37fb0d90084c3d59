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
class Workbench;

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

// Empties every symbol list of the project (area, relief, point-sign and line-sign
// lists and the grid nodes), so that nothing carries over to the next project.
void clear_symbol_layers(Workbench& w);

// Run handlers of the capture modes, each taking the workbench.
void run_symbols_forest(Workbench& w);
void run_symbols_sparse_forest(Workbench& w);
void run_symbols_forest_regrowth(Workbench& w);
void run_symbols_windfall(Workbench& w);
void run_symbols_clearcut(Workbench& w);
void run_symbols_grass(Workbench& w);
void run_symbols_tall_grass(Workbench& w);
void run_symbols_reed(Workbench& w);
void run_symbols_bushes(Workbench& w);
void run_symbols_lawn(Workbench& w);
void run_symbols_garden(Workbench& w);
void run_symbols_cliff(Workbench& w);
void run_symbols_rock(Workbench& w);
void run_symbols_slope_unfortified(Workbench& w);
void run_symbols_slope_fortified(Workbench& w);
void run_symbols_stones(Workbench& w);
void run_symbols_gravel(Workbench& w);
void run_symbols_boulder(Workbench& w);
void run_symbols_talus(Workbench& w);
void run_symbols_bog(Workbench& w);
void run_symbols_landslide(Workbench& w);
void run_symbols_cemetery_surface(Workbench& w);
void run_symbols_polygonal_surface(Workbench& w);
void run_symbols_spotted_surface(Workbench& w);
void run_symbols_hummocky_surface_a(Workbench& w);
void run_symbols_hummocky_surface_b(Workbench& w);
void run_symbols_tussocky_surface(Workbench& w);
void run_symbols_takyr_surface(Workbench& w);
void run_symbols_gabion_surface(Workbench& w);
// Symbols > Delete area symbol, a row of the menu tool table: it needs an area or relief
// symbol (the status says when there is none), and its prompt follows the tool's start.
bool area_symbols_to_delete(Workbench& w);
// The prompt of the area delete mode in the current language, and its showing.
QString delete_area_symbol_prompt(Workbench& w);
void show_delete_area_symbol_prompt(Workbench& w);
// The handler of an area kind ("forest" -> run_symbols_forest) or of a block family's
// symbol ("krummholz", "polygonal_surface"), or null.
using AreaRunHandler = void (*)(Workbench&);

AreaRunHandler area_run_handler(const QString& area_kind);
