/*
 * Edits the line type, width, dash lengths, gap and colour in the workbench's drawing-format
 * defaults, storing each change as it is made. A widget signal builds a LineFormatChange with one
 * field filled, and apply_line_format_settings normalises and stores it. The values read at
 * construction stay in `original`, which Cancel writes back and OK uses for fields left untouched.
 * The frame's _updating flag mutes the handlers while _load fills the widgets.
 */
#include "chrome/line_format_dialog.h"

#include "app/menu_starters.h"
#include "app/settings_document.h"
#include "app/starter_services.h"
#include "app/workbench.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>

#include <cmath>

QString normalize_line_type(const QString& value)
{
    return LINE_TYPES.contains(value) ? value : DEFAULT_LINE_TYPE;
}

double normalize_positive_mm(double value, double def)
{
    // The test comes before the clamp because infinity would pass through std::max and NaN would
    // come out as 0.1 instead of the default. With a default of 5.0, NaN gives 5.0, while 0.04 and
    // -3 give 0.1.
    if (!std::isfinite(value))
        return def;
    return std::max(0.1, value);
}

QString normalize_line_color(const QString& value) { return normalize_format_color(value); }

LineFormatSettings line_format_settings(const DrawingFormatValues& w)
{
    // Filled by position, so the order must follow the members of LineFormatSettings; two swapped
    // lengths would still compile.
    return {normalize_line_type(w.line_type),
            normalize_positive_mm(w.line_width_mm, DEFAULT_LINE_WIDTH_MM),
            normalize_positive_mm(w.line_dash_length_mm, DEFAULT_LINE_DASH_LENGTH_MM),
            normalize_positive_mm(w.line_dash_length2_mm, DEFAULT_LINE_DASH_LENGTH2_MM),
            normalize_positive_mm(w.line_dash_gap_mm, DEFAULT_LINE_DASH_GAP_MM),
            normalize_line_color(w.line_color)};
}

void apply_line_format_settings(Workbench& bench, const LineFormatChange& c, bool persist)
{
    DrawingFormatValues* values = bench.edit_format_values();
    // Without defaults to edit, nothing is stored and the settings are not saved either, even with
    // persist set.
    if (!values)
        return;
    DrawingFormatValues& w = *values;
    if (c.line_type)
        w.line_type = normalize_line_type(*c.line_type);
    if (c.line_width_mm)
        w.line_width_mm = normalize_positive_mm(*c.line_width_mm, DEFAULT_LINE_WIDTH_MM);
    if (c.line_dash_length_mm)
        w.line_dash_length_mm = normalize_positive_mm(*c.line_dash_length_mm, DEFAULT_LINE_DASH_LENGTH_MM);
    if (c.line_dash_length2_mm)
        w.line_dash_length2_mm = normalize_positive_mm(*c.line_dash_length2_mm, DEFAULT_LINE_DASH_LENGTH2_MM);
    if (c.line_dash_gap_mm)
        w.line_dash_gap_mm = normalize_positive_mm(*c.line_dash_gap_mm, DEFAULT_LINE_DASH_GAP_MM);
    if (c.line_color)
        w.line_color = normalize_line_color(*c.line_color);
    if (persist)
        bench.save_settings();
}

namespace {

// Indexed in step with LINE_TYPES, so both lists need the same order and length.
const Tr3 line_type_names[] = {{"Сплошная", "Solid", "實線"},
                               {"Штриховая", "Dashed", "虛線"},
                               {"Штрихпунктирная", "Dash-dot", "點劃線"},
                               {"Точечная", "Dotted", "點線"}};
const Tr3 line_color_title = {"Цвет линии", "Line color", "線條顏色"};

} // namespace

LineFormatDialog::LineFormatDialog(Workbench& workbench)
    : FormatDialog(workbench, LINE_FORMAT_TITLE, 360), original(line_format_settings(current_format_values(workbench)))
{
    label_width = 150;
    field_width = 150;
    type_combo = new QComboBox(this);
    // The key travels as item data beside the translated name, so what is stored does not depend
    // on the interface language.
    for (int i = 0; i < LINE_TYPES.size(); ++i)
        type_combo->addItem(text(line_type_names[i]), LINE_TYPES[i]);
    add_row(LINE_FORMAT_TITLE, type_combo);
    width_spin = make_spin(0.1);
    add_row({"Толщина, мм", "Width, mm", "線寬，毫米"}, width_spin);
    dash_spin = make_spin(0.1);
    add_row({"Длина штриха, мм", "Dash length, mm", "虛線長度，毫米"}, dash_spin);
    dash2_spin = make_spin(0.1);
    add_row({"Длина штриха 2, мм", "Dash length 2, mm", "第二虛線長度，毫米"}, dash2_spin);
    gap_spin = make_spin(0.1);
    add_row({"Шаг/пробел, мм", "Gap, mm", "間隔，毫米"}, gap_spin);
    color_button = add_color_row({"Цвет", "Color", "顏色"}, [this] { _choose_color(); });
    finish_layout_right(72, 86);

    // Connected only after the items are in: the first addItem moves the current index from -1 to
    // 0, and a connected handler would store "solid" over the user's default.
    connect(type_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { _set_type_from_combo(); });
    // Pairs each spin box with the member it fills, so one handler serves all four: 0.5 entered in
    // gap_spin sets line_dash_gap_mm alone.
    const std::pair<QDoubleSpinBox*, std::optional<double> LineFormatChange::*> numeric[] = {
        {width_spin, &LineFormatChange::line_width_mm},
        {dash_spin, &LineFormatChange::line_dash_length_mm},
        {dash2_spin, &LineFormatChange::line_dash_length2_mm},
        {gap_spin, &LineFormatChange::line_dash_gap_mm}};
    for (const auto& [spin, field] : numeric) {
        connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this, f = field](double v) {
            if (_updating)
                return;
            LineFormatChange change;
            change.*f = v;
            apply_line_format_settings(bench, change);
        });
    }
    _load(original);
    adjustSize();
}

