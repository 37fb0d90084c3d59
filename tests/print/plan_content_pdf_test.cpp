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

// Resolution shared by the render in print and the pixel arithmetic in Printed::at. Both have to
// use the same value, or a probe reads the wrong place: a point at x = 100 pt lands on column
// floor(100 * 300 / 72) = 416. The Sheet helpers further down carry their own dpi, so a test there
// can take 30 dpi for texts alone and 600 dpi for thin lines.
constexpr double kDpi = 300.0;

// A site with six- and seven-digit coordinates, a stray point at (0, 0), a height on a
// whole metre and a generated point that is also in the point list.
PdfPrintSnapshot terrain_site()
{
    PdfPrintSnapshot s;
    s.language = QStringLiteral("English");
    // make_point takes north before east, while QPointF holds east before north. B1 at (6134200,
    // 512300) and the TIN corner QPointF(512310, 6134210) are therefore near each other, 10 m
    // apart on both axes. The boundary is 80 m by 60 m, small enough for the single sheet that
    // print expects.
    s.boundaries = {{make_point("B1", 6134200, 512300, 0), make_point("B2", 6134200, 512380, 0),
                     make_point("B3", 6134260, 512380, 0)}};
    // The height has three decimals so that rounding shows: the label tests look for 123.46, and
    // for 101.00 on the whole-metre height of PT18.
    auto a = make_point("PT17", 6134210, 512310, 123.456);
    a->annotation = QStringLiteral("WELLHEAD");
    s.points = {a, make_point("PT18", 6134250, 512370, 101.0), make_point("GEN1", 6134230, 512340, 99.5),
                make_point("PT19", 6134255, 512320, 98.0), make_point("STRAY", 0, 0, 5)};
    s.point_format = QStringLiteral("filled-circle");
    s.point_size_mm = 1.0;
    s.tin_triangles = {{QPointF(512310, 6134210), QPointF(512370, 6134250), QPointF(512370, 6134210)}};
    // GEN1 comes in here as a generated point and also stands in s.points with the same name and
    // coordinates, which lets a test count its label and expect one.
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

// What a test needs to check one printed sheet without the PDF: its text, its pixels, and the
// mapping and page height that lead from world coordinates to a pixel.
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
        // Page coordinates grow upwards and image rows downwards, so the row is measured from the
        // page height. A positive dy therefore moves the probe up the page, and a positive dx
        // moves it right.
        const int y = static_cast<int>(std::floor((page_h_pt - p.y() - dy) * kDpi / 72.0));
        return image.pixelColor(x, y);
    }
};

// Exports the snapshot, renders page 1 and works out the mapping of the first tile again from the
// same boundaries and settings, so that world points can be looked up on the image. The snapshot
// must have a boundary, since the box from bbox_from_contours is dereferenced unchecked, and it
// must fit on one sheet.
Printed print(const PdfPrintSnapshot& snap)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("plan.pdf");
    PdfPrintSettings settings;
    // An EXPECT, because the ASSERT macros of GoogleTest return without a value and do not compile
    // in a function that returns one.
    EXPECT_EQ(export_tiled_pdf(snap, pdf, settings), 1);
    Printed out;
    // Text and image are read into memory here because the temporary folder, with the PDF in it,
    // is deleted when the function returns.
    out.text = poppler::page_text(pdf, 1);
    out.image = poppler::render(pdf, 1, dir.filePath("page"), static_cast<int>(kDpi));
    const SheetGrid grid = compute_tiles_for_bbox(*bbox_from_contours(snap.boundaries), settings.normalized());
    double scale = 0.0;
    out.to_page = _sheet_page_mapping(settings, grid.tiles.front(), std::nullopt, &scale);
    out.page_h_pt = settings.normalized().page_size_pt().height();
    return out;
}

// Compares channel by channel with an inclusive tolerance, which leaves room for antialiased
// edges. With the default of 60 a TIN grey of 128 accepts 68 to 188 and so rejects white paper,
// and the contour brown (120, 72, 0) rejects black, whose red is 120 away.
bool near(const QColor& c, int r, int g, int b, int tol = 60)
{
    return std::abs(c.red() - r) <= tol && std::abs(c.green() - g) <= tol && std::abs(c.blue() - b) <= tol;
}

// The limit of 240 lets a very light fill or a faint antialiased fringe pass as paper. Tests that
// look for a near-white fill rely on this, and ink_inside counts what fails it as ink.
bool white(const QColor& c)
{
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

// The toggles are changed on one snapshot and add up: descriptions on and heights off, then
// structure lines and names off as well, then the points layer off. A step moved or removed
// changes what the later ones start from.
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
    // The description still prints here although names and heights are off, so the three label
    // parts are shown to be switched independently.
    EXPECT_TRUE(p.text.contains("WELLHEAD"));

    s.layers.points = false;
    p = print(s);
    EXPECT_FALSE(p.text.contains("WELLHEAD"));
    EXPECT_TRUE(p.text.contains("Sheet 1")); // the sheet's own texts stay
}

// The label gaps are 1 mm on paper, PT_PER_MM points, on either side of the point. The word boxes
// need a PDF that still exists, so the sheet is exported into this test's own folder, and print
// supplies the mapping for the same snapshot.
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

// One probe per layer: the world point, an offset from it in page points, the colour expected
// while the layer is on, and the function that turns that one layer off.
struct LayerCase {
    const char* name;
    std::function<void(PdfPlanLayers&)> switch_off;
    double east, north, dx, dy;
    int r, g, b;
};

TEST(PlanContentPdf, LinesInTheirColoursOnlyWhileTheirLayerIsOn)
{
    // A probe has to hit its own layer and nothing else, because the same pixel must turn white
    // once that layer is off. The grid cross, for example, is read 2 mm east of its node, and the
    // structural line at east 512320, halfway along its 20 m. A new case needs a spot that is
    // equally free of other drawing.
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
    // The sheet with all these layers on is printed once and shared by the cases; the sheet with
    // one layer off is printed anew from a fresh snapshot, so switches do not add up.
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

// The first probe is 0.6 mm right of PT18, inside the 2 mm disc. The second is 1.3 mm right and 2
// mm down, about 2.4 mm from the centre, where the enlarged symbol must not reach.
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

// The pipe runs 10 m south of the boundary, away from the other content. The letter counted is the
// Cyrillic one, which does not match the Latin B, so the English texts of the sheet add nothing to
// the count.
TEST(PlanContentPdf, LineSignsOnlyWhileSymbolsAreShown)
{
    PdfPrintSnapshot s = terrain_site();
    LineSignRecord pipe;
    pipe.block_name = QStringLiteral("водопровод наземный");
    // A sign vertex gives east before north, the reverse of make_point.
    pipe.vertices = {{QString(), 512300, 6134190}, {QString(), 512380, 6134190}};
    s.line_signs = {{QStringLiteral("lines_networks"), {pipe}}};
    EXPECT_GE(print(s).text.count(QStringLiteral("В")), 1);
    s.layers.symbols = false;
    EXPECT_EQ(print(s).text.count(QStringLiteral("В")), 0);
}

} // namespace

