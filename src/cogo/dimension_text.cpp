/*
 * Lays out the rows of a dimension text around its anchor, for the screen with y down and for
 * exports with y up. The record is first reduced to a corner or alignment mode, and row_rule turns
 * that mode into one horizontal and one vertical rule. Both layouts work from this pair, the
 * screen with font measures in pixels, the exports with fixed multiples of the text size. The PDF
 * and DXF functions share the export layout and differ in how they measure row widths.
 */
#include "cogo/dimension_text.h"

#include "canvas/element_geometry.h"
#include "model/element_keys.h"

#include <algorithm>
#include <cmath>

namespace ek = element_keys;
using element_geometry::number_at;
using element_geometry::text_at;

namespace {

// fmod keeps the sign, so one correction by 360 is enough: 270 becomes -90, and -180 becomes 180.
// A value that isn't finite counts as 0.
double wrap_180(double degrees)
{
    if (!std::isfinite(degrees))
        return 0.0;
    double a = std::fmod(degrees, 360.0);
    if (a > 180.0)
        a -= 360.0;
    else if (a <= -180.0)
        a += 360.0;
    return a;
}

bool is(const QString& s, const char* v)
{
    return s == QLatin1String(v);
}

} // namespace

// Exactly 90 and -90 stay as they are, so vertical text can read either way. 135 becomes -45, and
// -120 becomes 60.
double dimension_text_readable_world_rotation_deg(double degrees)
{
    const double a = wrap_180(degrees);
    if (a > 90.0)
        return a - 180.0;
    if (a < -90.0)
        return a + 180.0;
    return a;
}

// These limits must match those of the readable rotation above, so that a flip is reported exactly
// when the text is turned by 180.
bool dimension_text_needs_flip_for_readable(double degrees)
{
    const double a = wrap_180(degrees);
    return a > 90.0 || a < -90.0;
}

QString aligned_dimension_text_align_v(double rotation_deg)
{
    return dimension_text_needs_flip_for_readable(rotation_deg) ? QStringLiteral("top") : QStringLiteral("bottom");
}

double dimension_text_export_rotation_deg(const DataMap& text_data)
{
    return dimension_text_readable_world_rotation_deg(number_at(text_data, ek::rotation).value_or(0.0));
}

// Corner mode takes precedence: once a valid corner or a baseline angle is present, the alignment
// fields of the result stay empty.
DimensionTextMode dimension_text_mode(const DataMap& data)
{
    DimensionTextMode m;
    const QString corner = text_at(data, ek::anchor_corner);
    const std::optional<double> baseline = number_at(data, ek::baseline_deg);
    const QString ah = text_at(data, ek::align_h);
    const QString av = text_at(data, ek::align_v);
    if (is(corner, "bl") || is(corner, "br") || baseline) {
        m.corner = true;
        // A stored corner wins over the baseline angle. A baseline of 135 alone needs the readable
        // flip and gives "br"; one of 45 gives "bl".
        if (is(corner, "bl") || is(corner, "br"))
            m.anchor_corner = corner;
        else if (baseline)
            m.anchor_corner = dimension_text_needs_flip_for_readable(*baseline) ? QStringLiteral("br")
                                                                                  : QStringLiteral("bl");
        else
            m.anchor_corner = (is(ah, "right") && is(av, "bottom")) ? QStringLiteral("br") : QStringLiteral("bl");
        return m;
    }
    m.align_h = ah.isEmpty() ? QStringLiteral("center") : ah;
    m.align_v = av.isEmpty() ? QStringLiteral("middle") : av;
    return m;
}

// Empty rows are kept, and an empty text still gives one empty row, so the result always has at
// least one entry.
QStringList dimension_text_rows(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QLatin1Char('\n'));
}

