// The point-sign catalogs: the list file's grammar, letter variants, labels, the
// translation table, and start-up without a readable list file.
#include "signs/sign_catalog.h"
#include "signs/symbol_menu_labels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// A text ending in a newline gives an empty last string, so the parser meets a blank line at the
// end as well.
QStringList lines(const char* text) { return u(text).split(QLatin1Char('\n')); }

// Reducing entries to names lets one comparison check content, order and repeats together, and a
// failure prints both lists.
QStringList names_of(const std::vector<BlockEntry>& entries)
{
    QStringList out;
    for (const BlockEntry& e : entries)
        out << e.name;
    return out;
}

QStringList ids_of(const std::vector<SignCatalogRow>& rows)
{
    QStringList out;
    for (const SignCatalogRow& r : rows)
        out << r.symbol_id;
    return out;
}

// Creates the missing folders first. The file is closed when f goes out of scope, so its bytes are
// on disk before the caller reads it. ASSERT_TRUE needs a function returning void and leaves only
// this helper, not the calling test.
void write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(SignList, SectionsOpenAndEndByTheirOwnRules)
{
    // All families read this same text, each picking out its own section, so one heading can end
    // one family's section and mean nothing to another. Bold and plain forms of the same heading
    // are mixed to tell the families' rules apart.
    const QStringList file = lines("## Группа 3 - Сооружения\n"
                                   "**Группа 4 - Инженерные сети**\n"  // bold ends structure too
                                   "**Группа 6 - Гидрография**\n"      // bold: does not open hydro
                                   "296_Колодцы_с_журавлем\n"
                                   "Группа 6 - Гидрография\n"
                                   "\\#\\# 295\\_Колодцы\n"
                                   "## 304_Колонки_водоразборные\n"
                                   "**Группа 7 - Ориентиры**\n"        // bold: does not end hydro
                                   "310_Фонтаны\n"
                                   "Группа 7 - Ориентиры\n"
                                   "311_Источники\n"
                                   "Группа 8 - Деревья\n"
                                   "388_1_Деревья_отдельно_стоящие_лиственные\n"
                                   "Группа 12 - прочее\n"
                                   "389_Пальмы\n");
    // The bold heading of group 4 directly follows the one that opens structure, so the section
    // closes before any sign. Were bold ignored here, the signs below would be listed as
    // structure.
    EXPECT_EQ(names_of(parse_block_entries(ListFamily::structure, file)), QStringList());
    // The networks section (opened by a bold heading) is never ended: it runs to the end.
    EXPECT_EQ(names_of(parse_block_entries(ListFamily::networks, file)),
              QStringList({u("296_Колодцы_с_журавлем"), u("304_Колонки_водоразборные"), u("310_Фонтаны"),
                           u("311_Источники"), u("388_1_Деревья_отдельно_стоящие_лиственные"), u("389_Пальмы")}));
    // "\#\# 295\_Колодцы" is not a heading ("\#" is no Markdown escape here), so it is not listed.
    EXPECT_EQ(names_of(parse_block_entries(ListFamily::hydro, file)),
              QStringList({u("304_Колонки_водоразборные"), u("310_Фонтаны")}));
    // The bold heading of group 7 does not open the section, or 310_Фонтаны would be listed too.
    // The plain one opens it, and group 8 ends it after one sign.
    EXPECT_EQ(names_of(parse_block_entries(ListFamily::landmark, file)), QStringList({u("311_Источники")}));
    // "Группа 12" holds "Группа 1": the trees section ends there.
    EXPECT_EQ(names_of(parse_block_entries(ListFamily::trees, file)),
              QStringList({u("388_1_Деревья_отдельно_стоящие_лиственные")}));
}

