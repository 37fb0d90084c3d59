#pragma once
// The Vegetation menu's rows: the blocks of the list file's vegetation section under its
// five subgroups, each with its labels and, for the 40 blocks the program can fill, the
// area symbol id whose capture the entry starts.
#include <QString>
#include <QStringList>

#include <vector>

struct VegetationListEntry {
    QString subgroup_title;
    QString block_name;
    QString note;
};

// The entries of the list file's vegetation section, in file order.
std::vector<VegetationListEntry> parse_b31_vegetation_entries(const QStringList& lines);

struct VegetationAreaSpec {
    QString block_name;
    QString ru;
    QString en;
    QString zh;
    QString subgroup_id;    // "forests", "shrubs", "herbs", "gardens", "aquatic"
    QString area_symbol_id; // empty: the entry is shown disabled
};
// The menu rows of a list file's lines: the planted high-stem forest, "Пашни" and unknown
// subgroups are left out; blocks of no table get their generated label.
std::vector<VegetationAreaSpec> load_vegetation_area_specs(const QStringList& lines);

struct AreaSymbolLabel {
    const char* block_name;
    const char* area_symbol_id;
    const char* ru;
    const char* en;
    const char* zh;
};
// The 40 fillable vegetation blocks with their labels, or null for an id of none.
const std::vector<AreaSymbolLabel>& AREA_SYMBOL_MENU_LABELS();
const AreaSymbolLabel* area_symbol_label(const QString& area_symbol_id);
