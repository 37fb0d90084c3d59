// Area deletion as one undo step: the record goes, and every keyed state of its kind
// (selection, draw-order buckets, hidden keys, style overrides) follows the records.
#include "areas/area_commands.h"
#include "selection/scene_object_key.h"
#include "surface/surface_host.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Runs area commands through a host and checks that the records and everything keyed by record
// position stay in step. KeyedHost gives a command pointers to its own selection and to the
// project's draw order, hidden keys and style overrides, so one command can renumber them
// together. A test builds records and keys, copies the state, then executes, undoes and redoes and
// compares. A key holds a kind and a list of items whose first item is the position that shifts
// when a record goes.
struct KeyedHost : PlainSurfaceHost {
    std::vector<SceneObjectKey> selection;
    SceneKeyedRefs scene_keyed_state() override
    {
        return {&selection, &project_.scene_object_z_orders, &project_.deleted_scene_object_keys,
                &project_.scene_object_style_overrides, nullptr, {}};
    }
};

PointPtr pt(const char* name, double e, double n)
{
    auto p = std::make_shared<Point>();
    p->name = QString::fromLatin1(name);
    p->east = e;
    p->north = n;
    return p;
}

// The first point lies at (x0, 0), so its east tells records apart after a shift. area(3, 100)
// gives (100, 0), (110, 0) and (100, 10); n = 2 gives a contour too short to enclose anything.
AreaSymbolRecord area(int n, double x0)
{
    AreaSymbolRecord r;
    for (int i = 0; i < n; ++i)
        r.contour.push_back(pt("v", x0 + (i == 1 ? 10 : 0), i == 2 ? 10 : 0));
    return r;
}

SceneObjectKey k(const char* kind, std::vector<SceneObjectKey::Item> items) { return scene_key(kind, std::move(items)); }
DataMap style(const char* color) { return DataMap{{"color", DataValue(QString::fromLatin1(color))}}; }

using Entries = std::vector<SceneStyleOverrideMap::Entry>;

// Orders entries by key hash so that lists with the same content compare equal whatever order the
// map returns them in. Both sides of a comparison must pass through it.
Entries sorted(Entries e)
{
    std::sort(e.begin(), e.end(), [](const auto& a, const auto& b) {
        return qHash(a.first) < qHash(b.first);
    });
    return e;
}

} // namespace