TEST(SignList, NotesSplitOnlyWhereTheFamilySplitsThemAndTheLastOccurrenceCounts)
{
    // A note is split off only when it stands in brackets at the very end of the line with white
    // space before it. Each line here breaks or stretches one part of that rule.
    const QStringList file = lines("Группа 5 - Дороги\n"
                                   "207_2_Опоры_троллейбусной_контактной_сети (бетон, круг)\n"
                                   "207_3_Опоры(металл)\n"            // no white space before "("
                                   "207_4_Опоры (металл) хвост\n"     // text after ")"
                                   "207_5_Опоры (а) (металл, ферма)\n"
                                   "181_Светофоры_мачтовые (старое)\n"
                                   "181_Светофоры_мачтовые\n"
                                   "Группа 6 - Гидрография\n");
    const auto entries = parse_block_entries(ListFamily::roads, file);
    // The parser keeps repeats: both lines of 181_Светофоры_мачтовые are among the six entries.
    // They become one row only later, in load_family_rows.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].name, u("207_2_Опоры_троллейбусной_контактной_сети"));
    EXPECT_EQ(entries[0].note.value_or(QString()), u("бетон, круг"));
    EXPECT_EQ(entries[1].name, u("207_3_Опоры(металл)"));
    EXPECT_FALSE(entries[1].note);
    EXPECT_EQ(entries[2].name, u("207_4_Опоры (металл) хвост"));
    // Only the last pair of brackets is the note; an earlier pair stays in the block name.
    EXPECT_EQ(entries[3].name, u("207_5_Опоры (а)"));
    EXPECT_EQ(entries[3].note.value_or(QString()), u("металл, ферма"));
    const auto rows = load_family_rows(ListFamily::roads, file);
    // Once the note is split off, the two lines have the same name and share one row. The later
    // line decides, so the note "старое" is gone from the label.
    const SignCatalogRow* signal = find_sign_row(rows, u("181_Светофоры_мачтовые"));
    ASSERT_TRUE(signal);
    EXPECT_EQ(signal->menu_ru, u("Светофор мачтовые")); // the later line has no note
    const SignCatalogRow* pole = find_sign_row(rows, u("207_2_Опоры_троллейбусной_контактной_сети"));
    ASSERT_TRUE(pole);
    // The note returns to the label in brackets before the translation is looked up. The table
    // knows this label only with its note, so losing the note would also lose the English text.
    EXPECT_EQ(pole->menu_ru, u("Опора троллейбусной контактной сети (бетон, круг)"));
    EXPECT_EQ(pole->menu_en, u("Trolleybus contact network pole (concrete, round)"));
    EXPECT_EQ(pole->subgroup, u("trolley"));
    // Structure keeps a note as part of the block name.
    const auto kept = parse_block_entries(ListFamily::structure,
                                          lines("Группа 3 Сооружения\n12_Знаки (бетон)\nГруппа 4\n"));
    // The same kind of line that roads would split stays whole here, since the brackets belong to
    // the structure block's name.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].name, u("12_Знаки (бетон)"));
}

