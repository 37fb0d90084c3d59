/*
 * Builds the catalogs of point signs behind the menus: two families with fixed rows and six read
 * from a shared text list. For each list family the lines pass through parse_block_entries, then
 * filter_letter_duplicates and is_excluded_block, and the surviving block names are turned into
 * Russian labels, translations and a subgroup. The Russian label has to exist before the
 * translations and the subgroup, which are looked up from it. point_sign_catalogs() keeps the
 * result for the current program folder, and a generation number tells callers when it was
 * rebuilt.
 */
#include "signs/sign_catalog.h"

#include "app/runtime_bootstrap.h"
#include "model/numbers.h"
#include "signs/symbol_menu_labels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// Menu words and block names are Cyrillic literals held as UTF-8 bytes, so they go through this
// before being compared with text from the list.
QString u(const char* s) { return QString::fromUtf8(s); }

// How one list family is found in the list and how its block names are read. parse_block_entries,
// is_code_part and block_to_menu_ru take their family differences from here, so a new quirk of a
// family belongs in this table rather than in those functions.
struct FamilyRules {
    // A line opens the family's section only when it contains both group and keyword; the group
    // number alone is not enough.
    const char* group;
    const char* keyword;
    // Once inside the section, a line containing one of these strings ends it. They are matched as
    // substrings anywhere in the line, block lines included.
    std::vector<const char*> enders;
    bool split_notes;     // trailing "(note)" is split off the block name
    bool skip_bold;       // a line wrapped in "**" is passed over
    bool hyphen_split;    // "-" separates words in labels
    bool any_letter_code; // code parts of digits and any Cyrillic letter are dropped
};

// The tables are built once and returned by reference, so callers may hold on to the result. The
// return after the switch serves only a value outside the listed families.
const FamilyRules& rules(ListFamily f)
{
    static const FamilyRules structure{"Группа 3", "Сооружения", {"Группа 4"}, false, false, false, false};
    static const FamilyRules networks{"Группа 4", "Инженерные", {"Группа 5"}, false, false, false, true};
    static const FamilyRules roads{"Группа 5", "Дороги", {"Группа 6"}, true, true, false, true};
    static const FamilyRules hydro{"Группа 6", "Гидрография", {"Группа 7"}, true, true, false, true};
    static const FamilyRules landmark{"Группа 7", "Ориентиры", {"Группа 8"}, true, true, true, true};
    static const FamilyRules trees{"Группа 8", "Деревья", {"Группа 1", "Тип 2"}, true, true, true, true};
    switch (f) {
    case ListFamily::structure: return structure;
    case ListFamily::networks: return networks;
    case ListFamily::roads: return roads;
    case ListFamily::hydro: return hydro;
    case ListFamily::landmark: return landmark;
    case ListFamily::trees: return trees;
    }
    return structure;
}