namespace {

// The layout rows of both tables: which x rule and which of the vertical rules apply.
enum class RowX { zero, minus_width, minus_half_row, width_less_row };
// The first three name the part of the block that lies on the anchor. The last puts the first
// row's baseline there on the screen.
enum class RowY { bottom, middle, top, baseline_on_anchor };

// Combinations not listed, such as left with bottom or right with top, end at the last rule.
std::pair<RowX, RowY> row_rule(const DimensionTextMode& m)
{
    if (m.corner)
        return {is(m.anchor_corner, "br") ? RowX::minus_width : RowX::zero, RowY::bottom};
    const QString& h = m.align_h;
    const QString& v = m.align_v;
    if (is(h, "center") && is(v, "bottom"))
        return {RowX::minus_half_row, RowY::bottom};
    if (is(h, "center") && is(v, "middle"))
        return {RowX::minus_half_row, RowY::middle};
    if (is(h, "center") && is(v, "top"))
        return {RowX::minus_half_row, RowY::top};
    if (is(h, "left") && is(v, "middle"))
        return {RowX::zero, RowY::middle};
    if (is(h, "right") && is(v, "middle"))
        return {RowX::width_less_row, RowY::middle};
    return {RowX::zero, RowY::baseline_on_anchor};
}

// With a widest row of 30 and a row of 20, minus_width gives -30, minus_half_row -10 and
// width_less_row 10. Under minus_width the rows share a left edge; under width_less_row they share
// a right edge.
double row_x(RowX rule, double widest, double row_width)
{
    switch (rule) {
    case RowX::minus_width:
        return -widest;
    case RowX::minus_half_row:
        return -row_width / 2.0;
    case RowX::width_less_row:
        return widest - row_width;
    case RowX::zero:
        break;
    }
    return 0.0;
}

double widest_of(const std::vector<double>& widths)
{
    double w = 0.0;
    for (double x : widths)
        w = std::max(w, x);
    return w;
}

} // namespace

std::vector<QPointF> dimension_text_screen_row_starts(const DimensionTextMode& mode, const std::vector<double>& widths,
                                                      double line_spacing, double block_height, double ascent)
{
    const auto [xr, yr] = row_rule(mode);
    // A spacing of at least one pixel keeps rows from landing on each other when the font reports
    // none.
    const double W = widest_of(widths), L = std::max(1.0, line_spacing), H = block_height, A = ascent;
    std::vector<QPointF> out;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const double x = row_x(xr, W, widths[i]);
        double y = 0.0;
        // For two rows with spacing 12, block height 24 and ascent 9, the baselines are -15 and -3
        // for bottom, -3 and 9 for middle, 9 and 21 for top.
        switch (yr) {
        case RowY::bottom:
            y = -H + i * L + A;
            break;
        case RowY::middle:
            y = -H / 2.0 + i * L + A;
            break;
        case RowY::top:
            y = i * L + A;
            break;
        case RowY::baseline_on_anchor:
            y = i * L;
            break;
        }
        out.emplace_back(yr == RowY::baseline_on_anchor ? 0.0 : x, y);
    }
    return out;
}

// With y down, a negative top puts the block above the anchor. A block of 40 by 10, centred both
// ways, spans -20 to 20 and -5 to 5.
QRectF dimension_text_screen_box(const DimensionTextMode& mode, double W, double H)
{
    if (mode.corner)
        return is(mode.anchor_corner, "br") ? QRectF(-W, -H, W, H) : QRectF(0, -H, W, H);
    if (is(mode.align_h, "center") && is(mode.align_v, "bottom"))
        return QRectF(-W / 2.0, -H, W, H);
    if (is(mode.align_h, "center") && is(mode.align_v, "middle"))
        return QRectF(-W / 2.0, -H / 2.0, W, H);
    if (is(mode.align_h, "center") && is(mode.align_v, "top"))
        return QRectF(-W / 2.0, 0.0, W, H);
    return QRectF(0, -H, W, H);
}

