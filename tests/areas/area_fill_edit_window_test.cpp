// Single fill elements in the real window: a click inside an area picks one element, a
// Delete, Move, Rotate or Scale of one element materialises the fill into its record as
// one undo step, and the stored list survives Save and Open.
#include "areas/area_fill_scene.h"
#include "surface/main_window_surface_host.h"
#include "transform/transform_tools.h"
#include "areas/project_area_fills.h"
#include "common/isolated_settings.h"
#include "common/project_window.h"
#include "project/project_operations.h"
#include "selection/delete_scene_objects_gui.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "transform/move_scene_objects_gui.h"
#include "transform/plan_transform.h"
#include "transform/rotate_scale_commands_gui.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// Edits single elements of area fills in a full project window and checks the record, the fill
// cache, the undo stack and the saved file. A fill is generated until its record holds a stored
// list; the first edit of one element writes the whole list into the record with that element
// changed, and undo takes the list away again so that generation resumes. An element key names a
// cache entry, an element word and an index in the list, and cache entries skip short contours, so
// an entry number can differ from a record index.
PointPtr make_point(const QString& name, double e, double n)
{
    auto p = std::make_shared<Point>();
    p->name = name;
    p->east = e;
    p->north = n;
    p->height = 100.0;
    return p;
}

struct FillSite : ProjectWindow {
    // Returns the corners counter-clockwise from the south-west and adds the same shared points to
    // the project, so contour and point list hold one set of objects. Tag "h" names them h1 to h4;
    // each area needs its own tag to keep names apart.
    std::vector<PointPtr> square(double e, double n, double side, const QString& tag)
    {
        std::vector<PointPtr> c = {make_point(tag + "1", e, n), make_point(tag + "2", e + side, n),
                                   make_point(tag + "3", e + side, n + side), make_point(tag + "4", e, n + side)};
        std::vector<PointPtr> all = mw.project().points.vec();
        all.insert(all.end(), c.begin(), c.end());
        mw.project().points.assign(all);
        return c;
    }
};

// Keeps positions only, so comparing two results ignores the block's turn; the rotate test checks
// that separately.
std::vector<QPointF> centres(const std::vector<FillBlockPlacement>& p)
{
    std::vector<QPointF> out;
    for (const FillBlockPlacement& f : p)
        out.emplace_back(f.east, f.north);
    return out;
}

} // namespace

