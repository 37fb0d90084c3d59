/*
 * Drives the tool entries of the menus from one table, where each row ties a menu entry and its
 * action to a tool, its preconditions, texts and optional hooks. Starting a row either hands over
 * to the row's own handler or goes through checks, prompt, tool start and the record for Repeat.
 * Repeat stores the tool id and symbol, finds the row again and takes the same path, so
 * preconditions are tested anew. The small functions ahead of the table adapt window, workbench
 * and symbol handlers to the plain function pointers that rows hold.
 */
#include "app/menu_tool_table.h"

#include "app/main_window.h"
#include "areas/area_menus.h"
#include "signs/line_sign_tool_gui.h"
#include "signs/sign_menus.h"
#include "surface/boundary_tools_gui.h"
#include "surface/contour_smoothing_tool_gui.h"
#include "surface/delete_tin_tool_gui.h"
#include "surface/structural_line_tools_gui.h"
#include "surface/structural_lines.h"
#include "app/workbench.h"
#include "canvas/drawing_widget.h"
#include "input/tool_start_gui.h"
#include "selection/delete_tools.h"
#include "surface/main_window_surface_host.h"

#include <QStatusBar>

namespace {

using M = MenuStarters;
using N = MenuNeed;
// A null Russian text marks a row without a name of its own. last_command_name then takes the name
// from the menu text of the row's action.
constexpr Tr3 kMenuText{nullptr, nullptr, nullptr};
// Set as the row's own name, so it takes precedence over the menu text when the command is
// recorded.
constexpr Tr3 kLineBearingName{"Создать по линии (створ)", "Create by line (bearing)", "通過線創建（方位）"};

// Wraps a member function so that it fits the row's run field. As a run handler it is called
// before the project check, the precondition and the last-command record in run_menu_tool, none of
// which happen for it there.
void run_edit_edge(MainWindow& w) { w.on_edit_edge_action_triggered(); }

// A handler that takes the workbench, run from a row with the window's.
template <void (*Run)(Workbench&)>
void on_bench(MainWindow& w)
{
    // The handler is a template argument, so each instance is a plain function with nothing
    // captured, and its address can sit in a table row.
    Run(surface_host(w));
}

// A check that takes the workbench, run from a row with the window's.
template <bool (*Ready)(Workbench&)>
bool on_bench_ready(MainWindow& w)
{
    // Same adaptation for the ready field: a false result makes run_menu_tool return before the
    // prompt, the tool start and the record for Repeat.
    return Ready(surface_host(w));
}

// Used as an after_start hook. The menu has just had the keyboard focus, and this moves it to the
// canvas once the tool is running.
void focus_canvas(MainWindow& w)
{
    if (w.drawing_widget)
        w.drawing_widget->setFocus();
}

// One sign of a family, by its run handler; an unknown symbol does nothing.
template <const SignRunHandlers& (*Handlers)()>
void run_point_sign(MainWindow& w, const QString& symbol)
{
    // The handler map is fetched when the row runs, not when the table is built, because the
    // template argument is the function that returns the map.
    const SignRunHandlers& handlers = Handlers();
    // The lookup uses find, so an unknown symbol adds no entry to the map. The handler receives
    // the workbench as a pointer, unlike the block handlers, which take a reference.
    if (const auto it = handlers.find(symbol); it != handlers.end())
        it->second(&surface_host(w));
}

// The family is fixed per row at compile time, and the symbol arrives at run time. The row of
// ToolId::lines_walls_draw, for instance, searches only the handlers of LineFamily::walls. A
// symbol not found there does nothing.
template <LineFamily F>
void run_line_sign(MainWindow& w, const QString& symbol)
{
    const SignRunHandlers& handlers = line_sign_run_handlers(F);
    if (const auto it = handlers.find(symbol); it != handlers.end())
        it->second(&surface_host(w));
}

// One symbol of a block family, by its handler.
void run_block_symbol(MainWindow& w, const QString& symbol)
{
    // A symbol without a handler gives a null pointer, and the call is then skipped without a
    // message.
    if (const AreaRunHandler run = area_run_handler(symbol))
        run(surface_host(w));
}

// Rows keep the address of their status text, so the text needs static storage. A temporary
// written inside the row would leave a dangling pointer.
constexpr Tr3 kDeleteStructuralLinePrompt{"Щёлкните по базовой линии для удаления. ПКМ — выход.",
                                          "Click base line to delete. RMB — exit.", "點擊基線以刪除。右鍵退出。"};

// Select needs something to select.
bool selectable_objects_ready(MainWindow& w)
{
    // A missing canvas becomes a null list and ends in the same warning as an empty scene. The
    // editing checks below differ, as they return silently without a canvas.
    const auto objects = w.drawing_widget ? w.drawing_widget->scene()._build_selectable_scene_objects() : nullptr;
    if (objects && !objects->objects.empty())
        return true;
    w.dialogs().warning(&w, w._tr("Нет объектов", "No objects", "沒有對象"),
                        w._tr("Нет графических объектов для выбора.", "No graphic objects to select.",
                              "沒有可選擇的圖形對象。"));
    return false;
}

// The Editing transforms need something to act on on the canvas: without a canvas nothing
// happens, without a selectable object the warning names the transform.
bool objects_to_edit(MainWindow& window, const Tr3& none_text)
{
    // The warning goes through the workbench here, so the language choice is made by its tr() and
    // not by the window's _tr().
    Workbench& w = surface_host(window);
    if (!w.drawing_widget())
        return false;
    // The list may be null as well as empty, and both count as nothing to edit. It is built anew
    // on each call, so the answer reflects the scene at the moment the command starts.
    const auto objects = w.drawing_widget()->scene()._build_selectable_scene_objects();
    if (objects && !objects->objects.empty())
        return true;
    w.show_warning(w.tr("Нет объектов", "No objects", "沒有對象"), w.tr(none_text.ru, none_text.en, none_text.zh));
    return false;
}

// Each warning is a named constant because ready_to_edit takes it as a reference template
// argument, which must refer to an object with static storage. A new transform needs its own
// constant beside these.
constexpr Tr3 kNoneToCopy{"Нет графических объектов для копирования.", "No graphic objects to copy.",
                          "沒有可複製的圖形對象。"};
constexpr Tr3 kNoneToMove{"Нет графических объектов для перемещения.", "No graphic objects to move.",
                          "沒有可移動的圖形對象。"};
constexpr Tr3 kNoneToRotate{"Нет графических объектов для поворота.", "No graphic objects to rotate.",
                            "沒有可旋轉的圖形對象。"};
constexpr Tr3 kNoneToScale{"Нет графических объектов для масштабирования.", "No graphic objects to scale.",
                           "沒有可縮放的圖形對象。"};
constexpr Tr3 kNoneToMirror{"Нет графических объектов для зеркалирования.", "No graphic objects to mirror.",
                            "沒有可鏡像的圖形對象。"};
constexpr Tr3 kNoneToOffset{"Нет графических объектов для подобия.", "No graphic objects to offset.",
                            "沒有可偏移的圖形對象。"};

// Binds one warning text into a function of the window alone, which is the shape the ready field
// expects. With kNoneToCopy, an empty scene warns about copying, and with kNoneToMove the same
// check warns about moving.
template <const Tr3& none_text>
bool ready_to_edit(MainWindow& w)
{
    return objects_to_edit(w, none_text);
}

// Delete acts on the selection when there is one, else on a selectable object picked by
// its tool.
bool ready_to_delete(MainWindow& window)
{
    Workbench& w = surface_host(window);
    DrawingWidget* canvas = w.drawing_widget();
    if (!canvas)
        return false;
    // A non-empty selection settles the question without building the object list. With three
    // selected keys the check passes here, and with none the scene is asked whether there is
    // anything to pick.
    if (!canvas->selection().selected_scene_object_keys.empty())
        return true;
    const auto objects = canvas->scene()._build_selectable_scene_objects();
    if (objects && !objects->objects.empty())
        return true;
    w.show_warning(w.tr("Нет объектов", "No objects", "沒有對象"),
                   w.tr("Нет графических объектов для удаления.", "No graphic objects to delete.",
                        "沒有可刪除的圖形對象。"));
    return false;
}

// A selection is deleted at once, without the tool.
bool delete_selection_at_once(MainWindow& window)
{
    // Serves as the instead hook of the Delete row, which runs after ready_to_delete. Returning
    // true tells run_menu_tool that the work is done and no tool is to be started. False, with an
    // empty selection, lets the tool start so that the user can pick an object.
    DrawingWidget* canvas = surface_host(window).drawing_widget();
    if (!canvas || canvas->selection().selected_scene_object_keys.empty())
        return false;
    // Runs the canvas's own DeleteObjectTool directly, so run_menu_tool starts no tool for this
    // deletion.
    canvas->tools().get<DeleteObjectTool>().run();
    return true;
}

// The precondition of the row, warned about when it fails.
bool need_met(MainWindow& w, MenuNeed need)
{
    // Always returns false, so a case can be written as "condition || warn(...)": the message
    // appears only when the condition fails, and the whole expression is then false.
    auto warn = [&](const Tr3& title, const Tr3& text) {
        w.dialogs().warning(&w, tr3(w.language, title), tr3(w.language, text));
        return false;
    };
    // The project is read here without a check, so the caller must have made sure that one is
    // open. run_menu_tool does so by calling check_project_exists first.
    const Project& p = w.project();
    switch (need) {
    case MenuNeed::none:
        return true;
    case MenuNeed::points:
        return !p.points.empty() || warn(ui_text::no_points_title, ui_text::no_points_text);
    // The grid is held through a pointer, so it is tested for null before it is tested for
    // emptiness. Both states give the same warning.
    case MenuNeed::grid:
        return (p.grid_nodes && !p.grid_nodes->empty()) || warn(ui_text::no_grid_title, ui_text::no_grid_text);
    case MenuNeed::elements:
        return !p.draw_elements.empty() || warn(ui_text::no_elements_title, ui_text::no_elements_text);
    // Lines are tested before points, so one warning at most is shown. A project with neither
    // reports the missing lines, and the missing points come up only after a line has been drawn.
    case MenuNeed::stationing:
        if (p.draw_elements.empty())
            return warn(ui_text::stationing_title, ui_text::stationing_no_lines);
        return !p.points.empty() || warn(ui_text::stationing_title, ui_text::stationing_no_points);
    }
    return true;
}

// Tries the row's own name, then the menu text of its action, then the raw action key. The
// "cogo_polar_action" row has kMenuText and so gets its name by the key, while "cogo_line_action"
// stops at kLineBearingName. The rows with a null action have a run or run_symbol handler and
// never get this far.
QString last_command_name(const MainWindow& w, const MenuToolRow& row)
{
    if (row.name.ru)
        return tr3(w.language, row.name);
    const MenuText* item = find_menu_text(QString::fromUtf8(row.action));
    return item ? tr3(w.language, item->text) : QString::fromUtf8(row.action);
}

} // namespace

