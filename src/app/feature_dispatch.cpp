/*
 * Runs actions by feature id and action name, building a feature's table of actions when it is
 * first needed. One process-wide registry links the steps: the id leads to a unit path, the path
 * to a loader, and the loader's result is kept under the id. Loaders must be installed before the
 * first dispatch that needs them. A separate constant table tells which unit each command name
 * belongs to.
 */
#include "app/feature_dispatch.h"

namespace features {

namespace {

// handlers is keyed by feature id but loaders by path, so two features with one path share a
// loader and still get a unit each.
struct Registry {
    std::map<QString, QString> modules;      // feature id -> unit path
    std::map<QString, FeatureUnit> handlers; // feature id -> loaded unit
    std::map<QString, UnitLoader> loaders;   // unit path -> loader
    bool catalog_loaded = false;
};

Registry& registry()
{
    // Created on first use, so registering from another file's static initialiser works too. There
    // is no locking.
    static Registry r;
    return r;
}

} // namespace

void register_feature(const QString& feature_id, const QString& path)
{
    registry().modules[feature_id] = path;
}

// Overwrites the paths of "project" and "surface" if they were registered before the first call; a
// replacement path has to be registered after it.
void ensure_catalog_loaded()
{
    Registry& r = registry();
    if (r.catalog_loaded)
        return;
    r.catalog_loaded = true;
    register_feature(QStringLiteral("project"), QStringLiteral("commands/menu_project/handlers"));
    register_feature(QStringLiteral("surface"), QStringLiteral("commands/menu_cad/surface_handlers"));
}

// For "surface" the first call finds the path "commands/menu_cad/surface_handlers", runs its
// loader and stores the unit; later calls go straight to the action lookup.
void dispatch(const QString& feature_id, const QString& action, MainWindow* host)
{
    ensure_catalog_loaded();
    Registry& r = registry();
    auto loaded = r.handlers.find(feature_id);
    if (loaded == r.handlers.end()) {
        const auto path = r.modules.find(feature_id);
        if (path == r.modules.end())
            throw FeatureError(QStringLiteral("Unknown feature: '%1'").arg(feature_id));
        const auto loader = r.loaders.find(path->second);
        // An entry that holds an empty function counts as no loader, as in has_unit_loader.
        if (loader == r.loaders.end() || !loader->second)
            throw FeatureError(QStringLiteral("No module named '%1'").arg(path->second));
        // A loader that throws leaves the registry as it was.
        FeatureUnit unit = loader->second();
        loaded = r.handlers.emplace(feature_id, std::move(unit)).first;
    }
    // The unit is stored by now, so a missing action throws but leaves the feature loaded.
    const auto fn = loaded->second.find(action);
    if (fn == loaded->second.end() || !fn->second)
        throw FeatureError(QStringLiteral("%1.%2 is not callable").arg(feature_id, action));
    // Copy: the action may re-enter the registry.
    const FeatureAction call = fn->second;
    // An action may install a new loader for its own path, which erases the unit that fn points
    // into; the copy keeps the running function alive.
    call(host);
}

void set_unit_loader(const QString& path, UnitLoader loader)
{
    Registry& r = registry();
    r.loaders[path] = std::move(loader);
    // A unit already loaded from that path is built again on next use.
    for (auto it = r.handlers.begin(); it != r.handlers.end();) {
        // handlers does not know the path a unit came from, so it is looked up through the
        // feature's registration.
        const auto m = r.modules.find(it->first);
        if (m != r.modules.end() && m->second == path)
            it = r.handlers.erase(it);
        else
            ++it;
    }
}

bool has_unit_loader(const QString& path)
{
    const auto& l = registry().loaders;
    // Uses find because operator[] would add an empty entry just by asking.
    const auto it = l.find(path);
    return it != l.end() && it->second;
}

bool is_loaded(const QString& feature_id)
{
    return registry().handlers.count(feature_id) != 0;
}

// Does not load the catalog itself, so "project" gives an empty path until the catalog has been
// loaded or the id registered.
QString module_path(const QString& feature_id)
{
    const auto& m = registry().modules;
    const auto it = m.find(feature_id);
    return it == m.end() ? QString() : it->second;
}

const std::vector<CommandExport>& command_exports()
{
    static const std::vector<CommandExport> table = {
        {"_SmoothContourMergeCommand", "commands/cad_tin"},
        {"_SmoothContourSegmentCommand", "commands/cad_tin"},
        {"BuildTINCommand", "commands/cad_tin"},
        {"EdgeFlipCommand", "commands/cad_tin"},
        {"CreateContourCommand", "commands/cad_tin"},
        {"LocalTINInsertCommand", "commands/cad_tin"},
        {"LocalTINRemoveCommand", "commands/cad_tin"},
        {"LocalTINContourPatchCommand", "commands/cad_tin"},
        {"DeleteSelectedContoursCommand", "commands/cad_tin"},
        {"DeleteTINCommand", "commands/cad_tin"},
        {"DeleteTINInContourCommand", "commands/cad_tin"},
        {"CreatePointCommand", "commands/points"},
        {"DeletePointsInRectCommand", "commands/points"},
        {"DeleteSelectedPointsCommand", "commands/points"},
        {"EditPointHeightCommand", "commands/points"},
        {"LoadPointsCommand", "commands/points"},
        {"is_situational_point", "commands/points"},
        {"point_display_height", "commands/points"},
        {"relief_points_for_tin", "commands/points"},
        {"CliffCreateCommand", "commands/symbols"},
        {"CliffDeleteCommand", "commands/symbols"},
        {"RockCreateCommand", "commands/symbols"},
        {"RockDeleteCommand", "commands/symbols"},
        {"SlopeCreateCommand", "commands/symbols"},
        {"SlopeDeleteCommand", "commands/symbols"},
        {"SlopeFortifiedCreateCommand", "commands/symbols"},
        {"SlopeFortifiedDeleteCommand", "commands/symbols"},
        {"PanCommand", "commands/view"},
        {"ZoomCommand", "commands/view"},
    };
    return table;
}

// Looks the name up exactly, with case: "ZoomCommand" gives "commands/view". "Command" is answered
// first because the table has no row for it.
QString command_unit(const QString& name)
{
    if (name == QLatin1String("Command"))
        return QStringLiteral("commands/base");
    const QByteArray key = name.toUtf8();
    for (const CommandExport& e : command_exports())
        if (key == e.name)
            return QString::fromUtf8(e.unit);
    throw FeatureError(QStringLiteral("module 'commands' has no attribute '%1'").arg(name));
}

} // namespace features
