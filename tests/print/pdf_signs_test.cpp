// Point and line signs on a PDF page, read back with poppler: the pixels show the
// recorded colours in recording order and the white underlay of point signs, and the
// gap letters are text.
#include "app/runtime_bootstrap.h"
#include "print/pdf_canvas.h"
#include "print/pdf_signs.h"
#include "dxf/dxf_writer.h"
#include "selection/scene_object_key.h"
#include "selection/scene_style_overrides.h"

#include "poppler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

LineSignRecord pipeline(double e0, double e1, double n)
{
    LineSignRecord r;
    r.block_name = QStringLiteral("водопровод наземный");
    r.vertices = {{QString(), e0, n}, {QString(), e1, n}};
    return r;
}

} // namespace

TEST(PdfSigns, LineSignColoursAndGapLettersAsText)
{
    QTemporaryDir dir;
    // 1:1000 on a page of 200 x 100 pt: 1 pt per metre, world (0, 0) at (0, 50).
    PageMapping to_page;
    to_page.page_y0 = 50.0;
    PdfCanvas c(QSizeF(200, 100));
    const QString font = _register_pdf_font();
    SceneStyleOverrideMap overrides;
    draw_line_sign_records_pdf(c, {pipeline(0, 200, 0)}, QStringLiteral("1000"), to_page,
                               QStringLiteral("lines_networks"), 2.0, overrides, font);
    const QString pdf = dir.filePath(QStringLiteral("signs.pdf"));
    c.save(pdf);
    EXPECT_EQ(poppler::page_text(pdf, 1).count(QStringLiteral("В")), 2);
    const QImage img = poppler::render(pdf, 1, dir.filePath(QStringLiteral("signs")), 72);
    ASSERT_FALSE(img.isNull());
    // On the line at 30 m: blue; in the letter gap at 78.5 m no line.
    const QColor on = img.pixelColor(30, 50);
    EXPECT_GT(on.blue(), 150);
    EXPECT_LT(on.red(), 100);
    EXPECT_GT(img.pixelColor(78, 43).red(), 200) << "the gap above the letter is blank";
}

TEST(PdfSigns, PointSignUnderlayMasksWhatLiesBelow)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("условные_знаки")));
    {
        dxf::NewDocument doc(dxf::Version::R2010);
        doc.block("RING").add_arc({0.0, 0.0, 0.0}, 10.0, 0.0, 360.0);
        doc.save(dir.filePath(QStringLiteral("условные_знаки/Vallorin_lib.dxf")));
    }
    keep_program_folder_in(dir.path());
    PageMapping to_page;
    to_page.page_x0 = 50.0;
    to_page.page_y0 = 50.0;
    PdfCanvas c(QSizeF(100, 100));
    c.set_fill_rgb(0, 0, 0);
    c.rect(0, 0, 100, 100, false, true); // a black page under the sign
    PointSignPlacement p;
    p.block_name = QStringLiteral("RING");
    std::vector<PointSignPlacement> placements{p};
    placements.push_back(p);
    placements.back().block_name = QStringLiteral("нет такого блока");
    draw_point_sign_placements_pdf(c, placements, QStringLiteral("2000"), to_page, 1.0);
    keep_program_folder_in(QString());
    const QString pdf = dir.filePath(QStringLiteral("ring.pdf"));
    c.save(pdf);
    const QImage img = poppler::render(pdf, 1, dir.filePath(QStringLiteral("ring")), 72);
    ASSERT_FALSE(img.isNull());
    // Radius 10 block units x k 2 = 20 m = 20 pt: white inside, black outside.
    EXPECT_GT(img.pixelColor(50, 50).red(), 200);
    EXPECT_GT(img.pixelColor(60, 50).red(), 200);
    EXPECT_LT(img.pixelColor(50, 80).red(), 60);
    EXPECT_LT(img.pixelColor(50, 30).red(), 150) << "the black outline on the edge of the white disc";
}

// A line sign's own width holds on paper; without one the default weight prints. Counted
// down one pixel column across the pipeline at 144 dpi (2 px per point).
TEST(PdfSigns, LineSignWidthOverrideHoldsOnPaper)
{
    QTemporaryDir dir;
    const auto thickness = [&](std::optional<double> width_mm) {
        PageMapping to_page;
        to_page.page_y0 = 50.0;
        PdfCanvas c(QSizeF(200, 100));
        SceneStyleOverrideMap overrides;
        if (width_mm)
            overrides.merge(scene_key("lines_networks", {qint64(0)}), DataMap{{"line_width_mm", DataValue(*width_mm)}});
        draw_line_sign_records_pdf(c, {pipeline(0, 200, 0)}, QStringLiteral("1000"), to_page,
                                   QStringLiteral("lines_networks"), 0.1 * 72.0 / 25.4, overrides,
                                   _register_pdf_font());
        const QString name = width_mm ? QStringLiteral("wide") : QStringLiteral("plain");
        const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
        c.save(pdf);
        const QImage img = poppler::render(pdf, 1, dir.filePath(name), 144);
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(60, y).red() < 200 && img.pixelColor(60, y).blue() > 100)
                ++n;
        return n;
    };
    // 0.6 mm = 1.70 pt = 3.4 px; the default 0.1 mm = 0.28 pt, under one pixel.
    const int wide = thickness(0.6), plain = thickness(std::nullopt);
    EXPECT_GE(wide, 3);
    EXPECT_LE(wide, 5);
    EXPECT_LE(plain, 1);
}
