// Select › Properties on the real window: the targets and what the dialog opens with,
// "Применить" writing only the fields the user changed as one undo step (undo and redo
// compared on the project document's text), the width of a pixel-styled line, the menu
// item, and Save DXF of a restyled line read back by ezdxf.
#include "app/main_window.h"
#include "app/text_font.h"
#include "canvas/drawing_widget.h"
#include "common/save_dialogs.h"
#include "common/test_support.h"
#include "common/tool_menu.h"
#include "project/project_document.h"
#include "project/project_operations.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "selection/properties_dialog.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

// A real main window with scripted dialogs and a project of three survey points. Member order
// matters: w is initialised from mw, so mw must be declared first, and the temporary folder,
// declared before both, is removed only after the window is destroyed.
struct Window {
    QTemporaryDir dir;
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    SaveDialogs* dialogs = nullptr;
    Window()
    {
        auto s = std::make_unique<SaveDialogs>();
        // The raw pointer is taken before the move, as the unique_ptr is empty afterwards. The
        // window owns the service, so the pointer is good only while the window keeps it.
        dialogs = s.get();
        mw.set_dialogs(std::move(s));
        mw.project().project_name = QStringLiteral("site");
        mw.project().project_folder = dir.path();
        mw.resize(1200, 800);
        w->resize(1000, 700);
        // Survey points frame the view (six- and seven-digit coordinates).
        mw.project().points.assign({make_point("A", 6400000, 5300000, 100), make_point("B", 6400100, 5300000, 101),
                          make_point("C", 6400100, 5300100, 102)});
    }
    DrawElementPtr add(const char* type, DataMap data)
    {
        auto e = std::make_shared<DrawElement>(QString::fromLatin1(type), std::move(data));
        mw.project().draw_elements.push_back(e);
        return e;
    }
    DrawElementPtr line()
    {
        // Pairs put the 53... coordinate first, whereas make_point above takes it as its second
        // number. Both ends fall inside the area framed by the survey points.
        return add("line", {{"p1", DataValue::pair(5300010.0, 6400010.0)}, {"p2", DataValue::pair(5300090.0, 6400010.0)}});
    }
    // The size is in ground metres, while the dialog shows paper millimetres: 2.0 m at 1:500 is 4
    // mm. The text starts blue, so it differs from a line that has no colour of its own.
    DrawElementPtr text(double size_m = 2.0)
    {
        return add("text", {{"position", DataValue::pair(5300050.0, 6400050.0)},
                            {"text", "A"},
                            {"font_size_m", size_m},
                            {"color", DataList{DataValue(0), DataValue(0), DataValue(255)}}});
    }
    // Drawn elements are keyed by uid, not by their place in the list, so these keys need no
    // renumbering.
    static SceneObjectKey key(const DrawElementPtr& e) { return scene_key("draw", {qint64(e->uid)}); }
    // Runs the command with `edit` filling the dialog before "Применить".
    void apply(const std::function<void(EditSelectPropertiesDialog&)>& edit)
    {
        // The answer is queued before the command runs, because the command asks for it while it
        // is executing. Expectations placed inside `edit` are therefore checked with the dialog
        // still open and filled from the selection.
        dialogs->dialog_answers.push_back([edit](QDialog* d) {
            auto* p = dynamic_cast<EditSelectPropertiesDialog*>(d);
            // Any other dialog that takes this answer is rejected, and `edit` does not run.
            if (!p)
                return int(QDialog::Rejected);
            edit(*p);
            return int(QDialog::Accepted);
        });
        show_edit_select_properties(*w);
    }
    // The whole project as saved text, which lets a test compare complete states instead of single
    // fields. The write form and the last argument are fixed, so they add no difference between
    // two calls.
    QByteArray document() const
    {
        return project::write_project_document(project::collect_project_model(mw), project::WriteForm::Save, "t");
    }
    // Gives an empty list when the record has no colour, so a comparison with `red` then fails as
    // an ordinary expectation.
    std::vector<int> color_of(const DataMap& m) const
    {
        std::vector<int> out;
        if (const DataValue* c = m.find("color"))
            for (const DataValue& v : c->as_list())
                out.push_back(static_cast<int>(v.to_double()));
        return out;
    }
};

