// A whole session without a window: a project in a plain workbench, a TXT import, a
// surface boundary and Build TIN, a line drawn by the line tool from synthesized mouse
// events, and Save, read back by a plain JSON parser and by the project reader.
#include "app/point_commands.h"
#include "app/point_import.h"
#include "input/tools/draw_element_commands.h"
#include "input/tools/arc_3points_tool.h"
#include "input/tools/circle_3points_tool.h"
#include "input/tools/line_tool.h"
#include "input/tools/polygon_tool.h"
#include "model/element_keys.h"
#include "project/project.h"
#include "project/project_document.h"
#include "surface/partial_tin_build.h"
#include "surface/surface_boundaries.h"
#include "surface/surface_host.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace {

// Survey-like points: seven-digit northings, a collinear row along the south edge, a
// height exactly on a contour level, a comment and a line whose numbers do not read.
const char* const kSurvey = "# site 12\n"
                            "1 6172000.000 412000.000 100.000 corner\n"
                            "2,6172000.000,412020.000,101.250\n"
                            "3;6172000.000;412040.000;102.000\n"
                            "4 6172030.000 412040.000 103.500\n"
                            "5 6172030.000 412000.000 101.000\n"
                            "6\t6172015.500\t412021.250\t104.000\n"
                            "7 6172018.000 412008.000 102.500\n"
                            "bad 6172010.000 x 99.0\n";

// The canvas of the test: 1 px is 0.1 m, the screen origin at (east 412000, north
// 6172030), y downward; no snap.
class PlainView : public CanvasToolView {
public:
    class Host : public DrawElementHost {
    public:
        explicit Host(Workbench& wb) : wb_(wb) {}
        ModelList<DrawElementPtr>& draw_elements() override { return wb_.project().draw_elements; }
        void set_project_dirty() override { wb_.set_project_dirty(true); }
        void repaint() override {}

    private:
        Workbench& wb_;
    };
    explicit PlainView(Workbench& wb) : wb_(wb) {}
    std::optional<QPointF> pick_world(const QPoint& s) override
    {
        if (wb_.project().points.empty())
            return std::nullopt;
        return QPointF(412000.0 + s.x() * 0.1, 6172030.0 - s.y() * 0.1);
    }
    void repaint() override { ++repaints; }
    std::shared_ptr<DrawElementHost> draw_host() override { return std::make_shared<Host>(wb_); }
    int repaints = 0;

private:
    Workbench& wb_;
};

QMouseEvent press_at(int x, int y, Qt::MouseButton button = Qt::LeftButton)
{
    return QMouseEvent(QEvent::MouseButtonPress, QPointF(x, y), button, button, Qt::NoModifier);
}

double ring_area(const std::vector<PointPtr>& ring)
{
    double a = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const Point& p = *ring[i];
        const Point& q = *ring[(i + 1) % ring.size()];
        a += p.east * q.north - q.east * p.north;
    }
    return std::abs(a) / 2;
}

double triangle_area(const TinTriangle& t)
{
    return std::abs((t[1]->east - t[0]->east) * (t[2]->north - t[0]->north) -
                    (t[2]->east - t[0]->east) * (t[1]->north - t[0]->north)) /
           2;
}

// The first array under that key anywhere in the document.
QJsonArray find_array(const QJsonValue& v, const QString& key)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        if (o.value(key).isArray())
            return o.value(key).toArray();
        for (const QJsonValue& child : o) {
            const QJsonArray a = find_array(child, key);
            if (!a.isEmpty())
                return a;
        }
    } else if (v.isArray()) {
        for (const QJsonValue& child : v.toArray()) {
            const QJsonArray a = find_array(child, key);
            if (!a.isEmpty())
                return a;
        }
    }
    return {};
}

} // namespace

