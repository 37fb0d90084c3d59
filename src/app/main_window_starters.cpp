// Menu command starters: checks, the repeatable last command, and the hand-over to the
// canvas mode, the subsystem starter or the feature dispatcher.
#include "app/main_window.h"

#include "app/debug_log.h"
#include "app/feature_dispatch.h"
#include "app/menu_texts.h"
#include "app/starter_services.h"
#include "areas/area_menus.h"
#include "canvas/drawing_widget.h"

#include <QStatusBar>

MainWindow& MenuStarters::window() { return static_cast<MainWindow&>(*this); }

namespace {

enum class Need { none, points, grid, elements, stationing };

struct ModeStarter {
    Need need;
    void (*start)(DrawingWidget&);
    Tr3 name; // last-command name
    const Tr3* status = nullptr;
};

} // namespace

bool MainWindow::check_project_exists()
{
    if (has_named_project())
        return true;
    dialogs().warning(this, tr3(language, ui_text::project_not_open_title), tr3(language, ui_text::project_not_open_text));
    return false;
}

// Kind A: project, precondition, status message, canvas mode, last command.
static void run_mode_starter(MainWindow& w, const ModeStarter& s, void (MainWindow::*self)())
{
    if (!w.check_project_exists())
        return;
    auto warn = [&](const Tr3& title, const Tr3& text) {
        w.dialogs().warning(&w, tr3(w.language, title), tr3(w.language, text));
    };
    switch (s.need) {
    case Need::none:
        break;
    case Need::points:
        if (w.project().points.empty()) {
            warn(ui_text::no_points_title, ui_text::no_points_text);
            return;
        }
        break;
    case Need::grid:
        if (!w.project().grid_nodes || w.project().grid_nodes->empty()) {
            warn(ui_text::no_grid_title, ui_text::no_grid_text);
            return;
        }
        break;
    case Need::elements:
        if (w.project().draw_elements.empty()) {
            warn(ui_text::no_elements_title, ui_text::no_elements_text);
            return;
        }
        break;
    case Need::stationing:
        if (w.project().draw_elements.empty()) {
            warn(ui_text::stationing_title, ui_text::stationing_no_lines);
            return;
        }
        if (w.project().points.empty()) {
            warn(ui_text::stationing_title, ui_text::stationing_no_points);
            return;
        }
        break;
    }
    if (s.status && w.statusBar)
        w.statusBar->showMessage(tr3(w.language, *s.status));
    if (w.drawing_widget)
        s.start(*w.drawing_widget);
    MainWindow* win = &w;
    w.set_last_command(tr3(w.language, s.name), std::function<void()>([win, self] { (win->*self)(); }), true);
}

#define TESKAR_MODE_STARTER(method, need, start, ru, en, zh, status)                     \
    void MenuStarters::method()                                                          \
    {                                                                                    \
        static const ModeStarter s{need, &start, Tr3{ru, en, zh}, status};               \
        run_mode_starter(window(), s, &MainWindow::method);                              \
    }

TESKAR_MODE_STARTER(menu_points_create_new, Need::none, start_create_point_mode, "Создать новую точку",
                    "Create new point", "創建新點", &ui_text::status_create_point)
TESKAR_MODE_STARTER(menu_points_delete, Need::none, start_delete_point_mode, "Удалить точку", "Delete point", "刪除點",
                    &ui_text::status_delete_point)
TESKAR_MODE_STARTER(menu_points_edit_height, Need::none, start_edit_height_mode, "Изменить высоту", "Edit height",
                    "修改高程", &ui_text::status_edit_height)
TESKAR_MODE_STARTER(menu_points_delete_in_contour, Need::none, start_delete_rect_mode, "Удалить точки в контуре",
                    "Удалить точки в контуре", "Удалить точки в контуре", nullptr)
TESKAR_MODE_STARTER(menu_cad_drawing_line, Need::points, start_drawing_line_mode, "Отрезок", "Line", "線段", nullptr)
TESKAR_MODE_STARTER(menu_cad_drawing_polyline, Need::points, start_drawing_polyline_mode, "Полилиния", "Polyline",
                    "多段線", nullptr)
