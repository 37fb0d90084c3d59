// Text import of damaged and large files: NUL bytes, and the parallel reading of large
// files, which must give exactly the serial result (points, order, warnings and their
// line numbers) whatever the encoding and line ends.
#include "app/point_import.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <random>

using point_import::TextParseResult;

namespace {

QStringList names(const TextParseResult& r)
{
    QStringList out;
    for (const PointPtr& p : r.points)
        out << p->name;
    return out;
}

TextParseResult serial(const QByteArray& bytes)
{
    return point_import::parse_points_text(point_import::decode_points_text(bytes));
}

void expect_same(const TextParseResult& a, const TextParseResult& b)
{
    ASSERT_EQ(a.points.size(), b.points.size());
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        const Point& p = *a.points[i];
        const Point& q = *b.points[i];
        ASSERT_EQ(p.name, q.name) << i;
        ASSERT_EQ(p.north, q.north) << i;
        ASSERT_EQ(p.east, q.east) << i;
        ASSERT_EQ(p.height, q.height) << i;
        ASSERT_EQ(p.annotation, q.annotation) << i;
    }
    EXPECT_EQ(a.warnings, b.warnings);
}

// Lines of every kind, repeated until the text is large enough for parallel parts.
QByteArray large_text(const QByteArray& head, const QList<QByteArray>& kinds, const QByteArray& tail)
{
    QByteArray out = head;
    for (int i = 0; out.size() < (3 << 20); ++i) {
        out += QByteArray::number(i) + ' ';
        out += kinds[i % kinds.size()];
    }
    return out + tail;
}

// Coordinates of every length and precision, both signs, as survey files write them.
QByteArray random_decimals()
{
    std::mt19937_64 rng(11);
    QByteArray out;
    char buf[64];
    for (int i = 0; out.size() < (3 << 20); ++i) {
        out += "p" + QByteArray::number(i);
        for (int f = 0; f < 3; ++f) {
            const int decimals = static_cast<int>(rng() % 9);
            const double magnitude = std::pow(10.0, static_cast<double>(rng() % 12));
            const double v = (static_cast<double>(rng() % 2000001) / 1000000.0 - 1.0) * magnitude;
            out += ' ';
            out.append(buf, std::snprintf(buf, sizeof buf, "%.*f", decimals, v));
        }
        out += i % 7 ? "\n" : " x\r\n";
    }
    return out;
}

} // namespace

TEST(TextImportNul, NulLineWarnsAndLaterLinesLoad)
{
    const QByteArray bytes("A 1 2 3\nB 4 5 6\0\nC 7 8 9", 24);
    for (const TextParseResult& r : {serial(bytes), point_import::parse_points_bytes(bytes)}) {
        EXPECT_EQ(names(r), QStringList({"A", "C"}));
        ASSERT_EQ(r.warnings.size(), 1);
        EXPECT_EQ(r.warnings[0], "Warning: Invalid line 2: B 4 5 6\\0 - the line holds a NUL byte");
    }
    // A NUL in a Windows-1251 or Latin-1 file, and one standing as a field of its own.
    const QByteArray cp("\xC0 1 2 3\n\0 4 5 6 7\nC 7 8 9 \xC1", 27);
    const TextParseResult r = serial(cp);
    EXPECT_EQ(names(r), QStringList({QString::fromUtf8("А"), "C"}));
    EXPECT_EQ(r.points[1]->annotation, QString::fromUtf8("Б"));
    EXPECT_EQ(r.warnings.size(), 1);
}

TEST(TextImportParts, LargeFilesReadInPartsAsSerially)
{
    const QList<QByteArray> plain = {
        "5432.123 3122.456 154.20 угол забора\n",
        "1;2;3\r\n",
        "x 1 2 - bad number\n",
        "# comment\r",
        "\n",
        "7.5e1, 8, 9, описание-длиннее-двадцати-символов\r\n",
        "   \t 1 2 3 nul\0here\n",
        "4 5 6\r\r\n",
        "+5 -3e2 +.5 plus\n",
        "1_0 2 3 underscores\n",
        "1 inf 3 not-finite\n",
        "1 2 3 \xC2\xA0nbsp\xC2\xA0field\n",
        "-0.000 .5 -5. decimals\n",
        "99999.9999999 123456789012.345 1234567890123456 digits\n",
    };
    const QList<QByteArray> cyr1251 = {"\xD3\xC3\xCE\xCB 1 2 3\n", "bad \xC0 2 3\r\n", "1 2 3 \xFF\n"};
    const QList<QByteArray> latin1 = {"\x98 1 2 3\n", "1 2 3 \xE9t\xE9\r\n", "1 two 3\n"};
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8 with BOM and leading blank lines", large_text("\xEF\xBB\xBF\n \n\t", plain, "  \n\n")},
        {"UTF-8 opening with wide spaces", large_text(" \xC2\xA0\n\xE3\x80\x80\n", plain, "")},
        {"Windows-1251", large_text("", cyr1251, "")},
        {"Latin-1", large_text("\r\n", latin1, "last 1 2 3")},
        {"random decimals", random_decimals()},
        // The first part is only white space: the start of the text lies further on.
        {"long white head", QByteArray(1 << 20, ' ') + "\n" + large_text("", plain, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextParseResult want = serial(c.bytes);
        ASSERT_GT(want.points.size(), 1000u);
        for (unsigned threads : {2u, 5u, 16u})
            expect_same(point_import::parse_points_bytes(c.bytes, threads), want);
    }
}

TEST(TextImportParts, FileReaderMatchesAndReportsMissingFiles)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("big.txt");
    const QByteArray bytes = large_text("", {"1 2 3 a\n", "1 2 x\r\n"}, "");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes + QByteArray(9 << 20, '\n')); // large enough for the parallel read
    f.close();
    expect_same(point_import::read_points_text_file_parsed(path), serial(bytes));
    EXPECT_THROW(point_import::read_points_text_file_parsed(QDir(dir.path()).filePath("none.txt")),
                 std::runtime_error);
}
