#pragma once
// The jittered survey grid of the patch-frame tests and the plain canvas showing it.
#include "common/plain_canvas.h"
#include "model/point.h"
#include "surface/contour_generation.h"

#include <QString>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

// Point (r, c) of a grid 2.5 m apart at seven-digit coordinates, jittered off the grid,
// named by its place in rows of `columns`; every seventh row's heights are on whole metres
// (the contour levels) and every ninth column has a Cyrillic description.
inline PointPtr jittered_site_point(int r, int c, int columns)
{
    const double e = 2412345.0 + c * 2.5 + 0.37 * ((r * 7 + c * 3) % 5) / 5.0;
    const double n = 6123456.0 + r * 2.5 + 0.29 * ((r * 3 + c * 11) % 7) / 7.0;
    const double h = r % 7 == 0 ? std::floor(100.0 + 0.05 * c) : 100.0 + 0.05 * c + 0.8 * std::sin(r * 0.3);
    return make_point(QStringLiteral("%1").arg(r * columns + c + 1), n, e, h,
                      c % 9 == 0 ? QStringLiteral("кромка") : QString());
}

// A 1200 x 800 canvas with every layer on, showing the points, their TIN and its 1 m
// contours at the given scale, fitted to the site.
inline void show_survey_site(PlainCanvas& pc, const std::vector<PointPtr>& points, std::vector<TinTriangle> tris,
                             const QString& scale, const QString& folder)
{
    DrawingWidget& w = pc.canvas;
    w.resize(1200, 800);
    w.show();
    w._layer_switch = [](const QString&) -> std::optional<bool> { return true; };
    pc.project().survey_scale = scale;
    pc.project().contour_height = QStringLiteral("1");
    pc.project().elevation_contours = generate_elevation_contours(tris, 1.0);
    pc.project().tin_triangles = std::move(tris);
    pc.project().points = points;
    pc.project().project_name = QStringLiteral("Участок");
    pc.project().project_folder = folder;
    w.fit_to_content();
}
