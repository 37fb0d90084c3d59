/*
 * Lets the user choose how many Chaikin smoothing passes contour lines get. The constructor loads
 * the starting number into a spin box, Ok and Cancel close the dialog through accept and reject,
 * and get_settings() reads the spin box back as a settings map. The help button opens an
 * explanation and leaves the value alone.
 */
#include "app/contour_settings.h"
#include "app/dialog_layout_gui.h"
#include "app/dialog_service.h"
#include "app/light_theme.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

SurfaceSettingsDialog::SurfaceSettingsDialog(QWidget* parent, const DataMap* initial_settings) : QDialog(parent)
{
    apply_light_theme_to_window(this);
    // Texts of this dialog are Russian in every language.
    setWindowTitle(QStringLiteral("Настройка сглаживания горизонталей"));
    // A null pointer and an empty map both mean the defaults.
    settings_ = (initial_settings && !initial_settings->empty()) ? *initial_settings
                                                                  : default_contour_display_settings();
    resize(420, 120);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout();
    grid->addWidget(new QLabel(QStringLiteral("Итерации Chaikin:"), this), 0, 0);
    iterations_spin = new QSpinBox(this);
    // The range is set before the value so that the spin box clamps what was stored: 9 becomes 6
    // and 0 becomes 1. A fraction is cut first, 3.7 to 3, and a missing or non-numeric value gives
    // 2.
    iterations_spin->setRange(1, 6);
    const DataValue* stored = settings_.find(QStringLiteral("chaikin_iterations"));
    iterations_spin->setValue(stored && stored->is_number() ? static_cast<int>(stored->to_double()) : 2);
    grid->addWidget(iterations_spin, 0, 1, Qt::AlignVCenter);
    help_button = new QPushButton(QStringLiteral("?"), this);
    help_button->setFixedSize(24, 24);
    help_button->setStyleSheet(QStringLiteral(
        "QPushButton { color: red; font-weight: bold; font-size: 11pt; font-family: Arial, sans-serif; "
        "padding: 1px; margin: 0px; border: 1px solid #cccccc; }"));
    grid->addWidget(help_button, 0, 2, Qt::AlignVCenter);
    layout->addLayout(grid);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(help_button, &QPushButton::clicked, this, [this] {
        try {
            show_help();
        } catch (...) {
        }
    });
}

// Reads the spin box at the time of the call, whether or not Ok was pressed, so the caller has to
// check the dialog's result first. Other keys passed to the constructor are not in the returned
// map.
DataMap SurfaceSettingsDialog::get_settings() const
{
    return DataMap{{QStringLiteral("chaikin_iterations"), DataValue(iterations_spin->value())}};
}

void SurfaceSettingsDialog::show_help()
{
    const QString text = QStringLiteral(
        "Сколько раз сглаживать линии горизонталей.\n\n"
        "• 1 — линии почти как исходная ломаная, отрисовка самая быстрая.\n"
        "• 2 — оптимально для большинства чертежей: достаточно плавно и без лишней нагрузки.\n"
        "• 3–6 — линии ещё плавнее, без зубцов; чертёж и экспорт в DXF становятся тяжелее.");
    dialogs_of_parent(parentWidget()).information(this, QStringLiteral("Итерации Chaikin"), text);
}
