// The Vegetation and soil/surface catalogs of the Symbols menu, the Vegetation menu's
// builder and the clearing of the symbol lists.
#include "areas/area_menus.h"

#include "app/main_window.h"
#include "app/runtime_bootstrap.h"
#include "areas/vegetation_area_catalog.h"
#include "canvas/drawing_widget.h"
#include "signs/sign_catalog.h"
#include "app/symbol_menu_services.h"
#include "surface/main_window_surface_host.h"

#include <QAction>
#include <QMenu>

#include <memory>

namespace {

// Turns the sign list of `folder` into menu rows, one per catalog spec and in the catalog's order.
// A list that is not found and one that fails to read both give an empty vector, which
// populate_vegetation_area_menu turns into a disabled menu.
std::vector<VegetationAreaMenuRow> load_rows(const QString& folder)
{
    QStringList lines;
    try {
        const std::optional<QString> path = find_toposign_list(folder);
        if (!path)
            return {};
        lines = read_toposign_lines(*path);
    } catch (...) {
        // The point-sign catalogs of the same file carry the one start-up warning.
        return {};
    }
    std::vector<VegetationAreaMenuRow> rows;
    // The last field, the row's enabled flag, is derived: a spec without an area_symbol_id still
    // gets a row, but its menu item is greyed out.
    for (const VegetationAreaSpec& s : load_vegetation_area_specs(lines))
        rows.push_back({s.block_name, s.ru, s.en, s.zh, s.subgroup_id, s.area_symbol_id, !s.area_symbol_id.isEmpty()});
    return rows;
}

} // namespace

// The reference stays good only while the program folder is unchanged: a new folder replaces the
// vector and destroys the old one, so callers should not keep it. An empty result is cached like
// any other, so a list that appears later in the same folder is not picked up.
const std::vector<VegetationAreaMenuRow>& VEGETATION_AREA_MENU_SPECS()
{
    // Read once per program folder (each test has its own).
    static QString folder;
    static std::unique_ptr<std::vector<VegetationAreaMenuRow>> rows;
    const QString now = program_folder();
    if (!rows || folder != now) {
        // Loaded before `folder` is updated: if loading throws, the old rows and the old folder
        // still belong together and the next call tries again.
        rows = std::make_unique<std::vector<VegetationAreaMenuRow>>(load_rows(now));
        folder = now;
    }
    return *rows;
}

// The order here is the order of the submenus. Each id is compared with a row's subgroup, so a row
// whose subgroup is not in this table gets no menu item.
const std::vector<VegetationSubgroup>& VEGETATION_AREA_SUBGROUPS()
{
    static const std::vector<VegetationSubgroup> rows = {
        {"forests", "Леса", "Forests", "森林"},
        {"shrubs", "Кусты/заросли", "Bushes/thickets", "灌木/灌叢"},
        {"herbs", "Трава", "Grass/herbs", "草本"},
        {"gardens", "Сады/Поля/Плантации", "Gardens/fields/plantations", "果園/田地/種植園"},
        {"aquatic", "Водная растительность", "Aquatic vegetation", "水生植被"},
    };
    return rows;
}

// The two hummocky rows carry the same three titles, so only the first and last fields tell them
// apart; a title cannot serve as a key.
const std::vector<SurfaceMenuRow>& SURFACE_MENU_SPECS()
{
    static const std::vector<SurfaceMenuRow> rows = {
        {"71_Кладбища", "Кладбище", "Cemetery", "墓地", "cemetery_surface"},
        {"462_а_Поверхности_полигональные", "Поверхности полигональные", "Polygonal surfaces", "多邊形地表",
         "polygonal_surface"},
        {"462_б_Поверхности_пятнистые", "Поверхности пятнистые", "Spotted surfaces", "斑點地表", "spotted_surface"},
        {"463_а_Поверхности_бугристые", "Поверхности бугристые", "Hummocky surfaces", "鼓包地表", "hummocky_surface_a"},
        {"463_б_Поверхности_бугристые", "Поверхности бугристые", "Hummocky surfaces", "鼓包地表", "hummocky_surface_b"},
        {"464_Поверхности_кочковатые", "Поверхности кочковатые", "Tussocky surfaces", "草丘地表", "tussocky_surface"},
        {"457_Такыры", "Такыр", "Takyr (dry clay lake bed)", "龜裂鹼土", "takyr_surface"},
        {"gabion_surface", "Габионные конструкции", "Gabion structures", "石籠結構", "gabion_surface"},
    };
    return rows;
}