namespace {

// The boundary of the tiled print's site (east 1000..1350, north 2000..2500); sheet 1
// shows east 990..1180, north 2233..2510 at 1:1000.
PdfPrintSnapshot sheet_site()
{
    PdfPrintSnapshot s;
    s.language = QStringLiteral("English");
    s.boundaries = {{make_point("1", 2000, 1000, 0), make_point("2", 2000, 1350, 0), make_point("3", 2500, 1350, 0),
                     make_point("4", 2500, 1000, 0)}};
    return s;
}

// Builds a contour of a single polyline. A thick contour is an index contour, the kind that gets
// height labels; the tests pass false for ordinary levels.
ElevationContour level(double z, bool thick, std::vector<QPointF> line)
{
    ElevationContour c;
    c.elevation = z;
    c.thick = thick;
    c.polylines = {std::move(line)};
    return c;
}

// Keeps the path of the PDF beside the rendered image. The image stays valid for as long as the
// Sheet does, but words_of opens the PDF again at each call and sees whatever is stored under that
// path by then.
struct Sheet {
    QString pdf;
    QImage image;
    double dpi = 0.0;
    PageMapping to_page;
    QColor at(double east, double north, double dx = 0.0, double dy = 0.0) const
    {
        const QPointF p = to_page(east, north);
        // The number is the height of an upright A4 page in points, 297 / 25.4 * 72, and it turns
        // upward page coordinates into downward rows. thickness_px and ink_inside use it too, so
        // settings with another page height would shift the probes of all three.
        return image.pixelColor(int(std::floor((p.x() + dx) * dpi / 72.0)),
                                int(std::floor((841.8897637795277 - p.y() - dy) * dpi / 72.0)));
    }
};

// Sheet 1 alone, written into the folder and rendered at the resolution.
Sheet sheet_one(const PdfPrintSnapshot& snap, const QTemporaryDir& dir, double dpi = 150.0,
                PdfPrintSettings settings = PdfPrintSettings())
{
    // The file name is fixed, so a second call with the same folder replaces the first PDF. Read
    // the words of one sheet before printing the next; pixel checks may come later, since the
    // image is already in memory.
    Sheet out;
    out.pdf = dir.filePath("sheet.pdf");
    EXPECT_EQ(export_tiled_pdf(snap, out.pdf, settings, std::set<int>{1}), 1);
    out.dpi = dpi;
    out.image = poppler::render(out.pdf, 1, dir.filePath("sheet"), int(dpi));
    // The grid is computed from normalized settings and its first tile is sheet 1, the one
    // exported above. Without a boundary there would be no box to dereference.
    const SheetGrid grid = compute_tiles_for_bbox(*bbox_from_contours(snap.boundaries), settings.normalized());
    double scale = 0.0;
    out.to_page = _sheet_page_mapping(settings, grid.tiles.front(), std::nullopt, &scale);
    return out;
}

// Matches whole words exactly, so a printed text with spaces has to be looked up by one of its
// words, as size_pt_of does with "Sheet" from the sheet title.
std::vector<poppler::Word> words_of(const Sheet& s, const QString& text)
{
    std::vector<poppler::Word> out;
    for (const poppler::Word& w : poppler::words(s.pdf, 1))
        if (w.text == text)
            out.push_back(w);
    return out;
}

// Rendered at 600 dpi because the checks depend on tenths of a millimetre: where the label stands,
// where its white mask ends and where the contour goes on.
TEST(PlanContentPdf, IndexLabelsAtTheirDistancesOnWhiteMasks)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = sheet_site();
    s.elevation_contours = {level(120.0, true, {QPointF(1010, 2300), QPointF(1160, 2300)}),
                            level(119.0, false, {QPointF(1010, 2290), QPointF(1160, 2290)})};
    const Sheet p = sheet_one(s, dir, 600);
    const std::vector<poppler::Word> labels = words_of(p, "120");
    ASSERT_EQ(labels.size(), 2u);
    // Label centres in points. The first is at east 1035: 45 mm from the sheet's west edge at 990
    // plus the 10 mm margin makes 55 mm, or 155.91 pt. The second is 155 mm, east 1135. Along a
    // contour that starts at 1010 the labels thus stand 25 mm and 125 mm from its beginning.
    const double xs[] = {155.91, 439.37};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR((labels[i].x0 + labels[i].x1) / 2.0, xs[i], 1.0);
        // Word boxes are measured down from the top of the page: 623.62 pt is 220 mm, which leaves
        // 77 mm from the bottom, or 67 m above the sheet's south edge at 2233, and so north 2300.
        EXPECT_NEAR((labels[i].y0 + labels[i].y1) / 2.0, 623.62, 1.0);
    }
    EXPECT_TRUE(near(p.at(1085, 2300), 120, 72, 0, 30)) << p.at(1085, 2300).name().toStdString();
    // The mask hides the contour beside the text; the brown ink is the label's.
    int brown = 0;
    // Samples a strip 2.4 mm wide across the label, since a single pixel at its centre could fall
    // on the white between or inside the digits.
    for (double dx = -1.2; dx <= 1.2; dx += 0.1)
        brown += near(p.at(1035, 2300, dx * PT_PER_MM, 0), 120, 72, 0, 40) ? 1 : 0;
    EXPECT_GT(brown, 0);
    // The probe sits 0.6 mm past the end of the text and must be white; the one below goes 0.8 mm
    // further and must be contour brown. Together they hold the edge of the mask between 0.6 and
    // 1.4 mm from the text.
    const double beside = (labels[0].x1 - labels[0].x0) / 2.0 + 0.6 * PT_PER_MM;
    EXPECT_TRUE(white(p.at(1035, 2300, beside, 0))) << p.at(1035, 2300, beside).name().toStdString();
    EXPECT_TRUE(near(p.at(1035, 2300, beside + 0.8 * PT_PER_MM, 0), 120, 72, 0, 30)); // past the mask
    EXPECT_FALSE(words_of(p, "119").size()); // ordinary levels carry no label

    s.layers.contours = false;
    EXPECT_TRUE(words_of(sheet_one(s, dir), "120").empty());
}

} // namespace

