// Picking relief symbols in screen pixels (1 px = 0.1 m here) and the landslide capture
// tool, with seven-digit coordinates.
#include "areas/landslide_capture_tool.h"
#include "areas/landslide_paint_gui.h"
#include "areas/relief_pick.h"
#include "surface/surface_host.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

#include <cmath>

namespace {

constexpr double E0 = 412000.0, N0 = 6172000.0;

// East grows to the right and north upwards, 10 px per metre, (E0, N0) at (0, 1000).
SceneState tenth_metre_state()
{
    SceneState s;
    s.valid = true;
    s.min_east = E0;
    s.min_north = N0;
    s.scale = 10.0;
    s.padding = 0.0;
    s.height = 1000;
    s.width = 1000;
    return s;
}

PointPtr pt(double e, double n, const char* name = "")
{
    auto p = std::make_shared<Point>();
    p->name = QString::fromLatin1(name);
    p->east = E0 + e;
    p->north = N0 + n;
    return p;
}

// A band from (x, 40) to (x + 20, 40) above (x, 20) to (x + 20, 20): 20 m tall.
ReliefSymbolRecord band(double x)
{
    ReliefSymbolRecord r;
    r.upper = {pt(x, 40), pt(x + 20, 40)};
    r.lower = {pt(x, 20), pt(x + 20, 20)};
    return r;
}

QPointF screen(double e, double n) { return tenth_metre_state().to_screen_coords(E0 + e, N0 + n); }

} // namespace

TEST(ReliefPick, CliffReachIsThirtyPixelsBoundIncludedAndHasNoBandTest)
{
    const std::vector<ReliefSymbolRecord> cliffs = {band(0)};
    const SceneState s = tenth_metre_state();
    // 30 px above the upper edge is 3 m.
    EXPECT_EQ(pick_relief_symbol(ReliefKind::cliff, cliffs, s, screen(10, 43.0)), std::optional<std::size_t>(0));
    EXPECT_EQ(pick_relief_symbol(ReliefKind::cliff, cliffs, s, screen(10, 43.05)), std::nullopt);
    // The middle of the band is 100 px from both edges.
    EXPECT_EQ(pick_relief_symbol(ReliefKind::cliff, cliffs, s, screen(10, 30)), std::nullopt);
}

TEST(ReliefPick, ViewFittedToEdgesSkipsUnreadablePointsAndWidensAZeroRange)
{
    // All readable edge points on one north: that range counts as 100 m, so a 1000 x 700
    // widget with 50 px padding gives min(900 / 10, 600 / 100) = 6 px per metre.
    ReliefSymbolRecord r;
    r.upper = {pt(0, 0), pt(10, 0)};
    r.lower = {pt(std::nan(""), 5), nullptr, pt(10, 0)};
    const SceneState s = fit_state_to_relief_edges({r}, 1000, 700, 50.0, 1.0, 0.0, 0.0);
    ASSERT_TRUE(s.valid);
    EXPECT_DOUBLE_EQ(s.scale, 6.0);
    const QPointF p = s.to_screen_coords(E0 + 10, N0);
    EXPECT_DOUBLE_EQ(p.x(), 110.0);
    EXPECT_DOUBLE_EQ(p.y(), 650.0);
    // Zoom and pan carry over from the view.
    const SceneState z = fit_state_to_relief_edges({r}, 1000, 700, 50.0, 2.0, 7.0, 3.0);
    EXPECT_DOUBLE_EQ(z.to_screen_coords(E0 + 10, N0).x(), 50.0 + 10 * 12.0 + 7.0);
    EXPECT_DOUBLE_EQ(z.to_screen_coords(E0 + 10, N0).y(), 700.0 - 50.0 - 3.0);

    ReliefSymbolRecord unreadable;
    unreadable.upper = {pt(std::nan(""), 0), nullptr};
    EXPECT_FALSE(fit_state_to_relief_edges({unreadable}, 1000, 700, 50.0, 1.0, 0.0, 0.0).valid);
    EXPECT_FALSE(fit_state_to_relief_edges({}, 1000, 700, 50.0, 1.0, 0.0, 0.0).valid);
}

TEST(ReliefPick, SlopeBandPicksAnywhereInsideAndTheFirstOfTwo)
{
    const std::vector<ReliefSymbolRecord> slopes = {band(0), band(10)};
    const SceneState s = tenth_metre_state();
    EXPECT_EQ(pick_relief_symbol(ReliefKind::slope, slopes, s, screen(15, 30)), std::optional<std::size_t>(0));
    EXPECT_EQ(pick_relief_symbol(ReliefKind::slope, slopes, s, screen(25, 30)), std::optional<std::size_t>(1));
    // Beyond the reach of every edge.
    EXPECT_EQ(pick_relief_symbol(ReliefKind::slope, slopes, s, screen(15, 60)), std::nullopt);
    // The rock reach is 48 px, the slope one 64 px: 5 m (50 px) above the edge.
    EXPECT_EQ(pick_relief_symbol(ReliefKind::slope, slopes, s, screen(5, 45)), std::optional<std::size_t>(0));
    EXPECT_EQ(pick_relief_symbol(ReliefKind::rock, slopes, s, screen(5, 45)), std::nullopt);
}

