// The theme button (window dark, dialogs light, icons of the theme), the menu icons, and
// the inputs block that edits the project header.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "chrome/chrome_gui.h"
#include "common/test_support.h"
#include "surface/main_window_surface_host.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace {

// Keeps an event loop running while it waits, so timers and queued events of the window are
// handled. A plain sleep would hold them back, and a delayed history step would never show.
void wait_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Searches by the text key of the action's specification, not by the text shown, so the language
// doesn't matter. Returns null when no button has that key; icon_image would crash on it.
QAction* toolbar_button(MainWindow& w, const QString& text_key)
{
    for (auto& [action, spec] : chrome_state(w)._toolbar_action_specs)
        if (spec.text == text_key)
            return action;
    return nullptr;
}

// Gives the value as Python prints it, True or False with a capital. If Python fails the result is
// empty, which matches neither expectation.
QString dark_theme_in_file(MainWindow& w)
{
    QString out;
    test_support::run_python({QStringLiteral("-c"),
                              QStringLiteral("import json,sys; "
                                             "print(json.load(open(sys.argv[1]))['application']['dark_theme'])"),
                              w._get_settings_file_path()},
                             &out);
    return out.trimmed();
}

// Typing as a user does: key by key, through the field's validator.
void type_text(QLineEdit* field, const QString& text)
{
    for (const QChar c : text) {
        // The key code is 0 and the character travels as the event's text, which is what a
        // QLineEdit inserts.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

// Ends the editing of a field as Return does.
void press_return(QLineEdit* field)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
}

void enter_text(QLineEdit* field, const QString& text)
{
    // Selecting all and erasing first makes an empty text a real entry: the field is then empty
    // when Return arrives.
    field->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(field, &erase);
    type_text(field, text);
    press_return(field);
}

// A fixed size and pixel format, so that comparing two of these images compares their pixels.
QImage icon_image(QAction* a) { return a->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32); }

} // namespace

TEST(Themes, TheThemeButtonDarkensTheWindowAndItsDialogs)
{
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    w.resize(1400, 900);
    // The window has to be visible and laid out before its bars are grabbed as images.
    w.show();
    QApplication::processEvents();
    QAction* theme = chrome_state(w).theme_action;
    ASSERT_NE(theme, nullptr);
    // The light theme shows theme_dark.svg from the light folder; the dark theme shows theme.svg
    // from the dark folder.
    EXPECT_TRUE(resolve_toolbar_icon_path(w, QStringLiteral("theme")).endsWith(QStringLiteral("/icons/theme_dark.svg")));
    // Both light icons are kept from before the switch: one for the difference in the dark theme,
    // the other also for the exact return to light.
    const QImage light_icon = icon_image(theme);
    const QImage light_undo = icon_image(toolbar_button(w, QStringLiteral("Undo")));

    theme->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(w.is_dark_theme);
    // The choice is in the settings file right after the click, with no need to close the window.
    EXPECT_EQ(dark_theme_in_file(w), QStringLiteral("True"));
    const QImage bar = w.menu_bar->grab().toImage();
    // Five pixels from the right edge at half height lies beyond the menu titles, so this is the
    // bare background of the bar.
    EXPECT_EQ(QColor(bar.pixel(bar.width() - 5, bar.height() / 2)), QColor(45, 45, 48));
    EXPECT_TRUE(resolve_toolbar_icon_path(w, QStringLiteral("theme")).endsWith(QStringLiteral("/icons_dark/theme.svg")));
    EXPECT_NE(icon_image(theme), light_icon);
    EXPECT_NE(icon_image(toolbar_button(w, QStringLiteral("Undo"))), light_undo); // the dark folder's icon
    // Every block's buttons are dark, those docked on the left as well.
    for (QToolBar* bar : all_toolbars(w)) {
        // Takes the first action shown as a tool button. Separators and embedded fields have
        // widgets of other classes, or none, and are passed over.
        QWidget* button = nullptr;
        for (QAction* a : bar->actions())
            if (!button && qobject_cast<QToolButton*>(bar->widgetForAction(a)))
                button = bar->widgetForAction(a);
        if (!button)
            continue; // the inputs block holds fields only
        // The corner pixel lies outside the icon. 0x2D, 0x2D, 0x30 is the same colour as the 45,
        // 45, 48 of the menu bar.
        EXPECT_EQ(QColor(button->grab().toImage().pixel(1, 1)), QColor(0x2D, 0x2D, 0x30))
            << bar->objectName().toStdString();
    }
    // Colour icons come from the light folder in both themes.
    EXPECT_TRUE(resolve_toolbar_icon_path(w, QStringLiteral("google_earth")).endsWith(QStringLiteral("/icons/google_earth.svg")));
    // The inputs fields stay white with black text; their labels turn white.
    EXPECT_TRUE(chrome_state(w).scale_input->styleSheet().contains(QStringLiteral("background-color: #FFFFFF")));
    EXPECT_TRUE(chrome_state(w).scale_label->styleSheet().contains(QStringLiteral("#FFFFFF")));

    // Dialogs and message boxes follow the theme: the application palette is the dark one.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(45, 45, 48));
    QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("message"), QMessageBox::Ok, &w);
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(box.palette().color(QPalette::Window), QColor(45, 45, 48));
    // The dark background has a lightness of (48 + 45) / 2, about 46, well under the limit of 80;
    // the light one, 240, lies above the 200 asked for below.
    EXPECT_LT(QColor(box.grab().toImage().pixel(2, 2)).lightness(), 80);
    // Hidden and not destroyed: the same box is shown again after the switch back, to see that an
    // existing dialog follows too.
    box.hide();

    theme->trigger();
    EXPECT_FALSE(w.is_dark_theme);
    EXPECT_EQ(dark_theme_in_file(w), QStringLiteral("False"));
    // Compared with the image from the start, so the way back must give the very same icon.
    EXPECT_EQ(icon_image(theme), light_icon);
    const QImage light_bar = w.menu_bar->grab().toImage();
    EXPECT_EQ(QColor(light_bar.pixel(light_bar.width() - 5, light_bar.height() / 2)), QColor(0xE1, 0xE1, 0xE1));
    // The box shown again after the switch back is light again.
    box.show();
    QApplication::processEvents();
    EXPECT_GT(QColor(box.grab().toImage().pixel(2, 2)).lightness(), 200);
    // The palette belongs to the whole application, so going back to light also matters for the
    // tests that run after this one.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(240, 240, 240));
}

