// DXF reader: tokenises the file into raw groups (ASCII or binary), then walks the
// sections. Every value stays a view into one shared buffer so that 10^6 entities read
// without a string allocation per group.
#include "dxf/dxf_reader.h"

#include "dxf/dxf_text.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#ifdef __linux__
#include <sys/mman.h>
#endif
#include <exception>
#include <thread>

namespace dxf {

// Offsets and lengths have 32 bits to keep a record small. That is why text beyond 0xFFFFFFF0
// bytes is refused before a record is built from it.
struct RawGroupRec {
    std::int32_t code;
    std::uint32_t off; // value offset in RawStore::text
    std::uint32_t len;
};

// Owns the bytes of one file or window together with the groups cut from them. Documents and
// entities share it through shared_ptr, so their string views stay valid as long as one of them
// holds it. Set data and size before value() is used, and do not move the bytes or change the
// groups afterwards.
struct RawStore {
    // The bytes groups point into: `text` or `buffer`. Files are read, not mapped: a
    // mapped file that shrinks later would fault on every access to its groups.
    std::string text;
    std::unique_ptr<char[]> buffer; // a file's bytes, read without zero-filling first
    const char* data = nullptr;
    std::size_t size = 0;
    std::vector<RawGroupRec> groups;
    // Has to be called again after text was assigned or grew, because its bytes may then lie
    // elsewhere. run_binary leaves this to its caller, tokenize.
    void use_text() {
        data = text.data();
        size = text.size();
    }
    // Does no range check: i has to be below groups.size(). The view points into the store and
    // copies nothing.
    std::string_view value(std::uint32_t i) const {
        const RawGroupRec& g = groups[i];
        return std::string_view(data + g.off, g.len);
    }
};

// ---------------------------------------------------------------- Entity

static const EntityExtra& empty_extra() {
    // Shared by the entities that never needed extras, so reading them allocates nothing and
    // yields default values.
    static const EntityExtra e;
    return e;
}

const EntityExtra& Entity::extra() const { return extra_ ? *extra_ : empty_extra(); }
// Allocates the extras at the first call. Use extra() for mere reading, since calling this on a
// plain line or point would give each of them a block of its own. A reference from extra() taken
// before the first call here still refers to the shared defaults.
EntityExtra& Entity::extra_mut() {
    if (!extra_) extra_ = std::make_unique<EntityExtra>();
    return *extra_;
}

// Written out by hand because extra_ is a unique_ptr and needs a deep copy. A member added to
// Entity must be added here too, otherwise copies such as those made by expand_insert lose its
// value without a word. The store is shared and not copied, so raw groups of a copy stay readable
// even after the original is gone.
Entity::Entity(const Entity& o)
    : type(o.type), handle(o.handle), owner(o.owner), layer(o.layer), linetype(o.linetype),
      color(o.color), true_color(o.true_color), lineweight(o.lineweight),
      linetype_scale(o.linetype_scale), paper_space(o.paper_space), flags(o.flags),
      thickness(o.thickness), elevation(o.elevation), has_elevation(o.has_elevation),
      extrusion(o.extrusion), vertices(o.vertices), point(o.point), has_point(o.has_point),
      point_has_z(o.point_has_z), radius(o.radius), start_angle(o.start_angle),
      end_angle(o.end_angle), rotation(o.rotation), store_(o.store_), group_begin_(o.group_begin_),
      group_end_(o.group_end_), vertex_group_ranges_(o.vertex_group_ranges_),
      extra_(o.extra_ ? std::make_unique<EntityExtra>(*o.extra_) : nullptr) {}

// Copies into a temporary and then moves it in. If the copy throws, this entity still has its old
// contents.
Entity& Entity::operator=(const Entity& o) {
    if (this != &o) {
        Entity copy(o);
        *this = std::move(copy);
    }
    return *this;
}

Entity::~Entity() = default;

// Gives the record's groups without the leading 0 group, in file order. An entity that was built
// by hand and has no store gives an empty list. The values are views, so they last only as long as
// something holds the store.
std::vector<Group> Entity::raw_groups() const {
    std::vector<Group> out;
    if (!store_) return out;
    out.reserve(group_end_ - group_begin_);
    for (std::uint32_t i = group_begin_; i < group_end_; ++i)
        out.push_back(Group{store_->groups[i].code, store_->value(i)});
    return out;
}

// nth counts matches from 0, so raw(10, 1) is the second group 10 of the record. In the test below
// the code comparison must stand before nth--, since the counter may go down only on a match.
std::optional<std::string_view> Entity::raw(int code, int nth) const {
    if (!store_) return std::nullopt;
    for (std::uint32_t i = group_begin_; i < group_end_; ++i) {
        if (store_->groups[i].code == code && nth-- == 0) return store_->value(i);
    }
    return std::nullopt;
}

// The ranges are stored flat as begin and end pairs: vertex record 1 uses entries 2 and 3. i
// counts VERTEX records, and the face records of a polyface have ranges too although they add
// nothing to vertices, so i is not in general an index into vertices. Out of range gives an empty
// list.
std::vector<Group> Entity::vertex_groups(std::size_t i) const {
    std::vector<Group> out;
    if (!store_ || 2 * i + 1 >= vertex_group_ranges_.size()) return out;
    for (std::uint32_t k = vertex_group_ranges_[2 * i]; k < vertex_group_ranges_[2 * i + 1]; ++k)
        out.push_back(Group{store_->groups[k].code, store_->value(k)});
    return out;
}

// ---------------------------------------------------------------- helpers

namespace {

// Large buffers filled once: huge pages spare most of their page faults.
void advise_huge(const void* p, std::size_t bytes) {
#ifdef __linux__
    // The advice is given only for buffers of 8 MiB and more. Callers place it between reserving
    // and filling, because it matters when the pages are first touched.
    if (bytes < (std::size_t(8) << 20)) return;
    const std::uintptr_t page = 4096;
    // madvise needs a page-aligned start, so the start is rounded up and the end down, which also
    // leaves out pages only partly in the buffer. A buffer at address 5000 with 10,000,000 bytes
    // gives 8192 to 10,002,432. The result is ignored, since a refusal changes nothing but speed.
    const std::uintptr_t b = (reinterpret_cast<std::uintptr_t>(p) + page - 1) & ~(page - 1);
    const std::uintptr_t e = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(page - 1);
    if (e > b) madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

// Table names compare case-insensitively (non-ASCII names by Unicode case folding).
bool iequals(std::string_view a, std::string_view b) {
    // One byte of 0x80 or more in either name sends both through Unicode folding. The length
    // comparison comes only after that branch, because names with different UTF-8 lengths can
    // still fold to the same text.
    bool ascii = true;
    for (char c : a) ascii &= static_cast<unsigned char>(c) < 0x80;
    for (char c : b) ascii &= static_cast<unsigned char>(c) < 0x80;
    if (!ascii) {
        return QString::fromUtf8(a.data(), int(a.size())).toCaseFolded() ==
               QString::fromUtf8(b.data(), int(b.size())).toCaseFolded();
    }
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Strips blanks, tabs and carriage returns at both ends. The result is a view into the same bytes
// and lives no longer than they do.
std::string_view trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// Succeeds only if the whole trimmed text is one integer. The plus sign is removed because
// from_chars does not take one. out may be changed even when the answer is false: "12a" stores 12
// and then fails the end test, so callers must not use out after a failure.
bool parse_int_sv(std::string_view s, long long& out) {
    s = trim(s);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parse_double_sv(std::string_view s, double& out) {
    // Plain decimals of at most 15 digits: mantissa and power of ten are exact doubles,
    // so their quotient is the correctly rounded value, as from_chars would give.
    {
        const char* p = s.data();
        const char* e = p + s.size();
        bool neg = false;
        if (p < e && *p == '-') { neg = true; ++p; }
        std::uint64_t m = 0;
        int digits = 0, decimals = 0;
        bool dot = false, ok = p < e;
        for (; p < e; ++p) {
            const char c = *p;
            if (c >= '0' && c <= '9') {
                m = m * 10 + std::uint64_t(c - '0');
                // Zeros before the first other digit of the integer part carry no precision and
                // are not counted, while digits after the point are counted, zeros too. "0.05"
                // ends with m 5, digits 2 and decimals 2, giving 5 / 100. With more than 15 digits
                // m may wrap, but then the result is not used.
                if (m != 0 || dot) ++digits;
                if (dot) ++decimals;
            } else if (c == '.' && !dot) {
                dot = true;
            } else {
                ok = false;
                break;
            }
        }
        // The size test demands at least one digit: "." and "-." have nothing besides sign and
        // point and go on to the slow path, which refuses them. For "-12.50" m is 1250 and
        // decimals 2, so out becomes -12.5.
        if (ok && digits <= 15 && s.size() > std::size_t(neg) + std::size_t(dot)) {
            static const double pow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                           1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
            if (decimals <= 16) {
                const double v = double(m) / pow10[decimals];
                out = neg ? -v : v;
                return true;
            }
        }
    }
    // Everything else lands here: surrounding blanks, a plus sign, exponents and long numbers.
    // Values such as 1e400 are refused as out of range, and isfinite refuses "inf" and "nan",
    // which from_chars itself would accept.
    s = trim(s);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    if (r.ec == std::errc::result_out_of_range) return false;
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

// Value type of a group code in binary files.
enum class VType { str, dbl, i16, i32, i64, boolean, bin };

// Decides how many bytes a value takes in a binary file, so a wrong range here shifts the reading
// of every group that follows. 1004 has to be tested before the string range 1000 to 1009 that
// contains it. Codes in none of the ranges, such as 80, are read as zero-terminated strings.
VType code_type(int c) {
    if (c >= 0 && c <= 9) return VType::str;
    if (c >= 10 && c <= 59) return VType::dbl;
    if (c >= 60 && c <= 79) return VType::i16;
    if (c >= 90 && c <= 99) return VType::i32;
    if (c >= 100 && c <= 109) return VType::str;
    if (c >= 110 && c <= 149) return VType::dbl;
    if (c >= 160 && c <= 169) return VType::i64;
    if (c >= 170 && c <= 179) return VType::i16;
    if (c >= 210 && c <= 239) return VType::dbl;
    if (c >= 270 && c <= 289) return VType::i16;
    if (c >= 290 && c <= 299) return VType::boolean;
    if (c >= 300 && c <= 309) return VType::str;
    if (c >= 310 && c <= 319) return VType::bin;
    if (c >= 320 && c <= 369) return VType::str;
    if (c >= 370 && c <= 389) return VType::i16;
    if (c >= 390 && c <= 399) return VType::str;
    if (c >= 400 && c <= 409) return VType::i16;
    if (c >= 410 && c <= 419) return VType::str;
    if (c >= 420 && c <= 429) return VType::i32;
    if (c >= 430 && c <= 439) return VType::str;
    if (c >= 440 && c <= 459) return VType::i32;
    if (c >= 460 && c <= 469) return VType::dbl;
    if (c >= 470 && c <= 481) return VType::str;
    if (c == 999) return VType::str;
    if (c == 1004) return VType::bin;
    if (c >= 1000 && c <= 1009) return VType::str;
    if (c >= 1010 && c <= 1059) return VType::dbl;
    if (c >= 1060 && c <= 1070) return VType::i16;
    if (c == 1071) return VType::i32;
    return VType::str;
}

// Accepts 0 to 481, 999 and 1000 to 1071. Negative codes are refused, although the ASCII reader
// can parse their sign.
bool known_code(long long c) {
    return c >= 0 && c <= 1071 && !(c > 481 && c < 999) && !(c > 999 && c < 1000);
}

constexpr char kBinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a";
// 18 characters of text, then CR, LF, 0x1A and the literal's own NUL make 22.
constexpr std::size_t kBinarySentinelLen = 22; // including the trailing NUL

// Cuts the bytes of a store into groups. ASCII values stay where they are in the file, while
// binary values are rendered as text into a new buffer, so Parser reads both kinds alike. In plain
// mode the first fault ends in a DxfError; otherwise it becomes a warning and reading goes on
// where it can. Comment groups (999) are dropped in both forms and never reach Parser.
class Tokenizer {
public:
    Tokenizer(RawStore& store, ReadMode mode, std::vector<std::string>& warnings)
        : s_(store), mode_(mode), warnings_(warnings) {}

    struct RangeResult {
        bool eof = false;
        std::string error; // plain mode: the first fault; the caller throws it
        std::size_t count = 0;
    };

    void run_ascii() {
        const std::size_t n = s_.size;
        const unsigned char* u = reinterpret_cast<const unsigned char*>(s_.data);
        std::size_t pos = 0;
        // A UTF-8 byte order mark before the first group is harmless.
        if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) pos = 3;
        // Reserves one record per ten bytes, so a file of 1,000,000 bytes gets room for 100,016
        // groups and the vector seldom has to move while it fills. Denser files still work, as
        // push_back grows it.
        s_.groups.reserve(n / 10 + 16);
        advise_huge(s_.groups.data(), s_.groups.capacity() * sizeof(RawGroupRec));
        RangeResult rr;
        ascii_range(pos, n, 1, s_.groups, nullptr, rr);
        if (!rr.error.empty()) throw DxfError(rr.error);
    }

    // Reads group pairs whose code line starts before `stop` (the value line may lie
    // beyond it). Appends to `out`, or writes from out[*slot] when slot is given.
    void ascii_range(std::size_t pos, std::size_t stop, std::uint32_t line, std::vector<RawGroupRec>& out,
                     const std::size_t* slot, RangeResult& rr) {
        const std::string_view t(s_.data, s_.size);
        const std::size_t n = t.size();
        // Offsets would no longer fit the 32 bits of a record. The check stands before the first
        // line is read.
        if (n > 0xFFFFFFF0u) throw DxfError("file too large");
        std::size_t at = slot ? *slot : 0;
        // Sets b and e to the bounds of the line without its LF and one CR before it, and moves p
        // to the start of the next line. A last line without LF still counts. The answer is false
        // only when p is already at the end.
        auto next_line = [&](std::size_t& p, std::size_t& b, std::size_t& e) -> bool {
            if (p >= n) return false;
            b = p;
            const void* nl = std::memchr(t.data() + p, '\n', n - p);
            std::size_t end = nl ? std::size_t(static_cast<const char*>(nl) - t.data()) : n;
            p = nl ? end + 1 : n;
            e = end;
            if (e > b && t[e - 1] == '\r') --e;
            return true;
        };
        std::size_t cb, ce, vb, ve;
        while (pos < stop && next_line(pos, cb, ce)) {
            const std::uint32_t code_line = line++;
            // Fast path for the usual "  10" form.
            long long code = -1;
            bool ok = false;
            {
                std::size_t i = cb, e = ce;
                while (i < e && t[i] == ' ') ++i;
                while (e > i && (t[e - 1] == ' ' || t[e - 1] == '\t')) --e;
                // Six characters, the sign included, are the limit, so v cannot overflow. There is
                // no second attempt for other spellings: "+10" or "1e1" leave ok false and are
                // treated below as lines that hold no group code.
                if (i < e && e - i <= 6) {
                    long long v = 0;
                    std::size_t k = i;
                    bool neg = false;
                    if (t[k] == '-') { neg = true; ++k; }
                    if (k < e) {
                        ok = true;
                        for (; k < e; ++k) {
                            const char c = t[k];
                            if (c < '0' || c > '9') { ok = false; break; }
                            v = v * 10 + (c - '0');
                        }
                    }
                    code = neg ? -v : v;
                }
            }
            if (!ok || !known_code(code)) {
                if (ce == cb && pos >= n) break; // a final empty line
                const std::string shown(t.data() + cb, std::min<std::size_t>(ce - cb, 40));
                if (mode_ == ReadMode::plain) {
                    rr.error = "invalid group code \"" + shown + "\" at line " + std::to_string(code_line);
                    return;
                }
                // Only this one line is dropped, without a value line after it, so the next line
                // is tried as a code. After a single stray line the reader is back in step at
                // once.
                warn("skipped a line that is not a group code at line " + std::to_string(code_line));
                continue;
            }
            if (!next_line(pos, vb, ve)) {
                if (mode_ == ReadMode::plain) {
                    rr.error = "unexpected end of file after group code at line " + std::to_string(code_line);
                    return;
                }
                warn("file ends after a group code at line " + std::to_string(code_line));
                break;
            }
            // Counts the value line. The code line was counted at the top of the loop, so
            // code_line keeps naming the line of the code in messages.
            ++line;
            if (code == 999) continue;
            const RawGroupRec g{std::int32_t(code), std::uint32_t(vb), std::uint32_t(ve - vb)};
            if (slot) out[at++] = g;
            else out.push_back(g);
            ++rr.count;
            // Ends the reading at exactly "EOF", untrimmed, and whatever follows is not looked at.
            // A value with blanks around it does not stop here, but Parser::run trims and ends
            // there.
            if (code == 0 && ve - vb == 3 && t.substr(vb, 3) == "EOF") {
                rr.eof = true;
                break;
            }
        }
    }

    void run_binary() {
        // The values are rendered as text into a new buffer.
        std::string src;
        // The source bytes leave the store first, since text becomes the output: bytes in buffer
        // are copied and the buffer freed, bytes in text are swapped out. From here until use_text
        // is called, data and size still describe the old bytes.
        if (s_.buffer) src.assign(s_.data, s_.size);
        else src.swap(s_.text);
        s_.buffer.reset();
        const std::size_t n = src.size();
        std::size_t pos = kBinarySentinelLen;
        std::string& out = s_.text;
        out.reserve(n * 2);
        // R13 and later use two-byte group codes; R12 one byte (255 = extended).
        const bool two_byte = n >= pos + 2 && src[pos] == 0 && src[pos + 1] == 0;
        std::uint32_t index = 0;
        // Has to be called before each fixed-size read. What it throws is caught inside the loop
        // below and turned into an error or a warning according to the mode.
        auto need = [&](std::size_t k) {
            if (pos + k > n) throw_truncated();
        };
        char buf[64];
        while (pos < n) {
            ++index;
            int code;
            try {
                // The form was decided from the first group, which is 0 SECTION: with two-byte
                // codes the text starts with two zero bytes, with one-byte codes the second byte
                // is already the letter S.
                if (two_byte) {
                    need(2);
                    code = int(std::uint16_t((unsigned char)src[pos] | ((unsigned char)src[pos + 1] << 8)));
                    pos += 2;
                    if (code >= 0x8000) code -= 0x10000;
                } else {
                    need(1);
                    code = (unsigned char)src[pos++];
                    if (code == 255) {
                        need(2);
                        code = int(std::int16_t((unsigned char)src[pos] | ((unsigned char)src[pos + 1] << 8)));
                        pos += 2;
                    }
                }
                if (!known_code(code)) {
                    if (mode_ == ReadMode::plain)
                        throw DxfError("invalid group code " + std::to_string(code) + " in binary group " +
                                       std::to_string(index));
                    // Unlike in the ASCII form there is no way to get back in step here: the
                    // length of a value is known only through its code, so reading stops and the
                    // groups so far are kept.
                    warn("binary file: invalid group code " + std::to_string(code) + ", rest dropped");
                    break;
                }
                const std::size_t off = out.size();
                switch (code_type(code)) {
                case VType::str: {
                    // The string runs to its NUL, which is skipped and not stored. Without a NUL
                    // in the rest of the file the value counts as truncated.
                    const void* z = std::memchr(src.data() + pos, 0, n - pos);
                    if (!z) throw_truncated();
                    const std::size_t e = std::size_t(static_cast<const char*>(z) - src.data());
                    out.append(src, pos, e - pos);
                    pos = e + 1;
                    break;
                }
                case VType::dbl: {
                    need(8);
                    double d;
                    // memcpy, because the value may start at any address. The bytes are taken in
                    // the machine's own order.
                    std::memcpy(&d, src.data() + pos, 8);
                    pos += 8;
                    // to_chars writes the shortest text that reads back as the same double, so the
                    // detour through text loses nothing, and 64 bytes are enough for it.
                    const auto r = std::to_chars(buf, buf + sizeof buf, d);
                    out.append(buf, r.ptr);
                    break;
                }
                case VType::i16: {
                    need(2);
                    std::int16_t v;
                    std::memcpy(&v, src.data() + pos, 2);
                    pos += 2;
                    out += std::to_string(v);
                    break;
                }
                case VType::i32: {
                    need(4);
                    std::int32_t v;
                    std::memcpy(&v, src.data() + pos, 4);
                    pos += 4;
                    out += std::to_string(v);
                    break;
                }
                case VType::i64: {
                    need(8);
                    std::int64_t v;
                    std::memcpy(&v, src.data() + pos, 8);
                    pos += 8;
                    out += std::to_string(v);
                    break;
                }
                case VType::boolean: {
                    need(1);
                    out += std::to_string(int((unsigned char)src[pos]));
                    pos += 1;
                    break;
                }
                case VType::bin: {
                    need(1);
                    // One length byte, then that many data bytes, each written as two hex digits:
                    // the bytes 0x3F 0x0A become "3F0A". One group therefore holds at most 255
                    // bytes and 510 characters.
                    const std::size_t len = (unsigned char)src[pos++];
                    need(len);
                    static const char hex[] = "0123456789ABCDEF";
                    for (std::size_t k = 0; k < len; ++k) {
                        const unsigned char c = (unsigned char)src[pos + k];
                        out.push_back(hex[c >> 4]);
                        out.push_back(hex[c & 15]);
                    }
                    pos += len;
                    break;
                }
                }
                // Tested before the record below is built, because the offset and length are
                // narrowed to 32 bits there.
                if (out.size() > 0xFFFFFFF0u) throw DxfError("file too large");
                // Takes the comment's text off the output again, so it costs no room and no group
                // refers to it.
                if (code == 999) { out.resize(off); continue; }
                s_.groups.push_back(RawGroupRec{code, std::uint32_t(off), std::uint32_t(out.size() - off)});
                if (code == 0 && out.compare(off, std::string::npos, "EOF") == 0) break;
            } catch (const Truncated&) {
                // A group is recorded only after its value was read in full, so a cut one leaves
                // nothing in groups and those before it stay usable.
                if (mode_ == ReadMode::plain) throw DxfError("binary file is truncated");
                warn("binary file is truncated");
                break;
            }
        }
    }

private:
    struct Truncated {};
    [[noreturn]] static void throw_truncated() { throw Truncated{}; }
    void warn(std::string w) {
        // At most 1000 messages are kept, so a badly broken file cannot fill memory with them.
        // Parser applies the same limit to the same list.
        if (warnings_.size() < 1000) warnings_.push_back(std::move(w));
    }
    RawStore& s_;
    ReadMode mode_;
    std::vector<std::string>& warnings_;
};

// ---------------------------------------------------------------- document parser

enum class Kind {
    other, line, point, lwpolyline, polyline, vertex, seqend, circle, arc, ellipse, spline, text,
    mtext, attrib, attdef, solid, trace, face3d, hatch, mesh, insert, wipeout
};

// Switches on the length first, so each name is compared with only a few candidates. A new type
// must go under the case of its own length, otherwise it is never found. The comparison is exact:
// upper case, no blanks around it. Unknown names give other, and such records are still kept as
// entities with their type, common groups and raw groups.
Kind kind_of(std::string_view t) {
    switch (t.size()) {
    case 3: if (t == "ARC") return Kind::arc; break;
    case 4:
        if (t == "LINE") return Kind::line;
        if (t == "TEXT") return Kind::text;
        if (t == "MESH") return Kind::mesh;
        break;
    case 5:
        if (t == "POINT") return Kind::point;
        if (t == "SOLID") return Kind::solid;
        if (t == "TRACE") return Kind::trace;
        if (t == "MTEXT") return Kind::mtext;
        if (t == "HATCH") return Kind::hatch;
        break;
    case 6:
        if (t == "CIRCLE") return Kind::circle;
        if (t == "SPLINE") return Kind::spline;
        if (t == "VERTEX") return Kind::vertex;
        if (t == "SEQEND") return Kind::seqend;
        if (t == "INSERT") return Kind::insert;
        if (t == "3DFACE") return Kind::face3d;
        if (t == "ATTRIB") return Kind::attrib;
        if (t == "ATTDEF") return Kind::attdef;
        break;
    case 7:
        if (t == "ELLIPSE") return Kind::ellipse;
        if (t == "WIPEOUT") return Kind::wipeout;
        break;
    case 8:
        if (t == "POLYLINE") return Kind::polyline;
        break;
    case 10:
        if (t == "LWPOLYLINE") return Kind::lwpolyline;
        break;
    }
    return Kind::other;
}

// Walks the groups of one store and fills one Document. The section methods take the index of
// their first group and return the index after what they consumed, so control moves forward
// through the file. HEADER sets the version and code page that str() decodes with, so it has to
// come before sections whose text depends on them. With sink_ set, model-space entities go to the
// visitor and are not kept. Use one Parser for one walk, since its counters are not reset.
class Parser {
public:
    Parser(Document& doc, std::shared_ptr<RawStore> store, ReadMode mode)
        : doc_(doc), st_(std::move(store)), g_(st_->groups), mode_(mode) {}

    // The entity records of a store that holds nothing else (a window of an ENTITIES
    // section cut before records that start an entity of their own), each model-space
    // one handed to `visit`, decoded as the whole read decodes them.
    std::size_t stream_records(bool utf8, const std::function<void(const Entity&)>& visit, bool kind_only) {
        utf8_ = utf8;
        // Only the address is kept, so the visitor has to live until the walk returns.
        sink_ = &visit;
        kind_only_ = kind_only;
        std::vector<Entity> out;
        const std::size_t end = entity_loop(0, g_.size(), out, doc_.paper_space_entities, false);
        // entity_loop stops early at a section or block terminator. A window is cut to hold none,
        // so stopping before the last group is a fault.
        if (end != g_.size()) fail_or_warn(end, "section end inside the entities");
        return model_count_;
    }
    bool utf8() const { return utf8_; }

    // Reads as run() does, handing each model-space entity to `visit` instead of keeping it.
    std::size_t stream(const std::function<void(const Entity&)>& visit, bool kind_only) {
        sink_ = &visit;
        kind_only_ = kind_only;
        run();
        return model_count_;
    }

    void run() {
        const std::size_t n = g_.size();
        // Tested first, so an empty input gets a message of its own instead of the one for a file
        // that lacks sections.
        if (n == 0) throw DxfError("not a DXF file: no groups");
        bool saw_section = false, saw_eof = false;
        std::size_t i = 0;
        while (i < n) {
            if (is0(i, "EOF")) { saw_eof = true; break; }
            if (is0(i, "SECTION")) {
                saw_section = true;
                ++i;
                std::string_view name;
                if (i < n && g_[i].code == 2) {
                    name = val(i);
                    ++i;
                } else {
                    fail_or_warn(i, "section without a name");
                }
                // The name is trimmed here, so the comparisons in section() can be exact. A
                // section without a name gives an empty one and is skipped as unknown.
                i = section(trim(name), i);
                continue;
            }
            if (!saw_section && mode_ == ReadMode::plain) throw DxfError("not a DXF file: no SECTION at the start");
            fail_or_warn(i, "group outside any section");
            // Recovery: entities written without a section frame still count.
            if (g_[i].code == 0 && kind_of(val(i)) != Kind::other) {
                // Reached only when recovering, since fail_or_warn throws in plain mode.
                // entities() consumes at least the record at i, so the loop makes progress.
                i = entities(i, doc_.entities, true);
                continue;
            }
            ++i;
        }
        // A streamed read leaves doc_.entities empty, so the count of visited entities has to be
        // looked at as well.
        if (!saw_section && doc_.entities.empty() && model_count_ == 0) throw DxfError("not a DXF file: no sections");
        if (!saw_eof) fail_or_warn(n, "file ends without EOF (truncated)");
        // Set after the walk, so it has no effect on how the texts of this read were decoded.
        if (doc_.version.empty()) doc_.version = "AC1009";
    }

private:
    std::string_view val(std::size_t i) const { return st_->value(std::uint32_t(i)); }
    bool is0(std::size_t i, std::string_view v) const {
        return g_[i].code == 0 && trim(val(i)) == v;
    }
    std::string where(std::size_t i) const {
        if (i >= g_.size()) return "at the end of the file";
        if (doc_.binary) return "in group " + std::to_string(i + 1);
        // Line of the group code, counted on demand (messages come mostly in file order).
        const std::size_t off = g_[i].off;
        if (off < line_off_) { line_off_ = 0; line_no_ = 1; }
        const char* t = st_->data;
        for (std::size_t k = line_off_; k < off; ++k) line_no_ += t[k] == '\n';
        line_off_ = off;
        return "at line " + std::to_string(line_no_ - 1);
    }
    // In plain mode this does not return. The code after each call is therefore the repair for
    // recovery and must leave the parser in a state it can go on from, with i moved past the fault
    // or left at a record that the caller handles.
    void fail_or_warn(std::size_t i, const std::string& what) {
        if (mode_ == ReadMode::plain) throw DxfError(what + " " + where(i));
        if (doc_.warnings.size() < 1000) doc_.warnings.push_back(what + " " + where(i));
    }

    // An unreadable number becomes 0.0 with a warning when recovering, so callers need no check of
    // their own.
    double dbl(std::size_t i) {
        double d = 0.0;
        if (!parse_double_sv(val(i), d)) {
            fail_or_warn(i, "invalid number \"" + std::string(val(i).substr(0, 40)) + "\"");
            return 0.0;
        }
        return d;
    }
    long long integer(std::size_t i) {
        long long v = 0;
        if (!parse_int_sv(val(i), v)) {
            // Some writers put reals into integer groups.
            double d;
            // "3.0" is taken as 3, "3.5" is not. Below 9e15 a double still represents every
            // integer exactly, and the cast to long long is in range.
            if (parse_double_sv(val(i), d) && std::fabs(d) < 9e15 && d == std::floor(d)) return (long long)d;
            fail_or_warn(i, "invalid integer \"" + std::string(val(i).substr(0, 40)) + "\"");
            return 0;
        }
        return v;
    }
    // A value beyond 32 bits becomes 0 with a warning when recovering; it is not cut down to its
    // lower bits.
    int int32(std::size_t i) {
        const long long v = integer(i);
        if (v > INT32_MAX || v < INT32_MIN) {
            fail_or_warn(i, "integer out of range");
            return 0;
        }
        return int(v);
    }
    std::string str(std::size_t i) {
        // The result depends on utf8_ and the code page at the time of the call, both of which
        // header() sets.
        return text::decode(val(i), utf8_, doc_.codepage);
    }
    // End of the record starting at i (the next group with code 0).
    std::size_t record_end(std::size_t i) const {
        // The result is at least i + 1 and at most g_.size(), which is what lets the loops built
        // on it end. Pass the index of the record's own 0 group.
        std::size_t j = i + 1;
        while (j < g_.size() && g_[j].code != 0) ++j;
        return j;
    }

    std::size_t section(std::string_view name, std::size_t i) {
        if (name == "HEADER") return header(i);
        if (name == "TABLES") return tables(i);
        if (name == "BLOCKS") return blocks(i);
        if (name == "ENTITIES") return entities(i, doc_.entities, false);
        return skip_section(i);
    }

    // Moves to just past the ENDSEC of the current section; a new SECTION or EOF ends it too.
    std::size_t close_section(std::size_t i) {
        if (i < g_.size() && is0(i, "ENDSEC")) return i + 1;
        // i is returned unmoved, so a SECTION or EOF found instead of ENDSEC is handled by run()
        // as usual.
        fail_or_warn(i, "section without ENDSEC");
        return i;
    }

    std::size_t skip_section(std::size_t i) {
        while (i < g_.size() && !(g_[i].code == 0 && (is0(i, "ENDSEC") || is0(i, "SECTION") || is0(i, "EOF")))) ++i;
        return close_section(i);
    }

    std::size_t header(std::size_t i) {
        const std::size_t n = g_.size();
        // A variable is its 9 group and all groups up to the next 9 or 0. The values stay views
        // into the store, which the Document holds on to. If a variable appears twice, both are
        // listed, and for the version and the code page the last one counts.
        while (i < n && g_[i].code != 0) {
            if (g_[i].code != 9) {
                fail_or_warn(i, "header group without a variable name");
                ++i;
                continue;
            }
            std::string name(trim(val(i)));
            std::vector<Group> groups;
            ++i;
            while (i < n && g_[i].code != 0 && g_[i].code != 9) {
                groups.push_back(Group{g_[i].code, val(i)});
                ++i;
            }
            if (name == "$ACADVER" && !groups.empty()) doc_.version = std::string(trim(groups[0].value));
            if (name == "$DWGCODEPAGE" && !groups.empty()) doc_.codepage = std::string(trim(groups[0].value));
            doc_.header.emplace_back(std::move(name), std::move(groups));
        }
        // Decided after the whole section, so the place of $ACADVER among the variables does not
        // matter.
        utf8_ = text::version_is_utf8(doc_.version);
        return close_section(i);
    }

    std::size_t tables(std::size_t i) {
        const std::size_t n = g_.size();
        while (i < n) {
            if (is0(i, "ENDSEC") || is0(i, "SECTION") || is0(i, "EOF")) break;
            if (!is0(i, "TABLE")) {
                fail_or_warn(i, "unexpected group in TABLES");
                i = record_end(i);
                continue;
            }
            i = record_end(i); // the table's own record
            while (i < n && g_[i].code == 0 && !is0(i, "ENDTAB")) {
                // One of these names where an entry was expected means that ENDTAB was left out. i
                // stays on it, so the outer loop opens the next table or ends the section.
                if (is0(i, "ENDSEC") || is0(i, "SECTION") || is0(i, "EOF") || is0(i, "TABLE")) {
                    fail_or_warn(i, "table without ENDTAB");
                    break;
                }
                const std::size_t e = record_end(i);
                table_entry(trim(val(i)), i + 1, e);
                i = e;
            }
            if (i < n && is0(i, "ENDTAB")) i = record_end(i);
            while (i < n && g_[i].code != 0) ++i;
        }
        return close_section(i);
    }

    // b to e are the entry's groups without its 0 group. Entries of other tables are ignored. A
    // repeated code overwrites the earlier value, except 49, which adds one dash length each time
    // and so depends on the order in the file.
    void table_entry(std::string_view type, std::size_t b, std::size_t e) {
        if (type == "LAYER") {
            Layer l;
            for (std::size_t k = b; k < e; ++k) {
                switch (g_[k].code) {
                case 2: l.name = str(k); break;
                case 62: l.color = int32(k); break;
                // The mask keeps the 24 colour bits and drops whatever a writer put into the top
                // byte.
                case 420: l.true_color = std::uint32_t(int32(k)) & 0xFFFFFFu; break;
                case 6: l.linetype = str(k); break;
                case 370: l.lineweight = int32(k); break;
                case 70: l.flags = int32(k); break;
                }
            }
            doc_.layers.push_back(std::move(l));
        } else if (type == "LTYPE") {
            Linetype t;
            for (std::size_t k = b; k < e; ++k) {
                switch (g_[k].code) {
                case 2: t.name = str(k); break;
                case 3: t.description = str(k); break;
                case 40: t.total_length = dbl(k); break;
                case 49: t.pattern.push_back(dbl(k)); break;
                }
            }
            doc_.linetypes.push_back(std::move(t));
        } else if (type == "STYLE") {
            TextStyle s;
            for (std::size_t k = b; k < e; ++k) {
                switch (g_[k].code) {
                case 2: s.name = str(k); break;
                case 3: s.font_file = str(k); break;
                case 4: s.bigfont_file = str(k); break;
                case 40: s.height = dbl(k); break;
                case 41: s.width_factor = dbl(k); break;
                case 50: s.oblique = dbl(k); break;
                case 70: s.flags = int32(k); break;
                }
            }
            doc_.styles.push_back(std::move(s));
        }
    }

    std::size_t blocks(std::size_t i) {
        const std::size_t n = g_.size();
        while (i < n) {
            if (is0(i, "ENDSEC") || is0(i, "SECTION") || is0(i, "EOF")) break;
            if (!is0(i, "BLOCK")) {
                fail_or_warn(i, "unexpected group in BLOCKS");
                i = record_end(i);
                continue;
            }
            Block blk;
            const std::size_t e = record_end(i);
            for (std::size_t k = i + 1; k < e; ++k) {
                switch (g_[k].code) {
                case 2: blk.name = str(k); break;
                case 5: if (blk.handle.empty()) blk.handle = std::string(trim(val(k))); break;
                case 10: blk.base_point.x = dbl(k); break;
                case 20: blk.base_point.y = dbl(k); break;
                case 30: blk.base_point.z = dbl(k); break;
                case 70: blk.flags = int32(k); break;
                }
            }
            // The last argument marks a block body: entities stay together in the block whatever
            // their paper-space flag says, and none go to the visitor from inside the loop.
            i = entities(e, blk.entities, false, true);
            if (i < n && is0(i, "ENDBLK")) i = record_end(i);
            else fail_or_warn(i, "block \"" + blk.name + "\" without ENDBLK");
            const bool model = iequals(blk.name, "*Model_Space");
            // Only the first 12 characters are compared, the length of the name itself, so
            // "*Paper_Space0" and the like are caught too.
            const bool paper = blk.name.size() >= 12 && iequals(std::string_view(blk.name).substr(0, 12), "*Paper_Space");
            if (model) {
                // The contents of the model and paper space blocks go to the document's own lists,
                // or to the visitor, and the block itself is not stored. Document::block therefore
                // does not find those names.
                for (auto& en : blk.entities) {
                    if (sink_) visit_model(en);
                    else doc_.entities.push_back(std::move(en));
                }
            } else if (paper) {
                for (auto& en : blk.entities) {
                    en.paper_space = true;
                    doc_.paper_space_entities.push_back(std::move(en));
                }
            } else {
                doc_.blocks.push_back(std::move(blk));
            }
        }
        return close_section(i);
    }

    // Reads entity records from i into out until ENDSEC / ENDBLK (in a block) / SECTION / EOF.
    std::size_t entities(std::size_t i, std::vector<Entity>& out, bool loose, bool in_block = false) {
        const std::size_t n = g_.size();
        // Block bodies and entities outside a section go through the plain loop. The caller
        // handles what ends them, so no section is closed here.
        if (in_block || loose) return entity_loop(i, n, out, doc_.paper_space_entities, in_block);
        // Section end and record count.
        std::size_t se = i, records = 0;
        // Counts the 0 groups up to the terminator. That is at least the number of entities, since
        // VERTEX, ATTRIB and SEQEND records count too, so reserving by it means out need not grow
        // during the loop.
        for (; se < n; ++se) {
            if (g_[se].code != 0) continue;
            ++records;
            const std::string_view t = trim(val(se));
            if (t == "ENDSEC" || t == "SECTION" || t == "EOF" || t == "ENDBLK") break;
        }
        const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
        const unsigned threads = std::min(4u, hw);
        // A visitor is called from this thread and in file order, so streaming does not take the
        // parallel way.
        if (sink_) return close_section(entity_loop(i, n, out, doc_.paper_space_entities, false));
        // Below 400,000 groups, or with only one hardware thread, the section is decoded on this
        // thread.
        if (se - i < 400000 || threads < 2) {
            out.reserve(out.size() + records);
            advise_huge(out.data(), out.capacity() * sizeof(Entity));
            return close_section(entity_loop(i, n, out, doc_.paper_space_entities, false));
        }
        // Large sections decode in parallel: split at records that start an entity of
        // their own (not inside a POLYLINE or after an INSERT's attributes).
        std::vector<std::size_t> cuts{i};
        for (unsigned t = 1; t < threads; ++t) {
            // Aims at equal shares of the groups and then moves forward to the next record that
            // may start a range. With four threads and 800,000 groups from index 100 the targets
            // are 200,100, 400,100 and 600,100. Starting from the last cut keeps the cuts
            // ascending when one long POLYLINE covers several targets; the range between equal
            // cuts is empty.
            std::size_t c = std::max(cuts.back(), i + (se - i) * t / threads);
            while (c < se) {
                if (g_[c].code == 0) {
                    const Kind k = kind_of(trim(val(c)));
                    if (k != Kind::vertex && k != Kind::seqend && k != Kind::attrib) break;
                }
                ++c;
            }
            cuts.push_back(c);
        }
        cuts.push_back(se);
        // Each thread has its own document, entity list and error, so nothing needs a lock. The
        // store and its groups are shared, but only read.
        struct Part {
            Document doc;
            std::vector<Entity> entities;
            std::exception_ptr error;
        };
        std::vector<Part> parts(threads);
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([this, &parts, &cuts, t] {
                Part& part = parts[t];
                try {
                    // str() needs the version's encoding and the code page, where() needs the
                    // binary flag. Without these copies a thread would decode texts or word
                    // messages differently from a sequential read.
                    part.doc.version = doc_.version;
                    part.doc.codepage = doc_.codepage;
                    part.doc.binary = doc_.binary;
                    Parser p(part.doc, st_, mode_);
                    p.utf8_ = utf8_;
                    std::size_t own = 0;
                    for (std::size_t k = cuts[t]; k < cuts[t + 1]; ++k) own += g_[k].code == 0;
                    part.entities.reserve(own);
                    advise_huge(part.entities.data(), part.entities.capacity() * sizeof(Entity));
                    // The loops over VERTEX and ATTRIB records inside look beyond the given end.
                    // They still stop at it, because each cut lies on a record of another kind.
                    p.entity_loop(cuts[t], cuts[t + 1], part.entities, part.doc.paper_space_entities, false);
                } catch (...) {
                    // An exception that left the thread's function would end the program, so it is
                    // carried over and thrown again after the join.
                    part.error = std::current_exception();
                }
            });
        }
        for (auto& th : pool) th.join();
        // The first failure in file order is the one a sequential read would report.
        for (auto& part : parts)
            if (part.error) std::rethrow_exception(part.error);
        std::size_t total = out.size();
        for (auto& part : parts) total += part.entities.size();
        // The usual case: the first part's list is taken over whole instead of moved entity by
        // entity. It is cleared at once, so the loop below does not append it a second time.
        if (out.empty()) {
            out = std::move(parts[0].entities);
            parts[0].entities.clear();
        }
        // The full size is reserved in a fresh vector, so the advice on huge pages comes before
        // the memory is filled.
        if (out.capacity() < total) {
            std::vector<Entity> all;
            all.reserve(total);
            advise_huge(all.data(), all.capacity() * sizeof(Entity));
            for (auto& en : out) all.push_back(std::move(en));
            out.swap(all);
        }
        // Appending part by part restores file order for entities, paper space and warnings alike.
        // Every part may hold 1000 warnings, so the limit is applied again here.
        for (auto& part : parts) {
            for (auto& en : part.entities) out.push_back(std::move(en));
            for (auto& en : part.doc.paper_space_entities) doc_.paper_space_entities.push_back(std::move(en));
            for (auto& w : part.doc.warnings)
                if (doc_.warnings.size() < 1000) doc_.warnings.push_back(std::move(w));
        }
        return close_section(se);
    }

    // Entity records from i up to stop (or a section or block terminator).
    std::size_t entity_loop(std::size_t i, std::size_t stop, std::vector<Entity>& out, std::vector<Entity>& paper,
                            bool in_block) {
        const std::size_t n = g_.size();
        while (i < stop) {
            if (g_[i].code != 0) {
                fail_or_warn(i, "group outside an entity");
                ++i;
                continue;
            }
            const std::string_view t = trim(val(i));
            if (t == "ENDSEC" || t == "SECTION" || t == "EOF" || t == "ENDBLK") break;
            // A BLOCK inside a block body means that ENDBLK was left out. Stopping on it lets
            // blocks() keep this block and read the next one.
            if (in_block && t == "BLOCK") {
                fail_or_warn(i, "block without ENDBLK");
                break;
            }
            const Kind k = kind_of(t);
            // Such records are consumed together with their owner further down. One that turns up
            // here has none, and it is skipped whole when recovering.
            if (k == Kind::vertex || k == Kind::seqend || k == Kind::attrib) {
                fail_or_warn(i, std::string(t) + " without its POLYLINE or INSERT");
                i = record_end(i);
                continue;
            }
            out.emplace_back();
            // This reference holds only until out grows again. Nothing below adds to out before
            // the entity is finished.
            Entity& en = out.back();
            const std::size_t e = record_end(i);
            decode(k, t, i, e, en);
            i = e;
            if (k == Kind::polyline) {
                i = polyline_vertices(i, en);
            } else if (k == Kind::insert) {
                // Attributes follow an INSERT whose 66 flag is set; they are not kept. The
                // flag with no ATTRIB at all, the SEQEND following at once, is valid too.
                if (i < n && g_[i].code == 0 && trim(val(i)) == "ATTRIB") {
                    while (i < n && g_[i].code == 0 && trim(val(i)) == "ATTRIB") i = record_end(i);
                    if (i < n && is0(i, "SEQEND")) i = record_end(i);
                    else fail_or_warn(i, "attributes without SEQEND");
                } else if (en.flags == 1 && i < n && is0(i, "SEQEND")) {
                    i = record_end(i);
                }
            }
            // Outside a block the finished entity is sorted: paper space goes to its own list, and
            // with a visitor the model entity is handed over and removed at once, so out never
            // holds more than the one in work.
            if (!in_block && en.paper_space) {
                paper.push_back(std::move(en));
                out.pop_back();
            } else if (!in_block && sink_) {
                visit_model(en);
                out.pop_back();
            }
        }
        return i;
    }

    std::size_t polyline_vertices(std::size_t i, Entity& en) {
        const std::size_t n = g_.size();
        // Flag 64 marks a polyface mesh, whose VERTEX records hold either points or faces.
        const bool polyface = (en.flags & 64) != 0;
        std::vector<std::vector<int>> faces;
        // When only kinds are wanted the VERTEX records are passed over unread. The next loop then
        // finds none, and the SEQEND is still handled below in the same way.
        if (kind_only_) {
            while (i < n && g_[i].code == 0 && trim(val(i)) == "VERTEX") i = record_end(i);
        }
        while (i < n && g_[i].code == 0 && trim(val(i)) == "VERTEX") {
            const std::size_t e = record_end(i);
            Vertex v;
            int idx[4] = {0, 0, 0, 0};
            for (std::size_t k = i + 1; k < e; ++k) {
                switch (g_[k].code) {
                case 10: v.x = dbl(k); break;
                case 20: v.y = dbl(k); break;
                case 30: v.z = dbl(k); v.has_z = true; break;
                case 40: v.start_width = dbl(k); break;
                case 41: v.end_width = dbl(k); break;
                case 42: v.bulge = dbl(k); break;
                case 70: v.flags = int32(k); break;
                case 71: case 72: case 73: case 74: idx[g_[k].code - 71] = int32(k); break;
                }
            }
            // Begin and end go in as a pair, as vertex_groups expects; the + 1 leaves out the
            // record's own 0 group.
            en.vertex_group_ranges_.push_back(std::uint32_t(i + 1));
            en.vertex_group_ranges_.push_back(std::uint32_t(e));
            // Flag 128 without 64 makes this a face record: 71 to 74 hold vertex numbers that
            // start at 1, 0 marks an unused place, and a minus sign hides an edge, which is not
            // kept. 1, -2, 3, 0 becomes the face 0, 1, 2.
            if (polyface && (v.flags & 128) && !(v.flags & 64)) {
                std::vector<int> f;
                for (int q : idx) {
                    if (q == 0) continue;
                    f.push_back(std::abs(q) - 1);
                }
                if (!f.empty()) faces.push_back(std::move(f));
            } else {
                en.vertices.push_back(v);
            }
            i = e;
        }
        if (i < n && is0(i, "SEQEND")) {
            i = record_end(i);
        } else {
            fail_or_warn(i, "POLYLINE without SEQEND");
        }
        if (polyface) {
            // The indices are checked only now, when all vertices are known, so faces may precede
            // the vertices they name. When recovering, a bad index empties the face, and the line
            // after the loop removes the empty ones.
            const int nv = int(en.vertices.size());
            for (auto& f : faces) {
                for (int q : f) {
                    if (q < 0 || q >= nv) {
                        fail_or_warn(i, "polyface face refers to a missing vertex");
                        f.clear();
                        break;
                    }
                }
            }
            faces.erase(std::remove_if(faces.begin(), faces.end(), [](const auto& f) { return f.empty(); }), faces.end());
            if (!faces.empty()) en.extra_mut().faces = std::move(faces);
        }
        return i;
    }

    // Common entity groups. Returns true when the code was one of them.
    bool common(std::size_t k, Entity& en, bool& in_app_group, bool& owner_set) {
        const int c = g_[k].code;
        switch (c) {
        case 5: if (en.handle.empty()) en.handle = std::string(trim(val(k))); return true;
        case 102: {
            const std::string_view v = trim(val(k));
            // An application group opens with a value starting with "{" and closes with "}".
            // Handles inside it point to other objects and are not the owner. From 102
            // {ACAD_REACTORS, 330 A, 102 }, 330 1F the owner is 1F; a further 330 is ignored,
            // because the first one outside a group counts.
            in_app_group = !v.empty() && v[0] == '{';
            return true;
        }
        case 330:
            if (!in_app_group && !owner_set) { en.owner = std::string(trim(val(k))); owner_set = true; }
            return true;
        case 8: en.layer = str(k); return true;
        case 6: en.linetype = str(k); return true;
        case 62: en.color = int32(k); return true;
        case 420: en.true_color = std::uint32_t(int32(k)) & 0xFFFFFFu; return true;
        case 370: en.lineweight = int32(k); return true;
        case 48: en.linetype_scale = dbl(k); return true;
        case 67: en.paper_space = int32(k) == 1; return true;
        case 39: en.thickness = dbl(k); return true;
        case 210: en.extrusion.x = dbl(k); return true;
        case 220: en.extrusion.y = dbl(k); return true;
        case 230: en.extrusion.z = dbl(k); return true;
        }
        return false;
    }

    void decode(Kind kind, std::string_view type, std::size_t b, std::size_t e, Entity& en) {
        en.type.assign(type);
        en.store_ = st_;
        // Set before the early returns below, so raw() and raw_groups() work for entities read by
        // kind only and for unknown types as well.
        en.group_begin_ = std::uint32_t(b + 1);
        en.group_end_ = std::uint32_t(e);
        bool app = false, owner = false;
        // Hatch and mesh records take their common groups only in places: decoded in full.
        if (kind_only_ && kind != Kind::hatch && kind != Kind::mesh) {
            decode_kind(kind, b, e, en);
            return;
        }
        // In these kinds codes repeat or get their meaning from their order, so each has its own
        // decoder. The other kinds share the loop below, which collects the corners first and
        // places them by kind at the end.
        switch (kind) {
        case Kind::hatch: decode_hatch(b + 1, e, en, app, owner); return;
        case Kind::mesh: decode_mesh(b + 1, e, en, app, owner); return;
        case Kind::spline: decode_spline(b + 1, e, en, app, owner); return;
        case Kind::lwpolyline: decode_lwpolyline(b + 1, e, en, app, owner); return;
        default: break;
        }
        Vertex corner[4];
        bool corner_set[4] = {false, false, false, false};
        std::vector<Vertex> clip;
        std::string mtext_chunks;
        for (std::size_t k = b + 1; k < e; ++k) {
            if (common(k, en, app, owner)) continue;
            const int c = g_[k].code;
            // The last digit of the code picks the corner and the tens the coordinate: 11 and 21
            // are x and y of corner 1. What a corner means is settled after the loop, which makes
            // the order of the groups unimportant.
            if (c >= 10 && c <= 13) { corner[c - 10].x = dbl(k); corner_set[c - 10] = true; if (c == 10) en.has_point = true; continue; }
            if (c >= 20 && c <= 23) { corner[c - 20].y = dbl(k); corner_set[c - 20] = true; continue; }
            if (c >= 30 && c <= 33) { corner[c - 30].z = dbl(k); corner[c - 30].has_z = true; corner_set[c - 30] = true; continue; }
            switch (kind) {
            case Kind::circle: case Kind::arc:
                if (c == 40) en.radius = dbl(k);
                else if (c == 50) en.start_angle = dbl(k);
                else if (c == 51) en.end_angle = dbl(k);
                break;
            case Kind::ellipse:
                // For an ellipse start_angle and end_angle hold parameters in radians, unlike the
                // degrees of an arc. transform_entity counts on that.
                if (c == 40) en.extra_mut().ratio = dbl(k);
                else if (c == 41) en.start_angle = dbl(k);
                else if (c == 42) en.end_angle = dbl(k);
                break;
            case Kind::text: case Kind::attdef:
                switch (c) {
                case 1: en.extra_mut().text = text::resolve_text_codes(str(k)); break;
                case 7: en.extra_mut().style = str(k); break;
                case 40: en.extra_mut().height = dbl(k); break;
                case 41: en.extra_mut().width_factor = dbl(k); break;
                case 50: en.rotation = dbl(k); break;
                case 51: en.extra_mut().oblique = dbl(k); break;
                case 72: en.extra_mut().halign = int32(k); break;
                case 73: en.extra_mut().valign = int32(k); break;
                case 74: if (kind == Kind::attdef) en.extra_mut().valign = int32(k); break;
                case 71: en.flags = int32(k); break;
                }
                break;
            case Kind::mtext:
                switch (c) {
                // The chunks are joined before mtext_plain sees them, because a format code may be
                // split between two chunks.
                case 1: case 3: mtext_chunks += str(k); break;
                case 7: en.extra_mut().style = str(k); break;
                case 40: en.extra_mut().height = dbl(k); break;
                case 41: en.radius = dbl(k); break; // reference width
                case 50: en.rotation = dbl(k); break;
                case 71: en.extra_mut().valign = int32(k); break;
                }
                break;
            case Kind::insert:
                switch (c) {
                case 2: en.extra_mut().block_name = str(k); break;
                case 41: en.extra_mut().scale.x = dbl(k); break;
                case 42: en.extra_mut().scale.y = dbl(k); break;
                case 43: en.extra_mut().scale.z = dbl(k); break;
                case 44: en.extra_mut().column_spacing = dbl(k); break;
                case 45: en.extra_mut().row_spacing = dbl(k); break;
                case 50: en.rotation = dbl(k); break;
                case 66: en.flags = int32(k); break;
                // Counts below 1 are raised to 1, so an INSERT always stands for at least one
                // copy.
                case 70: en.extra_mut().column_count = std::max(1, int32(k)); break;
                case 71: en.extra_mut().row_count = std::max(1, int32(k)); break;
                }
                break;
            case Kind::polyline:
                if (c == 70) en.flags = int32(k);
                break;
            case Kind::wipeout:
                // Each 14 opens a new clip point and the 24 after it completes that point, so
                // these groups depend on their order.
                if (c == 14) { clip.emplace_back(); clip.back().x = dbl(k); }
                else if (c == 24 && !clip.empty()) clip.back().y = dbl(k);
                else if (c == 71) en.flags = int32(k);
                break;
            case Kind::face3d:
                if (c == 70) en.flags = int32(k);
                break;
            default:
                break;
            }
        }
        if (!mtext_chunks.empty()) en.extra_mut().text = text::mtext_plain(mtext_chunks);
        if ((kind == Kind::text || kind == Kind::mtext || kind == Kind::attdef) && en.extra().style.empty())
            en.extra_mut().style = "Standard";
        switch (kind) {
        case Kind::line:
            // A line always gets two vertices, with zeros for coordinates that were not given.
            for (int q = 0; q < 2; ++q) en.vertices.push_back(corner[q]);
            break;
        case Kind::point:
            en.vertices.push_back(corner[0]);
            break;
        case Kind::solid: case Kind::trace: case Kind::face3d:
            // A corner counts as soon as one of its coordinates appeared, so a record with three
            // corners gives three vertices.
            for (int q = 0; q < 4; ++q)
                if (corner_set[q]) en.vertices.push_back(corner[q]);
            break;
        case Kind::wipeout:
            // The order is fixed: insertion point, the two image vectors, then the clip points
            // from index 3 on. transform_entity and wipeout_clip_boundary both rely on it.
            for (int q = 0; q < 3; ++q) en.vertices.push_back(corner[q]);
            for (auto& v : clip) en.vertices.push_back(v);
            break;
        case Kind::polyline:
            // The point in the POLYLINE record itself is no vertex; only its z is used, as the
            // elevation.
            en.has_elevation = corner[0].has_z;
            en.elevation = corner[0].z;
            break;
        case Kind::ellipse:
            // Corner 1 is a vector from the centre and not a point, so it must be transformed
            // without the shift.
            en.extra_mut().major_axis = Vec3{corner[1].x, corner[1].y, corner[1].z};
            break;
        case Kind::text: case Kind::attdef:
            if (corner_set[1]) {
                en.extra_mut().align_point = Vec3{corner[1].x, corner[1].y, corner[1].z};
                en.extra_mut().has_align_point = true;
            }
            break;
        case Kind::mtext:
            // Without a rotation group the direction vector 11/21 gives it.
            if (corner_set[1] && !en.raw(50)) en.rotation = std::atan2(corner[1].y, corner[1].x) * 180.0 / M_PI;
            break;
        default:
            break;
        }
        en.point = Vec3{corner[0].x, corner[0].y, corner[0].z};
        en.point_has_z = corner[0].has_z;
    }

    // What placing the entity needs: its layer and space, and the flags that decide which
    // records after it belong to it.
    void decode_kind(Kind kind, std::size_t b, std::size_t e, Entity& en) {
        for (std::size_t k = b + 1; k < e; ++k) {
            switch (g_[k].code) {
            case 8: en.layer = str(k); break;
            case 67: en.paper_space = int32(k) == 1; break;
            // entity_loop looks at this flag to accept a SEQEND that follows an INSERT directly.
            // Without it, a walk by kind would report a fault that the full decoding does not.
            case 66: if (kind == Kind::insert) en.flags = int32(k); break;
            case 70: if (kind == Kind::polyline) en.flags = int32(k); break;
            }
        }
    }

    void visit_model(const Entity& en) {
        // entity_loop removes the entity right after the visit, so a visitor has to copy what it
        // wants to keep.
        ++model_count_;
        (*sink_)(en);
    }

    void decode_lwpolyline(std::size_t b, std::size_t e, Entity& en, bool& app, bool& owner) {
        double const_width = 0.0;
        bool has_const = false;
        long long declared = -1;
        for (std::size_t k = b; k < e; ++k) {
            if (common(k, en, app, owner)) continue;
            switch (g_[k].code) {
            case 90: declared = integer(k); break;
            case 70: en.flags = int32(k); break;
            case 43: const_width = dbl(k); has_const = true; break;
            case 38: en.elevation = dbl(k); en.has_elevation = true; break;
            // Each 10 opens a vertex, and the 20, 40, 41 and 42 that follow belong to it. Widths
            // and bulges before the first vertex are ignored.
            case 10: en.vertices.emplace_back(); en.vertices.back().x = dbl(k); break;
            case 20:
                if (en.vertices.empty()) fail_or_warn(k, "LWPOLYLINE y before x");
                else en.vertices.back().y = dbl(k);
                break;
            case 40: if (!en.vertices.empty()) en.vertices.back().start_width = dbl(k); break;
            case 41: if (!en.vertices.empty()) en.vertices.back().end_width = dbl(k); break;
            case 42: if (!en.vertices.empty()) en.vertices.back().bulge = dbl(k); break;
            }
        }
        // declared stays -1 without a 90 group, and then nothing is compared. When recovering, the
        // vertices actually read are kept.
        if (declared >= 0 && declared != (long long)en.vertices.size())
            fail_or_warn(e - 1, "LWPOLYLINE vertex count differs from 90");
        // Done after the loop, so the elevation and the constant width apply wherever their groups
        // stood in the record. The constant width fills only vertices without widths of their own:
        // with 43 = 2 a vertex with 0 and 0 becomes 2 and 2, one with 1 and 0 stays as it is.
        for (auto& v : en.vertices) {
            v.z = en.elevation;
            v.has_z = en.has_elevation;
            if (has_const && v.start_width == 0.0 && v.end_width == 0.0) v.start_width = v.end_width = const_width;
        }
        en.point = Vec3{0.0, 0.0, en.elevation};
    }

    void decode_spline(std::size_t b, std::size_t e, Entity& en, bool& app, bool& owner) {
        EntityExtra& x = en.extra_mut();
        // Points into en.vertices, and its partner into the fit points. Growth may move the
        // elements, so each pointer is set anew right after emplace_back. While one is null,
        // coordinates that come too early are ignored.
        Vertex* last_ctrl = nullptr;
        Vertex* last_fit = nullptr;
        for (std::size_t k = b; k < e; ++k) {
            if (common(k, en, app, owner)) continue;
            switch (g_[k].code) {
            case 70: en.flags = int32(k); break;
            case 71: x.degree = int32(k); break;
            case 40: x.knots.push_back(dbl(k)); break;
            case 41: x.weights.push_back(dbl(k)); break;
            case 10: en.vertices.emplace_back(); last_ctrl = &en.vertices.back(); last_ctrl->x = dbl(k); break;
            case 20: if (last_ctrl) last_ctrl->y = dbl(k); break;
            case 30: if (last_ctrl) { last_ctrl->z = dbl(k); last_ctrl->has_z = true; } break;
            case 11: x.fit_points.emplace_back(); last_fit = &x.fit_points.back(); last_fit->x = dbl(k); break;
            case 21: if (last_fit) last_fit->y = dbl(k); break;
            case 31: if (last_fit) { last_fit->z = dbl(k); last_fit->has_z = true; } break;
            }
        }
        // When recovering, a degree outside 1 to 30 is replaced by 3, so later users can rely on
        // the range.
        if (x.degree < 1 || x.degree > 30) {
            fail_or_warn(e - 1, "SPLINE degree out of range");
            x.degree = 3;
        }
    }

    void decode_mesh(std::size_t b, std::size_t e, Entity& en, bool& app, bool& owner) {
        EntityExtra& x = en.extra_mut();
        std::size_t k = b;
        for (; k < e; ++k) {
            // 92 gives the vertex count and ends the free part of the record. From there on the
            // meaning of a group follows from its position, so common() is no longer asked.
            if (g_[k].code == 92) break;
            if (common(k, en, app, owner)) continue;
            if (g_[k].code == 71) en.flags = int32(k);
        }
        if (k >= e) return; // a mesh without vertices
        const long long nv = integer(k++);
        // k already stands behind the count. A vertex takes three groups, so with 30 groups left
        // at most 10 vertices are believed, and an absurd count is refused before the loop starts.
        if (nv < 0 || (std::size_t)nv > (e - k) / 3) {
            fail_or_warn(k, "MESH vertex count exceeds the record");
            return;
        }
        for (long long q = 0; q < nv; ++q) {
            Vertex v;
            bool sx = false, sy = false;
            while (k < e && !(g_[k].code == 10 || g_[k].code == 20 || g_[k].code == 30)) ++k;
            for (int c3 = 0; c3 < 3 && k < e; ++c3, ++k) {
                const int c = g_[k].code;
                if (c == 10) { v.x = dbl(k); sx = true; }
                else if (c == 20) { v.y = dbl(k); sy = true; }
                else if (c == 30) { v.z = dbl(k); v.has_z = true; }
                else break;
                if (c == 30) { ++k; break; }
            }
            if (!sx || !sy) {
                fail_or_warn(k, "MESH vertex incomplete");
                return;
            }
            en.vertices.push_back(v);
        }
        // Face list: 93 size, then per face a count and its indices (all 90).
        while (k < e && g_[k].code != 93) ++k;
        if (k < e) {
            const long long size = integer(k++);
            long long left = size;
            // The size counts every 90 group of the list, the counts of the faces included. A face
            // of four and one of three, 4 0 1 2 3 and 3 0 3 4, have size 9, and left goes 9, 8, 4,
            // 3, 0.
            while (left > 0 && k < e && g_[k].code == 90) {
                const long long cnt = integer(k++);
                --left;
                if (cnt < 0 || cnt > left) {
                    fail_or_warn(k, "MESH face list malformed");
                    break;
                }
                std::vector<int> f;
                for (long long q = 0; q < cnt && k < e && g_[k].code == 90; ++q, ++k, --left) {
                    const long long idx = integer(k);
                    // MESH indices start at 0. A bad one drops its face, and left = 0 ends the
                    // list, while the faces read before stay.
                    if (idx < 0 || idx >= (long long)en.vertices.size()) {
                        fail_or_warn(k, "MESH face refers to a missing vertex");
                        f.clear();
                        left = 0;
                        break;
                    }
                    f.push_back(int(idx));
                }
                if (!f.empty()) x.faces.push_back(std::move(f));
            }
        }
    }

    // Hatch boundary paths; curved edges are flattened.
    void decode_hatch(std::size_t b, std::size_t e, Entity& en, bool& app, bool& owner);

    Document& doc_;
    // Declared before g_, which refers to the groups inside it and is initialised after it. The
    // groups must not change while the parser lives.
    std::shared_ptr<RawStore> st_;
    const std::vector<RawGroupRec>& g_;
    ReadMode mode_;
    bool utf8_ = false;
    const std::function<void(const Entity&)>* sink_ = nullptr; // set: model space is streamed
    bool kind_only_ = false;
    std::size_t model_count_ = 0;
    // Mutable, because where() is const and only remembers how far it has counted.
    mutable std::size_t line_off_ = 0, line_no_ = 1;

    friend struct HatchReader;
};

// ---------------------------------------------------------------- hatch

// Sweep from a0 to a1 in degrees: in (0, 360] counter-clockwise, in [-360, 0) clockwise.
// Equal angles give a full turn. Angles are reduced first, so huge values cannot stall.
double arc_sweep(double a0, double a1, bool ccw) {
    a0 = std::fmod(a0, 360.0);
    a1 = std::fmod(a1, 360.0);
    // fmod keeps the sign and leaves a value between -360 and 360, so one turn added or taken is
    // enough. Counter-clockwise from 350 to 10 gives -340 and then 20; clockwise from 10 to 350
    // gives 340 and then -20.
    double sweep = std::fmod(a1 - a0, 360.0);
    // Angles that are not finite give a full turn, so the callers' step counts stay finite.
    if (!std::isfinite(sweep)) return ccw ? 360.0 : -360.0;
    if (ccw) {
        if (sweep <= 0.0) sweep += 360.0;
    } else {
        if (sweep >= 0.0) sweep -= 360.0;
    }
    return sweep;
}

void append_arc(std::vector<Vertex>& out, double cx, double cy, double r, double a0_deg, double a1_deg, bool ccw) {
    double a0 = a0_deg, a1 = a1_deg;
    if (!ccw) {
        // Clockwise edges store their angles mirrored.
        a0 = -a0_deg;
        a1 = -a1_deg;
    }
    const double sweep = arc_sweep(a0, a1, ccw);
    // Steps of at most 5 degrees, and at least four of them. A clockwise edge from 0 to 90 is
    // mirrored to 0 and -90, has a sweep of -90 and takes 18 steps, which gives 19 points with
    // both ends included.
    const int steps = std::max(4, int(std::ceil(std::fabs(sweep) / 5.0)));
    for (int s = 0; s <= steps; ++s) {
        const double a = (a0 + sweep * s / steps) * M_PI / 180.0;
        Vertex v;
        v.x = cx + r * std::cos(a);
        v.y = cy + r * std::sin(a);
        out.push_back(v);
    }
}

void append_ellipse(std::vector<Vertex>& out, double cx, double cy, double mx, double my, double ratio,
                    double p0_deg, double p1_deg, bool ccw) {
    double p0 = p0_deg, p1 = p1_deg;
    if (!ccw) { p0 = -p0_deg; p1 = -p1_deg; }
    const double sweep = arc_sweep(p0, p1, ccw);
    const int steps = std::max(4, int(std::ceil(std::fabs(sweep) / 5.0)));
    // minor axis = ratio * major rotated by 90 degrees
    const double nx = -my * ratio, ny = mx * ratio;
    for (int s = 0; s <= steps; ++s) {
        // The angles serve as the ellipse's parameter and not as directions seen from the centre:
        // t = 0 gives the end of the major axis, 90 degrees the end of the minor one.
        const double t = (p0 + sweep * s / steps) * M_PI / 180.0;
        Vertex v;
        v.x = cx + mx * std::cos(t) + nx * std::sin(t);
        v.y = cy + my * std::cos(t) + ny * std::sin(t);
        out.push_back(v);
    }
}

} // namespace

// De Boor evaluation of a (rational) B-spline; used for hatch spline edges.
static std::vector<Vertex> evaluate_spline(int degree, const std::vector<double>& knots,
                                    const std::vector<Vertex>& ctrl, const std::vector<double>& weights,
                                    int samples) {
    std::vector<Vertex> out;
    const int n = int(ctrl.size());
    const int p = degree;
    // Handled before the other tests, so the later code can count on a control point.
    if (n == 0) return out;
    if (p < 1 || n <= p || int(knots.size()) != n + p + 1) {
        // Not a valid spline: its control polygon is the best we can do.
        return ctrl;
    }
    // Weights count only if every control point has one. A partial list is ignored and the curve
    // treated as not rational.
    const bool rational = int(weights.size()) == n;
    // The curve is defined between knots[p] and knots[n] only. A cubic with 4 control points has 8
    // knots and runs from knots[3] to knots[4].
    const double t0 = knots[p], t1 = knots[n];
    if (!(t1 > t0)) return ctrl;
    std::vector<double> dx(p + 1), dy(p + 1), dz(p + 1), dw(p + 1);
    for (int s = 0; s <= samples; ++s) {
        // The last sample takes t1 itself, so rounding cannot move the end point.
        const double t = s == samples ? t1 : t0 + (t1 - t0) * s / samples;
        // Finds the span that holds t. k stops at n - 1, so at t1 the last span is used and the
        // control points k - p to k exist.
        int k = p;
        while (k < n - 1 && t >= knots[k + 1]) ++k;
        for (int j = 0; j <= p; ++j) {
            const Vertex& c = ctrl[k - p + j];
            const double w = rational ? weights[k - p + j] : 1.0;
            // Coordinates are multiplied by their weight and divided by the blended weight at the
            // end, which lets the same steps serve both forms.
            dx[j] = c.x * w; dy[j] = c.y * w; dz[j] = c.z * w; dw[j] = w;
        }
        for (int r = 1; r <= p; ++r) {
            // Runs downwards, because step j needs the value of j - 1 from the previous round.
            for (int j = p; j >= r; --j) {
                const int i = k - p + j;
                const double den = knots[i + p - r + 1] - knots[i];
                // Repeated knots can make the span empty; a = 0 then avoids the division by zero.
                const double a = den == 0.0 ? 0.0 : (t - knots[i]) / den;
                dx[j] = (1 - a) * dx[j - 1] + a * dx[j];
                dy[j] = (1 - a) * dy[j - 1] + a * dy[j];
                dz[j] = (1 - a) * dz[j - 1] + a * dz[j];
                dw[j] = (1 - a) * dw[j - 1] + a * dw[j];
            }
        }
        Vertex v;
        const double w = dw[p] == 0.0 ? 1.0 : dw[p];
        v.x = dx[p] / w; v.y = dy[p] / w; v.z = dz[p] / w;
        out.push_back(v);
    }
    return out;
}

namespace {

// Replaces the bulged segments of a closed path by arc points.
void flatten_bulges(HatchPath& path) {
    bool any = false;
    for (const auto& v : path.vertices) any |= v.bulge != 0.0 && std::isfinite(v.bulge);
    // A path without bulges keeps its vertices unchanged. Values that are not finite do not count
    // as a bulge.
    if (!any) return;
    std::vector<Vertex> out;
    const std::size_t n = path.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vertex& a = path.vertices[i];
        Vertex plain = a;
        plain.bulge = 0.0;
        out.push_back(plain);
        // In an open path the last vertex starts no segment. In a closed one the modulo below
        // joins it to the first.
        if (i + 1 == n && !path.closed) break;
        const Vertex& b = path.vertices[(i + 1) % n];
        const double bulge = a.bulge;
        const double chord = std::hypot(b.x - a.x, b.y - a.y);
        // These segments stay straight lines: no bulge, ends that coincide, or a bulge so large
        // that the arc cannot be computed sensibly.
        if (bulge == 0.0 || !std::isfinite(bulge) || chord == 0.0 || std::fabs(bulge) > 1e6) continue;
        // Included angle 4 atan(bulge), counter-clockwise when positive; the centre lies
        // on the chord's bisector, to the left of a -> b by chord / (2 tan(angle / 2)).
        const double theta = 4.0 * std::atan(bulge);
        const double r = std::fabs(chord / (2.0 * std::sin(theta / 2.0)));
        const double dist = chord / (2.0 * std::tan(theta / 2.0));
        const double nx = -(b.y - a.y) / chord, ny = (b.x - a.x) / chord;
        // From (0,0) to (2,0) with bulge 1, theta is 180 degrees, r is 1 and dist practically 0,
        // so the centre is (1,0) and the arc passes below the chord through (1,-1). Beyond half a
        // turn the tangent is negative, which moves the centre to the other side of the chord.
        const double cx = (a.x + b.x) / 2 + nx * dist, cy = (a.y + b.y) / 2 + ny * dist;
        const double a0 = std::atan2(a.y - cy, a.x - cx);
        const int steps = std::max(2, int(std::ceil(std::fabs(theta) * 180.0 / M_PI / 5.0)));
        // Only the points between the ends are added; the ends are the path's own vertices and
        // stay exact.
        for (int k = 1; k < steps; ++k) {
            Vertex v;
            const double t = a0 + theta * k / steps;
            v.x = cx + r * std::cos(t);
            v.y = cy + r * std::sin(t);
            out.push_back(v);
        }
    }
    path.vertices = std::move(out);
}

// Reads boundary paths strictly in group order. k is the one cursor, moved by all methods, and
// decode_hatch goes on from it afterwards. As soon as a required group is absent or a count is
// impossible, ok becomes false and read_path gives up; the position is then not reliable for a
// further path. In plain mode the parser's exception ends the reading before that.
struct HatchReader {
    Parser& P;
    std::size_t k, e;
    bool ok = true;

    bool at(int code) const { return k < e && P.g_[k].code == code; }
    bool expect(int code) {
        if (!at(code)) {
            P.fail_or_warn(k, "HATCH: expected group " + std::to_string(code));
            ok = false;
            return false;
        }
        return true;
    }
    // Takes the current group without looking at its code or at the end of the record, as i()
    // does. Call either one only after at() or expect() has agreed.
    double d() { return P.dbl(k++); }
    bool rd(int code, double& out) {
        if (!expect(code)) return false;
        out = d();
        return true;
    }
    long long i() { return P.integer(k++); }

    bool read_path(HatchPath& path) {
        if (!expect(92)) return false;
        path.flags = int(i());
        // Flag 2 marks a path given as a polyline; other paths are lists of edges. The two forms
        // have different groups after this point.
        if (path.flags & 2) {
            bool has_bulge = false;
            if (at(72)) has_bulge = i() != 0;
            if (at(73)) path.closed = i() != 0;
            if (!expect(93)) return false;
            const long long n = i();
            // Each vertex needs more than one group, so a count above the remaining groups cannot
            // be true and is refused before the loop.
            if (n < 0 || (std::size_t)n > e - k) { P.fail_or_warn(k, "HATCH: bad vertex count"); ok = false; return false; }
            for (long long q = 0; q < n; ++q) {
                Vertex v;
                if (!expect(10)) return false;
                v.x = d();
                if (!expect(20)) return false;
                v.y = d();
                // The bulge is optional for each vertex even when the path announces bulges, and a
                // vertex without one gets a straight segment.
                if (has_bulge && at(42)) v.bulge = d();
                path.vertices.push_back(v);
            }
            flatten_bulges(path);
        } else {
            if (!expect(93)) return false;
            const long long n = i();
            if (n < 0 || (std::size_t)n > e - k) { P.fail_or_warn(k, "HATCH: bad edge count"); ok = false; return false; }
            for (long long q = 0; q < n; ++q) {
                if (!expect(72)) return false;
                const long long type = i();
                std::vector<Vertex> pts;
                switch (type) {
                case 1: {
                    Vertex a, b;
                    if (!rd(10, a.x)) return false;
                    if (!rd(20, a.y)) return false;
                    if (!rd(11, b.x)) return false;
                    if (!rd(21, b.y)) return false;
                    pts = {a, b};
                    break;
                }
                case 2: {
                    double cx, cy, r, a0, a1; bool ccw = true;
                    if (!rd(10, cx)) return false;
                    if (!rd(20, cy)) return false;
                    if (!rd(40, r)) return false;
                    if (!rd(50, a0)) return false;
                    if (!rd(51, a1)) return false;
                    // The direction group may be absent, and the edge then runs counter-clockwise.
                    if (at(73)) ccw = i() != 0;
                    append_arc(pts, cx, cy, r, a0, a1, ccw);
                    break;
                }
                case 3: {
                    double cx, cy, mx, my, ratio, a0, a1; bool ccw = true;
                    if (!rd(10, cx)) return false;
                    if (!rd(20, cy)) return false;
                    if (!rd(11, mx)) return false;
                    if (!rd(21, my)) return false;
                    if (!rd(40, ratio)) return false;
                    if (!rd(50, a0)) return false;
                    if (!rd(51, a1)) return false;
                    if (at(73)) ccw = i() != 0;
                    append_ellipse(pts, cx, cy, mx, my, ratio, a0, a1, ccw);
                    break;
                }
                case 4: {
                    int degree = 3;
                    if (!expect(94)) return false;
                    degree = int(i());
                    if (at(73)) i();
                    if (at(74)) i();
                    if (!expect(95)) return false;
                    const long long nk = i();
                    if (!expect(96)) return false;
                    const long long nc = i();
                    // Each knot takes one group and each control point at least two. 8 knots and 4
                    // points need 16 groups or more.
                    if (nk < 0 || nc < 0 || (std::size_t)(nk + 2 * nc) > e - k) { P.fail_or_warn(k, "HATCH: bad spline counts"); ok = false; return false; }
                    std::vector<double> knots, weights;
                    std::vector<Vertex> ctrl;
                    for (long long q2 = 0; q2 < nk; ++q2) { double kv = 0.0; if (!rd(40, kv)) return false; knots.push_back(kv); }
                    for (long long q2 = 0; q2 < nc; ++q2) {
                        Vertex v;
                        if (!rd(10, v.x)) return false;
                        if (!rd(20, v.y)) return false;
                        if (at(42)) weights.push_back(d());
                        ctrl.push_back(v);
                    }
                    std::vector<Vertex> fit;
                    if (at(97)) {
                        const long long nf = i();
                        for (long long q2 = 0; q2 < nf && at(11); ++q2) {
                            Vertex v; v.x = d();
                            if (!rd(21, v.y)) return false;
                            fit.push_back(v);
                        }
                    }
                    // The tangents are not used, but their groups must be consumed, since the next
                    // edge is expected right after them.
                    if (at(12)) { d(); if (at(22)) d(); }
                    if (at(13)) { d(); if (at(23)) d(); }
                    if (degree < 1 || degree > 30) { P.fail_or_warn(k, "HATCH: bad spline degree"); ok = false; return false; }
                    // Eight samples per control point and at least 16: 5 control points give 40
                    // steps and, for a valid spline, 41 points. Without control points the fit
                    // points are joined by straight lines.
                    if (!ctrl.empty()) pts = evaluate_spline(degree, knots, ctrl, weights, std::max<int>(16, int(ctrl.size()) * 8));
                    else pts = fit;
                    break;
                }
                default:
                    P.fail_or_warn(k, "HATCH: unknown edge type");
                    ok = false;
                    return false;
                }
                // Consecutive edges share their end points.
                for (std::size_t m = 0; m < pts.size(); ++m) {
                    // The first point of an edge is dropped if it lies within 1e-9 of the path's
                    // last one, so a shared corner appears once. Edges that do not meet keep both
                    // points and are joined by a straight line.
                    if (m == 0 && !path.vertices.empty()) {
                        const Vertex& l = path.vertices.back();
                        if (std::fabs(l.x - pts[0].x) < 1e-9 && std::fabs(l.y - pts[0].y) < 1e-9) continue;
                    }
                    path.vertices.push_back(pts[m]);
                }
            }
            // A path made of edges counts as closed. A last point equal to the first is therefore
            // removed, since closing the path draws that side anyway.
            path.closed = true;
            if (path.vertices.size() > 1) {
                const Vertex& f = path.vertices.front();
                const Vertex& l = path.vertices.back();
                if (std::fabs(l.x - f.x) < 1e-9 && std::fabs(l.y - f.y) < 1e-9) path.vertices.pop_back();
            }
        }
        // Source boundary objects.
        if (at(97)) {
            const long long n = i();
            // The handles of the source objects are skipped and not kept, so the cursor stands on
            // the next path.
            for (long long q = 0; q < n && at(330); ++q) ++k;
        }
        return true;
    }
};

} // namespace

void Parser::decode_hatch(std::size_t b, std::size_t e, Entity& en, bool& app, bool& owner) {
    EntityExtra& x = en.extra_mut();
    std::size_t k = b;
    for (; k < e; ++k) {
        // 91 gives the number of paths. Before it, 10, 20 and 30 are the elevation point; after
        // it, 10 and 20 are boundary coordinates, which is why the record is read in two phases.
        if (g_[k].code == 91) break;
        if (common(k, en, app, owner)) continue;
        switch (g_[k].code) {
        case 2: x.pattern_name = str(k); break;
        case 70: x.solid_fill = int32(k) != 0; break;
        case 10: en.point.x = dbl(k); en.has_point = true; break;
        case 20: en.point.y = dbl(k); break;
        case 30: en.point.z = dbl(k); en.point_has_z = true; en.elevation = en.point.z; en.has_elevation = true; break;
        }
    }
    if (k >= e) return;
    const long long npaths = integer(k++);
    if (npaths < 0 || (std::size_t)npaths > e - k) {
        fail_or_warn(k, "HATCH: bad boundary path count");
        return;
    }
    // The reader works on its own copy of k. The position behind the paths is taken from r.k
    // further down.
    HatchReader r{*this, k, e};
    for (long long p = 0; p < npaths; ++p) {
        HatchPath path;
        if (!r.read_path(path)) break;
        x.paths.push_back(std::move(path));
    }
    // One faulty path discards all of them, so a hatch is never filled from a part of its
    // boundary. The entity itself remains, with its pattern and layer.
    if (!r.ok) x.paths.clear();
    // Looks for the style only behind the paths. The remaining pattern groups are not decoded but
    // can still be had through raw_groups().
    for (std::size_t q = r.k; q < e; ++q) {
        if (g_[q].code == 75) { x.hatch_style = int32(q); break; }
    }
}

// ---------------------------------------------------------------- Document

const Layer* Document::layer(std::string_view name) const {
    // The first match in file order wins. The pointer leads into the vector and is good only until
    // layers changes; the same goes for the lookups below.
    for (const auto& l : layers) if (iequals(l.name, name)) return &l;
    return nullptr;
}
const Linetype* Document::linetype(std::string_view name) const {
    for (const auto& l : linetypes) if (iequals(l.name, name)) return &l;
    return nullptr;
}
const TextStyle* Document::style(std::string_view name) const {
    for (const auto& s : styles) if (iequals(s.name, name)) return &s;
    return nullptr;
}
const Block* Document::block(std::string_view name) const {
    // An exact match anywhere in the list is preferred to one that differs in case, so two blocks
    // named "a" and "A" can both be reached.
    for (const auto& b : blocks) if (b.name == name) return &b;
    for (const auto& b : blocks) if (iequals(b.name, name)) return &b;
    return nullptr;
}
const Group* Document::header_var(std::string_view name, int code) const {
    for (const auto& h : header) {
        // The variable name must match exactly. A negative code takes its first group, whatever
        // the code. Only the first variable of that name is looked at.
        if (h.first != name) continue;
        for (const auto& g : h.second)
            if (code < 0 || g.code == code) return &g;
        return nullptr;
    }
    return nullptr;
}

namespace {

// Places a block's contents: scale first, then rotation, then the shift to the insertion point. z
// is only scaled and shifted.
struct Xform {
    // p' = origin + M * (p - base)
    double m[2][2];
    double sz;
    Vec3 base, origin;
    // Kept beside the matrix because the branches below need the sizes and signs of the two scales
    // separately.
    double rot_deg, sx, sy;

