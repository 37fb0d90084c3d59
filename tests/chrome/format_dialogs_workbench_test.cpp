// The Format dialogs and the dimension style on a plain workbench, without a window: the
// dialogs open with the workbench's drawing-format defaults and in its language, change
// the defaults live, OK saves the settings once, Cancel puts the opening values back and
// saves nothing; the menu runner asks for a project first and then sets Repeat under the
// dialog's title. A workbench without format defaults gets the built-in ones and keeps
// nothing.
#include "app/menu_starters.h"
#include "app/settings_document.h"
#include "chrome/dimension_format_dialog.h"
#include "chrome/line_format_dialog.h"
#include "chrome/point_format_dialog.h"
#include "cogo/dimension_modes_gui.h"
#include "surface/surface_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QTimer>

namespace {

// Runs the Format dialogs and the dimension-style functions against a stub host that owns one
// DrawingFormatValues, counts saves and answers in English. Both accessors hand out the same
// object, so an edit made through edit_format_values is at once visible through format_values and
// in the tests. A test sets the opening values, builds a dialog, changes its widgets, ends it with
// accept or reject, and then compares the values and the save count. The menu runner test lets the
// dialog open modally and closes it from a timer.
class FormatBench : public PlainSurfaceHost {
public:
    DrawingFormatValues values;
    int saves = 0;
    bool has_project = true;

    const DrawingFormatValues* format_values() const override { return &values; }
    DrawingFormatValues* edit_format_values() override { return &values; }
    bool save_settings(QString*) override
    {
        ++saves;
        return true;
    }
    bool check_project_exists() override { return has_project; }
    WorkbenchSettings settings() const override
    {
        WorkbenchSettings s;
        s.language = QStringLiteral("English");
        return s;
    }
};

// Closes the modal dialog once it is up (title-bar close, as a user would).
void close_modal_dialog_when_shown(QString* title)
{
    // Must be armed before the blocking call that opens the dialog, because the shot fires inside
    // that dialog's own event loop. While no modal widget is up it re-arms itself every 10 ms, so
    // the string behind title has to outlive the wait. The title is read before close, while the
    // dialog is sure to exist.
    QTimer::singleShot(10, [title] {
        if (QWidget* d = QApplication::activeModalWidget()) {
            *title = d->windowTitle();
            d->close();
            return;
        }
        close_modal_dialog_when_shown(title);
    });
}

} // namespace

TEST(FormatDialogsOnAWorkbench, PointDialogChangesTheWorkbenchValuesLiveAndOkSavesOnce)
{
    FormatBench bench;
    bench.values.point_format = QStringLiteral("circle");
    bench.values.point_size_mm = 0.5;
    PointFormatDialog d(bench);
    EXPECT_EQ(d.parentWidget(), nullptr);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Point format"));
    EXPECT_TRUE(d.format_buttons.at(QStringLiteral("circle"))->isChecked());
    EXPECT_DOUBLE_EQ(d.size_spin->value(), 0.5);

    // Setting the widgets by code runs the same change signals as a click, so the bench already
    // holds the new values before accept.
    d.format_buttons.at(QStringLiteral("filled-circle"))->setChecked(true);
    d.size_spin->setValue(1.25);
    EXPECT_EQ(bench.values.point_format, QStringLiteral("filled-circle"));
    EXPECT_DOUBLE_EQ(bench.values.point_size_mm, 1.25);
    EXPECT_EQ(bench.saves, 0);
    d.accept();
    EXPECT_EQ(bench.values.point_format, QStringLiteral("filled-circle"));
    EXPECT_EQ(bench.saves, 1);
}

TEST(FormatDialogsOnAWorkbench, CancelPutsBackTheOpeningValuesAndSavesNothing)
{
    FormatBench bench;
    // Set before the dialog is built: Cancel restores what the dialog found when it opened.
    bench.values.line_type = QStringLiteral("dashed");
    bench.values.line_width_mm = 0.35;
    LineFormatDialog d(bench);
    // Looked up by the stored key, not the label, so the choice does not depend on the dialog's
    // language.
    d.type_combo->setCurrentIndex(d.type_combo->findData(QStringLiteral("dotted")));
    d.width_spin->setValue(2.0);
    EXPECT_EQ(bench.values.line_type, QStringLiteral("dotted"));
    EXPECT_DOUBLE_EQ(bench.values.line_width_mm, 2.0);
    d.reject();
    EXPECT_EQ(bench.values.line_type, QStringLiteral("dashed"));
    EXPECT_DOUBLE_EQ(bench.values.line_width_mm, 0.35);
    EXPECT_EQ(bench.saves, 0);
}

