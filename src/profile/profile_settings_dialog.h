#pragma once
// The modeless profile settings: the sheet's name, scales, levels and ordinate step, and
// the buttons that preview the profile or write it to DXF. The sheet built last is kept
// while the fields and the project stay as they were.
#include "profile/profile_selection.h"
#include "profile/profile_sheet.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <vector>

class ProfilePreviewWindow;
class Workbench;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class ProfileSettingsDialog : public QDialog {
    Q_OBJECT
public:
    ProfileSettingsDialog(Workbench* bench, ProfileSelection selection);

    void on_preview();
    void on_export();
    void _on_exit();
    void _invalidate_cache();
    void _on_preview_closed(ProfilePreviewWindow* window);
    // The sheet, or nothing after a warning that says why.
    std::optional<ProfileDrawing> _build();

    const ProfileSelection& selection() const { return _selection; }
    // The preview windows still open, oldest first; the last is the remembered one.
    std::vector<ProfilePreviewWindow*> preview_windows() const;

    QLineEdit* name_edit = nullptr;
    QSpinBox* h_scale_spin = nullptr;
    QSpinBox* v_scale_spin = nullptr;
    QDoubleSpinBox* bottom_spin = nullptr;
    QDoubleSpinBox* top_spin = nullptr;
    QSpinBox* step_spin = nullptr;
    QPushButton* preview_button = nullptr;
    QPushButton* export_button = nullptr;
    QPushButton* exit_button = nullptr;

    std::optional<ProfileDrawing> _cached_drawing;
    QPointer<ProfilePreviewWindow> _preview_win;

private:
    QString tr3(const char* ru, const char* en, const char* zh) const;
    void _build_layout();
    // The cached sheet while the project is at the revision it was built at, else a new one.
    std::optional<ProfileDrawing> _current_drawing();
    void _warn(const char* title_ru, const char* title_en, const char* title_zh, const char* ru, const char* en,
               const char* zh);

    // The workbench; its dialog parent is the window the previews open over.
    Workbench* _bench;
    ProfileSelection _selection;
    std::uint64_t _cached_revision = 0;
    std::vector<QPointer<ProfilePreviewWindow>> _previews;
};

