#pragma once
// A streaming pretty JSON writer for the large documents (project files): the same
// layout as the pretty DOM writer (indent per level, one member or element per line,
// "[]" and "{}" for empty containers, no final newline), without building a DOM.
// Doubles are spelled by RapidJSON's shortest round-trip conversion; NaN and Infinity
// as bare words; non-ASCII text kept as itself.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class JsonEmitter {
public:
    using Sink = std::function<void(const char*, std::size_t)>;
    explicit JsonEmitter(int indent = 4) : indent_(indent) {}
    // Streams the text to the sink in chunks instead of keeping it whole.
    JsonEmitter(int indent, Sink sink) : indent_(indent), sink_(std::move(sink)) { out_.reserve(kChunk + 4096); }
    // Hands what is left to the sink (call once at the end when streaming).
    void flush();

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(const char* k);
    void key(const QString& k);

    void value(double d);
    void value(std::int64_t i);
    void value(int i) { value(static_cast<std::int64_t>(i)); }
    void value(bool b);
    void value(const QString& s);
    void value_utf8(const char* s, std::size_t n);
    void null();

    // A value whose text the caller made itself, e.g. a cached object laid out for the
    // current depth by `object_text`.
    void raw_value(const char* s, std::size_t n);
    void raw_value(const std::string& s) { raw_value(s.data(), s.size()); }

    // `count` array elements laid out elsewhere for the current depth, separated by ","
    // and a new indented line: `produce` hands their text over piece by piece, in order.
    // When streaming, the pieces go straight to the sink without passing through the
    // emitter's buffer.
    void raw_elements(std::size_t count, const std::function<void(const Sink& put)>& produce);

    // Depth of the value about to be written (0 = the top level).
    int depth() const { return static_cast<int>(stack_.size()); }

    // Helpers to lay out a flat object at a given depth for raw_value.
    static void append_double(std::string& out, double d);
    static void append_string(std::string& out, const QString& s);
    static void append_string_utf8(std::string& out, const char* s, std::size_t n);

    const std::string& text() const { return out_; }
    // Hands the text laid out so far over for `other`'s buffer, emptied; the state stays.
    // One emitter thus lays out a long array batch by batch into buffers that are reused.
    void swap_text(std::string& other)
    {
        out_.swap(other);
        out_.clear();
    }
    QByteArray to_bytes() const { return QByteArray(out_.data(), static_cast<int>(out_.size())); }
    void reserve(std::size_t n) { out_.reserve(n); }

private:
    static constexpr std::size_t kChunk = 1 << 20;
    void maybe_flush()
    {
        if (sink_ && out_.size() >= kChunk)
            flush();
    }
    struct Level {
        bool object;
        int count = 0;
    };
    void prefix();
    void newline_indent(int depth);
    void open(char c);
    void close(char c);

    int indent_;
    Sink sink_;
    std::string out_;
    std::vector<Level> stack_;
    bool after_key_ = false;
};
