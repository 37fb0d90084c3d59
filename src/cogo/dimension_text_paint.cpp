/*
 * Measures, draws, outlines and hit-tests dimension texts in screen pixels. A pick is first turned
 * into a layout mode and a font; the same measured row widths and block height then feed both the
 * text box and the row starts, so outline and hit test agree with the drawn text. A pick is laid
 * out in a local frame at its anchor: the paint functions move the painter there, while the hit
 * test turns the point into that frame instead. Picks with an empty text are neither painted nor
 * hit.
 */
#include "cogo/dimension_text_paint.h"

#include "selection/scene_object.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

QFont dimension_text_font(const std::optional<QString>& family, double font_px, bool bold, bool italic,
                          bool underline)
{
    QFont f(family && !family->isEmpty() ? *family : QStringLiteral("Open Sans"));
    // The size must be finite before it is cast to int below. Halves round to even in the default
    // rounding mode, so 12.5 gives 12 and 13.5 gives 14; results below 1 become 1, since Qt
    // refuses smaller pixel sizes.
    const double px = std::isfinite(font_px) ? font_px : 12.0;
    f.setPixelSize(std::max(1, static_cast<int>(std::nearbyint(px))));
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

namespace {

struct RowMetrics {
    QStringList rows;
    std::vector<double> widths;
    double width = 0.0;
    double height = 0.0;
};

RowMetrics measure(const QFont& font, const QString& text)
{
    const QFontMetricsF fm(font);
    RowMetrics m;
    m.rows = dimension_text_rows(text);
    for (const QString& r : m.rows) {
        m.widths.push_back(fm.horizontalAdvance(r));
        m.width = std::max(m.width, m.widths.back());
    }
    m.height = fm.boundingRect(QRectF(), Qt::AlignLeft, text).height();
    return m;
}

} // namespace

QRectF dimension_text_box(const DimensionTextMode& mode, const QFont& font, const QString& text)
{
    const RowMetrics m = measure(font, text);
    return dimension_text_screen_box(mode, m.width, m.height);
}

void draw_dimension_text_rows(QPainter& painter, const DimensionTextMode& mode, const QFont& font,
                              const QString& text)
{
    const QFontMetricsF fm(font);
    const RowMetrics m = measure(font, text);
    const std::vector<QPointF> starts =
        dimension_text_screen_row_starts(mode, m.widths, fm.lineSpacing(), m.height, fm.ascent());
    painter.setFont(font);
    for (int i = 0; i < m.rows.size(); ++i)
        painter.drawText(starts[i], m.rows[i]);
}

DimensionTextMode dimension_text_pick_mode(const DimensionTextPick& pick)
{
    DataMap d{{QStringLiteral("align_h"), pick.align_h}, {QStringLiteral("align_v"), pick.align_v},
              {QStringLiteral("anchor_corner"), pick.anchor_corner}};
    // Without a baseline the key stays absent, so dimension_text_mode can tell "none given" from
    // an angle of 0.
    if (pick.baseline_deg)
        d.set(QStringLiteral("baseline_deg"), *pick.baseline_deg);
    return dimension_text_mode(d);
}

QFont dimension_text_pick_font(const DimensionTextPick& pick)
{
    // Finiteness is tested first because std::clamp would pass a NaN through.
    const double px = std::clamp(std::isfinite(pick.font_px) ? pick.font_px : 12.0, 4.0, 64.0);
    return dimension_text_font(pick.font_family, px, pick.font_bold, pick.font_italic, pick.font_underline);
}

QRectF dimension_text_selection_bounds(const DimensionTextPick& pick, double pad)
{
    return dimension_text_box(dimension_text_pick_mode(pick), dimension_text_pick_font(pick), pick.text)
        .adjusted(-pad, -pad, pad, pad);
}

double dimension_text_hit_distance_px(double x, double y, const DimensionTextPick* pick, double pad)
{
    if (!pick || pick->text.isEmpty())
        return std::numeric_limits<double>::infinity();
    const double dx = x - pick->anchor.x(), dy = y - pick->anchor.y();
    const double a = pick->rotation_deg * M_PI / 180.0;
    // Turns the offset back by rotation_deg, the inverse of at_pick. At 90 degrees a point 10 px
    // below the anchor (dx 0, dy 10) becomes lx 10, ly 0.
    const double lx = dx * std::cos(a) + dy * std::sin(a);
    const double ly = -dx * std::sin(a) + dy * std::cos(a);
    const QRectF box = dimension_text_selection_bounds(*pick, pad);
    // Zero while the point lies within the box's x range. A point 3 px left of and 4 px above the
    // box gives hypot(3, 4) = 5.
    const double ox = std::max({box.left() - lx, 0.0, lx - box.right()});
    const double oy = std::max({box.top() - ly, 0.0, ly - box.bottom()});
    return std::hypot(ox, oy);
}

namespace {

// The painter moved to the pick's anchor and turned, with a cosmetic pen.
void at_pick(QPainter& painter, const DimensionTextPick& pick, QPen pen)
{
    // The anchor is in screen pixels, so a transform already on the painter has to go first.
    // Callers save and restore the painter around this.
    painter.resetTransform();
    painter.translate(pick.anchor);
    painter.rotate(pick.rotation_deg);
    pen.setCosmetic(true);
    painter.setPen(pen);
}

} // namespace

void paint_dimension_text_selection_rect_screen(QPainter& painter, const DimensionTextPick& pick, double pad)
{
    if (pick.text.isEmpty())
        return;
    painter.save();
    at_pick(painter, pick, QPen(QColor(0, 120, 255), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(dimension_text_selection_bounds(pick, pad));
    painter.restore();
}

void paint_dimension_text_pick_screen(QPainter& painter, const DimensionTextPick& pick, bool selected)
{
    if (pick.text.isEmpty())
        return;
    painter.save();
    at_pick(painter, pick, selected ? QPen(QColor(0, 120, 255), 2) : QPen(QColor(0, 0, 0), 1));
    draw_dimension_text_rows(painter, dimension_text_pick_mode(pick), dimension_text_pick_font(pick), pick.text);
    painter.restore();
    if (selected)
        paint_dimension_text_selection_rect_screen(painter, pick);
}
