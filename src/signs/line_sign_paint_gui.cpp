/*
 * Paints line signs on the plan in three passes: the stored records, the selected ones again in
 * blue, and the sign being drawn. Each pass builds its canvas first, then saves the painter, adds
 * the world transform, calls draw_line_sign_polyline and restores the painter. That order matters,
 * because the canvas remembers the painter's transform at construction and uses it for letters. An
 * invalid scene state or an empty list ends a pass before the painter is touched.
 */
#include "signs/line_sign_paint_gui.h"

#include "model/data_numbers.h"
#include "selection/scene_object_key.h"
#include "selection/scene_style_overrides.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <map>

#include <algorithm>
#include <cmath>

// Gives nothing when the record holds neither a usable colour nor a usable width, so the caller
// draws the default style.
std::optional<LineSignOverride> line_sign_override_from(const DataMap& record)
{
    if (record.empty())
        return std::nullopt;
    LineSignOverride o;
    o.color = record_colour(record);
    o.line_width_mm = finite_number_in(record, "line_width_mm");
    if (o.empty())
        return std::nullopt;
    return o;
}

std::vector<QPointF> line_sign_points(const LineSignRecord& record)
{
    std::vector<QPointF> pts;
    pts.reserve(record.vertices.size());
    for (const LineSignVertex& v : record.vertices)
        pts.emplace_back(v.east, v.north);
    return pts;
}

namespace {

// The world rectangle of the view, grown by the widest mark a sign draws off its line.
QRectF visible_world(const SceneState& s, double k)
{
    // A scale that is zero, negative or not a number becomes 1, as the lines below divide by it.
    const double scale = s.scale > 0.0 ? s.scale : 1.0;
    // The view's edges are worked back from where one known world point lands on screen. With
    // scale 2, a corner at east 1000, north 500 shown at pixel (0, 600) and a view of 800 by 600,
    // the result is east 1000 to 1400 and north 500 to 800, before the margin.
    const QPointF a = s.to_screen_coords(s.min_east, s.min_north);
    const double e0 = s.min_east + (0.0 - a.x()) / scale;
    const double e1 = s.min_east + (s.width - a.x()) / scale;
    const double n0 = s.min_north + (a.y() - s.height) / scale;
    const double n1 = s.min_north + a.y() / scale;
    // Ten paper millimetres in ground metres, plus one pixel for thin pens.
    const double margin = 10.0 * k + 1.0 / scale;
    return QRectF(QPointF(std::min(e0, e1) - margin, std::min(n0, n1) - margin),
                  QPointF(std::max(e0, e1) + margin, std::max(n0, n1) + margin));
}

bool reaches(const std::vector<LineSignVertex>& v, const QRectF& view)
{
    // Reads the first vertex unchecked; the caller tests for two vertices first. Only bounding
    // boxes are compared, so a bent line may pass without being visible, which costs a needless
    // draw.
    double e0 = v[0].east, e1 = e0, n0 = v[0].north, n1 = n0;
    for (const LineSignVertex& p : v) {
        e0 = std::min(e0, p.east);
        e1 = std::max(e1, p.east);
        n0 = std::min(n0, p.north);
        n1 = std::max(n1, p.north);
    }
    return !(e1 < view.left() || e0 > view.right() || n1 < view.top() || n0 > view.bottom());
}

} // namespace

void paint_line_sign_records(QPainter& painter, const SceneState& state, bool dark, const QString& prefix,
                             const std::vector<LineSignRecord>& records, const SceneStyleOverrideMap& overrides,
                             double k)
{
    if (records.empty() || !state.valid)
        return;
    const QRectF view = visible_world(state, k);
    QPainterSignCanvas canvas(painter);
    painter.save();
    painter.setTransform(state.transform(), true);
    const bool any_override = !overrides.empty();
    for (std::size_t i = 0; i < records.size(); ++i) {
        const LineSignRecord& r = records[i];
        if (r.block_name.isEmpty() || r.vertices.size() < 2 || !reaches(r.vertices, view))
            continue;
        try {
            std::optional<LineSignOverride> style;
            // Overrides are keyed by the record's position, so `records` must be the family's full
            // list in stored order, not a filtered one.
            if (any_override)
                style = line_sign_override_from(
                    scene_style_override_for(overrides, scene_key(prefix, {static_cast<qint64>(i)})));
            draw_line_sign_polyline(canvas, r.block_name, line_sign_points(r), k, dark, std::nullopt, style, &state);
        } catch (...) {
            // One bad record leaves the rest of the family on the plan.
        }
    }
    painter.restore();
}

void paint_line_sign_selection(QPainter& painter, const SceneState& state, const std::vector<LineSignRecord>& records,
                               const std::vector<qint64>& indices, double k)
{
    if (indices.empty() || records.empty() || !state.valid)
        return;
    QPainterSignCanvas canvas(painter);
    painter.save();
    painter.setTransform(state.transform(), true);
    LineSignOverride blue;
    blue.color = LINE_SIGN_SELECTION_COLOR;
    for (qint64 i : indices) {
        // An index outside the list, such as one left from before a deletion, is passed over.
        if (i < 0 || static_cast<std::size_t>(i) >= records.size())
            continue;
        const LineSignRecord& r = records[static_cast<std::size_t>(i)];
        if (r.block_name.isEmpty() || r.vertices.size() < 2)
            continue;
        try {
            draw_line_sign_polyline(canvas, r.block_name, line_sign_points(r), k, false, std::nullopt, blue, &state);
        } catch (...) {
        }
    }
    painter.restore();
}

void paint_line_sign_preview(QPainter& painter, const SceneState& state, bool dark, const QString& block_name,
                             const std::vector<QPointF>& picked, const std::optional<QPointF>& rubber, double k)
{
    if (picked.empty() || !state.valid)
        return;
    QPainterSignCanvas canvas(painter);
    painter.save();
    painter.setTransform(state.transform(), true);
    // One pick plus the rubber point already makes a line; one pick alone draws nothing.
    try {
        draw_line_sign_polyline(canvas, block_name, picked, k, dark, rubber, std::nullopt, &state);
    } catch (...) {
    }
    painter.restore();
}

