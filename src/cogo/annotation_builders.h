#pragma once
// The drawing elements of the survey annotations, built from their picks: coordinate
// cross labels, coordinate leaders, stationing along a line, floor-height, slope-height
// and water-edge marks. Positions are plane (east, north) metres; k is the paper-to-ground
// factor of the marks (survey-scale denominator / 1000). No widgets: the canvas modes
// call these once their picks are complete.
#include "model/draw_element.h"

#include <QPointF>
#include <QString>

#include <cstddef>
#include <utility>
#include <vector>

namespace annotation_builders {

// The two plain texts of a grid node: its north 1 k above and right of the node
// (rotation 0), its east 1 k below and right of it (rotation 90).
std::pair<DrawElementPtr, DrawElementPtr> coord_cross_pair(const QPointF& node, double k);
// Partner test of two plain texts of one cross label: one above the other by 2 k within
// 0.1 k, rotations 0 and 90 in either order.
bool coord_cross_partners(const DrawElement& a, const DrawElement& b, double k);
// The elements of the list that are partners of that one, in list order.
std::vector<DrawElementPtr> coord_cross_partners_in(const DrawElementPtr& element,
                                                    const std::vector<DrawElementPtr>& all, double k);

// A "coord_leader" from a survey point's (east, north) to the label's place.
DrawElementPtr coord_leader_element(const QPointF& point, const QPointF& text_position);

// "ПК n" at a whole station, else "ПК n+rr.rr"; the chainage is rounded to 0.01 m first,
// so 299.996 m reads "ПК 3".
QString station_label(double chainage);
// The stationing of a line given by its vertices, from the end nearer to `start`: the
// station texts and ticks in pairs, the vertex labels, then the bend texts and ticks.
// Empty without a segment.
std::vector<DrawElementPtr> stationing_elements(const std::vector<QPointF>& vertices, const QPointF& start, double k);
// How many stations that stationing has (the start, every 100 m and the end), counted
// without building them; the mode refuses a line of more than `max_stations`.
std::size_t stationing_station_count(const std::vector<QPointF>& vertices);
inline constexpr std::size_t max_stations = 10000;

// A floor-height mark (triangle of side 1.2 k, apex down) and a slope-height mark (dot of
// radius 0.4 k) at `position`, the text trimmed, turned by `rotation` degrees clockwise.
DrawElementPtr floor_height_mark(const QPointF& position, const QString& text, double rotation, double k);
DrawElementPtr slope_height_mark(const QPointF& position, const QString& text, double rotation, double k);
// A water-edge mark: only the centre and the two trimmed texts are stored.
DrawElementPtr water_edge_mark(const QPointF& center, const QString& top_text, const QString& bottom_text);

} // namespace annotation_builders
