// Capturing vegetation areas on survey points through the tool's factory, with a plain
// workbench and a canvas of 1 px = 0.1 m at seven-digit coordinates.
#include "areas/area_capture_tool.h"
#include "areas/area_commands.h"
#include "areas/vegetation_blocks.h"
#include "surface/surface_host.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

namespace {

// Feeds hand-made mouse and key events straight to the capture tool, with no window involved. The
// factory makes a tool for a kind, begin() arms it with a symbol where the kind needs one, clicks
// add picks, and the closing click or finalize() hands the host one command. The host keeps the
// project and the undo stack and can refuse a command, and its canvas counts cache drops, so
// failures and redraw requests can be checked. Further tests cover the table of kinds, the menu
// labels and the stored talus circles.
constexpr double E0 = 412000.0, N0 = 6172000.0;

class TenthMetreCanvas : public WorkbenchCanvas {
public:
    std::optional<QPointF> world_to_screen(const NorthEast& w) const override
    {
        // Screen y grows downwards while north grows upwards, hence the reversed subtraction. A
        // point 10 m east and 10 m north of the origin lands at (100, -100); negative positions do
        // no harm, as no widget clips them.
        return QPointF((w.east - E0) * 10.0, (N0 - w.north) * 10.0);
    }
    void invalidate_layer_caches(bool viewport) override { ++layer_drops; }
    // Counts the calls whatever their argument, so a test can tell a kind that drops the caches
    // from one that does not.
    int layer_drops = 0;
};

// Offers neither a world position nor a drawing host, so the captures here must manage with survey
// points and the canvas mapping alone.
class NoView : public CanvasToolView {
public:
    std::optional<QPointF> pick_world(const QPoint&) override { return std::nullopt; }
    std::shared_ptr<DrawElementHost> draw_host() override { return nullptr; }
};

// The canvas pointer refers to the host's own member, so a copied host would point into the
// original. Setting refuse makes each command fail before it reaches the project or the undo
// stack.
struct Host : PlainSurfaceHost {
    TenthMetreCanvas screen;
    bool refuse = false;
    Host() { canvas_ = &screen; }
    bool execute_command(CommandPtr c) override { return refuse ? false : PlainSurfaceHost::execute_command(std::move(c)); }
};

// Takes east before north, the reverse of make_point in the window tests. Points are appended, and
// their order in the list settles which of two equally near points is picked.
PointPtr add_point(Host& h, const char* name, double e, double n)
{
    auto p = std::make_shared<Point>();
    p->name = QString::fromLatin1(name);
    p->east = E0 + e;
    p->north = N0 + n;
    h.project_.points.push_back(p);
    return p;
}

// The widget position of a point, moved by (dx, dy) pixels.
QPoint at(const PointPtr& p, int dx = 0, int dy = 0)
{
    // Rounds to the nearest pixel because a plain cast would cut 99.999 down to 99, and the reach
    // tests depend on single pixels.
    return QPoint(int(std::lround((p->east - E0) * 10.0)) + dx, int(std::lround((N0 - p->north) * 10.0)) + dy);
}

bool click(AreaCaptureTool& t, const QPoint& pos, Qt::MouseButton b = Qt::LeftButton)
{
    const QMouseEvent e(QEvent::MouseButtonPress, QPointF(pos), b, b, Qt::NoModifier);
    return t.press(e);
}

// The host is declared before the points because their initialisers add to it. Tools made here are
// given the host and the view, so they must not outlive the fixture.
struct Fixture {
    Host h;
    NoView view;
    PointPtr p1 = add_point(h, "1", 0, 0), p2 = add_point(h, "2", 10, 0), p3 = add_point(h, "3", 10, 10);
    std::unique_ptr<AreaCaptureTool> tool(const char* kind, const QString& pending = {})
    {
        auto t = make_area_capture_tool(&h, view, QString::fromLatin1(kind));
        EXPECT_NE(t, nullptr);
        // A failed EXPECT does not stop the function, so the null test is still needed. The result
        // of begin() is dropped here; tests of a refused start call the factory themselves.
        if (t)
            t->begin(pending);
        return t;
    }
};

} // namespace

