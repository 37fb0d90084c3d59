#pragma once
// The topmost layer of floor-height, slope-height and water-edge marks, and the previews
// that follow the cursor while a text or a height mark is placed. Screen pixels.
#include "canvas/paint_elements.h"

#include <QPoint>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

// Paints the pending marks in list order and empties the lists. Nothing (lists kept)
// while the draw switch is off or the state is invalid.
void draw_elevation_height_marks_layer(QPainter& painter, const SceneState& state, bool dark,
                                       const ElementPaintContext& ctx, std::vector<DrawElementPtr>& floor,
                                       std::vector<DrawElementPtr>& slope, std::vector<DrawElementPtr>& water);

// One mark of each kind; a mark whose data cannot be read is skipped (false).
bool paint_floor_height_mark(QPainter& painter, const SceneState& state, bool dark, const ElementPaintContext& ctx,
                             const DrawElement& e);
bool paint_slope_height_mark(QPainter& painter, const SceneState& state, bool dark, const ElementPaintContext& ctx,
                             const DrawElement& e);
bool paint_water_edge_mark(QPainter& painter, const SceneState& state, bool dark, const ElementPaintContext& ctx,
                           const DrawElement& e);

struct TextPreviewInput {
    bool mode = false;
    std::optional<QPointF> position;  // (east, north)
    std::optional<QString> content;
    std::optional<QString> stage;     // "placing", "editing", "rotating"
    double rotation = 0.0;            // clockwise on screen
    int cursor_index = 0;
    bool cursor_visible = true;
    QString preedit;                  // input-method text being composed, at the caret
    DataMap style;                    // the current text format
    QPoint mouse_position;
};
void draw_interactive_text_preview(QPainter& painter, const SceneState& state, bool dark, const TextPreviewInput& in);

struct MarkPreviewInput {
    bool mode = false;
    std::optional<QPointF> position;  // (east, north)
    std::optional<QString> content;
    double rotation = 0.0;            // clockwise on screen
    double k = 1.0;
    QPoint mouse_position;
};
// Floor mark: the default triangle; slope mark: a disc of radius 0.4 k.
void draw_interactive_floor_height_preview(QPainter& painter, const SceneState& state, bool dark,
                                           const MarkPreviewInput& in);
void draw_interactive_slope_height_preview(QPainter& painter, const SceneState& state, bool dark,
                                           const MarkPreviewInput& in);
