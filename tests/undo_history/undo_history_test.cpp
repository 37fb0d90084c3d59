// Random edit sequences through the real main window: every edit undoes to the exact
// project and redoes to the exact project after it.
//
//   TESKAR_UNDO_SEEDS=n    number of seeds (default 3)
//   TESKAR_UNDO_SEED=s     first seed (default 1)
//   TESKAR_UNDO_STEPS=m    random steps per seed after the opening (default 60)
//   TESKAR_UNDO_REPLAY="name:arg,..." with TESKAR_UNDO_SURVEY=s replays a printed sequence.
//   TESKAR_UNDO_REOPEN=1   every Save is also opened again and compared
#include "history_harness.h"

#include "app/point_commands.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cstdio>

using namespace undo_history;

namespace {

int env_int(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

// The printed reproduction of a failure: seed, failing step, difference, and the
// shortest sequence found that fails the same way.
std::string report(std::uint64_t seed, const std::vector<Step>& steps, const Failure& f)
{
    std::fprintf(stderr, "seed %llu, step %d (%s): %s: %s\n", static_cast<unsigned long long>(seed), f.step,
                 qPrintable(f.action), qPrintable(f.category), qPrintable(f.detail));
    const std::vector<Step> small = shrink(seed, steps, f);
    const std::optional<Failure> again = run_steps(seed, small);
    const Failure& shown = again ? *again : f;
    return QStringLiteral("seed %1, step %2 (%3): %4: %5\n  shortest sequence (%6 steps): "
                          "TESKAR_UNDO_SURVEY=%1 TESKAR_UNDO_REPLAY=\"%7\"")
        .arg(seed)
        .arg(f.step)
        .arg(f.action, f.category, shown.detail)
        .arg(small.size())
        .arg(format_steps(small))
        .toStdString();
}

// A command that forgets part of its undo, and a change that bypasses the history:
// faults the harness must see.
class ForgetfulHeightCommand : public Command {
public:
    explicit ForgetfulHeightCommand(PointPtr p) : p_(std::move(p)) {}
    void execute() override { p_->height += 1.0; p_->annotation = QStringLiteral("edited"); }
    void undo() override { p_->height -= 1.0; } // the annotation stays
    QString className() const override { return QStringLiteral("ForgetfulHeightCommand"); }

private:
    PointPtr p_;
};

void register_probe(const char* name, std::function<void(Driver&)> f)
{
    if (action_index(QString::fromUtf8(name)) < 0)
        add_action({name, 0, StepKind::command, [f](Driver& d, std::mt19937_64&, std::uint64_t) { f(d); }});
}

// A grid point, or the first point of the list when an earlier step deleted it (the
// random opening changes whenever an action joins the table).
PointPtr probe_point(Driver& d, int i, int j)
{
    if (PointPtr p = d.grid_point(i, j))
        return p;
    return d.window().project().points.empty() ? nullptr : d.window().project().points.front();
}

void register_probes()
{
    register_probe("probe_forgetful_undo", [](Driver& d) {
        if (PointPtr p = probe_point(d, 3, 3))
            d.window().execute_command(std::make_unique<ForgetfulHeightCommand>(p));
    });
    register_probe("probe_hidden_edit", [](Driver& d) {
        if (PointPtr p = probe_point(d, 2, 2))
            p->north += 0.25;
    });
}

std::vector<Step> named(const std::vector<std::pair<const char*, std::uint64_t>>& list)
{
    std::vector<Step> out;
    for (const auto& [name, arg] : list)
        out.push_back({action_index(QString::fromUtf8(name)), arg});
    return out;
}

} // namespace

TEST(UndoHistory, RandomSequencesUndoToTheExactProject)
{
    const int seeds = env_int("TESKAR_UNDO_SEEDS", 4);
    const int first = env_int("TESKAR_UNDO_SEED", 1);
    const int count = env_int("TESKAR_UNDO_STEPS", 80);
    RunStats stats;
    for (int k = 0; k < seeds; ++k) {
        const std::uint64_t seed = static_cast<std::uint64_t>(first + k);
        const std::vector<Step> steps = random_steps(seed, count);
        const std::optional<Failure> f = run_steps(seed, steps, {}, &stats);
        if (f)
            ADD_FAILURE() << report(seed, steps, *f);
    }
    QStringList lines;
    for (const auto& [name, tried] : stats.tried)
        lines << QStringLiteral("%1 %2/%3").arg(name).arg(stats.recorded[name]).arg(tried);
    std::printf("recorded/tried: %s\n", qPrintable(lines.join(QStringLiteral(", "))));
    // A run in which the edits all refuse proves nothing.
    EXPECT_GT(stats.total_recorded(), seeds * count / 4);
}

// Twenty seeds beyond the default run, kept fixed while the window, the canvas and the
// tools move into their own classes: the same histories must undo to the same projects.
TEST(UndoHistory, TwentyFurtherSeedsUndoToTheExactProject)
{
    RunStats stats;
    for (std::uint64_t seed = 5001; seed <= 5020; ++seed) {
        const std::vector<Step> steps = random_steps(seed, 80);
        if (const std::optional<Failure> f = run_steps(seed, steps, {}, &stats))
            ADD_FAILURE() << report(seed, steps, *f);
    }
    EXPECT_GT(stats.total_recorded(), 20 * 80 / 4);
}

TEST(UndoHistory, ReplayOfAPrintedSequence)
{
    const QString replay = qEnvironmentVariable("TESKAR_UNDO_REPLAY");
    if (replay.isEmpty())
        GTEST_SKIP() << "set TESKAR_UNDO_REPLAY (and TESKAR_UNDO_SURVEY) to replay a printed sequence";
    const std::uint64_t seed = static_cast<std::uint64_t>(env_int("TESKAR_UNDO_SURVEY", 1));
    const std::optional<Failure> f = run_steps(seed, parse_steps(replay));
    EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->category + QStringLiteral(": ") + f->detail).toStdString()
                          : std::string());
}

