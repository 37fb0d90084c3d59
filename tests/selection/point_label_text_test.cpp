// The height part's text of a plain label is the standard library's two-decimal form of
// the height, digit for digit: ties of the binary value, signs and zeros, the end of the
// short path, values no survey has, and a million survey-like heights.
#include "selection/point_label_layout.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string library_text(double v)
{
    char buf[kHeightTextRoom];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

std::string label_text(double v)
{
    QChar out[kHeightTextRoom];
    const int n = plain_height_text(v, out);
    return QString(out, n).toStdString();
}

TEST(PlainHeightText, IsTheLibrarysTwoDecimalForm)
{
    const double big = 1e15;
    std::vector<double> values{
        0.0, -0.0, 0.005, 0.015, 0.125, 0.375, 0.625, 0.875, -0.125, -0.375, -0.001, -0.004999,
        1.005, 2.675, 9.995, 99.995, 0.994999, 0.995, 120.25, 121.5, 1234.565, -17.625,
        123456789.125, 123456789.375, 4503599627370.5, 999999999999999.875, std::nextafter(big, 0.0), big,
        std::nextafter(big, 2 * big), -std::nextafter(big, 0.0), 9007199254740993.0, 1e300,
        std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    // Every exact tie between hundredths up to 100 (k/8 for odd k), both signs.
    for (int k = 1; k < 800; k += 2) {
        values.push_back(k / 8.0);
        values.push_back(-k / 8.0);
    }
    std::mt19937_64 rng(86);
    std::uniform_real_distribution<double> survey(-500.0, 9000.0), mantissa(1.0, 2.0);
    std::uniform_int_distribution<int> mm(-500000, 9000000), exponent(-40, 49);
    for (int i = 0; i < 1000000; ++i) {
        values.push_back(survey(rng));
        values.push_back(mm(rng) / 1000.0);  // heights typed to the millimetre
        values.push_back(std::ldexp(mantissa(rng), exponent(rng)) * (i % 2 ? 1 : -1));
    }
    int wrong = 0;
    for (const double v : values)
        if (label_text(v) != library_text(v) && ++wrong <= 10)
            ADD_FAILURE() << v << ": " << label_text(v) << " against " << library_text(v);
    EXPECT_EQ(wrong, 0);
    // What the library cannot write in two decimals keeps the program's own form.
    EXPECT_FALSE(label_text(std::numeric_limits<double>::quiet_NaN()).empty());
    EXPECT_FALSE(label_text(std::numeric_limits<double>::infinity()).empty());
}

} // namespace
