// The menu bar: nine menus with their items, the View layer switches and the
// re-opening of the View menu after a switch, and the enable rules of the project items.
#include "app/main_window.h"

#include "app/feature_dispatch.h"
#include "app/menu_texts.h"
#include "app/teskar_application.h"
#include "app/view_refresh.h"
#include "cogo/cogo_services_gui.h"
#include "areas/area_menus.h"
#include "canvas/drawing_widget.h"
#include "model/numbers.h"
#include "signs/sign_menus.h"
#include "app/symbol_menu_services.h"
#include "surface/main_window_surface_host.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

namespace {

// Russian text of a table row (items are created in Russian, then translated).
QString russian(const char* field, MenuTextKind kind = MenuTextKind::text)
{
    // A field without a table row of the requested kind falls back to its own name, so a lookup of
    // "new_action" that finds nothing shows "new_action" as the item's text instead of an empty
    // one.
    const MenuText* t = find_menu_text(QString::fromUtf8(field), kind);
    return t ? QString::fromUtf8(t->text.ru) : QString::fromUtf8(field);
}

} // namespace

// Looks up a menu, item or heading by the field name under which build_menus registered it.
// Unknown names give null, which callers have to check.
QObject* MainWindow::menu_object(const QString& field) const
{
    const auto it = _menu_objects.find(field);
    return it == _menu_objects.end() ? nullptr : it->second;
}

