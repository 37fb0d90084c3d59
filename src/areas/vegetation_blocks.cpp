/*
 * Maps a vegetation family and symbol id to a library block name, and to a label in three
 * languages. The row table is the base for block lookups and for the list of all blocks. Labels
 * come from small fixed tables for the forest family and for shrub thickets; for the rest the
 * block name is turned into a Russian phrase, and that phrase is the key for the English and
 * Chinese texts. Changing a block name or the wording rules therefore also changes which
 * translations are found.
 */
#include "areas/vegetation_blocks.h"

#include "signs/symbol_menu_labels.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace {

struct BlockRow {
    VegetationBlockFamily family;
    const char* symbol_id;
    const char* block_name;
};

using F = VegetationBlockFamily;
// The position of a row matters: block_row_names is built in the same order and read with the same
// index. The size is written out, so it must be changed with the rows; too large a size would
// compile and leave empty rows with null names at the end.
const std::array<BlockRow, 35> BLOCK_ROWS = {{
    {F::forest, "forest", "368_Леса_естественные_высокоствольные"},
    {F::forest, "forest_depressed", "369_Леса_угнетенные_низкорослые_и_карликовые"},
    {F::forest, "forest_crooked", "370_Криволесье"},
    {F::forest, "forest_regrowth", "371_Поросль_леса"},
    {F::forest, "forest_nursery", "373_Лесопосадки_молодые_питомники"},
    {F::forest, "sparse_forest", "379_Редколесье_высокоствольное"},
    {F::forest, "sparse_forest_depressed", "380_Редколесье_угнетенное_низкорослое_и_карликовое"},
    {F::forest, "forest_regrowth_rare", "381_Редкая_поросль_леса"},
    {F::forest, "windfall", "382_Буреломы_и_ветровалы"},
    {F::forest, "forest_burnt", "383_Участки_леса_горелые_и_сухостойные"},
    {F::forest, "clearcut", "384_Участки_леса_вырубленные_вырубки"},
    {F::shrub, "krummholz", "391_Стланик"},
    {F::shrub, "bamboo_thicket", "392_Заросли_бамбука"},
    {F::shrub, "mangrove_thicket", "393_Заросли_мангровые"},
    {F::shrub, "solitary_bushes", "394_Кусты_отдельно_стоящие"},
    {F::shrub, "shrub_groups", "395_1_Кустарники_отдельные_группы"},
    {F::shrub, "bush", "395_2_Кустарники_заросли"},
    {F::shrub, "thorn_shrub_groups", "396_1_Кустарники_колючие_отдельные_группы"},
    {F::shrub, "thorn_shrub_thicket", "396_2_Кустарники_колючие_заросли"},
    {F::shrub, "saxaul", "398_1_Саксаул"},
    {F::shrub, "semi_shrubs", "399_Полукустарники_полынь_терескен_сарсазан_и_др"},
    {F::shrub, "dwarf_shrubs", "400_Кустарнички_багульник_подбел_черника_вереск_и_др"},
    {F::herb, "hygrophilous_grass", "403_Растительность_травяная_влаголюбивая"},
    {F::herb, "steppe_grass", "406_Растительность_травяная_степная_ковыль_типчак_и_др"},
    {F::herb, "moss_vegetation", "407_Растительность_моховая_гипновые_сфагновые_и_др_мхи"},
    {F::herb, "lichen_vegetation", "408_Растительность_лишайниковая_ягель_и_др"},
    {F::garden, "berry_plantation", "410_Ягодники"},
    {F::garden, "vineyard", "411_Виноградники"},
    {F::garden, "fruit_nursery", "414_Питомники_плодовые"},
    {F::garden, "industrial_plantation", "415_Плантации_технических_культур"},
    {F::garden, "flooded_rice_field", "418_1_Поля_рисовые_затопляемые_водой"},
    {F::aquatic, "algae", "229_Водоросли"},
    {F::aquatic, "aquatic_floating_herbs", "230_Растительность_водная_травяная_с_плавающими_листьями"},
    {F::aquatic, "aquatic_submerged_herbs", "231_Растительность_водная_травяная_с_погруженными_листьями"},
    {F::aquatic, "aquatic_moss", "232_Растительность_водная_моховая"},
}};

