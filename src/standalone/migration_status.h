#pragma once
// The developers' report of where the area-symbol canvas operations are defined: as
// members of DrawingWidget in the canvas units, as free functions in the area and
// symbol-mode units, or both.
#include <QString>

#include <set>
#include <vector>

// The 136 registry names then the eight relief operations, none twice.
std::vector<QString> migration_status_names();

struct MigrationStatusFound {
    std::set<QString> in_main;   // defined as DrawingWidget::name( in the canvas units
    std::set<QString> in_widget; // defined as free functions in the widget units
};

// Searches the tree under `source_root` (the folder holding canvas/, areas/ and
// symbol_modes/); a missing folder or file counts every name as absent.
MigrationStatusFound migration_status_search(const QString& source_root, const std::vector<QString>& names);

// The whole report as printed, lines ending in '\n'.
QString migration_status_report(const QString& source_root);
