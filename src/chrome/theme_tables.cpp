/*
 * Keeps the colours of the dark and light themes side by side in tables and turns one column at a
 * time into style sheet text or a palette. style_sheet_from_rows does the building for the window,
 * menu-bar and toolbar sheets, which differ only in the table they pass and in an optional
 * selector filter. The palette has its own table of RGB values, and labels and line edits use
 * fixed strings. Several colours appear in more than one of these places, so a change of theme
 * colour has to be made in each. The menu icon table stands apart and does not depend on the
 * theme.
 */
#include "chrome/theme_tables.h"

#include <QColor>

// The first value column is dark and the second light. The QMenu rows hold the same values in
// both, so drop-down menus are white with black text in either theme, while the menu bar follows
// the theme.
const std::vector<StyleRow>& window_style_rows()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the returned reference. The rows store bare pointers, which works because they point to
    // string literals.
    static const std::vector<StyleRow> rows{
        {"QMainWindow", "background-color", "#1E1E1E", "#F0F0F0"},
        {"QStatusBar", "background-color", "#2D2D30", "#E1E1E1"},
        {"QStatusBar", "color", "#FFFFFF", "#000000"},
        {"QStatusBar QLabel", "color", "#FFFFFF", "#000000"},
        {"QMenu", "background-color", "#FFFFFF", "#FFFFFF"},
        {"QMenu", "color", "#000000", "#000000"},
        {"QMenu::item:selected", "background-color", "#D1D1D1", "#D1D1D1"},
        {"QMenuBar", "background-color", "#2D2D30", "#E1E1E1"},
        {"QMenuBar", "color", "#FFFFFF", "#000000"},
        {"QMenuBar::item", "background-color", "#2D2D30", "#E1E1E1"},
        {"QMenuBar::item", "color", "#FFFFFF", "#000000"},
        {"QMenuBar::item:selected", "background-color", "#707070", "#D1D1D1"},
        {"QToolBar::separator", "background-color", "#CCCCCC", "#666666"},
        {"QToolBar::separator", "width", "1px", "1px"},
        {"QToolBar::separator", "margin", "0 4px", "0 4px"},
    };
    return rows;
}

const std::vector<StyleRow>& toolbar_style_rows()
{
    // The light column of QToolButton's color is nullptr, so the light sheet sets no text colour
    // for tool buttons, while the dark one makes it white.
    static const std::vector<StyleRow> rows{
        {"QToolBar", "background-color", "#2D2D30", "#E1E1E1"},
        {"QToolBar", "border", "none", "none"},
        {"QToolButton", "background-color", "#2D2D30", "#E1E1E1"},
        {"QToolButton", "border", "none", "none"},
        {"QToolButton", "padding", "2px", "2px"},
        {"QToolButton", "color", "#FFFFFF", nullptr},
        {"QToolButton:hover", "background-color", "#3E3E42", "#D1D1D1"},
        {"QLabel", "color", "#FFFFFF", "#000000"},
        {"QLineEdit", "background-color", "#3E3E42", "#FFFFFF"},
        {"QLineEdit", "color", "#FFFFFF", "#000000"},
        {"QLineEdit", "border", "1px solid #555555", "1px solid #CCCCCC"},
        {"QLineEdit", "padding", "2px", "2px"},
    };
    return rows;
}

QString style_sheet_from_rows(const std::vector<StyleRow>& rows, bool dark, const QString& only_selector_prefix)
{
    // Rows of one selector stand together; each selector becomes one block.
    QString sheet;
    // Empty means that no block has been opened yet. The closing brace depends on it, both between
    // blocks and at the end.
    QString open_selector;
    for (const StyleRow& row : rows) {
        const QString selector = QString::fromUtf8(row.selector);
        // A plain, case-sensitive prefix test on the text. "QMenuBar" takes QMenuBar,
        // QMenuBar::item and QMenuBar::item:selected but not QMenu; a prefix of "QMenu" would take
        // the menu-bar rows as well.
        if (!only_selector_prefix.isEmpty() && !selector.startsWith(only_selector_prefix))
            continue;
        const char* value = dark ? row.dark : row.light;
        // Skipped before any block is opened, so a selector with no value in this theme leaves no
        // empty block behind.
        if (!value)
            continue;
        // A change of selector closes the current block and opens the next. The first two toolbar
        // rows in the light theme give "QToolBar { background-color: #E1E1E1; border: none; }" and
        // a line break. A selector that came back later in the table would simply get a second
        // block.
        if (selector != open_selector) {
            if (!open_selector.isEmpty())
                sheet += QStringLiteral("}\n");
            sheet += selector + QStringLiteral(" { ");
            open_selector = selector;
        }
        sheet += QString::fromUtf8(row.property) + QStringLiteral(": ") + QString::fromUtf8(value) + QStringLiteral("; ");
    }
    // Closes the last block, which no later selector change would do. If no row was kept, the
    // sheet stays an empty string.
    if (!open_selector.isEmpty())
        sheet += QStringLiteral("}\n");
    return sheet;
}

