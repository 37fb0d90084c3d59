#pragma once
// The longitudinal profile sheet as primitives in sheet millimetres (x along the
// profile, y up; y = 0 is the bottom level and the top edge of the table). The preview
// window and the DXF file translate the same list; the sheet's texts are Russian in
// every interface language.
#include "profile/profile_computation.h"

#include <QString>

#include <array>
#include <variant>
#include <vector>

struct LinePrim {
    QString layer;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double lw_mm = 0.1;
};

struct PolylinePrim {
    QString layer;
    std::vector<std::array<double, 2>> points;
    bool closed = false;
    double lw_mm = 0.1;
};

struct RectPrim {
    QString layer;
    double x = 0, y = 0, w = 0, h = 0; // lower-left corner, size
    double lw_mm = 0.1;
    bool filled = false;
};

// The anchor lies on the baseline, at the text's left end, middle or right end.
struct TextPrim {
    QString layer;
    double x = 0, y = 0;
    QString text;
    double height_mm = 2.5;
    double rotation_deg = 0.0; // counter-clockwise
    bool italic = true;
    QString align = QStringLiteral("left"); // "left", "center" or "right"
};

struct CirclePrim {
    QString layer;
    double cx = 0, cy = 0, r = 0;
    double lw_mm = 0.1;
};

using ProfilePrimitive = std::variant<LinePrim, PolylinePrim, RectPrim, TextPrim, CirclePrim>;

struct ProfileDrawing {
    std::vector<ProfilePrimitive> primitives; // drawing order
    std::array<double, 4> bbox{0, 0, 0, 0};   // minx, miny, maxx, maxy
};

struct ProfileDrawingSettings {
    QString profile_name;
    double h_scale = 1000.0; // denominators
    double v_scale = 200.0;
    double bottom_level_m = 0.0;
    double top_level_m = 0.0;
    double ordinate_step_m = 20.0;
};

// Nearest whole millimetre, halves to even.
double _round_mm(double v);
// "ПК2+45.37", "ПК3".
QString _pk_label(double chainage_m);

ProfileDrawing build_profile_drawing(const std::vector<ProfilePoint>& profile_points,
                                     const std::vector<int>& ordinate_indices, const ProfileDrawingSettings& settings);
