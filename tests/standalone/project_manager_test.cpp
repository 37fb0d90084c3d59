// Standalone point model, project model and project manager.
#include "app/errors.h"
#include "standalone/brand_colors.h"
#include "standalone/project_manager.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace standalone;

namespace {

// Builds a shared point, visible unless told otherwise; the argument between name and visibility
// is left empty.
Point3DPtr pt(double x, double y, double z, const QString& name = {}, bool visible = true)
{
    return std::make_shared<Point3D>(x, y, z, name, QString(), visible);
}

// Returns a marker text when nothing is thrown, so a comparison with an expected message fails
// readably. Exceptions of other types pass through to the test framework.
QString data_error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const DataError& e) {
        return e.message();
    }
    return QStringLiteral("<no DataError>");
}

// Records signal names and statuses in one sequence, so that their order shows.
struct Recorder {
    // Plain signals are stored as a bare word, status messages as "type|text".
    QStringList events;
    // The lambdas hold this, and the connections end only with the manager. The recorder must
    // therefore stay at one address, and the manager must not emit after the recorder is gone;
    // declaring it after the manager in a test destroys it first.
    explicit Recorder(ProjectManager& m)
    {
        // The inner lambda takes no arguments, which Qt accepts for a signal that has some. It
        // copies the name pointer, which stays valid because string literals are passed.
        auto on = [this](const char* name) { return [this, name] { events << QString::fromLatin1(name); }; };
        QObject::connect(&m, &ProjectManager::project_created, on("created"));
        QObject::connect(&m, &ProjectManager::project_loaded, on("loaded"));
        QObject::connect(&m, &ProjectManager::project_modified, on("modified"));
        QObject::connect(&m, &ProjectManager::points_changed, on("points"));
        QObject::connect(&m, &ProjectManager::surfaces_changed, on("surfaces"));
        QObject::connect(&m, &ProjectManager::contours_changed, on("contours"));
        QObject::connect(&m, &ProjectManager::settings_changed, on("settings"));
        QObject::connect(&m, &ProjectManager::status_message,
                         [this](const QString& text, const QString& type) { events << type + QLatin1Char('|') + text; });
    }
};

} // namespace

TEST(StandalonePoints, ConstructionNamesTheFirstNonNumericCoordinate)
{
    // X and Z are both text here, and only X is reported, which fixes the order of the checks.
    EXPECT_EQ(data_error_of([] { Point3D::from_values(QStringLiteral("a"), 1, QStringLiteral("c")); }),
              QStringLiteral("Координата X должна быть числом"));
    EXPECT_EQ(data_error_of([] { Point3D::from_values(1, 2.5, DataValue()); }),
              QStringLiteral("Координата Z должна быть числом"));
    EXPECT_EQ(Point3D(1, 2, 3, QStringLiteral("P1")).to_string(), QStringLiteral("Point3D(1.000, 2.000, 3.000) (P1)"));
    // The double nearest to 1.2345 lies slightly below it, so three decimals give 1.234. Without a
    // name the trailing parentheses are left out.
    EXPECT_EQ(Point3D(-1.2345, 2, 3).to_string(), QStringLiteral("Point3D(-1.234, 2.000, 3.000)"));
    // The first distance is the root of 4 + 9 + 36, which is 7. The second ignores the height of
    // 100 and gives the root of 9 + 16, which is 5.
    EXPECT_DOUBLE_EQ(Point3D(0, 0, 0).distance_to(Point3D(2, 3, 6)), 7.0);
    EXPECT_DOUBLE_EQ(Point3D(0, 0, 0).distance_2d_to(Point3D(3, 4, 100)), 5.0);
}

