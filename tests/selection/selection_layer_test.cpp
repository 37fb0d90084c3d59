// The selection's own layer image: the frame laid from it is the frame with the selection
// drawn straight over it (outlines, marks and grips), for lines, points, labels and a
// dimension group, at rest, zoomed and panned; a pan step moves it as a fresh drawing of
// the new view would show it; a new selection, an edit of a selected object and its undo
// show at once. The window is the real one.
#include "common/frame_compare.h"
#include "common/project_window.h"
#include "selection/canvas_scene.h"
#include "app/starter_services.h"
#include "selection/scene_object_key.h"
#include "selection/scene_object.h"
#include "selection/selection_marks.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

double e(double x) { return 7400310.0 + x; }
double n(double y) { return 6172140.0 + y; }

// Survey points 6 m apart with names and heights shown, their TIN, two drawn lines and a
// linear dimension made by the tool.
struct Site : ProjectWindow {
    std::vector<DrawElementPtr> lines;
    DrawElementPtr dimension;

    // The layer takes selections from the stamps' size on: from any size here.
    std::size_t stamps_from = selection_stamps_from();
    ~Site() { selection_stamps_from() = stamps_from; }
    Site()
    {
        selection_stamps_from() = 0;
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        w->setFixedSize(1000, 700);  // the window's layout would change it between frames
        std::vector<PointPtr> pts;
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 8; ++c)
                pts.push_back(make_point(QString::number(200 + r * 8 + c), n(r * 6.0 + (c % 2) * 0.37), e(c * 6.0),
                                         151.0 + 0.4 * r - 0.15 * c));
        std::vector<TinTriangle> tris;
        for (int r = 0; r + 1 < 6; ++r)
            for (int c = 0; c + 1 < 8; ++c) {
                const PointPtr &a = pts[r * 8 + c], &b = pts[r * 8 + c + 1], &d = pts[(r + 1) * 8 + c],
                               &f = pts[(r + 1) * 8 + c + 1];
                tris.push_back(TinTriangle{{a, b, f}});
                tris.push_back(TinTriangle{{a, f, d}});
            }
        mw.project().points.assign(pts);
        mw.project().tin_triangles.assign(tris);
        auto line = [](double e1, double n1, double e2, double n2) {
            return std::make_shared<DrawElement>(
                "line", DataMap{{"p1", DataValue::pair(e(e1), n(n1))}, {"p2", DataValue::pair(e(e2), n(n2))}});
        };
        lines = {line(2.5, 3.1, 31.7, 22.9), line(40.2, 1.3, 11.9, 28.4)};
        mw.project().draw_elements.assign(lines);
        w->fit_to_content();
        mw.dimension_linear_action->trigger();
        canvas_press_release(w, Qt::LeftButton, at(e(6.0), n(0.37)));
        canvas_press_release(w, Qt::LeftButton, at(e(24.0), n(0.37)));
        for (const DrawElementPtr& d : mw.project().draw_elements.vec())
            if (d->element_type == QLatin1String("aligned_dimension"))
                dimension = d;
        start_edit_select_mode(*w);
    }
    SelectionLayer& layer() { return w->scene()._selection_layer; }
    QImage frame() { return canvas_frame(*w); }
    // The same frame with the selection drawn straight onto it.
    QImage direct_frame()
    {
        layer().enabled = false;
        QImage img = frame();
        layer().enabled = true;
        return img;
    }
    std::vector<QPointF> grips(const SceneObjectKey& key)
    {
        const auto map = w->scene()._get_selectable_scene_object_map();
        const SceneObject* o = map->find(key);
        return o ? o->control_points : std::vector<QPointF>{};
    }
    void select(std::vector<SceneObjectKey> keys) { w->selection().selected_scene_object_keys = std::move(keys); }
};

// A grip's filled square in the selection colour around the spot.
bool grip_drawn(const QImage& img, const QPoint& spot)
{
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (img.pixel(spot + QPoint(dx, dy)) != qRgb(0, 120, 255))
                return false;
    return true;
}

SceneObjectKey draw_key(const DrawElementPtr& d) { return scene_key("draw", {qint64(d->uid)}); }

struct Difference {
    int most = 0;    // the largest difference of a channel
    int pixels = 0;  // pixels that differ at all
};

Difference difference(const QImage& a, const QImage& b)
{
    Difference d;
    if (a.size() != b.size()) {
        ADD_FAILURE() << "frames of two sizes";
        return {255, a.width() * a.height()};
    }
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int c = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            d.most = std::max(d.most, c);
            d.pixels += c > 0;
        }
    return d;
}

