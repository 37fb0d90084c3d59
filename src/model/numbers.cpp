/*
 * Provides floored division and remainder, decimal formatting, strict parsing of number fields,
 * string order by code point and a small {} formatter. No function keeps state between calls, and
 * the number conversions do not depend on the locale. round_decimals joins both directions: it
 * formats with fixed and reads the text back with parse_real. Bad text makes the parsers return an
 * empty optional, while a zero divisor or an unrepresentable integer quotient throws.
 */
#include "model/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

// The result takes the sign of the divisor: fmod(-7, 3) is -1, which becomes 2, and fmod(7, -3) is
// 1, which becomes -2.
double floor_mod(double a, double b)
{
    if (b == 0.0)
        throw std::domain_error("floor_mod: division by zero");
    double r = std::fmod(a, b);
    if (r != 0.0) {
        if ((b < 0.0) != (r < 0.0))
            r += b;
    } else {
        r = std::copysign(0.0, b);
    }
    return r;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b)
{
    if (b == 0)
        throw std::domain_error("floor_mod: division by zero");
    // The smallest int64 % -1 overflows in C++, and the remainder by -1 is 0 anyway.
    if (b == -1)
        return 0;
    std::int64_t r = a % b;
    if (r != 0 && ((r < 0) != (b < 0)))
        r += b;
    return r;
}

double floor_div(double a, double b)
{
    if (b == 0.0)
        throw std::domain_error("floor_div: division by zero");
    // Same steps as the remainder so that a == b * floor_div(a, b) + floor_mod(a, b)
    // holds as closely as doubles allow.
    double mod = std::fmod(a, b);
    // With mod taken off, a is a multiple of b up to rounding: for -7 and 3 this is -6 / 3 = -2,
    // and the differing signs then lower it to -3.
    double div = (a - mod) / b;
    if (mod != 0.0 && ((b < 0.0) != (mod < 0.0)))
        div -= 1.0;
    double floordiv;
    if (div != 0.0) {
        floordiv = std::floor(div);
        // div should be whole but may land just under: 2.9999999 floors to 2, and the gap above
        // 0.5 lifts it back to 3.
        if (div - floordiv > 0.5)
            floordiv += 1.0;
    } else {
        floordiv = std::copysign(0.0, a / b);
    }
    return floordiv;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    if (b == 0)
        throw std::domain_error("floor_div: division by zero");
    if (b == -1) {
        if (a == std::numeric_limits<std::int64_t>::min())
            throw std::overflow_error("floor_div: result out of range");
        return -a;
    }
    std::int64_t q = a / b;
    std::int64_t r = a % b;
    // Integer division cuts towards zero: -7 / 2 gives -3 with remainder -1, so the floor is one
    // lower, -4.
    if (r != 0 && ((r < 0) != (b < 0)))
        --q;
    return q;
}

double round_half_even(double v)
{
    // The default floating-point environment rounds to nearest, ties to even.
    return std::nearbyint(v);
}

static QString non_finite_text(double v)
{
    if (std::isnan(v))
        return QStringLiteral("nan");
    return v < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
}

// Rounds the value the double really holds: 2.675 is stored slightly below that, so two decimals
// give "2.67". A negative n counts as 0.
QString fixed(double v, int n)
{
    if (!std::isfinite(v))
        return non_finite_text(v);
    if (n < 0)
        n = 0;
    // A double has at most 309 integer digits plus up to n decimals.
    std::string buf(static_cast<std::size_t>(330 + n), '\0');
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, n);
    if (res.ec != std::errc())
        throw std::runtime_error("fixed: conversion failed");
    return QString::fromLatin1(buf.data(), static_cast<int>(res.ptr - buf.data()));
}

double round_decimals(double v, int n)
{
    if (!std::isfinite(v))
        return v;
    auto back = parse_real(fixed(v, n));
    return back ? *back : v;
}