TEST(AreaCaptureTool, ClickOnTheFirstPickStoresTheSamePointsAsOneUndoStep)
{
    Fixture f;
    auto t = f.tool("forest");
    for (const PointPtr& p : {f.p1, f.p2, f.p3})
        EXPECT_TRUE(click(*t, at(p)));
    EXPECT_TRUE(f.h.project_.forest_areas.empty());
    EXPECT_TRUE(click(*t, at(f.p1)));
    ASSERT_EQ(f.h.project_.forest_areas.size(), 1u);
    EXPECT_EQ(f.h.project_.forest_areas[0].contour, (std::vector<PointPtr>{f.p1, f.p2, f.p3}));
    EXPECT_FALSE(t->active());
    ASSERT_EQ(f.h.undo_stack.size(), 1u);
    EXPECT_EQ(f.h.undo_stack.back()->name(), "Лес высокоствольный");
    ASSERT_TRUE(f.h.undo_last());
    EXPECT_TRUE(f.h.project_.forest_areas.empty());
    ASSERT_TRUE(f.h.redo_last());
    ASSERT_EQ(f.h.project_.forest_areas.size(), 1u);
    EXPECT_EQ(f.h.project_.forest_areas[0].contour[2], f.p3);
    // A forest area asks for no cache drop, unlike reed, whose store is expected to cause one.
    EXPECT_EQ(f.h.screen.layer_drops, 0);
}

TEST(AreaCaptureTool, ReachIsFifteenPixelsAndTiesGoToTheEarlierPoint)
{
    Fixture f;
    // The twin comes after point 1 in the list and has the same distance from any click, so only
    // the order can separate them.
    const PointPtr twin = add_point(f.h, "1a", 0, 0); // a second survey point at point 1's place
    auto t = f.tool("grass");
    EXPECT_FALSE(click(*t, at(f.p1, 0, 16)));
    EXPECT_TRUE(t->picks().empty());
    EXPECT_TRUE(click(*t, at(f.p1, 9, 12))); // 15 px exactly
    ASSERT_EQ(t->picks().size(), 1u);
    EXPECT_EQ(t->picks()[0], f.p1);
    EXPECT_NE(t->picks()[0], twin);
    EXPECT_FALSE(click(*t, at(f.p1))); // the last pick again
    EXPECT_EQ(t->picks().size(), 1u);
}

TEST(AreaCaptureTool, DegenerateContoursNeverClose)
{
    Fixture f;
    auto t = f.tool("forest");
    click(*t, at(f.p1));
    click(*t, at(f.p2));
    click(*t, at(f.p1)); // A, B, A: an ordinary pick
    click(*t, at(f.p1)); // would close A, B, A, which encloses nothing
    EXPECT_TRUE(f.h.project_.forest_areas.empty());
    EXPECT_EQ(t->picks(), (std::vector<PointPtr>{f.p1, f.p2, f.p1}));
    EXPECT_TRUE(t->active());

    // Three distinct points on one line enclose nothing either.
    Fixture g;
    // The points lie at 0, 5 and 10 m on one line, so the contour has three distinct vertices but
    // zero area.
    const PointPtr mid = add_point(g.h, "m", 5, 0);
    auto u = g.tool("forest");
    for (const PointPtr& p : {g.p1, mid, g.p2, g.p1})
        click(*u, at(p));
    EXPECT_TRUE(g.h.project_.forest_areas.empty());
    // The refused closing click is kept as an ordinary fourth pick. In the A, B, A case the same
    // click repeated the last pick and so added nothing.
    EXPECT_EQ(u->picks().size(), 4u);
}

