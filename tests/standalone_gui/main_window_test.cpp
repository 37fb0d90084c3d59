// The standalone shell's window: its frame, menus and toolbar, its settings file, its
// JSON project (checked with Python's json), the scene items of imports and builds and
// the contour delete mode, through scripted dialogs.
#include "app/dialog_service.h"
#include "app/runtime_bootstrap.h"
#include "common/test_support.h"
#include "standalone/gui/dialogs/settings_dialog.h"
#include "standalone/gui/main_window.h"
#include "standalone/gui/scene_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>

#include <cmath>

using namespace standalone;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Creates or overwrites a file in the working directory and returns its full path. The QFile
// closes as the function returns, so the bytes are on disk before a caller hands the path to the
// window or to Python.
QString write_file(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir::current().filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Opened without the Text flag, so line ends come back as stored and results can be compared byte
// for byte.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A jittered 8 x 8 survey at seven-digit coordinates with heights on a slope and a
// ridge, some exactly on a contour level, two names in Cyrillic.
QByteArray survey_txt()
{
    QByteArray out;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            // The jitter is at most 0.37 x 4 = 1.48 in x and 0.29 x 6 = 1.74 in y, well under the
            // spacing of 10, so neighbours never swap places or coincide. For i = 3, j = 4 the
            // remainders are 3 and 1, which gives 412041.110, 6171030.290.
            const double x = 412000.0 + 10.0 * j + 0.37 * ((i * 7 + j * 3) % 5);
            const double y = 6171000.0 + 10.0 * i + 0.29 * ((i * 3 + j * 5) % 7);
            // Points on every fourth diagonal lie at exactly 101.0; the others run from about
            // 99.96 to 101.30, so level 101 passes through vertices as well as between them.
            const double z = (i + j) % 4 == 0 ? 101.0 : 100.0 + 0.11 * i + 0.07 * j + 0.4 * std::sin(j * 0.9);
            // The Cyrillic name falls on point 3 x 8 + 4 = 28, the index python_summary reads
            // back.
            const QString name = (i == 3 && j == 4) ? u("Репер") : QStringLiteral("p%1").arg(i * 8 + j);
            // Fixed notation with three decimals keeps the seven-digit northings from being
            // written with an exponent.
            out += QStringLiteral("%1 %2 %3 %4\n").arg(x, 0, 'f', 3).arg(y, 0, 'f', 3).arg(z, 0, 'f', 3).arg(name).toUtf8();
        }
    return out;
}

// Counts what the scene holds, not what the data manager holds; the tests compare the two to catch
// items drawn twice or left behind.
int items_of(const MainWindow& w, ItemKind kind)
{
    int n = 0;
    for (const SceneItem& s : w.view->scene().items())
        n += s.kind == kind;
    return n;
}

QStringList menu_titles(MainWindow& w)
{
    QStringList out;
    for (QAction* a : w.menuBar()->actions())
        out << a->text();
    return out;
}

// Finds the first entry with exactly this text directly under a top-level menu; entries of nested
// submenus are not searched. A missing text gives nullptr, and the callers trigger the result
// unchecked, so a renamed entry crashes the test instead of failing it.
QAction* menu_action(MainWindow& w, const QString& text)
{
    for (QAction* m : w.menuBar()->actions())
        for (QAction* a : m->menu()->actions())
            if (a->text() == text)
                return a;
    return nullptr;
}

// A window with its dialogs answered from queues. An answer has to be queued before the handler
// that asks for it is called.
struct Shell {
    // Declared before the window, which is given its address: members are built in this order and
    // destroyed in reverse, so the service outlives the window.
    ScriptedDialogService dialogs;
    MainWindow w{&dialogs};

    // Answers the name and the folder questions. It queues no answer for the unsaved-changes box,
    // so the tests call it on a fresh window.
    void new_project(const QString& name)
    {
        dialogs.text_answers.push_back(name);
        dialogs.file_answers.push_back(QDir::currentPath());
        w._on_new_project();
    }
    // The file is rewritten with the same bytes on each call, so a second import brings the same
    // 64 points again.
    void import_survey()
    {
        dialogs.file_answers.push_back(write_file(QStringLiteral("survey.txt"), survey_txt()));
        w._on_import_txt();
    }
};