TEST(StandalonePoints, HiddenPointsStayOutOfBoundsAndNearestOnly)
{
    PointCollection c;
    EXPECT_FALSE(c);
    EXPECT_FALSE(c.get_bounds());
    EXPECT_FALSE(c.find_nearest_point(0, 0));
    EXPECT_TRUE(c.to_array().empty());
    c.add_points({pt(512000.25, 6234000.5, 101.2, "A", false), pt(512010.0, 6234010.0, 99.0, "B", false)});
    // Two points are stored, but with none visible the bounds are absent, just as for an empty
    // collection.
    EXPECT_FALSE(c.get_bounds());
    EXPECT_FALSE(c.get_xy_bounds());
    EXPECT_FALSE(c.find_nearest_point(512000, 6234000));
    // The elevation filter returns hidden points as well.
    EXPECT_EQ(c.filter_by_elevation(99.0, 101.2).size(), 2u); // both ends inclusive
    c.add_point(pt(0, 0, 0, "stray"));
    const auto b = c.get_bounds();
    ASSERT_TRUE(b);
    // Only the visible point at the origin shapes the box; the hidden ones near 512000 would have
    // stretched it.
    EXPECT_EQ(*b, (std::array<double, 6>{0, 0, 0, 0, 0, 0}));
    const auto n = c.find_nearest_point(512000, 6234000);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->second, 2); // hidden points count for positions
    // Removal ignores visibility too. The two points lie exactly on the corners of the rectangle,
    // so its edges are inclusive.
    EXPECT_EQ(c.remove_points_in_bounds(512000.25, 6234000.5, 512010.0, 6234010.0).size(), 2u);
    EXPECT_EQ(c.size(), 1);
}

TEST(StandalonePoints, NearestTakesTheFirstOfEqualAndAnInclusiveLimit)
{
    PointCollection c;
    // E and N are both at distance 1 from the origin, so insertion order has to decide between
    // them.
    c.add_points({pt(1, 0, 0, "E"), pt(0, 1, 0, "N"), pt(5, 5, 0, "far")});
    auto n = c.find_nearest_point(0, 0);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->first->name, QStringLiteral("E"));
    EXPECT_EQ(n->first.get(), c[0].get()); // the stored object, not a copy
    EXPECT_TRUE(c.find_nearest_point(0, 0, 1.0));
    EXPECT_FALSE(c.find_nearest_point(0, 0, 0.999));
    // A limit of 0.0 is a real limit that admits an exact hit; it does not mean "no limit".
    n = c.find_nearest_point(5, 5, 0.0);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->second, 2);
    // Minimum x 10 is above maximum x 0, and the bounds are not swapped: the point at (5, 5) would
    // otherwise be removed.
    EXPECT_TRUE(c.remove_points_in_bounds(10, 0, 0, 10).empty());
}

TEST(StandalonePoints, ChangesAreAllOrNothingAndDropTheTable)
{
    PointCollection c;
    c.add_points({pt(1, 2, 3), pt(4, 5, 6, {}, false)});
    // Building the table also fills the cache. The local copy is kept to show that later changes
    // leave it alone.
    const PointCollection::Table before = c.to_array();
    EXPECT_TRUE(c.cache_valid());
    // The fourth number of a row is the visibility, 0.0 for a hidden point.
    EXPECT_EQ(before[1], (PointCollection::Row{4, 5, 6, 0.0}));
    // The valid point comes before the null one, so a size still at 2 shows that the batch is
    // checked before anything is added.
    EXPECT_EQ(data_error_of([&] { c.add_points({pt(7, 8, 9), nullptr}); }),
              QStringLiteral("Все элементы должны быть объектами Point3D"));
    EXPECT_EQ(c.size(), 2);
    EXPECT_EQ(data_error_of([&] { c.add_point(nullptr); }), QStringLiteral("Ожидается объект Point3D"));
    // Index and pointer are both bad here, and the index is reported first.
    EXPECT_EQ(data_error_of([&] { c.update_point(5, nullptr); }), QStringLiteral("Индекс точки вне диапазона"));
    EXPECT_EQ(data_error_of([&] { c.update_point(0, nullptr); }), QStringLiteral("Ожидается объект Point3D"));
    // remove_point refuses negative indices, unlike operator[], which counts them from the end.
    EXPECT_EQ(data_error_of([&] { c.remove_point(-1); }), QStringLiteral("Индекс точки вне диапазона"));
    c.add_point(pt(7, 8, 9));
    EXPECT_FALSE(c.cache_valid());
    EXPECT_EQ(before.size(), 2u);
    EXPECT_EQ(c.to_array().size(), 3u);
    // With three points the accepted indices run from -3 to 2, so 3 and -4 are the first ones
    // outside.
    EXPECT_EQ(c[-1]->x, 7.0);
    EXPECT_THROW(c[3], std::out_of_range);
    EXPECT_THROW(c[-4], std::out_of_range);
    // The removed point is handed back and the later ones move down by one.
    EXPECT_EQ(c.remove_point(0)->x, 1.0);
    EXPECT_EQ(c[0]->x, 4.0);
}