// Builds the bar from left to right and each menu from top to bottom, so the order of the calls is
// the order on screen. A menu has to be added before its items, because add_item dereferences the
// menu it is given. The items start with Russian texts, and the final call to _apply_menu_texts
// replaces them with those of the current language.
void MainWindow::build_menus()
{
    // Uses a bar that was set beforehand, otherwise the one QMainWindow creates on demand. It is
    // stored because _reopen_view_menu needs it later to find the position of the View title.
    QMenuBar* bar = menu_bar ? menu_bar : menuBar();
    menu_bar = bar;
    // Runs ahead of the catalog reads further down in this method; keep it before them.
    install_catalog_unit_loaders();

    // Fills the member through the reference and registers the menu under its field name, by which
    // _apply_menu_texts finds it. A null parent puts the menu on the bar, any other parent makes
    // it a submenu.
    auto add_menu = [&](QMenu*& slot, const char* field, QMenu* parent) {
        slot = parent ? parent->addMenu(russian(field, MenuTextKind::title))
                      : bar->addMenu(russian(field, MenuTextKind::title));
        slot->setObjectName(QString::fromUtf8(field));
        _menu_objects[QString::fromUtf8(field)] = slot;
        return slot;
    };
    // Every handler runs guarded: an error it lets through is reported, and the program goes on.
    auto add_item = [&](QAction*& slot, const char* field, QMenu* menu, std::function<void()> handler) {
        // The window is the parent and so owns the action; the menu merely lists it. This also
        // lets findChild on the window reach the action by its object name.
        slot = new QAction(russian(field), this);
        slot->setObjectName(QString::fromUtf8(field));
        menu->addAction(slot);
        // The key has to equal the field in the text table, otherwise the item is passed over when
        // the language changes.
        _menu_objects[QString::fromUtf8(field)] = slot;
        // An empty handler leaves the signal unconnected. The View switches use this and make
        // their own connections.
        if (handler)
            connect(slot, &QAction::triggered, this, [handler] {
                // The handlers return nothing while the guard is given a callable with a bool
                // result, hence the wrapper that returns true after a normal run.
                run_guarded([&] {
                    handler();
                    return true;
                });
            });
        return slot;
    };
    // Adapts a member function without arguments or result to the handler type of add_item.
    // Handlers of another shape are passed as lambdas.
    auto call = [this](void (MainWindow::*m)()) { return std::function<void()>([this, m] { (this->*m)(); }); };

    // File
    add_menu(file_menu, "file_menu", nullptr);
    add_item(new_action, "new_action", file_menu, call(&MainWindow::new_project));
    add_item(open_action, "open_action", file_menu, call(&MainWindow::open_project));
    add_item(merge_action, "merge_action", file_menu, call(&MainWindow::merge_projects));
    add_item(close_action, "close_action", file_menu, call(&MainWindow::close_project));
    file_menu->addSeparator();
    add_item(save_action, "save_action", file_menu, call(&MainWindow::save_project));
    add_item(save_as_action, "save_as_action", file_menu, call(&MainWindow::save_project_as));
    add_item(save_dxf_action, "save_dxf_action", file_menu, call(&MainWindow::menu_file_save_dxf));
    add_item(print_pdf_action, "print_pdf_action", file_menu, call(&MainWindow::menu_file_print_pdf));
    file_menu->addSeparator();
    add_item(export_kml_action, "export_kml_action", file_menu, call(&MainWindow::menu_file_export_kml));
    file_menu->addSeparator();
    add_item(properties_action, "properties_action", file_menu, call(&MainWindow::project_properties));
    add_item(settings_action, "settings_action", file_menu, call(&MainWindow::open_settings));
    file_menu->addSeparator();
    add_item(exit_action, "exit_action", file_menu, call(&MainWindow::exit_application));

    // Points
    add_menu(points_menu, "points_menu", nullptr);
    add_item(load_txt_action, "load_txt_action", points_menu, call(&MainWindow::load_points_from_txt));
    add_item(load_dxf_action, "load_dxf_action", points_menu, call(&MainWindow::menu_points_load_dxf));
    add_item(load_geojson_action, "load_geojson_action", points_menu, call(&MainWindow::menu_points_load_geojson));
    points_menu->addSeparator();
    add_item(create_point_action, "create_point_action", points_menu, call(&MainWindow::menu_points_create_new));
    add_item(delete_point_action, "delete_point_action", points_menu, call(&MainWindow::menu_points_delete));
    add_item(edit_height_action, "edit_height_action", points_menu, call(&MainWindow::menu_points_edit_height));
    add_item(delete_in_contour_action, "delete_in_contour_action", points_menu,
             call(&MainWindow::menu_points_delete_in_contour));

    // Surface
    add_menu(surface_menu, "surface_menu", nullptr);
    add_item(create_structural_action, "create_structural_action", surface_menu,
             call(&MainWindow::menu_surface_create_structural_line));
    add_item(delete_structural_action, "delete_structural_action", surface_menu,
             call(&MainWindow::menu_surface_delete_structural_line));
    surface_menu->addSeparator();
    add_item(create_contour_manual_action, "create_contour_manual_action", surface_menu,
             call(&MainWindow::menu_surface_create_contour_manual));
    add_item(create_contour_auto_action, "create_contour_auto_action", surface_menu,
             call(&MainWindow::menu_surface_create_contour_auto));
    add_item(delete_contour_action, "delete_contour_action", surface_menu, call(&MainWindow::menu_surface_delete_contour));
    surface_menu->addSeparator();
    add_item(build_tin_action, "build_tin_action", surface_menu, [this] { menu_surface_build_tin(); });
    add_item(delete_tin_action, "delete_tin_action", surface_menu, call(&MainWindow::menu_surface_delete_tin));
    surface_menu->addSeparator();
    add_item(edit_edge_action, "edit_edge_action", surface_menu, call(&MainWindow::on_edit_edge_action_triggered));
    // The shortcut is bound to the whole window, so it works while the focus is in another widget
    // of that window.
    edit_edge_action->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    edit_edge_action->setShortcutContext(Qt::WindowShortcut);
    edit_edge_action->setStatusTip(russian("edit_edge_action", MenuTextKind::status_tip));
    // Adding the action to the window as well ties its shortcut to the window and not just to the
    // menu that lists it.
    addAction(edit_edge_action);
    add_item(smooth_contour_segment_action, "smooth_contour_segment_action", surface_menu,
             call(&MainWindow::menu_surface_smooth_contour_segment));
    smooth_contour_segment_action->setStatusTip(russian("smooth_contour_segment_action", MenuTextKind::status_tip));
    surface_menu->addSeparator();
    add_item(surface_settings_action, "surface_settings_action", surface_menu, call(&MainWindow::menu_surface_settings));
    surface_settings_action->setStatusTip(russian("surface_settings_action", MenuTextKind::status_tip));

    // CAD tools
    add_menu(cad_tools_menu, "cad_tools_menu", nullptr);
    // The parent argument nests this menu under the CAD tools; with null it would become another
    // title on the bar. The drawing, annotation, dimension, editing and format menus are nested in
    // the same way.
    add_menu(cogo_points_menu, "cogo_points_menu", cad_tools_menu);
    add_item(cogo_4th_from_3_action, "cogo_4th_from_3_action", cogo_points_menu, call(&MainWindow::menu_cad_cogo_4th_from_3));
    add_item(cogo_perpendicular_action, "cogo_perpendicular_action", cogo_points_menu,
             call(&MainWindow::menu_cad_cogo_perpendicular));
    add_item(cogo_linear_intersection_action, "cogo_linear_intersection_action", cogo_points_menu,
             call(&MainWindow::menu_cad_cogo_linear_intersection));
    add_item(cogo_polar_action, "cogo_polar_action", cogo_points_menu, call(&MainWindow::menu_cad_cogo_polar));
    add_item(cogo_line_action, "cogo_line_action", cogo_points_menu, call(&MainWindow::menu_cad_cogo_line));
    add_item(cogo_line_intersection_action, "cogo_line_intersection_action", cogo_points_menu,
             call(&MainWindow::menu_cad_cogo_line_intersection));
    add_item(cogo_divide_equal_action, "cogo_divide_equal_action", cogo_points_menu,
             call(&MainWindow::menu_cad_cogo_divide_line_equal));
    add_item(cogo_perp_to_line_action, "cogo_perp_to_line_action", cogo_points_menu,
             call(&MainWindow::menu_cad_cogo_perpendicular_to_line));
    add_menu(drawing_menu, "drawing_menu", cad_tools_menu);
    add_item(drawing_line_action, "drawing_line_action", drawing_menu, call(&MainWindow::menu_cad_drawing_line));
    add_item(drawing_polyline_action, "drawing_polyline_action", drawing_menu, call(&MainWindow::menu_cad_drawing_polyline));
    add_item(drawing_circle_center_radius_action, "drawing_circle_center_radius_action", drawing_menu,
             call(&MainWindow::menu_cad_drawing_circle_center_radius));
    add_item(drawing_circle_3points_action, "drawing_circle_3points_action", drawing_menu,
             call(&MainWindow::menu_cad_drawing_circle_3points));
    add_item(drawing_arc_3points_action, "drawing_arc_3points_action", drawing_menu,
             call(&MainWindow::menu_cad_drawing_arc_3points));
    add_item(drawing_rectangle_action, "drawing_rectangle_action", drawing_menu, call(&MainWindow::menu_cad_drawing_rectangle));
    add_item(drawing_stairs_action, "drawing_stairs_action", drawing_menu, call(&MainWindow::menu_cad_drawing_stairs));
    add_item(drawing_polygon_action, "drawing_polygon_action", drawing_menu, call(&MainWindow::menu_cad_drawing_polygon));
    add_item(drawing_text_action, "drawing_text_action", drawing_menu, call(&MainWindow::menu_cad_drawing_text));
    add_menu(annotation_menu, "annotation_menu", cad_tools_menu);
    add_item(annotation_coord_cross_action, "annotation_coord_cross_action", annotation_menu,
             call(&MainWindow::menu_cad_annotation_coord_cross));
    add_item(annotation_coord_leader_action, "annotation_coord_leader_action", annotation_menu,
             call(&MainWindow::menu_cad_annotation_coord_leader));
    add_item(annotation_stationing_action, "annotation_stationing_action", annotation_menu,
             call(&MainWindow::menu_cad_annotation_stationing));
    add_item(annotation_floor_height_action, "annotation_floor_height_action", annotation_menu,
             call(&MainWindow::menu_cad_annotation_floor_height));
    add_item(annotation_slope_wall_height_action, "annotation_slope_wall_height_action", annotation_menu,
             call(&MainWindow::menu_cad_annotation_slope_wall_height));
    add_item(annotation_water_edge_action, "annotation_water_edge_action", annotation_menu,
             call(&MainWindow::menu_cad_annotation_water_edge));
    add_menu(dimensions_menu, "dimensions_menu", cad_tools_menu);
    add_item(dimension_linear_action, "dimension_linear_action", dimensions_menu, call(&MainWindow::menu_cad_dimension_linear));
    add_item(dimension_angular_action, "dimension_angular_action", dimensions_menu,
             call(&MainWindow::menu_cad_dimension_angular));
    cad_tools_menu->addSeparator();
    add_item(delete_draw_element_action, "delete_draw_element_action", cad_tools_menu,
             call(&MainWindow::menu_cad_delete_draw_element));
    cad_tools_menu->addSeparator();
    add_menu(editing_menu, "editing_menu", cad_tools_menu);
    add_item(edit_select_action, "edit_select_action", editing_menu, call(&MainWindow::menu_cad_edit_select));
    add_item(edit_delete_action, "edit_delete_action", editing_menu, call(&MainWindow::menu_cad_edit_delete));
    add_item(edit_copy_action, "edit_copy_action", editing_menu, call(&MainWindow::menu_cad_edit_copy));
    add_item(edit_move_action, "edit_move_action", editing_menu, call(&MainWindow::menu_cad_edit_move));
    add_item(edit_rotate_action, "edit_rotate_action", editing_menu, call(&MainWindow::menu_cad_edit_rotate));
    add_item(edit_scale_action, "edit_scale_action", editing_menu, call(&MainWindow::menu_cad_edit_scale));
    add_item(edit_mirror_action, "edit_mirror_action", editing_menu, call(&MainWindow::menu_cad_edit_mirror));
    add_item(edit_offset_action, "edit_offset_action", editing_menu, call(&MainWindow::menu_cad_edit_offset));
    add_item(edit_trim_action, "edit_trim_action", editing_menu, call(&MainWindow::menu_cad_edit_trim));
    add_item(edit_extend_action, "edit_extend_action", editing_menu, call(&MainWindow::menu_cad_edit_extend));
    add_item(edit_split_action, "edit_split_action", editing_menu, call(&MainWindow::menu_cad_edit_split));
    add_item(edit_connect_action, "edit_connect_action", editing_menu, call(&MainWindow::menu_cad_edit_connect));
    add_item(edit_smooth_polyline_action, "edit_smooth_polyline_action", editing_menu,
             call(&MainWindow::menu_cad_edit_smooth_polyline));
    add_item(edit_text_action, "edit_text_action", editing_menu, call(&MainWindow::menu_cad_edit_text));
    add_menu(format_menu, "format_menu", cad_tools_menu);
    add_item(format_point_action, "format_point_action", format_menu, call(&MainWindow::menu_cad_format_point));
    add_item(format_line_type_action, "format_line_type_action", format_menu, call(&MainWindow::menu_cad_format_line_type));
    add_item(format_text_action, "format_text_action", format_menu, call(&MainWindow::menu_cad_format_text));
    add_item(format_dimensions_action, "format_dimensions_action", format_menu, call(&MainWindow::menu_cad_format_dimensions));

    // Symbols
    add_menu(symbols_menu, "symbols_menu", nullptr);
    _symbols_heading_point = add_menu_heading(symbols_menu, *this, QStringLiteral("Точечные знаки"),
                                              QStringLiteral("Point symbols"), QStringLiteral("點狀符號"));
    // Headings do not go through add_menu or add_item, so they are registered by hand to be found
    // by menu_object. The same is done for the linear and area headings.
    _menu_objects[QStringLiteral("_symbols_heading_point")] = _symbols_heading_point;
    // Builds one item per catalog row for families without submenus and records it under its
    // symbol_id. That is the key retitle uses in _apply_menu_texts, so the two have to change
    // together.
    auto flat_family = [&](const std::vector<SignCatalogRow>& catalog, const SignRunHandlers& handlers, QMenu* menu,
                           std::map<QString, QAction*>& actions) {
        // Drops pointers from an earlier fill, so that the map refers just to the actions created
        // now.
        actions.clear();
        for (const SignCatalogRow& row : catalog) {
            // Created by the menu, which becomes its parent, unlike the items of add_item, whose
            // parent is the window.
            QAction* action = menu->addAction(row.menu_ru);
            set_action_block_icon(action, row.block_name);
            // A row without a handler, or with an empty one, still gets its item, icon and map
            // entry, but no connection.
            const auto h = handlers.find(row.symbol_id);
            if (h != handlers.end() && h->second) {
                // The closure takes its own copy of the handler, so it does not depend on the
                // iterator or the handler table after this loop.
                const SignRunHandler run = h->second;
                connect(action, &QAction::triggered, this, [this, run] {
                    run_guarded([&] {
                        // The host is obtained when the item is clicked, not while the menus are
                        // being built.
                        run(&surface_host(*this));
                        return true;
                    });
                });
            }
            actions[row.symbol_id] = action;
        }
    };
    add_menu(geodetic_menu, "geodetic_menu", symbols_menu);
    flat_family(GEODETIC_SYMBOLS(), GEODETIC_RUN_HANDLERS(), geodetic_menu, _geodetic_menu_actions);
    add_menu(geological_menu, "geological_menu", symbols_menu);
    flat_family(GEOLOGICAL_SYMBOLS(), GEOLOGICAL_RUN_HANDLERS(), geological_menu, _geological_menu_actions);
    add_menu(structure_menu, "structure_menu", symbols_menu);
    // From here on the families are filled by their own populate functions, which receive the
    // window, the menu, the handlers and the catalog. The menu has to be created by add_menu
    // first.
    populate_structure_menu(*this, structure_menu, STRUCTURE_RUN_HANDLERS(), STRUCTURE_SYMBOLS());
    add_menu(networks_menu, "networks_menu", symbols_menu);
    populate_networks_menu(*this, networks_menu, NETWORKS_RUN_HANDLERS(), NETWORKS_SYMBOLS());
    add_menu(roads_menu, "roads_menu", symbols_menu);
    populate_roads_menu(*this, roads_menu, ROADS_RUN_HANDLERS(), ROADS_SYMBOLS());
    add_menu(hydro_menu, "hydro_menu", symbols_menu);
    populate_hydro_menu(*this, hydro_menu, HYDRO_RUN_HANDLERS(), HYDRO_SYMBOLS());
    add_menu(landmark_menu, "landmark_menu", symbols_menu);
    populate_landmark_menu(*this, landmark_menu, LANDMARK_RUN_HANDLERS(), LANDMARK_SYMBOLS());
    add_menu(trees_menu, "trees_menu", symbols_menu);
    populate_trees_menu(*this, trees_menu, TREES_RUN_HANDLERS(), TREES_SYMBOLS());
    symbols_menu->addSeparator();
    _symbols_heading_linear = add_menu_heading(symbols_menu, *this, QStringLiteral("Линейные знаки"),
                                               QStringLiteral("Linear symbols"), QStringLiteral("線狀符號"));
    _menu_objects[QStringLiteral("_symbols_heading_linear")] = _symbols_heading_linear;
    add_menu(lines_networks_menu, "lines_networks_menu", symbols_menu);
    populate_lines_networks_menu(*this, lines_networks_menu, LINES_NETWORKS_RUN_HANDLERS(), LINES_NETWORKS_SYMBOLS());
    add_menu(lines_fences_menu, "lines_fences_menu", symbols_menu);
    populate_lines_fences_menu(*this, lines_fences_menu, LINES_FENCES_RUN_HANDLERS(), LINES_FENCES_SYMBOLS());
    add_menu(lines_vegetation_menu, "lines_vegetation_menu", symbols_menu);
    populate_lines_vegetation_menu(*this, lines_vegetation_menu, LINES_VEGETATION_RUN_HANDLERS(),
                                   LINES_VEGETATION_SYMBOLS());
    // Walls and railways receive the symbols menu itself, not a submenu created here, so the
    // position of these two calls decides where their entries appear.
    populate_lines_walls_menu(*this, symbols_menu, LINES_WALLS_RUN_HANDLERS(), LINES_WALLS_SYMBOLS());
    populate_lines_railways_menu(*this, symbols_menu, LINES_RAILWAYS_RUN_HANDLERS(), LINES_RAILWAYS_SYMBOLS());
    symbols_menu->addSeparator();
    // Follows the linear families and the separator, because a heading covers the entries added
    // after it.
    _symbols_heading_area = add_menu_heading(symbols_menu, *this, QStringLiteral("Площадные знаки"),
                                             QStringLiteral("Area symbols"), QStringLiteral("面狀符號"));
    _menu_objects[QStringLiteral("_symbols_heading_area")] = _symbols_heading_area;
    add_menu(vegetation_menu, "vegetation_menu", symbols_menu);
    populate_vegetation_area_menu(*this, vegetation_menu, VEGETATION_AREA_MENU_SPECS());
    add_menu(relief_menu, "relief_menu", symbols_menu);
    // The relief items are ordinary table items: their texts come from the menu text table and not
    // from a symbol catalog.
    add_item(cliff_action, "cliff_action", relief_menu, call(&MainWindow::menu_symbols_cliff));
    add_item(rock_action, "rock_action", relief_menu, call(&MainWindow::menu_symbols_rock));
    add_item(slope_unfort_action, "slope_unfort_action", relief_menu, call(&MainWindow::menu_symbols_slope_unfortified));
    add_item(slope_fort_action, "slope_fort_action", relief_menu, call(&MainWindow::menu_symbols_slope_fortified));
    add_item(landslide_action, "landslide_action", relief_menu, call(&MainWindow::menu_symbols_landslide));
    add_menu(soil_menu, "soil_menu", symbols_menu);
    add_item(stones_action, "stones_action", soil_menu, call(&MainWindow::menu_symbols_stones));
    add_item(gravel_action, "gravel_action", soil_menu, call(&MainWindow::menu_symbols_gravel));
    add_item(boulder_action, "boulder_action", soil_menu, call(&MainWindow::menu_symbols_boulder));
    {
        // Replaces the Russian texts of three soil items with those of the label table; a kind
        // missing there keeps the text from add_item. The texts hold until _apply_menu_texts runs
        // at the end, which sets them again for items with a row in the menu text table.
        const auto& labels = SOIL_LEGACY_SYMBOL_LABELS();
        // The array copies the pointer values, so it has to come after the three add_item calls
        // that set them.
        const std::pair<const char*, QAction*> soil[] = {{"stone", stones_action}, {"gravel", gravel_action},
                                                          {"boulder", boulder_action}};
        for (const auto& [kind, action] : soil) {
            const auto it = labels.find(QString::fromUtf8(kind));
            if (it != labels.end())
                action->setText(QString::fromUtf8(it->second.ru));
        }
    }
    add_item(talus_action, "talus_action", soil_menu, call(&MainWindow::menu_symbols_talus));
    add_item(bog_action, "bog_action", soil_menu, call(&MainWindow::menu_symbols_bog));
    // Cleared for the same reason as the catalog maps: entries of an earlier fill must not remain.
    _soil_surface_menu_actions.clear();
    for (const SurfaceMenuRow& row : SURFACE_MENU_SPECS()) {
        QAction* action = soil_menu->addAction(row.ru);
        // Three surfaces get an icon chosen by their symbol id; the other rows get one chosen by
        // their block name.
        if (row.symbol_id == QLatin1String("gabion_surface") || row.symbol_id == QLatin1String("spotted_surface")
            || row.symbol_id == QLatin1String("polygonal_surface"))
            set_surface_outline_menu_icon(action, row.symbol_id);
        else
            set_action_block_icon(action, row.block_name);
        // Static, so the table is built once, when the first row is handled, and serves the later
        // rows too. A new surface row needs an entry here, or its item will have no action.
        static const std::map<QString, AreaRunHandler> surface_runs = {
            {QStringLiteral("cemetery_surface"), &run_symbols_cemetery_surface},
            {QStringLiteral("polygonal_surface"), &run_symbols_polygonal_surface},
            {QStringLiteral("spotted_surface"), &run_symbols_spotted_surface},
            {QStringLiteral("hummocky_surface_a"), &run_symbols_hummocky_surface_a},
            {QStringLiteral("hummocky_surface_b"), &run_symbols_hummocky_surface_b},
            {QStringLiteral("tussocky_surface"), &run_symbols_tussocky_surface},
            {QStringLiteral("takyr_surface"), &run_symbols_takyr_surface},
            {QStringLiteral("gabion_surface"), &run_symbols_gabion_surface},
        };
        const auto run = surface_runs.find(row.symbol_id);
        if (run != surface_runs.end()) {
            // The function pointer is copied into the closure, which then needs neither the
            // iterator nor the table. The host is again looked up at the click.
            const AreaRunHandler fn = run->second;
            connect(action, &QAction::triggered, this, [this, fn] {
                run_guarded([&] {
                    fn(surface_host(*this));
                    return true;
                });
            });
        }
        // Keyed by block_name, not by symbol_id as in the sign families, and _apply_menu_texts
        // looks it up by the same key. If two rows shared a block name, the later action would
        // take the entry and the earlier one would no longer be retitled.
        _soil_surface_menu_actions[row.block_name] = action;
    }
    add_item(delete_symbol_action, "delete_symbol_action", symbols_menu, call(&MainWindow::menu_symbols_delete_symbol));
    // A Russian tool tip for the start; a tool_tip row in the text table lets _apply_menu_texts
    // translate it later.
    delete_symbol_action->setToolTip(russian("delete_symbol_action", MenuTextKind::tool_tip));
    // Icons are decoration: if setting them throws, the menus are still completed. The call stands
    // after the symbol menus so that their items already exist.
    try {
        apply_area_symbol_menu_icons(*this);
    } catch (...) {
    }

    // Profile
    add_menu(profile_menu, "profile_menu", nullptr);
    add_item(profile_select_model_action, "profile_select_model_action", profile_menu,
             call(&MainWindow::menu_profile_select_line_in_model));
    add_item(profile_load_dxf_line_action, "profile_load_dxf_line_action", profile_menu,
             call(&MainWindow::menu_profile_load_line_from_dxf));
    add_item(profile_load_txt_line_action, "profile_load_txt_line_action", profile_menu,
             call(&MainWindow::menu_profile_load_line_from_txt));

    // Map: the canvas does not exist yet, so the handlers find it when they run.
    add_menu(map_menu, "map_menu", nullptr);
    // The pointer is read at the click through the captured window, so a canvas created later is
    // found; without one the click does nothing.
    add_item(zoom_in_action, "zoom_in_action", map_menu, [this] {
        if (drawing_widget)
            drawing_widget->zoom_in_view();
    });
    add_item(zoom_out_action, "zoom_out_action", map_menu, [this] {
        if (drawing_widget)
            drawing_widget->zoom_out_view();
    });
    add_item(zoom_window_action, "zoom_window_action", map_menu, call(&MainWindow::menu_map_zoom_window));
    add_item(fit_view_action_menu, "fit_view_action_menu", map_menu, [this] {
        if (drawing_widget)
            drawing_widget->fit_to_content();
    });

    // View
    add_menu(view_menu, "view_menu", nullptr);
    add_item(action_refresh_view, "action_refresh_view", view_menu, [this] { run_refresh_scene(*this); });
    action_refresh_view->setToolTip(russian("action_refresh_view", MenuTextKind::tool_tip));
    // The toolbar's "refresh" icon; without the file the item has none.
    try {
        // The path is relative and therefore depends on the working directory of the process.
        if (QFile::exists(QStringLiteral("icons/refresh.svg")))
            action_refresh_view->setIcon(QIcon(QStringLiteral("icons/refresh.svg")));
    } catch (...) {
    }
    view_menu->addSeparator();
    // Holds the addresses of the member pointers, because the actions do not exist yet and
    // add_item has to store them through these slots. The order of the rows is the order in the
    // menu.
    const std::pair<QAction**, const char*> switches[] = {
        {&action_points, "action_points"},
        {&action_point_name, "action_point_name"},
        {&action_point_height, "action_point_height"},
        {&action_point_desc, "action_point_desc"},
        {&action_structure_lines, "action_structure_lines"},
        {&action_surface_contours, "action_surface_contours"},
        {&action_tin_surface, "action_tin_surface"},
        {&action_contours, "action_contours"},
        {&action_symbols, "action_symbols"},
        {&action_grid, "action_grid"},
        {&action_draw, "action_draw"},
    };
    for (const auto& [slot, field] : switches) {
        // Passed without a handler, since a switch needs two separate connections, made below.
        QAction* a = add_item(*slot, field, view_menu, {});
        a->setCheckable(true);
        // Point heights and descriptions start switched off, the other nine layers on. This stands
        // before the connections on purpose: setChecked emits toggled, which would otherwise
        // already raise the reopen flag while the menu is being built.
        a->setChecked(a != action_point_height && a != action_point_desc);
        // triggered comes from a user's activation and not from setChecked, so code that sets a
        // switch does not cause a redraw through this connection. On a click Qt emits toggled
        // first and triggered second, so the reopen flag is already up when on_view_changed looks
        // at it.
        connect(a, &QAction::triggered, this, [this] { on_view_changed(); });
        try {
            // toggled also fires when code changes the state, so a programmatic switch raises the
            // reopen flag as well.
            connect(a, &QAction::toggled, this, [this](bool checked) { _schedule_reopen_view_menu(checked); });
        } catch (...) {
        }
    }
    try {
        // The second place where the flag is consumed, for the case that it is up when the menu
        // begins to close.
        connect(view_menu, &QMenu::aboutToHide, this, [this] { _on_view_menu_about_to_hide(); });
    } catch (...) {
    }

    // About
    add_menu(about_menu, "about_menu", nullptr);
    try {
        add_item(about_desc_action, "about_desc_action", about_menu, call(&MainWindow::show_about_description));
        add_item(about_help_action, "about_help_action", about_menu, call(&MainWindow::show_about_help));
    } catch (...) {
    }

    // Texts of the current language at once (the chrome re-applies them on a switch).
    _apply_menu_texts();
}

