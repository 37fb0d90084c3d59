/*
 * Works out where the parts of coordinate leaders, floor and slope marks and water-edge marks lie
 * in plane metres, and paints dimension texts and their selection frame in screen pixels. The
 * layout functions share one pattern: a position stored in the element's map wins, and a missing
 * one is derived from another stored position and k, or comes back empty. A water-edge layout is
 * built in stages, so a later stage overrides an earlier one: computed defaults, stored radius,
 * line shift, stored positions. The last function finds the dimension an element belongs to.
 */
#include "canvas/annotation_layout.h"

#include "canvas/element_geometry.h"
#include "canvas/paint_layers.h"
#include "cogo/dimension_style.h"
#include "cogo/dimension_text.h"
#include "cogo/dimension_text_paint.h"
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
    // The fallback offset is in ground metres and grows with k: at k = 0.5 the text starts 0.25 m
    // east and 0.25 m north of text_position.
    if (std::optional<QPointF> t = xy_at(data, ek::text_position))
        return *t + QPointF(0.5 * k, 0.5 * k);
    return std::nullopt;
}

std::optional<QPointF> _coord_leader_east_text_world(const DataMap& data, double k)
{
    if (std::optional<QPointF> p = xy_at(data, ek::east_text_pos))
        return p;
    // The same east offset as the north text but 3 k lower, so the two default texts stand on
    // either side of text_position: at k = 0.5, 0.25 m above it and 1.25 m below.
    if (std::optional<QPointF> t = xy_at(data, ek::text_position))
        return *t + QPointF(0.5 * k, -2.5 * k);
    return std::nullopt;
}

std::pair<std::optional<QPointF>, std::optional<QPointF>> _coord_leader_underline_world_endpoints(const DataMap& data,
                                                                                                 double k)
{
    const std::optional<QPointF> s = xy_at(data, ek::underline_start_pos);
    const std::optional<QPointF> e = xy_at(data, ek::underline_end_pos);
    // Stored ends count only as a pair; with just one of them stored, both are derived again
    // below.
    if (s && e)
        return {s, e};
    // With text_position present the leader end falls back on it at worst, so `start` holds a
    // value when it is dereferenced below. A stored leader end alone gives no underline.
    if (!xy_at(data, ek::text_position))
        return {std::nullopt, std::nullopt};
    const std::optional<QPointF> start = _coord_leader_leader_end_world(data);
    // Counted in code points, so a character outside the basic plane counts once and not as two
    // UTF-16 units. The longer of the two texts sets the length.
    const int chars = std::max(text_at(data, ek::north_text).toUcs4().size(), text_at(data, ek::east_text).toUcs4().size());
    // An estimate of 0.6 of a 2 k text height per character plus a 0.5 k tail: 10 characters at k
    // = 0.5 give 6.0 + 0.25 = 6.25 m.
    const double len = chars * 2.0 * k * 0.6 + 0.5 * k;
    return {start, *start + QPointF(len, 0.0)};
}

// --- Floor and slope marks ---

QPointF mark_local_to_world(const QPointF& origin, const QPointF& local, double rotation_deg)
{
    // World y points north, so a clockwise turn carries the signs used here: at 90 degrees the
    // local point (1, 0) lands at (0, -1) from the origin, and the text runs south.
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
    // A missing or null rotation means 0, but a rotation that is present and not a number gives no
    // text position at all.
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
    // The origin lies a third of the height above the apex, on the axis of symmetry. At k = 1 the
    // height is about 1.039, so the apex is at y = -0.346 and the level top side at y = 0.693.
    const double s = 1.2 * k;
    const double h = s * std::sqrt(3.0) / 2.0;
    return {QPointF(0.0, -h / 3.0), QPointF(-s / 2.0, 2.0 * h / 3.0), QPointF(s / 2.0, 2.0 * h / 3.0)};
}

// --- Water edge ---