TEST(UndoHistory, SameSeedSameRun)
{
    const std::vector<Step> steps = random_steps(7, 25);
    EXPECT_EQ(format_steps(steps), format_steps(random_steps(7, 25)));
    EXPECT_EQ(parse_steps(format_steps(steps)).size(), steps.size());
    RunStats a, b;
    const auto fa = run_steps(7, steps, {}, &a);
    const auto fb = run_steps(7, steps, {}, &b);
    EXPECT_EQ(a.recorded, b.recorded);
    EXPECT_EQ(bool(fa), bool(fb));
    EXPECT_GT(a.total_recorded(), 5);
}

// The harness itself: faults planted on purpose are caught, named by the key that
// differs, and shrunk to a short sequence.
TEST(UndoHistory, PlantedFaultsAreCaughtAndShrunk)
{
    register_probes();
    struct Case {
        const char* probe;
        const char* category;
        const char* detail_part;
    };
    const Case cases[] = {
        {"probe_forgetful_undo", "undo mismatch", "annotation"},
        {"probe_hidden_edit", "change without history", "north"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe);
        std::vector<Step> steps = random_steps(3, 12);
        steps.insert(steps.begin() + 8, named({{c.probe, 0}}).front());
        const std::optional<Failure> f = run_steps(3, steps);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->action, QString::fromUtf8(c.probe));
        EXPECT_EQ(f->category, QString::fromUtf8(c.category));
        EXPECT_TRUE(f->detail.contains(QString::fromUtf8(c.detail_part))) << f->detail.toStdString();
        const std::vector<Step> small = shrink(3, steps, *f);
        EXPECT_LE(small.size(), 2u) << format_steps(small).toStdString();
    }
}

// Found by the run once keyed state lay on the records: deleting a boundary left its
// keys on the position the next boundary took, deleting a structural line shifted its
// overrides and draw order but not its hidden key. Both sequences now keep every key.
TEST(UndoHistory, PositionalKeysFollowEveryDelete)
{
    struct Case {
        std::uint64_t survey;
        const char* steps;
    };
    const Case cases[] = {
        {1, "import_survey:14436541669683910407,boundary_layout:0,plant_keys:2391146210518466984,"
            "boundary_delete:6085763473791977440"},
        {7, "import_survey:14857133119621592935,struct_line_create:1495856743562562769,"
            "plant_keys:10966959515168605985,struct_line_delete:688226505584171439"},
        // The keys of a structural line's generated points lapse with the points.
        {3, "import_survey:10910752838344028864,struct_line_create:11122164975225821550,"
            "plant_keys:14005581619141894163,struct_line_delete:9513722561716454499"},
        // The TIN upkeep after a point deletion patches the contours and drops the keys
        // of the patched pieces; the deletion's undo brings them back.
        {6, "import_survey:10034427026404813355,boundary_layout:1,build_tin:9710956658945141826,"
            "plant_keys:3670503008377033043,point_delete:14264765091589994475"},
        // Undoing a boundary's creation left a style override on the position it held.
        {2, "import_survey:907562366104851456,boundary_layout:0,plant_keys:11634832880216334457,"
            "rewind:16523859711740429893"},
        // The canvas point delete left the selection naming the deleted point.
        {4, "import_geojson:1757244077338457436,select_for_delete:16134871255414642989,"
            "tool_point_delete:11837043111626300209"},
    };
    for (const Case& c : cases) {
        const std::optional<Failure> f = run_steps(c.survey, parse_steps(QString::fromLatin1(c.steps)));
        EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
    }
}

// Found by seed 8117: keys planted on contour pieces outlived the merge's rebuild where
// the boundaries overlap, which redraws the contours there; a hidden key named a piece
// that no longer stood.
TEST(UndoHistory, AMergeThatRebuildsOverlapsDropsTheKeysOfContourPieces)
{
    const std::optional<Failure> f = run_steps(8117, parse_steps(QStringLiteral(
        "import_survey:4894322341367645686,boundary_layout:1,boundary_layout:2,build_tin:0,"
        "cogo_divide:2682675621058468525,tool_point_delete_rect:1366263130167963558,"
        "boundary_manual:15633991111539178199,plant_keys:15118354440313689786,"
        "merge_projects:15990943635600650326")));
    EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
}

