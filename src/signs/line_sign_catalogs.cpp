/*
 * Holds the fixed tables of line signs, one per family, and the lookups between families, key
 * prefixes, symbol ids and rows. A table is built on first use: the UTF-8 literals become strings
 * and the symbol id is derived from the block name. A lookup goes from family to table to row, and
 * the row's block name is what the drawing code later matches against its own table. The tables
 * live until the program ends, so references and row pointers handed out here stay valid.
 */
#include "signs/line_sign_catalogs.h"

#include <QRegularExpression>

#include <optional>

// Works in two separate passes, whitespace first and then whatever is neither a word character nor
// in the range U+0400 to U+04FF. As "_" is itself a word character, "a, b" becomes "a,_b" and then
// "a__b". The range keeps Cyrillic signs that are not letters or digits. Ids are compared exactly
// elsewhere, so a change to these steps changes which ids are found.
QString block_to_symbol_id(const QString& block_name)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression other(QStringLiteral("[^\\w\\x{0400}-\\x{04FF}]+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString s = block_name.trimmed().toLower();
    s.replace(spaces, QStringLiteral("_"));
    s.replace(other, QStringLiteral("_"));
    // Narrows [a, b) from both ends without touching the string. A name made up of punctuation
    // alone meets in the middle and gives an empty id.
    int a = 0;
    int b = s.size();
    while (a < b && s[a] == QLatin1Char('_'))
        ++a;
    while (b > a && s[b - 1] == QLatin1Char('_'))
        --b;
    return s.mid(a, b - a);
}

namespace {

// One table line as raw UTF-8: the block name, which serves as the key, then the Russian, English
// and Chinese menu titles.
struct Row {
    const char* block;
    const char* ru;
    const char* en;
    const char* zh;
};

// The symbol id is computed from the block name and not typed in, so the two cannot drift apart.
// Rewording a block name therefore changes its id as well.
std::vector<SignCatalogRow> build(std::initializer_list<Row> rows)
{
    std::vector<SignCatalogRow> out;
    for (const Row& r : rows) {
        SignCatalogRow row;
        row.block_name = QString::fromUtf8(r.block);
        row.symbol_id = block_to_symbol_id(row.block_name);
        row.menu_ru = QString::fromUtf8(r.ru);
        row.menu_en = QString::fromUtf8(r.en);
        row.menu_zh = QString::fromUtf8(r.zh);
        row.pilot = true;
        out.push_back(std::move(row));
    }
    return out;
}

const std::vector<SignCatalogRow>& networks()
{
    // Built once, on the first call. The first column must equal a block name in the drawer table
    // of line_sign_patterns.cpp byte for byte; otherwise the sign is looked up among the tiles
    // instead. The drawer table also accepts "линии связи", which has no row here.
    static const std::vector<SignCatalogRow> rows = build({
        {"водопровод наземный", "Водопровод наземный", "Surface water pipeline", "地面水管"},
        {"водопровод подземный", "Водопровод подземный", "Underground water pipeline", "地下水管"},
        {"теплотрасса наземная", "Теплотрасса наземная", "Surface heat pipeline", "地面熱力管道"},
        {"теплотрасса подземная", "Теплотрасса подземная", "Underground heat pipeline", "地下熱力管道"},
        {"канализация подземная", "Канализация подземная", "Underground sewer", "地下污水管"},
        {"ливневая канализация подземная", "Ливневая канализация подземная", "Underground storm sewer",
         "地下雨水管"},
        {"напорная канализация", "Напорная канализация", "Pressure sewer", "壓力污水管"},
        {"дренаж подземный", "Дренаж подземный", "Underground drainage", "地下排水管"},
        {"газопровод наземный", "Газопровод наземный", "Surface gas pipeline", "地面燃氣管"},
        {"газопровод подземный", "Газопровод подземный", "Underground gas pipeline", "地下燃氣管"},
        {"линии связи воздушные", "Линии связи воздушные", "Overhead communication lines", "架空通信線"},
        {"линии связи подземные", "Линии связи подземные", "Underground communication lines", "地下通信線"},
        {"кабели высокого напряжения подземный", "Кабели высокого напряжения подземный",
         "Underground high-voltage cable", "地下高壓電纜"},
        {"кабели низкого напряжения подземный", "Кабели низкого напряжения подземный",
         "Underground low-voltage cable", "地下低壓電纜"},
    });
    return rows;
}

const std::vector<SignCatalogRow>& fences()
{
    // Titles may carry punctuation and spacing that the block names lack: the first row has "1м"
    // as its key and "1 м" in its title. Titles can be reworded freely, the first column cannot.
    static const std::vector<SignCatalogRow> rows = build({
        {"ограды металлические высотой 1м и более", "Ограды металлические высотой 1 м и более",
         "Metal fences 1 m and higher", "1米及以上金屬圍欄"},
        {"ограды металлические высотой менее 1м", "Ограды металлические высотой менее 1 м", "Metal fences under 1 m",
         "1米以下金屬圍欄"},
        {"ограды металлические на каменном бетонном или кирпичном фундаменте",
         "Ограды металлические на каменном, бетонном или кирпичном фундаменте",
         "Metal fences on stone, concrete or brick foundation", "石、混凝土或磚基礎上的金屬圍欄"},
        {"ограды каменные и железобетонные высотой 1м и более", "Ограды каменные и железобетонные высотой 1 м и более",
         "Stone and reinforced concrete fences 1 m and higher", "1米及以上石與鋼筋混凝土圍欄"},
        {"ограды каменные и железобетонные высотой менее 1м", "Ограды каменные и железобетонные высотой менее 1 м",
         "Stone and reinforced concrete fences under 1 m", "1米以下石與鋼筋混凝土圍欄"},
        {"ограды деревянные", "Ограды деревянные", "Wooden fences", "木圍欄"},
        {"ограды деревянные на каменном бетонном или кирпичном фундаменте",
         "Ограды деревянные на каменном, бетонном или кирпичном фундаменте",
         "Wooden fences on stone, concrete or brick foundation", "石、混凝土或磚基礎上的木圍欄"},
        {"ограды деревянные с капитальными опорами", "Ограды деревянные с капитальными опорами",
         "Wooden fences with capital supports", "帶承重柱的木圍欄"},
        {"ограждения из колючей проволоки", "Ограждение из колючей проволоки", "Barbed wire fence", "鐵絲網圍欄"},
        {"ограждения из гладкой проволоки", "Ограждение из «гладкой» проволоки", "Smooth wire fence",
         "光滑鐵絲網圍欄"},
        {"ограждения из проволочной сетки вольеры", "Ограждения из проволочной сетки (вольеры)",
         "Wire mesh fences (enclosures)", "鐵絲網圍欄（圍場）"},
        {"изгороди легкие плетни и трельяжи", "Изгороди легкие, плетни и трельяжи",
         "Light hedges, wattle fences and trellises", "輕籬、編籬與格架"},
    });
    return rows;
}

const std::vector<SignCatalogRow>& vegetation()
{
    // Here the key and the title also differ in word order, height before width in the key, so
    // neither can be derived from the other.
    static const std::vector<SignCatalogRow> rows = build({
        {"полосы кустарников и живые изгороди", "Полосы кустарников и живые изгороди", "Shrub strips and hedges",
         "灌木帶與綠籬"},
        {"полосы древесных насаждений высотой до 4м шириной до 1м",
         "Полосы древесных насаждений шириной менее 1 м и высотой до 4 м",
         "Tree strips under 1 m wide and up to 4 m high", "寬度不足1米、高度4米以下的樹木帶"},
        {"полосы древесных насаждений высотой более 4м шириной до 1м",
         "Полосы древесных насаждений шириной до 1 м и высотой 4 м и более",
         "Tree strips up to 1 m wide and 4 m high or more", "寬度1米以內、高度4米及以上的樹木帶"},
    });
    return rows;
}

const std::vector<SignCatalogRow>& walls()
{
    static const std::vector<SignCatalogRow> rows =
        build({{"стенки подпорные каменные", "Стенки подпорные каменные, бетонные, железобетонные",
                "Retaining walls (stone, concrete, reinforced concrete)", "石砌、混凝土及鋼筋混凝土擋土牆"}});
    return rows;
}

const std::vector<SignCatalogRow>& railways()
{
    static const std::vector<SignCatalogRow> rows = build({{"железные дороги", "Железные дороги", "Railways", "鐵路"}});
    return rows;
}

} // namespace

QString line_family_prefix(LineFamily f)
{
    switch (f) {
    case LineFamily::networks: return QStringLiteral("lines_networks");
    case LineFamily::fences: return QStringLiteral("lines_fences");
    case LineFamily::vegetation: return QStringLiteral("lines_vegetation");
    case LineFamily::walls: return QStringLiteral("lines_walls");
    case LineFamily::railways: return QStringLiteral("lines_railways");
    }
    // Reached only by a value outside the enum. The switch has no default, which lets a compiler
    // warn when a new family is not handled.
    return QString();
}

QString line_family_list_name(LineFamily f) { return line_family_prefix(f) + QStringLiteral("_symbols"); }

// The inverse of line_family_prefix, found by trying the families in turn, so a new prefix needs
// no second table. The match is exact: "lines_fences" gives fences, while the list name
// "lines_fences_symbols" gives none.
std::optional<LineFamily> line_family_of_prefix(const QString& prefix)
{
    for (LineFamily f : LINE_FAMILIES)
        if (line_family_prefix(f) == prefix)
            return f;
    return std::nullopt;
}

Tr3 line_family_fallback_title(LineFamily f)
{
    switch (f) {
    case LineFamily::networks:
        return {"Линейный знак инженерных сетей", "Utility-network line sign", "工程網絡線狀符號"};
    case LineFamily::fences: return {"Линейный знак ограждения", "Fence line sign", "圍欄線狀符號"};
    case LineFamily::vegetation: return {"Линейный знак растительности", "Vegetation line sign", "植被線狀符號"};
    case LineFamily::walls: return {"Линейный знак подпорной стенки", "Retaining-wall line sign", "擋土牆線狀符號"};
    case LineFamily::railways: return {"Линейный знак железной дороги", "Railway line sign", "鐵路線狀符號"};
    }
    // Empty titles stand in for a family outside the enum.
    return {"", "", ""};
}

const std::vector<SignCatalogRow>& line_catalog(LineFamily f)
{
    switch (f) {
    case LineFamily::networks: return networks();
    case LineFamily::fences: return fences();
    case LineFamily::vegetation: return vegetation();
    case LineFamily::walls: return walls();
    case LineFamily::railways: return railways();
    }
    // A reference has to be returned, so a value outside the enum gets the networks table.
    return networks();
}

// Searches within the given family only, so an id from another family gives null. The pointer
// leads into the static table: callers neither own it nor need to copy the row.
const SignCatalogRow* find_line_sign_spec(LineFamily f, const QString& symbol_id)
{
    for (const SignCatalogRow& row : line_catalog(f))
        if (row.symbol_id == symbol_id)
            return &row;
    return nullptr;
}
