#include "canvas/annotation_layout.h"

#include "canvas/element_geometry.h"
#include "canvas/paint_layers.h"
#include "model/element_keys.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace ek = element_keys;
using namespace element_geometry;

double annotation_scale_k(const QString& survey_scale)
{
    return survey_scale_denominator(survey_scale) / 1000.0;
}

// --- Coordinate leader ---

std::optional<QPointF> _coord_leader_leader_end_world(const DataMap& data)
{
    if (std::optional<QPointF> p = xy_at(data, ek::leader_end_pos))
        return p;
    return xy_at(data, ek::text_position);
}

std::optional<QPointF> _coord_leader_north_text_world(const DataMap& data, double k)
{
    if (std::optional<QPointF> p = xy_at(data, ek::north_text_pos))
        return p;
    if (std::optional<QPointF> t = xy_at(data, ek::text_position))
        return *t + QPointF(0.5 * k, 0.5 * k);
    return std::nullopt;
}

std::optional<QPointF> _coord_leader_east_text_world(const DataMap& data, double k)
{
    if (std::optional<QPointF> p = xy_at(data, ek::east_text_pos))
        return p;
    if (std::optional<QPointF> t = xy_at(data, ek::text_position))
        return *t + QPointF(0.5 * k, -2.5 * k);
    return std::nullopt;
}

std::pair<std::optional<QPointF>, std::optional<QPointF>> _coord_leader_underline_world_endpoints(const DataMap& data,
                                                                                                 double k)
{
    const std::optional<QPointF> s = xy_at(data, ek::underline_start_pos);
    const std::optional<QPointF> e = xy_at(data, ek::underline_end_pos);
    if (s && e)
        return {s, e};
    if (!xy_at(data, ek::text_position))
        return {std::nullopt, std::nullopt};
    const std::optional<QPointF> start = _coord_leader_leader_end_world(data);
    const int chars = std::max(text_at(data, ek::north_text).toUcs4().size(), text_at(data, ek::east_text).toUcs4().size());
    const double len = chars * 2.0 * k * 0.6 + 0.5 * k;
    return {start, *start + QPointF(len, 0.0)};
}

// --- Floor and slope marks ---

QPointF mark_local_to_world(const QPointF& origin, const QPointF& local, double rotation_deg)
{
    const double r = rotation_deg * M_PI / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    return QPointF(origin.x() + local.x() * c + local.y() * s, origin.y() - local.x() * s + local.y() * c);
}

std::optional<QPointF> _floor_slope_mark_text_world(const DataMap& data)
{
    if (std::optional<QPointF> p = pair_of(data.find(ek::text_world_position)))
        return p;
    const std::optional<QPointF> pos = xy_at(data, ek::position);
    const std::optional<QPointF> local = pair_of(data.find(ek::text_local_position));
    if (!pos || !local)
        return std::nullopt;
    const DataValue* rv = data.find(ek::rotation);
    double r = 0.0;
    if (rv && !rv->is_null()) {
        const std::optional<double> n = number_of(rv);
        if (!n)
            return std::nullopt;
        r = *n;
    }
    return mark_local_to_world(*pos, *local, r);
}

std::vector<QPointF> floor_mark_default_triangle(double k)
{
    const double s = 1.2 * k;
    const double h = s * std::sqrt(3.0) / 2.0;
    return {QPointF(0.0, -h / 3.0), QPointF(-s / 2.0, 2.0 * h / 3.0), QPointF(s / 2.0, 2.0 * h / 3.0)};
}

// --- Water edge ---

std::pair<double, double> water_edge_font_ratios()
{
    static std::once_flag once;
    static std::pair<double, double> ratios{0.78, 0.22};
    std::call_once(once, [] {
        QFont f(QStringLiteral("Arial Narrow"));
        f.setItalic(true);
        f.setPixelSize(100);
        const QFontMetricsF fm(f);
        const double a = fm.ascent(), d = fm.descent();
        if (a + d > 1e-6)
            ratios = {std::clamp(a / (a + d), 0.1, 0.95), std::clamp(d / (a + d), 0.02, 0.5)};
    });
    return ratios;
}

double water_edge_scale_k(const QString& survey_scale)
{
    const double n = survey_scale_denominator(survey_scale);
    return n > 0 ? n / 1000.0 : 1.0;
}

namespace {

double text_width_estimate(const QString& text, double h)
{
    if (text.isEmpty())
        return 0.0;
    return std::max(0.4 * h, text.toUcs4().size() * 0.6 * h);
}

void place_water_edge(WaterEdgeLayout& l)
{
    l.line_start = QPointF(l.center.x() + l.circle_radius + l.line_gap, l.center.y());
    l.line_end = l.line_start + QPointF(l.line_length, 0.0);
    l.top_text_pos = QPointF(l.line_start.x() + std::max(0.0, (l.line_length - l.top_text_width) / 2.0),
                             l.center.y() + l.text_offset + l.text_descent);
    l.bottom_text_pos = QPointF(l.line_start.x() + std::max(0.0, (l.line_length - l.bottom_text_width) / 2.0),
                                l.center.y() - l.text_offset - l.text_ascent);
}

} // namespace

