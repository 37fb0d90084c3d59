#pragma once
// A picked object as a BoundarySpec: from the stored world geometry of the record its
// scene key names, else from its on-screen form. Stored geometry always wins, so a line
// zoomed out to one pixel still gives its true end points.
#include "canvas/canvas_types.h"
#include "canvas/element_geometry.h"
#include "geometry/boundary_spec.h"
#include "model/draw_element.h"
#include "model/model_list.h"
#include "model/scene_state.h"
#include "model/surface_records.h"
#include "model/symbol_records.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct SceneObject;

namespace edit_trim {

// Area kinds whose keys index the canvas's area-symbol cache.
extern const std::array<const char*, 20> _SYMBOL_AREA_KINDS;
// Area kinds whose keys index the record list directly.
extern const std::array<const char*, 3> _EXTRA_AREA_KINDS;
struct KindList {
    const char* kind;
    const char* list;
};
// Relief key kind to its main-window list.
extern const std::array<KindList, 4> _SLOPE_KIND_ATTR;
// Line-sign key kind to its main-window list, in resolver order.
extern const std::array<KindList, 5> _LINES_SYMBOL_RESOLVERS;

// What the key reader reads of the main window and the canvas. Lists are keyed by the
// scene-key kind ("lines_fences", "forest", "cliff_symbol"); a missing list resolves
// nothing of its kind.
struct EditModel {
    // False without a main window: then only "draw" keys resolve, by the canvas lookup.
    bool has_main_window = false;
    const ModelList<DrawElementPtr>* draw_elements = nullptr;
    const ModelList<ElevationContour>* elevation_contours = nullptr;
    const ModelList<StructuralLineEntry>* structural_lines = nullptr;
    std::vector<std::pair<QString, const ModelList<LineSignRecord>*>> line_signs;
    std::vector<std::pair<QString, const ModelList<AreaSymbolRecord>*>> areas;
    std::vector<std::pair<QString, const ModelList<ReliefSymbolRecord>*>> reliefs;
    // The canvas's element lookup by run-time identity, tried before the list scan.
    std::function<DrawElementPtr(std::uint64_t)> canvas_draw_element;
    // The area-symbol cache's source index of an area key's index; without it the cache
    // rule is applied to the list (entries are the records of at least 3 contour points).
    std::function<std::optional<std::size_t>(const QString& kind, qint64 index)> area_record_index;
    QString survey_scale = QStringLiteral("1000");

    const ModelList<LineSignRecord>* line_sign_list(const QString& kind) const;
    const ModelList<AreaSymbolRecord>* area_list(const QString& kind) const;
    const ModelList<ReliefSymbolRecord>* relief_list(const QString& kind) const;
};

// The record position of an area key's index: the index itself for talus, gravel and
// boulder; the cache entry's source index for the other kinds. Nothing outside the list.
std::optional<std::size_t> resolve_area_record_index(const EditModel& model, const QString& kind, qint64 index);

// The drawing element of a ("draw", identity, ...) key: the canvas lookup first, then
// the main window's list.
DrawElementPtr _find_draw_element_for_edit(const EditModel& model, const SceneObjectKey& key);
// The arc of an element for edits: the stored centre, radius and angles when all are
// numbers (their direction kept), else the canvas's reader (three points first).
std::optional<element_geometry::ArcGeometry> _draw_arc_geometry_for_edit(const DataMap& data);

// The spec from the stored geometry of the record the key names; nothing for kinds it
// does not handle (surface boundaries, points, labels, dimensions, point signs) and for
// keys that do not resolve.
std::optional<BoundarySpec> _world_boundary_spec_from_scene_key(const EditModel& model, const SceneObjectKey& key);

// The on-screen geometry of a picked object converted to world metres ("line",
// "polyline", "polygon", "circle"); nothing for other shapes.
std::optional<BoundarySpec> boundary_from_screen_geometry(const SceneObject& object, const SceneState& state);
// The spec of a picked scene object: nothing without a valid view; the stored geometry
// of its key when that resolves, else its on-screen form.
std::optional<BoundarySpec> boundary_from_scene_object(const EditModel& model, const SceneState* state,
                                                       const SceneObject& object);

} // namespace edit_trim