TEST(DeleteAreaCommand, ShiftsEveryKeyedStateOfItsKindAndUndoKeepsLaterOverrides)
{
    KeyedHost h;
    auto& forest = h.project_.forest_areas;
    forest.assign({area(3, 0), area(3, 100), area(3, 200)});
    // Copied before the command, because forest[1] is another record afterwards. The contour copy
    // shares the point pointers, which lets the check after undo test identity and not just
    // coordinates.
    const AreaSymbolRecord removed = forest[1];
    auto& ov = h.project_.scene_object_style_overrides;
    // One override before the deleted position, one on it, one after it, and one of another kind
    // at the same number, which must not move.
    ov.set(k("forest", {qint64(0), "contour"}), style("#000001"));
    ov.set(k("forest", {qint64(1), "contour"}), style("#000002"));
    ov.set(k("forest", {qint64(2), "tree", qint64(5)}), style("#000003"));
    ov.set(k("grass", {qint64(1), "contour"}), style("#000004"));
    h.project_.deleted_scene_object_keys = {k("forest", {qint64(2), "contour"})};
    h.selection = {k("forest", {qint64(1), "contour"}), k("forest", {qint64(2), "contour"})};
    h.project_.scene_object_z_orders = {{k("forest", {qint64(2), "contour"}), "above_points"}};
    const Entries before = ov.entries();

    ASSERT_TRUE(h.execute_command(std::make_unique<DeleteAreaCommand>(h, "forest_areas", 1)));
    EXPECT_EQ(h.undo_stack.back()->name(), "Удалить площадной знак");
    ASSERT_EQ(forest.size(), 2u);
    EXPECT_EQ(forest[0].contour.front()->east, 0.0);
    EXPECT_EQ(forest[1].contour.front()->east, 200.0);
    // Key 0 stays, key 1 goes with its record and key 2 becomes 1. The items after the position,
    // here "tree" and 5, are carried over unchanged.
    const Entries shifted = {{k("forest", {qint64(0), "contour"}), style("#000001")},
                             {k("forest", {qint64(1), "tree", qint64(5)}), style("#000003")},
                             {k("grass", {qint64(1), "contour"}), style("#000004")}};
    EXPECT_EQ(sorted(ov.entries()), sorted(shifted));
    EXPECT_EQ(h.project_.deleted_scene_object_keys, (QSet<SceneObjectKey>{k("forest", {qint64(1), "contour"})}));
    EXPECT_EQ(h.selection, (std::vector<SceneObjectKey>{k("forest", {qint64(1), "contour"})}));
    ASSERT_EQ(h.project_.scene_object_z_orders.size(), 1u);
    EXPECT_EQ(h.project_.scene_object_z_orders[0].first, k("forest", {qint64(1), "contour"}));

    // Set after the deletion on the record now at 1 (the third one): undo keeps it there.
    ov.set(k("forest", {qint64(1), "contour"}), style("#0000ff"));
    // The blue override moves from 1 back to 2 with its record, and the deleted record's own
    // #000002 returns at 1. Restoring a plain snapshot would lose the blue one, so undo has to
    // renumber the live map.
    ASSERT_TRUE(h.undo_last());
    ASSERT_EQ(forest.size(), 3u);
    EXPECT_EQ(forest[1].contour, removed.contour); // the very same point objects
    Entries expected = before;
    expected.emplace_back(k("forest", {qint64(2), "contour"}), style("#0000ff"));
    EXPECT_EQ(sorted(ov.entries()), sorted(expected));
    EXPECT_EQ(h.project_.deleted_scene_object_keys, (QSet<SceneObjectKey>{k("forest", {qint64(2), "contour"})}));
    EXPECT_EQ(h.selection.size(), 2u);
    EXPECT_EQ(h.project_.scene_object_z_orders[0].first, k("forest", {qint64(2), "contour"}));

    ASSERT_TRUE(h.redo_last());
    ASSERT_EQ(forest.size(), 2u);
    EXPECT_EQ(forest[1].contour.front()->east, 200.0);
    EXPECT_EQ(ov.find(k("forest", {qint64(1), "contour"})) ? *ov.find(k("forest", {qint64(1), "contour"})) : DataMap(),
              style("#0000ff"));
    EXPECT_TRUE(ov.contains(k("forest", {qint64(1), "tree", qint64(5)})));
}