// Takes the fewest digits that read back as the same double, then lays them out again from digits
// and exponent. Plain notation always gets a decimal point, so 1500 gives "1500.0".
QString shortest_real(double v)
{
    if (!std::isfinite(v))
        return non_finite_text(v);
    char sci[64];
    auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    if (res.ec != std::errc())
        throw std::runtime_error("shortest_real: conversion failed");
    // sci is "[-]d[.ddd]e(+|-)xx"
    const char* p = sci;
    const char* end = res.ptr;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[32];
    int nd = 0;
    while (p < end && *p != 'e') {
        if (*p != '.')
            digits[nd++] = *p;
        ++p;
    }
    int exp10 = 0;
    bool exp_negative = false;
    if (p < end) {
        ++p; // 'e'
        if (*p == '-' || *p == '+')
            exp_negative = *p++ == '-';
        while (p < end)
            exp10 = exp10 * 10 + (*p++ - '0');
    }
    if (exp_negative)
        exp10 = -exp10;
    while (nd > 1 && digits[nd - 1] == '0')
        --nd;

    char out[400];
    int o = 0;
    if (negative)
        out[o++] = '-';
    // 1e15 is written as 1000000000000000.0 and 1e16 as 1e+16; 0.0001 stays plain and 0.00001
    // becomes 1e-05.
    if (exp10 < -4 || exp10 >= 16) {
        out[o++] = digits[0];
        if (nd > 1) {
            out[o++] = '.';
            for (int k = 1; k < nd; ++k)
                out[o++] = digits[k];
        }
        out[o++] = 'e';
        out[o++] = exp10 < 0 ? '-' : '+';
        const int ae = std::abs(exp10);
        if (ae >= 100)
            out[o++] = static_cast<char>('0' + ae / 100);
        out[o++] = static_cast<char>('0' + (ae / 10) % 10);
        out[o++] = static_cast<char>('0' + ae % 10);
    } else if (exp10 < 0) {
        out[o++] = '0';
        out[o++] = '.';
        for (int k = 0; k < -exp10 - 1; ++k)
            out[o++] = '0';
        for (int k = 0; k < nd; ++k)
            out[o++] = digits[k];
    } else {
        // 1234.5 is digits 12345 with exponent 3, so four digits stand before the point.
        const int int_len = exp10 + 1;
        if (nd <= int_len) {
            for (int k = 0; k < nd; ++k)
                out[o++] = digits[k];
            for (int k = nd; k < int_len; ++k)
                out[o++] = '0';
            out[o++] = '.';
            out[o++] = '0';
        } else {
            for (int k = 0; k < int_len; ++k)
                out[o++] = digits[k];
            out[o++] = '.';
            for (int k = int_len; k < nd; ++k)
                out[o++] = digits[k];
        }
    }
    return QString::fromLatin1(out, o);
}

static bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

namespace {
// Scratch text that stays on the stack for ordinary fields.
class SmallText {
public:
    // Call it before the first character, with an upper bound for the whole text: += does not
    // check the room, and the switch to the heap copies nothing over.
    void reserve(std::size_t n)
    {
        if (n > sizeof buf_) {
            heap_.resize(n);
            data_ = heap_.data();
        }
    }
    void operator+=(char c) { data_[size_++] = c; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    char operator[](std::size_t i) const { return data_[i]; }
    SmallText() = default;
    // data_ may point into this object's own buf_, so a member by member copy would keep using the
    // source's buffer.
    SmallText(const SmallText&) = delete;
    SmallText& operator=(const SmallText&) = delete;

private:
    char buf_[64];
    std::string heap_;
    char* data_ = buf_;
    std::size_t size_ = 0;
};
} // namespace

// Copies a run of digits with single underscores between them into out; returns the
// number of digits taken, or -1 when an underscore is misplaced.
static int take_digits(const char* s, std::size_t n, std::size_t& i, SmallText& out)
{
    int count = 0;
    while (i < n) {
        char c = s[i];
        if (ascii_digit(c)) {
            out += c;
            ++count;
            ++i;
        } else if (c == '_') {
            // An underscore needs a digit on both sides: "1_000" gives 1000, while "_1", "1_" and
            // "1__0" are refused. count starts at 0 in each call, so "1._5" is refused as well.
            if (count == 0 || i + 1 >= n || !ascii_digit(s[i + 1]))
                return -1;
            ++i;
        } else {
            break;
        }
    }
    return count;
}

static bool equals_lower(const char* s, std::size_t n, const char* word)
{
    std::size_t k = 0;
    for (; k < n && word[k]; ++k) {
        char c = s[k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k])
            return false;
    }
    return k == n && word[k] == 0;
}

