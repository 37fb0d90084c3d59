#pragma once
// The project document: everything a project file holds and everything an undo step may
// change, with no widget. It owns every model list (the surface boundaries included), the
// project header, the keyed scene state (style overrides, hidden keys, label offsets,
// draw-order buckets), the dirty flag and the undo history. New, Close, Open and Merge
// change it only through the operations below and the merge command. The window reaches
// it through project(); the canvas still keeps reference members of the old names onto it.
#include "app/command.h"
#include "areas/area_fill_cache.h"
#include "canvas/canvas_types.h"
#include "model/draw_element.h"
#include "model/model_list.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "model/symbol_records.h"
#include "project/records_as_read.h"
#include "selection/scene_style_overrides.h"

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace project {
struct ProjectModel;
}

class Project {
public:
    Project() = default;
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    // --- Header (text, as typed) ---
    QString project_name = QStringLiteral("Новый проект");
    QString project_folder;
    QString survey_scale = QStringLiteral("1000");
    QString contour_height = QStringLiteral("0.5");
    QString thick_contour_step = QStringLiteral("5");
    QString msk_name;
    QString msk_prj;
    // The file the project was opened from or last saved to (absolute); empty for a
    // project never saved.
    QString _project_file_path;
    // True for a named project with a folder (the exit question, menu rules, title).
    bool has_named_project() const;

    // --- Model lists ---
    ModelList<PointPtr> points;
    ModelList<TinTriangle> tin_triangles;
    LockedEdgeSet locked_edges;
    ModelList<ElevationContour> elevation_contours;
    ModelList<StructuralLineEntry> structural_lines;
    // The surface boundaries (each at least 3 survey points); the position is the
    // boundary number.
    ModelList<std::vector<PointPtr>> completed_contours;
    ModelList<PointSignPlacement> geodetic_symbols;
    ModelList<PointSignPlacement> geological_symbols;
    ModelList<PointSignPlacement> structure_symbols;
    ModelList<PointSignPlacement> networks_symbols;
    ModelList<PointSignPlacement> roads_symbols;
    ModelList<PointSignPlacement> hydro_symbols;
    ModelList<PointSignPlacement> landmark_symbols;
    ModelList<PointSignPlacement> trees_symbols;
    ModelList<LineSignRecord> lines_networks_symbols;
    ModelList<LineSignRecord> lines_fences_symbols;
    ModelList<LineSignRecord> lines_vegetation_symbols;
    ModelList<LineSignRecord> lines_walls_symbols;
    ModelList<LineSignRecord> lines_railways_symbols;
    ModelList<AreaSymbolRecord> forest_areas;
    ModelList<AreaSymbolRecord> sparse_forest_areas;
    ModelList<AreaSymbolRecord> forest_regrowth_areas;
    ModelList<AreaSymbolRecord> windfall_areas;
    ModelList<AreaSymbolRecord> clearcut_areas;
    ModelList<AreaSymbolRecord> forest_dxf_areas;
    ModelList<AreaSymbolRecord> bush_dxf_areas;
    ModelList<AreaSymbolRecord> herb_dxf_areas;
    ModelList<AreaSymbolRecord> garden_dxf_areas;
    ModelList<AreaSymbolRecord> aquatic_dxf_areas;
    ModelList<AreaSymbolRecord> surface_dxf_areas;
    ModelList<AreaSymbolRecord> landslide_areas;
    ModelList<AreaSymbolRecord> grass_areas;
    ModelList<AreaSymbolRecord> tall_grass_areas;
    ModelList<AreaSymbolRecord> garden_areas;
    ModelList<AreaSymbolRecord> reed_areas;
    ModelList<AreaSymbolRecord> bush_areas;
    ModelList<AreaSymbolRecord> lawn_areas;
    ModelList<AreaSymbolRecord> stone_areas;
    ModelList<AreaSymbolRecord> gravel_areas;
    ModelList<AreaSymbolRecord> boulder_areas;
    ModelList<AreaSymbolRecord> talus_areas;
    ModelList<AreaSymbolRecord> bog_areas;
    ModelList<DrawElementPtr> draw_elements;
    ModelList<ReliefSymbolRecord> cliff_symbols;
    ModelList<ReliefSymbolRecord> rock_symbols;
    ModelList<ReliefSymbolRecord> slope_symbols;
    ModelList<ReliefSymbolRecord> slope_fortified_symbols;
    std::optional<std::vector<GridNode>> grid_nodes;
    std::optional<std::vector<SurfaceContourMeta>> surface_contours;
    // Records of the opened file no subsystem uses yet; Save writes them back unchanged.
    project::RecordsAsRead project_records_as_read;

