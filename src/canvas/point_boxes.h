#pragma once
// How far the dot and plain label of a point reach on the frame, for redrawing only the
// boxes of the point layer image that a few changed points touch. Every bound here is
// generous: a point left out of a box must draw no pixel in it.
#include "canvas/point_label_render.h"
#include "canvas/points_patch.h"
#include "model/scene_state.h"

#include <QRect>

#include <optional>
#include <utility>
#include <vector>

struct PaintFrameInputs;

// How far above and below its point a dot or a label can reach, in frame pixels
// (visible_points culls the same way, with less room); none when it cannot be told.
std::optional<std::pair<double, double>> point_row_reach(const PaintFrameInputs& in);
// The font unstyled labels are drawn in at the view.
QFont plain_point_label_font(const PaintFrameInputs& in);

// The plain label metrics of one view, with the face its widths are measured in.
struct PointReach {
    double up = 0, down = 0;  // rows above and below the point (point_row_reach)
    double dot_half = 0;      // columns either side of the point that its dot reaches
    double label_start = 0;   // the first label part's pen, right of the point
    double em = 0;            // label pixel size: room for bearings and slant
    LabelFace* face = nullptr;
    double digit = 0;         // the widest advance of the characters of a height text

    // Columns [left, right] that the dot and a label of these texts can reach.
    std::pair<double, double> columns(double x, const QString& name, const QString& annotation,
                                      double height) const;
    // The widest label of these texts, height text bounded by its digits.
    double label_width(const QString& name, const QString& annotation, double height) const;
};

// The frame boxes, clipped to the frame, merged where they touch, that the footprints
// reach at their plane places; none when a footprint is unknown.
std::optional<std::vector<QRect>> point_footprint_boxes(const SceneState& state, const PointReach& reach,
                                                        const std::vector<QPointF>& places,
                                                        const std::vector<PointFootprint>& footprints);

// The payload positions, ascending, of the points whose dot or label can reach `box`:
// only the blocks of entries whose boxes lie near it are walked when `base` holds the
// payload's block boxes, else every entry on the workers.
std::vector<std::size_t> point_entries_for_box(const SceneState& state, const PointsPayload& points,
                                               const PointsBase* base, const PointReach& reach, const QRect& box);