TEST(DeleteAreaCommand, KeysCountOnlyDrawableRecordsExceptForDirectKinds)
{
    struct Case {
        const char* attr;
        const char* kind;
        std::vector<int> sizes; // contour points per record
        qint64 remove;
        std::vector<qint64> keys_before; // one override per key position, styled by position
        std::vector<std::pair<qint64, qint64>> after; // (position, original position)
    };
    // In the bog row the keys 0, 1, 2 belong to records 0, 2 and 3, as record 1 has only two
    // points. Removing record 2 drops key 1, and key 2 becomes 1 while keeping its old style.
    const std::vector<Case> cases = {
        // The 2-point record has no cache entry: R1 is key 0, R2 key 1.
        {"herb_dxf_areas", "herb_dxf", {2, 3, 3}, 1, {0, 1}, {{0, 1}}},
        // Removing the record without an entry shifts nothing.
        {"herb_dxf_areas", "herb_dxf", {2, 3, 3}, 0, {0, 1}, {{0, 0}, {1, 1}}},
        {"bog_areas", "bog", {3, 2, 3, 3}, 2, {0, 1, 2}, {{0, 0}, {1, 2}}},
        // Talus keys are record indices, whatever the contour size.
        {"talus_areas", "talus", {2, 3, 3}, 0, {0, 1, 2}, {{0, 1}, {1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attr + std::string(" remove ") + std::to_string(c.remove));
        KeyedHost h;
        ModelList<AreaSymbolRecord>* list = area_list_by_attr(h.project_, c.attr);
        ASSERT_NE(list, nullptr);
        std::vector<AreaSymbolRecord> records;
        for (int n : c.sizes)
            records.push_back(area(n, 0));
        list->assign(records);
        auto& ov = h.project_.scene_object_style_overrides;
        // The style text is the original position, so after a shift the value still tells which
        // key it came from.
        const auto tag = [](qint64 p) { return style(QString::number(p).toLatin1().constData()); };
        for (qint64 p : c.keys_before)
            ov.set(k(c.kind, {p, "contour"}), tag(p));
        const Entries before = ov.entries();
        ASSERT_TRUE(h.execute_command(std::make_unique<DeleteAreaCommand>(h, c.attr, c.remove)));
        Entries expected;
        for (const auto& [pos, orig] : c.after)
            expected.emplace_back(k(c.kind, {pos, "contour"}), tag(orig));
        EXPECT_EQ(sorted(ov.entries()), sorted(expected));
        ASSERT_TRUE(h.undo_last());
        EXPECT_EQ(sorted(ov.entries()), sorted(before));
        EXPECT_EQ(list->size(), c.sizes.size());
    }
}

TEST(DeleteAreaCommand, OutsideTheListNothingIsRecorded)
{
    KeyedHost h;
    h.project_.forest_areas.assign({area(3, 0)});
    EXPECT_FALSE(h.execute_command(std::make_unique<DeleteAreaCommand>(h, "forest_areas", 1)));
    EXPECT_FALSE(h.execute_command(std::make_unique<DeleteAreaCommand>(h, "forest_areas", -1)));
    EXPECT_FALSE(h.execute_command(std::make_unique<DeleteAreaCommand>(h, "no_such_areas", 0)));
    EXPECT_TRUE(h.undo_stack.empty());
    EXPECT_EQ(h.project_.forest_areas.size(), 1u);
}

TEST(DeleteAreaCommand, UndoIntoAShorterListPutsTheRecordAtTheEnd)
{
    KeyedHost h;
    h.project_.grass_areas.assign({area(3, 0), area(3, 100)});
    // Driven directly and not through the host, so the test can change the list between execute
    // and undo.
    DeleteAreaCommand cmd(h, "grass_areas", 1);
    cmd.execute();
    const AreaSymbolRecord gone = *cmd.area();
    h.project_.grass_areas.clear();
    // Index 1 no longer exists in the cleared list, so the record goes in at 0, the end of what is
    // there.
    cmd.undo();
    ASSERT_EQ(h.project_.grass_areas.size(), 1u);
    EXPECT_EQ(h.project_.grass_areas[0].contour, gone.contour);
}

TEST(AreaCreateCommand, UndoTakesOnlyItsOwnRecord)
{
    KeyedHost h;
    const AreaSymbolRecord mine = area(3, 0);
    ASSERT_TRUE(h.execute_command(std::make_unique<AreaCreateCommand>(h, "forest_areas", mine, "Лес высокоствольный")));
    EXPECT_EQ(h.undo_stack.back()->name(), "Лес высокоствольный");
    ASSERT_TRUE(h.undo_last());
    EXPECT_TRUE(h.project_.forest_areas.empty());
    ASSERT_TRUE(h.redo_last());
    ASSERT_EQ(h.project_.forest_areas.size(), 1u);
    EXPECT_EQ(h.project_.forest_areas[0].contour, mine.contour);

    // Something else now sits at its place: undo refuses instead of taking it.
    h.project_.forest_areas.assign({area(3, 50)});
    // The replacement list has the same length, so an index check alone would pass; the refusal
    // must rest on which record sits there. undo() is called on the command itself so the throw
    // reaches the test.
    EXPECT_THROW(h.undo_stack.back()->undo(), std::runtime_error);
    EXPECT_EQ(h.project_.forest_areas.size(), 1u);
}
