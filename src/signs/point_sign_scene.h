#pragma once
// Placed point signs as selectable scene objects: one outline around the whole sign (a
// circle for nearly square blocks), picked inside and within a generous margin.
#include "model/scene_state.h"
#include "model/symbol_records.h"
#include "project/project.h"
#include "selection/scene_object.h"

#include <optional>
#include <vector>

// The key ("geodetic", index, "block") of a family's record.
SceneObjectKey point_sign_block_key(const QString& family_tag, qint64 index);
// The four plan corners (east, north) of the record's padded block box, or nothing.
std::optional<std::array<QPointF, 4>> placement_world_bbox_corners(const PointSignPlacement& s,
                                                                   const QString& survey_scale);
std::optional<SceneObject> build_point_placement_scene_object(const SceneObjectKey& key, const PointSignPlacement& s,
                                                              const QString& survey_scale, const SceneState& state,
                                                              const SceneObjectFactory& factory);
// The objects of every family in family order, records without an object left out.
void build_point_sign_scene_objects(const Project& project, const SceneState& state, const SceneObjectFactory& factory,
                                    std::vector<SceneObject>& out);
// The object of one record named by its key, or nothing.
std::optional<SceneObject> build_point_sign_scene_object_at_key(const Project& project, const SceneObjectKey& key,
                                                                const SceneState& state,
                                                                const SceneObjectFactory& factory);

// Where Move/Copy ("move", "copy"), Rotate ("rotate") or Scale ("scale") would put the
// record; any other mode leaves it as it is.
PointSignPlacement preview_placement_for_transform(const PointSignPlacement& s, double base_east, double base_north,
                                                   double target_east, double target_north, const QString& mode,
                                                   double angle_degrees = 0.0, double scale_factor = 1.0);
// The distinct indices of a family's records named by the keys, in first-seen order.
std::vector<std::size_t> point_sign_indices_from_keys(const QString& family_tag, const std::vector<SceneObjectKey>& keys);
