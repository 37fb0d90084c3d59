// The tiled PDF written from a snapshot, read back with poppler: pages, sizes, title,
// sheet titles, scale labels, match lines, the layout page, selections, the progress
// callback, cancelling and the refusals that leave no file.
#include "print/tiled_pdf_export.h"

#include "print/pdf_canvas.h"
#include "print/pdf_styles.h"
#include "print/poppler.h"
#include "print/print_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <limits>
#include <set>
#include <tuple>

namespace {

// A boundary around east 1000..1350, north 2000..2500: six sheets at the defaults.
PdfPrintSnapshot site(const QString& language = QStringLiteral("English"))
{
    PdfPrintSnapshot s;
    s.language = language;
    s.boundaries = {{make_point("1", 2000, 1000, 0), make_point("2", 2000, 1350, 0), make_point("3", 2500, 1350, 0),
                     make_point("4", 2500, 1000, 0)}};
    return s;
}

PdfPrintSettings with_overlap(double overlap, std::int64_t scale = 1000)
{
    PdfPrintSettings s;
    s.overlap_mm = overlap;
    s.scale_denom = scale;
    return s;
}

int count_of(const QString& text, const QString& what)
{
    return text.count(what);
}

TEST(TiledPdf, AllSheetsWithLayoutPage)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("plan.pdf");
    std::vector<std::tuple<int, int, int>> calls;
    const int pages = export_tiled_pdf(site(), pdf, PdfPrintSettings(), std::nullopt, [&](int d, int t, int n) {
        calls.emplace_back(d, t, n);
        return true;
    });
    EXPECT_EQ(pages, 7);
    const poppler::Info info = poppler::info(pdf);
    EXPECT_EQ(info.pages, 7);
    EXPECT_EQ(info.title, "Teskar Print PDF");
    ASSERT_EQ(info.page_sizes.size(), 7);
    for (const QString& s : info.page_sizes)
        EXPECT_EQ(s, "595.276 x 841.89");
    const std::vector<std::tuple<int, int, int>> expected = {{0, 6, 1}, {1, 6, 1}, {2, 6, 2}, {3, 6, 3},
                                                             {4, 6, 4}, {5, 6, 5}, {6, 6, 6}};
    EXPECT_EQ(calls, expected);

    const QString layout = poppler::page_text(pdf, 1);
    EXPECT_TRUE(layout.contains("Sheet Layout Diagram")) << layout.toStdString();
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(count_of(layout, QStringLiteral("Sheet %1").arg(n)), 1) << n;

    const QString first = poppler::page_text(pdf, 2);
    EXPECT_TRUE(first.contains("Sheet 1")) << first.toStdString();
    EXPECT_TRUE(first.contains("1:1000"));
    EXPECT_TRUE(first.contains("Match line with Sheet 2"));
    EXPECT_TRUE(first.contains("Match line with Sheet 4"));
    EXPECT_EQ(count_of(first, "Match line"), 2);

    // Sheet 5 (page 6) of the 2 x 3 grid has neighbours left, right and top only.
    const QString fifth = poppler::page_text(pdf, 6);
    EXPECT_EQ(count_of(fifth, "Match line"), 3) << fifth.toStdString();
    for (int n : {4, 6, 2})
        EXPECT_TRUE(fifth.contains(QStringLiteral("Match line with Sheet %1").arg(n))) << n;
    EXPECT_FALSE(fifth.contains("Match line with Sheet 8"));
}

