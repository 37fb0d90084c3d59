#pragma once
// The default dimension style and the rules that turn a stored or typed value into a
// valid style value (settings file, Format dialog, new dimensions).
#include "model/data_value.h"

#include <QString>

#include <optional>

// Sizes are millimetres on paper.
inline const QString DEFAULT_DIM_ARROW_STYLE = QStringLiteral("arrow");
constexpr double DEFAULT_DIM_ARROW_SIZE_MM = 2.5;
constexpr double DEFAULT_DIM_OFFSET_MM = 10.0;
constexpr double DEFAULT_DIM_EXTENSION_MM = 1.5;
inline const QString DEFAULT_DIM_COLOR = QStringLiteral("#000000");
inline const QString DEFAULT_DIM_ANGLE_DISPLAY = QStringLiteral("degrees");
inline const QString DEFAULT_DIM_VALUE_PRECISION = QStringLiteral("0.00");
inline const QString DEFAULT_DIM_TEXT_FONT = QStringLiteral("Open Sans");
constexpr double DEFAULT_DIM_TEXT_SIZE_MM = 2.0;
inline const QString DEFAULT_DIM_TEXT_COLOR = QStringLiteral("#000000");

QString normalize_dim_arrow_style(const DataValue& value);
double normalize_dim_arrow_size_mm(const DataValue& value);
double normalize_dim_offset_mm(const DataValue& value);
double normalize_dim_extension_mm(const DataValue& value);
QString normalize_dim_color(const DataValue& value);
QString normalize_dim_angle_display(const DataValue& value);
QString normalize_dim_precision(const DataValue& value);
QString normalize_dim_text_font(const DataValue& value);
double normalize_dim_text_size_mm(const DataValue& value);
QString normalize_dim_text_color(const DataValue& value);

// Shared value readers of the style rules.
namespace style_values {
// The value as text: texts as they are, whole numbers and reals in their usual form,
// truth values "True"/"False", null and containers empty.
QString as_text(const DataValue& value);
// A finite number: numbers, and texts that read as reals; nullopt otherwise.
std::optional<double> as_number(const DataValue& value);
// A colour name parsed as a colour, written #rrggbb lower-case; empty value gives
// `empty_default`, a value naming no colour "#000000".
QString colour(const DataValue& value, const QString& empty_default);
} // namespace style_values
