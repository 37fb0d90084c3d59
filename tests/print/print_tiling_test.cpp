// Sheet tiling of the tiled print: settings normalisation and sizes, the plain and
// centred grids, the fitted sheet, neighbours, the refused grids and the sheet list.
#include "print/print_tiling.h"
#include "print/print_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks how a print area in metres becomes numbered paper sheets: page settings are normalised
// and turned into a tile size and a step, the grid functions lay tiles by them, and the sheet list
// picks tiles by number. Several tests share the area returned here, 350 m wide and 500 m high,
// while the builder below it varies the page. At 1:1000 a millimetre of paper is a metre of
// ground, so many expected values read the same in both units. Refusals are compared by message
// text through error_of, so rewording a message breaks these tests.
PrintBBox site()
{
    return PrintBBox{1000.0, 2000.0, 1350.0, 2500.0};
}

// Overlap comes first and margin third; both are doubles, so swapped arguments still compile and
// only shift the expected numbers.
PdfPrintSettings settings(double overlap = 10.0, std::int64_t scale = 1000, double margin = 10.0,
                          const char* format = "A4", const char* orientation = "portrait")
{
    PdfPrintSettings s;
    s.page_format = QString::fromUtf8(format);
    s.orientation = QString::fromUtf8(orientation);
    s.margin_mm = margin;
    s.overlap_mm = overlap;
    s.scale_denom = scale;
    return s;
}

TEST(PrintSettings, DefaultSizes)
{
    const PdfPrintSettings s;
    EXPECT_DOUBLE_EQ(s.page_size_pt().width(), 595.2755905511812);
    EXPECT_DOUBLE_EQ(s.page_size_pt().height(), 841.8897637795277);
    EXPECT_DOUBLE_EQ(s.draw_area_pt().width(), 538.5826771653544);
    EXPECT_DOUBLE_EQ(s.draw_area_pt().height(), 785.1968503937009);
    EXPECT_DOUBLE_EQ(s.margin_pt(), 28.34645669291339);
    // Lengths on paper convert at 72 / 25.4 points per millimetre, so 10 mm gives 28.346.
    EXPECT_DOUBLE_EQ(s.overlap_pt(), 28.34645669291339);
    EXPECT_DOUBLE_EQ(s.pt_per_meter(), 2.834645669291339);
    // At 1:500 a metre takes 2 mm of paper, twice the 1:1000 value.
    EXPECT_DOUBLE_EQ(settings(10, 500).pt_per_meter(), 5.669291338582678);
    EXPECT_EQ(s.tile_size_m(), QSizeF(190, 277));
    EXPECT_DOUBLE_EQ(s.overlap_m(), 10.0);
    // The overlap is taken off both sides of a tile: 190 - 2 * 10 = 170 and 277 - 2 * 10 = 257.
    EXPECT_EQ(s.step_m(), QSizeF(170, 257));
    EXPECT_EQ(settings(10, 1000, 10, "A4", "landscape").draw_area_mm(), QSizeF(277, 190));
    // Two 200 mm margins exceed both page sides; the draw area then stays at 1 x 1 mm instead of
    // going negative, which keeps later divisions by it meaningful.
    EXPECT_EQ(settings(10, 1000, 200).draw_area_mm(), QSizeF(1, 1));
    EXPECT_EQ(settings(10, 1000, 10, "A0").page_size_mm(), QSizeF(841, 1189));
}