namespace {

// A plane over east 1000..1200, north 2200..2400 whose height falls northwards by
// drop_north metres.
std::vector<TinTriangle> sloping_tin(double drop_north)
{
    // Takes east first like the rest of this test code and swaps the order for make_point.
    auto p = [](double e, double n, double h) { return make_point("", n, e, h); };
    // Heights are spread evenly around 120, so the plane passes through 120 at north 2300, where
    // the labelled contour lies. A drop of 20 gives 130 in the south and 110 in the north; a drop
    // of -20 gives the reverse.
    const PointPtr sw = p(1000, 2200, 120 + drop_north / 2), se = p(1200, 2200, 120 + drop_north / 2);
    const PointPtr nw = p(1000, 2400, 120 - drop_north / 2), ne = p(1200, 2400, 120 - drop_north / 2);
    return {TinTriangle{{sw, se, ne}}, TinTriangle{{sw, ne, nw}}};
}

// Brown ink in the west and east thirds of a label's box on the image: the narrow "1" of
// "120" upright on the west, turned on the east.
std::pair<int, int> ink_west_east(const Sheet& p, const poppler::Word& w)
{
    const double k = p.dpi / 72.0;
    // Word boxes and image rows both count downwards from the top, so the box needs scaling but no
    // flip. Two extra rows above and below catch ink that the rounding to whole pixels would cut
    // off.
    const int x0 = int(w.x0 * k), x1 = int(w.x1 * k), y0 = int(w.y0 * k) - 2, y1 = int(w.y1 * k) + 2;
    const int third = (x1 - x0) / 3;
    int west = 0, east = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (near(p.image.pixelColor(x, y), 120, 72, 0, 50)) {
                if (x < x0 + third)
                    ++west;
                else if (x > x1 - third)
                    ++east;
            }
    // Just the comparison of the two counts means something. The narrow 1 leaves less ink than the
    // 0 at the other end, so west < east reads as upright and west > east as turned.
    return {west, east};
}

// The contour runs from west to east, so ground rising north is on its left and the label stays
// upright, while ground rising south turns it by half a turn. Without a surface there is no uphill
// side, and upright is the expected result.
TEST(PlanContentPdf, IndexLabelsTurnTheirTopsUphill)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = sheet_site();
    s.elevation_contours = {level(120.0, true, {QPointF(1010, 2300), QPointF(1160, 2300)})};
    struct Case {
        const char* name;
        double drop_north;
        bool turned;
    } cases[] = {{"no TIN", 0, false}, {"rising north, left of travel", -20, false}, {"rising south", 20, true}};
    for (const Case& c : cases) {
        // Zero stands for no surface at all, not for a flat one, so a flat plane cannot be tested
        // through this table.
        s.tin_surface = c.drop_north == 0 ? std::vector<TinTriangle>{} : sloping_tin(c.drop_north);
        const Sheet p = sheet_one(s, dir, 600);
        const std::vector<poppler::Word> labels = words_of(p, "120");
        ASSERT_EQ(labels.size(), 2u) << c.name;
        for (const poppler::Word& w : labels) {
            const auto [west, east] = ink_west_east(p, w);
            EXPECT_EQ(west > east, c.turned) << c.name << " west " << west << " east " << east;
        }
    }
}

} // namespace

namespace {

// Returns a shared element. Its uid is what style overrides refer to, and copies of a snapshot
// point to the same element, so a change made through the pointer shows in each of them.
DrawElementPtr element(const char* type, DataMap data)
{
    return std::make_shared<DrawElement>(QString::fromLatin1(type), std::move(data));
}

PdfPrintSettings at_scale(std::int64_t d)
{
    PdfPrintSettings s;
    s.scale_denom = d;
    return s;
}

// Font size of a printed word from its box, against the 4 mm sheet title of the same font.
double size_pt_of(const Sheet& p, const QString& text)
{
    // The title serves as a ruler: box heights of one font grow in proportion to its size, so the
    // ratio times 4 mm gives the size in points. A box half as high as the title's comes out at 2
    // mm, or 5.67 pt. If either word is not on the sheet the result is -1, which no expected size
    // comes near.
    const std::vector<poppler::Word> title = words_of(p, "Sheet"), w = words_of(p, text);
    if (title.empty() || w.empty())
        return -1.0;
    return (w[0].y1 - w[0].y0) / (title[0].y1 - title[0].y0) * 4.0 * PT_PER_MM;
}

// Sizes are given in metres and shrink with the scale. One metre is 0.2 mm at 1:5000, or 0.57 pt,
// so the floor of 4 pt applies; at 1:500 it is 2 mm, or 5.67 pt, and the 3 m text becomes 6 mm. 30
// dpi is enough since no pixel is read.
TEST(PlanContentPdf, TextsKeepTheirPaperSizeWithAFloorOf4Points)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = sheet_site();
    s.draw_elements = {
        element("text", {{"position", DataValue::pair(1020, 2450)}, {"text", DataValue("ONEMETRE")},
                         {"font_size_m", DataValue(1.0)}}),
        element("stationing_text", {{"position", DataValue::pair(1020, 2430)}, {"text", DataValue("PK3")},
                                    {"font_size", DataValue(3.0)}}),
    };
    const Sheet fine = sheet_one(s, dir, 30, at_scale(5000));
    // Checked before the next sheet_one call, which writes its sheet over this PDF.
    EXPECT_NEAR(size_pt_of(fine, "ONEMETRE"), 4.0, 0.4);
    const Sheet large = sheet_one(s, dir, 30, at_scale(500));
    EXPECT_NEAR(size_pt_of(large, "PK3"), 6.0 * PT_PER_MM, 1.0);
    EXPECT_NEAR(size_pt_of(large, "ONEMETRE"), 2.0 * PT_PER_MM, 0.5);
    s.layers.draw = false;
    EXPECT_TRUE(words_of(sheet_one(s, dir, 30, at_scale(500)), "PK3").empty());
}

// Pixels of the colour in a column across a horizontal line.
int thickness_px(const Sheet& p, double east, double north, int r, int g, int b)
{
    const QPointF at = p.to_page(east, north);
    const int x = int(at.x() * p.dpi / 72.0), y = int((841.8897637795277 - at.y()) * p.dpi / 72.0);
    int n = 0;
    // Covers 25 rows around the line, about 1 mm of paper at 600 dpi, so a line shifted by a pixel
    // or two is still counted in full. A second line of the same colour within half a millimetre
    // would be counted as well.
    for (int dy = -12; dy <= 12; ++dy)
        n += near(p.image.pixelColor(x, y + dy), r, g, b, 90) ? 1 : 0;
    return n;
}

TEST(PlanContentPdf, CadLinesInPaperWidthsWithTheirStyleOverrides)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = sheet_site();
    const DrawElementPtr plain = element("line", {{"p1", DataValue::pair(1000, 2450)}, {"p2", DataValue::pair(1080, 2450)}});
    const DrawElementPtr styled = element("line", {{"p1", DataValue::pair(1000, 2440)}, {"p2", DataValue::pair(1080, 2440)}});
    s.draw_elements = {plain, styled};
    // The override is keyed by "draw" and the uid, so it reaches the second line alone and leaves
    // the element's own data as it was. The plain line has to stay black with its default width.
    s.style_overrides.entries.push_back(
        {DataList{DataValue("draw"), DataValue(std::int64_t(styled->uid))},
         DataMap{{"color", DataValue(DataList{DataValue(255), DataValue(0), DataValue(0)})},
                 {"line_style", DataValue("dash")}, {"dash_length_m", DataValue(2.0)},
                 {"gap_length_m", DataValue(2.0)}}});
    for (std::int64_t d : {500, 5000}) {
        const Sheet p = sheet_one(s, dir, 600, at_scale(d));
        // Three pixels at 600 dpi are about 0.13 mm. The same figure is expected at 1:500 and
        // 1:5000, which shows that the width belongs to the paper and does not follow the scale.
        EXPECT_NEAR(thickness_px(p, 1020.3, 2450, 0, 0, 0), 3, 1) << "1:" << d;
        // Red dashes: 2 m on, 2 m off along the line.
        if (d == 500) {
            int red = 0, gaps = 0;
            // Takes 20 samples at half metres, well away from the ends of the dashes. With 2 m on
            // and 2 m off from east 1000, 1010.5 is 2.5 into its period and falls in a gap, while
            // 1012.5 is 0.5 in and falls on a dash. Five whole periods give the 10 red samples and
            // 10 gaps.
            for (double e = 1010.5; e < 1030; e += 1.0) {
                const bool on = thickness_px(p, e, 2440, 255, 0, 0) > 0;
                (std::fmod(e - 1000.0, 4.0) < 2.0 ? red : gaps) += on ? 1 : 0;
            }
            EXPECT_EQ(red, 10);
            EXPECT_EQ(gaps, 0);
        }
    }
}

