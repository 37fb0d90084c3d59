// Scene-object keys read from files, and the keyed state (style overrides, hidden keys,
// label offsets) through Save and Open of the real window, checked in the file by Qt's
// own JSON parser.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "common/test_support.h"
#include "project/project_operations.h"
#include "selection/scene_object_key.h"
#include "selection/scene_state_io.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

// The braces of a list stand inside this call's parentheses, so their commas do not split the
// arguments of an EXPECT macro.
DataList items(std::initializer_list<DataValue> v) { return DataList(v); }

TEST(SceneKeyFromFile, AcceptsOnlyKnownKindsAndWholeItems)
{
    // The key that every accepted row has to give. Its second part is an integer, so the row with
    // 2.0 passes only if the reader turns a whole real into the integer 2.
    const SceneObjectKey forest = scene_key("forest", {qint64(2), QStringLiteral("contour")});
    struct Case {
        const char* what;
        DataList key;
        bool accepted;
    };
    // An accepted row is also compared with `forest`, so a new accepted row must spell that same
    // key. The 1e300 and NaN rows matter because converting such a double to qint64 is undefined
    // in C++: the reader has to refuse them before any cast.
    const Case cases[] = {
        {"integer index", items({"forest", 2, "contour"}), true},
        {"integral real", items({"forest", 2.0, "contour"}), true},
        {"fractional real", items({"forest", 2.5, "contour"}), false},
        {"unknown kind", items({"nosuch", 1}), false},
        {"five items", items({"forest", 2, "tree", 3, 4}), false},
        {"kind alone", items({"point"}), false},
        {"kind not a text", items({7, "1"}), false},
        {"boolean item", items({"point", true}), false},
        {"nested list", items({"point", DataValue(DataList{DataValue("1")})}), false},
        {"huge real", items({"struct_line", 1e300}), false},
        {"NaN", items({"struct_line", std::nan("")}), false},
    };
    for (const Case& c : cases) {
        const std::optional<SceneObjectKey> k = scene_key_from_data(c.key);
        EXPECT_EQ(k.has_value(), c.accepted) << c.what;
        // EXPECT_EQ above does not stop the loop, so `k` is tested again before it is
        // dereferenced; a wrongly refused row then fails once and the remaining rows still run.
        if (c.accepted && k) {
            EXPECT_EQ(*k, forest) << c.what;
            // Equal keys must hash alike, or a key read as 2.0 would not be found in a hashed
            // container that holds the one built from 2.
            EXPECT_EQ(qHash(*k), qHash(forest)) << c.what;
        }
    }
    // Writing is the reverse of reading: the kind comes first, then the parts, with the index as
    // an integer.
    EXPECT_EQ(scene_key_to_data(forest), items({"forest", 2, "contour"}));
}

TEST(SceneKeyFromFile, ElementKeysNeedAMarkedPositionOfAPresentElement)
{
    auto line = std::make_shared<DrawElement>("line", DataMap{});
    auto dim = std::make_shared<DrawElement>("aligned_dimension", DataMap{});
    // The null entry keeps the place of an element that could not be read, so the dimension stays
    // at position 2 and does not slide to 1.
    const std::vector<DrawElementPtr> read = {line, nullptr, dim};
    const auto key = [&](DataList k, bool marked) { return scene_key_from_file(k, marked, read); };
    // Position 0 is replaced by the uid of the element there, and the rest of the key, "leader",
    // is carried over as it is.
    EXPECT_EQ(key(items({"draw", 0, "leader"}), true),
              scene_key("draw", {qint64(line->uid), QStringLiteral("leader")}));
    EXPECT_FALSE(key(items({"draw", 0}), false)) << "unmarked";
    EXPECT_FALSE(key(items({"draw", 1}), true)) << "a skipped element";
    // Three entries give the positions 0 to 2, so 3 is the first one outside.
    EXPECT_FALSE(key(items({"draw", 3}), true)) << "past the end";
    EXPECT_FALSE(key(items({"draw", -1}), true));
    // The position counts all elements, not dimensions alone: the only dimension is still number
    // 2.
    EXPECT_EQ(key(items({"dimension", 2}), true), scene_key("dimension", {qint64(dim->uid)}));
    EXPECT_FALSE(key(items({"dimension", 0}), true)) << "not a dimension parent";
}

class KeyedStateWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        w.set_dialogs(std::make_unique<ScriptedDialogService>());
        w.project().project_name = QStringLiteral("keys");
        w.project().project_folder = dir.filePath("p");
        // make_point takes north before east, while the pairs of the drawing elements below put
        // east first; this point is at east 1000, north 5000.
        w.project().points.push_back(make_point("17", 5000.0, 1000.0, 10.0, QStringLiteral("колодец")));
        w.project().points.push_back(make_point("18", 5010.0, 1010.0, 11.0));
        // Positions 0 to 3 are lines and 4 is the dimension. The tests name elements by these
        // positions, so a change of order or count here changes the keys they expect.
        for (int i = 0; i < 5; ++i)
            w.project().draw_elements.push_back(std::make_shared<DrawElement>(
                i == 4 ? "aligned_dimension" : "line",
                DataMap{{"p1", DataValue::pair(1000.0 + i, 5000.0)}, {"p2", DataValue::pair(1001.0 + i, 5001.0)}}));
        // A contour level of two pieces, so that a contour key names one.
        ElevationContour level;
        level.elevation = 10.5;
        level.polylines = {{QPointF(1000, 5002), QPointF(1004, 5006)}, {QPointF(1006, 5002), QPointF(1008, 5007)}};
        w.project().elevation_contours.push_back(level);
    }
    DrawingWidget& canvas() { return *w.drawing_widget; }
    // The file is read without the project's own reader, so an error made alike in writing and
    // reading cannot hide. A file that fails to open records a failure and gives an empty object,
    // since ASSERT cannot be used in a function that returns a value.
    QJsonObject saved_graphics()
    {
        QFile f(project::project_file_path(w.project()));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(f.readAll()).object().value("graphics").toObject();
    }

    // Declared before the window, so it is destroyed after it and the folder outlasts the window
    // that saves into it.
    QTemporaryDir dir;
    MainWindow w;
};

TEST_F(KeyedStateWindow, SaveThenOpenBringsBackOverridesHiddenKeysAndOffsets)
{
    DrawingWidget& c = canvas();
    const DrawElementPtr third = w.project().draw_elements[3], parent = w.project().draw_elements[4];
    const DataMap red{{"color", DataValue(DataList{DataValue(255), DataValue(0), DataValue(0)})}};
    const DataMap wide{{"line_width_mm", DataValue(0.5)}, {"line_style", DataValue("dash")}};
    // In memory an element is named by its uid, in the file by its position. This key should
    // therefore be written as draw, 3, leader.
    c.project().scene_object_style_overrides.set(scene_key("draw", {qint64(third->uid), QStringLiteral("leader")}), red);
    c.project().scene_object_style_overrides.set(scene_key("dimension", {qint64(parent->uid)}), wide);
    c.project().scene_object_style_overrides.set(scene_key("contour", {qint64(0), qint64(1)}), red);
    // An element no longer in the model: its override has nothing to name in the file.
    c.project().scene_object_style_overrides.set(scene_key("draw", {qint64(999999)}), red);
    c.project().deleted_scene_object_keys.insert(scene_key("point_label", {QStringLiteral("17"), QStringLiteral("desc")}));
    c.project().deleted_scene_object_keys.insert(scene_key("draw", {qint64(w.project().draw_elements[1]->uid)}));
    c.scene()._set_point_label_offset(QStringLiteral("17"), QPointF(2.0, -1.0));
    ASSERT_TRUE(project::save_project(w).written);

    const QJsonObject g = saved_graphics();
    const QJsonArray ov = g.value("scene_object_style_overrides").toArray();
    // Four overrides were set; the one for uid 999999 has no position to be written under.
    ASSERT_EQ(ov.size(), 3);
    EXPECT_EQ(ov[0].toObject().value("key").toArray(), QJsonArray({"draw", 3, "leader"}));
    EXPECT_TRUE(ov[0].toObject().value("by_position").toBool());
    EXPECT_EQ(ov[1].toObject().value("key").toArray(), QJsonArray({"dimension", 4}));
    // A contour key is made of indexes already, level 0 and piece 1, so it is written without the
    // position mark.
    EXPECT_FALSE(ov[2].toObject().contains("by_position"));
    const QJsonArray offsets = g.value("point_label_offsets").toArray();
    ASSERT_EQ(offsets.size(), 1);
    EXPECT_EQ(offsets[0].toObject().value("offset").toArray(), QJsonArray({2.0, -1.0}));
    EXPECT_EQ(g.value("hidden_scene_object_keys").toArray().size(), 2);

    // Taken before New, because the path is worked out from the project that New replaces.
    const QString path = project::project_file_path(w.project());
    // Emptying the state first makes sure that what is found after Open came from the file and was
    // not left in memory.
    project::new_project(w);
    EXPECT_TRUE(c.project().scene_object_style_overrides.empty()) << "New leaves no overrides";
    EXPECT_TRUE(c.project().deleted_scene_object_keys.isEmpty());
    EXPECT_TRUE(c.project()._point_label_offsets_world.isEmpty());

    ASSERT_TRUE(project::open_project_file(w, path));
    ASSERT_EQ(w.project().draw_elements.size(), 5u);
    const auto& o = c.project().scene_object_style_overrides;
    ASSERT_EQ(o.size(), 3u);
    // The key is built from the uid of the element just read at position 3, not from the uid it
    // had before the save.
    const DataMap* leader = o.find(scene_key("draw", {qint64(w.project().draw_elements[3]->uid), QStringLiteral("leader")}));
    ASSERT_NE(leader, nullptr);
    EXPECT_EQ(*leader, red);
    const DataMap* dim = o.find(scene_key("dimension", {qint64(w.project().draw_elements[4]->uid)}));
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(*dim, wide);
    EXPECT_TRUE(c.project().deleted_scene_object_keys.contains(
        scene_key("point_label", {QStringLiteral("17"), QStringLiteral("desc")})));
    EXPECT_TRUE(c.project().deleted_scene_object_keys.contains(scene_key("draw", {qint64(w.project().draw_elements[1]->uid)})));
    EXPECT_EQ(c.project()._point_label_offsets_world.value(QStringLiteral("17")), QPointF(2.0, -1.0));

    // Saved again unchanged, the file is the same.
    const QJsonObject again = [&] {
        EXPECT_TRUE(project::save_project(w).written);
        return saved_graphics();
    }();
    EXPECT_EQ(again.value("scene_object_style_overrides"), g.value("scene_object_style_overrides"));
    // Arrays compare in order, so the hidden keys must also be written in the same sequence both
    // times.
    EXPECT_EQ(again.value("hidden_scene_object_keys"), g.value("hidden_scene_object_keys"));
}

