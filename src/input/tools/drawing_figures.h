#pragma once
// The geometry and small rules of the CAD drawing tools, free of widgets: pick
// comparison and labels, the rectangle and stairs figures, the free corner names and the
// editing of the text tool's buffer.
#include "canvas/canvas_types.h"
#include "model/data_value.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace drawing_figures {

// (east, north) of a pick: a survey point's coordinates, or the pair itself.
QPointF pick_xy(const DrawingPick& p);
// |east difference| <= tol and |north difference| <= tol.
bool picks_coincide(const QPointF& a, const QPointF& b, double tol = 1e-6);
bool pick_in_list(const QPointF& pick, const std::vector<DrawingPick>& items, double tol = 1e-6);
// The trimmed name of a survey point when it has one, else "east, north" with three
// decimals ("512.300, 2041.007").
QString pick_label(const DrawingPick& p);
// An (east, north) pair value of the element data.
DataValue xy_value(const QPointF& p);

// The far corners of a rectangle on the side A -> B: C = B + w N, D = A + w N, N the unit
// normal to the right of A -> B (as seen on the plan) when `right`, else to the left.
// Nothing for a side shorter than 1e-9 m.
struct SideFigure {
    QPointF a, b, c, d;
    double side_length = 0.0;
};
std::optional<SideFigure> side_figure(const QPointF& a, const QPointF& b, double width, bool right);
// Whether the pointer lies to the right of A -> B on the screen (y down): the cross
// product of the screen side and the pointer's offset from its midpoint is positive.
bool pointer_right_of(const QPointF& a_screen, const QPointF& b_screen, const QPointF& pointer);
// n = whole part of L / step (with 1e-9 of slack so that 0.7 / 0.1 gives 7), then the
// n + 1 step lines from A + t (B - A) to D + t (C - D); none for n = 0.
int stairs_step_count(double side_length, double step_width);
// More steps than this (a side picked across a stray far point, say) are refused: the
// step lines would fill the memory and stall every frame.
inline constexpr int max_stairs_steps = 10000;
std::vector<std::pair<QPointF, QPointF>> stairs_step_lines(const SideFigure& f, double step_width);

// "P{k}" with the smallest k >= 1 that `taken` refuses (case counts).
QString next_free_point_name(const std::function<bool(const QString&)>& taken);

// The text tool's buffer and caret, and what one key does to it.
struct TextBuffer {
    QString text;
    int caret = 0;
};
enum class TextKey { consumed, stop, pass };
// Applies the key of the editing stage (Esc stops; Return/Enter, Backspace, Delete,
// Insert, Left, Right, Home, End; any other key inserts its text unless that is empty
// or white space other than one space, which passes the key on).
TextKey apply_text_key(TextBuffer& buf, int key, const QString& key_text);
// The caret index for a press at (x, y) from the first line's left and top, with the
// rows' advance widths of their first i characters given by `advance(row, i)`.
int caret_index_at(const QString& text, double x, double y, double line_height,
                   const std::function<double(const QString& row, int chars)>& advance);

} // namespace drawing_figures