// Maps the first word of a block name, matched exactly with its capital letter, to the singular
// shown in the menu. block_to_menu_ru falls back to chopping a final "ы" when the word is not
// here, so irregular plurals such as "Печи" to "Печь" need a row.
const std::map<QString, QString>& singular_table(ListFamily f)
{
    using Table = std::map<QString, QString>;
    auto make = [](std::initializer_list<std::pair<const char*, const char*>> rows) {
        Table t;
        for (const auto& r : rows)
            t.emplace(u(r.first), u(r.second));
        return t;
    };
    // "Часы" maps to itself on purpose of the fallback: without the row the final "ы" would be
    // chopped and the label would begin with "Час".
    static const Table structure = make({{"Молниеотводы", "Молниеотвод"}, {"Часы", "Часы"}, {"Мачты", "Мачта"},
        {"Печи", "Печь"}, {"Мельницы", "Мельница"}, {"Отметки", "Отметка"}, {"Пагоды", "Пагода"},
        {"Входы", "Вход"}, {"Вентиляторы", "Вентилятор"}, {"Ворота", "Ворота"}, {"Люки", "Люк"},
        {"Трубы", "Труба"}, {"Скульптуры", "Скульпура"}, {"Памятники", "Памятник"}, {"Могилы", "Могила"},
        {"Знаки", "Знак"}, {"Кладбища", "Кладбище"}, {"Здания", "Здание"}, {"Вышки", "Вышка"},
        {"Факелы", "Факел"}, {"Колодцы", "Колодец"}, {"Выходы", "Выход"}, {"Бензоколонки", "Бензоколонка"},
        {"Двигатели", "Двигатель"}, {"Опоры", "Опора"}});
    static const Table networks = make({{"Фонари", "Фонарь"}, {"Прожекторы", "Прожектор"}, {"Будки", "Будка"},
        {"Трансформаторы", "Трансформатор"}, {"Колодцы", "Колодец"}, {"Решетки", "Решетка"}, {"Шкафы", "Шкаф"},
        {"Отметки", "Отметка"}, {"Знаки", "Знак"}, {"Семафоры", "Семафор"}, {"Светофоры", "Светофор"},
        {"Остановки", "Остановка"}});
    static const Table roads = make({{"Семафоры", "Семафор"}, {"Светофоры", "Светофор"}, {"Знаки", "Знак"},
        {"Отметки", "Отметка"}, {"Опоры", "Опора"}, {"Остановки", "Остановка"}, {"Ворота", "Ворота"}});
    static const Table hydro = make({{"Отметки", "Отметка"}, {"Скалы", "Скала"}, {"Посты", "Пост"},
        {"Ледорезы", "Ледорез"}, {"Маяки", "Маяк"}, {"Огни", "Огонь"}, {"Буи", "Буй"}, {"Знаки", "Знак"},
        {"Пляжи", "Пляж"}, {"Колодцы", "Колодец"}, {"Колонки", "Колонка"}, {"Гидранты", "Гидрант"},
        {"Фонтаны", "Фонтан"}, {"Источники", "Источник"}, {"Гейзеры", "Гейзер"}, {"Пристани", "Пристань"},
        {"Чигири", "Чигирь"}});
    static const Table landmark = make({{"Камни", "Камень"}, {"Скалы", "Скала"}, {"Кратеры", "Кратер"},
        {"Выходы", "Выход"}, {"Входы", "Вход"}, {"Воронки", "Воронка"}, {"Ямы", "Яма"}, {"Курганы", "Курган"},
        {"Скопления", "Скопление"}});
    static const Table trees = make({{"Деревья", "Дерево"}, {"Кусты", "Куст"}, {"Кустарники", "Кустарник"},
        {"Кустарнички", "Кустарничек"}, {"Характеристики", "Характеристика"},
        {"Широколиственные", "Широколиственное"}, {"Мелколиственные", "Мелколиственное"},
        {"Фруктовые", "Фруктовое"}, {"Пальмы", "Пальма"}, {"Ели", "Ель"}, {"Сосны", "Сосна"},
        {"Лиственницы", "Лиственница"}, {"Кипарисы", "Кипарис"}, {"Полукустарники", "Полукустарник"}});
    switch (f) {
    case ListFamily::structure: return structure;
    case ListFamily::networks: return networks;
    case ListFamily::roads: return roads;
    case ListFamily::hydro: return hydro;
    case ListFamily::landmark: return landmark;
    case ListFamily::trees: return trees;
    }
    return structure;
}

// Whole labels for structure blocks where the general rule falls short, since it changes only the
// first word: "106_а_Опоры_деревянные_круг" would come out as "Опора деревянные круг". Keys are
// complete block names, so a name that differs in one character goes through the general rule.
const std::map<QString, QString>& support_labels()
{
    static const std::map<QString, QString> t = {
        {u("106_а_Опоры_деревянные_круг"), u("Опора деревянная круг")},
        {u("106_б_Опоры_деревянные_квадрат"), u("Опора деревянная квадрат")},
        {u("107_1а_Опоры_металлические_круг"), u("Опора металлическая круг")},
        {u("107_1б_Опоры_металлические_квадрат"), u("Опора металлическая квадрат")},
        {u("107_2а_Опоры_металлические_столбы_фермовые_круг"), u("Опора металлическая фермовая круг")},
        {u("107_2б_Опоры_металлические_столбы_фермовые_квадрат"), u("Опора металлическая фермовая квадрат")},
        {u("108_а_Опоры_бетонные_круг"), u("Опора бетонная круг")},
        {u("108_б_Опоры_бетонные_квадрат"), u("Опора бетонная квадрат")},
    };
    return t;
}

