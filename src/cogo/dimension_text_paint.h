#pragma once
// Dimension texts on screen: the font of a record or pick, the rows drawn by the screen
// layout, the text box, its outline and the hit distance of a pick.
#include "cogo/dimension_text.h"

#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
struct DimensionTextPick;

// Family (default "Open Sans"), the pixel size rounded, bold, italic and underline.
QFont dimension_text_font(const std::optional<QString>& family, double font_px, bool bold, bool italic,
                          bool underline);
// The block box of the rows at the anchor (screen layout, y down, not padded).
QRectF dimension_text_box(const DimensionTextMode& mode, const QFont& font, const QString& text);
// Draws the rows with the painter at the anchor and already turned.
void draw_dimension_text_rows(QPainter& painter, const DimensionTextMode& mode, const QFont& font,
                              const QString& text);

// --- Picks (anchor and rotation in screen pixels and degrees) ---
DimensionTextMode dimension_text_pick_mode(const DimensionTextPick& pick);
QFont dimension_text_pick_font(const DimensionTextPick& pick);
// The local box grown by pad on every side.
QRectF dimension_text_selection_bounds(const DimensionTextPick& pick, double pad = 3.0);
// 0 inside the box grown by pad, else the distance to it; infinite without a text.
double dimension_text_hit_distance_px(double x, double y, const DimensionTextPick* pick, double pad = 6.0);
void paint_dimension_text_selection_rect_screen(QPainter& painter, const DimensionTextPick& pick, double pad = 3.0);
// The text itself from a pick (while its grip is dragged), blue and outlined when selected.
void paint_dimension_text_pick_screen(QPainter& painter, const DimensionTextPick& pick, bool selected = true);