    void apply(double& x, double& y, double& z) const {
        const double dx = x - base.x, dy = y - base.y, dz = z - base.z;
        x = origin.x + m[0][0] * dx + m[0][1] * dy;
        y = origin.y + m[1][0] * dx + m[1][1] * dy;
        z = origin.z + sz * dz;
    }
    void apply(Vertex& v) const { apply(v.x, v.y, v.z); }
    void apply(Vec3& v) const { apply(v.x, v.y, v.z); }
    // For directions and axes, which must not take part in the shift: base and origin are left
    // out.
    void apply_vector(double& x, double& y) const {
        const double nx = m[0][0] * x + m[0][1] * y, ny = m[1][0] * x + m[1][1] * y;
        x = nx;
        y = ny;
    }
    bool mirrored() const { return sx * sy < 0; }
    // Signs are ignored, so scales of 2 and -2 count as uniform and a mirrored circle stays a
    // circle. The tolerance is relative to the larger scale.
    bool uniform() const { return std::fabs(std::fabs(sx) - std::fabs(sy)) <= 1e-12 * std::max(std::fabs(sx), std::fabs(sy)); }
};

Xform make_xform(const Vec3& base, const Vec3& origin, double rot_deg, double sx, double sy, double sz) {
    Xform t;
    const double r = rot_deg * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
    // The columns are the images of the x and y axes. With a rotation of 90 degrees and sx = 2, a
    // point 1 to the right of the base lands 2 above the origin.
    t.m[0][0] = c * sx; t.m[0][1] = -s * sy;
    t.m[1][0] = s * sx; t.m[1][1] = c * sy;
    t.sz = sz;
    t.base = base;
    t.origin = origin;
    t.rot_deg = rot_deg;
    t.sx = sx;
    t.sy = sy;
    return t;
}

// Sends the direction itself through the matrix, so mirroring and unequal scales are taken into
// account: with sx = -1 the angle 0 becomes 180. The result lies between -180 and 180.
double angle_of(const Xform& t, double deg) {
    double x = std::cos(deg * M_PI / 180.0), y = std::sin(deg * M_PI / 180.0);
    t.apply_vector(x, y);
    return std::atan2(y, x) * 180.0 / M_PI;
}

void transform_entity(Entity& en, const Xform& t) {
    const Kind k = kind_of(en.type);
    for (auto& v : en.vertices) {
        if (k == Kind::wipeout && (&v - en.vertices.data()) >= 1) {
            // Vertices 1 and 2 of a wipeout are the image vectors, so they are scaled and turned
            // but not shifted. Vertex 0 passes through the full transform below.
            if (&v - en.vertices.data() <= 2) t.apply_vector(v.x, v.y);
            continue; // clip vertices are in image pixels
        }
        t.apply(v);
        // Mirroring turns a counter-clockwise arc into a clockwise one, which is what the sign of
        // a bulge expresses.
        if (t.mirrored()) v.bulge = -v.bulge;
        // A width has one number for both directions, so it grows by the geometric mean of the
        // scales: 4 and 1 give 2.
        const double s = std::sqrt(std::fabs(t.sx * t.sy));
        v.start_width *= s;
        v.end_width *= s;
    }
    if (k == Kind::lwpolyline || k == Kind::polyline) {
        en.elevation = t.origin.z + t.sz * (en.elevation - t.base.z);
    }
    t.apply(en.point);
    switch (k) {
    case Kind::circle: case Kind::arc:
        if (t.uniform()) {
            en.radius *= std::fabs(t.sx);
            if (k == Kind::arc) {
                double a0 = angle_of(t, en.start_angle), a1 = angle_of(t, en.end_angle);
                // Arcs run counter-clockwise, so after mirroring start and end change places. An
                // arc from 0 to 90 with sx = -1 gives 180 and 90, which become 90 and 180.
                if (t.mirrored()) std::swap(a0, a1);
                en.start_angle = a0;
                en.end_angle = a1;
            }
        } else {
            // A non-uniformly scaled circle is an ellipse.
            EntityExtra& x = en.extra_mut();
            // The images of two radii at right angles. They stay at right angles because scaling
            // comes before rotation, so they are the half axes of the ellipse; the longer one
            // becomes the major axis and ratio stays at most 1. Radius 1 with scales 2 and 1 gives
            // length 2 and ratio 0.5.
            double mx = en.radius, my = 0.0, nx = 0.0, ny = en.radius;
            t.apply_vector(mx, my);
            t.apply_vector(nx, ny);
            const double lm = std::hypot(mx, my), ln = std::hypot(nx, ny);
            if (lm >= ln) { x.major_axis = Vec3{mx, my, 0}; x.ratio = lm > 0 ? ln / lm : 1.0; }
            else { x.major_axis = Vec3{nx, ny, 0}; x.ratio = ln > 0 ? lm / ln : 1.0; }
            double p0 = 0.0, p1 = 2 * M_PI;
            if (k == Kind::arc) {
                // Parameters measured from the new major axis.
                const double base_ang = std::atan2(x.major_axis.y, x.major_axis.x);
                auto param = [&](double deg) {
                    double px = en.radius * std::cos(deg * M_PI / 180.0), py = en.radius * std::sin(deg * M_PI / 180.0);
                    t.apply_vector(px, py);
                    const double c = std::cos(-base_ang), s = std::sin(-base_ang);
                    // Turns the transformed point into the frame of the major axis. Dividing by
                    // the two half axes then gives the parameter in radians, which differs from
                    // the visible angle.
                    const double u = px * c - py * s, w = px * s + py * c;
                    const double a = std::hypot(x.major_axis.x, x.major_axis.y);
                    return std::atan2(w / (a * x.ratio), u / a);
                };
                p0 = param(en.start_angle);
                p1 = param(en.end_angle);
                if (t.mirrored()) std::swap(p0, p1);
            }
            // k was taken at the start, so the switch is not affected by the change. From here on
            // start_angle and end_angle are radians, as for any other ellipse.
            en.type = "ELLIPSE";
            en.start_angle = p0;
            en.end_angle = p1;
        }
        break;
    case Kind::ellipse: {
        EntityExtra& x = en.extra_mut();
        double mx = x.major_axis.x, my = x.major_axis.y;
        t.apply_vector(mx, my);
        x.major_axis.x = mx;
        x.major_axis.y = my;
        x.major_axis.z *= t.sz;
        // Mirroring reverses the sense in which the parameter runs, so both values are negated and
        // swapped: 0 to 1 becomes -1 to 0.
        if (t.mirrored()) {
            const double p0 = en.start_angle, p1 = en.end_angle;
            en.start_angle = -p1;
            en.end_angle = -p0;
        }
        break;
    }
    case Kind::text: case Kind::mtext: case Kind::attdef: {
        EntityExtra& x = en.extra_mut();
        en.rotation = angle_of(t, en.rotation);
        // Height follows the y scale, and the width factor takes up the difference. With scales 3
        // and 2 the height doubles and the factor grows by 1.5, so the text becomes 3 times as
        // wide. A y scale of 0 leaves the factor alone, avoiding the division.
        x.height *= std::fabs(t.sy);
        if (std::fabs(t.sy) > 0) x.width_factor *= std::fabs(t.sx / t.sy);
        // For MTEXT radius holds the reference width, so it follows the x scale.
        if (k == Kind::mtext) en.radius *= std::fabs(t.sx);
        if (x.has_align_point) t.apply(x.align_point);
        break;
    }
    case Kind::insert: {
        EntityExtra& x = en.extra_mut();
        en.rotation = angle_of(t, en.rotation);
        x.scale.x *= t.sx;
        x.scale.y *= t.sy;
        x.scale.z *= t.sz;
        break;
    }
    case Kind::hatch:
        for (auto& p : en.extra_mut().paths)
            for (auto& v : p.vertices) {
                t.apply(v);
                if (t.mirrored()) v.bulge = -v.bulge;
            }
        break;
    case Kind::spline:
        // The control points were handled as vertices above; the fit points lie in the extras and
        // need their own pass.
        for (auto& v : en.extra_mut().fit_points) t.apply(v);
        break;
    default:
        break;
    }
}

void expand_into(const Document& doc, const Entity& insert, int depth, bool one_level, std::vector<Entity>& out) {
    const EntityExtra& x = insert.extra();
    const Block* blk = doc.block(x.block_name);
    if (!blk) throw DxfError("INSERT refers to a missing block \"" + x.block_name + "\"");
    // Both counts are held between 1 and 10,000 before the size is estimated.
    const int cols = std::max(1, std::min(x.column_count, 10000));
    const int rows = std::max(1, std::min(x.row_count, 10000));
    // Computed in double, since the product of the ints could overflow. A 1000 by 1000 array of a
    // block with 6 entities gives 6e6 and is refused before anything is copied.
    if (double(cols) * rows * blk->entities.size() > 5e6) throw DxfError("INSERT array too large");
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            Vec3 origin = insert.point;
            if (cols > 1 || rows > 1) {
                double ox = c * x.column_spacing, oy = r * x.row_spacing;
                // The spacing turns with the reference but is not scaled by it: with column
                // spacing 10 and a rotation of 90 degrees the second column lies 10 above the
                // first.
                const double a = insert.rotation * M_PI / 180.0;
                origin.x += ox * std::cos(a) - oy * std::sin(a);
                origin.y += ox * std::sin(a) + oy * std::cos(a);
            }
            const Xform t = make_xform(blk->base_point, origin, insert.rotation, x.scale.x, x.scale.y, x.scale.z);
            for (const Entity& src : blk->entities) {
                if (src.type == "INSERT") {
                    // With one_level set, references inside the block are left out of the result;
                    // they are neither expanded nor returned.
                    if (one_level)
                        continue;
                    // Depth 0 is the reference asked for and depth 1 one inside its block, so a
                    // third level throws. This limit also ends cycles over several blocks, while
                    // the next test gives a direct self-reference its own message.
                    if (depth >= 1)
                        throw DxfError("block \"" + blk->name + "\" nests block references too deeply");
                    if (iequals(src.extra().block_name, blk->name))
                        throw DxfError("block \"" + blk->name + "\" refers to itself");
                    std::vector<Entity> inner;
                    expand_into(doc, src, depth + 1, false, inner);
                    // The inner entities come back in the coordinates of this block, so this
                    // block's transform is applied on top. Their layer 0 was already replaced by
                    // that of the inner reference; if it is still 0, the outer reference decides.
                    for (Entity& en : inner) {
                        transform_entity(en, t);
                        if (en.layer == "0") en.layer = insert.layer;
                        out.push_back(std::move(en));
                    }
                    continue;
                }
                // A copy, because the block's entities serve every further reference and array
                // position.
                Entity en = src;
                transform_entity(en, t);
                // Entities on layer 0 and BYBLOCK colours take the reference's.
                if (en.layer == "0") en.layer = insert.layer;
                if (en.color == 0) { en.color = insert.color; if (!en.true_color) en.true_color = insert.true_color; }
                out.push_back(std::move(en));
            }
        }
    }
}

} // namespace

