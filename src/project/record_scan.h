#pragma once
// Fast reading of small JSON records in their plain form (plain keys, numbers, strings
// and literals). Each scanner returns false as soon as it meets anything else, and the
// caller then reads the record with the full parser: the fast path only ever accepts
// what the full parser would read the same way.
#include "model/json_value.h"
#include "project/document_layout.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>

#include <QString>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cfloat>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace project::scan {

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0.
inline int utf8_sequence(const unsigned char* p, const unsigned char* end)
{
    const unsigned c = p[0];
    auto cont = [&](int i, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return p + i < end && p[i] >= lo && p[i] <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0; // no surrogates
    if (c == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// A string without escapes: its bytes, which are then its value.
inline bool plain_string(const char*& p, const char* end, std::string_view& out)
{
    if (p == end || *p != '"')
        return false;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(p + 1);
    const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
    const unsigned char* q = s;
    while (q < e) {
        const unsigned c = *q;
        if (c == '"')
            break;
        if (c == '\\' || c < 0x20)
            return false;
        if (c < 0x80) {
            ++q;
            continue;
        }
        const int n = utf8_sequence(q, e);
        if (n == 0)
            return false;
        q += n;
    }
    if (q >= e)
        return false;
    out = std::string_view(reinterpret_cast<const char*>(s), static_cast<std::size_t>(q - s));
    p = reinterpret_cast<const char*>(q + 1);
    return true;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Past the run of digits at q: eight bytes at a time while they are all digits (a
// coordinate has ten to eighteen).
inline const char* skip_digits(const char* q, const char* end)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (end - q >= 8) {
        std::uint64_t w;
        std::memcpy(&w, q, 8);
        const std::uint64_t low = w & 0x7F7F7F7F7F7F7F7FULL;
        // A byte's top bit: at least ':' (low + 0x46), at least '0' (low + 0x50), or not ASCII.
        const std::uint64_t other = ((low + 0x4646464646464646ULL) | ~(low + 0x5050505050505050ULL) | w) &
                                    0x8080808080808080ULL;
        if (other != 0)
            return q + (__builtin_ctzll(other) >> 3);
        q += 8;
    }
#endif
    while (q < end && is_digit(*q))
        ++q;
    return q;
}

// The extent of a number in JSON's grammar at p, p advanced past it. `simple` when it has
// no exponent and fewer than 300 digits: its value is then finite and, unless zero, no
// smaller than 1e-300, so that it converts without leaving the range of a double.
// The common number, -?D+(.D+)? ended within 32 bytes by a byte that is neither a digit
// nor an exponent, found with a few vector compares: its extent and integer flag as the
// byte-by-byte reading below gives them. False for anything else (then read below).
inline bool short_number_extent(const char*& p, const char* end, bool& integer)
{
#if defined(__SSE2__)
    const char* q = p + (p < end && *p == '-');
    if (end - q < 32)
        return false;
    const __m128i below = _mm_set1_epi8('0' - 1), above = _mm_set1_epi8('9' + 1);
    auto digit_bits = [&](const char* s) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(x, below), _mm_cmplt_epi8(x, above))));
    };
    const std::uint32_t other = ~(digit_bits(q) | digit_bits(q + 16) << 16);
    if (other == 0)
        return false;
    const unsigned whole = static_cast<unsigned>(__builtin_ctz(other));
    if (whole == 0 || (q[0] == '0' && whole > 1))
        return false;
    unsigned len = whole;
    integer = q[whole] != '.';
    if (!integer) {
        // Bits past the window count as non-digits, so a run reaching its end is caught.
        const std::uint64_t after = (std::uint64_t(other) | 0xffffffff00000000ULL) >> (whole + 1);
        const unsigned frac = static_cast<unsigned>(__builtin_ctzll(after));
        len = whole + 1 + frac;
        if (frac == 0 || len >= 32)
            return false;
    }
    if ((q[len] | 0x20) == 'e')
        return false;
    p = q + len;
    return true;
#else
    (void)p;
    (void)end;
    (void)integer;
    return false;
#endif
}

inline bool number_extent(const char*& p, const char* end, bool& integer, bool& simple)
{
    if (short_number_extent(p, end, integer)) {
        simple = true;
        return true;
    }
    const char* q = p;
    if (q < end && *q == '-')
        ++q;
    if (q == end)
        return false;
    if (*q == '0')
        ++q;
    else if (*q >= '1' && *q <= '9')
        q = skip_digits(q + 1, end);
    else
        return false;
    integer = true;
    simple = true;
    if (q < end && *q == '.') {
        integer = false;
        const char* d = ++q;
        q = skip_digits(q, end);
        if (q == d)
            return false;
    }
    if (q < end && (*q == 'e' || *q == 'E')) {
        integer = false;
        simple = false;
        ++q;
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        const char* d = q;
        while (q < end && is_digit(*q))
            ++q;
        if (q == d)
            return false;
    }
    if (q - p >= 300)
        simple = false;
    p = q;
    return true;
}

