// The preview window offscreen: paper size at the screen's resolution, items of each
// primitive, wheel zoom, Show all, zoom window, panning, texts and closing.
#include "app/main_window.h"
#include "profile/profile_preview_gui.h"
#include "profile/profile_sheet.h"
#include "surface/main_window_surface_host.h"
#include "profile_test_util.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGraphicsItem>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <memory>

using namespace profile_test;

namespace {

// The smallest useful drawing: one level line from the origin. The box reaches 10 mm above and
// below it, so that it has a height although the line has none.
ProfileDrawing line_drawing(double length_mm = 100.0, double lw = 0.1)
{
    ProfileDrawing d;
    d.primitives.emplace_back(LinePrim{QStringLiteral("Section"), 0, 0, length_mm, 0, lw});
    d.bbox = {0, -10, length_mm, 10};
    return d;
}

// The line with a turn, a full sheet for the tests of zoom and panning.
ProfileDrawing grid_sheet()
{
    const ProfileWalk w = walk_from_first(grid_index(), {{50, 55}, {195.2, 55}, {195.2, 95}});
    return build_profile_drawing(w.points, select_ordinate_indices(w.points, 20), {QString(), 1000, 200, 100, 103, 20});
}

// Events are processed after show() so that the layout is done and the viewport has its real size
// before a test measures it. With a main window, the preview becomes its child as well as the
// caller's property: main must be declared first, so that the preview is destroyed first and not
// deleted twice.
std::unique_ptr<ProfilePreviewWindow> open_preview(ProfileDrawing d, MainWindow* main = nullptr)
{
    Workbench* bench = main ? &surface_host(*main) : nullptr;
    auto w = std::make_unique<ProfilePreviewWindow>(bench, std::move(d), QStringLiteral("Профиль"));
    w->show();
    QApplication::processEvents();
    return w;
}

// Items come from the bottom of the stack to the top. At equal z this is the order in which they
// were added, which lets a test match items to primitives by index.
template <typename T>
std::vector<T*> items_of(QGraphicsScene* scene)
{
    std::vector<T*> out;
    for (QGraphicsItem* i : scene->items(Qt::AscendingOrder))
        if (auto* t = dynamic_cast<T*>(i))
            out.push_back(t);
    return out;
}

// The event goes straight to the viewport and is handled before the call returns, so no event loop
// is needed. The last argument is the state after the event: no buttons on release.
void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent ev(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &ev);
}

void drag(QWidget* vp, QPoint from, QPoint to, Qt::MouseButton b)
{
    mouse(vp, QEvent::MouseButtonPress, from, b, b);
    // One single move takes the pointer to its goal. A move is not caused by a button, hence
    // NoButton, while the held button still shows in the state.
    mouse(vp, QEvent::MouseMove, to, Qt::NoButton, b);
    mouse(vp, QEvent::MouseButtonRelease, to, b, Qt::NoButton);
}

// Only the angle is filled in; the pixel distance stays empty, as with an ordinary mouse wheel.
void wheel(QWidget* vp, QPoint angle)
{
    const QPointF pos(vp->width() / 2.0, vp->height() / 2.0);
    QWheelEvent ev(pos, vp->mapToGlobal(pos.toPoint()), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                   false);
    QCoreApplication::sendEvent(vp, &ev);
}

// The horizontal scale stands for the whole zoom, which is enough as long as the view is scaled
// evenly and not rotated.
double scale_of(const QGraphicsView* v) { return v->transform().m11(); }

// The items' box fills 95 % of the viewport and lies inside it, about centred (the
// scene rectangle's edges may hold the view a few pixels off the exact centre).
void expect_fitted(ProfileGraphicsView* v)
{
    const QRectF r = v->mapFromScene(v->scene()->itemsBoundingRect()).boundingRect();
    const QRect vp = v->viewport()->rect();
    // The larger of the two ratios belongs to the side that limits the fit; the other side may
    // leave more room.
    const double fill = std::max(r.width() / vp.width(), r.height() / vp.height());
    EXPECT_NEAR(fill, 0.95, 0.01);
    EXPECT_TRUE(QRectF(vp).adjusted(-1, -1, 1, 1).contains(r));
    EXPECT_NEAR(r.center().x(), vp.width() / 2.0, 4);
    EXPECT_NEAR(r.center().y(), vp.height() / 2.0, 4);
}

} // namespace

