// The report of where the area-symbol canvas operations are defined: a missing tree, a
// small tree written here with definitions that count and ones that don't, and the
// program itself on this source tree.
#include "standalone/migration_status.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Creates the parent directories first, because opening a QFile does not make them. ASSERT_TRUE
// needs a void function, and its failure leaves only this helper, not the calling test.
void write(const QString& path, const char* text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Picks the table rows by their " | " separator. The header has it too and is dropped by its first
// word; the dash ruler and the count lines do not have it.
QStringList rows_of(const QString& report)
{
    QStringList rows;
    for (const QString& line : report.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String(" | ")) && !line.startsWith(QLatin1String("symbol_id")))
            rows << line;
    return rows;
}

} // namespace

TEST(MigrationStatus, TheNamesAreTheRegistryAndTheReliefOperationsOnce)
{
    const std::vector<QString> names = migration_status_names();
    EXPECT_EQ(names.size(), 144u);
    // A set drops duplicates, so an equal size proves that no name is listed twice.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 144);
    for (const char* n : {"start_forest_contour_mode", "_draw_boulder_symbols_legacy", "_pick_landslide_at",
                          "_delete_grass_at_index", "_delete_clearcut_area", "stop_delete_bog_mode",
                          "start_delete_slope_fort_mode"})
        EXPECT_NE(std::find(names.begin(), names.end(), u(n)), names.end()) << n;
}

TEST(MigrationStatus, AMissingTreeCountsEveryNameAbsent)
{
    QTemporaryDir dir;
    // The temporary directory exists but this child of it is never created, which is the
    // missing-tree case.
    const QString root = dir.filePath(QStringLiteral("nothing_here"));
    const QString report = migration_status_report(root);
    const QStringList lines = report.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 30);
    EXPECT_EQ(lines[0], u("=== Условные знаки: migration_status ==="));
    EXPECT_EQ(lines[1], QString());
    EXPECT_EQ(lines[2], QStringLiteral("main: ") + root + QStringLiteral("/canvas/drawing_widget.cpp"));
    EXPECT_EQ(lines[3], u("Дерево исходников не найдено: ") + root); // said, apart from a tree with gaps
    EXPECT_EQ(lines[5], u("Методов на DrawingWidget в main: 0 / 144"));
    EXPECT_EQ(lines[6], u("Реализация в widget/*:            0 / 144"));
    EXPECT_EQ(lines[7], u("Только main (по catalog):         ['_finalize_landslide_contour', '_show_landslide_context_menu']"));
    EXPECT_EQ(lines[9], QStringLiteral("symbol_id          | main | library | note"));
    EXPECT_EQ(lines[10], QString(52, QLatin1Char('-')));
    const QStringList rows = rows_of(report);
    ASSERT_EQ(rows.size(), 17);
    // "False" is one character wider than the four-character main column, so the columns after it
    // stand one further right than in a "True" row.
    EXPECT_EQ(rows.front(), QStringLiteral("forest             | False | False   | GAP"));
    EXPECT_EQ(rows[12], QStringLiteral("stone              | False | False   | GAP"));
    // With both columns False this row still reads main-only, where forest and stone read GAP.
    EXPECT_EQ(rows.back(), QStringLiteral("landslide          | False | False   | main-only"));
    EXPECT_TRUE(report.endsWith(QStringLiteral("\nDelegaty: main -> integration.call_widget_* -> widget/*/modes, draw\n"
                                               "mouse ne podklyuchen. Sm. README.md\n")));
}

