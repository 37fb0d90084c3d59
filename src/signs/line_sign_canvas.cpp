/*
 * Gives the sign drawers two targets behind one interface. The painter version hands its calls
 * straight to QPainter; the recorder keeps a list of items, stamping each with the pen, brush and
 * overlay flag in force when it was drawn. The recorder does nothing with transforms or fonts, so
 * its points stay in the coordinates the drawer passed. A pen or brush must therefore be set
 * before the primitive it is meant for, and saves need matching restores.
 */
#include "signs/line_sign_canvas.h"

#include <QPainter>

QPainterSignCanvas::QPainterSignCanvas(QPainter& painter) : p_(painter), device_(painter.transform()) {}

void QPainterSignCanvas::save() { p_.save(); }
void QPainterSignCanvas::restore() { p_.restore(); }
void QPainterSignCanvas::set_pen(const QPen& pen) { p_.setPen(pen); }
void QPainterSignCanvas::set_no_pen() { p_.setPen(Qt::NoPen); }
void QPainterSignCanvas::set_brush(const QColor& color) { p_.setBrush(color); }
void QPainterSignCanvas::set_no_brush() { p_.setBrush(Qt::NoBrush); }
void QPainterSignCanvas::draw_line(const QPointF& a, const QPointF& b) { p_.drawLine(a, b); }
void QPainterSignCanvas::draw_polygon(const QPolygonF& polygon) { p_.drawPolygon(polygon); }
void QPainterSignCanvas::draw_ellipse(const QPointF& centre, double rx, double ry) { p_.drawEllipse(centre, rx, ry); }
// Goes back to the transform the painter had when this canvas was built, not to a true identity.
// Build the canvas before putting the world transform on the painter, or letters are laid out in
// world units.
void QPainterSignCanvas::set_identity_transform() { p_.setTransform(device_); }
void QPainterSignCanvas::translate(const QPointF& by) { p_.translate(by); }
void QPainterSignCanvas::rotate(double degrees) { p_.rotate(degrees); }
void QPainterSignCanvas::set_font(const QFont& font) { p_.setFont(font); }
void QPainterSignCanvas::draw_text(const QPointF& at, const QString& text) { p_.drawText(at, text); }

std::vector<RecordingSignCanvas::Item> RecordingSignCanvas::of_kind(Kind k) const
{
    std::vector<Item> out;
    for (const Item& i : items_)
        if (i.kind == k)
            out.push_back(i);
    return out;
}

void RecordingSignCanvas::save()
{
    // Stacks the pen and brush only; the overlay flag is outside the state, so a restore does not
    // clear it.
    stack_.push_back(state_);
    ++depth_;
}

void RecordingSignCanvas::restore()
{
    // An unmatched restore leaves pen, brush and depth as they are, so the depth cannot fall below
    // zero.
    if (stack_.empty())
        return;
    state_ = stack_.back();
    stack_.pop_back();
    --depth_;
}

RecordingSignCanvas::Item RecordingSignCanvas::item(Kind k) const
{
    Item i;
    i.kind = k;
    i.pen = state_.pen;
    i.brush = state_.brush;
    i.overlay = overlay_;
    return i;
}

void RecordingSignCanvas::draw_line(const QPointF& a, const QPointF& b)
{
    Item i = item(Kind::line);
    i.points = {a, b};
    items_.push_back(std::move(i));
}

void RecordingSignCanvas::draw_polygon(const QPolygonF& polygon)
{
    Item i = item(Kind::polygon);
    i.points.assign(polygon.begin(), polygon.end());
    items_.push_back(std::move(i));
}

void RecordingSignCanvas::draw_ellipse(const QPointF& centre, double rx, double ry)
{
    Item i = item(Kind::ellipse);
    i.points = {centre};
    i.rx = rx;
    i.ry = ry;
    items_.push_back(std::move(i));
}

void RecordingSignCanvas::draw_text(const QPointF& at, const QString& text)
{
    Item i = item(Kind::screen_text);
    i.points = {at};
    i.text = text;
    items_.push_back(std::move(i));
}

void RecordingSignCanvas::record_world_text(double east, double north, double direction_rad, const QString& text,
                                            double height_m, const QColor& color)
{
    Item i = item(Kind::world_text);
    i.points = {QPointF(east, north)};
    i.direction = direction_rad;
    i.text = text;
    i.height = height_m;
    i.text_color = color;
    items_.push_back(std::move(i));
}
