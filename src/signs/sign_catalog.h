#pragma once
// Point-sign catalogs: which signs exist, with which library block and which menu
// labels. Two families are fixed tables; six come from the block-name list file that
// ships beside the block library.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct SignCatalogRow {
    QString symbol_id;
    QString block_name;
    QString menu_ru;
    QString menu_en;
    QString menu_zh;
    QString subgroup;            // sub-menu id; empty for the family's top level
    bool pilot = false;          // line signs: only pilot rows are enabled
    bool main_menu_last = false; // vegetation symbols: after the sorted top-level rows
    bool free_place = false;     // placed at any clicked position, not only on survey points
};

// The six families read from the list file.
enum class ListFamily { structure, networks, roads, hydro, landmark, trees };

inline constexpr const char* TOPOSIGN_LIST_FILE = "toposign_lib_block_names.md";
inline constexpr const char* WATER_VEG_NO_LIFE_FORMS_BLOCK =
    "228_Растительность_водная_без_разделения_по_жизненым_формам";

// One listed sign of a section: its block name and the menu note in its trailing
// parentheses (only the families that split notes off).
struct BlockEntry {
    QString name;
    std::optional<QString> note;
};

// The list file under a program folder (the first of its two places that is a regular
// file), or nothing.
std::optional<QString> find_toposign_list(const QString& program_folder);
// The lines of a list file; throws std::runtime_error when it cannot be read or is not
// valid UTF-8.
QStringList read_toposign_lines(const QString& path);

// The block entries of a family's section, in file order, repeats included.
std::vector<BlockEntry> parse_block_entries(ListFamily family, const QStringList& lines);
// One name per letter-variant group, in catalog order (leading numbers, then code point).
QStringList filter_letter_duplicates(const QStringList& names);
bool is_excluded_block(ListFamily family, const QString& block_name);
// The generated Russian label of a block name, and the same with its note.
QString block_to_menu_ru(ListFamily family, const QString& block_name);
QString block_to_menu_ru_with_note(ListFamily family, const QString& block_name, const std::optional<QString>& note);
// The sub-menu id of a row (empty for the top level); landmark rows have none.
QString menu_subgroup(ListFamily family, const SignCatalogRow& row);
// The family's rows from the list file's lines.
std::vector<SignCatalogRow> load_family_rows(ListFamily family, const QStringList& lines);
QString pilot_symbol_id(ListFamily family);

// The eight catalogs of one start-up. Without a readable list file the six list
// families stay empty and `warning` says why.
struct PointSignCatalogs {
    std::vector<SignCatalogRow> geodetic;
    std::vector<SignCatalogRow> geological;
    std::vector<SignCatalogRow> structure;
    std::vector<SignCatalogRow> networks;
    std::vector<SignCatalogRow> roads;
    std::vector<SignCatalogRow> hydro;
    std::vector<SignCatalogRow> landmark;
    std::vector<SignCatalogRow> trees;
    QString warning;
};
PointSignCatalogs build_point_sign_catalogs(const QString& program_folder);
// The catalogs of this run, built from the program folder on first use.
const PointSignCatalogs& point_sign_catalogs();
// Changes whenever the catalogs were built again.
int point_sign_catalogs_generation();
// The block names of every row of the eight catalogs, in family order.
QStringList point_sign_block_names(const PointSignCatalogs& catalogs);
// A row of a catalog by symbol id, or null.
const SignCatalogRow* find_sign_row(const std::vector<SignCatalogRow>& catalog, const QString& symbol_id);
