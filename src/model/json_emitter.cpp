/*
 * Writes pretty JSON text straight into a buffer, with a stack of open containers and one flag as
 * its layout state. Keys, values and opening brackets first go through prefix(), which settles the
 * comma and the line break, and then append their own text. With a sink set, a new line hands the
 * buffer on once it has reached the chunk size, so the last part waits for flush(). The caller
 * keeps the calls paired: one value after each key, one close for each open.
 */
#include "model/json_emitter.h"

#include <rapidjson/internal/dtoa.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

void JsonEmitter::flush()
{
    if (sink_ && !out_.empty()) {
        sink_(out_.data(), out_.size());
        out_.clear();
    }
}

void JsonEmitter::newline_indent(int depth)
{
    static const std::string spaces(256, ' ');
    maybe_flush();
    out_.push_back('\n');
    std::size_t n = static_cast<std::size_t>(depth * indent_);
    while (n > 0) {
        const std::size_t k = std::min(n, spaces.size());
        out_.append(spaces.data(), k);
        n -= k;
    }
}

void JsonEmitter::prefix()
{
    // The key has already placed and counted the member, so its value stays on the same line and
    // adds nothing: {"a": 1, "b": 2} counts 2.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (stack_.empty())
        return;
    Level& l = stack_.back();
    if (l.count++ > 0)
        out_.push_back(',');
    newline_indent(depth());
}

void JsonEmitter::open(char c)
{
    prefix();
    out_.push_back(c);
    stack_.push_back({c == '{', 0});
}

void JsonEmitter::close(char c)
{
    // Popped before the line break, so depth() is that of the enclosing level and the bracket
    // lines up with the line that opened it.
    const Level l = stack_.back();
    stack_.pop_back();
    if (l.count > 0)
        newline_indent(depth());
    out_.push_back(c);
}

void JsonEmitter::key(const char* k)
{
    prefix();
    append_string_utf8(out_, k, std::char_traits<char>::length(k));
    out_.append(": ");
    after_key_ = true;
}

void JsonEmitter::key(const QString& k)
{
    prefix();
    append_string(out_, k);
    out_.append(": ");
    after_key_ = true;
}

void JsonEmitter::append_double(std::string& out, double d)
{
    if (std::isnan(d)) {
        out.append("NaN");
        return;
    }
    if (std::isinf(d)) {
        out.append(d > 0 ? "Infinity" : "-Infinity");
        return;
    }
    char buf[32];
    char* end = rapidjson::internal::dtoa(d, buf);
    out.append(buf, static_cast<std::size_t>(end - buf));
}

void JsonEmitter::append_string_utf8(std::string& out, const char* s, std::size_t n)
{
    static const char hex[] = "0123456789ABCDEF";
    out.push_back('"');
    std::size_t plain = 0;
    // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed
    // and be taken for control characters.
    while (plain < n && static_cast<unsigned char>(s[plain]) >= 0x20 && s[plain] != '"' && s[plain] != '\\')
        ++plain;
    out.append(s, plain); // the common case: nothing to escape
    for (std::size_t i = plain; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

void JsonEmitter::append_string(std::string& out, const QString& s)
{
    const QByteArray u = s.toUtf8();
    append_string_utf8(out, u.constData(), static_cast<std::size_t>(u.size()));
}

void JsonEmitter::value(double d)
{
    prefix();
    append_double(out_, d);
}

void JsonEmitter::value(std::int64_t i)
{
    prefix();
    out_.append(std::to_string(i));
}

void JsonEmitter::value(bool b)
{
    prefix();
    out_.append(b ? "true" : "false");
}

void JsonEmitter::value(const QString& s)
{
    prefix();
    append_string(out_, s);
}

void JsonEmitter::value_utf8(const char* s, std::size_t n)
{
    prefix();
    append_string_utf8(out_, s, n);
}

void JsonEmitter::null()
{
    prefix();
    out_.append("null");
}

void JsonEmitter::raw_value(const char* s, std::size_t n)
{
    prefix();
    out_.append(s, n);
}

void JsonEmitter::raw_elements(std::size_t count, const std::function<void(const Sink& put)>& produce)
{
    if (count == 0)
        return;
    prefix();
    if (sink_) {
        // Text written earlier must reach the sink before the pieces that now bypass the buffer.
        flush();
        produce(sink_);
    } else {
        produce([this](const char* s, std::size_t n) { out_.append(s, n); });
    }
    // prefix() has counted the first element, so count - 1 are added; the cap keeps the cast
    // within int.
    stack_.back().count += static_cast<int>(std::min<std::size_t>(count - 1, 1u << 30));
}
