#pragma once
// Format › Point: the symbol, size and colour every survey point is drawn with. The
// values are the workbench's drawing-format defaults (application settings), changed live
// while the dialog is open.
#include "chrome/format_dialog.h"

#include <QStringList>

#include <map>
#include <optional>

class QButtonGroup;
class QDoubleSpinBox;
class QRadioButton;

inline const QStringList POINT_FORMATS = {QStringLiteral("point"), QStringLiteral("circle"),
                                          QStringLiteral("filled-circle")};
inline const QString DEFAULT_POINT_FORMAT = QStringLiteral("point");
constexpr double DEFAULT_POINT_SIZE_MM = 0.3;
inline const QString DEFAULT_POINT_COLOR = QStringLiteral("#000000");

// One of the three names exactly (case and spaces count), else "point".
QString normalize_point_format(const QString& value);
// At least 0.1; a value that is no finite number gives 0.3.
double normalize_point_size_mm(double value);
QString normalize_point_color(const QString& value);

struct PointFormatSettings {
    QString point_format;
    double point_size_mm = DEFAULT_POINT_SIZE_MM;
    QString point_color;
};
PointFormatSettings point_format_settings(const DrawingFormatValues& values);
// Stores the normalised form of every value given, repaints the canvas, and with
// persist writes the settings file.
void apply_point_format_settings(Workbench& bench, std::optional<QString> point_format,
                                 std::optional<double> point_size_mm, std::optional<QString> point_color,
                                 bool persist = false);

class PointFormatDialog : public FormatDialog {
public:
    explicit PointFormatDialog(Workbench& bench);
    // Over the window's workbench.

    PointFormatSettings original;
    QString _color;
    std::map<QString, QRadioButton*> format_buttons;
    QButtonGroup* button_group = nullptr;
    QDoubleSpinBox* size_spin = nullptr;
    QPushButton* color_button = nullptr;

    void _load(const PointFormatSettings& map);
    void _set_color_button(const QString& color);
    void _sync_size_enabled(const QString& format);
    QString _current_format() const;
    void _set_format(const QString& format);
    void _set_size(double value);
    void _choose_color();

protected:
    void apply_current(bool persist) override;
    void restore_original() override;
};

inline const Tr3 POINT_FORMAT_TITLE = {"Формат точки", "Point format", "點格式"};
