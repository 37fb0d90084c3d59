// Area and relief symbols until their capture modes exist: empty catalogs, the soil
// labels, run handlers that check for a project and say the feature is not available
// yet, and the clearing of the symbol lists.
#include "areas/area_menus.h"

#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "symbol_modes/symbol_menu_services.h"

#include <QAction>
#include <QMenu>

const std::vector<VegetationAreaMenuRow>& VEGETATION_AREA_MENU_SPECS()
{
    // A function-local static lets the reference handed out stay valid after the call. The table
    // is empty, so a caller that walks it adds no rows.
    static const std::vector<VegetationAreaMenuRow> rows;
    return rows;
}

const std::vector<VegetationSubgroup>& VEGETATION_AREA_SUBGROUPS()
{
    // With no groups here, the outer loop of populate_vegetation_area_menu runs zero times, so it
    // adds no sub-menu whatever rows it is given.
    static const std::vector<VegetationSubgroup> rows;
    return rows;
}

const std::vector<SurfaceMenuRow>& SURFACE_MENU_SPECS()
{
    static const std::vector<SurfaceMenuRow> rows;
    return rows;
}

const std::map<QString, Tr3>& SOIL_LEGACY_SYMBOL_LABELS()
{
    // Built on the first call and shared by later ones. Each value lists its texts in the order
    // ru, en, zh.
    static const std::map<QString, Tr3> labels = {
        {QStringLiteral("stone"),
         {"Поверхности щебеночные и каменистые россыпи", "Gravel-pebble and stony scree surfaces", "礫石與石質碎屑地表"}},
        {QStringLiteral("gravel"), {"Поверхности каменные монолитные", "Monolithic rock surfaces", "單體岩石地表"}},
        {QStringLiteral("boulder"), {"Поверхности с валунами", "Boulder surfaces", "巨石地表"}},
    };
    return labels;
}

namespace {

// Shared body of the handlers below. Without a project it returns before the status is touched. An
// unknown field leaves the name empty, and the status is still shown.
void not_yet(MainWindow& w, const char* field)
{
    if (!w.check_project_exists())
        return;
    QString what;
    if (const MenuText* t = find_menu_text(QString::fromUtf8(field)))
        what = tr3(w.language, t->text);
    w.show_not_available_status(what);
}

} // namespace

// The second argument is the menu text key that names the unavailable entry, so handlers with the
// same key give the same message: forest and lawn both report the title of "vegetation_menu".
#define TESKAR_AREA_STANDIN(name, field) \
    void name(MainWindow& w) { not_yet(w, field); }

TESKAR_AREA_STANDIN(run_symbols_forest, "vegetation_menu")
TESKAR_AREA_STANDIN(run_symbols_sparse_forest, "vegetation_menu")
TESKAR_AREA_STANDIN(run_symbols_forest_regrowth, "vegetation_menu")
TESKAR_AREA_STANDIN(run_symbols_windfall, "vegetation_menu")
TESKAR_AREA_STANDIN(run_symbols_clearcut, "vegetation_menu")
TESKAR_AREA_STANDIN(run_symbols_grass, "vegetation_menu")
TESKAR_AREA_STANDIN(run_symbols_tall_grass, "vegetation_menu")
TESKAR_AREA_STANDIN(run_symbols_reed, "vegetation_menu")
TESKAR_AREA_STANDIN(run_symbols_bushes, "vegetation_menu")
TESKAR_AREA_STANDIN(run_symbols_lawn, "vegetation_menu")
TESKAR_AREA_STANDIN(run_symbols_garden, "vegetation_menu")
TESKAR_AREA_STANDIN(run_symbols_stones, "stones_action")
TESKAR_AREA_STANDIN(run_symbols_gravel, "gravel_action")
TESKAR_AREA_STANDIN(run_symbols_boulder, "boulder_action")
TESKAR_AREA_STANDIN(run_symbols_talus, "talus_action")
TESKAR_AREA_STANDIN(run_symbols_bog, "bog_action")
TESKAR_AREA_STANDIN(run_symbols_delete_symbol, "delete_symbol_action")
TESKAR_AREA_STANDIN(run_symbols_cemetery_surface, "soil_menu")
TESKAR_AREA_STANDIN(run_symbols_polygonal_surface, "soil_menu")
TESKAR_AREA_STANDIN(run_symbols_spotted_surface, "soil_menu")
TESKAR_AREA_STANDIN(run_symbols_hummocky_surface_a, "soil_menu")
TESKAR_AREA_STANDIN(run_symbols_hummocky_surface_b, "soil_menu")
TESKAR_AREA_STANDIN(run_symbols_tussocky_surface, "soil_menu")
TESKAR_AREA_STANDIN(run_symbols_takyr_surface, "soil_menu")
TESKAR_AREA_STANDIN(run_symbols_gabion_surface, "soil_menu")