TEST(AreaFillEdit, DeleteOnePlacementThroughTheCacheNumberAndReopen)
{
    // Declared before the window, so it is set up first and destroyed last.
    IsolatedSettings settings;
    FillSite s;
    // Record 0 has two points and no cache entry: entry 0 is record 1.
    AreaSymbolRecord short_one;
    short_one.contour = {make_point("s1", 0, 0), make_point("s2", 5, 0)};
    short_one.symbol_id = "steppe_grass";
    AreaSymbolRecord herb;
    herb.contour = s.square(412000, 6172000, 30, "h");
    herb.symbol_id = "steppe_grass";
    herb.block_name = QString::fromUtf8("406_Растительность_травяная_степная_ковыль_типчак_и_др");
    s.mw.project().herb_dxf_areas.assign({short_one, herb});
    s.w->fit_to_content();
    // Entry 0 of the cache is read, although the record is number 1. This is a copy, as the
    // command below replaces the fill it comes from.
    const std::vector<QPointF> before = centres(project_area_fills(s.mw.project(), "herb_dxf")->areas[0].placements);
    ASSERT_GT(before.size(), 4u);

    // The key's 0 is the cache entry and has to be mapped to record 1; 3 is the index in its
    // placements, which share the word "tree" with other kinds.
    auto cmd = std::make_unique<DeleteSceneObjectsCommand>(
        s.w->workbench(), std::vector<SceneObjectKey>{scene_key("herb_dxf", {qint64(0), QStringLiteral("tree"), qint64(3)})});
    ASSERT_TRUE(s.mw.execute_command(std::move(cmd)));
    std::vector<QPointF> want = before;
    // Dropping one entry from the generated list gives the whole expectation: the other placements
    // must keep their places and order.
    want.erase(want.begin() + 3);
    ASSERT_TRUE(s.mw.project().herb_dxf_areas[1].stored.placements);
    EXPECT_EQ(centres(*s.mw.project().herb_dxf_areas[1].stored.placements), want);
    // Using the entry number as a record index would have written the list here.
    EXPECT_FALSE(s.mw.project().herb_dxf_areas[0].stored.placements);
    EXPECT_EQ(centres(project_area_fills(s.mw.project(), "herb_dxf")->areas[0].placements), want);

    // Undo gives the generated fill back; redo takes the same placement again.
    s.mw.undo_last_action();
    // The field must become absent again. An empty list would mean a fill with no placements, and
    // nothing would be generated.
    EXPECT_FALSE(s.mw.project().herb_dxf_areas[1].stored.placements);
    EXPECT_EQ(centres(project_area_fills(s.mw.project(), "herb_dxf")->areas[0].placements), before);
    s.mw.redo_last_action();
    EXPECT_EQ(centres(project_area_fills(s.mw.project(), "herb_dxf")->areas[0].placements), want);

    // The deleted placement stays deleted after Save and Open.
    ASSERT_TRUE(project::save_project(s.mw).written);
    MainWindow o;
    // Set before opening, so that a question asked while the file loads goes to the script and not
    // to a dialog on screen.
    o.set_dialogs(std::make_unique<ScriptedDialogService>());
    ASSERT_TRUE(project::open_project_file(o, QDir(s.dir.path()).filePath(QStringLiteral("Участок.json"))));
    ASSERT_EQ(o.project().herb_dxf_areas.size(), 1u); // the 2-point record is not kept by the file
    // Without the short record the index is now 0, the same as the entry number.
    ASSERT_TRUE(o.project().herb_dxf_areas[0].stored.placements);
    EXPECT_EQ(centres(project_area_fills(o.project(), "herb_dxf")->areas[0].placements), want);
}

TEST(AreaFillEdit, StoredListsRoundTripAndEmptyOnesStayPresent)
{
    IsolatedSettings settings;
    FillSite s;
    AreaSymbolRecord grass;
    grass.contour = s.square(412000, 6172000, 30, "g");
    // Present but empty differs from absent: it says that the fill has no strokes and stops the
    // generator. The file has to keep that difference.
    grass.stored.strokes = std::vector<FillSegment>{};
    AreaSymbolRecord lawn;
    lawn.contour = s.square(412100, 6172000, 30, "l");
    lawn.stored.circles = std::vector<FillCircle>{{412101.5, 6172002.25, 0.1, true}};
    lawn.stored.tree_radius = 0.3;
    AreaSymbolRecord stone;
    stone.contour = s.square(412200, 6172000, 30, "s");
    // These corners are far from the contour, so the test also shows that stored shapes come back
    // as written, without being fitted to the area.
    stone.stored.triangles = std::vector<FillRing>{{{1, 2}, {3, 4}, {5, 6.5}}};
    AreaSymbolRecord surf;
    surf.contour = s.square(412300, 6172000, 30, "p");
    surf.symbol_id = "polygonal_surface";
    SurfaceOutlineMark m;
    m.kind = "outline_polygon";
    m.east = 412301;
    m.width_m = 4.5;
    // Beyond a full turn: saving and opening must not reduce it to -15.
    m.rotation_deg = -375;
    surf.stored.outline_marks = std::vector<SurfaceOutlineMark>{m};
    s.mw.project().grass_areas.assign({grass});
    s.mw.project().lawn_areas.assign({lawn});
    s.mw.project().stone_areas.assign({stone});
    s.mw.project().surface_dxf_areas.assign({surf});
    ASSERT_TRUE(project::save_project(s.mw).written);
    MainWindow o;
    o.set_dialogs(std::make_unique<ScriptedDialogService>());
    ASSERT_TRUE(project::open_project_file(o, QDir(s.dir.path()).filePath(QStringLiteral("Участок.json"))));
    ASSERT_EQ(o.project().grass_areas.size(), 1u);
    ASSERT_TRUE(o.project().grass_areas[0].stored.strokes);
    EXPECT_TRUE(o.project().grass_areas[0].stored.strokes->empty());
    // Presence is kept per list: storing strokes does not make the other lists present.
    EXPECT_FALSE(o.project().grass_areas[0].stored.lines);
    ASSERT_TRUE(o.project().lawn_areas[0].stored.circles);
    EXPECT_EQ(o.project().lawn_areas[0].stored.circles->at(0).north, 6172002.25);
    EXPECT_TRUE(o.project().lawn_areas[0].stored.circles->at(0).filled);
    EXPECT_EQ(o.project().lawn_areas[0].stored.tree_radius, std::optional<double>(0.3));
    ASSERT_TRUE(o.project().stone_areas[0].stored.triangles);
    EXPECT_EQ(o.project().stone_areas[0].stored.triangles->at(0)[2], QPointF(5, 6.5));
    ASSERT_TRUE(o.project().surface_dxf_areas[0].stored.outline_marks);
    EXPECT_EQ(o.project().surface_dxf_areas[0].stored.outline_marks->at(0).rotation_deg, -375);
    EXPECT_EQ(o.project().surface_dxf_areas[0].stored.outline_marks->at(0).width_m, 4.5);
    // The cache shows the stored lists after Open as before Save.
    EXPECT_TRUE(project_area_fills(o.project(), "grass")->areas[0].fill.strokes.empty());
    EXPECT_EQ(project_area_fills(o.project(), "surface_dxf")->areas[0].outline_marks.size(), 1u);
}

