#pragma once
// Profile lines read from files: a TXT list of coordinates, one vertex per line, or the
// longest line entity of a DXF drawing. Positions are plan (east, north) in metres; the
// readers do not look at the project.
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct LoadedPolyline {
    std::vector<QPointF> points;      // (east, north), consecutive duplicates removed
    std::vector<bool> original_flags; // false for an inserted arc mid-point
    bool empty() const { return points.empty(); }
};

// Drops a point whose east and north both lie within 1e-9 m of the last kept one (and its
// flag); flags of the wrong length all become true.
LoadedPolyline _clean_polyline(const std::vector<QPointF>& points, std::vector<bool> flags);
// The point of the arc at its middle angle (angles in degrees, counter-clockwise).
QPointF _arc_midpoint(const QPointF& start, const QPointF& end, const QPointF& centre, double start_deg,
                      double end_deg);

// One vertex per readable line: north and east; name, north and east; or name, north,
// east and height. Decimal commas and comma-separated columns are both understood.
LoadedPolyline load_polyline_from_txt(const QString& text);
// The file decoded by the first of the encodings ("utf-8", "cp1251", "latin-1") that reads
// it whole; throws std::runtime_error with the reason of the last attempt.
LoadedPolyline load_polyline_from_txt_file(const QString& path,
                                           const QStringList& encodings = {QStringLiteral("utf-8"),
                                                                           QStringLiteral("cp1251"),
                                                                           QStringLiteral("latin-1")});
// The longest LWPOLYLINE, POLYLINE, LINE or ARC of the model space (the earliest of equal
// length); empty when there is none. The file is read without repair: a damaged file
// throws dxf::DxfError.
LoadedPolyline load_polyline_from_dxf(const QString& path);

// Which way round a TXT line fits the project: the line as read or with east and north
// exchanged, scored by its vertices inside the survey points' box widened by
// max(100, 0.25 * span) and by the distance between the box centres.
struct TxtAxisChoice {
    LoadedPolyline line;
    bool exchanged = false;
    bool outside = false; // neither reading has a vertex inside the widened box
};
struct PlanBox {
    double min_e = 0.0, min_n = 0.0, max_e = 0.0, max_n = 0.0;
};
TxtAxisChoice choose_txt_line_axes(const LoadedPolyline& line, const PlanBox& points_box);
