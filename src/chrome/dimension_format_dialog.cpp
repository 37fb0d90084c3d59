/*
 * Builds the form for the dimension style and applies each edit to the settings at once, while the
 * dialog is still open. The constructor copies the opening settings into `original`, lays out the
 * rows, connects the handlers and only then loads the fields, with `_updating` telling the
 * handlers to stay quiet. OK sends the whole form again with the persist flag, and Cancel sends
 * `original` back over whatever the live edits changed. A new field therefore needs its place in
 * the loading, the handlers, apply_current and restore_original.
 */
#include "chrome/dimension_format_dialog.h"

#include "app/menu_starters.h"
#include "app/settings_document.h"
#include "app/starter_services.h"
#include "app/workbench.h"
#include "app/text_font.h"
#include "cogo/dimension_modes_gui.h"
#include "cogo/dimension_style.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

// Matched by position with DIM_ARROW_STYLES: entry 0 labels thin_slash, entry 2 labels arrow. A
// change of order in one list needs the same change in the other.
const Tr3 style_names[] = {{"Штрих", "Slash", "斜線"}, {"Жирный штрих", "Thick slash", "粗斜線"}, {"Стрелка", "Arrow", "箭頭"}};
const Tr3 dimension_color_title = {"Цвет размеров", "Dimension color", "尺寸顏色"};

QString font_name(const QString& text) { return normalize_dim_text_font(DataValue(text)); }

} // namespace

// `original` is taken before any field exists, so no handler can have altered the settings it
// records.
DimensionsFormatDialog::DimensionsFormatDialog(Workbench& workbench)
    : FormatDialog(workbench, DIMENSION_FORMAT_TITLE, 400),
      original(dimensions_format_settings(current_format_values(workbench)))
{
    // add_row reads both widths at the moment it is called, so they have to be set before the
    // first row.
    label_width = 220;
    field_width = 120;
    // This row goes straight into the root layout, while the grid joins it in finish_layout_right;
    // that is why the style buttons stand above the labelled rows.
    style_group = add_choice_row(DIM_ARROW_STYLES, style_names, style_buttons);
    // The lengths of the slash and of the text start at 0.1 and cannot reach zero; the offset and
    // the extension line may be 0.
    size_spin = make_spin(0.1);
    add_row({"Длина штриха/стрелки, мм", "Slash/arrow length, mm", "斜線/箭頭長度，毫米"}, size_spin);
    offset_spin = make_spin(0.0);
    add_row({"Отступ от объекта, мм", "Offset from object, mm", "與對象的距離，毫米"}, offset_spin);
    extension_spin = make_spin(0.0);
    add_row({"Длина выносок, мм", "Extension line length, mm", "引線長度，毫米"}, extension_spin);
    build_text_rows();
    color_button = add_color_row({"Цвет", "Color", "顏色"}, [this] { _choose_color(); });
    build_choice_rows();
    finish_layout_right(72, 86);
    connect_fields();
    _load(original);
    // Size after the style sheets took effect: the boxes' row is measured with its own.
    ensurePolished();
    // Each box gets two average characters more than its hint, as room beyond the measured label.
    for (QCheckBox* box : {text_bold_check, text_italic_check, text_underline_check})
        box->setMinimumWidth(box->sizeHint().width() + box->fontMetrics().averageCharWidth() * 2);
    // The boxes keep their width once the sheets have taken effect at showing.
    layout()->setSizeConstraint(QLayout::SetMinimumSize);
    layout()->invalidate();
    adjustSize();
}

void DimensionsFormatDialog::build_text_rows()
{
    text_font_combo = new QComboBox(this);
    text_font_combo->addItems(_load_available_text_fonts());
    add_row({"Текст", "Text", "文字"}, text_font_combo);
    text_size_spin = make_spin(0.1);
    add_row({"Размер текста, мм", "Text size, mm", "文字大小，毫米"}, text_size_spin);
    add_style_row(text_bold_check, text_italic_check, text_underline_check);
}

void DimensionsFormatDialog::build_choice_rows()
{
    angle_combo = new QComboBox(this);
    // The item data holds the key that is stored, the visible text only its translation, so the
    // settings do not depend on the language.
    angle_combo->addItem(text({"Градусы", "Degrees", "度"}), QStringLiteral("degrees"));
    angle_combo->addItem(text({"Градусы, мин, сек", "Degrees, min, sec", "度分秒"}), QStringLiteral("dms"));
    add_row({"Угловой размер", "Angular dimension", "角度尺寸"}, angle_combo);
    precision_combo = new QComboBox(this);
    for (const QString& p : DIM_PRECISION_OPTIONS)
        precision_combo->addItem(p, p);
    add_row({"Точность значения", "Value precision", "數值精度"}, precision_combo);
}

