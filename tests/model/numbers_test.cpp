/*
 * Pins down number handling where plain C++ or Qt behaviour would give other results: floored
 * division, ties to even, decimal output, strict parsing, brace templates and text order. Most
 * tests run a table of inputs through a free function and print the failing input, so a new edge
 * case is usually one more row. Formatting and parsing are also checked against each other: what
 * shortest_real writes, parse_real must read back as the same double. The tests share only the two
 * constants below and can run in any order.
 */
#include "model/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(Numbers, FloorModAndDivFollowFloorDivision)
{
    struct Case { double a, b, mod, div; };
    // The quotient rounds towards minus infinity and the remainder follows from it: -7.5 / 2 =
    // -3.75 gives -4, and -7.5 - 2 * -4 = 0.5. C++ fmod would give -1.5, with the dividend's sign.
    const std::vector<Case> cases = {
        {-90, 360, 270, -1}, {450, 360, 90, 1}, {-5, 3, 1, -2}, {5, -3, -1, -2},
        {-5, -3, -2, 1}, {7.5, 2, 1.5, 3}, {-7.5, 2, 0.5, -4}, {0, 5, 0, 0},
        {-360, 360, 0, -1}, {-0.25, 0.5, 0.25, -1},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(floor_mod(c.a, c.b), c.mod) << c.a << " mod " << c.b;
        EXPECT_DOUBLE_EQ(floor_div(c.a, c.b), c.div) << c.a << " div " << c.b;
    }
    // A zero remainder takes the divisor's sign, like the language the files come from.
    EXPECT_FALSE(std::signbit(floor_mod(-10.0, 5.0)));
    // The sign bit is read because -0.0 == 0.0, so comparing values would not notice a wrong sign.
    EXPECT_TRUE(std::signbit(floor_mod(10.0, -5.0)));
    // A tiny negative dividend rounds up to the divisor itself.
    EXPECT_DOUBLE_EQ(floor_mod(-1e-20, 360.0), 360.0);

    struct ICase { std::int64_t a, b, mod, div; };
    // The integer overloads must floor too, where C++ division truncates: -7 / 2 is -3 in C++, but
    // here -4 with remainder 1.
    const std::vector<ICase> icases = {
        {-7, 2, 1, -4}, {7, -2, -1, -4}, {-7, -2, -1, 3}, {7, 2, 1, 3}, {-6, 3, 0, -2}, {0, 4, 0, 0},
    };
    for (const auto& c : icases) {
        EXPECT_EQ(floor_mod(c.a, c.b), c.mod) << c.a << " mod " << c.b;
        EXPECT_EQ(floor_div(c.a, c.b), c.div) << c.a << " div " << c.b;
    }
    EXPECT_EQ(floor_mod(-1, 360), 359);
    EXPECT_EQ(floor_div(-1, 1000), -1);
    // A zero divisor must throw for reals as well as integers; bare double division would quietly
    // give an infinity or NaN, and bare integer division is undefined.
    EXPECT_THROW(floor_mod(1.0, 0.0), std::domain_error);
    EXPECT_THROW(floor_div(std::int64_t(1), std::int64_t(0)), std::domain_error);
}

TEST(Numbers, RoundHalfEven)
{
    struct Case { double v, r; };
    // Only exact ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.4999 and -0.6
    // simply go to the nearest whole number.
    for (const auto& c : std::vector<Case>{{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0},
                                           {1.5, 2}, {1500.5, 1500}, {1501.5, 1502}, {2.4999, 2},
                                           {-0.6, -1}, {6.5, 6}})
        EXPECT_EQ(round_half_even(c.v), c.r) << c.v;
}