TEST(PrintSettings, Normalisation)
{
    struct Case {
        PdfPrintSettings in;
        const char* format;
        const char* orientation;
        // Margin stands before overlap here, the reverse of settings(): the row settings(2.5, 250,
        // 7.5) expects 7.5, 2.5, 250.
        double margin, overlap;
        std::int64_t scale;
    };
    // Ordered comparisons with NaN are false, so a plain "less than zero" test would let it
    // through. It must become the default 10, whereas a negative length becomes 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {settings(10, 1000, 10, "a3"), "A3", "portrait", 10, 10, 1000},
        {settings(10, 1000, 10, " a2 "), "A2", "portrait", 10, 10, 1000},
        {settings(10, 1000, 10, "B5"), "A4", "portrait", 10, 10, 1000},
        {settings(10, 1000, 10, ""), "A4", "portrait", 10, 10, 1000},
        {settings(10, 1000, 10, "A4", "  Landscape "), "A4", "landscape", 10, 10, 1000},
        {settings(10, 1000, 10, "A4", "sideways"), "A4", "portrait", 10, 10, 1000},
        {settings(-3, 0, -1), "A4", "portrait", 0, 0, 1000},
        {settings(nan, -5, nan), "A4", "portrait", 10, 10, 1000},
        {settings(2.5, 250, 7.5), "A4", "portrait", 7.5, 2.5, 250},
    };
    for (const Case& c : cases) {
        const PdfPrintSettings n = c.in.normalized();
        SCOPED_TRACE(c.in.page_format.toStdString() + "/" + c.in.orientation.toStdString());
        EXPECT_EQ(n.page_format, QString::fromUtf8(c.format));
        EXPECT_EQ(n.orientation, QString::fromUtf8(c.orientation));
        EXPECT_DOUBLE_EQ(n.margin_mm, c.margin);
        EXPECT_DOUBLE_EQ(n.overlap_mm, c.overlap);
        EXPECT_EQ(n.scale_denom, c.scale);
    }
}

TEST(SheetGrid, PlainGridOfTheSite)
{
    const SheetGrid g = compute_tiles_for_bbox(site(), PdfPrintSettings());
    ASSERT_EQ(g.rows, 2);
    ASSERT_EQ(g.cols, 3);
    ASSERT_EQ(g.tiles.size(), 6u);
    // The first column starts 10 m west of the area, at 990, and each next one 170 m further. Two
    // columns end at 1350, short of the 1360 needed with the east offset, so a third is added.
    const double xs[3][2] = {{990, 1180}, {1160, 1350}, {1330, 1520}};
    // Row 0 is the northern one: it hangs from 2500 + 10 = 2510, and the next row lies 257 m
    // lower.
    const double ys[2][2] = {{2233, 2510}, {1976, 2253}};
    for (const SheetTile& t : g.tiles) {
        EXPECT_EQ(t.index, t.row * 3 + t.col + 1);
        EXPECT_DOUBLE_EQ(t.x0, xs[t.col][0]);
        EXPECT_DOUBLE_EQ(t.x1, xs[t.col][1]);
        EXPECT_DOUBLE_EQ(t.y0, ys[t.row][0]);
        EXPECT_DOUBLE_EQ(t.y1, ys[t.row][1]);
    }
    // Sheet 5 is row 1, column 1 of the 2 x 3 grid, so the sheet above it is 5 - 3 = 2 and nothing
    // lies below.
    const SheetNeighbors n5 = sheet_neighbors(g.tiles[4], g.rows, g.cols);
    EXPECT_EQ(n5.left, 4);
    EXPECT_EQ(n5.right, 6);
    EXPECT_EQ(n5.top, 2);
    EXPECT_FALSE(n5.bottom.has_value());
    const SheetNeighbors n1 = sheet_neighbors(g.tiles[0], g.rows, g.cols);
    EXPECT_FALSE(n1.left || n1.top);
    EXPECT_EQ(n1.right, 2);
    EXPECT_EQ(n1.bottom, 4);
}

TEST(SheetGrid, CentredGridOfTheSite)
{
    // Centring drops the edge offset: two columns span 190 + 170 = 360 m, enough for 350, and the
    // spare 10 m is split into 5 on each side, hence 995. Vertically 534 - 500 leaves 17 m at the
    // top and bottom.
    const SheetGrid g = compute_tiles_for_bbox(site(), PdfPrintSettings(), true);
    ASSERT_EQ(g.rows, 2);
    ASSERT_EQ(g.cols, 2);
    EXPECT_DOUBLE_EQ(g.tiles[0].x0, 995);
    EXPECT_DOUBLE_EQ(g.tiles[0].y1, 2517);
    EXPECT_DOUBLE_EQ(g.tiles[1].x0, 1165);
    EXPECT_DOUBLE_EQ(g.tiles[1].x1, 1355);
    EXPECT_DOUBLE_EQ(g.tiles[2].y0, 1983);
    EXPECT_DOUBLE_EQ(g.tiles[2].y1, 2260);
}

