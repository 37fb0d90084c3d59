/*
 * Turns edits in a small dialog into changes of the workbench's drawing-format values. The radio
 * buttons, the size box and the colour button all end in apply_point_format_settings, which
 * normalises just the values it is handed and then asks for a repaint. The dialog keeps the
 * settings it started with in original, and restore_original sends them back through the same
 * function. While _load fills the controls, _updating makes the handlers return early, so loading
 * is not mistaken for editing.
 */
#include "chrome/point_format_dialog.h"

#include "app/menu_starters.h"
#include "app/settings_document.h"
#include "app/starter_services.h"
#include "app/workbench.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

QString normalize_point_format(const QString& value)
{
    return POINT_FORMATS.contains(value) ? value : DEFAULT_POINT_FORMAT;
}

double normalize_point_size_mm(double value)
{
    // This test has to come before std::max: infinity would pass through it unchanged, and NaN
    // would come out as 0.1 instead of the default 0.3.
    if (!std::isfinite(value))
        return DEFAULT_POINT_SIZE_MM;
    return std::max(0.1, value);
}

QString normalize_point_color(const QString& value) { return normalize_format_color(value); }

PointFormatSettings point_format_settings(const DrawingFormatValues& w)
{
    return {normalize_point_format(w.point_format), normalize_point_size_mm(w.point_size_mm),
            normalize_point_color(w.point_color)};
}

void apply_point_format_settings(Workbench& bench, std::optional<QString> point_format,
                                 std::optional<double> point_size_mm, std::optional<QString> point_color,
                                 bool persist)
{
    // With no values to edit, the call ends here: nothing is stored, repainted or persisted.
    DrawingFormatValues* values = bench.edit_format_values();
    if (!values)
        return;
    DrawingFormatValues& w = *values;
    if (point_format)
        w.point_format = normalize_point_format(*point_format);
    if (point_size_mm)
        w.point_size_mm = normalize_point_size_mm(*point_size_mm);
    if (point_color)
        w.point_color = normalize_point_color(*point_color);
    repaint_and_persist_format(bench, persist);
}

namespace {

const Tr3 point_format_names[] = {{"Точка", "Point", "點"}, {"Кружок", "Circle", "圓圈"}, {"Залитый", "Filled", "填充"}};
const Tr3 point_color_title = {"Цвет точки", "Point color", "點顏色"};

} // namespace

PointFormatDialog::PointFormatDialog(Workbench& workbench)
    : FormatDialog(workbench, POINT_FORMAT_TITLE, 310), original(point_format_settings(current_format_values(workbench)))
{
    button_group = add_choice_row(POINT_FORMATS, point_format_names, format_buttons);
    // toggled fires for the button switched off as well as for the one switched on, so the lambda
    // reacts to the latter alone and one click stores one format. It holds its own copy of the
    // name.
    for (const auto& [name, b] : format_buttons) {
        connect(b, &QRadioButton::toggled, this, [this, n = name](bool on) {
            if (on)
                _set_format(n);
        });
    }

    size_spin = make_spin(0.1, 2);
    add_row({"Размер точки, мм", "Point size, mm", "點大小，毫米"}, size_spin);
    color_button = add_color_row(point_color_title, [this] { _choose_color(); });
    finish_layout();

    connect(size_spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            [this](double v) { _set_size(v); });
    _load(original);
    adjustSize();
}

void PointFormatDialog::_load(const PointFormatSettings& map)
{
    const Loading loading(_updating);
    // Normalised before the lookup because std::map::at throws on a name it does not hold;
    // "Circle", for instance, becomes "point".
    const QString format = normalize_point_format(map.point_format);
    format_buttons.at(format)->setChecked(true);
    size_spin->setValue(normalize_point_size_mm(map.point_size_mm));
    _set_color_button(map.point_color);
    // Needed here because _set_format returns early during loading and so does not set the size
    // box's state.
    _sync_size_enabled(format);
}

void PointFormatDialog::_set_color_button(const QString& color)
{
    _color = normalize_point_color(color);
    paint_color_button(color_button, _color);
}

void PointFormatDialog::_sync_size_enabled(const QString& format)
{
    // A disabled box keeps its number, so apply_current still stores the size when the format is
    // "point".
    size_spin->setEnabled(format != QLatin1String("point"));
}

QString PointFormatDialog::_current_format() const
{
    for (const auto& [name, button] : format_buttons)
        if (button->isChecked())
            return name;
    return DEFAULT_POINT_FORMAT;
}

void PointFormatDialog::_set_format(const QString& format)
{
    if (_updating)
        return;
    _sync_size_enabled(format);
    apply_point_format_settings(bench, format, std::nullopt, std::nullopt);
}

void PointFormatDialog::_set_size(double value)
{
    if (_updating)
        return;
    apply_point_format_settings(bench, std::nullopt, value, std::nullopt);
}

void PointFormatDialog::_choose_color()
{
    QString chosen;
    if (!pick_color(_color, point_color_title, &chosen))
        return;
    // Runs before the store, since it puts the normalised colour into _color, which is what gets
    // passed on.
    _set_color_button(chosen);
    apply_point_format_settings(bench, std::nullopt, std::nullopt, _color);
}

void PointFormatDialog::apply_current(bool persist)
{
    apply_point_format_settings(bench, _current_format(), size_spin->value(), _color, persist);
}

void PointFormatDialog::restore_original()
{
    // persist stays at its default of false, so this puts the old values back without asking for
    // the settings file to be written.
    apply_point_format_settings(bench, original.point_format, original.point_size_mm, original.point_color);
}

void run_cad_format_point(Workbench& bench)
{
    run_format_dialog(bench, POINT_FORMAT_TITLE, &MenuStarters::menu_cad_format_point,
                      [](Workbench& b) -> FormatDialog* { return new PointFormatDialog(b); });
}