TEST(StandaloneProject, SettingsRulesInOrder)
{
    struct Case {
        ProjectSettings s;
        QString error;
    };
    // Starts from default settings and applies one change, so a case breaks no rule besides those
    // it names.
    auto with = [](auto f) {
        ProjectSettings s;
        f(s);
        return s;
    };
    // The first case breaks two rules and expects only the scale message, since checking stops at
    // the first failure. The mixing coefficient may be exactly 0 or 1, but 1.0000001 is refused:
    // there is no tolerance.
    const std::vector<Case> cases = {
        {with([](ProjectSettings& s) { s.scale = 0; s.kriging_alpha = 2; }), QStringLiteral("Масштаб должен быть больше 0")},
        {with([](ProjectSettings& s) { s.contour_step = -0.5; }), QStringLiteral("Высота сечения должна быть больше 0")},
        {with([](ProjectSettings& s) { s.thick_contour_step = 0; }),
         QStringLiteral("Шаг утолщенных горизонталей должен быть больше 0")},
        {with([](ProjectSettings& s) { s.kriging_alpha = 1.0000001; }),
         QStringLiteral("Коэффициент смешивания должен быть от 0 до 1")},
        {with([](ProjectSettings& s) { s.kriging_alpha = 0; }), QString()},
        {with([](ProjectSettings& s) { s.kriging_alpha = 1; }), QString()},
    };
    for (const Case& c : cases) {
        // Stays empty when validate() does not throw, which matches the empty text of the valid
        // cases.
        QString got;
        try {
            c.s.validate();
        } catch (const DataError& e) {
            got = e.message();
        }
        EXPECT_EQ(got, c.error);
    }
    EXPECT_DOUBLE_EQ(ProjectSettings{}.thick_contour_interval(), 5.0);
    // An unknown key is an error, while a map holding only some of the known keys is accepted.
    EXPECT_THROW(ProjectSettings::from_dict(DataMap{{QStringLiteral("colour"), 1}}), DataError);
    EXPECT_EQ(ProjectSettings::from_dict(DataMap{{QStringLiteral("scale"), 500}}).scale, 500);
}

