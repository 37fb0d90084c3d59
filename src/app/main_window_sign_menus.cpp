// The sign catalogs, the sub-menu titles and run handlers of
// the point-sign families, and the population operations of their Symbols menus.
#include "signs/sign_menus.h"

#include "app/main_window.h"
#include "signs/point_place_modes_gui.h"
#include "model/numbers.h"
#include "signs/line_sign_catalogs.h"
#include "signs/line_sign_paint_gui.h"
#include "signs/line_sign_tool_gui.h"
#include "symbol_modes/line_sign_menu_icons_gui.h"
#include "app/symbol_menu_services.h"
#include "surface/main_window_surface_host.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <array>

#define TESKAR_EMPTY_CATALOG(Name)                                   \
    const std::vector<SignCatalogRow>& Name()                        \
    {                                                                \
        static const std::vector<SignCatalogRow> rows;               \
        return rows;                                                 \
    }
#define TESKAR_EMPTY_TITLES(Name)                                    \
    const std::vector<SignSubgroupTitle>& Name()                     \
    {                                                                \
        static const std::vector<SignSubgroupTitle> rows;            \
        return rows;                                                 \
    }
#define TESKAR_EMPTY_HANDLERS(Name)                                  \
    const SignRunHandlers& Name()                                    \
    {                                                                \
        static const SignRunHandlers handlers;                       \
        return handlers;                                             \
    }

// Each expansion reads one member of the structure that point_sign_catalogs() returns, and reads
// it again on each call. No copy is kept here, so a catalog set that is replaced there shows
// through at the next call.
#define TESKAR_POINT_CATALOG(Name, field)                            \
    const std::vector<SignCatalogRow>& Name() { return point_sign_catalogs().field; }
TESKAR_POINT_CATALOG(GEODETIC_SYMBOLS, geodetic)
TESKAR_POINT_CATALOG(GEOLOGICAL_SYMBOLS, geological)
TESKAR_POINT_CATALOG(STRUCTURE_SYMBOLS, structure)
TESKAR_POINT_CATALOG(NETWORKS_SYMBOLS, networks)
TESKAR_POINT_CATALOG(ROADS_SYMBOLS, roads)
TESKAR_POINT_CATALOG(HYDRO_SYMBOLS, hydro)
TESKAR_POINT_CATALOG(LANDMARK_SYMBOLS, landmark)
TESKAR_POINT_CATALOG(TREES_SYMBOLS, trees)
#undef TESKAR_POINT_CATALOG

namespace {

// Builds title rows from groups of four C strings. The order is fixed: id, Russian, English,
// Chinese, because the strings are placed into SignSubgroupTitle by position. Swapping two of them
// would compile and put the wrong language in the menu.
std::vector<SignSubgroupTitle> titles(std::initializer_list<std::array<const char*, 4>> rows)
{
    std::vector<SignSubgroupTitle> out;
    // The literals hold Cyrillic and Chinese text, so they are decoded explicitly as UTF-8.
    for (const auto& r : rows)
        out.push_back({QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]),
                       QString::fromUtf8(r[3])});
    return out;
}

} // namespace

// The first string of each row is an id that populate_grouped compares with a catalog row's
// subgroup; it is not shown to the user. The order of rows here is the order of the sub-menus. If
// "metro" were renamed here alone, its signs would no longer match a title and would move to the
// top level of the menu.
const std::vector<SignSubgroupTitle>& STRUCTURE_SUBMENU_TITLES()
{
    // Built once, at the first call, and alive until the program ends, so callers may keep the
    // reference.
    static const auto rows = titles({{"metro", "Метро", "Metro", "地鐵"},
                                     {"religion", "Скульптуры, памятники, религия", "Sculptures, monuments, religion",
                                      "雕塑、紀念碑、宗教"},
                                     {"lightning", "Молниенотводы, мачты, трубы", "Lightning rods, masts, pipes",
                                      "避雷針、桅杆、管道"},
                                     {"supports", "Опоры", "Supports", "支撐"}});
    return rows;
}

// An id has to be unique only within its own list. "wells" is used both here and in the hydro list
// without a clash, since each menu is filled from one list and records its sub-menus in its own
// map.
const std::vector<SignSubgroupTitle>& NETWORKS_SUBMENU_TITLES()
{
    static const auto rows = titles({{"wells", "Колодцы, решетки", "Wells, gratings", "窨井、雨水口"},
                                     {"lights", "Прожекторы, фонари", "Floodlights, lanterns", "投光燈、燈柱"},
                                     {"electric", "Электросети", "Electrical networks", "電力網"}});
    return rows;
}

