// A whole session without a window: a project in a plain workbench, a TXT import, a
// surface boundary and Build TIN, a line drawn by the line tool from synthesized mouse
// events and trimmed by the trim tool, and Save, read back by a plain JSON parser and by
// the project reader.
#include "app/point_commands.h"
#include "app/point_import.h"
#include "edit/boundary_edit_tool.h"
#include "edit/boundary_lookup.h"
#include "edit/edit_model_gui.h"
#include "input/tools/draw_element_commands.h"
#include "input/tools/drawing_figures.h"
#include "input/tools/arc_3points_tool.h"
#include "input/tools/circle_3points_tool.h"
#include "input/tools/circle_center_tool.h"
#include "input/tools/line_tool.h"
#include "input/tools/polygon_tool.h"
#include "input/tools/polyline_tool.h"
#include "input/tools/side_figure_tool.h"
#include "input/tools/text_tool.h"
#include "model/element_keys.h"
#include "project/project.h"
#include "project/project_document.h"
#include "project/project_merge.h"
#include "selection/scene_object_key.h"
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
    std::optional<QPointF> world_to_screen(const QPointF& en) override
    {
        return QPointF((en.x() - 412000.0) / 0.1, (6172030.0 - en.y()) / 0.1);
    }
    QPoint pointer() const override { return pointer_at; }
    double surface_height(const QPointF& en) override { return 100.0 + (en.x() - 412000.0) / 100.0; }
    int repaints = 0;
    QPoint pointer_at;

private:
    Workbench& wb_;
};

// The line edits' view of the same canvas: the "line" element within 10 px of a press,
// its stored geometry as the boundary.
class PlainLineEditView : public LineEditView {
public:
    PlainLineEditView(Workbench& wb, PlainView& view) : wb_(wb), view_(view) {}
    std::shared_ptr<const SceneObject> nearest_line_object(const QPointF& s) override
    {
        std::shared_ptr<SceneObject> best;
        double best_d = 10.0;
        for (const DrawElementPtr& e : wb_.project().draw_elements) {
            const auto a = drawing_figures_pair(e, element_keys::p1), b = drawing_figures_pair(e, element_keys::p2);
            if (!a || !b)
                continue;
            const QPointF sa = *view_.world_to_screen(*a), sb = *view_.world_to_screen(*b);
            const QPointF d = sb - sa;
            const double t = std::clamp(QPointF::dotProduct(s - sa, d) / QPointF::dotProduct(d, d), 0.0, 1.0);
            const QPointF off = s - (sa + t * d);
            const double dist = std::hypot(off.x(), off.y());
            if (dist <= best_d) {
                best_d = dist;
                best = std::make_shared<SceneObject>();
                best->key = scene_key("draw", {qint64(e->uid)});
                best->shape = QStringLiteral("line");
                best->p1 = sa;
                best->p2 = sb;
            }
        }
        return best;
    }
    std::optional<BoundarySpec> boundary_of(const SceneObject& object) override
    {
        return edit_trim::_world_boundary_spec_from_scene_key(edit_model_of(wb_), object.key);
    }
    std::optional<QPointF> press_world(const QPointF& s) override
    {
        return QPointF(412000.0 + s.x() * 0.1, 6172030.0 - s.y() * 0.1);
    }

private:
    static std::optional<QPointF> drawing_figures_pair(const DrawElementPtr& e, const QString& key)
    {
        const DataValue* v = e ? e->data.find(key) : nullptr;
        if (!v || !v->is_pair())
            return std::nullopt;
        return QPointF(v->first().to_double(), v->second().to_double());
    }
    Workbench& wb_;
    PlainView& view_;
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