TEST(SheetGrid, ColumnCountAtTheEdgeOfOneTile)
{
    // Grown by the 10 m edge offset on each side: 170 + 20 = 190 m, one tile exactly.
    struct Case {
        double width;
        bool center;
        int cols;
    };
    const Case cases[] = {
        {170.0, false, 1},
        {170.0 + 5e-10, false, 1},
        {170.0 + 1e-6, false, 2},
        {190.0, true, 1},
        {190.0 + 5e-10, true, 2}, // the allowance alone would keep one column
        {0.0, true, 1},
    };
    for (const Case& c : cases) {
        const SheetGrid g = compute_tiles_for_bbox(PrintBBox{0, 0, c.width, 10}, PdfPrintSettings(), c.center);
        EXPECT_EQ(g.cols, c.cols) << c.width << " centred " << c.center;
        // The area is only 10 m high, so there is one row and the last tile is also the
        // easternmost.
        const double W = g.tiles.back().x1 - g.tiles.front().x0;
        EXPECT_GE(W + 1e-9, c.width);
    }
    // A single point: one sheet centred on it.
    const SheetGrid p = compute_tiles_for_bbox(PrintBBox{5, 5, 5, 5}, PdfPrintSettings(), true);
    ASSERT_EQ(p.tiles.size(), 1u);
    EXPECT_DOUBLE_EQ((p.tiles[0].x0 + p.tiles[0].x1) / 2, 5.0);
}

TEST(SheetGrid, OverlapZeroAbuts)
{
    const SheetGrid g = compute_tiles_for_bbox(site(), settings(0.0));
    ASSERT_GE(g.tiles.size(), 2u);
    // Without overlap the step equals the tile width, so neighbours share an edge with neither a
    // gap nor a double strip.
    EXPECT_DOUBLE_EQ(g.tiles[1].x0, g.tiles[0].x1);
}

TEST(SheetGrid, RefusedGrids)
{
    const QString overlap = QStringLiteral("Перекрытие слишком большое для выбранного формата/масштаба.");
    // An overlap of 95 mm leaves a step of 190 - 2 * 95 = 0. The overlap message must win at any
    // of these scales, even 1:1, where the sheet count would be huge as well.
    for (std::int64_t scale : {1, 1000, 100000}) {
        EXPECT_EQ(error_of([&] { compute_tiles_for_bbox(site(), settings(95.0, scale)); }), overlap);
        // 0.2 mm steps on paper would need an unbounded number of sheets.
        EXPECT_EQ(error_of([&] { compute_tiles_for_bbox(site(), settings(94.9, scale)); }), overlap);
    }
    // A 1 mm step is accepted; at 1:100000 one tile is 19 km wide and covers the whole area.
    EXPECT_EQ(error_of([&] { compute_tiles_for_bbox(site(), settings(94.5, 100000)); }), "<no error>");
    // At 1:50 a tile covers 9.5 x 13.85 m, so the area takes 37 columns and 37 rows, 1369 sheets.
    EXPECT_EQ(error_of([&] { compute_tiles_for_bbox(site(), settings(0.0, 50)); }),
              QStringLiteral("Слишком много листов: 1369 (не более 1000)."));
    // Each axis would need about 1e298 tiles, beyond any built-in integer type, so the limit has
    // to be applied before converting the count. Only the start of the message is compared,
    // leaving the printed number open.
    const double big = 1e300;
    EXPECT_TRUE(error_of([&] { compute_tiles_for_bbox(PrintBBox{-big, -big, big, big}, PdfPrintSettings()); })
                    .startsWith(QStringLiteral("Слишком много листов")));
    // 1000 sheets are still printed: 40 x 25 tiles of 190 x 277 m without overlap.
    const SheetGrid g = compute_tiles_for_bbox(PrintBBox{0, 0, 190.0 * 40 - 20, 277.0 * 25 - 20}, settings(0.0));
    EXPECT_EQ(g.tiles.size(), 1000u);
}

