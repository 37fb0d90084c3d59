// The inputs block: survey scale, contour interval and index step of the project header,
// edited in place. An entry is taken when its editing ends; one that is no value of its
// field is put back to the value in force with a status message, so the field always shows
// what is in force. The contour fields change the contours as one undoable step.
#include "chrome/chrome_gui.h"

#include "chrome/theme_tables.h"
#include "surface/contour_settings_command.h"
#include "surface/surface_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolBar>

#include <cmath>

namespace {

// A number read from a field, or none; a comma counts as the decimal point.
std::optional<double> number_of(const QString& text)
{
    bool ok = false;
    const double v = QString(text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// The header text a field's entry stands for, or none when the entry is no value of it.
std::optional<QString> scale_value(const QString& t)
{
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    return ok && v >= 1 && v <= 1000000 ? std::optional<QString>(QString::number(v)) : std::nullopt;
}
std::optional<QString> interval_value(const QString& t)
{
    const auto v = number_of(t);
    return v && *v > 0.0 ? std::optional<QString>(t.trimmed().replace(QLatin1Char(','), QLatin1Char('.')))
                         : std::nullopt;
}
std::optional<QString> step_value(const QString& t)
{
    const auto v = number_of(t);
    return v && *v >= 0.0 ? std::optional<QString>(t.trimmed().replace(QLatin1Char(','), QLatin1Char('.')))
                          : std::nullopt;
}

QLineEdit* make_field(QToolBar* block)
{
    auto* field = new QLineEdit(block);
    field->setFixedWidth(50);
    field->setStyleSheet(inputs_field_style());
    return field;
}

void set_field_text(QLineEdit* field, const QString& text)
{
    if (!field)
        return;
    const QSignalBlocker block(field);
    field->setText(text);
}

// Puts a refused entry back to the value in force and says why.
void refuse_entry(SurfaceHost& w, QLineEdit* field, const QString& in_force, const QString& message)
{
    set_field_text(field, in_force);
    w.show_status(message.arg(in_force), 5000);
}

void commit_scale_field(SurfaceHost& w, QLineEdit* field)
{
    Project& p = w.project();
    if (field->text() == p.survey_scale)
        return;
    const auto value = scale_value(field->text());
    if (!value) {
        refuse_entry(w, field, p.survey_scale,
                     w.tr("Масштаб — целое число от 1 до 1000000; оставлен 1:%1",
                          "The scale is a whole number from 1 to 1000000; 1:%1 is kept",
                          "比例為 1 到 1000000 的整數; 保留 1:%1"));
        return;
    }
    set_field_text(field, *value);
    if (*value == p.survey_scale)
        return;
    p.survey_scale = *value;
    p.project_dirty = true;
}

// The contour interval and index step change the contours as one undoable step.
void commit_contour_fields(SurfaceHost& w)
{
    ChromeState& s = *w.chrome_state();
    Project& p = w.project();
    const QString old_interval = p.contour_height, old_step = p.thick_contour_step;
    // The field's value when it holds one, else the value in force, the field put back.
    const auto taken = [&w](QLineEdit* field, const QString& in_force, const auto& value_of, const QString& refusal) {
        if (!field || field->text() == in_force)
            return in_force;
        if (const std::optional<QString> v = value_of(field->text()))
            return *v;
        refuse_entry(w, field, in_force, refusal);
        return in_force;
    };
    const QString interval = taken(s.height_input, old_interval, interval_value,
                                   w.tr("Высота сечения должна быть больше 0; оставлено %1 м",
                                        "The contour interval must be greater than 0; %1 m is kept",
                                        "等高距必須大於 0; 保留 %1 米"));
    const QString step = taken(s.step_input, old_step, step_value,
                               w.tr("Шаг утолщения не может быть отрицательным; оставлено %1 м",
                                    "The index step cannot be negative; %1 m is kept",
                                    "加粗步距不能為負數; 保留 %1 米"));
    set_field_text(s.height_input, interval);
    set_field_text(s.step_input, step);
    if (interval == old_interval && step == old_step)
        return;
    SurfaceHost* host = &w;
    auto set_texts = [host](const QString& i, const QString& st) {
        host->project().contour_height = i;
        host->project().thick_contour_step = st;
        if (ChromeState* cs = host->chrome_state()) {
            set_field_text(cs->height_input, i);
            set_field_text(cs->step_input, st);
        }
    };
    if (p.tin_triangles.empty()) {
        set_texts(interval, step);
        p.project_dirty = true;
        return;
    }
    w.execute_command(
        std::make_unique<ContourSettingsCommand>(&w, old_interval, old_step, interval, step, set_texts));
}

} // namespace

void build_inputs_block(SurfaceHost& w, QToolBar* block)
{
    if (!w.chrome_state())
        return;
    ChromeState& s = *w.chrome_state();
    const bool dark = w.is_dark_theme();
    auto label = [&](QLabel*& slot) {
        slot = new QLabel(block);
        slot->setStyleSheet(theme_label_style(dark));
        block->addWidget(slot);
    };
    label(s.scale_label);
    s.scale_input = make_field(block);
    block->addWidget(s.scale_input);
    label(s.height_label);
    s.height_input = make_field(block);
    block->addWidget(s.height_input);
    label(s.step_label);
    s.step_input = make_field(block);
    block->addWidget(s.step_input);
    block->addSeparator();

    // An entry is taken when editing ends (Return or leaving the field), never half-typed;
    // the fields carry no validator, so every entry reaches this point and is either taken
    // or put back with a message.
    QObject* const window = w.dialog_parent();
    QLineEdit* const scale = s.scale_input;
    QObject::connect(scale, &QLineEdit::editingFinished, window, [&w, scale] { commit_scale_field(w, scale); });
    for (QLineEdit* field : {s.height_input, s.step_input})
        QObject::connect(field, &QLineEdit::editingFinished, window, [&w] { commit_contour_fields(w); });
    refresh_toolbar_inputs_block(w);
    write_header_into_inputs(w);
}

void refresh_toolbar_inputs_block(Workbench& b)
{
    try {
        if (!b.chrome_state())
            return;
        ChromeState& s = *b.chrome_state();
        if (s.scale_label)
            s.scale_label->setText(b.tr(" М 1:", " Scale 1:", " 比例 1:"));
        if (s.height_label)
            s.height_label->setText(b.tr(" Выс. сеч., м:", " Contour, m:", " 等高距, 米:"));
        if (s.step_label)
            s.step_label->setText(b.tr(" Утолщ., м:", " Index, m:", " 加粗, 米:"));
        if (s.scale_input)
            s.scale_input->setToolTip(
                b.tr("Масштаб чертежа (например, 1000)", "Drawing scale (e.g., 1000)", "圖紙比例 (例如 1000)"));
        if (s.height_input)
            s.height_input->setToolTip(b.tr("Высота сечения рельефа, м", "Contour interval, m", "等高距 (米)"));
        if (s.step_input)
            s.step_input->setToolTip(
                b.tr("Шаг утолщённых горизонталей, м", "Index contour step, m", "加粗等高線步距 (米)"));
    } catch (...) {
    }
}

void settle_inputs_block(SurfaceHost& w)
{
    if (!w.chrome_state())
        return;
    ChromeState& s = *w.chrome_state();
    if (s.scale_input)
        commit_scale_field(w, s.scale_input);
    commit_contour_fields(w);
}

void write_header_into_inputs(Workbench& w)
{
    if (!w.chrome_state())
        return;
    ChromeState& s = *w.chrome_state();
    const Project& p = w.project();
    set_field_text(s.scale_input, p.survey_scale);
    set_field_text(s.height_input, p.contour_height);
    set_field_text(s.step_input, p.thick_contour_step);
}
