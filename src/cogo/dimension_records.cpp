/*
 * Carries the values and lookups that dimensions share: paper millimetres turned into ground
 * metres, a style brought into its normal form, measurements turned into text, stored points read
 * back, and group members found by id. Two routes lead to a group: the list-scanning helpers,
 * which search the elements on each call, and DimensionIndex, which sorts them once and then
 * answers by hash lookup. Both treat a missing, null or empty id as belonging to no group, so
 * ordinary elements are not tied together by their lack of one.
 */
#include "cogo/dimension_records.h"

#include "model/element_keys.h"
#include "model/numbers.h"
#include "selection/scene_object_key.h"

#include <QColor>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace ek = element_keys;

double survey_scale_k(const QString& survey_scale)
{
    const std::optional<double> n = parse_real(survey_scale.trimmed());
    const double denominator = (n && std::isfinite(*n)) ? *n : 1000.0;
    // The lower limit keeps k above zero even for "0" or a negative scale, which give 0.001. "500"
    // gives 0.5, so 1 mm on paper covers 0.5 m on the ground.
    return std::max(1.0, denominator) / 1000.0;
}

double mm_to_world(double mm, double k)
{
    // Negative lengths count as zero: 2.5 mm at k = 0.5 gives 1.25 m, -1 mm gives 0.
    return std::max(0.0, mm) * k;
}

DimensionFormatSettings normalized_dimension_format(const DimensionFormatSettings& raw)
{
    // Starts from the defaults, so a field added to the struct but not copied below would silently
    // lose the caller's value.
    DimensionFormatSettings f;
    f.dim_arrow_style = normalize_dim_arrow_style(raw.dim_arrow_style);
    f.dim_arrow_size_mm = normalize_dim_arrow_size_mm(raw.dim_arrow_size_mm);
    f.dim_offset_from_object_mm = normalize_dim_offset_mm(raw.dim_offset_from_object_mm);
    f.dim_extension_line_mm = normalize_dim_extension_mm(raw.dim_extension_line_mm);
    f.dim_color = normalize_dim_color(raw.dim_color);
    f.dim_angle_display = normalize_dim_angle_display(raw.dim_angle_display);
    f.dim_value_precision = normalize_dim_precision(raw.dim_value_precision);
    f.dim_text_font = normalize_dim_text_font(raw.dim_text_font);
    f.dim_text_size_mm = normalize_dim_text_size_mm(raw.dim_text_size_mm);
    f.dim_text_bold = raw.dim_text_bold;
    f.dim_text_italic = raw.dim_text_italic;
    f.dim_text_underline = raw.dim_text_underline;
    f.dim_text_color = normalize_dim_text_color(raw.dim_text_color);
    return f;
}

DimensionTextFormat dimension_text_format(const DimensionFormatSettings& fmt, double k)
{
    DimensionTextFormat t;
    t.font_family = fmt.dim_text_font;
    t.font_size_mm = fmt.dim_text_size_mm;
    t.font_size_m = fmt.dim_text_size_mm * k;
    t.font_bold = fmt.dim_text_bold;
    t.font_italic = fmt.dim_text_italic;
    t.font_underline = fmt.dim_text_underline;
    // Normalised before the numeric triple is derived from it, so both describe the same colour.
    t.text_color = normalize_dim_text_color(fmt.dim_text_color);
    t.color = _color_rgb01(t.text_color);
    return t;
}

Rgb _color_rgb01(const QString& colour)
{
    // The components are integers from 0 to 255, as QColor returns them, in spite of the
    // function's name.
    const QColor c(normalize_dim_color(colour));
    return Rgb{c.red(), c.green(), c.blue()};
}

DataValue rgb_value(const Rgb& rgb)
{
    return DataValue(DataList{DataValue(rgb[0]), DataValue(rgb[1]), DataValue(rgb[2])});
}

// --- Formats ---

int precision_decimal_places(const QString& pattern)
{
    // The index doubles as the number of decimals, so the order of this table matters.
    static const char* const patterns[] = {"0", "0.0", "0.00", "0.000", "0.0000"};
    const QString p = pattern.trimmed();
    for (int i = 0; i < 5; ++i)
        if (p == QLatin1String(patterns[i]))
            return i;
    return 2;
}