// Title above the frame, scale below it, centred; the page is not mirrored.
TEST(TiledPdf, SheetTextsStandWhereTheyBelong)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("one.pdf");
    PdfPrintSnapshot snap = site();
    snap.layers.boundaries = false; // only the sheet's own lines are counted below
    export_tiled_pdf(snap, pdf, PdfPrintSettings(), std::set<int>{1});
    const double mm = 72.0 / 25.4, H = 841.8897637795277;
    bool title = false, scale = false;
    for (const poppler::Word& w : poppler::words(pdf, 1)) {
        if (w.text == "1:1000") {
            scale = true;
            EXPECT_NEAR((w.x0 + w.x1) / 2, 595.2755905511812 / 2, 1.0);
            // Baseline 3.5 mm below the frame's bottom edge, 10 mm above the page's.
            EXPECT_GT(w.y1, H - 10 * mm + 3.5 * mm - 1.5);
            EXPECT_GT(w.y0, H - 10 * mm);
        }
        if (w.text == "Sheet" && w.y1 < 100) {
            title = true;
            EXPECT_LT(w.y1, 10 * mm + 1.5);
            EXPECT_GT(w.y1, 10 * mm - 2 * mm);
        }
    }
    EXPECT_TRUE(title && scale);
    // The bottom match-line label is centred 2 mm inside the line drawn at the overlap
    // (10 mm) inside the frame, 10 mm above the page's bottom edge.
    bool bottom_label = false;
    for (const poppler::Word& w : poppler::words(pdf, 1))
        if (w.text == "Match" && w.y0 > H / 2 && w.x1 - w.x0 > w.y1 - w.y0) {
            bottom_label = true;
            EXPECT_NEAR((w.y0 + w.y1) / 2, H - 18 * mm, 1.0);
        }
    EXPECT_TRUE(bottom_label);
    // Frame at the margins, match lines at the overlap inside it (rendered at 72 dpi: one
    // pixel a point, rows counted from the top).
    QTemporaryDir png;
    const QImage img = poppler::render(pdf, 1, png.filePath("page"), 72);
    ASSERT_FALSE(img.isNull());
    auto dark_in_column = [&](double x_pt) {
        int n = 0;
        for (int y = 100; y < 700; ++y)
            n += qGray(img.pixel(int(x_pt), y)) < 160;
        return n;
    };
    auto dark_in_row = [&](double y_from_top) {
        int n = 0;
        for (int x = 60; x < 500; ++x)
            n += qGray(img.pixel(x, int(y_from_top))) < 160;
        return n;
    };
    EXPECT_GT(dark_in_column(10 * mm), 550);                // frame, solid
    EXPECT_GT(dark_in_column(200 * mm - 10 * mm), 300);     // right match line, dashed
    EXPECT_LT(dark_in_column(200 * mm - 10 * mm), 550);
    EXPECT_GT(dark_in_row(H - 20 * mm), 200);               // bottom match line
    EXPECT_EQ(dark_in_column(20 * mm), 0);                  // no left neighbour
}

TEST(TiledPdf, ChineseTexts)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("zh.pdf");
    EXPECT_EQ(export_tiled_pdf(site(QStringLiteral("中國人")), pdf, PdfPrintSettings()), 7);
    EXPECT_TRUE(poppler::page_text(pdf, 1).contains(QStringLiteral("圖幅佈置圖")));
    const QString first = poppler::page_text(pdf, 2);
    EXPECT_TRUE(first.contains(QStringLiteral("圖幅 1"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("與第 2 張圖幅接合線")));
}

TEST(TiledPdf, SelectionsOverlapAndFit)
{
    QTemporaryDir dir;
    const QString sel = dir.filePath("sel.pdf");
    EXPECT_EQ(export_tiled_pdf(site(), sel, PdfPrintSettings(), std::set<int>{5, 2}), 2);
    EXPECT_EQ(poppler::info(sel).pages, 2);
    EXPECT_TRUE(poppler::page_text(sel, 1).contains("Sheet 2"));
    EXPECT_TRUE(poppler::page_text(sel, 2).contains("Sheet 5"));

    // An empty selection prints every sheet, without the layout page.
    const QString all = dir.filePath("all.pdf");
    EXPECT_EQ(export_tiled_pdf(site(), all, PdfPrintSettings(), std::set<int>{}), 6);
    EXPECT_FALSE(poppler::page_text(all, 1).contains("Layout"));

    const QString flat = dir.filePath("flat.pdf");
    export_tiled_pdf(site(), flat, with_overlap(0.0));
    for (int p = 1; p <= poppler::info(flat).pages; ++p)
        EXPECT_FALSE(poppler::page_text(flat, p).contains("Match")) << p;

    const QString fit = dir.filePath("fit.pdf");
    EXPECT_EQ(export_tiled_pdf(site(), fit, PdfPrintSettings(), std::nullopt, {}, false, true), 1);
    const QString text = poppler::page_text(fit, 1);
    EXPECT_EQ(text, "Sheet 1");
    EXPECT_EQ(error_of([&] { export_tiled_pdf(site(), fit, PdfPrintSettings(), std::set<int>{2}, {}, false, true); }),
              QStringLiteral("Лист 2 вне диапазона 1..1"));

    // A landscape A3 at 1:500 keeps its size on every page and labels the scale.
    PdfPrintSettings a3 = with_overlap(10.0, 500);
    a3.page_format = "a3";
    a3.orientation = "landscape";
    const QString big = dir.filePath("a3.pdf");
    export_tiled_pdf(site(), big, a3, std::set<int>{1});
    EXPECT_EQ(poppler::info(big).page_sizes.value(0), "1190.55 x 841.89");
    EXPECT_TRUE(poppler::page_text(big, 1).contains("1:500"));
}