// Trims of a contour by a surface boundary, once off the contour's level. Seed 8096: the
// stub kept beyond the boundary had its end (on the TIN's edge 0.37 mm outside it) put
// onto the boundary; a trim leaves a contour's own vertices where they are. Seed 13336:
// a contour meeting the boundary at a shallow angle, at one of its vertices, had its cut
// end taken across onto the boundary, 0.6 mm off its line; the end goes to the crossing.
TEST(UndoHistory, ATrimmedContourKeepsItsVerticesOnItsLevel)
{
    struct Case {
        std::uint64_t survey;
        const char* steps;
    };
    const Case cases[] = {
        {8096, "import_survey:17339358783809529569,boundary_layout:0,boundary_layout:1,build_tin:0,"
               "build_tin:13693368877422100960,annotate_slope_height:15672103485373663994,"
               "point_delete_rect:12379034442278914073,edit_trim:17167315868386854690"},
        {13336, "import_survey:17337201372455874198,boundary_layout:0,boundary_layout:1,boundary_layout:2,build_tin:0,"
                "annotate_slope_height:9684710814036402956,cogo_perpendicular_to_line:11157686917228951375,"
                "cogo_fourth:6361872781659319404,struct_line_create:4662899555227570120,"
                "tool_height_edit:6874255838757239680,draw_polyline:8515651468512507046,"
                "cogo_perpendicular_to_line:231336588637802233,edit_trim:17461752926215692354,"
                "edit_trim:9448295802204567352"},
    };
    for (const Case& c : cases) {
        const std::optional<Failure> f = run_steps(c.survey, parse_steps(QString::fromLatin1(c.steps)));
        EXPECT_FALSE(f) << c.survey << ": " << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
    }
}

// Seed 16037: a deletion of four points rebuilt its boundary, which put a triangle beyond
// a border edge of the TIN lying on the 102 m level; the line along that edge was kept
// and traced again with the new triangle, and stood twice.
TEST(UndoHistory, ARebuildBesideAnEdgeOnALevelDrawsItsLineOnce)
{
    const std::optional<Failure> f = run_steps(
        16037, parse_steps(QStringLiteral(
                   "import_survey:13159932880893604218,boundary_layout:0,boundary_layout:1,boundary_layout:2,"
                   "point_create:10743930447168448023,point_delete:11872804230682534051,"
                   "tool_point_create:5176614748251134797,boundary_manual:6194283449015125531,"
                   "draw_rectangle:13043430155244910811,point_delete:10296678920609119891,build_tin:1134856018617808664,"
                   "boundary_manual:16533509381325138359,point_delete:16478010978805889459")));
    EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
}

// Found by seed 17460: Build TIN over a few of several equal boundaries (merged
// projects) took back a locked edge along a structural line by a flip across the line's
// middle point, which lies on the edge but for rounding: a triangle spanning the point
// stood over the two beside it. No step of the replay can be left out.
TEST(UndoHistory, ALockedEdgeThroughAStructuralLinePointIsNotFlippedOverIt)
{
    const std::optional<Failure> f = run_steps(17460, parse_steps(QStringLiteral(
        "import_survey:1839764076460182585,boundary_layout:0,boundary_layout:1,boundary_layout:2,"
        "cogo_polar:13340311960300980108,boundary_manual:7999210878715206675,"
        "cogo_divide:17285037026785490096,struct_line_create:16986477691029004383,"
        "boundary_delete:14205225779596723099,select_for_transform:17141424675954196327,"
        "edit_copy:15433047258213588825,point_create:13024724997408007645,"
        "boundary_manual:16622056364749693436,cogo_line_intersection:10461453165124941946,"
        "boundary_delete:15009037724105648003,cogo_divide:14146037960657238822,"
        "import_txt:18332117388953660253,point_delete:14839065100673305386,"
        "boundary_delete:13795470048518224108,tool_point_delete:13395224518989072754,"
        "merge_projects:6816919978165064244,import_txt:16031975474531813383,"
        "merge_projects:3845705297696177465,point_create:13295460667412802957,"
        "import_geojson:4431317169290462300,cogo_line:3942058576885817832,"
        "struct_line_create:15585268303575614774,struct_line_create:1662451398996043018,"
        "import_dxf:12001578779017475278,tool_point_delete:14722806355253901341,"
        "tool_point_delete:14920311600249343702,merge_projects:12207115167339998354,"
        "edit_edge:1329782894180075495,build_tin:9314762654568655936")));
    EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
}

// Seed 17417: contour styles planted after a rewind, then the point tool's insert redone
// (its local TIN upkeep renumbers the contours) and undone again: the upkeep's undo put
// back the keyed state of its first execute and the planted styles were lost.
TEST(UndoHistory, AContourStyleSetBetweenUndoAndRedoOfALocalInsertSurvivesItsUndo)
{
    const std::optional<Failure> f = run_steps(
        17417, parse_steps(QStringLiteral(
                   "import_survey:18096271040974682020,boundary_layout:0,build_tin:0,"
                   "tool_point_create:863248378306729285,rewind:7731533628839604771,"
                   "plant_keys:7772508412794299631,forward:13677565283123020496")));
    EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
}

