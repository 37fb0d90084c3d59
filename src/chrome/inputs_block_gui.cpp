// The inputs block: survey scale, contour interval and index step of the project header,
// edited in place. Each field accepts only its own kind of number; the contour fields
// settle for 400 ms and then change the contours as one undoable step.
#include "chrome/chrome_gui.h"

#include "chrome/theme_tables.h"
#include "surface/contour_settings_command.h"
#include "surface/surface_host.h"

#include <QDoubleValidator>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>

namespace {

// A number read from a field, or none; a comma counts as the decimal point.
std::optional<double> number_of(const QString& text)
{
    bool ok = false;
    const double v = QString(text).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

bool valid_scale(const QString& t)
{
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    return ok && v >= 1 && v <= 1000000;
}
bool valid_interval(const QString& t)
{
    const auto v = number_of(t);
    return v && *v > 0.0;
}
bool valid_step(const QString& t)
{
    const auto v = number_of(t);
    return v && *v >= 0.0;
}

QLineEdit* make_field(QToolBar* block, QValidator* validator)
{
    auto* field = new QLineEdit(block);
    field->setFixedWidth(50);
    field->setStyleSheet(inputs_field_style());
    validator->setParent(field);
    field->setValidator(validator);
    return field;
}

QDoubleValidator* number_validator(double bottom)
{
    auto* v = new QDoubleValidator(bottom, 1e9, 6);
    v->setNotation(QDoubleValidator::StandardNotation);
    v->setLocale(QLocale::c());
    return v;
}

void set_field_text(QLineEdit* field, const QString& text)
{
    if (!field)
        return;
    const QSignalBlocker block(field);
    field->setText(text);
}

void settle_contour_fields(SurfaceHost& bench)
{
    if (!bench.chrome_state())
        return;
    ChromeState& s = *bench.chrome_state();
    if (!s.contour_burst_start)
        return;
    const auto [old_interval, old_step] = *s.contour_burst_start;
    s.contour_burst_start.reset();
    const QString typed_interval = s.height_input ? s.height_input->text().trimmed() : old_interval;
    const QString typed_step = s.step_input ? s.step_input->text().trimmed() : old_step;
    const QString interval = valid_interval(typed_interval) ? typed_interval : old_interval;
    const QString step = valid_step(typed_step) ? typed_step : old_step;
    if (interval == old_interval && step == old_step)
        return;
    SurfaceHost* host = &bench;
    auto set_texts = [host](const QString& i, const QString& st) {
        host->project().contour_height = i;
        host->project().thick_contour_step = st;
        if (ChromeState* cs = host->chrome_state()) {
            set_field_text(cs->height_input, i);
            set_field_text(cs->step_input, st);
        }
    };
    if (bench.project().tin_triangles.empty()) {
        set_texts(interval, step);
        bench.project().project_dirty = true;
        return;
    }
    bench.execute_command(
        std::make_unique<ContourSettingsCommand>(&bench, old_interval, old_step, interval, step, set_texts));
}

void on_contour_field_edited(Workbench& w, ChromeState& s)
{
    if (!s.contour_burst_start) {
        const Project& p = w.project();
        s.contour_burst_start = std::make_pair(p.contour_height, p.thick_contour_step);
    }
    s.contour_settle_timer->start();
}

void on_scale_edited(Workbench& w, const QString& text)
{
    Project& p = w.project();
    const QString t = text.trimmed();
    if (!valid_scale(t) || t == p.survey_scale)
        return;
    p.survey_scale = t;
    p.project_dirty = true;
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
    s.scale_input = make_field(block, new QIntValidator(1, 1000000));
    block->addWidget(s.scale_input);
    label(s.height_label);
    s.height_input = make_field(block, number_validator(0.0));
    block->addWidget(s.height_input);
    label(s.step_label);
    s.step_input = make_field(block, number_validator(0.0));
    block->addWidget(s.step_input);
    block->addSeparator();

    s.contour_settle_timer = new QTimer(&s);
    s.contour_settle_timer->setSingleShot(true);
    s.contour_settle_timer->setInterval(400);
    QObject* const window = w.dialog_parent();
    ChromeState* const cs = &s;
    QObject::connect(s.contour_settle_timer, &QTimer::timeout, window, [&w] { settle_contour_fields(w); });
    QObject::connect(s.scale_input, &QLineEdit::textChanged, window, [&w](const QString& t) { on_scale_edited(w, t); });
    for (QLineEdit* field : {s.height_input, s.step_input})
        QObject::connect(field, &QLineEdit::textChanged, window, [&w, cs] { on_contour_field_edited(w, *cs); });
    // Leaving a field with a text that is no value shows the header's value again.
    QObject::connect(s.scale_input, &QLineEdit::editingFinished, window, [&w, cs] {
        if (!valid_scale(cs->scale_input->text()))
            set_field_text(cs->scale_input, w.project().survey_scale);
    });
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
    if (s.contour_settle_timer)
        s.contour_settle_timer->stop();
    settle_contour_fields(w);
}

void write_header_into_inputs(Workbench& w)
{
    if (!w.chrome_state())
        return;
    ChromeState& s = *w.chrome_state();
    if (s.contour_settle_timer)
        s.contour_settle_timer->stop();
    s.contour_burst_start.reset();
    const Project& p = w.project();
    set_field_text(s.scale_input, p.survey_scale);
    set_field_text(s.height_input, p.contour_height);
    set_field_text(s.step_input, p.thick_contour_step);
}