// Python's json reads the file; prints points, faces, contours and symbols counts and
// whether every byte is ASCII.
QString python_summary(const QString& path)
{
    QString out;
    // The file is opened in binary so that the ASCII check sees the raw bytes and not decoded
    // text. A null tin prints -1, which tells it from a surface with no faces, and the name of
    // point 28 is left blank when there are fewer points.
    const int rc = test_support::run_python(
        {QStringLiteral("-c"),
         QStringLiteral("import json,sys\nb=open(sys.argv[1],'rb').read()\nd=json.loads(b)\n"
                        "t=d['tin']\nprint(len(d['points']), len(t['faces']) if t else -1, len(d['contours']), "
                        "len(d['symbols']), all(c < 128 for c in b), d['points'][28][3] if len(d['points']) > 28 else '')"),
         path},
        &out);
    // Trimming drops the newline and the blank left by an empty name, so an empty project reads "0
    // -1 0 0 True". On failure the text returned matches no expected summary.
    return rc == 0 ? out.trimmed() : QStringLiteral("python failed");
}

} // namespace

// The window as it stands after construction, then the status line as the one visible effect of
// several commands.
TEST(StandaloneWindow, FrameMenusAndToolbar)
{
    Shell s;
    EXPECT_EQ(s.w.windowTitle(), QStringLiteral("Teskar - Gradivo"));
    EXPECT_TRUE(s.w.windowState() & Qt::WindowMaximized);
    EXPECT_TRUE(s.w.styleSheet().contains(QStringLiteral("QMainWindow { background-color: #2b2b2b; color: #ffffff; }")));
    EXPECT_EQ(menu_titles(s.w), (QStringList{u("Файл"), u("Точки"), u("Поверхность"), u("Условные знаки"), u("Карта"),
                                             u("Вид"), u("О программе")}));
    // Separators and entries that open a submenu are left out of the count; what remains must have
    // an icon and no shortcut.
    int items = 0;
    for (QAction* m : s.w.menuBar()->actions())
        for (QAction* a : m->menu()->actions())
            if (!a->isSeparator() && !a->menu()) {
                ++items;
                EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
                EXPECT_TRUE(a->shortcut().isEmpty());
            }
    EXPECT_EQ(items, 49);
    const QList<QToolBar*> bars = s.w.findChildren<QToolBar*>();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_FALSE(bars[0]->isMovable());
    EXPECT_EQ(bars[0]->iconSize(), QSize(32, 32));
    // Status-only items name their key; Undo and Redo act on nothing and say nothing.
    menu_action(s.w, u("Горизонтали"))->trigger();
    EXPECT_EQ(s.w.status_text(), u("Переключение отображения: contours"));
    menu_action(s.w, u("Откос укрепленный"))->trigger();
    EXPECT_EQ(s.w.status_text(), u("Режим добавления условного знака: slope_reinforced"));
    // The message of the previous command must still stand after both calls, which shows that
    // neither wrote a status of its own.
    s.w._on_undo();
    s.w._on_redo();
    EXPECT_EQ(s.w.status_text(), u("Режим добавления условного знака: slope_reinforced"));
    QSpinBox* scale = s.w.findChild<QSpinBox*>();
    ASSERT_TRUE(scale);
    // 50000 is beyond the field's range: the spin box holds it to its maximum, and the window
    // receives 10000.
    scale->setValue(50000);
    EXPECT_EQ(s.w.scale, 10000);
    EXPECT_EQ(s.w.status_text(), u("Масштаб изменен на 1:10000"));
    // The handler is called directly, so the range of the section field plays no part here.
    s.w._on_section_changed(2.5);
    EXPECT_EQ(s.w.status_text(), u("Сечение изменено на 2.5 м"));
}

