/*
 * Turns the text lines of the block list into rows for the vegetation menu. The parser cleans each
 * line, finds the vegetation section and pairs each block line with the subgroup title above it.
 * The loader then drops unwanted blocks and titles, and joins the rest by block name with a fixed
 * label table. A block found in that table takes its labels and area symbol id from there; another
 * block gets generated labels and an empty id. Block names are the join key, so the spelling in
 * the table must equal the cleaned spelling in the list.
 */
#include "areas/vegetation_area_catalog.h"

#include "areas/vegetation_blocks.h"
#include "signs/symbol_menu_labels.h"

#include <QRegularExpression>

#include <map>

namespace {

// The parser still returns this block; load_vegetation_area_specs drops it by exact name. It has
// no row in the label table either, so without that check it would appear as an entry with
// generated labels and no area symbol id.
const char* const EXCLUDED_FOREST_BLOCK = "372_Леса_саженые_высокоствольные";

// Keys are compared exactly, including case and the slashes, with the title captured between the
// quotes. A title that is not a key removes its whole group of blocks from the menu, so a renamed
// subgroup in the list needs the same change here.
const std::map<QString, QString>& subgroup_ids()
{
    static const std::map<QString, QString> ids = {
        {QStringLiteral("Леса"), QStringLiteral("forests")},
        {QStringLiteral("Кусты/заросли"), QStringLiteral("shrubs")},
        {QStringLiteral("Трава"), QStringLiteral("herbs")},
        {QStringLiteral("Сады/Поля/Плантации"), QStringLiteral("gardens")},
        {QStringLiteral("Водная растительность"), QStringLiteral("aquatic")},
    };
    return ids;
}

// Strips the Markdown dress from a line so that the parser sees plain text. For example, "##
// **395\_2_Name**" loses the backslash, then the hashes, then the asterisks, and comes out as
// "395_2_Name". The result may be empty, for instance for a line of hashes only, and the parser
// skips such lines.
QString normalise(const QString& raw)
{
    QString line = raw.trimmed();
    if (line.isEmpty())
        return line;
    line.replace(QStringLiteral("\\_"), QStringLiteral("_"));
    // Heading marks go before bold marks, because the bold test below looks at the very start of
    // the line and would miss "**" standing behind a "#".
    if (line.startsWith(QLatin1Char('#'))) {
        int i = 0;
        while (i < line.size() && line[i] == QLatin1Char('#'))
            ++i;
        line = line.mid(i).trimmed();
    }
    // The length test keeps "**" and "***" out: there the same asterisks would satisfy both the
    // start and the end test.
    if (line.size() >= 4 && line.startsWith(QStringLiteral("**")) && line.endsWith(QStringLiteral("**"))) {
        // All asterisks at either end are removed, not just two, so "***X***" gives "X". The a < b
        // bounds stop the two scans from crossing on a line of asterisks only, which becomes
        // empty.
        int a = 0, b = line.size();
        while (a < b && line[a] == QLatin1Char('*'))
            ++a;
        while (b > a && line[b - 1] == QLatin1Char('*'))
            --b;
        line = line.mid(a, b - a).trimmed();
    }
    return line;
}

} // namespace

// Reads the lines once with two pieces of state: whether the section has begun, and the latest
// subgroup title. A title holds for all block lines after it until the next title. Without the
// section heading the result is empty; without the closing heading, reading runs to the last line.
// Repeated blocks are kept as separate entries.
std::vector<VegetationListEntry> parse_b31_vegetation_entries(const QStringList& lines)
{
    // Unicode-aware matching: the keyword is Cyrillic and may be written in any case.
    static const QRegularExpression subgroup(QStringLiteral("подгруппа\\s+\"([^\"]*\\S[^\"]*)\""),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::UseUnicodePropertiesOption);
    // A block line is known by its leading digits and underscore, as in "410_Ягодники"; other text
    // in the section is ignored.
    static const QRegularExpression block_line(QStringLiteral("^[0-9]+_"));
    // Splits "410_Ягодники (note)" into the name and "note". The name matches as little as
    // possible but the bracket must close the line, so for "A (b) (c)" the name is "A (b)" and the
    // note is "c". Blank space before the bracket is required; otherwise the line is taken whole
    // as the name.
    static const QRegularExpression with_note(QStringLiteral("^(.*?)\\s+\\(([^)]*)\\)\\s*$"));
    std::vector<VegetationListEntry> out;
    bool inside = false;
    QString title;
    for (const QString& raw : lines) {
        const QString line = normalise(raw);
        if (line.isEmpty())
            continue;
        // The heading line only switches reading on and is itself not examined further, hence the
        // continue after either outcome.
        if (!inside) {
            inside = line.contains(QStringLiteral("Б.3.1 - Растительность"));
            continue;
        }
        if (line.contains(QStringLiteral("Б.3.2 - Поверхности")))
            break;
        // Titles are tested before block lines and may stand anywhere in the line. A pair of
        // quotes holding only blanks does not match, so the previous title stays in force.
        if (const QRegularExpressionMatch m = subgroup.match(line); m.hasMatch()) {
            title = m.captured(1).trimmed();
            continue;
        }
        // Blocks listed before the first title are dropped, since an entry without a subgroup
        // could not be placed in the menu.
        if (!block_line.match(line).hasMatch() || title.isEmpty())
            continue;
        if (const QRegularExpressionMatch m = with_note.match(line); m.hasMatch())
            out.push_back({title, m.captured(1).trimmed(), m.captured(2).trimmed()});
        else
            out.push_back({title, line, QString()});
    }
    return out;
}