// The value of the number text [b, e) found by number_extent, converted with correct
// rounding (as the full-precision parser does); false when it leaves the range of a
// double. An integer zero reads as +0, as the full parser gives it.
// The value of a number text of the form -?D+(.D+)? when one division gives it correctly
// rounded: at most 19 digits making at most 2^53, at most 22 of them after the point, so
// that both operands are exact doubles (as surveyed coordinates to the millimetre are).
// False for any other text, which from_chars reads.
inline bool quotient_value(const char* b, const char* e, double& out)
{
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
    static constexpr double kTens[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = b < e && *b == '-';
    std::uint64_t w = 0;
    unsigned digits = 0, after_point = 0;
    bool point = false;
    for (const char* q = b + negative; q < e; ++q) {
        const unsigned d = static_cast<unsigned char>(*q) - unsigned('0');
        if (d > 9) {
            if (*q != '.' || point)
                return false;
            point = true;
            continue;
        }
        if (++digits > 19)
            return false;
        w = w * 10 + d;
        after_point += point;
    }
    if (digits == 0 || w > (std::uint64_t(1) << 53) || after_point > 22)
        return false;
    const double v = static_cast<double>(w) / kTens[after_point];
    out = negative ? -v : v;
    return true;
#else
    (void)b;
    (void)e;
    (void)out;
    return false;
#endif
}

inline bool number_value(const char* b, const char* e, bool integer, double& out)
{
    double v = 0;
    if (!quotient_value(b, e, v)) {
        const auto r = std::from_chars(b, e, v);
        if (r.ec != std::errc() || r.ptr != e)
            return false;
    }
    if (integer && v == 0.0)
        v = 0.0;
    out = v;
    return true;
}

// A number in JSON's grammar, converted with correct rounding.
inline bool plain_number(const char*& p, const char* end, double& out)
{
    const char* b = p;
    bool integer = false, simple = false;
    if (!number_extent(p, end, integer, simple))
        return false;
    if (!number_value(b, p, integer, out)) {
        p = b;
        return false;
    }
    return true;
}

// A number read now only when its text could leave the range of a double (then it is
// refused as plain_number refuses it); else its value is converted when first asked.
class LazyNumber {
public:
    bool scan(const char*& p, const char* end)
    {
        b_ = p;
        done_ = false;
        bool simple = false;
        if (!number_extent(p, end, integer_, simple))
            return false;
        e_ = p;
        if (!simple) {
            if (!number_value(b_, e_, integer_, v_)) {
                p = b_;
                return false;
            }
            done_ = true;
        }
        return true;
    }
    // Only while the text scanned is still there.
    double value() const
    {
        if (!done_) {
            number_value(b_, e_, integer_, v_);
            done_ = true;
        }
        return v_;
    }
    bool present() const { return b_ != nullptr; }

private:
    const char* b_ = nullptr;
    const char* e_ = nullptr;
    bool integer_ = false;
    mutable bool done_ = false;
    mutable double v_ = 0;
};

inline bool literal(const char*& p, const char* end, std::string_view word)
{
    if (static_cast<std::size_t>(end - p) < word.size() || std::string_view(p, word.size()) != word)
        return false;
    p += word.size();
    return true;
}

// An object of plain keys; member(key, p) reads the value at p and advances p.
template <typename Member>
inline bool plain_object(const char*& p, const char* end, Member&& member)
{
    if (p == end || *p != '{')
        return false;
    p = layout::skip_ws(p + 1, end);
    if (p < end && *p == '}') {
        ++p;
        return true;
    }
    for (;;) {
        std::string_view key;
        if (!plain_string(p, end, key))
            return false;
        p = layout::skip_ws(p, end);
        if (p == end || *p != ':')
            return false;
        p = layout::skip_ws(p + 1, end);
        if (!member(key, p))
            return false;
        p = layout::skip_ws(p, end);
        if (p == end)
            return false;
        if (*p == ',') {
            p = layout::skip_ws(p + 1, end);
            continue;
        }
        if (*p == '}') {
            ++p;
            return true;
        }
        return false;
    }
}

inline QString qstring(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// One element read by the full parser from p (bounded by end): the bytes it took.
// Throws std::runtime_error with the parser's message on a fault.
inline std::size_t parse_element(const char* p, const char* end, rapidjson::Document& doc)
{
    rapidjson::MemoryStream ms(p, static_cast<std::size_t>(end - p));
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> is(ms);
    doc.ParseStream<json_value::kParseFlags | rapidjson::kParseStopWhenDoneFlag, rapidjson::UTF8<>>(is);
    if (doc.HasParseError())
        throw std::runtime_error(rapidjson::GetParseError_En(doc.GetParseError()));
    return ms.Tell();
}

} // namespace project::scan
