// The profile tool on a plain workbench and a plain view (1 px is 0.1 m, y downward): the
// line pick over the view's element pick, PK0 as the end vertex nearer to the press, the
// line handed to the profile settings and the mode's end. The expected PK0 follows from
// the mapping and the vertices.
#include "common/mode_tool_view.h"
#include "model/element_keys.h"
#include "profile/profile_tool.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

constexpr double kE = 7400000.0, kN = 6172000.0;

class ProfileBench : public PlainBench {
public:
    struct Handed {
        std::vector<QPointF> line;
        std::vector<bool> flags;
        QPointF pk0;
    };
    std::vector<Handed> handed;
    void open_profile_settings(const std::vector<QPointF>& line, const std::vector<bool>& flags,
                               const QPointF& pk0) override
    {
        handed.push_back({line, flags, pk0});
    }
};

// The element pick: the element placed under a pixel, else nothing.
class PickView : public ModeToolView {
public:
    using ModeToolView::ModeToolView;
    std::vector<std::pair<QPoint, DrawElementPtr>> under;
    std::shared_ptr<DrawElement> draw_element_at(const QPoint& s) override
    {
        for (const auto& [at, e] : under)
            if (at == s)
                return e;
        return nullptr;
    }
};

QPoint screen(double east, double north)
{
    return QPoint(qRound(east / PlainToolView::kMetresPerPixel), qRound(-north / PlainToolView::kMetresPerPixel));
}

struct Site {
    ProfileBench bench;
    PickView view{bench};
    ProfileTool tool{&bench, view};
    // A polyline of three vertices with its own flags, a circle and a one-vertex polyline.
    const QPoint on_line = screen(kE + 5, kN), on_circle = screen(kE + 50, kN), on_stub = screen(kE + 80, kN);
    Site()
    {
        bench.project().points.push_back(make_point("1", kN, kE, 150.0));
        const auto line = std::make_shared<DrawElement>(
            "polyline", DataMap{{"points", DataList{DataValue::pair(kE, kN), DataValue::pair(kE + 10.0, kN),
                                                     DataValue::pair(kE + 10.0, kN + 10.0)}},
                                {"original_flags", DataList{true, false, true}}});
        const auto circle = std::make_shared<DrawElement>(
            "circle", DataMap{{"center", DataValue::pair(kE + 50.0, kN)}, {"radius", 5.0}});
        const auto stub =
            std::make_shared<DrawElement>("polyline", DataMap{{"points", DataList{DataValue::pair(kE + 80.0, kN)}}});
        view.under = {{on_line, line}, {on_circle, circle}, {on_stub, stub}};
    }
    bool press(const QPoint& at, Qt::MouseButton button = Qt::LeftButton)
    {
        const QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), button, button, Qt::NoModifier);
        return tool.press(e);
    }
    QString status() const { return bench.status_messages.empty() ? QString() : bench.status_messages.back().text; }
};

const std::vector<QPointF> kLine{{kE, kN}, {kE + 10.0, kN}, {kE + 10.0, kN + 10.0}};

} // namespace

