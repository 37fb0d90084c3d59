#pragma once
// The project lists behind area and relief keys, and their line colours.
#include "model/model_list.h"
#include "model/symbol_records.h"

#include <QColor>
#include <QString>

class Project;

// The "<kind>_areas" list of one of the 23 area kinds; nothing for any other kind.
ModelList<AreaSymbolRecord>* scene_area_list(Project& project, const QString& kind);
// The record list of a relief kind; nothing for any other kind.
ModelList<ReliefSymbolRecord>* scene_relief_list(Project& project, const QString& kind);
QColor scene_symbol_line_colour(const QString& kind, bool dark);