TEST(Themes, ADialogOpenedInTheDarkThemeHasTheDarkPalette)
{
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    w.resize(1200, 800);
    w.show();
    QApplication::processEvents();
    // Calls the switch directly, without the toolbar button.
    toggle_theme(w);
    ASSERT_TRUE(w.is_dark_theme);
    // A program dialog made and shown after the switch.
    QDialog dialog(&w);
    // Owned by the dialog through its parent, so it needs no delete.
    auto* label = new QLabel(QStringLiteral("text"), &dialog);
    dialog.resize(200, 100);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(45, 45, 48));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    // The point lies inside the 200 by 100 dialog and away from the label in its top left corner,
    // so the background is measured.
    EXPECT_LT(QColor(dialog.grab().toImage().pixel(150, 80)).lightness(), 80);
    dialog.hide();
    // A Format dialog, which carries its own style sheet, follows as well.
    QTemporaryDir folder;
    // The Format commands refuse to open a dialog without a project, so one is set up first.
    w.project().project_name = QStringLiteral("site");
    w.project().project_folder = folder.path();
    bool seen = false;
    // Checks every 20 ms until a modal dialog is active. It keeps ticking inside that dialog's
    // event loop, which is where the checks and the reject happen.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            seen = true;
            EXPECT_EQ(d->palette().color(QPalette::Window), QColor(45, 45, 48));
            EXPECT_LT(QColor(d->grab().toImage().pixel(3, 3)).lightness(), 80);
            // Ends the dialog's event loop; without it the menu call below would not return.
            d->reject();
        }
    });
    poll.start();
    w.menu_cad_format_point();
    poll.stop();
    // The checks inside the callback prove nothing if it never met a dialog, so that is checked
    // separately.
    EXPECT_TRUE(seen);
    // Restores the light palette, which is shared by the whole application.
    toggle_theme(w);
}