TEST(AreaCaptureTool, MenuAndEscapeLeaveWithoutStoring)
{
    struct Case {
        const char* kind;
        const char* third;
        // Tells whether Esc ends the capture. For the other kinds key() must return false and
        // leave the tool running.
        bool esc_leaves;
    };
    const std::vector<Case> cases = {{"forest", "Выйти", true},  {"windfall", "Выйти", true},
                                     {"forest_regrowth", "Выйти", true}, {"grass", "Выйти", false},
                                     {"bush", "Завершить", false}, {"lawn", "Завершить", false},
                                     {"reed", "Выйти", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Fixture f;
        auto t = f.tool(c.kind);
        std::vector<QString> shown;
        int choice = 0;
        // Stands in for the popup: it notes the items shown and returns the index held in choice,
        // where 0 takes back a pick, 1 goes on and 2 leaves or finishes.
        t->run_menu = [&](const QPoint&, const std::vector<QString>& items) {
            shown = items;
            return choice;
        };
        for (const PointPtr& p : {f.p1, f.p2, f.p3})
            click(*t, at(p));
        EXPECT_TRUE(click(*t, QPoint(500, 500), Qt::RightButton)); // "Отменить"
        EXPECT_EQ(shown, (std::vector<QString>{"Отменить", "Продолжить", QString::fromUtf8(c.third)}));
        EXPECT_EQ(t->picks().size(), 2u);
        choice = 1;
        click(*t, QPoint(500, 500), Qt::RightButton);
        EXPECT_EQ(t->picks().size(), 2u);
        const QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        EXPECT_EQ(t->key(esc), c.esc_leaves);
        // Kinds that ignored Esc are still running with two picks. For bush and lawn the third
        // item finishes, but two points make no contour, so the tool ends without an undo step.
        if (t->active()) {
            choice = 2;
            click(*t, QPoint(500, 500), Qt::RightButton);
        }
        EXPECT_FALSE(t->active());
        EXPECT_TRUE(t->picks().empty());
        EXPECT_TRUE(f.h.undo_stack.empty());
    }
}

TEST(AreaCaptureTool, BlockFamiliesStoreTheirPendingSymbol)
{
    Fixture f;
    // Made without the fixture's helper, because the refusal shows in the value begin() returns
    // and the helper discards it.
    auto none = make_area_capture_tool(&f.h, f.view, "forest_dxf");
    EXPECT_FALSE(none->begin(QString()));
    EXPECT_FALSE(none->active());

    auto t = f.tool("forest_dxf", "forest_crooked");
    for (const PointPtr& p : {f.p1, f.p2, f.p3, f.p1})
        click(*t, at(p));
    ASSERT_EQ(f.h.project_.forest_dxf_areas.size(), 1u);
    EXPECT_EQ(f.h.project_.forest_dxf_areas[0].block_name, "370_Криволесье");
    EXPECT_EQ(f.h.project_.forest_dxf_areas[0].symbol_id, "forest_crooked");
    EXPECT_EQ(f.h.undo_stack.back()->name(), "Криволесье");

    // A garden symbol's title comes from its block's name.
    auto g = f.tool("garden_dxf", "vineyard");
    for (const PointPtr& p : {f.p1, f.p2, f.p3, f.p1})
        click(*g, at(p));
    EXPECT_EQ(f.h.undo_stack.back()->name(), "Виноградник");

    // No block for the symbol: nothing stored, the picks stay.
    auto u = f.tool("forest_dxf", "no_such_symbol");
    for (const PointPtr& p : {f.p1, f.p2, f.p3, f.p1})
        click(*u, at(p));
    EXPECT_EQ(f.h.project_.forest_dxf_areas.size(), 1u);
    EXPECT_TRUE(u->active());
    EXPECT_EQ(u->picks().size(), 3u);
}

TEST(AreaCaptureTool, ARefusedStoreKeepsThePicks)
{
    Fixture f;
    auto t = f.tool("reed");
    int created = 0;
    t->on_created = [&](const QString&) { ++created; };
    // The refusal comes from the host after a valid contour has been closed. The picks and the
    // active state may be cleared only once the command has succeeded.
    f.h.refuse = true;
    for (const PointPtr& p : {f.p1, f.p2, f.p3, f.p1})
        click(*t, at(p));
    EXPECT_TRUE(t->active());
    EXPECT_EQ(t->picks().size(), 3u);
    EXPECT_EQ(created, 0);
    f.h.refuse = false;
    // The kept picks can be stored without clicking again, and on_created fires for this success
    // alone.
    EXPECT_TRUE(t->finalize());
    EXPECT_EQ(created, 1);
    EXPECT_EQ(f.h.undo_stack.back()->name(), "Заросли камыша, тростника");
    EXPECT_EQ(f.h.screen.layer_drops, 1); // reed tufts drop every layer cache
    EXPECT_EQ(f.h.project_.reed_areas.size(), 1u);
}

TEST(AreaCaptureTool, VegetationSoilAndSurfaceKindsHaveACapture)
{
    Fixture f;
    EXPECT_EQ(VEGETATION_CAPTURE_ROWS().size(), 22u);
    for (const VegetationCaptureRow& r : VEGETATION_CAPTURE_ROWS()) {
        // Each row must agree with the lookups used elsewhere: its list name leads back to its
        // kind and finds a list in the project.
        EXPECT_EQ(area_key_kind(QString::fromLatin1(r.areas_attr)), QString::fromLatin1(r.kind));
        EXPECT_NE(area_list_by_attr(f.h.project_, r.areas_attr), nullptr);
    }
    // The factory takes a kind, not a list name, so forest_areas is turned down although forest is
    // valid.
    for (const char* other : {"landslide", "cliff", "", "forest_areas"})
        EXPECT_EQ(make_area_capture_tool(&f.h, f.view, other), nullptr) << other;
}

TEST(BlockToMenuRu, LabelsFromBlockNames)
{
    // Expected labels show the rules: a leading number goes, separators become spaces and some
    // plural endings are cut. With nothing but a letter after the number, as in 12_а, the number
    // stays. The cut follows letters, not grammar, so Сосны becomes Сосн.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"457_Такыры", "Такыр"},
        {"395_2_Кустарники_заросли", "Кустарник заросли"},
        {"395_1_Кустарники_отдельные_группы", "Кустарник отдельные группы"},
        {"229_Водоросли", "Водоросли"},
        {"346_Камни-ориентиры_отдельные", "Камни ориентиры отдельные"},
        {"71_Кладбища", "Кладбище"},
        {"462_а_Поверхности_полигональные", "Поверхности полигональные"},
        {"12_а", "12 а"},
        {"7б_Сады", "Сад"},
        {"Дубы", "Дуб"},
        {"5_Ивы", "Ивы"}, // three letters: the final "ы" stays
        {"Сосны_и_ели", "Сосн и ели"},
    };
    for (const auto& [block, label] : cases)
        EXPECT_EQ(block_to_menu_ru(QString::fromUtf8(block)), QString::fromUtf8(label)) << block;
}

