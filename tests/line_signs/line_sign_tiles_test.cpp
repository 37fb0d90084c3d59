// Tiles of the line-sign tiles file: the shipped file's block, tiling along segments and
// the memo of a failed read.
#include "signs/line_sign_tiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

namespace {

using Kind = RecordingSignCanvas::Kind;
const QString kShipped = QStringLiteral(TESKAR_SOURCE_RESOURCES "/условные_знаки/lines_sign.dxf");

} // namespace

// The dash pattern is 0 to 8 and 10 to 18 in a period of 20, so a gap of 2 follows each stroke,
// including the one before the next tile.
TEST(LineSignTiles, ShippedCommunicationTileIsDashedAndServesBothAliases)
{
    for (const char* name : {"линии связи", "линии связи воздушные", "линии связи подземные"}) {
        const auto tile = line_sign_block_data_from(kShipped, QString::fromUtf8(name));
        ASSERT_TRUE(tile) << name;
        EXPECT_DOUBLE_EQ(tile->period_x, 20.0);
        EXPECT_EQ(tile->default_color, QColor(0, 255, 0));
        ASSERT_EQ(tile->lines.size(), 2u);
        EXPECT_NEAR(tile->lines[0].second.x(), 8.0, 1e-9);
        EXPECT_NEAR(tile->lines[1].first.x(), 10.0, 1e-9);
        EXPECT_NEAR(tile->lines[1].second.x(), 18.0, 1e-9);
    }
    // An unknown name in a readable file gives an empty result, not some other block's tile.
    EXPECT_FALSE(line_sign_block_data_from(kShipped, QStringLiteral("no such block")));
}

TEST(LineSignTiles, EachSegmentStartsAFreshTileCutAtItsEnd)
{
    LineSignBlockData tile;
    // A stroke of 10 along the line plus a tick across it at the tile's start, so both the cut and
    // the turn show in the output.
    tile.lines = {{{0, 0}, {10, 0}}, {{0, -1}, {0, 1}}};
    tile.period_x = 10.0;
    RecordingSignCanvas c;
    LineDrawContext ctx;
    ctx.k = 1.0;
    draw_line_sign_tiles(c, tile, {{0, 0}, {15, 0}, {15, 15}}, ctx);
    std::vector<std::array<double, 4>> got;
    // The turned leg leaves tiny rounding residues, so coordinates are rounded to nine decimals
    // before the exact comparison.
    for (const auto& i : c.of_kind(Kind::line))
        got.push_back({std::round(i.points[0].x() * 1e9) / 1e9, std::round(i.points[0].y() * 1e9) / 1e9,
                       std::round(i.points[1].x() * 1e9) / 1e9, std::round(i.points[1].y() * 1e9) / 1e9});
    // On the 15-long first leg the second tile starts at 10 and its stroke, due to reach 20, is
    // cut at 15. The second leg begins a new tile at the corner instead of using up the remaining
    // 5. Turned a quarter, the tick's end (0, -1) lands at (16, 0).
    const std::vector<std::array<double, 4>> want = {
        {0, 0, 10, 0}, {0, -1, 0, 1}, {10, 0, 15, 0}, {10, -1, 10, 1},          // first leg
        {15, 0, 15, 10}, {16, 0, 14, 0}, {15, 10, 15, 15}, {16, 10, 14, 10}};  // second leg, turned
    EXPECT_EQ(got, want);
}

TEST(LineSignTiles, AFailedReadIsNotRepeatedUntilTheFileChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines_sign.dxf"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\n");  // cut short
    f.close();
    const int before = line_sign_tiles_file_reads();
    EXPECT_FALSE(line_sign_block_data_from(path, QStringLiteral("x")));
    EXPECT_FALSE(line_sign_block_data_from(path, QStringLiteral("x")));
    // Another name must not cause a read either: the failure is remembered for the file, not for
    // the block asked for.
    EXPECT_FALSE(line_sign_block_data_from(path, QStringLiteral("y")));
    const int after_first = line_sign_tiles_file_reads();
    EXPECT_LE(after_first - before, 1);
    // A good file in its place is read.
    QFile::remove(path);
    // QFile::copy does not overwrite, so the broken file has to be removed first.
    ASSERT_TRUE(QFile::copy(kShipped, path));
    EXPECT_TRUE(line_sign_block_data_from(path, QString::fromUtf8("линии связи")));
    EXPECT_EQ(line_sign_tiles_file_reads(), after_first + 1);
}