void LineFormatDialog::_load(const LineFormatSettings& map)
{
    // Held until the function returns. The setters below emit change signals, and unmuted ones
    // would store the rounded display value, 0.3 over a stored 0.25.
    const Loading loading(_updating);
    const int index = type_combo->findData(normalize_line_type(map.line_type));
    type_combo->setCurrentIndex(std::max(0, index));
    width_spin->setValue(normalize_positive_mm(map.line_width_mm, DEFAULT_LINE_WIDTH_MM));
    dash_spin->setValue(normalize_positive_mm(map.line_dash_length_mm, DEFAULT_LINE_DASH_LENGTH_MM));
    dash2_spin->setValue(normalize_positive_mm(map.line_dash_length2_mm, DEFAULT_LINE_DASH_LENGTH2_MM));
    gap_spin->setValue(normalize_positive_mm(map.line_dash_gap_mm, DEFAULT_LINE_DASH_GAP_MM));
    _set_color_button(map.line_color);
    // Called directly because setting an index that is already current emits no signal: "solid"
    // sits at index 0, selected since filling, and its dash fields would stay enabled.
    _sync_enabled_fields(_current_type());
}

void LineFormatDialog::_set_color_button(const QString& color)
{
    _color = normalize_line_color(color);
    paint_color_button(color_button, _color);
}

QString LineFormatDialog::_current_type() const
{
    return normalize_line_type(type_combo->currentData().toString());
}

void LineFormatDialog::_sync_enabled_fields(const QString& type)
{
    // A disabled field keeps its number, and OK still stores it, so dash lengths survive a spell
    // as "solid".
    const bool dashes = type == QLatin1String("dashed") || type == QLatin1String("dash_dot")
                        || type == QLatin1String("dotted");
    dash_spin->setEnabled(dashes);
    gap_spin->setEnabled(dashes);
    dash2_spin->setEnabled(type == QLatin1String("dash_dot"));
}

void LineFormatDialog::_set_type_from_combo()
{
    const QString type = _current_type();
    // Runs before the _updating test so the enabled fields follow the type during loading too.
    _sync_enabled_fields(type);
    if (_updating)
        return;
    LineFormatChange change;
    change.line_type = type;
    apply_line_format_settings(bench, change);
}

void LineFormatDialog::_choose_color()
{
    QString chosen;
    if (!pick_color(_color, line_color_title, &chosen))
        return;
    _set_color_button(chosen);
    LineFormatChange change;
    // Takes _color, which _set_color_button has just set to the normalised form of `chosen`.
    change.line_color = _color;
    apply_line_format_settings(bench, change);
}

// A field the user left as it opened keeps the stored value, as normalized on loading.
static double kept_or_edited(const QDoubleSpinBox* spin, double stored, double fallback)
{
    // Normalised the same way as in _load, so the value handed over is the one the spin box was
    // filled from.
    return kept_or_edited(spin, normalize_positive_mm(stored, fallback));
}

void LineFormatDialog::apply_current(bool persist)
{
    const LineFormatSettings& o = original;
    // Fills all six optionals, so OK rewrites the whole set and not just what changed.
    apply_line_format_settings(
        bench,
        {_current_type(), kept_or_edited(width_spin, o.line_width_mm, DEFAULT_LINE_WIDTH_MM),
         kept_or_edited(dash_spin, o.line_dash_length_mm, DEFAULT_LINE_DASH_LENGTH_MM),
         kept_or_edited(dash2_spin, o.line_dash_length2_mm, DEFAULT_LINE_DASH_LENGTH2_MM),
         kept_or_edited(gap_spin, o.line_dash_gap_mm, DEFAULT_LINE_DASH_GAP_MM), _color},
        persist);
}

void LineFormatDialog::restore_original()
{
    const LineFormatSettings& o = original;
    // persist stays false, as it does for the live edits, so undoing them changes only the values
    // in memory.
    apply_line_format_settings(bench, {o.line_type, o.line_width_mm, o.line_dash_length_mm, o.line_dash_length2_mm,
                                        o.line_dash_gap_mm, o.line_color});
}

void run_cad_format_line_type(Workbench& bench)
{
    // The dialog is built inside the callback, so `original` is read when run_format_dialog calls
    // it, not here.
    run_format_dialog(bench, LINE_FORMAT_TITLE, &MenuStarters::menu_cad_format_line_type,
                      [](Workbench& b) -> FormatDialog* { return new LineFormatDialog(b); });
}
