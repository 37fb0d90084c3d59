// A walk over the window's states in English and in Chinese: the shell, a point import, a
// TIN build, undo and redo to both ends, the canvas menu, the Properties dialog and the
// dialogs of the File and Format menus. Nothing the user reads holds Cyrillic, except what
// the data holds (the point names).
#include "app/canvas_context_menu.h"
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "chrome/chrome_gui.h"
#include "input/mode_services.h"
#include "selection/properties_dialog.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <functional>

namespace {

// Point names of the survey: data, allowed in any language.
const QStringList kPointNames = {QStringLiteral("угол1"), QStringLiteral("угол2"), QStringLiteral("опора"),
                                 QStringLiteral("колодец"), QStringLiteral("5"), QStringLiteral("6")};

// Proper names the program offers as they are: its own language's name and the names of
// Russian coordinate systems.
bool is_proper_name(const QString& s)
{
    // Anchored at both ends, so only a text that is nothing but the name passes. A label that
    // merely contains Русский is still reported.
    static const QRegularExpression names(QStringLiteral("^(Русский|МСК-.*|Пулково .*)$"));
    return names.match(s).hasMatch();
}

// Takes a copy because the point names are cut out of it. They are removed wherever they occur, so
// a message such as "Point угол1" passes, while "Точка угол1" leaves "Точка " and is reported.
// Proper names are tested first, on the uncut text.
bool has_cyrillic(QString s)
{
    if (is_proper_name(s))
        return false;
    for (const QString& name : kPointNames)
        s.remove(name);
    // U+0400 to U+04FF is the Unicode Cyrillic block; one character from it is enough to report
    // the text.
    static const QRegularExpression cyr(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return cyr.match(s).hasMatch();
}

// Collects offending texts instead of failing at the first, so one run lists them all with the
// place where each was found. The test checks the list once per language, at the end.
struct Walk {
    QStringList bad;
    void check(const QString& where, const QString& text)
    {
        if (has_cyrillic(text))
            bad << where + QStringLiteral(": ") + text;
    }
    // Calls itself for submenus, with the path growing at each level. Only the texts are tested;
    // the path just tells where they were found.
    void menu(QMenu* m, const QString& path)
    {
        check(path + QStringLiteral(" (title)"), m->title());
        for (QAction* a : m->actions()) {
            if (a->isSeparator())
                continue;
            const QString where = path + QStringLiteral(" > ") + a->text();
            check(where, a->text());
            check(where + QStringLiteral(" (status tip)"), a->statusTip());
            if (a->menu())
                menu(a->menu(), where);
        }
    }
    // findChildren searches the whole tree, so widgets on tab pages that are not in front are read
    // too. The casts below are independent checks, and a widget of none of these types still has
    // its tooltip read.
    void widget_tree(QWidget* root, const QString& where)
    {
        check(where + QStringLiteral(" (title)"), root->windowTitle());
        for (QWidget* child : root->findChildren<QWidget*>()) {
            const QString at = where + QStringLiteral(" / ") + QString::fromLatin1(child->metaObject()->className());
            check(at + QStringLiteral(" (tooltip)"), child->toolTip());
            if (auto* l = qobject_cast<QLabel*>(child))
                check(at, l->text());
            if (auto* b = qobject_cast<QAbstractButton*>(child))
                check(at, b->text());
            if (auto* g = qobject_cast<QGroupBox*>(child))
                check(at, g->title());
            // Only the placeholder is the program's own wording; the content of a line edit can be
            // data and is not read.
            if (auto* e = qobject_cast<QLineEdit*>(child))
                check(at + QStringLiteral(" (placeholder)"), e->placeholderText());
            // The special text replaces the number only at the minimum, so it is read on its own
            // as well as through the text now shown, which includes prefix and suffix.
            if (auto* s = qobject_cast<QAbstractSpinBox*>(child))
                check(at, s->specialValueText() + QLatin1Char(' ') + s->text());
            // Reads all entries, not only the chosen one, since the user sees the rest on opening
            // the list.
            if (auto* c = qobject_cast<QComboBox*>(child))
                for (int i = 0; i < c->count(); ++i)
                    check(at + QStringLiteral(" item"), c->itemText(i));
            if (auto* t = qobject_cast<QTabWidget*>(child))
                for (int i = 0; i < t->count(); ++i)
                    check(at + QStringLiteral(" tab"), t->tabText(i));
        }
    }
};

// One window in one language, with helpers that run an action and read what it showed. The folder
// is declared before the window, so it is destroyed after it and the project folder exists for as
// long as the window does.
struct WalkWindow {
    QTemporaryDir folder;
    MainWindow w;
    ScriptedDialogService* dialogs = nullptr;
    explicit WalkWindow(const char* language)
    {
        auto service = std::make_unique<ScriptedDialogService>();
        // Taken before the move: the window then owns the service, and this plain pointer is valid
        // only while the window keeps it.
        dialogs = service.get();
        w.set_dialogs(std::move(service));
        w.language = QString::fromUtf8(language);
        w.update_ui_language();
        w.project().project_name = QStringLiteral("site");
        w.project().project_folder = folder.path();
        w.resize(1280, 800);
        // The struct never shows the window, so the canvas gets its size directly and does not
        // wait for a layout.
        w.drawing_widget->resize(1000, 650);
    }
    // Every box and dialog of the step, then the status line it left.
    void step(Walk& walk, const QString& name, const std::function<void()>& run)
    {
        // Cleared first so that the boxes read below belong to this step alone. The status line is
        // not cleared, so a step that writes no message has the previous one read again.
        dialogs->calls.clear();
        run();
        for (const auto& call : dialogs->calls) {
            walk.check(name + QStringLiteral(" box title"), call.title);
            walk.check(name + QStringLiteral(" box text"), call.text);
        }
        walk.check(name + QStringLiteral(" status"), w.statusBar->currentMessage());
    }
    // Opens a dialog (through the dialog service, or modally on its own), reads it and
    // closes it unchanged.
    void dialog(Walk& walk, const QString& name, const std::function<void()>& open)
    {
        // Covers both ways a dialog can open. One shown through the dialog service meets the
        // scripted answer; one that runs its own modal loop is found by the timer. Either way it
        // is read and then rejected, so it changes no settings for later steps.
        bool seen = false;
        dialogs->dialog_answers.push_back([&](QDialog* d) {
            seen = true;
            walk.widget_tree(d, name);
            return int(QDialog::Rejected);
        });
        QTimer poll;
        poll.setInterval(20);
        // Fires inside the dialog's own event loop while step is blocked in open. The captured
        // locals stay valid, because the timer is stopped before this function returns.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                seen = true;
                walk.widget_tree(d, name);
                d->reject();
            }
        });
        poll.start();
        step(walk, name, open);
        poll.stop();
        // Without this check a dialog that never opened would pass, as it would add no bad text.
        EXPECT_TRUE(seen) << name.toStdString();
        // If the timer handled the dialog, the scripted answer is still queued and would be given
        // to a later dialog, holding references to locals that are gone.
        dialogs->dialog_answers.clear();
    }
    // Writes four points at the corners of a 30 by 30 square, each line a name and three numbers,
    // in UTF-8 for the Cyrillic names. The file object closes as the function returns, so the
    // caller finds the full text on disk.
    QString points_file()
    {
        const QString path = QDir(folder.path()).filePath(QStringLiteral("survey.txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("угол1 6172000.000 7400000.000 151.20\n"
                               "угол2 6172030.000 7400000.000 152.00\n"
                               "опора 6172030.000 7400030.000 153.70\n"
                               "колодец 6172000.000 7400030.000 150.95\n")
                    .toUtf8());
        return path;
    }
};

} // namespace