// Found by seed 8621: a contour vertex dragged away and back took the end of the piece
// joined to it, one rounding step off, onto its own position; the drag's states compared
// equal within QPointF's relative tolerance and the change stayed without an entry.
TEST(UndoHistory, AContourGripDragBackToItsPressRecordsWhatItMoved)
{
    const std::optional<Failure> f = run_steps(8621, parse_steps(QStringLiteral(
        "import_survey:4873417310637745245,boundary_layout:0,boundary_layout:1,boundary_layout:2,"
        "build_tin:0,cogo_line_intersection:17983743642178308545,import_geojson:8831157279132029461,"
        "import_txt:18071350267378415148,boundary_manual:9920842094382352914,"
        "tool_point_create:12932694738332486418,tool_point_delete:11396007452554184624,"
        "grip_drag:14488196380780976542,tool_point_delete_rect:10108884929860641610,"
        "select_for_delete:15282070382335091699,edit_rotate:5186512451601971299,"
        "boundary_auto:12260715593994533591,edit_mirror:5053035709756564722,"
        "draw_polyline:3431628624247509078,delete_by_picks:3411057873119908151,"
        "point_create:11227539346123678921,tool_point_create:17465390531566684757,"
        "struct_line_create:16141833695300728928,cogo_perpendicular:17548172747003547661,"
        "annotate_coord_leader:17811526740089635424,delete_tin:3370791850603105552,"
        "grip_drag:17897377044140082365")));
    EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
}

// Found by seed 12644: a click without a move on a grip of a structural line whose
// generated points lay a rounding step off their segments put them back onto them and
// recorded that as a drag, whose TIN upkeep redrew the contours around the line; the
// click came among Select-mode clicks that had changed the selection, which the undo
// of that entry could not bring back. A click on a grip records nothing.
TEST(UndoHistory, AClickOnAStructuralLineGripRecordsNothing)
{
    const std::optional<Failure> f = run_steps(12644, parse_steps(QStringLiteral(
        "import_survey:14900094486728763748,boundary_layout:1,boundary_layout:2,"
        "draw_circle_center:5509195542148765480,import_txt:15121473587105179823,"
        "cogo_fourth:2408102540728225659,tool_point_delete:500411251733171247,"
        "import_txt:6435217836434856302,import_geojson:13664756720915541420,"
        "boundary_auto:14573964149972475834,build_tin:958656657075824554,"
        "point_delete:16822971342096287784,struct_line_create:5181370425877539668,"
        "edit_copy:16014033698271882488,tool_point_delete:11234846186199509632,"
        "dimension_angular:2260118010267167008,cogo_perpendicular:10948871065313570370,"
        "cogo_line_intersection:17142108019632028058,point_delete:11669426323217980755,"
        "draw_stairs:12654036843687197499,boundary_delete:13904136098846022684,"
        "draw_circle_3points:2983851736178162068,annotate_stationing:4246770642174459126,"
        "import_geojson:14223603822762788835,edit_offset:2193708026394877141,"
        "import_geojson:6615992947777568044,import_txt:10588490489731836868,"
        "tool_point_create:10422009950454144886,boundary_delete:7920645292283585126,"
        "tool_point_delete:13063028555889963135,edit_trim:10885609883063726610,"
        "order_selection:12066376182863578012")));
    EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
}

// Found by seeds 8805 and 9474. A scaled selection of structural-line points, each taken
// out of the TIN and put in again where it stands: a hole's filling repeated a sliver
// beside it that stays. A point typed 5 km high beside the stray one at (0, 0) caps a
// whole generation at its lowest levels; a height edit that moved the cap left the local
// upkeep's levels above it, which only a whole build drops.
TEST(UndoHistory, ReinsertsAndCappedLevelsKeepTheSurfaceWhole)
{
    struct Case {
        std::uint64_t survey;
        const char* steps;
    };
    const Case cases[] = {
        {8805,
            "import_survey:16582027128480515197,boundary_layout:1,build_tin:0,"
            "boundary_auto:4041229267134420917,struct_line_create:13145483601489456398,"
            "boundary_manual:8746303318061525665,point_delete_rect:8716989072118744979,"
            "point_create:12886629526550086094,select_for_transform:5589189007543951147,"
            "edit_scale:7636261170214852991"},
        {9474,
            "import_survey:9662956003070152622,boundary_layout:1,build_tin:0,"
            "point_create:4180534581194915032,boundary_auto:5924753648932731256,"
            "point_create:14264188046674804041,point_create:9563200422944197034,"
            "edit_text:5221069112209930099,tool_height_edit:5042708829276827726"},
    };
    for (const Case& c : cases) {
        const std::optional<Failure> f = run_steps(c.survey, parse_steps(QString::fromLatin1(c.steps)));
        EXPECT_FALSE(f) << c.survey << ": " << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
    }
}

// Found by seed 9533: View > Refresh after the last boundary went cleared the TIN and
// the contours, and keys planted on contour pieces were left naming none.
TEST(UndoHistory, ARefreshThatClearsTheContoursDropsTheKeysOfTheirPieces)
{
    const std::optional<Failure> f = run_steps(9533, parse_steps(QStringLiteral(
        "import_survey:16097246062228785103,boundary_layout:1,boundary_layout:2,build_tin:0,"
        "tool_point_delete_rect:9746213560436927036,struct_line_create:7182252117523266344,"
        "boundary_delete:7064939837725509391,plant_keys:13189848539765053500,refresh:6091060508856562330")));
    EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
}

