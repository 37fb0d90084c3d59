#pragma once
// Point-sign and line-sign catalogs and the operations that fill their Symbols menus.
// The line-sign catalogs are empty until the line signs are built; the population
// operations keep the menu contract (items, maps of items and sub-menus on the window).
#include "app/menu_texts.h"
#include "signs/sign_catalog.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

class MainWindow;
class QMenu;
class Workbench;


struct SignSubgroupTitle {
    QString id;
    QString ru;
    QString en;
    QString zh;
};

using SignRunHandler = std::function<void(Workbench*)>;
using SignRunHandlers = std::map<QString, SignRunHandler>;

// Catalogs, built on first use (start-up builds them after the application object).
const std::vector<SignCatalogRow>& GEODETIC_SYMBOLS();
const std::vector<SignCatalogRow>& GEOLOGICAL_SYMBOLS();
const std::vector<SignCatalogRow>& STRUCTURE_SYMBOLS();
const std::vector<SignCatalogRow>& NETWORKS_SYMBOLS();
const std::vector<SignCatalogRow>& ROADS_SYMBOLS();
const std::vector<SignCatalogRow>& HYDRO_SYMBOLS();
const std::vector<SignCatalogRow>& LANDMARK_SYMBOLS();
const std::vector<SignCatalogRow>& TREES_SYMBOLS();
const std::vector<SignCatalogRow>& LINES_NETWORKS_SYMBOLS();
const std::vector<SignCatalogRow>& LINES_FENCES_SYMBOLS();
const std::vector<SignCatalogRow>& LINES_VEGETATION_SYMBOLS();
const std::vector<SignCatalogRow>& LINES_WALLS_SYMBOLS();
const std::vector<SignCatalogRow>& LINES_RAILWAYS_SYMBOLS();
const std::vector<SignSubgroupTitle>& STRUCTURE_SUBMENU_TITLES();
const std::vector<SignSubgroupTitle>& NETWORKS_SUBMENU_TITLES();
const std::vector<SignSubgroupTitle>& ROADS_SUBMENU_TITLES();
const std::vector<SignSubgroupTitle>& HYDRO_SUBMENU_TITLES();
const std::vector<SignSubgroupTitle>& TREES_SUBMENU_TITLES();
// Run handlers of each family by symbol id.
const SignRunHandlers& GEODETIC_RUN_HANDLERS();
const SignRunHandlers& GEOLOGICAL_RUN_HANDLERS();
const SignRunHandlers& STRUCTURE_RUN_HANDLERS();
const SignRunHandlers& NETWORKS_RUN_HANDLERS();
const SignRunHandlers& ROADS_RUN_HANDLERS();
const SignRunHandlers& HYDRO_RUN_HANDLERS();
const SignRunHandlers& LANDMARK_RUN_HANDLERS();
const SignRunHandlers& TREES_RUN_HANDLERS();
const SignRunHandlers& LINES_NETWORKS_RUN_HANDLERS();
const SignRunHandlers& LINES_FENCES_RUN_HANDLERS();
const SignRunHandlers& LINES_VEGETATION_RUN_HANDLERS();
const SignRunHandlers& LINES_WALLS_RUN_HANDLERS();
const SignRunHandlers& LINES_RAILWAYS_RUN_HANDLERS();

inline constexpr Tr3 HYDRO_MENU_TITLE{"Гидрография/Гидрология", "Hydrography/Hydrology", "水文/水文地質"};
inline constexpr Tr3 LANDMARK_MENU_TITLE{"Ориентиры/Камни/Скалы", "Landmarks/Stones/Rocks", "定向標/岩石"};
inline constexpr Tr3 TREES_MENU_TITLE{"Растительные знаки", "Vegetation symbols", "植被符號"};
inline constexpr Tr3 LINES_VEGETATION_MENU_TITLE{"Полосы растительных насаждений", "Vegetation plantation strips",
                                                 "植被種植帶"};

// Point-sign families with sub-menus: one sub-menu per sub-group that has rows (titled
// in Russian), rows sorted by Russian text ignoring case, then the rows of no sub-group.
void populate_structure_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                             const std::vector<SignCatalogRow>& catalog);
void populate_networks_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                            const std::vector<SignCatalogRow>& catalog);
void populate_roads_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                         const std::vector<SignCatalogRow>& catalog);
void populate_hydro_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                         const std::vector<SignCatalogRow>& catalog);
void populate_trees_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                         const std::vector<SignCatalogRow>& catalog);
// Landmarks: no sub-menus, catalog order.
void populate_landmark_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                            const std::vector<SignCatalogRow>& catalog);
// Line-sign families: items in catalog order, enabled only for pilot rows, connected
// only when a run handler exists.
void populate_lines_networks_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                                  const std::vector<SignCatalogRow>& catalog);
void populate_lines_fences_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                                const std::vector<SignCatalogRow>& catalog);
void populate_lines_vegetation_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                                    const std::vector<SignCatalogRow>& catalog);
void populate_lines_walls_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                               const std::vector<SignCatalogRow>& catalog);
void populate_lines_railways_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                                  const std::vector<SignCatalogRow>& catalog);