TEST(Themes, WithoutItsOwnFileTheDeletePointItemShowsTheRenderedDeleteIcon)
{
    // An icon folder with a single file, remove.svg: the item's own drawing can't be found there,
    // which forces the fallback.
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("icons/edit")));
    const QString src = QStringLiteral(TESKAR_SOURCE_RESOURCES "/icons/edit/remove.svg");
    ASSERT_TRUE(QFile::copy(src, root.filePath(QStringLiteral("icons/edit/remove.svg"))));
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    // With the full icon folder the Points item shows its own drawing, at any size.
    EXPECT_FALSE(w.delete_point_action->icon().availableSizes().contains(QSize(18, 18)));
    // The override has to be in place before the refresh, which looks the icons up again, and is
    // cleared right after it because it is global.
    icon_roots_override() = QStringList{root.path()};
    w._refresh_menu_translations();
    icon_roots_override().reset();
    const QIcon icon = w.delete_point_action->icon();
    // The 18 by 18 size marks the icon rendered to a pixmap; the check above showed that the
    // item's own drawing doesn't list it.
    ASSERT_TRUE(icon.availableSizes().contains(QSize(18, 18)));
    const QImage img = icon.pixmap(18, 18).toImage();
    // The fallback is drawn on a white square, so its corner is white and not transparent.
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(Qt::white));
    // The trash drawing is red in the middle of the square.
    bool has_red = false;
    // White has a red value of 255 as well, so the limit on green is what tells the drawing from
    // its background.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 18; ++x)
            has_red = has_red || (QColor(img.pixel(x, y)).red() > 150 && QColor(img.pixel(x, y)).green() < 100);
    EXPECT_TRUE(has_red);
}

TEST(InputsBlock, FieldsAcceptOnlyTheirValuesAndOpenRecordsNothing)
{
    QTemporaryDir folder;
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    ChromeState& s = chrome_state(w);
    EXPECT_EQ(s.scale_input->text(), w.project().survey_scale);
    w.project().survey_scale = QStringLiteral("1000");
    // Setting the header directly doesn't change the fields; this call copies it into them. The
    // dirty flag is cleared afterwards, so the checks below start from an unchanged project.
    write_header_into_inputs(surface_host(w));
    w.project().project_dirty = false;
    enter_text(s.scale_input, QStringLiteral("abc"));
    EXPECT_EQ(w.project().survey_scale, QStringLiteral("1000"));
    EXPECT_EQ(s.scale_input->text(), QStringLiteral("1000"));
    EXPECT_FALSE(w.project().project_dirty);
    // With everything selected, the first character typed replaces the old text.
    s.scale_input->selectAll();
    type_text(s.scale_input, QStringLiteral("500"));
    EXPECT_EQ(w.project().survey_scale, QStringLiteral("1000")); // nothing is taken while typing
    press_return(s.scale_input);
    EXPECT_EQ(w.project().survey_scale, QStringLiteral("500"));
    EXPECT_TRUE(w.project().project_dirty);
    enter_text(s.scale_input, QStringLiteral("0"));
    EXPECT_EQ(w.project().survey_scale, QStringLiteral("500")); // 0 is no scale: the last valid value stays

    // New project writes the header into the fields without a history step or a change.
    w.project().project_dirty = false;
    const std::size_t entries = w.project().undo_stack.size();
    w.new_project();
    EXPECT_EQ(s.scale_input->text(), w.project().survey_scale);
    EXPECT_EQ(s.height_input->text(), w.project().contour_height);
    // A history step from a contour field could come with a delay, so the checks wait for longer
    // than that.
    wait_ms(500);
    EXPECT_EQ(w.project().undo_stack.size(), entries);
    EXPECT_FALSE(w.project().project_dirty);
}