TEST(AreaFillEdit, AClickInsidePicksOneElement)
{
    IsolatedSettings settings;
    FillSite s;
    AreaSymbolRecord garden;
    garden.contour = s.square(412000, 6172000, 12, "g");
    s.mw.project().garden_areas.assign({garden});
    s.mw.show();
    // The view has to be settled before s.at turns plan coordinates into scene coordinates,
    // because the click point depends on the fit.
    s.w->fit_to_content();
    // The garden circle at (6, 6) of the square.
    const auto hit = s.w->scene()._find_nearest_scene_object(QPointF(s.at(412006, 6172006)));
    ASSERT_TRUE(hit);
    // A 12 m garden has trees at (0, 0), (0, 6), (6, 0) and (6, 6), so the click is on index 3.
    // The key names that tree and not the area's fill.
    EXPECT_EQ(hit->key, scene_key("garden", {qint64(0), QStringLiteral("tree"), qint64(3)}));
    ASSERT_TRUE(hit->selection_circle);
    EXPECT_EQ(hit->control_points.size(), 5u);
}

TEST(AreaFillEdit, PickAndSelectionCircles)
{
    SceneObject lawn_dot;
    lawn_dot.key = scene_key("lawn", {qint64(0), QStringLiteral("circle"), qint64(0)});
    lawn_dot.shape = "circle";
    lawn_dot.radius_px = 10;
    apply_area_pattern_pick_metadata(lawn_dot);
    EXPECT_EQ(lawn_dot.pick_radius_px, std::optional<double>(21.0));
    EXPECT_TRUE(lawn_dot.pick_interior);
    // The same 10 px radius gives 21 for a lawn dot and 46 for a bush, so the kind in the key
    // decides. The copied pick radius is cleared first, or the lawn value would still be in the
    // object.
    SceneObject bush = lawn_dot;
    bush.key = scene_key("bush", {qint64(0), QStringLiteral("tree"), qint64(0)});
    bush.pick_radius_px.reset();
    apply_area_pattern_pick_metadata(bush);
    apply_area_pattern_selection_affordance(bush);
    EXPECT_EQ(bush.pick_radius_px, std::optional<double>(46.0));
    ASSERT_TRUE(bush.selection_circle);
    EXPECT_DOUBLE_EQ(std::get<2>(*bush.selection_circle), 39.0);
    // A fill key or a relief element is no pattern key and stays as it is.
    SceneObject fill = lawn_dot;
    fill.key = scene_key("lawn", {qint64(0), QStringLiteral("fill")});
    fill.pick_radius_px.reset();
    apply_area_pattern_pick_metadata(fill);
    EXPECT_FALSE(fill.pick_radius_px);
    EXPECT_FALSE(is_area_symbol_pattern_key(scene_key("slope_symbol", {qint64(0), QStringLiteral("stroke"), qint64(0)})));
    // A bush cell of a main circle and eight satellites counts seven.
    std::vector<FillCircle> cell(9, FillCircle{0, 0, 1, true});
    // Unfilled marks the main circle of a cell. Counting from it stops at seven, itself and six
    // satellites, though eight follow; counting from a satellite gives one, and index 9, past the
    // end, gives zero.
    cell[0].filled = false;
    EXPECT_EQ(bush_circle_group_length(cell, 0), 7u);
    EXPECT_EQ(bush_circle_group_length(cell, 3), 1u);
    EXPECT_EQ(bush_circle_group_length(cell, 9), 0u);
    // A surface record without symbol whose block is the spotted one keeps marks.
    AreaSymbolRecord r;
    r.block_name = QString::fromUtf8("462_б_Поверхности_пятнистые");
    // With no second argument to consult, the block name of the record decides alone which list
    // holds the elements.
    EXPECT_EQ(surface_dxf_pattern_field(r, nullptr), "outline_marks");
    r.block_name = "gabion_surface";
    EXPECT_EQ(surface_dxf_pattern_field(r, nullptr), "placements");
}

