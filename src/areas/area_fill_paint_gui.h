#pragma once
// Painting the area kinds with their fills at map scale: the cached kinds under the
// frame's world transform with cosmetic pens, talus from its stored circles, and the
// capture previews. Everything maps through the frame's SceneState.
#include "areas/area_fill_cache.h"
#include "canvas/canvas_types.h"
#include "model/scene_state.h"
#include "model/symbol_records.h"

#include <QPen>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

struct AreaFillPaintContext {
    const SceneState& state;
    bool dark = false;
    QString survey_scale;
    // True for an area being grip-dragged (its drag overlay draws it).
    std::function<bool(const QString& kind, int position)> skip;
    // The style override of a key laid over a pen (view scale in pixels per metre).
    std::function<void(QPen&, const SceneObjectKey&, double)> apply_pen_override;
};

// A world radius raised to one pixel; 0 when not positive or the frame has no mapping.
double ensure_min_radius(double radius, const SceneState& state);

// The outlines and fills of one cached kind (not landslide).
void paint_area_fill_kind(QPainter& painter, const AreaFillPaintContext& ctx, const QString& kind,
                          const AreaFillPayload& payload);
// Talus areas: dashed brown outline and the stored circles.
void paint_talus_areas(QPainter& painter, const AreaFillPaintContext& ctx, const std::vector<AreaSymbolRecord>& records);

// The open figure of a capture: its edges, a 4 px circle at each pick, and for windfall
// and clearcut a rubber band to the mouse.
// The picks are world (east, north) positions; the mouse is in widget pixels.
void paint_area_contour_preview(QPainter& painter, const SceneState& state, bool dark, const QString& kind,
                                const std::vector<QPointF>& picks, const std::optional<QPointF>& mouse);