TEST(ProfilePreview, MillimetresToPixelsFromTheScreenResolution)
{
    // 96 dpi give 96 / 25.4 = 3.78 pixels per millimetre. The values 1, 0 and NaN are no usable
    // resolution and fall back to the factor of 96 dpi, as does a missing screen.
    const std::pair<double, double> cases[] = {{96, 3.7795275590551185},
                                               {144, 144 / 25.4},
                                               {1, 3.7795275590551185},
                                               {0, 3.7795275590551185},
                                               {std::numeric_limits<double>::quiet_NaN(), 3.7795275590551185}};
    for (const auto& [dpi, f] : cases)
        EXPECT_DOUBLE_EQ(mm_to_px_for_dpi(dpi), f) << dpi;
    EXPECT_DOUBLE_EQ(_compute_mm_to_px(nullptr), 3.7795275590551185);
}

// Run once as it is, and again by the next test under a fixed resolution.
TEST(ProfilePreview, SheetOpensAtPaperSize)
{
    auto w = open_preview(line_drawing());
    const double f = QGuiApplication::primaryScreen()->logicalDotsPerInchX() / 25.4;
    EXPECT_DOUBLE_EQ(w->mm_to_px(), f);
    auto lines = items_of<QGraphicsLineItem>(w->scene());
    ASSERT_EQ(lines.size(), 1u);
    const QLineF l = lines[0]->line();
    // The view maps to whole pixels, so each end may be off by half a pixel and the length is
    // checked to 1.
    const double px = QLineF(w->view()->mapFromScene(l.p1()), w->view()->mapFromScene(l.p2())).length();
    EXPECT_NEAR(px, 100 * f, 1.0);
    // Drawing x = 0 stands 40 mm from the scene's origin, so all x positions in this suite carry
    // this shift.
    EXPECT_NEAR(l.p1().x(), 40 * f, 1e-9);
    // The window opens unscaled and does not fit the sheet to its size, otherwise 100 mm would not
    // measure 100 mm.
    EXPECT_DOUBLE_EQ(scale_of(w->view()), 1.0);
    // Set only by the next test, which starts this one in a child process; in an ordinary run the
    // variable is empty and the check is left out.
    const QByteArray expected = qgetenv("TESKAR_EXPECT_100MM_PX");
    if (!expected.isEmpty())
        EXPECT_NEAR(px, expected.toDouble(), 1.0);
}

// Qt reads the font resolution when the application starts, so each value needs a process of its
// own. The expected lengths are 100 x 96 / 25.4 = 377.95 and 100 x 144 / 25.4 = 566.93, rounded.
TEST(ProfilePreview, HundredMillimetresAt96And144Dpi)
{
    for (const auto& [dpi, px] : {std::pair<const char*, const char*>{"96", "378"}, {"144", "567"}}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_FONT_DPI", dpi);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("TESKAR_EXPECT_100MM_PX", px);
        p.setProcessEnvironment(env);
        // The test binary starts itself. The filter keeps the child to one test, so it starts no
        // further children. The filter must follow the test's name: with no match, googletest runs
        // nothing and may still end with 0.
        p.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ProfilePreview.SheetOpensAtPaperSize"});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << dpi << "\n" << p.readAllStandardOutput().toStdString();
    }
}