std::optional<WaterEdgeLayout> _compute_water_edge_layout(const DataValue* position, const QString& top_text,
                                                          const QString& bottom_text, double k,
                                                          std::pair<double, double> ratios)
{
    const std::optional<QPointF> c = xy_of(position);
    if (!c)
        return std::nullopt;
    WaterEdgeLayout l;
    l.center = *c;
    l.circle_radius = 0.6 * k;
    l.text_height = 1.8 * k;
    l.line_gap = 1.0 * k;
    l.text_offset = 0.5 * k;
    l.text_ascent = l.text_height * ratios.first;
    l.text_descent = l.text_height * ratios.second;
    l.top_text_width = text_width_estimate(top_text.trimmed(), l.text_height);
    l.bottom_text_width = text_width_estimate(bottom_text.trimmed(), l.text_height);
    l.line_length = std::max({l.top_text_width, l.bottom_text_width, 0.25 * l.text_height});
    place_water_edge(l);
    return l;
}

void _apply_water_edge_circle_radius_to_layout(WaterEdgeLayout& layout, const DataValue* radius_m)
{
    const std::optional<double> r = number_of(radius_m);
    if (!r)
        return;
    layout.circle_radius = *r;
    place_water_edge(layout);
}

std::optional<WaterEdgeLayout> _get_water_edge_layout_from_data(const DataMap& data, double k,
                                                                std::pair<double, double> ratios)
{
    if (data.empty())
        return std::nullopt;
    std::optional<WaterEdgeLayout> l = _compute_water_edge_layout(data.find(ek::position), text_at(data, ek::top_text),
                                                                  text_at(data, ek::bottom_text), k, ratios);
    if (!l)
        return std::nullopt;
    if (data.contains(ek::water_edge_circle_radius_m))
        _apply_water_edge_circle_radius_to_layout(*l, data.find(ek::water_edge_circle_radius_m));
    if (std::optional<QPointF> shift = pair_of(data.find(ek::water_edge_line_shift))) {
        l->line_start += *shift;
        l->line_end += *shift;
    }
    if (std::optional<QPointF> p = xy_at(data, ek::line_start_world_pos))
        l->line_start = *p;
    if (std::optional<QPointF> p = xy_at(data, ek::line_end_world_pos))
        l->line_end = *p;
    if (std::optional<QPointF> p = xy_at(data, ek::top_text_world_pos))
        l->top_text_pos = *p;
    if (std::optional<QPointF> p = xy_at(data, ek::bottom_text_world_pos))
        l->bottom_text_pos = *p;
    return l;
}

std::pair<std::optional<QPointF>, std::optional<QPointF>> _water_edge_top_bottom_world(
    const DataMap& data, double k, std::pair<double, double> ratios)
{
    const std::optional<WaterEdgeLayout> l = _get_water_edge_layout_from_data(data, k, ratios);
    if (!l)
        return {std::nullopt, std::nullopt};
    const std::optional<QPointF> top = xy_at(data, ek::top_text_world_pos);
    const std::optional<QPointF> bottom = xy_at(data, ek::bottom_text_world_pos);
    return {top ? top : l->top_text_pos, bottom ? bottom : l->bottom_text_pos};
}

// --- Dimension texts ---

double dimension_text_screen_rotation_deg(double rotation_deg)
{
    if (!std::isfinite(rotation_deg))
        return 0.0;
    double a = std::fmod(rotation_deg, 360.0);
    if (a > 180.0)
        a -= 360.0;
    else if (a < -180.0)
        a += 360.0;
    if (a > 90.0)
        a -= 180.0;
    else if (a < -90.0)
        a += 180.0;
    return -a;
}

namespace {

QFont dimension_font(const DataMap& style, double font_px)
{
    QString family = text_at(style, ek::font_family);
    if (family.isEmpty())
        family = QStringLiteral("Open Sans");
    QFont f(family);
    f.setPixelSize(std::max(1, static_cast<int>(std::nearbyint(font_px))));
    f.setBold(bool_or(style, ek::font_bold, false));
    f.setItalic(bool_or(style, ek::font_italic, false));
    f.setUnderline(bool_or(style, ek::font_underline, false));
    return f;
}

QStringList rows_of(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QLatin1Char('\n'));
}

