// The reed tuft file: the program's own file gives its three outlines; a damaged one gives
// nothing and never throws.
#include "areas/reed_pattern.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

// Counts and sample coordinates pin the shipped file, so redrawing a tuft means updating this test
// along with it.
TEST(ReedPattern, TheProgramsFileHoldsThreeOutlines)
{
    const std::optional<ReedPattern> p = load_reed_pattern();
    // Must stop the test here, since the lines below dereference the optional.
    ASSERT_TRUE(p);
    EXPECT_EQ((*p)[0].size(), 13u);
    EXPECT_EQ((*p)[1].size(), 23u);
    EXPECT_EQ((*p)[2].size(), 23u);
    EXPECT_EQ((*p)[0].front(), QPointF(0.001, 0.777));
    EXPECT_EQ((*p)[1][11], QPointF(1.083, -0.001));
    for (const auto& outline : *p) // closed rings
        EXPECT_EQ(outline.front(), outline.back());
}

TEST(ReedPattern, DamagedFilesGiveNothing)
{
    QTemporaryDir dir;
    // A fragment without braces, so that each case can close the object at once or append its own
    // third outline to two good ones.
    const QString ok = R"("polyline_1": [[0,0],[1,0]], "polyline_2": [[0,1],[1,1]])";
    const std::vector<std::pair<const char*, QString>> cases = {
        {"good", "{" + ok + R"(, "polyline_3": [[2,2],[3,3]], "other": 1})"},
        {"two outlines", "{" + ok + "}"},
        {"an empty third", "{" + ok + R"(, "polyline_3": []})"},
        {"a triple", "{" + ok + R"(, "polyline_3": [[2,2,2]]})"},
        {"a text", "{" + ok + R"(, "polyline_3": [["2",2]]})"},
        {"not an array", "{" + ok + R"(, "polyline_3": 5})"},
        {"not json", "polyline_1"},
        {"an array", "[[0,0]]"},
    };
    // Every case rewrites the same file, so Truncate keeps a longer earlier text from leaving a
    // tail.
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QStringLiteral("камыш.json"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        // Closing flushes the buffered text to disk before the loader opens the path on its own.
        f.close();
        const std::optional<ReedPattern> p = load_reed_pattern_file(path);
        // Only the case named good may load; its extra "other" key shows that unknown members are
        // tolerated.
        EXPECT_EQ(p.has_value(), QString::fromUtf8(name) == "good");
        if (p)
            EXPECT_EQ((*p)[2].back(), QPointF(3, 3));
    }
    // This name is never created in the temporary folder, so it covers a file that cannot be
    // opened.
    EXPECT_FALSE(load_reed_pattern_file(dir.filePath("missing.json")));
}
