// Format › Line type on the real window: which size fields each type enables, one-decimal
// fields whose shown value is what OK stores, Cancel restoring without writing, and the
// style a new line is stamped with after OK.
#include "app/dialog_service.h"
#include "app/format_defaults.h"
#include "app/main_window.h"
#include "chrome/line_format_dialog.h"
#include "surface/main_window_surface_host.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Drives the line dialog on a real window and follows a value from the widget to the window's
// field, the settings file and the style of a new line. Widget changes reach the window at once;
// Cancel puts the opening values back, and OK writes the file. Opening values must therefore be
// set on the window before the dialog is built. Each test gets its own window with a project in a
// temporary folder, declared first so that it outlives the window.
struct OpenWindow {
    QTemporaryDir folder;
    MainWindow w;
    OpenWindow()
    {
        w.set_dialogs(std::make_unique<ScriptedDialogService>());
        w.project().project_name = QStringLiteral("site");
        w.project().project_folder = folder.path();
    }
};

// Returns JSON text, so strings keep their quotes and a float stays 6.0, not 6; the tests compare
// the stored type as well as the value.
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

// The marker stands for a file that cannot be opened, so "no file before, none after" compares
// equal, while a newly created empty file would differ.
QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// A key the combo does not hold gives index -1, which clears the choice.
void choose(LineFormatDialog& d, const char* type) { d.type_combo->setCurrentIndex(d.type_combo->findData(type)); }

} // namespace

TEST(LineFormat, NormalisersTakeExactTypesAndSizesFromATenth)
{
    for (const char* t : {"solid", "dashed", "dash_dot", "dotted"})
        EXPECT_EQ(normalize_line_type(t), t);
    // There is no trimming, case folding or repair: a hyphen for the underscore is enough to fall
    // back to solid.
    for (const char* bad : {"dash-dot", "Dashed", " dotted", ""})
        EXPECT_EQ(normalize_line_type(bad), "solid") << bad;
    // NaN takes the fallback, 5.0, but zero is raised to the floor of 0.1. Values above the floor
    // are not rounded.
    EXPECT_DOUBLE_EQ(normalize_positive_mm(std::nan(""), 5.0), 5.0);
    EXPECT_DOUBLE_EQ(normalize_positive_mm(0.0, 5.0), 0.1);
    EXPECT_DOUBLE_EQ(normalize_positive_mm(0.35, 5.0), 0.35);
    // Short colours have each digit doubled and come out in lower case.
    EXPECT_EQ(normalize_line_color("#0F0"), "#00ff00");
}

TEST(LineFormat, EachTypeEnablesItsDashFieldsAlsoWhenLoaded)
{
    OpenWindow o;
    o.w.line_type = QStringLiteral("dash-dot");
    LineFormatDialog d(surface_host(o.w));
    EXPECT_EQ(d._current_type(), "solid");
    struct Case {
        const char* type;
        bool dash, dash2, gap;
    };
    // The dialog starts on solid, so solid comes last: choosing the current entry again would send
    // no change signal, and this order also shows the fields being switched off again.
    for (const Case& c : {Case{"dashed", true, false, true}, Case{"dash_dot", true, true, true},
                          Case{"dotted", true, false, true}, Case{"solid", false, false, false}}) {
        choose(d, c.type);
        EXPECT_EQ(d.dash_spin->isEnabled(), c.dash) << c.type;
        EXPECT_EQ(d.dash2_spin->isEnabled(), c.dash2) << c.type;
        EXPECT_EQ(d.gap_spin->isEnabled(), c.gap) << c.type;
        EXPECT_TRUE(d.width_spin->isEnabled());
        EXPECT_EQ(o.w.line_type, c.type); // applied live
    }
    o.w.line_type = QStringLiteral("dash_dot");
    // Nothing is chosen in this second dialog, so the enabled field shows that loading applies the
    // same rule as a change.
    LineFormatDialog loaded(surface_host(o.w));
    EXPECT_TRUE(loaded.dash2_spin->isEnabled());
}

TEST(LineFormat, CancelRestoresTheSixOpeningValuesAndWritesNothing)
{
    OpenWindow o;
    o.w.line_type = QStringLiteral("dotted");
    // Below the 0.1 floor on purpose: Cancel gives back 0.1, not 0.05.
    o.w.line_dash_gap_mm = 0.05;
    const QString path = o.w._get_settings_file_path();
    const QByteArray before = file_bytes(path);
    LineFormatDialog d(surface_host(o.w));
    choose(d, "dashed");
    d.width_spin->setValue(0.7);
    d.dash_spin->setValue(8);
    d.dash2_spin->setValue(3);
    d.gap_spin->setValue(2);
    d._set_color_button("#123456");
    EXPECT_DOUBLE_EQ(o.w.line_width_mm, 0.7);
    EXPECT_DOUBLE_EQ(o.w.line_dash_length_mm, 8);
    d.cancel_button->click();
    EXPECT_EQ(o.w.line_type, "dotted");
    // The test never set this width or the two dash lengths, so these are the values the window
    // started with.
    EXPECT_DOUBLE_EQ(o.w.line_width_mm, 0.1);
    EXPECT_DOUBLE_EQ(o.w.line_dash_length_mm, 5.0);
    EXPECT_DOUBLE_EQ(o.w.line_dash_length2_mm, 1.0);
    EXPECT_DOUBLE_EQ(o.w.line_dash_gap_mm, 0.1); // normalised opening value
    EXPECT_EQ(o.w.line_color, "#000000");
    EXPECT_EQ(file_bytes(path), before);
}

TEST(LineFormat, OkKeepsAnUntouchedStoredValueAndNewLinesCarryThem)
{
    OpenWindow o;
    o.w.line_width_mm = 0.25;
    LineFormatDialog d(surface_host(o.w));
    // Compared through the spin box's own formatting, so the decimal sign of the locale does not
    // matter.
    EXPECT_EQ(d.width_spin->text(), d.width_spin->textFromValue(0.3)); // shown with one decimal
    choose(d, "dash_dot");
    d.dash_spin->setValue(6);
    // Set while dash_dot is chosen, the one type that enables this field.
    d.dash2_spin->setValue(1.5);
    d.gap_spin->setValue(1.2);
    d._set_color_button("#AA0000");
    choose(d, "dashed"); // dash length 2 now disabled, still stored
    d.ok_button->click();
    EXPECT_EQ(settings_json(o.w, "line_type"), "\"dashed\"");
    EXPECT_EQ(settings_json(o.w, "line_width_mm"), "0.25"); // untouched: the stored value, not its text
    EXPECT_EQ(settings_json(o.w, "line_dash_length_mm"), "6.0");
    EXPECT_EQ(settings_json(o.w, "line_dash_length2_mm"), "1.5");
    EXPECT_EQ(settings_json(o.w, "line_dash_gap_mm"), "1.2");
    EXPECT_EQ(settings_json(o.w, "line_color"), "\"#aa0000\"");
    const DataMap style = line_style_data(o.w, QStringLiteral("500"));
    EXPECT_EQ((*style.find("line_type")).as_text(), "dashed");
    EXPECT_DOUBLE_EQ((*style.find("line_width_mm")).to_double(), 0.25);
    EXPECT_EQ((*style.find("line_color")).as_text(), "#aa0000");
    // 6 mm at scale 1:500 is 6 * 500 / 1000 = 3.0 m; the width above stays in millimetres.
    EXPECT_DOUBLE_EQ((*style.find("dash_length_m")).to_double(), 3.0);
}