TEST(ProfileTool, APickedLineAndItsNearerEndGoToTheSettingsAndEndTheMode)
{
    struct Case {
        const char* what;
        QPointF press;  // (east, north) of the PK0 press
        QPointF pk0;
    };
    const Case cases[] = {
        {"beside the first vertex", {kE + 1.0, kN + 0.5}, {kE, kN}},
        {"beside the last vertex", {kE + 9.0, kN + 9.0}, {kE + 10.0, kN + 10.0}},
        {"at the middle vertex, nearer the first end (10 m against 10 m: the first)", {kE + 10.0, kN}, {kE, kN}},
    };
    for (const Case& c : cases) {
        Site s;
        s.tool.start_select_line();
        EXPECT_EQ(s.view.active, ToolId::profile) << c.what;
        EXPECT_EQ(s.tool.profile_stage, QStringLiteral("select_line")) << c.what;
        EXPECT_TRUE(s.status().startsWith(QStringLiteral("Профиль: выберите линию/полилинию"))) << c.what;

        ASSERT_TRUE(s.press(s.on_line)) << c.what;
        EXPECT_EQ(s.tool.profile_stage, QStringLiteral("select_start")) << c.what;
        EXPECT_EQ(s.tool.profile_polyline_points, kLine) << c.what;
        EXPECT_EQ(s.tool.profile_original_flags, (std::vector<bool>{true, false, true})) << c.what;
        EXPECT_TRUE(s.status().startsWith(QStringLiteral("Линия выбрана."))) << c.what;

        ASSERT_TRUE(s.press(screen(c.press.x(), c.press.y()))) << c.what;
        ASSERT_EQ(s.bench.handed.size(), 1u) << c.what;
        EXPECT_EQ(s.bench.handed[0].line, kLine) << c.what;
        EXPECT_EQ(s.bench.handed[0].flags, (std::vector<bool>{true, false, true})) << c.what;
        EXPECT_EQ(s.bench.handed[0].pk0, c.pk0) << c.what;
        // The mode is over: no stage, no line, the status line empty.
        EXPECT_EQ(s.view.active, ToolId::none) << c.what;
        EXPECT_FALSE(s.tool.profile_stage) << c.what;
        EXPECT_TRUE(s.tool.profile_polyline_points.empty()) << c.what;
        EXPECT_EQ(s.status(), QString()) << c.what;
    }
}

TEST(ProfileTool, PressesThatPickNothingKeepTheStage)
{
    Site s;
    s.tool.start_select_line();
    // Nothing under the press, a circle, a polyline of one vertex, the right button.
    for (const QPoint& at : {QPoint(0, 0), s.on_circle, s.on_stub})
        EXPECT_TRUE(s.press(at));
    EXPECT_FALSE(s.press(s.on_line, Qt::RightButton)) << "the canvas's menu";
    EXPECT_EQ(s.tool.profile_stage, QStringLiteral("select_line"));
    EXPECT_TRUE(s.tool.profile_polyline_points.empty());

    // A loaded line starts at PK0; without survey points a press has no ground position.
    s.tool.start_with_polyline(kLine, {true, true, true});
    EXPECT_EQ(s.tool.profile_stage, QStringLiteral("select_start"));
    EXPECT_EQ(s.status(), QStringLiteral("Линия загружена. Выберите начальную точку профиля (ПК0) кликом по линии."));
    s.bench.project().points.clear();
    EXPECT_TRUE(s.press(screen(kE, kN)));
    EXPECT_TRUE(s.bench.handed.empty());
    EXPECT_EQ(s.tool.profile_stage, QStringLiteral("select_start"));
    EXPECT_EQ(s.tool.profile_polyline_points, kLine);
    s.tool.stop();
    EXPECT_EQ(s.view.active, ToolId::none);
    EXPECT_FALSE(s.tool.profile_stage);
}

TEST(ProfileTool, TheHoverPreviewsTheLineUnderTheCursorOnlyWhileALineIsPicked)
{
    Site s;
    s.tool.start_select_line();
    // Nothing, a circle and a one-vertex polyline leave the preview empty; the line fills
    // it, and it stays when the cursor leaves the line.
    for (const QPoint& at : {QPoint(0, 0), s.on_circle, s.on_stub})
        s.tool.hover(at);
    EXPECT_TRUE(s.tool.profile_polyline_points.empty());
    s.tool.hover(s.on_line);
    EXPECT_EQ(s.tool.profile_polyline_points, kLine);
    EXPECT_EQ(s.tool.profile_original_flags, (std::vector<bool>{true, false, true}));
    s.tool.hover(QPoint(0, 0));
    EXPECT_EQ(s.tool.profile_polyline_points, kLine);
    // At PK0 the loaded line is kept whatever lies under the cursor.
    const std::vector<QPointF> loaded{{kE, kN}, {kE + 40.0, kN}};
    s.tool.start_with_polyline(loaded, {true, true});
    s.tool.hover(s.on_line);
    EXPECT_EQ(s.tool.profile_polyline_points, loaded);
}