TEST(PlanContentPdf, ClosedOutlinesHideTheGroundButNotTinAndPoints)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = sheet_site();
    // A rectangle over the boundary's west edge (east 1000) and a contour through it.
    const auto ring = [](double e0, double n0, double e1, double n1) {
        // Repeats the first corner at the end, which is what makes the outline closed and
        // therefore filled.
        return DataValue(DataList{DataValue::pair(e0, n0), DataValue::pair(e1, n0), DataValue::pair(e1, n1),
                                  DataValue::pair(e0, n1), DataValue::pair(e0, n0)});
    };
    s.draw_elements = {element("polyline", {{"points", ring(995, 2400, 1040, 2440)}}),
                       element("polyline", {{"points", ring(1100, 2400, 1140, 2440)}, {"is_polygon", DataValue(true)}}),
                       element("circle", {{"center", DataValue::pair(1060, 2350)}, {"radius", DataValue(5.0)},
                                          {"filled", DataValue(true)}})};
    // The second outline is left open by a hair more than the tolerance.
    DataList open = s.draw_elements[1]->data.find("points")->as_list();
    // The last point is now 0.01 mm north of the first. That is enough for the outline to count as
    // open, and is_polygon does not make up for it, so the contour under it has to stay visible.
    open.back() = DataValue::pair(1100, 2400.00001);
    s.draw_elements[1]->data.set("points", DataValue(open));
    s.elevation_contours = {level(120, false, {QPointF(990, 2420), QPointF(1180, 2420)})};
    s.tin_triangles = {{QPointF(1010, 2405), QPointF(1030, 2405), QPointF(1020, 2435)}};
    s.points = {make_point("P", 2410, 1025, 10)};
    const Sheet p = sheet_one(s, dir, 300);
    // The probes inside the first rectangle follow the drawing order: boundary and contour
    // disappear under the white fill, while the TIN edge and the point are drawn after it. The
    // last probe, 10 m south of the rectangle, shows that the boundary is really there to be
    // hidden.
    EXPECT_TRUE(white(p.at(1000, 2430))) << "boundary under the fill";
    EXPECT_TRUE(white(p.at(1010, 2420))) << "contour under the fill";
    EXPECT_TRUE(near(p.at(1025, 2405), 128, 128, 128)) << "TIN over the fill";
    EXPECT_TRUE(near(p.at(1025, 2410), 0, 0, 0)) << "point over the fill";
    EXPECT_TRUE(near(p.at(1120, 2420), 160, 100, 40)) << "an open polygon is not filled";
    EXPECT_TRUE(near(p.at(1060, 2350), 0, 0, 0)) << "a filled circle";
    EXPECT_TRUE(near(p.at(1000, 2390), 255, 0, 0)) << "boundary outside the fill";
}

TEST(PlanContentPdf, HeightMarksWithTheirDefaultTriangleAndDraggedTexts)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = sheet_site();
    s.draw_elements = {
        element("floor_height_mark", {{"position", DataValue::pair(1020, 2450)}, {"text", DataValue("FL1")}}),
        element("floor_height_mark", {{"position", DataValue::pair(1060, 2450)}, {"text", DataValue("FL2")},
                                      {"text_local_position", DataValue::pair(1, 0)},
                                      {"text_world_position", DataValue::pair(1070, 2430)}}),
        element("coord_leader", {{"point", DataValue::pair(1020, 2300)}, {"text_position", DataValue::pair(1030, 2310)},
                                 {"north_text", DataValue("X2310")}, {"east_text", DataValue("Y1030")},
                                 {"north_text_pos", DataValue::pair(1050, 2330)}}),
        element("coord_leader", {{"point", DataValue::pair(1100, 2300)}, {"text_position", DataValue::pair(1110, 2310)},
                                 {"north_text", DataValue("X9")}, {"east_text", DataValue(" ")}}),
    };
    const Sheet p = sheet_one(s, dir, 300);
    // The default triangle: 1.2 m sides apex down, reaching 0.49 m west at 0.5 m above the position.
    EXPECT_TRUE(near(p.at(1019.8, 2450.5), 0, 0, 0)) << p.at(1019.8, 2450.5).name().toStdString();
    // Checks that the text is printed once and that its box begins at the x of the world point.
    // Height on the page is not compared. The ASSERT leaves just the lambda, so a text that was
    // not found does not stop the remaining checks.
    const auto starts_at = [&](const QString& text, double east, double north) {
        const std::vector<poppler::Word> w = words_of(p, text);
        ASSERT_EQ(w.size(), 1u) << text.toStdString();
        EXPECT_NEAR(w[0].x0, p.to_page(east, north).x(), 1.0) << text.toStdString();
    };
    starts_at("FL2", 1070, 2430);
    starts_at("X2310", 1050, 2330);
    // Without a dragged position of its own the east text keeps its default place, half a metre
    // right of the text position at 1030, although the north text of the same leader was moved.
    starts_at("Y1030", 1030.5, 2307.5);
    EXPECT_TRUE(words_of(p, "X9").empty()); // a blank east text: the leader only
    EXPECT_TRUE(near(p.at(1105, 2305), 0, 0, 0));
}

} // namespace

namespace {

// Fills the snapshot with several kinds of content and switches all of it off, so any extra word
// or coloured pixel points to a drawing step that ignores its layer.
TEST(PlanContentPdf, AllLayersOffLeaveTheSheetFrameOnly)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = sheet_site();
    s.elevation_contours = {level(120.0, true, {QPointF(1010, 2300), QPointF(1160, 2300)})};
    s.points = {make_point("P1", 2400, 1050, 12.35)};
    s.tin_triangles = {{QPointF(1010, 2405), QPointF(1030, 2405), QPointF(1020, 2435)}};
    s.grid_nodes = {QPointF(1100, 2400)};
    s.structural_lines = {{{QPointF(1010, 2350), QPointF(1100, 2350)}, {}}};
    s.draw_elements = {element("text", {{"position", DataValue::pair(1020, 2450)}, {"text", DataValue("NOTE")}}),
                       element("circle", {{"center", DataValue::pair(1060, 2350)}, {"radius", DataValue(5.0)}})};
    PointSignPlacement sign;
    sign.block_name = QStringLiteral("no such block");
    s.point_signs = {{sign}};
    // The flags are given by position, one false for each layer. A layer added to the type should
    // get its entry here too, or this test may no longer cover everything.
    s.layers = PdfPlanLayers{false, false, false, false, false, false, false, false, false, false, false};
    const Sheet p = sheet_one(s, dir, 50);
    QStringList words = poppler::page_text(p.pdf, 1).split(QLatin1Char(' '));
    QStringList expected =
        QStringLiteral("Sheet 1 Match line with Sheet 2 Match line with Sheet 4 1:1000").split(QLatin1Char(' '));
    // Both lists are sorted because the order in which the text is read from the page does not
    // matter here, while the words and how often each occurs do.
    words.sort();
    expected.sort();
    EXPECT_EQ(words, expected) << words.join(' ').toStdString();
    int coloured = 0;
    for (int y = 0; y < p.image.height(); ++y)
        for (int x = 0; x < p.image.width(); ++x) {
            const QColor c = p.image.pixelColor(x, y);
            // A pixel counts as coloured when its strongest and weakest channels differ by more
            // than 20. Black, white and grey have no such difference, so the frame and its texts
            // pass at any antialiasing level.
            coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 20;
        }
    EXPECT_EQ(coloured, 0);
}

} // namespace