// Normalised line, or empty when the line is passed over.
QString normalise_line(const QString& raw, const FamilyRules& r)
{
    QString line = raw.trimmed();
    if (line.isEmpty())
        return {};
    // The list escapes underscores as in Markdown. They are restored before any matching, because
    // a block line is recognised by digits followed directly by "_": "93\_а\_Выходы" has to become
    // "93_а_Выходы".
    line.replace(QStringLiteral("\\_"), QStringLiteral("_"));
    // Heading marks are stripped rather than the line dropped, since headings open and end the
    // sections. A line of nothing but "#" ends up empty and is passed over.
    if (line.startsWith(QLatin1Char('#'))) {
        int i = 0;
        while (i < line.size() && line[i] == QLatin1Char('#'))
            ++i;
        line = line.mid(i).trimmed();
    }
    // Tested after the heading marks are gone, so "## **text**" is dropped as well. In these
    // families such a line therefore neither opens nor ends a section. The size test keeps a bare
    // "**" or "***", whose start and end marks would overlap, from counting as wrapped.
    if (r.skip_bold && line.size() >= 4 && line.startsWith(QStringLiteral("**")) && line.endsWith(QStringLiteral("**")))
        return {};
    return line;
}

// Splits "295_Колодцы (note)" into the name "295_Колодцы" and the note "note" for families with
// split_notes; otherwise the whole line is the name. White space is required before the bracket,
// so a bracketed part joined by "_" stays in the name and is handled by block_to_menu_ru.
BlockEntry entry_of_line(const QString& line, const FamilyRules& r)
{
    if (r.split_notes) {
        static const QRegularExpression noted(QStringLiteral("^(\\d+_.+?)\\s+\\(([^)]+)\\)\\s*$"));
        const QRegularExpressionMatch m = noted.match(line);
        if (m.hasMatch())
            return {m.captured(1).trimmed(), m.captured(2).trimmed()};
    }
    return {line, std::nullopt};
}

// Sort key from the digits before the first "_". Later code parts do not count: "89_1_..." and
// "89_..." both give {89}, and the caller has to settle the tie.
std::vector<long long> numeric_key(const QString& name)
{
    const QString head = name.section(QLatin1Char('_'), 0, 0);
    std::vector<long long> key;
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    auto it = digits.globalMatch(head);
    // Eighteen digits always fit in a long long; a longer run would overflow and toLongLong would
    // give 0, sorting the name first instead of near the end.
    while (it.hasNext())
        key.push_back(it.next().captured(0).left(18).toLongLong());
    // A name without a leading number gets a large key, which puts it after ordinarily numbered
    // blocks and keeps the key from being empty, as an empty vector would compare less than the
    // others.
    if (key.empty())
        key.push_back(1000000000LL);
    return key;
}

// Tells whether a part between underscores belongs to the block's code rather than to its words.
// "107", "1а" and a lone "б" are code in each family; "5ж" is code only with any_letter, and
// otherwise stays as a word of the label.
bool is_code_part(const QString& part, bool any_letter)
{
    static const QRegularExpression digits_ad(QStringLiteral("^[0-9]+[абвгдАБВГД]?$"));
    // "ё" is listed separately because it lies outside the range а-я.
    static const QRegularExpression digits_any(QStringLiteral("^[0-9]+[а-яёА-ЯЁ]$"));
    static const QRegularExpression letter_ad(QStringLiteral("^[абвгдАБВГД]$"));
    if (part.isEmpty())
        return false;
    return digits_ad.match(part).hasMatch() || (any_letter && digits_any.match(part).hasMatch())
        || letter_ad.match(part).hasMatch();
}

// True when the label contains at least one of the fragments. Only the label is case-folded, so
// fragments must be written in lower case. To require two fragments together, join two calls with
// &&, as roads_subgroup does.
bool label_has(const SignCatalogRow& row, std::initializer_list<const char*> parts)
{
    const QString folded = row.menu_ru.toCaseFolded();
    return std::any_of(parts.begin(), parts.end(), [&](const char* p) { return folded.contains(u(p)); });
}

// Plain prefix test on the block name. The trailing "_" in a prefix matters: "30_" does not match
// "301_...", while a prefix without it, such as "128", also takes in longer numbers that begin
// with those digits.
bool block_starts(const SignCatalogRow& row, std::initializer_list<const char*> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const char* p) { return row.block_name.startsWith(u(p)); });
}

