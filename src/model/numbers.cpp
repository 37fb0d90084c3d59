#include "model/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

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
    double div = (a - mod) / b;
    if (mod != 0.0 && ((b < 0.0) != (mod < 0.0)))
        div -= 1.0;
    double floordiv;
    if (div != 0.0) {
        floordiv = std::floor(div);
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

QString shortest_real(double v)
{
    if (!std::isfinite(v))
        return non_finite_text(v);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    if (res.ec != std::errc())
        throw std::runtime_error("shortest_real: conversion failed");
    std::string sci(buf, res.ptr);
    // sci is "[-]d[.ddd]e(+|-)xx"
    bool negative = false;
    std::size_t pos = 0;
    if (sci[0] == '-') {
        negative = true;
        pos = 1;
    }
    std::size_t epos = sci.find('e');
    std::string mant = sci.substr(pos, epos - pos);
    int exp10 = std::atoi(sci.c_str() + epos + 1);
    std::string digits;
    for (char c : mant)
        if (c != '.')
            digits += c;
    // strip trailing zeros of the significant digits (keep at least one)
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out;
    if (negative)
        out += '-';
    if (exp10 < -4 || exp10 >= 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'e';
        out += exp10 < 0 ? '-' : '+';
        int ae = std::abs(exp10);
        if (ae < 10)
            out += '0';
        out += std::to_string(ae);
    } else if (exp10 < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exp10 - 1), '0');
        out += digits;
    } else {
        const std::size_t int_len = static_cast<std::size_t>(exp10) + 1;
        if (digits.size() <= int_len) {
            out += digits;
            out.append(int_len - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, int_len);
            out += '.';
            out.append(digits, int_len, std::string::npos);
        }
    }
    return QString::fromLatin1(out.data(), static_cast<int>(out.size()));
}

static bool is_blank(QChar c)
{
    return c.isSpace();
}

static bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Copies a run of digits with single underscores between them into out; returns the
// number of digits taken, or -1 when an underscore is misplaced.
static int take_digits(const std::string& s, std::size_t& i, std::string& out)
{
    int count = 0;
    while (i < s.size()) {
        char c = s[i];
        if (ascii_digit(c)) {
            out += c;
            ++count;
            ++i;
        } else if (c == '_') {
            if (count == 0 || i + 1 >= s.size() || !ascii_digit(s[i + 1]))
                return -1;
            ++i;
        } else {
            break;
        }
    }
    return count;
}

std::optional<double> parse_real(const QString& text)
{
    int b = 0;
    int e = text.size();
    while (b < e && is_blank(text[b]))
        ++b;
    while (e > b && is_blank(text[e - 1]))
        --e;
    if (b == e)
        return std::nullopt;
    const QString field = text.mid(b, e - b);
    for (QChar c : field)
        if (c.unicode() > 0x7F)
            return std::nullopt;
    const std::string s = field.toLatin1().toStdString();

    std::size_t i = 0;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    std::string rest = s.substr(i);
    std::string lower;
    for (char c : rest)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "inf" || lower == "infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (lower == "nan")
        return std::numeric_limits<double>::quiet_NaN();

    std::string clean;
    int int_digits = take_digits(s, i, clean);
    if (int_digits < 0)
        return std::nullopt;
    int frac_digits = 0;
    if (i < s.size() && s[i] == '.') {
        clean += '.';
        ++i;
        frac_digits = take_digits(s, i, clean);
        if (frac_digits < 0)
            return std::nullopt;
    }
    if (int_digits + frac_digits == 0)
        return std::nullopt;
    long long exp_value = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        clean += 'e';
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            clean += s[i];
            ++i;
        }
        std::string exp_digits;
        int n = take_digits(s, i, exp_digits);
        if (n <= 0)
            return std::nullopt;
        clean += exp_digits;
        // a rough magnitude is enough to tell overflow from underflow
        exp_value = exp_digits.size() > 6 ? 1000000 : std::stoll(exp_digits);
        if (clean[clean.size() - exp_digits.size() - 1] == '-')
            exp_value = -exp_value;
    }
    if (i != s.size())
        return std::nullopt;

    double value = 0.0;
    auto res = std::from_chars(clean.data(), clean.data() + clean.size(), value, std::chars_format::general);
    if (res.ptr != clean.data() + clean.size())
        return std::nullopt;
    if (res.ec == std::errc::result_out_of_range) {
        // Position of the first non-zero digit decides between overflow and underflow.
        bool all_zero = true;
        long long lead = 0; // decimal exponent of the first significant digit
        long long int_pos = int_digits;
        long long k = 0;
        for (char c : clean) {
            if (c == 'e')
                break;
            if (c == '.')
                continue;
            if (c != '0') {
                all_zero = false;
                lead = int_pos - 1 - k;
                break;
            }
            ++k;
        }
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
    const std::string s = t.mid(t[0] == '+' ? 1 : 0).toLatin1().toStdString();
    std::int64_t v = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

// Maps a UTF-16 unit so that plain comparison of mapped units orders by code point:
// surrogates (code points above U+FFFF) move above U+E000..U+FFFF.
static inline unsigned codepoint_key(ushort u)
{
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
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool codepoint_less(const QString& a, const QString& b)
{
    return codepoint_compare(a, b) < 0;
}

namespace numbers_detail {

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