std::vector<Entity> Document::expand_insert(const Entity& insert, bool one_level) const {
    // Throws for any other entity type, and expand_into throws if the block is not in the
    // document. The result does not depend on the order of other calls, since the document is not
    // changed.
    if (insert.type != "INSERT") throw DxfError("not an INSERT: " + insert.type);
    std::vector<Entity> out;
    expand_into(*this, insert, 0, one_level, out);
    return out;
}

std::vector<Vertex> wipeout_clip_boundary(const Entity& wipeout) {
    // Up to three vertices means that only the insertion point and the two image vectors are
    // present, so there is no clip boundary and the list is empty. The points returned are in
    // image pixels.
    if (wipeout.type != "WIPEOUT" || wipeout.vertices.size() <= 3) return {};
    return std::vector<Vertex>(wipeout.vertices.begin() + 3, wipeout.vertices.end());
}

// ---------------------------------------------------------------- entry points

namespace {

// Splits the bytes into groups; true for a binary file.
bool tokenize(RawStore& store, ReadMode mode, std::vector<std::string>& warnings) {
    Tokenizer tok(store, mode, warnings);
    // The size is compared first, so memcmp never reads beyond a short input.
    if (store.size >= kBinarySentinelLen && std::memcmp(store.data, kBinarySentinel, kBinarySentinelLen) == 0) {
        tok.run_binary();
        store.use_text();
        return true;
    }
    tok.run_ascii();
    return false;
}

Document read_store(std::shared_ptr<RawStore> store, ReadMode mode) {
    Document doc;
    doc.binary = tokenize(*store, mode, doc.warnings);
    // The document holds the store from here on, which keeps the header values and other views
    // valid after this function returns. The binary flag is set before parsing because messages
    // depend on it.
    doc.store_ = store;
    Parser p(doc, store, mode);
    p.run();
    return doc;
}

} // namespace

