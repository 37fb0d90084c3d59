#pragma once
// Painting the relief symbols on the canvas: the band fill pass (the background colour
// between the edges) and the line pass (upper edge solid, lower edge dashed, hachures and
// dots, each with its own key's style override), and the capture preview of the edges.
#include "model/scene_state.h"
#include "model/symbol_records.h"
#include "selection/scene_style_overrides.h"

#include <QColor>

#include <array>
#include <functional>
#include <vector>

class QPainter;
class QPen;

struct ReliefPaintInput {
    // cliff, rock, slope, fortified slope (the lists' order in the project).
    std::array<const std::vector<ReliefSymbolRecord>*, 4> lists{};
    bool dark = false;
    QColor fill{254, 254, 254};
    // Left out of a grip-drag background (fill pass only).
    std::function<bool(const QString& prefix, int index)> skip;
    // The override of a key, if any; null for none at all.
    std::function<void(QPen&, const SceneObjectKey&, double scale)> apply_pen_override;
    // Tells whether any override exists for the prefix's record (a quick test so that
    // records without overrides draw their hachures in one call).
    const SceneStyleOverrideMap* overrides = nullptr;
};

QColor relief_line_colour(const QString& prefix, bool dark);
void paint_relief_fills(QPainter& painter, const SceneState& state, const ReliefPaintInput& in);
void paint_relief_lines(QPainter& painter, const SceneState& state, const ReliefPaintInput& in);
// The edges being picked, given as (east, north): red 6 px rings on every pick, the upper
// edge solid and the lower edge dashed in the colour, 2 px.
void paint_relief_capture_preview(QPainter& painter, const SceneState& state, const std::vector<QPointF>& upper,
                                  const std::vector<QPointF>& lower, const QColor& colour);