TEST(TiledPdf, RefusalsLeaveNoFile)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("none.pdf");
    PdfPrintSnapshot empty = site();
    empty.boundaries.clear();
    PdfPrintSnapshot line = site();
    line.boundaries = {{make_point("a", 0, 5, 0), make_point("b", 100, 5, 0), make_point("c", 50, 5, 0)}};
    struct Case {
        PdfPrintSnapshot snap;
        PdfPrintSettings settings;
        std::optional<std::set<int>> selection;
        bool fit;
        QString error;
    };
    const QString overlap = QStringLiteral("Перекрытие слишком большое для выбранного формата/масштаба.");
    const Case cases[] = {
        {empty, PdfPrintSettings(), std::nullopt, false,
         QStringLiteral("Нет контуров поверхности для печати. Сначала создайте контур поверхности.")},
        {site(), with_overlap(95.0), std::nullopt, false, overlap},
        {site(), with_overlap(94.9), std::nullopt, false, overlap},
        {site(), with_overlap(0.0, 50), std::nullopt, false,
         QStringLiteral("Слишком много листов: 1369 (не более 1000).")},
        {site(), PdfPrintSettings(), std::set<int>{0, 9}, false, QStringLiteral("Лист 0 вне диапазона 1..6")},
        {site(), PdfPrintSettings(), std::set<int>{3, 9}, false, QStringLiteral("Лист 9 вне диапазона 1..6")},
        {line, PdfPrintSettings(), std::nullopt, true, QStringLiteral("Не удалось сформировать листы печати.")},
    };
    for (const Case& c : cases) {
        bool called = false;
        EXPECT_EQ(error_of([&] {
                      export_tiled_pdf(c.snap, pdf, c.settings, c.selection,
                                       [&](int, int, int) { return called = true; }, false, c.fit);
                  }),
                  c.error);
        EXPECT_FALSE(called) << c.error.toStdString();
        EXPECT_FALSE(QFile::exists(pdf)) << c.error.toStdString();
    }
}

