/*
 * Implements the operations that empty, replace or export the whole project, plus the placing of
 * point labels. The list tables give the sign, relief and area lists a fixed order, and loading,
 * saving and clearing all walk those tables instead of naming each list. replace_with takes over a
 * model read from a file and to_model builds one for writing, so a field handled in one normally
 * needs its counterpart in the other. Revision counters move along with the keyed state and the
 * history, so that whatever is keyed on them sees the change.
 */
#include "project/project.h"

#include "project/project_document.h"
#include "selection/scene_state_io.h"

#include <QFileInfo>

bool Project::has_named_project() const
{
    // The default name counts as unnamed even when a folder is set, so the literal must stay equal
    // to the initial value of project_name.
    return !project_name.isEmpty() && project_name != QStringLiteral("Новый проект") && !project_folder.isEmpty();
}

std::array<ModelList<PointSignPlacement>*, 8> Project::point_sign_lists()
{
    // replace_with and to_model pair these entries with the model's lists by index alone. Swapping
    // two of them would still compile, but would load and save signs under the wrong list.
    return {&geodetic_symbols, &geological_symbols, &structure_symbols, &networks_symbols,
            &roads_symbols,    &hydro_symbols,      &landmark_symbols,  &trees_symbols};
}

std::array<ModelList<LineSignRecord>*, 5> Project::line_sign_lists()
{
    return {&lines_networks_symbols, &lines_fences_symbols, &lines_vegetation_symbols, &lines_walls_symbols,
            &lines_railways_symbols};
}

std::array<ModelList<ReliefSymbolRecord>*, 4> Project::relief_lists()
{
    return {&cliff_symbols, &rock_symbols, &slope_symbols, &slope_fortified_symbols};
}

std::array<ModelList<AreaSymbolRecord>*, 23> Project::area_lists()
{
    // This is not the declaration order of the header: landslide_areas is declared right after
    // surface_dxf_areas but stands next to last here. A new list needs its place here, or
    // clearing, loading and saving all pass it by.
    return {&forest_areas,     &sparse_forest_areas, &forest_regrowth_areas, &windfall_areas,
            &clearcut_areas,   &forest_dxf_areas,    &bush_dxf_areas,        &herb_dxf_areas,
            &garden_dxf_areas, &aquatic_dxf_areas,   &surface_dxf_areas,     &grass_areas,
            &garden_areas,     &bog_areas,           &tall_grass_areas,      &reed_areas,
            &lawn_areas,       &stone_areas,         &gravel_areas,          &boulder_areas,
            &talus_areas,      &landslide_areas,     &bush_areas};
}

void Project::clear_symbol_lists()
{
    for (auto* list : area_lists())
        list->clear();
    for (auto* list : relief_lists())
        list->clear();
    for (auto* list : point_sign_lists())
        list->clear();
    for (auto* list : line_sign_lists())
        list->clear();
    // Leaves the optional holding an empty list rather than no value; to_model copies that
    // difference into the model.
    grid_nodes = std::vector<GridNode>{};
}

// Leaves the header, the undo history and the model revisions alone; reset_header and
// reset_history cover those.
void Project::clear_model()
{
    points.clear();
    completed_contours.clear();
    tin_triangles.clear();
    structural_lines.clear();
    elevation_contours.clear();
    locked_edges.clear();
    surface_contours = std::vector<SurfaceContourMeta>{};
    clear_symbol_lists();
    project_records_as_read = {};
    draw_elements.clear();
    clear_scene_keyed_state();
}

void Project::reset_header_values(const QString& name)
{
    project_name = name;
    project_folder.clear();
    // These defaults repeat the member initializers of the class, so change both together.
    survey_scale = QStringLiteral("1000");
    contour_height = QStringLiteral("0.5");
    thick_contour_step = QStringLiteral("5");
    msk_name.clear();
    msk_prj.clear();
}

void Project::reset_header(const QString& name)
{
    reset_header_values(name);
    _project_file_path.clear();
}

void Project::reset_history()
{
    undo_stack.clear();
    redo_stack.clear();
    // The counters only grow and are never set back to zero, so a value remembered from the
    // previous model can't match the new one by a restart.
    ++model_revision;
    ++survey_revision;
}

void Project::clear_scene_keyed_state()
{
    scene_object_style_overrides.clear();
    // An already empty set keeps its revision, as nothing changed. The label revision below moves
    // in any case.
    if (!deleted_scene_object_keys.isEmpty()) {
        deleted_scene_object_keys.clear();
        ++_deleted_scene_keys_revision;
    }
    _point_label_offsets_world.clear();
    _point_label_offsets_revision = next_scene_revision();
    scene_object_z_orders.clear();
}

void Project::set_point_label_offset(const QString& name, std::optional<QPointF> offset)
{
    if (offset)
        _point_label_offsets_world.insert(name, *offset);
    else
        _point_label_offsets_world.remove(name);
    // Moves even when the name had no offset to remove or the new offset equals the old one.
    _point_label_offsets_revision = next_scene_revision();
}