Document read_bytes(std::string bytes, ReadMode mode) {
    auto store = std::make_shared<RawStore>();
    store->text = std::move(bytes);
    // Has to follow the move: a short string keeps its bytes inside the object, so an address
    // taken before would be wrong.
    store->use_text();
    return read_store(std::move(store), mode);
}

Document read(const std::string& path_utf8, ReadMode mode) {
    return read(QString::fromStdString(path_utf8), mode);
}

namespace {

std::shared_ptr<RawStore> load_file(const QString& path) {
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::ReadOnly))
        throw DxfError("cannot open " + path.toStdString() + ": " + f->errorString().toStdString());
    const qint64 size = f->size();
    // Checked before the allocation, at the same limit the tokenizer applies.
    if (size > qint64(0xFFFFFFF0u)) throw DxfError("file too large: " + path.toStdString());
    auto store = std::make_shared<RawStore>();
    store->buffer.reset(new char[std::size_t(size) + 1]);
    advise_huge(store->buffer.get(), std::size_t(size));
    qint64 got = 0;
    // One read may return less than was asked for, so it is repeated. A file that ends before its
    // reported size is an error, not a shorter store.
    while (got < size) {
        const qint64 r = f->read(store->buffer.get() + got, size - got);
        if (r <= 0) break;
        got += r;
    }
    if (got != size) throw DxfError("cannot read " + path.toStdString() + ": " + f->errorString().toStdString());
    store->data = store->buffer.get();
    store->size = std::size_t(size);
    return store;
}

} // namespace