// What the program rightly changes outside the history, or writes two ways that read
// alike, is not expected back: a selection made before a mode start or an idle click
// that changed it with no history of its own, grid nodes absent or empty, the changed
// mark of a grip press, and the contours Save traces for a TIN without them.
TEST(UndoHistory, WhatTheHistoryNeedNotBringBackIsNotExpected)
{
    struct Case {
        std::uint64_t survey;
        const char* steps;
    };
    const Case cases[] = {
        // An idle click of a refused Delete TIN empties a selection set before two edits.
        {6, "point_create:2957748832131489501,select_for_delete:5064152305477326356,point_create:12587915677766552809,"
            "import_txt:15726103879268212634,delete_tin:11234511491088290982,"
            "annotate_floor_height:7119827901878717257,rewind:16848909528827584930"},
        // A refused annotation start ends Select mode; the walk goes back past a TIN build.
        {7, "import_survey:14857133119621592935,boundary_layout:1,select_for_move:18324502512504843179,"
            "annotate_coord_cross:10318325802571388399,build_tin:14799222603638374725,"
            "point_delete:9749044734699824751,delete_tin:10632125111450798192,rewind:14006587040232654417"},
        // A merge into a project without grid nodes makes the empty list; its undo keeps it.
        {45, "merge_projects:16650438747817056926"},
        // A pick for the draw order that presses a selected object's grip marks the
        // project changed, as the end of a grip drag does.
        {10, "import_survey:16967094356615202892,save:3726323269788501312,order_selection:2991896572338270619"},
        // Save traces the contours of a TIN that the overlap rebuild of a merge made
        // over boundaries without contours, and keeps them.
        {27, "import_txt:16976349347936292207,boundary_auto:6695024786917228216,merge_projects:7802242627523498042,"
             "save:16688388232428190183"},
    };
    for (const Case& c : cases) {
        const std::optional<Failure> f = run_steps(c.survey, parse_steps(QString::fromLatin1(c.steps)));
        EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
    }
}

// Found through the canvas height tool: ends of one level a few millimetres apart around
// a vertex 1 mm below the level were snapped onto their mean, 6e-4 m off the level; the
// local patch after a later height edit joined two of them there, leaving an inner vertex
// off its level. Ends now meet at one of their own crossings.
TEST(UndoHistory, JoinedContourEndsStayOnTheirLevel)
{
    const std::optional<Failure> f = run_steps(
        3, parse_steps(QStringLiteral(
               "import_survey:10910752838344028864,boundary_layout:0,boundary_layout:1,"
               "tool_point_create:14540873426547667628,tool_height_edit:17020958589741950938,"
               "import_txt:2669209362603943142,draw_stairs:2794540038972749752,import_dxf:9383646572966510374,"
               "import_dxf:7663520924720467365,struct_line_create:12118238684895668401,"
               "build_tin:9589728488889987907,draw_stairs:3975296319659264108,tool_height_edit:285944880320888799")));
    EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
}

// Found with the Edit text actions in the table: the partial rebuild after a structural
// line's vertex drag (its generated points swing round) and after a Move of a structural
// line cut the old contours over the replaced triangles where their corners stood after
// the move, and kept triangles whose corners had left the rebuilt boundaries: pieces
// stayed behind off the TIN. Both now pass.
// A boundary vertex dragged onto an imported survey point of the same name as the one it
// held: the drag changed the boundary and must leave an entry that gives the old point back.
TEST(UndoHistory, BoundaryVertexHopOntoASameNamedPointIsRecorded)
{
    const std::optional<Failure> f = run_steps(36, parse_steps(QStringLiteral(
        "import_survey:886141374775347738,boundary_layout:0,boundary_layout:1,boundary_layout:2,"
        "build_tin:0,import_dxf:14879610724149062049,grip_drag:14889851696219953727")));
    EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
}

// Found by the contour checks after every step: a height edit whose local contour patch
// left pieces of the old surface (off their level by metres) next to the new ones, an
// edge flip whose redraw snapped line ends off the level, and a point delete whose patch
// lost part of a level.
TEST(UndoHistory, LocalContourPatchesKeepEveryVertexOnItsLevel)
{
    struct Case {
        std::uint64_t survey;
        const char* steps;
    };
    const Case cases[] = {
        {9001,
            "import_survey:671240837643425250,boundary_layout:0,boundary_layout:1,build_tin:0,"
            "point_delete:178770633997800086,edit_edge:3296574154441592051"},
        {4005,
            "import_survey:9722342551712547988,boundary_layout:0,boundary_layout:1,boundary_layout:2,"
            "draw_line:3072021123604842024,point_delete_rect:8900123979743581307,"
            "point_delete:1761412723640705112,boundary_delete:16314452251628688837,"
            "point_create:4335996883153322670,boundary_manual:16951069240276531818,"
            "select_for_move:8780526496226720512,edit_copy:4698919864664233576,"
            "boundary_manual:2170580204787825850,import_txt:9818199353630137259,"
            "tool_point_delete:6587615247771096826,point_delete:13991239495245836813,"
            "draw_rectangle:16237937435299359445,boundary_delete:1870720086135160865,"
            "import_txt:10637131959134611506,merge_projects:8047589970509366442,"
            "point_delete_rect:8750947827093763067,import_geojson:18367334677372984828,"
            "edit_mirror:17749320737878646832,rewind:1179092493056153521,grip_drag:1670089772908007119,"
            "edit_move:7445330358143467025,point_create:4157383988772109302,rewind:8396298115860804201,"
            "cogo_fourth:2292203544956901333,point_delete_rect:2593141942981694008,"
            "select_for_transform:10299556228919891692,cogo_divide:4086585548981284951,"
            "build_tin:10792678914094434796,edit_mirror:18060892684198401155,"
            "boundary_auto:2472046739650111796,point_create:14704480590321608801,"
            "cogo_divide:15602792150523483721,import_dxf:10795237542078491969,"
            "point_delete_rect:1396062546779992130,struct_line_delete:11199629913683583211,"
            "edit_mirror:10220439212308513940,cogo_line_intersection:12375706868487163643,"
            "cogo_line:889709138974313348,delete_cad_elements:371498141764752816,"
            "import_txt:15292485783228383876,tool_height_edit:8688107950145643853,"
            "cogo_fourth:11966787921908423793,build_tin:17092097275245616147"},
        // A rectangle delete up to the hull left a hole nothing fills; the patch dropped
        // the line along an edge on a level between a triangle taken out and one that stays.
        {6025,
            "import_survey:14454938183831474609,boundary_layout:2,boundary_auto:7075005750369483514,"
            "build_tin:7838570823469224323,import_txt:854959244344261658,"
            "tool_point_delete_rect:10283562877120992141"},
    };
    for (const Case& c : cases) {
        const std::optional<Failure> f = run_steps(c.survey, parse_steps(QString::fromLatin1(c.steps)));
        EXPECT_FALSE(f) << c.survey << ": " << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
    }
}

