// The loaders of the catalog units; the units themselves live with their subsystems
// (project/, surface/).
#include "app/feature_dispatch.h"

void install_catalog_unit_loaders()
{
    if (!features::has_unit_loader(QStringLiteral("commands/menu_project/handlers")))
        features::set_unit_loader(QStringLiteral("commands/menu_project/handlers"), &load_project_handlers_unit);
    if (!features::has_unit_loader(QStringLiteral("commands/menu_cad/surface_handlers")))
        features::set_unit_loader(QStringLiteral("commands/menu_cad/surface_handlers"), &load_surface_handlers_unit);
}
