/*
 * Edits the text part of the workbench's drawing-format values, with one extra rule: bold and
 * italic hold only where the chosen font supports them. Control handlers pack what changed into a
 * TextFormatChange, and apply_text_format_settings normalises it, checks the styles against the
 * resulting font and asks for a repaint. The dialog applies the same rule to its check boxes
 * through _sync_supported_styles. Since that can uncheck boxes and so raise signals, _updating is
 * set around it to keep one user action from being stored several times.
 */
#include "chrome/text_format_dialog.h"

#include "app/menu_starters.h"
#include "app/settings_document.h"
#include "app/starter_services.h"
#include "app/workbench.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QPushButton>

QString normalize_text_color(const QString& value) { return normalize_format_color(value); }

TextFormatSettings text_format_settings(const DrawingFormatValues& w)
{
    TextFormatSettings s;
    s.text_font = normalize_text_font(w.text_font);
    s.text_size_mm = normalize_text_size_mm(w.text_size_mm);
    // The check uses the normalised family set just above, not the raw stored name, so the flags
    // match the font the caller receives.
    s.text_bold = w.text_bold && _font_supports_style(s.text_font, true, false);
    s.text_italic = w.text_italic && _font_supports_style(s.text_font, false, true);
    s.text_underline = w.text_underline;
    s.text_color = normalize_text_color(w.text_color);
    return s;
}

void apply_text_format_settings(Workbench& bench, const TextFormatChange& c, bool persist)
{
    DrawingFormatValues* values = bench.edit_format_values();
    if (!values)
        return;
    DrawingFormatValues& w = *values;
    if (c.text_font)
        w.text_font = normalize_text_font(*c.text_font);
    // Read after the family was stored, so it is the new font if the change has one and otherwise
    // the current font. The two style checks below depend on that order.
    const QString font = normalize_text_font(w.text_font);
    if (c.text_size_mm)
        w.text_size_mm = normalize_text_size_mm(*c.text_size_mm);
    // Checked against the font at every call: a new family may lack the style.
    w.text_bold = c.text_bold.value_or(w.text_bold) && _font_supports_style(font, true, false);
    // A style dropped here is stored as false. Going from a font with italic to one without it and
    // back again therefore does not bring italic back, unless the change itself asks for it.
    w.text_italic = c.text_italic.value_or(w.text_italic) && _font_supports_style(font, false, true);
    if (c.text_underline)
        w.text_underline = *c.text_underline;
    if (c.text_color)
        w.text_color = normalize_text_color(*c.text_color);
    repaint_and_persist_format(bench, persist);
}

namespace {

const Tr3 text_color_title = {"Цвет текста", "Text color", "文字顏色"};

} // namespace

TextFormatDialog::TextFormatDialog(Workbench& workbench)
    : FormatDialog(workbench, TEXT_FORMAT_TITLE, 380), original(text_format_settings(current_format_values(workbench)))
{
    label_width = 150;
    field_width = 170;
    font_combo = new QComboBox(this);
    font_combo->addItems(_load_available_text_fonts());
    add_row({"Шрифт", "Font", "字體"}, font_combo);
    size_spin = make_spin(0.1);
    add_row({"Размер, мм", "Size, mm", "大小，毫米"}, size_spin);
    add_style_row(bold_check, italic_check, underline_check);
    color_button = add_color_row({"Цвет", "Color", "顏色"}, [this] { _choose_color(); });
    finish_layout_right(72, 86);

    connect(font_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { _set_font_from_combo(); });
    connect(size_spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this](double v) {
        if (_updating)
            return;
        TextFormatChange change;
        change.text_size_mm = v;
        apply_text_format_settings(bench, change);
    });
    // One handler serves the three boxes because it sends all three flags together, whichever box
    // was clicked.
    for (QCheckBox* box : {bold_check, italic_check, underline_check})
        connect(box, &QCheckBox::toggled, this, [this] { _set_checks(); });
    _load(original);
    adjustSize();
}