#include "app/runtime_bootstrap.h"
#include "dxf/dxf_writer.h"
#include "print/pdf_canvas.h"
#include "print/plan_content_pdf.h"
#include "areas/area_fill_builders.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Objects just outside sheet 1 (east 990..1180, north 2233..2510) whose labels, arms and
// texts reach in, and a crowd far away on another sheet.
PdfPrintSnapshot edge_site()
{
    PdfPrintSnapshot s = sheet_site();
    s.layers.point_desc = true;
    // One metre beyond the east edge, which is 1 mm at this scale. The name ends left of its
    // point, so it reaches into the sheet although the point itself is outside. W is the
    // counterpart in the west: at 988.5 its height text starts 1 mm to the right, at 989.5, and
    // runs across the edge at 990.
    auto named = make_point("A-VERY-LONG-POINT-NAME", 2400, 1181, 99.99);
    named->annotation = QStringLiteral("a long description of the point");
    s.points = {named, make_point("W", 2400, 988.5, 12.0)};
    s.elevation_contours = {level(130.0, true, {QPointF(1181.5, 2200), QPointF(1181.5, 2360)})};
    s.tin_triangles = {{QPointF(1170, 2400), QPointF(1200, 2400), QPointF(1200, 2430)}};
    s.grid_nodes = {QPointF(1182, 2300)};
    // The anchor lies 1 m south of the sheet's lower edge at 2233, and letters 3 m high reach up
    // across it.
    s.draw_elements = {element("text", {{"position", DataValue::pair(1175, 2232)}, {"text", DataValue("CROSSING")},
                                        {"font_size_m", DataValue(3.0)}})};
    // These points fill north 2050 to 2089 and east 1300 to just under 1350, far from sheet 1.
    // They make the PDF large when they are written, which the file size check in the test below
    // depends on.
    for (int i = 0; i < 2000; ++i)
        s.points.push_back(make_point(QStringLiteral("FAR%1").arg(i), 2050 + (i % 40), 1300 + i / 40.0, 1.0));
    return s;
}

// Sheet 1 drawn through the plan content alone, with a world rectangle of interest.
QString draw_sheet(const PdfPlan& plan, const QRectF& visible, const QString& pdf)
{
    // Follows the sheet setup of the export on a canvas of its own. That gives the caller control
    // over the rectangle of interest and access to the PdfPlan, whose failure count can be read
    // after drawing.
    const PdfPrintSettings s = PdfPrintSettings().normalized();
    const SheetGrid grid = compute_tiles_for_bbox(*bbox_from_contours(plan.snap.boundaries), s);
    double scale = 0.0;
    const PageMapping to_page = _sheet_page_mapping(s, grid.tiles.front(), std::nullopt, &scale);
    PdfCanvas c(s.page_size_pt());
    const double m = s.margin_pt();
    c.save_state();
    // Content is clipped to the printable area inside the margins, so an object that passes the
    // rectangle test but lies partly outside is cut at the same line with a narrow and a wide
    // rectangle.
    c.clip_rect(m, m, s.draw_area_pt().width(), s.draw_area_pt().height());
    _draw_plan_content_like_existing_export(plan, c, to_page, scale, _register_pdf_font(), visible);
    c.restore_state();
    c.save(pdf);
    return pdf;
}

// Draws the same sheet twice, once with its real world rectangle and once with one that nothing
// can fall outside of. The pixels have to be identical, so leaving objects out may make the file
// smaller but must not alter the page.
TEST(PlanContentPdf, SheetsLeaveOutWhatCannotReachThemPixelForPixel)
{
    QTemporaryDir dir;
    const PdfPrintSnapshot snap = edge_site();
    const PdfPlan plan(snap);
    const PdfPrintSettings s = PdfPrintSettings().normalized();
    const SheetGrid grid = compute_tiles_for_bbox(*bbox_from_contours(snap.boundaries), s);
    double scale = 0.0;
    const PageMapping to_page = _sheet_page_mapping(s, grid.tiles.front(), std::nullopt, &scale);
    const double m = s.margin_pt();
    const QRectF sheet = sheet_world_rect(to_page, QRectF(m, m, s.draw_area_pt().width(), s.draw_area_pt().height()));
    EXPECT_NEAR(sheet.left(), 990, 1e-6);
    // In QRectF terms bottom is y plus height, and y is north here, so bottom is the northern edge
    // at 2510 and not the southern one.
    EXPECT_NEAR(sheet.bottom(), 2510, 1e-6);
    const QString culled = draw_sheet(plan, sheet, dir.filePath("culled.pdf"));
    const QString whole = draw_sheet(plan, QRectF(-1e9, -1e9, 2e9, 2e9), dir.filePath("whole.pdf"));
    const QImage a = poppler::render(culled, 1, dir.filePath("a"), 200);
    const QImage b = poppler::render(whole, 1, dir.filePath("b"), 200);
    ASSERT_FALSE(a.isNull());
    EXPECT_TRUE(a == b);
    // Guards against two blank pages, which would also compare as equal.
    int inked = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2)
            inked += !white(a.pixelColor(x, y));
    EXPECT_GT(inked, 100);
    // Everything that reaches in is there: the texts that cross the edge included.
    EXPECT_TRUE(poppler::page_text(culled, 1).contains("CROSSING"));
    // Shows that objects were really left out: with the far points skipped the file must be less
    // than a third of the full one. Equal pixels alone would also hold if nothing had been
    // skipped.
    EXPECT_LT(QFileInfo(culled).size() * 3, QFileInfo(whole).size());
}

} // namespace

namespace {

PdfArea square_area(double e0, double n0, double e1, double n1)
{
    PdfArea a;
    // Lists the four corners once, without repeating the first.
    a.contour = {QPointF(e0, n0), QPointF(e1, n0), QPointF(e1, n1), QPointF(e0, n1)};
    return a;
}

// A boundary around the origin; areas are added per test.
PdfPrintSnapshot origin_site()
{
    PdfPrintSnapshot s;
    s.language = QStringLiteral("English");
    s.boundaries = {{make_point("1", -20, -20, 0), make_point("2", -20, 60, 0), make_point("3", 60, 60, 0),
                     make_point("4", 60, -20, 0)}};
    // The boundary still decides where the sheet lies, but its red line is switched off so that
    // ink counts and white probes see the areas alone.
    s.layers.boundaries = false;
    return s;
}

bool brown(const QColor& c)
{
    return near(c, 139, 69, 19, 50);
}

TEST(PlanContentPdf, GardenCirclesKeepTheirPaperSizeOnTheGrid)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = origin_site();
    s.areas["garden_areas"] = {square_area(0, 0, 12, 12)};
    const Sheet p = sheet_one(s, dir, 600);
    // The ring is probed on its line and 0.7 pt to either side, where it must be white. That fixes
    // the radius and also shows that the circle is a thin ring and not a disc. On the diagonal
    // each axis gets 2.126 * 0.707 = 1.503 pt.
    const double r = 0.75 * PT_PER_MM; // 2.126 pt
    // Along the diagonal into the area, clear of the dashed outline.
    const double d = 1.0 / std::sqrt(2.0);
    for (const QPointF& c : {QPointF(0, 0), QPointF(0, 6), QPointF(6, 0), QPointF(6, 6)}) {
        EXPECT_TRUE(near(p.at(c.x(), c.y(), r * d, r * d), 0, 0, 0, 90)) << c.x() << "," << c.y();
        EXPECT_TRUE(white(p.at(c.x(), c.y(), (r - 0.7) * d, (r - 0.7) * d))) << c.x() << "," << c.y();
        EXPECT_TRUE(white(p.at(c.x(), c.y(), (r + 0.7) * d, (r + 0.7) * d))) << c.x() << "," << c.y();
    }
    // Nodes on the east and north edges are outside.
    EXPECT_TRUE(white(p.at(12, 6, r * d, r * d)));
    EXPECT_TRUE(white(p.at(6, 12, r * d, r * d)));
    s.layers.symbols = false;
    EXPECT_TRUE(white(sheet_one(s, dir, 600).at(6, 6, r * d, r * d)));
}

