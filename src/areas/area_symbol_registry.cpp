/*
 * Builds, from bare symbol ids, the table of operation names that go with each area symbol, and
 * hands it out as one shared constant vector. The names are plain text; nothing here calls the
 * operations. spec_of derives a row by pattern and handles the ids that break the pattern,
 * AREA_SYMBOLS runs it over the id list on the first call, and method_names flattens a row for
 * callers that want to walk the names.
 */
#include "areas/area_symbol_registry.h"

#include <QStringList>

namespace {

AreaSymbolSpec spec_of(const char* id_text)
{
    const QString id = QString::fromLatin1(id_text);
    // These three ids take the "_legacy" ending: "gravel" gives "_draw_gravel_symbols_legacy",
    // while "bush" gives "_draw_bush_symbols".
    const bool legacy_draw = id == QLatin1String("gravel") || id == QLatin1String("boulder") || id == QLatin1String("talus");
    // Ids in this list are deleted by area, the rest by index: "forest" gives
    // "_delete_forest_area", "stone" gives "_delete_stone_at_index".
    static const QStringList by_area = {QStringLiteral("forest"), QStringLiteral("sparse_forest"),
                                        QStringLiteral("forest_regrowth"), QStringLiteral("windfall"),
                                        QStringLiteral("clearcut"), QStringLiteral("landslide")};
    AreaSymbolSpec s;
    s.symbol_id = id;
    s.start_contour_method = QStringLiteral("start_%1_contour_mode").arg(id);
    s.stop_contour_method = QStringLiteral("stop_%1_contour_mode").arg(id);
    s.finalize_method = QStringLiteral("_finalize_%1_contour").arg(id);
    s.draw_symbols_method = QString::fromLatin1(legacy_draw ? "_draw_%1_symbols_legacy" : "_draw_%1_symbols").arg(id);
    s.draw_preview_method = QStringLiteral("_draw_%1_contour_preview").arg(id);
    // The landslide name has no "_area" part, so the pattern would give a wrong name for it.
    s.pick_method = id == QLatin1String("landslide") ? QStringLiteral("_pick_landslide_at")
                                                     : QStringLiteral("_pick_%1_area_at").arg(id);
    s.delete_method = QString::fromLatin1(by_area.contains(id) ? "_delete_%1_area" : "_delete_%1_at_index").arg(id);
    s.stop_delete_method = QStringLiteral("stop_delete_%1_mode").arg(id);
    return s;
}

} // namespace

std::vector<QString> AreaSymbolSpec::method_names() const
{
    return {start_contour_method, stop_contour_method, finalize_method, draw_symbols_method,
            draw_preview_method,  pick_method,         delete_method,   stop_delete_method};
}

const std::vector<AreaSymbolSpec>& AREA_SYMBOLS()
{
    // Built once, so the returned reference stays valid between calls.
    static const std::vector<AreaSymbolSpec> rows = [] {
        std::vector<AreaSymbolSpec> out;
        for (const char* id : {"forest", "sparse_forest", "forest_regrowth", "windfall", "clearcut", "grass",
                               "tall_grass", "reed", "garden", "bush", "lawn", "bog", "stone", "gravel", "boulder",
                               "talus", "landslide"})
            out.push_back(spec_of(id));
        return out;
    }();
    return rows;
}

const std::set<QString>& DRAWING_WIDGET_ONLY_METHODS()
{
    static const std::set<QString> names = {QStringLiteral("_finalize_landslide_contour"),
                                            QStringLiteral("_show_landslide_context_menu")};
    return names;
}