TEST(AreaFillEdit, AMovedAreaTakesItsStoredFillAlong)
{
    IsolatedSettings settings;
    FillSite s;
    AreaSymbolRecord grass;
    grass.contour = s.square(412000, 6172000, 30, "g");
    // Stored strokes are in plan coordinates, so they do not follow the contour by themselves; a
    // move of the whole area has to shift them too. By (5, -2) the start goes from (412001,
    // 6172001) to (412006, 6171999).
    grass.stored.strokes = std::vector<FillSegment>{{QPointF(412001, 6172001), QPointF(412001, 6172002)}};
    s.mw.project().grass_areas.assign({grass});
    s.w->fit_to_content();
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<MoveSceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("grass", {qint64(0), QStringLiteral("fill")})}, QPointF(5, -2))));
    ASSERT_TRUE(s.mw.project().grass_areas[0].stored.strokes);
    EXPECT_EQ(s.mw.project().grass_areas[0].stored.strokes->at(0).a, QPointF(412006, 6171999));
    EXPECT_EQ(s.mw.project().grass_areas[0].contour[0]->east, 412005);
    s.mw.undo_last_action();
    EXPECT_EQ(s.mw.project().grass_areas[0].stored.strokes->at(0).a, QPointF(412001, 6172001));
}

namespace {

using MakeCommand = std::function<std::unique_ptr<MoveSceneObjectsCommand>(MainWindow*, std::vector<SceneObjectKey>)>;

// Pairs a command with the plain coordinate mapping it should apply, so one test body can work out
// the expected stroke for move, rotate and scale.
struct ElementTransform {
    const char* name;
    PlanTransform transform;
    MakeCommand make;
};

std::vector<ElementTransform> element_transforms()
{
    // The lambdas copy this point, because they are called after the function has returned.
    const QPointF base(412010, 6172010);
    return {
        {"move", PlanTransform::translation(QPointF(3.5, -1.25)),
         [](MainWindow* mw, std::vector<SceneObjectKey> k) {
             return std::make_unique<MoveSceneObjectsCommand>(&surface_host(*mw), std::move(k), QPointF(3.5, -1.25));
         }},
        {"rotate", PlanTransform::rotation(base, 90),
         [base](MainWindow* mw, std::vector<SceneObjectKey> k) {
             return std::make_unique<RotateSceneObjectsCommand>(&surface_host(*mw), std::move(k), base, 90);
         }},
        {"scale", PlanTransform::scaling(base, 2),
         [base](MainWindow* mw, std::vector<SceneObjectKey> k) {
             return std::make_unique<ScaleSceneObjectsCommand>(&surface_host(*mw), std::move(k), base, 2);
         }},
    };
}

} // namespace