    // A second line across it at east 412020 as the boundary; the trim tool, fed with
    // presses, cuts the first line's part on the clicked side: p2 moves to the crossing.
    EXPECT_TRUE(tool.press(press_at(200, 0)));
    EXPECT_TRUE(tool.press(press_at(200, 300)));
    ASSERT_EQ(project.draw_elements.size(), 2u);
    PlainLineEditView edit_view(wb, view);
    TrimTool trim(&wb, view, edit_view);
    trim.start();
    EXPECT_EQ(wb.status_text(), QStringLiteral("Выберите базовую линию обрезки"));
    EXPECT_FALSE(trim.press(press_at(200, 150, Qt::RightButton)));
    EXPECT_TRUE(trim.press(press_at(300, 290))); // nothing within 10 px
    EXPECT_EQ(wb.status_text(), QStringLiteral("Линейный объект не найден."));
    EXPECT_TRUE(trim.press(press_at(201, 50)));
    ASSERT_TRUE(trim.in_stage("targets"));
    EXPECT_TRUE(trim.press(press_at(200, 250))); // the boundary itself is no target
    EXPECT_EQ(wb.status_text(), QStringLiteral("Выберите другой объект (не базовую линию)."));
    const std::size_t before_trim = project.undo_stack.size();
    EXPECT_TRUE(trim.press(press_at(380, 15))); // east of the boundary: that part goes
    ASSERT_EQ(project.undo_stack.size(), before_trim + 1);
    EXPECT_EQ(project.undo_stack.back()->className(), QStringLiteral("TrimToLineCommand"));
    EXPECT_EQ(project.undo_stack.back()->name(), QStringLiteral("Обрезать до линии"));
    ASSERT_EQ(project.draw_elements.size(), 2u);
    const DataValue trimmed_p2 = *project.draw_elements[0]->data.find(element_keys::p2);
    EXPECT_DOUBLE_EQ(trimmed_p2.first().to_double(), 412020.0);
    EXPECT_NEAR(trimmed_p2.second().to_double(), 6172015.0, 1e-6);
    EXPECT_EQ(*project.draw_elements[0]->data.find(element_keys::p1), DataValue::pair(412000.0, 6172000.0));
    ASSERT_TRUE(wb.undo_last());
    EXPECT_DOUBLE_EQ(project.draw_elements[0]->data.find(element_keys::p2)->first().to_double(), 412040.0);
    ASSERT_TRUE(wb.redo_last());
    EXPECT_EQ(*project.draw_elements[0]->data.find(element_keys::p2), trimmed_p2);
    EXPECT_TRUE(trim.in_stage("targets")); // more targets may follow until the tool stops
    trim.stop();
    EXPECT_FALSE(trim.stage);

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
    ASSERT_EQ(elements.size(), 2);
    const QByteArray first_json = QJsonDocument(elements[0].toObject()).toJson();
    EXPECT_TRUE(first_json.contains("412020")) << first_json.toStdString();
    EXPECT_FALSE(first_json.contains("412040")) << first_json.toStdString();