// Fields are given by position: entry, action, tool, need, name, status, run, ready, follows_redo,
// instead, run_symbol, after_start. Trailing ones may be left out, but to set a late field the
// earlier ones must be spelled out. A new field placed in the middle would shift the values of the
// rows. A null entry marks a tool that is not reached through a MenuStarters method.
const std::vector<MenuToolRow>& menu_tool_table()
{
    // Built once, on the first call, and constant from then on. That keeps the row pointers handed
    // out by menu_tool_row valid for the rest of the run.
    static const std::vector<MenuToolRow> rows = {
        {&M::menu_points_create_new, "create_point_action", ToolId::create_point, N::none,
         {"Создать новую точку", "Create new point", "創建新點"}, &ui_text::status_create_point},
        {&M::menu_points_delete, "delete_point_action", ToolId::delete_point, N::none,
         {"Удалить точку", "Delete point", "刪除點"}, &ui_text::status_delete_point},
        {&M::menu_points_edit_height, "edit_height_action", ToolId::edit_height, N::none,
         {"Изменить высоту", "Edit height", "修改高程"}, &ui_text::status_edit_height},
        {&M::menu_points_delete_in_contour, "delete_in_contour_action", ToolId::delete_rect, N::none,
         {"Удалить точки в контуре", "Удалить точки в контуре", "Удалить точки в контуре"}},
        {&M::menu_surface_create_structural_line, "create_structural_action", ToolId::struct_line, N::points,
         {"Создать структурную линию", "Create structural line", "創建結構線"}},
        {&M::menu_surface_delete_structural_line, "delete_structural_action", ToolId::struct_line_delete, N::none,
         {DELETE_STRUCTURAL_LINE_NAME, DELETE_STRUCTURAL_LINE_NAME, DELETE_STRUCTURAL_LINE_NAME},
         &kDeleteStructuralLinePrompt, nullptr, on_bench_ready<structural_lines_to_delete>},
        {&M::menu_surface_create_contour_manual, "create_contour_manual_action", ToolId::contour_selection, N::none,
         {"Создать контур вручную", "Create boundary manually", "手動創建邊界"}, nullptr, nullptr,
         on_bench_ready<points_for_manual_boundary>, false},
        {&M::menu_surface_delete_contour, "delete_contour_action", ToolId::delete_contour, N::none,
         {"Удалить контур", "Delete boundary", "刪除邊界"}, nullptr, nullptr, nullptr, false},
        {&M::menu_surface_delete_tin, "delete_tin_action", ToolId::delete_tin, N::none,
         {"Удалить TIN", "Delete TIN", "刪除 TIN"}, nullptr, nullptr, on_bench_ready<tin_to_delete>},
        {&M::menu_surface_smooth_contour_segment, "smooth_contour_segment_action", ToolId::smooth_contour_segment,
         N::none, {"Сгладить участок горизонтали", "Smooth contour segment", "平滑等高線段"}, nullptr, nullptr,
         on_bench_ready<contours_to_smooth>, true, nullptr, nullptr, focus_canvas},
        {nullptr, "edit_edge_action", ToolId::edit_edge, N::none, kMenuText, nullptr, run_edit_edge},
        {&M::menu_cad_cogo_4th_from_3, "cogo_4th_from_3_action", ToolId::cogo_4th, N::points, kMenuText},
        {&M::menu_cad_cogo_perpendicular, "cogo_perpendicular_action", ToolId::cogo_perpendicular, N::points,
         kMenuText},
        {&M::menu_cad_cogo_linear_intersection, "cogo_linear_intersection_action", ToolId::cogo_linear_intersection,
         N::points, kMenuText},
        {&M::menu_cad_cogo_polar, "cogo_polar_action", ToolId::cogo_polar, N::points, kMenuText},
        {&M::menu_cad_cogo_line, "cogo_line_action", ToolId::cogo_line, N::points, kLineBearingName},
        {&M::menu_cad_cogo_line_intersection, "cogo_line_intersection_action", ToolId::cogo_line_intersection,
         N::points, kMenuText},
        {&M::menu_cad_cogo_divide_line_equal, "cogo_divide_equal_action", ToolId::cogo_divide_equal, N::points,
         kMenuText},
        {&M::menu_cad_cogo_perpendicular_to_line, "cogo_perp_to_line_action", ToolId::cogo_perp_to_line, N::points,
         kMenuText},
        {&M::menu_cad_drawing_line, "drawing_line_action", ToolId::drawing_line, N::points, {"Отрезок", "Line", "線段"}},
        {&M::menu_cad_drawing_polyline, "drawing_polyline_action", ToolId::drawing_polyline, N::points,
         {"Полилиния", "Polyline", "多段線"}},
        {&M::menu_cad_drawing_circle_center_radius, "drawing_circle_center_radius_action",
         ToolId::drawing_circle_center, N::points,
         {"Окружность (центр, радиус)", "Circle (center, radius)", "圓（圓心，半徑）"}},
        {&M::menu_cad_drawing_circle_3points, "drawing_circle_3points_action", ToolId::drawing_circle_3points,
         N::points, {"Окружность по 3-м точкам", "Circle by 3 points", "通過3個點創建圓"}},
        {&M::menu_cad_drawing_arc_3points, "drawing_arc_3points_action", ToolId::drawing_arc_3points, N::points,
         {"Дуга по 3-м точкам", "Arc by 3 points", "通過3個點創建弧"}},
        {&M::menu_cad_drawing_rectangle, "drawing_rectangle_action", ToolId::drawing_rectangle, N::points,
         {"Прямоугольник", "Rectangle", "矩形"}},
        {&M::menu_cad_drawing_stairs, "drawing_stairs_action", ToolId::drawing_stairs, N::points,
         {"Лестницы", "Stairs", "樓梯"}},
        {&M::menu_cad_drawing_polygon, "drawing_polygon_action", ToolId::drawing_polygon, N::points,
         {"Полигон", "Polygon", "多邊形"}},
        {&M::menu_cad_drawing_text, "drawing_text_action", ToolId::drawing_text, N::points, {"Текст", "Text", "文字"}},
        {&M::menu_cad_annotation_coord_cross, "annotation_coord_cross_action", ToolId::annotation_coord_cross,
         N::grid, {"Координаты крестов", "Coordinate crosses", "坐標十字"}},
        {&M::menu_cad_annotation_coord_leader, "annotation_coord_leader_action", ToolId::annotation_coord_leader,
         N::points, {"Выноска координат", "Coordinate leader", "坐標引線"}},
        {&M::menu_cad_annotation_stationing, "annotation_stationing_action", ToolId::annotation_stationing,
         N::stationing, {"Пикетаж по линии", "Stationing along line", "沿線里程"}},
        {&M::menu_cad_annotation_floor_height, "annotation_floor_height_action", ToolId::annotation_floor_height,
         N::none, {"Отметка высоты пола 1 этажа", "1st floor height mark", "一層樓面高度標記"}},
        {&M::menu_cad_annotation_slope_wall_height, "annotation_slope_wall_height_action",
         ToolId::annotation_slope_height, N::none,
         {"Высота откоса, стены, парапета", "Slope, wall, parapet height", "坡度、牆、護欄高度"}},
        {&M::menu_cad_annotation_water_edge, "annotation_water_edge_action", ToolId::annotation_water_edge, N::none,
         {"Урез воды", "Water edge mark", "水位邊標"}},
        {&M::menu_cad_dimension_linear, "dimension_linear_action", ToolId::drawing_dimension_linear, N::points,
         {"Линейный размер", "Linear dimension", "線性尺寸"}},
        {&M::menu_cad_dimension_angular, "dimension_angular_action", ToolId::drawing_dimension_angular, N::none,
         {"Угловой размер", "Angular dimension", "角度尺寸"}},
        {&M::menu_cad_delete_draw_element, "delete_draw_element_action", ToolId::delete_draw_element, N::elements,
         {"Удалить CAD-элемент", "Delete CAD element", "刪除 CAD 元素"}},
        {&M::menu_cad_edit_select, "edit_select_action", ToolId::edit_select, N::none,
         {"Выбор объекта", "Select object", "選擇對象"}, nullptr, nullptr, selectable_objects_ready, false},
        {&M::menu_cad_edit_delete, "edit_delete_action", ToolId::edit_delete, N::none, {"Удалить", "Delete", "刪除"},
         nullptr, nullptr, ready_to_delete, false, delete_selection_at_once},
        {&M::menu_cad_edit_copy, "edit_copy_action", ToolId::edit_copy, N::none, {"Копировать", "Copy", "複製"},
         nullptr, nullptr, ready_to_edit<kNoneToCopy>},
        {&M::menu_cad_edit_move, "edit_move_action", ToolId::edit_move, N::none, {"Переместить", "Move", "移動"},
         nullptr, nullptr, ready_to_edit<kNoneToMove>},
        {&M::menu_cad_edit_rotate, "edit_rotate_action", ToolId::edit_rotate, N::none,
         {"Повернуть", "Rotate", "旋轉"}, nullptr, nullptr, ready_to_edit<kNoneToRotate>},
        {&M::menu_cad_edit_scale, "edit_scale_action", ToolId::edit_scale, N::none,
         {"Масштабировать", "Scale", "縮放"}, nullptr, nullptr, ready_to_edit<kNoneToScale>},
        {&M::menu_cad_edit_mirror, "edit_mirror_action", ToolId::edit_mirror, N::none, {"Зеркало", "Mirror", "鏡像"},
         nullptr, nullptr, ready_to_edit<kNoneToMirror>},
        {&M::menu_cad_edit_offset, "edit_offset_action", ToolId::edit_offset, N::none, {"Подобие", "Offset", "偏移"},
         nullptr, nullptr, ready_to_edit<kNoneToOffset>},
        {&M::menu_cad_edit_trim, "edit_trim_action", ToolId::edit_trim, N::none,
         {"Обрезать до линии", "Trim to line", "修剪到線"}},
        {&M::menu_cad_edit_extend, "edit_extend_action", ToolId::edit_extend, N::none,
         {"Удлинить до линии", "Extend to line", "延伸到線"}},
        {&M::menu_cad_edit_split, "edit_split_action", ToolId::edit_split, N::none, {"Разделить", "Split", "分割"},
         nullptr, nullptr, nullptr, false},
        {&M::menu_cad_edit_connect, "edit_connect_action", ToolId::edit_connect, N::none,
         {"Соединить", "Connect", "連接"}, nullptr, nullptr, nullptr, false},
        {&M::menu_cad_edit_smooth_polyline, "edit_smooth_polyline_action", ToolId::edit_smooth_polyline, N::none,
         {"Сгладить полилинию", "Smooth polyline", "平滑多段線"}, nullptr, nullptr, nullptr, false},
        {&M::menu_cad_edit_text, "edit_text_action", ToolId::edit_text, N::none,
         {"Редактировать текст", "Edit text", "編輯文字"}, nullptr, nullptr, nullptr, false},
        // The Symbols entries run their handlers: the prompt follows the start, and the
        // soils' prompts carry the pattern step of the survey scale.
        {&M::menu_symbols_forest, nullptr, ToolId::forest_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_forest>},
        {&M::menu_symbols_sparse_forest, nullptr, ToolId::sparse_forest_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_sparse_forest>},
        {&M::menu_symbols_forest_regrowth, nullptr, ToolId::forest_regrowth_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_forest_regrowth>},
        {&M::menu_symbols_windfall, nullptr, ToolId::windfall_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_windfall>},
        {&M::menu_symbols_clearcut, nullptr, ToolId::clearcut_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_clearcut>},
        {&M::menu_symbols_grass, nullptr, ToolId::grass_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_grass>},
        {&M::menu_symbols_tall_grass, nullptr, ToolId::tall_grass_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_tall_grass>},
        {&M::menu_symbols_reed, nullptr, ToolId::reed_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_reed>},
        {&M::menu_symbols_bushes, nullptr, ToolId::bush_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_bushes>},
        {&M::menu_symbols_lawn, nullptr, ToolId::lawn_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_lawn>},
        {&M::menu_symbols_garden, nullptr, ToolId::garden_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_garden>},
        {&M::menu_symbols_cliff, "cliff_action", ToolId::cliff, N::none, kMenuText, nullptr, on_bench<run_symbols_cliff>},
        {&M::menu_symbols_rock, "rock_action", ToolId::rock, N::none, kMenuText, nullptr, on_bench<run_symbols_rock>},
        {&M::menu_symbols_slope_unfortified, "slope_unfort_action", ToolId::slope, N::none, kMenuText, nullptr, on_bench<run_symbols_slope_unfortified>},
        {&M::menu_symbols_slope_fortified, "slope_fort_action", ToolId::slope_fort, N::none, kMenuText, nullptr, on_bench<run_symbols_slope_fortified>},
        {&M::menu_symbols_landslide, "landslide_action", ToolId::landslide_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_landslide>},
        {&M::menu_symbols_stones, "stones_action", ToolId::stone_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_stones>},
        {&M::menu_symbols_gravel, "gravel_action", ToolId::gravel_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_gravel>},
        {&M::menu_symbols_boulder, "boulder_action", ToolId::boulder_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_boulder>},
        {&M::menu_symbols_talus, "talus_action", ToolId::talus_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_talus>},
        {&M::menu_symbols_bog, "bog_action", ToolId::bog_contour, N::none, kMenuText, nullptr, on_bench<run_symbols_bog>},
        {&M::menu_symbols_delete_symbol, "delete_symbol_action", ToolId::lawn_delete, N::none,
         {"Удалить площадной знак", "Delete area symbol", "刪除面狀符號"}, nullptr, nullptr,
         on_bench_ready<area_symbols_to_delete>, true, nullptr, nullptr, on_bench<show_delete_area_symbol_prompt>},
        // Tools several symbols share: the entry of each symbol is its handler, and Repeat
        // gives it the symbol again.
        {nullptr, nullptr, ToolId::forest_dxf_contour, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_block_symbol},
        {nullptr, nullptr, ToolId::bush_dxf_contour, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_block_symbol},
        {nullptr, nullptr, ToolId::herb_dxf_contour, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_block_symbol},
        {nullptr, nullptr, ToolId::garden_dxf_contour, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_block_symbol},
        {nullptr, nullptr, ToolId::aquatic_dxf_contour, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_block_symbol},
        {nullptr, nullptr, ToolId::surface_dxf_contour, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_block_symbol},
        {nullptr, nullptr, ToolId::geodetic_place, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_point_sign<GEODETIC_RUN_HANDLERS>},
        {nullptr, nullptr, ToolId::geological_place, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_point_sign<GEOLOGICAL_RUN_HANDLERS>},
        {nullptr, nullptr, ToolId::structure_place, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_point_sign<STRUCTURE_RUN_HANDLERS>},
        {nullptr, nullptr, ToolId::networks_place, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_point_sign<NETWORKS_RUN_HANDLERS>},
        {nullptr, nullptr, ToolId::roads_place, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_point_sign<ROADS_RUN_HANDLERS>},
        {nullptr, nullptr, ToolId::hydro_place, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_point_sign<HYDRO_RUN_HANDLERS>},
        {nullptr, nullptr, ToolId::landmark_place, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_point_sign<LANDMARK_RUN_HANDLERS>},
        {nullptr, nullptr, ToolId::trees_place, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_point_sign<TREES_RUN_HANDLERS>},
        {nullptr, nullptr, ToolId::lines_networks_draw, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_line_sign<LineFamily::networks>},
        {nullptr, nullptr, ToolId::lines_fences_draw, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_line_sign<LineFamily::fences>},
        {nullptr, nullptr, ToolId::lines_vegetation_draw, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_line_sign<LineFamily::vegetation>},
        {nullptr, nullptr, ToolId::lines_walls_draw, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_line_sign<LineFamily::walls>},
        {nullptr, nullptr, ToolId::lines_railways_draw, N::none, kMenuText, nullptr, nullptr, nullptr, true, nullptr,
         run_line_sign<LineFamily::railways>},
    };
    return rows;
}

