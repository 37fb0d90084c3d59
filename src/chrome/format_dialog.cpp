/*
 * Gives the format dialogs their common frame: the style sheet, the labelled rows, the buttons and
 * the way they end. A derived dialog adds its rows first and then calls one of the finish_layout
 * methods, which puts the grid and the OK and Cancel buttons into the root layout. Ending goes
 * through two virtual methods: accept calls apply_current, and reject or closing the window calls
 * restore_original. run_format_dialog builds such a dialog, shows it modally and deletes it.
 */
#include "chrome/format_dialog.h"

#include "app/light_theme.h"

#include "app/settings_document.h"
#include "app/workbench.h"
#include "canvas/drawing_widget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

// Brings a colour to lower-case #rrggbb: "red" and "#F00" both become "#ff0000". Empty or
// unreadable text becomes black, and an alpha part is dropped.
QString normalize_format_color(const QString& value)
{
    const QString text = value.isEmpty() ? QStringLiteral("#000000") : value;
    const QColor c(text);
    return c.isValid() ? c.name(QColor::HexRgb).toLower() : QStringLiteral("#000000");
}

QString format_button_text_color(const QColor& background)
{
    // HSL lightness on 0..255 rounded down, so pure red (127.5) counts as dark; the
    // toolkit's own lightness() rounds it up to 128.
    const int r = background.red(), g = background.green(), b = background.blue();
    // Yellow gives (255 + 0) / 2 = 127 and so white text, while a grey of 128 gives black.
    const int lightness = (std::max({r, g, b}) + std::min({r, g, b})) / 2;
    return lightness < 128 ? QStringLiteral("#ffffff") : QStringLiteral("#000000");
}

void repaint_and_persist_format(Workbench& bench, bool persist)
{
    // A failed repaint is swallowed so that the settings are still saved below.
    try {
        if (DrawingWidget* canvas = bench.drawing_widget())
            canvas->update();
    } catch (...) {
    }
    if (persist)
        bench.save_settings();
}

// Returns a reference, to the workbench's own values when it has them, so a caller that needs the
// opening state must copy it. The static defaults keep the reference valid when there are none.
const DrawingFormatValues& current_format_values(const Workbench& bench)
{
    static const DrawingFormatValues defaults;
    const DrawingFormatValues* values = bench.format_values();
    return values ? *values : defaults;
}

namespace {

// The dialog's own sheet is written in light colours; under the dark theme each is
// swapped for its dark counterpart in one pass.
QString themed_sheet(const QString& light)
{
    if (!dialogs_dark())
        return light;
    static const std::pair<const char*, const char*> swaps[] = {
        {"#f5f5f5", "#2D2D30"}, {"#222222", "#FFFFFF"}, {"#000000", "#FFFFFF"}, {"#ffffff", "#3E3E42"},
        {"#aaaaaa", "#606060"}, {"#777777", "#9A9A9A"}, {"#e0e0e0", "#3E3E42"}, {"#eeeeee", "#505055"},
        {"#bbbbbb", "#555555"}, {"#888888", "#8A8A8A"},
    };
    static const QRegularExpression colour(QStringLiteral("#[0-9a-fA-F]{6}"));
    QString out;
    int from = 0;
    // `from` marks the end of the last colour found. The text between two colours is copied as it
    // stands, and the rest after the last one is added at the return.
    for (auto it = colour.globalMatch(light); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += light.midRef(from, m.capturedStart() - from);
        QString replaced = m.captured();
        for (const auto& [was, now] : swaps)
            if (replaced.compare(QLatin1String(was), Qt::CaseInsensitive) == 0)
                replaced = QLatin1String(now);
        out += replaced;
        from = m.capturedEnd();
    }
    return out + light.midRef(from);
}

} // namespace