    project::ReadResult r = project::read_project_file(path);
    Project reopened;
    reopened.replace_with(std::move(r.model), path);
    EXPECT_EQ(reopened.project_name, QStringLiteral("Участок 12"));
    EXPECT_EQ(reopened.points.size(), 7u);
    EXPECT_EQ(reopened.completed_contours.size(), 1u);
    EXPECT_EQ(reopened.tin_triangles.size(), project.tin_triangles.size());
    ASSERT_EQ(reopened.draw_elements.size(), 2u);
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

// The polyline tool: a pick on the first vertex from the third on closes the line with a
// copy of it; Undo of that copy opens it again; Finish makes one regular polyline.
TEST(HeadlessProject, PolylineClosesOnItsFirstVertexAndUndoReopensIt)
{
    PlainSurfaceHost wb;
    wb.project().points.push_back(make_point(QStringLiteral("1"), 6172000.0, 412000.0, 100.0));
    PlainView view(wb);
    PolylineTool tool(&wb, view);
    tool.start();
    EXPECT_FALSE(tool.press(press_at(0, 0, Qt::RightButton)));
    for (const QPoint& p : {QPoint(0, 0), QPoint(100, 0), QPoint(100, 100)})
        EXPECT_TRUE(tool.press(press_at(p.x(), p.y())));
    EXPECT_EQ(wb.status_text(), QStringLiteral("Вершин: 3. ЛКМ — добавить, к первой — замкнуть. ПКМ — меню."));
    EXPECT_TRUE(tool.press(press_at(0, 0)));
    EXPECT_TRUE(tool.drawing_polyline_closed);
    ASSERT_EQ(tool.drawing_polyline_points.size(), 4u);
    EXPECT_TRUE(tool.press(press_at(0, 0))); // closed already: one more vertex on it
    EXPECT_EQ(tool.drawing_polyline_points.size(), 5u);
    EXPECT_EQ(wb.status_text(),
              QStringLiteral("Вершин: 5 (замкнута). ЛКМ — добавить, к первой — замкнуть. ПКМ — меню."));
    tool.undo_pick();
    EXPECT_TRUE(tool.drawing_polyline_closed); // still ends on its first vertex
    tool.undo_pick();
    EXPECT_FALSE(tool.drawing_polyline_closed);
    EXPECT_TRUE(wb.status_text().endsWith(QStringLiteral("Выбрано: 3")));
    EXPECT_TRUE(wb.project().draw_elements.empty());
    tool.finish();
    ASSERT_EQ(wb.project().draw_elements.size(), 1u);
    const DrawElement& e = *wb.project().draw_elements[0];
    EXPECT_EQ(e.element_type, element_keys::type_polyline);
    ASSERT_TRUE(e.data.find(element_keys::is_regular_polyline));
    const DataValue* pts = e.data.find(element_keys::points);
    ASSERT_TRUE(pts && pts->is_list());
    EXPECT_EQ(pts->as_list().size(), 3u);
    EXPECT_EQ(wb.undo_stack.back()->className(), QStringLiteral("_CreateDrawingPolyline"));
    EXPECT_EQ(wb.status_text(), QStringLiteral("Полилиния создана"));
    EXPECT_TRUE(tool.drawing_polyline_points.empty());
    EXPECT_FALSE(tool.drawing_polyline_closed);
}

// The circle by centre: a cancelled or non-positive radius drops the centre and asks for
// it again; a typed radius makes one circle on the picked centre.
TEST(HeadlessProject, CircleByCentreTakesTheTypedRadius)
{
    PlainSurfaceHost wb;
    wb.project().points.push_back(make_point(QStringLiteral("1"), 6172000.0, 412000.0, 100.0));
    PlainView view(wb);
    CircleCenterTool tool(&wb, view);
    std::vector<std::optional<double>> answers = {std::nullopt, 0.0, 12.5};
    std::size_t asked = 0;
    tool.ask_radius = [&] { return answers.at(asked++); };
    tool.start();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(tool.press(press_at(100, 200)));
        EXPECT_FALSE(tool.drawing_circle_center_point);
        EXPECT_EQ(wb.status_text(), QStringLiteral("Выберите точку центра окружности."));
    }
    EXPECT_TRUE(wb.project().draw_elements.empty());
    EXPECT_TRUE(tool.press(press_at(100, 200))); // (412010, 6172010)
    EXPECT_EQ(asked, 3u);
    ASSERT_EQ(wb.project().draw_elements.size(), 1u);
    const DrawElement& e = *wb.project().draw_elements[0];
    EXPECT_EQ(e.element_type, element_keys::type_circle);
    EXPECT_EQ(*e.data.find(element_keys::radius), DataValue(12.5));
    const DataValue* c = e.data.find(element_keys::center);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, drawing_figures::xy_value(QPointF(412010.0, 6172010.0)));
    EXPECT_EQ(wb.undo_stack.back()->className(), QStringLiteral("_CreateDrawingCircle"));
    EXPECT_EQ(wb.status_text(), QStringLiteral("Окружность создана"));
    EXPECT_FALSE(tool.drawing_circle_center_point);
}

