// Format › Point on the real window: live edits reach the window's fields at once,
// Cancel (button, Esc, close) puts back the opening values and writes nothing, OK writes
// the settings file, read back by Python's json.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "chrome/point_format_dialog.h"
#include "surface/main_window_surface_host.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>

namespace {

// Setup for tests that need an open project: a window with a scripted dialog service, a project
// name and a temporary folder. The members are destroyed in reverse order, so the window is gone
// before its folder is deleted.
struct OpenWindow {
    QTemporaryDir folder;
    MainWindow w;
    ScriptedDialogService* dialogs = nullptr;
    OpenWindow()
    {
        // The raw pointer is taken before the move, because afterwards the unique_ptr here is
        // empty and the window owns the service. It dangles once the window drops that service.
        auto d = std::make_unique<ScriptedDialogService>();
        dialogs = d.get();
        w.set_dialogs(std::move(d));
        w.project().project_name = QStringLiteral("site");
        w.project().project_folder = folder.path();
        // Starts from a clean project, so a dirty flag seen later comes from the action under test
        // and not from this setup.
        w.project().project_dirty = false;
    }
};

// Reads one key of global_settings through Python and encodes it again with json.dumps, so a
// string comes back with its quotes ("point" as "\"point\"") and a number as bare text (2.25). A
// missing key or file makes Python exit with an error, which fails the check on rc.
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

} // namespace

TEST(PointFormat, NormalisersTakeOnlyExactNamesSizesFromATenthAndToolkitColours)
{
    EXPECT_EQ(normalize_point_format("circle"), "circle");
    EXPECT_EQ(normalize_point_format("filled-circle"), "filled-circle");
    // The match is exact: a capital letter or a leading blank is enough to fall back to the dot.
    for (const char* bad : {"Circle", " circle", "", "square"})
        EXPECT_EQ(normalize_point_format(bad), "point") << bad;
    EXPECT_DOUBLE_EQ(normalize_point_size_mm(0.25), 0.25);
    EXPECT_DOUBLE_EQ(normalize_point_size_mm(0.05), 0.1);
    EXPECT_DOUBLE_EQ(normalize_point_size_mm(-3), 0.1);
    // NaN is neither below nor above the minimum, so it gets a value of its own, 0.3, and not the
    // 0.1 used for sizes that are too small.
    EXPECT_DOUBLE_EQ(normalize_point_size_mm(std::nan("")), 0.3);
    EXPECT_DOUBLE_EQ(normalize_point_size_mm(1e6), 1e6);
    // Input can be any form QColor reads; output is lower-case #rrggbb. "#F00" doubles its digits
    // to #ff0000, "#80ff0000" is read as alpha, red, green, blue and loses the alpha 80, and five
    // digits are no valid form, so black is used.
    const std::pair<const char*, const char*> colours[] = {
        {"red", "#ff0000"}, {"#F00", "#ff0000"}, {"#80ff0000", "#ff0000"}, {"#00AbCd", "#00abcd"},
        {"no colour", "#000000"}, {"", "#000000"}, {"#12345", "#000000"}};
    for (const auto& [in, out] : colours)
        EXPECT_EQ(normalize_point_color(in), out) << in;
}

TEST(PointFormat, ColourButtonTextReadsOnItsBackground)
{
    EXPECT_EQ(format_button_text_color(QColor("#000000")), "#ffffff");
    EXPECT_EQ(format_button_text_color(QColor("#ffffff")), "#000000");
    // Lightness is the mean of the largest and smallest channel: (255 + 0) / 2 = 127 for red, 128
    // for the grey below. The change from white to black text lies between these two.
    EXPECT_EQ(format_button_text_color(QColor("#ff0000")), "#ffffff"); // lightness 127
    EXPECT_EQ(format_button_text_color(QColor("#808080")), "#000000"); // lightness 128
}

TEST(PointFormat, LoadsStoredValuesNormalisedAndDisablesSizeForADot)
{
    OpenWindow o;
    // "Circle" with a capital isn't an exact name, so the dialog opens on the dot, the format for
    // which the size is switched off.
    o.w.point_format = QStringLiteral("Circle");
    o.w.point_size_mm = 0.25;
    o.w.point_color = QStringLiteral("red");
    PointFormatDialog d(surface_host(o.w));
    EXPECT_TRUE(d.format_buttons.at("point")->isChecked());
    EXPECT_FALSE(d.size_spin->isEnabled());
    // A disabled size box still carries the stored size. QDoubleSpinBox rounds to its number of
    // decimals, so 0.25 also shows that two decimals are kept.
    EXPECT_DOUBLE_EQ(d.size_spin->value(), 0.25);
    EXPECT_EQ(d.color_button->text(), "#ff0000");
    EXPECT_EQ(d._color, "#ff0000");
    EXPECT_DOUBLE_EQ(d.size_spin->minimum(), 0.1);
    // Loading applied nothing: the window still holds its raw values.
    EXPECT_EQ(o.w.point_format, "Circle");
    EXPECT_EQ(o.w.point_color, "red");
    // Leaving the dot has to enable the size box through the button's own signal; no other call is
    // made here.
    d.format_buttons.at("circle")->setChecked(true);
    EXPECT_TRUE(d.size_spin->isEnabled());
}