void DimensionsFormatDialog::connect_fields()
{
    // A change of style toggles two buttons, the old one off and the new one on; the test of
    // `checked` lets only the second through, so the style is applied once.
    connect(style_group, QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
            [this](QAbstractButton* button, bool checked) {
                if (_updating || !checked)
                    return;
                // The map runs from style to button, so the key is found by searching for the
                // button that was pressed.
                for (const auto& [style, b] : style_buttons)
                    if (b == button)
                        apply_dimensions_format_settings(bench, DataMap{{"dim_arrow_style", style}});
            });
    const std::pair<QDoubleSpinBox*, const char*> numeric[] = {{size_spin, "dim_arrow_size_mm"},
                                                               {offset_spin, "dim_offset_from_object_mm"},
                                                               {extension_spin, "dim_extension_line_mm"},
                                                               {text_size_spin, "dim_text_size_mm"}};
    for (const auto& [spin, key] : numeric) {
        // A structured binding cannot be captured by name in C++17, hence the copy into `k`; it is
        // a pointer to a string literal and stays valid after the loop.
        connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this, k = key](double v) {
            if (!_updating)
                apply_dimensions_format_settings(bench, DataMap{{QString::fromLatin1(k), v}});
        });
    }
    // These handlers do not test `_updating` themselves: _apply_text_style does, after it has
    // brought the style boxes in line with the font.
    connect(text_font_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { _text_font_changed(); });
    for (QCheckBox* box : {text_bold_check, text_italic_check, text_underline_check})
        connect(box, &QCheckBox::toggled, this, [this] { _text_style_changed(); });
    connect(angle_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        if (!_updating)
            apply_dimensions_format_settings(bench, DataMap{{"dim_angle_display", angle_combo->currentData().toString()}});
    });
    connect(precision_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] {
        if (!_updating)
            apply_dimensions_format_settings(bench,
                                             DataMap{{"dim_value_precision", precision_combo->currentData().toString()}});
    });
}

void DimensionsFormatDialog::_load(const DimensionFormatSettings& map)
{
    // Lives to the end of the function, so the change signals set off by the lines below do not
    // write half-loaded values to the settings.
    const Loading loading(_updating);
    const QString style = normalize_dim_arrow_style(DataValue(map.dim_arrow_style));
    // In an exclusive group, unchecking the checked button has no effect; it goes off when the
    // matching one is checked. The order of the map therefore does not matter.
    for (const auto& [name, button] : style_buttons)
        button->setChecked(name == style);
    size_spin->setValue(normalize_dim_arrow_size_mm(DataValue(map.dim_arrow_size_mm)));
    offset_spin->setValue(normalize_dim_offset_mm(DataValue(map.dim_offset_from_object_mm)));
    extension_spin->setValue(normalize_dim_extension_mm(DataValue(map.dim_extension_line_mm)));
    const QString font = font_name(map.dim_text_font);
    // A stored font that the list does not offer is added to it. Otherwise the combo could not
    // show it, and OK would store another font in its place.
    if (text_font_combo->findText(font, Qt::MatchExactly) < 0)
        text_font_combo->addItem(font);
    text_font_combo->setCurrentIndex(text_font_combo->findText(font, Qt::MatchExactly));
    text_size_spin->setValue(normalize_dim_text_size_mm(DataValue(map.dim_text_size_mm)));
    text_bold_check->setChecked(map.dim_text_bold);
    text_italic_check->setChecked(map.dim_text_italic);
    text_underline_check->setChecked(map.dim_text_underline);
    // Has to follow the three setChecked calls above: it clears a bold or italic mark that the
    // font cannot show, and an earlier call would be overwritten by them.
    _sync_text_style_support(font);
    _set_color_button(map.dim_color);
    // findData gives -1 for a key that is not in the list; max turns that into the first entry, so
    // currentData never comes from an empty selection.
    angle_combo->setCurrentIndex(
        std::max(0, angle_combo->findData(normalize_dim_angle_display(DataValue(map.dim_angle_display)))));
    precision_combo->setCurrentIndex(
        std::max(0, precision_combo->findData(normalize_dim_precision(DataValue(map.dim_value_precision)))));
}

void DimensionsFormatDialog::_set_color_button(const QString& color)
{
    // `_color` holds the normalized form, and it is this value, not the button's text, that the
    // handlers and OK store.
    _color = normalize_dim_color(DataValue(color));
    paint_color_button(color_button, _color);
}

void DimensionsFormatDialog::_sync_text_style_support(const QString& font)
{
    const std::pair<QCheckBox*, bool> styled[] = {{text_bold_check, _font_supports_style(font, true, false)},
                                                  {text_italic_check, _font_supports_style(font, false, true)}};
    for (const auto& [box, supported] : styled) {
        // Clearing a box would otherwise call _text_style_changed and start a second apply inside
        // the first. The earlier blocking state is put back, not simply switched off. A cleared
        // box stays clear when a font with that style is chosen later; it is only enabled again.
        const bool was = box->blockSignals(true);
        box->setEnabled(supported);
        if (!supported)
            box->setChecked(false);
        box->blockSignals(was);
    }
}