std::vector<DimensionTextRowPlacement> dimension_text_local_draw_positions(
    const QStringList& rows, const std::function<double(const QString&)>& width_of, double size,
    const DataMap& text_data)
{
    const DimensionTextMode mode = dimension_text_mode(text_data);
    const auto [xr, yr] = row_rule(mode);
    std::vector<double> widths;
    for (const QString& r : rows)
        widths.push_back(width_of(r));
    const double L = std::max(1.0, 1.2 * size);
    const double W = widest_of(widths);
    const double B = L * std::max<double>(1.0, rows.size());
    // Exports have no font metrics for the vertical placement, so 0.75 of the size stands in for
    // the ascent, and the row pitch is 1.2 sizes.
    const double A = 0.75 * size;
    std::vector<DimensionTextRowPlacement> out;
    for (int i = 0; i < rows.size(); ++i) {
        // This start value serves the bottom and baseline_on_anchor rules. For size 10 and two
        // rows the pitch is 12 and the block 24, so the baselines are 16.5 and 4.5; middle gives
        // 4.5 and -7.5, top -7.5 and -19.5.
        double y = B - i * L - A;
        if (yr == RowY::middle)
            y = B / 2.0 - i * L - A;
        else if (yr == RowY::top)
            y = -i * L - A;
        const double x = yr == RowY::baseline_on_anchor ? 0.0 : row_x(xr, W, widths[i]);
        out.push_back({x, y, rows[i]});
    }
    return out;
}

std::pair<double, std::vector<DimensionTextRowPlacement>> dimension_text_dxf_line_placements(const DataMap& text_data,
                                                                                             double text_height)
{
    const double rotation = dimension_text_export_rotation_deg(text_data);
    const QString text = text_at(text_data, ek::text);
    if (text.isEmpty())
        return {rotation, {}};
    // The width is estimated from the character count: "12.50" at height 2 counts as 5 x 2 x 0.55
    // = 5.5.
    const auto width = [text_height](const QString& row) { return row.size() * text_height * 0.55; };
    return {rotation, dimension_text_local_draw_positions(dimension_text_rows(text), width, text_height, text_data)};
}

namespace {

std::function<double(const QString&)> pdf_width(const DimensionPdfFontMeasure& m, double size)
{
    // The measure is captured by copy, so the returned function stays usable after the caller's
    // measure is gone. An unset function or one giving no value passes the row on to the next
    // choice.
    return [m, size](const QString& row) {
        if (m.font_width)
            if (const std::optional<double> w = m.font_width(row))
                return *w;
        if (m.fallback_width)
            if (const std::optional<double> w = m.fallback_width(row))
                return *w;
        return row.size() * size * 0.55;
    };
}

} // namespace

void draw_dimension_text_export_pdf(const DataMap& text_data, double size_pt, const DimensionPdfFontMeasure& measure,
                                    const std::function<void(double, double, const QString&)>& draw_row)
{
    const QString text = text_at(text_data, ek::text);
    if (text.isEmpty())
        return;
    for (const DimensionTextRowPlacement& p :
         dimension_text_local_draw_positions(dimension_text_rows(text), pdf_width(measure, size_pt), size_pt, text_data))
        draw_row(p.x, p.y, p.row);
}

DimensionPdfUnderline dimension_text_export_underline_pdf(const DataMap& text_data, double size_pt,
                                                          const DimensionPdfFontMeasure& measure)
{
    DimensionPdfUnderline u;
    // Pitch and base are set before the test for empty text, so the caller gets usable values with
    // a width of 0.
    u.row_pitch = std::max(1.0, 1.2 * size_pt);
    u.base_y = -0.12 * size_pt;
    const QString text = text_at(text_data, ek::text);
    if (text.isEmpty())
        return u;
    // One width function serves both the layout and the underline, so the line is as long as the
    // widest row was taken to be.
    const auto width = pdf_width(measure, size_pt);
    const auto rows = dimension_text_local_draw_positions(dimension_text_rows(text), width, size_pt, text_data);
    for (const DimensionTextRowPlacement& p : rows)
        u.width = std::max(u.width, width(p.row));
    // Rows run from top to bottom, so the last has the lowest baseline. In the example of size 10
    // with two bottom rows, 4.5 - 1.2 gives 3.3.
    u.base_y = rows.back().y - 0.12 * size_pt;
    const DimensionTextMode mode = dimension_text_mode(text_data);
    if (mode.corner)
        u.left_x = is(mode.anchor_corner, "br") ? -u.width : 0.0;
    else if (is(mode.align_h, "center"))
        u.left_x = -u.width / 2.0;
    else if (is(mode.align_h, "right"))
        u.left_x = -u.width;
    return u;
}