// Found by the contour check after every step: a Build TIN over a survey point and an
// imported one at the same position with different heights (a vertical face); the
// contours of the levels between them pass through that position and are on the surface.
TEST(UndoHistory, BuildOverAVerticalFaceKeepsItsContoursOnTheSurface)
{
    const std::optional<Failure> f = run_steps(5031, parse_steps(QStringLiteral(
        "import_survey:15895218792556646118,boundary_layout:0,boundary_layout:1,boundary_layout:2,"
        "build_tin:0,cogo_divide:12004595540475987117,import_geojson:2330951082856183439,"
        "tool_point_create:2892537280017502710,cogo_perpendicular_to_line:12967323504965343371,"
        "tool_point_delete:6194542236940829901,struct_line_create:12573495757615285659,"
        "import_geojson:13367717607087617257,point_delete_rect:14794388650926774423,"
        "import_dxf:8038188663029646534,cogo_perpendicular_to_line:16008581670628445926,"
        "draw_rectangle:3279703367369813461,draw_stairs:10309921725313372837,"
        "struct_line_delete:17684460986220094824,edit_scale:6878510237183027363,"
        "select_for_transform:15143007457922623043,annotate_water_edge:6673826899220581891,"
        "delete_tin:8971397863127111083,boundary_delete:197193611201190302,"
        "edit_extend:17249944547316503457,point_delete_rect:17710685377917995340,"
        "boundary_delete:12085470629498793334,dimension_linear:9592733982680956991,"
        "delete_tin:551448114442463383,tool_point_delete:2614567226658849744,"
        "cogo_fourth:423857592823291389,build_tin:6014026164857296666,edit_offset:15240395504520276038,"
        "draw_stairs:779912436952836005,edit_mirror:6957714106611077817,edit_offset:2708205724930946649,"
        "struct_line_create:11562117827520265363,select_by_window:1184563721779579278,"
        "boundary_delete:12192194826158045547,forward:1883536523320047943,"
        "import_geojson:4657601210406569971,merge_projects:14298771138258650572,"
        "cogo_perpendicular:18117395377906063877,rewind:7920808306179320818,"
        "select_for_transform:12197193181530948128,cogo_line_intersection:1962397312544803258,"
        "merge_projects:10346140125312742613,edit_move:7222755765560340399,"
        "tool_point_delete:16135848003501125287,build_tin:6623095597131506122,"
        "tool_point_create:13766249109096503678,smooth_polyline:15335995909208390526,"
        "edit_extend:12670225215354264521,tool_point_create:18392852152146561240,"
        "edit_trim:4018580558291865386,point_delete_rect:8855784956498630061,"
        "cogo_perpendicular:9953988163628687514,select_for_move:12776249171347214968,"
        "edit_mirror:9153921147130525704,delete_cad_elements:12439964128265693998,"
        "cogo_fourth:12383383237668721539,cogo_polar:99407914020314711,save:16664694287308019973,"
        "point_create:8371446937219616109,point_create:16466692219640427502,"
        "import_txt:16980876630313386758,edit_extend:4132867233886330334,"
        "boundary_auto:13911511011673327757,grip_drag:14263184351299906117,build_tin:14365160470482487528")));
    EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
}

