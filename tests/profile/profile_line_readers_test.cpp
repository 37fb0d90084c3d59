// Profile lines from TXT and DXF files: the two readings of a TXT line with their column
// and whole-number rules, the encodings, the DXF entity choice (DXF files written by
// ezdxf), and the TXT axis check against the project area.
#include "common/test_support.h"
#include "dxf/dxf_reader.h"
#include "profile/profile_line_readers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <random>

namespace {

// A TXT line gives north first, then east, while the points hold east in x. So "512.25;634.75" is
// expected as {634.75, 512.25}.
struct TxtCase {
    const char* text;
    std::vector<QPointF> expected; // (east, north)
};

// The size checks are fatal only for this helper: it returns and the calling test goes on. The
// flags are checked to run parallel to the points, one per vertex.
void expect_points(const LoadedPolyline& l, const std::vector<QPointF>& expected, const std::string& what)
{
    ASSERT_EQ(l.points.size(), expected.size()) << what;
    ASSERT_EQ(l.original_flags.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(l.points[i].x(), expected[i].x(), 1e-9) << what << " vertex " << i;
        EXPECT_NEAR(l.points[i].y(), expected[i].y(), 1e-9) << what << " vertex " << i;
    }
}

// Opened without text mode, so line ends and encoded bytes reach the disk unchanged. The file
// closes when f goes out of scope, before the caller reads it.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(ProfileTxtReader, ReadingsColumnRulesAndWholeNumberJoining)
{
    // Spaces, tabs and semicolons part the columns, which leaves the comma free as a decimal sign:
    // "P1 512,25 634,75 101,3" is name, north, east and an unused height. With commas alone, whole
    // numbers are joined in pairs: "512,25,634,75" becomes 512.25 and 634.75, and "1,100,200"
    // becomes 1.100 and 200, not a name with two coordinates. A line that fits no reading is
    // skipped and its neighbours still count. LF, CRLF and a single CR all end a line.
    const TxtCase cases[] = {
        {"P1 512,25 634,75 101,3", {{634.75, 512.25}}},
        {"512.25;634.75", {{634.75, 512.25}}},
        {"P1,512.25,634.75", {{634.75, 512.25}}},
        {"512,25,634,75", {{634.75, 512.25}}},
        {"1 100 200", {{200, 100}}},
        {"1,100,200", {{200, 1.1}}},
        {"P7,512,25,634,75,101,3", {{634.75, 512.25}}}, // five or more: name and two joined numbers
        {"\t  ;512.5\t634.5;  ", {{634.5, 512.5}}},
        {"# x", {}},
        {"", {}},
        {"5", {}},
        {"1,-100,200,50", {}},
        {"P1 abc 634.75", {}},
        {"P1 inf 634.75", {}},   // not a finite number
        {"P1 nan 634.75", {}},
        {"1 2\n1 2\r\n3 4\r5 6", {{2, 1}, {4, 3}, {6, 5}}}, // equal consecutive lines give one vertex
        {"# header\n\n100 200\n1,-100,200,50\n300 400\n", {{200, 100}, {400, 300}}},
    };
    for (const TxtCase& c : cases) {
        const LoadedPolyline l = load_polyline_from_txt(QString::fromUtf8(c.text));
        expect_points(l, c.expected, c.text);
        // Vertices from a TXT file all count as original; false is for vertices the reader adds,
        // like an arc's midpoint.
        for (bool f : l.original_flags)
            EXPECT_TRUE(f) << c.text;
    }
}

TEST(ProfileTxtReader, CleaningDropsOnlyNearlyEqualNeighbours)
{
    // Five points with only four flags. Only neighbours are compared, so (0, 0) stays when the
    // line comes back to it after (1, 1); the last point, equal to the one before it, goes.
    const LoadedPolyline l = _clean_polyline({{0, 0}, {5e-10, -5e-10}, {1, 1}, {0, 0}, {0, 0}}, {true, false, false, true});
    // Flags of the wrong length all become true; the first of equal neighbours stays.
    expect_points(l, {{0, 0}, {1, 1}, {0, 0}}, "clean");
    EXPECT_EQ(l.original_flags, (std::vector<bool>{true, true, true}));
    // With a matching number of flags, a dropped vertex takes its own flag along: the remaining
    // false belongs to (2, 0).
    const LoadedPolyline k = _clean_polyline({{0, 0}, {0, 0}, {2, 0}}, {true, false, false});
    EXPECT_EQ(k.original_flags, (std::vector<bool>{true, false}));
}

TEST(ProfileTxtReader, FileEncodingsAndUnreadableFile)
{
    // The encodings are tried in turn, and the next is used only if the one before can't decode
    // the bytes.
    QTemporaryDir dir;
    const QString utf8 = dir.filePath("utf8.txt"), cp = dir.filePath("cp1251.txt"), latin = dir.filePath("latin.txt");
    // A byte-order mark, a Cyrillic name in UTF-8; the same name in Windows-1251; a byte
    // (0x98) that Windows-1251 lacks, read as Latin-1.
    write_file(utf8, QByteArray("\xEF\xBB\xBF") + QString::fromUtf8("100 200\nТочка 300 400\n").toUtf8());
    write_file(cp, QByteArray("\xD2\xEE\xF7\xEA\xE0 10,5 20,5\r\n11 21\r\n"));
    write_file(latin, QByteArray("\x98x 7 8\n9 10\n"));
    // A byte-order mark left in the text would stand before 100 and spoil the first line.
    expect_points(load_polyline_from_txt_file(utf8), {{200, 100}, {400, 300}}, "utf-8");
    // The name's first two bytes are not valid UTF-8, which sends the reader on to Windows-1251.
    // The decimal commas and CRLF must still work after the change of encoding.
    expect_points(load_polyline_from_txt_file(cp), {{20.5, 10.5}, {21, 11}}, "cp1251");
    expect_points(load_polyline_from_txt_file(latin), {{8, 7}, {10, 9}}, "latin-1");
    // Without Latin-1 the last byte sequence can't be decoded: the last error is raised.
    EXPECT_THROW(load_polyline_from_txt_file(latin, {QStringLiteral("utf-8"), QStringLiteral("cp1251")}),
                 std::runtime_error);
    // A file that can't be opened raises the same type as one that can't be decoded, so a caller
    // needs one handler.
    EXPECT_THROW(load_polyline_from_txt_file(dir.filePath("missing.txt")), std::runtime_error);
}

TEST(ProfileTxtReader, ArcMidpointRaisesTheEndByWholeTurns)
{
    // The arguments are start, end, centre and the two angles in degrees. -270 lies before the
    // start angle 0, so 360 is added; the middle of 0 and 90 is 45.
    const QPointF m = _arc_midpoint({15, 20}, {10, 25}, {10, 20}, 0, -270); // end 90 after one turn
    EXPECT_NEAR(m.x(), 10 + 5 * std::cos(M_PI / 4), 1e-12);
    EXPECT_NEAR(m.y(), 20 + 5 * std::sin(M_PI / 4), 1e-12);
    // Adding 360 step by step would take about 2.8 thousand million rounds here. Only the distance
    // from the centre is checked, which must still be the radius 5.
    const QPointF far = _arc_midpoint({15, 20}, {15, 20}, {10, 20}, 0, -1e12); // no endless loop
    EXPECT_NEAR(std::hypot(far.x() - 10, far.y() - 20), 5, 1e-9);
}

// The DXF files are made once for the whole suite and shared. Tests only read them; a test that
// needs a damaged file writes it under a new name.
class ProfileDxfReader : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Here a missing ezdxf is a failure, not a skip, since without it there are no input
        // files.
        ASSERT_TRUE(test_support::python_has_module("ezdxf"));
        dir_ = new QTemporaryDir;
        QString err;
        // The script gets the target folder as its argument. Its error output is kept for the
        // message if it ends with a code other than 0.
        ASSERT_EQ(test_support::run_python({QDir(test_support::scripts_dir()).filePath("profile/make_profile_line_dxf.py"),
                                            dir_->path()},
                                           nullptr, &err),
                  0)
            << err.toStdString();
    }
    // Deleting the object removes the folder with its files. The pointer is cleared because it is
    // static and outlives the suite.
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    // Usable only between suite set-up and tear-down, while dir_ points to a folder.
    static QString path(const char* name) { return dir_->filePath(QString::fromUtf8(name)); }
    static QTemporaryDir* dir_;
};
QTemporaryDir* ProfileDxfReader::dir_ = nullptr;