// Trims, strips the sign, then copies the digits without underscores into clean for from_chars,
// checking the grammar on the way.
std::optional<double> parse_real(const QString& text)
{
    int b = 0;
    int e = text.size();
    const QChar* q = text.constData();
    while (b < e && q[b].isSpace())
        ++b;
    while (e > b && q[e - 1].isSpace())
        --e;
    if (b == e)
        return std::nullopt;
    SmallText field;
    field.reserve(static_cast<std::size_t>(e - b));
    for (int k = b; k < e; ++k) {
        const ushort u = q[k].unicode();
        // Refused before the cast to char, which would turn U+0131 into the digit '1'.
        if (u > 0x7F)
            return std::nullopt;
        field += static_cast<char>(u);
    }
    const char* s = field.data();
    const std::size_t n = field.size();

    std::size_t i = 0;
    bool negative = false;
    // The sign stays out of clean, as from_chars accepts no leading '+'; it is applied at the end.
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    if (equals_lower(s + i, n - i, "inf") || equals_lower(s + i, n - i, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (equals_lower(s + i, n - i, "nan"))
        return std::numeric_limits<double>::quiet_NaN();

    SmallText clean;
    clean.reserve(n + 1);
    int int_digits = take_digits(s, n, i, clean);
    if (int_digits < 0)
        return std::nullopt;
    int frac_digits = 0;
    if (i < n && s[i] == '.') {
        clean += '.';
        ++i;
        frac_digits = take_digits(s, n, i, clean);
        if (frac_digits < 0)
            return std::nullopt;
    }
    // "5." and ".5" are numbers, a lone "." or sign is not.
    if (int_digits + frac_digits == 0)
        return std::nullopt;
    long long exp_value = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        clean += 'e';
        bool exp_negative = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            exp_negative = s[i] == '-';
            clean += s[i];
            ++i;
        }
        const std::size_t exp_start = clean.size();
        int digits = take_digits(s, n, i, clean);
        if (digits <= 0)
            return std::nullopt;
        // a rough magnitude is enough to tell overflow from underflow
        exp_value = 0;
        // The cap keeps a very long exponent from overflowing exp_value, which is read only when
        // the number is out of range.
        if (digits > 6) {
            exp_value = 1000000;
        } else {
            for (std::size_t k = exp_start; k < clean.size(); ++k)
                exp_value = exp_value * 10 + (clean[k] - '0');
        }
        if (exp_negative)
            exp_value = -exp_value;
    }
    if (i != n)
        return std::nullopt;

    double value = 0.0;
    auto res = std::from_chars(clean.data(), clean.data() + clean.size(), value, std::chars_format::general);
    if (res.ptr != clean.data() + clean.size())
        return std::nullopt;
    if (res.ec == std::errc::result_out_of_range) {
        // Position of the first non-zero digit decides between overflow and underflow.
        bool all_zero = true;
        long long lead = 0; // decimal exponent of the first significant digit
        long long k = 0;
        for (std::size_t ci = 0; ci < clean.size(); ++ci) {
            const char c = clean[ci];
            if (c == 'e')
                break;
            if (c == '.')
                continue;
            if (c != '0') {
                all_zero = false;
                lead = int_digits - 1 - k;
                break;
            }
            ++k;
        }
        // from_chars reports too large and too small alike and leaves value alone. In "0.001e400"
        // the first non-zero digit has lead -3, and the sum 397 means infinity; "1e-400" gives
        // -400 and so zero.
        if (all_zero || lead + exp_value < 0)
            value = 0.0;
        else
            value = std::numeric_limits<double>::infinity();
    } else if (res.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::int64_t> parse_whole(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    int i = 0;
    if (t[0] == '+' || t[0] == '-')
        i = 1;
    if (i >= t.size())
        return std::nullopt;
    for (int k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9')
            return std::nullopt;
    // A '-' can stay, but from_chars takes no '+'.
    const std::string s = t.mid(t[0] == '+' ? 1 : 0).toLatin1().toStdString();
    std::int64_t v = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // Also refuses numbers beyond int64, such as 9223372036854775808.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Maps a UTF-16 unit so that plain comparison of mapped units orders by code point:
// surrogates (code points above U+FFFF) move above U+E000..U+FFFF.
static inline unsigned codepoint_key(ushort u)
{
    // U+1F600 starts with the unit D83D, mapped to F83D; U+FF5E maps to F75E and so sorts before
    // it, though its plain unit is larger.
    if (u >= 0xE000)
        return u - 0x800u;
    if (u >= 0xD800)
        return u + 0x2000u;
    return u;
}

int codepoint_compare(const QString& a, const QString& b)
{
    const int n = qMin(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (int i = 0; i < n; ++i) {
        ushort ua = pa[i].unicode();
        ushort ub = pb[i].unicode();
        if (ua != ub) {
            unsigned ka = codepoint_key(ua);
            unsigned kb = codepoint_key(ub);
            return ka < kb ? -1 : 1;
        }
    }
    // With no unit differing, the shorter string is a prefix of the other and comes first.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool codepoint_less(const QString& a, const QString& b)
{
    return codepoint_compare(a, b) < 0;
}

namespace numbers_detail {

// One pass from left to right: inserted arguments are not scanned again, so braces in them stay as
// they are. "{{{}}}" with the argument 5 gives "{5}". Missing arguments leave "{}" and surplus
// ones are ignored.
QString fmt_braces_list(const QString& pattern, const QString* args, int count)
{
    QString out;
    out.reserve(pattern.size() + 16);
    int next = 0;
    const int n = pattern.size();
    for (int i = 0; i < n; ++i) {
        QChar c = pattern[i];
        if (c == '{' && i + 1 < n && pattern[i + 1] == '{') {
            out += '{';
            ++i;
        } else if (c == '}' && i + 1 < n && pattern[i + 1] == '}') {
            out += '}';
            ++i;
        } else if (c == '{' && i + 1 < n && pattern[i + 1] == '}') {
            if (next < count)
                out += args[next++];
            else
                out += QStringLiteral("{}");
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace numbers_detail