FormatDialog::FormatDialog(Workbench& workbench, const Tr3& title, int min_width)
    : QDialog(workbench.dialog_parent()), bench(workbench)
{
    setProperty("skip_dialog_theme_filter", true);
    setWindowTitle(text(title));
    // Takes the question mark button out of the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumWidth(min_width);
    setStyleSheet(themed_sheet(QStringLiteral(
        "QDialog { background: #f5f5f5; }"
        "QLabel, QRadioButton, QCheckBox { color: #222222; background: transparent; font-size: 9pt; }"
        "QComboBox, QDoubleSpinBox { color: #000000; background: #ffffff; border: 1px solid #aaaaaa;"
        " padding: 3px; min-height: 24px; }"
        // A border on the box drops the style's own arrows unless the buttons get room.
        "QDoubleSpinBox { padding-right: 18px; }"
        "QDoubleSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right; width: 16px; }"
        "QDoubleSpinBox::down-button { subcontrol-origin: border; subcontrol-position: bottom right; width: 16px; }"
        "QDoubleSpinBox::up-arrow, QDoubleSpinBox::down-arrow { width: 7px; height: 7px; }"
        // The transparent background also hides the style's unchecked radio ring.
        "QRadioButton::indicator { width: 11px; height: 11px; border: 1px solid #777777;"
        " border-radius: 6px; background: #ffffff; }"
        "QRadioButton::indicator:checked { background: qradialgradient(cx:0.5, cy:0.5, radius:0.5,"
        " fx:0.5, fy:0.5, stop:0 #222222, stop:0.45 #222222, stop:0.55 #ffffff); }"
        // The same holds for the check box frame: drawn here, the check as a filled inset.
        "QCheckBox::indicator { width: 11px; height: 11px; border: 1px solid #777777; background: #ffffff; }"
        "QCheckBox::indicator:checked { width: 7px; height: 7px; padding: 2px; background-clip: content;"
        " background: #222222; }"
        "QCheckBox::indicator:disabled { border-color: #bbbbbb; background: #eeeeee; }"
        "QComboBox:disabled, QDoubleSpinBox:disabled { color: #777777; background: #eeeeee; }"
        "QCheckBox:disabled { color: #888888; }"
        "QPushButton { color: #000000; background: #e0e0e0; border: 1px solid #aaaaaa;"
        " padding: 4px 8px; min-height: 24px; }"
        "QPushButton:hover { background: #eeeeee; }")));
    setPalette(get_dialog_palette());
    root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(10);
    // Made without a parent and put into the root layout only by add_button_row, so whatever is
    // added to the root before that stands above the grid.
    grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
}

// The language is read at each call, but the labels are set while the dialog is built.
QString FormatDialog::text(const Tr3& t) const { return tr3(bench.settings().language, t); }

void FormatDialog::add_row(const Tr3& label, QWidget* field)
{
    // The counter gives each row the next free grid line, so rows appear in the order of the
    // calls.
    const int row = rows_++;
    auto* l = new QLabel(text(label), this);
    l->setFixedWidth(label_width);
    field->setFixedWidth(field_width);
    grid->addWidget(l, row, 0);
    grid->addWidget(field, row, 1);
}

// Meant to run once per dialog, after the rows that belong above the grid, since it fixes the
// grid's place and makes both buttons.
QHBoxLayout* FormatDialog::add_button_row()
{
    root->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    ok_button = new QPushButton(text({"Ок", "OK", "確定"}), this);
    cancel_button = new QPushButton(text({"Отмена", "Cancel", "取消"}), this);
    root->addLayout(buttons);
    connect(ok_button, &QPushButton::clicked, this, &FormatDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &FormatDialog::reject);
    return buttons;
}

void FormatDialog::finish_layout()
{
    QHBoxLayout* buttons = add_button_row();
    // The label column plus the grid's spacing of 10, so that OK starts at the left edge of the
    // fields.
    buttons->addSpacing(label_width + 10);
    // At least the column's half: a longer translation widens the button, never clips.
    const int w = (field_width - 6) / 2;
    ok_button->setMinimumWidth(w);
    cancel_button->setMinimumWidth(w);
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    buttons->addStretch(1);
}

void FormatDialog::finish_layout_right(int ok_width, int cancel_width)
{
    QHBoxLayout* buttons = add_button_row();
    ok_button->setMinimumWidth(ok_width);
    cancel_button->setMinimumWidth(cancel_width);
    // The stretch comes before the buttons and pushes them to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
}

QDoubleSpinBox* FormatDialog::make_spin(double minimum, int decimals)
{
    auto* s = new QDoubleSpinBox(this);
    s->setRange(minimum, 100000.0);
    // One step changes the last shown decimal: 0.1 for one decimal, 0.01 for two.
    s->setSingleStep(1.0 / std::pow(10.0, decimals));
    s->setDecimals(decimals);
    // Makes valueChanged fire with each typed character, not only when editing ends, so live edits
    // follow the typing.
    s->setKeyboardTracking(true);
    return s;
}

