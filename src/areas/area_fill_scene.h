#pragma once
// Single fill elements as selectable objects: which keys name one element of an area
// fill, how large its pick and selection circles are, which list of a record holds it,
// and the copy of a generated fill into the record before one element is edited.
// Widget-free.
#include "areas/area_fill_cache.h"
#include "canvas/canvas_types.h"
#include "model/symbol_records.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

struct SceneObject;

// (kind, n, part, j) of an area kind with part line, tree, circle, stroke, polygon or triangle.
bool is_area_symbol_pattern_key(const SceneObjectKey& key);

// A bush cell: one main circle and up to six filled satellites after it.
bool is_area_bush_satellite_circle(const FillCircle& c);
std::size_t bush_circle_group_length(const std::vector<FillCircle>& circles, std::size_t main_idx);

// "outline_marks" or "placements": the list a surface record's tree elements live in.
QString surface_dxf_pattern_field(const AreaSymbolRecord& record, const AreaFillEntry* entry);

// The pick radius (metres) of one placement or mark of a block-filled or surface kind.
double area_placement_pick_radius_world(const QString& kind, const AreaFillEntry& entry, double k);

// Pick sizes and the selection circle of a fill element (screen pixels); other objects
// stay as they are.
void apply_area_pattern_pick_metadata(SceneObject& obj);
void apply_area_pattern_selection_affordance(SceneObject& obj);

// Copies the entry's generated list of a part (line, stroke, circle, polygon, triangle,
// tree) into the record unless the record holds one already.
void materialize_area_fill_part(AreaSymbolRecord& record, const QString& kind, const QString& part,
                                const AreaFillEntry& entry);
// A record's stored fill lists carried along with its outline: every position mapped,
// radii and mark sizes scaled, turns mapped (a whole area moved, turned, scaled, mirrored).
void map_area_stored_fill(AreaStoredFill& fill, const std::function<QPointF(QPointF)>& position,
                          const std::function<double(double)>& size, const std::function<double(double)>& plan_angle);

// Maps element j of a part of the record's stored lists: its positions by `position`, a
// circle's radius by `size` (a bush cell whole); placements and marks keep their turn and
// size. False when the record holds no such element.
bool map_area_fill_element(AreaSymbolRecord& record, const QString& kind, const QString& part, qint64 j,
                           const std::function<QPointF(QPointF)>& position, const std::function<double(double)>& size);
// Moves element j of a part (line, stroke, circle, polygon, triangle, tree) of the
// record's stored lists by delta; false when the record holds no such element.
bool translate_area_fill_element(AreaSymbolRecord& record, const QString& kind, const QString& part, qint64 j,
                                 QPointF delta);
// Whether the part's stored list (or generated list, for a record without one) has element j.
bool area_fill_part_has_element(const AreaSymbolRecord& record, const QString& kind, const QString& part, qint64 j);
// Stored fill lists equal item by item (absent and empty differ).
bool same_area_stored_fill(const AreaStoredFill& a, const AreaStoredFill& b);

// Removes the given elements (positions in the part's list) from the record's stored list;
// a bush circle takes its satellites with it. Returns the positions removed.
std::vector<qint64> remove_area_fill_elements(AreaSymbolRecord& record, const QString& kind, const QString& part,
                                              std::vector<qint64> positions);