TEST(AreaFillEdit, MoveRotateScaleOneStrokeOfAGeneratedFill)
{
    for (const ElementTransform& t : element_transforms()) {
        SCOPED_TRACE(t.name);
        // Each transform gets a new window, so it starts from a generated fill and an empty undo
        // stack.
        IsolatedSettings settings;
        FillSite s;
        AreaSymbolRecord grass;
        grass.contour = s.square(412000, 6172000, 30, "g");
        s.mw.project().grass_areas.assign({grass});
        s.w->fit_to_content();
        // Copied out of the cache, because the entry is rebuilt once the record changes.
        const std::vector<FillSegment> generated = project_area_fills(s.mw.project(), "grass")->areas[0].fill.strokes;
        ASSERT_GT(generated.size(), 3u);

        ASSERT_TRUE(s.mw.execute_command(
            t.make(&s.mw, {scene_key("grass", {qint64(0), QStringLiteral("stroke"), qint64(2)})})));
        // Only stroke 2 goes; the rest of the fill stays where it was generated.
        std::vector<FillSegment> want = generated;
        // Expected ends go through the same PlanTransform as the command is meant to use, which is
        // what allows exact equality below.
        want[2] = {t.transform.position(generated[2].a), t.transform.position(generated[2].b)};
        ASSERT_TRUE(s.mw.project().grass_areas[0].stored.strokes);
        const std::vector<FillSegment> after = *s.mw.project().grass_areas[0].stored.strokes;
        ASSERT_EQ(after.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(after[i].a, want[i].a) << i;
            EXPECT_EQ(after[i].b, want[i].b) << i;
        }
        EXPECT_EQ(s.mw.project().grass_areas[0].contour[0]->east, 412000);
        EXPECT_EQ(project_area_fills(s.mw.project(), "grass")->areas[0].fill.strokes[2].a, want[2].a);
        // Writing the list into the record and moving the stroke count as one step, so a single
        // undo has to take back both.
        EXPECT_EQ(s.mw.project().undo_stack.size(), 1u);

        // Undo gives the generated fill back, redo the same moved stroke.
        s.mw.undo_last_action();
        EXPECT_FALSE(s.mw.project().grass_areas[0].stored.strokes);
        EXPECT_EQ(project_area_fills(s.mw.project(), "grass")->areas[0].fill.strokes[2].a, generated[2].a);
        s.mw.redo_last_action();
        ASSERT_TRUE(s.mw.project().grass_areas[0].stored.strokes);
        EXPECT_EQ(s.mw.project().grass_areas[0].stored.strokes->at(2).b, want[2].b);
        // An unmoved neighbour shows that redo restores the full list and not just the moved
        // stroke.
        EXPECT_EQ(s.mw.project().grass_areas[0].stored.strokes->at(3).a, generated[3].a);
    }
}

TEST(AreaFillEdit, ScaleOneCircleScalesItsRadiusOnly)
{
    IsolatedSettings settings;
    FillSite s;
    AreaSymbolRecord lawn;
    lawn.contour = s.square(412000, 6172000, 30, "l");
    s.mw.project().lawn_areas.assign({lawn});
    s.w->fit_to_content();
    const std::vector<FillCircle> generated =
        project_area_fills(s.mw.project(), "lawn")->areas[0].fill.circles;
    ASSERT_GE(generated.size(), 2u);
    const QPointF base(412015, 6172015);
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<ScaleSceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("lawn", {qint64(0), QStringLiteral("circle"), qint64(1)})},
        base, 2.0)));
    ASSERT_TRUE(s.mw.project().lawn_areas[0].stored.circles);
    const std::vector<FillCircle>& c = *s.mw.project().lawn_areas[0].stored.circles;
    ASSERT_EQ(c.size(), generated.size());
    // The centre moves as well as the radius growing: a circle 3 m west of the base ends 6 m west
    // of it. Circle 0 stands for the ones that must keep both centre and radius.
    const QPointF at = PlanTransform::scaling(base, 2.0).position(QPointF(generated[1].east, generated[1].north));
    EXPECT_EQ(QPointF(c[1].east, c[1].north), at);
    EXPECT_EQ(c[1].radius, 2 * generated[1].radius);
    EXPECT_EQ(c[0].radius, generated[0].radius);
    EXPECT_EQ(QPointF(c[0].east, c[0].north), QPointF(generated[0].east, generated[0].north));
}