// `labels` is read by the index of `names` and must have at least as many entries. No button is
// checked here; that is left to the caller's loading.
QButtonGroup* FormatDialog::add_choice_row(const QStringList& names, const Tr3* labels,
                                           std::map<QString, QRadioButton*>& buttons)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < names.size(); ++i) {
        auto* b = new QRadioButton(text(labels[i]), this);
        buttons[names[i]] = b;
        group->addButton(b);
        row->addWidget(b);
    }
    row->addStretch(1);
    root->addLayout(row);
    return group;
}

// The pointers are passed by reference because the boxes are created here and handed back through
// them.
void FormatDialog::add_style_row(QCheckBox*& bold, QCheckBox*& italic, QCheckBox*& underline)
{
    auto* boxes = new QWidget(this);
    auto* row = new QHBoxLayout(boxes);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    bold = new QCheckBox(text({"Жирный", "Bold", "粗體"}), boxes);
    italic = new QCheckBox(text({"Курсив", "Italic", "斜體"}), boxes);
    underline = new QCheckBox(text({"Подчеркнутый", "Underline", "底線"}), boxes);
    for (QCheckBox* box : {bold, italic, underline})
        row->addWidget(box);
    row->addStretch(1);
    add_row({"Стиль", "Style", "樣式"}, boxes);
    // Three boxes need more than the field column in every language.
    boxes->setMinimumWidth(0);
    // add_row fixes the width by setting the minimum and the maximum alike, so both have to be
    // lifted.
    boxes->setMaximumWidth(QWIDGETSIZE_MAX);
}

QPushButton* FormatDialog::add_color_row(const Tr3& label, std::function<void()> choose)
{
    auto* button = new QPushButton(this);
    add_row(label, button);
    // With the dialog as context, the connection ends with it, so `choose` may capture the derived
    // dialog.
    connect(button, &QPushButton::clicked, this, std::move(choose));
    return button;
}

// Sends the opening value through the spin box's own text, so both sides are rounded alike. With
// two decimals an opening 2.347 shows as 2.35; if the box still holds 2.35, the result is 2.347,
// and if 2.5 was typed, it is 2.5. Typing 2.35 again also gives 2.347.
double kept_or_edited(const QDoubleSpinBox* spin, double opening)
{
    return spin->value() == spin->valueFromText(spin->textFromValue(opening)) ? opening : spin->value();
}

void FormatDialog::paint_color_button(QPushButton* button, const QString& color)
{
    button->setText(color);
    // A widget's own sheet takes precedence over the dialog's, so the sample colour also stays
    // while the mouse is over the button.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }")
                              .arg(color, format_button_text_color(QColor(color))));
}

bool FormatDialog::pick_color(const QString& initial, const Tr3& title, QString* chosen)
{
    const QColor c = QColorDialog::getColor(QColor(initial), this, text(title));
    // The colour dialog returns an invalid colour when it is cancelled; `chosen` is then left
    // untouched.
    if (!c.isValid())
        return false;
    *chosen = normalize_format_color(c.name(QColor::HexRgb));
    return true;
}

void FormatDialog::accept()
{
    // Set first, so that a close event arriving later does not take the dialog for cancelled and
    // restore the opening values.
    finished_ = true;
    apply_current(true);
    QDialog::accept();
}

// Also runs for the Escape key. The live edits are undone before the dialog ends, so its caller
// already sees the opening values.
void FormatDialog::reject()
{
    finished_ = true;
    restore_original();
    QDialog::reject();
}

void FormatDialog::closeEvent(QCloseEvent* event)
{
    // Closing from the title bar counts as Cancel. reject sets the flag, so a close event that
    // follows does not restore a second time.
    if (!finished_)
        reject();
    event->accept();
}

void run_format_dialog(Workbench& bench, const Tr3& title, void (MenuStarters::*starter)(),
                       const std::function<FormatDialog*(Workbench&)>& build)
{
    if (!bench.check_project_exists())
        return;
    // Built only after the project check, as the dialog takes its opening values while it is
    // constructed.
    std::unique_ptr<FormatDialog> dialog(build(bench));
    // Recorded before the dialog is shown, so the command counts as the last one even when the
    // user cancels.
    bench.set_last_command(tr3(bench.settings().language, title), starter, true);
    // The result is not needed: accept and reject have already stored or restored the settings.
    dialog->exec();
}
