/*
 * Supplies lookups from an area key to its record or fill entry, and talus circles for a contour
 * of survey points. Both hooks capture the project by address and ask for its fills at each call,
 * so the project must outlive them. They answer with nothing, not an exception of their own, when
 * the index leads nowhere.
 */
#include "areas/area_fill_hooks.h"

#include "areas/area_commands.h"
#include "areas/area_fill_builders.h"
#include "areas/project_area_fills.h"
#include "project/project.h"

std::function<std::optional<std::size_t>(const QString& kind, qint64 index)> area_record_index_hook(const Project& project)
{
    const Project* p = &project;
    return [p](const QString& kind, qint64 index) -> std::optional<std::size_t> {
        // The cast is needed because the lookup is given a non-const project; the list is read
        // through a pointer to const here.
        const ModelList<AreaSymbolRecord>* list =
            area_list_by_attr(const_cast<Project&>(*p), kind + QStringLiteral("_areas"));
        if (!list || index < 0 || !area_fill_kind_is_cached(kind))
            return std::nullopt;
        const auto fills = project_area_fills(*p, kind);
        if (index >= static_cast<qint64>(fills->areas.size()))
            return std::nullopt;
        const int at = fills->areas[static_cast<std::size_t>(index)].source_index;
        // The sign and range tests must come before the list is indexed, as the operands are
        // evaluated from left to right.
        if (at < 0 || static_cast<std::size_t>(at) >= list->size() || (*list)[static_cast<std::size_t>(at)].contour.size() < 3)
            return std::nullopt;
        return static_cast<std::size_t>(at);
    };
}

std::function<std::optional<AreaFillEntry>(const QString& kind, qint64 index)> area_fill_entry_hook(const Project& project)
{
    const Project* p = &project;
    return [p](const QString& kind, qint64 index) -> std::optional<AreaFillEntry> {
        if (index < 0 || !area_fill_kind_is_cached(kind))
            return std::nullopt;
        const auto fills = project_area_fills(*p, kind);
        // The painter keys these two kinds by source_index, so the entry is searched for, not
        // indexed. With source indexes 0 and 2, index 2 finds the second entry and index 1 finds
        // nothing.
        if (kind == QLatin1String("gravel") || kind == QLatin1String("boulder")) {
            for (const AreaFillEntry& e : fills->areas)
                if (e.source_index == index)
                    return e;
            return std::nullopt;
        }
        if (index >= static_cast<qint64>(fills->areas.size()))
            return std::nullopt;
        return fills->areas[static_cast<std::size_t>(index)];
    };
}

std::vector<TalusCircle> generate_talus_circles_of(const std::vector<PointPtr>& contour, double k)
{
    std::vector<QPointF> c;
    for (const PointPtr& p : contour)
        if (p)
            c.emplace_back(p->east, p->north);
    return generate_talus_circles(c, k);
}