TEST(PlanContentPdf, StoneColumnsStartMirroredAndRaisedAtTheWestEdge)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = origin_site();
    s.areas["stone_areas"] = {square_area(0, 0, 33, 18)};
    const Sheet p = sheet_one(s, dir, 300);
    // Triangle 1 of the column whose west edge is the area's: mirrored, half a tile up.
    EXPECT_TRUE(brown(p.at(14.61, 5.54))) << p.at(14.61, 5.54).name().toStdString();
    // The two east values add up to 16.5, half the 33 m width of the area, so they mirror each
    // other within the first column. Brown at 14.61 and white here show that the column starts
    // with the mirrored form.
    EXPECT_TRUE(white(p.at(1.887, 5.54)));
    // Tiles are cut at the outline.
    EXPECT_TRUE(white(p.at(-1.0, 5.54)));
}

TEST(PlanContentPdf, WindfallStrokesOnTheirStaggeredGrid)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = origin_site();
    s.areas["windfall_areas"] = {square_area(0, 0, 20, 20)};
    const Sheet p = sheet_one(s, dir, 300);
    // The expected nodes are 8 m apart along a column, and neighbouring columns are shifted by 4
    // m: strokes at north 4 and 12 for east 8, but at north 8 for east 16. The empty spot at (8,
    // 8) is where an unshifted grid would have one.
    for (const QPointF& n : {QPointF(8, 4), QPointF(8, 12), QPointF(16, 8), QPointF(0.5, 16)})
        EXPECT_TRUE(near(p.at(n.x(), n.y()), 0, 0, 0, 90)) << n.x() << "," << n.y();
    EXPECT_TRUE(white(p.at(8, 8)));
}

TEST(PlanContentPdf, LandslidesShowTheContoursDashedInside)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = sheet_site();
    s.elevation_contours = {level(120.0, true, {QPointF(1010, 2300), QPointF(1160, 2300)})};
    s.areas["landslide_areas"] = {square_area(1020, 2280, 1060, 2320)};
    // The contour layer is off, so the contour ink found inside the area is drawn by the landslide
    // itself, and the same contour must be absent on both sides of it.
    s.layers.contours = false;
    const Sheet p = sheet_one(s, dir, 300);
    int on = 0, off = 0;
    // About 380 samples over 38 m. Both counts need a minimum: enough brown to be the contour, and
    // enough gaps to rule out a solid line.
    for (double e = 1021.0; e < 1059.0; e += 0.1)
        (near(p.at(e, 2300), 120, 72, 0, 60) ? on : off) += 1;
    EXPECT_GT(on, 150) << on << " " << off;
    EXPECT_GT(off, 30) << on << " " << off;
    EXPECT_TRUE(white(p.at(1100, 2300)));
    EXPECT_TRUE(white(p.at(1015, 2300)));
}

} // namespace

namespace {

// Counts the pixels that are not white inside a world rectangle. The result grows with the square
// of the resolution: 26 m by 26 m at 1:1000 and 100 dpi is about 102 by 102 pixels, so a limit of
// 100 asks for roughly one percent of ink. Tests keep the rectangle 2 m inside an area to leave
// its outline out.
int ink_inside(const Sheet& p, double e0, double n0, double e1, double n1)
{
    const QPointF a = p.to_page(e0, n0), b = p.to_page(e1, n1);
    const double k = p.dpi / 72.0;
    int n = 0;
    // North b is the upper edge and gives the smaller row, so the loop runs from b to a.
    for (int y = int((841.8897637795277 - b.y()) * k); y < int((841.8897637795277 - a.y()) * k); ++y)
        for (int x = int(a.x() * k); x < int(b.x() * k); ++x)
            n += !white(p.image.pixelColor(x, y));
    return n;
}

// The program folder becomes `dir`, holding a library of its own with the forest block:
// a ring of 1 unit.
void keep_forest_library_in(const QTemporaryDir& dir)
{
    QDir().mkpath(dir.filePath(QStringLiteral("условные_знаки")));
    dxf::NewDocument doc(dxf::Version::R2010);
    doc.block(QStringLiteral("368_Леса_естественные_высокоствольные").toStdString())
        .add_arc({0.0, 0.0, 0.0}, 1.0, 0.0, 360.0);
    doc.save(dir.filePath(QStringLiteral("условные_знаки/Vallorin_lib.dxf")));
    // The folder setting outlives the temporary folder, so a test that calls this helper calls
    // keep_program_folder_in again at its end; otherwise later tests would look for their library
    // in a folder that has been deleted.
    keep_program_folder_in(dir.path());
}

TEST(PlanContentPdf, VegetationAreasCarryTheirLibraryBlocks)
{
    QTemporaryDir dir;
    keep_forest_library_in(dir);
    PdfPrintSnapshot s = origin_site();
    s.areas["forest_areas"] = {square_area(0, 0, 30, 30)};
    PdfArea bush = square_area(32, 0, 58, 30);
    bush.symbol_id = QStringLiteral("no such shrub");
    s.areas["bush_dxf_areas"] = {bush};
    // Starts at -1 so that the expected 0 has to be written by the export. The unknown shrub is
    // part of this print, so a symbol that is not found does not count as a failure.
    int failed = -1;
    export_tiled_pdf(s, dir.filePath("f.pdf"), PdfPrintSettings(), std::set<int>{1}, {}, false, false, &failed);
    EXPECT_EQ(failed, 0);
    const Sheet p = sheet_one(s, dir, 100);
    EXPECT_GT(ink_inside(p, 2, 2, 28, 28), 100);
    EXPECT_EQ(ink_inside(p, 34, 2, 56, 28), 0); // an unknown symbol: the outline only
    // A strip 1 m wide around the area's west edge at 32, which shows that the area with the
    // unknown symbol was drawn with its outline and not dropped.
    EXPECT_GT(ink_inside(p, 31.5, 1, 32.5, 29), 0);
    s.layers.symbols = false;
    EXPECT_EQ(ink_inside(sheet_one(s, dir, 100), 2, 2, 28, 28), 0);
    keep_program_folder_in(QString());
}

} // namespace