// The first matching rule wins, so supports are settled before any label is looked at. An empty
// result means the sign has no subgroup. Labels are tested after singular forms were put in, so
// fragments must suit the singular as well.
QString structure_subgroup(const SignCatalogRow& r)
{
    if (r.block_name.contains(u("Опоры_")) || block_starts(r, {"106_", "107_", "108_"}))
        return QStringLiteral("supports");
    if (label_has(r, {"метро"}))
        return QStringLiteral("metro");
    if (label_has(r, {"скульптур", "скульпур", "памятник", "могил", "религиоз", "пагод", "буддий", "храм"})
        || block_starts(r, {"66_", "67_", "68_", "69_", "30_"}))
        return QStringLiteral("religion");
    if (label_has(r, {"молниеотвод", "мачт", "труб"}))
        return QStringLiteral("lightning");
    return {};
}

// The fragment "колодец" works because singular_table has already turned a leading "Колодцы" into
// "Колодец"; the plural does not contain it.
QString networks_subgroup(const SignCatalogRow& r)
{
    if (label_has(r, {"колодец", "решетк"}) || block_starts(r, {"117_", "118_", "128"}))
        return QStringLiteral("wells");
    if (label_has(r, {"фонар", "прожектор"}) || block_starts(r, {"110_1", "111_"}))
        return QStringLiteral("lights");
    if (block_starts(r, {"115_"}))
        return QStringLiteral("electric");
    return {};
}

// The 207 blocks are divided here: names starting with "207_2" are trolley supports, the remaining
// "207_" names are signals. The narrower prefix is tested first.
QString roads_subgroup(const SignCatalogRow& r)
{
    if (block_starts(r, {"207_2"}) || (label_has(r, {"троллейбус"}) && label_has(r, {"опор"})))
        return QStringLiteral("trolley");
    if (label_has(r, {"светофор", "семафор"}) || block_starts(r, {"178_", "181_", "182_"})
        || (block_starts(r, {"207_"}) && !block_starts(r, {"207_2"})))
        return QStringLiteral("signals");
    if (block_starts(r, {"206_"}) || (label_has(r, {"дорожн"}) && label_has(r, {"знак"})))
        return QStringLiteral("road_signs");
    return {};
}

QString hydro_subgroup(const SignCatalogRow& r)
{
    if (label_has(r, {"колодец", "скважин"}) || block_starts(r, {"295_", "296_", "297_", "298_", "299_", "300_", "301_"}))
        return QStringLiteral("wells");
    if (label_has(r, {"колонк", "гидрант", "дождевал"}) || block_starts(r, {"304_", "305_"})
        || (label_has(r, {"узл"}) && label_has(r, {"подключ"})))
        return QStringLiteral("columns");
    return {};
}

// "367_" and characteristics are decided before shrubs, so a characteristics row whose label
// mentions shrubs stays with the characteristics.
QString trees_subgroup(const SignCatalogRow& r)
{
    if (block_starts(r, {"367_"}) || label_has(r, {"характеристик"}))
        return QStringLiteral("characteristics");
    if (block_starts(r, {"395_", "396_", "399_", "400_"}) || label_has(r, {"кустарник", "полукустарник", "кустарничк"}))
        return QStringLiteral("shrubs");
    return {};
}

// Row of a family that does not come from the list. Its id is separate from the block name, and
// its labels are given outright instead of being derived. Each such row is marked pilot, whereas a
// list family marks only the row named by pilot_symbol_id.
SignCatalogRow fixed_row(const char* id, const char* block, const char* ru, const char* en, const char* zh)
{
    SignCatalogRow r;
    r.symbol_id = u(id);
    r.block_name = u(block);
    r.menu_ru = u(ru);
    r.menu_en = u(en);
    r.menu_zh = u(zh);
    r.pilot = true;
    return r;
}