TEST(ProfilePreview, PrimitivesBecomeBlackItems)
{
    // 0.01 mm is thinner than the least pen width, which is tested below.
    ProfileDrawing d = line_drawing(100, 0.01);
    d.primitives.emplace_back(RectPrim{QStringLiteral("Section"), -2, 10, 2, 10, 0.0, true});
    d.primitives.emplace_back(RectPrim{QStringLiteral("Section"), 0, 0, 50, 20, 0.1, false});
    d.primitives.emplace_back(CirclePrim{QStringLiteral("Section"), 10, -5, 0.75, 0.1});
    d.primitives.emplace_back(PolylinePrim{QStringLiteral("Real_Relief"), {{0, 0}, {10, 5}, {20, 0}}, true, 0.4});
    auto w = open_preview(d);
    const double f = w->mm_to_px();
    auto rects = items_of<QGraphicsRectItem>(w->scene());
    ASSERT_EQ(rects.size(), 2u);
    for (QGraphicsRectItem* r : rects) {
        // The filled rectangle has z = -1, so it lies under the lines and texts whatever the order
        // of the primitives.
        const bool filled = r->brush().style() != Qt::NoBrush;
        EXPECT_EQ(r->zValue(), filled ? -1.0 : 0.0);
        EXPECT_DOUBLE_EQ(r->pen().widthF(), filled ? 0.0 : 0.1 * f);
        EXPECT_EQ(r->pen().color(), QColor(Qt::black));
        if (filled)
            EXPECT_EQ(r->rect(), QRectF(38 * f, -20 * f, 2 * f, 10 * f));
    }
    auto lines = items_of<QGraphicsLineItem>(w->scene());
    // The third leg, from (20, 0) back to (0, 0), exists only because the polyline is marked
    // closed.
    ASSERT_EQ(lines.size(), 4u); // the line and three legs of the closed polyline
    int thin = 0;
    for (QGraphicsLineItem* l : lines)
        thin += l->pen().widthF() == 0.1; // 0.01 mm is drawn 0.1 wide at least
    EXPECT_EQ(thin, 1);
    // The scene rectangle comes from the drawing's box, 0..100 by -10..10, and not from the items,
    // some of which lie outside it. The sides get 40 mm each, so the width is 100 + 2 x 40 = 180;
    // the height gets nothing.
    EXPECT_EQ(w->scene()->sceneRect(), QRectF(40 * f, -10 * f, 180 * f, 20 * f));
}

TEST(ProfilePreview, TextsStandOnTheirAnchors)
{
    ProfileDrawing d = line_drawing();
    // Four texts on one anchor that differ only in alignment. An empty alignment must act like
    // "left".
    for (const char* align : {"left", "center", "right", ""})
        d.primitives.emplace_back(TextPrim{QStringLiteral("Section"), 50, -44, QStringLiteral("101.95"), 2.5, 90, true, align});
    auto w = open_preview(d);
    const double f = w->mm_to_px();
    // 50 + 40 = 90 to the right, and -44 becomes 44 because y is turned over.
    const QPointF anchor(90 * f, 44 * f);
    auto texts = items_of<QGraphicsSimpleTextItem>(w->scene());
    ASSERT_EQ(texts.size(), 4u);
    const QStringList families = QFontDatabase().families();
    // The expected family repeats the window's order of choice, so the test passes on machines
    // without Tahoma or Segoe UI.
    const QString family = families.contains("Tahoma") ? "Tahoma" : (families.contains("Segoe UI") ? "Segoe UI" : "Arial");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        QGraphicsSimpleTextItem* t = texts[i];
        // Qt turns clockwise for positive angles, so the drawing's 90 degrees become -90.
        EXPECT_EQ(t->rotation(), -90.0);
        // The transform origin is the one point a rotation leaves in place. It must therefore be
        // the text's own alignment point and lie on the anchor.
        const QPointF at = t->mapToScene(t->transformOriginPoint());
        EXPECT_NEAR(at.x(), anchor.x(), 1e-6);
        EXPECT_NEAR(at.y(), anchor.y(), 1e-6);
        EXPECT_EQ(t->font().pixelSize(), static_cast<int>(std::nearbyint(2.5 * f)));
        EXPECT_FALSE(t->font().italic());
        EXPECT_EQ(t->font().family(), family);
        const QRectF br = t->boundingRect();
        // Index 1 is the centred text and index 2 the right-aligned one; 0 and 3 start at the left
        // edge.
        const double expected_x = i == 1 ? br.center().x() : (i == 2 ? br.right() : br.left());
        EXPECT_NEAR(t->transformOriginPoint().x(), expected_x, 1e-9) << i;
        // Read from bottom to top: the text's right end lies above its left end on screen.
        EXPECT_LT(t->mapToScene(br.topRight()).y(), t->mapToScene(br.topLeft()).y());
    }
}

