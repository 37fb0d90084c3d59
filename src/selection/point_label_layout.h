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

// The characters of fixed(v, 2), the height part's text, written into `out`; their count.
constexpr int kHeightTextRoom = 340;  // any finite double with two decimals
int plain_height_text(double v, QChar (&out)[kHeightTextRoom]);

// The parts of a label with no style records, offset or edit, placed as
// layout_point_label_segments places them (the same texts, anchors and advances) but
// without making segments: f(part, text, length, x, advance) for each shown part in
// order (0 the name, 1 the height, 2 the description), x the part's anchor on the screen.
template <typename F>
void for_each_plain_label_part(const QString& name, double display_height, const QString& annotation,
                               PointLabelSwitches sw, double x, LabelFace& face, const F& f)
{
    // Room left unset: a QChar array would be zeroed (680 bytes) for every label.
    union Room {
        Room() {}
        QChar text[kHeightTextRoom];
    } room;
    QChar(&height)[kHeightTextRoom] = room.text;
    const QChar* texts[3] = {name.constData(), height, annotation.constData()};
    const int lengths[3] = {static_cast<int>(name.size()), sw.height ? plain_height_text(display_height, height) : 0,
                            static_cast<int>(annotation.size())};
    const bool shown[3] = {sw.name, sw.height, sw.desc && !annotation.isEmpty()};
    bool first = true;
    for (int i = 0; i < 3; ++i) {
        if (!shown[i])
            continue;
        if (!first)
            x += face.separator();
        first = false;
        double w = 0.0;  // summed as LabelFace::advance sums it
        for (int k = 0; k < lengths[i]; ++k)
            w += face.glyph(texts[i][k].unicode()).advance;
        f(i, texts[i], lengths[i], x, w);
        x += w;
    }
}