// Saving settings merges them into the file that is there: keys the dialog does not know survive,
// and a file that cannot be parsed is not replaced.
TEST(StandaloneWindow, SettingsKeepEveryOtherKeyAndAnUnreadableFileStays)
{
    // Has to be written before the window is built, since the settings are already in place when
    // the constructor returns. The theme and the whole profile group are keys the dialog does not
    // handle.
    const QString path = write_file(QStringLiteral("teskar_settings.json"),
                                    u("{\"application\": {\"cursor_size\": 22, \"theme\": \"тёмная\"}, "
                                      "\"profile\": {\"rows\": [1, 2.5, null]}}")
                                        .toUtf8());
    {
        Shell s;
        EXPECT_EQ(s.w.cursor_size, 22);
        // Keys absent from the file take their defaults while cursor_size keeps the 22 read from
        // it.
        EXPECT_EQ(s.w.autosave_path, QStringLiteral("AutoSave"));
        EXPECT_EQ(s.w.autosave_interval, 10);
        EXPECT_EQ(s.w.language, u("Русский"));
        const QString folder = QDir::current().filePath(QStringLiteral("saves"));
        QDir().mkpath(folder);
        // Plays the user inside the dialog: fills the fields, accepts and returns the result. The
        // cast is unchecked, so this answer must meet the settings dialog and no other.
        s.dialogs.dialog_answers.push_back([folder](QDialog* d) {
            auto* dialog = static_cast<SettingsDialog*>(d);
            dialog->path_input->setText(folder);
            // 99 is above what the dialog allows; 60 is what reaches the window and the file.
            dialog->interval_input->setValue(99);
            dialog->accept_dialog();
            return dialog->result();
        });
        s.w._on_settings();
        EXPECT_EQ(s.w.status_text(), u("Настройки сохранены"));
        EXPECT_EQ(s.w.autosave_interval, 60);
        EXPECT_EQ(s.w.cursor_size, 22);
        QString out;
        // Sorted keys make the comparison independent of the order in the file, and
        // ensure_ascii=False prints the Cyrillic as it is so it can be compared with the literals.
        ASSERT_EQ(test_support::run_python(
                      {QStringLiteral("-c"),
                       QStringLiteral("import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                                      "print(json.dumps(d, sort_keys=True, ensure_ascii=False))"),
                       path},
                      &out),
                  0);
        EXPECT_EQ(out.trimmed(), u("{\"application\": {\"autosave_interval\": 60, \"autosave_path\": \"") + folder
                                     + u("\", \"cursor_size\": 22, \"language\": \"Русский\", \"theme\": \"тёмная\"}, "
                                         "\"profile\": {\"rows\": [1, 2.5, null]}}"));
    }
    // Cut off before its closing braces, so it does not parse, though a cursor size can be made
    // out in it.
    const QByteArray broken = "{\"application\": {\"cursor_size\": 22,";
    write_file(QStringLiteral("teskar_settings.json"), broken);
    Shell s;
    EXPECT_EQ(s.w.cursor_size, 15); // an unreadable file gives the defaults
    s.dialogs.dialog_answers.push_back([](QDialog* d) {
        auto* dialog = static_cast<SettingsDialog*>(d);
        dialog->path_input->setText(QDir::currentPath());
        dialog->accept_dialog();
        return dialog->result();
    });
    s.w._on_settings();
    // The save must be refused with a message. Writing the defaults over the file would lose what
    // the user could still repair by hand, hence the byte comparison below.
    ASSERT_TRUE(s.dialogs.last(QStringLiteral("critical")));
    EXPECT_TRUE(s.dialogs.last(QStringLiteral("critical"))->text.startsWith(u("Не удалось сохранить настройки: ")));
    EXPECT_EQ(read_file(path), broken);
    EXPECT_NE(s.w.status_text(), u("Настройки сохранены"));
}

// A project goes through import, build, save and two rounds of opening and saving; scene, data and
// file must agree after each.
TEST(StandaloneWindow, ImportBuildSaveOpenSaveOpenKeepsEverythingOnce)
{
    Shell s;
    s.new_project(u("Участок"));
    EXPECT_EQ(s.w.status_text(), u("Создан новый проект: Участок"));
    // New only sets the project up in memory; the file first appears on saving.
    EXPECT_FALSE(QFileInfo(QDir::current().filePath(u("Участок.json"))).exists());
    s.import_survey();
    EXPECT_EQ(items_of(s.w, ItemKind::markers), 1);
    s.w._on_build_tin();
    EXPECT_EQ(s.w.status_text(), u("TIN-поверхность построена"));
    EXPECT_EQ(items_of(s.w, ItemKind::mesh), 1);
    // Set before the contours are built because it is their level spacing. The heights span about
    // 1.3 m, so half a metre gives two or three levels, enough for the more than two lines asked
    // for below.
    s.w._on_section_changed(0.5);
    s.w._on_add_contour_auto();
    EXPECT_EQ(s.w.status_text(), u("Контуры построены"));
    const int contours = int(s.w.data_manager.contours.size());
    ASSERT_GT(contours, 2);
    // Each contour is a line item of its own, whereas all the imported points share one markers
    // item.
    EXPECT_EQ(items_of(s.w, ItemKind::line), contours);
    // Symbols come from project files only: two areas added the way a file brings them.
    for (const char* kind : {"forest", "рощa"})
        s.w.data_manager.symbols.push_back(DataMap{
            {QStringLiteral("points"), DataList{DataList{412010.0, 6171010.0, 100.0}, DataList{412030.0, 6171010.0, 100.0},
                                                DataList{412020.0, 6171030.0, 100.0}}},
            {QStringLiteral("type"), u(kind)}});
    s.w._on_save_project();
    const QString path = QDir::current().filePath(u("Участок.json"));
    EXPECT_EQ(s.w.status_text(), u("Проект сохранен: Участок"));
    const QString first = python_summary(path);
    // In order: 64 points, the faces, the contours, 2 symbols, all bytes ASCII, and the name of
    // point 28. One symbol type is Cyrillic too, so the ASCII field also covers escaping inside
    // the symbols.
    EXPECT_EQ(first, QStringLiteral("64 %1 %2 2 True Репер").arg(s.w.data_manager.tin->faces.size()).arg(contours));
    const QByteArray bytes = read_file(path);
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_TRUE(bytes.contains("\\u0420")); // Р escaped
    // Each round opens the file over a scene that is already full. If opening added to the scene
    // instead of replacing it, the counts would double in the first round.
    for (int round = 0; round < 2; ++round) {
        s.dialogs.box_answers.push_back(QMessageBox::No); // nothing to save first
        s.dialogs.file_answers.push_back(path);
        s.w._on_open_project();
        EXPECT_EQ(s.w.status_text(), u("Открыт проект: Участок"));
        EXPECT_EQ(items_of(s.w, ItemKind::markers), 1);
        EXPECT_EQ(items_of(s.w, ItemKind::mesh), 1);
        EXPECT_EQ(items_of(s.w, ItemKind::line), contours);
        EXPECT_EQ(items_of(s.w, ItemKind::polygon), 2);
        EXPECT_EQ(s.w.contour_items.size(), std::size_t(contours));
        s.w._on_save_project();
        // Opening and saving again must give the same bytes, so numbers, key order and escaping do
        // not drift from one round to the next.
        EXPECT_EQ(read_file(path), bytes) << round;
    }
    // symbol_items holds scene ids in the order of the symbols: the first is the forest, the
    // second a type that gets the plain white.
    const SceneItem* forest = s.w.view->scene().item(s.w.symbol_items[0]);
    ASSERT_TRUE(forest);
    EXPECT_EQ(forest->color, (Rgba{0, 0.5f, 0, 1}));
    EXPECT_EQ(s.w.view->scene().item(s.w.symbol_items[1])->color, (Rgba{1, 1, 1, 1}));
    // A second build adds a second mesh; a second import a second marker set.
    s.w._on_build_tin();
    s.import_survey();
    EXPECT_EQ(items_of(s.w, ItemKind::mesh), 2);
    EXPECT_EQ(items_of(s.w, ItemKind::markers), 2);
}

// Picking is measured from a contour's box on the screen, so the test works in pixels around the
// leftmost box.
TEST(StandaloneWindow, ContourPicksWithinTwentyPixelsOfTheirScreenBox)
{
    Shell s;
    s.import_survey();
    s.w._on_build_tin();
    s.w._on_add_contour_auto();
    const int contours = int(s.w.data_manager.contours.size());
    ASSERT_GT(contours, 1);
    // Comes before the boxes are measured: anything that changes the camera later would move them
    // away from the positions pressed below.
    s.w._on_show_all();
    s.w._on_delete_contour();
    EXPECT_EQ(s.w.status_text(), u("Режим удаления контура: ЛКМ — выбрать, ПКМ — удалить/выход"));
    const int w = s.w.view->width(), h = s.w.view->height();
    // Left of the leftmost box, level with its middle.
    double left = INFINITY, middle = 0;
    // Keeps the left edge and the middle height of the same box, so a press level with it differs
    // from it only horizontally. Starting from infinity lets the first box be taken.
    for (int id : s.w.contour_items) {
        const auto r = s.w.view->scene().screen_rect(id, w, h);
        ASSERT_TRUE(r);
        if (r->left() < left)
            left = r->left(), middle = r->center().y();
    }
    // 21 px left of every box: nothing; 19.5 px: the nearest.
    s.w._on_canvas_mouse_press_delete_contour(1, QPointF(left - 21.0, middle));
    EXPECT_TRUE(s.w._selected_contours.empty());
    s.w._on_canvas_mouse_press_delete_contour(1, QPointF(left - 19.5, middle));
    ASSERT_EQ(s.w._selected_contours.size(), 1u);
    EXPECT_EQ(s.w.status_text(), u("Выбрано контуров для удаления: 1"));
    const int picked = s.w._selected_contours[0];
    // A picked contour is recoloured in the scene, which is how the user sees what will be
    // deleted.
    EXPECT_EQ(s.w.view->scene().item(picked)->color, (Rgba{1, 0, 1, 1}));
    s.w._on_canvas_mouse_press_delete_contour(1, QPointF(left - 19.5, middle)); // already picked
    EXPECT_EQ(s.w._selected_contours.size(), 1u);
    // contour_items and the data manager's contours run in parallel, so the place of the picked id
    // is also the index of its vertices. It is looked up before the deletion, which shifts the
    // later entries.
    const std::size_t position = std::size_t(std::find(s.w.contour_items.begin(), s.w.contour_items.end(), picked)
                                             - s.w.contour_items.begin());
    // A copy, since the original is erased by the next press.
    const std::vector<Vertex3> gone = s.w.data_manager.contours[position];
    // Button 2 deletes the selection and leaves the mode; where it is pressed does not matter, so
    // a corner will do.
    s.w._on_canvas_mouse_press_delete_contour(2, QPointF(0, 0));
    EXPECT_EQ(s.w.status_text(), u("Удалено контуров: 1"));
    EXPECT_FALSE(s.w._delete_contour_mode);
    EXPECT_EQ(int(s.w.data_manager.contours.size()), contours - 1);
    // Searches by vertices and not by index, because after the deletion another contour may stand
    // at the same position.
    EXPECT_EQ(std::find(s.w.data_manager.contours.begin(), s.w.data_manager.contours.end(), gone),
              s.w.data_manager.contours.end());
    // The id of a removed item finds nothing, and the line count shows that its neighbours stayed.
    EXPECT_EQ(s.w.view->scene().item(picked), nullptr);
    EXPECT_EQ(items_of(s.w, ItemKind::line), contours - 1);
    // Out of the mode a press does nothing.
    s.w._on_canvas_mouse_press_delete_contour(1, QPointF(left - 19.5, middle));
    EXPECT_TRUE(s.w._selected_contours.empty());
}

// Saving and the properties box both take the data as it is at that moment, after an import, a
// build and a clear.
TEST(StandaloneWindow, SaveWritesTheDataManagersStateAndPropertiesCountIt)
{
    Shell s;
    s.w._on_save_project(); // no project: nothing at all
    s.w._on_project_properties();
    EXPECT_TRUE(s.dialogs.calls.empty());
    s.new_project(QStringLiteral("p"));
    s.import_survey();
    s.w._on_project_properties();
    EXPECT_TRUE(s.dialogs.last(QStringLiteral("information"))->text.contains(u("\nТочек: 64\nКонтуров: 0\n")));
    s.w._on_build_tin();
    s.dialogs.file_answers.push_back(QDir::current().filePath(QStringLiteral("copy.json")));
    s.w._on_save_project_as();
    // Save As moves the project to the new file, so the plain save at the end of the test writes
    // copy.json and not the first path.
    EXPECT_EQ(s.w.project_path, QDir::current().filePath(QStringLiteral("copy.json")));
    EXPECT_TRUE(python_summary(s.w.project_path).startsWith(QStringLiteral("64 ")));
    s.dialogs.box_answers.push_back(QMessageBox::Yes);
    s.w._on_clear();
    EXPECT_EQ(s.w.status_text(), u("Сцена очищена"));
    s.w._on_save_project();
    // The save after clearing overwrites the 64 points: no points, a null tin shown as -1, no
    // contours, no symbols.
    EXPECT_TRUE(python_summary(s.w.project_path).startsWith(QStringLiteral("0 -1 0 0 True")));
}

// An opened file is taken over as a whole or not at all.
TEST(StandaloneWindow, ABadProjectFileChangesNothing)
{
    Shell s;
    s.new_project(QStringLiteral("keep"));
    s.import_survey();
    const QString before = s.w.project_path;
    // In turn: a point with two coordinates, a face naming vertices 1 and 2 where only vertex 0
    // exists, a record without its later keys, JSON whose top level is a list, and text that is
    // not JSON.
    for (const char* text : {"{\"name\": \"x\", \"path\": \"\", \"points\": [[1, 2]], \"tin\": null, \"contours\": [], "
                             "\"symbols\": []}",
                             "{\"name\": \"x\", \"path\": \"\", \"points\": [], \"tin\": {\"vertices\": [[0,0,0]], "
                             "\"faces\": [[0, 1, 2]]}, \"contours\": [], \"symbols\": []}",
                             "{\"name\": \"x\", \"path\": \"\", \"points\": []}", "[1, 2]", "{ not json"}) {
        // A project is open in each round, so the question about unsaved changes comes first and
        // needs its answer queued again.
        s.dialogs.box_answers.push_back(QMessageBox::No);
        s.dialogs.file_answers.push_back(write_file(QStringLiteral("bad.json"), text));
        s.w._on_open_project();
        ASSERT_TRUE(s.dialogs.last(QStringLiteral("critical"))) << text;
        EXPECT_TRUE(s.dialogs.last(QStringLiteral("critical"))->text.startsWith(u("Не удалось открыть проект: "))) << text;
        EXPECT_EQ(s.w.project_path, before) << text;
        // The path, the name, the points and the scene are checked separately, since a
        // half-finished load could replace some of them and leave the rest.
        EXPECT_EQ(s.w.current_project->value(QStringLiteral("name"), QString()).as_text(), QStringLiteral("keep"));
        EXPECT_EQ(s.w.data_manager.points->size(), 64u) << text;
        EXPECT_EQ(items_of(s.w, ItemKind::markers), 1) << text;
    }
}

// New, closing the window and the Exit entry all ask about unsaved changes, and a save that fails
// counts as a reason to stay.
TEST(StandaloneWindow, UnsavedChangesAskFirstAndAFailedSaveStops)
{
    Shell s;
    s.new_project(QStringLiteral("p"));
    // The project's folder is gone: Yes tries to save, fails, and New goes no further.
    s.w.project_path = QDir::current().filePath(QStringLiteral("gone/p.json"));
    s.dialogs.box_answers.push_back(QMessageBox::Yes);
    s.w._on_new_project();
    EXPECT_EQ(s.dialogs.last(QStringLiteral("question"))->title, u("Несохраненные изменения"));
    EXPECT_TRUE(s.dialogs.last(QStringLiteral("critical"))->text.startsWith(u("Не удалось сохранить проект: ")));
    EXPECT_EQ(s.dialogs.count(QStringLiteral("text")), 1); // only the first New asked for a name
    // Closing asks too: Cancel keeps the window.
    s.w.show();
    s.dialogs.box_answers.push_back(QMessageBox::Cancel);
    // close() returns false when the window turns the close event down, so the result shows
    // whether Cancel was honoured.
    EXPECT_FALSE(s.w.close());
    EXPECT_TRUE(s.w.isVisible());
    s.dialogs.box_answers.push_back(QMessageBox::No);
    // The menu entry asks the same question as closing does; with No the window goes without
    // another attempt to save.
    menu_action(s.w, u("Выход"))->trigger();
    EXPECT_FALSE(s.w.isVisible());
}

// At 1280 pixels every toolbar item stands in the bar, none in its overflow menu.
TEST(StandaloneWindow, TheToolbarFitsAWindowOf1280Pixels)
{
    Shell s;
    // The window starts maximised, and that state has to be cleared for the size set next to hold.
    s.w.setWindowState(Qt::WindowNoState);
    s.w.resize(1280, 800);
    s.w.show();
    // Lets the show and resize events and the layout run; before that the widgets' geometry is not
    // up to date.
    QCoreApplication::processEvents();
    QToolBar* bar = s.w.findChildren<QToolBar*>().value(0);
    ASSERT_TRUE(bar);
    int shown = 0;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator())
            continue;
        QWidget* widget = bar->widgetForAction(a);
        ASSERT_TRUE(widget);
        // A toolbar hides the widgets it moves to its overflow menu, so visibility tells them
        // apart; the right edge is checked as well, to catch one that is cut off.
        EXPECT_TRUE(widget->isVisible()) << a->text().toStdString();
        EXPECT_LE(widget->geometry().right(), bar->width()) << a->text().toStdString();
        ++shown;
    }
    EXPECT_EQ(shown, 28); // 25 buttons and the three fields with their labels
    // The icons may shrink to make room, but not below 16 pixels.
    EXPECT_GE(bar->iconSize().width(), 16);
    // Wide enough, the icons take their full size again.
    s.w.resize(1900, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
}