// Serves two lookups: by block name in load_vegetation_area_specs and by symbol id in
// area_symbol_label. Both hand around pointers into this vector, so it must stay unchanged once
// built. The names and labels are UTF-8 and need QString::fromUtf8; only the ids are plain ASCII.
const std::vector<AreaSymbolLabel>& AREA_SYMBOL_MENU_LABELS()
{
    static const std::vector<AreaSymbolLabel> rows = {
        {"368_Леса_естественные_высокоствольные", "forest", "Лес высокоствольный", "High-stem forest", "高干林"},
        {"369_Леса_угнетенные_низкорослые_и_карликовые", "forest_depressed", "Леса угнетённые, низкорослые и карликовые",
         "Depressed, stunted and dwarf forests", "受抑制的低矮和矮林"},
        {"370_Криволесье", "forest_crooked", "Криволесье", "Crooked forest", "曲干林"},
        {"371_Поросль_леса", "forest_regrowth", "Поросль леса", "Forest regrowth", "森林再生"},
        {"373_Лесопосадки_молодые_питомники", "forest_nursery", "Лесопосадки, молодые питомники",
         "Forest plantations, young nurseries", "造林、幼龄苗圃"},
        {"379_Редколесье_высокоствольное", "sparse_forest", "Редколесье", "Sparse forest", "疏林"},
        {"380_Редколесье_угнетенное_низкорослое_и_карликовое", "sparse_forest_depressed",
         "Редколесье угнетённое, низкорослое и карликовое", "Depressed sparse forest", "受抑制的疏林"},
        {"381_Редкая_поросль_леса", "forest_regrowth_rare", "Редкая поросль леса", "Sparse forest regrowth", "稀疏森林再生"},
        {"382_Буреломы_и_ветровалы", "windfall", "Бурелом", "Windfall", "倒木區"},
        {"383_Участки_леса_горелые_и_сухостойные", "forest_burnt", "Участки леса горелые и сухостойные",
         "Burnt and dry forest areas", "火烧和枯立木林地"},
        {"384_Участки_леса_вырубленные_вырубки", "clearcut", "Вырубка", "Clearcut", "伐採區"},
        {"391_Стланик", "krummholz", "Стланик", "Krummholz (dwarf forest)", "高山矮曲林"},
        {"392_Заросли_бамбука", "bamboo_thicket", "Заросль бамбука", "Bamboo thicket", "竹林"},
        {"393_Заросли_мангровые", "mangrove_thicket", "Заросль мангровые", "Mangrove thicket", "紅樹林"},
        {"394_Кусты_отдельно_стоящие", "solitary_bushes", "Куст отдельно стоящие", "Solitary bush", "散生灌木"},
        {"395_1_Кустарники_отдельные_группы", "shrub_groups", "Кустарник отдельные группы", "Shrub groups", "灌木群"},
        {"395_2_Кустарники_заросли", "bush", "Заросли кустарника", "Shrub thickets", "灌木叢"},
        {"396_1_Кустарники_колючие_отдельные_группы", "thorn_shrub_groups", "Кустарник колючие отдельные группы",
         "Thorny shrub groups", "荊棘灌木群"},
        {"396_2_Кустарники_колючие_заросли", "thorn_shrub_thicket", "Кустарник колючие заросли",
         "Thorny shrub thickets", "荊棘灌木叢"},
        {"398_1_Саксаул", "saxaul", "Саксаул", "Saxaul", "梭梭"},
        {"399_Полукустарники_полынь_терескен_сарсазан_и_др", "semi_shrubs",
         "Полукустарники полынь терескен сарсазан и др", "Semi-shrubs (wormwood, teresken, sarsazan, etc.)", "半灌木（蒿、駝絨藜、鹽節木等）"},
        {"400_Кустарнички_багульник_подбел_черника_вереск_и_др", "dwarf_shrubs",
         "Кустарничек багульник подбел черника вереск и др", "Dwarf shrubs (heather, bilberry, etc.)",
         "矮灌木（杜鵑、越橘、石南等）"},
        {"403_Растительность_травяная_влаголюбивая", "hygrophilous_grass", "Растительность травяная влаголюбивая",
         "Moisture-loving herbaceous vegetation", "喜濕草本植被"},
        {"406_Растительность_травяная_степная_ковыль_типчак_и_др", "steppe_grass",
         "Растительность травяная степная ковыль типчак и др", "Steppe herbaceous vegetation (feather grass, etc.)",
         "草原草本植被（針茅等）"},
        {"407_Растительность_моховая_гипновые_сфагновые_и_др_мхи", "moss_vegetation",
         "Растительность моховая гипновые сфагновые и др мхи", "Moss vegetation (hypnum, sphagnum, etc.)",
         "蘚苔植被（泥炭蘚等）"},
        {"408_Растительность_лишайниковая_ягель_и_др", "lichen_vegetation", "Растительность лишайниковая ягель и др",
         "Lichens (reindeer moss, etc.)", "地衣植被（馴鹿苔等）"},
        {"410_Ягодники", "berry_plantation", "Ягодник", "Berry field", "莓果地"},
        {"411_Виноградники", "vineyard", "Виноградник", "Vineyard", "葡萄園"},
        {"414_Питомники_плодовые", "fruit_nursery", "Питомник плодовые", "Fruit tree nursery", "果樹苗圃"},
        {"415_Плантации_технических_культур", "industrial_plantation", "Плантация технических культур",
         "Industrial crop plantation", "經濟作物種植園"},
        {"418_1_Поля_рисовые_затопляемые_водой", "flooded_rice_field", "Поле рисовые затопляемые водой",
         "Flooded rice field", "水淹稻田"},
        {"229_Водоросли", "algae", "Водоросли", "Algae", "海藻"},
        {"230_Растительность_водная_травяная_с_плавающими_листьями", "aquatic_floating_herbs",
         "Растительность водная травяная с плавающими листьями", "Aquatic herbaceous, floating leaves", "水生草本（浮葉）"},
        {"231_Растительность_водная_травяная_с_погруженными_листьями", "aquatic_submerged_herbs",
         "Растительность водная травяная с погруженными листьями", "Aquatic herbaceous, submerged leaves",
         "水生草本（沉水葉）"},
        {"232_Растительность_водная_моховая", "aquatic_moss", "Растительность водная моховая", "Aquatic moss vegetation",
         "水生蘚苔植被"},
        {"401_Растительность_травяная_луговая_разнотравье", "grass", "Растительность травяная луговая разнотравье",
         "Meadow herbaceous vegetation (mixed herbs)", "草甸草本植被（雜類草）"},
        {"402_Растительность_высокотравная_чий_зонтичные_и_др_высотой_1_м_и_более", "tall_grass",
         "Растительность высокотравная высотой 1 м и более", "Tall herbaceous vegetation 1 m and higher",
         "高草植被（1米及以上）"},
        {"404_Заросли_камышовые_и_тростниковые", "reed", "Заросли камыша, тростника", "Reed beds", "蘆葦叢"},
        {"416_Газоны", "lawn", "Газон", "Lawn", "草坪"},
        {"409_Сады_фруктовые", "garden", "Сад", "Garden", "花園"},
    };
    return rows;
}

