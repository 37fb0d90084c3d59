/*
 * Keeps style overrides by scene-object key and applies them to pens, drawing texts and point
 * labels. The map stores its records in a vector, in order of first insertion, with a hash from
 * key to position and a count of label keys by name beside it; the three must change together, so
 * changes go through set() or reindex(). Each change also takes a fresh revision number. The
 * lookup functions pick or merge the records for one object, and the pen and text functions at the
 * end lay the result over a base style.
 */
#include "selection/scene_style_overrides.h"

#include "model/data_numbers.h"
#include "model/numbers.h"
#include "selection/scene_object_key.h"

#include <QColor>
#include <QVector>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

// One counter for the whole process, so two maps don't come to share a number by each counting its
// own changes. The first number given out is 1.
std::uint64_t next_scene_revision()
{
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// The pointer leads into entries_: use it before the next change of the map, which may move or
// remove the record.
const DataMap* SceneStyleOverrideMap::find(const SceneObjectKey& key) const
{
    const auto it = index_.constFind(key);
    return it == index_.constEnd() ? nullptr : &entries_[*it].second;
}

// Counts the keys under one label name, the whole label and its parts alike. The name is dropped
// once none is left, so its presence alone shows that records exist.
void SceneStyleOverrideMap::note_label(const SceneObjectKey& key, int delta)
{
    if (key.kind != QLatin1String("point_label"))
        return;
    const std::optional<QString> name = key_text(key, 0);
    if (!name)
        return;
    int& n = label_names_[*name];
    n += delta;
    if (n <= 0)
        label_names_.remove(*name);
}

void SceneStyleOverrideMap::set(const SceneObjectKey& key, DataMap style)
{
    revision_ = next_scene_revision();
    const auto it = index_.constFind(key);
    if (it != index_.constEnd()) {
        // Replacing keeps the entry's place and skips note_label(), which would count the same key
        // twice.
        entries_[*it].second = std::move(style);
        return;
    }
    // The size before the append is the position the new entry is about to get.
    index_.insert(key, entries_.size());
    entries_.emplace_back(key, std::move(style));
    note_label(key, 1);
}

void SceneStyleOverrideMap::merge(const SceneObjectKey& key, const DataMap& style)
{
    // Works on a copy, which set() then stores whole. Merging a width into a record that has a
    // colour keeps the colour; a key present in both takes the new value.
    DataMap record = find(key) ? *find(key) : DataMap();
    for (const auto& [k, v] : style)
        record.set(k, v);
    set(key, std::move(record));
}

bool SceneStyleOverrideMap::erase(const SceneObjectKey& key)
{
    const auto it = index_.constFind(key);
    if (it == index_.constEnd())
        return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*it));
    // Every later entry has moved down by one, so the stored positions are wrong until they are
    // rebuilt. Erasing therefore costs time in proportion to the whole map.
    reindex();
    return true;
}

void SceneStyleOverrideMap::assign(std::vector<Entry> entries)
{
    entries_.clear();
    index_.clear();
    label_names_.clear();
    // Going through set() folds repeated keys: the first occurrence gives the place, the last one
    // the style.
    for (Entry& e : entries)
        set(e.first, std::move(e.second));
    // Needed for an empty list, where set() never runs and the revision would otherwise stay the
    // same.
    revision_ = next_scene_revision();
}

void SceneStyleOverrideMap::clear()
{
    assign({});
}

void SceneStyleOverrideMap::reindex()
{
    index_.clear();
    // Counted again from nothing, which is why erase() needs no note_label() call of its own.
    label_names_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        index_.insert(entries_[i].first, i);
        note_label(entries_[i].first, 1);
    }
    revision_ = next_scene_revision();
}

DataMap scene_style_override_for(const SceneStyleOverrideMap& map, const SceneObjectKey& key)
{
    if (map.empty())
        return {};
    // For a part of a drawing element its own record replaces the element's record entirely; the
    // two are not merged as those of point labels are.
    if (const DataMap* own = map.find(key))
        return *own;
    if (key.kind == QLatin1String("draw"))
        if (const std::optional<SceneObjectKey> whole = scene_whole_key(key))
            if (const DataMap* element = map.find(*whole))
                return *element;
    return {};
}

DataMap draw_text_style_map(const SceneStyleOverrideMap& map, const DrawElement& element, const QString& subkey)
{
    try {
        SceneObjectKey key = scene_key("draw", {static_cast<qint64>(element.uid)});
        if (!subkey.isEmpty())
            key.items.emplace_back(subkey);
        DataMap record;
        // A failed lookup leaves the record empty, so the element's own data still passes through
        // the font size check. The outer catch falls back to the raw data.
        try {
            record = scene_style_override_for(map, key);
        } catch (...) {
        }
        return draw_text_style_map_from(element.data, record);
    } catch (...) {
        return element.data;
    }
}

DataMap point_label_merged_style(const SceneStyleOverrideMap& map, const QString& name, const QString& part)
{
    if (!map.has_point_label_records(name))
        return {};
    // The whole label's record goes in first and the part's values over it: a red, bold label with
    // a blue part gives that part blue and bold. With an empty part only the label's record
    // counts.
    DataMap out;
    if (const DataMap* whole = map.find(scene_key("point_label", {name})))
        out = *whole;
    if (!part.isEmpty())
        if (const DataMap* own = map.find(scene_key("point_label", {name, part})))
            for (const auto& [k, v] : *own)
                out.set(k, v);
    return out;
}