QString format_dimension_distance(double distance, const QString& pattern)
{
    // The sign is dropped: -12.3456 with "0.000" reads 12.346.
    return QString::number(std::fabs(distance), 'f', precision_decimal_places(pattern));
}

namespace {

QString dms_text(double degrees, int decimals)
{
    // The sign is kept apart so that floor works on the magnitude and the minus survives when the
    // whole degrees are 0: -0.5 reads -0°30'0" without decimals.
    const QString sign = degrees < 0 ? QStringLiteral("-") : QString();
    const double a = std::fabs(degrees);
    double d = std::floor(a);
    const double r = (a - d) * 60.0;
    double m = std::floor(r);
    const double scale = std::pow(10.0, decimals);
    // Seconds are rounded to the printed decimals before the carry tests, otherwise a value just
    // under 60 would pass them and still print as 60. With no decimals, 12.999999 splits into 12°,
    // 59' and 59.9964", which rounds to 60, carries twice and reads 13°00'0".
    double s = std::nearbyint((r - m) * 60.0 * scale) / scale;
    if (s >= 60.0) {
        s = 0.0;
        m += 1.0;
    }
    if (m >= 60.0) {
        m = 0.0;
        d += 1.0;
    }
    return sign + QString::number(static_cast<qint64>(d)) + QStringLiteral("°") +
           QStringLiteral("%1").arg(static_cast<qint64>(m), 2, 10, QLatin1Char('0')) + QLatin1Char('\'') +
           QString::number(s, 'f', decimals) + QLatin1Char('"');
}

} // namespace

QString format_angle_value(double degrees, const QString& display, const QString& pattern)
{
    const int n = precision_decimal_places(pattern);
    if (normalize_dim_angle_display(display) == QLatin1String("dms"))
        return dms_text(degrees, n);
    return QString::number(degrees, 'f', n) + QStringLiteral("°");
}

QString new_dimension_id(const QString& prefix)
{
    // The Id128 form has no braces or hyphens, so the first twelve characters are all hexadecimal
    // digits.
    const QString hex = QUuid::createUuid().toString(QUuid::Id128);
    return prefix + QLatin1Char('_') + hex.left(12).toLower();
}

// --- Points ---

std::optional<QPointF> dim_point(const DataValue* v)
{
    if (!v)
        return std::nullopt;
    auto num = [](const DataValue* x) -> std::optional<double> {
        if (x && x->is_number() && std::isfinite(x->to_double()))
            return x->to_double();
        return std::nullopt;
    };
    // Pairs and lists are strict: one non-numeric or non-finite coordinate rejects the point.
    // Items of a list after the second are ignored.
    if (v->is_pair()) {
        const auto a = num(&v->first()), b = num(&v->second());
        if (a && b)
            return QPointF(*a, *b);
        return std::nullopt;
    }
    if (v->is_list() && v->as_list().size() >= 2) {
        const auto a = num(&v->as_list()[0]), b = num(&v->as_list()[1]);
        if (a && b)
            return QPointF(*a, *b);
        return std::nullopt;
    }
    // Maps are lenient: a missing or unusable coordinate counts as 0, so even an empty map gives
    // (0, 0). The x and y keys are consulted when east or north is absent, not when it holds a bad
    // value.
    if (v->is_map()) {
        const DataMap& m = v->as_map();
        const DataValue* e = m.find(QStringLiteral("east"));
        if (!e)
            e = m.find(QStringLiteral("x"));
        const DataValue* n = m.find(QStringLiteral("north"));
        if (!n)
            n = m.find(QStringLiteral("y"));
        return QPointF(num(e).value_or(0.0), num(n).value_or(0.0));
    }
    return std::nullopt;
}

std::optional<QPointF> dim_point_at(const DataMap& data, const QString& key)
{
    return dim_point(data.find(key));
}

DataValue dim_pair(const QPointF& p)
{
    return DataValue::pair(p.x(), p.y());
}

// --- Group helpers ---

bool is_dimension_parent(const DrawElement& e)
{
    return e.element_type == ek::type_aligned_dimension || e.element_type == ek::type_angular_dimension;
}

namespace {

QString id_text(const DataValue* v)
{
    if (!v || v->is_null())
        return QString();
    return style_values::as_text(*v);
}

} // namespace

QString dimension_group_id(const DrawElement* element)
{
    if (!element)
        return QString();
    if (is_dimension_parent(*element))
        return id_text(element->data.find(ek::dim_id));
    return id_text(element->data.find(ek::dim_parent_id));
}

