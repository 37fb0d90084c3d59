// Random edit sequences in which every Save is also opened again in a window of its own
// and compared with the project that was saved: deleted points, boundary vertices,
// structural lines and the TIN come back from the file as they were. Fixed seeds that
// once showed points coming back into the list, vertices relinked to other points and
// triangles lost, and the shortest of those sequences, replayed on their own.
#include "history_harness.h"

#include <gtest/gtest.h>

#include <QtGlobal>

namespace undo_history {

namespace {

// Turns the reopen check on for the runs of one test (the shrinking of a failure runs
// with it as well).
class ReopenEverySave {
public:
    ReopenEverySave() : was_set_(qEnvironmentVariableIsSet("TESKAR_UNDO_REOPEN"))
    {
        qputenv("TESKAR_UNDO_REOPEN", "1");
    }
    ~ReopenEverySave()
    {
        if (!was_set_)
            qunsetenv("TESKAR_UNDO_REOPEN");
    }

private:
    bool was_set_;
};

std::string describe(std::uint64_t seed, const std::vector<Step>& steps, const Failure& f)
{
    return QStringLiteral("seed %1, step %2 (%3): %4: %5\n  shortest: TESKAR_UNDO_REOPEN=1 TESKAR_UNDO_SURVEY=%1 "
                          "TESKAR_UNDO_REPLAY=\"%6\"")
        .arg(seed)
        .arg(f.step)
        .arg(f.action, f.category, f.detail, format_steps(shrink(seed, steps, f)))
        .toStdString();
}

} // namespace

TEST(UndoHistory, SavedProjectsReopenAsTheyWereSaved)
{
    const ReopenEverySave reopen;
    RunStats stats;
    for (const std::uint64_t seed : {3000u, 3001u, 3003u, 3004u, 3005u, 3011u, 3014u, 3018u, 3020u, 3021u, 3027u, 3029u}) {
        const std::vector<Step> steps = random_steps(seed, 200);
        if (const std::optional<Failure> f = run_steps(seed, steps, {}, &stats))
            ADD_FAILURE() << describe(seed, steps, *f);
    }
    // The check ran: the sequences saved.
    EXPECT_GT(stats.tried["save"], 5);
}

// Twenty seeds beyond the default run, each Save also opened again: kept fixed while
// the window, the canvas and the tools move into their own classes.
TEST(UndoHistory, TwentyFurtherSeedsUndoAndReopenToTheExactProject)
{
    const ReopenEverySave reopen;
    RunStats stats;
    for (std::uint64_t seed = 13001; seed <= 13020; ++seed) {
        const std::vector<Step> steps = random_steps(seed, 80);
        if (const std::optional<Failure> f = run_steps(seed, steps, {}, &stats))
            ADD_FAILURE() << describe(seed, steps, *f);
    }
    EXPECT_GT(stats.total_recorded(), 20 * 80 / 4);
    EXPECT_GT(stats.tried["save"], 10);
}

// A seed whose run of the mixed table once failed: 3026, a move of many vertices under a
// TIN whose one-by-one re-insert took each out of triangles whose other corners had
// already moved, leaving a contour vertex outside the TIN (step 162).
TEST(UndoHistory, ReopenRunsOfOpenMergeAndMoveFaults)
{
    const ReopenEverySave reopen;
    for (const std::uint64_t seed : {3026u}) {
        const std::vector<Step> steps = random_steps(seed, 200);
        if (const std::optional<Failure> f = run_steps(seed, steps, {}))
            ADD_FAILURE() << describe(seed, steps, *f);
    }
}

TEST(UndoHistory, ShortSequencesThatOnceReopenedOtherwise)
{
    const ReopenEverySave reopen;
    struct Case {
        std::uint64_t survey;
        const char* steps;
    };
    const Case cases[] = {
        // A rectangle delete over a structural line's generated points.
        {3000, "import_survey:1418926051610071054,struct_line_create:15636893434142888891,"
               "tool_point_delete_rect:11525714303830004614,save:4400384532551168572"},
        // A boundary vertex deleted under a COGO construction point on the same spot.
        {3004, "import_survey:9433184582504925558,boundary_layout:0,cogo_perpendicular:2196189883171765810,"
               "tool_point_delete:15345480263256338279,save:5396802906249824294"},
        // The same under a 2D GeoJSON point.
        {3005, "import_survey:4784012333031819149,boundary_layout:0,import_geojson:14304236502853426327,"
               "point_delete:11156920690625126831,save:15240525052287670207"},
        // Build TIN keeping an outline triangle longer than the side limit, over points
        // of one name measured twice.
        {3003, "import_txt:2992216703330922562,boundary_auto:2026673502019702984,build_tin:3891457812299851096,"
               "save:1291007725055636618"},
        // A boundary vertex whose survey point was deleted, beside an imported point of
        // its name on the same spot at another height (survey 9662).
        {9662, "import_survey:10892629759150406508,boundary_layout:0,boundary_layout:2,build_tin:0,"
               "edit_scale:15266035548864977982,boundary_manual:17368421532727737775,"
               "import_geojson:11009752053652829905,boundary_manual:9747449285052736081,"
               "tool_point_delete_rect:13506759809580047293,merge_projects:7678066405298176902,"
               "import_geojson:6892763284337533723,point_delete_rect:4052383758364745641,"
               "tool_point_delete:14898530784382133233,tool_height_edit:11950711315066303903,"
               "save:7586619552165616367"},
        // A merge bringing in survey points of the same names.
        {3029, "import_survey:6711032434518657001,boundary_auto:4380449613358294625,"
               "merge_projects:5321374415759448860,save:15666020351920896478"},
        // A structural line mirrored (its copy's points join the list, its base keeps
        // the names of the source's points elsewhere), with and without its source.
        {3001, "import_survey:10392576367293833862,struct_line_create:3892819130461487889,"
               "select_for_move:17841660927752532505,edit_mirror:3970347489788419714,save:9768168229506877167"},
        {3004, "import_survey:9433184582504925558,struct_line_create:3267794739905973483,"
               "select_for_delete:4948759548397331530,edit_mirror:14824975912096565765,save:5396802906249824294"},
        // A structural line deleted after a merge linked a second line to its points.
        {3003, "import_survey:6336543216428233129,struct_line_create:9132470037659904861,"
               "merge_projects:17595780026860762,struct_line_delete:6946901045921258377,save:1291007725055636618"},
        // A merge with itself after a rectangle delete inside a built boundary: the
        // rebuild of the doubled boundaries leaves bare only old ground beyond them, and
        // must not fall back to stacking both TINs.
        {3018, "import_survey:17649644655973056469,boundary_layout:0,boundary_layout:1,boundary_layout:2,"
               "build_tin:4316509177758455841,boundary_delete:57175839209627106,cogo_divide:13729487756878259372,"
               "boundary_manual:12112568691676660067,tool_point_delete_rect:10539506667419795593,"
               "merge_projects:2124602790194138410"},
        // Merges whose rebuild of the overlapping boundaries would leave a sliver bare and
        // is refused: the region rebuild that runs instead must not stack the two TINs.
        {3001, "import_survey:10392576367293833862,boundary_layout:0,boundary_layout:2,build_tin:0,"
               "struct_line_create:6879158661899585191,tool_point_create:18219784817606131474,"
               "select_for_delete:2782377631171097101,edit_scale:8928889410002536526,"
               "merge_projects:15712409904626006102"},
        {3018, "import_survey:17649644655973056469,boundary_layout:0,boundary_layout:1,boundary_layout:2,"
               "boundary_delete:57175839209627106,cogo_divide:13729487756878259372,"
               "boundary_manual:12112568691676660067,boundary_manual:8309909234264052302,"
               "build_tin:3878562384397896803,struct_line_create:6457745298543191451,"
               "merge_projects:2124602790194138410"},
        // A merge whose overlap regions leave both projects' triangles beyond them lying
        // on each other: the region rebuild keeps the first of each stack.
        {3018, "import_survey:17649644655973056469,boundary_layout:1,struct_line_create:3553802843582305938,"
               "tool_point_delete_rect:17206908864039122622,point_delete:17343869556569128323,"
               "tool_point_delete_rect:13489635941078604661,import_geojson:15513939127024697798,"
               "cogo_fourth:4080886495222118001,cogo_line:12112568691676660067,"
               "point_delete:4077711029100496766,cogo_perpendicular:9345701719514284226,"
               "merge_projects:17394547773812962134,import_txt:14244006412197851501,"
               "tool_point_create:13971019034011204499,import_geojson:12201118204359803165,"
               "cogo_divide:18060816617860586901,struct_line_create:1071231701702954276,"
               "tool_point_create:15290631771550893639,import_geojson:6621960500457755535,"
               "boundary_manual:1159856171121613900,tool_point_create:4802039310089569717,"
               "edit_copy:13747494509222572561,select_for_transform:15243539317488554772,"
               "import_txt:1605601598563653195,import_geojson:15075235658319684833,"
               "tool_point_delete:15568507728916273775,edit_scale:6284159295831008933,"
               "merge_projects:15565563153354709890"},
        // A structural line deleted over a built TIN, then undone without its TIN upkeep
        // (which must be the same step) before a Save.
        {3011, "import_survey:15266233263839212036,boundary_layout:0,struct_line_create:14150361731636831555,"
               "build_tin:9241284748458314897,struct_line_delete:15914853534069769810,"
               "edit_mirror:15728250839533073548,rewind:6305477017686944291,save:9442420788516390612"},
        // A move of a selection holding a boundary vertex and a mirrored structural
        // line's points: the rebuild of their boundaries is refused and each vertex is
        // taken out of the TIN and inserted again.
        {3026, "import_survey:18075894857343172044,boundary_layout:1,boundary_layout:2,"
               "merge_projects:8812692780793672978,struct_line_create:5040206279141673360,"
               "point_delete:8813221806273014150,select_for_move:13234756151179500119,"
               "point_delete:15837788271697087339,boundary_manual:10656703437081633121,"
               "edit_mirror:10118203291061808767,build_tin:14992616332325069300,"
               "select_for_delete:2220885824439953866,edit_move:13757178714794547312"},
        // A mirrored line's base vertex, no longer a listed point, beside the merged copy of
        // its namesake 1.3e-9 m away: Open must not take the namesake for the vertex.
        {11074, "import_survey:6973218800679725333,annotate_water_edge:18370588747751241675,"
                "edit_mirror:14274377584061177241,tool_point_create:11418063347202584372,"
                "draw_polygon:10406211296933873449,struct_line_create:10883549560719041280,"
                "edit_mirror:8164953633430254826,draw_polygon:3373523422232570894,"
                "dimension_linear:9482575627249996372,edit_offset:12820405808626103918,"
                "merge_projects:1025463085588990686,save:12079940827076586242"},
        // A structural line's base vertex, no longer a listed point, on the spot of a
        // namesake at another height: Open must keep the vertex's own height.
        {14111, "import_survey:4253031075380870787,tool_point_create:15531256661188364784,"
                "merge_projects:1464798421872962416,properties:5509218921425368904,"
                "boundary_manual:6359475846839316017,cogo_divide:7337605562369691698,"
                "cogo_line_intersection:5420912526357028954,cogo_polar:8709116324826980075,"
                "point_delete:18424933256626953130,boundary_auto:931540843119946369,"
                "cogo_polar:16962312424014767586,cogo_perpendicular:17070069748004275978,"
                "point_delete:7154155820992930368,grip_drag:13540069792542908528,"
                "properties:4606977550255053270,tool_point_delete:2310351001203801263,"
                "point_delete_rect:6482455044684743932,edit_trim:12537500852734339542,"
                "delete_tin:920106503744431616,cogo_fourth:16795834023053046210,"
                "select_for_transform:2245161784758157961,save:3279242052940500705,"
                "edit_extend:12622811942010935295,build_tin:14723770886327525213,"
                "struct_line_delete:13871177916203595020,struct_line_create:6513641762862191472,"
                "draw_polygon:13331430764342769966,delete_selection:7304505073007667110,"
                "point_create:13026937443952107808,order_selection:1081543306653566946,"
                "edit_offset:9757926230595221679,import_geojson:7214965399735954237,"
                "split:6964399451837422072,tool_point_create:8878234953037701727,"
                "annotate_coord_cross:15953011717460919571,import_geojson:7296079780325583390,"
                "properties:10358650748197386210,tool_point_create:13787255999138551003,"
                "smooth_contour_segment:17084337146276824472,edit_offset:6935470910029651832,"
                "rewind:12588505593137745871,import_geojson:17973584023498802027,"
                "tool_height_edit:13697166302014064129,cogo_line:12059833910090512398,"
                "cogo_line:876682456691334031,import_txt:4411807595943396494,"
                "boundary_manual:3885214987984637558,cogo_line_intersection:12129127749973704726,"
                "point_delete:13720871362978375996,edit_mirror:15836778325077977234,"
                "draw_text:6233086124659041750,point_create:1831128848247029263,"
                "merge_projects:17744338764296717792,grip_drag:11861065293308741557,"
                "tool_height_edit:8844927158220313951,grip_drag:7735798017911092209,"
                "save:11995460228490030507"},
    };
    for (const Case& c : cases) {
        const std::optional<Failure> f = run_steps(c.survey, parse_steps(QString::fromLatin1(c.steps)));
        EXPECT_FALSE(f) << c.survey << ": " << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : "");
    }
}

} // namespace undo_history
