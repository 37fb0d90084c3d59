// The contour path cache patched after contour edits against the entries built from
// nothing for the same list: every entry, its key, pen kind, vertices and box.
#include "canvas/contour_path_patch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Levels of lines at seven-digit coordinates: wavy open lines, a closed loop, a line of
// one point (no entry), a line with a point exactly repeated.
std::vector<ElevationContour> survey_levels()
{
    // Each level ends up with six polylines but only five entries, since the one-point line gives
    // none. Entry numbers and polyline indices therefore part after index 2: polyline 4 of level 0
    // is entry 3.
    std::vector<ElevationContour> levels;
    for (int l = 0; l < 6; ++l) {
        ElevationContour c;
        c.elevation = 120.0 + l;
        // Levels 0 and 5 are thick, so the edit that sets thick on level 2 is a real change.
        c.thick = l % 5 == 0;
        for (int k = 0; k < 5; ++k) {
            Polyline2D line;
            for (int i = 0; i < 12 + k; ++i)
                line.emplace_back(2412345.0 + l * 7.0 + i * 1.3, 6123456.0 + k * 9.0 + std::sin(i * 0.7 + l) * 2.0);
            if (k == 1)
                line.push_back(line.back());
            if (k == 2)
                line.push_back(line.front());
            c.polylines.push_back(std::move(line));
        }
        // Inserted after the loop, so the lines made with k = 3 and k = 4 move to indices 4 and 5.
        // The edits below count on these places.
        c.polylines.insert(c.polylines.begin() + 3, Polyline2D{{2412345.0, 6123456.0}});
        levels.push_back(std::move(c));
    }
    return levels;
}

void expect_same_entries(const std::vector<ContourPathEntry>& a, const std::vector<ContourPathEntry>& b,
                         const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(a[i].key == b[i].key) << what << " entry " << i;
        EXPECT_EQ(a[i].thick, b[i].thick) << what << " entry " << i;
        EXPECT_EQ(a[i].smoothed, b[i].smoothed) << what << " entry " << i;
        EXPECT_EQ(a[i].bounds, b[i].bounds) << what << " entry " << i;
        EXPECT_TRUE(contour_entry_path(a[i]) == contour_entry_path(b[i])) << what << " entry " << i;
    }
}

struct Edit {
    const char* what;
    std::function<void(std::vector<ElevationContour>&)> apply;
    bool patched;  // false: the entries must be built again
};

} // namespace

// Each edit runs on its own fresh levels: build the entries, record the base, edit, patch, then
// compare with a full build of the edited list.
TEST(ContourPathPatch, EditsAgainstEntriesBuiltFromNothing)
{
    const std::vector<Edit> edits = {
        {"nothing changed", [](std::vector<ElevationContour>&) {}, true},
        {"a line replaced",
         [](std::vector<ElevationContour>& c) { c[2].polylines[1] = Polyline2D{{2412350.0, 6123460.0}, {2412351.0, 6123462.5}, {2412353.0, 6123461.0}}; },
         true},
        {"a line dropped, the later ones move up", [](std::vector<ElevationContour>& c) { c[1].polylines.erase(c[1].polylines.begin()); }, true},
        {"a line added in the middle",
         [](std::vector<ElevationContour>& c) {
             // The lines behind the new one move up an index, so their entries need new keys
             // although their vertices stay the same.
             c[4].polylines.insert(c[4].polylines.begin() + 2, Polyline2D{{2412360.0, 6123470.0}, {2412361.5, 6123471.0}});
         },
         true},
        {"a vertex moved in place", [](std::vector<ElevationContour>& c) { c[3].polylines[4][5].ry() += 0.01; }, true},
        {"the same vertices copied to a new buffer", [](std::vector<ElevationContour>& c) { c[0].polylines[0] = Polyline2D(c[0].polylines[0]); }, true},
        {"a level turned index", [](std::vector<ElevationContour>& c) { c[2].thick = true; }, true},
        {"the one-point line grown to two",
         [](std::vector<ElevationContour>& c) { c[5].polylines[3].emplace_back(2412346.0, 6123457.0); },
         true},
        {"two lines swapped", [](std::vector<ElevationContour>& c) { std::swap(c[2].polylines[0], c[2].polylines[4]); }, false},
        {"a level dropped", [](std::vector<ElevationContour>& c) { c.erase(c.begin() + 1); }, true},
        {"every line new",
         [](std::vector<ElevationContour>& c) {
             // Reversal keeps the counts of levels, lines and vertices, so a check of sizes alone
             // would miss that no line is left to carry over.
             for (ElevationContour& l : c)
                 for (Polyline2D& p : l.polylines)
                     p = Polyline2D(p.rbegin(), p.rend());
         },
         false},
    };
    for (int iterations : {1, 2}) {
        for (const Edit& e : edits) {
            std::vector<ElevationContour> levels = survey_levels();
            std::vector<ContourPathEntry> entries = build_contour_path_entries(levels, iterations);
            ContourPathBase base;
            // The base must be taken before the edit, since it stands for the levels that the
            // entries were built from.
            take_contour_path_base(entries, levels, iterations, base);
            e.apply(levels);
            ContourPathPatch patch;
            const bool patched = patch_contour_path_entries(entries, base, levels, iterations, patch);
            EXPECT_EQ(patched, e.patched) << e.what;
            // A refused patch promises nothing about the entries here, so neither the comparison
            // nor the second edit is run.
            if (!patched)
                continue;
            expect_same_entries(entries, build_contour_path_entries(levels, iterations), e.what);
            // An equal copy in a new buffer is expected to count as a change too; only the
            // untouched list reports none.
            EXPECT_EQ(patch.changed(), std::string(e.what) != "nothing changed") << e.what;
            EXPECT_EQ(patch.prior.size(), entries.size()) << e.what;
            // A second edit patches on from the first.
            levels[0].polylines[2][0].rx() -= 0.5;
            // The base is not taken again, so the first patch must have brought it up to date with
            // the edited levels. Moving the first vertex also opens the closed loop of level 0, as
            // its last vertex stays behind.
            ASSERT_TRUE(patch_contour_path_entries(entries, base, levels, iterations, patch)) << e.what;
            expect_same_entries(entries, build_contour_path_entries(levels, iterations), e.what);
        }
    }
}

