/*
 * Pairs each of the project's record lists with its scene-key kind in one EditModel, where edit
 * code finds records by key. Kinds and lists are matched by position, so each kind table must keep
 * the order of the accessor it is paired with. The boundary of a picked object is resolved from
 * this model together with the view's scene state.
 */
#include "edit/edit_model_gui.h"

#include "app/workbench.h"
#include "input/canvas_tool.h"
#include "model/scene_state.h"
#include "areas/area_fill_hooks.h"
#include "project/project_document.h"
#include "project/project_operations.h"
#include "selection/scene_object.h"

#include <cstring>

using namespace edit_trim;

EditModel edit_model_of(Workbench& workbench) { return edit_model_of(workbench.project()); }

std::optional<BoundarySpec> boundary_from_picked_object(CanvasToolView& view, Workbench* workbench,
                                                        const SceneObject& object)
{
    const SceneState state = view.scene_state();
    // Without a workbench the model is empty, which leaves the scene state as the only source of
    // the boundary.
    const EditModel model = workbench ? edit_model_of(*workbench) : EditModel{};
    return boundary_from_scene_object(model, &state, object);
}

EditModel edit_model_of(Project& window)
{
    EditModel m;
    m.has_main_window = true;
    m.draw_elements = &window.draw_elements;
    m.elevation_contours = &window.elevation_contours;
    m.structural_lines = &window.structural_lines;
    m.survey_scale = window.survey_scale;
    const auto signs = window.line_sign_lists();
    for (std::size_t i = 0; i < signs.size(); ++i)
        m.line_signs.emplace_back(QString::fromLatin1(_LINES_SYMBOL_RESOLVERS[i].kind), signs[i]);
    // relief_lists gives cliff, rock, slope and fortified slope, in that order.
    const auto reliefs = window.relief_lists();
    const char* relief_kinds[] = {"cliff_symbol", "rock_symbol", "slope_symbol", "slope_fort_symbol"};
    for (std::size_t i = 0; i < reliefs.size(); ++i)
        m.reliefs.emplace_back(QString::fromLatin1(relief_kinds[i]), reliefs[i]);
    const auto areas = window.area_lists();
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const char* list = project::AREA_LIST_KEYS[i];
        // Cuts the six characters of "_areas" off the key, so a key of 11 characters gives a kind
        // of 5. Each key must end in that suffix, as the length is unsigned and would wrap for a
        // shorter one.
        const std::size_t kind_len = std::strlen(list) - std::strlen("_areas");
        m.areas.emplace_back(QString::fromLatin1(list, static_cast<int>(kind_len)), areas[i]);
    }
    m.area_record_index = area_record_index_hook(window);
    return m;
}
