// The plan layers of a sheet read back with poppler: labels by pdftotext, lines and
// symbols by the colours of pdftoppm's pixels at the places the points map to.
#include "print/tiled_pdf_export.h"

#include "print/poppler.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace {

constexpr double kDpi = 300.0;

// A site with six- and seven-digit coordinates, a stray point at (0, 0), a height on a
// whole metre and a generated point that is also in the point list.
PdfPrintSnapshot terrain_site()
{
    PdfPrintSnapshot s;
    s.language = QStringLiteral("English");
    s.boundaries = {{make_point("B1", 6134200, 512300, 0), make_point("B2", 6134200, 512380, 0),
                     make_point("B3", 6134260, 512380, 0)}};
    auto a = make_point("PT17", 6134210, 512310, 123.456);
    a->annotation = QStringLiteral("WELLHEAD");
    s.points = {a, make_point("PT18", 6134250, 512370, 101.0), make_point("GEN1", 6134230, 512340, 99.5),
                make_point("PT19", 6134255, 512320, 98.0), make_point("STRAY", 0, 0, 5)};
    s.point_format = QStringLiteral("filled-circle");
    s.point_size_mm = 1.0;
    s.tin_triangles = {{QPointF(512310, 6134210), QPointF(512370, 6134250), QPointF(512370, 6134210)}};
    s.structural_lines = {{{QPointF(512310, 6134240), QPointF(512330, 6134240)},
                           {make_point("GEN1", 6134230, 512340, 99.5)}}};
    s.grid_nodes = {QPointF(512350, 6134220)};
    ElevationContour thick;
    thick.elevation = 100.0;
    thick.thick = true;
    thick.polylines = {{QPointF(512300, 6134235), QPointF(512380, 6134235)}};
    s.elevation_contours = {thick};
    return s;
}

struct Printed {
    QString text;
    QImage image;
    PageMapping to_page;
    double page_h_pt = 0.0;
    // Pixel colour at the world point, moved by (dx, dy) points on the page.
    QColor at(double east, double north, double dx = 0.0, double dy = 0.0) const
    {
        const QPointF p = to_page(east, north);
        const int x = static_cast<int>(std::floor((p.x() + dx) * kDpi / 72.0));
        const int y = static_cast<int>(std::floor((page_h_pt - p.y() - dy) * kDpi / 72.0));
        return image.pixelColor(x, y);
    }
};

Printed print(const PdfPrintSnapshot& snap)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("plan.pdf");
    PdfPrintSettings settings;
    EXPECT_EQ(export_tiled_pdf(snap, pdf, settings), 1);
    Printed out;
    out.text = poppler::page_text(pdf, 1);
    out.image = poppler::render(pdf, 1, dir.filePath("page"), static_cast<int>(kDpi));
    const SheetGrid grid = compute_tiles_for_bbox(*bbox_from_contours(snap.boundaries), settings.normalized());
    double scale = 0.0;
    out.to_page = _sheet_page_mapping(settings, grid.tiles.front(), std::nullopt, &scale);
    out.page_h_pt = settings.normalized().page_size_pt().height();
    return out;
}

bool near(const QColor& c, int r, int g, int b, int tol = 60)
{
    return std::abs(c.red() - r) <= tol && std::abs(c.green() - g) <= tol && std::abs(c.blue() - b) <= tol;
}