// The laid frame against the straight one: within the rounding of laying an antialiased
// image over the frame (a unit or two of a channel at edge pixels of the marks), where
// the selection itself lights `lit` pixels of the frame.
void expect_same_selection(Site& s, const QImage& laid, int lit)
{
    const Difference d = difference(laid, s.direct_frame());
    EXPECT_LE(d.most, 2);
    EXPECT_LE(d.pixels, lit / 4 + 5) << "of " << lit;
}

int lit_by_selection(Site& s, const QImage& with)
{
    const std::vector<SceneObjectKey> keys = s.w->selection().selected_scene_object_keys;
    s.select({});
    const QImage without = s.frame();
    s.select(keys);
    return difference(with, without).pixels;
}

TEST(SelectionLayer, LaidFrameIsTheSelectionDrawnOverTheFrame)
{
    Site s;
    ASSERT_TRUE(s.dimension);
    const std::vector<std::pair<const char*, std::function<std::vector<SceneObjectKey>(Site&)>>> selections = {
        {"lines", [](Site& t) { return std::vector<SceneObjectKey>{draw_key(t.lines[0]), draw_key(t.lines[1])}; }},
        {"points",
         [](Site&) {
             return std::vector<SceneObjectKey>{scene_key("point", {QStringLiteral("209")}),
                                                scene_key("point", {QStringLiteral("214")}),
                                                scene_key("point", {QStringLiteral("230")})};
         }},
        {"labels",
         [](Site&) {
             return std::vector<SceneObjectKey>{scene_key("point_label", {QStringLiteral("211"), QStringLiteral("name")}),
                                                scene_key("point_label", {QStringLiteral("226"), QStringLiteral("height")})};
         }},
        {"dimension group", [](Site& t) { return std::vector<SceneObjectKey>{scene_key("dimension", {qint64(t.dimension->uid)})}; }},
        {"all of them with many points",
         [](Site& t) {
             std::vector<SceneObjectKey> k{draw_key(t.lines[0]), draw_key(t.lines[1]),
                                           scene_key("dimension", {qint64(t.dimension->uid)}),
                                           scene_key("point_label", {QStringLiteral("211"), QStringLiteral("name")})};
             for (const PointPtr& p : t.mw.project().points)
                 k.push_back(scene_key("point", {p->name}));
             return k;
         }},
    };
    const std::vector<std::pair<const char*, std::function<void(Site&)>>> views = {
        {"fit", [](Site&) {}},
        {"zoomed in", [](Site& t) { t.w->zoom_at_point(1, QPointF(520, 330)); }},
        {"panned", [](Site& t) { t.w->_pan_by(41, -27); }},
        {"zoomed out and panned by parts of a pixel",
         [](Site& t) {
             t.w->zoom_at_point(-1, QPointF(610, 240));
             t.w->_pan_by(-13.25, 8.5);
         }},
    };
    for (const auto& [view, move] : views) {
        move(s);
        s.w->_end_interaction();
        for (const auto& [what, keys] : selections) {
            SCOPED_TRACE(std::string(view) + ", " + what);
            s.select(keys(s));
            const std::size_t redraws = s.layer().redraws;
            const QImage laid = s.frame();
            EXPECT_EQ(s.layer().redraws, redraws + 1);
            // Drawn once: the next frame is laid from the same image.
            EXPECT_TRUE(s.frame() == laid);
            EXPECT_EQ(s.layer().redraws, redraws + 1);
            const int lit = lit_by_selection(s, laid);
            EXPECT_GT(lit, 40);
            expect_same_selection(s, laid, lit);
        }
    }
}

