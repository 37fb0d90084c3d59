// Format › Dimensions on the real window: live edits reach the window's style at once,
// Cancel puts back both colours as they opened, OK writes the thirteen keys (read back by
// Python's json), and the next dimension reads the chosen precision.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "app/text_font.h"
#include "chrome/dimension_format_dialog.h"
#include "surface/main_window_surface_host.h"
#include "cogo/dimension_modes_gui.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The folder is declared before the window and so is destroyed after it, which keeps the project
// folder in place for the window's whole life. Project name and folder together make the project
// count as open.
struct OpenWindow {
    QTemporaryDir folder;
    MainWindow w;
    ScriptedDialogService* dialogs = nullptr;
    OpenWindow()
    {
        auto d = std::make_unique<ScriptedDialogService>();
        // The window takes ownership in the next line. This plain pointer is kept to read the
        // recorded calls and is valid only while the window keeps this service.
        dialogs = d.get();
        w.set_dialogs(std::move(d));
        w.project().project_name = QStringLiteral("site");
        w.project().project_folder = folder.path();
    }
};

// The thirteen dimension keys of the settings file as one JSON object, in key order.
QString dim_settings_json(MainWindow& w)
{
    QString out;
    // Every key that starts with dim_ is picked up, so an extra or missing key changes the text
    // and fails the comparison.
    const int rc = test_support::run_python(
        {QStringLiteral("-c"),
         QStringLiteral("import json,sys; g=json.load(open(sys.argv[1], encoding='utf-8'))['global_settings']; "
                        "sys.stdout.write(json.dumps({k: g[k] for k in sorted(g) if k.startswith('dim_')}, "
                        "sort_keys=True))"),
         w._get_settings_file_path()},
        &out);
    EXPECT_EQ(rc, 0) << out.toStdString();
    return out;
}

QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// findData gives -1 for a value the list lacks, which leaves the combo without a selection, so a
// misspelt value shows up in the expectations that follow.
void choose_data(QComboBox* combo, const char* data) { combo->setCurrentIndex(combo->findData(data)); }

} // namespace

TEST(DimensionFormat, LoadsStoredValuesNormalised)
{
    QTemporaryDir fonts;
    // Points the program's font folder at a path that does not exist, so fonts shipped with the
    // program do not affect the list. The setting is not part of the window, hence the reset at
    // the end of the test.
    set_program_font_folder_for_tests(fonts.filePath(QStringLiteral("none")));
    OpenWindow o;
    // Each stored value tests one rule: the capital in "Arrow" is ignored, 0.25 is shown as 0.3, a
    // zero offset is kept and not replaced by a default, and five decimals, which the list lacks,
    // fall back to "0.00".
    o.w.dim_arrow_style = QStringLiteral("Arrow");
    o.w.dim_arrow_size_mm = 0.25;
    o.w.dim_offset_from_object_mm = 0.0;
    o.w.dim_value_precision = QStringLiteral("0.00000");
    o.w.dim_angle_display = QStringLiteral("dms");
    o.w.dim_text_font = QStringLiteral("Private Font");
    DimensionsFormatDialog d(surface_host(o.w));
    EXPECT_TRUE(d.style_buttons.at("arrow")->isChecked());
    // The expected text comes from the spin box itself, so the decimal separator of the locale
    // does not matter.
    EXPECT_EQ(d.size_spin->text(), d.size_spin->textFromValue(0.3)); // one decimal shown
    EXPECT_DOUBLE_EQ(d.offset_spin->value(), 0.0);
    EXPECT_EQ(d.precision_combo->currentData().toString(), "0.00");
    EXPECT_EQ(d.angle_combo->currentData().toString(), "dms");
    // A family outside the list is appended as the last item and selected.
    EXPECT_EQ(d.text_font_combo->count(), 6);
    EXPECT_EQ(d.text_font_combo->currentIndex(), 5);
    EXPECT_EQ(d.text_font_combo->currentText(), "Private Font");
    QStringList precisions;
    for (int i = 0; i < d.precision_combo->count(); ++i)
        precisions << d.precision_combo->itemText(i);
    EXPECT_EQ(precisions, QStringList({"0", "0.0", "0.00", "0.000", "0.0000"}));
    set_program_font_folder_for_tests(std::nullopt);
}