// Works in two ways. Fixed menus and items are found by field name through menu_object, while
// symbol items are found in the per-family maps by the key of their catalog row. Texts are set and
// nothing is created, so it can be repeated at each language switch, but it reaches just what is
// registered at that moment.
void MainWindow::_apply_menu_texts()
{
    for (const MenuText& row : menu_text_table()) {
        QObject* obj = menu_object(QString::fromUtf8(row.field));
        // A table row may name an object that was not built; it is skipped.
        if (!obj)
            continue;
        const QString text = tr3(language, row.text);
        // The stored object is a plain QObject, so its real type decides which setter applies. For
        // a menu just the title row has an effect; its rows of other kinds are ignored.
        if (auto* menu = qobject_cast<QMenu*>(obj)) {
            if (row.kind == MenuTextKind::title)
                menu->setTitle(text);
        } else if (auto* action = qobject_cast<QAction*>(obj)) {
            // One action can have several rows, one for each kind, and each row sets its own
            // property. Title and text both end up as the item's text.
            switch (row.kind) {
            case MenuTextKind::title:
            case MenuTextKind::text:
                action->setText(text);
                break;
            case MenuTextKind::status_tip:
                action->setStatusTip(text);
                break;
            case MenuTextKind::tool_tip:
                action->setToolTip(text);
                break;
            }
        }
    }
    // Catalog items take their rows' texts; rows without an item are passed over.
    auto retitle = [this](const std::vector<SignCatalogRow>& catalog, const std::map<QString, QAction*>& actions) {
        // Goes by the catalog and not by the map, because the three texts are in the rows. Both a
        // missing key and a null action are passed over.
        for (const SignCatalogRow& row : catalog) {
            const auto it = actions.find(row.symbol_id);
            if (it != actions.end() && it->second)
                it->second->setText(_tr(row.menu_ru, row.menu_en, row.menu_zh));
        }
    };
    // Each catalog has to be paired with the map of its own family. With a wrong pairing the
    // lookups would miss and the items would silently keep their old language.
    retitle(GEODETIC_SYMBOLS(), _geodetic_menu_actions);
    retitle(GEOLOGICAL_SYMBOLS(), _geological_menu_actions);
    retitle(STRUCTURE_SYMBOLS(), _structure_menu_actions);
    retitle(NETWORKS_SYMBOLS(), _networks_menu_actions);
    retitle(ROADS_SYMBOLS(), _roads_menu_actions);
    retitle(HYDRO_SYMBOLS(), _hydro_menu_actions);
    retitle(LANDMARK_SYMBOLS(), _landmark_menu_actions);
    retitle(TREES_SYMBOLS(), _trees_menu_actions);
    retitle(LINES_NETWORKS_SYMBOLS(), _lines_networks_menu_actions);
    retitle(LINES_VEGETATION_SYMBOLS(), _lines_vegetation_menu_actions);
    retitle(LINES_WALLS_SYMBOLS(), _lines_walls_menu_actions);
    retitle(LINES_RAILWAYS_SYMBOLS(), _lines_railways_menu_actions);
    retitle(LINES_FENCES_SYMBOLS(), _lines_fences_menu_actions);
    // Vegetation areas have their own row type and are keyed by block name, so retitle cannot
    // serve them. The soil surfaces below are handled in the same way.
    for (const VegetationAreaMenuRow& row : VEGETATION_AREA_MENU_SPECS()) {
        const auto it = _vegetation_area_menu_actions.find(row.block_name);
        if (it != _vegetation_area_menu_actions.end() && it->second)
            it->second->setText(_tr(row.ru, row.en, row.zh));
    }
    for (const SurfaceMenuRow& row : SURFACE_MENU_SPECS()) {
        const auto it = _soil_surface_menu_actions.find(row.block_name);
        if (it != _soil_surface_menu_actions.end() && it->second)
            it->second->setText(_tr(row.ru, row.en, row.zh));
    }
    // Symbol sub-menus keep their titles with them.
    for (auto* submenus : {&_structure_submenus, &_networks_submenus, &_roads_submenus, &_hydro_submenus,
                           &_trees_submenus, &_vegetation_area_submenus})
        for (auto& [id, entry] : *submenus)
            if (entry.menu)
                entry.menu->setTitle(_tr(entry.ru, entry.en, entry.zh));
}

