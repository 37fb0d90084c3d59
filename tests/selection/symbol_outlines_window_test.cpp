// Area and relief records opened from a project file are drawn at their outlines in their
// layer colour, and a click on that outline picks them (offscreen, real window): nothing
// on the plan can be picked that the plan does not show.
#include "app/main_window.h"
#include "app/starter_services.h"
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "common/project_window.h"
#include "project/project_operations.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const double E0 = 512300.0, N0 = 6543200.0;

QJsonObject pt(const QString& name, double e, double n) { return QJsonObject{{"name", name}, {"north", n}, {"east", e}, {"height", 150.0}}; }

// A project file with four survey points framing a 200 m square, a forest square of
// 60 m in the middle and a cliff edge north of it, written as a file would hold them.
QString write_project(const QString& folder)
{
    const auto corner = [](double de, double dn) { return pt(QString(), E0 + de, N0 + dn); };
    const QJsonObject forest{{"contour", QJsonArray{corner(70, 70), corner(130, 70), corner(130, 130), corner(70, 130)}}};
    const QJsonObject cliff{{"upper", QJsonArray{corner(60, 160), corner(140, 160)}},
                            {"lower", QJsonArray{corner(60, 150), corner(140, 150)}}};
    const QJsonObject graphics{
        {"points", QJsonArray{pt("1", E0, N0), pt("2", E0 + 200, N0), pt("3", E0 + 200, N0 + 200), pt("4", E0, N0 + 200)}},
        {"forest_areas", QJsonArray{forest}},
        {"cliff_symbols", QJsonArray{cliff}}};
    const QString path = folder + QStringLiteral("/site.json");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(QJsonObject{{"project_info", QJsonObject{{"name", "site"}}}, {"graphics", graphics}}).toJson());
    return path;
}

// Share of the samples along a screen segment (its ends left out) that have the colour
// in a 3 x 3 neighbourhood.
double share_along(const QImage& img, QPointF a, QPointF b, const QColor& c, int tol = 40)
{
    int hits = 0, n = 0;
    for (double t = 0.1; t <= 0.9; t += 0.01, ++n) {
        const QPointF p = a + (b - a) * t;
        bool hit = false;
        for (int dx = -1; dx <= 1 && !hit; ++dx)
            for (int dy = -1; dy <= 1 && !hit; ++dy) {
                const QColor q = img.pixelColor(int(p.x()) + dx, int(p.y()) + dy);
                hit = std::abs(q.red() - c.red()) <= tol && std::abs(q.green() - c.green()) <= tol &&
                      std::abs(q.blue() - c.blue()) <= tol;
            }
        hits += hit;
    }
    return n ? double(hits) / n : 0.0;
}

} // namespace

TEST(SymbolOutlines, RecordsFromAFileAreDrawnAtTheirOutlinesAndPickedThere)
{
    ProjectWindow t;
    ASSERT_TRUE(project::open_project_file(t.mw, write_project(t.dir.path())));
    ASSERT_EQ(t.mw.project().forest_areas.size(), 1u);
    ASSERT_EQ(t.mw.project().cliff_symbols.size(), 1u);
    t.w->fit_to_content();
    const auto at = [&t](double de, double dn) { return t.w->_build_scene_state().to_screen_coords(E0 + de, N0 + dn); };
    const QImage img = t.w->grab().toImage();
    const QColor ink(0, 0, 0), brown(139, 69, 19);
    // Every side of the forest (dashed, its thin line blended) and the cliff's edges carry
    // their colour.
    EXPECT_GT(share_along(img, at(70, 70), at(130, 70), ink, 110), 0.4);
    EXPECT_GT(share_along(img, at(130, 70), at(130, 130), ink, 110), 0.4);
    EXPECT_GT(share_along(img, at(70, 130), at(70, 70), ink, 110), 0.4);
    EXPECT_GT(share_along(img, at(60, 160), at(140, 160), brown), 0.9);
    EXPECT_GT(share_along(img, at(60, 150), at(140, 150), brown), 0.4);
    // Between them the plan stays empty.
    EXPECT_LT(share_along(img, at(80, 100), at(120, 100), ink, 110), 0.05);

    start_edit_select_mode(*t.w);
    canvas_press_release(t.w, Qt::LeftButton, at(100, 70).toPoint());
    ASSERT_EQ(t.w->selection().selected_scene_object_keys.size(), 1u);
    EXPECT_EQ(t.w->selection().selected_scene_object_keys[0].kind, QStringLiteral("forest"));
    canvas_press_release(t.w, Qt::LeftButton, at(100, 160).toPoint());
    ASSERT_EQ(t.w->selection().selected_scene_object_keys.size(), 2u);
    EXPECT_EQ(t.w->selection().selected_scene_object_keys[1].kind, QStringLiteral("cliff_symbol"));
}
