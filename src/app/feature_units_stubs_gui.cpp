// Action table of the "surface" feature until the surface subsystem provides it: every action is there by name and says in the status
// bar that it is not available yet. install_catalog_unit_loaders stays here.
#include "app/feature_dispatch.h"
#include "app/main_window.h"
#include "app/menu_texts.h"

namespace {

features::FeatureUnit unit_of(std::initializer_list<std::pair<const char*, const char*>> rows)
{
    features::FeatureUnit unit;
    for (const auto& [action, field] : rows) {
        const QString item = QString::fromUtf8(field);
        unit[QString::fromUtf8(action)] = [item](MainWindow* w) {
            if (!w)
                return;
            const MenuText* t = find_menu_text(item);
            w->show_not_available_status(t ? tr3(w->language, t->text) : item);
        };
    }
    return unit;
}

} // namespace

features::FeatureUnit load_surface_handlers_unit()
{
    return unit_of({{"run_surface_create_structural_line", "create_structural_action"},
                    {"run_surface_delete_structural_line", "delete_structural_action"},
                    {"run_surface_create_contour_manual", "create_contour_manual_action"},
                    {"run_surface_create_contour_auto", "create_contour_auto_action"},
                    {"run_surface_delete_contour", "delete_contour_action"},
                    {"run_surface_delete_tin", "delete_tin_action"},
                    {"run_surface_edit_edge", "edit_edge_action"},
                    {"run_surface_smooth_contour_segment", "smooth_contour_segment_action"},
                    {"run_surface_settings", "surface_settings_action"},
                    {"run_surface_build_tin", "build_tin_action"}});
}

void install_catalog_unit_loaders()
{
    if (!features::has_unit_loader(QStringLiteral("commands/menu_project/handlers")))
        features::set_unit_loader(QStringLiteral("commands/menu_project/handlers"), &load_project_handlers_unit);
    if (!features::has_unit_loader(QStringLiteral("commands/menu_cad/surface_handlers")))
        features::set_unit_loader(QStringLiteral("commands/menu_cad/surface_handlers"), &load_surface_handlers_unit);
}