std::vector<DrawElementPtr> find_related_dimension_elements(const DrawElement* element,
                                                            const std::vector<DrawElementPtr>& draw_elements)
{
    std::vector<DrawElementPtr> out;
    const QString id = dimension_group_id(element);
    // Without this exit, every element that has no group id would match every other one.
    if (id.isEmpty())
        return out;
    // The element itself is left out by address, so callers that need the whole group must add it,
    // as expand_dimension_selection does.
    for (const DrawElementPtr& e : draw_elements)
        if (e && e.get() != element && dimension_group_id(e.get()) == id)
            out.push_back(e);
    return out;
}

SceneObjectKey dimension_scene_key(const DrawElement& parent)
{
    return scene_key("dimension", {static_cast<qint64>(parent.uid)});
}

namespace {

DrawElementPtr parent_of(const DrawElement& element, const std::vector<DrawElementPtr>& draw_elements)
{
    if (is_dimension_parent(element)) {
        for (const DrawElementPtr& e : draw_elements)
            if (e.get() == &element)
                return e;
        // A parent that is not in the list is wrapped in a pointer that owns nothing. It is valid
        // only while the caller's element lives, so the result must not be stored.
        return DrawElementPtr(DrawElementPtr(), const_cast<DrawElement*>(&element));
    }
    const QString pid = id_text(element.data.find(ek::dim_parent_id));
    if (pid.isEmpty())
        return nullptr;
    for (const DrawElementPtr& e : draw_elements)
        if (e && is_dimension_parent(*e) && id_text(e->data.find(ek::dim_id)) == pid)
            return e;
    return nullptr;
}

} // namespace

bool is_dimension_group_selected(const DrawElement& element, const std::vector<DrawElementPtr>& draw_elements,
                                 const std::vector<SceneObjectKey>& selected_keys)
{
    if (selected_keys.empty())
        return false;
    // Selection keys are built from the parent's uid, so a child line or text is looked up through
    // its parent. A child whose parent is gone counts as not selected.
    const DrawElementPtr parent = parent_of(element, draw_elements);
    if (!parent)
        return false;
    const SceneObjectKey key = dimension_scene_key(*parent);
    return std::find(selected_keys.begin(), selected_keys.end(), key) != selected_keys.end();
}

std::vector<DrawElementPtr> expand_dimension_selection(const std::vector<DrawElementPtr>& elements,
                                                       const std::vector<DrawElementPtr>& draw_elements)
{
    std::vector<DrawElementPtr> out;
    // Tracks addresses already added, so picking two children of one dimension still returns each
    // member once, in order of first appearance.
    std::vector<const DrawElement*> seen;
    auto add = [&](const DrawElementPtr& e) {
        if (!e || std::find(seen.begin(), seen.end(), e.get()) != seen.end())
            return;
        seen.push_back(e.get());
        out.push_back(e);
    };
    for (const DrawElementPtr& e : elements) {
        add(e);
        for (const DrawElementPtr& r : find_related_dimension_elements(e.get(), draw_elements))
            add(r);
    }
    return out;
}

DimensionIndex::DimensionIndex(const std::vector<DrawElementPtr>& draw_elements)
{
    for (const DrawElementPtr& e : draw_elements) {
        if (!e)
            continue;
        const bool parent = is_dimension_parent(*e);
        const DataValue* id = e->data.find(parent ? ek::dim_id : ek::dim_parent_id);
        if (!id || id->is_null())
            continue;
        const QString text = id_text(id);
        if (text.isEmpty())
            continue;
        // Creates the group on first sight of its id, whether a child or the parent comes first in
        // the list. A group whose parent never turns up keeps a null parent and does not appear in
        // parents().
        DimensionMembers& m = groups_[text];
        if (parent) {
            // With duplicate ids the first parent wins; later ones are entered neither here nor in
            // parents_.
            if (!m.parent) {
                m.parent = e;
                parents_.push_back(e);
            }
        } else {
            m.children.push_back(e);
        }
    }
}

const DimensionMembers* DimensionIndex::find(const QString& dim_id) const
{
    const auto it = groups_.find(dim_id);
    // The pointer refers into the index and must not outlive it.
    return it == groups_.end() ? nullptr : &it->second;
}