TEST(DimensionFormat, CancelRestoresBothColoursAndEveryLiveEditWithoutWriting)
{
    OpenWindow o;
    o.w.dim_color = QStringLiteral("#112233");
    o.w.dim_text_color = QStringLiteral("#445566");
    // Saved first, so there is a settings file whose bytes can be compared after the cancel.
    o.w.save_settings();
    const QByteArray before = file_bytes(o.w._get_settings_file_path());
    DimensionsFormatDialog d(surface_host(o.w));
    EXPECT_EQ(d.color_button->text(), "#112233");
    // Changes only the dialog's own colour; the window's style follows through the next call.
    d._set_color_button("#AA0000");
    apply_dimensions_format_settings(surface_host(o.w), DataMap{{"dim_color", d._color}}); // what a chosen colour does
    d.style_buttons.at("thick_slash")->setChecked(true);
    d.offset_spin->setValue(0.0);
    choose_data(d.precision_combo, "0.000");
    // Only dim_color was passed, yet the text colour follows it, in lower case. This is why Cancel
    // has to remember the two colours separately.
    EXPECT_EQ(o.w.dim_text_color, "#aa0000");
    EXPECT_EQ(o.w.dim_arrow_style, "thick_slash");
    EXPECT_DOUBLE_EQ(o.w.dim_offset_from_object_mm, 0.0);
    EXPECT_EQ(o.w.dim_value_precision, "0.000");
    d.cancel_button->click();
    EXPECT_EQ(o.w.dim_color, "#112233");
    EXPECT_EQ(o.w.dim_text_color, "#445566");
    // The test never set the arrow style, offset or precision, so these are the values a new
    // window starts with.
    EXPECT_EQ(o.w.dim_arrow_style, "arrow");
    EXPECT_DOUBLE_EQ(o.w.dim_offset_from_object_mm, 10.0);
    EXPECT_EQ(o.w.dim_value_precision, "0.00");
    EXPECT_EQ(file_bytes(o.w._get_settings_file_path()), before);
}