TEST(ReliefPick, FortifiedSlopeDotPicksWithinItsRadius)
{
    ReliefSymbolRecord r = band(0);
    r.circles = {{E0 + 10, N0 + 80, 1.0}}; // far above the band
    const SceneState s = tenth_metre_state();
    EXPECT_EQ(pick_relief_symbol(ReliefKind::slope_fortified, {r}, s, screen(10.5, 80)), std::optional<std::size_t>(0));
    EXPECT_EQ(pick_relief_symbol(ReliefKind::rock, {r}, s, screen(10.5, 80)), std::nullopt);
}

namespace {

class TenthMetreCanvas : public WorkbenchCanvas {
public:
    std::optional<QPointF> world_to_screen(const NorthEast& w) const override
    {
        return QPointF((w.east - E0) * 10.0, (N0 - w.north) * 10.0);
    }
};

class NoView : public CanvasToolView {
public:
    std::optional<QPointF> pick_world(const QPoint&) override { return std::nullopt; }
    std::shared_ptr<DrawElementHost> draw_host() override { return nullptr; }
};

struct Host : PlainSurfaceHost {
    TenthMetreCanvas screen;
    Host() { canvas_ = &screen; }
    PointPtr add(const char* name, double e, double n)
    {
        PointPtr p = pt(e, n, name);
        project_.points.push_back(p);
        return p;
    }
};

void press(LandslideCaptureTool& t, const PointPtr& p)
{
    const QPoint at(int(std::lround((p->east - E0) * 10.0)), int(std::lround((N0 - p->north) * 10.0)));
    const QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(t.press(e)); // every press is taken
}

} // namespace

TEST(LandslideCapture, FinishStoresThreePicksAndDropsFewer)
{
    Host h;
    NoView view;
    const PointPtr a = h.add("A", 0, 0), b = h.add("B", 10, 0), c = h.add("C", 10, 10);
    LandslideCaptureTool t(&h, view);
    t.begin();
    press(t, a);
    press(t, b);
    t.finish();
    EXPECT_FALSE(t.active());
    EXPECT_TRUE(h.project_.landslide_areas.empty());
    t.begin();
    press(t, a);
    press(t, b);
    press(t, c);
    t.finish();
    ASSERT_EQ(h.project_.landslide_areas.size(), 1u);
    EXPECT_EQ(h.project_.landslide_areas[0].contour, (std::vector<PointPtr>{a, b, c}));
    EXPECT_EQ(h.project_.undo_stack.size(), 1u);
    EXPECT_EQ(h.project_.undo_stack.back()->name(), QString::fromUtf8("Оползень"));
}

TEST(LandslideCapture, SamePlaceClosesAndRepeatsAddNothing)
{
    Host h;
    NoView view;
    const PointPtr a = h.add("A", 0, 0), b = h.add("B", 10, 0), c = h.add("C", 10, 10);
    const PointPtr c_twin = h.add("C2", 10, 10);
    LandslideCaptureTool t(&h, view);
    t.begin();
    press(t, a);
    press(t, b);
    press(t, b);
    press(t, c);
    press(t, c_twin); // at the last pick's place
    EXPECT_EQ(t.picks(), (std::vector<PointPtr>{a, b, c}));
    const PointPtr a_twin = h.add("A2", 0, 0);
    h.project_.points.erase(h.project_.points.begin()); // only the twin is found at A now
    press(t, a_twin);
    EXPECT_FALSE(t.active());
    ASSERT_EQ(h.project_.landslide_areas.size(), 1u);
    EXPECT_EQ(h.project_.landslide_areas[0].contour, (std::vector<PointPtr>{a, b, c}));
}

TEST(LandslideCapture, UndoRemovesItsOwnRecordElseRefuses)
{
    Host h;
    const PointPtr a = h.add("A", 0, 0), b = h.add("B", 10, 0), c = h.add("C", 10, 10);
    LandslideAddCommand cmd(h, {a, b, c});
    cmd.execute();
    AreaSymbolRecord other;
    other.contour = {c, b, a};
    h.project_.landslide_areas.push_back(other);
    cmd.undo();
    ASSERT_EQ(h.project_.landslide_areas.size(), 1u);
    EXPECT_EQ(h.project_.landslide_areas[0].contour, other.contour);
    EXPECT_THROW(cmd.undo(), std::runtime_error);
    EXPECT_EQ(h.project_.landslide_areas.size(), 1u);
}

TEST(LandslidePaint, DashesAreCountedInPenWidthsAndNeverVanish)
{
    // Qt measures dashes in pen widths: a 2 px pen halves the pixel lengths.
    EXPECT_EQ(landslide_dash_pattern(6.0, 2.0, 2.0), (QVector<qreal>{3.0, 1.0}));
    EXPECT_EQ(landslide_dash_pattern(6.0, 2.0, 1.0), (QVector<qreal>{6.0, 2.0}));
    // A zero-length dash (a denominator of 0 gives k = 1/1000 here, a far zoom gives
    // less than a pixel) is still one pixel.
    EXPECT_EQ(landslide_dash_pattern(0.0, 0.2, 1.0), (QVector<qreal>{1.0, 1.0}));
    EXPECT_EQ(landslide_dash_pattern(0.0, 0.0, 2.0), (QVector<qreal>{0.5, 0.5}));
}