TEST(FormatDialogsOnAWorkbench, DimensionStyleAndGeometryFollowTheWorkbench)
{
    FormatBench bench;
    // The map names one colour only, yet the text colour follows it, and the name red is stored as
    // #ff0000.
    apply_dimensions_format_settings(bench, DataMap{{QStringLiteral("dim_color"), QStringLiteral("red")}});
    EXPECT_EQ(bench.values.dim_color, QStringLiteral("#ff0000"));
    EXPECT_EQ(bench.values.dim_text_color, QStringLiteral("#ff0000"));
    EXPECT_EQ(bench.saves, 0);
    // The third argument asks for a save; without it the call above left the count at 0.
    apply_dimensions_format_settings(bench, DataMap{{QStringLiteral("dim_text_size_mm"), 4.0}}, true);
    EXPECT_EQ(bench.saves, 1);
    // At scale 1:500 one millimetre on paper is 500 / 1000 = 0.5 m on the ground, so the 4 mm text
    // set above becomes 4 * 0.5 = 2.0 m.
    bench.project().survey_scale = QStringLiteral("500");
    EXPECT_DOUBLE_EQ(survey_scale_k(bench), 0.5);
    EXPECT_DOUBLE_EQ(current_dimension_text_format_data(bench).font_size_m, 2.0);
    EXPECT_TRUE(make_aligned_dimension_geometry(bench, {0, 0}, {5, 0}));

    DimensionsFormatDialog d(bench);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Dimension format"));
    EXPECT_EQ(d.original.dim_color, QStringLiteral("#ff0000"));
}

TEST(FormatDialogsOnAWorkbench, WithoutFormatDefaultsTheDialogShowsTheBuiltInOnesAndKeepsNothing)
{
    PlainSurfaceHost bench;
    PointFormatDialog d(bench);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Формат точки"));
    EXPECT_TRUE(d.format_buttons.at(QStringLiteral("point"))->isChecked());
    EXPECT_DOUBLE_EQ(d.size_spin->value(), DEFAULT_POINT_SIZE_MM);
    d.format_buttons.at(QStringLiteral("circle"))->setChecked(true);
    // Even with the save flag set and the dialog accepted, this host has nowhere to put the
    // values, so both reads below still give the built-in ones.
    apply_dimensions_format_settings(bench, DataMap{{QStringLiteral("dim_color"), QStringLiteral("red")}}, true);
    d.accept();
    EXPECT_EQ(current_format_values(bench).point_format, QStringLiteral("point"));
    EXPECT_EQ(current_format_values(bench).dim_color, QStringLiteral("#000000"));
}

TEST(FormatDialogsOnAWorkbench, MenuRunnerAsksForAProjectThenSetsRepeatUnderTheTitle)
{
    FormatBench bench;
    bench.has_project = false;
    int built = 0;
    // Counts its calls, so built == 0 shows that the runner stopped before making a dialog, not
    // just before showing it.
    const auto build = [&built](Workbench& b) -> FormatDialog* {
        ++built;
        return new PointFormatDialog(b);
    };
    run_format_dialog(bench, POINT_FORMAT_TITLE, &MenuStarters::menu_cad_format_point, build);
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(bench.last_command_name.isEmpty());

    bench.has_project = true;
    QString shown;
    // Armed first, since the next call returns only after the dialog has closed.
    close_modal_dialog_when_shown(&shown);
    run_format_dialog(bench, POINT_FORMAT_TITLE, &MenuStarters::menu_cad_format_point, build);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(shown, QStringLiteral("Point format"));
    EXPECT_EQ(bench.last_command_name, QStringLiteral("Point format"));
    EXPECT_TRUE(bench.last_command_supports_redo);
    EXPECT_EQ(bench.saves, 0); // closed: Cancel
}