TEST(Numbers, FixedIsCorrectlyRounded)
{
    struct Case { double v; int n; const char* text; };
    // Rounding works on the exact binary value, not on the digits typed. 0.125 is a true tie and
    // goes to the even 0.12, but 2.675 is stored slightly below its decimal form and so gives
    // 2.67.
    const std::vector<Case> cases = {
        {0.125, 2, "0.12"}, {0.375, 2, "0.38"}, {2.675, 2, "2.67"}, {1.005, 2, "1.00"},
        {0.5, 0, "0"}, {1.5, 0, "2"}, {-0.001, 2, "-0.00"}, {1234567.891, 3, "1234567.891"},
        {100, 1, "100.0"}, {1e20, 2, "100000000000000000000.00"}, {0.1, 20, "0.10000000000000000555"},
        {kInf, 2, "inf"}, {-kInf, 2, "-inf"}, {kNaN, 3, "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fixed(c.v, c.n), QString::fromLatin1(c.text)) << c.v << " / " << c.n;
    // Exact equality is intended: 0.1 + 0.2 is 0.30000000000000004, and rounding must land on the
    // very double that the literal 0.3 names.
    EXPECT_EQ(round_decimals(0.1 + 0.2, 1), 0.3);
    EXPECT_EQ(round_decimals(2.675, 2), 2.67);
}

TEST(Numbers, ShortestRealLikeReprOfTheFileLanguage)
{
    struct Case { double v; const char* text; };
    // Plain notation holds from 0.0001 up to just below 1e16, with ".0" kept on whole values;
    // beyond that an exponent of at least two digits is used. The rows sit on both sides of each
    // limit, such as 9999999999999998.0 and 1e16.
    const std::vector<Case> cases = {
        {100.0, "100.0"}, {1.0, "1.0"}, {0.0, "0.0"}, {-0.0, "-0.0"}, {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"}, {1e-4, "0.0001"}, {1e-5, "1e-05"},
        {1.5e-7, "1.5e-07"}, {1000000.0, "1000000.0"}, {1e15, "1000000000000000.0"},
        {1e16, "1e+16"}, {1.5e16, "1.5e+16"}, {123456789012345678.0, "1.2345678901234568e+17"},
        {-2.5, "-2.5"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
        {6543210.123, "6543210.123"}, {kInf, "inf"}, {-kInf, "-inf"}, {kNaN, "nan"},
        {0.00012345, "0.00012345"}, {9999999999999998.0, "9999999999999998.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortest_real(c.v), QString::fromLatin1(c.text)) << c.text;
}

TEST(Numbers, ShortestRealReadsBackExactly)
{
    std::vector<double> values = {0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e7, 123456.789, -9.87654321e-12, 4.35e300};
    for (double v : values) {
        auto back = parse_real(shortest_real(v));
        // Must stop the test here, since the next line dereferences the optional.
        ASSERT_TRUE(back.has_value()) << shortest_real(v).toStdString();
        EXPECT_EQ(*back, v);
    }
}

TEST(Numbers, ParseRealAcceptsTheWholeFieldOnly)
{
    struct Ok { const char* text; double v; };
    // Blanks around the number and single underscores between digits are accepted. Out of range is
    // no failure: 1e400 becomes infinity and 1e-400 becomes zero.
    const std::vector<Ok> ok = {
        {"1", 1}, {" 5e-1 ", 0.5}, {"+3.25", 3.25}, {"-0.5", -0.5}, {".5", 0.5}, {"5.", 5},
        {"1_000.5", 1000.5}, {"1e1_0", 1e10}, {"\t7\n", 7}, {"1E3", 1000}, {"-1e-3", -0.001},
        {"0.1", 0.1}, {"1e400", kInf}, {"-1e400", -kInf}, {"1e-400", 0.0}, {"4.9e-324", 5e-324},
        {"inf", kInf}, {"-Infinity", -kInf}, {"INF", kInf}, {"+inFinity", kInf},
        {"6543210.123", 6543210.123},
    };
    for (const auto& c : ok) {
        auto v = parse_real(QString::fromLatin1(c.text));
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(*v, c.v) << c.text;
    }
    // NaN is unequal even to itself, so it cannot be a row of the table above.
    auto nan = parse_real(QStringLiteral(" NaN "));
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));

    // An underscore needs a digit on both sides, so "1_.5" and "1._5" both fail. The Arabic digit
    // shows that only ASCII digits count, and is why this loop decodes UTF-8 and not Latin-1.
    const std::vector<const char*> bad = {
        "", "   ", "0,5", "0x10", "1e", "e5", ".", "+", "-", "1__0", "_1", "1_", "1_.5", "1._5",
        "1.5.2", "12abc", "1 2", "infinite", "nan1", "--1", "1e+", "1e_5", "١", "+-1",
    };
    for (const char* t : bad)
        EXPECT_FALSE(parse_real(QString::fromUtf8(t)).has_value()) << t;
}

TEST(Numbers, ParseWhole)
{
    EXPECT_EQ(parse_whole(QStringLiteral("42")), std::optional<std::int64_t>(42));
    EXPECT_EQ(parse_whole(QStringLiteral(" -7 ")), std::optional<std::int64_t>(-7));
    EXPECT_EQ(parse_whole(QStringLiteral("+0")), std::optional<std::int64_t>(0));
    // Stricter than parse_real: no fraction, exponent or underscore, and a value too big for 64
    // bits gives an empty result, not a clamped one.
    for (const char* t : {"", "1.0", "1e3", "+", "12a", "99999999999999999999", "1_0"})
        EXPECT_FALSE(parse_whole(QString::fromLatin1(t)).has_value()) << t;
}

TEST(Numbers, FmtBraces)
{
    EXPECT_EQ(fmt_braces(QStringLiteral("{}м"), 1.0), QStringLiteral("1.0м"));
    EXPECT_EQ(fmt_braces(QStringLiteral("Точек: {}, шаг {}"), 12, 0.5), QStringLiteral("Точек: 12, шаг 0.5"));
    EXPECT_EQ(fmt_braces(QStringLiteral("{} / {}"), QStringLiteral("a"), "б"), QStringLiteral("a / б"));
    // Doubled braces stand for literal ones and use up no argument, so 3 goes to the later
    // placeholder.
    EXPECT_EQ(fmt_braces(QStringLiteral("{{}} {}"), 3), QStringLiteral("{} 3"));
    // A placeholder without an argument stays in the text as it is.
    EXPECT_EQ(fmt_braces(QStringLiteral("{} {}"), 1), QStringLiteral("1 {}"));
    EXPECT_EQ(fmt_braces(QStringLiteral("no args")), QStringLiteral("no args"));
    EXPECT_EQ(fmt_braces(QStringLiteral("{}"), std::int64_t(-9000000000)), QStringLiteral("-9000000000"));
}

TEST(Numbers, CodepointOrder)
{
    const QString bmp_high = QString(QChar(0xFF21));               // fullwidth A
    const QString astral = QString::fromUcs4(U"\U0001F600");         // emoji, above U+FFFF
    // The emoji's first UTF-16 unit is 0xD83D, below 0xFF21, although its code point 0x1F600 is
    // above it.
    EXPECT_FALSE(bmp_high < astral); // UTF-16 units put the surrogate first
    EXPECT_TRUE(codepoint_less(bmp_high, astral));
    EXPECT_FALSE(codepoint_less(astral, bmp_high));
    // This is code point order, not alphabetical: я is U+044F and ё is U+0451.
    EXPECT_TRUE(codepoint_less(QStringLiteral("я"), QStringLiteral("ё")));
    EXPECT_TRUE(codepoint_less(QStringLiteral("Z"), QStringLiteral("a")));
    EXPECT_TRUE(codepoint_less(QStringLiteral("ab"), QStringLiteral("abc")));
    EXPECT_FALSE(codepoint_less(QStringLiteral("abc"), QStringLiteral("abc")));
    EXPECT_EQ(codepoint_compare(QStringLiteral("abc"), QStringLiteral("abc")), 0);
    // Agrees with comparing UTF-8 bytes.
    const std::vector<QString> texts = {bmp_high, astral, QStringLiteral("a"), QString(QChar(0xD7FF)),
                                        QString(QChar(0xE000)), QStringLiteral("中"), QString()};
    for (const auto& a : texts)
        for (const auto& b : texts)
            EXPECT_EQ(codepoint_less(a, b), a.toUtf8() < b.toUtf8());
}