// Found by the contour check after every step: a grip drag snapped a survey point onto
// a contour vertex of a boundary edge, a rounding step inside it and metres above it; the
// builds after it make a sliver, a wall as wide as the rounding of the coordinates, and
// the levels between its foot and its top run along it (on their levels in plan, where
// the planes of the triangles there miss them by metres). In the second the partial
// build after the drag also listed the sliver twice.
TEST(UndoHistory, AGripSnapOntoAContourVertexOfABoundaryEdgeMakesASliver)
{
    struct Case {
        std::uint64_t survey;
        const char* steps;
    };
    const Case cases[] = {
        {6081,
            "import_survey:6508308377374778074,boundary_layout:0,boundary_layout:1,boundary_layout:2,"
            "build_tin:0,import_txt:7745754253378446073,cogo_divide:11976729241149051384,"
            "select_for_transform:5759900630031675197,tool_point_delete:2623087891109413768,"
            "boundary_manual:15258144249882814437,place_point_signs:2127700012590904396,"
            "tool_point_delete_rect:3060206701702116726,cogo_line_intersection:14649073949808818281,"
            "height_edit:594031115241836867,boundary_manual:9818222538042699619,"
            "boundary_delete:14553014186489628858,import_txt:6291350075374179533,"
            "boundary_auto:18147794065940217182,point_create:7039902350753136121,"
            "boundary_delete:16431448304217143965,boundary_manual:9481386464106784911,"
            "cogo_perpendicular_to_line:12639431496265869157,boundary_manual:4866767804578919493,"
            "boundary_delete:10626388742457833156,grip_drag:9603434126321151950,build_tin:5274007635640461154"},
        {7035,
            "import_survey:3551046398381129174,boundary_layout:0,boundary_layout:1,boundary_layout:2,"
            "build_tin:0,tool_point_create:11709591640364831752,boundary_auto:15265197786513876325,"
            "import_txt:2858647476211402208,tool_point_delete_rect:6122017637214763940,"
            "place_point_signs:2959423605416884119,boundary_delete:2028703758913431509,"
            "dimension_linear:13421200911321443935,import_geojson:8898129593930192922,"
            "tool_point_create:4114162125008073375,draw_polygon:7711187439443089035,"
            "dimension_linear:8973269237323292322,merge_projects:7383450924663937525,"
            "draw_polyline:12759187070778135896,point_create:13431427238106659213,"
            "boundary_auto:15888728041540404353,build_tin:781350032221017906,"
            "cogo_line_intersection:13774398661453819243,delete_tin:14025154009977916133,"
            "boundary_manual:86762871211447226,rewind:6531767033813004572,"
            "place_point_signs:7312469014612981615,cogo_line_intersection:11038018385623996036,"
            "struct_line_create:15296268025424926753,point_create:18032646426416380932,"
            "boundary_manual:452256591000777572,edit_copy:12203003229648890479,"
            "struct_line_create:390315301518389942,boundary_delete:12088638854040612794,"
            "struct_line_delete:12068414849175864158,boundary_manual:10417921503383927741,"
            "annotate_water_edge:12831239780268014430,tool_point_delete:2711013658087219854,"
            "grip_drag:12796700567478080852"},
    };
    for (const Case& c : cases) {
        const std::optional<Failure> f = run_steps(c.survey, parse_steps(QString::fromLatin1(c.steps)));
        EXPECT_FALSE(f) << c.survey << ": " << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
    }
}

// Found by seeds 8002 and 8154: a polygon vertex snapped onto the survey point of its
// first vertex closes the polygon and ends the tool; the step's further clicks were idle
// clicks of Select mode, which changed the selection after the polygon's entry, and its
// undo seemed to lose the selection. The step now ends with the polygon.
TEST(UndoHistory, APolygonClosedByAVertexOnItsFirstEndsItsStep)
{
    struct Case {
        std::uint64_t survey;
        const char* steps;
    };
    const Case cases[] = {
        {8002,
            "import_survey:6627866559379952877,boundary_layout:0,boundary_layout:1,boundary_layout:2,"
            "build_tin:0,draw_line:2491652237305669098,edit_mirror:1090100635526276964,"
            "dimension_linear:4850372527313102274,draw_arc:9118802988251532573,"
            "dimension_linear:7956655414404689878,select_for_transform:2476162649872435032,"
            "grip_drag:8902977136736564372,cogo_line_intersection:4877954257829552709,"
            "tool_point_delete_rect:17034292653273274064,cogo_linear_intersection:11537937034517593717,"
            "draw_polygon:1256447606677281347"},
        {8154,
            "import_survey:916637050510978996,boundary_layout:0,boundary_layout:1,boundary_layout:2,"
            "import_dxf:11724243833881059432,point_delete:8748711374782410735,"
            "point_delete:3483553137417139066,build_tin:7789154478061759621,cogo_divide:16972129180552699151,"
            "draw_stairs:1815237461917052978,draw_rectangle:17784928532654156156,"
            "tool_point_create:9321840489523421701,cogo_perpendicular_to_line:8307668838807764140,"
            "tool_point_create:16648440462638869500,select_for_delete:7417731271016567627,"
            "draw_polygon:17799744697166251846"},
    };
    for (const Case& c : cases) {
        const std::optional<Failure> f = run_steps(c.survey, parse_steps(QString::fromLatin1(c.steps)));
        EXPECT_FALSE(f) << c.survey << ": " << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
    }
}

TEST(UndoHistory, RebuildAfterMovedTinVerticesTakesTheirOldContours)
{
    struct Case {
        std::uint64_t survey;
        const char* steps;
    };
    const Case cases[] = {
        {2,
            "import_survey:907562366104851456,boundary_layout:0,boundary_layout:1,boundary_layout:2,"
            "build_tin:0,dimension_linear:4499912465951476006,import_geojson:15643968046003978932,"
            "point_delete_rect:2913555575872285095,boundary_manual:3019670869018611504,"
            "draw_circle_center:416792578052360367,tool_point_delete:11634832880216334457,"
            "import_txt:14787787569592339236,tool_height_edit:11195269666242737619,"
            "import_txt:16523859711740429893,struct_line_create:11059540638654415289,"
            "boundary_delete:6559942433661428114,height_edit:5086065934829443904,"
            "grip_drag:11542043432896358917"},
        {3,
            "import_survey:10910752838344028864,boundary_layout:0,boundary_layout:1,boundary_layout:2,"
            "tool_point_delete_rect:7160815667938954209,properties:17020958589741950938,"
            "plant_keys:1663541807073205582,import_dxf:2794540038972749752,import_dxf:1003967338054454958,"
            "delete_by_picks:6138017414498340628,struct_line_create:7663520924720467365,"
            "build_tin:18316026923811580558,draw_circle_3points:12118238684895668401,"
            "draw_line:9589728488889987907,point_delete_rect:11044505551193575540,"
            "annotate_stationing:3975296319659264108,point_create:17742308627522956542,"
            "annotate_water_edge:15558082235446058813,grip_drag:5110253666602477145,"
            "select_for_move:10021785652868366013,edit_move:7670546281362179026"},
    };
    for (const Case& c : cases) {
        const std::optional<Failure> f = run_steps(c.survey, parse_steps(QString::fromLatin1(c.steps)));
        EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
    }
}