TEST(AreaCaptureTool, TalusCirclesAreMadeOnceAndKeptByUndoAndRedo)
{
    Fixture f;
    // A 10 m x 5 m talus contour at 1:1000: circles of 0.1 m, made at the store.
    const PointPtr a = add_point(f.h, "a", 100, 200), b = add_point(f.h, "b", 110, 200),
                   c = add_point(f.h, "c", 110, 205), d = add_point(f.h, "d", 100, 205);
    auto t = f.tool("talus");
    for (const PointPtr& p : {a, b, c, d, a})
        click(*t, at(p));
    ASSERT_EQ(f.h.project_.talus_areas.size(), 1u);
    // Taken as a copy, since undo removes the area that owns the circles and a reference would be
    // left dangling.
    const std::vector<TalusCircle> circles = f.h.project_.talus_areas[0].circles;
    ASSERT_FALSE(circles.empty());
    EXPECT_DOUBLE_EQ(circles[0].radius, 0.1);
    EXPECT_EQ(f.h.undo_stack.back()->name(), "Осыпь");
    ASSERT_TRUE(f.h.undo_last());
    EXPECT_TRUE(f.h.project_.talus_areas.empty());
    ASSERT_TRUE(f.h.redo_last());
    ASSERT_EQ(f.h.project_.talus_areas.size(), 1u);
    const std::vector<TalusCircle>& again = f.h.project_.talus_areas[0].circles;
    ASSERT_EQ(again.size(), circles.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        // Exact equality is meant: redo must put back the stored circles, not work out new ones
        // that could fall elsewhere.
        EXPECT_EQ(again[i].x, circles[i].x);
        EXPECT_EQ(again[i].y, circles[i].y);
    }
}

