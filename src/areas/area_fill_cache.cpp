/*
 * Turns area records into entries ready to paint and keeps one payload per kind until the list or
 * the survey scale changes. AreaFillCaches::get makes a handle of list generation, length and
 * scale text, and the kind's slot rebuilds when it differs. A build loads the pattern file once
 * and makes an entry for each record with enough contour points. An entry takes one of three
 * routes: library blocks, a surface fill or a built-in geometry builder. Stored lists are laid
 * over the result, and the anchor boxes come last because they must describe the placements that
 * will be painted.
 */
#include "areas/area_fill_cache.h"

#include "areas/boulder_pattern.h"
#include "areas/surface_fills.h"
#include "areas/vegetation_fills.h"
#include "canvas/paint_layers.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// The block family and fixed symbol of the block-filled kinds (empty id: the record's).
struct BlockKind {
    const char* kind;
    VegetationBlockFamily family;
    const char* symbol;
};
// A kind listed here goes to the block route and does not reach built_in_fill, so the two sets of
// names must stay apart.
const BlockKind BLOCK_KINDS[] = {
    {"forest", VegetationBlockFamily::forest, "forest"},
    {"sparse_forest", VegetationBlockFamily::forest, "sparse_forest"},
    {"forest_dxf", VegetationBlockFamily::forest, ""},
    {"bush", VegetationBlockFamily::shrub, "bush"},
    {"bush_dxf", VegetationBlockFamily::shrub, ""},
    {"herb_dxf", VegetationBlockFamily::herb, ""},
    {"garden_dxf", VegetationBlockFamily::garden, ""},
    {"aquatic_dxf", VegetationBlockFamily::aquatic, ""},
};

const BlockKind* block_kind_of(const QString& kind)
{
    for (const BlockKind& b : BLOCK_KINDS)
        if (kind == QLatin1String(b.kind))
            return &b;
    return nullptr;
}

// Gravel and boulder builders return a bare list of rings, so their result is wrapped in an
// otherwise empty geometry. A kind that matches nothing also gets that empty geometry rather than
// an error.
AreaFillGeometry built_in_fill(const QString& kind, const std::vector<QPointF>& c, double k,
                               const AreaFillSources& sources)
{
    if (kind == QLatin1String("forest_regrowth"))
        return build_forest_regrowth_geometry(c, k);
    if (kind == QLatin1String("windfall"))
        return build_windfall_geometry(c, k);
    if (kind == QLatin1String("clearcut"))
        return build_clearcut_geometry(c, k);
    if (kind == QLatin1String("grass"))
        return build_grass_geometry(c, k);
    if (kind == QLatin1String("tall_grass"))
        return build_tall_grass_geometry(c, k);
    if (kind == QLatin1String("reed"))
        return build_reed_geometry(c, k, sources.reed);
    if (kind == QLatin1String("garden"))
        return build_garden_geometry(c, k);
    if (kind == QLatin1String("lawn"))
        return build_lawn_geometry(c, k);
    if (kind == QLatin1String("bog"))
        return build_bog_geometry(c, k);
    if (kind == QLatin1String("stone"))
        return build_stone_geometry(c, k);
    if (kind == QLatin1String("landslide"))
        return build_landslide_geometry(c);
    AreaFillGeometry g;
    if (kind == QLatin1String("gravel"))
        g.polygons = build_gravel_pattern_polygons(c, k);
    else if (kind == QLatin1String("boulder"))
        g.polygons = build_boulder_pattern_polygons(c, k, sources.boulder);
    return g;
}

// An optional that holds an empty list still counts as stored: it clears the generated field. Only
// an unset optional leaves the generated items in place.
template <typename T>
void overlay(std::vector<T>& field, const std::optional<std::vector<T>>& stored)
{
    if (stored)
        field = *stored;
}

void overlay_stored(AreaFillEntry& e, const AreaStoredFill& s)
{
    overlay(e.fill.lines, s.lines);
    overlay(e.fill.strokes, s.strokes);
    overlay(e.fill.circles, s.circles);
    overlay(e.fill.polygons, s.polygons);
    overlay(e.fill.triangles, s.triangles);
    overlay(e.fill.trees, s.trees);
    overlay(e.placements, s.placements);
    overlay(e.outline_marks, s.outline_marks);
    // The radius is laid over apart from the trees, so stored trees without a stored radius keep
    // the radius already in the entry.
    if (s.tree_radius)
        e.fill.tree_radius = *s.tree_radius;
}

} // namespace

const std::vector<QString>& area_fill_cached_kinds()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. A new kind must be added here as well as to its builder, because the cache
    // throws for names missing from this list.
    static const std::vector<QString> kinds = [] {
        std::vector<QString> v;
        for (const char* k : {"forest", "sparse_forest", "forest_regrowth", "windfall", "clearcut", "forest_dxf",
                              "bush_dxf", "herb_dxf", "garden_dxf", "aquatic_dxf", "surface_dxf", "grass", "garden",
                              "tall_grass", "reed", "bush", "stone", "lawn", "bog", "landslide", "gravel", "boulder"})
            v.push_back(QString::fromLatin1(k));
        return v;
    }();
    return kinds;
}

bool area_fill_kind_is_cached(const QString& kind)
{
    for (const QString& k : area_fill_cached_kinds())
        if (k == kind)
            return true;
    return false;
}