TESKAR_MODE_STARTER(menu_cad_drawing_circle_center_radius, Need::points, start_drawing_circle_center_mode,
                    "Окружность (центр, радиус)", "Circle (center, radius)", "圓（圓心，半徑）", nullptr)
TESKAR_MODE_STARTER(menu_cad_drawing_circle_3points, Need::points, start_drawing_circle_3points_mode,
                    "Окружность по 3-м точкам", "Circle by 3 points", "通過3個點創建圓", nullptr)
TESKAR_MODE_STARTER(menu_cad_drawing_arc_3points, Need::points, start_drawing_arc_3points_mode, "Дуга по 3-м точкам",
                    "Arc by 3 points", "通過3個點創建弧", nullptr)
TESKAR_MODE_STARTER(menu_cad_drawing_rectangle, Need::points, start_drawing_rectangle_mode, "Прямоугольник",
                    "Rectangle", "矩形", nullptr)
TESKAR_MODE_STARTER(menu_cad_drawing_stairs, Need::points, start_drawing_stairs_mode, "Лестницы", "Stairs", "樓梯",
                    nullptr)
TESKAR_MODE_STARTER(menu_cad_drawing_polygon, Need::points, start_drawing_polygon_mode, "Полигон", "Polygon", "多邊形",
                    nullptr)
TESKAR_MODE_STARTER(menu_cad_drawing_text, Need::points, start_drawing_text_mode, "Текст", "Text", "文字", nullptr)
TESKAR_MODE_STARTER(menu_cad_annotation_coord_cross, Need::grid, start_annotation_coord_cross_mode,
                    "Координаты крестов", "Coordinate crosses", "坐標十字", nullptr)
TESKAR_MODE_STARTER(menu_cad_annotation_coord_leader, Need::points, start_annotation_coord_leader_mode,
                    "Выноска координат", "Coordinate leader", "坐標引線", nullptr)
TESKAR_MODE_STARTER(menu_cad_annotation_stationing, Need::stationing, start_annotation_stationing_mode,
                    "Пикетаж по линии", "Stationing along line", "沿線里程", nullptr)
TESKAR_MODE_STARTER(menu_cad_annotation_floor_height, Need::none, start_annotation_floor_height_mode,
                    "Отметка высоты пола 1 этажа", "1st floor height mark", "一層樓面高度標記", nullptr)
TESKAR_MODE_STARTER(menu_cad_annotation_slope_wall_height, Need::none, start_annotation_slope_height_mode,
                    "Высота откоса, стены, парапета", "Slope, wall, parapet height", "坡度、牆、護欄高度", nullptr)
TESKAR_MODE_STARTER(menu_cad_annotation_water_edge, Need::none, start_annotation_water_edge_mode, "Урез воды",
                    "Water edge mark", "水位邊標", nullptr)
TESKAR_MODE_STARTER(menu_cad_delete_draw_element, Need::elements, start_delete_draw_element_mode,
                    "Удалить CAD-элемент", "Delete CAD element", "刪除 CAD 元素", nullptr)

#undef TESKAR_MODE_STARTER

// Kind B: one-line forwarders; the callee checks and registers the last command itself.
#define TESKAR_FORWARD(method, callee) \
    void MenuStarters::method() { callee(window()); }