QString DimensionsFormatDialog::_current_font() const { return font_name(text_font_combo->currentText()); }

QString DimensionsFormatDialog::_current_style() const
{
    for (const auto& [name, button] : style_buttons)
        if (button->isChecked())
            return name;
    // Reached only when no button is checked; the opening style then stands.
    return normalize_dim_arrow_style(DataValue(original.dim_arrow_style));
}

void DimensionsFormatDialog::_text_font_changed() { _apply_text_style(false); }

void DimensionsFormatDialog::_text_style_changed() { _apply_text_style(true); }

void DimensionsFormatDialog::_apply_text_style(bool with_underline)
{
    const QString font = _current_font();
    // Comes before the boxes are read: with italic ticked and a font that has no italic, the box
    // is cleared first and the map below gets false.
    _sync_text_style_support(font);
    if (_updating)
        return;
    DataMap values{{"dim_text_font", font},
                   {"dim_text_bold", text_bold_check->isChecked()},
                   {"dim_text_italic", text_italic_check->isChecked()}};
    // A change of font leaves the underline out of the map, as it does not depend on the font;
    // only the style boxes send it.
    if (with_underline)
        values.set(QStringLiteral("dim_text_underline"), text_underline_check->isChecked());
    apply_dimensions_format_settings(bench, values);
}

void DimensionsFormatDialog::_choose_color()
{
    QString chosen;
    // A cancelled colour dialog leaves both the button and the settings as they were.
    if (!pick_color(_color, dimension_color_title, &chosen))
        return;
    _set_color_button(chosen);
    apply_dimensions_format_settings(bench, DataMap{{"dim_color", _color}});
}

// Reads the fields, not the edits made so far, so the result is complete even when no handler has
// run. The numbers go through kept_or_edited, so that one the user left alone is not rounded to
// the decimals of its spin box.
void DimensionsFormatDialog::apply_current(bool persist)
{
    const DimensionFormatSettings& o = original;
    apply_dimensions_format_settings(
        bench,
        DataMap{{"dim_arrow_style", _current_style()},
                {"dim_arrow_size_mm", kept_or_edited(size_spin, o.dim_arrow_size_mm)},
                {"dim_offset_from_object_mm", kept_or_edited(offset_spin, o.dim_offset_from_object_mm)},
                {"dim_extension_line_mm", kept_or_edited(extension_spin, o.dim_extension_line_mm)},
                {"dim_color", _color},
                {"dim_angle_display", angle_combo->currentData().toString()},
                {"dim_value_precision", precision_combo->currentData().toString()},
                {"dim_text_font", _current_font()},
                {"dim_text_size_mm", kept_or_edited(text_size_spin, o.dim_text_size_mm)},
                {"dim_text_bold", text_bold_check->isChecked()},
                {"dim_text_italic", text_italic_check->isChecked()},
                {"dim_text_underline", text_underline_check->isChecked()}},
        persist);
}

// Takes its values from `original` and not from the fields, so lengths with more decimals than the
// spin boxes show come back exactly.
void DimensionsFormatDialog::restore_original()
{
    const DimensionFormatSettings& o = original;
    // dim_color sets the text colour too; the opening text colour, stored after it, wins.
    apply_dimensions_format_settings(bench, DataMap{{"dim_arrow_style", o.dim_arrow_style},
                                                     {"dim_arrow_size_mm", o.dim_arrow_size_mm},
                                                     {"dim_offset_from_object_mm", o.dim_offset_from_object_mm},
                                                     {"dim_extension_line_mm", o.dim_extension_line_mm},
                                                     {"dim_color", o.dim_color},
                                                     {"dim_angle_display", o.dim_angle_display},
                                                     {"dim_value_precision", o.dim_value_precision},
                                                     {"dim_text_font", o.dim_text_font},
                                                     {"dim_text_size_mm", o.dim_text_size_mm},
                                                     {"dim_text_bold", o.dim_text_bold},
                                                     {"dim_text_italic", o.dim_text_italic},
                                                     {"dim_text_underline", o.dim_text_underline},
                                                     {"dim_text_color", o.dim_text_color}});
}

// The builder hands over a new dialog that run_format_dialog owns and deletes.
void run_cad_format_dimensions(Workbench& bench)
{
    run_format_dialog(bench, DIMENSION_FORMAT_TITLE, &MenuStarters::menu_cad_format_dimensions,
                      [](Workbench& b) -> FormatDialog* { return new DimensionsFormatDialog(b); });
}