const std::vector<int> red{255, 0, 0};

} // namespace

TEST(EditSelectProperties, ALineAndATextTakeOneColourInOneUndoStep)
{
    Window t;
    const DrawElementPtr line = t.line();
    const DrawElementPtr text = t.text();
    // A line and a text together make a mixed selection. Width belongs to lines and font to texts,
    // so both fields are off, and colour, which the two share, stays open.
    t.w->selection().selected_scene_object_keys = {Window::key(line), Window::key(text)};
    const QByteArray before = t.document();
    t.apply([](EditSelectPropertiesDialog& d) {
        EXPECT_EQ(d.type_combo->currentText(), "Различный");
        EXPECT_EQ(d.info_label->text(), "Выбрано объектов: 2; не поддерживается для изменения: 0");
        EXPECT_EQ(d.color_button->text(), "Различные");
        EXPECT_FALSE(d.width_spin->isEnabled());
        EXPECT_FALSE(d.font_combo->isEnabled());
        EXPECT_TRUE(d.color_button->isEnabled());
        d._set_current_color(Qt::red);
    });
    ASSERT_EQ(t.mw.project().undo_stack.size(), 1u);
    EXPECT_EQ(t.mw.project().undo_stack.back()->name(), "Свойства выбранных объектов");
    EXPECT_EQ(t.color_of(line->data), red);
    EXPECT_EQ(t.color_of(text->data), red);
    EXPECT_DOUBLE_EQ(text->data.find("font_size_m")->to_double(), 2.0);
    EXPECT_FALSE(line->data.contains("line_width_mm")); // untouched fields stay unwritten
    const QByteArray applied = t.document();
    t.mw.undo_last_action();
    EXPECT_EQ(t.document(), before);
    // Undo brings the document text back but still leaves the project marked as changed.
    EXPECT_TRUE(t.mw.project().project_dirty);
    t.mw.redo_last_action();
    EXPECT_EQ(t.document(), applied);
    // This compares shared pointers, so an equal copy put in the element's place would not pass.
    EXPECT_EQ(t.mw.project().draw_elements[0], line); // the same element, restyled in place
}

TEST(EditSelectProperties, AnEmptySelectionExplainsAndRecordsNothing)
{
    Window t;
    // The project does hold a line, so it is the empty selection alone that brings up the message.
    t.line();
    // Called directly rather than through apply(), since no dialog should open and a queued answer
    // would be left over.
    show_edit_select_properties(*t.w);
    const ScriptedDialogService::Call* info = t.dialogs->last("information");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "Свойства");
    EXPECT_EQ(info->text, "Выберите объекты командой «Выбор», затем откройте «Свойства».");
    EXPECT_EQ(t.dialogs->count("dialog"), 0);
    EXPECT_TRUE(t.mw.project().undo_stack.empty());
}

TEST(EditSelectProperties, ARepeatedKeyIsCountedAsUnsupported)
{
    Window t;
    const SceneObjectKey point = scene_key("point", {QStringLiteral("A")});
    // The first listing becomes a target and the second is counted as skipped, which gives the 1
    // and 1 shown in the dialog's label.
    t.w->selection().selected_scene_object_keys = {point, point};
    const SelectedTargets s = t.w->tools().get<PropertiesTool>().targets();
    EXPECT_EQ(s.targets.size(), 1u);
    EXPECT_EQ(s.skipped, 1);
    t.apply([](EditSelectPropertiesDialog& d) {
        EXPECT_EQ(d.info_label->text(), "Выбрано объектов: 1; не поддерживается для изменения: 1");
        EXPECT_EQ(d.type_combo->currentData().toString(), "linear");
    });
    EXPECT_TRUE(t.mw.project().undo_stack.empty()); // nothing changed
}