// A title listed here gives a sub-menu only if the catalog has at least one row with that id;
// otherwise populate_grouped skips it.
const std::vector<SignSubgroupTitle>& ROADS_SUBMENU_TITLES()
{
    static const auto rows = titles({{"trolley", "Опоры троллейбусные", "Trolleybus poles", "無軌電車桿"},
                                     {"signals", "Светофоры, семафоры", "Traffic lights, semaphores", "交通燈、信號機"},
                                     {"road_signs", "Дорожные знаки", "Road signs", "道路標誌"}});
    return rows;
}

const std::vector<SignSubgroupTitle>& HYDRO_SUBMENU_TITLES()
{
    static const auto rows = titles({{"wells", "Колодцы", "Wells", "井"},
                                     {"columns", "Колонки, гидранты", "Columns, hydrants", "水柱、消防栓"}});
    return rows;
}

// These titles cover only part of the menu. Rows with another subgroup go straight into the Trees
// menu below the two sub-menus.
const std::vector<SignSubgroupTitle>& TREES_SUBMENU_TITLES()
{
    static const auto rows = titles({{"characteristics", "Характеристики", "Characteristics", "特徵"},
                                     {"shrubs", "Кустарники", "Shrubs", "灌木"}});
    return rows;
}

// Keeps one handler table per family and refills it when the catalogs' generation number changes.
// The stored number starts at -1, so the first call fills the table as long as the catalogs do not
// report -1 themselves. If 3 is stored and the catalogs report 4, the table is rebuilt once and 4
// is stored. The refill assigns to the same object: a reference obtained earlier sees the new
// content, but iterators into the table do not survive it.
#define TESKAR_POINT_HANDLERS(Name, Family)                          \
    const SignRunHandlers& Name()                                    \
    {                                                                \
        static int generation = -1;                                  \
        static SignRunHandlers handlers;                             \
        if (generation != point_sign_catalogs_generation()) {        \
            handlers = point_place_run_handlers(Family);             \
            generation = point_sign_catalogs_generation();           \
        }                                                            \
        return handlers;                                             \
    }
// The family named here has to be the one behind the catalog of the same prefix. Items are joined
// to handlers by symbol_id, so a table from a different family would leave items without a
// matching handler.
TESKAR_POINT_HANDLERS(GEODETIC_RUN_HANDLERS, PointFamily::geodetic)
TESKAR_POINT_HANDLERS(GEOLOGICAL_RUN_HANDLERS, PointFamily::geological)
TESKAR_POINT_HANDLERS(STRUCTURE_RUN_HANDLERS, PointFamily::structure)
TESKAR_POINT_HANDLERS(NETWORKS_RUN_HANDLERS, PointFamily::networks)
TESKAR_POINT_HANDLERS(ROADS_RUN_HANDLERS, PointFamily::roads)
TESKAR_POINT_HANDLERS(HYDRO_RUN_HANDLERS, PointFamily::hydro)
TESKAR_POINT_HANDLERS(LANDMARK_RUN_HANDLERS, PointFamily::landmark)
TESKAR_POINT_HANDLERS(TREES_RUN_HANDLERS, PointFamily::trees)
#undef TESKAR_POINT_HANDLERS

// The line-sign catalogs and their draw tools (signs/line_sign_catalogs.h,
// signs/line_sign_tool_gui.h).
#define TESKAR_LINE_FAMILY(Name, family)                                                         \
    const std::vector<SignCatalogRow>& LINES_##Name##_SYMBOLS() { return line_catalog(LineFamily::family); } \
    const SignRunHandlers& LINES_##Name##_RUN_HANDLERS() { return line_sign_run_handlers(LineFamily::family); }
TESKAR_LINE_FAMILY(NETWORKS, networks)
TESKAR_LINE_FAMILY(FENCES, fences)
TESKAR_LINE_FAMILY(VEGETATION, vegetation)
TESKAR_LINE_FAMILY(WALLS, walls)
TESKAR_LINE_FAMILY(RAILWAYS, railways)
#undef TESKAR_LINE_FAMILY