// Kinds other than reed and boulder read no file and get both sources unset.
AreaFillSources load_area_fill_sources(const QString& kind)
{
    AreaFillSources s;
    if (kind == QLatin1String("reed"))
        s.reed = load_reed_pattern();
    else if (kind == QLatin1String("boulder"))
        s.boulder = load_boulder_pattern();
    return s;
}

AreaFillEntry build_area_fill_entry(const QString& kind, const AreaSymbolRecord& record, int source_index, double k,
                                    const AreaFillSources& sources)
{
    AreaFillEntry e =
        build_area_fill_entry(kind, contour_coords_of(record), record.symbol_id, record.stored, k, sources);
    // The overload above knows nothing of a record list and leaves source_index at 0, so it is
    // filled in here.
    e.source_index = source_index;
    return e;
}

AreaFillEntry build_area_fill_entry(const QString& kind, const std::vector<QPointF>& contour, const QString& symbol_id,
                                    const AreaStoredFill& stored, double k, const AreaFillSources& sources)
{
    AreaFillEntry e;
    e.contour = contour;
    if (const BlockKind* b = block_kind_of(kind)) {
        // The symbol has to be settled before the two calls below, which both look it up. For
        // "bush" it is the fixed "bush" whatever the record says; for "bush_dxf" it is the
        // record's own.
        e.symbol_id = *b->symbol ? QString::fromLatin1(b->symbol) : symbol_id;
        e.block_name = vegetation_symbol_block_name(b->family, e.symbol_id).value_or(QString());
        e.placements = vegetation_fill_placements(b->family, e.symbol_id, e.contour, k);
    } else if (kind == QLatin1String("surface_dxf")) {
        SurfaceFill f = build_surface_fill(e.contour, symbol_id, k);
        e.symbol_id = symbol_id;
        e.block_name = f.block_name;
        e.placements = std::move(f.placements);
        e.outline_marks = std::move(f.outline_marks);
        e.hex_mesh_segments = std::move(f.hex_mesh_segments);
    } else {
        e.fill = built_in_fill(kind, e.contour, k, sources);
    }
    // This runs after whichever route was taken, since an earlier overlay would be overwritten by
    // the generated fill.
    overlay_stored(e, stored);
    return e;
}

namespace {

void note_placement_anchors(AreaFillEntry& e)
{
    if (e.placements.empty())
        return;
    // Starting from the first anchor instead of zero keeps the origin out of the box: anchors (10,
    // 5) and (30, 25) give 10 to 30 by 5 to 25. A single anchor gives a box of zero size, which
    // the painter widens by the sign's reach before testing it.
    double x0 = e.placements[0].east, x1 = x0, y0 = e.placements[0].north, y1 = y0;
    bool one = true;
    for (const FillBlockPlacement& f : e.placements) {
        x0 = std::min(x0, f.east);
        x1 = std::max(x1, f.east);
        y0 = std::min(y0, f.north);
        y1 = std::max(y1, f.north);
        one = one && f.block_name == e.placements[0].block_name;
    }
    e.placement_anchors = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    // With a box that is not finite the flag stays off, so the painter hands the placements on
    // without testing the box.
    e.placements_one_block = one && std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1);
}

} // namespace

AreaFillPayload build_area_fill_payload(const QString& kind, const std::vector<AreaSymbolRecord>& records, double k)
{
    if (!area_fill_kind_is_cached(kind))
        throw std::invalid_argument("no fill cache for this area kind");
    const AreaFillSources sources = load_area_fill_sources(kind);
    AreaFillPayload p;
    // Short contours are passed over, so entry positions and record numbers drift apart: records
    // of 5, 2 and 4 points give entries 0 and 1 with source_index 0 and 2.
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].contour.size() >= 3)
            p.areas.push_back(build_area_fill_entry(kind, records[i], static_cast<int>(i), k, sources));
    for (AreaFillEntry& e : p.areas)
        note_placement_anchors(e);
    return p;
}

std::shared_ptr<const AreaFillPayload> AreaFillCaches::get(const QString& kind, const ModelList<AreaSymbolRecord>& list,
                                                           const QString& survey_scale)
{
    if (!area_fill_kind_is_cached(kind))
        throw std::invalid_argument("no fill cache for this area kind");
    // One shared empty payload serves these cases, so callers can use the result without a null
    // test.
    static const std::shared_ptr<const AreaFillPayload> empty = std::make_shared<AreaFillPayload>();
    if (list.empty()) {
        invalidate(kind);
        return empty;
    }
    auto& slot = slots_[kind];
    // The scale is compared as text, so "1000" and "1000.0" count as different and cause a
    // rebuild.
    const AreaFillHandle h{list.generation(), list.size(), survey_scale};
    const auto& payload = slot.update(h, [&] {
        // Counted before the build starts, so an attempt that throws is counted too.
        ++builds_;
        return std::shared_ptr<const AreaFillPayload>(
            std::make_shared<AreaFillPayload>(build_area_fill_payload(kind, list.vec(), _survey_scale_factor(survey_scale))));
    });
    // The pointer is returned by value: a caller that holds it keeps its payload alive after the
    // slot is rebuilt or invalidated.
    return payload ? payload : empty;
}

void AreaFillCaches::invalidate_all()
{
    for (auto& [kind, slot] : slots_)
        slot.invalidate();
}

void AreaFillCaches::invalidate(const QString& kind)
{
    // Uses find, as operator[] would create a slot for a kind that was not requested before.
    const auto it = slots_.find(kind);
    if (it != slots_.end())
        it->second.invalidate();
}