QString window_style_sheet(bool dark) { return style_sheet_from_rows(window_style_rows(), dark); }
QString menu_bar_style_sheet(bool dark)
{
    // Takes its rows from the window table, so the menu bar's own sheet and the window sheet
    // cannot drift apart.
    return style_sheet_from_rows(window_style_rows(), dark, QStringLiteral("QMenuBar"));
}
QString toolbar_style_sheet(bool dark) { return style_sheet_from_rows(toolbar_style_rows(), dark); }

QPalette theme_palette(bool dark)
{
    struct Row {
        QPalette::ColorRole role;
        QColor dark, light;
    };
    // These are the style sheet colours in decimal where the two overlap: {45, 45, 48} is #2D2D30,
    // the dark bar colour, since 0x2D is 45 and 0x30 is 48. Likewise {30, 30, 30} is #1E1E1E, and
    // {240, 240, 240} is #F0F0F0, the light window background.
    static const std::vector<Row> rows{
        {QPalette::Window, {45, 45, 48}, {240, 240, 240}},
        {QPalette::WindowText, {255, 255, 255}, {0, 0, 0}},
        {QPalette::Base, {30, 30, 30}, {255, 255, 255}},
        {QPalette::AlternateBase, {45, 45, 48}, {233, 233, 233}},
        {QPalette::Text, {255, 255, 255}, {0, 0, 0}},
        {QPalette::Button, {45, 45, 48}, {240, 240, 240}},
        {QPalette::ButtonText, {255, 255, 255}, {0, 0, 0}},
        {QPalette::BrightText, {255, 0, 0}, {255, 0, 0}},
        {QPalette::Link, {42, 130, 218}, {0, 0, 255}},
        {QPalette::Highlight, {42, 130, 218}, {0, 120, 215}},
        {QPalette::HighlightedText, {255, 255, 255}, {255, 255, 255}},
    };
    // Starts from a default palette, so roles without a row keep its colours. setColor without a
    // colour group sets the active, inactive and disabled groups alike, so disabled controls get
    // the same text colour as enabled ones.
    QPalette palette;
    for (const Row& r : rows)
        palette.setColor(r.role, dark ? r.dark : r.light);
    return palette;
}

// Bare declarations without a selector, meant to be set directly on a widget rather than joined to
// the sheets built from rows.
QString theme_label_style(bool dark)
{
    return dark ? QStringLiteral("font-size: 9pt; color: #FFFFFF;") : QStringLiteral("font-size: 9pt; color: #000000;");
}

QString theme_line_edit_style(bool dark)
{
    // The light case reuses inputs_field_style, so an edit to that string also changes line edits
    // in the light theme. The dark colours, border and padding repeat the dark QLineEdit rows of
    // the toolbar table.
    return dark ? QStringLiteral("font-size: 9pt; color: #FFFFFF; background-color: #3E3E42; border: 1px solid #555555; "
                                 "padding: 2px;")
                : inputs_field_style();
}

QString inputs_field_style()
{
    // The colours, border and padding equal the light QLineEdit rows of the toolbar table; the
    // font size is set only here.
    return QStringLiteral(
        "font-size: 9pt; color: #000000; background-color: #FFFFFF; border: 1px solid #CCCCCC; padding: 2px;");
}

