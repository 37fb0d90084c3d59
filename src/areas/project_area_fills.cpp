/*
 * Finds a project's area list by kind and gets its generated fills from the cache at the project's
 * survey scale.
 */
#include "areas/project_area_fills.h"

#include "areas/area_commands.h"
#include "project/project.h"

std::shared_ptr<const AreaFillPayload> project_area_fills(const Project& project, const QString& kind)
{
    // The kind "forest" looks up "forest_areas".
    const ModelList<AreaSymbolRecord>* list =
        area_list_by_attr(const_cast<Project&>(project), kind + QStringLiteral("_areas"));
    if (!list || !area_fill_kind_is_cached(kind))
        return std::make_shared<AreaFillPayload>();
    return project.area_fill_caches.get(kind, *list, project.survey_scale);
}