// Look titles up by key and do not read the key as a short form of the title: "stone", for
// example, is shown as "Gravel-pebble and stony scree surfaces".
const std::map<QString, Tr3>& SOIL_LEGACY_SYMBOL_LABELS()
{
    static const std::map<QString, Tr3> labels = {
        {QStringLiteral("stone"),
         {"Поверхности щебеночные и каменистые россыпи", "Gravel-pebble and stony scree surfaces", "礫石與石質碎屑地表"}},
        {QStringLiteral("gravel"), {"Поверхности каменные монолитные", "Monolithic rock surfaces", "單體岩石地表"}},
        {QStringLiteral("boulder"), {"Поверхности с валунами", "Boulder surfaces", "巨石地表"}},
    };
    return labels;
}

// Goes through the subgroups and, for each, through all specs, so submenus follow the subgroup
// table while items keep the order of `specs`. The two registries are emptied first but `menu` is
// not: filling the same menu twice would append a second set of submenus.
void populate_vegetation_area_menu(MainWindow& w, QMenu* menu, const std::vector<VegetationAreaMenuRow>& specs)
{
    w._vegetation_area_menu_actions.clear();
    w._vegetation_area_submenus.clear();
    // Holds the addresses of the window's action fields, so that the loop can assign a field
    // through the row's area_kind. A field is written only when a row of its kind is met.
    const std::map<QString, QAction**> kind_fields = {
        {QStringLiteral("forest"), &w.forest_action},
        {QStringLiteral("sparse_forest"), &w.sparse_forest_action},
        {QStringLiteral("forest_regrowth"), &w.forest_regrowth_action},
        {QStringLiteral("windfall"), &w.windfall_action},
        {QStringLiteral("clearcut"), &w.clearcut_action},
        {QStringLiteral("grass"), &w.grass_action},
        {QStringLiteral("tall_grass"), &w.tall_grass_action},
        {QStringLiteral("reed"), &w.reed_action},
        {QStringLiteral("bush"), &w.bushes_action},
        {QStringLiteral("lawn"), &w.lawn_action},
        {QStringLiteral("garden"), &w.garden_action},
    };
    for (const VegetationSubgroup& group : VEGETATION_AREA_SUBGROUPS()) {
        QMenu* sub = nullptr;
        for (const VegetationAreaMenuRow& row : specs) {
            if (row.subgroup != group.id)
                continue;
            // The submenu is made at the first matching row, so a subgroup without rows leaves no
            // empty submenu behind.
            if (!sub) {
                sub = menu->addMenu(group.ru);
                w._vegetation_area_submenus[group.id] = SymbolSubmenu{sub, group.ru, group.en, group.zh};
            }
            QAction* action = sub->addAction(row.ru);
            set_action_block_icon(action, row.block_name);
            // An item works only when its row is enabled and its kind has a handler; failing
            // either, it stays visible but disabled.
            const AreaRunHandler run = row.enabled ? area_run_handler(row.area_kind) : nullptr;
            if (run) {
                MainWindow* win = &w;
                // The window is the connection's context object, so the connection ends with it
                // and `win` cannot outlive its target. The host is looked up at the click, not
                // while the menu is built.
                QObject::connect(action, &QAction::triggered, &w, [run, win] { run(surface_host(*win)); });
            } else {
                action->setEnabled(false);
            }
            // When several rows share a kind, the field ends up with the last one's action.
            // Disabled actions are registered too, so a non-null field does not mean that the item
            // can be used.
            const auto field = kind_fields.find(row.area_kind);
            if (field != kind_fields.end())
                *field->second = action;
            w._vegetation_area_menu_actions[row.block_name] = action;
        }
    }
    // Without a readable list the menu stays, empty and disabled.
    menu->setEnabled(!specs.empty());
}

// The model lists go first and the canvas is told afterwards. A missing canvas is fine, and an
// error while dropping its caches is swallowed because the lists are already empty by then; an
// error from clearing the lists themselves reaches the caller.
void clear_symbol_layers(Workbench& w)
{
    w.project().clear_symbol_lists();
    try {
        if (WorkbenchCanvas* canvas = w.canvas())
            canvas->invalidate_layer_caches(false);
    } catch (...) {
    }
}