TEST(ProfilePreview, WheelZoomsInOnlyForAPositiveVerticalDelta)
{
    auto w = open_preview(grid_sheet());
    QWidget* vp = w->view()->viewport();
    struct Case {
        QPoint angle;
        double factor;
    };
    // A vertical delta above zero zooms in; anything else zooms out, even a purely horizontal
    // wheel in either direction, as its vertical part is 0.
    for (const Case& c : {Case{{0, 120}, 1.25}, Case{{0, -120}, 0.8}, Case{{120, 0}, 0.8}, Case{{-120, 0}, 0.8}}) {
        const double before = scale_of(w->view());
        wheel(vp, c.angle);
        EXPECT_NEAR(scale_of(w->view()), before * c.factor, 1e-12);
    }
    w->view()->zoom_in();
    w->view()->zoom_out();
    // The window starts at 1.0, and the four turns give 1.25 x 0.8 x 0.8 x 0.8 = 0.64. Zooming in
    // and out again cancels, since 1.25 x 0.8 = 1.
    EXPECT_NEAR(scale_of(w->view()), 0.8 * 0.8 * 0.8 * 1.25, 1e-12);
}

TEST(ProfilePreview, ShowAllFillsNinetyFivePercentWhateverTheZoom)
{
    auto w = open_preview(grid_sheet());
    for (int i = 0; i < 3; ++i)
        w->view()->zoom_in();
    // Index 3, because the separator at index 2 counts as an action too.
    w->zoom_toolbar()->actions().at(3)->trigger();
    QApplication::processEvents();
    expect_fitted(w->view());
    const double fitted = scale_of(w->view());
    // Fitting again from another zoom must give the same scale: the fit is worked out from the
    // sheet and the viewport and does not build on the current zoom.
    w->view()->zoom_out();
    w->view()->fit_all();
    EXPECT_NEAR(scale_of(w->view()), fitted, 1e-9);
}

