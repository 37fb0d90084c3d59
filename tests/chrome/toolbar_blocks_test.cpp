// The twelve toolbar blocks: default placement, docking rules, the layout saved once
// after a move and restored at the next start, and the buttons that reach commands.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "app/point_commands.h"
#include "app/settings_dialog.h"
#include "canvas/drawing_widget.h"
#include "chrome/chrome_gui.h"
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

namespace {

void wait_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QJsonObject read_settings(MainWindow& w)
{
    QFile f(w._get_settings_file_path());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QAction* toolbar_button(MainWindow& w, const QString& text_key)
{
    for (auto& [action, spec] : chrome_state(w)._toolbar_action_specs)
        if (spec.text == text_key)
            return action;
    return nullptr;
}

const QStringList kTopLine = {"file",       "inputs",        "import_points", "surface_tools", "dimensions",
                              "symbols",    "editing_tools", "format",        "utility"};
const QStringList kLeftStack = {"cogo_tools", "drawing_tools", "annotation_tools"};

void expect_default_placement(MainWindow& w)
{
    for (const QString& id : kTopLine) {
        QToolBar* bar = find_toolbar_block(w, id);
        ASSERT_NE(bar, nullptr) << id.toStdString();
        EXPECT_EQ(w.toolBarArea(bar), Qt::TopToolBarArea) << id.toStdString();
        EXPECT_FALSE(w.toolBarBreak(bar)) << id.toStdString();
        EXPECT_EQ(bar->y(), find_toolbar_block(w, QStringLiteral("file"))->y()) << id.toStdString();
    }
    int last_y = -1;
    for (const QString& id : kLeftStack) {
        QToolBar* bar = find_toolbar_block(w, id);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(w.toolBarArea(bar), Qt::LeftToolBarArea) << id.toStdString();
        EXPECT_EQ(bar->x(), find_toolbar_block(w, QStringLiteral("cogo_tools"))->x());
        EXPECT_GT(bar->y(), last_y) << id.toStdString(); // one below the other, in this order
        last_y = bar->y();
    }
}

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

TEST(ToolbarBlocks, FirstStartPlacesTwelveDockedBlocksByDefault)
{
    ShownWindow s;
    MainWindow& w = *s.w;
    ASSERT_EQ(all_toolbars(w).size(), 12u);
    expect_default_placement(w);
    for (QToolBar* bar : all_toolbars(w)) {
        EXPECT_FALSE(bar->isFloatable()) << bar->objectName().toStdString();
        EXPECT_TRUE(bar->isMovable());
        const bool inputs = bar->objectName() == QLatin1String("toolbar_block_inputs");
        EXPECT_EQ(bar->allowedAreas(), inputs ? Qt::ToolBarAreas(Qt::TopToolBarArea)
                                              : Qt::ToolBarAreas(Qt::TopToolBarArea | Qt::LeftToolBarArea
                                                                 | Qt::RightToolBarArea));
    }
    // Buttons show icons only; every recorded button found its icon file.
    for (auto& [action, spec] : chrome_state(w)._toolbar_action_specs)
        EXPECT_FALSE(action->icon().isNull()) << spec.icon.toStdString();
    EXPECT_EQ(chrome_state(w)._toolbar_action_specs.size(), 72u);
}

TEST(ToolbarBlocks, ADockMoveIsSavedOnceAfterTheTimerAndRestoredAtTheNextStart)
{
    const QString settings_path = [] {
        ShownWindow s;
        MainWindow& w = *s.w;
        QFile::remove(w._get_settings_file_path());
        QToolBar* symbols = find_toolbar_block(w, QStringLiteral("symbols"));
        QToolBar* format = find_toolbar_block(w, QStringLiteral("format"));
        // Three moves within half a second: one write, 600 ms after the last.
        w.addToolBar(Qt::RightToolBarArea, format);
        QApplication::processEvents();
        wait_ms(250);
        w.addToolBar(Qt::TopToolBarArea, format);
        QApplication::processEvents();
        wait_ms(250);
        w.addToolBar(Qt::RightToolBarArea, symbols);
        QApplication::processEvents();
        wait_ms(300); // 800 ms after the first move: a timer of that move would have written
        EXPECT_FALSE(QFile::exists(w._get_settings_file_path()));
        wait_ms(500);
        EXPECT_TRUE(QFile::exists(w._get_settings_file_path()));
        const QString state = read_settings(w).value("ui").toObject().value("toolbar_blocks_state").toString();
        EXPECT_FALSE(state.isEmpty());
        EXPECT_FALSE(QByteArray::fromBase64(state.toLatin1()).isEmpty());
        QFile::remove(w._get_settings_file_path());
        wait_ms(800);
        EXPECT_FALSE(QFile::exists(w._get_settings_file_path())); // no second write
        w.save_settings();
        return w._get_settings_file_path();
    }();

    {
        ShownWindow s; // the next start
        EXPECT_EQ(s.w->toolBarArea(find_toolbar_block(*s.w, QStringLiteral("symbols"))), Qt::RightToolBarArea);
        EXPECT_EQ(s.w->toolBarArea(find_toolbar_block(*s.w, QStringLiteral("format"))), Qt::TopToolBarArea);
        EXPECT_EQ(s.w->toolBarArea(find_toolbar_block(*s.w, QStringLiteral("drawing_tools"))), Qt::LeftToolBarArea);
    }

    // A layout text that is no Base64 gives the default placement.
    QFile f(settings_path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    QJsonObject ui = doc.value("ui").toObject();
    ui.insert("toolbar_blocks_state", "@@@");
    doc.insert("ui", ui);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(doc).toJson());
    f.close();
    ShownWindow s;
    expect_default_placement(*s.w);
}

TEST(ToolbarBlocks, LayoutTextRoundTripsAndRejectsWhatIsNoBase64)
{
    EXPECT_FALSE(toolbar_state_to_string(QByteArray()));
    EXPECT_EQ(*toolbar_state_to_string(QByteArray("\x00\x01\xff", 3)), QStringLiteral("AAH/"));
    EXPECT_EQ(*toolbar_state_from_string(QStringLiteral("AAH/")), QByteArray("\x00\x01\xff", 3));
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
    w.project().project_name = QStringLiteral("Новый проект");
    w.project().project_folder = folder.path();
    w.update_menu_state();
    EXPECT_FALSE(kml->isEnabled());
    w.project().project_name = QStringLiteral("site");
    w.update_menu_state();
    EXPECT_TRUE(kml->isEnabled());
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
    dialogs->dialog_answers.push_back([](QDialog* d) {
        auto* settings = static_cast<SettingsDialog*>(d);
        settings->language_combo->setCurrentText(QStringLiteral("English"));
        settings->accept_dialog();
        return settings->result();
    });
    w.set_dialogs(std::move(dialogs));
    w.open_settings();
    ASSERT_EQ(w.language, QStringLiteral("English"));
    EXPECT_EQ(chrome_state(w).lang_code_label->text(), QStringLiteral("EN"));
    EXPECT_EQ(find_toolbar_block(w, QStringLiteral("editing_tools"))->windowTitle(), QStringLiteral("Editing"));
    EXPECT_EQ(chrome_state(w).height_label->text(), QStringLiteral(" Contour, m:"));
    EXPECT_EQ(w.nord_label->text(), QStringLiteral("North: 0.000"));
    EXPECT_EQ(toolbar_button(w, QStringLiteral("Line"))->toolTip(), QStringLiteral("Draw a line"));
}
