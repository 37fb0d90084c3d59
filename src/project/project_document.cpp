/*
 * Fixes the order of the project file's sign, relief and area lists, and turns a project name into
 * a file name. The reader walks these tables by index and stores each list at the matching index
 * of the model, so a key's position decides how its records are read.
 */
#include "project/project_document.h"

#include <cstring>

namespace project {

// The first eight keys are read as point signs, the last five as line signs with vertices.
const std::array<const char*, 13> SIGN_LIST_KEYS = {
    "geodetic_symbols", "geological_symbols", "structure_symbols", "networks_symbols", "roads_symbols",
    "hydro_symbols", "landmark_symbols", "trees_symbols", "lines_networks_symbols", "lines_fences_symbols",
    "lines_vegetation_symbols", "lines_walls_symbols", "lines_railways_symbols"};

// Only the records at index 3 have their circles read.
const std::array<const char*, 4> RELIEF_LIST_KEYS = {"cliff_symbols", "rock_symbols", "slope_symbols",
                                                     "slope_fortified_symbols"};

const std::array<const char*, 23> AREA_LIST_KEYS = {
    "forest_areas", "sparse_forest_areas", "forest_regrowth_areas", "windfall_areas", "clearcut_areas",
    "forest_dxf_areas", "bush_dxf_areas", "herb_dxf_areas", "garden_dxf_areas", "aquatic_dxf_areas",
    "surface_dxf_areas", "grass_areas", "garden_areas", "bog_areas", "tall_grass_areas", "reed_areas",
    "lawn_areas", "stone_areas", "gravel_areas", "boulder_areas", "talus_areas", "landslide_areas",
    "bush_areas"};

bool is_block_area_list(const char* key)
{
    static const char* const kinds[] = {"forest_dxf_areas", "bush_dxf_areas", "herb_dxf_areas",
                                        "garden_dxf_areas", "aquatic_dxf_areas", "surface_dxf_areas"};
    for (const char* k : kinds)
        if (std::strcmp(k, key) == 0)
            return true;
    return false;
}

QString safe_project_file_name(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || QStringLiteral("/\\:*?\"<>|").contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    // Three dots become "_.", since the pair is replaced from the left.
    while (out.contains(QLatin1String("..")))
        out.replace(QLatin1String(".."), QLatin1String("_"));
    out = out.trimmed();
    // Dots and spaces may alternate at the end: "plan. ." is cut to "plan".
    while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    // A name such as " . " has nothing left by now.
    if (out.isEmpty())
        out = QStringLiteral("project");
    return out;
}

} // namespace project
