#pragma once
// File > Settings (autosave folder, autosave interval, language) and Surface > Settings
// (contour smoothing passes).
#include "model/data_value.h"

#include <QDialog>

class DialogService;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class SettingsDialog : public QDialog {
public:
    explicit SettingsDialog(QWidget* parent = nullptr);

    // Keys "autosave_path", "autosave_interval", "language"; each key present sets its
    // value and widget.
    void set_settings(const DataMap& settings);
    // The values given through set_settings, replaced by the accepted ones on OK.
    DataMap get_settings() const;
    // OK: checks (and offers to create) the folder, then takes the values.
    void accept_dialog();
    void browse_folder();

    QLineEdit* path_edit = nullptr;
    QSpinBox* interval_spin = nullptr;
    QComboBox* language_combo = nullptr;
    QPushButton* browse_button = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;

private:
    QString text(const char* ru, const char* en, const char* zh) const;
    DialogService& dialogs() const;

    DataMap settings_;
};

class SurfaceSettingsDialog : public QDialog {
public:
    SurfaceSettingsDialog(QWidget* parent = nullptr, const DataMap* initial_settings = nullptr);

    // {"chaikin_iterations": the spin box value} over a copy of the initial map.
    DataMap get_settings() const;
    void show_help();

    QSpinBox* iterations_spin = nullptr;
    QPushButton* help_button = nullptr;

private:
    DataMap settings_;
};