TEST(StandaloneProject, ValidationReport)
{
    Project one;
    one.points.add_point(pt(1, 1, 1));
    auto r = one.validate();
    // A single point has only one x and is reported as lying on a line, in addition to the warning
    // about too few points.
    EXPECT_EQ(r.errors, QStringList{QStringLiteral("Все точки лежат на одной линии")});
    EXPECT_EQ(r.warnings, QStringList{QStringLiteral("Недостаточно точек для построения поверхности (минимум 3)")});

    Project hidden;
    // Three hidden points at one position give no line error, as hidden points are left out of
    // that check. They do count towards the minimum of three, so there is no warning either.
    hidden.points.add_points({pt(0, 0, 0, {}, false), pt(0, 0, 1, {}, false), pt(0, 0, 2, {}, false)});
    r = hidden.validate();
    EXPECT_TRUE(r.errors.isEmpty() && r.warnings.isEmpty());

    // Points sharing one x are reported as a line; points on a diagonal are not.
    Project column, slanted;
    column.points.add_points({pt(5, 0, 0), pt(5, 1, 0), pt(5, 7, 0)});
    slanted.points.add_points({pt(0, 0, 0), pt(1, 1, 0), pt(2, 2, 0)});
    EXPECT_EQ(column.validate().errors.size(), 1);
    EXPECT_TRUE(slanted.validate().errors.isEmpty());

    Project empty;
    empty.settings.scale = -1;
    r = empty.validate();
    EXPECT_EQ(r.errors, QStringList{QStringLiteral("Ошибка в настройках: Масштаб должен быть больше 0")});
    // An empty project gets this warning in place of the one about the minimum of three points.
    EXPECT_EQ(r.warnings, QStringList{QStringLiteral("Проект не содержит точек")});
}

TEST(StandaloneProject, DocumentFormRoundTripAndPath)
{
    Project p;
    p.points.add_points({pt(512000.125, 6234000.5, 101.25, QStringLiteral("Репер")), pt(1, 2, 3, {}, false)});
    p.surfaces.push_back(DataMap{{QStringLiteral("kind"), QStringLiteral("tin")}});
    // Sets the flag before saving, so that the clear flag on the copy shows it is not carried
    // over.
    p.mark_modified();
    const Project back = Project::from_dict(p.to_dict());
    EXPECT_FALSE(back.is_modified());
    // The surface added above does not survive the round trip.
    EXPECT_TRUE(back.surfaces.empty());
    ASSERT_EQ(back.points.size(), 2);
    EXPECT_EQ(back.points[0]->name, QStringLiteral("Репер"));
    // 512000.125 has an exact binary form, so plain equality is fair here.
    EXPECT_EQ(back.points[0]->x, 512000.125);
    EXPECT_FALSE(back.points[1]->is_visible);
    EXPECT_EQ(back.settings.to_dict(), p.settings.to_dict());

    DataMap bad_settings{{QStringLiteral("settings"), DataMap{{QStringLiteral("zoom"), 2}}}};
    EXPECT_THROW(Project::from_dict(bad_settings), DataError);
    DataMap no_z{{QStringLiteral("points"), DataList{DataMap{{QStringLiteral("x"), 1}, {QStringLiteral("y"), 2}}}}};
    EXPECT_THROW(Project::from_dict(no_z), DataError);
    // Text that looks like a number is still refused as a coordinate.
    DataMap text_x{{QStringLiteral("points"),
                    DataList{DataMap{{QStringLiteral("x"), "1"}, {QStringLiteral("y"), 2}, {QStringLiteral("z"), 3}}}}};
    EXPECT_EQ(data_error_of([&] { Project::from_dict(text_x); }), QStringLiteral("Координата X должна быть числом"));
    EXPECT_EQ(Project::from_dict(DataMap{}).settings.scale, 1000);

    p.set_file_path(QStringLiteral("/tmp/survey/site.json"));
    // Setting the path derives the project name from the file name without its extension, and
    // writes the directory into the settings.
    EXPECT_EQ(p.project_name(), QStringLiteral("site"));
    EXPECT_EQ(p.settings.location, QStringLiteral("/tmp/survey"));
    // The count of two includes the hidden point.
    EXPECT_EQ(p.to_string(), QStringLiteral("Project 'site': 2 points, 1 surfaces, scale 1:1000"));
}