TEST(AreaFillEdit, RotateOnePlacementThroughTheCacheNumberAndReopen)
{
    IsolatedSettings settings;
    FillSite s;
    // Record 0 has two points and no cache entry: entry 0 is record 1.
    AreaSymbolRecord short_one;
    short_one.contour = {make_point("s1", 0, 0), make_point("s2", 5, 0)};
    short_one.symbol_id = "steppe_grass";
    AreaSymbolRecord herb;
    herb.contour = s.square(412000, 6172000, 30, "h");
    herb.symbol_id = "steppe_grass";
    herb.block_name = QString::fromUtf8("406_Растительность_травяная_степная_ковыль_типчак_и_др");
    s.mw.project().herb_dxf_areas.assign({short_one, herb});
    s.w->fit_to_content();
    const std::vector<FillBlockPlacement> generated =
        project_area_fills(s.mw.project(), "herb_dxf")->areas[0].placements;
    ASSERT_GT(generated.size(), 4u);
    const QPointF base(412015, 6172015);
    // Entry 0 again stands for record 1. Only the centre of placement 3 travels round the base;
    // the block's own angle stays as generated.
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<RotateSceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("herb_dxf", {qint64(0), QStringLiteral("tree"), qint64(3)})},
        base, -30.0)));
    EXPECT_FALSE(s.mw.project().herb_dxf_areas[0].stored.placements);
    ASSERT_TRUE(s.mw.project().herb_dxf_areas[1].stored.placements);
    std::vector<QPointF> want = centres(generated);
    want[3] = PlanTransform::rotation(base, -30.0).position(want[3]);
    EXPECT_EQ(centres(*s.mw.project().herb_dxf_areas[1].stored.placements), want);
    // A placement keeps its own turn.
    EXPECT_EQ(s.mw.project().herb_dxf_areas[1].stored.placements->at(3).rotation_deg, generated[3].rotation_deg);

    ASSERT_TRUE(project::save_project(s.mw).written);
    MainWindow o;
    o.set_dialogs(std::make_unique<ScriptedDialogService>());
    ASSERT_TRUE(project::open_project_file(o, QDir(s.dir.path()).filePath(QStringLiteral("Участок.json"))));
    ASSERT_EQ(o.project().herb_dxf_areas.size(), 1u);
    // The cache after opening builds from the stored list, so the turned placement survives and is
    // not generated anew.
    EXPECT_EQ(centres(project_area_fills(o.project(), "herb_dxf")->areas[0].placements), want);
}

TEST(AreaFillEdit, MirrorOneStrokeMakesItsImageAndTakesTheSourceOut)
{
    IsolatedSettings settings;
    FillSite s;
    AreaSymbolRecord grass;
    grass.contour = s.square(412000, 6172000, 30, "g");
    s.mw.project().grass_areas.assign({grass});
    s.w->fit_to_content();
    const std::vector<FillSegment> generated = project_area_fills(s.mw.project(), "grass")->areas[0].fill.strokes;
    ASSERT_GT(generated.size(), 3u);
    const std::size_t elements = s.mw.project().draw_elements.size();
    // The axis runs north at east 412015, so a point at 412001 lands on 412029. The image does not
    // join the area's list; it becomes a draw element of its own, while the source leaves the
    // stored strokes.
    ASSERT_TRUE(s.w->tools().get<TransformTool>().mirror_keys(
        {scene_key("grass", {qint64(0), QStringLiteral("stroke"), qint64(2)})}, QPointF(412015, 6172000),
        QPointF(412015, 6172030), true));
    ASSERT_EQ(s.mw.project().draw_elements.size(), elements + 1);
    // The image is a plain line over the reflected stroke.
    const DrawElement& image = *s.mw.project().draw_elements.back();
    EXPECT_EQ(image.element_type, QStringLiteral("line"));
    const PlanTransform axis = PlanTransform::reflection(QPointF(412015, 6172000), QPointF(412015, 6172030));
    const auto end = [&](const char* key) {
        const DataValue* v = image.data.find(QString::fromLatin1(key));
        // A missing or malformed value falls back to (0, 0), far from the expected coordinates, so
        // the check fails and does not read a bad pointer.
        return v && v->is_pair() ? QPointF(v->first().to_double(), v->second().to_double()) : QPointF();
    };
    const QPointF a = axis.position(generated[2].a), b = axis.position(generated[2].b);
    EXPECT_NEAR(end("p1").x(), a.x(), 1e-6);
    EXPECT_NEAR(end("p1").y(), a.y(), 1e-6);
    EXPECT_NEAR(end("p2").x(), b.x(), 1e-6);
    EXPECT_NEAR(end("p2").y(), b.y(), 1e-6);
    ASSERT_TRUE(s.mw.project().grass_areas[0].stored.strokes);
    std::vector<FillSegment> want = generated;
    want.erase(want.begin() + 2);
    ASSERT_EQ(s.mw.project().grass_areas[0].stored.strokes->size(), want.size());
    // With stroke 2 erased, index 2 now holds what was stroke 3.
    EXPECT_EQ(s.mw.project().grass_areas[0].stored.strokes->at(2).a, want[2].a);
    // Two undo steps: the source comes back into the generated fill, the image goes.
    s.mw.undo_last_action();
    s.mw.undo_last_action();
    EXPECT_FALSE(s.mw.project().grass_areas[0].stored.strokes);
    EXPECT_EQ(s.mw.project().draw_elements.size(), elements);
}

