/*
 * Walks a fixed table of menu fields and icon names, looks up each field's object on the main
 * window and sets the icon found among the program's resource files.
 */
#include "surface/surface_menu_icons_gui.h"

#include "app/main_window.h"
#include "app/runtime_bootstrap.h"

#include <QAction>
#include <QFile>
#include <QIcon>

const std::vector<std::pair<const char*, const char*>>& surface_menu_icon_table()
{
    static const std::vector<std::pair<const char*, const char*>> table{
        {"create_structural_action", "structural_line"},
        {"delete_structural_action", "edit/remove"},
        {"create_contour_manual_action", "manual_contour"},
        {"create_contour_auto_action", "auto_contour"},
        {"delete_contour_action", "edit/remove"},
        {"build_tin_action", "create_tin"},
        {"delete_tin_action", "edit/remove"},
        {"edit_edge_action", "edit_tin_edge"},
        {"smooth_contour_segment_action", "transform-contour"},
        {"surface_settings_action", "setting"},
    };
    return table;
}

void apply_surface_menu_icons(MainWindow& window)
{
    for (const auto& [field, name] : surface_menu_icon_table()) {
        // The cast gives null both for a missing object and for one that is not a QAction; either
        // way the row is skipped.
        auto* action = qobject_cast<QAction*>(window.menu_object(QString::fromUtf8(field)));
        if (!action)
            continue;
        // For build_tin_action the path asked for is icons/create_tin.svg.
        const QString path = find_resource_file(QStringLiteral("icons/%1.svg").arg(QString::fromUtf8(name)));
        if (!path.isEmpty() && QFile::exists(path))
            action->setIcon(QIcon(path));
    }
}