TEST(TiledPdf, CancelAfterASheetKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("old.pdf");
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    // False on the first report changes nothing; false after a sheet stops the print.
    int calls = 0;
    EXPECT_EQ(error_of([&] {
                  export_tiled_pdf(site(), pdf, PdfPrintSettings(), std::nullopt,
                                   [&](int done, int, int) { return ++calls, done == 0 ? false : done < 2; });
              }),
              QStringLiteral("Печать PDF отменена."));
    EXPECT_EQ(calls, 3);
    // An error of another kind in the callback is ignored; ours passes on.
    EXPECT_EQ(export_tiled_pdf(site(), dir.filePath("a.pdf"), PdfPrintSettings(), std::set<int>{1},
                               [](int, int, int) -> bool { throw std::runtime_error("ui"); }),
              1);
    EXPECT_EQ(error_of([&] {
                  export_tiled_pdf(site(), pdf, PdfPrintSettings(), std::set<int>{1},
                                   [](int done, int, int) -> bool {
                                       if (done > 0)
                                           throw DataError(QStringLiteral("stop"));
                                       return true;
                                   });
              }),
              QStringLiteral("stop"));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old contents"));
    // A folder that does not exist: the writer's error, nothing created.
    const QString missing = dir.filePath("no/such/folder/x.pdf");
    EXPECT_TRUE(error_of([&] { export_tiled_pdf(site(), missing, PdfPrintSettings()); })
                    .startsWith(QStringLiteral("Не удалось записать файл PDF")));
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(TiledPdf, SheetPageMapping)
{
    const double mm = 72.0 / 25.4;
    const PdfPrintSettings s;
    const SheetGrid g = compute_tiles_for_bbox(PrintBBox{1000, 2000, 1350, 2500}, s);
    double scale = 0;
    // Fixed scale: the sheet's lower-left corner lands on the margin corner, 1 m = 1 mm.
    const PageMapping fixed = _sheet_page_mapping(s, g.tiles[4], std::nullopt, &scale);
    EXPECT_EQ(scale, 1000.0);
    EXPECT_NEAR(fixed(g.tiles[4].x0, g.tiles[4].y0).x(), 10 * mm, 1e-9);
    EXPECT_NEAR(fixed(g.tiles[4].x1, g.tiles[4].y1).y(), 287 * mm, 1e-9);
    // Fitted: centred, 5 mm free on the tighter axis (the width here).
    const PrintBBox area{1000, 2000, 1350, 2500};
    const PageMapping fit = _sheet_page_mapping(s, g.tiles[0], area, &scale);
    EXPECT_NEAR(fit(1000, 2000).x(), 15 * mm, 1e-9);
    EXPECT_NEAR(fit(1350, 2000).x(), 195 * mm, 1e-9);
    EXPECT_NEAR(fit(1000, 2000).y() + fit(1000, 2500).y(), 297 * mm, 1e-9);
    EXPECT_NEAR(scale, 1000.0 * 350 / 180, 1e-9);
    // A draw area too small for two 5 mm clearances (1 mm wide) still maps the area
    // upright and inside it.
    PdfPrintSettings narrow;
    narrow.margin_mm = 104.5;
    const PageMapping tiny = _sheet_page_mapping(narrow, g.tiles[0], area, &scale);
    EXPECT_GT(tiny.scale, 0.0);
    EXPECT_GT(fit.scale, 0.0);
    EXPECT_GE(tiny(1000, 2000).x(), 104.5 * mm);
    EXPECT_LE(tiny(1350, 2000).x(), 105.5 * mm);
    EXPECT_GT(scale, 0.0);
    QTemporaryDir dir;
    EXPECT_EQ(export_tiled_pdf(site(), dir.filePath("narrow.pdf"), narrow, std::nullopt, {}, false, true), 1);
}

TEST(SheetLayoutPage, OrientationByTheBlockOfSheets)
{
    auto grid = [](int rows, int cols) {
        const PdfPrintSettings s;
        const double w = 190, h = 277, sx = 170, sy = 257;
        const PrintBBox b{0, 0, w + (cols - 1) * sx - 20, h + (rows - 1) * sy - 20};
        return compute_tiles_for_bbox(b, s);
    };
    struct Case {
        int rows, cols;
        const char* orientation;
    };
    const Case cases[] = {{2, 3, "portrait"}, {1, 3, "landscape"}, {1, 6, "portrait"}, {3, 1, "portrait"}};
    for (const Case& c : cases) {
        const SheetGrid g = grid(c.rows, c.cols);
        ASSERT_EQ(g.rows, c.rows);
        ASSERT_EQ(g.cols, c.cols);
        EXPECT_EQ(_determine_cartogram_page_format(g.tiles, g.rows, g.cols),
                  std::make_pair(QStringLiteral("A4"), QString::fromLatin1(c.orientation)))
            << c.rows << "x" << c.cols;
    }
    EXPECT_EQ(_determine_cartogram_page_format({}, 0, 0).second, "portrait");
    // The 1 x 3 grid's print has a landscape first page.
    QTemporaryDir dir;
    PdfPrintSnapshot s = site();
    s.boundaries = {{make_point("a", 0, 0, 0), make_point("b", 0, 500, 0), make_point("c", 250, 250, 0)}};
    const QString pdf = dir.filePath("wide.pdf");
    EXPECT_EQ(export_tiled_pdf(s, pdf, PdfPrintSettings()), 4);
    const poppler::Info info = poppler::info(pdf);
    EXPECT_EQ(info.page_sizes.value(0), "841.89 x 595.276");
    EXPECT_EQ(info.page_sizes.value(1), "595.276 x 841.89");
}

int pixels_near(const QImage& img, QRgb colour, int tolerance = 40)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                    std::abs(qBlue(p) - qBlue(colour)) <
                tolerance)
                ++n;
        }
    return n;
}

