// The project document: the list families in the file's order, and the whole-project
// operations of New, Close and Open.
#include "project/project.h"

#include "project/project_document.h"

#include <gtest/gtest.h>

#include <QDir>

#include <map>
#include <string>

using namespace project;

namespace {

// Written out by hand: the member each file list name belongs to.
const std::map<std::string, ModelList<AreaSymbolRecord> Project::*>& area_members()
{
    // Pointers to members, so one table serves whichever Project a test holds: p.*member picks the
    // list. A key without a row makes at() throw and the test fail.
    static const std::map<std::string, ModelList<AreaSymbolRecord> Project::*> m = {
        {"forest_areas", &Project::forest_areas},
        {"sparse_forest_areas", &Project::sparse_forest_areas},
        {"forest_regrowth_areas", &Project::forest_regrowth_areas},
        {"windfall_areas", &Project::windfall_areas},
        {"clearcut_areas", &Project::clearcut_areas},
        {"forest_dxf_areas", &Project::forest_dxf_areas},
        {"bush_dxf_areas", &Project::bush_dxf_areas},
        {"herb_dxf_areas", &Project::herb_dxf_areas},
        {"garden_dxf_areas", &Project::garden_dxf_areas},
        {"aquatic_dxf_areas", &Project::aquatic_dxf_areas},
        {"surface_dxf_areas", &Project::surface_dxf_areas},
        {"landslide_areas", &Project::landslide_areas},
        {"grass_areas", &Project::grass_areas},
        {"tall_grass_areas", &Project::tall_grass_areas},
        {"garden_areas", &Project::garden_areas},
        {"reed_areas", &Project::reed_areas},
        {"bush_areas", &Project::bush_areas},
        {"lawn_areas", &Project::lawn_areas},
        {"stone_areas", &Project::stone_areas},
        {"gravel_areas", &Project::gravel_areas},
        {"boulder_areas", &Project::boulder_areas},
        {"talus_areas", &Project::talus_areas},
        {"bog_areas", &Project::bog_areas}};
    return m;
}

// The eight lists of single signs. The map sorts by name, so the order under test comes from
// SIGN_LIST_KEYS and not from the way the rows are written here.
const std::map<std::string, ModelList<PointSignPlacement> Project::*>& point_sign_members()
{
    static const std::map<std::string, ModelList<PointSignPlacement> Project::*> m = {
        {"geodetic_symbols", &Project::geodetic_symbols},   {"geological_symbols", &Project::geological_symbols},
        {"structure_symbols", &Project::structure_symbols}, {"networks_symbols", &Project::networks_symbols},
        {"roads_symbols", &Project::roads_symbols},         {"hydro_symbols", &Project::hydro_symbols},
        {"landmark_symbols", &Project::landmark_symbols},   {"trees_symbols", &Project::trees_symbols}};
    return m;
}

// The five line lists share SIGN_LIST_KEYS with the point signs and start there at index 8.
const std::map<std::string, ModelList<LineSignRecord> Project::*>& line_sign_members()
{
    static const std::map<std::string, ModelList<LineSignRecord> Project::*> m = {
        {"lines_networks_symbols", &Project::lines_networks_symbols},
        {"lines_fences_symbols", &Project::lines_fences_symbols},
        {"lines_vegetation_symbols", &Project::lines_vegetation_symbols},
        {"lines_walls_symbols", &Project::lines_walls_symbols},
        {"lines_railways_symbols", &Project::lines_railways_symbols}};
    return m;
}

const std::map<std::string, ModelList<ReliefSymbolRecord> Project::*>& relief_members()
{
    static const std::map<std::string, ModelList<ReliefSymbolRecord> Project::*> m = {
        {"cliff_symbols", &Project::cliff_symbols},
        {"rock_symbols", &Project::rock_symbols},
        {"slope_symbols", &Project::slope_symbols},
        {"slope_fortified_symbols", &Project::slope_fortified_symbols}};
    return m;
}

// North comes before east here, while the QPointF values in these tests hold east as x and north
// as y. Swapping the two would still compile.
PointPtr pt(const char* name, double north, double east, double h)
{
    return make_point(QString::fromLatin1(name), north, east, h);
}

// A point is keyed by its name and not by its position in the list, so the keys below refer to
// points "1" and "2" wherever they stand.
SceneObjectKey point_key(const QString& name) { return SceneObjectKey{QStringLiteral("point"), {name}}; }

// A project with something in every list, in the keyed state and in the history.
void fill(Project& p)
{
    // The stray point takes part in no contour, triangle or sign; it is held by the point list
    // alone.
    const PointPtr a = pt("1", 5432100.25, 612345.5, 101.5), b = pt("2", 5432110.0, 612350.0, 102.0),
                   c = pt("3", 5432105.0, 612360.0, 100.0), stray = pt("0", 0.0, 0.0, 0.0);
    // Scale, interval and thick step differ from what reset_header puts back (500 against 1000,
    // 0.25 against 0.5, 4 against 5), so a field that was not reset shows up in the checks.
    p.project_name = QStringLiteral("Участок 7");
    p.project_folder = QDir::tempPath();
    p.survey_scale = QStringLiteral("500");
    p.contour_height = QStringLiteral("0.25");
    p.thick_contour_step = QStringLiteral("4");
    p.msk_name = QStringLiteral("МСК-50");
    p.msk_prj = QStringLiteral("PROJCS[]");
    p._project_file_path = QStringLiteral("/somewhere/p.json");
    p.points = std::vector<PointPtr>{a, b, c, stray};
    // Contours and triangles hold the same PointPtr objects as the point list, not copies of the
    // points.
    p.completed_contours = std::vector<std::vector<PointPtr>>{{a, b, c}};
    p.tin_triangles = std::vector<TinTriangle>{TinTriangle{{a, b, c}}};
    p.locked_edges.insert({QStringLiteral("1"), QStringLiteral("2")});
    ElevationContour ec;
    ec.elevation = 101.0;
    ec.polylines = {{QPointF(612345.0, 5432100.0), QPointF(612350.0, 5432101.0)}};
    p.elevation_contours = std::vector<ElevationContour>{ec};
    p.structural_lines = std::vector<StructuralLineEntry>{StructuralLine{{a, b}, {b}}};
    // One record goes into each list of the four families: 8 point signs, 5 line signs, 4 relief
    // and 23 area lists give the 40 that the New test expects.
    for (auto* list : p.point_sign_lists())
        list->push_back(PointSignPlacement{});
    for (auto* list : p.line_sign_lists())
        list->push_back(LineSignRecord{});
    for (auto* list : p.relief_lists())
        list->push_back(ReliefSymbolRecord{{a, b}, {c}, {}, {}});
    for (auto* list : p.area_lists())
        list->push_back(AreaSymbolRecord{{a, b, c}, {}, {}, {}});
    // Both optional lists get a value with elements in it, so the later checks can tell emptied,
    // absent and left alone apart.
    p.grid_nodes = std::vector<GridNode>(2);
    p.surface_contours = std::vector<SurfaceContourMeta>(1);
    p.draw_elements.push_back(std::make_shared<DrawElement>());
    p.project_records_as_read.signs.objects[0].push_back(DataMap{{QStringLiteral("x"), DataValue(1)}});
    // State keyed by object lives outside the lists: emptying the lists would not remove these
    // styles, hidden keys, label offsets and z orders, so each has to be cleared for itself.
    p.scene_object_style_overrides.set(point_key("1"), {{QStringLiteral("color"), DataValue("#ff0000")}});
    p.deleted_scene_object_keys.insert(point_key("2"));
    p._point_label_offsets_world.insert(QStringLiteral("3"), QPointF(1.5, -2.0));
    p.scene_object_z_orders.emplace_back(point_key("1"), QStringLiteral("above_points"));
    // One command on each stack, so that clearing undo but forgetting redo would be noticed.
    p.undo_stack.push_back(std::make_unique<Command>(QStringLiteral("a")));
    p.redo_stack.push_back(std::make_unique<Command>(QStringLiteral("b")));
    p.project_dirty = true;
}

// Sums the sizes over the four families through the same list functions that fill uses, so a list
// missing from one of them is missed by both; the order test and the count of 40 cover that.
std::size_t records_in_families(Project& p)
{
    std::size_t n = 0;
    for (auto* l : p.point_sign_lists())
        n += l->size();
    for (auto* l : p.line_sign_lists())
        n += l->size();
    for (auto* l : p.relief_lists())
        n += l->size();
    for (auto* l : p.area_lists())
        n += l->size();
    return n;
}

} // namespace