TESKAR_FORWARD(menu_symbols_forest, run_symbols_forest)
TESKAR_FORWARD(menu_symbols_sparse_forest, run_symbols_sparse_forest)
TESKAR_FORWARD(menu_symbols_forest_regrowth, run_symbols_forest_regrowth)
TESKAR_FORWARD(menu_symbols_windfall, run_symbols_windfall)
TESKAR_FORWARD(menu_symbols_clearcut, run_symbols_clearcut)
TESKAR_FORWARD(menu_symbols_grass, run_symbols_grass)
TESKAR_FORWARD(menu_symbols_tall_grass, run_symbols_tall_grass)
TESKAR_FORWARD(menu_symbols_reed, run_symbols_reed)
TESKAR_FORWARD(menu_symbols_bushes, run_symbols_bushes)
TESKAR_FORWARD(menu_symbols_lawn, run_symbols_lawn)
TESKAR_FORWARD(menu_symbols_garden, run_symbols_garden)
TESKAR_FORWARD(menu_symbols_cliff, run_symbols_cliff)
TESKAR_FORWARD(menu_symbols_rock, run_symbols_rock)
TESKAR_FORWARD(menu_symbols_slope_unfortified, run_symbols_slope_unfortified)
TESKAR_FORWARD(menu_symbols_slope_fortified, run_symbols_slope_fortified)
TESKAR_FORWARD(menu_symbols_stones, run_symbols_stones)
TESKAR_FORWARD(menu_symbols_gravel, run_symbols_gravel)
TESKAR_FORWARD(menu_symbols_boulder, run_symbols_boulder)
TESKAR_FORWARD(menu_symbols_talus, run_symbols_talus)
TESKAR_FORWARD(menu_symbols_bog, run_symbols_bog)
TESKAR_FORWARD(menu_symbols_landslide, run_symbols_landslide)
TESKAR_FORWARD(menu_symbols_delete_symbol, run_symbols_delete_symbol)
TESKAR_FORWARD(menu_cad_cogo_4th_from_3, run_cogo_4th_from_3)
TESKAR_FORWARD(menu_cad_cogo_perpendicular, run_cogo_perpendicular)
TESKAR_FORWARD(menu_cad_cogo_linear_intersection, run_cogo_linear_intersection)
TESKAR_FORWARD(menu_cad_cogo_polar, run_cogo_polar)
TESKAR_FORWARD(menu_cad_cogo_line, run_cogo_line)
TESKAR_FORWARD(menu_cad_cogo_line_intersection, run_cogo_line_intersection)
TESKAR_FORWARD(menu_cad_cogo_divide_line_equal, run_cogo_divide_line_equal)
TESKAR_FORWARD(menu_cad_cogo_perpendicular_to_line, run_cogo_perpendicular_to_line)
TESKAR_FORWARD(menu_cad_dimension_linear, run_cad_dimension_linear)
TESKAR_FORWARD(menu_cad_dimension_angular, run_cad_dimension_angular)
TESKAR_FORWARD(menu_cad_format_point, run_cad_format_point)
TESKAR_FORWARD(menu_cad_format_line_type, run_cad_format_line_type)
TESKAR_FORWARD(menu_cad_format_text, run_cad_format_text)
TESKAR_FORWARD(menu_cad_format_dimensions, run_cad_format_dimensions)

#undef TESKAR_FORWARD

#define TESKAR_EDIT_FORWARD(method, key) \
    void MenuStarters::method() { run_cad_edit_command(window(), QStringLiteral(key)); }

TESKAR_EDIT_FORWARD(menu_cad_edit_select, "select")
TESKAR_EDIT_FORWARD(menu_cad_edit_delete, "delete")
TESKAR_EDIT_FORWARD(menu_cad_edit_copy, "copy")
TESKAR_EDIT_FORWARD(menu_cad_edit_move, "move")
TESKAR_EDIT_FORWARD(menu_cad_edit_rotate, "rotate")
TESKAR_EDIT_FORWARD(menu_cad_edit_scale, "scale")
TESKAR_EDIT_FORWARD(menu_cad_edit_mirror, "mirror")
TESKAR_EDIT_FORWARD(menu_cad_edit_offset, "offset")
TESKAR_EDIT_FORWARD(menu_cad_edit_trim, "trim")
TESKAR_EDIT_FORWARD(menu_cad_edit_extend, "extend")
TESKAR_EDIT_FORWARD(menu_cad_edit_split, "split")
TESKAR_EDIT_FORWARD(menu_cad_edit_connect, "connect")
TESKAR_EDIT_FORWARD(menu_cad_edit_smooth_polyline, "smooth_polyline")
TESKAR_EDIT_FORWARD(menu_cad_edit_text, "text")