std::pair<double, double> water_edge_font_ratios()
{
    static std::once_flag once;
    // These ratios stand when the font reports no usable height.
    static std::pair<double, double> ratios{0.78, 0.22};
    std::call_once(once, [] {
        QFont f(QStringLiteral("Arial Narrow"));
        f.setItalic(true);
        f.setPixelSize(100);
        const QFontMetricsF fm(f);
        const double a = fm.ascent(), d = fm.descent();
        // The two ratios are clamped separately, so they need not add up to 1.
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

// Takes 0.6 of the height per code point instead of measuring a font, so 5 characters at height
// 1.8 give 5.4. An empty text takes no width.
double text_width_estimate(const QString& text, double h)
{
    if (text.isEmpty())
        return 0.0;
    return std::max(0.4 * h, text.toUcs4().size() * 0.6 * h);
}

// Derives the line ends and both text positions from the centre, radius, gap, line length, widths
// and text metrics, which must be filled in first. It overwrites all four positions, so it has to
// run before stored positions are applied. The top text is raised by its descent and the bottom
// text lowered by its ascent, which keeps text_offset free between the line and each text.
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
    // The wider text sets the line, with a floor for empty texts. At k = 1, texts of 5 and 8
    // characters are 5.4 and 8.64 wide: the line is 8.64 long, starts 1.6 east of the centre, and
    // the shorter text is set in by 1.62.
    l.line_length = std::max({l.top_text_width, l.bottom_text_width, 0.25 * l.text_height});
    place_water_edge(l);
    return l;
}

void _apply_water_edge_circle_radius_to_layout(WaterEdgeLayout& layout, const DataValue* radius_m)
{
    const std::optional<double> r = number_of(radius_m);
    if (!r)
        return;
    // Taken as it stands, not multiplied by k. The line starts at the circle's edge plus the gap,
    // so everything must be placed again.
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
    // The shift moves the line alone; the texts stay where the layout put them.
    if (std::optional<QPointF> shift = pair_of(data.find(ek::water_edge_line_shift))) {
        l->line_start += *shift;
        l->line_end += *shift;
    }
    // Stored ends are absolute and replace the shifted ones. line_length keeps its computed value,
    // so it may differ from the distance between the ends.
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
    // Even with both text positions stored, a mark without a readable position yields neither.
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
    // The sign flips because plane angles run counterclockwise while QPainter turns clockwise for
    // positive degrees: 30 becomes -30.
    return -dimension_text_readable_world_rotation_deg(rotation_deg);
}

namespace {

QFont dimension_font(const DataMap& style, double font_px)
{
    const QString family = text_at(style, ek::font_family);
    return dimension_text_font(family, font_px, bool_or(style, ek::font_bold, false),
                               bool_or(style, ek::font_italic, false), bool_or(style, ek::font_underline, false));
}

} // namespace

QRectF dimension_text_block_rect(const DataMap& style, double font_px)
{
    return dimension_text_box(dimension_text_mode(style), dimension_font(style, font_px), text_at(style, ek::text));
}

bool paint_dimension_text_screen(QPainter& painter, const SceneState& state, const DataMap& data, bool selected,
                                 bool dark)
{
    const std::optional<QPointF> pos = xy_at(data, ek::position);
    const QString text = text_at(data, ek::text);
    if (!pos || text.isEmpty() || !state.valid)
        return false;
    const QPointF anchor = state.to_screen_coords(pos->x(), pos->y());
    if (!std::isfinite(anchor.x()) || !std::isfinite(anchor.y()))
        return false;
    double size_m = number_at(data, ek::font_size_m).value_or(2.0);
    // Written as a negated test so that NaN also falls back to 2.0.
    if (!(size_m > 0.0))
        size_m = 2.0;
    // Metres times the view scale, held to 4 to 64 whole pixels: 2 m at 3.3 px/m gives 7 px, and
    // at 40 px/m it stops at 64.
    const double font_px = std::nearbyint(std::clamp(size_m * state.scale, 4.0, 64.0));
    QColor colour = _color_from_style(data, QColor(), false);
    if (!colour.isValid()) {
        colour = QColor(normalize_dim_text_color(data.value(ek::text_color, DataValue())));
    }
    if (dark && colour == QColor(0, 0, 0))
        colour = QColor(255, 255, 255);
    painter.save();
    // The anchor is already in screen pixels, so a transform left on the painter would apply
    // twice; restore() brings it back.
    painter.resetTransform();
    painter.translate(anchor);
    painter.rotate(dimension_text_screen_rotation_deg(number_at(data, ek::rotation).value_or(0.0)));
    QPen pen = selected ? QPen(QColor(0, 120, 255), 2) : QPen(colour, 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    draw_dimension_text_rows(painter, dimension_text_mode(data), dimension_font(data, font_px), text);
    painter.restore();
    return true;
}

void paint_dimension_text_selection_rect_screen(QPainter& painter, const DataMap& text_pick, double pad)
{
    const std::optional<QPointF> anchor = pair_of(text_pick.find(QStringLiteral("anchor")));
    if (!anchor || text_at(text_pick, ek::text).isEmpty())
        return;
    // Same limits as the painted text, but without rounding to whole pixels.
    const double font_px = std::clamp(number_at(text_pick, QStringLiteral("font_px")).value_or(12.0), 4.0, 64.0);
    const QRectF block = dimension_text_block_rect(text_pick, font_px).adjusted(-pad, -pad, pad, pad);
    painter.save();
    painter.resetTransform();
    painter.translate(*anchor);
    // Passed to the painter unchanged, so the pick map must hold a screen angle, not the plane
    // angle that paint_dimension_text_screen converts.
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
        // Matched by address so that the caller gets the list's own shared pointer, which keeps
        // the element alive. The fallback handle below owns nothing and is valid only as long as
        // `element` is.
        for (const DrawElementPtr& e : draw_elements)
            if (e.get() == &element)
                return e;
        // Not in the list: a non-owning handle keeps the identity.
        return DrawElementPtr(DrawElementPtr(), const_cast<DrawElement*>(&element));
    }
    const DataValue* pid = element.data.find(ek::dim_parent_id);
    if (!pid || pid->is_null())
        return nullptr;
    // The first element with an equal id wins; null entries are passed over.
    for (const DrawElementPtr& e : draw_elements) {
        if (!e)
            continue;
        const DataValue* id = e->data.find(ek::dim_id);
        if (id && *id == *pid)
            return e;
    }
    return nullptr;
}