// Derives the enabled state from the project alone, so it can be called after any change to it.
// Each action is checked for null, which allows a call before the menus are built. An unnamed
// project with points, for example, has "save as" enabled but save, DXF, KML and close disabled.
void MainWindow::update_menu_state()
{
    const bool valid = has_named_project();
    const bool has_data = !project().points.empty();
    if (save_action)
        save_action->setEnabled(valid);
    // Either condition is enough: an unnamed project that already has points must be able to get
    // its first file name.
    if (save_as_action)
        save_as_action->setEnabled(valid || has_data);
    if (save_dxf_action)
        save_dxf_action->setEnabled(valid);
    if (export_kml_action)
        export_kml_action->setEnabled(valid);
    // The toolbar's KML action is not a member used here, so it is searched by object name among
    // the window's children; without it the step is skipped.
    if (QAction* kml = findChild<QAction*>(QStringLiteral("export_kml_toolbar_action")))
        kml->setEnabled(valid);
    if (close_action)
        close_action->setEnabled(valid);
    try {
        // The imports stay enabled even without a project, because each of their flows begins with
        // check_project_exists and returns there when it fails.
        for (QAction* a : {load_txt_action, load_dxf_action, load_geojson_action})
            if (a)
                a->setEnabled(true);
    } catch (...) {
    }
}

