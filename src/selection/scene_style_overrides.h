#pragma once
// Per-key style overrides of scene objects and how a key finds its record: a drawing
// sub-part falls back to its element, a label part lays its own record over the whole
// label's. The map keeps insertion order (the override layer paints in it) and a
// revision that changes on every edit, so cached layer images and object lists see
// restyling even when the number of records stays the same.
#include "canvas/canvas_types.h"
#include "model/data_value.h"
#include "model/draw_element.h"

#include <QHash>
#include <QPen>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

// A revision value never handed out before (shared by every keyed state of the canvas).
std::uint64_t next_scene_revision();

class SceneStyleOverrideMap {
public:
    using Entry = std::pair<SceneObjectKey, DataMap>;

    SceneStyleOverrideMap() : revision_(next_scene_revision()) {}
    explicit SceneStyleOverrideMap(std::vector<Entry> entries) : SceneStyleOverrideMap() { assign(std::move(entries)); }

    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::uint64_t revision() const { return revision_; }

    const DataMap* find(const SceneObjectKey& key) const;
    bool contains(const SceneObjectKey& key) const { return find(key) != nullptr; }
    // Replaces the record in place (keeping its position) or appends it.
    void set(const SceneObjectKey& key, DataMap style);
    // Lays the entries of style over the key's record (made when absent).
    void merge(const SceneObjectKey& key, const DataMap& style);
    bool erase(const SceneObjectKey& key);
    // A repeated key keeps its first position and its last record.
    void assign(std::vector<Entry> entries);
    void clear();
    // A point has at least one record under ("point_label", name[, part]).
    bool has_point_label_records(const QString& name) const { return label_names_.contains(name); }
    bool has_any_point_label_records() const { return !label_names_.isEmpty(); }

    bool operator==(const SceneStyleOverrideMap& o) const { return entries_ == o.entries_; }

private:
    void reindex();
    void note_label(const SceneObjectKey& key, int delta);
    std::vector<Entry> entries_;
    QHash<SceneObjectKey, std::size_t> index_;
    QHash<QString, int> label_names_;
    std::uint64_t revision_ = 0;
};

// The record a key gets: its own; for a drawing sub-part without one, the element's
// ("draw", id). Empty when there is none.
DataMap scene_style_override_for(const SceneStyleOverrideMap& map, const SceneObjectKey& key);
// The style of one label part: the whole label's record with the part's entries over it.
DataMap point_label_merged_style(const SceneStyleOverrideMap& map, const QString& name, const QString& part);
DataMap point_label_merged_style(const SceneStyleOverrideMap& map, const SceneObjectKey& part_key);

// k of the line widths: the survey-scale denominator / 1000 (1000 when the text is empty
// or not a number; not floored).
double override_scale_k(const QString& survey_scale);

// The record applied to a painter's pen: colour, width (px wins over mm x k x view
// scale, at least 1 px), flat caps and mitre joins, and the dash pattern from ground
// lengths. An empty record leaves the pen as it is.
void apply_pen_style_record(QPen& pen, const DataMap& record, double view_scale, double k);

// The style map of a drawing text: the element's data with the record's font and colour
// entries over it; a font_size_m that is not a number is removed.
DataMap draw_text_style_map_from(const DataMap& element_data, const DataMap& record);
// The same over the map's record of the element's key ("draw", uid[, subkey]); the
// element's data when that fails.
DataMap draw_text_style_map(const SceneStyleOverrideMap& map, const DrawElement& element,
                            const QString& subkey = QString());

// The "color" of a record as (r, g, b) when it is a list of at least three numbers.
std::optional<QColor> record_colour(const DataMap& record);
