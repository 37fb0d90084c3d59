#pragma once
// Feature registry: the shell reaches the project-file actions and most Surface menu
// entries by name. A feature's code unit (its table of actions) is built on first use
// and kept for the life of the program; a unit whose loading fails is not kept, so the
// next dispatch tries again.
#include "app/errors.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

class MainWindow;

namespace features {

// Unknown feature ids and actions a unit does not have.
class FeatureError : public StateError {
public:
    using StateError::StateError;
    QString kind() const override { return QStringLiteral("FeatureError"); }
};

using FeatureAction = std::function<void(MainWindow*)>;
// A code unit: its actions by name.
using FeatureUnit = std::map<QString, FeatureAction>;
using UnitLoader = std::function<FeatureUnit()>;

// Records the code unit of a feature; a second registration of an id replaces the path.
void register_feature(const QString& feature_id, const QString& module_path);
// Registers the catalog's features ("project", "surface") once; later calls do nothing.
void ensure_catalog_loaded();
// Runs a feature action with the window. Throws FeatureError "Unknown feature: 'id'"
// for an id nobody registered and "id.action is not callable" for a missing action;
// the action's own errors pass through unchanged.
void dispatch(const QString& feature_id, const QString& action, MainWindow* host);

// Code units by path. The window installs the two catalog units when it builds its
// menus (install_catalog_unit_loaders); tests may install another loader for a path.
void set_unit_loader(const QString& module_path, UnitLoader loader);
bool has_unit_loader(const QString& module_path);
// True once the unit of the feature has been loaded.
bool is_loaded(const QString& feature_id);
// The registered path of a feature, empty when unknown.
QString module_path(const QString& feature_id);

// The names the `commands` package offers besides Command: each command class or point
// function with the code unit it comes from. In C++ every unit is linked in; the table
// keeps the package's contract (which names exist, and where they live).
struct CommandExport {
    const char* name;
    const char* unit;
};
const std::vector<CommandExport>& command_exports();
// The unit of an offered name; throws FeatureError "module 'commands' has no attribute
// 'X'" for any other name. "Command" itself comes from "commands/base".
QString command_unit(const QString& name);

} // namespace features

// Action tables of the catalog units. The project-file and surface subsystems provide
// them; app/feature_units_stubs.cpp stands in until then (each owner moves its
// definition into its own folder and deletes it there).
features::FeatureUnit load_project_handlers_unit();
features::FeatureUnit load_surface_handlers_unit();
// Installs the two loaders above for paths that have none yet.
void install_catalog_unit_loaders();