struct Label {
    const char* symbol_id;
    const char* ru;
    const char* en;
    const char* zh;
};
// Covers only part of the forest family. A forest id that is not here, such as "windfall", gets
// its own id as label in all three languages, even though it has a block.
const std::array<Label, 6> FOREST_LABELS = {{
    {"forest_depressed", "Леса угнетённые, низкорослые и карликовые", "Depressed, stunted and dwarf forests",
     "受抑制的低矮和矮林"},
    {"forest_crooked", "Криволесье", "Crooked forest", "曲幹林"},
    {"forest_nursery", "Лесопосадки, молодые питомники", "Forest plantations, young nurseries", "造林、幼齡苗圃"},
    {"sparse_forest_depressed", "Редколесье угнетённое, низкорослое и карликовое", "Depressed sparse forest",
     "受抑制的疏林"},
    {"forest_regrowth_rare", "Редкая поросль леса", "Sparse forest regrowth", "稀疏森林再生"},
    {"forest_burnt", "Участки леса горелые и сухостойные", "Burnt and dry forest areas", "火燒和枯立木林地"},
}};
// Kept apart because the generated label would differ: "395_2_Кустарники_заросли" would read
// "Кустарник заросли" instead of this wording.
const Label SHRUB_THICKETS_LABEL{"bush", "Заросли кустарника", "Shrub thickets", "灌木叢"};

struct Word {
    const char* plural;
    const char* singular;
};
// Applied to the first word of a label only, and matched whole and with case. It is needed for
// plurals that the ending rule in block_to_menu_ru cannot handle, such as "Поля" to "Поле".
const std::array<Word, 20> PLURAL_TO_SINGULAR = {{
    {"Леса", "Лес"},           {"Заросли", "Заросль"},           {"Кусты", "Куст"},
    {"Кустарники", "Кустарник"}, {"Кустарнички", "Кустарничек"},  {"Сады", "Сад"},
    {"Газоны", "Газон"},        {"Пашни", "Пашня"},               {"Залежи", "Залежь"},
    {"Сенокосы", "Сенокос"},    {"Растительность", "Растительность"}, {"Участки", "Участок"},
    {"Буреломы", "Бурелом"},    {"Плантации", "Плантация"},       {"Питомники", "Питомник"},
    {"Поля", "Поле"},           {"Ягодники", "Ягодник"},          {"Виноградники", "Виноградник"},
    {"Лесопосадки", "Лесопосадка"}, {"Кладбища", "Кладбище"},
}};

// Tells a numbering part from a word: digits with at most one Cyrillic letter after them, or a
// single letter from а to д. So "395", "12а" and "б" are codes, while "Сады" and an empty part are
// not. The letter ё is named separately because it lies outside the range а-я in Unicode.
bool is_code(const QString& part)
{
    static const QRegularExpression code(QStringLiteral("^(?:[0-9]+[а-яё]?|[а-д])$"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::UseUnicodePropertiesOption);
    return code.match(part).hasMatch();
}

// The rows' block names made once: the signs of every fill of a block then share one
// string, which the painters know again by the address of its characters.
const std::array<QString, BLOCK_ROWS.size()>& block_row_names()
{
    static const std::array<QString, BLOCK_ROWS.size()> names = [] {
        std::array<QString, BLOCK_ROWS.size()> out;
        for (std::size_t i = 0; i < BLOCK_ROWS.size(); ++i)
            out[i] = QString::fromUtf8(BLOCK_ROWS[i].block_name);
        return out;
    }();
    return names;
}

} // namespace

