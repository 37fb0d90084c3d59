// The point payload patched through small edits of a list of 200 000 points (long enough
// that the alignment, the block copies and the print pass run on the workers) against
// the payload, prints and block boxes built from nothing, and the places and texts it
// reports.
#include "canvas/list_edit_journal.h"
#include "canvas/points_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

std::vector<PointPtr> survey(std::size_t n)
{
    std::vector<PointPtr> pts;
    pts.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        pts.push_back(make_point(QString::number(i + 1), 6123456.0 + double(i / 500) * 2.5,
                                 2412345.0 + double(i % 500) * 2.5, 100.0 + double(i % 97) * 0.01,
                                 i % 9 == 0 ? QStringLiteral("кромка") : QString()));
        if (i % 1000 == 7)
            pts.back()->situational = true;
    }
    return pts;
}

void expect_as_built(const PointsPayload& payload, const PointsBase& base, const std::vector<PointPtr>& points,
                     const char* what)
{
    const PointsPayload built = build_points_payload(points);
    PointsBase fresh;
    take_points_base(built, fresh);
    ASSERT_EQ(payload.entries.size(), built.entries.size()) << what;
    for (std::size_t i = 0; i < built.entries.size(); ++i) {
        ASSERT_EQ(payload.entries[i].point, built.entries[i].point) << what << " at " << i;
        ASSERT_EQ(payload.entries[i].pos, built.entries[i].pos) << what << " at " << i;
    }
    EXPECT_EQ(base.prints, fresh.prints) << what;
    EXPECT_EQ(base.situational, fresh.situational) << what;
    ASSERT_EQ(base.blocks.size(), fresh.blocks.size()) << what;
    for (std::size_t k = 0; k < fresh.blocks.size(); ++k) {
        const PointBlockBox &a = base.blocks[k], &b = fresh.blocks[k];
        EXPECT_TRUE(a.any == b.any && a.min_east == b.min_east && a.max_east == b.max_east &&
                    a.min_north == b.min_north && a.max_north == b.max_north)
            << what << ": block " << k;
    }
}

} // namespace