    // The sign, relief and area lists in the order of the file's list names
    // (SIGN_LIST_KEYS, RELIEF_LIST_KEYS, AREA_LIST_KEYS).
    std::array<ModelList<PointSignPlacement>*, 8> point_sign_lists();
    std::array<ModelList<LineSignRecord>*, 5> line_sign_lists();
    std::array<ModelList<ReliefSymbolRecord>*, 4> relief_lists();
    std::array<ModelList<AreaSymbolRecord>*, 23> area_lists();

    // --- Keyed scene state: records keyed by scene objects ---
    // Key to its style override, in insertion order.
    SceneStyleOverrideMap scene_object_style_overrides;
    // Hidden (deleted) scene objects; the revision moves whenever the set changes.
    QSet<SceneObjectKey> deleted_scene_object_keys;
    qint64 _deleted_scene_keys_revision = 0;
    // Point name to the (east, north) offset of its label in metres; whoever changes it
    // bumps the revision.
    QHash<QString, QPointF> _point_label_offsets_world;
    std::uint64_t _point_label_offsets_revision = 0;
    // Sets (nothing: removes) a label's offset and bumps the revision.
    void set_point_label_offset(const QString& name, std::optional<QPointF> offset);
    // Where the label of the point at world_en with text height h starts, its offset added.
    QPointF point_label_anchor_world(const QString& name, const QPointF& world_en, double h) const;
    // Key to its batch ("above_points", "below_contours"), in insertion order.
    std::vector<std::pair<SceneObjectKey, QString>> scene_object_z_orders;

    // --- Dirty flag and undo history ---
    bool project_dirty = false;
    // Moves with every model change through the executor, recording, undo and redo.
    std::uint64_t model_revision = 0;
    // Moves with model_revision except for commands that change the drawing elements only:
    // what the survey layer images are keyed on.
    std::uint64_t survey_revision = 0;
    std::vector<CommandPtr> undo_stack;
    std::vector<CommandPtr> redo_stack;

    // The generated fills of the area lists, built on first use after a change of a
    // list's identity or length or of the survey scale; in-place edits drop them.
    mutable AreaFillCaches area_fill_caches;

    // --- Replacing the whole project: New, Close and Open ---
    // The sign, relief and area lists emptied and the grid nodes set to an empty list.
    void clear_symbol_lists();
    // New and Close: every model list emptied (the grid nodes and the file's sign
    // records too) and no keyed state left.
    void clear_model();
    // The header of a new project with that name and no file.
    void reset_header(const QString& name);
    // The same header values, the file path left as it is.
    void reset_header_values(const QString& name);
    // The model was replaced: no history and a new model revision.
    void reset_history();
    // No overrides, hidden keys, label offsets or draw-order buckets.
    void clear_scene_keyed_state();
    // Open: the header, every list and the keyed state of the model read from a file, and
    // the history reset. The boundaries' metadata and the locked edges start empty.
    void replace_with(project::ProjectModel&& model, const QString& file_path);
    // What Save writes of the project (the view and settings blocks are the window's).
    // With lend, the model reads the point list and the TIN in place (for one write).
    project::ProjectModel to_model(bool lend) const;
};