TEST_F(ProfileDxfReader, TakesTheLongestLineEntity)
{
    // The winner is 15 + 10 = 25 long. Lengths are compared over the whole entity, and the
    // entities are not joined into one line.
    const LoadedPolyline l = load_polyline_from_dxf(path("line_and_lwpolyline.dxf"));
    expect_points(l, {{100, 200}, {115, 200}, {115, 210}}, "longest");
    EXPECT_EQ(l.original_flags, (std::vector<bool>{true, true, true}));
    // Equal lengths: the earlier; the shorter POLYLINE loses.
    expect_points(load_polyline_from_dxf(path("equal_lengths.dxf")), {{1, 1}, {4, 5}}, "equal");
    // A readable drawing without a usable entity gives an empty line, not an exception; exceptions
    // are for files that can't be read.
    EXPECT_TRUE(load_polyline_from_dxf(path("no_line.dxf")).empty());
}

TEST_F(ProfileDxfReader, ArcGivesThreeVerticesWithTheMidpointFlaggedFalse)
{
    const LoadedPolyline l = load_polyline_from_dxf(path("arc_only.dxf"));
    // Despite its name, r turns degrees into radians; the arc's radius is the 5 below.
    const double r = M_PI / 180.0;
    // The arc runs from 350 to 80 degrees through 0. The end is raised to 440, so the middle is
    // (350 + 440) / 2 = 395, that is 35 degrees. A plain mean of 215 would lie on the opposite
    // side of the circle.
    expect_points(l,
                  {{10 + 5 * std::cos(350 * r), 20 + 5 * std::sin(350 * r)},
                   {10 + 5 * std::cos(35 * r), 20 + 5 * std::sin(35 * r)},
                   {10 + 5 * std::cos(80 * r), 20 + 5 * std::sin(80 * r)}},
                  "arc");
    EXPECT_EQ(l.original_flags, (std::vector<bool>{true, false, true}));
}