TEST(StandaloneManager, SignalsAndStatusesInOrder)
{
    ProjectManager m;
    Recorder rec(m);
    // Without a project the call fails with a warning and sends no change signal.
    EXPECT_FALSE(m.add_point(1, 2, 3));
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("warning|⚠️ Нет открытого проекта")});
    rec.events.clear();
    m.create_new_project();
    EXPECT_TRUE(m.add_point(1, 2, 3, QStringLiteral("P1")));
    // The modified signal precedes the data signal, and the status text comes last, when the
    // change is complete.
    EXPECT_EQ(rec.events, (QStringList{QStringLiteral("created"), QStringLiteral("success|✅ Создан новый проект"),
                                       QStringLiteral("modified"), QStringLiteral("points"),
                                       QStringLiteral("success|➕ Добавлена точка P1 (1.00, 2.00, 3.00)")}));
    rec.events.clear();
    EXPECT_FALSE(m.add_point(QStringLiteral("east"), 2, 3));
    // A rejected point leaves the error as the only event, so neither the modified flag nor the
    // views are touched.
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("error|❌ Ошибка добавления точки: Координата X должна быть числом")});
    rec.events.clear();
    EXPECT_EQ(m.add_points({}), 0);
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("info|ℹ️ Точки не были добавлены")});
    rec.events.clear();
    EXPECT_FALSE(m.remove_point(4));
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("error|❌ Ошибка удаления точки: Индекс точки вне диапазона")});
    rec.events.clear();
    m.load_project(std::make_shared<Project>());
    // Loading announces each kind of data after the loaded signal, so every view refreshes even
    // for an empty project.
    EXPECT_EQ(rec.events, (QStringList{QStringLiteral("loaded"), QStringLiteral("points"), QStringLiteral("surfaces"),
                                       QStringLiteral("contours"), QStringLiteral("settings"),
                                       QStringLiteral("success|📂 Загружен проект: Новый проект")}));
    // The first close leaves no project open. The second one still reports, with a generic word in
    // place of the name.
    m.close_project();
    rec.events.clear();
    m.close_project();
    EXPECT_EQ(rec.events, QStringList{QStringLiteral("info|🔒 Проект 'проект' закрыт")});
}

TEST(StandaloneManager, VisibilityStatisticsAndSettings)
{
    ProjectManager m;
    m.create_new_project();
    m.add_points({pt(0, 0, 1), pt(0, 10, 2), pt(0, 20, 3, QStringLiteral("C"))});
    // Clears the modified flag left by adding points, so the later check shows that toggling
    // visibility does not set it.
    m.mark_project_saved();
    Recorder rec(m);
    m.toggle_points_visibility(true);
    // The points signal is sent even though no point changed.
    EXPECT_EQ(rec.events, (QStringList{QStringLiteral("points"), QStringLiteral("info|Все точки уже 👁️ показаны")}));
    rec.events.clear();
    // Fills the cached table, so the flag read after hiding proves that the toggle dropped the old
    // one.
    m.current_project()->points.to_array();
    m.toggle_points_visibility(false);
    EXPECT_EQ(rec.events.last(), QStringLiteral("info|Точки 🙈 скрыты (3 изменений)"));
    EXPECT_FALSE(m.is_project_modified());
    EXPECT_EQ(m.current_project()->points.to_array()[2][3], 0.0);
    // Hidden points would be missing from the statistics, bounds and nearest search that follow.
    m.toggle_points_visibility(true);
    rec.events.clear();
    m.get_project_statistics(); // equal x: no area text
    EXPECT_EQ(rec.events.last(), QStringLiteral("info|📈 Статистика: 3 точек (3 видимых)"));
    // The box becomes 40.5 wide and 20 high, which gives the area of 810.
    m.add_point(40.5, 0, 0);
    m.get_project_statistics();
    EXPECT_EQ(rec.events.last(), QStringLiteral("info|📈 Статистика: 4 точек (4 видимых), площадь: 810 м²"));
    m.get_project_bounds();
    EXPECT_EQ(rec.events.last(), QStringLiteral("info|📏 Границы проекта: 40.5 × 20.0 м"));
    // C is at (0, 20), one unit away on each axis, so the distance is the root of 2, shown as
    // 1.41.
    m.find_nearest_point(1, 19);
    EXPECT_EQ(rec.events.last(), QStringLiteral("info|🎯 Найдена точка C на расстоянии 1.41м"));
    ProjectSettings bad;
    bad.contour_step = 0;
    EXPECT_FALSE(m.update_project_settings(bad));
    EXPECT_EQ(rec.events.last(), QStringLiteral("error|❌ Ошибка в настройках: Высота сечения должна быть больше 0"));
    // The refused settings leave the project's earlier value in place.
    EXPECT_EQ(m.current_project()->settings.contour_step, 1.0);
    // The rectangle takes in the three points at x 0 and leaves out the one at 40.5.
    EXPECT_EQ(m.remove_points_in_bounds(-1, -1, 1, 30), 3);
    EXPECT_EQ(rec.events.last(), QStringLiteral("info|🔲 Удалено точек в контуре: 3"));
}