#undef TESKAR_EMPTY_CATALOG
#undef TESKAR_EMPTY_TITLES
#undef TESKAR_EMPTY_HANDLERS

namespace {

// Appends one sign to the menu and returns its action, which the menu owns. The caller records the
// pointer under the symbol id.
QAction* add_point_sign_item(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers, const SignCatalogRow& row)
{
    QAction* action = menu->addAction(row.menu_ru);
    set_action_block_icon(action, row.block_name);
    // A sign without a handler, or with an empty one, still gets its item and icon; choosing it
    // then does nothing through this connection.
    const auto h = handlers.find(row.symbol_id);
    if (h != handlers.end() && h->second) {
        // The handler is copied into the connection because the table it comes from may be
        // refilled later, which would invalidate the iterator. The window is the context object,
        // so the connection ends with it, and the surface host is looked up at the moment of the
        // click.
        const SignRunHandler run = h->second;
        MainWindow* win = &w;
        QObject::connect(action, &QAction::triggered, &w, [run, win] { run(&surface_host(*win)); });
    }
    return action;
}

// Orders rows by Russian label after case folding, so capitals do not sort ahead of small letters.
// This is not dictionary order: by code point "ё" (U+0451) comes after "я" (U+044F).
bool russian_less(const SignCatalogRow* a, const SignCatalogRow* b)
{
    return codepoint_less(a->menu_ru.toCaseFolded(), b->menu_ru.toCaseFolded());
}

// Fills a menu in three steps: the sub-menus in title order, then the ungrouped rows sorted by
// label, then, if last_rows_after is set, the rows marked main_menu_last. The two maps are outputs
// and are rebuilt from nothing, but the menu itself is only appended to, so filling the same menu
// twice would double its items.
void populate_grouped(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                      const std::vector<SignCatalogRow>& catalog, const std::vector<SignSubgroupTitle>& titles,
                      std::map<QString, QAction*>& actions, std::map<QString, SymbolSubmenu>& submenus,
                      bool last_rows_after)
{
    // The maps hold plain pointers to actions and sub-menus of an earlier filling, so they are
    // emptied before new ones are recorded.
    actions.clear();
    submenus.clear();
    for (const SignSubgroupTitle& title : titles) {
        // Only pointers to the catalog's rows are collected and sorted; the catalog keeps its own
        // order and must not change while the menu is being filled.
        std::vector<const SignCatalogRow*> rows;
        for (const SignCatalogRow& row : catalog)
            if (row.subgroup == title.id)
                rows.push_back(&row);
        // A subgroup without rows gets neither a sub-menu nor a map entry, so a lookup in submenus
        // by title id has to allow for a missing one.
        if (rows.empty())
            continue;
        // The sort is stable, so rows with equal labels stay in catalog order and the menu comes
        // out the same each time.
        std::stable_sort(rows.begin(), rows.end(), russian_less);
        QMenu* sub = menu->addMenu(title.ru);
        // All three titles are stored beside the sub-menu, although only the Russian one is set as
        // its text here.
        submenus[title.id] = SymbolSubmenu{sub, title.ru, title.en, title.zh};
        for (const SignCatalogRow* row : rows)
            actions[row->symbol_id] = add_point_sign_item(w, sub, handlers, *row);
    }
    std::vector<const SignCatalogRow*> top;
    std::vector<const SignCatalogRow*> last;
    for (const SignCatalogRow& row : catalog) {
        // A row counts as grouped only if some title carries its subgroup. A row whose subgroup
        // matches no title is therefore kept and shown at the top level, not dropped.
        const bool grouped = std::any_of(titles.begin(), titles.end(),
                                         [&](const SignSubgroupTitle& t) { return t.id == row.subgroup; });
        if (grouped)
            continue;
        (last_rows_after && row.main_menu_last ? last : top).push_back(&row);
    }
    // Only the ordinary rows are sorted. Those in last keep their catalog order, so their sequence
    // is decided by the catalog.
    std::stable_sort(top.begin(), top.end(), russian_less);
    for (const SignCatalogRow* row : top)
        actions[row->symbol_id] = add_point_sign_item(w, menu, handlers, *row);
    for (const SignCatalogRow* row : last)
        actions[row->symbol_id] = add_point_sign_item(w, menu, handlers, *row);
}

using LineIconSetter = void (*)(QAction*, const QString&, int);

// Fills a flat menu in catalog order, with no sorting and no sub-menus. The line families differ
// only in the action map and in the function that draws their icon, so both are passed in.
void populate_lines(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                    const std::vector<SignCatalogRow>& catalog, std::map<QString, QAction*>& actions,
                    LineIconSetter set_icon)
{
    actions.clear();
    for (const SignCatalogRow& row : catalog) {
        QAction* action = menu->addAction(row.menu_ru);
        set_icon(action, row.block_name, MENU_ICON_HEIGHT_PX);
        // A row without the pilot flag stays visible but greyed out. Its handler is still
        // connected below, yet a disabled action does not fire when clicked, so enabling the
        // action is enough to make it work.
        action->setEnabled(row.pilot);
        const auto h = handlers.find(row.symbol_id);
        if (h != handlers.end() && h->second) {
            // Copied for the same reason as in add_point_sign_item: the connection must not depend
            // on the table's later state.
            const SignRunHandler run = h->second;
            MainWindow* win = &w;
            QObject::connect(action, &QAction::triggered, &w, [run, win] { run(&surface_host(*win)); });
        }
        // If two rows shared a symbol_id, both items would stay in the menu but the map would keep
        // only the later one.
        actions[row.symbol_id] = action;
    }
}

} // namespace