TEST(SheetGrid, FittedSheet)
{
    const SheetGrid g = compute_single_fit_sheet(site(), PdfPrintSettings());
    ASSERT_EQ(g.tiles.size(), 1u);
    EXPECT_EQ(g.rows, 1);
    EXPECT_DOUBLE_EQ(g.tiles[0].width(), 350.0);
    // Width decides the fit, since 350 / 190 is more than 500 / 277. The height follows as 350 *
    // 277 / 190 = 510.26, centred on 2250.
    EXPECT_DOUBLE_EQ(g.tiles[0].height(), 510.2631578947369);
    EXPECT_DOUBLE_EQ(g.tiles[0].y0, 1994.8684210526317);
    EXPECT_EQ(g.tiles[0].index, 1);
    // Exactly the draw area's proportions: the sheet is the print area.
    const SheetGrid same = compute_single_fit_sheet(PrintBBox{0, 0, 190, 277}, PdfPrintSettings(), true);
    EXPECT_DOUBLE_EQ(same.tiles[0].x0, 0.0);
    EXPECT_DOUBLE_EQ(same.tiles[0].y1, 277.0);
    // No width or no height: no sheet; the grids still cover such an area.
    EXPECT_TRUE(compute_single_fit_sheet(PrintBBox{5, 0, 5, 100}, PdfPrintSettings()).tiles.empty());
    EXPECT_EQ(compute_tiles_for_bbox(PrintBBox{5, 0, 5, 100}, PdfPrintSettings()).tiles.size(), 1u);
}

TEST(SheetGrid, PrintAreaOfBoundaries)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // make_point takes north before east, while the box has east as x and north as y. Null points
    // and empty contours are skipped, and a NaN north discards the whole point, so the east of
    // 5000 must not reach max_x.
    std::vector<std::vector<PointPtr>> contours = {
        {make_point("a", 2000, 1000, 0), make_point("b", 2500, 1350, 0), nullptr},
        {},
        {make_point("c", nan, 5000, 0), make_point("d", 2100, 1100, 0)},
    };
    const std::optional<PrintBBox> b = bbox_from_contours(contours);
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->min_x, 1000);
    EXPECT_DOUBLE_EQ(b->max_x, 1350);
    EXPECT_DOUBLE_EQ(b->min_y, 2000);
    EXPECT_DOUBLE_EQ(b->max_y, 2500);
    EXPECT_FALSE(bbox_from_contours({}).has_value());
    EXPECT_FALSE(bbox_from_contours({{make_point("x", nan, 1, 0)}}).has_value());
}

TEST(SheetSelection, Lists)
{
    struct Case {
        const char* text;
        int max;
        std::set<int> sheets;
        const char* error;
    };
    // Reversed ranges are put in order and duplicates merge. A range past the end is reported by
    // its first bad sheet, so "2-12" with 6 sheets names 7; the huge upper bound must give the
    // same answer, though it does not fit a 32-bit integer.
    const Case cases[] = {
        {"3-1", 10, {1, 2, 3}, nullptr},
        {"1;2, 2", 10, {1, 2}, nullptr},
        {"5 - 7", 10, {5, 6, 7}, nullptr},
        {" 1,2,5-7 ", 10, {1, 2, 5, 6, 7}, nullptr},
        {"3-1", 6, {1, 2, 3}, nullptr},
        {"", 6, {}, "Пустой список листов."},
        {"   ", 6, {}, "Пустой список листов."},
        {",,,", 6, {}, "Не выбрано ни одного листа."},
        {"1", 0, {}, "Нет листов для печати."},
        {"0", 10, {}, "Лист 0 вне диапазона 1..10"},
        {"0-2", 6, {}, "Номера листов должны быть >= 1: '0-2'"},
        {"-2", 6, {}, "Неверный диапазон: '-2'"},
        {"3-", 6, {}, "Неверный диапазон: '3-'"},
        {"2-12", 10, {}, "Лист 11 вне диапазона 1..10"},
        {"2-12", 6, {}, "Лист 7 вне диапазона 1..6"},
        {"1,x", 6, {}, "Неверный номер листа: 'x'"},
        {"1-9999999999999", 6, {}, "Лист 7 вне диапазона 1..6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.error) {
            EXPECT_EQ(error_of([&] { parse_sheet_selection(QString::fromUtf8(c.text), c.max); }),
                      QString::fromUtf8(c.error));
        } else {
            EXPECT_EQ(parse_sheet_selection(QString::fromUtf8(c.text), c.max), c.sheets);
        }
    }
}

} // namespace
