#pragma once
// What a plan transform does to one drawing element: its positions, the angles it keeps
// (arc ends and most rotations on the plan, texts and annotation marks on screen) and,
// for a scaling, its sizes. Annotation elements are first given their layout as the
// canvas draws it, so that a derived place turns or scales rigidly with the rest. The
// per-text sizes of leaders and water-edge marks live in style overrides under the
// element's part keys; overrides are written through the caller's writer, which keeps
// them for undo.
#include "canvas/canvas_types.h"
#include "model/data_value.h"
#include "model/draw_element.h"
#include "transform/plan_transform.h"

#include <QSet>
#include <QString>

class SceneStyleOverrideMap;

// The overrides as a transform command reads and writes them.
class OverrideWriter {
public:
    virtual ~OverrideWriter() = default;
    virtual const SceneStyleOverrideMap* overrides() const = 0;
    // Lays `style` over the key's record (made when absent); the first write of a command
    // keeps the map as it was for undo.
    virtual void merge_override(const SceneObjectKey& key, const DataMap& style) = 0;
};

// The stored type as text (empty: "line"), trimmed, lower case, "-" as "_", with the
// aliases of the three annotation marks folded.
QString canonical_draw_type(const QString& stored);

// Positions of a whole element: the point fields (station_point among them), `points`
// and both ends of every hatch line; true when one was present.
bool transform_draw_positions(DataMap& data, const PlanTransform& t);
// Angles of a whole element of the canonical type (nothing unless t.turns()): arc ends on
// the plan (swapped by a reflection, so that the sweep stays counter-clockwise), the
// rotation of texts and annotation marks on screen (kept by a reflection for "text" and
// "stationing_text"), any other rotation on the plan.
void transform_draw_angles(DataMap& data, const QString& type, const PlanTransform& t);
// Stores the layout of a leader, a water-edge mark or a height mark as the canvas draws
// it (derived anchors and line ends become stored ones). f = denominator / 1000.
void store_drawn_annotation_layout(DataMap& data, const QString& type, const QString& survey_scale);

class DrawElementTransformer {
public:
    DrawElementTransformer(const PlanTransform& t, const QString& survey_scale, OverrideWriter* writer);
    // The whole element; true when any of its positions was present.
    bool whole(DrawElement& e);
    // One part ('hatch' with index, the parts of leaders and marks); true when it changed.
    bool part(DrawElement& e, const QString& part, std::optional<qint64> index);

private:
    bool scale_sizes_whole(DrawElement& e, const QString& type);
    void scale_text_sizes(DrawElement& e, const QString& type);
    double annotation_default_m(const QString& type) const;
    double effective_font_m(const DrawElement& e, const QString& type, const QString& part) const;
    void set_part_font(const DrawElement& e, const QString& part, double size);
    void migrate_shared_font(DrawElement& e, const QString& a, const QString& b);
    void scale_part_font(DrawElement& e, const QString& type, const QString& part, const QString& peer);
    void scale_fonts_whole(DrawElement& e, const QString& type, const QString& a, const QString& b);
    void scale_mark_font_once(DrawElement& e);
    bool text_part(DrawElement& e, const QString& type, const QString& part);
    bool mark_part(DrawElement& e, const QString& type, const QString& part);
    bool water_edge_line(DataMap& d);

    PlanTransform t_;
    QString survey_scale_;
    double f_;
    OverrideWriter* writer_;
    QSet<quint64> mark_fonts_scaled_;
};
