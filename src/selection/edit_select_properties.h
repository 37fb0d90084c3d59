#pragma once
// Select › Properties: the style of everything selected (colour; width, line style and
// dash lengths of linear objects; font, size and flags of texts) in one dialog, applied
// as one undoable command. A whole drawing element is styled in its own data, every
// other selected primitive through its entry in the canvas's style overrides. Only the
// fields the user changed are written.
#include "app/command.h"
#include "canvas/canvas_types.h"
#include "model/data_value.h"
#include "model/draw_element.h"
#include "selection/scene_style_overrides.h"

#include <QColor>
#include <QDialog>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

class DrawingWidget;
class Workbench;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

constexpr double CONTOUR_LINE_WIDTH_MM = 0.25;
constexpr double INDEX_CONTOUR_LINE_WIDTH_MM = 0.3;
constexpr double DEFAULT_SCENE_LINE_WIDTH_MM = 0.1;
constexpr double DIMENSION_STEP_MM = 0.05;
inline const QString INACTIVE_FIELD_STYLE = QStringLiteral("color: #8f8f8f; background-color: #eeeeee;");
inline const QString INACTIVE_LABEL_STYLE = QStringLiteral("color: #9a9a9a;");

// One editable thing of the selection.
struct PropertiesTarget {
    QString target_type; // "draw" (the element's data) or "scene" (the key's override)
    QString object_type; // "linear" or "text"
    SceneObjectKey key;
    DrawElementPtr element; // the element a "draw" key names, when it is live
};

struct SelectedTargets {
    std::vector<PropertiesTarget> targets;
    int skipped = 0; // repeated keys
};
SelectedTargets _selected_targets(DrawingWidget& canvas);

// "Arial Narrow", "Arial", then the families of the program font folder's files (each
// file registered once per run), sorted without regard to case when the folder exists.
QStringList _load_project_fonts();

struct DrawSnapshot {
    DrawElementPtr element;
    DataMap data_before, data_after;
};

struct PropertiesChanges {
    std::vector<DrawSnapshot> snapshots;
    SceneStyleOverrideMap overrides_before, overrides_after;
    bool empty() const { return snapshots.empty() && overrides_before == overrides_after; }
};

class EditSelectPropertiesDialog : public QDialog {
public:
    EditSelectPropertiesDialog(Workbench& workbench, DrawingWidget& canvas, std::vector<PropertiesTarget> targets,
                               int skipped_count, QStringList project_fonts);

    // The edits of the accepted dialog: only fields whose value differs from the one
    // they opened with are written.
    PropertiesChanges build_changes() const;

    // The colour as if chosen in the colour dialog.
    void _set_current_color(const QColor& color);
    void _sync_ui_state();

    QLabel* info_label = nullptr;
    QComboBox* type_combo = nullptr;
    QPushButton* color_button = nullptr;
    QComboBox* line_style_combo = nullptr;
    QDoubleSpinBox* width_spin = nullptr;
    QDoubleSpinBox* dash_spin = nullptr;
    QDoubleSpinBox* gap_spin = nullptr;
    QDoubleSpinBox* dot_spin = nullptr;
    QComboBox* font_combo = nullptr;
    QDoubleSpinBox* size_spin = nullptr;
    QCheckBox* bold_check = nullptr;
    QCheckBox* italic_check = nullptr;
    QCheckBox* underline_check = nullptr;
    QPushButton* apply_button = nullptr;
    QPushButton* cancel_button = nullptr;

    std::optional<std::array<int, 3>> current_color;

private:
    struct Opening {
        std::optional<std::array<int, 3>> color;
        double width = 0, dash = 0, gap = 0, dot = 0, size = 0;
        QString line_style, font;
        std::array<int, 3> checks{};
    };
    void build_layout();
    void init_values();
    void init_color();
    void refresh_color_button();
    void choose_color();
    std::vector<DataMap> style_maps(const QString& object_type) const;
    DataMap scene_style_map(const PropertiesTarget& t) const;
    void edit_target(const PropertiesTarget& t, DataMap& map) const;
    void edit_linear(const PropertiesTarget& t, DataMap& map) const;
    void edit_text(DataMap& map) const;
    QString text(const char* ru, const char* en, const char* zh) const;
    // What a field shows when the selected objects differ in it.
    QString various_text() const;

    Workbench& workbench_;
    DrawingWidget& canvas_;
    std::vector<PropertiesTarget> targets_;
    int skipped_ = 0;
    QStringList fonts_;
    bool has_fixed_patterns_ = false; // network or fence line signs
    double k_ = 1.0;
    double view_scale_ = 1.0;
    Opening opening_;
    std::vector<QWidget*> line_widgets_, style_widgets_, dash_widgets_, dot_widgets_, text_widgets_;
    std::vector<QLabel*> labels_;
};

class ApplyPropertiesCommand : public Command {
public:
    ApplyPropertiesCommand(Workbench* workbench, PropertiesChanges changes);
    void execute() override { restore(true); }
    void undo() override { restore(false); }
    QString className() const override { return QStringLiteral("_ApplyPropertiesCommand"); }

private:
    void restore(bool after);
    Workbench* workbench_;
    PropertiesChanges changes_;
};

inline const QString PROPERTIES_COMMAND_NAME = QStringLiteral("Свойства выбранных объектов");

// The Select-mode context menu's "Свойства": the dialog over the selection, then one
// command when "Применить" changed anything.
void show_edit_select_properties(DrawingWidget& canvas);