// Both family and id must match, so "bush" is found under shrub but not under herb. The returned
// QString is a copy that shares its characters with the static one; converting the row's name
// afresh here would give each call a new address and break the recognition described above.
std::optional<QString> vegetation_symbol_block_name(VegetationBlockFamily family, const QString& symbol_id)
{
    for (std::size_t i = 0; i < BLOCK_ROWS.size(); ++i)
        if (BLOCK_ROWS[i].family == family && symbol_id == QLatin1String(BLOCK_ROWS[i].symbol_id))
            return block_row_names()[i];
    return std::nullopt;
}

QString vegetation_symbol_label_ru(VegetationBlockFamily family, const QString& symbol_id)
{
    return vegetation_symbol_label(family, symbol_id).ru;
}

// Tries the fixed labels first, then the label made from the block name, and falls back to the id.
VegetationLabel vegetation_symbol_label(VegetationBlockFamily family, const QString& symbol_id)
{
    auto fixed = [](const Label& l) {
        return VegetationLabel{QString::fromUtf8(l.ru), QString::fromUtf8(l.en), QString::fromUtf8(l.zh)};
    };
    // This branch always returns, so forest labels are not generated from block names.
    if (family == VegetationBlockFamily::forest) {
        for (const Label& l : FOREST_LABELS)
            if (symbol_id == QLatin1String(l.symbol_id))
                return fixed(l);
        return {symbol_id, symbol_id, symbol_id};
    }
    if (family == VegetationBlockFamily::shrub && symbol_id == QLatin1String(SHRUB_THICKETS_LABEL.symbol_id))
        return fixed(SHRUB_THICKETS_LABEL);
    const std::optional<QString> block = vegetation_symbol_block_name(family, symbol_id);
    if (!block)
        return {symbol_id, symbol_id, symbol_id};
    const QString ru = block_to_menu_ru(*block);
    return {ru, menu_label_en(ru), menu_label_zh(ru)};
}

// Converts the names anew, so these strings equal those of vegetation_symbol_block_name in text
// but do not share their character addresses.
std::vector<QString> vegetation_block_names()
{
    std::vector<QString> out;
    for (const BlockRow& r : BLOCK_ROWS)
        out.push_back(QString::fromUtf8(r.block_name));
    return out;
}

// Works on the parts between separators. For "418_1_Поля_рисовые_затопляемые_водой" the codes
// "418" and "1" are skipped, "Поля" becomes "Поле", and the result is "Поле рисовые затопляемые
// водой". Only the first word is changed, so the words after it keep their plural endings.
QString block_to_menu_ru(const QString& block_name)
{
    // Hyphens separate parts just as underscores do. The copy is needed because replace changes
    // the string in place.
    QStringList parts = QString(block_name).replace(QLatin1Char('-'), QLatin1Char('_')).split(QLatin1Char('_'));
    int first = 0;
    // Stops at the first part that is not a code, so a number further inside the name, as in
    // "высотой_1_м", stays in the label.
    while (first < parts.size() && is_code(parts[first]))
        ++first;
    QStringList words;
    for (int i = first; i < parts.size(); ++i)
        if (const QString w = parts[i].trimmed(); !w.isEmpty())
            words << w;
    // Reached when nothing but codes or blanks was found: "395_2" gives "395 2". It starts again
    // from the original name, so hyphens survive here.
    if (words.isEmpty())
        return QString(block_name).replace(QLatin1Char('_'), QLatin1Char(' '));
    bool mapped = false;
    for (const Word& w : PLURAL_TO_SINGULAR)
        if (words[0] == QString::fromUtf8(w.plural)) {
            words[0] = QString::fromUtf8(w.singular);
            mapped = true;
            break;
        }
    // For first words outside the table a final "ы" is cut, so "Кедры" would give "Кедр". Words of
    // three letters or fewer are left alone, and a word already mapped is not shortened again.
    if (!mapped && words[0].size() > 3 && words[0].endsWith(QStringLiteral("ы")))
        words[0].chop(1);
    return words.join(QLatin1Char(' '));
}
