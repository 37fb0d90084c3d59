#pragma once
// The two themes as data: the rows of the window, menu-bar and toolbar style sheets, the
// palettes, and the own styles of labels and one-line fields; and the icon table of the
// main menus (the same icons in both themes).
#include <QPalette>
#include <QString>

#include <utility>
#include <vector>

struct StyleRow {
    const char* selector;
    const char* property;
    const char* dark;  // nullptr: not set in this theme
    const char* light;
};

const std::vector<StyleRow>& window_style_rows();
const std::vector<StyleRow>& toolbar_style_rows();
// Builds "selector { property: value; ... }" blocks from rows in their order; with
// only_selector_prefix the rows whose selector starts with it.
QString style_sheet_from_rows(const std::vector<StyleRow>& rows, bool dark, const QString& only_selector_prefix = {});
QString window_style_sheet(bool dark);
QString menu_bar_style_sheet(bool dark);
QString toolbar_style_sheet(bool dark);
QPalette theme_palette(bool dark);
QString theme_label_style(bool dark);
QString theme_line_edit_style(bool dark);
// The fields of the inputs block: white with black text in both themes.
QString inputs_field_style();

// (menu field, icon key) of the main menus; the six submenus last.
const std::vector<std::pair<const char*, const char*>>& main_menu_icon_table();
