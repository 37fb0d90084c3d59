// The surface self-check program: its report lines, summary and exit status.
#include "standalone/surface_regression.h"
#include "surface/surface_hooks.h"
#include "surface/surface_host.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <sstream>
#include <stdexcept>

namespace {

// The names come from the check list itself, in its order, so expected lines follow a renamed or
// moved check without an edit here. That is why the first test also pins the count, the first and
// last names and their uniqueness with literals.
QStringList names()
{
    QStringList out;
    for (const RegressionCheck& c : surface_regression_checks())
        out << c.name;
    return out;
}

} // namespace

TEST(SurfaceRegression, ProgramReportsThirtyPassingChecks)
{
    QTemporaryDir home;
    QProcess p;
    // The system environment is copied so that library and search paths still reach the child
    // process. Only the home directory and the platform are replaced, so the program needs no
    // display and gets a temporary home.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start(QDir(QStringLiteral(TESKAR_BINARY_DIR)).filePath(QStringLiteral("regression")), {});
    // The wait also returns false when the program could not be started, so a missing binary stops
    // the test here rather than at the output comparison.
    ASSERT_TRUE(p.waitForFinished(240000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    const QStringList want = names();
    ASSERT_EQ(want.size(), 30);
    ASSERT_EQ(lines.size(), 33); // 30 checks, the empty line, the summary, the final line end
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(lines[i], QStringLiteral("OK  ") + want[i]);
    EXPECT_EQ(lines[30], QString());
    EXPECT_EQ(lines[31], QStringLiteral("All 30 regression checks passed."));
    EXPECT_EQ(lines[32], QString());
    EXPECT_EQ(want.first(), QStringLiteral("test_grid_valid"));
    EXPECT_EQ(want.last(), QStringLiteral("test_refresh_scene_clears_tin_and_contours_when_no_surface_contours"));
    // A set drops repeated names, so a size of 30 means no two checks share a name.
    EXPECT_EQ(QSet<QString>(want.begin(), want.end()).size(), 30);
}

TEST(SurfaceRegression, FailingChecksAreReportedAndTheRestStillRun)
{
    const ScopedSurfaceHooks keep(surface_hooks()); // the checks install a fake local command
    std::vector<RegressionCheck> checks = surface_regression_checks();
    // Only the bodies are replaced. The names stay, so the report lines must pair the original
    // name with the thrown text.
    checks[3].run = [] { throw std::runtime_error("policy table changed"); };
    checks[17].run = [] { throw std::runtime_error(""); }; // an unmet condition without a text
    std::ostringstream out;
    // The result is an exit status and not a count: two checks fail here and it is still 1. The
    // count appears only in the summary line.
    EXPECT_EQ(run_regression(checks, out), 1);
    const QStringList lines = QString::fromStdString(out.str()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 33);
    int ok = 0;
    // Each comparison adds 0 or 1, so 30 lines less the two replaced checks give 28.
    for (int i = 0; i < 30; ++i)
        ok += lines[i].startsWith(QStringLiteral("OK  "));
    EXPECT_EQ(ok, 28);
    EXPECT_EQ(lines[3], QStringLiteral("FAIL ") + checks[3].name + QStringLiteral(": policy table changed"));
    EXPECT_EQ(lines[17], QStringLiteral("FAIL ") + checks[17].name + QStringLiteral(": "));
    EXPECT_EQ(lines[30], QString());
    EXPECT_EQ(lines[31], QStringLiteral("2 failed / 30 total"));
}

// A local removal that only takes the removed point's triangles out (a 300 m^2 hole in
// the grid) fails the checks that delete the centre: they look at the surface left.
TEST(SurfaceRegression, AHoleLeftByTheRemovalFailsTheDeleteChecks)
{
    const ScopedSurfaceHooks keep(surface_hooks());
    std::vector<RegressionCheck> checks = surface_regression_checks();
    std::vector<RegressionCheck> picked;
    for (const RegressionCheck& c : checks)
        if (c.name == QLatin1String("test_local_insert_splits_triangle")
            || c.name == QLatin1String("test_delete_routes_to_local_remove")
            || c.name == QLatin1String("test_delete_points_undo_restores_points_and_tin_as_single_step"))
            picked.push_back(c);
    // A renamed check would otherwise just be missing from the selection. The report indexes below
    // also rely on these three being picked in list order.
    ASSERT_EQ(picked.size(), 3u);
    {
        // The same three checks must pass with the ordinary hooks first. Otherwise the failures
        // below could not be put down to the replaced removal.
        std::ostringstream out;
        EXPECT_EQ(run_regression(picked, out), 0) << out.str();
    }
    // This starts from a copy of the current hooks, so the removal is the only one that differs.
    SurfaceHooks h = surface_hooks();
    h.local_tin_remove_deleted_points = [](SurfaceHost& host, const std::vector<PointPtr>& deleted) {
        // The surviving triangles are gathered in a separate vector and assigned after the loop,
        // so the host's list does not change while it is being walked.
        std::vector<TinTriangle> kept;
        for (const TinTriangle& t : host.tin_triangles().vec())
            if (std::none_of(deleted.begin(), deleted.end(),
                             [&](const PointPtr& p) { return t[0] == p || t[1] == p || t[2] == p; }))
                kept.push_back(t);
        host.tin_triangles() = kept;
        // The hook returns true although the hole is left open. With 300 of the 400 m2 gone, only
        // a check that measures the covered area can notice.
        return true;
    };
    const ScopedSurfaceHooks hole(std::move(h));
    // The fake local command of the first check replaces the hooks' command, not the removal.
    std::ostringstream out;
    EXPECT_EQ(run_regression(picked, out), 1);
    const QStringList lines = QString::fromStdString(out.str()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines[1], QStringLiteral("FAIL test_delete_routes_to_local_remove: the TIN does not cover the grid's 400 m2"));
    EXPECT_EQ(lines[2], QStringLiteral("FAIL test_delete_points_undo_restores_points_and_tin_as_single_step: "
                                       "the TIN does not cover the grid's 400 m2"));
}