Document read(const QString& path, ReadMode mode) {
    return read_store(load_file(path), mode);
}

// The least size of a window before it is cut. The cut falls on the next record that may start an
// entity, so windows are somewhat larger, and one long POLYLINE can make one much larger. It is
// read when a stream is opened; an existing stream keeps its cuts.
std::size_t entity_stream_window_bytes = std::size_t(8) << 20;

namespace {

// The lines of a file in order, read block by block; a line's text stays valid until the
// next call.
class LineReader {
public:
    explicit LineReader(QFile& f) : f_(f) {}
    // The next line without its line break (and without one '\r' before it); false at the
    // end. `start` is the file offset of the line.
    bool next(std::string_view& line, std::uint64_t& start) {
        for (;;) {
            const char* b = buf_.data() + pos_;
            const void* nl = std::memchr(b, '\n', buf_.size() - pos_);
            // A line is complete with its LF, or at the end of the file without one. Otherwise
            // more is read below and the search is repeated.
            if (nl || eof_) {
                if (pos_ >= buf_.size()) return false;
                const std::size_t end = nl ? std::size_t(static_cast<const char*>(nl) - buf_.data()) : buf_.size();
                std::size_t e = end;
                if (e > pos_ && buf_[e - 1] == '\r') --e;
                line = std::string_view(buf_.data() + pos_, e - pos_);
                // base_ is the file offset of the first byte in buf_, so the sum is a position in
                // the file however often the buffer was shifted.
                start = base_ + pos_;
                pos_ = nl ? end + 1 : end;
                return true;
            }
            // Keep the unfinished line and read on.
            buf_.erase(0, pos_);
            base_ += pos_;
            pos_ = 0;
            const std::size_t had = buf_.size();
            buf_.resize(had + kBlock);
            const qint64 r = f_.read(buf_.data() + had, qint64(kBlock));
            // Cuts the buffer to what was really read. A read error counts like the end of the
            // file.
            buf_.resize(had + std::size_t(std::max<qint64>(r, 0)));
            if (r <= 0) eof_ = true;
        }
    }
    std::uint64_t offset() const { return base_ + pos_; }

private:
    static constexpr std::size_t kBlock = std::size_t(4) << 20;
    QFile& f_;
    std::string buf_;
    std::size_t pos_ = 0;
    std::uint64_t base_ = 0;
    bool eof_ = false;
};

// A group code line in its plain form ("  10"), as the tokenizer reads it; false otherwise.
bool plain_code(std::string_view t, int& code) {
    // Keeps to the same rules as ascii_range: six characters, blanks around, known codes only. If
    // the two differed, windows could be cut where the tokenizer sees no code line.
    std::size_t i = 0, e = t.size();
    while (i < e && t[i] == ' ') ++i;
    while (e > i && (t[e - 1] == ' ' || t[e - 1] == '\t')) --e;
    if (i >= e || e - i > 6) return false;
    const bool neg = t[i] == '-';
    if (neg) ++i;
    if (i >= e) return false;
    long long v = 0;
    for (; i < e; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        v = v * 10 + (t[i] - '0');
    }
    if (neg) v = -v;
    if (!known_code(v)) return false;
    code = int(v);
    return true;
}

// Reads the bytes from `from` up to but not including `to`; out needs room for all of them. Any
// short read gives false.
bool read_range(QFile& f, std::uint64_t from, std::uint64_t to, char* out) {
    if (!f.seek(qint64(from))) return false;
    qint64 got = 0;
    const qint64 want = qint64(to - from);
    while (got < want) {
        const qint64 r = f.read(out + got, want - got);
        if (r <= 0) return false;
        got += r;
    }
    return true;
}

} // namespace