// What a field shows after an entry is what is in force, and a refused entry says so in
// the window's language.
TEST(InputsBlock, EveryEntryLeavesTheFieldShowingTheValueInForce)
{
    // One entry and its outcome. For a refused entry, in_force is the value the field had before
    // it.
    struct Case {
        const char* field; // "scale", "interval" or "step"
        const char* typed;
        const char* in_force; // shown and in the header afterwards
        bool refused;
    };
    // The limits in numbers: a scale is a whole number from 1 to 1000000, so 1000001 and 2.5 are
    // refused. An interval must be above 0 and finite, while a step may be 0. Accepted entries are
    // tidied: " 0200 " becomes 200 and "0,25" becomes 0.25.
    const Case cases[] = {
        {"scale", "", "500", true},         {"scale", "0", "500", true},
        {"scale", "-5", "500", true},       {"scale", "1000001", "500", true},
        {"scale", "abc", "500", true},      {"scale", "2.5", "500", true},
        {"scale", "1000000", "1000000", false}, {"scale", " 0200 ", "200", false},
        {"scale", "1", "1", false},         {"interval", "", "1", true},
        {"interval", "0", "1", true},       {"interval", "-0.5", "1", true},
        {"interval", "x", "1", true},       {"interval", "inf", "1", true},
        {"interval", "0,25", "0.25", false}, {"interval", "2", "2", false},
        {"step", "-1", "5", true},          {"step", "", "5", true},
        {"step", "0", "0", false},          {"step", "2.5", "2.5", false},
    };
    // Two languages without Cyrillic letters, so the check on the message below works for both.
    for (const char* language : {"English", "中國人"}) {
        MainWindow w;
        w.set_dialogs(std::make_unique<ScriptedDialogService>());
        w.language = QString::fromUtf8(language);
        ChromeState& s = chrome_state(w);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.field + " '" + c.typed + "'");
            // Put back before each row, so a row doesn't depend on the ones before it, and a
            // refused entry has 500, 1 or 5 to return to.
            w.project().survey_scale = QStringLiteral("500");
            w.project().contour_height = QStringLiteral("1");
            w.project().thick_contour_step = QStringLiteral("5");
            write_header_into_inputs(surface_host(w));
            // Removes the message of the row before, which would otherwise pass for one from this
            // row.
            w.statusBar->clearMessage();
            const QString field = QString::fromUtf8(c.field);
            QLineEdit* edit = field == QLatin1String("scale")      ? s.scale_input
                              : field == QLatin1String("interval") ? s.height_input
                                                                   : s.step_input;
            enter_text(edit, QString::fromUtf8(c.typed));
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.in_force));
            const QString header = field == QLatin1String("scale")      ? w.project().survey_scale
                                   : field == QLatin1String("interval") ? w.project().contour_height
                                                                        : w.project().thick_contour_step;
            EXPECT_EQ(header, QString::fromUtf8(c.in_force));
            const QString message = w.statusBar->currentMessage();
            // Works both ways: a refusal must give a message and an accepted entry must give none.
            EXPECT_EQ(!message.isEmpty(), c.refused) << message.toStdString();
            if (c.refused) {
                // The message has to name the value that stays in force.
                EXPECT_TRUE(message.contains(QString::fromUtf8(c.in_force)));
                // Letters from U+0400 to U+04FF are Cyrillic; one of them here would mean an
                // untranslated message.
                EXPECT_FALSE(message.contains(QRegularExpression(QStringLiteral("[\\x{0400}-\\x{04FF}]"))))
                    << message.toStdString();
            }
        }
    }
}