TEST(EditSelectProperties, AContourOpensWithItsDefaultsAndAnUntouchedApplyRecordsNothing)
{
    // The thick flag decides the default width, 0.3 mm when set and 0.25 mm otherwise, so both
    // kinds are opened.
    for (const bool index : {false, true}) {
        Window t;
        ElevationContour level;
        level.elevation = 100.0;
        level.thick = index;
        level.polylines = {{{5300010, 6400020}, {5300090, 6400020}}};
        t.mw.project().elevation_contours.push_back(level);
        // First level, first polyline: contour keys carry the two positions.
        const SceneObjectKey key = scene_key("contour", {qint64(0), qint64(0)});
        t.w->selection().selected_scene_object_keys = {key};
        t.apply([&](EditSelectPropertiesDialog& d) {
            EXPECT_EQ(d.width_spin->value(), index ? 0.3 : 0.25);
            EXPECT_EQ(d.line_style_combo->currentText(), "Сплошной");
            EXPECT_NE(d.color_button->text(), "Различные");
        });
        // Accepting the dialog is not enough for an undo entry. The defaults shown here are not
        // stored anywhere on the contour, and an untouched apply must not turn them into an
        // override.
        EXPECT_TRUE(t.mw.project().undo_stack.empty()) << index;
        EXPECT_TRUE(t.w->project().scene_object_style_overrides.empty());

        // A changed width goes into the contour's override alone, and back out on undo.
        const QByteArray before = t.document();
        t.apply([](EditSelectPropertiesDialog& d) { d.width_spin->setValue(0.5); });
        ASSERT_EQ(t.mw.project().undo_stack.size(), 1u);
        const DataMap* record = t.w->project().scene_object_style_overrides.find(key);
        ASSERT_TRUE(record);
        // The whole record is compared, so a colour or line style written along with the width
        // would fail here.
        EXPECT_EQ(*record, (DataMap{{"line_width_mm", 0.5}}));
        t.mw.undo_last_action();
        EXPECT_EQ(t.document(), before);
        // Undo removes the record itself rather than leaving an empty one under the key.
        EXPECT_TRUE(t.w->project().scene_object_style_overrides.empty());
    }
}

TEST(EditSelectProperties, PointLabelsOpenWithTheirFaceAtEveryScale)
{
    // The label's 1.6 is a paper size, so it must read the same at 1:1000 and at 1:500.
    for (const char* scale : {"1000", "500"}) {
        Window t;
        t.mw.project().survey_scale = QString::fromLatin1(scale);
        // Both forms of the label key are selected, one with the point's name alone and one that
        // also names a part of the label. They open together as text with common values.
        t.w->selection().selected_scene_object_keys = {scene_key("point_label", {QStringLiteral("A")}),
                                           scene_key("point_label", {QStringLiteral("B"), QStringLiteral("height")})};
        t.apply([&](EditSelectPropertiesDialog& d) {
            EXPECT_EQ(d.type_combo->currentData().toString(), "text") << scale;
            EXPECT_EQ(d.font_combo->currentText(), "Arial Narrow") << scale;
            EXPECT_DOUBLE_EQ(d.size_spin->value(), 1.6) << scale;
            EXPECT_EQ(d.italic_check->checkState(), Qt::Checked) << scale;
            EXPECT_EQ(d.bold_check->checkState(), Qt::Unchecked) << scale;
            // The italic box is shown as checked but not touched, so it must be missing from the
            // record below.
            d.bold_check->setCheckState(Qt::Checked);
        });
        // Only the box the user changed is written.
        const DataMap* record = t.w->project().scene_object_style_overrides.find(scene_key("point_label", {QStringLiteral("A")}));
        ASSERT_TRUE(record) << scale;
        EXPECT_EQ(*record, (DataMap{{"font_bold", true}})) << scale;
    }
}

TEST(EditSelectProperties, AnOversizedTextKeepsItsSizeWhenOnlyTheColourChanges)
{
    Window t;
    t.mw.project().survey_scale = QStringLiteral("500");
    const DrawElementPtr text = t.text(75.0); // 150 mm at 1:500
    t.w->selection().selected_scene_object_keys = {Window::key(text)};
    t.apply([](EditSelectPropertiesDialog& d) {
        // 75 m at 1:500 is 150 mm, which the field cuts down to 100. Writing the shown value back
        // would shrink the text to 50 m, so a size may be written only after the user has changed
        // it.
        EXPECT_DOUBLE_EQ(d.size_spin->value(), 100.0); // the field's maximum
        d._set_current_color(Qt::red);
    });
    EXPECT_EQ(t.color_of(text->data), red);
    EXPECT_DOUBLE_EQ(text->data.find("font_size_m")->to_double(), 75.0);

    // A size the user types is written in ground metres.
    t.apply([](EditSelectPropertiesDialog& d) { d.size_spin->setValue(3.0); });
    // 3 mm on paper at 1:500 is 3 × 0.5 = 1.5 m on the ground.
    EXPECT_DOUBLE_EQ(text->data.find("font_size_m")->to_double(), 1.5);
}

