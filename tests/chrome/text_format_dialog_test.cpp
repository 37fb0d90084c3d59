// Format › Text on the real window: the offered fonts (five fixed families, then the font
// folder's, each file registered once per run), the bold and italic boxes following the
// chosen family, Cancel restoring without writing, OK writing the six keys, and a text
// placed afterwards carrying the chosen style into Save DXF (read back with ezdxf).
#include "app/main_window.h"
#include "input/tools/text_tool.h"
#include "app/text_font.h"
#include "canvas/drawing_widget.h"
#include "chrome/dimension_format_dialog.h"
#include "chrome/text_format_dialog.h"
#include "surface/main_window_surface_host.h"
#include "export/dxf_export.h"
#include "common/canvas_events.h"
#include "common/project_window.h"
#include "common/test_support.h"
#include "model/element_keys.h"
#include "selection/properties_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace ek = element_keys;

namespace {

// Has to stay above the two paths built from it: objects at namespace scope are initialised in
// their order within the file.
const QString dejavu_dir = QStringLiteral("/usr/share/fonts/truetype/dejavu/");
// A family with its four styles, and one (fonts-dejavu-extra) with a regular style only.
const QString sans_file = dejavu_dir + QStringLiteral("DejaVuSans.ttf");
const QString upright_file = dejavu_dir + QStringLiteral("DejaVuMathTeXGyre.ttf");

// The font folder pointed at a folder of the test's own for as long as it lives.
struct FontFolder {
    QTemporaryDir dir;
    // With exists set to false the path names a subfolder that is never created, so the program
    // finds no folder and offers just its fixed families.
    explicit FontFolder(bool exists = true)
    {
        set_program_font_folder_for_tests(exists ? dir.path() : dir.filePath(QStringLiteral("none")));
    }
    // The override is global to the process. Clearing it here keeps a later test from reading a
    // temporary folder that has been deleted.
    ~FontFolder() { set_program_font_folder_for_tests(std::nullopt); }
    // QFile::copy returns false when the source is missing or the target name is taken, which is
    // why callers assert the result.
    bool copy(const QString& from, const QString& name) const { return QFile::copy(from, dir.filePath(name)); }
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and from a helper
// function it would leave the test itself running. It expands to a bare if, so no else may follow
// it.
#define NEED_FILE(path)                                                                                                \
    if (!QFile::exists(path))                                                                                          \
    GTEST_SKIP() << "font not installed: " << QString(path).toStdString()

// The value is encoded again by json.dumps, so booleans compare as lower-case true and false and
// strings keep their quotes.
QString settings_json(MainWindow& w, const char* key)
{
    QString out;
    const int rc = test_support::run_python(
        {QStringLiteral("-c"),
         QStringLiteral("import json,sys; v=json.load(open(sys.argv[1], encoding='utf-8'))['global_settings'][sys.argv[2]]; "
                        "sys.stdout.write(json.dumps(v))"),
         w._get_settings_file_path(), QString::fromLatin1(key)},
        &out);
    EXPECT_EQ(rc, 0) << out.toStdString();
    return out;
}

QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// Keeps the order of the list, so comparing two results checks the order of the families as well
// as their names.
QStringList combo_items(const QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// The index change emits the combo's signal, which makes this a live edit like a user's choice.
// The family must be in the list with this exact spelling: findText gives -1 for an unknown one,
// and that would clear the selection.
void choose(TextFormatDialog& d, const QString& family) { d.font_combo->setCurrentIndex(d.font_combo->findText(family)); }

struct Window : ProjectWindow {
    void key(int k, const QString& text = QString())
    {
        // The widget gets the event directly, so it needs no keyboard focus. The typed character
        // is the event's text, not its key code.
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &e);
    }
    // Text tool: place at (e, n), type, leave the frame twice (no turn).
    void type_text(double e, double n, const QString& text)
    {
        // Starts the text command again for each text, so one call places one text whatever was
        // active before.
        mw.menu_cad_drawing_text();
        const QPoint anchor = at(e, n);
        canvas_press_release(w, Qt::LeftButton, anchor);
        for (const QChar c : text)
            key(Qt::Key_A, QString(c));
        // Both clicks fall on the same point, 300 pixels below the anchor and so clear of the
        // frame, with no mouse move between them that could turn the text.
        canvas_press_release(w, Qt::LeftButton, anchor + QPoint(0, 300));
        canvas_press_release(w, Qt::LeftButton, anchor + QPoint(0, 300));
    }
};

} // namespace

TEST(TextFonts, WithoutTheFolderExactlyTheFiveFixedFamilies)
{
    FontFolder missing(false);
    // QStringList compares item by item, so the order is part of the expectation.
    EXPECT_EQ(_load_available_text_fonts(),
              QStringList({"Open Sans", "Arial", "Tahoma", "Times New Roman", "Courier New"}));
    struct Case {
        const char* in;
        const char* out;
    };
    // Surrounding blanks are dropped and a known family is found in any letter case and returned
    // in its own spelling. A blank name gives the first family, and an unknown one is kept,
    // trimmed.
    for (const Case& c : {Case{" times new roman ", "Times New Roman"}, Case{"ARIAL", "Arial"},
                          Case{"   ", "Open Sans"}, Case{"", "Open Sans"}, Case{" No Such Family ", "No Such Family"}})
        EXPECT_EQ(normalize_text_font(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // A family the font database doesn't know counts as having the style, so a text set in a font
    // not installed here keeps its italic flag.
    EXPECT_TRUE(_font_supports_style(QStringLiteral("No Such Family 4711"), false, true));
    EXPECT_DOUBLE_EQ(normalize_text_size_mm(0.0), 0.1);
    // NaN gives the default of 2.0 mm, not the minimum of 0.1 that a size too small gets.
    EXPECT_DOUBLE_EQ(normalize_text_size_mm(std::nan("")), 2.0);
    EXPECT_EQ(normalize_text_color("#F00"), "#ff0000");
}

TEST(TextFonts, FolderFamiliesFollowOnceAndEachFileIsRegisteredOncePerRun)
{
    NEED_FILE(sans_file);
    FontFolder folder;
    // The two copies hold the same font under different names. Both files get registered, but
    // their family may appear in the list just once; the capital suffix checks that .TTF counts as
    // a font file.
    ASSERT_TRUE(folder.copy(sans_file, "A.TTF"));
    ASSERT_TRUE(folder.copy(sans_file, "c.ttf"));
    ASSERT_TRUE(QDir(folder.dir.path()).mkdir("b.ttf")); // a folder named like a font file
    ASSERT_TRUE(folder.copy(sans_file, "readme.txt"));
    // The count runs for the whole process and earlier tests may have added to it, so differences
    // are compared and not totals.
    const int before = registered_font_file_count();
    const QStringList fonts = _load_available_text_fonts();
    EXPECT_EQ(fonts, QStringList({"Open Sans", "Arial", "Tahoma", "Times New Roman", "Courier New", "DejaVu Sans"}));
    EXPECT_EQ(registered_font_file_count(), before + 2); // A.TTF and c.ttf, not the folder nor the .txt
    // A family from the folder is matched like a fixed one: trimmed, in any letter case, returned
    // in the font's own spelling.
    EXPECT_EQ(normalize_text_font(QStringLiteral(" dejavu sans")), QStringLiteral("DejaVu Sans"));

    // Opening the dialog twice (each opening normalises many times) registers nothing new.
    ProjectWindow o;
    for (int i = 0; i < 2; ++i) {
        TextFormatDialog d(surface_host(o.mw));
        // The second round has to offer the same list although the files were registered before
        // it, so a known file must still contribute its family.
        EXPECT_EQ(combo_items(d.font_combo), fonts);
        choose(d, QStringLiteral("DejaVu Sans"));
        d.reject();
    }
    EXPECT_EQ(registered_font_file_count(), before + 2);
}

TEST(TextFonts, TextDimensionsAndPropertiesShareOneRegistrationPerFile)
{
    NEED_FILE(sans_file);
    FontFolder folder;
    ASSERT_TRUE(folder.copy(sans_file, "shared.ttf"));
    // The font database numbers registrations in order: two probes around the openings
    // tell how many registrations came between them, whoever made them.
    QTemporaryDir probes;
    // The probe lies outside the font folder, so the program never finds it and it stays out of
    // the program's own count.
    ASSERT_TRUE(QFile::copy(sans_file, probes.filePath("probe.ttf")));
    // If this probe gets number 7, shared.ttf takes 8 and the second probe below gets 9, which is
    // first_probe + 2. A second registration of shared.ttf by either dialog or the project font
    // list would push it to 10.
    const int first_probe = QFontDatabase::addApplicationFont(probes.filePath("probe.ttf"));
    ASSERT_GE(first_probe, 0);
    const int before = registered_font_file_count();
    ProjectWindow o;
    TextFormatDialog text(surface_host(o.mw));
    // Opened while the text dialog is still alive, so both lists are in use at the same time.
    DimensionsFormatDialog dimensions(surface_host(o.mw));
    EXPECT_EQ(combo_items(dimensions.text_font_combo), combo_items(text.font_combo));
    EXPECT_TRUE(combo_items(text.font_combo).contains("DejaVu Sans"));
    // This list has fixed families of its own, followed by the same folder family. The second call
    // checks that asking again neither adds nor drops an entry.
    EXPECT_EQ(_load_project_fonts(), QStringList({"Arial", "Arial Narrow", "DejaVu Sans"}));
    EXPECT_EQ(_load_project_fonts(), QStringList({"Arial", "Arial Narrow", "DejaVu Sans"}));
    // One file was added to the folder and three different lists were read from it, yet the count
    // grows by one.
    EXPECT_EQ(registered_font_file_count(), before + 1);
    EXPECT_EQ(QFontDatabase::addApplicationFont(probes.filePath("probe.ttf")), first_probe + 2);
    text.reject();
    dimensions.reject();
}

TEST(TextFormat, AnUprightFamilyUnchecksAndDisablesItalicAtOnce)
{
    NEED_FILE(sans_file);
    NEED_FILE(upright_file);
    FontFolder folder;
    ASSERT_TRUE(folder.copy(sans_file, "sans.ttf"));
    ASSERT_TRUE(folder.copy(upright_file, "upright.ttf"));
    const QString upright = QStringLiteral("DejaVu Math TeX Gyre");
    // Loading the list registers the files of the folder, so the font database knows both families
    // before their styles are asked for.
    ASSERT_TRUE(_load_available_text_fonts().contains(upright));
    EXPECT_FALSE(_font_supports_style(upright, false, true));
    EXPECT_TRUE(_font_supports_style(upright, false, false));
    // DejaVu Sans slants by oblique faces only: they count as italic.
    EXPECT_TRUE(_font_supports_style(QStringLiteral("DejaVu Sans"), false, true));

    ProjectWindow o;
    // Stored in lower case: the dialog has to find the list entry in spite of that, and the cancel
    // further down stores the list's spelling.
    o.mw.text_font = QStringLiteral("dejavu sans");
    o.mw.text_italic = true;
    TextFormatDialog d(surface_host(o.mw));
    EXPECT_EQ(d.font_combo->currentText(), "DejaVu Sans");
    EXPECT_TRUE(d.italic_check->isChecked());
    choose(d, upright);
    // The tick has to go together with the enabled state: a disabled box still checked would go on
    // storing italic for a family that has none.
    EXPECT_FALSE(d.italic_check->isChecked());
    EXPECT_FALSE(d.italic_check->isEnabled());
    EXPECT_FALSE(d.bold_check->isEnabled());
    // Underlining needs no font face of its own, so it stays available for a family with a regular
    // style only.
    EXPECT_TRUE(d.underline_check->isEnabled());
    EXPECT_EQ(o.mw.text_font, upright); // applied live
    EXPECT_FALSE(o.mw.text_italic);
    choose(d, QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(d.italic_check->isEnabled());
    // Going back to a family with italics enables the box again but doesn't bring back the tick
    // that the upright family removed.
    EXPECT_FALSE(d.italic_check->isChecked());
    d.reject();
    // Cancel returns to the opening state, not to the last allowed one: italic is set again
    // although the box was unchecked when the dialog closed.
    EXPECT_EQ(o.mw.text_font, "DejaVu Sans");
    EXPECT_TRUE(o.mw.text_italic);

    // A stored flag the family cannot show opens unchecked and disabled; Cancel stores it false.
    o.mw.text_font = upright;
    o.mw.text_italic = true;
    // A second dialog is needed because the opening values are taken when a dialog is made; the
    // first one still has those of DejaVu Sans.
    TextFormatDialog stored(surface_host(o.mw));
    EXPECT_FALSE(stored.italic_check->isChecked());
    EXPECT_FALSE(stored.italic_check->isEnabled());
    stored.reject();
    EXPECT_FALSE(o.mw.text_italic);
}

TEST(TextFormat, LiveEditsReachTheWindowAndCancelRestoresWithoutWriting)
{
    // Without a folder the list has exactly five families, which fixes the count of 6 and the
    // index 5 below.
    FontFolder missing(false);
    ProjectWindow o;
    o.mw.text_font = QStringLiteral("Some Plotter Font");
    // Below the minimum of 0.1, so the opening value that Cancel returns differs from the one
    // stored here.
    o.mw.text_size_mm = 0.05;
    o.mw.text_color = QStringLiteral("red");
    const QString path = o.mw._get_settings_file_path();
    const QByteArray before = file_bytes(path);
    TextFormatDialog d(surface_host(o.mw));
    // An unknown stored family is the extra last item, selected.
    EXPECT_EQ(d.font_combo->count(), 6);
    EXPECT_EQ(d.font_combo->currentIndex(), 5);
    EXPECT_EQ(d.font_combo->currentText(), "Some Plotter Font");
    EXPECT_EQ(d.color_button->text(), "#ff0000");
    choose(d, QStringLiteral("Courier New"));
    d.size_spin->setValue(3.5);
    d.underline_check->setChecked(true);
    d.bold_check->setChecked(true);
    // Sets the colour as the colour chooser would, without opening one.
    d._set_color_button("#00ff00");
    // Read while the dialog is still open: the edits have to be in the window before OK or Cancel.
    EXPECT_EQ(o.mw.text_font, "Courier New");
    EXPECT_DOUBLE_EQ(o.mw.text_size_mm, 3.5);
    EXPECT_TRUE(o.mw.text_underline);
    d.cancel_button->click();
    EXPECT_EQ(o.mw.text_font, "Some Plotter Font");
    EXPECT_DOUBLE_EQ(o.mw.text_size_mm, 0.1); // the normalised opening value
    EXPECT_FALSE(o.mw.text_bold);
    EXPECT_FALSE(o.mw.text_underline);
    EXPECT_EQ(o.mw.text_color, "#ff0000");
    // The edits above were applied live, and not one of them may have reached the settings file.
    EXPECT_EQ(file_bytes(path), before);
}

TEST(TextFormat, OkWritesTheSixKeysAndTheNextTextCarriesThemIntoTheDxf)
{
    FontFolder missing(false);
    Window win;
    // At 1:500 one millimetre on paper is 0.5 m on the ground, the factor used for the text
    // heights in the DXF below.
    win.mw.project().survey_scale = QStringLiteral("500");
    // make_point takes the northing first and type_text the easting first. The text at 7412320,
    // 5432120 lies between the two points in both directions.
    std::vector<PointPtr> pts{make_point("1", 5432100.0, 7412300.0, 150.0),
                              make_point("2", 5432200.0, 7412400.0, 151.0)};
    win.mw.project().points.assign(pts);
    // The second decimal shows whether OK keeps the stored size or writes a rounded one. It is set
    // before the first text, so both texts have the same height.
    win.mw.text_size_mm = 2.25;
    win.type_text(7412320.0, 5432120.0, QStringLiteral("до"));
    ASSERT_EQ(win.mw.project().draw_elements.size(), 1u);

    bool shown = false;
    // Queued before the menu call, which blocks until the dialog closes; the callback then runs in
    // the dialog's event loop. Clicking OK in it is what lets the menu call return.
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<TextFormatDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        shown = true;
        choose(*d, QStringLiteral("Times New Roman"));
        d->bold_check->setChecked(true);
        d->underline_check->setChecked(true);
        d->_set_color_button("#0000FF");
        d->ok_button->click();
    });
    win.mw.menu_cad_format_text();
    // Everything after this relies on the values set in the callback, so the test stops here if
    // the dialog didn't appear.
    ASSERT_TRUE(shown);
    EXPECT_EQ(win.mw.last_command_name, "Формат текста");
    EXPECT_EQ(settings_json(win.mw, "text_font"), "\"Times New Roman\"");
    EXPECT_EQ(settings_json(win.mw, "text_size_mm"), "2.25"); // untouched: the stored value, not "2.3"
    EXPECT_EQ(settings_json(win.mw, "text_bold"), "true");
    // Untouched in the dialog, yet written: OK stores all six keys and not just the changed ones.
    EXPECT_EQ(settings_json(win.mw, "text_italic"), "false");
    EXPECT_EQ(settings_json(win.mw, "text_underline"), "true");
    EXPECT_EQ(settings_json(win.mw, "text_color"), "\"#0000ff\"");

    win.type_text(7412360.0, 5432160.0, QStringLiteral("после"));
    ASSERT_EQ(win.mw.project().draw_elements.size(), 2u);
    const DrawElement& before = *win.mw.project().draw_elements.front();
    // A text keeps the style it was placed with. The new settings apply to later texts and must
    // not reach back to this one.
    EXPECT_EQ(before.data.find(ek::font_family)->as_text(), "Open Sans");
    const DrawElement& after = *win.mw.project().draw_elements.back();
    EXPECT_EQ(after.data.find(ek::font_family)->as_text(), "Times New Roman");
    EXPECT_TRUE(after.data.find(ek::font_bold)->as_bool());

    // Stands after the checks on the settings and the elements, so those have already run when
    // ezdxf is absent.
    if (!test_support::python_has_module(QStringLiteral("ezdxf")))
        GTEST_SKIP() << "python3-ezdxf not installed";
    const QString dxf = win.dir.filePath(QStringLiteral("plan.dxf"));
    win.mw._export_scene_to_dxf(dxf);
    QString out, err;
    // The script prints its findings as JSON on standard output, parsed below; its error output is
    // shown if it fails.
    ASSERT_EQ(test_support::run_python(
                  {QDir(test_support::scripts_dir()).filePath(QStringLiteral("dxf/check_dxf.py")), dxf}, &out, &err),
              0)
        << err.toStdString();
    const QJsonObject r = QJsonDocument::fromJson(out.toUtf8()).object();
    // Keyed by wording, which works because the two texts differ; equal wordings would collapse
    // into one entry and spoil the count of 2.
    std::map<QString, QJsonObject> texts;
    std::vector<QJsonObject> draw_lines;
    for (const QJsonValue& v : r.value("entities").toArray()) {
        const QJsonObject e = v.toObject();
        // Entities on other layers are left out, so that no other text or line of the plan enters
        // the counts.
        if (e.value("layer").toString() != "Draw")
            continue;
        if (e.value("type").toString() == "TEXT")
            texts[e.value("text").toString()] = e;
        else if (e.value("type").toString() == "LINE")
            draw_lines.push_back(e);
    }
    ASSERT_EQ(texts.size(), 2u);
    const QJsonObject& old_text = texts[QStringLiteral("до")];
    const QJsonObject& new_text = texts[QStringLiteral("после")];
    // 2.25 mm times 0.5 gives 1.125 m, also for the text placed before the dialog, because the
    // size never changed.
    EXPECT_NEAR(old_text.value("height").toDouble(), 2.25 * 0.5, 1e-9);
    EXPECT_EQ(old_text.value("style").toString(), "TESKAR_TEXT_OPEN_SANS_R");
    EXPECT_NEAR(new_text.value("height").toDouble(), 2.25 * 0.5, 1e-9); // 2.25 mm at 1:500
    // The style name joins the family in capitals with a letter for the face: R for the plain
    // first text, B for the bold second one.
    EXPECT_EQ(new_text.value("style").toString(), "TESKAR_TEXT_TIMES_NEW_ROMAN_B");
    EXPECT_EQ(r.value("styles").toObject().value("TESKAR_TEXT_TIMES_NEW_ROMAN_B").toObject().value("font").toString(),
              "timesbd.ttf");
    // A DXF true colour is a 24-bit number 0xRRGGBB, so blue is 255.
    EXPECT_EQ(new_text.value("true_color").toInt(), 0x0000ff);
    EXPECT_EQ(draw_lines.size(), 1u); // the underline of the new text only
}

TEST(TextFormat, TheTextBeingPlacedFollowsTheDialogAndCancelPutsItBack)
{
    FontFolder missing(false);
    Window win;
    win.mw.project().points.assign({make_point("1", 5432100.0, 7412300.0, 150.0), make_point("2", 5432200.0, 7412400.0, 151.0)});
    win.mw.menu_cad_drawing_text();
    canvas_press_release(win.w, Qt::LeftButton, win.at(7412350.0, 5432150.0));
    // Three wide letters move the caret well away from the anchor, so that a change of size shows
    // in its position too.
    for (const char* c : {"W", "W", "W"})
        win.key(Qt::Key_W, QString::fromLatin1(c));
    // The caret stands for the layout of the text being typed: its height follows the text size
    // and its left edge the width of the letters so far.
    auto caret = [&] { return win.w->inputMethodQuery(Qt::ImCursorRectangle).toRect(); };
    const QRect opening = caret();
    ASSERT_GT(opening.height(), 0);
    TextFormatDialog d(surface_host(win.mw));
    // A live edit is enough: neither OK nor a further key press follows before the caret is read
    // again.
    d.size_spin->setValue(6.0); // three times the opening 2.0 mm
    const QRect bigger = caret();
    // The rectangle is rounded to whole pixels, hence the tolerance: an opening height of 10
    // pixels may grow to 27 or 33 and still pass.
    EXPECT_NEAR(double(bigger.height()) / opening.height(), 3.0, 0.35);
    // Measured from the anchor, the typed width has to more than double. With the caret 40 pixels
    // away at first, it must now be over 80, and about 120 is expected.
    EXPECT_GT(bigger.left() - win.at(7412350.0, 5432150.0).x(), 2 * (opening.left() - win.at(7412350.0, 5432150.0).x()));
    d.reject();
    // The same rectangle to the pixel: Cancel has to lay the text out again with the old size, not
    // just put the setting back.
    EXPECT_EQ(caret(), opening);
    // Opening and cancelling the dialog must not end the typing; the text can still be continued.
    EXPECT_EQ(*win.w->tools().get<TextTool>().drawing_text_stage, QStringLiteral("editing"));
}

TEST(TextFormat, RunnerNeedsAProject)
{
    ProjectWindow o;
    o.mw.project().project_name.clear();
    o.mw.project().project_folder.clear();
    o.mw.last_command_name.clear();
    bool shown = false;
    // If a dialog does open by mistake, this closes it, so the test fails and doesn't hang in the
    // dialog's event loop.
    QTimer::singleShot(0, [&] {
        if (auto* d = dynamic_cast<TextFormatDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            d->reject();
        }
    });
    o.mw.menu_cad_format_text();
    EXPECT_FALSE(shown);
    EXPECT_TRUE(o.mw.last_command_name.isEmpty());
    ASSERT_FALSE(o.dialogs->calls.empty());
    EXPECT_EQ(o.dialogs->calls.back().kind, "warning");
    EXPECT_EQ(o.dialogs->calls.back().title, "Проект не открыт");
    // The callback refers to the local variable shown and no event loop has run it yet. It has to
    // run before this test returns, or it would later write to a variable that no longer exists.
    QApplication::processEvents();
}