TEST(InputsBlock, AContourIntervalEditSettlesIntoOneUndoableStep)
{
    QTemporaryDir folder;
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    w.project().project_name = QStringLiteral("site");
    w.project().project_folder = folder.path();
    // A survey-sized patch: heights 150.2 .. 155.9 over 30 m, one height exactly on 151.0.
    const double n0 = 5432100.0, e0 = 2100200.0;
    // Adds a point at an offset from the corner and returns the same shared pointer, so the
    // triangles below use the very points held by the project.
    auto p = [&](const char* name, double dn, double de, double h) {
        auto pt = make_point(QString::fromUtf8(name), n0 + dn, e0 + de, h);
        w.project().points.push_back(pt);
        return pt;
    };
    const PointPtr a = p("1", 0, 0, 150.2), b = p("2", 0, 30, 153.7), c = p("3", 30, 30, 151.0), d = p("4", 30, 0, 155.9);
    // The two triangles share the diagonal from point 1 to point 3 and together cover the 30 by 30
    // m square.
    w.project().tin_triangles.push_back(TinTriangle{{a, b, c}});
    w.project().tin_triangles.push_back(TinTriangle{{a, c, d}});
    w.project().contour_height = QStringLiteral("2");
    w.project().thick_contour_step = QStringLiteral("5");
    write_header_into_inputs(surface_host(w));
    ChromeState& s = chrome_state(w);
    // A first entry, from 2 to 0.5, made before the steps are counted. It gives the later undo a
    // value to return to that differs from the starting one.
    enter_text(s.height_input, QStringLiteral("0.5"));
    ASSERT_EQ(w.project().contour_height, QStringLiteral("0.5"));
    const std::size_t entries = w.project().undo_stack.size();

    // Keystrokes (clear, then "1") are one step from the texts before them, taken at Return.
    s.height_input->selectAll();
    type_text(s.height_input, QStringLiteral("1"));
    EXPECT_EQ(w.project().contour_height, QStringLiteral("0.5")); // nothing until editing ends
    press_return(s.height_input);
    ASSERT_EQ(w.project().undo_stack.size(), entries + 1);
    EXPECT_EQ(w.project().undo_stack.back()->className(), QStringLiteral("ContourSettingsCommand"));
    EXPECT_EQ(w.project().contour_height, QStringLiteral("1"));
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(w.project().elevation_contours.empty());
    // With an interval of 1 the contours must lie on whole metres, here within 150.2 to 155.9. One
    // left over from the 0.5 interval, such as 152.5, would fail.
    for (const ElevationContour& c : w.project().elevation_contours)
        EXPECT_DOUBLE_EQ(c.elevation, std::nearbyint(c.elevation));

    // One undo has to bring back all three: the header value, the text in the field and the
    // contours themselves.
    w.undo_last_action();
    EXPECT_EQ(w.project().contour_height, QStringLiteral("0.5"));
    EXPECT_EQ(s.height_input->text(), QStringLiteral("0.5"));
    bool half_metre = false;
    // Looks for a fractional part of one half: 150.5 - 150 - 0.5 is 0 and counts, while 151.0
    // gives -0.5 and doesn't.
    for (const ElevationContour& c : w.project().elevation_contours)
        half_metre = half_metre || std::fabs(c.elevation - std::floor(c.elevation) - 0.5) < 1e-9;
    EXPECT_TRUE(half_metre);

    // Project properties opened while an edit settles start from the typed value.
    s.height_input->selectAll();
    // No Return follows, so the 2 is still pending in the field when the properties are opened.
    type_text(s.height_input, QStringLiteral("2"));
    w.project_properties(); // the scripted service rejects the dialog
    EXPECT_EQ(w.project().contour_height, QStringLiteral("2"));
    // The 2 was recorded as a step of its own even though the dialog was rejected, so a single
    // undo leads back to 0.5.
    w.undo_last_action();
    EXPECT_EQ(w.project().contour_height, QStringLiteral("0.5"));

    // An interval of 0 is refused: the header keeps its value and nothing is recorded.
    const std::size_t after_undo = w.project().undo_stack.size();
    enter_text(s.height_input, QStringLiteral("0"));
    EXPECT_EQ(w.project().contour_height, QStringLiteral("0.5"));
    EXPECT_EQ(s.height_input->text(), QStringLiteral("0.5"));
    EXPECT_EQ(w.project().undo_stack.size(), after_undo);
}

TEST(InputsBlock, OpenShowsTheFileHeaderInTheFieldsAndRecordsNothing)
{
    QTemporaryDir folder;
    QString path;
    {
        // The window that saves lives in a block of its own and is destroyed before the next one
        // is made, so the values checked below can only have come through the file.
        MainWindow w;
        w.set_dialogs(std::make_unique<ScriptedDialogService>());
        w.project().project_name = QStringLiteral("site");
        w.project().project_folder = folder.path();
        w.project().survey_scale = QStringLiteral("2000");
        w.project().contour_height = QStringLiteral("0.25");
        w.project().thick_contour_step = QStringLiteral("2.5");
        w.project().points.push_back(make_point(QStringLiteral("1"), 5432100.0, 2100200.0, 150.2));
        w.save_project();
        // The project file takes its name from the project: site gives site.json in the project
        // folder.
        path = QDir(folder.path()).filePath(QStringLiteral("site.json"));
        ASSERT_TRUE(QFile::exists(path));
    }
    MainWindow w;
    auto dialogs = std::make_unique<ScriptedDialogService>();
    // The answer is queued before the service is handed over; the open command then receives this
    // path in place of a user's choice.
    dialogs->file_answers.push_back(path);
    w.set_dialogs(std::move(dialogs));
    w.open_project();
    ASSERT_EQ(w.project().project_name, QStringLiteral("site"));
    ChromeState& s = chrome_state(w);
    EXPECT_EQ(s.scale_input->text(), QStringLiteral("2000"));
    EXPECT_EQ(s.height_input->text(), QStringLiteral("0.25"));
    EXPECT_EQ(s.step_input->text(), QStringLiteral("2.5"));
    wait_ms(500); // past the contour fields' settle time
    // Checked after the wait, because filling the fields from the file must not be taken for an
    // edit, not even a delayed one.
    EXPECT_TRUE(w.project().undo_stack.empty());
    EXPECT_FALSE(w.project().project_dirty);
}