// Redraws the canvas after a layer switch and then brings the View menu back, so that several
// layers can be switched in a row. The two steps have separate try blocks: a failing redraw does
// not keep the menu from reopening.
void MainWindow::on_view_changed()
{
    try {
        if (drawing_widget)
            drawing_widget->refresh_view();
    } catch (...) {
    }
    try {
        if (_reopen_view_menu_flag) {
            // Lowered before the timer is set, so one switch leads to one reopening and a close
            // that follows does not trigger another.
            _reopen_view_menu_flag = false;
            // A zero timer runs when control is back in the event loop, after the current click
            // has been dealt with. With the window as context the call is dropped if the window is
            // destroyed first.
            QTimer::singleShot(0, this, [this] { _reopen_view_menu(); });
        }
    } catch (...) {
    }
}

// The new state is ignored, since switching a layer off reopens the menu just as switching it on
// does. This merely raises the flag; on_view_changed or _on_view_menu_about_to_hide, whichever
// sees it first, acts on it and lowers it.
void MainWindow::_schedule_reopen_view_menu(bool)
{
    _reopen_view_menu_flag = true;
}

// Reopens the menu if a switch is still waiting for it. With the flag down, as after Esc or a
// click elsewhere, the menu simply closes.
void MainWindow::_on_view_menu_about_to_hide()
{
    try {
        if (_reopen_view_menu_flag) {
            _reopen_view_menu();
            _reopen_view_menu_flag = false;
        }
    } catch (...) {
    }
}

// Shows the View menu at the place where a click on its title would open it. It leaves the flag
// alone; the two callers manage it.
void MainWindow::_reopen_view_menu()
{
    try {
        // Without the menu or the bar there is no position to compute, so nothing is shown.
        if (!view_menu || !menu_bar)
            return;
        const QRect rect = menu_bar->actionGeometry(view_menu->menuAction());
        // popup expects screen coordinates, while the rectangle is relative to the bar. With the
        // title at x 300, y 0 and a height of 22, bottomLeft is (300, 21), since QRect counts the
        // last row inside; for a bar at (100, 50) on the screen the menu opens at (400, 71).
        view_menu->popup(menu_bar->mapToGlobal(rect.bottomLeft()));
    } catch (...) {
    }
}

// Puts the given name into the translated message and shows it for 5000 milliseconds, after which
// the status bar clears it. Without a status bar the call does nothing.
void MainWindow::show_not_available_status(const QString& what)
{
    if (statusBar)
        statusBar->showMessage(fmt_braces(tr3(language, ui_text::not_available), what), 5000);
}