TEST(EditSelectProperties, APixelWidthOpensInPaperMillimetresOfTheView)
{
    Window t;
    t.mw.project().survey_scale = QStringLiteral("500");
    const DrawElementPtr line = t.line();
    line->data.set("line_width_px", 4.0);
    t.w->selection().selected_scene_object_keys = {Window::key(line)};
    // The scale is read from the view as laid out now, because a pixel width has no fixed paper
    // size: it depends on the zoom as well as on the survey scale.
    const SceneState state = t.w->_build_scene_state();
    ASSERT_TRUE(state.valid);
    // 4 px / (k 0.5 × the view's pixels per metre).
    const double expected = std::nearbyint(4.0 / (0.5 * state.scale) * 100.0) / 100.0;
    // Guards the comparison below: at a very large scale the width would round to zero, and a
    // field left at zero would pass too.
    ASSERT_GT(expected, 0.0);
    t.apply([&](EditSelectPropertiesDialog& d) {
        EXPECT_DOUBLE_EQ(d.width_spin->value(), expected);
        // The style is found by its stored value, not by the translated text in the list. Choosing
        // a dash opens the dash length and leaves the dot length closed, since this pattern has no
        // dots.
        d.line_style_combo->setCurrentIndex(d.line_style_combo->findData("dash"));
        EXPECT_TRUE(d.dash_spin->isEnabled());
        EXPECT_FALSE(d.dot_spin->isEnabled());
    });
    // A new style takes its lengths from the fields (2.0 and 1.0 mm at k 0.5); the width
    // was not touched, so the pixel width stays.
    EXPECT_EQ(line->data.find("line_style")->as_text(), "dash");
    EXPECT_DOUBLE_EQ(line->data.find("dash_length_m")->to_double(), 1.0);
    EXPECT_DOUBLE_EQ(line->data.find("gap_length_m")->to_double(), 0.5);
    EXPECT_DOUBLE_EQ(line->data.find("line_width_px")->to_double(), 4.0);
    EXPECT_FALSE(line->data.contains("line_width_mm"));

    t.apply([](EditSelectPropertiesDialog& d) { d.width_spin->setValue(0.35); });
    EXPECT_DOUBLE_EQ(line->data.find("line_width_mm")->to_double(), 0.35);
    // A typed width replaces the pixel width, so the line never ends up with two widths that
    // disagree.
    EXPECT_FALSE(line->data.contains("line_width_px"));
}

TEST(EditSelectProperties, TheMenuItemIsAlwaysEnabledAndOpensTheDialog)
{
    Window t;
    const DrawElementPtr line = t.line();
    // The helper answers a menu while it is open, so the call that opens it is passed as a
    // function and can be run twice, first without and then with a selection.
    const auto menu = [&] { show_edit_select_context_menu(*t.w, QPoint(10, 10)); };
    // Without a selection the item still runs and tells how to select.
    EXPECT_TRUE(answer_tool_menu(menu, QStringLiteral("Свойства")).contains("Свойства"));
    // The item runs through the same command as elsewhere, so an empty selection brings the
    // message and no dialog.
    EXPECT_EQ(t.dialogs->count("dialog"), 0);
    ASSERT_TRUE(t.dialogs->last("information"));
    EXPECT_EQ(t.dialogs->last("information")->text, "Выберите объекты командой «Выбор», затем откройте «Свойства».");
    t.w->selection().selected_scene_object_keys = {Window::key(line)};
    const QStringList texts = answer_tool_menu(menu, QStringLiteral("Свойства"));
    EXPECT_TRUE(texts.contains("Свойства"));
    EXPECT_EQ(t.dialogs->count("dialog"), 1); // opened, then cancelled
    EXPECT_EQ(t.dialogs->last("dialog")->title, "Свойства");
    EXPECT_TRUE(t.mw.project().undo_stack.empty());
}

