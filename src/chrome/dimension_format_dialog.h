#pragma once
// Format › Dimensions: the style of new aligned and angular dimensions and of the one
// being placed. Dimensions already on the plan keep the style stored in their elements.
#include "chrome/format_dialog.h"
#include "cogo/dimension_records.h"

#include <QStringList>

#include <map>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

inline const QStringList DIM_ARROW_STYLES = {QStringLiteral("thin_slash"), QStringLiteral("thick_slash"),
                                             QStringLiteral("arrow")};
inline const QStringList DIM_PRECISION_OPTIONS = {QStringLiteral("0"), QStringLiteral("0.0"), QStringLiteral("0.00"),
                                                  QStringLiteral("0.000"), QStringLiteral("0.0000")};

class DimensionsFormatDialog : public FormatDialog {
public:
    explicit DimensionsFormatDialog(Workbench& bench);
    // Over the window's workbench.

    DimensionFormatSettings original;
    QString _color;
    QButtonGroup* style_group = nullptr;
    std::map<QString, QRadioButton*> style_buttons;
    QDoubleSpinBox* size_spin = nullptr;
    QDoubleSpinBox* offset_spin = nullptr;
    QDoubleSpinBox* extension_spin = nullptr;
    QComboBox* text_font_combo = nullptr;
    QDoubleSpinBox* text_size_spin = nullptr;
    QCheckBox* text_bold_check = nullptr;
    QCheckBox* text_italic_check = nullptr;
    QCheckBox* text_underline_check = nullptr;
    QComboBox* angle_combo = nullptr;
    QComboBox* precision_combo = nullptr;
    QPushButton* color_button = nullptr;

    void _load(const DimensionFormatSettings& map);
    void _set_color_button(const QString& color);
    void _sync_text_style_support(const QString& font);
    QString _current_font() const;
    QString _current_style() const;
    void _text_font_changed();
    void _text_style_changed();
    void _choose_color();

protected:
    void apply_current(bool persist) override;
    void restore_original() override;

private:
    void build_text_rows();
    void build_choice_rows();
    void connect_fields();
    // The font and its style boxes; the underline only when its own box changed.
    void _apply_text_style(bool with_underline);
};

inline const Tr3 DIMENSION_FORMAT_TITLE = {"Формат размеров", "Dimension format", "尺寸格式"};