TEST_F(ProfileDxfReader, ClosedPolylineDoesNotReturnToItsFirstVertex)
{
    // Three vertices and no copy of (0, 0) at the end: the closing side is left out of the profile
    // line.
    expect_points(load_polyline_from_dxf(path("closed_lwpolyline.dxf")), {{0, 0}, {30, 0}, {30, 40}}, "closed");
}

TEST_F(ProfileDxfReader, DamagedFileRaises)
{
    QFile src(path("line_and_lwpolyline.dxf"));
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    QByteArray bytes = src.readAll();
    const QString cut = dir_->filePath("truncated.dxf"), junk = dir_->filePath("junk.dxf");
    // Cut 40 bytes after the start of the word ENTITIES, so the file ends soon after that section
    // opens.
    write_file(cut, bytes.left(bytes.indexOf("ENTITIES") + 40));
    // The length is given because the array would otherwise end at the first zero byte: 44 bytes
    // of text and one zero. Group 10, the start point's x, holds words instead of a number.
    write_file(junk, QByteArray("0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot a number\n\0\0", 45));
    EXPECT_THROW(load_polyline_from_dxf(cut), dxf::DxfError);
    EXPECT_THROW(load_polyline_from_dxf(junk), dxf::DxfError);
    EXPECT_THROW(load_polyline_from_dxf(dir_->filePath("missing.dxf")), dxf::DxfError);
}

