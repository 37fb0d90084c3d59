// The twelve toolbar blocks: default placement, docking rules, the layout saved once
// after a move and restored at the next start, and the buttons that reach commands.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "app/point_commands.h"
#include "app/settings_dialog.h"
#include "canvas/drawing_widget.h"
#include "chrome/chrome_gui.h"
#include "chrome/theme_tables.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <set>

// The toolkit's own entry for a key press that may be a shortcut (as QtTest uses it).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                              const QString& text = QString(), bool autorep = false,
                                              ushort count = 1);

namespace {

// The nested event loop lets the window's own timers fire while the test waits. A plain sleep
// would block them, and the delayed layout save could not run.
void wait_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A file that can't be opened or holds no JSON object gives an empty object, so the chained
// lookups in the tests end in an empty string instead of a crash.
QJsonObject read_settings(MainWindow& w)
{
    QFile f(w._get_settings_file_path());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Compares the text key recorded when the button was made, not the text on show, so a lookup works
// in whichever language the window is using. An unknown key gives null, and of several buttons
// with one key the first found is returned.
QAction* toolbar_button(MainWindow& w, const QString& text_key)
{
    for (auto& [action, spec] : chrome_state(w)._toolbar_action_specs)
        if (spec.text == text_key)
            return action;
    return nullptr;
}

// Two rows at the top, in this order, and three blocks stacked on the left.
const QStringList kTopRows[2] = {{"file", "utility", "inputs", "import_points", "surface_tools"},
                                 {"editing_tools", "format", "dimensions", "symbols"}};
const QStringList kLeftStack = {"cogo_tools", "drawing_tools", "annotation_tools"};

// Reads real positions, so the window has to be shown and its pending events handled beforehand. A
// failed ASSERT leaves this helper alone; the calling test carries on after it.
void expect_default_placement(MainWindow& w)
{
    // Starting at -1 lets a first row at y = 0 pass the strict comparison, after which the second
    // row has to lie lower than the first.
    int row_y = -1;
    for (const QStringList& row : kTopRows) {
        QToolBar* first = find_toolbar_block(w, row.first());
        ASSERT_NE(first, nullptr);
        EXPECT_GT(first->y(), row_y) << row.first().toStdString();
        row_y = first->y();
        int last_x = -1;
        for (const QString& id : row) {
            QToolBar* bar = find_toolbar_block(w, id);
            ASSERT_NE(bar, nullptr) << id.toStdString();
            EXPECT_EQ(w.toolBarArea(bar), Qt::TopToolBarArea) << id.toStdString();
            EXPECT_FALSE(bar->isFloating()) << id.toStdString();
            // A break belongs to the bar that begins a new row. The first bar of the top row,
            // "file", needs none, so "editing_tools" is the one block expected to have it.
            EXPECT_EQ(w.toolBarBreak(bar), id == QLatin1String("editing_tools")) << id.toStdString();
            EXPECT_EQ(bar->y(), row_y) << id.toStdString();
            // Strictly growing x checks the order inside the row, which area and row alone would
            // not show.
            EXPECT_GT(bar->x(), last_x) << id.toStdString();
            last_x = bar->x();
        }
    }
    int last_y = -1;
    for (const QString& id : kLeftStack) {
        QToolBar* bar = find_toolbar_block(w, id);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(w.toolBarArea(bar), Qt::LeftToolBarArea) << id.toStdString();
        // The whole stack must share one column. The first turn of the loop has already asserted
        // that "cogo_tools" exists, so it can be dereferenced here.
        EXPECT_EQ(bar->x(), find_toolbar_block(w, QStringLiteral("cogo_tools"))->x());
        EXPECT_GT(bar->y(), last_y) << id.toStdString(); // one below the other, in this order
        last_y = bar->y();
    }
}

// Toolbar buttons the window shows at its present size: a button the block could not
// fit is hidden and reachable only through the block's extension menu.
QList<QAction*> buttons_behind_extension(MainWindow& w)
{
    QList<QAction*> hidden;
    for (QToolBar* bar : all_toolbars(w))
        for (QAction* a : bar->actions()) {
            // Separators run no command, so losing one to the extension menu doesn't matter.
            if (a->isSeparator())
                continue;
            QWidget* button = bar->widgetForAction(a);
            // The button's geometry is in the bar's coordinates, as is rect(), so the two compare
            // directly. A button that is cut off at the bar's edge counts as hidden too, even if
            // Qt still reports it visible.
            if (!button || !button->isVisible() || !bar->rect().contains(button->geometry()))
                hidden << a;
        }
    return hidden;
}

// Goes from an action back to the icon key in its spec, the value the menu icon table can be
// matched against. An action with no spec gives an empty string.
QString icon_key_of(MainWindow& w, QAction* a)
{
    for (auto& [action, spec] : chrome_state(w)._toolbar_action_specs)
        if (action == a)
            return spec.icon;
    return QString();
}

// Each instance stands for one start of the program, and its destruction for the exit. The
// scripted dialogs go in before the window is shown, and handling the pending events lets the
// toolbar layout settle, so tests can read positions at once.
struct ShownWindow {
    std::unique_ptr<MainWindow> w = std::make_unique<MainWindow>();
    ShownWindow()
    {
        w->set_dialogs(std::make_unique<ScriptedDialogService>());
        w->resize(1900, 1000);
        w->show();
        QApplication::processEvents();
    }
};

} // namespace

// Pins the placement together with the docking rules, which a saved layout relies on when blocks
// are put back.
TEST(ToolbarBlocks, FirstStartPlacesTwelveDockedBlocksByDefault)
{
    ShownWindow s;
    MainWindow& w = *s.w;
    ASSERT_EQ(all_toolbars(w).size(), 12u);
    expect_default_placement(w);
    for (QToolBar* bar : all_toolbars(w)) {
        EXPECT_FALSE(bar->isFloatable()) << bar->objectName().toStdString();
        EXPECT_TRUE(bar->isMovable());
        // The inputs block may dock at the top alone. The others may also go left or right, and no
        // block may go to the bottom.
        const bool inputs = bar->objectName() == QLatin1String("toolbar_block_inputs");
        EXPECT_EQ(bar->allowedAreas(), inputs ? Qt::ToolBarAreas(Qt::TopToolBarArea)
                                              : Qt::ToolBarAreas(Qt::TopToolBarArea | Qt::LeftToolBarArea
                                                                 | Qt::RightToolBarArea));
    }
    // Buttons show icons only; every recorded button found its icon file.
    for (auto& [action, spec] : chrome_state(w)._toolbar_action_specs)
        EXPECT_FALSE(action->icon().isNull()) << spec.icon.toStdString();
    // An exact count, so adding or removing a recorded button means changing this number as well.
    EXPECT_EQ(chrome_state(w)._toolbar_action_specs.size(), 72u);
}

// Follows one layout through a first window, the settings file and a second window, then damages
// the stored text and starts a third.
TEST(ToolbarBlocks, ADockMoveIsSavedOnceAfterTheTimerAndRestoredAtTheNextStart)
{
    // The first window lives inside this lambda so that it is destroyed before the next start is
    // simulated. Only the settings path outlives it.
    const QString settings_path = [] {
        ShownWindow s;
        MainWindow& w = *s.w;
        // With no file at the beginning, its later existence proves that the timer wrote it.
        QFile::remove(w._get_settings_file_path());
        QToolBar* symbols = find_toolbar_block(w, QStringLiteral("symbols"));
        QToolBar* format = find_toolbar_block(w, QStringLiteral("format"));
        // Three moves within half a second: one write, 600 ms after the last.
        w.addToolBar(Qt::RightToolBarArea, format);
        QApplication::processEvents();
        // Shorter than the 600 ms delay, so the next move arrives while the save is still pending
        // and has to restart the wait.
        wait_ms(250);
        w.addToolBar(Qt::TopToolBarArea, format);
        QApplication::processEvents();
        wait_ms(250);
        // Third move, at about 500 ms, which puts the write at about 1100 ms. The check after the
        // next wait falls at 800 ms and must find no file; the one after that falls at 1300 ms and
        // must find it.
        w.addToolBar(Qt::RightToolBarArea, symbols);
        QApplication::processEvents();
        wait_ms(300); // 800 ms after the first move: a timer of that move would have written
        EXPECT_FALSE(QFile::exists(w._get_settings_file_path()));
        wait_ms(500);
        EXPECT_TRUE(QFile::exists(w._get_settings_file_path()));
        // The layout is kept as Base64 text under "ui", because JSON can't hold the raw bytes of
        // the toolbar state.
        const QString state = read_settings(w).value("ui").toObject().value("toolbar_blocks_state").toString();
        EXPECT_FALSE(state.isEmpty());
        EXPECT_FALSE(QByteArray::fromBase64(state.toLatin1()).isEmpty());
        // Deleting the file turns a second write into something visible: a timer still running
        // would create it again within the 800 ms that follow.
        QFile::remove(w._get_settings_file_path());
        wait_ms(800);
        EXPECT_FALSE(QFile::exists(w._get_settings_file_path())); // no second write
        // The file has just been deleted, so the layout is written once more for the next start to
        // read.
        w.save_settings();
        return w._get_settings_file_path();
    }();

    {
        ShownWindow s; // the next start
        // These are the places after the last move. "format" was on the right for a while, so
        // finding it at the top shows that the final layout was stored and not an intermediate
        // one. "drawing_tools" was not moved and keeps its default side.
        EXPECT_EQ(s.w->toolBarArea(find_toolbar_block(*s.w, QStringLiteral("symbols"))), Qt::RightToolBarArea);
        EXPECT_EQ(s.w->toolBarArea(find_toolbar_block(*s.w, QStringLiteral("format"))), Qt::TopToolBarArea);
        EXPECT_EQ(s.w->toolBarArea(find_toolbar_block(*s.w, QStringLiteral("drawing_tools"))), Qt::LeftToolBarArea);
    }

    // A layout text that is no Base64 gives the default placement.
    QFile f(settings_path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    // QJsonObject has value semantics: this is a copy, and the change reaches the document only
    // when the object is inserted again below. The other settings stay as they were saved.
    QJsonObject ui = doc.value("ui").toObject();
    ui.insert("toolbar_blocks_state", "@@@");
    doc.insert("ui", ui);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(doc).toJson());
    // Closing flushes the text to disk. The window constructed next reads the file, so this has to
    // come first.
    f.close();
    ShownWindow s;
    expect_default_placement(*s.w);
}

// A shortened text can still be valid Base64, so decoding alone doesn't reveal the damage. A start
// from such a text must give the complete default placement, not a mixture of restored and default
// blocks.
TEST(ToolbarBlocks, ALayoutThatDoesNotPlaceEveryBlockFallsBackToTheDefault)
{
    // A real layout: two blocks moved away from their default places.
    QString settings_path, full;
    {
        ShownWindow s;
        MainWindow& w = *s.w;
        w.addToolBar(Qt::RightToolBarArea, find_toolbar_block(w, QStringLiteral("symbols")));
        w.addToolBar(Qt::LeftToolBarArea, find_toolbar_block(w, QStringLiteral("format")));
        QApplication::processEvents();
        w.save_settings();
        settings_path = w._get_settings_file_path();
        full = read_settings(w).value("ui").toObject().value("toolbar_blocks_state").toString();
    }
    // Ensures that the fixed cuts used below, up to 100 characters, really shorten the text. At
    // 204 characters, for example, the computed cuts are 100 and 164.
    ASSERT_GT(full.size(), 200);
    // Plays the settings file of a next start: replaces the layout text and keeps the rest. The
    // QFile closes when the lambda returns, so the text is on disk before the caller builds a
    // window.
    auto start_with = [&](const QString& state) {
        QFile f(settings_path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        QJsonObject ui = doc.value("ui").toObject();
        ui.insert("toolbar_blocks_state", state);
        doc.insert("ui", ui);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(doc).toJson());
    };
    // Cut at the header, inside the first records, in the middle and one record short of
    // the end (Base64 whole groups of four, so every text decodes).
    for (const int length : {28, 32, 48, 64, 100, int(full.size() / 8 * 4), int(full.size() - 40) / 4 * 4}) {
        // Adds the cut length to each failure message, since all cuts run through the same checks.
        SCOPED_TRACE(length);
        // For a text of 1000 characters the two computed lengths are 1000 / 8 * 4 = 500 and 960 /
        // 4 * 4 = 960. The integer division comes first and keeps both at multiples of four.
        start_with(full.left(length));
        ShownWindow s;
        expect_default_placement(*s.w);
        for (QToolBar* bar : all_toolbars(*s.w)) {
            // A block left out of a partial layout could end up floating or hidden, which the area
            // checks alone might not show.
            EXPECT_FALSE(bar->isFloating()) << bar->objectName().toStdString();
            EXPECT_TRUE(bar->isVisible()) << bar->objectName().toStdString();
        }
        // The layout written at exit is the default one, not the damaged one.
        s.w->save_settings();
        // If the damaged text were written back, each later start would have to fall back again.
        EXPECT_NE(read_settings(*s.w).value("ui").toObject().value("toolbar_blocks_state").toString(),
                  full.left(length));
    }
    // The uncut text goes through the same helper and is restored, so the fallbacks above came
    // from the cuts and not from the way the file is rewritten.
    start_with(full);
    ShownWindow s;
    EXPECT_EQ(s.w->toolBarArea(find_toolbar_block(*s.w, QStringLiteral("symbols"))), Qt::RightToolBarArea);
    EXPECT_EQ(s.w->toolBarArea(find_toolbar_block(*s.w, QStringLiteral("format"))), Qt::LeftToolBarArea);
}

// Separates two promises: at full width nothing is hidden, while at the smaller size hiding is
// allowed if the command can also be reached from a menu.
TEST(ToolbarBlocks, At1920EveryButtonShowsAndAt1280WhatIsHiddenHasAMenuEntry)
{
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    w.resize(1920, 1080);
    w.show();
    QApplication::processEvents();
    for (QToolBar* bar : all_toolbars(w))
        EXPECT_FALSE(bar->isFloating()) << bar->objectName().toStdString();
    QStringList hidden;
    for (QAction* a : buttons_behind_extension(w))
        hidden << a->text();
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(QStringLiteral(", ")).toStdString();

    // At 1280 x 800 a button may wait behind the extension arrow only when a menu entry
    // runs the same command (the menu icon table gives such entries the same icon key).
    std::set<QString> menu_keys;
    // The table pairs the name of a menu object with an icon key. The cast drops names that give
    // no QAction, and an action placed in no widget is left out because the user could not reach
    // it there.
    for (const auto& [field, key] : main_menu_icon_table())
        if (auto* entry = qobject_cast<QAction*>(w.menu_object(QString::fromUtf8(field))))
            if (!entry->associatedWidgets().isEmpty())
                menu_keys.insert(QString::fromUtf8(key));
    // Texts in the toolbars change with the language, and their widths with them, so a different
    // set of buttons may be hidden in each.
    for (const char* language : {"Русский", "English", "中國人"}) {
        w.language = QString::fromUtf8(language);
        w.update_ui_language();
        // The resize takes effect on the toolbars once events are handled; measuring earlier would
        // see the old layout.
        w.resize(1280, 800);
        QApplication::processEvents();
        QStringList nowhere_else;
        for (QAction* a : buttons_behind_extension(w))
            if (!menu_keys.count(icon_key_of(w, a)))
                nowhere_else << a->text();
        EXPECT_TRUE(nowhere_else.isEmpty()) << language << ": " << nowhere_else.join(QStringLiteral(", ")).toStdString();
        // Growing back must bring every button out again, which also gives the next language a
        // full-width start.
        w.resize(1920, 1080);
        QApplication::processEvents();
        EXPECT_TRUE(buttons_behind_extension(w).isEmpty()) << language;
    }
}

// Sends real key presses through the shortcut system, so it covers the key bindings and not just
// the commands behind them.
TEST(ToolbarBlocks, UndoAndRedoKeysWorkOnTheCanvas)
{
    QTemporaryDir folder;
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    w.show();
    // Qt matches window shortcuts against the active window and the focus widget, so both are set
    // before any key is sent.
    QApplication::setActiveWindow(&w);
    w.drawing_widget->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(w.execute_command(
        std::make_unique<CreatePointCommand>(&w, make_point(QStringLiteral("7"), 6172000.5, 7400000.25, 151.2))));
    // Returns whether a shortcut took the key. The canvas serves as the target where the platform
    // gives no widget the focus.
    auto press = [&](int key, Qt::KeyboardModifiers mods) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w.drawing_widget;
        return qt_sendShortcutOverrideEvent(target, 0, key, mods);
    };
    EXPECT_TRUE(press(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_TRUE(w.project().points.empty());
    EXPECT_TRUE(press(Qt::Key_Y, Qt::ControlModifier));
    EXPECT_EQ(w.project().points.size(), 1u);
    // Undoes the point again so that the second redo binding, Ctrl+Shift+Z, has something to bring
    // back.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(w.project().points.size(), 1u);
    EXPECT_TRUE(w.project().redo_stack.empty());
}

TEST(ToolbarBlocks, LayoutTextRoundTripsAndRejectsWhatIsNoBase64)
{
    // An empty state gives no text at all instead of an empty string, so callers must test the
    // result before using it.
    EXPECT_FALSE(toolbar_state_to_string(QByteArray()));
    // The bits of 00 01 ff regroup into the six-bit values 0, 0, 7 and 63, which Base64 writes as
    // A, A, H and /. The explicit length 3 is needed because the data begins with a zero byte.
    EXPECT_EQ(*toolbar_state_to_string(QByteArray("\x00\x01\xff", 3)), QStringLiteral("AAH/"));
    EXPECT_EQ(*toolbar_state_from_string(QStringLiteral("AAH/")), QByteArray("\x00\x01\xff", 3));
    // Qt's default Base64 decoding skips characters outside the alphabet without an error, so the
    // conversion has to reject them itself.
    EXPECT_FALSE(toolbar_state_from_string(QStringLiteral("@@@")));
    EXPECT_FALSE(toolbar_state_from_string(QStringLiteral("ÄÖÜ")));
    EXPECT_FALSE(toolbar_state_from_string(QString()));
}

TEST(ToolbarBlocks, ExportKmlButtonIsOffUntilANamedProjectIsOpen)
{
    QTemporaryDir folder;
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    QAction* kml = chrome_state(w).export_kml_toolbar_action;
    ASSERT_NE(kml, nullptr);
    EXPECT_EQ(kml, toolbar_button(w, QStringLiteral("Export KML")));
    EXPECT_FALSE(kml->isEnabled());
    // This name counts as unnamed: even with a folder set, the button stays off until the name
    // changes.
    w.project().project_name = QStringLiteral("Новый проект");
    w.project().project_folder = folder.path();
    // Assigning project fields directly notifies nobody, so the enabled states are recomputed by
    // this call.
    w.update_menu_state();
    EXPECT_FALSE(kml->isEnabled());
    w.project().project_name = QStringLiteral("site");
    w.update_menu_state();
    EXPECT_TRUE(kml->isEnabled());
    // The toolbar has its own action beside the menu's, and both have to follow the same rule.
    EXPECT_EQ(kml->isEnabled(), w.export_kml_action->isEnabled());
}

TEST(ToolbarBlocks, UndoAndRedoButtonsStepThroughTheHistory)
{
    QTemporaryDir folder;
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    w.project().project_name = QStringLiteral("site");
    w.project().project_folder = folder.path();
    w.language = QStringLiteral("English");
    w.update_ui_language();
    // Found by key, so the lookup doesn't depend on the language set above; the tooltip check then
    // shows the translated text.
    QAction* undo = toolbar_button(w, QStringLiteral("Undo"));
    QAction* redo = toolbar_button(w, QStringLiteral("Redo"));
    ASSERT_TRUE(undo && redo);
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo the last action"));
    EXPECT_EQ(redo->text(), QStringLiteral("Redo"));
    const PointPtr p = make_point(QStringLiteral("7"), 5432100.25, 2100200.5, 151.2);
    ASSERT_TRUE(w.execute_command(std::make_unique<CreatePointCommand>(&w, p)));
    ASSERT_EQ(w.project().points.size(), 1u);
    undo->trigger();
    EXPECT_TRUE(w.project().points.empty());
    // Undo moves the command to the redo stack instead of dropping it. Redo must take it off
    // again, which the last check confirms.
    EXPECT_EQ(w.project().redo_stack.size(), 1u);
    redo->trigger();
    ASSERT_EQ(w.project().points.size(), 1u);
    EXPECT_EQ(w.project().points[0]->name, QStringLiteral("7"));
    EXPECT_TRUE(w.project().redo_stack.empty());
}

TEST(ToolbarBlocks, AcceptedSettingsDialogRetextsEverythingAndSetsTheCode)
{
    MainWindow w;
    auto dialogs = std::make_unique<ScriptedDialogService>();
    // Runs in place of the user when the dialog would open. The cast relies on the settings dialog
    // being the first one asked for, and accept_dialog() must come before result() is read.
    dialogs->dialog_answers.push_back([](QDialog* d) {
        auto* settings = static_cast<SettingsDialog*>(d);
        settings->language_combo->setCurrentText(QStringLiteral("English"));
        settings->accept_dialog();
        return settings->result();
    });
    // Ownership passes to the window here, so the answer had to be queued beforehand.
    w.set_dialogs(std::move(dialogs));
    w.open_settings();
    ASSERT_EQ(w.language, QStringLiteral("English"));
    // One label, title, unit text and tooltip from different parts of the window stand for the
    // whole: accepting the dialog must retext them without a restart.
    EXPECT_EQ(chrome_state(w).lang_code_label->text(), QStringLiteral("EN"));
    EXPECT_EQ(find_toolbar_block(w, QStringLiteral("editing_tools"))->windowTitle(), QStringLiteral("Editing"));
    EXPECT_EQ(chrome_state(w).height_label->text(), QStringLiteral(" Contour, m:"));
    EXPECT_EQ(w.nord_label->text(), QStringLiteral("North: 0.000"));
    EXPECT_EQ(toolbar_button(w, QStringLiteral("Line"))->toolTip(), QStringLiteral("Draw a line"));
}