namespace {

// The top text has a world position of its own and the bottom text has none, so one mark shows
// both the dragged and the default placement. In the stair, hatching is a list of segments, each
// of them a list of two points.
TEST(PlanContentPdf, WaterEdgeTextsAtTheirDraggedPlacesAndStairHatching)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = sheet_site();
    s.draw_elements = {
        element("water_edge_mark", {{"position", DataValue::pair(1020, 2450)}, {"top_text", DataValue("TOP7")},
                                    {"bottom_text", DataValue("BOT3")},
                                    {"top_text_world_pos", DataValue::pair(1040, 2470)}}),
        element("polyline", {{"points", DataValue(DataList{DataValue::pair(1060, 2400), DataValue::pair(1100, 2400),
                                                           DataValue::pair(1100, 2420), DataValue::pair(1060, 2420),
                                                           DataValue::pair(1060, 2400)})},
                             {"hatching", DataValue(DataList{DataValue(DataList{DataValue::pair(1070, 2400),
                                                                                DataValue::pair(1070, 2420)})})}}),
    };
    const Sheet p = sheet_one(s, dir, 300);
    const std::vector<poppler::Word> top = words_of(p, "TOP7"), bottom = words_of(p, "BOT3");
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(bottom.size(), 1u);
    EXPECT_NEAR(top[0].x0, p.to_page(1040, 2470).x(), 1.0);
    // The bottom text keeps its place under the line, right of the circle.
    EXPECT_GT(bottom[0].x0, p.to_page(1020.6, 2450).x());
    EXPECT_LT(bottom[0].x0, p.to_page(1030, 2450).x());
    // The green circle, the hatch line of the stair, and its near-white fill beside it.
    EXPECT_TRUE(near(p.at(1020.6, 2450), 0, 128, 0, 90)) << p.at(1020.6, 2450).name().toStdString();
    EXPECT_TRUE(near(p.at(1070, 2410), 0, 0, 0, 90));
    EXPECT_TRUE(white(p.at(1080, 2410)));
}

} // namespace

namespace {

// Boulder and reed records keep their dashed outlines when their pattern files are
// missing or unusable.
TEST(PlanContentPdf, OutlinesStayWithoutTheirPatternFiles)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = origin_site();
    s.areas["boulder_areas"] = {square_area(0, 0, 20, 20)};
    s.areas["reed_areas"] = {square_area(30, 0, 50, 20)};
    PdfPlan plan(s);
    // Emptying the loaded patterns on the plan has the same effect as pattern files that could not
    // be read, without touching the disk. It has to happen before draw_sheet, which reads them.
    plan.boulder_ring.clear();
    plan.reed_pattern.reset();
    Sheet q;
    q.pdf = draw_sheet(plan, QRectF(-1e9, -1e9, 2e9, 2e9), dir.filePath("plain.pdf"));
    q.dpi = 300;
    q.image = poppler::render(q.pdf, 1, dir.filePath("plain"), 300);
    double scale = 0.0;
    const PdfPrintSettings settings = PdfPrintSettings().normalized();
    q.to_page = _sheet_page_mapping(settings, compute_tiles_for_bbox(*bbox_from_contours(s.boundaries), settings)
                                                  .tiles.front(),
                                    std::nullopt, &scale);
    // Dashes of 3 pt start at every vertex.
    EXPECT_TRUE(near(q.at(0, 0, 1.5, 0), 120, 72, 0, 60)) << q.at(0, 0, 1.5, 0).name().toStdString();
    EXPECT_TRUE(near(q.at(20, 20, 0, -1.5), 120, 72, 0, 60));
    // 4 pt along the edge is beyond the 3 pt dash that starts at the corner, so white here tells a
    // dashed outline from a solid one.
    EXPECT_TRUE(white(q.at(0, 0, 4.0, 0))); // the first gap
    EXPECT_TRUE(near(q.at(30, 0, 1.5, 0), 0, 0, 0, 90));
    EXPECT_TRUE(white(q.at(40, 10)));
    // Both areas printed without their pattern are counted in the print's box, once each.
    EXPECT_EQ(plan.failures(), 2);
}

// An area too large for its pattern prints its outline alone and is counted once in the
// print's box, whatever its kind: a 6 km square passes the node cap of every pattern here
// (the coarsest, bog, walks 601 x 602 nodes of 10 m). The print used to lay out the
// first 200 000 nodes, column by column from the west, so the pattern showed on this
// sheet. The same kinds on a 40 m square print their pattern and count nothing.
TEST(PlanContentPdf, AreasOverTheNodeCapPrintTheirOutlineAndAreCounted)
{
    QTemporaryDir dir;
    keep_forest_library_in(dir);
    const PdfPrintSettings settings = PdfPrintSettings().normalized();
    double scale = 0.0;
    // The mapping depends on the boundary and the settings alone, which are the same for every
    // kind in the loop, so one mapping serves all of the sheets.
    const PageMapping to_page = _sheet_page_mapping(
        settings, compute_tiles_for_bbox(*bbox_from_contours(origin_site().boundaries), settings).tiles.front(),
        std::nullopt, &scale);
    for (const char* list : {"garden_areas", "bog_areas", "grass_areas", "tall_grass_areas", "lawn_areas",
                             "stone_areas", "gravel_areas", "talus_areas", "forest_regrowth_areas", "windfall_areas",
                             "forest_areas"}) {
        SCOPED_TRACE(list);
        PdfPrintSnapshot s = origin_site();
        s.areas[QString::fromLatin1(list)] = {square_area(0, 0, 6000, 6000)}; // a talus without circles
        PdfPlan plan(s);
        Sheet q;
        q.pdf = draw_sheet(plan, QRectF(-1e9, -1e9, 2e9, 2e9), dir.filePath("big.pdf"));
        q.dpi = 100;
        q.image = poppler::render(q.pdf, 1, dir.filePath("big"), 100);
        q.to_page = to_page;
        // The count is built up while the sheet is drawn, so it is read after draw_sheet.
        EXPECT_EQ(plan.failures(), 1);
        int inked = 0;
        // Probes a 37 by 37 lattice that starts 3 m inside the west and south edges, where the
        // outline cannot be hit. The other two edges are kilometres off the sheet.
        for (double e = 3; e <= 57; e += 1.5)
            for (double n = 3; n <= 57; n += 1.5)
                inked += !white(q.at(e, n));
        EXPECT_EQ(inked, 0);

        PdfPrintSnapshot t = origin_site();
        PdfArea small = square_area(0, 0, 40, 40);
        // Talus prints circles stored with the area, so the small square needs them generated
        // first. The large one goes without, and is still expected to be counted.
        if (QLatin1String(list) == QLatin1String("talus_areas"))
            small.circles = generate_talus_circles(small.contour, 1.0);
        t.areas[QString::fromLatin1(list)] = {small};
        PdfPlan fills(t);
        draw_sheet(fills, QRectF(-1e9, -1e9, 2e9, 2e9), dir.filePath("small.pdf"));
        EXPECT_EQ(fills.failures(), 0);
    }
    keep_program_folder_in(QString());
}

} // namespace

namespace {

// A dimension text centred on its anchor: the text and its underline stand on both
// sides of the anchor, the underline as wide as the text.
TEST(PlanContentPdf, DimensionTextsUnderlinedUnderTheirCentredRows)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = sheet_site();
    s.draw_elements = {element("dimension_text", {{"position", DataValue::pair(1050, 2450)},
                                                  {"text", DataValue("12.345")},
                                                  {"font_size_m", DataValue(3.0)},
                                                  {"font_underline", DataValue(true)}})};
    const Sheet p = sheet_one(s, dir, 300);
    const std::vector<poppler::Word> w = words_of(p, "12.345");
    ASSERT_EQ(w.size(), 1u);
    const double anchor = p.to_page(1050, 2450).x();
    EXPECT_NEAR((w[0].x0 + w[0].x1) / 2.0, anchor, 1.0);
    // The underline runs under the word from end to end, 0.12 size below its baseline.
    const double k = p.dpi / 72.0;
    int under = 0, past = 0;
    for (int y = int(w[0].y1 * k) - 6; y <= int(w[0].y1 * k) + 6; ++y) {
        // A row counts when it is inked 1 pt inside both ends of the word, as a line running under
        // the whole text is. The second count looks 2 pt past the right end, where an underline
        // longer than the text would show.
        under += !white(p.image.pixelColor(int((w[0].x0 + 1.0) * k), y)) &&
                 !white(p.image.pixelColor(int((w[0].x1 - 1.0) * k), y));
        past += !white(p.image.pixelColor(int((w[0].x1 + 2.0) * k), y));
    }
    EXPECT_GT(under, 0);
    EXPECT_EQ(past, 0);
}

} // namespace