TEST(TheProject, ListFamiliesFollowTheFileListNames)
{
    Project p;
    const auto areas = p.area_lists();
    // The sizes are checked first, and fatally, because the loop indexes AREA_LIST_KEYS with
    // positions of the project's own list.
    ASSERT_EQ(areas.size(), AREA_LIST_KEYS.size());
    // Addresses are compared, not contents: in a fresh project the lists are all empty and two
    // swapped ones would look equal.
    for (std::size_t i = 0; i < areas.size(); ++i)
        EXPECT_EQ(areas[i], &(p.*area_members().at(AREA_LIST_KEYS[i]))) << AREA_LIST_KEYS[i];
    const auto signs = p.point_sign_lists();
    for (std::size_t i = 0; i < signs.size(); ++i)
        EXPECT_EQ(signs[i], &(p.*point_sign_members().at(SIGN_LIST_KEYS[i]))) << SIGN_LIST_KEYS[i];
    const auto lines = p.line_sign_lists();
    // Line list i belongs to key 8 + i, so i = 2 is checked against SIGN_LIST_KEYS[10].
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], &(p.*line_sign_members().at(SIGN_LIST_KEYS[8 + i]))) << SIGN_LIST_KEYS[8 + i];
    const auto relief = p.relief_lists();
    for (std::size_t i = 0; i < relief.size(); ++i)
        EXPECT_EQ(relief[i], &(p.*relief_members().at(RELIEF_LIST_KEYS[i]))) << RELIEF_LIST_KEYS[i];
}