TEST(ContourPathPatch, ReplacedLinesAreInTheBoxesAndKeptLinesKeepTheirPlaces)
{
    std::vector<ElevationContour> levels = survey_levels();
    std::vector<ContourPathEntry> entries = build_contour_path_entries(levels, 2);
    ContourPathBase base;
    take_contour_path_base(entries, levels, 2, base);
    const QRectF gone = entries[7].bounds;  // level 1, line 2
    ASSERT_EQ(entries[7].key.level, 1);
    ASSERT_EQ(entries[7].key.polyline, 2);
    // The new line lies well away from the old one, which reached only to about east 2412369, so
    // the two boxes can't be mistaken for each other.
    levels[1].polylines[2] = Polyline2D{{2412400.0, 6123500.0}, {2412401.0, 6123502.0}};
    ContourPathPatch patch;
    ASSERT_TRUE(patch_contour_path_entries(entries, base, levels, 2, patch));
    ASSERT_EQ(patch.boxes.size(), 2u);
    // The old box comes first and the new one second; the place the line left is reported as well
    // as the place it now takes.
    EXPECT_EQ(patch.boxes[0], gone);
    EXPECT_EQ(patch.boxes[1], entries[7].bounds);
    // prior gives, for each entry, its index before the patch, or -1 where the entry was made
    // anew: prior[6] is 6, prior[7] is -1 and prior[8] is 8.
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(patch.prior[i], i == 7 ? -1 : static_cast<long>(i));
    // Another iteration count is another set of entries.
    EXPECT_FALSE(patch_contour_path_entries(entries, base, levels, 3, patch));
}

// A site's worth of lines, enough that the kept lines' vertices are compared on the
// workers: a change in place anywhere in the list, in the first or last line a worker
// takes, is still told from a kept line.
TEST(ContourPathPatch, LargeListsFindEveryLineChangedInPlace)
{
    auto site = [] {
        std::vector<ElevationContour> levels;
        for (int l = 0; l < 40; ++l) {
            ElevationContour c;
            c.elevation = 150.0 + l;
            c.thick = l % 5 == 0;
            for (int k = 0; k < 50; ++k) {
                Polyline2D line;
                for (int i = 0; i < 100; ++i)
                    line.emplace_back(7400000.0 + k * 40.0 + i * 0.4,
                                      6172000.0 + l * 25.0 + std::sin(i * 0.3 + k) * 3.0);
                c.polylines.push_back(std::move(line));
            }
            levels.push_back(std::move(c));
        }
        return levels;
    };
    struct Case {
        const char* what;
        std::size_t level, polyline, vertex;  // the vertex moved in place
    };
    // 2 000 lines shared out in list order: the ends of the list, and lines either side
    // of a quarter's end.
    const std::vector<Case> cases = {
        {"first line, first vertex", 0, 0, 0},
        {"last line, last vertex", 39, 49, 99},
        {"the last line of the first quarter", 9, 49, 50},
        {"the first line of the second quarter", 10, 0, 1},
        {"a middle line", 23, 17, 42},
    };
    for (const Case& c : cases) {
        std::vector<ElevationContour> levels = site();
        std::vector<ContourPathEntry> entries = build_contour_path_entries(levels, 2);
        ContourPathBase base;
        take_contour_path_base(entries, levels, 2, base);
        const std::size_t at = c.level * 50 + c.polyline;
        const QRectF was = entries[at].bounds;
        levels[c.level].polylines[c.polyline][c.vertex].ry() += 7.5;
        ContourPathPatch patch;
        ASSERT_TRUE(patch_contour_path_entries(entries, base, levels, 2, patch)) << c.what;
        expect_same_entries(entries, build_contour_path_entries(levels, 2), c.what);
        ASSERT_EQ(patch.boxes.size(), 2u) << c.what;
        EXPECT_EQ(patch.boxes[0], was) << c.what;
        EXPECT_EQ(patch.boxes[1], entries[at].bounds) << c.what;
        for (std::size_t i = 0; i < entries.size(); ++i)
            ASSERT_EQ(patch.prior[i], i == at ? -1 : static_cast<long>(i)) << c.what << " entry " << i;
        // The copy kept for the changed line is its new vertices: moved back, it changes again.
        levels[c.level].polylines[c.polyline][c.vertex].ry() -= 7.5;
        ASSERT_TRUE(patch_contour_path_entries(entries, base, levels, 2, patch)) << c.what;
        expect_same_entries(entries, build_contour_path_entries(levels, 2), c.what);
        EXPECT_EQ(patch.boxes.size(), 2u) << c.what;
    }
}