// While the view moves the image is moved by whole pixels with the uncovered strips drawn;
// a step by parts of a pixel or a zoom draws it anew, and the settled frame of that view
// draws nothing again.
TEST(SelectionLayer, PanStepsMoveTheImageAsAFreshDrawingShowsIt)
{
    Site s;
    std::vector<SceneObjectKey> keys{draw_key(s.lines[0]), draw_key(s.lines[1]),
                                     scene_key("dimension", {qint64(s.dimension->uid)})};
    for (const PointPtr& p : s.mw.project().points)
        keys.push_back(scene_key("point", {p->name}));
    s.select(keys);
    s.w->zoom_at_point(1, QPointF(500, 350));
    s.w->_end_interaction();
    s.frame();
    struct Step {
        double dx, dy;
        bool moved;  // by whole pixels
    };
    // Far enough that objects come in from beyond the first view's edges.
    const Step steps[] = {{9, -5, true}, {9, -5, true}, {-130, 0, true}, {0, 95, true},
                          {-260, -210, true}, {3.5, 0, false}, {-1, 2, true}};
    for (const Step& st : steps) {
        SCOPED_TRACE(testing::Message() << st.dx << ", " << st.dy);
        s.w->_begin_interaction();
        s.w->_pan_by(st.dx, st.dy);
        const std::size_t redraws = s.layer().redraws, shifts = s.layer().shifts;
        const QImage laid = s.frame();
        EXPECT_EQ(s.layer().shifts, shifts + (st.moved ? 1 : 0));
        EXPECT_EQ(s.layer().redraws, redraws + (st.moved ? 0 : 1));
        const QImage moved = s.layer().image();
        EXPECT_TRUE(s.frame() == laid);
        s.layer().drop();
        s.frame();
        // A line across the frame's edge is started where the painter clips it: a line the
        // moved image kept from the last view and the same line drawn for this one differ
        // by a few units of a channel along their length. A mark left out or drawn twice
        // differs by far more.
        const Difference d = difference(moved, s.layer().image());
        EXPECT_LE(d.most, 6);
    }
    // A wheel notch: the preview frame draws the selection of the new view, the settled
    // frame lays the same image.
    s.w->zoom_at_point(1, QPointF(420, 300));
    ASSERT_TRUE(s.w->_interacting);
    const std::size_t redraws = s.layer().redraws;
    s.frame();
    EXPECT_EQ(s.layer().redraws, redraws + 1);
    s.w->_end_interaction();
    const QImage settled = s.frame();
    EXPECT_EQ(s.layer().redraws, redraws + 1);
    expect_same_selection(s, settled, lit_by_selection(s, settled));
}

// A new selection, a grip drag of a selected line, its undo and redo each reach the next
// frame, each after a frame that laid the image of the step before.
TEST(SelectionLayer, ChangedSelectionEditAndUndoShowAtOnce)
{
    Site s;
    const QPoint a_end = s.at(e(31.7), n(22.9)), end = s.at(e(11.9), n(28.4));
    s.select({draw_key(s.lines[0])});
    const QImage first = s.frame();
    EXPECT_TRUE(grip_drawn(first, a_end));
    EXPECT_FALSE(grip_drawn(first, end));
    s.select({draw_key(s.lines[1])});
    const QImage second = s.frame();
    EXPECT_FALSE(grip_drawn(second, a_end));
    EXPECT_TRUE(grip_drawn(second, end));

    // The line's end grip dragged 60 px left and 40 down: one undo entry.
    const QPointF target = *s.w->_screen_to_world_east_north(QPointF(end + QPoint(-60, 40)));
    const QPoint moved_end = s.at(target.x(), target.y());
    const std::size_t entries = s.mw.project().undo_stack.size();
    auto mouse = [&](QEvent::Type type, const QPoint& pos, Qt::MouseButtons held) {
        QMouseEvent ev(type, pos, s.w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                       held, Qt::NoModifier);
        QApplication::sendEvent(s.w, &ev);
    };
    mouse(QEvent::MouseButtonPress, end, Qt::LeftButton);
    mouse(QEvent::MouseMove, end + QPoint(-30, 20), Qt::LeftButton);
    s.frame();  // a frame of the drag
    mouse(QEvent::MouseMove, end + QPoint(-60, 40), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, end + QPoint(-60, 40), Qt::NoButton);
    ASSERT_EQ(s.mw.project().undo_stack.size(), entries + 1);
    ASSERT_EQ(s.w->selection().selected_scene_object_keys, std::vector<SceneObjectKey>{draw_key(s.lines[1])});
    const QImage dragged = s.frame();
    EXPECT_TRUE(grip_drawn(dragged, moved_end));
    EXPECT_FALSE(grip_drawn(dragged, end));
    const std::vector<QPointF> dragged_grips = s.grips(draw_key(s.lines[1]));

    s.mw.undo_last_action();
    const QImage undone = s.frame();
    EXPECT_TRUE(grip_drawn(undone, end));
    EXPECT_FALSE(grip_drawn(undone, moved_end));

    s.mw.redo_last_action();
    const QImage redone = s.frame();
    EXPECT_EQ(s.grips(draw_key(s.lines[1])), dragged_grips);
    EXPECT_TRUE(grip_drawn(redone, moved_end));
    EXPECT_FALSE(grip_drawn(redone, end));
    expect_same_selection(s, redone, lit_by_selection(s, redone));
}

} // namespace
