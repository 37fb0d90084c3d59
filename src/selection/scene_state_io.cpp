/*
 * Translates overrides, hidden keys and label offsets between their run-time form and the form the
 * project file holds. On the way out, ElementPositions replaces the uid in a key that names an
 * element with that element's position in the written list; on the way in, scene_key_from_file()
 * turns the position back into the uid of the element now there. Both directions therefore depend
 * on the element list being in file order. An entry that can't be translated is dropped alone and
 * the rest go on.
 */
#include "selection/scene_state_io.h"

#include "selection/scene_object_key.h"
#include "selection/scene_style_overrides.h"
#include "model/data_numbers.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

bool names_element(const SceneObjectKey& key)
{
    return key.kind == QLatin1String("draw") || key.kind == QLatin1String("dimension");
}

// Asked only on reading, where a position may lead to an element of any type.
bool is_dimension_parent(const DrawElement& e)
{
    return e.element_type == QLatin1String("aligned_dimension") || e.element_type == QLatin1String("angular_dimension");
}

// uid -> position among the written elements.
class ElementPositions {
public:
    explicit ElementPositions(const std::vector<DrawElementPtr>& elements)
    {
        // The writer leaves null entries out: they take no position.
        std::size_t at = 0;
        // Of the elements A, null, B, A gets 0 and B gets 1. Should a uid occur twice, emplace
        // keeps the first position.
        for (const DrawElementPtr& e : elements)
            if (e)
                pos_.emplace(e->uid, at++);
    }
    // The key as the file holds it; nothing for an element that is not written.
    std::optional<std::pair<DataList, bool>> file_key(const SceneObjectKey& key) const
    {
        DataList items = scene_key_to_data(key);
        // Other keys hold nothing tied to this run, so they go out unchanged and unmarked.
        if (!names_element(key))
            return std::make_pair(std::move(items), false);
        const std::optional<qint64> uid = key_int(key, 0);
        // Checked before the cast below, which would turn a negative number into a huge uid.
        if (!uid || *uid < 0)
            return std::nullopt;
        const auto it = pos_.find(static_cast<std::uint64_t>(*uid));
        if (it == pos_.end())
            return std::nullopt;
        // The data list has one slot ahead of the key's own items, so item 0 of the key is
        // items[1] here. A key for uid 57, second among the written elements, is stored with 1.
        items[1] = DataValue(static_cast<std::int64_t>(it->second));
        return std::make_pair(std::move(items), true);
    }

private:
    std::unordered_map<std::uint64_t, std::size_t> pos_;
};

QString sort_text(const SceneObjectKey& key) { return scene_key_debug_text(key); }

} // namespace

SceneStateFileForm scene_state_to_file(const SceneStyleOverrideMap& overrides, const QSet<SceneObjectKey>& hidden,
                                       const QHash<QString, QPointF>& offsets,
                                       const std::vector<DrawElementPtr>& written_elements)
{
    const ElementPositions positions(written_elements);
    SceneStateFileForm out;
    // Overrides keep the order of the map, unlike the hidden keys and the offsets, which come from
    // hashed containers and are sorted.
    for (const auto& [key, style] : overrides.entries())
        if (auto fk = positions.file_key(key))
            out.overrides.push_back({std::move(fk->first), style, fk->second});
    // The set has no order of its own: written sorted, so that a file saved twice is the same.
    std::vector<SceneObjectKey> keys(hidden.begin(), hidden.end());
    // Compared as UTF-8 bytes, so the order does not depend on the locale.
    std::sort(keys.begin(), keys.end(), [](const SceneObjectKey& a, const SceneObjectKey& b) {
        return sort_text(a).toUtf8() < sort_text(b).toUtf8();
    });
    for (const SceneObjectKey& key : keys)
        if (auto fk = positions.file_key(key))
            out.hidden.push_back({std::move(fk->first), fk->second});
    // An offset that isn't finite is left out here and again on reading.
    for (auto it = offsets.constBegin(); it != offsets.constEnd(); ++it)
        if (std::isfinite(it.value().x()) && std::isfinite(it.value().y()))
            out.offsets.push_back({it.key(), it.value()});
    std::sort(out.offsets.begin(), out.offsets.end(), [](const auto& a, const auto& b) {
        return a.name.toUtf8() < b.name.toUtf8();
    });
    return out;
}

std::optional<SceneObjectKey> scene_key_from_file(const DataList& items, bool by_position,
                                                  const std::vector<DrawElementPtr>& read_elements)
{
    std::optional<SceneObjectKey> key = scene_key_from_data(items);
    if (!key || !names_element(*key))
        return key;
    const std::optional<qint64> index = key_int(*key, 0);
    // An unmarked number can't be taken for a position, since it may be a uid from another run.
    // The range is checked before the number is used as an index.
    if (!by_position || !index || *index < 0 || static_cast<std::size_t>(*index) >= read_elements.size())
        return std::nullopt;
    const DrawElementPtr& e = read_elements[static_cast<std::size_t>(*index)];
    // A dimension key must land on a dimension element; a plain draw key accepts any element that
    // is present.
    if (!e || (key->kind == QLatin1String("dimension") && !is_dimension_parent(*e)))
        return std::nullopt;
    // From here on the key holds the uid of this run and matches the keys made from the live
    // elements.
    key->items[0] = static_cast<qint64>(e->uid);
    return key;
}

SceneStateRead scene_state_from_file(const std::vector<project::StyleOverrideEntry>& overrides,
                                     const std::vector<project::HiddenKeyEntry>& hidden,
                                     const std::vector<project::LabelOffsetEntry>& offsets,
                                     const std::vector<DrawElementPtr>& read_elements)
{
    SceneStateRead out;
    for (const auto& e : overrides)
        if (auto key = scene_key_from_file(e.key, e.by_position, read_elements)) {
            DataMap style = e.style;
            // A line sign's colour or width that is no number would fail the sign on
            // every paint: it is dropped, the rest of the override stays.
            if (scene_keys::is_line_sign_family(key->kind)) {
                // record_colour() also refuses a list of fewer than three items or with an item
                // that is not a number.
                if (style.contains(QStringLiteral("color")) && !record_colour(style))
                    style.remove(QStringLiteral("color"));
                if (style.contains(QStringLiteral("line_width_mm")) && !finite_number_in(style, "line_width_mm"))
                    style.remove(QStringLiteral("line_width_mm"));
            }
            out.overrides.emplace_back(std::move(*key), std::move(style));
        }
    for (const auto& e : hidden)
        if (auto key = scene_key_from_file(e.key, e.by_position, read_elements))
            out.hidden.push_back(std::move(*key));
    // When a name comes twice, the later offset replaces the earlier one.
    for (const auto& e : offsets)
        if (std::isfinite(e.offset.x()) && std::isfinite(e.offset.y()))
            out.offsets.insert(e.name, e.offset);
    return out;
}
