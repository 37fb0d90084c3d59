// After a switch to English nothing the user reads on the window holds Cyrillic: menus,
// toolbar, status-bar labels, tool prompts and the command titles of the status bar.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "chrome/chrome_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <functional>

namespace {

// Canvas prompts that exist in Russian only.
const QStringList kRussianOnlyPrompts = {
    QStringLiteral("Укажите место новой точки (ЛКМ)"),
    QStringLiteral("Выберите точку для изменения высоты (ЛКМ)"),
    QStringLiteral("Выберите точки для удаления (ЛКМ), ПКМ — меню"),
    QStringLiteral("Структурная линия: выбирайте точки (ЛКМ), ПКМ — меню"),
    QStringLiteral("Режим выбора контура: щелкните левой кнопкой мыши для выбора точек, правой - для завершения"),
};

// One character from U+0400 to U+04FF is enough. The expression is static, so it is compiled once
// and reused for the many strings checked.
bool has_cyrillic(const QString& s)
{
    static const QRegularExpression cyr(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return cyr.match(s).hasMatch();
}

// Walks a menu and its submenus and adds each offending text to bad with its path, such as "File >
// Open". Collecting instead of failing at once lets one run list everything left to translate.
void collect_menu(QMenu* menu, const QString& path, QStringList& bad)
{
    if (has_cyrillic(menu->title()))
        bad << path + QStringLiteral(" (title): ") + menu->title();
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const QString where = path + QStringLiteral(" > ") + a->text();
        for (const QString& t : {a->text(), a->statusTip()})
            if (has_cyrillic(t))
                bad << where + QStringLiteral(": ") + t;
        // The recursion passes on the path built so far, so a deep entry is reported with all the
        // menus above it.
        if (a->menu())
            collect_menu(a->menu(), where, bad);
    }
}

// An open project, a scripted dialog service and a canvas of fixed size let commands start without
// a real message box blocking the test.
struct EnglishWindow {
    QTemporaryDir folder;
    MainWindow w;
    EnglishWindow()
    {
        w.set_dialogs(std::make_unique<ScriptedDialogService>());
        w.project().project_name = QStringLiteral("site");
        w.project().project_folder = folder.path();
        w.resize(1200, 800);
        w.drawing_widget->resize(1000, 700);
        cycle_language(w); // Russian -> English, as a user does
    }
};

} // namespace

TEST(EnglishSweep, NoMenuToolbarOrStatusLabelHoldsCyrillic)
{
    EnglishWindow e;
    MainWindow& w = e.w;
    // Without the switch nearly every text would be reported, so the test stops here with the real
    // cause.
    ASSERT_EQ(w.language, QStringLiteral("English"));
    QStringList bad;
    for (QAction* top : w.menu_bar->actions())
        if (top->menu())
            collect_menu(top->menu(), top->text(), bad);
    for (QToolBar* bar : all_toolbars(w)) {
        if (has_cyrillic(bar->windowTitle()))
            bad << QStringLiteral("block: ") + bar->windowTitle();
        for (QAction* a : bar->actions())
            for (const QString& t : {a->text(), a->toolTip()})
                if (has_cyrillic(t))
                    bad << bar->objectName() + QStringLiteral(": ") + t;
        // findChildren searches the whole tree below the toolbar, so labels nested inside other
        // widgets are included.
        for (QLabel* l : bar->findChildren<QLabel*>())
            if (has_cyrillic(l->text()))
                bad << bar->objectName() + QStringLiteral(" label: ") + l->text();
    }
    for (QLabel* l : w.statusBar->findChildren<QLabel*>())
        if (has_cyrillic(l->text()))
            bad << QStringLiteral("status bar: ") + l->text();
    EXPECT_TRUE(bad.isEmpty()) << bad.join(QLatin1Char('\n')).toStdString();
}