// A failed import names the file, the line and what was wrong.
TEST(StandaloneWindow, ImportFailureBoxesNameFileLineAndReason)
{
    Shell s;
    // The first line is good, so the message has to count lines from 1 and name the second.
    const QString bad = write_file(QStringLiteral("bad.txt"), "7400000 6172000 150\n7400001 6172001 x151\n");
    s.dialogs.file_answers.push_back(bad);
    // Takes up what the import prints so that it does not mix with the test's output. Each capture
    // must be ended before the next begins.
    testing::internal::CaptureStdout();
    s.w._on_import_txt();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(s.dialogs.last(QStringLiteral("critical")));
    EXPECT_EQ(s.dialogs.last(QStringLiteral("critical"))->text,
              u("Не удалось импортировать из TXT\nФайл: ") + QDir::toNativeSeparators(bad)
                  + u("\nСтрока 2: could not convert string to float: 'x151'"));
    const QString dxf = write_file(QStringLiteral("bad.dxf"), "not a drawing\n");
    s.dialogs.file_answers.push_back(dxf);
    testing::internal::CaptureStdout();
    s.w._on_import_dxf();
    testing::internal::GetCapturedStdout();
    const QString text = s.dialogs.last(QStringLiteral("critical"))->text;
    EXPECT_TRUE(text.startsWith(u("Не удалось импортировать из DXF\nФайл: ") + QDir::toNativeSeparators(dxf) + u("\n")))
        << text.toStdString();
    // One newline ends the heading and another the file's line, so more than one means that a
    // reason follows.
    EXPECT_GT(text.count(QLatin1Char('\n')), 1);
}