TEST(PointFormat, LiveEditsReachTheWindowAndEveryCancelRestoresWithoutWriting)
{
    enum class End { button, escape, close };
    // A new window and dialog for each way of ending, so no restored value can come from an
    // earlier round.
    for (End end : {End::button, End::escape, End::close}) {
        OpenWindow o;
        o.w.point_format = QStringLiteral("bogus");
        o.w.point_size_mm = 0.7;
        const QString path = o.w._get_settings_file_path();
        // Must be read before the dialog exists, to catch a write at opening as well as one during
        // the edits or the cancel.
        const QByteArray before = file_bytes(path);
        PointFormatDialog d(surface_host(o.w));
        d.format_buttons.at("circle")->setChecked(true);
        EXPECT_EQ(o.w.point_format, "circle");
        d.size_spin->setValue(1.5);
        EXPECT_DOUBLE_EQ(o.w.point_size_mm, 1.5);
        if (end == End::button) {
            d.cancel_button->click();
        } else if (end == End::escape) {
            // Sent straight to the dialog, which has no event loop or keyboard focus here.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&d, &esc);
        } else {
            d.close();
        }
        EXPECT_EQ(d.result(), QDialog::Rejected);
        // The normalised opening values come back, not the raw ones.
        EXPECT_EQ(o.w.point_format, "point");
        EXPECT_DOUBLE_EQ(o.w.point_size_mm, 0.7);
        // The colour wasn't edited, yet it has to come out of the cancel in normalised form like
        // the other two.
        EXPECT_EQ(o.w.point_color, "#000000");
        EXPECT_EQ(file_bytes(path), before);
    }
}

TEST(PointFormat, OkWritesEveryFieldIncludingTheDisabledSize)
{
    OpenWindow o;
    PointFormatDialog d(surface_host(o.w));
    d.format_buttons.at("filled-circle")->setChecked(true);
    // Set while a circle format is chosen, when the box is enabled. The later change to the dot
    // disables the box but must not lose the 2.25.
    d.size_spin->setValue(2.25);
    // Sets the colour without the colour chooser. The capitals go in as typed and are expected in
    // lower case in the window and in the file.
    d._set_color_button(QStringLiteral("#00AA11"));
    d.format_buttons.at("point")->setChecked(true);
    EXPECT_FALSE(d.size_spin->isEnabled());
    d.ok_button->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(o.w.point_format, "point");
    EXPECT_DOUBLE_EQ(o.w.point_size_mm, 2.25);
    EXPECT_EQ(o.w.point_color, "#00aa11");
    EXPECT_EQ(settings_json(o.w, "point_format"), "\"point\"");
    EXPECT_EQ(settings_json(o.w, "point_size_mm"), "2.25");
    EXPECT_EQ(settings_json(o.w, "point_color"), "\"#00aa11\"");
    EXPECT_FALSE(o.w.project().project_dirty); // application settings, not a project change
}

TEST(PointFormat, RunnerNeedsAProjectAndLeavesARepeatableCommand)
{
    OpenWindow o;
    // An empty name and folder stand for no open project, the state in which the command has to
    // refuse.
    o.w.project().project_name.clear();
    o.w.project().project_folder.clear();
    o.w.last_command_name.clear();
    int opened = 0;
    // Queues a callback that runs inside the event loop of the dialog opened next, since the menu
    // call blocks until that dialog closes. It edits and then rejects, and does nothing if no
    // point dialog is active. It has to be called before each command that opens one.
    auto close_modal = [&] {
        QTimer::singleShot(0, [&] {
            if (auto* d = dynamic_cast<PointFormatDialog*>(QApplication::activeModalWidget())) {
                ++opened;
                d->format_buttons.at("circle")->setChecked(true);
                d->reject();
            }
        });
    };
    close_modal();
    o.w.menu_cad_format_point();
    // A dialog would have run its own event loop and with it the queued callback, so a count of 0
    // means none was opened.
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(o.w.last_command_name.isEmpty());
    ASSERT_FALSE(o.dialogs->calls.empty());
    EXPECT_EQ(o.dialogs->calls.back().kind, "warning");
    // Runs the callback left over from the refused command while no dialog is open. Left in the
    // queue, it could fire inside the next dialog and upset the count.
    QApplication::processEvents();

    OpenWindow p;
    close_modal();
    p.w.menu_cad_format_point();
    EXPECT_EQ(opened, 1);
    // The command is recorded although its dialog was cancelled, so it can still be repeated.
    EXPECT_EQ(p.w.last_command_name, "Формат точки");
    EXPECT_TRUE(p.w.last_command_supports_redo);
    // The callback chose the circle before rejecting, so the dot here is the restored value.
    EXPECT_EQ(p.w.point_format, "point");
    close_modal();
    p.w.invoke_repeat_last_command();
    EXPECT_EQ(opened, 2);
}