// The rows keep the order written here; unlike the list families they are neither sorted, filtered
// nor given a subgroup.
std::vector<SignCatalogRow> geodetic_rows()
{
    return {
        fixed_row("10_layout_grid_point",
                  "10_Пункт_закрепления_разбивочной_сетки_для_строительства_поперечников_и_осей_зданий_и_соор",
                  "Пункт закрепления разбивочной сетки для строительства поперечников и осей зданий и сооружений",
                  "Layout grid benchmark for building axes", "建築軸線放樣網格基準點"),
        fixed_row("11_7_temporary_bench_mark", "11_7_Реперы_временные", "Репер временный", "Temporary bench mark",
                  "臨時水准點"),
        fixed_row("11_bench_mark", "11_Реперы", "Репер", "Bench mark", "水准點"),
        fixed_row("12_grid_axes_intersection", "12_Пересечния_координатных_осей", "Пересечение координатных осей",
                  "Grid axes intersection", "坐標軸交點"),
        fixed_row("1_state_geodetic_network", "1_Пункты_государственной_геодезической_сети",
                  "Пункт государственной геодезической сети", "State geodetic network point", "國家大地測量網點"),
        fixed_row("5_1_plan_network_permanent",
                  "5_1_Точки_плановых_съемочных_сетей_долговременного_закрепления_на_местности",
                  "Точка плановой съёмочной сети долговременного закрепления на местности",
                  "Permanent plan survey network point", "平面測量網永久標點"),
        fixed_row("5_2_plan_network_temporary", "5_2_Точки_плановых_съемочных_сетей_временного_закрепления_на_местности",
                  "Точка плановой съёмочной сети временного закрепления на местности",
                  "Temporary plan survey network point", "平面測量網臨時標點"),
        fixed_row("5_3_plan_network_in_wall", "5_3_Точки_плановых_съемочных_сетей_в_стенах_зданий",
                  "Точка плановой съёмочной сети в стене здания", "Plan survey network point in building wall",
                  "建築牆體內平面測量網點"),
        fixed_row("6_astronomical_point", "6_Пункт_астрономич", "Пункт астрономический", "Astronomical point",
                  "天文點"),
        fixed_row("7_reference_point", "7_Пункты_ориентирные", "Пункт ориентирный", "Reference point", "定向點"),
        fixed_row("8_boundary_marker", "8_Знаки_межевые_граничные_столбы", "Знак межевой граничный столб",
                  "Boundary marker post", "界樁"),
        fixed_row("3_densification_network", "3_Пункты_геодезических_сетей_сгущения",
                  "Пункт геодезической сети сгущения", "Densification geodetic network point", "加密大地測量網點"),
        fixed_row("9_planning_layout_post", "9_Столбы_закрепления_проекта_планировки",
                  "Столб закрепления проекта планировки", "Planning layout benchmark post", "規劃放樣標樁"),
    };
}

std::vector<SignCatalogRow> geological_rows()
{
    return {
        fixed_row("89_borehole_production", "89_Скважины_буровые_эксплуатационные", "Скважина буровая эксплуатационная",
                  "Production borehole", "生產鑽井"),
        fixed_row("89_1_geological_pit", "89_1_Устья_разведочных_геологических_шурфов",
                  "Устье разведочного геологического шурфа", "Exploration geological pit mouth", "勘探地質探槽井口"),
    };
}

// Trees row supplied by the program when the list has no sign with this id. It carries its own
// translations, and sets main_menu_last and free_place, which rows made from the list leave at
// their defaults.
SignCatalogRow manual_trees_row()
{
    SignCatalogRow r;
    r.symbol_id = u(WATER_VEG_NO_LIFE_FORMS_BLOCK);
    r.block_name = r.symbol_id;
    r.menu_ru = u("Растительность водная без разделения по жизненым формам");
    r.menu_en = u("Aquatic vegetation without life-form classification");
    r.menu_zh = u("水生植被（未按生活型分類）");
    r.main_menu_last = true;
    r.free_place = true;
    return r;
}

} // namespace

// Tries the two places in order and returns the first that is a regular file; a directory of that
// name does not count. No match gives nullopt, which build_point_sign_catalogs turns into a
// warning.
std::optional<QString> find_toposign_list(const QString& program_folder)
{
    const QDir dir(program_folder);
    for (const char* place : {"условные_знаки/", "Vallorin/условные_знаки/"}) {
        const QString path = dir.filePath(u(place) + u(TOPOSIGN_LIST_FILE));
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

// Returns the whole list split into lines, or throws std::runtime_error, whose text ends up as the
// catalog's warning.
QStringList read_toposign_lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string(TOPOSIGN_LIST_FILE) + " cannot be read: " + f.errorString().toStdString());
    const QByteArray bytes = f.readAll();
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // One invalid sequence rejects the whole file. Block names serve as ids and are compared
    // exactly, so a name with replacement characters in it would match nothing.
    if (state.invalidChars > 0)
        throw std::runtime_error(std::string(TOPOSIGN_LIST_FILE) + " is not valid UTF-8");
    // "\r\n" comes first in the pattern so that it counts as one break instead of two.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return text.split(breaks);
}

