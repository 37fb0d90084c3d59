// Menu command starters: the entries that start a canvas tool through the menu tool table
// (app/menu_tool_table.h), the hand-over to the subsystem starters and the feature
// dispatcher.
#include "app/main_window.h"

#include "app/debug_log.h"
#include "app/feature_dispatch.h"
#include "app/menu_texts.h"
#include "app/menu_tool_table.h"
#include "app/starter_services.h"
#include "areas/area_menus.h"
#include "canvas/drawing_widget.h"
#include "input/tool_start_gui.h"
#include "surface/main_window_surface_host.h"

#include <QStatusBar>

// The cast is unchecked, so it holds only while the object is the MenuStarters base of a
// MainWindow. A starter object created on its own must not call the methods below.
MainWindow& MenuStarters::window() { return static_cast<MainWindow&>(*this); }

// Gate for commands that need a named project. When there is none, it shows the warning itself, so
// a caller only has to return on false and should not add a second message.
bool MainWindow::check_project_exists()
{
    if (has_named_project())
        return true;
    dialogs().warning(this, tr3(language, ui_text::project_not_open_title), tr3(language, ui_text::project_not_open_text));
    return false;
}

// Kind A: the entries that start a canvas tool, through their rows of the menu tool table.
#define TESKAR_MENU_TOOL(method)                                                         \
    void MenuStarters::method()                                                          \
    {                                                                                    \
        static const MenuToolRow* const row = menu_tool_row(&MenuStarters::method);      \
        run_menu_tool(window(), *row);                                                   \
    }

// Each starter finds its row by its own member pointer at the first call and keeps it for the rest
// of the run. The row is dereferenced directly, so a method added to this list also needs a row in
// the menu tool table.
TESKAR_MENU_TOOL(menu_points_create_new)
TESKAR_MENU_TOOL(menu_points_delete)
TESKAR_MENU_TOOL(menu_points_edit_height)
TESKAR_MENU_TOOL(menu_points_delete_in_contour)
TESKAR_MENU_TOOL(menu_cad_drawing_line)
TESKAR_MENU_TOOL(menu_cad_drawing_polyline)
TESKAR_MENU_TOOL(menu_cad_drawing_circle_center_radius)
TESKAR_MENU_TOOL(menu_cad_drawing_circle_3points)
TESKAR_MENU_TOOL(menu_cad_drawing_arc_3points)
TESKAR_MENU_TOOL(menu_cad_drawing_rectangle)
TESKAR_MENU_TOOL(menu_cad_drawing_stairs)
TESKAR_MENU_TOOL(menu_cad_drawing_polygon)
TESKAR_MENU_TOOL(menu_cad_drawing_text)
TESKAR_MENU_TOOL(menu_cad_annotation_coord_cross)
TESKAR_MENU_TOOL(menu_cad_annotation_coord_leader)
TESKAR_MENU_TOOL(menu_cad_annotation_stationing)
TESKAR_MENU_TOOL(menu_cad_annotation_floor_height)
TESKAR_MENU_TOOL(menu_cad_annotation_slope_wall_height)
TESKAR_MENU_TOOL(menu_cad_annotation_water_edge)
TESKAR_MENU_TOOL(menu_cad_delete_draw_element)
TESKAR_MENU_TOOL(menu_cad_cogo_4th_from_3)
TESKAR_MENU_TOOL(menu_cad_cogo_perpendicular)
TESKAR_MENU_TOOL(menu_cad_cogo_linear_intersection)
TESKAR_MENU_TOOL(menu_cad_cogo_polar)
TESKAR_MENU_TOOL(menu_cad_cogo_line)
TESKAR_MENU_TOOL(menu_cad_cogo_line_intersection)
TESKAR_MENU_TOOL(menu_cad_cogo_divide_line_equal)
TESKAR_MENU_TOOL(menu_cad_cogo_perpendicular_to_line)
TESKAR_MENU_TOOL(menu_cad_dimension_linear)
TESKAR_MENU_TOOL(menu_cad_dimension_angular)
TESKAR_MENU_TOOL(menu_cad_edit_select)
TESKAR_MENU_TOOL(menu_cad_edit_delete)
TESKAR_MENU_TOOL(menu_cad_edit_copy)
TESKAR_MENU_TOOL(menu_cad_edit_move)
TESKAR_MENU_TOOL(menu_cad_edit_rotate)
TESKAR_MENU_TOOL(menu_cad_edit_scale)
TESKAR_MENU_TOOL(menu_cad_edit_mirror)
TESKAR_MENU_TOOL(menu_cad_edit_offset)
TESKAR_MENU_TOOL(menu_cad_edit_trim)
TESKAR_MENU_TOOL(menu_cad_edit_extend)
TESKAR_MENU_TOOL(menu_cad_edit_split)
TESKAR_MENU_TOOL(menu_cad_edit_connect)
TESKAR_MENU_TOOL(menu_cad_edit_smooth_polyline)
TESKAR_MENU_TOOL(menu_cad_edit_text)
TESKAR_MENU_TOOL(menu_symbols_forest)
TESKAR_MENU_TOOL(menu_symbols_sparse_forest)
TESKAR_MENU_TOOL(menu_symbols_forest_regrowth)
TESKAR_MENU_TOOL(menu_symbols_windfall)
TESKAR_MENU_TOOL(menu_symbols_clearcut)
TESKAR_MENU_TOOL(menu_symbols_grass)
TESKAR_MENU_TOOL(menu_symbols_tall_grass)
TESKAR_MENU_TOOL(menu_symbols_reed)
TESKAR_MENU_TOOL(menu_symbols_bushes)
TESKAR_MENU_TOOL(menu_symbols_lawn)
TESKAR_MENU_TOOL(menu_symbols_garden)
TESKAR_MENU_TOOL(menu_symbols_cliff)
TESKAR_MENU_TOOL(menu_symbols_rock)
TESKAR_MENU_TOOL(menu_symbols_slope_unfortified)
TESKAR_MENU_TOOL(menu_symbols_slope_fortified)
TESKAR_MENU_TOOL(menu_symbols_landslide)
TESKAR_MENU_TOOL(menu_symbols_stones)
TESKAR_MENU_TOOL(menu_symbols_gravel)
TESKAR_MENU_TOOL(menu_symbols_boulder)
TESKAR_MENU_TOOL(menu_symbols_talus)
TESKAR_MENU_TOOL(menu_symbols_bog)
TESKAR_MENU_TOOL(menu_symbols_delete_symbol)
TESKAR_MENU_TOOL(menu_surface_create_structural_line)
TESKAR_MENU_TOOL(menu_surface_delete_structural_line)
TESKAR_MENU_TOOL(menu_surface_create_contour_manual)
TESKAR_MENU_TOOL(menu_surface_delete_contour)
TESKAR_MENU_TOOL(menu_surface_delete_tin)
TESKAR_MENU_TOOL(menu_surface_smooth_contour_segment)

