/*
 * Builds a lookup from a dimension's member to the scene key of its parent. One pass over the
 * overrides decides whether there is any work, one over the elements files the parents by group
 * id, and the returned closure answers from that map.
 */
#include "selection/dimension_record_keys.h"

#include "cogo/dimension_records.h"
#include "selection/scene_style_overrides.h"

#include <QHash>

#include <memory>

GroupRecordKey dimension_record_keys(const std::vector<DrawElementPtr>& draw_elements,
                                     const SceneStyleOverrideMap& overrides)
{
    bool any = false;
    for (const auto& entry : overrides.entries())
        any = any || entry.first.kind == QLatin1String("dimension");
    if (!any)
        return {};
    // Group id -> the key of its parent, for the groups whose key holds a record.
    auto keys = std::make_shared<QHash<QString, SceneObjectKey>>();
    for (const DrawElementPtr& e : draw_elements) {
        if (!e || !is_dimension_parent(*e))
            continue;
        const QString id = dimension_group_id(e.get());
        SceneObjectKey key = dimension_scene_key(*e);
        // Of two parents with the same group id the first in list order wins; a parent without an
        // id is left out.
        if (!id.isEmpty() && overrides.contains(key) && !keys->contains(id))
            keys->insert(id, std::move(key));
    }
    if (keys->isEmpty())
        return {};
    // The closure shares ownership of the map, so it outlives this call.
    return [keys](const DrawElement& member) -> std::optional<SceneObjectKey> {
        if (is_dimension_parent(member))
            return std::nullopt;
        const auto it = keys->constFind(dimension_group_id(&member));
        if (it == keys->constEnd())
            return std::nullopt;
        return *it;
    };
}