DataMap point_label_merged_style(const SceneStyleOverrideMap& map, const SceneObjectKey& part_key)
{
    const std::optional<QString> name = key_text(part_key, 0);
    if (!name)
        return scene_style_override_for(map, part_key);
    return point_label_merged_style(map, *name, key_text(part_key, 1).value_or(QString()));
}

double override_scale_k(const QString& survey_scale)
{
    const std::optional<double> n = parse_real(survey_scale);
    // The factor is relative to 1000: a text of 500 gives 0.5, and one that can't be read as a
    // finite number gives 1.
    return (n && std::isfinite(*n) ? *n : 1000.0) / 1000.0;
}

namespace {

QString record_text(const DataMap& record, const char* key)
{
    const DataValue* v = record.find(QString::fromLatin1(key));
    return v && v->is_text() ? v->as_text() : QString();
}

QVector<qreal> ground_pattern(const DataMap& record, const QString& style, double view_scale, double unit)
{
    const auto len = [&](const char* key, double def) {
        // Qt measures dash patterns in pen widths, so ground lengths are turned into pixels and
        // then divided by the width: 1.5 m at 10 pixels per metre with a 3 pixel pen gives 5. The
        // floor keeps zero and negative lengths out of the pattern.
        return std::max(0.01, finite_number_in(record, key).value_or(def) * view_scale / unit);
    };
    if (style == QLatin1String("dash"))
        return {len("dash_length_m", 1.0), len("gap_length_m", 1.0)};
    if (style == QLatin1String("dash_dot"))
        return {len("dash_length_m", 1.5), len("gap_length_m", 1.0), len("dot_length_m", 0.5),
                len("gap_length_m", 1.0)};
    // dotted: the dot, or a fifth of the dash when no dot is given
    const double dot = finite_number_in(record, "dot_length_m")
                           .value_or(0.2 * finite_number_in(record, "dash_length_m").value_or(1.0));
    return {std::max(0.01, dot * view_scale / unit), len("gap_length_m", 1.0)};
}

} // namespace

std::optional<QColor> record_colour(const DataMap& record)
{
    const DataValue* c = record.find(QStringLiteral("color"));
    // Items beyond the third are ignored.
    if (!c || !c->is_list() || c->as_list().size() < 3)
        return std::nullopt;
    const DataList& l = c->as_list();
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        if (!l[static_cast<std::size_t>(i)].is_number())
            return std::nullopt;
        const double v = l[static_cast<std::size_t>(i)].to_double();
        // Fractions are cut, not rounded: 127.9 becomes 127. A component that is not finite counts
        // as 0.
        rgb[i] = std::isfinite(v) ? std::clamp(static_cast<int>(v), 0, 255) : 0;
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

void apply_pen_style_record(QPen& pen, const DataMap& record, double view_scale, double k)
{
    if (record.empty())
        return;
    if (const std::optional<QColor> c = record_colour(record))
        pen.setColor(*c);
    // A width in pixels wins over one in millimetres. 0.5 mm with k 0.5 and view scale 8 gives 2
    // pixels, and neither form goes below 1.
    if (const std::optional<double> px = finite_number_in(record, "line_width_px"))
        pen.setWidthF(std::max(1.0, *px));
    else if (const std::optional<double> mm = finite_number_in(record, "line_width_mm"))
        pen.setWidthF(std::max(1.0, *mm * k * view_scale));
    // Flat caps keep the dashes at their given length; square or round ones would reach into the
    // gaps by half the pen width at either end.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    const QString style = record_text(record, "line_style");
    if (style == QLatin1String("solid")) {
        pen.setStyle(Qt::SolidLine);
    } else if (style == QLatin1String("dash") || style == QLatin1String("dash_dot") ||
               style == QLatin1String("dotted")) {
        // Read after the width has been set above, because the pattern is expressed in that width.
        // A missing or unknown line style leaves the pen's own style as it was.
        const double unit = std::max(1e-6, pen.widthF());
        pen.setDashPattern(ground_pattern(record, style, view_scale, unit));
    }
}

DataMap draw_text_style_map_from(const DataMap& element_data, const DataMap& record)
{
    DataMap out = element_data;
    static const char* const keys[] = {"font_family", "font_size_m", "font_bold", "font_italic", "font_underline",
                                       "color"};
    // Only these keys pass from the record to the text; whatever else the record holds is ignored.
    for (const char* key : keys)
        if (const DataValue* v = record.find(QString::fromLatin1(key)))
            out.set(QString::fromLatin1(key), *v);
    // The size may come from either source, so it is checked after the merge. A finite number is
    // stored again as a double, and anything else is removed.
    if (out.contains(QStringLiteral("font_size_m"))) {
        if (const std::optional<double> size = finite_number_in(out, "font_size_m"))
            out.set(QStringLiteral("font_size_m"), DataValue(*size));
        else
            out.remove(QStringLiteral("font_size_m"));
    }
    return out;
}
