#pragma once
// Format › Line type: the type, width, dash lengths, gap and colour that new lines,
// polylines, circles and arcs are styled with. Existing elements keep their own style.
#include "chrome/format_dialog.h"

#include <QStringList>

#include <optional>

class QComboBox;
class QDoubleSpinBox;

inline const QStringList LINE_TYPES = {QStringLiteral("solid"), QStringLiteral("dashed"),
                                       QStringLiteral("dash_dot"), QStringLiteral("dotted")};
inline const QString DEFAULT_LINE_TYPE = QStringLiteral("solid");
constexpr double DEFAULT_LINE_WIDTH_MM = 0.1;
constexpr double DEFAULT_LINE_DASH_LENGTH_MM = 5.0;
constexpr double DEFAULT_LINE_DASH_LENGTH2_MM = 1.0;
constexpr double DEFAULT_LINE_DASH_GAP_MM = 1.0;
inline const QString DEFAULT_LINE_COLOR = QStringLiteral("#000000");

// One of the four names exactly, else "solid".
QString normalize_line_type(const QString& value);
// At least 0.1; a value that is no finite number gives the default.
double normalize_positive_mm(double value, double def);
QString normalize_line_color(const QString& value);

struct LineFormatSettings {
    QString line_type;
    double line_width_mm = DEFAULT_LINE_WIDTH_MM;
    double line_dash_length_mm = DEFAULT_LINE_DASH_LENGTH_MM;
    double line_dash_length2_mm = DEFAULT_LINE_DASH_LENGTH2_MM;
    double line_dash_gap_mm = DEFAULT_LINE_DASH_GAP_MM;
    QString line_color;
};
LineFormatSettings line_format_settings(const DrawingFormatValues& values);

// The values to store; an empty optional leaves its field as it is.
struct LineFormatChange {
    std::optional<QString> line_type;
    std::optional<double> line_width_mm;
    std::optional<double> line_dash_length_mm;
    std::optional<double> line_dash_length2_mm;
    std::optional<double> line_dash_gap_mm;
    std::optional<QString> line_color;
};
// Stores the normalised values given; with persist writes the settings file. No repaint:
// only elements made later read these fields.
void apply_line_format_settings(Workbench& bench, const LineFormatChange& change, bool persist = false);

class LineFormatDialog : public FormatDialog {
public:
    explicit LineFormatDialog(Workbench& bench);
    // Over the window's workbench.

    LineFormatSettings original;
    QString _color;
    QComboBox* type_combo = nullptr;
    QDoubleSpinBox* width_spin = nullptr;
    QDoubleSpinBox* dash_spin = nullptr;
    QDoubleSpinBox* dash2_spin = nullptr;
    QDoubleSpinBox* gap_spin = nullptr;
    QPushButton* color_button = nullptr;

    void _load(const LineFormatSettings& map);
    void _set_color_button(const QString& color);
    QString _current_type() const;
    void _sync_enabled_fields(const QString& type);
    void _set_type_from_combo();
    void _choose_color();

protected:
    void apply_current(bool persist) override;
    void restore_original() override;
};

inline const Tr3 LINE_FORMAT_TITLE = {"Тип линии", "Line type", "線型"};