TEST(HeadlessProject, ImportBuildDrawAndSaveWithoutAWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PlainSurfaceHost wb;
    Project& project = wb.project();
    project.project_name = QStringLiteral("Участок 12");
    project.project_folder = dir.path();

    // TXT import: one undoable load of the lines that read.
    const QString txt = dir.filePath(QStringLiteral("site.txt"));
    {
        QFile f(txt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kSurvey);
    }
    const point_import::TextParseResult parsed = point_import::read_points_text_file_parsed(txt);
    ASSERT_EQ(parsed.points.size(), 7u);
    EXPECT_EQ(parsed.warnings.size(), 1);
    ASSERT_TRUE(wb.execute_command(std::make_unique<LoadPointsCommand>(&wb, parsed.points)));
    ASSERT_EQ(project.points.size(), 7u);
    EXPECT_EQ(project.points[5]->name, QStringLiteral("6"));
    EXPECT_DOUBLE_EQ(project.points[5]->north, 6172015.5);

    // A boundary on the five outer points (the south row collinear), then the TIN inside.
    const std::vector<PointPtr> ring = {project.points[0], project.points[1], project.points[2], project.points[3],
                                        project.points[4]};
    ASSERT_TRUE(wb.execute_command(std::make_unique<CreateContourCommand>(&wb, ring)));
    ASSERT_EQ(project.completed_contours.size(), 1u);
    ASSERT_TRUE(build_tin_surface(wb, false, [] { return std::optional<TinBuildScope>(TinBuildScope{false, {0}}); }));
    ASSERT_FALSE(project.tin_triangles.empty());
    double covered = 0;
    for (const TinTriangle& t : project.tin_triangles.vec()) {
        for (int k = 0; k < 3; ++k)
            EXPECT_NE(std::find(project.points.begin(), project.points.end(), t[k]), project.points.end());
        covered += triangle_area(t);
    }
    EXPECT_NEAR(covered, ring_area(ring), 1e-6); // 1200 m²: the boundary, no more, no less
    EXPECT_FALSE(project.elevation_contours.empty());

    // The line tool, fed with presses: the right button is not the tool's, a second pick on
    // the first one is dropped, the second distinct pick makes one undoable line.
    PlainView view(wb);
    LineTool tool(&wb, view);
    tool.start();
    EXPECT_EQ(wb.status_text(), QString::fromUtf8(draw_text::line_prompt.ru));
    EXPECT_FALSE(tool.press(press_at(10, 10, Qt::RightButton)));
    EXPECT_TRUE(tool.press(press_at(0, 300)));  // (412000, 6172000)
    EXPECT_TRUE(wb.status_text().startsWith(QStringLiteral("Выбрано вершин: 1/2. Осталось: 1.")));
    EXPECT_TRUE(tool.press(press_at(0, 300)));
    EXPECT_EQ(tool.drawing_line_points.size(), 1u);
    const std::size_t history = project.undo_stack.size();
    EXPECT_TRUE(tool.press(press_at(400, 0))); // (412040, 6172030)
    EXPECT_TRUE(tool.drawing_line_points.empty());
    EXPECT_EQ(wb.status_text(), QStringLiteral("Отрезок создан"));
    ASSERT_EQ(project.draw_elements.size(), 1u);
    ASSERT_EQ(project.undo_stack.size(), history + 1);
    EXPECT_EQ(project.undo_stack.back()->className(), QStringLiteral("_CreateDrawingLine"));
    const DrawElement& line = *project.draw_elements[0];
    EXPECT_EQ(line.element_type, element_keys::type_line);
    ASSERT_TRUE(wb.undo_last());
    EXPECT_TRUE(project.draw_elements.empty());
    ASSERT_TRUE(wb.redo_last());
    ASSERT_EQ(project.draw_elements.size(), 1u);

    // Save, then the file through a plain JSON parser and through the project reader.
    const QString path = dir.filePath(QStringLiteral("site.json"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(project::write_project_document(project.to_model(true), project::WriteForm::Save,
                                                    QStringLiteral("2026-12-27 12:00:00"), out));
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(find_array(doc.object(), QStringLiteral("points")).size(), 7);
    EXPECT_EQ(find_array(doc.object(), QStringLiteral("tin_triangles")).size(), int(project.tin_triangles.size()));
    const QJsonArray elements = find_array(doc.object(), QStringLiteral("draw_elements"));
    ASSERT_EQ(elements.size(), 1);
    EXPECT_TRUE(QJsonDocument(elements[0].toObject()).toJson().contains("412040"));

    project::ReadResult r = project::read_project_file(path);
    Project reopened;
    reopened.replace_with(std::move(r.model), path);
    EXPECT_EQ(reopened.project_name, QStringLiteral("Участок 12"));
    EXPECT_EQ(reopened.points.size(), 7u);
    EXPECT_EQ(reopened.completed_contours.size(), 1u);
    EXPECT_EQ(reopened.tin_triangles.size(), project.tin_triangles.size());
    ASSERT_EQ(reopened.draw_elements.size(), 1u);
    EXPECT_EQ(reopened.draw_elements[0]->element_type, element_keys::type_line);
    const DataValue* p1 = reopened.draw_elements[0]->data.find(element_keys::p1);
    const DataValue* p2 = reopened.draw_elements[0]->data.find(element_keys::p2);
    ASSERT_TRUE(p1 && p2);
    EXPECT_EQ(*p1, *line.data.find(element_keys::p1));
    EXPECT_EQ(*p2, *line.data.find(element_keys::p2));
}

// The three-pick tools without a window: collinear picks are refused with a warning and
// the last pick dropped; three good picks make one element of the tool's type.
TEST(HeadlessProject, ThreePickToolsRefuseCollinearPicksAndMakeTheirFigure)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<PickTool>(Workbench*, CanvasToolView&)> make;
        const char* refusal_ru;
        const QString& type;
        const char* class_name;
    };
    const Case cases[] = {
        {"circle", [](Workbench* wb, CanvasToolView& v) { return std::make_unique<Circle3PointsTool>(wb, v); },
         draw_text::collinear.ru, element_keys::type_circle, "_CreateDrawingCircle3Points"},
        {"arc", [](Workbench* wb, CanvasToolView& v) { return std::make_unique<Arc3PointsTool>(wb, v); },
         draw_text::arc_impossible.ru, element_keys::type_arc, "_CreateDrawingArc"},
    };
    for (const Case& c : cases) {
        PlainSurfaceHost wb;
        wb.project().points.push_back(make_point(QStringLiteral("1"), 6172000.0, 412000.0, 100.0));
        PlainView view(wb);
        std::unique_ptr<PickTool> tool = c.make(&wb, view);
        tool->start();
        // Three picks on one row of the screen: one line in the plan.
        EXPECT_TRUE(tool->press(press_at(0, 100)));
        EXPECT_TRUE(tool->press(press_at(50, 100)));
        EXPECT_TRUE(tool->press(press_at(120, 100)));
        ASSERT_EQ(wb.warnings.size(), 1u) << c.name;
        EXPECT_EQ(wb.warnings[0].first, QStringLiteral("Ошибка"));
        EXPECT_EQ(wb.warnings[0].second, QString::fromUtf8(c.refusal_ru));
        EXPECT_EQ(tool->picks.size(), 2u) << c.name;
        EXPECT_TRUE(wb.status_text().startsWith(QStringLiteral("Выбрано вершин: 2/3. Осталось: 1."))) << c.name;
        EXPECT_TRUE(wb.project().draw_elements.empty());
        // Finishing with two picks makes nothing; a third pick off the row makes the figure.
        tool->finish();
        EXPECT_TRUE(wb.project().draw_elements.empty());
        EXPECT_TRUE(tool->press(press_at(60, 40)));
        ASSERT_EQ(wb.project().draw_elements.size(), 1u) << c.name;
        EXPECT_EQ(wb.project().draw_elements[0]->element_type, c.type);
        EXPECT_EQ(wb.undo_stack.back()->className(), QString::fromLatin1(c.class_name));
        EXPECT_TRUE(tool->picks.empty());
        EXPECT_TRUE(wb.project().project_dirty);
    }
}

