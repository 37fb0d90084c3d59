#pragma once
// The five line-sign families: their fixed catalogs, scene-key prefixes and the titles
// their create commands fall back to.
#include "app/menu_texts.h"
#include "signs/sign_menus.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

enum class LineFamily { networks, fences, vegetation, walls, railways };

inline constexpr std::array<LineFamily, 5> LINE_FAMILIES = {LineFamily::networks, LineFamily::fences,
                                                            LineFamily::vegetation, LineFamily::walls,
                                                            LineFamily::railways};

// Lower-cased, whitespace and punctuation runs to "_", no leading or trailing "_".
QString block_to_symbol_id(const QString& block_name);

// "lines_networks", "lines_fences", ...: the scene-key kind and project list name stem.
QString line_family_prefix(LineFamily f);
// The family's list name in the project ("lines_fences_symbols").
QString line_family_list_name(LineFamily f);
std::optional<LineFamily> line_family_of_prefix(const QString& prefix);
Tr3 line_family_fallback_title(LineFamily f);

const std::vector<SignCatalogRow>& line_catalog(LineFamily f);
// The row whose symbol id is exactly `symbol_id`, or null.
const SignCatalogRow* find_line_sign_spec(LineFamily f, const QString& symbol_id);

inline constexpr Tr3 LINE_STATUS_FIRST{"Укажите начальную точку (ЛКМ). ПКМ — меню.",
                                       "Specify the start point (LMB). RMB — menu.", "指定起點（左鍵）。右鍵菜單。"};
// Finish with fewer than two picks: nothing is stored, and the status bar says so.
inline constexpr Tr3 LINE_NOT_STORED{"Линейный знак не сохранён: нужно не менее двух точек.",
                                     "Line sign not stored: at least two points are needed.",
                                     "線狀符號未保存：至少需要兩個點。"};
inline constexpr Tr3 LINE_STATUS_NEXT{"Укажите следующую точку (ЛКМ). ПКМ — меню.",
                                      "Specify the next point (LMB). RMB — menu.", "指定下一點（左鍵）。右鍵菜單。"};