// Collects a family's block lines in list order, duplicates included. Lines before the opening
// heading are ignored, and without such a heading the result is empty. Each family scans the list
// from its beginning, so the order of the families in the file does not matter.
std::vector<BlockEntry> parse_block_entries(ListFamily family, const QStringList& lines)
{
    const FamilyRules& r = rules(family);
    const QString group = u(r.group);
    const QString keyword = u(r.keyword);
    static const QRegularExpression block_line(QStringLiteral("^[0-9]+_"));
    std::vector<BlockEntry> out;
    bool inside = false;
    for (const QString& raw : lines) {
        const QString line = normalise_line(raw, r);
        if (line.isEmpty())
            continue;
        // Checked before the enders, so the heading that opens the section can never close it.
        // Meeting it again inside the section changes nothing.
        if (line.contains(group) && line.contains(keyword)) {
            inside = true;
            continue;
        }
        if (!inside)
            continue;
        if (std::any_of(r.enders.begin(), r.enders.end(), [&](const char* e) { return line.contains(u(e)); }))
            break;
        if (block_line.match(line).hasMatch())
            out.push_back(entry_of_line(line, r));
    }
    return out;
}

// Keeps one name from blocks that differ only in a letter code, then sorts by number.
// "93_а_Выходы_нефти" and "93_б_Выходы_нефти" share the key "93__Выходы_нефти", and the first is
// kept. "106_а_..._круг" and "106_б_..._квадрат" have different endings, so both stay. A code such
// as "1а" is not a lone letter and is never merged this way.
QStringList filter_letter_duplicates(const QStringList& names)
{
    static const QRegularExpression variant(QStringLiteral("^([0-9]+)_[абвгдАБВГД]_(.*)$"));
    static const QRegularExpression first_a(QStringLiteral("^[0-9]+_[аА]_"));
    std::vector<QString> key_order;
    std::map<QString, QStringList> groups;
    for (const QString& name : names) {
        const QRegularExpressionMatch m = variant.match(name);
        // A name without a letter variant is its own key, so exact repeats of it also shrink to
        // one.
        const QString key = m.hasMatch() ? m.captured(1) + QStringLiteral("__") + m.captured(2) : name;
        auto [it, fresh] = groups.try_emplace(key);
        if (fresh)
            key_order.push_back(key);
        it->second << name;
    }
    QStringList kept;
    for (const QString& key : key_order) {
        const QStringList& g = groups[key];
        // The variant with the letter "а" stands for the group; if there is none, the one that
        // came first in the list does.
        QString pick = g.front();
        for (const QString& n : g)
            if (first_a.match(n).hasMatch()) {
                pick = n;
                break;
            }
        kept << pick;
    }
    std::stable_sort(kept.begin(), kept.end(), [](const QString& a, const QString& b) {
        const auto ka = numeric_key(a);
        const auto kb = numeric_key(b);
        if (ka != kb)
            return ka < kb;
        // Equal numbers are ordered by the full name, which makes the order independent of where
        // the blocks stood in the list.
        return codepoint_less(a, b);
    });
    return kept;
}

// Blocks that are in the list but get no row. The comparison covers the full name with its code.
// load_family_rows asks after the letter variants were merged, so excluding the kept variant
// removes its whole group.
bool is_excluded_block(ListFamily family, const QString& block_name)
{
    static const QStringList structure = {u("25_Отметки_высот_пола_первого_этажа"), u("71_Кладбища")};
    static const QStringList hydro = {u("213_Отметки_урезов_воды"),
                                      u("309_Водохранилища_загрязненные_отходами_промышленных_предприятий")};
    static const QStringList trees = {u("394_Кусты_отдельно_стоящие"),
                                      u("367_3б_Характеристики_лесных_древостоев_смешанные"),
                                      u("390_1_Широколиственные_дуб_бук_клен_граб_липа_ясень_ильм_и_др")};
    switch (family) {
    case ListFamily::structure: return structure.contains(block_name);
    case ListFamily::hydro: return hydro.contains(block_name);
    case ListFamily::trees: return trees.contains(block_name);
    default: return false;
    }
}