// A linear search in which the first match wins, so a tool listed in two rows would be repeated
// through the earlier one. The result is null for a tool without a row, and callers have to test
// for it.
const MenuToolRow* menu_tool_row(ToolId tool)
{
    for (const MenuToolRow& row : menu_tool_table())
        if (row.tool == tool)
            return &row;
    return nullptr;
}

// Finds the row by its menu method. The test of entry matters because some rows hold a null one:
// without it a null argument would match the first of them, the "edit_edge_action" row, and start
// that tool.
const MenuToolRow* menu_tool_row(void (MenuStarters::*entry)())
{
    for (const MenuToolRow& row : menu_tool_table())
        if (entry && row.entry == entry)
            return &row;
    return nullptr;
}

// Rows with run_symbol or run are handed over whole, and the rest take the common path below. The
// symbol matters only to run_symbol rows, the other branches ignore it.
void run_menu_tool(MainWindow& w, const MenuToolRow& row, const QString& symbol)
{
    // Tested before run, so a row with both would use this one. The call returns at once, which
    // leaves the checks, the prompt and the record for Repeat to the handler, as
    // set_last_tool_command lets it do.
    if (row.run_symbol) {
        row.run_symbol(w, symbol);
        return;
    }
    if (row.run) {
        row.run(w);
        return;
    }
    // Evaluation stops at the first failure, and the order counts: need_met reads the project, so
    // its existence comes first, and ready runs only once the general need is met. On failure
    // nothing is started and the previous last command stays in place.
    if (!w.check_project_exists() || !need_met(w, row.need) || (row.ready && !row.ready(w)))
        return;
    // The row's prompt is written before the tool starts, so a message written during the start or
    // by after_start comes later and stays visible. A null status leaves the bar unchanged.
    if (row.status && w.statusBar)
        w.statusBar->showMessage(tr3(w.language, *row.status));
    // The instead hook is asked first. If it returns true, both start_tool and after_start are
    // skipped. Otherwise the tool starts when there is a canvas, and after_start follows because
    // it adjusts the focus or prompt of a tool already started.
    if (!(row.instead && row.instead(w)) && w.drawing_widget) {
        start_tool(*w.drawing_widget, row.tool);
        if (row.after_start)
            row.after_start(w);
    }
    // Also reached when instead did the work, so a deletion of the selection can be repeated like
    // a started tool. RepeatTool gets no symbol here, since the rows that need one returned
    // earlier. It keeps a plain pointer to the window, which must outlive the stored command.
    w.set_last_command(last_command_name(w, row), std::function<void()>(RepeatTool{&w, row.tool}),
                       row.follows_redo);
}

// Looks the row up again and goes through run_menu_tool, so a repeat meets the current state: if
// the points have been deleted since, a row that needs points warns instead of starting. A tool
// without a row does nothing.
void RepeatTool::operator()() const
{
    if (!starters)
        return;
    // The downcast is unchecked, so starters must point to the MenuStarters part of a MainWindow.
    // Any other implementation of that interface would make this undefined behaviour.
    if (const MenuToolRow* row = menu_tool_row(tool))
        run_menu_tool(static_cast<MainWindow&>(*starters), *row, symbol);
}

// Records a command for code that has only the workbench. The symbol is stored with the tool id,
// because shared tools need it: repeating ToolId::trees_place with a given symbol reaches
// run_point_sign, which looks up that same symbol among the tree handlers.
void set_last_tool_command(Workbench& wb, const QString& command_name, ToolId tool, bool supports_redo,
                           const QString& symbol)
{
    std::function<void()> repeat;
    // A workbench without menu starters leaves repeat as an empty function. The name is still
    // recorded, but there is nothing to call, and calling an empty std::function throws.
    if (MenuStarters* starters = wb.menu_starters())
        repeat = RepeatTool{starters, tool, symbol};
    wb.set_last_command(command_name, std::move(repeat), supports_redo);
}
