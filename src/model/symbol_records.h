#pragma once
// Records of placed point signs, line signs, area symbols and relief symbols. The
// subsystems that draw them own their behaviour; these are the shapes the model keeps.
#include "model/area_fill_types.h"
#include "model/point.h"

#include <QString>

#include <optional>
#include <vector>

// A point sign placed at a survey point (or a free position).
struct PointSignPlacement {
    QString symbol_id;
    QString block_name;
    QString point_name;
    double east = 0.0;
    double north = 0.0;
    double height = 0.0;
    std::optional<double> rotation_deg; // counter-clockwise, degrees
    double block_scale = 1.0;
};

// A copy of a picked point's name and position: later edits of the point do not move
// the sign.
struct LineSignVertex {
    QString point_name;
    double east = 0.0;
    double north = 0.0;
};

// Drawn and written only with at least two vertices.
struct LineSignRecord {
    QString symbol_id;
    QString block_name;
    std::vector<LineSignVertex> vertices;
};

// The part of a style override that line signs honour.
struct LineSignStyle {
    QString color;
    std::optional<double> line_width_mm;
};

struct TalusCircle {
    double x = 0.0; // east
    double y = 0.0; // north
    double radius = 0.0;
};

// Fill lists a record holds once one of its fill elements was edited: each one present
// (an empty list included) replaces the generated list of the same name.
struct AreaStoredFill {
    std::optional<std::vector<FillSegment>> lines;
    std::optional<std::vector<FillSegment>> strokes;
    std::optional<std::vector<FillCircle>> circles;
    std::optional<std::vector<FillRing>> polygons;
    std::optional<std::vector<FillRing>> triangles;
    std::optional<std::vector<QPointF>> trees;
    std::optional<std::vector<FillBlockPlacement>> placements;
    std::optional<std::vector<SurfaceOutlineMark>> outline_marks;
    std::optional<double> tree_radius;

    bool any() const
    {
        return lines || strokes || circles || polygons || triangles || trees || placements || outline_marks ||
               tree_radius;
    }
};

// An area symbol: a closed contour (closed implicitly, at least 3 points); the six
// block-filled kinds carry symbol_id and block_name, talus its circles.
struct AreaSymbolRecord {
    std::vector<PointPtr> contour;
    QString symbol_id;
    QString block_name;
    std::vector<TalusCircle> circles;
    AreaStoredFill stored;
};

// A hachure from (e1, n1) to (e2, n2).
struct ReliefStroke {
    double e1 = 0.0;
    double n1 = 0.0;
    double e2 = 0.0;
    double n2 = 0.0;
};

struct ReliefCircle {
    double e = 0.0;
    double n = 0.0;
    double r = 0.0;
};

// Cliff, rock, slope and fortified slope: upper and lower edges (survey points or
// detached vertices), hachures, and for fortified slopes the circles.
struct ReliefSymbolRecord {
    std::vector<PointPtr> upper;
    std::vector<PointPtr> lower;
    std::vector<ReliefStroke> strokes;
    std::vector<ReliefCircle> circles;
};