bool angular_anchor(const DataMap& style)
{
    const QString corner = text_at(style, ek::anchor_corner);
    return corner == QLatin1String("bl") || corner == QLatin1String("br") || corner == QLatin1String("tl") ||
           corner == QLatin1String("tr") || number_at(style, ek::baseline_deg).has_value();
}

} // namespace

QRectF dimension_text_block_rect(const DataMap& style, double font_px)
{
    const QFont f = dimension_font(style, font_px);
    const QFontMetricsF fm(f);
    const QStringList rows = rows_of(text_at(style, ek::text));
    double w = 0.0;
    for (const QString& r : rows)
        w = std::max(w, fm.horizontalAdvance(r));
    const double ls = std::max(1.0, fm.lineSpacing());
    const double h = ls * rows.size();
    double x = 0.0, y = 0.0;
    if (angular_anchor(style)) {
        // The corner of the block that stands on the anchor.
        QString corner = text_at(style, ek::anchor_corner);
        if (corner.isEmpty())
            corner = QStringLiteral("bl");
        x = corner.endsWith(QLatin1Char('r')) ? -w : 0.0;
        y = corner.startsWith(QLatin1Char('t')) ? 0.0 : -h;
    } else {
        const QString ah = text_at(style, ek::align_h);
        const QString av = text_at(style, ek::align_v);
        x = ah == QLatin1String("left") ? 0.0 : ah == QLatin1String("right") ? -w : -w / 2.0;
        y = av == QLatin1String("top") ? 0.0 : av == QLatin1String("bottom") ? -h : -h / 2.0;
    }
    return QRectF(x, y, w, h);
}

bool paint_dimension_text_screen(QPainter& painter, const SceneState& state, const DataMap& data, bool selected)
{
    const std::optional<QPointF> pos = xy_at(data, ek::position);
    const QString text = text_at(data, ek::text);
    if (!pos || text.isEmpty() || !state.valid)
        return false;
    const QPointF anchor = state.to_screen_coords(pos->x(), pos->y());
    if (!std::isfinite(anchor.x()) || !std::isfinite(anchor.y()))
        return false;
    const double size_m = number_at(data, ek::font_size_m).value_or(2.0);
    const double font_px = std::clamp(size_m * state.scale, 4.0, 64.0);
    QColor colour = _color_from_style(data, QColor(), false);
    if (!colour.isValid()) {
        colour = QColor(text_at(data, ek::text_color));
        if (!colour.isValid())
            colour = QColor(0, 0, 0);
    }
    const QFont f = dimension_font(data, font_px);
    const QFontMetricsF fm(f);
    const QRectF block = dimension_text_block_rect(data, font_px);
    const double ls = std::max(1.0, fm.lineSpacing());
    painter.save();
    painter.resetTransform();
    painter.translate(anchor);
    painter.rotate(dimension_text_screen_rotation_deg(number_at(data, ek::rotation).value_or(0.0)));
    painter.setFont(f);
    QPen pen = selected ? QPen(QColor(0, 120, 255), 2) : QPen(colour, 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    const QStringList rows = rows_of(text);
    for (int r = 0; r < rows.size(); ++r)
        painter.drawText(QPointF(block.left(), block.top() + fm.ascent() + r * ls), rows[r]);
    painter.restore();
    return true;
}

void paint_dimension_text_selection_rect_screen(QPainter& painter, const DataMap& text_pick, double pad)
{
    const std::optional<QPointF> anchor = pair_of(text_pick.find(QStringLiteral("anchor")));
    if (!anchor || text_at(text_pick, ek::text).isEmpty())
        return;
    const double font_px = number_at(text_pick, QStringLiteral("font_px")).value_or(12.0);
    const QRectF block = dimension_text_block_rect(text_pick, font_px).adjusted(-pad, -pad, pad, pad);
    painter.save();
    painter.resetTransform();
    painter.translate(*anchor);
    painter.rotate(number_at(text_pick, QStringLiteral("rotation_deg")).value_or(0.0));
    QPen pen(QColor(0, 120, 255), 2);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(block);
    painter.restore();
}

DrawElementPtr find_parent_dimension(const DrawElement& element, const std::vector<DrawElementPtr>& draw_elements)
{
    if (element.element_type == ek::type_aligned_dimension || element.element_type == ek::type_angular_dimension) {
        for (const DrawElementPtr& e : draw_elements)
            if (e.get() == &element)
                return e;
        // Not in the list: a non-owning handle keeps the identity.
        return DrawElementPtr(DrawElementPtr(), const_cast<DrawElement*>(&element));
    }
    const DataValue* pid = element.data.find(ek::dim_parent_id);
    if (!pid || pid->is_null())
        return nullptr;
    for (const DrawElementPtr& e : draw_elements) {
        if (!e)
            continue;
        const DataValue* id = e->data.find(ek::dim_id);
        if (id && *id == *pid)
            return e;
    }
    return nullptr;
}