// Closing without a project while imported points are held asks as with a project: Cancel
// stays, Yes writes them into a project file of the user's choice, No leaves without.
TEST(StandaloneWindow, ExitWithImportedDataAsks)
{
    {
        // A window of its own, since a successful close ends its use; the rest of the test needs
        // one that holds data.
        Shell s;
        s.w.show();
        EXPECT_TRUE(s.w.close()); // nothing held: no question
        EXPECT_EQ(s.dialogs.count(QStringLiteral("question")), 0);
    }
    Shell s;
    s.import_survey();
    s.w.show();
    s.dialogs.box_answers.push_back(QMessageBox::Cancel);
    EXPECT_FALSE(s.w.close());
    EXPECT_EQ(s.dialogs.last(QStringLiteral("question"))->title, u("Несохраненные изменения"));
    EXPECT_EQ(s.dialogs.last(QStringLiteral("question"))->text, u("Сохранить изменения перед закрытием?"));
    // Yes, then the file dialog cancelled: still open.
    s.dialogs.box_answers.push_back(QMessageBox::Yes);
    // An empty path is what a cancelled file dialog returns.
    s.dialogs.file_answers.push_back(QString());
    EXPECT_FALSE(s.w.close());
    const QString path = QDir::current().filePath(QStringLiteral("kept.json"));
    s.dialogs.box_answers.push_back(QMessageBox::Yes);
    s.dialogs.file_answers.push_back(path);
    menu_action(s.w, u("Выход"))->trigger();
    EXPECT_FALSE(s.w.isVisible());
    // The first field of the summary is the number of points, here the 64 imported ones.
    EXPECT_EQ(python_summary(path).section(QLatin1Char(' '), 0, 0), QStringLiteral("64"));
    const DataMap record = read_project_record(path);
    // No project name was ever asked for, so it is taken from the chosen file: kept.json gives
    // "kept".
    EXPECT_EQ(record.value(QStringLiteral("name"), QString()).as_text(), QStringLiteral("kept"));
    Shell other;
    other.import_survey();
    other.w.show();
    other.dialogs.box_answers.push_back(QMessageBox::No);
    EXPECT_TRUE(other.w.close());
}

