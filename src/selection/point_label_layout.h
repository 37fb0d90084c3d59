#pragma once
// The laid-out parts of one survey point's label: name, height and description on one
// baseline, each in the font of its merged style, " | " apart (measured, not drawn).
// The point layer paints from the same layout and the same face metrics, so what is
// drawn and what is picked coincide.
#include "canvas/paint_hooks.h"
#include "canvas/point_label_render.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

class SceneStyleOverrideMap;

struct PointLabelLayoutInput {
    QString name;
    double display_height = 0.0;
    QString annotation;
    PointLabelSwitches switches;
    QPointF anchor_screen;  // the label's anchor mapped to the screen
    double label_height_m = 1.6;
    double pixels_per_meter = 1.0;
    // The label part being edited in place and its buffer.
    std::optional<SceneObjectKey> edit_key;
    QString edit_buffer;
};

// The label height of a point: the whole label's font_size_m when it is a number, else h.
double point_label_height_for(const SceneStyleOverrideMap& overrides, const QString& name, double h);

// The font of unstyled labels, kept between calls of one build (a face lookup per part
// is most of the cost of a plain label).
struct PlainLabelFace {
    double height_m = -1.0, pixels_per_meter = -1.0;
    QFont font;
    LabelFace* face = nullptr;
};

std::vector<PointLabelSegment> layout_point_label_segments(const SceneStyleOverrideMap& overrides,
                                                           const PointLabelLayoutInput& in, LabelFaces& faces,
                                                           PlainLabelFace* plain = nullptr);