// The file's ENTITIES section in windows of whole records, when its layout allows: every
// group in the plain form, the section ended by ENDSEC, the rest of the file (read apart,
// with the section emptied) and every window read without a fault or a repair. Then only
// one window is held at a time; any other file is read whole, as before.
bool EntityStream::open_windows(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const std::uint64_t size = std::uint64_t(f.size());
    // A file above the limit also gets false here; load_file then reports it as too large.
    if (size > 0xFFFFFFF0u || size < 64) return false;
    LineReader lines(f);
    std::string_view code_line, value;
    std::uint64_t at = 0, value_at = 0;
    bool after_section = false, in_entities = false;
    std::uint64_t window_start = 0;
    std::vector<std::uint64_t> cuts;
    for (bool first = true;; first = false) {
        if (!lines.next(code_line, at)) return false;
        if (first) {
            if (code_line.size() >= 3 && std::memcmp(code_line.data(), "\xEF\xBB\xBF", 3) == 0) return false;
            // LineReader has already removed CR and LF, so only the 18 characters of text can be
            // compared here.
            if (code_line.size() >= 18 && std::memcmp(code_line.data(), kBinarySentinel, 18) == 0) return false;
        }
        int code = 0;
        // The code must be evaluated before the value is fetched, because the second next() may
        // move the buffer that code_line points into.
        if (!plain_code(code_line, code) || !lines.next(value, value_at)) return false;
        if (code == 999) continue;
        const std::string_view t = trim(value);
        if (!in_entities) {
            if (after_section && code == 2 && t == "ENTITIES") {
                in_entities = true;
                // The first window starts right after the section's name, at the next unread byte.
                window_start = lines.offset();
                cuts.push_back(window_start);
                continue;
            }
            // The name has to follow the 0 SECTION group directly. Only comment groups, skipped
            // above, may stand between them.
            after_section = code == 0 && t == "SECTION";
            if (code == 0 && t == "EOF") return false;
            continue;
        }
        if (code != 0) continue;
        if (t == "ENDSEC" || t == "SECTION" || t == "EOF" || t == "ENDBLK") {
            if (t != "ENDSEC") return false;
            // The last cut lies on the code line of ENDSEC, which belongs to the rest and not to a
            // window. In an empty section no second cut is made, and the file is then read whole.
            if (at > cuts.back()) cuts.push_back(at);
            break;
        }
        const Kind k = kind_of(t);
        // The same three kinds as in the parallel reading are passed over, so a POLYLINE or INSERT
        // never loses its followers to the next window.
        if (k != Kind::vertex && k != Kind::seqend && k != Kind::attrib && at - window_start >= entity_stream_window_bytes &&
            at > cuts.back()) {
            cuts.push_back(at);
            window_start = at;
        }
    }
    if (cuts.size() < 2) return false;
    // The rest of the file around the emptied section: its header, tables and blocks.
    auto rest = std::make_shared<RawStore>();
    // Joins everything before the first cut and from the last cut on. With 1000 bytes and cuts
    // from 300 to 900 that makes 300 + 100 = 400 bytes, in which ENDSEC follows the section's name
    // at once.
    rest->text.resize(std::size_t(cuts.front() + (size - cuts.back())));
    if (!read_range(f, 0, cuts.front(), rest->text.data()) ||
        !read_range(f, cuts.back(), size, rest->text.data() + cuts.front()))
        return false;
    rest->use_text();
    Document head;
    bool utf8 = false;
    try {
        Tokenizer(*rest, mode_, head.warnings).run_ascii();
        head.store_ = rest;
        Parser p(head, rest, mode_);
        p.run();
        utf8 = p.utf8();
    } catch (const std::exception&) {
        return false;
    }
    // Entities found here come from a *Model_Space block or another section and would be absent
    // from the windows, so such a file is read whole. A warning means a repair, which the windows
    // could not reproduce.
    if (!head.warnings.empty() || !head.entities.empty()) return false;
    version_ = head.version;
    codepage_ = head.codepage;
    utf8_ = utf8;
    path_ = path;
    // The members are set before the check below, since walk_window reads them. They are taken
    // back if a window fails.
    cuts_ = std::move(cuts);
    windowed_ = true;
    // Each window once through the full decoder, several at once: a walk must not fault
    // halfway, after entities were handed out.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> clean{true};
    auto check = [&] {
        // Each thread opens the file for itself, because seeking moves the position of a shared
        // one.
        QFile own(path);
        if (!own.open(QIODevice::ReadOnly)) {
            clean = false;
            return;
        }
        std::vector<std::string> warnings;
        // next++ hands every window to exactly one thread. Once clean is false the others stop
        // after their current window.
        for (std::size_t w = next++; clean && w + 1 < cuts_.size(); w = next++) {
            try {
                // kind_only is false here, so every value is decoded and a later walk of either
                // sort meets nothing that was not tried.
                walk_window(own, w, [](const Entity&) {}, false, warnings);
            } catch (const std::exception&) {
                clean = false;
            }
            if (!warnings.empty()) clean = false;
        }
    };
    const std::size_t threads =
        std::min<std::size_t>({4, std::max(1u, std::thread::hardware_concurrency()), cuts_.size() - 1});
    std::vector<std::thread> pool;
    // Counts from 1, because this thread takes part through its own call of check. There are never
    // more threads than windows.
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(check);
    check();
    for (auto& t : pool) t.join();
    if (clean) return true;
    // Taken back, so the constructor reads the whole file and for_each does not choose the
    // windows.
    windowed_ = false;
    cuts_.clear();
    return false;
}