TEST(EditSelectProperties, SaveDxfWritesTheAppliedColourAndWidth)
{
    // The saved file is read back by a Python module, so the test is skipped where that is not
    // installed.
    if (!test_support::python_has_module(QStringLiteral("ezdxf")))
        GTEST_SKIP() << "python3-ezdxf not installed";
    Window t;
    const DrawElementPtr line = t.line();
    t.w->selection().selected_scene_object_keys = {Window::key(line)};
    t.apply([](EditSelectPropertiesDialog& d) {
        d._set_current_color(Qt::red);
        d.width_spin->setValue(0.5);
    });
    const QString path = t.dir.filePath("plan.dxf");
    t.dialogs->file_answers.push_back(path);
    // The save dialog is answered twice over, with the path and with the chosen filter; the filter
    // selects the DXF 2010 form.
    t.dialogs->filter_answers.push_back(QStringLiteral("DXF files 2010 (*.dxf)"));
    t.mw.menu_file_save_dxf();
    const QJsonObject r = test_support::check_dxf_with_ezdxf(path);
    QJsonArray drawn;
    // Other project content, such as the survey points, may be in the file too, so only entities
    // on the layer of drawn elements are counted.
    for (const QJsonValue& v : r.value("entities").toArray())
        if (v.toObject().value("layer").toString() == "Draw")
            drawn.append(v);
    ASSERT_EQ(drawn.size(), 1);
    const QJsonObject e = drawn[0].toObject();
    // The colour is written in two ways: the 24-bit value, and the nearest indexed colour, where 1
    // is red. DXF line weights are in hundredths of a millimetre, so 0.5 mm gives 50.
    EXPECT_EQ(e.value("true_color").toInt(), 0xFF0000);
    EXPECT_EQ(e.value("color").toInt(), 1);
    EXPECT_EQ(e.value("lineweight").toInt(), 50);
}

TEST(EditSelectProperties, TheFontListIsTwoFamiliesWithoutTheFolderAndSortedWithIt)
{
    QTemporaryDir fonts;
    // A folder that does not exist leaves the two built-in families, in their own order and not
    // sorted.
    set_program_font_folder_for_tests(fonts.filePath(QStringLiteral("none")));
    EXPECT_EQ(_load_project_fonts(), (QStringList{"Arial Narrow", "Arial"}));
    const QString sans = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (QFile::exists(sans)) {
        // Two copies of one font, with the extension in upper and in lower case. Both files are
        // registered, but they carry the same family, so the list gains a single name.
        ASSERT_TRUE(QFile::copy(sans, fonts.filePath(QStringLiteral("A.TTF"))));
        ASSERT_TRUE(QFile::copy(sans, fonts.filePath(QStringLiteral("c.ttf"))));
        set_program_font_folder_for_tests(fonts.path());
        // The count covers the whole run and may already include earlier fonts, so only the
        // difference is checked. Two loads of two files must add 2, not 4.
        const int registered = registered_font_file_count();
        EXPECT_EQ(_load_project_fonts(), (QStringList{"Arial", "Arial Narrow", "DejaVu Sans"}));
        _load_project_fonts();
        EXPECT_EQ(registered_font_file_count(), registered + 2); // each file once per run
    }
    // The folder is a setting shared by the whole program, so it is cleared for the tests that
    // follow.
    set_program_font_folder_for_tests(std::nullopt);
}