// An icon of the program's own folder wins over a file of that name in the working
// directory, which serves only where the program has none.
TEST(StandaloneWindow, ResourcesComeFromTheProgramsFolderFirst)
{
    QTemporaryDir program;
    QDir().mkpath(program.filePath(QStringLiteral("icons")));
    QDir().mkpath(QDir::current().filePath(QStringLiteral("icons")));
    // new.png exists in both folders and only_here.png in the working directory alone. The files
    // are empty, because only their being there decides which path is chosen.
    for (const QString& p : {program.filePath(QStringLiteral("icons/new.png")), QDir::current().filePath(QStringLiteral("icons/new.png")),
                             QDir::current().filePath(QStringLiteral("icons/only_here.png"))}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The program folder is shared by the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    const QString before = program_folder();
    keep_program_folder_in(program.path());
    Shell s;
    EXPECT_EQ(s.w._icon_path(QStringLiteral("new.png")), program.filePath(QStringLiteral("icons/new.png")));
    EXPECT_EQ(s.w._icon_path(QStringLiteral("only_here.png")), QDir::current().filePath(QStringLiteral("icons/only_here.png")));
    // A name found in neither folder comes back unchanged.
    EXPECT_EQ(s.w._icon_path(QStringLiteral("nowhere.png")), QStringLiteral("nowhere.png"));
    keep_program_folder_in(before);
}

// A project file of an earlier version whose faces wind clockwise opens with every face
// counter-clockwise, so that its STL normals point up.
TEST(StandaloneWindow, AnOpenedSurfaceIsWoundCounterClockwise)
{
    Shell s;
    // Seen from above the face goes from (0, 0) to (0, 10) to (10, 0) relative to its first
    // vertex. The cross product is 0 x 0 - 10 x 10 = -100, negative and so clockwise.
    const QString path = write_file(QStringLiteral("old.json"),
                                    "{\"name\":\"old\",\"path\":\".\",\"points\":[],\"tin\":{\"vertices\":"
                                    "[[7400000,6172000,1],[7400000,6172010,2],[7400010,6172000,3]],\"faces\":[[0,1,2]]},"
                                    "\"contours\":[],\"symbols\":[]}");
    s.dialogs.file_answers.push_back(path);
    s.w._on_open_project();
    ASSERT_TRUE(s.w.data_manager.tin);
    // The last two indices change places and the first stays, which turns the cross product to
    // +100; the vertices themselves need no reordering.
    EXPECT_EQ(s.w.data_manager.tin->faces[0], (std::array<int, 3>{0, 2, 1}));
}
