#pragma once
// The library blocks of the five block-filled vegetation families and the Russian labels
// their symbols go by (fixed for the forest family, made from the block name otherwise).
#include <QString>

#include <optional>

enum class VegetationBlockFamily { none, forest, shrub, herb, garden, aquatic };

// The block of a symbol id in its family, or nothing.
std::optional<QString> vegetation_symbol_block_name(VegetationBlockFamily family, const QString& symbol_id);
// The Russian label of a symbol id: its family's label, else the id itself.
QString vegetation_symbol_label_ru(VegetationBlockFamily family, const QString& symbol_id);

// A library block name as a menu label: leading codes dropped ("395", "1", "а"), the first
// word made singular, words joined by blanks ("395_2_Кустарники_заросли" -> "Кустарник
// заросли"); a name of codes only gives the name with blanks for underscores.
QString block_to_menu_ru(const QString& block_name);