// The rectangle and the stairs: two picks of a side, the values, then a press on the
// pointer's side makes the two situational corner points P1 and P2 (their heights from
// the surface at the side's ends) and one closed ring, each an undo step; the stairs
// carry their step lines and refuse a step too narrow for the side.
TEST(HeadlessProject, SideFiguresMakeCornerPointsAndARingOnThePointersSide)
{
    for (const bool stairs : {false, true}) {
        PlainSurfaceHost wb;
        wb.project().points.push_back(make_point(QStringLiteral("1"), 6172000.0, 412000.0, 100.0));
        PlainView view(wb);
        std::unique_ptr<SideFigureTool> tool;
        bool cancel = true;
        double step = 1e-4;
        if (stairs) {
            auto t = std::make_unique<StairsTool>(&wb, view);
            t->ask_values = [&]() -> std::optional<std::pair<double, double>> {
                if (cancel)
                    return std::nullopt;
                return std::make_pair(5.0, step);
            };
            tool = std::move(t);
        } else {
            auto t = std::make_unique<RectangleTool>(&wb, view);
            t->ask_width = [&]() { return cancel ? std::nullopt : std::optional<double>(5.0); };
            tool = std::move(t);
        }
        tool->start();
        EXPECT_TRUE(tool->press(press_at(0, 300)));   // A (412000, 6172000)
        EXPECT_TRUE(tool->press(press_at(0, 300)));   // a repeat is dropped
        EXPECT_EQ(tool->picks.size(), 1u);
        EXPECT_TRUE(tool->press(press_at(400, 300))); // B (412040, 6172000), the box cancelled
        EXPECT_TRUE(tool->picks.empty());
        EXPECT_EQ(tool->state, QStringLiteral("selecting_points"));
        cancel = false;
        EXPECT_TRUE(tool->press(press_at(0, 300)));
        EXPECT_TRUE(tool->press(press_at(400, 300)));
        EXPECT_EQ(tool->state, QStringLiteral("selecting_side"));
        view.pointer_at = QPoint(200, 350); // south of the side
        if (stairs) {
            EXPECT_TRUE(tool->press(press_at(200, 350))); // 40 m of 0.1 mm steps: too many
            EXPECT_EQ(wb.status_text(), QString::fromUtf8(draw_text::stairs_too_many_steps.ru));
            EXPECT_TRUE(wb.undo_stack.empty());
            static_cast<StairsTool&>(*tool).drawing_stairs_step_width = 0.5;
        }
        EXPECT_TRUE(tool->press(press_at(200, 350)));
        ASSERT_EQ(wb.undo_stack.size(), 3u) << stairs;
        ASSERT_EQ(wb.project().points.size(), 3u);
        const Point& c = *wb.project().points[1];
        const Point& d = *wb.project().points[2];
        EXPECT_EQ(c.name, QStringLiteral("P1"));
        EXPECT_EQ(d.name, QStringLiteral("P2"));
        EXPECT_TRUE(c.situational && d.situational);
        EXPECT_NEAR(c.east, 412040.0, 1e-9);
        EXPECT_NEAR(c.north, 6171995.0, 1e-9);
        EXPECT_NEAR(c.height, 100.4, 1e-9); // the height at B
        EXPECT_NEAR(d.east, 412000.0, 1e-9);
        EXPECT_NEAR(d.height, 100.0, 1e-9); // the height at A
        ASSERT_EQ(wb.project().draw_elements.size(), 1u);
        const DrawElement& e = *wb.project().draw_elements[0];
        EXPECT_EQ(e.element_type, element_keys::type_polyline);
        const DataValue* pts = e.data.find(element_keys::points);
        ASSERT_TRUE(pts && pts->is_list());
        ASSERT_EQ(pts->as_list().size(), 5u);
        EXPECT_EQ(pts->as_list().front(), pts->as_list().back());
        const DataValue* hatching = e.data.find(element_keys::hatching);
        EXPECT_EQ(bool(hatching), stairs);
        if (hatching)
            EXPECT_EQ(hatching->as_list().size(), 81u); // a line every 0.5 m along 40 m, both ends too
        EXPECT_EQ(wb.undo_stack.back()->className(),
                  stairs ? QStringLiteral("_CreateDrawingStairs") : QStringLiteral("_CreateDrawingRectangle"));
        EXPECT_EQ(wb.status_text(), stairs ? QStringLiteral("Лестница создана") : QStringLiteral("Прямоугольник создан"));
        EXPECT_TRUE(tool->picks.empty());
        EXPECT_EQ(tool->state, QStringLiteral("selecting_points"));
    }
}

