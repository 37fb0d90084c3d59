/*
 * Collects paper size, orientation, margins, overlap and scale, and hands them as one normalized
 * settings value to the preview window or to PDF output. The controls are built first, and only
 * then is the scale filled in from the project. Preview and output both go through
 * current_settings, so they use what the controls hold at that time. A guarded pointer keeps the
 * open preview and is given back to the opener, which can then update that window instead of
 * building a second one.
 */
#include "print/pdf_print_settings_dialog.h"

#include "app/dialog_service.h"
#include "app/errors.h"
#include "app/light_theme.h"
#include "model/numbers.h"
#include "print/pdf_output_run_gui.h"
#include "print/pdf_print_preview_gui.h"
#include "app/workbench.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

int pdf_scale_default(const QString& survey_scale)
{
    const std::optional<double> v = parse_real(survey_scale);
    // NaN has to stop here, because std::clamp would let it through and its cast to int is
    // undefined.
    if (!v || !std::isfinite(*v) || *v <= 0.0)
        return 1000;
    // Text that parses as 2.5 gives 2, and 0.3 rounds to 0 and is lifted to 1. Clamping before the
    // cast keeps large values within int.
    const double r = std::nearbyint(*v);
    return static_cast<int>(std::clamp(r, 1.0, 1000000.0));
}

PdfPrintSettingsDialog::PreviewOpener& PdfPrintSettingsDialog::preview_opener()
{
    // One opener is shared by all dialogs and made on the first call. Callers get a reference, so
    // a replacement stays in force until it is assigned again.
    static PreviewOpener opener = open_pdf_print_preview;
    return opener;
}

PdfPrintSettingsDialog::PdfPrintSettingsDialog(Workbench* bench, QWidget* parent) : QDialog(parent), bench(bench)
{
    setWindowTitle(bench->tr("Настройки печати PDF", "PDF Print Settings", "PDF 打印設置"));
    resize(520, 260);
    build_controls();
    apply_light_theme(this, QStringLiteral("dialog"));
    // Replaces the 1000 set in build_controls, so it must run after it: spin_scale is null until
    // then.
    spin_scale->setValue(pdf_scale_default(bench->project().survey_scale));
}

void PdfPrintSettingsDialog::build_controls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(10);
    auto* grid = new QGridLayout();
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
    auto row = [&](int r, const QString& label, QWidget* control) {
        grid->addWidget(new QLabel(label, this), r, 0);
        grid->addWidget(control, r, 1);
    };
    cmb_format = new QComboBox(this);
    for (const PageFormatMm& f : PAGE_SIZES_MM())
        cmb_format->addItem(QString::fromLatin1(f.name));
    row(0, bench->tr("Формат листа:", "Paper size:", "紙張尺寸："), cmb_format);
    cmb_orient = new QComboBox(this);
    // The item data, not the translated label, is what current_settings reads, so the language
    // does not affect the stored orientation.
    cmb_orient->addItem(bench->tr("Книжная", "Portrait", "縱向"), QStringLiteral("portrait"));
    cmb_orient->addItem(bench->tr("Альбомная", "Landscape", "橫向"), QStringLiteral("landscape"));
    row(1, bench->tr("Ориентация:", "Orientation:", "方向："), cmb_orient);
    auto real_box = [this](double max) {
        auto* b = new QDoubleSpinBox(this);
        b->setRange(0.0, max);
        b->setDecimals(1);
        b->setSingleStep(1.0);
        b->setValue(10.0);
        return b;
    };
    spin_margin = real_box(100.0);
    row(2, bench->tr("Поля (мм):", "Margins (mm):", "頁邊距 (mm)："), spin_margin);
    spin_overlap = real_box(200.0);
    row(3, bench->tr("Перекрытие (мм):", "Overlap (mm):", "重疊 (mm)："), spin_overlap);
    spin_scale = new QSpinBox(this);
    spin_scale->setRange(1, 1000000);
    spin_scale->setSingleStep(50);
    spin_scale->setValue(1000);
    row(4, bench->tr("Масштаб (1:):", "Scale (1:):", "比例 (1:)："), spin_scale);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    btn_preview = new QPushButton(bench->tr("Окно просмотра", "Preview window", "預覽窗口"), this);
    btn_exit = new QPushButton(bench->tr("Выход", "Exit", "退出"), this);
    btn_create = new QPushButton(bench->tr("Создать PDF", "Create PDF", "生成 PDF"), this);
    for (QPushButton* b : {btn_preview, btn_exit, btn_create}) {
        // Buttons in a QDialog are auto-default otherwise, and Enter in a spin box would press one
        // of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(btn_preview, &QPushButton::clicked, this, [this] { _on_preview(); });
    connect(btn_exit, &QPushButton::clicked, this, [this] { _on_exit(); });
    connect(btn_create, &QPushButton::clicked, this, [this] { _on_create_pdf(); });
}

PdfPrintSettings PdfPrintSettingsDialog::current_settings() const
{
    PdfPrintSettings s;
    s.page_format = cmb_format->currentText().trimmed().toUpper();
    const QString orient = cmb_orient->currentData().toString();
    // A combo box with no current item yields empty data, which counts as portrait.
    s.orientation = orient.isEmpty() ? QStringLiteral("portrait") : orient;
    s.margin_mm = spin_margin->value();
    s.overlap_mm = spin_overlap->value();
    s.scale_denom = spin_scale->value();
    return s.normalized();
}

void PdfPrintSettingsDialog::_on_preview()
{
    // Exceptions are turned into an error box here because Qt does not support them leaving a
    // slot.
    try {
        const PdfPrintSettings settings = current_settings();
        PreviewOpener& opener = preview_opener();
        if (!opener)
            return;
        QWidget* preview = opener(bench, this, settings, _preview.data());
        // Connects only for a window not yet held; otherwise each press on an updated preview
        // would add another destroyed handler.
        if (preview && preview != _preview.data()) {
            _preview = preview;
            connect(preview, &QObject::destroyed, this, [this] { _on_preview_closed(); });
        }
        if (_preview) {
            _preview->show();
            _preview->raise();
            _preview->activateWindow();
        }
    } catch (const std::exception& e) {
        bench->dialog_service()->critical(this, bench->tr("Ошибка", "Error", "錯誤"), exception_message(e));
    } catch (...) {
        bench->dialog_service()->critical(this, bench->tr("Ошибка", "Error", "錯誤"), QStringLiteral("unknown error"));
    }
}

void PdfPrintSettingsDialog::_on_preview_closed()
{
    _preview = nullptr;
    try {
        raise();
        activateWindow();
    } catch (...) {
    }
}

void PdfPrintSettingsDialog::_on_exit()
{
    if (_preview) {
        try {
            _preview->close();
        } catch (...) {
        }
        // Dropped even when close() is refused or throws, so the next preview request starts with
        // no open window.
        _preview = nullptr;
    }
    reject();
}

void PdfPrintSettingsDialog::_on_create_pdf()
{
    // The settings go in as a callable, so the controls are read when run_pdf_output invokes it,
    // not at this point.
    run_pdf_output(*bench, this, [this] { return current_settings(); }, std::nullopt, false, false);
}