TEST(PointsPatch, SmallEditsGiveThePayloadBuiltFromNothing)
{
    const struct {
        const char* what;
        std::function<void(std::vector<PointPtr>&)> edit;
        std::size_t places;  // damaged places reported
        std::size_t known;   // of them with their texts
    } cases[] = {
        {"one removed", [](auto& v) { v.erase(v.begin() + 150001); }, 1, 1},
        {"two removed far apart", [](auto& v) { v.erase(v.begin() + 190000); v.erase(v.begin() + 3); }, 2, 2},
        {"one put in", [](auto& v) { v.insert(v.begin() + 99999, make_point(QStringLiteral("n"), 6123000.0, 2412000.0, 5.0)); }, 1, 1},
        {"one renamed in place", [](auto& v) { v[120000]->name = QStringLiteral("переименована"); }, 2, 1},
        {"a height in place", [](auto& v) { v[5]->height += 0.25; }, 2, 1},
        {"made situational", [](auto& v) { v[130001]->situational = true; }, 2, 0},
        {"no longer situational", [](auto& v) { v[7]->situational.reset(); }, 2, 1},
        {"a situational point removed", [](auto& v) { v.erase(v.begin() + 1007); }, 1, 0},
        {"moved in place and one removed",
         [](auto& v) {
             v[60000]->east += 1.0;
             v.erase(v.begin() + 180000);
         },
         3, 2},
        {"nothing", [](auto&) {}, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<PointPtr> pts = survey(200000);
        PointsPayload payload = build_points_payload(pts);
        PointsBase base;
        take_points_base(payload, base);
        c.edit(pts);
        PointsPatch patch;
        ASSERT_TRUE(patch_points_payload(payload, base, pts, patch)) << c.what;
        expect_as_built(payload, base, pts, c.what);
        ASSERT_EQ(patch.damage.size(), c.places) << c.what;
        ASSERT_EQ(patch.footprints.size(), c.places) << c.what;
        std::size_t known = 0;
        for (const PointFootprint& f : patch.footprints)
            known += f.known;
        EXPECT_EQ(known, c.known) << c.what;
    }
}

// A point edited in place and then removed before the payload saw either: its texts
// now are not those drawn, so its place is reported without them.
TEST(PointsPatch, RemovedAfterAnEditInPlaceAndRefusedLists)
{
    std::vector<PointPtr> pts = survey(200000);
    PointsPayload payload = build_points_payload(pts);
    PointsBase base;
    take_points_base(payload, base);
    pts[777]->name = QStringLiteral("другое");
    pts.erase(pts.begin() + 777);
    PointsPatch patch;
    ASSERT_TRUE(patch_points_payload(payload, base, pts, patch));
    ASSERT_EQ(patch.footprints.size(), 1u);
    EXPECT_FALSE(patch.footprints[0].known);
    expect_as_built(payload, base, pts, "edited, then removed");

    // A hole in the list, and more changes than a patch takes: built afresh instead.
    std::vector<PointPtr> holed = pts;
    holed[1234] = nullptr;
    PointsPatch refused;
    EXPECT_FALSE(patch_points_payload(payload, base, holed, refused));
    std::vector<PointPtr> many = pts;
    for (std::size_t i = 0; i < 5000; ++i)
        many[i * 37] = make_point(QStringLiteral("m"), 1.0, 2.0, 3.0);
    EXPECT_FALSE(patch_points_payload(payload, base, many, refused));
    expect_as_built(payload, base, pts, "after the refusals");
}

// Edits as the point commands record them: followed without comparing the lists or
// reading the kept points (the patch says so), with the payload built from nothing; a
// point edited in place before the edit is taken up by the recheck, and an edit that
// does not fit the lists is compared as before.
TEST(PointsPatch, RecordedEditsAreFollowedUnreadAndTheRecheckTakesUpEditsInPlace)
{
    const std::size_t n = 200000;
    const struct {
        const char* what;
        std::vector<std::size_t> removed, added;
    } cases[] = {
        {"one removed", {150001}, {}},
        {"a situational point removed", {1007}, {}},
        {"two far apart removed", {3, 190000}, {}},
        {"the last removed", {n - 1}, {}},
        {"one put in", {}, {99999}},
        {"two put in, one situational", {}, {4096, 120000}},
    };
    for (const auto& c : cases) {
        std::vector<PointPtr> pts = survey(n);
        PointsPayload payload = build_points_payload(pts);
        PointsBase base;
        take_points_base(payload, base);
        for (auto it = c.removed.rbegin(); it != c.removed.rend(); ++it)
            pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(*it));
        for (std::size_t j : c.added) {
            pts.insert(pts.begin() + static_cast<std::ptrdiff_t>(j), make_point(QStringLiteral("new"), 6123000.0 + j, 2412000.0, 5.0));
            pts[j]->situational = j == 120000;
        }
        const ListEdit edit{{1, n}, {2, pts.size()}, c.removed, c.added};
        PointsPatch patch;
        ASSERT_TRUE(patch_points_payload(payload, base, pts, patch, &edit)) << c.what;
        EXPECT_TRUE(patch.unchecked) << c.what;
        EXPECT_EQ(patch.damage.size(), c.removed.size() + c.added.size()) << c.what;
        expect_as_built(payload, base, pts, c.what);
        PointsPatch again;
        ASSERT_TRUE(recheck_points_payload(payload, base, pts, again)) << c.what;
        EXPECT_TRUE(again.damage.empty()) << c.what;
    }

    std::vector<PointPtr> pts = survey(n);
    PointsPayload payload = build_points_payload(pts);
    PointsBase base;
    take_points_base(payload, base);
    pts[60000]->east += 1.5;
    pts[1007]->situational.reset();
    pts.erase(pts.begin() + 150001);
    const ListEdit edit{{1, n}, {2, n - 1}, {150001}, {}};
    PointsPatch patch;
    ASSERT_TRUE(patch_points_payload(payload, base, pts, patch, &edit));
    ASSERT_TRUE(patch.unchecked);
    EXPECT_FALSE(patch.moved) << "the kept points were not read";
    PointsPatch rechecked;
    ASSERT_TRUE(recheck_points_payload(payload, base, pts, rechecked));
    EXPECT_EQ(rechecked.damage.size(), 4u) << "old and new places of both points";
    EXPECT_TRUE(rechecked.moved);
    expect_as_built(payload, base, pts, "edited in place, then an edit followed unread");

    // An edit that names the wrong place: the lists are compared instead.
    pts.erase(pts.begin() + 70000);
    const ListEdit wrong{{2, n - 1}, {3, n - 2}, {5}, {}};
    PointsPatch compared;
    ASSERT_TRUE(patch_points_payload(payload, base, pts, compared, &wrong));
    EXPECT_FALSE(compared.unchecked);
    expect_as_built(payload, base, pts, "an edit that does not fit");
    std::vector<PointPtr> shorter(pts.begin(), pts.end() - 1);
    EXPECT_FALSE(recheck_points_payload(payload, base, shorter, compared)) << "another list";
}

// A deletion of many points of a long list, followed as recorded: the kept entries close
// up in parts on the workers while the block boxes are taken, each part's last sources
// lying in the next part's places. Removals every 10 007 places (the shift grows to over
// a hundred entries), at the first place, at both sides of block ends and at the end.
TEST(PointsPatch, LongListsCloseUpInPartsTakingTheBlockBoxes)
{
    const std::size_t n = 1100000;
    std::vector<std::size_t> removed{0, 4095, 4096, 8191};
    for (std::size_t i = 10007; i < n - 10; i += 10007)
        removed.push_back(i);
    for (std::size_t i : {n / 2 - 1, n / 2, n - 2, n - 1})
        removed.push_back(i);
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
    for (const bool from_the_start : {true, false}) {
        std::vector<std::size_t> gone = removed;
        if (!from_the_start)
            gone.erase(gone.begin(), gone.begin() + 4);  // the first change deep in the list
        std::vector<PointPtr> pts = survey(n);
        PointsPayload payload = build_points_payload(pts);
        PointsBase base;
        take_points_base(payload, base);
        std::vector<PointPtr> kept;
        for (std::size_t i = 0, r = 0; i < n; ++i) {
            if (r < gone.size() && gone[r] == i) {
                ++r;
                continue;
            }
            kept.push_back(pts[i]);
        }
        const ListEdit edit{{1, n}, {2, kept.size()}, gone, {}};
        PointsPatch patch;
        ASSERT_TRUE(patch_points_payload(payload, base, kept, patch, &edit));
        EXPECT_TRUE(patch.unchecked);
        EXPECT_EQ(patch.damage.size(), gone.size());
        expect_as_built(payload, base, kept, from_the_start ? "from the start" : "deep in the list");
        for (std::size_t i = 0; i < gone.size(); ++i)
            EXPECT_EQ(patch.released[i], pts[gone[i]]) << i;
    }
}