#undef TESKAR_AREA_STANDIN

AreaRunHandler area_run_handler(const QString& kind)
{
    static const std::map<QString, AreaRunHandler> table = {
        {QStringLiteral("forest"), &run_symbols_forest},
        {QStringLiteral("sparse_forest"), &run_symbols_sparse_forest},
        {QStringLiteral("forest_regrowth"), &run_symbols_forest_regrowth},
        {QStringLiteral("windfall"), &run_symbols_windfall},
        {QStringLiteral("clearcut"), &run_symbols_clearcut},
        {QStringLiteral("grass"), &run_symbols_grass},
        {QStringLiteral("tall_grass"), &run_symbols_tall_grass},
        {QStringLiteral("reed"), &run_symbols_reed},
        {QStringLiteral("bushes"), &run_symbols_bushes},
        {QStringLiteral("lawn"), &run_symbols_lawn},
        {QStringLiteral("garden"), &run_symbols_garden},
    };
    // An unknown kind gives null, which populate_vegetation_area_menu takes as a reason to disable
    // the item.
    const auto it = table.find(kind);
    return it == table.end() ? nullptr : it->second;
}

void populate_vegetation_area_menu(MainWindow& w, QMenu* menu, const std::vector<VegetationAreaMenuRow>& specs)
{
    // Both maps are refilled below by key, so entries of an earlier fill have to go first or they
    // would keep pointing at the old actions and menus.
    w._vegetation_area_menu_actions.clear();
    w._vegetation_area_submenus.clear();
    // Addresses of the window's action members by area kind, so that the loop can store an action
    // in its member without a chain of comparisons.
    const std::map<QString, QAction**> kind_fields = {
        {QStringLiteral("forest"), &w.forest_action},
        {QStringLiteral("sparse_forest"), &w.sparse_forest_action},
        {QStringLiteral("forest_regrowth"), &w.forest_regrowth_action},
        {QStringLiteral("windfall"), &w.windfall_action},
        {QStringLiteral("clearcut"), &w.clearcut_action},
        {QStringLiteral("grass"), &w.grass_action},
        {QStringLiteral("tall_grass"), &w.tall_grass_action},
        {QStringLiteral("reed"), &w.reed_action},
        {QStringLiteral("bushes"), &w.bushes_action},
        {QStringLiteral("lawn"), &w.lawn_action},
        {QStringLiteral("garden"), &w.garden_action},
    };
    // Groups set the order of the sub-menus and specs the order of the rows inside each. A row
    // whose subgroup matches no group id gets no item.
    for (const VegetationSubgroup& group : VEGETATION_AREA_SUBGROUPS()) {
        QMenu* sub = nullptr;
        for (const VegetationAreaMenuRow& row : specs) {
            if (row.subgroup != group.id)
                continue;
            // The sub-menu is made at its first matching row, so a group without rows leaves no
            // empty sub-menu behind.
            if (!sub) {
                sub = menu->addMenu(group.ru);
                w._vegetation_area_submenus[group.id] = SymbolSubmenu{sub, group.ru, group.en, group.zh};
            }
            QAction* action = sub->addAction(row.ru);
            set_action_block_icon(action, row.block_name);
            const AreaRunHandler run = area_run_handler(row.area_kind);
            if (row.enabled && run) {
                // The lambda outlives this call, so it holds a copy of the pointer. The window is
                // also the context object of the connection, which therefore ends with it.
                MainWindow* win = &w;
                QObject::connect(action, &QAction::triggered, &w, [run, win] { run(*win); });
            } else {
                action->setEnabled(false);
            }
            // Disabled items are stored too. When two rows share a kind, the member ends up with
            // the later one; a kind outside the map is kept just by its block name.
            const auto field = kind_fields.find(row.area_kind);
            if (field != kind_fields.end())
                *field->second = action;
            w._vegetation_area_menu_actions[row.block_name] = action;
        }
    }
}

void clear_symbol_layers(MainWindow& w)
{
    // The lists are emptied before the caches are dropped, so a repaint cannot rebuild a cache
    // from the old symbols. An exception from the canvas is swallowed and the lists stay cleared.
    w.project().clear_symbol_lists();
    try {
        if (w.drawing_widget)
            w.drawing_widget->_invalidate_layer_caches(false);
    } catch (...) {
    }
}