TEST_F(KeyedStateWindow, OpenDropsKeysThatNameNothing)
{
    // A real save supplies a valid file, so that only the three lists replaced below can be the
    // cause of what Open drops.
    ASSERT_TRUE(project::save_project(w).written);
    const QString path = project::project_file_path(w.project());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    // Closed here because the same QFile is opened again for writing further down.
    f.close();
    QJsonObject g = doc.value("graphics").toObject();
    QJsonArray ov;
    // Without the mark the by_position member is absent, not false, which is how Save writes a key
    // that needs none.
    const auto entry = [](QJsonArray key, bool marked) {
        QJsonObject e{{"key", key}, {"style", QJsonObject{{"color", QJsonArray{1, 2, 3}}}}};
        if (marked)
            e.insert("by_position", true);
        return e;
    };
    ov.append(entry({"draw", 2}, false));      // unmarked
    ov.append(entry({"draw", 40}, true));      // no such element
    ov.append(entry({"dimension", 0}, true));  // a line, not a dimension parent
    ov.append(entry({"nosuch", 1}, false));
    ov.append(entry({"point", "18"}, false)); // kept
    g.insert("scene_object_style_overrides", ov);
    // Two kinds of bad entry: a key with a fractional part, and a bare number where an object is
    // expected.
    g.insert("hidden_scene_object_keys", QJsonArray{QJsonObject{{"key", QJsonArray{"point", 5.5}}}, 3});
    // The first offset has a text for a number and is dropped; the good one after it must still be
    // read.
    g.insert("point_label_offsets", QJsonArray{QJsonObject{{"name", "18"}, {"offset", QJsonArray{"a", 1}}},
                                               QJsonObject{{"name", "17"}, {"offset", QJsonArray{0.5, 0.25}}}});
    // `g` is a copy of the object in the document, so the changes reach the file only once it is
    // put back.
    doc.insert("graphics", g);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(doc).toJson());
    // Closing flushes the text to disk before Open reads it.
    f.close();

    ASSERT_TRUE(project::open_project_file(w, path));
    DrawingWidget& c = canvas();
    ASSERT_EQ(c.project().scene_object_style_overrides.size(), 1u);
    EXPECT_EQ(c.project().scene_object_style_overrides.entries()[0].first, scene_key("point", {QStringLiteral("18")}));
    EXPECT_TRUE(c.project().deleted_scene_object_keys.isEmpty());
    ASSERT_EQ(c.project()._point_label_offsets_world.size(), 1);
    EXPECT_EQ(c.project()._point_label_offsets_world.value("17"), QPointF(0.5, 0.25));
}

} // namespace