std::size_t EntityStream::walk_window(QFile& f, std::size_t w, const std::function<void(const Entity&)>& visit,
                                      bool kind_only, std::vector<std::string>& warnings) {
    // Every window has a store of its own, released once its entities are gone. A visitor that
    // copies an entity keeps the bytes of that whole window alive with it.
    auto store = std::make_shared<RawStore>();
    const std::uint64_t from = cuts_[w], to = cuts_[w + 1];
    store->buffer.reset(new char[std::size_t(to - from) + 1]);
    if (!read_range(f, from, to, store->buffer.get())) throw DxfError("cannot read " + path_.toStdString());
    store->data = store->buffer.get();
    store->size = std::size_t(to - from);
    Document doc;
    // A window has no header, so version, code page and encoding come from the rest of the file
    // read earlier. Without them texts would be decoded differently from a whole read.
    doc.version = version_;
    doc.codepage = codepage_;
    Tokenizer(*store, mode_, doc.warnings).run_ascii();
    doc.store_ = store;
    Parser p(doc, store, mode_);
    const std::size_t count = p.stream_records(utf8_, visit, kind_only);
    for (auto& x : doc.warnings) warnings.push_back(std::move(x));
    return count;
}

EntityStream::EntityStream(const QString& path, ReadMode mode) : mode_(mode) {
    // Either the windows are ready, or the file is loaded and tokenized once here and store_
    // serves every later walk. The tokenizer's warnings are kept apart, as each walk starts from
    // them.
    if (open_windows(path)) return;
    store_ = load_file(path);
    binary_ = tokenize(*store_, mode_, tokenizer_warnings_);
}

