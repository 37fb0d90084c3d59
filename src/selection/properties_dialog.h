#pragma once
// The Properties dialog over the selection's targets (selection/properties_tool.h): what
// each target is drawn with now, the fields it opens with, and the changes of the fields
// the user touched.
#include "selection/properties_tool.h"

#include <QColor>
#include <QDialog>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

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

// "Arial Narrow", "Arial", then the families of the program font folder's files (each
// file registered once per run), sorted without regard to case when the folder exists.
QStringList _load_project_fonts();

class EditSelectPropertiesDialog : public QDialog {
public:
    EditSelectPropertiesDialog(Workbench& workbench, CanvasToolView& view, std::vector<PropertiesTarget> targets,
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
    CanvasToolView& view_;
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
