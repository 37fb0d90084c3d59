#pragma once
// Grip editing of a dimension group: the grips of either kind, one drag step that
// rewrites the parent and at once re-syncs every child line and the text from it, and
// the before/after edit states the grip drag records for undo. Widget-free: the drag of
// Select mode converts and snaps the cursor and calls these with plane (east, north).
#include "cogo/dimension_records.h"

#include <QPointF>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// A parent whose dim_type is "angular" in any case, or that has vertex and start_angle.
bool is_angular_dimension(const DataMap& parent_data);

// The children of a parent: its lines by id in list order, and its text (the last one).
struct DimensionChildren {
    std::vector<std::pair<QString, DrawElementPtr>> lines;
    DrawElementPtr text;
    DrawElement* line(const QString& id) const;
};
DimensionChildren dimension_children_by_id(const DrawElement& parent, const std::vector<DrawElementPtr>& draw_elements);
// The same from the members an index found (no pass over the list).
DimensionChildren dimension_children_of(const DimensionMembers& members);

// Grips in world metres, in grip order (none for missing or degenerate geometry).
std::vector<QPointF> build_dimension_grips_world(const DataMap& parent_data);
std::vector<QPointF> build_angular_dimension_grips_world(const DataMap& parent_data);

// One drag step: grip 0 pins the text at the position, the others change a measured
// point, the offset or the arc radius; then the children are re-synced. False for an
// unknown grip, a refused step (the measured points would meet) or a failed re-sync.
bool drag_dimension_grip(DrawElement& parent, const DimensionChildren& children, int grip_index, double east,
                         double north);
bool drag_dimension_grip(DrawElement& parent, const std::vector<DrawElementPtr>& draw_elements, int grip_index,
                         double east, double north);
// Re-sync of the children from the parent (angular parents go to the angular re-sync).
bool apply_dimension_to_children(DrawElement& parent, const DimensionChildren& children);
// radius_before: the arc radius before the drag step, which scales offset_mm.
bool apply_angular_dimension_to_children(DrawElement& parent, const DimensionChildren& children,
                                         std::optional<double> radius_before = std::nullopt);

// The "dimension" variant of the grip drag's edit state.
struct DimensionEditState {
    DataMap parent_data;
    std::vector<std::pair<std::uint64_t, DataMap>> children;
    std::optional<std::pair<std::uint64_t, DataMap>> text;
    bool operator==(const DimensionEditState& o) const
    {
        return parent_data == o.parent_data && children == o.children && text == o.text;
    }
};
DimensionEditState capture_dimension_edit_state(const DrawElement& parent,
                                                const std::vector<DrawElementPtr>& draw_elements);
void apply_dimension_edit_state(DrawElement& parent, const std::vector<DrawElementPtr>& draw_elements,
                                const DimensionEditState& state);
bool dimension_edit_states_equal(const DimensionEditState& a, const DimensionEditState& b);
