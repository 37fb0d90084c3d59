#pragma once
// A pickable primitive of the plan in the current view: its key, its screen shape in
// widget pixels (y down), its grips, pen, brush and pick settings. Built afresh for every
// change of view or model and never saved.
#include "canvas/canvas_types.h"
#include "model/data_value.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class SceneStyleOverrideMap;

// The text box of a dimension as the hit test and the overlay read it.
struct DimensionTextPick {
    QPointF anchor;
    double font_px = 4.0;
    double rotation_deg = 0.0;
    QString text;
    QString align_h;
    QString align_v;
    QString anchor_corner;
    std::optional<QString> font_family;
    bool font_bold = false;
    bool font_italic = false;
    bool font_underline = false;
    std::optional<double> baseline_deg;
};

enum class ScenePenStyle { Solid, Dash, Custom };

struct SceneObject {
    SceneObjectKey key;
    QString shape;  // "line", "polyline", "polygon", "circle", "point", "text", "dimension_text", "dimension"
    QPointF p1, p2;
    std::vector<QPointF> points;
    bool closed = false;
    QPointF center;
    double radius_px = 0.0;
    bool filled = false;
    QPointF anchor;
    QString text;
    double rotation_deg = 0.0;
    double font_px = 12.0;
    bool italic = false;
    std::optional<QString> font_family;
    std::optional<bool> bold;
    std::optional<bool> underline;
    std::shared_ptr<const DimensionTextPick> text_pick;
    std::vector<std::pair<QPointF, QPointF>> segment_lines;
    QString dim_id;
    qint64 parent_id = 0;
    std::vector<QPointF> control_points;
    std::optional<std::vector<int>> control_point_indices;
    std::optional<QColor> pen_color;
    double pen_width = 1.0;
    ScenePenStyle pen_style = ScenePenStyle::Solid;
    std::optional<std::vector<double>> dash_pattern;
    std::optional<QColor> brush_color;
    std::optional<double> pick_radius_px;
    bool pick_interior = false;
    std::optional<std::tuple<double, double, double>> selection_circle;
    QString draw_element_type;

    bool is_closed_outline() const { return shape == QLatin1String("polygon") || closed; }
};

// The cached list of every pickable object of the view, in build order (which decides
// ties of the hit test), and the key map over it (first object of each key).
struct SelectableSceneObjects {
    std::vector<SceneObject> objects;
    // Per object, the screen box outside which no click can pick it (selection/
    // scene_hit_test.h); made by the first pick on the list, on the interface thread.
    mutable std::vector<std::array<double, 4>> pick_boxes;
};
// Open addressing over positions of the list: no key is copied (a list holds 10^5 and
// more objects).
struct SelectableSceneObjectMap {
    std::shared_ptr<const SelectableSceneObjects> list;
    // (hash, position + 1); 0 marks an empty slot. Size a power of two, laid out as
    // selection/hash_slots.h lays a table.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> table_;

    explicit SelectableSceneObjectMap(std::shared_ptr<const SelectableSceneObjects> objects);
    // A made table over `objects` (a list of the same keys at the same positions).
    SelectableSceneObjectMap(std::shared_ptr<const SelectableSceneObjects> objects,
                             std::vector<std::pair<std::uint32_t, std::uint32_t>> table, std::size_t count)
        : list(std::move(objects)), table_(std::move(table)), count_(count)
    {
    }
    const SceneObject* find(const SceneObjectKey& key) const;
    // find() of keys[0..n) into out[0..n), each key's slot and object fetched ahead while
    // the keys before it are compared (the table and the list span 10^8 bytes).
    void find_run(const SceneObjectKey* keys, std::size_t n, const SceneObject** out) const;
    std::size_t size() const { return count_; }

private:
    std::size_t count_ = 0;
};
// The members the cached list was built for, compared as a whole.
using SceneCacheHandle = std::vector<std::uint64_t>;

// Back to a default object, keeping the memory of its lists for the next build.
void reset_scene_object(SceneObject& obj);

// The record of a key applied to a freshly built object: colour (and the brush of filled
// objects), px width and line pattern of outlines (in pen widths), rotation and font flags
// of texts. Widths in millimetres are the painters' business.
void apply_style_record_to_object(SceneObject& obj, const DataMap& record);

// The area centroid of a closed screen ring; the vertex mean of a degenerate ring, (0, 0)
// for none.
QPointF _polygon_centroid(const std::vector<QPointF>& points);
// Centre, top, right, bottom, left at r = max(radius, 1).
std::vector<QPointF> _scene_circle_control_points(const QPointF& center, double radius);

// The factories: each builds the record and passes it through the overrides of its key
// (the merged label style for label parts).
class SceneObjectFactory {
public:
    explicit SceneObjectFactory(const SceneStyleOverrideMap* overrides) : overrides_(overrides) {}

    SceneObject line(const SceneObjectKey& key, QPointF p1, QPointF p2, std::optional<QColor> pen = std::nullopt,
                     double width = 1.0) const;
    SceneObject polyline(const SceneObjectKey& key, std::vector<QPointF> points, bool closed = false,
                         bool filled = false, std::optional<QColor> pen = std::nullopt, double width = 1.0,
                         std::optional<QColor> brush = std::nullopt) const;
    SceneObject circle(const SceneObjectKey& key, QPointF center, double radius_px, bool filled = false,
                       std::optional<QColor> pen = std::nullopt, double width = 1.0,
                       std::optional<QColor> brush = std::nullopt) const;
    SceneObject text(const SceneObjectKey& key, QPointF anchor, const QString& text, double rotation_deg = 0.0,
                     double font_px = 12.0, std::optional<QColor> pen = std::nullopt, bool italic = false) const;
    SceneObject dimension_text(const SceneObjectKey& key, QPointF anchor, const DataMap& data, double font_px,
                               std::optional<QColor> pen = std::nullopt) const;
    SceneObject point(const SceneObjectKey& key, QPointF center, double radius_px = 6.0,
                      std::optional<QColor> pen = std::nullopt, std::optional<QColor> brush = std::nullopt) const;
    // point() and text() written into a blank object whose key is set (a rebuild reuses
    // the objects of the previous list).
    void fill_point(SceneObject& obj, QPointF center, double radius_px, std::optional<QColor> pen,
                    std::optional<QColor> brush) const;
    void fill_text(SceneObject& obj, QPointF anchor, const QString& text, double rotation_deg, double font_px,
                   std::optional<QColor> pen, bool italic) const;

    // The record the key gets for an object (label parts merged over the whole label).
    DataMap record_for(const SceneObjectKey& key) const;
    SceneObject& styled(SceneObject& obj) const;

private:
    const SceneStyleOverrideMap* overrides_ = nullptr;
};