TEST(EnglishSweep, ToolPromptsAndCommandTitlesAreEnglish)
{
    EnglishWindow e;
    MainWindow& w = e.w;
    // The points are added before any starter runs, because commands such as edit height and
    // delete point work on existing ones.
    w.project().points.push_back(make_point(QStringLiteral("1"), 5432100.0, 2100200.0, 150.2));
    w.project().points.push_back(make_point(QStringLiteral("2"), 5432130.0, 2100230.0, 153.7));
    QStringList bad;
    // Each starter goes with a short name that is used only in the report. The lambdas hold the
    // window by reference and run inside the loop below.
    const std::vector<std::pair<const char*, std::function<void()>>> starters{
        {"new point", [&] { w.menu_points_create_new(); }},
        {"edit height", [&] { w.menu_points_edit_height(); }},
        {"delete point", [&] { w.menu_points_delete(); }},
        {"line", [&] { w.menu_cad_drawing_line(); }},
        {"polyline", [&] { w.menu_cad_drawing_polyline(); }},
        {"circle", [&] { w.menu_cad_drawing_circle_center_radius(); }},
        {"text", [&] { w.menu_cad_drawing_text(); }},
        {"coord cross", [&] { w.menu_cad_annotation_coord_cross(); }},
        {"linear dimension", [&] { w.menu_cad_dimension_linear(); }},
        {"structural line", [&] { w.menu_surface_create_structural_line(); }},
        {"manual boundary", [&] { w.menu_surface_create_contour_manual(); }},
        {"select", [&] { w.menu_cad_edit_select(); }},
        {"4th from 3", [&] { w.menu_cad_cogo_4th_from_3(); }},
    };
    // The cast holds because EnglishWindow installed a ScriptedDialogService; another service
    // there would make it undefined behaviour.
    auto* dialogs = static_cast<ScriptedDialogService*>(&w.dialogs());
    for (const auto& [name, start] : starters) {
        // Without this, a starter that shows no prompt would be judged by the message of the one
        // before it.
        w.statusBar->clearMessage();
        start();
        const QString message = w.statusBar->currentMessage();
        // Only an exact match with the list is excused, so a changed Russian prompt is reported
        // until the list is updated too.
        if (has_cyrillic(message) && !kRussianOnlyPrompts.contains(message))
            bad << QString::fromUtf8(name) + QStringLiteral(": ") + message;
        for (const auto& call : dialogs->calls)
            if (has_cyrillic(call.title) || has_cyrillic(call.text))
                bad << QString::fromUtf8(name) + QStringLiteral(" box: ") + call.title + QStringLiteral(" / ") + call.text;
        // Emptied after each starter, so a box is reported once and under the right name.
        dialogs->calls.clear();
        // Leaves the tool just started, so the next starter does not begin inside it.
        w.drawing_widget->_deactivate_all_modes();
    }
    // The command titles of the status bar: a recorded step, its undo and its redo, all in
    // English, a point's creation with its name too.
    ASSERT_TRUE(w.execute_command(std::make_unique<CreatePointCommand>(
        &w, make_point(QStringLiteral("3"), 5432110.0, 2100210.0, 151.0))));
    // The order matters. The empty first step reads the message left by the command just executed,
    // then the undo makes the redo possible.
    for (const auto& step : {std::function<void()>([] {}), std::function<void()>([&] { w.undo_last_action(); }),
                             std::function<void()>([&] { w.redo_last_action(); })}) {
        step();
        const QString message = w.statusBar->currentMessage();
        if (has_cyrillic(message))
            bad << QStringLiteral("history: ") + message;
        // Only the end of the message is fixed: the words before the colon differ between doing,
        // undoing and redoing, while the title and the point's name stay the same.
        EXPECT_TRUE(message.endsWith(QStringLiteral(": Create point 3"))) << message.toStdString();
    }
    // A command of the title table reads in English.
    EXPECT_EQ(w._localize_command_name(QStringLiteral("Изменить ребро")), QStringLiteral("Edit edge"));
    EXPECT_TRUE(bad.isEmpty()) << bad.join(QLatin1Char('\n')).toStdString();
}
