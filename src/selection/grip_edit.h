#pragma once
// Grip editing of model records without a widget: the snapshot of a grabbed record, the
// step that rewrites it from the snapshot for one cursor position, and the before- and
// after-states that make one drag one undo step. The canvas builds a GripModel over the
// main window's lists and calls in here.
#include "areas/area_fill_cache.h"
#include "canvas/canvas_types.h"
#include "model/draw_element.h"
#include "model/model_list.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "model/symbol_records.h"

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QString>

#include <any>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace grip_edit {

// A point-like vertex (survey point or detached vertex) with its coordinates at copy time.
struct VertexPositionCopy {
    PointPtr ref;
    double east = 0.0;
    double north = 0.0;
};
std::vector<VertexPositionCopy> _copy_points_like(const std::vector<PointPtr>& points);

// The identity of the project's survey points (situational points excluded), taken once
// so that a test per vertex is a hash lookup, not a scan of the point list.
class SurveyPointSet {
public:
    SurveyPointSet() = default;
    explicit SurveyPointSet(const std::vector<PointPtr>& points);
    bool contains(const Point* p) const { return p && ids_.contains(p); }

private:
    QSet<const Point*> ids_;
};

// A vertex that stands in for a survey point in a symbol contour or edge: not in the
// point list, no name.
PointPtr _contour_vertex_from_point(const Point& point, std::optional<double> east = std::nullopt,
                                    std::optional<double> north = std::nullopt);

// What a drag of a dimension grip needs of the dimension code, which fills the shared
// instance (dimension_grip_ops); unset, dimension keys give no snapshot. The state is
// whatever that code captures of the group.
struct DimensionGripOps {
    std::function<void(const DrawElementPtr& parent, ModelList<DrawElementPtr>& draw_elements, int control_index,
                       QPointF world)>
        drag;
    std::function<std::any(const DrawElementPtr& parent, const ModelList<DrawElementPtr>& draw_elements)> capture;
    std::function<bool(const std::any& a, const std::any& b)> equal;
    std::function<void(const DrawElementPtr& parent, ModelList<DrawElementPtr>& draw_elements, const std::any& state)>
        apply;
};
DimensionGripOps& dimension_grip_ops();

// The lists a grip edit reads and writes. Kinds are scene-key kinds: "lines_fences",
// "geodetic", "forest", "cliff_symbol".
struct GripModel {
    ModelList<PointPtr>* points = nullptr;
    ModelList<DrawElementPtr>* draw_elements = nullptr;
    ModelList<ElevationContour>* elevation_contours = nullptr;
    ModelList<StructuralLineEntry>* structural_lines = nullptr;
    ModelList<std::vector<PointPtr>>* completed_contours = nullptr;
    std::vector<std::pair<QString, ModelList<LineSignRecord>*>> line_signs;
    std::vector<std::pair<QString, ModelList<PointSignPlacement>*>> point_signs;
    std::vector<std::pair<QString, ModelList<AreaSymbolRecord>*>> areas;
    std::vector<std::pair<QString, ModelList<ReliefSymbolRecord>*>> reliefs;
    QHash<QString, QPointF>* label_offsets = nullptr;
    // Writes a label offset (the canvas bumps its revision); unset writes the map directly.
    std::function<void(const QString& name, std::optional<QPointF> offset)> set_label_offset;
    QString survey_scale = QStringLiteral("1000");
    double cliff_stroke_factor = 0.75;
    // The survey-point identities of the press; unset, a set is built when needed.
    const SurveyPointSet* survey_ids = nullptr;
    // The record position of an area key's index for the 20 cached kinds; unset, the
    // cache rule (records of at least 3 contour vertices) is applied to the list.
    std::function<std::optional<std::size_t>(const QString& kind, qint64 index)> area_record_index;
    // The drawing element of a run-time identity; unset, the list is scanned.
    std::function<DrawElementPtr(std::uint64_t uid)> find_draw_element;
    DimensionGripOps dimension;
    // The talus circles of a contour (the area pattern generator); unset, a talus area
    // keeps its circles when its contour changes.
    std::function<std::vector<TalusCircle>(const std::vector<PointPtr>& contour, double k)> generate_talus_circles;
    // The generated fill entry of an area key's index (what an element drag first copies
    // into the record); unset, single fill elements do not drag.
    std::function<std::optional<AreaFillEntry>(const QString& kind, qint64 key_index)> area_fill_entry;

    ModelList<LineSignRecord>* line_sign_list(const QString& kind) const;
    ModelList<PointSignPlacement>* point_sign_list(const QString& kind) const;
    ModelList<AreaSymbolRecord>* area_list(const QString& kind) const;
    ModelList<ReliefSymbolRecord>* relief_list(const QString& kind) const;
    std::optional<std::size_t> area_index(const QString& kind, qint64 key_index) const;
    bool is_project_survey_point(const Point* p) const;
    // k = max(1, denominator) / 1000 (1000 when the text is not a number).
    double survey_scale_factor() const;
};

