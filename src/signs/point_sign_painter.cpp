/*
 * Paints a batch of point signs in world coordinates: the scene transform goes onto the painter,
 * and the viewport is mapped back into the world to limit the drawing.
 */
#include "signs/point_sign_painter.h"

#include "signs/block_drawing.h"

#include <QPainter>

void paint_point_signs(QPainter& painter, const SceneState& state, bool dark,
                       const std::vector<PointSignPlacement>& placements, const QString& survey_scale)
{
    if (placements.empty() || !state.valid)
        return;
    painter.save();
    try {
        const QTransform world = state.transform();
        painter.setTransform(world, false);
        bool invertible = false;
        const QTransform back = world.inverted(&invertible);
        // Stays empty when the transform cannot be inverted; the signs are then drawn without a
        // view limit.
        std::optional<QRectF> view;
        if (invertible)
            view = back.mapRect(QRectF(0, 0, state.width, state.height));
        draw_geodetic_placements(painter, placements, survey_scale, dark, view);
    } catch (...) {
        // a failure ends this family's layer for this paint
    }
    painter.restore();
}