#undef TESKAR_EDIT_FORWARD

// Kind C: through the feature dispatcher; errors go to the caller unchanged.
#define TESKAR_DISPATCH(method, feature, action)                                         \
    void MenuStarters::method()                                                          \
    {                                                                                    \
        features::ensure_catalog_loaded();                                               \
        features::dispatch(QStringLiteral(feature), QStringLiteral(action), &window());  \
    }

TESKAR_DISPATCH(new_project, "project", "run_new_project")
TESKAR_DISPATCH(open_project, "project", "run_open_project")
TESKAR_DISPATCH(merge_projects, "project", "run_merge_projects")
TESKAR_DISPATCH(close_project, "project", "run_close_project")
TESKAR_DISPATCH(save_project_as, "project", "run_save_project_as")
TESKAR_DISPATCH(project_properties, "project", "run_project_properties")
TESKAR_DISPATCH(menu_surface_create_structural_line, "surface", "run_surface_create_structural_line")
TESKAR_DISPATCH(menu_surface_delete_structural_line, "surface", "run_surface_delete_structural_line")
TESKAR_DISPATCH(menu_surface_create_contour_manual, "surface", "run_surface_create_contour_manual")
TESKAR_DISPATCH(menu_surface_create_contour_auto, "surface", "run_surface_create_contour_auto")
TESKAR_DISPATCH(menu_surface_delete_contour, "surface", "run_surface_delete_contour")
TESKAR_DISPATCH(menu_surface_delete_tin, "surface", "run_surface_delete_tin")
TESKAR_DISPATCH(menu_surface_smooth_contour_segment, "surface", "run_surface_smooth_contour_segment")
TESKAR_DISPATCH(menu_surface_edit_edge, "surface", "run_surface_edit_edge")

#undef TESKAR_DISPATCH

void MainWindow::on_edit_edge_action_triggered()
{
    if (!check_project_exists())
        return;
    auto log = [](const QString& line) {
        try {
            debug_log(QStringLiteral("edgeflip_debug.log"), line + QLatin1Char('\n'));
        } catch (...) {
        }
    };
    log(QStringLiteral("[UI] on_edit_edge_action_triggered() BEGIN"));
    try {
        menu_surface_edit_edge();
    } catch (const std::exception& e) {
        log(QStringLiteral("[UI][ERR] on_edit_edge_action_triggered: ") + QString::fromUtf8(e.what()));
        try {
            if (statusBar)
                statusBar->showMessage(tr3(language, ui_text::edge_mode_fallback));
            if (drawing_widget)
                start_edit_edge_mode(*drawing_widget);
        } catch (...) {
        }
        return;
    }
    log(QStringLiteral("[UI] on_edit_edge_action_triggered() called menu_surface_edit_edge OK"));
    try {
        if (statusBar) {
            statusBar->showMessage(tr3(language, ui_text::edge_mode_activated));
            statusBar->showMessage(tr3(language, ui_text::edge_mode_prompt));
        }
    } catch (...) {
    }
    try {
        if (drawing_widget) {
            start_edit_edge_mode(*drawing_widget);
            drawing_widget->refresh_view();
            log(QStringLiteral("[UI] on_edit_edge_action_triggered() forced start_edit_edge_mode"));
        }
    } catch (...) {
    }
}

// The canvas's context menu repeats Edit edge through the window.
void _main_window_on_edit_edge_action_triggered(MainWindow& mw) { mw.on_edit_edge_action_triggered(); }

void MainWindow::menu_map_zoom_window()
{
    if (drawing_widget)
        drawing_widget->start_zoom_window();
}

void MainWindow::_clear_symbol_layers()
{
    clear_symbol_layers(*this);
}

void MainWindow::_log_tin_debug(const QString& tag, const QString& message)
{
    try {
        debug_log(QStringLiteral("tin_debug.log"),
                  QStringLiteral("[TIN][%1] %2\n").arg(tag, message));
    } catch (...) {
    }
}