TEST(AreaFillEdit, SeveralElementsOfOneFillUndoToTheGeneratedFill)
{
    IsolatedSettings settings;
    FillSite s;
    AreaSymbolRecord grass;
    grass.contour = s.square(412000, 6172000, 30, "g");
    s.mw.project().grass_areas.assign({grass});
    s.w->fit_to_content();
    const std::vector<FillSegment> generated = project_area_fills(s.mw.project(), "grass")->areas[0].fill.strokes;
    ASSERT_GT(generated.size(), 5u);
    // Both strokes are in one list. The second change must build on the list the first one left,
    // or one of the moves would be lost.
    const auto stroke = [](qint64 j) { return scene_key("grass", {qint64(0), QStringLiteral("stroke"), j}); };
    const QPointF d(2, 1);
    ASSERT_TRUE(s.mw.execute_command(
        std::make_unique<MoveSceneObjectsCommand>(&surface_host(s.mw), std::vector<SceneObjectKey>{stroke(1), stroke(4)}, d)));
    ASSERT_TRUE(s.mw.project().grass_areas[0].stored.strokes);
    EXPECT_EQ(s.mw.project().grass_areas[0].stored.strokes->at(1).a, generated[1].a + d);
    EXPECT_EQ(s.mw.project().grass_areas[0].stored.strokes->at(4).b, generated[4].b + d);
    EXPECT_EQ(s.mw.project().grass_areas[0].stored.strokes->at(2).a, generated[2].a);
    s.mw.undo_last_action();
    // The state kept for undo has to be the one before either stroke; taken between the two, it
    // would leave a stored list behind.
    EXPECT_FALSE(s.mw.project().grass_areas[0].stored.strokes);
    s.mw.redo_last_action();
    ASSERT_TRUE(s.mw.project().grass_areas[0].stored.strokes);
    EXPECT_EQ(s.mw.project().grass_areas[0].stored.strokes->at(1).a, generated[1].a + d);
    EXPECT_EQ(s.mw.project().grass_areas[0].stored.strokes->at(4).a, generated[4].a + d);

    // With its whole area selected too, an element moves once, with the area.
    ASSERT_TRUE(s.mw.execute_command(std::make_unique<MoveSceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{stroke(1), scene_key("grass", {qint64(0), QStringLiteral("fill")})}, d)));
    // One d comes from the earlier step and one from the area. Moving the stroke for its own key
    // as well would add a third. The sum is grouped as the commands apply it, since floating-point
    // rounding depends on the order.
    EXPECT_EQ(s.mw.project().grass_areas[0].stored.strokes->at(1).a, (generated[1].a + d) + d);
    EXPECT_EQ(s.mw.project().grass_areas[0].stored.strokes->at(2).a, generated[2].a + d);
    s.mw.undo_last_action();
    // The list stays present this time, as the earlier move that created it is still in force.
    EXPECT_EQ(s.mw.project().grass_areas[0].stored.strokes->at(1).a, generated[1].a + d);
    EXPECT_EQ(s.mw.project().grass_areas[0].stored.strokes->at(2).a, generated[2].a);
}