// Counted: an unindented member definition in any canvas drawing_widget unit, an
// unindented free function in an area or symbol-mode unit. Not counted: calls,
// declarations, longer names, indented definitions, other classes' members, stubs.
TEST(MigrationStatus, OnlyDefinitionsOfExactlyTheNameCount)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // Only the forest definition counts here. The grass name is a call inside a body, the reed
    // name runs on into "_extra", the bog definition is indented, and the bush line ends in a
    // semicolon.
    write(root + "/canvas/drawing_widget.cpp",
          "#include \"canvas/drawing_widget.h\"\n"
          "void DrawingWidget::_finalize_forest_contour()\n{\n    DrawingWidget::_finalize_grass_contour();\n}\n"
          "void DrawingWidget::_finalize_reed_contour_extra(int)\n{\n}\n"
          "    void DrawingWidget::_finalize_bog_contour() {}\n"
          "void DrawingWidget::_finalize_bush_contour();\n");
    // The return type stands on its own line, yet the lawn member still counts, and it does so
    // from a second drawing_widget unit. The garden member belongs to another class.
    write(root + "/canvas/drawing_widget_symbols.cpp",
          "bool\nDrawingWidget::_finalize_lawn_contour(QPoint p)\n{\n    return true;\n}\n"
          "void Other::_finalize_garden_contour() {}\n");
    write(root + "/areas/lawn_modes.cpp", "void _finalize_lawn_contour(DrawingWidget& w)\n{\n}\n");
    // A unit in a nested directory is searched, and "static" does not hide the stone function. The
    // gravel member counts on neither side: it is no free function, and it is outside the canvas
    // units. The talus function is indented.
    write(root + "/areas/deep/more.cpp", "static void _finalize_stone_contour(DrawingWidget& w) {}\n"
                                         "void DrawingWidget::_finalize_gravel_contour() {}\n"
                                         "    void _finalize_talus_contour() {}\n");
    // Both texts here are well-formed definitions, so the file alone rules them out: one is a
    // stubs unit, the other is not a source file.
    write(root + "/symbol_modes/area_menus_stubs_gui.cpp", "void _finalize_boulder_contour() {}\n");
    write(root + "/symbol_modes/notes.txt", "void _finalize_windfall_contour() {}\n");
    const MigrationStatusFound f = migration_status_search(root, migration_status_names());
    EXPECT_EQ(f.in_main, (std::set<QString>{u("_finalize_forest_contour"), u("_finalize_lawn_contour")}));
    EXPECT_EQ(f.in_widget, (std::set<QString>{u("_finalize_lawn_contour"), u("_finalize_stone_contour")}));
    const QStringList rows = rows_of(migration_status_report(root));
    ASSERT_EQ(rows.size(), 17);
    // The three notes follow from the sets above: forest is in main only and reads delegate, lawn
    // is in both and reads OK, stone is in the library only and reads GAP.
    EXPECT_EQ(rows[0], QStringLiteral("forest             | True | False   | delegate"));
    EXPECT_EQ(rows[10], QStringLiteral("lawn               | True | True   | OK"));
    EXPECT_EQ(rows[12], QStringLiteral("stone              | False | True   | GAP"));
    EXPECT_EQ(rows[16], QStringLiteral("landslide          | False | False   | main-only"));
    EXPECT_TRUE(migration_status_report(root).contains(u("Методов на DrawingWidget в main: 2 / 144\n")));
}

// Definitions made by the tree's own macros count: a macro whose body defines a name
// from its parameter, applied to an item or through a list macro of a header; a macro
// that only declares does not.
TEST(MigrationStatus, DefinitionsMadeByMacrosCount)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    write(root + "/canvas/drawing_widget.cpp", "void DrawingWidget::paintEvent(QPaintEvent*) {}\n");
    // The list macro sits in a header outside the areas directory and spans continued lines, so
    // both the lookup and the line joining are exercised.
    write(root + "/input/kinds.h", "#define KINDS(X) \\\n    X(forest) X(grass) \\\n    X(bog)\n");
    // KINDS(START_OP) gives three start names, for forest, grass and bog. STOP_OPS(lawn) gives two
    // more from one body, the second with its brace on a later line. DECL ends in a semicolon, so
    // no stop_delete name appears and the total is five.
    write(root + "/areas/ops.cpp",
          "#define START_OP(k) \\\n    void start_##k##_contour_mode(DrawingWidget& w) { start(w, #k); }\n"
          "KINDS(START_OP)\n"
          "#define STOP_OPS(k) \\\n    void stop_##k##_contour_mode(DrawingWidget& w) { stop(w); } \\\n"
          "    void _finalize_##k##_contour(DrawingWidget& w) \\\n    { \\\n        done(w); \\\n    }\n"
          "STOP_OPS(lawn)\n"
          "#define DECL(k) void stop_delete_##k##_mode(DrawingWidget& w);\n"
          "KINDS(DECL)\n");
    const MigrationStatusFound f = migration_status_search(root, migration_status_names());
    EXPECT_EQ(f.in_widget, (std::set<QString>{u("start_forest_contour_mode"), u("start_grass_contour_mode"),
                                              u("start_bog_contour_mode"), u("stop_lawn_contour_mode"),
                                              u("_finalize_lawn_contour")}));
    const QString report = migration_status_report(root);
    EXPECT_FALSE(report.contains(u("Дерево исходников не найдено")));
    EXPECT_EQ(rows_of(report)[10], QStringLiteral("lawn               | False | True   | GAP"));
    // This program's own tree: its area operations are made by such macros.
    EXPECT_GT(migration_status_search(QStringLiteral(TESKAR_TEST_SCRIPTS "/../src"), migration_status_names()).in_widget.size(), 40u);
}

TEST(MigrationStatus, TheProgramReportsThisTreeAndExitsZero)
{
    // HOME and the working directory both point to an empty directory, so the program has to find
    // the source tree without help from either.
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start(QDir(QStringLiteral(TESKAR_BINARY_DIR)).filePath(QStringLiteral("migration_status")), {});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QStringList lines = out.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("main: /"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("/src/canvas/drawing_widget.cpp")));
    // mid(6) cuts off the six characters of "main: " and leaves the bare path.
    EXPECT_TRUE(QFileInfo(lines[2].mid(6)).isFile());
    EXPECT_EQ(rows_of(out).size(), 17);
    // The root passed here ends in "canvas/..", while the program's path was checked above to end
    // in "/src/canvas/drawing_widget.cpp". The texts can match only if the report prints a
    // normalised root.
    EXPECT_EQ(out, migration_status_report(QFileInfo(lines[2].mid(6)).absolutePath() + QStringLiteral("/..")));
}
