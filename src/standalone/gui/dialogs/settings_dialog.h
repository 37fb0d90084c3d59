#pragma once
// The settings dialog of the standalone shell: the autosave folder (tested, created on
// request), the autosave interval and the interface language, handed back as a map.
#include <QDialog>
#include <QVariantMap>

class DialogService;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace standalone {
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Boxes and the folder dialog go through `dialogs` (the real dialogs without one).
    explicit SettingsDialog(QWidget* parent = nullptr, DialogService* dialogs = nullptr);

    QString autosave_path;
    int autosave_interval = 5;
    QString language;
    QWidget* parent_window = nullptr;

    QLineEdit* path_input = nullptr;
    QPushButton* path_button = nullptr;
    QSpinBox* interval_input = nullptr;
    QComboBox* language_combo = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;

    // "autosave_path", "autosave_interval" and "language"; other keys are ignored.
    void set_settings(const QVariantMap& values);
    QVariantMap get_settings() const;

    void browse_folder();
    void accept_dialog();
    void apply_theme();
    void set_dark_theme();
    void set_light_theme();

    // "AutoSave" in the user's download folder.
    static QString default_autosave_path();

private:
    void build_layout();
    DialogService& dialogs();
    DialogService* dialogs_;
};

} // namespace standalone
