#pragma once
// The dialog in which a project gets its name, folder, survey scale, contour settings
// and local coordinate system. It validates on OK and hands back one map of texts; it
// never changes the project itself.
#include <QDialog>
#include <QMap>
#include <QString>

class DialogService;
class Workbench;
class QComboBox;
class QLineEdit;
class QPushButton;

class ProjectPropertiesDialog : public QDialog {
    Q_OBJECT
public:
    // Over the workbench's dialog parent, in its language.
    explicit ProjectPropertiesDialog(Workbench* bench);

    void apply_msk_state(const QString& name, const QString& prj);
    // "name", "folder", "scale", "contour_height", "thick_contour_step", "msk_name",
    // "msk_prj"; meaningful after the dialog was accepted.
    QMap<QString, QString> get_project_properties() const;
    // Runs the OK validation; accepts the dialog when every entry passes.
    void validate_and_accept();
    void browse_folder();

    static QString default_project_folder();
    static QString proposed_project_name(const QString& current);

    QLineEdit* name_input = nullptr;
    QLineEdit* folder_input = nullptr;
    QLineEdit* scale_input = nullptr;
    QLineEdit* height_input = nullptr;
    QLineEdit* step_input = nullptr;
    QComboBox* msk_combo = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QMap<QString, QString> _msk_key_to_prj;

private:
    QString _tr(const char* ru, const char* en, const char* zh) const;
    DialogService& dialogs() const;
    void fill_msk_list();

    Workbench* host_ = nullptr;
    QString project_name_, project_folder_, survey_scale_, contour_height_, thick_contour_step_, msk_name_, msk_prj_;
};