// Several entries may share one icon key: "import_dxf" serves save_dxf_action, load_dxf_action and
// profile_load_dxf_line_action, and "edit/remove" serves the various delete actions. Replacing the
// picture behind such a key changes all its entries at once, so giving one action its own picture
// means giving it a new key here.
const std::vector<std::pair<const char*, const char*>>& main_menu_icon_table()
{
    static const std::vector<std::pair<const char*, const char*>> table{
        // File
        {"new_action", "new_file"}, {"open_action", "open_file"}, {"merge_action", "merge_project"},
        {"close_action", "close_file"}, {"save_action", "save_file"}, {"save_as_action", "save_file"},
        {"save_dxf_action", "import_dxf"}, {"print_pdf_action", "pdf_file"}, {"export_kml_action", "google_earth"},
        {"properties_action", "features_project"}, {"settings_action", "setting"}, {"exit_action", "exit_programm"},
        // Points
        {"load_txt_action", "import_txt"}, {"load_dxf_action", "import_dxf"}, {"load_geojson_action", "geojson"},
        {"create_point_action", "new_point"}, {"delete_point_action", "RemovePoint"},
        {"edit_height_action", "edit_point_height"}, {"delete_in_contour_action", "edit/remove"},
        // Surface
        {"create_structural_action", "structural_line"}, {"delete_structural_action", "edit/remove"},
        {"create_contour_manual_action", "manual_contour"}, {"create_contour_auto_action", "auto_contour"},
        {"delete_contour_action", "edit/remove"}, {"build_tin_action", "create_tin"},
        {"delete_tin_action", "edit/remove"}, {"edit_edge_action", "edit_tin_edge"},
        {"smooth_contour_segment_action", "transform-contour"}, {"surface_settings_action", "setting"},
        // CAD tools: COGO
        {"cogo_4th_from_3_action", "4point"}, {"cogo_perpendicular_action", "perpendic"},
        {"cogo_linear_intersection_action", "line_point"}, {"cogo_polar_action", "polar_point"},
        {"cogo_line_action", "stvor"}, {"cogo_line_intersection_action", "intersect"},
        {"cogo_divide_equal_action", "n_point_line"}, {"cogo_perp_to_line_action", "perpendic_point"},
        // Drawing
        {"drawing_line_action", "line"}, {"drawing_polyline_action", "poliline"},
        {"drawing_circle_center_radius_action", "circle"}, {"drawing_circle_3points_action", "circle"},
        {"drawing_arc_3points_action", "arc"}, {"drawing_rectangle_action", "rectangle"},
        {"drawing_stairs_action", "stairs"}, {"drawing_polygon_action", "poligon"}, {"drawing_text_action", "fonts"},
        // Annotation
        {"annotation_coord_cross_action", "grid"}, {"annotation_coord_leader_action", "coord"},
        {"annotation_stationing_action", "piket"}, {"annotation_floor_height_action", "floor"},
        {"annotation_slope_wall_height_action", "hight"}, {"annotation_water_edge_action", "water"},
        // Dimensions, Delete CAD element
        {"dimension_linear_action", "dimension/dimensions_line"},
        {"dimension_angular_action", "dimension/dimensions_angular"}, {"delete_draw_element_action", "edit/remove"},
        // Editing
        {"edit_select_action", "edit/select"}, {"edit_delete_action", "edit/remove"}, {"edit_copy_action", "edit/copy"},
        {"edit_move_action", "edit/move"}, {"edit_rotate_action", "edit/rotate"}, {"edit_scale_action", "edit/scale"},
        {"edit_mirror_action", "edit/mirror"}, {"edit_offset_action", "edit/offset"}, {"edit_trim_action", "edit/trim"},
        {"edit_extend_action", "edit/extend"}, {"edit_split_action", "edit/split"},
        {"edit_connect_action", "edit/connect"}, {"edit_smooth_polyline_action", "edit/spline"},
        {"edit_text_action", "edit/text_edit"},
        // Format
        {"format_point_action", "format/point_format"}, {"format_line_type_action", "format/line_format"},
        {"format_text_action", "format/text_format"}, {"format_dimensions_action", "format/dimensions_format"},
        // Profile, Map, About
        {"profile_select_model_action", "section"}, {"profile_load_dxf_line_action", "import_dxf"},
        {"profile_load_txt_line_action", "import_txt"}, {"zoom_in_action", "zoom_in"}, {"zoom_out_action", "zoom_out"},
        {"zoom_window_action", "zoom_in_box"}, {"fit_view_action_menu", "zoom_fit"},
        {"about_desc_action", "description"}, {"about_help_action", "info"},
        // Submenu entries
        {"cogo_points_menu", "4point"}, {"drawing_menu", "line"}, {"annotation_menu", "coord"},
        {"dimensions_menu", "dimension/dimensions_line"}, {"editing_menu", "edit_object"},
        {"format_menu", "format_type"},
    };
    return table;
}