QPointF Project::point_label_anchor_world(const QString& name, const QPointF& world_en, double h) const
{
    // A point without a stored offset gets (0, 0), leaving just the gap that scales with the text
    // height. With h = 2, a point at (100, 200) and an offset of (1, -1), the label starts at (100
    // + 1.2 + 1, 200 + 0.6 - 1) = (102.2, 199.6).
    const QPointF d = _point_label_offsets_world.value(name, QPointF(0, 0));
    return QPointF(world_en.x() + 0.6 * h + d.x(), world_en.y() + 0.3 * h + d.y());
}

// Moves the lists out of the model, which should not be used afterwards. The dirty flag is not
// touched here.
void Project::replace_with(project::ProjectModel&& m, const QString& file_path)
{
    project_name = m.header.name;
    project_folder = m.header.folder;
    survey_scale = m.header.survey_scale;
    contour_height = m.header.contour_height;
    thick_contour_step = m.header.thick_contour_step;
    msk_name = m.header.msk_name;
    msk_prj = m.header.msk_prj;
    points = std::move(m.points);
    completed_contours = std::move(m.boundaries);
    tin_triangles = std::move(m.tin_triangles);
    elevation_contours = std::move(m.elevation_contours);
    structural_lines = std::move(m.structural_lines);
    // Neither the locked edges nor the boundary metadata is part of what to_model exports, so
    // those of the previous project must be dropped here.
    locked_edges.clear();
    surface_contours = std::vector<SurfaceContourMeta>{};
    const auto ps = point_sign_lists();
    for (std::size_t i = 0; i < ps.size(); ++i)
        *ps[i] = std::move(m.point_signs[i]);
    const auto ls = line_sign_lists();
    for (std::size_t i = 0; i < ls.size(); ++i)
        *ls[i] = std::move(m.line_signs[i]);
    const auto rl = relief_lists();
    for (std::size_t i = 0; i < rl.size(); ++i)
        *rl[i] = std::move(m.relief[i]);
    const auto al = area_lists();
    for (std::size_t i = 0; i < al.size(); ++i)
        *al[i] = std::move(m.areas[i]);
    grid_nodes = std::move(m.grid_nodes);
    draw_elements = std::move(m.draw_elements);
    // Held only so that to_model can hand them back at the next save.
    project_records_as_read = {std::move(m.signs_as_read), std::move(m.kept_lists)};

    // The file's keyed state replaces the open one (draw-order buckets are not saved).
    scene_object_z_orders.clear();
    // m.draw_elements was moved from above, so the keys are resolved through the separate list of
    // elements by file position.
    SceneStateRead read =
        scene_state_from_file(m.style_overrides, m.hidden_keys, m.label_offsets, m.draw_elements_at_file_positions);
    scene_object_style_overrides.assign(std::move(read.overrides));
    // Building a set from the keys read drops duplicates.
    deleted_scene_object_keys = QSet<SceneObjectKey>(read.hidden.begin(), read.hidden.end());
    ++_deleted_scene_keys_revision;
    _point_label_offsets_world = std::move(read.offsets);
    _point_label_offsets_revision = next_scene_revision();

    reset_history();
    // Stored as an absolute path so that a later change of the working directory doesn't alter
    // which file it means.
    _project_file_path = file_path.isEmpty() ? QString() : QFileInfo(file_path).absoluteFilePath();
}

project::ProjectModel Project::to_model(bool lend) const
{
    // Only vec() may be called through p: this method is const, and writing to a list here would
    // change the project during a save.
    Project& p = const_cast<Project&>(*this); // the list tables hand out mutable lists
    project::ProjectModel m;
    m.header = {project_name, project_folder, survey_scale, contour_height, thick_contour_step, msk_name, msk_prj};
    if (lend) {
        // The model then points into this project's own lists and its points and tin_triangles
        // stay unfilled. The project must outlive the model and leave both lists unchanged while
        // it is in use.
        m.lent_points = &points.vec();
        m.lent_tin = &tin_triangles.vec();
    } else {
        m.points = points.vec();
        m.tin_triangles = tin_triangles.vec();
    }
    m.boundaries = completed_contours.vec();
    m.elevation_contours = elevation_contours.vec();
    m.structural_lines = structural_lines.vec();
    const auto ps = p.point_sign_lists();
    for (std::size_t i = 0; i < ps.size(); ++i)
        m.point_signs[i] = ps[i]->vec();
    const auto ls = p.line_sign_lists();
    for (std::size_t i = 0; i < ls.size(); ++i)
        m.line_signs[i] = ls[i]->vec();
    const auto rl = p.relief_lists();
    for (std::size_t i = 0; i < rl.size(); ++i)
        m.relief[i] = rl[i]->vec();
    const auto al = p.area_lists();
    for (std::size_t i = 0; i < al.size(); ++i)
        m.areas[i] = al[i]->vec();
    m.grid_nodes = grid_nodes;
    m.draw_elements = draw_elements.vec();
    // Takes the copy in m.draw_elements, so it has to come after that copy is made.
    SceneStateFileForm keyed = scene_state_to_file(scene_object_style_overrides, deleted_scene_object_keys,
                                                   _point_label_offsets_world, m.draw_elements);
    m.style_overrides = std::move(keyed.overrides);
    m.hidden_keys = std::move(keyed.hidden);
    m.label_offsets = std::move(keyed.offsets);
    // Copied, not moved, so that every later save can write the same records again.
    m.signs_as_read = project_records_as_read.signs;
    m.kept_lists = project_records_as_read.kept_lists;
    return m;
}