// The polygon tool without a window: a pick on the first vertex before the third adds a
// vertex; from the third on it closes the ring into one polygon element.
TEST(HeadlessProject, PolygonClosesOnItsFirstVertex)
{
    PlainSurfaceHost wb;
    wb.project().points.push_back(make_point(QStringLiteral("1"), 6172000.0, 412000.0, 100.0));
    PlainView view(wb);
    PolygonTool tool(&wb, view);
    tool.start();
    EXPECT_TRUE(tool.press(press_at(0, 0)));
    EXPECT_TRUE(tool.press(press_at(100, 0)));
    EXPECT_TRUE(tool.press(press_at(0, 0))); // a vertex again: two vertices are no ring yet
    EXPECT_EQ(tool.drawing_polygon_points.size(), 3u);
    EXPECT_EQ(wb.status_text(), QStringLiteral("Вершин: 3. ЛКМ — добавить, к первой — завершить. ПКМ — меню."));
    tool.drawing_polygon_points.pop_back();
    EXPECT_TRUE(tool.press(press_at(100, 100)));
    tool.finish();
    ASSERT_EQ(wb.project().draw_elements.size(), 1u);
    wb.undo_last();
    ASSERT_TRUE(wb.project().draw_elements.empty());
    tool.start();
    for (const QPoint& p : {QPoint(0, 0), QPoint(100, 0), QPoint(100, 100), QPoint(0, 0)})
        EXPECT_TRUE(tool.press(press_at(p.x(), p.y())));
    ASSERT_EQ(wb.project().draw_elements.size(), 1u);
    const DrawElement& e = *wb.project().draw_elements[0];
    EXPECT_EQ(e.element_type, element_keys::type_polyline);
    ASSERT_TRUE(e.data.find(element_keys::is_polygon));
    EXPECT_EQ(*e.data.find(element_keys::is_polygon), DataValue(true));
    const DataValue* pts = e.data.find(element_keys::points);
    ASSERT_TRUE(pts && pts->is_list());
    ASSERT_EQ(pts->as_list().size(), 4u); // the first vertex again at the end
    EXPECT_EQ(pts->as_list().front(), pts->as_list().back());
    EXPECT_EQ(wb.undo_stack.back()->className(), QStringLiteral("_CreateDrawingPolygon"));
    EXPECT_EQ(wb.status_text(), QStringLiteral("Полигон создан"));
    EXPECT_TRUE(tool.drawing_polygon_points.empty());
}