void TextFormatDialog::_load(const TextFormatSettings& map)
{
    const Loading loading(_updating);
    const QString font = normalize_text_font(map.text_font);
    int index = font_combo->findText(font, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A stored font missing from the list is appended so that the combo box can still show it.
    // With 12 entries it becomes the 13th, and count() - 1 gives its index, 12.
    if (index < 0) {
        font_combo->addItem(font);
        index = font_combo->count() - 1;
    }
    font_combo->setCurrentIndex(index);
    size_spin->setValue(normalize_text_size_mm(map.text_size_mm));
    bold_check->setChecked(map.text_bold);
    italic_check->setChecked(map.text_italic);
    underline_check->setChecked(map.text_underline);
    // Comes after the three setChecked calls, which could otherwise leave a style ticked that the
    // font lacks. The combo box's own signal cannot replace it: that fires before the boxes are
    // loaded, and not at all if the index stays the same.
    _sync_supported_styles(font);
    _set_color_button(map.text_color);
}

void TextFormatDialog::_set_color_button(const QString& color)
{
    _color = normalize_text_color(color);
    paint_color_button(color_button, _color);
}

QString TextFormatDialog::_current_font() const { return normalize_text_font(font_combo->currentText()); }

void TextFormatDialog::_sync_supported_styles(const QString& font)
{
    const bool bold = _font_supports_style(font, true, false);
    const bool italic = _font_supports_style(font, false, true);
    // Unchecked before disabled, so the box never shows a style the font cannot draw.
    if (!bold)
        bold_check->setChecked(false);
    if (!italic)
        italic_check->setChecked(false);
    bold_check->setEnabled(bold);
    italic_check->setEnabled(italic);
    underline_check->setEnabled(true);
}

TextFormatChange TextFormatDialog::flags_from_boxes() const
{
    TextFormatChange change;
    change.text_bold = bold_check->isChecked();
    change.text_italic = italic_check->isChecked();
    change.text_underline = underline_check->isChecked();
    return change;
}

void TextFormatDialog::_set_font_from_combo()
{
    const QString font = _current_font();
    // The old value is put back afterwards rather than plain false, because _load also triggers
    // this handler through setCurrentIndex. Clearing the flag there would let the rest of the
    // loading be stored as user edits.
    const bool was_updating = _updating;
    // Unchecking a box here is part of this change, not a change of its own.
    _updating = true;
    _sync_supported_styles(font);
    _updating = was_updating;
    if (_updating)
        return;
    // The flags travel with the font because the sync above may just have unchecked bold or
    // italic.
    TextFormatChange change = flags_from_boxes();
    change.text_font = font;
    apply_text_format_settings(bench, change);
}

void TextFormatDialog::_set_checks()
{
    if (_updating)
        return;
    // Without this, a box unchecked by the sync would emit toggled and enter this method again.
    // Resetting to false is right here, as the early return has shown that the flag was false on
    // entry.
    _updating = true;
    _sync_supported_styles(_current_font());
    _updating = false;
    apply_text_format_settings(bench, flags_from_boxes());
}

void TextFormatDialog::_choose_color()
{
    QString chosen;
    if (!pick_color(_color, text_color_title, &chosen))
        return;
    _set_color_button(chosen);
    TextFormatChange change;
    // Sends _color rather than chosen, because _set_color_button has normalised it.
    change.text_color = _color;
    apply_text_format_settings(bench, change);
}

void TextFormatDialog::apply_current(bool persist)
{
    TextFormatChange change = flags_from_boxes();
    change.text_font = _current_font();
    change.text_size_mm = kept_or_edited(size_spin, normalize_text_size_mm(original.text_size_mm));
    change.text_color = _color;
    apply_text_format_settings(bench, change, persist);
}

void TextFormatDialog::restore_original()
{
    const TextFormatSettings& o = original;
    // The braces fill TextFormatChange by position, so this list must follow the order of its
    // fields; swapping bold and italic in the struct would still compile. Font and styles go in
    // one call, so the old styles are checked against the old font and not against the one being
    // abandoned.
    apply_text_format_settings(bench, {o.text_font, o.text_size_mm, o.text_bold, o.text_italic, o.text_underline,
                                        o.text_color});
}

void run_cad_format_text(Workbench& bench)
{
    run_format_dialog(bench, TEXT_FORMAT_TITLE, &MenuStarters::menu_cad_format_text,
                      [](Workbench& b) -> FormatDialog* { return new TextFormatDialog(b); });
}