#undef TESKAR_MENU_TOOL

// Kind B: the Format dialogs (no canvas tool), one-line forwarders; the callee checks and
// registers the last command itself.
#define TESKAR_FORWARD_BENCH(method, callee) \
    void MenuStarters::method() { callee(surface_host(window())); }

TESKAR_FORWARD_BENCH(menu_cad_format_point, run_cad_format_point)
TESKAR_FORWARD_BENCH(menu_cad_format_line_type, run_cad_format_line_type)
TESKAR_FORWARD_BENCH(menu_cad_format_text, run_cad_format_text)
TESKAR_FORWARD_BENCH(menu_cad_format_dimensions, run_cad_format_dimensions)

#undef TESKAR_FORWARD_BENCH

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
TESKAR_DISPATCH(menu_surface_create_contour_auto, "surface", "run_surface_create_contour_auto")
TESKAR_DISPATCH(menu_surface_edit_edge, "surface", "run_surface_edit_edge")

#undef TESKAR_DISPATCH

void MainWindow::on_edit_edge_action_triggered()
{
    // The check comes before anything is logged or started; without a named project the user sees
    // only its warning.
    if (!check_project_exists())
        return;
    // Logging swallows its own errors, so a log file that cannot be written does not stop the
    // command.
    auto log = [](const QString& line) {
        try {
            debug_log(QStringLiteral("edgeflip_debug.log"), line + QLatin1Char('\n'));
        } catch (...) {
        }
    };
    log(QStringLiteral("[UI] on_edit_edge_action_triggered() BEGIN"));
    // The starter goes through the feature dispatcher, which passes errors on to its caller. This
    // is where they are caught for the edge command.
    try {
        menu_surface_edit_edge();
    } catch (const std::exception& e) {
        log(QStringLiteral("[UI][ERR] on_edit_edge_action_triggered: ") + QString::fromUtf8(e.what()));
        // Fallback when the dispatched starter fails: the tool is started directly on the canvas,
        // with a status text of its own. Errors in here are dropped, because the original one has
        // already been logged.
        try {
            if (statusBar)
                statusBar->showMessage(tr3(language, ui_text::edge_mode_fallback));
            if (drawing_widget)
                start_tool(*drawing_widget, ToolId::edit_edge);
        } catch (...) {
        }
        // Leaves before the success messages, which would otherwise replace the fallback text and
        // log a call that failed as OK.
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
    // Kept in a separate try block from the status texts, so that an error while showing them does
    // not prevent the tool from starting.
    try {
        if (drawing_widget) {
            // The tool is started here even though the starter has returned normally, so the
            // canvas ends in edge editing whatever the starter did to its tool. The view is
            // refreshed after the start, so that it is drawn with the tool already active.
            start_tool(*drawing_widget, ToolId::edit_edge);
            drawing_widget->refresh_view();
            log(QStringLiteral("[UI] on_edit_edge_action_triggered() forced start_edit_edge_mode"));
        }
    } catch (...) {
    }
}

// Needs only a canvas, not a named project; without a canvas the command does nothing.
void MainWindow::menu_map_zoom_window()
{
    if (drawing_widget)
        drawing_widget->start_zoom_window();
}

// Goes through the surface host, so the clearing code works on the host interface and not on the
// window class.
void MainWindow::_clear_symbol_layers()
{
    clear_symbol_layers(surface_host(*this));
}

// Writes one line to the TIN log; tag "build" and message "ok" give "[TIN][build] ok". Errors are
// swallowed, so callers may log at any point of a build without guarding the call.
void MainWindow::_log_tin_debug(const QString& tag, const QString& message)
{
    try {
        // Both values go into a single arg() call, which substitutes them in one pass. A message
        // that contains "%1" is therefore written as it is.
        debug_log(QStringLiteral("tin_debug.log"),
                  QStringLiteral("[TIN][%1] %2\n").arg(tag, message));
    } catch (...) {
    }
}