// The grabbed record as it was at the press. `type` names the row; the other fields are
// those the row uses.
struct DragSnapshot {
    QString type;
    SceneObjectKey key;         // the key of the grabbed object
    QString kind, attr, part;   // symbol rows: key kind, main-window list name, key part
    qint64 index = 0;           // the key's index (area cache entry for the cached kinds)
    int sub_index = 0;          // stroke, circle index
    PointPtr ref;               // "point"
    QString point_name;         // "point_label"
    QPointF offset;             // "point_label"
    DrawElementPtr element;     // "draw"; the parent of "dimension"
    DataMap data;               // "draw": deep copy of the data
    int contour_idx = 0, poly_idx = 0;
    Polyline2D polyline;        // "contour"
    std::vector<PointPtr> points;             // "surface_contour"
    std::vector<VertexPositionCopy> copies;   // struct_line base, relief edge, area contour
    std::vector<LineSignVertex> vertices;     // line signs
    ReliefStroke stroke;
    ReliefCircle circle;
    TalusCircle area_circle;
    AreaSymbolRecord area;                    // "area_fill", "generic_area_fill"
    PointSignPlacement placement;             // point signs
    // An area contour still holding survey points: they are detached at the first move.
    bool detach_pending = false;

    bool empty() const { return type.isEmpty(); }
};

// The snapshot of the object under a key, or an empty one when no row fits or the record
// is gone.
DragSnapshot _capture_drag_snapshot(const GripModel& m, const SceneObjectKey& key, int control_index);
// The key the background leaves out (and the snap skips); none for a label.
std::optional<SceneObjectKey> _edit_drag_background_excluded_key_from_snapshot(const DragSnapshot& s);
std::optional<SceneObjectKey> _edit_drag_snapshot_key(const DragSnapshot& s);

// Replaces the survey points of a grabbed area contour by detached vertices at the same
// places and takes the snapshot's copies again; nothing for other rows.
void detach_area_contour_for_edit(GripModel& m, DragSnapshot& s);

// One drag step: world is the snapped cursor (east, north), delta its offset from the
// press. `snapped_survey_point` answers the survey point within the snap radius of the
// cursor, leaving the given point out (surface boundaries hop between points).
struct DragStepInput {
    int control_index = 0;
    QPointF world;
    QPointF delta;
    std::function<PointPtr(const Point* exclude)> snapped_survey_point;
};
// False when the step stopped early (a surface boundary without a target).
bool apply_drag_step(GripModel& m, const DragSnapshot& s, const DragStepInput& in);

// Vertex operations. A list is closed when its first and last vertex differ by less than
// 1e-6 on both axes: vertex 0 and the last then move together.
void _set_polyline_vertex(Polyline2D& points, int index, QPointF world);
void _set_points_like_vertex(const GripModel& m, std::vector<PointPtr>& points, int index, QPointF world);
void _restore_points_like(const GripModel& m, const std::vector<VertexPositionCopy>& copies);
// Every vertex of every polyline of the level within eps of old_world on both axes goes
// to new_world.
void _sync_contour_junction_vertices(std::vector<Polyline2D>& polylines, QPointF old_world, QPointF new_world,
                                     double eps = 0.25);

// The record behind a snapshot, before or after a drag. Survey points, drawing elements
// and dimension parents are held as live objects; other records by list position and a
// copy that keeps its vertex objects with their coordinates.
struct EditOperationState {
    QString type;
    QString kind;
    QString attr;
    qint64 index = 0;
    PointPtr ref;
    double east = 0.0, north = 0.0;
    QString point_name;
    std::optional<QPointF> offset; // none: the label has no offset of its own
    DrawElementPtr element;
    DataMap data;
    std::any dimension_state;
    std::vector<Polyline2D> polylines;
    std::vector<PointPtr> points;
    StructuralLine line;
    // struct_line: the other lines that share a point with it, which follow its drag.
    std::vector<std::pair<qint64, StructuralLine>> other_lines;
    // struct_line: base and generated (then the other lines' generated); relief: upper
    // and lower; area: contour and none.
    std::vector<VertexPositionCopy> positions;
    std::vector<VertexPositionCopy> positions_b;
    LineSignRecord record;
    ReliefSymbolRecord relief;
    AreaSymbolRecord area;
    PointSignPlacement placement;

    bool empty() const { return type.isEmpty(); }
};

EditOperationState _capture_edit_operation_state(const GripModel& m, const DragSnapshot& s);
// Dimension states compare through the dimension code's own test (none: unequal).
bool _edit_operation_states_equal(const EditOperationState& a, const EditOperationState& b,
                                  const DimensionGripOps* dimension = nullptr);
// Writes the state into the model; what the canvas must drop afterwards is its business.
void apply_edit_operation_state(GripModel& m, const EditOperationState& st);

// The survey points a state moves in place (a dragged point, a structural line's base
// and generated points) with their coordinates in that state.
std::vector<VertexPositionCopy> moved_survey_points(const EditOperationState& st);

// Relief hachures: the upper edge sampled every 2 k metres, each sample joined towards
// the lower edge; fortified slopes get a circle beyond every odd stroke.
std::vector<QPointF> _sample_polyline_by_spacing(const std::vector<QPointF>& poly, double step);
std::vector<QPointF> _distribute_points_on_polyline(const std::vector<QPointF>& poly, int count);
void _recompute_symbol_strokes_after_contour_edit(const QString& kind, ReliefSymbolRecord& sym, double k,
                                                  double cliff_stroke_factor = 0.75);
// After an area's contour changed: the stored pattern goes (talus circles are generated
// again when the model can).
void _reset_area_generated_geometry_on_contour_change(const GripModel& m, const QString& kind,
                                                      AreaSymbolRecord& area);
// The record-side follow-up at the end of a drag: hachures, area patterns, the generated
// points of a structural line. The canvas drops its own caches.
void finalize_dependent_geometry(GripModel& m, const DragSnapshot& s);
// After a structural-line drag: every generated point goes back onto the base at the
// segment and fraction it had on the base of the press.
void redensify_structural_line(GripModel& m, const DragSnapshot& s);

} // namespace grip_edit