TEST(DimensionFormat, OkWritesThirteenKeysWithOneColourAndTheNextDimensionFollows)
{
    OpenWindow o;
    o.w.dim_color = QStringLiteral("#112233");
    o.w.dim_text_color = QStringLiteral("#445566");
    // Not edited in the dialog, so it must reach the file as 0.25 without being rounded.
    o.w.dim_text_size_mm = 0.25;
    o.w.project().survey_scale = QStringLiteral("1000");
    DimensionsFormatDialog d(surface_host(o.w));
    // Nothing applies this colour to the window before OK, so the click itself has to carry it
    // into both colour keys.
    d._set_color_button("#00AA00");
    d.style_buttons.at("thin_slash")->setChecked(true);
    d.extension_spin->setValue(0.0);
    d.size_spin->setValue(3.5);
    choose_data(d.precision_combo, "0.000");
    choose_data(d.angle_combo, "dms");
    d.text_underline_check->setChecked(true);
    d.ok_button->click();
    EXPECT_EQ(dim_settings_json(o.w),
              "{\"dim_angle_display\": \"dms\", \"dim_arrow_size_mm\": 3.5, \"dim_arrow_style\": \"thin_slash\", "
              "\"dim_color\": \"#00aa00\", \"dim_extension_line_mm\": 0.0, \"dim_offset_from_object_mm\": 10.0, "
              "\"dim_text_bold\": false, \"dim_text_color\": \"#00aa00\", \"dim_text_font\": \"Open Sans\", "
              "\"dim_text_italic\": false, \"dim_text_size_mm\": 0.25, \"dim_text_underline\": true, "
              "\"dim_value_precision\": \"0.000\"}");
    // A dimension 10 units long is written with three decimals, "10.000", only if the new
    // precision reached the window's style.
    const auto bundle = make_aligned_dimension_geometry(surface_host(o.w), QPointF(0, 0), QPointF(10, 0));
    ASSERT_TRUE(bundle);
    const DataValue* value = bundle->text.find(QStringLiteral("text"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->as_text(), "10.000");
}

TEST(DimensionFormat, AFamilyWithoutItalicUnchecksAndDisablesItAtOnce)
{
    OpenWindow o;
    o.w.dim_text_font = QStringLiteral("DejaVu Math TeX Gyre"); // regular only
    o.w.dim_text_italic = true;
    o.w.dim_text_bold = true;
    DimensionsFormatDialog d(surface_host(o.w));
    // Whether the family lacks an italic depends on the installed fonts. If the database reports
    // one, the checks below have no basis and the test is skipped.
    if (_font_supports_style(QStringLiteral("DejaVu Math TeX Gyre"), false, true))
        GTEST_SKIP() << "the font database does not know the regular-only family";
    EXPECT_FALSE(d.text_italic_check->isEnabled());
    EXPECT_FALSE(d.text_italic_check->isChecked());
    EXPECT_FALSE(d.text_bold_check->isChecked());
    // Remembers the family's place in the list, so the test can leave it for Open Sans and come
    // back.
    const int upright = d.text_font_combo->currentIndex();
    d.text_font_combo->setCurrentIndex(0); // Open Sans
    d.text_italic_check->setChecked(true);
    EXPECT_TRUE(o.w.dim_text_italic);
    d.text_font_combo->setCurrentIndex(upright);
    EXPECT_FALSE(d.text_italic_check->isChecked());
    EXPECT_FALSE(d.text_italic_check->isEnabled());
    // Unchecking the box is not enough: the window's style must lose the flag at once, as with any
    // other live edit.
    EXPECT_FALSE(o.w.dim_text_italic);
    EXPECT_EQ(o.w.dim_text_font, "DejaVu Math TeX Gyre");
    d.cancel_button->click();
    EXPECT_FALSE(o.w.dim_text_italic); // the getter had dropped the flag on opening
}

TEST(DimensionFormat, RunnerNeedsAProjectAndLeavesARepeatableCommand)
{
    OpenWindow o;
    o.w.project().project_name.clear();
    o.w.project().project_folder.clear();
    o.w.last_command_name.clear();
    int opened = 0;
    // The command blocks while its dialog is open, so the closing step is queued beforehand and
    // runs inside the dialog's own event loop. Only a DimensionsFormatDialog is counted.
    auto close_modal = [&] {
        QTimer::singleShot(0, [&] {
            if (auto* d = dynamic_cast<DimensionsFormatDialog*>(QApplication::activeModalWidget())) {
                ++opened;
                d->reject();
            }
        });
    };
    close_modal();
    o.w.menu_cad_format_dimensions();
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(o.w.last_command_name.isEmpty());
    ASSERT_FALSE(o.dialogs->calls.empty());
    EXPECT_EQ(o.dialogs->calls.back().kind, "warning");
    EXPECT_EQ(o.dialogs->calls.back().title, "Проект не открыт");
    // No dialog opened, so the queued step is still waiting. It is run here, finds nothing to
    // close, and cannot disturb the count of the next window.
    QApplication::processEvents();

    OpenWindow p;
    close_modal();
    p.w.menu_cad_format_dimensions();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(p.w.last_command_name, "Формат размеров");
    close_modal();
    // Repeating goes through the recorded command and opens the dialog again, which brings the
    // count to 2.
    p.w.invoke_repeat_last_command();
    EXPECT_EQ(opened, 2);
}