bool white(const QColor& c)
{
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

TEST(PlanContentPdf, LabelsOfPointsFollowTheirToggles)
{
    PdfPrintSnapshot s = terrain_site();
    Printed p = print(s);
    EXPECT_TRUE(p.text.contains("PT17")) << p.text.toStdString();
    EXPECT_TRUE(p.text.contains("123.46"));
    EXPECT_TRUE(p.text.contains("101.00"));
    EXPECT_FALSE(p.text.contains("WELLHEAD")); // descriptions are off until asked for
    EXPECT_EQ(p.text.count("GEN1"), 1);       // generated and listed: printed once

    s.layers.point_desc = true;
    s.layers.point_height = false;
    p = print(s);
    EXPECT_TRUE(p.text.contains("WELLHEAD"));
    EXPECT_FALSE(p.text.contains("123.46"));

    s.layers.structure_lines = false; // takes the generated points with it
    s.layers.point_name = false;
    p = print(s);
    EXPECT_FALSE(p.text.contains("GEN1"));
    EXPECT_FALSE(p.text.contains("PT17"));
    EXPECT_TRUE(p.text.contains("WELLHEAD"));

    s.layers.points = false;
    p = print(s);
    EXPECT_FALSE(p.text.contains("WELLHEAD"));
    EXPECT_TRUE(p.text.contains("Sheet 1")); // the sheet's own texts stay
}

TEST(PlanContentPdf, NameEndsLeftOfThePointAndHeightStartsRightOfIt)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("plan.pdf");
    export_tiled_pdf(terrain_site(), pdf, PdfPrintSettings());
    const Printed p = print(terrain_site());
    const QPointF at = p.to_page(512310, 6134210);
    const double x_pt = at.x();
    bool name = false, height = false;
    for (const poppler::Word& w : poppler::words(pdf, 1)) {
        if (w.text == "PT17") {
            name = true;
            EXPECT_NEAR(w.x1, x_pt - PT_PER_MM, 1.0);
        }
        if (w.text == "123.46") {
            height = true;
            EXPECT_NEAR(w.x0, x_pt + PT_PER_MM, 1.0);
        }
    }
    EXPECT_TRUE(name && height);
}

struct LayerCase {
    const char* name;
    std::function<void(PdfPlanLayers&)> switch_off;
    double east, north, dx, dy;
    int r, g, b;
};

TEST(PlanContentPdf, LinesInTheirColoursOnlyWhileTheirLayerIsOn)
{
    const LayerCase cases[] = {
        {"boundary east edge", [](PdfPlanLayers& l) { l.boundaries = false; }, 512380, 6134230, 0, 0, 255, 0, 0},
        {"index contour", [](PdfPlanLayers& l) { l.contours = false; }, 512345, 6134235, 0, 0, 120, 72, 0},
        {"structural line", [](PdfPlanLayers& l) { l.structure_lines = false; }, 512320, 6134240, 0, 0, 199, 20,
         133},
        {"grid cross arm 2 mm east", [](PdfPlanLayers& l) { l.grid = false; }, 512350, 6134220, 2 * PT_PER_MM, 0, 46,
         125, 50},
        {"TIN edge", [](PdfPlanLayers& l) { l.tin = false; }, 512370, 6134230, 0, 0, 128, 128, 128},
        {"point disc", [](PdfPlanLayers& l) { l.points = false; }, 512320, 6134255, 0, 0, 0, 0, 0},
    };
    const Printed on = print(terrain_site());
    for (const LayerCase& c : cases) {
        const QColor seen = on.at(c.east, c.north, c.dx, c.dy);
        EXPECT_TRUE(near(seen, c.r, c.g, c.b)) << c.name << " " << seen.name().toStdString();
        PdfPrintSnapshot s = terrain_site();
        c.switch_off(s.layers);
        const QColor off = print(s).at(c.east, c.north, c.dx, c.dy);
        EXPECT_TRUE(white(off)) << c.name << " off: " << off.name().toStdString();
    }
}

TEST(PlanContentPdf, PointSymbolInThePointColourWithBlackLabels)
{
    PdfPrintSnapshot s = terrain_site();
    s.point_format = QStringLiteral("filled-circle");
    s.point_size_mm = 2.0;
    s.point_color = QStringLiteral("#ff0000");
    const Printed p = print(s);
    EXPECT_TRUE(near(p.at(512370, 6134250, 0.6 * PT_PER_MM, 0), 255, 0, 0));
    EXPECT_TRUE(white(p.at(512370, 6134250, 1.3 * PT_PER_MM, -2.0 * PT_PER_MM)));
    EXPECT_TRUE(p.text.contains("PT18"));
}

} // namespace

namespace {

TEST(PlanContentPdf, LineSignsOnlyWhileSymbolsAreShown)
{
    PdfPrintSnapshot s = terrain_site();
    LineSignRecord pipe;
    pipe.block_name = QStringLiteral("водопровод наземный");
    pipe.vertices = {{QString(), 512300, 6134190}, {QString(), 512380, 6134190}};
    s.line_signs = {{QStringLiteral("lines_networks"), {pipe}}};
    EXPECT_GE(print(s).text.count(QStringLiteral("В")), 1);
    s.layers.symbols = false;
    EXPECT_EQ(print(s).text.count(QStringLiteral("В")), 0);
}

} // namespace