namespace {

TEST(PlanContentPdf, SurfaceAreasCarryTheirMesh)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = origin_site();
    PdfArea gabion = square_area(0, 0, 30, 30);
    gabion.symbol_id = QStringLiteral("gabion_surface");
    s.areas["surface_dxf_areas"] = {gabion};
    const Sheet p = sheet_one(s, dir, 100);
    EXPECT_GT(ink_inside(p, 2, 2, 28, 28), 100);
    // The strip beside the area must be empty, so the mesh has to be cut at the outline.
    EXPECT_EQ(ink_inside(p, 32, 2, 50, 28), 0); // clipped to the outline
    s.layers.symbols = false;
    EXPECT_EQ(ink_inside(sheet_one(s, dir, 100), 2, 2, 28, 28), 0);
}

// Marks the user deleted stay deleted on the sheet, as on the canvas: the record's stored
// list wins over the generated one.
TEST(PlanContentPdf, SurfaceAreasDrawTheirStoredMarks)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = origin_site();
    PdfArea cemetery = square_area(0, 0, 30, 30);
    cemetery.symbol_id = QStringLiteral("cemetery_surface");
    s.areas["surface_dxf_areas"] = {cemetery};
    EXPECT_GT(ink_inside(sheet_one(s, dir, 100), 2, 2, 28, 28), 20);
    // An empty list is stored, which is different from having no stored list: the first means that
    // the user removed all marks and prints nothing inside, the second lets the marks be
    // generated, as in the print before.
    cemetery.stored.outline_marks = std::vector<SurfaceOutlineMark>{};
    s.areas["surface_dxf_areas"] = {cemetery};
    EXPECT_EQ(ink_inside(sheet_one(s, dir, 100), 2, 2, 28, 28), 0);
    SurfaceOutlineMark one;
    one.kind = QStringLiteral("outline_cross");
    one.east = 15;
    one.north = 15;
    // A cross of 4 m centred on (15, 15) covers 13 to 17 on both axes, the box checked for ink
    // below. The box from 2 to 10 shows that no generated marks are printed beside it.
    one.size_m = 4.0;
    cemetery.stored.outline_marks = std::vector<SurfaceOutlineMark>{one};
    s.areas["surface_dxf_areas"] = {cemetery};
    const Sheet p = sheet_one(s, dir, 100);
    EXPECT_GT(ink_inside(p, 13, 13, 17, 17), 0);
    EXPECT_EQ(ink_inside(p, 2, 2, 10, 10), 0);
}

} // namespace

namespace {

// The own pattern kinds print what the canvas shows once an edit stored a record's fill:
// an emptied list leaves the outline alone, a single kept element prints where it lies.
struct StoredRow {
    const char* list;
    // Puts the kind's own list into the stored fill: empty for false, a single element for true.
    // It replaces the list from the call before, so one area record can go through both steps.
    std::function<void(AreaStoredFill&, bool one)> store;
};

// The kept elements of the three helpers all lie between 13 and 17 on both axes, the box in which
// the test looks for ink. A larger or shifted element would reach the boxes that must stay empty.
std::vector<FillSegment> one_segment(bool one)
{
    return one ? std::vector<FillSegment>{{QPointF(14, 15), QPointF(16, 15.5)}} : std::vector<FillSegment>{};
}

std::vector<FillRing> one_ring(bool one)
{
    return one ? std::vector<FillRing>{{QPointF(14, 14), QPointF(16, 14), QPointF(15, 16)}} : std::vector<FillRing>{};
}

std::vector<QPointF> one_tree(bool one)
{
    return one ? std::vector<QPointF>{QPointF(15, 15)} : std::vector<QPointF>{};
}

TEST(PlanContentPdf, OwnPatternKindsPrintTheirStoredLists)
{
    const StoredRow rows[] = {
        {"windfall_areas", [](AreaStoredFill& f, bool one) { f.lines = one_segment(one); }},
        {"clearcut_areas", [](AreaStoredFill& f, bool one) { f.lines = one_segment(one); }},
        {"grass_areas", [](AreaStoredFill& f, bool one) { f.strokes = one_segment(one); }},
        {"tall_grass_areas", [](AreaStoredFill& f, bool one) { f.strokes = one_segment(one); }},
        {"bog_areas", [](AreaStoredFill& f, bool one) { f.strokes = one_segment(one); }},
        {"garden_areas", [](AreaStoredFill& f, bool one) { f.trees = one_tree(one); }},
        {"forest_regrowth_areas", [](AreaStoredFill& f, bool one) { f.trees = one_tree(one); }},
        {"lawn_areas",
         [](AreaStoredFill& f, bool one) {
             f.strokes = one_segment(one);
             // A lawn has circles beside its strokes. Storing them as an empty list leaves the
             // strokes as the one part that can put ink on the sheet.
             f.circles = std::vector<FillCircle>{};
         }},
        {"reed_areas", [](AreaStoredFill& f, bool one) { f.polygons = one_ring(one); }},
        {"stone_areas", [](AreaStoredFill& f, bool one) { f.triangles = one_ring(one); }},
        {"gravel_areas", [](AreaStoredFill& f, bool one) { f.polygons = one_ring(one); }},
        {"boulder_areas", [](AreaStoredFill& f, bool one) { f.polygons = one_ring(one); }},
    };
    QTemporaryDir dir;
    for (const StoredRow& row : rows) {
        PdfPrintSnapshot s = origin_site();
        PdfArea area = square_area(0, 0, 30, 30);
        s.areas[row.list] = {area};
        // The generated pattern is checked first, because the zero after emptying the list would
        // prove nothing for a kind that printed no pattern to begin with.
        EXPECT_GT(ink_inside(sheet_one(s, dir, 100), 2, 2, 28, 28), 20) << row.list << ": generated";
        row.store(area.stored, false);
        // The snapshot holds a copy of the area, so the changed record has to be put in again
        // after each call of store.
        s.areas[row.list] = {area};
        EXPECT_EQ(ink_inside(sheet_one(s, dir, 100), 2, 2, 28, 28), 0) << row.list << ": emptied";
        row.store(area.stored, true);
        s.areas[row.list] = {area};
        const Sheet p = sheet_one(s, dir, 100);
        EXPECT_GT(ink_inside(p, 13, 13, 17, 17), 0) << row.list << ": one kept";
        // The two boxes lie southwest and northeast of the kept element. Generated elements
        // printed along with the stored one would leave ink there.
        EXPECT_EQ(ink_inside(p, 2, 2, 12, 12), 0) << row.list << ": one kept";
        EXPECT_EQ(ink_inside(p, 18, 18, 28, 28), 0) << row.list << ": one kept";
    }
}

} // namespace
