// Open then Save keeps what the file had: a project holding every list, style overrides
// of every key form the writer saves, and sign records with keys the program does not
// know and integer coordinates comes back the same apart from its dates, as Python's
// own json module reads both files (key order, integers and reals apart).
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "common/test_support.h"
#include "project/project_operations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString script() { return test_support::scripts_dir() + QStringLiteral("/hostile/project_records.py"); }

PointSignPlacement point_sign(int family)
{
    PointSignPlacement p;
    p.symbol_id = QStringLiteral("s%1").arg(family);
    p.block_name = QStringLiteral("BLOCK_%1").arg(family);
    p.point_name = QStringLiteral("1");
    p.east = 1000.0;
    p.north = 5000.0 + family;
    p.height = 10.25;
    if (family % 2)
        p.rotation_deg = 30.5;
    if (family % 3 == 0)
        p.block_scale = 2.0;
    return p;
}

// A site with at least one record in every list of the project file.
void fill_every_list(MainWindow& w)
{
    auto a = make_point("1", 5000.0, 1000.0, 10.0, QStringLiteral("угол дома"));
    auto b = make_point("2", 5000.0, 1020.0, 12.0);
    auto c = make_point("3", 5020.0, 1010.0, 14.0);
    auto d = make_point("4", 5010.0, 1010.5, 11.0);
    a->point_format = QStringLiteral("circle");
    d->situational = true;
    w.project().points = std::vector<PointPtr>{a, b, c, d};
    w.drawing_widget->project().completed_contours = std::vector<std::vector<PointPtr>>{{a, b, c}};
    w.project().tin_triangles = std::vector<TinTriangle>{TinTriangle{{a, b, c}}, TinTriangle{{a, c, d}}};
    ElevationContour ec;
    ec.elevation = 10.5;
    ec.polylines = {{QPointF(1005, 5000), QPointF(1010, 5010)}};
    w.project().elevation_contours = std::vector<ElevationContour>{ec};
    w.project().structural_lines = std::vector<StructuralLineEntry>{StructuralLine{{a, b}, {b}}};
    auto ps = w.project().point_sign_lists();
    for (std::size_t i = 0; i < ps.size(); ++i)
        *ps[i] = std::vector<PointSignPlacement>{point_sign(int(i)), point_sign(int(i) + 1)};
    auto ls = w.project().line_sign_lists();
    for (std::size_t i = 0; i < ls.size(); ++i)
        *ls[i] = std::vector<LineSignRecord>{
            LineSignRecord{QStringLiteral("l%1").arg(i), QStringLiteral("LINE_%1").arg(i),
                           {{"1", 1000.0, 5000.0}, {"2", 1020.25, 5000.0}}}};
    auto rl = w.project().relief_lists();
    for (auto* list : rl)
        *list = std::vector<ReliefSymbolRecord>{
            ReliefSymbolRecord{{a, b}, {c, d}, {{1000.0, 5000.0, 1000.0, 5005.5}}, {{1.0, 2.0, 0.5}}}};
    auto al = w.project().area_lists();
    for (std::size_t i = 0; i < al.size(); ++i) {
        AreaSymbolRecord r;
        r.contour = {a, b, make_point("", 5020.5, 1000.0, 0.0)};
        r.symbol_id = QStringLiteral("a%1").arg(i);
        r.block_name = QStringLiteral("AREA_%1").arg(i);
        r.circles = {{1000.0, 5000.0, 1.5}};
        *al[i] = std::vector<AreaSymbolRecord>{r};
    }
    w.project().grid_nodes = std::vector<GridNode>{QPointF(1000, 5000), QPointF(1100, 5000)};
    DataMap text;
    text.set("position", DataValue::pair(1001.0, 5001.0));
    text.set("text", "Отметка");
    text.set("size", 3);
    w.project().draw_elements.push_back(std::make_shared<DrawElement>("text", text));
}

QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(OpenThenSave, KeepsEveryRecordAsRead)
{
    ASSERT_TRUE(test_support::python_has_module("json"));
    QTemporaryDir dir;
    QString written;
    {
        MainWindow w;
        w.set_dialogs(std::make_unique<ScriptedDialogService>());
        w.project().project_name = QStringLiteral("Полный");
        w.project().project_folder = dir.filePath("first");
        fill_every_list(w);
        ASSERT_TRUE(project::save_project(w).written);
        written = project::project_file_path(w.project());
    }
    // The file as another program would leave it: unknown keys and integers in the sign
    // records, and overrides the program does not draw yet.
    QDir(dir.path()).mkdir("second");
    const QString enriched = dir.filePath("second/Полный.json");
    QString out, err;
    ASSERT_EQ(test_support::run_python({script(), "enrich", written, enriched}, &out, &err), 0) << err.toStdString();
    const QString kept = dir.filePath("as_enriched.json");
    ASSERT_TRUE(QFile::copy(enriched, kept));

    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    ASSERT_TRUE(project::open_project_file(w, enriched));
    ASSERT_EQ(project::project_file_path(w.project()), enriched);
    ASSERT_TRUE(project::save_project(w).written);
    EXPECT_EQ(test_support::run_python({script(), "same", kept, enriched}, &out, &err), 0)
        << out.toStdString() << err.toStdString();
    EXPECT_TRUE(read_all(enriched).contains("\"layer_hint\": \"Сети\""));

    // A sign the user has changed since is written as the list now holds it.
    w.project().geodetic_symbols[0].east = 1001.5;
    ASSERT_TRUE(project::save_project(w).written);
    EXPECT_NE(test_support::run_python({script(), "same", kept, enriched}, &out, &err), 0);
    EXPECT_TRUE(out.contains("geodetic_symbols[0]")) << out.toStdString();
}