TEST(AreaCaptureTool, SoilAndSurfaceCaptures)
{
    Fixture f;
    struct Case {
        const char* kind;
        const char* title;
        bool finish;
    };
    const Case cases[] = {{"bog", "Земли заболоченные", false},
                          {"stone", "Поверхности щебеночные и каменистые россыпи", true},
                          {"gravel", "Поверхности каменные монолитные", true},
                          {"boulder", "Поверхности с валунами", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The cases share one project, which works because each kind fills its own list; the size
        // check below would fail if two kinds used the same one.
        auto t = f.tool(c.kind);
        EXPECT_EQ(t->menu_items()[2], c.finish ? "Завершить" : "Выйти");
        // No key leaves these captures.
        const QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        EXPECT_FALSE(t->key(esc));
        for (const PointPtr& p : {f.p1, f.p2, f.p3, f.p1})
            click(*t, at(p));
        EXPECT_FALSE(t->active());
        EXPECT_EQ(f.h.undo_stack.back()->name(), c.title);
        const ModelList<AreaSymbolRecord>* list = area_list_by_attr(f.h.project_, QString::fromLatin1(c.kind) + "_areas");
        ASSERT_TRUE(list && list->size() == 1u);
        // Circles belong to talus; these kinds must leave the field empty although the record type
        // has it.
        EXPECT_TRUE((*list)[0].circles.empty());
    }
    // A surface capture needs a pending symbol, and one with a library block to store.
    auto none = make_area_capture_tool(&f.h, f.view, "surface_dxf");
    EXPECT_FALSE(none->begin());
    auto stray = f.tool("surface_dxf", "no_such_surface");
    for (const PointPtr& p : {f.p1, f.p2, f.p3, f.p1})
        click(*stray, at(p));
    EXPECT_TRUE(stray->active());
    EXPECT_TRUE(f.h.project_.surface_dxf_areas.empty());
    auto gabion = f.tool("surface_dxf", "gabion_surface");
    for (const PointPtr& p : {f.p1, f.p2, f.p3, f.p1})
        click(*gabion, at(p));
    ASSERT_EQ(f.h.project_.surface_dxf_areas.size(), 1u);
    EXPECT_EQ(f.h.project_.surface_dxf_areas[0].symbol_id, "gabion_surface");
    EXPECT_EQ(f.h.project_.surface_dxf_areas[0].block_name, "gabion_surface");
    // The stored block name equals the symbol id, so this Russian title cannot have been cut from
    // it as the garden title was.
    EXPECT_EQ(f.h.undo_stack.back()->name(), "Габионные конструкции");
    auto polygonal = f.tool("surface_dxf", "polygonal_surface");
    for (const PointPtr& p : {f.p1, f.p2, f.p3, f.p1})
        click(*polygonal, at(p));
    EXPECT_EQ(f.h.undo_stack.back()->name(), "Поверхности полигональные");
}
