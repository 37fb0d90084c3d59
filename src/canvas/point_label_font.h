#pragma once
// The font of point labels, shared by the point layer and the label parts of the scene
// objects so that both lay labels out with the same metrics.
#include "model/data_value.h"

#include <QFont>
#include <QString>

// "Arial Narrow", italic, pixel size text_height_m x pixels_per_meter rounded and kept
// within 4..64; the merged label style may override font_family, font_size_m (metres,
// same clamp), font_bold (off), font_italic (on) and font_underline (off).
QFont _point_label_font_from_merged_style(const DataMap& merged_style, double text_height_m,
                                          double pixels_per_meter,
                                          const QString& default_family = QStringLiteral("Arial Narrow"));
// The clamped, rounded pixel size of a label text of that height on the ground.
int point_label_pixel_size(double text_height_m, double pixels_per_meter);

// Debian has no "Arial Narrow": maps it to the metric-compatible Liberation Sans Narrow
// when the family is missing. Call once at start-up, after the application exists.
void install_label_font_substitutions();