TEST(ProfilePreview, ZoomWindow)
{
    auto w = open_preview(grid_sheet());
    ProfileGraphicsView* v = w->view();
    QWidget* vp = v->viewport();
    const QTransform start = v->transform();
    // Three pixels or less: nothing changes, the mode ends.
    v->start_zoom_window();
    EXPECT_EQ(vp->cursor().shape(), Qt::CrossCursor);
    // Exactly three pixels each way, the largest drag that still counts as a click.
    drag(vp, {100, 100}, {103, 103}, Qt::LeftButton);
    EXPECT_FALSE(v->zoom_window_mode());
    EXPECT_EQ(v->transform(), start);
    EXPECT_NE(vp->cursor().shape(), Qt::CrossCursor);
    // Esc during the drag cancels it.
    v->start_zoom_window();
    mouse(vp, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
    mouse(vp, QEvent::MouseMove, {250, 150}, Qt::NoButton, Qt::LeftButton);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to the view, while the mouse events go to its viewport.
    QCoreApplication::sendEvent(v, &esc);
    EXPECT_FALSE(v->zoom_window_mode());
    // The button is still down when Esc is pressed, so its release arrives after the mode has
    // ended and must not zoom.
    mouse(vp, QEvent::MouseButtonRelease, {250, 150}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(v->transform(), start);
    // A real window about the middle of the view: its scene rectangle fills 95 % of it.
    v->start_zoom_window();
    const QPoint a(vp->width() / 2 - 60, vp->height() / 2 - 40), b(vp->width() / 2 + 70, vp->height() / 2 + 50);
    // Taken before the drag, because the drag changes the mapping from pixels to the scene.
    const QRectF target(v->mapToScene(a), v->mapToScene(b));
    drag(vp, a, b, Qt::LeftButton);
    EXPECT_FALSE(v->zoom_window_mode());
    // The window is 130 x 90 pixels at scale 1. A viewport of 650 x 540 would give the ratios 5
    // and 6; the smaller one keeps the whole window visible, and 5 x 0.95 = 4.75.
    const double s = std::min(vp->width() / target.width(), vp->height() / target.height()) * 0.95;
    EXPECT_NEAR(scale_of(v), s, 1e-3 * s);
    const QPointF c = v->mapFromScene(target.center());
    EXPECT_NEAR(c.x(), vp->width() / 2.0, 1.5);
    EXPECT_NEAR(c.y(), vp->height() / 2.0, 1.5);
}

TEST(ProfilePreview, MiddleButtonPans)
{
    auto w = open_preview(grid_sheet());
    ProfileGraphicsView* v = w->view();
    // Six steps enlarge the sheet by 1.25 to the sixth power, about 3.8, so that it outgrows the
    // viewport and the scroll bars have a range.
    for (int i = 0; i < 6; ++i)
        v->zoom_in();
    QScrollBar* h = v->horizontalScrollBar();
    QScrollBar* vb = v->verticalScrollBar();
    // Starting in the middle leaves room both ways; at an end the bar would stop and the
    // differences below would be wrong.
    h->setValue((h->minimum() + h->maximum()) / 2);
    vb->setValue((vb->minimum() + vb->maximum()) / 2);
    const int h0 = h->value(), v0 = vb->value();
    QWidget* vp = v->viewport();
    mouse(vp, QEvent::MouseButtonPress, {100, 100}, Qt::MiddleButton, Qt::MiddleButton);
    EXPECT_TRUE(v->panning());
    EXPECT_EQ(vp->cursor().shape(), Qt::ClosedHandCursor);
    mouse(vp, QEvent::MouseMove, {130, 120}, Qt::NoButton, Qt::MiddleButton);
    // The sheet follows the pointer: 30 pixels to the right lower the horizontal bar by 30, and 20
    // down lower the vertical one by 20.
    EXPECT_EQ(h->value(), h0 - 30);
    EXPECT_EQ(vb->value(), v0 - 20);
    mouse(vp, QEvent::MouseButtonRelease, {130, 120}, Qt::MiddleButton, Qt::NoButton);
    EXPECT_FALSE(v->panning());
}

TEST(ProfilePreview, WindowTextsToolbarAndClosing)
{
    // The current folder belongs to the whole process, so it is changed only while the two windows
    // are built and then put back for the tests that follow.
    const QString old = QDir::currentPath();
    QDir::setCurrent(QStringLiteral(TESKAR_SOURCE_RESOURCES));
    MainWindow main;
    // Set before the preview is opened, because the texts checked below must be in English from
    // the start.
    main.language = QStringLiteral("English");
    auto w = open_preview(grid_sheet(), &main);
    QDir::setCurrent(old);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->parentWidget(), &main);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Профиль"));
    const QRect area = main.screen()->availableGeometry();
    // 80 % of the free screen area, cut down to whole pixels.
    EXPECT_EQ(w->size(), QSize(static_cast<int>(area.width() * 0.8), static_cast<int>(area.height() * 0.8)));
    EXPECT_EQ(w->exit_button()->text(), QStringLiteral("Exit"));
    QToolBar* tb = w->zoom_toolbar();
    EXPECT_EQ(tb->orientation(), Qt::Vertical);
    EXPECT_FALSE(tb->isMovable());
    EXPECT_EQ(w->toolBarArea(tb), Qt::LeftToolBarArea);
    EXPECT_EQ(tb->iconSize(), QSize(22, 22));
    // The empty name is the separator. Other tests pick actions by these positions, so a new
    // button in between shifts their indices.
    const QStringList names{"Zoom in", "Zoom out", "", "Show all", "Zoom window"};
    ASSERT_EQ(tb->actions().size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(tb->actions().at(i)->text(), names.at(i));
        if (!names.at(i).isEmpty())
            EXPECT_FALSE(tb->actions().at(i)->icon().isNull()) << i;
    }
    EXPECT_TRUE(w->styleSheet().contains(QStringLiteral("QGraphicsView")));
    // Counted and not just flagged, so that a signal sent twice is noticed.
    int closed = 0;
    QObject::connect(w.get(), &ProfilePreviewWindow::closed, [&] { ++closed; });
    w->exit_button()->click();
    EXPECT_EQ(closed, 1);
    // The window is only hidden after closing and is still owned by w. If it deleted itself on
    // closing, this call and the later release would touch a dead object.
    EXPECT_FALSE(w->isVisible());
}

TEST(ProfilePreview, RussianTextsWithoutAMainWindow)
{
    // Without a main window there is no language setting to read, and the texts stay Russian.
    auto w = open_preview(line_drawing());
    EXPECT_EQ(w->exit_button()->text(), QStringLiteral("Выход"));
    EXPECT_EQ(w->zoom_toolbar()->actions().at(4)->text(), QStringLiteral("Показать в рамке"));
}