// A run in which the undo of a grip drag of a boundary vertex left the boundaries'
// metadata changed (step 84): the drag's entry keeps the metadata of its press.
TEST(UndoHistory, GripDragsKeepTheBoundaryMetadataWithTheirEntries)
{
    for (const std::uint64_t seed : {4032u}) {
        const std::vector<Step> steps = random_steps(seed, 120);
        if (const std::optional<Failure> f = run_steps(seed, steps, {}))
            ADD_FAILURE() << report(seed, steps, *f);
    }
}

// Found by the reopen run and by seeds 13, 15 and 20: a Delete pick or a Delete of the
// selection that takes a contour polyline (no survey point) leaves a gap in its level on
// purpose, as a contour moved or offset by hand does; the level-set check waits for the
// next build instead of failing the deletion.
TEST(UndoHistory, AContourPolylineDeletedByAPickIsNotExpectedBack)
{
    struct Case {
        std::uint64_t survey;
        const char* steps;
    };
    const Case cases[] = {
        {3002, "import_survey:1771332564779370280,boundary_layout:1,boundary_layout:2,build_tin:0,"
               "tool_point_delete_rect:9618452656614710952,delete_by_picks:4515286817978718388"},
        // The selection's only key is the single line of level 100.5.
        {13, "import_survey:14780703013273713465,boundary_layout:0,build_tin:0,"
             "select_for_delete:3867741155712616931,delete_selection:2931588082132194761"},
        {15, "import_survey:16693244770755049499,boundary_layout:0,build_tin:0,draw_rectangle:9079466565298979902,"
             "select_for_move:18150905397665659470,delete_selection:3079827850671064457"},
        {20, "import_survey:17702631634181848383,boundary_layout:2,build_tin:0,"
             "select_for_move:9610113751522645487,delete_by_picks:3532674793755744636"},
    };
    for (const Case& c : cases) {
        const std::optional<Failure> f = run_steps(c.survey, parse_steps(QString::fromLatin1(c.steps)));
        EXPECT_FALSE(f) << c.survey << ": " << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
    }
}

// TESKAR_UNDO_DUMP="name:arg,..." prints the points, triangles and contours after the steps.
TEST(UndoHistory, DumpOfAReplayedSequence)
{
    const QString replay = qEnvironmentVariable("TESKAR_UNDO_DUMP");
    if (replay.isEmpty())
        GTEST_SKIP();
    Driver d(static_cast<std::uint64_t>(env_int("TESKAR_UNDO_SURVEY", 1)));
    for (const Step& s : parse_steps(replay)) {
        std::mt19937_64 rng(s.arg);
        actions()[static_cast<std::size_t>(s.action)].run(d, rng, s.arg);
        d.settle();
    }
    MainWindow& w = d.window();
    for (const PointPtr& p : w.project().points)
        std::printf("P %s %.6f %.6f %.6f\n", qPrintable(p->name), p->east, p->north, p->height);
    for (const TinTriangle& t : w.project().tin_triangles)
        std::printf("T %s %s %s\n", qPrintable(t[0]->name), qPrintable(t[1]->name), qPrintable(t[2]->name));
    for (const ElevationContour& c : w.project().elevation_contours)
        for (const Polyline2D& l : c.polylines) {
            std::printf("C %.6f:", c.elevation);
            for (const EastNorth& v : l)
                std::printf(" (%.6f %.6f)", v.x(), v.y());
            std::printf("\n");
        }
}

// A click on nothing near the first point of a boundary being picked closes the ring
// early; the picks after it were idle clicks that changed the selection outside the
// history, and the undo of the boundary seemed to lose the selection (survey 283).
TEST(UndoHistory, ABoundaryRingClosedEarlyTakesNoFurtherClicks)
{
    const std::optional<Failure> f = run_steps(
        283, parse_steps(QStringLiteral(
                 "import_survey:16365310553694178077,boundary_layout:1,build_tin:0,cogo_perpendicular:8558335109894495948,"
                 "import_geojson:10870062433432840498,cogo_polar:11444513612044534291,cogo_divide:6166530586689021864,"
                 "cogo_line:3371190946015426842,cogo_perpendicular:11700480347032074531,"
                 "select_for_move:9142265483505400260,cogo_fourth:4317134471147881861,"
                 "boundary_manual:17955430064740209321")));
    EXPECT_FALSE(f) << (f ? (f->action + QStringLiteral(": ") + f->detail).toStdString() : std::string());
}
