#pragma once
// Number rules used everywhere: floor division and remainder, correctly rounded decimal
// texts, the shortest round-trip form, one strict real parser, half-to-even rounding,
// "{}" text patterns and code-point ordering of texts.
#include <QString>

#include <cstdint>
#include <optional>
#include <type_traits>

// Remainder with the sign of the divisor (-90 mod 360 = 270). Throws std::domain_error
// for a zero divisor.
double floor_mod(double a, double b);
std::int64_t floor_mod(std::int64_t a, std::int64_t b);
inline int floor_mod(int a, int b) { return static_cast<int>(floor_mod(std::int64_t(a), std::int64_t(b))); }
// Division rounded toward minus infinity (-7 // 2 = -4). Throws std::domain_error for 0.
double floor_div(double a, double b);
std::int64_t floor_div(std::int64_t a, std::int64_t b);
inline int floor_div(int a, int b) { return static_cast<int>(floor_div(std::int64_t(a), std::int64_t(b))); }

// Halves to even (2.5 -> 2, -2.5 -> -2, 3.5 -> 4).
double round_half_even(double v);

// Fixed notation with n decimals, correctly rounded from the binary value
// (0.125 -> "0.12", 0.375 -> "0.38"). "inf", "-inf", "nan" for non-finite values.
QString fixed(double v, int n);
// v rounded to n decimals as a double (the value of fixed(v, n) read back).
double round_decimals(double v, int n);

// Shortest text that reads back to the same double: ".0" on whole values, exponent form
// below 1e-4 and from 1e16 ("1e-05", "1e+16", "1.5e+300"), "inf", "-inf", "nan".
QString shortest_real(double v);

// Strict real parser over the whole field (C locale): surrounding blanks, sign, decimal
// point, exponent, "inf"/"infinity"/"nan" in any case, single underscores between digits.
// Refuses "0,5", "0x10", "", "1e", "1__0". Out-of-range magnitudes give inf or 0.
std::optional<double> parse_real(const QString& text);
// Whole number: optional sign and ASCII digits only, after trimming blanks; nullopt when
// not a whole number or out of the 64-bit range.
std::optional<std::int64_t> parse_whole(const QString& text);

// Ordering of texts by Unicode code point (QString's operator< compares UTF-16 units,
// which puts characters above U+FFFF before U+E000..U+FFFF).
bool codepoint_less(const QString& a, const QString& b);
int codepoint_compare(const QString& a, const QString& b);

namespace numbers_detail {
inline QString brace_arg(const QString& s) { return s; }
inline QString brace_arg(const char* s) { return QString::fromUtf8(s); }
inline QString brace_arg(QChar c) { return QString(c); }
inline QString brace_arg(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
inline QString brace_arg(double v) { return shortest_real(v); }
inline QString brace_arg(float v) { return shortest_real(static_cast<double>(v)); }
template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
inline QString brace_arg(T v) { return QString::number(v); }
QString fmt_braces_list(const QString& pattern, const QString* args, int count);
} // namespace numbers_detail

// Fills the "{}" placeholders of pattern in order; "{{" and "}}" stand for braces.
// Reals take their shortest form, integers their decimal form. Placeholders without an
// argument are left as they are; extra arguments are ignored.
template <typename... Args>
QString fmt_braces(const QString& pattern, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return numbers_detail::fmt_braces_list(pattern, nullptr, 0);
    } else {
        const QString list[] = {numbers_detail::brace_arg(args)...};
        return numbers_detail::fmt_braces_list(pattern, list, static_cast<int>(sizeof...(Args)));
    }
}