EntityStream::~EntityStream() = default;

std::size_t EntityStream::for_each(const std::function<void(const Entity&)>& visit, bool kind_only) {
    if (windowed_) {
        QFile f(path_);
        if (!f.open(QIODevice::ReadOnly)) throw DxfError("cannot open " + path_.toStdString() + ": " + f.errorString().toStdString());
        std::vector<std::string> warnings;
        std::size_t count = 0;
        for (std::size_t w = 0; w + 1 < cuts_.size(); ++w) {
            count += walk_window(f, w, visit, kind_only, warnings);
            // The windows read clean when the stream was made.
            if (!warnings.empty()) throw DxfError(path_.toStdString() + " changed while it was read");
        }
        warnings_.clear();
        return count;
    }
    Document doc;
    doc.binary = binary_;
    // Every walk starts from the same tokenizer warnings and adds those of the parser. warnings_
    // is replaced at the end, so repeated walks do not pile them up.
    doc.warnings = tokenizer_warnings_;
    doc.store_ = store_;
    Parser p(doc, store_, mode_);
    const std::size_t count = p.stream(visit, kind_only);
    warnings_ = std::move(doc.warnings);
    return count;
}

// ---------------------------------------------------------------- linetype dashes

std::vector<std::pair<double, double>> dash_layout(const std::vector<double>& pattern, double length,
                                                   double scale) {
    std::vector<std::pair<double, double>> out;
    // Written as a negation so that a NaN length is refused as well. The result is then empty:
    // nothing to draw.
    if (!(length > 0.0) || !std::isfinite(length)) return out;
    double period = 0.0;
    bool usable = std::isfinite(scale) && scale > 0.0 && !pattern.empty();
    for (double p : pattern) {
        if (!std::isfinite(p)) usable = false;
        period += std::fabs(p) * scale;
    }
    // An unusable pattern or scale, or more than a million periods, falls back to one solid dash
    // over the whole length. A period of 0, from a pattern of dots only, must not get through, as
    // the loop below would never advance.
    if (!usable || !(period > 0.0) || length / period > 1e6) {
        out.emplace_back(0.0, length);
        return out;
    }
    // Walks the line and repeats the pattern, where negative lengths are gaps. With {5, -3}, scale
    // 1 and length 10 the dashes are 0 to 5 and 8 to 10, the last one cut at the end.
    double pos = 0.0;
    while (pos < length) {
        for (double p : pattern) {
            if (pos >= length) break;
            const double len = std::fabs(p) * scale;
            if (p >= 0.0) {
                // An entry of 0 is a dot and gives a pair with equal ends. With {2, -1, 2} and
                // length 8 the second dash runs on into the next period: 0 to 2, then 3 to 7 as
                // one piece.
                const double end = std::min(length, pos + len);
                // Join a dash that continues the previous one (pattern starting and ending with dashes).
                if (!out.empty() && out.back().second == pos && len > 0.0) out.back().second = end;
                else out.emplace_back(pos, end);
            }
            pos += len;
        }
    }
    return out;
}

} // namespace dxf
