// The undo and redo of a drawn element in the real window over a surveyed site (points,
// TIN, contours): their frames against the frame of the same project drawn from nothing,
// and a relief-point deletion after them still drawn from patched caches as it should.
#include "app/point_commands.h"
#include "common/frame_compare.h"
#include "common/project_window.h"
#include "common/survey_site.h"
#include "input/tools/drawing_tools_gui.h"
#include "model/element_keys.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ek = element_keys;

namespace {

struct SiteWindow : ProjectWindow {
    std::vector<PointPtr> pts;

    SiteWindow()
    {
        const int side = 30;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                pts.push_back(jittered_site_point(r, c, side));
        std::vector<TinTriangle> tris = delaunay_tin(pts);
        mw.show();
        w->resize(1000, 700);
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        mw.project().survey_scale = QStringLiteral("500");
        mw.project().contour_height = QStringLiteral("1");
        mw.project().elevation_contours = generate_elevation_contours(tris, 1.0);
        mw.project().tin_triangles = std::move(tris);
        mw.project().points = pts;
        w->fit_to_content();
        QApplication::processEvents();
        frame();
    }
    QImage frame() { return canvas_frame(*w); }
    QImage fresh_frame() { return fresh_canvas_frame(*w); }
};

struct DrawnCase {
    const char* what;
    QString type;
    std::function<DataMap(const Point&)> data;
};

} // namespace

// A line and a circle across points, TIN edges and contours: the undo gives back the frame
// before the element, the redo the frame with it, both as a fresh frame draws them; a
// deletion of a relief point under the element afterwards, and its undo, too.
TEST(DrawingUndoFrame, UndoAndRedoOfADrawnElementGiveTheFreshFrame)
{
    const std::vector<DrawnCase> cases = {
        {"line", ek::type_line,
         [](const Point& a) {
             return DataMap{{ek::p1, DataValue::pair(a.east, a.north)},
                            {ek::p2, DataValue::pair(a.east + 31.0, a.north + 19.0)}};
         }},
        {"circle", ek::type_circle,
         [](const Point& a) {
             return DataMap{{ek::center, DataValue::pair(a.east, a.north)}, {ek::radius, DataValue(7.5)}};
         }},
    };
    SiteWindow s;
    int round = 0;
    for (const DrawnCase& c : cases) {
        SCOPED_TRACE(c.what);
        const PointPtr under = s.pts[static_cast<std::size_t>(30 * (10 + 5 * round) + 12)];
        ++round;
        const QImage before = s.frame();
        auto element = std::make_shared<DrawElement>(c.type, c.data(*under));
        ASSERT_TRUE(drawing_tools::run_create_command(*s.w, element, "Создать отрезок", "CreateLine", false));
        const QImage drawn = s.frame();
        EXPECT_GT(differing_pixels(before, drawn), 0) << "the element shows";
        EXPECT_EQ(differing_pixels(drawn, s.fresh_frame()), 0);

        s.mw.undo_last_action();
        const QImage undone = s.frame();
        EXPECT_EQ(differing_pixels(undone, before), 0) << "undone";
        EXPECT_EQ(differing_pixels(s.frame(), s.fresh_frame()), 0) << "undone";
        s.mw.redo_last_action();
        const QImage redone = s.frame();
        EXPECT_EQ(differing_pixels(redone, drawn), 0) << "redone";
        EXPECT_EQ(differing_pixels(s.frame(), s.fresh_frame()), 0) << "redone";

        // The survey layers were not checked again by those steps: the deletion's frame
        // must still follow the model.
        s.mw.undo_last_action();
        s.frame();
        s.mw.redo_last_action();
        const QImage with_element = s.frame();
        ASSERT_TRUE(s.mw.execute_command(
            std::make_unique<DeleteSelectedPointsCommand>(&s.mw, std::vector<PointPtr>{under})));
        const QImage deleted = s.frame();
        EXPECT_GT(differing_pixels(with_element, deleted), 0) << "the deletion shows";
        EXPECT_EQ(differing_pixels(deleted, s.fresh_frame()), 0) << "deleted";
        s.mw.undo_last_action();
        EXPECT_EQ(differing_pixels(s.frame(), with_element), 0) << "deletion undone";
        EXPECT_EQ(differing_pixels(s.frame(), s.fresh_frame()), 0) << "deletion undone";
    }
}