TEST(StandaloneManager, SurfaceOperationsBuildNothingAndSaySo)
{
    ProjectManager m;
    m.create_new_project();
    Recorder rec(m);
    EXPECT_FALSE(m.build_tin_surface());
    EXPECT_EQ(rec.events,
              QStringList{QStringLiteral("error|❌ Недостаточно точек для построения поверхности (минимум 3)")});
    // Three points off a common line pass the count check, so the refusal below is a warning and
    // no longer the error above.
    m.add_points({pt(0, 0, 1), pt(10, 0, 2), pt(0, 10, 3)});
    rec.events.clear();
    EXPECT_FALSE(m.build_tin_surface());
    EXPECT_FALSE(m.build_contours());
    // No surface signal and no success text: the views must not show a surface.
    ASSERT_EQ(rec.events.size(), 2);
    for (const QString& e : rec.events)
        EXPECT_TRUE(e.startsWith(QStringLiteral("warning|"))) << e.toStdString();
    rec.events.clear();
    m.clear_all_surfaces();
    // The change signals go out even when there was nothing to clear.
    EXPECT_EQ(rec.events, (QStringList{QStringLiteral("modified"), QStringLiteral("surfaces"),
                                       QStringLiteral("contours"), QStringLiteral("info|ℹ️ Поверхности уже очищены")}));
}

TEST(StandaloneManager, BrandColoursFileAndFallback)
{
    const BrandColorsResult shipped = load_brand_colors();
    EXPECT_TRUE(shipped.error.isEmpty());
    // The shipped file and the built-in fallback must hold the same colours, so a change to one
    // needs the same change in the other.
    EXPECT_EQ(shipped.colors, fallback_brand_colors());
    EXPECT_EQ(fallback_brand_colors().size(), 3u);

    QTemporaryDir dir;
    // Returns the path. The file object is destroyed on return, which flushes the text before the
    // reader opens the file. EXPECT is used because ASSERT cannot return from a lambda that yields
    // a value.
    auto write = [&](const char* name, const QByteArray& text) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    const auto own = read_brand_colors(write("a.json", R"({"brandColors": [{"name": "Синий", "hex": "#0000FF"}]})"));
    EXPECT_TRUE(own.error.isEmpty());
    EXPECT_EQ(own.colors, (BrandColors{{QStringLiteral("Синий"), QStringLiteral("#0000FF")}}));
    // A readable file without the key gives an empty list, not the fallback.
    EXPECT_TRUE(read_brand_colors(write("b.json", R"({"other": []})")).colors.empty());
    // The second entry has no hex value, and that discards the whole file: the complete entry A is
    // not kept.
    const auto broken = read_brand_colors(write("c.json", R"({"brandColors": [{"name": "A", "hex": "#1"}, {"name": "B"}]})"));
    EXPECT_FALSE(broken.error.isEmpty());
    EXPECT_EQ(broken.colors, fallback_brand_colors());
    EXPECT_EQ(read_brand_colors(dir.filePath(QStringLiteral("missing.json"))).colors, fallback_brand_colors());
}