// The layout page draws the outline in red, drawing elements in grey and index contours
// in brown; thin contours, arcs and hidden elements are left out.
TEST(SheetLayoutPage, LayersDrawn)
{
    QTemporaryDir dir;
    PdfPrintSnapshot s = site();
    // A second boundary sharing an edge: the union has one outline.
    s.boundaries.push_back({make_point("5", 2000, 1350, 0), make_point("6", 2000, 1500, 0),
                            make_point("7", 2500, 1500, 0), make_point("8", 2500, 1350, 0)});
    auto element = [](const char* type, DataMap data, bool draw = true) {
        auto e = std::make_shared<DrawElement>(QString::fromLatin1(type), std::move(data));
        e->draw = draw;
        return e;
    };
    s.draw_elements = {
        element("line", {{"p1", DataValue::pair(1000, 2250)}, {"p2", DataValue::pair(1350, 2250)}}),
        element("circle", {{"center", DataValue::pair(1175, 2250)}, {"radius", DataValue(60.0)}}),
        element("line", {{"p1", DataValue::pair(1000, 2100)}, {"p2", DataValue::pair(1350, 2100)}}, false),
    };
    // Positions that are not finite are passed over, not written into the page.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    s.draw_elements.push_back(element("line", {{"p1", DataValue::pair(nan, 2250)}, {"p2", DataValue::pair(0, 0)}}));
    s.draw_elements.push_back(element("circle", {{"center", DataValue::pair(1175, 2250)},
                                                 {"radius", DataValue(std::numeric_limits<double>::infinity())}}));
    ElevationContour thick;
    thick.thick = true;
    thick.polylines = {{QPointF(1000, 2400), QPointF(1200, 2420), QPointF(1350, 2400), QPointF(nan, 2400)}};
    ElevationContour thin;
    thin.polylines = {{QPointF(1000, 2300), QPointF(1350, 2300)}};
    s.elevation_contours = {thick, thin};
    const QString pdf = dir.filePath("layers.pdf");
    export_tiled_pdf(s, pdf, PdfPrintSettings());
    int rc = -1;
    poppler::run(QStringLiteral("pdftotext"), {pdf, dir.filePath("out.txt")}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(poppler::render_errors(pdf, dir.filePath("check")), QString());
    const QImage img = poppler::render(pdf, 1, dir.filePath("layout"), 150);
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(pixels_near(img, qRgb(220, 0, 0)), 200);
    EXPECT_GT(pixels_near(img, qRgb(100, 100, 100), 60), 50);
    EXPECT_GT(pixels_near(img, qRgb(180, 120, 80), 60), 20);
    // The edge the two boundaries share (east 1350) is not part of the outline, while the
    // outer edge at east 1000 is. Block of sheets 990..1520 x 1976..2510 on A4 portrait.
    const double mm = 72.0 / 25.4, f = 160 * mm / 534, px = 150.0 / 72.0;
    const double cx = 20 * mm + (170 * mm - 530 * f) / 2, cy = 77 * mm + (160 * mm - 534 * f) / 2;
    auto red_around = [&](double east, double north) {
        const int x = int((cx + (east - 990) * f) * px), y = int((841.8897637795277 - cy - (north - 1976) * f) * px);
        return pixels_near(img.copy(x - 4, y - 4, 9, 9), qRgb(220, 0, 0), 60);
    };
    EXPECT_GT(red_around(1000, 2150), 0);
    EXPECT_EQ(red_around(1350, 2150), 0);
    // Sheet 1 (page 2, east 990..1180) carries the boundary along east 1000, and only
    // while "Boundary" is shown.
    const auto red_along_east_1000 = [&](const QString& file) {
        const QImage sheet = poppler::render(file, 2, dir.filePath("sheet"), 150);
        const int x = int((10.0 + 10.0) * mm * 150.0 / 72.0);
        return pixels_near(sheet.copy(x - 2, 0, 5, sheet.height()), qRgb(255, 0, 0), 60);
    };
    EXPECT_GT(red_along_east_1000(pdf), 300);
    s.layers.boundaries = false;
    const QString hidden = dir.filePath("hidden.pdf");
    export_tiled_pdf(s, hidden, PdfPrintSettings());
    EXPECT_EQ(red_along_east_1000(hidden), 0);
}


// The layout page alone, for a grid over the area at the scale, read back word by word.
std::vector<poppler::Word> layout_words(const PrintBBox& area, std::int64_t scale, const QString& pdf, int* sheets)
{
    const PdfPrintSettings s = with_overlap(10, scale);
    const SheetGrid g = compute_tiles_for_bbox(area, s);
    *sheets = static_cast<int>(g.tiles.size());
    PdfCanvas c(QSizeF(210.0 * PT_PER_MM, 297.0 * PT_PER_MM));
    _draw_sheet_layout_diagram(site(QStringLiteral("Русский")), c, s, g.tiles, g.rows, g.cols, _register_pdf_font(),
                               QStringLiteral("A4"), QStringLiteral("portrait"));
    c.save(pdf);
    return poppler::words(pdf, 1);
}

bool overlap(const poppler::Word& a, const poppler::Word& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Sheet numbers shrink with their rectangles, never over 5 mm, never overlapping, and are
// left out where they would be under 1 mm; the title keeps its 7 mm.
TEST(SheetLayoutPage, SheetNumbersFitTheirRectangles)
{
    struct Case {
        PrintBBox area;
        std::int64_t scale;
        int min_sheets;
        bool numbered; // every sheet has its number
        bool full_size; // at the 5 mm of a small grid
    };
    const Case cases[] = {
        {{5000, 2000, 5350, 2500}, 1000, 6, true, true},       // 2 x 3 sheets
        {{512000, 6150000, 513000, 6151000}, 200, 500, true, false}, // a 1 km site at 1:200
        {{0, 0, 30000, 10}, 200, 800, false, false},           // one long row: rectangles too narrow
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        int sheets = 0;
        const std::vector<poppler::Word> words = layout_words(c.area, c.scale, dir.filePath("layout.pdf"), &sheets);
        ASSERT_GE(sheets, c.min_sheets);
        const poppler::Word* title = nullptr;
        std::vector<poppler::Word> labels;
        std::set<int> numbers;
        for (const poppler::Word& w : words) {
            if (w.text == QStringLiteral("Картограмма"))
                title = &w;
            else if (w.text == QStringLiteral("Лист") || w.text.toInt() > 0)
                labels.push_back(w);
            if (w.text.toInt() > 0)
                numbers.insert(w.text.toInt());
        }
        ASSERT_NE(title, nullptr) << sheets;
        const double title_h = title->y1 - title->y0;
        EXPECT_EQ(static_cast<int>(numbers.size()), c.numbered ? sheets : 0) << sheets;
        EXPECT_EQ(static_cast<int>(labels.size()), c.numbered ? 2 * sheets : 0) << sheets;
        for (const poppler::Word& w : labels) {
            const double ratio = (w.y1 - w.y0) / title_h;
            if (c.full_size)
                EXPECT_NEAR(ratio, 5.0 / 7.0, 0.01) << w.text.toStdString();
            else
                EXPECT_LT(ratio, 5.0 / 7.0 * 0.5) << w.text.toStdString();
            EXPECT_GE(ratio, 1.0 / 7.0 * 0.99) << "a number under 1 mm, " << w.text.toStdString();
        }
        for (std::size_t i = 0; i < labels.size(); ++i)
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                ASSERT_FALSE(overlap(labels[i], labels[j]))
                    << labels[i].text.toStdString() << " / " << labels[j].text.toStdString() << ", " << sheets;
    }
}

} // namespace
