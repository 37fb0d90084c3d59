// Area fills painted on a real canvas (over a plain workbench, at the size of the window's
// canvas): every kind shows its fill at map scale in both themes, a talus shows its stored
// circles, and no fill is drawn while the view moves.
#include "areas/area_fill_builders.h"
#include "areas/area_fill_paint_gui.h"
#include "canvas/drawing_widget.h"
#include "common/isolated_settings.h"
#include "common/plain_canvas.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

PointPtr make_point(double e, double n)
{
    auto p = std::make_shared<Point>();
    static int serial = 0;
    p->name = QString::number(++serial);
    p->east = e;
    p->north = n;
    p->height = 100.0;
    return p;
}

// A 30 m square area per kind, six to a row, 40 m apart, on seven-digit northings.
struct Site {
    std::vector<PointPtr> points;
    std::vector<PointPtr> square(int slot)
    {
        const double e = 412000.0 + (slot % 6) * 40.0, n = 6172000.0 - (slot / 6) * 40.0;
        std::vector<PointPtr> c = {make_point(e, n), make_point(e + 30, n), make_point(e + 30, n + 30),
                                   make_point(e, n + 30)};
        points.insert(points.end(), c.begin(), c.end());
        return c;
    }
};

void fill_site(Project& p)
{
    Site site;
    int slot = 0;
    auto add = [&](ModelList<AreaSymbolRecord>& list, const QString& symbol = QString()) {
        AreaSymbolRecord r;
        r.contour = site.square(slot++);
        r.symbol_id = symbol;
        list.push_back(r);
        return &list.back();
    };
    add(p.garden_areas);
    add(p.forest_regrowth_areas);
    add(p.windfall_areas);
    add(p.clearcut_areas);
    add(p.grass_areas);
    add(p.tall_grass_areas);
    add(p.reed_areas);
    add(p.lawn_areas);
    add(p.bog_areas);
    add(p.stone_areas);
    add(p.gravel_areas);
    add(p.boulder_areas);
    AreaSymbolRecord* talus = add(p.talus_areas);
    talus->circles = generate_talus_circles(contour_coords_of(*talus), 1.0);
    add(p.forest_areas);
    add(p.surface_dxf_areas, QStringLiteral("polygonal_surface"));
    add(p.surface_dxf_areas, QStringLiteral("gabion_surface"));
    add(p.surface_dxf_areas, QStringLiteral("spotted_surface"));
    add(p.surface_dxf_areas, QStringLiteral("cemetery_surface"));
    p.points.assign(site.points);
}

int count_colour(const QImage& img, const QColor& c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixelColor(x, y) == c;
    return n;
}

QImage render(DrawingWidget& canvas)
{
    canvas.refresh_view(true);
    QImage img(canvas.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    canvas.render(&img);
    return img;
}

} // namespace

TEST(AreaFillPaint, FillsInBothThemesAndNotWhileMoving)
{
    IsolatedSettings settings;
    QTemporaryDir tmp;
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    {
        PlainCanvas w;
        // The size of the canvas of a 1440 x 910 window, beside the toolbar blocks' left column.
        w.canvas.resize(1400, 818);
        fill_site(w.project());
        w.canvas.fit_to_content();
        const QImage light = render(w.canvas);
        EXPECT_GT(count_colour(light, QColor(0, 128, 0)), 100);   // bog bars and outline
        EXPECT_GT(count_colour(light, QColor(139, 69, 19)), 100); // stone, gravel, talus, marks
        EXPECT_GT(count_colour(light, QColor(120, 72, 0)), 50);   // boulders

        w.bench.dark_theme = true;
        const QImage dark = render(w.canvas);
        EXPECT_GT(count_colour(dark, QColor(0, 128, 0)), 100); // bog keeps its green
        EXPECT_GT(count_colour(dark, QColor(200, 150, 100)), 200);
        EXPECT_GT(count_colour(dark, QColor(200, 200, 200)), 500);
        EXPECT_EQ(count_colour(dark, QColor(139, 69, 19)), 0);

        // While the view moves the fills are left out.
        w.canvas._begin_interaction();
        QImage moving(w.canvas.size(), QImage::Format_RGB32);
        w.canvas.render(&moving);
        EXPECT_EQ(count_colour(moving, QColor(0, 128, 0)), 0);
        EXPECT_EQ(count_colour(moving, QColor(200, 150, 100)), 0);
    }
    QDir::setCurrent(cwd);
}

TEST(AreaFillPaint, MinimumRadiusIsOnePixel)
{
    SceneState s;
    s.valid = true;
    s.scale = 0.5; // two metres a pixel: a 0.75 m circle would vanish
    EXPECT_DOUBLE_EQ(ensure_min_radius(0.75, s), 2.0);
    s.scale = 4.0;
    EXPECT_DOUBLE_EQ(ensure_min_radius(0.75, s), 0.75);
    EXPECT_DOUBLE_EQ(ensure_min_radius(0.0, s), 0.0);
    EXPECT_DOUBLE_EQ(ensure_min_radius(-1.0, s), 0.0);
    s.valid = false;
    EXPECT_DOUBLE_EQ(ensure_min_radius(0.75, s), 0.0);
}

TEST(AreaFillPaint, ContourOverridesAndGripDragsByEntryPosition)
{
    // Two grass entries behind a record of two points: keys count entries.
    AreaFillPayload payload;
    for (int i = 0; i < 2; ++i) {
        AreaFillEntry e;
        const double x0 = 10.0 + 40.0 * i;
        e.contour = {{x0, 10}, {x0 + 30, 10}, {x0 + 30, 40}, {x0, 40}};
        e.source_index = i + 1;
        e.fill = build_grass_geometry(e.contour, 1.0);
        payload.areas.push_back(e);
    }
    SceneState s;
    s.valid = true;
    s.width = 400;
    s.height = 240;
    s.scale = 4.0;
    std::vector<SceneObjectKey> asked;
    AreaFillPaintContext ctx{s, false, QStringLiteral("1000"), nullptr, nullptr};
    ctx.apply_pen_override = [&](QPen& pen, const SceneObjectKey& key, double scale) {
        asked.push_back(key);
        EXPECT_DOUBLE_EQ(scale, 4.0);
        if (std::get<qint64>(key.items[0]) == 1) {
            pen.setColor(QColor(255, 0, 0));
            pen.setWidthF(0.5 * 1000 / 1000 * scale); // 0.5 mm at 1:1000 and 4 px per metre
        }
    };
    ctx.skip = [](const QString& kind, int position) { return kind == QLatin1String("grass") && position == 0; };
    QImage img(400, 240, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        paint_area_fill_kind(p, ctx, QStringLiteral("grass"), payload);
    }
    // The dragged area is left to the drag overlay; the other is asked for its contour key.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], SceneObjectKey({QStringLiteral("grass"), {qint64(1), QStringLiteral("contour")}}));
    EXPECT_GT(count_colour(img, QColor(255, 0, 0)), 100);
    EXPECT_GT(count_colour(img, QColor(0, 0, 0)), 0); // its strokes stay black
    // Nothing at all of the skipped area (x 90..210 px); the other spans x 250..370 px.
    int skipped = 0, drawn = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const bool ink = img.pixelColor(x, y) != QColor(Qt::white);
            skipped += ink && x >= 85 && x <= 215;
            drawn += ink && x >= 245 && x <= 375;
        }
    EXPECT_EQ(skipped, 0);
    EXPECT_GT(drawn, 200);
}