TEST(SignList, LetterVariantsFoldAndNamesSortByLeadingNumbers)
{
    struct Case {
        QStringList in;
        QStringList out;
    };
    // Numbers are compared as numbers, so 9 comes before 10, and a name without a number goes
    // last. A longer code comes before its own beginning: 11_7 before 11. Letter variants fold to
    // one name, with 93_а kept over 93_б even when it comes second, and exact repeats vanish. With
    // no "а" present, 93_в stays and 93_Б goes, so letter case does not keep variants apart.
    const std::vector<Case> cases = {
        {{u("11_Реперы"), u("3_Пункты"), u("11_7_Реперы_временные")},
         {u("3_Пункты"), u("11_7_Реперы_временные"), u("11_Реперы")}},
        {{u("93_б_Выходы_нефти"), u("93_а_Выходы_нефти"), u("93_а_Выходы_нефти")}, {u("93_а_Выходы_нефти")}},
        {{u("93_в_Выходы_нефти"), u("93_Б_Выходы_нефти")}, {u("93_в_Выходы_нефти")}},
        // digits and letter in one part, or no letter part: never folded
        {{u("107_1б_Опоры"), u("107_1а_Опоры"), u("93_Выходы_нефти"), u("93_б_Выходы_нефти")},
         {u("93_Выходы_нефти"), u("93_б_Выходы_нефти"), u("107_1а_Опоры"), u("107_1б_Опоры")}},
        {{u("10_Х"), u("9_Х"), u("Х_без_номера")}, {u("9_Х"), u("10_Х"), u("Х_без_номера")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter_letter_duplicates(c.in), c.out) << c.in.join(u(", ")).toStdString();
}

TEST(SignList, LabelsFollowEachFamilysRules)
{
    struct Case {
        ListFamily family;
        const char* block;
        const char* label;
    };
    // The leading code is dropped, underscores become spaces and the first word turns singular,
    // while later words mostly stay as they are: "Светофоры_мачтовые" gives "Светофор мачтовые".
    // Such uneven labels are also the keys of the translation table, so smoothing the grammar here
    // would break the lookup. Words with no known singular, such as "Сыы", pass through unchanged.
    const std::vector<Case> cases = {
        {ListFamily::hydro, "295_Колодцы", "Колодец"},
        {ListFamily::networks, "117_1_Колодцы_без_разделения_по_назначению", "Колодец без разделения по назначению"},
        {ListFamily::structure, "93_а_Выходы_нефти", "Выход нефти"},
        {ListFamily::roads, "181_Светофоры_мачтовые", "Светофор мачтовые"},
        {ListFamily::landmark, "346_Камни-ориентиры_отдельные", "Камень ориентиры отдельные"},
        {ListFamily::trees, "388_1_Деревья_отдельно_стоящие_лиственные", "Дерево отдельно стоящие лиственные"},
        {ListFamily::structure, "106_а_Опоры_деревянные_круг", "Опора деревянная круг"},
        {ListFamily::structure, "110_2а_Часы_электрические_на_столбах2", "Часы электрические на столбах"},
        {ListFamily::structure, "70_Скульптуры_туры", "Скульпура туры"},
        {ListFamily::structure, "12_3ж_Знаки", "3ж Знаки"},   // only а–д are code letters here
        {ListFamily::networks, "12_3ж_Знаки", "Знак"},
        {ListFamily::hydro, "307_Узлы_подключения_дождевальных_машин", "Узл подключения дождевальных машин"},
        {ListFamily::hydro, "290_Характеристики_водотоков", "Характеристики водотоков"},
        {ListFamily::landmark, "350_Ямы", "Яма"},
        {ListFamily::landmark, "351_Сыы", "Сыы"},
        {ListFamily::hydro, "12_а", "12 а"},             // codes only: the whole name
        {ListFamily::hydro, "12_Пост_(река)_(река)", "Пост река"},
        {ListFamily::hydro, "12_Камни-ориентиры", "Камни-ориентир"}, // no hyphen split in hydro
    };
    for (const Case& c : cases)
        EXPECT_EQ(block_to_menu_ru(c.family, u(c.block)), u(c.label)) << c.block;
}

TEST(SignLabels, TableMatchesWholeLabelsOnly)
{
    // Pins the size of the table, so a label added or lost by accident is noticed; a deliberate
    // change has to update this number.
    EXPECT_EQ(symbol_menu_label_count(), 187);
    struct Case {
        const char* ru;
        const char* en;
        const char* zh;
    };
    // The lookup is exact. A trailing space, a small first letter or a missing note makes a
    // different label, and an unknown label comes back unchanged in both languages.
    const std::vector<Case> cases = {
        {"Колодец", "Well", "井"},
        {"Колодец без разделения по назначению", "Well, purpose unspecified", "井（用途未區分）"},
        {"Светофор мачтовые", "Mast-mounted traffic signal", "桅杆式交通號誌"},
        {"Опора троллейбусной контактной сети (бетон, круг)", "Trolleybus contact network pole (concrete, round)",
         "無軌電車接觸網支柱（混凝土，圓形）"},
        {"Скульпура туры и каменные столбы высотой 1 м и более", "Sculpture, ovoo and stone pillars (≥1 m)",
         "雕塑、鄂博及石柱（≥1 m）"},
        {"Полукустарники полынь терескен сарсазан и др", "Semi-shrubs (wormwood, teresken, sarsazan, etc.)",
         "半灌木（蒿、駝絨藜、鹽節木等）"},
        {"Камень ориентиры отдельные", "Solitary landmark stone", "獨立地標石"},
        {"Колодец ", "Колодец ", "Колодец "},
        {"колодец", "колодец", "колодец"},
        {"Опора троллейбусной контактной сети", "Опора троллейбусной контактной сети",
         "Опора троллейбусной контактной сети"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu_label_en(u(c.ru)), u(c.en)) << c.ru;
        EXPECT_EQ(menu_label_zh(u(c.ru)), u(c.zh)) << c.ru;
    }
}

TEST(SignCatalogs, ShippedListGivesTranslatedRowsPilotsAndTheFixedTreesRow)
{
    const PointSignCatalogs c = build_point_sign_catalogs(QStringLiteral(TESKAR_SOURCE_RESOURCES));
    // Checked first and fatally: a warning means the list could not be read, and every check of
    // the listed families below would then fail for that one reason.
    ASSERT_TRUE(c.warning.isEmpty()) << c.warning.toStdString();
    ASSERT_EQ(c.geodetic.size(), 13u);
    // The ends of the list fit plain text order, where "10" comes before "9", unlike block names,
    // which sort by the value of their numbers.
    EXPECT_EQ(c.geodetic.front().symbol_id, u("10_layout_grid_point"));
    EXPECT_EQ(c.geodetic.back().symbol_id, u("9_planning_layout_post"));
    EXPECT_EQ(c.geological.size(), 2u);
    const SignCatalogRow* well = find_sign_row(c.hydro, u("295_Колодцы"));
    ASSERT_TRUE(well);
    EXPECT_EQ(well->menu_ru, u("Колодец"));
    EXPECT_EQ(well->menu_en, u("Well"));
    EXPECT_EQ(well->menu_zh, u("井"));
    EXPECT_TRUE(well->pilot);
    EXPECT_EQ(well->subgroup, u("wells"));
    const std::vector<std::pair<ListFamily, const std::vector<SignCatalogRow>*>> families = {
        {ListFamily::structure, &c.structure}, {ListFamily::networks, &c.networks}, {ListFamily::roads, &c.roads},
        {ListFamily::hydro, &c.hydro},         {ListFamily::landmark, &c.landmark}, {ListFamily::trees, &c.trees}};
    for (const auto& [family, rows] : families) {
        // Each family's pilot id must be present among its rows; a pilot renamed or dropped in the
        // list file is caught here.
        ASSERT_TRUE(find_sign_row(*rows, pilot_symbol_id(family))) << pilot_symbol_id(family).toStdString();
        for (const SignCatalogRow& r : *rows) {
            // A label missing from the table is returned in Russian, so equal texts mean that the
            // translation is missing. A new sign in the list file therefore needs its table entry
            // too.
            EXPECT_NE(r.menu_en, r.menu_ru) << "no English text: " << r.menu_ru.toStdString();
            EXPECT_FALSE(is_excluded_block(family, r.symbol_id)) << r.symbol_id.toStdString();
        }
    }
    // Letter variants fold while the rows are built, so the "б" form must not get a row of its
    // own.
    EXPECT_FALSE(find_sign_row(c.structure, u("93_б_Выходы_нефти")));
    EXPECT_FALSE(find_sign_row(c.structure, u("71_Кладбища")));
    // Every structure and hydro sub-menu receives rows from the shipped list.
    for (const char* g : {"metro", "religion", "lightning", "supports"})
        EXPECT_TRUE(std::any_of(c.structure.begin(), c.structure.end(),
                                [&](const SignCatalogRow& r) { return r.subgroup == u(g); })) << g;
    // Reading back() is valid because the loop above has already found the pilot row in trees. The
    // fixed row stands at the end, outside the number order of the listed ones.
    const SignCatalogRow& last = c.trees.back();
    EXPECT_EQ(last.symbol_id, u(WATER_VEG_NO_LIFE_FORMS_BLOCK));
    EXPECT_TRUE(last.free_place);
    EXPECT_TRUE(last.main_menu_last);
    EXPECT_EQ(last.menu_en, u("Aquatic vegetation without life-form classification"));
    // Landmarks are in the order of their labels.
    for (size_t i = 1; i < c.landmark.size(); ++i)
        EXPECT_LT(c.landmark[i - 1].menu_ru.toCaseFolded(), c.landmark[i].menu_ru.toCaseFolded());
}

TEST(SignCatalogs, ListedWaterVegetationIsAnOrdinaryRow)
{
    // Calls the family loader alone, which does not add the fixed row; that is why just the two
    // listed signs come back.
    const auto rows = load_family_rows(ListFamily::trees,
                                       lines("Группа 8 Деревья\n389_Пальмы\n"
                                             "228_Растительность_водная_без_разделения_по_жизненым_формам\nТип 2\n"));
    // The order is by number, 228 before 389, although the file lists them the other way round.
    EXPECT_EQ(ids_of(rows), QStringList({u(WATER_VEG_NO_LIFE_FORMS_BLOCK), u("389_Пальмы")}));
    EXPECT_FALSE(rows[0].free_place);
    EXPECT_FALSE(rows[0].main_menu_last);
    // The listed row takes its English text from the label table, and it differs from the text of
    // the fixed row in the test above. The two texts tell which way a row was made.
    EXPECT_EQ(rows[0].menu_en, u("Aquatic vegetation, undifferentiated"));
}

TEST(SignCatalogs, WithoutAReadableListTheListFamiliesStartEmpty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder is empty, so neither place has a list file. The geodetic rows do not depend on
    // that file and keep their full count of 13.
    PointSignCatalogs c = build_point_sign_catalogs(dir.path());
    EXPECT_EQ(c.warning, u("toposign_lib_block_names.md not found"));
    EXPECT_EQ(c.geodetic.size(), 13u);
    EXPECT_TRUE(c.structure.empty() && c.networks.empty() && c.roads.empty() && c.hydro.empty()
                && c.landmark.empty() && c.trees.empty());

    // A file that is not UTF-8 (in the second place) is reported the same way.
    write_file(dir.filePath(u("Vallorin/условные_знаки/toposign_lib_block_names.md")),
               QByteArray("Группа 6 Гидрография\n295_\xCA\xEE\xEB\n"));
    // The first line is valid UTF-8 and would open the hydro section; only the second holds bad
    // bytes. The whole file is refused, so no family is filled from its readable part.
    c = build_point_sign_catalogs(dir.path());
    EXPECT_TRUE(c.warning.contains(u("not valid UTF-8"))) << c.warning.toStdString();
    EXPECT_TRUE(c.hydro.empty());

    // The first place wins over the second.
    write_file(dir.filePath(u("условные_знаки/toposign_lib_block_names.md")),
               u("Группа 6 Гидрография\n295_Колодцы\n").toUtf8());
    // The bad file is still in the second place. An empty warning shows that it is no longer
    // consulted once the first place has a readable list.
    c = build_point_sign_catalogs(dir.path());
    EXPECT_TRUE(c.warning.isEmpty());
    EXPECT_EQ(ids_of(c.hydro), QStringList({u("295_Колодцы")}));
}