// A linear search by exact id. The pointer refers to the static table, so the caller does not own
// it and must not delete it.
const AreaSymbolLabel* area_symbol_label(const QString& area_symbol_id)
{
    for (const AreaSymbolLabel& row : AREA_SYMBOL_MENU_LABELS())
        if (area_symbol_id == QLatin1String(row.area_symbol_id))
            return &row;
    return nullptr;
}

// Output keeps the order of the list, not of the label table. The table only adds data to entries
// that the list contains; a table row whose block is not listed produces nothing.
std::vector<VegetationAreaSpec> load_vegetation_area_specs(const QStringList& lines)
{
    // Indexes the table by block name once, so each entry costs one map lookup. If two rows shared
    // a block name, the later one would win.
    std::map<QString, const AreaSymbolLabel*> by_block;
    for (const AreaSymbolLabel& row : AREA_SYMBOL_MENU_LABELS())
        by_block[QString::fromUtf8(row.block_name)] = &row;
    std::vector<VegetationAreaSpec> out;
    for (const VegetationListEntry& e : parse_b31_vegetation_entries(lines)) {
        if (e.block_name == QString::fromUtf8(EXCLUDED_FOREST_BLOCK))
            continue;
        const auto group = subgroup_ids().find(e.subgroup_title);
        if (group == subgroup_ids().end())
            continue; // "Пашни" and any other title
        VegetationAreaSpec spec;
        spec.block_name = e.block_name;
        spec.subgroup_id = group->second;
        if (const auto it = by_block.find(e.block_name); it != by_block.end()) {
            spec.ru = QString::fromUtf8(it->second->ru);
            spec.en = QString::fromUtf8(it->second->en);
            spec.zh = QString::fromUtf8(it->second->zh);
            spec.area_symbol_id = QString::fromUtf8(it->second->area_symbol_id);
        } else {
            // The Russian label must be set first, because the English and Chinese texts are
            // looked up by it. The area symbol id stays empty here, which marks the entry as one
            // without a capture.
            spec.ru = block_to_menu_ru(e.block_name);
            spec.en = menu_label_en(spec.ru);
            spec.zh = menu_label_zh(spec.ru);
        }
        out.push_back(spec);
    }
    return out;
}