TEST(ProfileTxtAxes, ExchangesWhenOnlyTheExchangedLineFitsTheProject)
{
    // The order is least east, least north, greatest east, greatest north. The two ranges lie far
    // apart, so exchanged axes are easy to tell.
    const PlanBox box{1000, 5000, 1100, 5100}; // E 1000..1100, N 5000..5100
    // Read as north 1050 and east 5050, the points lie outside the box; exchanged they fall
    // inside.
    const LoadedPolyline read = load_polyline_from_txt(QStringLiteral("1050 5050\n1080 5070\n"));
    const TxtAxisChoice c = choose_txt_line_axes(read, box);
    EXPECT_TRUE(c.exchanged);
    EXPECT_FALSE(c.outside);
    expect_points(c.line, {{1050, 5050}, {1080, 5070}}, "exchanged");

    // Inside as read: kept.
    const TxtAxisChoice kept = choose_txt_line_axes(load_polyline_from_txt(QStringLiteral("5050 1050\n5070 1080")), box);
    EXPECT_FALSE(kept.exchanged);
    EXPECT_FALSE(kept.outside);

    // Outside both ways: the distance rule decides, the warning is due either way.
    const TxtAxisChoice far = choose_txt_line_axes(load_polyline_from_txt(QStringLiteral("90000 90000\n90010 90000")), box);
    EXPECT_TRUE(far.outside);
    EXPECT_FALSE(far.exchanged); // both centres equally far
    // As read, the line lies about 5900 m from the box centre, exchanged about 350 m. It still
    // counts as outside, because north 5400 is 300 m beyond the edge and the margin is 100 m.
    const TxtAxisChoice near_swapped =
        choose_txt_line_axes(load_polyline_from_txt(QStringLiteral("1050 5400\n1060 5400")), box);
    EXPECT_TRUE(near_swapped.outside);
    EXPECT_TRUE(near_swapped.exchanged); // exchanged it lies far nearer
}

TEST(ProfileTxtAxes, MarginIsAtLeast100MetresAndBoundsCount)
{
    // A quarter of the span would be 2.5 m here, so the least margin of 100 m applies: east may
    // reach 110.
    const PlanBox box{0, 0, 10, 10};
    // 100 m outside the box on the east side is still inside (bounds included).
    EXPECT_FALSE(choose_txt_line_axes(load_polyline_from_txt(QStringLiteral("5 110\n5 109")), box).outside);
    EXPECT_TRUE(choose_txt_line_axes(load_polyline_from_txt(QStringLiteral("5 110.001\n5 111")), box).outside);
    // The margin is a quarter of the longer side. With the shorter one, 400, it would be 100 m and
    // the point at north -240 would fall outside.
    const PlanBox big{0, 0, 1000, 400}; // span 1000: margin 250
    EXPECT_FALSE(choose_txt_line_axes(load_polyline_from_txt(QStringLiteral("-240 1240")), big).outside);
    EXPECT_TRUE(choose_txt_line_axes(load_polyline_from_txt(QStringLiteral("-260 1260")), big).outside);
}

TEST(ProfileTxtReader, HostileTextGivesOnlyFiniteVertices)
{
    // A fixed seed gives the same texts on each run, so a failure can be repeated; the message
    // prints the bytes in hex.
    std::mt19937 rng(1251);
    // The letters can form inf, nan and exponents, and the last two bytes break UTF-8 so that the
    // other encodings are used as well.
    const char alphabet[] = "0123456789,.;- \t\r\n#eE+naifPК\0\x98\xFF";
    // The upper bound is inclusive, so 2 is taken off: one for that and one for the literal's
    // closing zero. The zero byte inside the literal stays in play.
    std::uniform_int_distribution<int> pick(0, int(sizeof(alphabet)) - 2), len(0, 400);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        for (int i = len(rng); i > 0; --i)
            bytes.append(alphabet[pick(rng)]);
        QTemporaryDir dir;
        const QString path = dir.filePath("hostile.txt");
        write_file(path, bytes);
        const LoadedPolyline l = load_polyline_from_txt_file(path);
        ASSERT_EQ(l.points.size(), l.original_flags.size());
        for (const QPointF& p : l.points)
            ASSERT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y())) << bytes.toHex().toStdString();
    }
    // Very long numbers and a line of a million separators.
    const LoadedPolyline big = load_polyline_from_txt(QString(1000000, QLatin1Char(',')) + QStringLiteral("\n") +
                                                      QStringLiteral("1e308 1e308\n1e309 5\n"));
    // The separator line gives no vertex. 1e309 exceeds the range of a double and its line is
    // dropped, while 1e308 still fits.
    expect_points(big, {{1e308, 1e308}}, "big");
}
