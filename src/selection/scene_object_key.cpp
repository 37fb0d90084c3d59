/*
 * Defines which kind tags a scene key may carry and converts keys to and from the list form kept
 * in files. Writing accepts any key, whereas reading checks the item count, the kind and each
 * item, and gives nothing if one of them fails. Texts and whole numbers remain distinct types
 * throughout, so "17" and 17 make different keys. The kind tables at the top drive both the
 * classification functions and the check on reading.
 */
#include "selection/scene_object_key.h"

#include <cmath>
#include <limits>

namespace scene_keys {

const std::array<const char*, 23> AREA_KINDS = {
    "forest",     "forest_dxf", "sparse_forest", "forest_regrowth", "windfall",   "clearcut",
    "grass",      "garden",     "tall_grass",    "reed",            "bush",       "bush_dxf",
    "herb_dxf",   "garden_dxf", "aquatic_dxf",   "surface_dxf",     "stone",      "lawn",
    "bog",        "landslide",  "talus",         "gravel",          "boulder"};
const std::array<const char*, 4> RELIEF_KINDS = {"cliff_symbol", "slope_symbol", "rock_symbol",
                                                 "slope_fort_symbol"};
const std::array<const char*, 8> POINT_SIGN_FAMILIES = {"geodetic", "geological", "structure", "networks",
                                                        "roads",    "hydro",      "landmark",  "trees"};
const std::array<const char*, 5> LINE_SIGN_FAMILIES = {"lines_networks", "lines_fences", "lines_vegetation",
                                                       "lines_walls", "lines_railways"};

namespace {

// Exact, case-sensitive search through a short table; the template lets tables of different
// lengths share it.
template <std::size_t N>
bool in(const std::array<const char*, N>& names, const QString& kind)
{
    for (const char* n : names)
        if (kind == QLatin1String(n))
            return true;
    return false;
}

// Kinds that belong to no family table. A new kind has to be added here or to one of the tables
// above, otherwise keys that carry it are written but refused on reading.
const std::array<const char*, 7> PLAIN_KINDS = {"point",       "point_label", "contour", "surface_contour",
                                                "struct_line", "draw",        "dimension"};

} // namespace

bool is_area_kind(const QString& kind) { return in(AREA_KINDS, kind); }
bool is_relief_kind(const QString& kind) { return in(RELIEF_KINDS, kind); }
// These three also stand in AREA_KINDS, so is_area_kind() holds for them too; code that treats
// them apart must test for them first.
bool is_direct_area_kind(const QString& kind)
{
    return kind == QLatin1String("talus") || kind == QLatin1String("gravel") || kind == QLatin1String("boulder");
}
bool is_point_sign_family(const QString& kind) { return in(POINT_SIGN_FAMILIES, kind); }
bool is_line_sign_family(const QString& kind) { return in(LINE_SIGN_FAMILIES, kind); }
bool is_known_kind(const QString& kind)
{
    return in(PLAIN_KINDS, kind) || is_area_kind(kind) || is_relief_kind(kind) || is_point_sign_family(kind) ||
           is_line_sign_family(kind);
}

} // namespace scene_keys

SceneObjectKey scene_key(const QString& kind, std::vector<SceneObjectKey::Item> items)
{
    SceneObjectKey k;
    k.kind = kind;
    k.items = std::move(items);
    return k;
}

// The type is checked before std::get, which would throw on the other alternative. Nothing is
// converted: an item holding the text "17" gives no number.
std::optional<qint64> key_int(const SceneObjectKey& key, std::size_t i)
{
    if (i >= key.items.size() || !std::holds_alternative<qint64>(key.items[i]))
        return std::nullopt;
    return std::get<qint64>(key.items[i]);
}

std::optional<QString> key_text(const SceneObjectKey& key, std::size_t i)
{
    if (i >= key.items.size() || !std::holds_alternative<QString>(key.items[i]))
        return std::nullopt;
    return std::get<QString>(key.items[i]);
}

// Two items or more mark a part, and the first item names the whole: ("draw", 5, 2) gives ("draw",
// 5). A key that already names the whole gives nothing, so a caller cannot fall back from a key to
// itself.
std::optional<SceneObjectKey> scene_whole_key(const SceneObjectKey& key)
{
    const bool label_part = key.kind == QLatin1String("point_label") && key.items.size() >= 2;
    const bool draw_part = key.kind == QLatin1String("draw") && key.items.size() >= 2;
    if (!label_part && !draw_part)
        return std::nullopt;
    return scene_key(key.kind, {key.items.front()});
}

// The kind comes first and the items follow in order, each keeping its type, which is the layout
// scene_key_from_data() expects.
DataList scene_key_to_data(const SceneObjectKey& key)
{
    DataList out;
    out.reserve(key.items.size() + 1);
    out.emplace_back(key.kind);
    for (const SceneObjectKey::Item& item : key.items) {
        if (std::holds_alternative<qint64>(item))
            out.emplace_back(static_cast<std::int64_t>(std::get<qint64>(item)));
        else
            out.emplace_back(std::get<QString>(item));
    }
    return out;
}

namespace {

std::optional<SceneObjectKey::Item> key_item_from_data(const DataValue& v)
{
    if (v.is_text())
        return SceneObjectKey::Item(v.as_text());
    if (v.is_int())
        return SceneObjectKey::Item(static_cast<qint64>(v.as_int()));
    if (v.is_real()) {
        const double d = v.as_real();
        // Only reals that name a whole number exactly (2.0, not 2.5 nor 1e300).
        if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 9.007199254740992e15)
            return std::nullopt;
        // The bound checked above is 2^53, up to which a double holds every whole number exactly.
        // It also keeps this cast well within the range of qint64.
        return SceneObjectKey::Item(static_cast<qint64>(d));
    }
    return std::nullopt;
}

} // namespace

std::optional<SceneObjectKey> scene_key_from_data(const DataList& items)
{
    // The size test runs first, so front() is never called on an empty list. With the kind taken
    // off, a key read here has one to three items.
    if (items.size() < 2 || items.size() > 4 || !items.front().is_text())
        return std::nullopt;
    if (!scene_keys::is_known_kind(items.front().as_text()))
        return std::nullopt;
    SceneObjectKey key;
    key.kind = items.front().as_text();
    for (std::size_t i = 1; i < items.size(); ++i) {
        std::optional<SceneObjectKey::Item> item = key_item_from_data(items[i]);
        // One unreadable item rejects the whole key, since dropping it would leave a shorter key
        // that names a different object.
        if (!item)
            return std::nullopt;
        key.items.push_back(std::move(*item));
    }
    return key;
}

std::optional<SceneObjectKey> scene_key_from_data(const DataValue& value)
{
    if (!value.is_list())
        return std::nullopt;
    return scene_key_from_data(value.as_list());
}

// Texts are quoted and numbers are not, so the two item types can be told apart in a log. Quotes
// inside a text are not escaped, which makes this form unfit for reading back.
QString scene_key_debug_text(const SceneObjectKey& key)
{
    QString s = QStringLiteral("[\"") + key.kind + QLatin1Char('"');
    for (const SceneObjectKey::Item& item : key.items) {
        s += QStringLiteral(", ");
        if (std::holds_alternative<qint64>(item))
            s += QString::number(std::get<qint64>(item));
        else
            s += QLatin1Char('"') + std::get<QString>(item) + QLatin1Char('"');
    }
    return s + QLatin1Char(']');
}
