#pragma once
// What the canvas hands to the profile settings: the line, its vertex flags and PK0, and
// how a line or polyline of the drawing becomes such a line.
#include "model/draw_element.h"

#include <QPointF>

#include <optional>
#include <vector>

struct ProfileSelection {
    std::vector<QPointF> polyline_points; // (east, north)
    std::vector<bool> original_flags;
    QPointF start_click_world; // PK0 (east, north)
};

struct ProfileLine {
    std::vector<QPointF> points;
    std::vector<bool> flags;
};

// A "line" by its ends (p1 or start, p2 or end), flags true; a "polyline" with at least
// two entries by its readable vertices, with its stored original_flags when they match
// the vertex count, else all true. Nothing for other elements or unreadable ends.
std::optional<ProfileLine> profile_line_of_element(const DrawElement& element);

class CanvasToolView;
class QPoint;
// The drawing element nearest to a press (as the profile and stationing picks take it)
// when it reads as a line of at least two vertices.
struct PickedLine {
    DrawElementPtr element;
    ProfileLine line;
};
std::optional<PickedLine> pick_line_element(CanvasToolView& view, const QPoint& pos);

// PK0 for a press at (east, north): the end vertex nearer to it, the first on a tie.
// Nothing for a line of fewer than two vertices.
std::optional<QPointF> profile_start_vertex(const std::vector<QPointF>& line, const QPointF& press);