// New and Close: nothing of the old project is left, and every list's generation moves
// (caches keyed on it rebuild even where a list was empty already).
TEST(TheProject, NewLeavesNothingOfTheOldProject)
{
    Project p;
    fill(p);
    ASSERT_EQ(records_in_families(p), 40u);
    // Counters are read after fill, since filling may move them too; what counts is the change
    // made by the reset alone.
    const std::uint64_t points_gen = p.points.generation(), boundaries_gen = p.completed_contours.generation();
    const qint64 hidden_rev = p._deleted_scene_keys_revision;
    const std::uint64_t offsets_rev = p._point_label_offsets_revision, model_rev = p.model_revision;

    // New is these three steps together: the checks below look at their joint result, for the
    // model, the header and the history.
    p.clear_model();
    p.reset_header(QStringLiteral("Новый проект"));
    p.reset_history();

    EXPECT_TRUE(p.points.empty());
    EXPECT_TRUE(p.completed_contours.empty());
    EXPECT_TRUE(p.tin_triangles.empty());
    EXPECT_TRUE(p.locked_edges.empty());
    EXPECT_TRUE(p.elevation_contours.empty());
    EXPECT_TRUE(p.structural_lines.empty());
    EXPECT_TRUE(p.draw_elements.empty());
    EXPECT_EQ(records_in_families(p), 0u);
    // Emptied, not absent: an absent list means "never built" to the readers.
    ASSERT_TRUE(p.grid_nodes.has_value());
    EXPECT_TRUE(p.grid_nodes->empty());
    ASSERT_TRUE(p.surface_contours.has_value());
    EXPECT_TRUE(p.surface_contours->empty());
    EXPECT_TRUE(p.project_records_as_read.signs.objects[0].empty());
    // Generations must grow and not merely differ, while the two revisions of the keyed state
    // further down only have to change.
    EXPECT_GT(p.points.generation(), points_gen);
    EXPECT_GT(p.completed_contours.generation(), boundaries_gen);

    EXPECT_TRUE(p.scene_object_style_overrides.empty());
    EXPECT_TRUE(p.deleted_scene_object_keys.isEmpty());
    EXPECT_NE(p._deleted_scene_keys_revision, hidden_rev);
    EXPECT_TRUE(p._point_label_offsets_world.isEmpty());
    EXPECT_NE(p._point_label_offsets_revision, offsets_rev);
    EXPECT_TRUE(p.scene_object_z_orders.empty());

    EXPECT_EQ(p.project_name, QStringLiteral("Новый проект"));
    EXPECT_TRUE(p.project_folder.isEmpty());
    EXPECT_EQ(p.survey_scale, QStringLiteral("1000"));
    EXPECT_EQ(p.contour_height, QStringLiteral("0.5"));
    EXPECT_EQ(p.thick_contour_step, QStringLiteral("5"));
    EXPECT_TRUE(p.msk_name.isEmpty());
    EXPECT_TRUE(p.msk_prj.isEmpty());
    EXPECT_TRUE(p._project_file_path.isEmpty());
    // The placeholder name together with an empty folder does not count as a named project.
    EXPECT_FALSE(p.has_named_project());

    EXPECT_TRUE(p.undo_stack.empty());
    EXPECT_TRUE(p.redo_stack.empty());
    EXPECT_GT(p.model_revision, model_rev);
}

