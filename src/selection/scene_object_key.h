#pragma once
// The grammar of scene-object keys: the known kind tags, the whole-object fallbacks of
// part keys and the JSON-array form the project file keeps.
#include "canvas/canvas_types.h"
#include "model/data_value.h"

#include <QString>

#include <array>
#include <optional>

namespace scene_keys {

// The 23 area kinds, in the order of the area-symbol cache passes (20 cache kinds, then
// talus, gravel and boulder).
extern const std::array<const char*, 23> AREA_KINDS;
extern const std::array<const char*, 4> RELIEF_KINDS;
extern const std::array<const char*, 8> POINT_SIGN_FAMILIES;
extern const std::array<const char*, 5> LINE_SIGN_FAMILIES;

bool is_area_kind(const QString& kind);
bool is_relief_kind(const QString& kind);
// Talus, gravel and boulder: their key index is the record's own index.
bool is_direct_area_kind(const QString& kind);
bool is_point_sign_family(const QString& kind);
bool is_line_sign_family(const QString& kind);
// Every kind tag a key may carry.
bool is_known_kind(const QString& kind);

} // namespace scene_keys

SceneObjectKey scene_key(const QString& kind, std::vector<SceneObjectKey::Item> items = {});
inline SceneObjectKey scene_key(const char* kind, std::vector<SceneObjectKey::Item> items = {})
{
    return scene_key(QString::fromLatin1(kind), std::move(items));
}
// Items of a key by position (0 is the first item after the kind); nothing when absent
// or of the other type.
std::optional<qint64> key_int(const SceneObjectKey& key, std::size_t i);
std::optional<QString> key_text(const SceneObjectKey& key, std::size_t i);

// A label part key ("point_label", name, part) gives ("point_label", name); a drawing
// sub-part key ("draw", id, part ...) gives ("draw", id); nothing for any other key.
std::optional<SceneObjectKey> scene_whole_key(const SceneObjectKey& key);

// The key as the file writes it: [kind, items...].
DataList scene_key_to_data(const SceneObjectKey& key);
// A key read from a file: a list of 2 to 4 items whose first is a known kind tag and
// whose others are texts or whole numbers (an integral real counts as the whole number);
// nothing for anything else.
std::optional<SceneObjectKey> scene_key_from_data(const DataValue& value);
std::optional<SceneObjectKey> scene_key_from_data(const DataList& items);

// Text form for messages and logs: ["point", "17"].
QString scene_key_debug_text(const SceneObjectKey& key);