TEST(LanguageWalk, EnglishAndChineseWindowsShowNoCyrillicOutsideTheData)
{
    for (const char* language : {"English", "中國人"}) {
        SCOPED_TRACE(language);
        WalkWindow t(language);
        MainWindow& w = t.w;
        Walk walk;
        // The shell.
        for (QAction* top : w.menu_bar->actions())
            if (top->menu())
                walk.menu(top->menu(), top->text());
        // Button widgets and actions are read separately, since an action holds its own text and
        // tooltip. The object name serves only as the place in the report and is not tested.
        for (QToolBar* bar : all_toolbars(w)) {
            walk.check(QStringLiteral("block"), bar->windowTitle());
            walk.check(QStringLiteral("block entry"), bar->toggleViewAction()->text());
            walk.widget_tree(bar, bar->objectName());
            for (QAction* a : bar->actions()) {
                walk.check(bar->objectName(), a->text());
                walk.check(bar->objectName() + QStringLiteral(" (tooltip)"), a->toolTip());
            }
        }
        walk.widget_tree(w.statusBar, QStringLiteral("status bar"));
        walk.check(QStringLiteral("window title"), w.windowTitle());

        // Import, TIN, history to both ends.
        t.dialogs->file_answers.push_back(t.points_file());
        t.step(walk, QStringLiteral("import txt"), [&] { w.load_points_from_txt(); });
        // The steps below build on the four points. ASSERT leaves the whole test, so a failure
        // here in English also skips the Chinese pass.
        ASSERT_EQ(w.project().points.size(), 4u);
        t.step(walk, QStringLiteral("auto boundary"), [&] { w.menu_surface_create_contour_auto(); });
        t.step(walk, QStringLiteral("build TIN"), [&] { w.menu_surface_build_tin(); });
        ASSERT_FALSE(w.project().tin_triangles.empty());
        // A fifth point as COGO makes it: the canvas menu names the newest command itself,
        // not the menu's Create new point.
        ASSERT_TRUE(w.execute_command(
            std::make_unique<CreatePointCommand>(&w, make_point(QStringLiteral("5"), 6172015.0, 7400015.0, 152.4))));
        // Filled but never opened, so its entries can be read without a modal loop.
        QMenu canvas_menu;
        fill_canvas_context_menu(w, canvas_menu);
        for (QAction* a : canvas_menu.actions())
            walk.check(QStringLiteral("canvas menu"), a->text());
        // Guards the index 1 used next. That entry must end with the name of the command on top of
        // the undo stack, in the window's language.
        ASSERT_GE(canvas_menu.actions().size(), 2);
        EXPECT_TRUE(canvas_menu.actions()[1]->text().endsWith(
            w._localize_command_name(w.project().undo_stack.back()->name())))
            << canvas_menu.actions()[1]->text().toStdString();
        EXPECT_FALSE(canvas_menu.actions()[1]->text().contains(w._tr("Создать новую точку", "Create new point", "創建新點")));
        // The first four undos are run as steps, so their messages are read; the loop after them
        // only empties the stack, which the "nothing to undo" step needs.
        for (int i = 0; i < 4; ++i)
            t.step(walk, QStringLiteral("undo"), [&] { w.undo_last_action(); });
        while (!w.project().undo_stack.empty())
            w.undo_last_action();
        t.step(walk, QStringLiteral("nothing to undo"), [&] { w.undo_last_action(); });
        EXPECT_EQ(w.statusBar->currentMessage(),
                  w._tr("Нечего отменять", "Nothing to undo", "沒有可撤銷的操作"));
        t.step(walk, QStringLiteral("redo"), [&] { w.redo_last_action(); });
        // Only the first redo has its message read. The rest just bring the project back to its
        // newest state, with points and TIN in place.
        while (!w.project().redo_stack.empty())
            w.redo_last_action();
        t.step(walk, QStringLiteral("nothing to redo"), [&] { w.redo_last_action(); });
        EXPECT_EQ(w.statusBar->currentMessage(),
                  w._tr("Нечего возвращать", "Nothing to redo", "沒有可重做的操作"));

        // The Properties dialog over a line and a text that differ in colour and width.
        auto add = [&](const char* type, DataMap data) {
            // Puts the element straight into the project without a command, so the undo stack is
            // untouched. The shared pointer is returned because the selection below needs its uid.
            auto e = std::make_shared<DrawElement>(QString::fromLatin1(type), std::move(data));
            w.project().draw_elements.push_back(e);
            return e;
        };
        // These pairs put the 7400005 value first, the reverse of the order passed to make_point
        // above; swapped, the elements would lie far from the points.
        const DrawElementPtr line = add("line", {{"p1", DataValue::pair(7400005.0, 6172005.0)},
                                                 {"p2", DataValue::pair(7400025.0, 6172005.0)}});
        const DrawElementPtr text = add("text", {{"position", DataValue::pair(7400010.0, 6172020.0)},
                                                 {"text", "A"},
                                                 {"font_size_m", 2.0},
                                                 {"color", DataList{DataValue(0), DataValue(0), DataValue(255)}}});
        // Selects by key rather than by clicking: each key is the kind "draw" plus the element's
        // uid.
        w.drawing_widget->selection().selected_scene_object_keys = {scene_key("draw", {qint64(line->uid)}),
                                                                scene_key("draw", {qint64(text->uid)})};
        t.dialog(walk, QStringLiteral("properties"), [&] { show_edit_select_properties(*w.drawing_widget); });

        t.dialog(walk, QStringLiteral("point format"), [&] { w.menu_cad_format_point(); });
        t.dialog(walk, QStringLiteral("line format"), [&] { w.menu_cad_format_line_type(); });
        t.dialog(walk, QStringLiteral("text format"), [&] { w.menu_cad_format_text(); });
        t.dialog(walk, QStringLiteral("dimension format"), [&] { w.menu_cad_format_dimensions(); });
        t.dialog(walk, QStringLiteral("project properties"), [&] { w.project_properties(); });
        t.dialog(walk, QStringLiteral("settings"), [&] { w.open_settings(); });
        // The only check on the collected texts; on failure it prints one per line, each after its
        // place.
        EXPECT_TRUE(walk.bad.isEmpty()) << walk.bad.join(QLatin1Char('\n')).toStdString();
    }
}