// Open: the file's model replaces every list, each family record lands in the list of
// its own file name, and the file's keyed state replaces the open one's.
TEST(TheProject, OpenReplacesEveryListAndTheKeyedState)
{
    Project p;
    fill(p);
    ProjectModel m;
    m.header.name = QStringLiteral("Съёмка");
    m.header.folder = QStringLiteral("/data/s");
    m.header.survey_scale = QStringLiteral("2000");
    const PointPtr q = pt("Q", 7000000.0, 400000.0, 5.0), r = pt("R", 7000010.0, 400000.0, 5.0),
                   s = pt("S", 7000000.0, 400010.0, 5.0);
    m.points = {q, r, s};
    // The second boundary runs the other way round, so completed_contours[1][1] must be s; a
    // reader that reordered vertices or repeated the first boundary would give r.
    m.boundaries = {{q, r, s}, {q, s, r}};
    // Each record carries the file name of its list as its symbol_id. After the replacement a
    // record in the wrong list then betrays itself, though every list holds just one.
    for (std::size_t i = 0; i < m.point_signs.size(); ++i) {
        PointSignPlacement sign;
        sign.symbol_id = QString::fromLatin1(SIGN_LIST_KEYS[i]);
        m.point_signs[i].push_back(sign);
    }
    for (std::size_t i = 0; i < m.line_signs.size(); ++i) {
        LineSignRecord line;
        line.symbol_id = QString::fromLatin1(SIGN_LIST_KEYS[8 + i]);
        m.line_signs[i].push_back(line);
    }
    for (std::size_t i = 0; i < m.areas.size(); ++i) {
        AreaSymbolRecord area;
        area.symbol_id = QString::fromLatin1(AREA_LIST_KEYS[i]);
        m.areas[i].push_back(area);
    }
    // Relief lists are told apart by length instead: 1, 2, 3 and 4 records, so the first must end
    // with one and the last with four.
    for (std::size_t i = 0; i < m.relief.size(); ++i)
        m.relief[i] = std::vector<ReliefSymbolRecord>(i + 1);
    m.label_offsets = {LabelOffsetEntry{QStringLiteral("Q"), QPointF(0.5, 0.25)}};
    const qint64 hidden_rev = p._deleted_scene_keys_revision;

    // The model is moved in, so m must not be read afterwards; the expected values below are
    // therefore spelled out or taken from q and s.
    p.replace_with(std::move(m), QStringLiteral("relative/dir/../s.json"));

    EXPECT_EQ(p.project_name, QStringLiteral("Съёмка"));
    EXPECT_EQ(p.survey_scale, QStringLiteral("2000"));
    // The model's header sets no coordinate system, so the old project's name for it must give way
    // to an empty string and not linger.
    EXPECT_EQ(p.msk_name, QString());
    EXPECT_TRUE(p.has_named_project());
    ASSERT_EQ(p.points.size(), 3u);
    // Equality of the pointers: the project takes over the model's point objects themselves.
    EXPECT_EQ(p.points[0], q);
    ASSERT_EQ(p.completed_contours.size(), 2u);
    EXPECT_EQ(p.completed_contours[1][1], s);
    EXPECT_TRUE(p.tin_triangles.empty());
    EXPECT_TRUE(p.locked_edges.empty());
    EXPECT_TRUE(p.draw_elements.empty());
    // Unlike New, Open leaves grid_nodes absent when the model has none, while surface_contours is
    // present and empty.
    ASSERT_TRUE(p.surface_contours.has_value());
    EXPECT_TRUE(p.surface_contours->empty());
    EXPECT_FALSE(p.grid_nodes.has_value());
    // Looks up by name through the handwritten table and not through area_lists(), so a wrong
    // order in that function cannot hide itself.
    for (const auto& [name, member] : area_members()) {
        ASSERT_EQ((p.*member).size(), 1u) << name;
        EXPECT_EQ((p.*member)[0].symbol_id, QString::fromStdString(name));
    }
    for (const auto& [name, member] : point_sign_members()) {
        ASSERT_EQ((p.*member).size(), 1u) << name;
        EXPECT_EQ((p.*member)[0].symbol_id, QString::fromStdString(name));
    }
    for (const auto& [name, member] : line_sign_members()) {
        ASSERT_EQ((p.*member).size(), 1u) << name;
        EXPECT_EQ((p.*member)[0].symbol_id, QString::fromStdString(name));
    }
    EXPECT_EQ(p.cliff_symbols.size(), 1u);
    EXPECT_EQ(p.slope_fortified_symbols.size(), 4u);

    EXPECT_TRUE(p.scene_object_style_overrides.empty());
    EXPECT_TRUE(p.deleted_scene_object_keys.isEmpty());
    EXPECT_NE(p._deleted_scene_keys_revision, hidden_rev);
    EXPECT_TRUE(p.scene_object_z_orders.empty());
    // Just the file's offset for Q is left; the one fill stored for point "3" must not be merged
    // in.
    ASSERT_EQ(p._point_label_offsets_world.size(), 1);
    EXPECT_EQ(p._point_label_offsets_world.value(QStringLiteral("Q")), QPointF(0.5, 0.25));

    EXPECT_TRUE(p.undo_stack.empty());
    EXPECT_TRUE(p.redo_stack.empty());
    // The stored path is absolute and tidied: "relative/dir/../s.json" becomes "relative/s.json"
    // under the current directory, so a later change of that directory does not move the project's
    // file.
    EXPECT_EQ(p._project_file_path, QDir::current().absoluteFilePath(QStringLiteral("relative/s.json")));
}
