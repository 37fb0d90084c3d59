#pragma once
// The library blocks of the five block-filled vegetation families and the Russian labels
// their symbols go by (fixed for the forest family, made from the block name otherwise).
#include <QString>

#include <optional>
#include <vector>

enum class VegetationBlockFamily { none, forest, shrub, herb, garden, aquatic };

// The block of a symbol id in its family, or nothing.
std::optional<QString> vegetation_symbol_block_name(VegetationBlockFamily family, const QString& symbol_id);
// The Russian label of a symbol id: its family's label, else the id itself.
QString vegetation_symbol_label_ru(VegetationBlockFamily family, const QString& symbol_id);

struct VegetationLabel {
    QString ru;
    QString en;
    QString zh; // Traditional script, as the program's other Chinese texts
};
// The label of a symbol id in the three languages: the forest family's and the shrub
// thickets' are fixed; the others translate the label made from the block name through
// the symbol-menu label table (the Russian label where it has no row). An id without a
// row reads as itself in every language.
VegetationLabel vegetation_symbol_label(VegetationBlockFamily family, const QString& symbol_id);

// The library blocks of the five families, in table order (35).
std::vector<QString> vegetation_block_names();

// A library block name as a menu label: leading codes dropped ("395", "1", "а"), the first
// word made singular, words joined by blanks ("395_2_Кустарники_заросли" -> "Кустарник
// заросли"); a name of codes only gives the name with blanks for underscores.
QString block_to_menu_ru(const QString& block_name);
