#pragma once
// Elevation contours as the canvas draws them: Chaikin smoothing, the path cache
// entries, the contour pens, and the index-label placement shared with the DXF and PDF
// outputs. No canvas state: everything here runs without a window.
#include "model/surface_records.h"

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

// Chaikin corner cutting, max(1, iterations) passes. A closed input (first and last
// points within 1e-7 m) stays closed and loses all of its input points; an open input
// keeps both end points. Fewer than 3 points come back unchanged. Non-finite
// coordinates are left out first.
std::vector<QPointF> _smooth_contour_polyline(const std::vector<QPointF>& polyline, int iterations = 1);

// Straight segments through the points in order; a closed polyline ends on its first
// point without closing the subpath. Non-finite points are left out.
QPainterPath _build_polyline_path_simple(const std::vector<QPointF>& polyline);

// Position of a contour polyline: the level in elevation_contours and the polyline in
// the level's list.
struct ContourKey {
    int level = 0;
    int polyline = 0;
    bool operator==(const ContourKey& o) const { return level == o.level && polyline == o.polyline; }
};

struct ContourPathEntry {
    bool thick = false;
    std::vector<QPointF> smoothed;  // plane coordinates of the smoothed line
    ContourKey key;
    QRectF bounds;                  // plane bounding box of the vertices
};

// The entry's line as a plane path, drawn through SceneState::transform(). Made when a
// painter asks: the frames map the vertices directly, and a path per line was a tenth of
// the first frame's work after an Open.
QPainterPath contour_entry_path(const ContourPathEntry& e);

// (generation of the list, its length, iteration count, contour interval, index step).
using ContourPathHandle = std::tuple<std::uint64_t, std::size_t, int, double, double>;

// Float of a header text, 0.0 when it does not read as a number.
double contour_header_float(const QString& text);

// The entry of polyline pi of level li (at least 2 points).
ContourPathEntry contour_path_entry(const ElevationContour& level, std::size_t li, std::size_t pi, int iterations);

// Every polyline of at least 2 points, smoothed, in level and polyline order. A polyline
// whose smoothing gives nothing is taken as stored.
std::vector<ContourPathEntry> build_contour_path_entries(const std::vector<ElevationContour>& contours,
                                                         int iterations);

// Pen of an unselected contour: (120, 72, 0) width 2 for an index contour, (160, 100, 40)
// width 1 for the others, the same in both themes.
QPen _elevation_contour_segment_pen(bool thick);

// --- Index labels ---

struct IndexContourLabel {
    double x = 0.0;      // east, metres
    double y = 0.0;      // north, metres
    QString text;
    double angle = 0.0;  // degrees counter-clockwise from east; the text's top faces uphill
};

// Two decimals, trailing zeros and a trailing point removed: 120.0 -> "120", 120.5 -> "120.5".
QString _format_index_contour_label(double value);
// A text that does not read as a number comes back as it is.
QString _format_index_contour_label(const QString& value);

double _polyline_length_m(const std::vector<QPointF>& points);

struct PointAndTangent {
    double x, y, tx, ty;
};
std::optional<PointAndTangent> _point_and_tangent_at_distance(const std::vector<QPointF>& points,
                                                               double distance_m);

std::vector<double> _index_contour_label_distances(double length_m, double k);

// Surface height at a plane position, taken north first; nothing when the surface cannot
// be asked (0.0 outside the TIN counts as a value).
using HeightAt = std::function<std::optional<double>(double north, double east)>;

// Labels of every index contour, smoothed with the display iteration count so that they
// sit on the contour as drawn. survey_scale is the scale denominator (1000 when unreadable).
std::vector<IndexContourLabel> build_index_contour_labels(const std::vector<ElevationContour>& contours,
                                                          double survey_scale, int iterations,
                                                          const HeightAt& height_at);

// An index-contour polyline as drawn (already smoothed) with its level's height.
struct IndexPolyline {
    double elevation = 0.0;
    std::vector<QPointF> points;
};
// The same labels for polylines smoothed by the caller, in their order.
std::vector<IndexContourLabel> build_index_contour_labels_of_smoothed(const std::vector<IndexPolyline>& thick_polys,
                                                                      double survey_scale, const HeightAt& height_at);