TEST(EditSelectProperties, NetworkSignsFixTheStyleForTheWholeSelectionAndKeepOnlyTheWidth)
{
    Window t;
    LineSignRecord sign;
    sign.block_name = QStringLiteral("any");
    // The same record goes into both lists, so the different treatment below comes from the kind
    // of the key alone.
    t.mw.project().lines_networks_symbols.push_back(sign);
    t.mw.project().lines_vegetation_symbols.push_back(sign);
    const DrawElementPtr line = t.line();
    const SceneObjectKey network = scene_key("lines_networks", {qint64(0)});
    const SceneObjectKey strip = scene_key("lines_vegetation", {qint64(0)});
    // The strip starts with a dash pattern in its override, to show that a width change clears it.
    // The user never touches the style field.
    t.w->project().scene_object_style_overrides.set(strip, DataMap{{"line_style", "dash"}, {"dash_length_m", 3.0}});
    t.w->selection().selected_scene_object_keys = {Window::key(line), strip};
    t.apply([](EditSelectPropertiesDialog& d) {
        EXPECT_TRUE(d.line_style_combo->isEnabled()); // plantation strips leave the style open
        d.width_spin->setValue(0.4);
    });
    // The strip keeps a width only; its pattern keys go.
    EXPECT_EQ(*t.w->project().scene_object_style_overrides.find(strip), (DataMap{{"line_width_mm", 0.4}}));
    EXPECT_DOUBLE_EQ(line->data.find("line_width_mm")->to_double(), 0.4);

    // One network sign is enough to close the style and dash fields for the drawn line selected
    // with it, while the width stays open for both.
    t.w->selection().selected_scene_object_keys = {Window::key(line), network};
    t.apply([](EditSelectPropertiesDialog& d) {
        EXPECT_FALSE(d.line_style_combo->isEnabled());
        EXPECT_FALSE(d.dash_spin->isEnabled());
        EXPECT_TRUE(d.width_spin->isEnabled());
        EXPECT_EQ(d.line_style_combo->styleSheet(), INACTIVE_FIELD_STYLE);
    });
}

// The next frame after each step draws the contour as the step left it: red after the
// apply and the redo, its own colour after the undo.
TEST(EditSelectProperties, TheCanvasRedrawsARestyledContourAfterApplyUndoAndRedo)
{
    Window t;
    ElevationContour level;
    level.elevation = 100.0;
    level.polylines = {{{5300010, 6400020}, {5300090, 6400020}}};
    t.mw.project().elevation_contours.push_back(level);
    const SceneState state = t.w->_build_scene_state();
    ASSERT_TRUE(state.valid);
    // The end points are worked out once and reused for every frame, so the view must not move
    // between the steps. Both ends share the coordinate 6400020, so the contour lies along one
    // screen row and a.y() serves for its whole length.
    const QPointF a = state.to_screen_coords(5300010, 6400020), b = state.to_screen_coords(5300090, 6400020);
    // Red pixels within 3 px of the contour's screen line (the thin line lies across two
    // rows of pixels, each half covered).
    const auto red_on_contour = [&] {
        QImage img(t.w->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        QPainter p(&img);
        // Painted straight into an image, so each call gives a finished frame without waiting for
        // the event loop.
        t.w->_paint_event_draw(p);
        p.end();
        int n = 0;
        for (int x = int(std::min(a.x(), b.x())); x <= int(std::max(a.x(), b.x())); ++x)
            for (int y = int(a.y()) - 3; y <= int(a.y()) + 3; ++y) {
                const QColor c = img.pixelColor(x, y);
                // Pure red covering half of a white pixel gives about (255, 128, 128), which the
                // limit of 150 lets in. Each matching pixel adds one, so a column can count twice
                // when the line is split over two rows.
                n += c.red() >= 240 && c.green() <= 150 && c.blue() <= 150; // red, or red half-covering
            }
        return n;
    };
    const int length_px = int(std::abs(b.x() - a.x()));
    // A very short line would make the share of red pixels below meaningless.
    ASSERT_GT(length_px, 100);
    // The contour's own colour must not pass as red, or the later counts would prove nothing.
    ASSERT_EQ(red_on_contour(), 0);
    t.w->selection().selected_scene_object_keys = {scene_key("contour", {qint64(0), qint64(0)})};
    t.apply([](EditSelectPropertiesDialog& d) { d._set_current_color(Qt::red); });
    ASSERT_EQ(t.mw.project().undo_stack.size(), 1u);
    t.w->selection().selected_scene_object_keys.clear(); // no selection mark over the line
    // Nine tenths of the length leaves room for the ends and for smoothing: a line of 600 px needs
    // more than 540 red pixels.
    EXPECT_GT(red_on_contour(), length_px * 9 / 10);
    t.mw.undo_last_action();
    // No red at all may remain, so a cached picture of the restyled contour would be caught here.
    EXPECT_EQ(red_on_contour(), 0);
    t.mw.redo_last_action();
    EXPECT_GT(red_on_contour(), length_px * 9 / 10);
}