// Passing false makes populate_grouped ignore main_menu_last, so the ungrouped signs form one
// sorted run.
void populate_structure_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                             const std::vector<SignCatalogRow>& catalog)
{
    populate_grouped(w, menu, handlers, catalog, STRUCTURE_SUBMENU_TITLES(), w._structure_menu_actions,
                     w._structure_submenus, false);
}

void populate_networks_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                            const std::vector<SignCatalogRow>& catalog)
{
    populate_grouped(w, menu, handlers, catalog, NETWORKS_SUBMENU_TITLES(), w._networks_menu_actions,
                     w._networks_submenus, false);
}

void populate_roads_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                         const std::vector<SignCatalogRow>& catalog)
{
    populate_grouped(w, menu, handlers, catalog, ROADS_SUBMENU_TITLES(), w._roads_menu_actions, w._roads_submenus,
                     false);
}

void populate_hydro_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                         const std::vector<SignCatalogRow>& catalog)
{
    populate_grouped(w, menu, handlers, catalog, HYDRO_SUBMENU_TITLES(), w._hydro_menu_actions, w._hydro_submenus,
                     false);
}

// The one grouped menu that passes true: rows marked main_menu_last come after the sorted ones
// instead of among them.
void populate_trees_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                         const std::vector<SignCatalogRow>& catalog)
{
    populate_grouped(w, menu, handlers, catalog, TREES_SUBMENU_TITLES(), w._trees_menu_actions, w._trees_submenus,
                     true);
}

// Landmarks have no subgroups, and their items follow the catalog order unsorted.
void populate_landmark_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                            const std::vector<SignCatalogRow>& catalog)
{
    w._landmark_menu_actions.clear();
    for (const SignCatalogRow& row : catalog)
        w._landmark_menu_actions[row.symbol_id] = add_point_sign_item(w, menu, handlers, row);
}

// The catalog, the action map and the icon setter have to belong to the same line family; the
// compiler cannot tell a mix-up, since the types are equal for all five.
void populate_lines_networks_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                                  const std::vector<SignCatalogRow>& catalog)
{
    populate_lines(w, menu, handlers, catalog, w._lines_networks_menu_actions, set_action_line_block_icon);
}

void populate_lines_fences_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                                const std::vector<SignCatalogRow>& catalog)
{
    populate_lines(w, menu, handlers, catalog, w._lines_fences_menu_actions, set_action_lines_fences_icon);
}

void populate_lines_vegetation_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                                    const std::vector<SignCatalogRow>& catalog)
{
    populate_lines(w, menu, handlers, catalog, w._lines_vegetation_menu_actions, set_action_lines_vegetation_icon);
}

void populate_lines_walls_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                               const std::vector<SignCatalogRow>& catalog)
{
    populate_lines(w, menu, handlers, catalog, w._lines_walls_menu_actions, set_action_lines_walls_icon);
}

void populate_lines_railways_menu(MainWindow& w, QMenu* menu, const SignRunHandlers& handlers,
                                  const std::vector<SignCatalogRow>& catalog)
{
    populate_lines(w, menu, handlers, catalog, w._lines_railways_menu_actions, set_action_lines_railways_icon);
}