// The text tool: placed at the free point, typed with the caret, saved while turning as
// one text element; a blank text makes nothing.
TEST(HeadlessProject, TextToolTypesAndSavesOneTextElement)
{
    PlainSurfaceHost wb;
    wb.project().points.push_back(make_point(QStringLiteral("1"), 6172000.0, 412000.0, 100.0));
    PlainView view(wb);
    TextTool tool(&wb, view);
    tool.start();
    EXPECT_TRUE(tool.in_stage("placing"));
    EXPECT_TRUE(tool.press(press_at(50, 100)));
    ASSERT_TRUE(tool.in_stage("editing"));
    tool.start_rotating();
    EXPECT_TRUE(tool.press(press_at(60, 100))); // blank: nothing saved, the tool stops
    EXPECT_TRUE(wb.project().draw_elements.empty());
    EXPECT_FALSE(tool.drawing_text_stage);
    tool.start();
    EXPECT_TRUE(tool.press(press_at(50, 100))); // (412005, 6172020)
    for (const QString& key : {QStringLiteral("Н"), QStringLiteral("Ж"), QStringLiteral(" ")})
        EXPECT_EQ(tool.type(0, key), drawing_figures::TextKey::consumed);
    EXPECT_EQ(tool.type(Qt::Key_Backspace, QString()), drawing_figures::TextKey::consumed);
    EXPECT_EQ(tool.type(Qt::Key_Left, QString()), drawing_figures::TextKey::consumed);
    EXPECT_EQ(tool.type(0, QStringLiteral("2")), drawing_figures::TextKey::consumed);
    EXPECT_EQ(*tool.drawing_text_content, QStringLiteral("Н2Ж"));
    tool.start_rotating();
    tool.drawing_text_rotation = 30.0;
    EXPECT_TRUE(tool.press(press_at(80, 100)));
    ASSERT_EQ(wb.project().draw_elements.size(), 1u);
    const DrawElement& e = *wb.project().draw_elements[0];
    EXPECT_EQ(e.element_type, element_keys::type_text);
    EXPECT_EQ(*e.data.find(element_keys::text), DataValue(QStringLiteral("Н2Ж")));
    EXPECT_EQ(*e.data.find(element_keys::rotation), DataValue(30.0));
    EXPECT_EQ(wb.undo_stack.back()->className(), QStringLiteral("_CreateDrawingText"));
    EXPECT_EQ(wb.status_text(), QStringLiteral("Текст создан"));
    EXPECT_FALSE(tool.drawing_text_position);
}

// Merge as the document's operation, without a window: another project's file appended
// to the document's lists as one undo step; a point within a millimetre of an open one
// is matched, not added; undo leaves the document as it was.
TEST(HeadlessProject, MergeAppendsAnotherProjectToTheDocument)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("other.json"));
    {
        Project other;
        other.points.push_back(make_point(QStringLiteral("1"), 6172000.0004, 412000.0, 100.0));
        other.points.push_back(make_point(QStringLiteral("20"), 6172050.0, 412060.0, 98.5));
        other.draw_elements.push_back(std::make_shared<DrawElement>(
            element_keys::type_line, DataMap{{element_keys::p1, DataValue::pair(412000.0, 6172000.0)},
                                             {element_keys::p2, DataValue::pair(412060.0, 6172050.0)}}));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(project::write_project_document(other.to_model(true), project::WriteForm::Save,
                                                    QStringLiteral("2026-12-27 12:00:00"), out));
    }
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray text = in.readAll();
    auto doc = std::make_shared<rapidjson::Document>();
    doc->Parse(text.constData(), text.size());
    ASSERT_FALSE(doc->HasParseError());

    PlainSurfaceHost wb;
    Project& project = wb.project();
    project.points.push_back(make_point(QStringLiteral("1"), 6172000.0, 412000.0, 100.0));
    project.points.push_back(make_point(QStringLiteral("2"), 6172000.0, 412020.0, 101.25));
    auto outcome = std::make_shared<project::MergeOutcome>();
    int refreshes = 0;
    ASSERT_TRUE(wb.execute_command(project::merge_command(project, &wb, doc, outcome, [&] { ++refreshes; })));
    EXPECT_TRUE(outcome->error.isEmpty()) << outcome->error.toStdString();
    EXPECT_EQ(outcome->merged_points_count, 1);
    ASSERT_EQ(project.points.size(), 3u);
    EXPECT_EQ(project.points[2]->name, QStringLiteral("20"));
    EXPECT_DOUBLE_EQ(project.points[2]->height, 98.5);
    ASSERT_EQ(project.draw_elements.size(), 1u);
    EXPECT_EQ(project.undo_stack.size(), 1u);
    EXPECT_EQ(project.undo_stack.back()->className(), QStringLiteral("MergeProjectsCommand"));
    EXPECT_GE(refreshes, 1);
    ASSERT_TRUE(wb.undo_last());
    EXPECT_EQ(project.points.size(), 2u);
    EXPECT_TRUE(project.draw_elements.empty());
    ASSERT_TRUE(wb.redo_last());
    EXPECT_EQ(project.points.size(), 3u);
    EXPECT_EQ(project.draw_elements.size(), 1u);
}