// Turns a block name into its menu label: leading code parts are dropped, the rest is joined with
// spaces and the first word is made singular. "346_Камни-ориентиры_отдельные" in the landmark
// family gives the parts 346, Камни, ориентиры, отдельные, and so "Камень ориентиры отдельные".
QString block_to_menu_ru(ListFamily family, const QString& block_name)
{
    const FamilyRules& r = rules(family);
    if (family == ListFamily::structure) {
        const auto fixed = support_labels().find(block_name);
        if (fixed != support_labels().end())
            return fixed->second;
    }
    QString name = block_name;
    if (r.hyphen_split)
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QStringList parts = name.split(QLatin1Char('_'));
    int first = 0;
    // Only leading code parts go. Counting stops at the first real word, so a number further on
    // stays in the label.
    while (first < parts.size() && is_code_part(parts[first], r.any_letter_code))
        ++first;
    QStringList words;
    for (int i = first; i < parts.size(); ++i) {
        const QString part = parts[i].trimmed();
        if (part.isEmpty())
            continue;
        // A part fully in brackets loses them and is added only if that word is not there yet.
        // Brackets that span an underscore, as in "(a_b)", arrive as "(a" and "b)" and are kept as
        // they are.
        if (part.startsWith(QLatin1Char('(')) && part.endsWith(QLatin1Char(')'))) {
            const QString inner = part.mid(1, part.size() - 2).trimmed();
            if (!inner.isEmpty() && !words.contains(inner))
                words << inner;
            continue;
        }
        words << part;
    }
    // A name made of code parts alone still needs a visible label: "12_3" becomes "12 3".
    if (words.isEmpty())
        return QString(block_name).replace(QLatin1Char('_'), QLatin1Char(' '));
    const auto& table = singular_table(family);
    const auto single = table.find(words[0]);
    if (single != table.end())
        words[0] = single->second;
    else if (words[0].endsWith(u("ы")) && words[0].size() > 3)
        words[0].chop(1);
    QString label = words.join(QLatin1Char(' '));
    if (family == ListFamily::structure && block_name == u("110_2а_Часы_электрические_на_столбах2"))
        label.replace(u("столбах2"), u("столбах"));
    return label;
}

// An absent or blank note gives the plain label, so empty brackets never appear.
QString block_to_menu_ru_with_note(ListFamily family, const QString& block_name, const std::optional<QString>& note)
{
    const QString label = block_to_menu_ru(family, block_name);
    if (!note || note->trimmed().isEmpty())
        return label;
    return label + QStringLiteral(" (") + note->trimmed() + QStringLiteral(")");
}

// Needs menu_ru and block_name filled in. An empty result means no subgroup, which is what
// landmark rows get in every case.
QString menu_subgroup(ListFamily family, const SignCatalogRow& row)
{
    switch (family) {
    case ListFamily::structure: return structure_subgroup(row);
    case ListFamily::networks: return networks_subgroup(row);
    case ListFamily::roads: return roads_subgroup(row);
    case ListFamily::hydro: return hydro_subgroup(row);
    case ListFamily::trees: return trees_subgroup(row);
    case ListFamily::landmark: return {};
    }
    return {};
}

QString pilot_symbol_id(ListFamily family)
{
    switch (family) {
    case ListFamily::structure: return u("93_а_Выходы_нефти");
    case ListFamily::networks: return u("117_1_Колодцы_без_разделения_по_назначению");
    case ListFamily::roads: return u("181_Светофоры_мачтовые");
    case ListFamily::hydro: return u("295_Колодцы");
    case ListFamily::landmark: return u("346_Камни-ориентиры_отдельные");
    case ListFamily::trees: return u("388_1_Деревья_отдельно_стоящие_лиственные");
    }
    return {};
}

// Makes the finished rows of one family. The id of a list row is its block name. A family whose
// section is missing yields no rows, except trees, which still gets its manual row.
std::vector<SignCatalogRow> load_family_rows(ListFamily family, const QStringList& lines)
{
    const std::vector<BlockEntry> entries = parse_block_entries(family, lines);
    QStringList names;
    std::map<QString, std::optional<QString>> last_note;
    for (const BlockEntry& e : entries) {
        names << e.name;
        // When a block is listed more than once, the note of its last entry is the one shown, even
        // if that entry has none.
        last_note[e.name] = e.note;
    }
    std::vector<SignCatalogRow> rows;
    for (const QString& name : filter_letter_duplicates(names)) {
        if (is_excluded_block(family, name))
            continue;
        SignCatalogRow row;
        row.symbol_id = name;
        row.block_name = name;
        // The label is set first because both translations are looked up from it, note included.
        row.menu_ru = rules(family).split_notes ? block_to_menu_ru_with_note(family, name, last_note[name])
                                                : block_to_menu_ru(family, name);
        row.menu_en = menu_label_en(row.menu_ru);
        row.menu_zh = menu_label_zh(row.menu_ru);
        row.pilot = name == pilot_symbol_id(family);
        rows.push_back(row);
    }
    // Landmarks are shown alphabetically by label instead of by code number. The sort is stable,
    // so rows with equal labels keep their number order.
    if (family == ListFamily::landmark)
        std::stable_sort(rows.begin(), rows.end(), [](const SignCatalogRow& a, const SignCatalogRow& b) {
            return codepoint_less(a.menu_ru.toCaseFolded(), b.menu_ru.toCaseFolded());
        });
    if (family == ListFamily::trees && !find_sign_row(rows, u(WATER_VEG_NO_LIFE_FORMS_BLOCK)))
        rows.push_back(manual_trees_row());
    // Done last so that the manual trees row goes through the same rules as the others.
    for (SignCatalogRow& row : rows)
        row.subgroup = menu_subgroup(family, row);
    return rows;
}

// The fixed families are filled in before the list is touched, so they are present whatever
// happens to it. A missing or unreadable list is reported through warning instead of an exception;
// only finding and reading the file is covered by the try.
PointSignCatalogs build_point_sign_catalogs(const QString& program_folder)
{
    PointSignCatalogs c;
    c.geodetic = geodetic_rows();
    c.geological = geological_rows();
    QStringList lines;
    try {
        const std::optional<QString> path = find_toposign_list(program_folder);
        if (!path)
            throw std::runtime_error(std::string(TOPOSIGN_LIST_FILE) + " not found");
        lines = read_toposign_lines(*path);
    } catch (const std::exception& e) {
        // The six list families start empty; the fixed families and the rest of the
        // program work as usual.
        c.warning = QString::fromUtf8(e.what());
        return c;
    }
    c.structure = load_family_rows(ListFamily::structure, lines);
    c.networks = load_family_rows(ListFamily::networks, lines);
    c.roads = load_family_rows(ListFamily::roads, lines);
    c.hydro = load_family_rows(ListFamily::hydro, lines);
    c.landmark = load_family_rows(ListFamily::landmark, lines);
    c.trees = load_family_rows(ListFamily::trees, lines);
    return c;
}

namespace {
// The catalogs together with the folder they were built for. generation grows by one with each
// build, so the first one has number 1.
struct CatalogCache {
    QString folder;
    int generation = 0;
    std::unique_ptr<PointSignCatalogs> catalogs;
};
CatalogCache& catalog_cache()
{
    // Built once for the program folder; only a different folder (each test has its own)
    // builds them again.
    static CatalogCache cache;
    const QString folder = program_folder();
    // A result with a warning is kept too: a list that appears later in the same folder is not
    // picked up. The new catalogs are built before anything is replaced, so an exception leaves
    // the old state whole.
    if (!cache.catalogs || cache.folder != folder) {
        cache.catalogs = std::make_unique<PointSignCatalogs>(build_point_sign_catalogs(folder));
        cache.folder = folder;
        ++cache.generation;
    }
    return cache;
}
} // namespace

// The reference, and any row pointer taken from it, is good until a call finds a different program
// folder and replaces the catalogs. Code that keeps either should compare
// point_sign_catalogs_generation().
const PointSignCatalogs& point_sign_catalogs() { return *catalog_cache().catalogs; }

// Goes through the same check as point_sign_catalogs(), so asking for the number may itself build
// the catalogs, and the number returned belongs to the current ones.
int point_sign_catalogs_generation() { return catalog_cache().generation; }

// Names come family by family in catalog order. Repeats are not removed, so a block used by two
// families is listed twice.
QStringList point_sign_block_names(const PointSignCatalogs& c)
{
    QStringList names;
    for (const auto* family : {&c.geodetic, &c.geological, &c.structure, &c.networks, &c.roads, &c.hydro, &c.landmark,
                               &c.trees})
        for (const SignCatalogRow& row : *family)
            names << row.block_name;
    return names;
}

// Linear search for an exact id, returning the first match or nullptr. The pointer leads into the
// caller's vector and goes bad when that vector is changed or destroyed.
const SignCatalogRow* find_sign_row(const std::vector<SignCatalogRow>& catalog, const QString& symbol_id)
{
    for (const SignCatalogRow& row : catalog)
        if (row.symbol_id == symbol_id)
            return &row;
    return nullptr;
}
