/*
 * Builds a drawing as DXF text, in which each value sits on its own line below a line with its
 * group code. The add_ methods check their numbers, widen the model-space extents, append one
 * entity to the sink's buffer and end with done(), which moves big buffers to a chunk list or a
 * spill file. A NewDocument is itself the sink for model space, while each block is a separate
 * sink pointing back to the document for handles, names and version. Layers, styles and linetypes
 * that entities mention are collected on the way, so assemble() can define the missing ones. It
 * builds the header last, once the handles have been given out, and passes the sections on in file
 * order to to_bytes() or save().
 */
#include "dxf/dxf_writer.h"

#include "dxf/dxf_text.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>

namespace dxf {

namespace {

// Lower-case key of a table name (ASCII folding; other characters by Unicode folding).
std::string fold(const std::string& s) {
    // Only names with a byte of 0x80 or above take the slower way through QString, where "É" and
    // "é" also meet; plain ASCII names are folded byte by byte.
    bool ascii = true;
    for (char c : s) ascii &= static_cast<unsigned char>(c) < 0x80;
    if (!ascii) return QString::fromUtf8(s.data(), int(s.size())).toCaseFolded().toStdString();
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return r;
}

// Table names may not hold the characters DXF reserves; they become '_'.
std::string clean_name(const std::string& name) {
    // Works on bytes, which is harmless to UTF-8 because the bytes of multi-byte characters are
    // all 0x80 or above. "a/b" becomes "a_b"; trailing blanks are cut, and a name with nothing
    // left becomes "_", so the result is never empty.
    std::string r;
    r.reserve(name.size());
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The control character test has to come first: strchr also finds the terminating zero,
        // and the left side already catches a zero byte.
        if (u < 0x20 || std::strchr("<>/\\\":;?*|=`", c)) r.push_back('_');
        else r.push_back(c);
    }
    while (!r.empty() && r.back() == ' ') r.pop_back();
    if (r.empty()) r = "_";
    return r;
}

// The group code right-aligned in three columns, and its line end.
char* code_chars(char* p, int c) {
    // Expects a code that is not negative. Code 5 gives two blanks and "5", 62 gives one blank and
    // "62", 330 fills the three columns. assemble() searches the header text for "  9" in exactly
    // this form, so the padding must not change alone.
    if (c < 10) { *p++ = ' '; *p++ = ' '; *p++ = char('0' + c); }
    else if (c < 100) { *p++ = ' '; *p++ = char('0' + c / 10); *p++ = char('0' + c % 10); }
    else p = std::to_chars(p, p + 8, c).ptr;
    *p++ = '\n';
    return p;
}

// Used by put() for values too long for its stack buffer.
void code(std::string& out, int c) {
    char buf[8];
    out.append(buf, std::size_t(code_chars(buf, c) - buf));
}

// The value is written as it stands, so it must not contain a line break: that would shift the
// code and value pairs that follow. Text from callers goes through text::encode_value or
// clean_name first.
void put(std::string& out, int c, std::string_view v) {
    // Up to 48 bytes, the code, the value and both line ends fit into the 64-byte buffer and reach
    // the string in a single append; longer values take three appends.
    if (v.size() <= 48) {
        char buf[64];
        char* p = code_chars(buf, c);
        std::memcpy(p, v.data(), v.size());
        p += v.size();
        *p++ = '\n';
        out.append(buf, std::size_t(p - buf));
        return;
    }
    code(out, c);
    out.append(v.data(), v.size());
    out.push_back('\n');
}

// The 24 characters allowed for the number hold any 64-bit value with its sign.
void put_int(std::string& out, int c, long long v) {
    char buf[40];
    char* p = code_chars(buf, c);
    p = std::to_chars(p, p + 24, v).ptr;
    *p++ = '\n';
    out.append(buf, std::size_t(p - buf));
}

// Real as text that reads back to the same double. Survey values mostly have a few
// decimals: k = v * 10^6 written with six decimals (trailing zeros dropped) reads back
// exactly when k / 10^6 == v, since both sides are the correctly rounded value of the
// same decimal; everything else takes the shortest round-trip form.
char* format_real(char* p, double v) {
    // Negative zero compares equal to zero, so this assignment replaces it with the positive one.
    if (v == 0.0) v = 0.0; // no "-0.0"
    const double a = std::fabs(v);
    // Below 1e9 the scaled value stays under 1e15, which a long long holds and a double represents
    // exactly (whole numbers are exact up to 2^53, about 9e15). The division test below depends on
    // that.
    if (a < 1e9) {
        const long long k = std::llround(v * 1e6);
        if (double(k) / 1e6 == v) {
            // Negating in unsigned arithmetic avoids signed overflow whatever the value of k.
            unsigned long long u = k < 0 ? 0ULL - (unsigned long long)k : (unsigned long long)k;
            if (k < 0) *p++ = '-';
            // Example: 12.5 gives k = 12500000, so ip = 12 and frac = 500000; the digits "500000"
            // shrink to "5" and the result is "12.5". For 3.0 frac is 0 and the result is "3.0".
            const unsigned long long ip = u / 1000000ULL;
            unsigned frac = unsigned(u % 1000000ULL);
            p = std::to_chars(p, p + 24, ip).ptr;
            *p++ = '.';
            if (frac == 0) {
                *p++ = '0';
                return p;
            }
            char d[6];
            // Filled from the right so that leading zeros survive: frac = 2500 gives "002500",
            // which is then cut to "0025".
            for (int i = 5; i >= 0; --i) {
                d[i] = char('0' + frac % 10);
                frac /= 10;
            }
            // A frac of zero has already returned above, so at least one digit is not '0' and the
            // loop below stops inside the array.
            int n = 6;
            while (d[n - 1] == '0') --n;
            std::memcpy(p, d, std::size_t(n));
            return p + n;
        }
    }
    // Without a precision argument to_chars gives the shortest text that reads back to the same
    // double. 1234567890 comes out without a point and gets ".0" added below, while 1e+09 already
    // has an 'e' and stays as it is.
    char* e = std::to_chars(p, p + 32, v).ptr;
    // Whole values keep a decimal point, as CAD programs write them.
    if (std::find_if(p, e, [](char ch) { return ch == '.' || ch == 'e'; }) == e) {
        *e++ = '.';
        *e++ = '0';
    }
    return e;
}

void put_real(std::string& out, int c, double v) {
    // Last barrier against "nan" or "inf" in the output. It fires after the caller may have
    // written part of an entity, which is why the add_ methods run check_finite on their geometry
    // beforehand.
    if (!std::isfinite(v)) throw DxfError("DXF writer: a coordinate or size is not a finite number");
    char buf[64];
    char* p = code_chars(buf, c);
    p = format_real(p, v);
    *p++ = '\n';
    out.append(buf, std::size_t(p - buf));
}

// The coordinates of one point lie ten codes apart: c = 10 writes 10, 20 and 30, c = 11 writes 11,
// 21 and 31. With z false the third is left out, for the points that are two-dimensional in the
// format.
void put_point(std::string& out, int c, const Vec3& p, bool z = true) {
    put_real(out, c, p.x);
    put_real(out, c + 10, p.y);
    if (z) put_real(out, c + 20, p.z);
}

// Called before begin_entity, so that a refused coordinate throws while the buffer still ends at a
// complete entity.
void check_finite(std::initializer_list<double> vs) {
    for (double v : vs)
        if (!std::isfinite(v)) throw DxfError("DXF writer: a coordinate or size is not a finite number");
}

// Handles are written as upper-case hexadecimal digits without a prefix: 26 becomes "1A".
std::string hex(std::uint64_t h) {
    char buf[20];
    const auto r = std::to_chars(buf, buf + sizeof buf, h, 16);
    std::string s(buf, r.ptr);
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// ---------------------------------------------------------------- lineweights

int valid_lineweight(int lw) {
    // The lineweights DXF accepts, in hundredths of a millimetre.
    static const int values[] = {0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50, 53, 60,
                                 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
    // -1, -2 and -3 are the format's marks for by layer, by block and default; other negative
    // numbers turn into the default.
    if (lw == -1 || lw == -2 || lw == -3) return lw;
    if (lw < 0) return -3;
    // The nearest entry wins, and because the comparison is strict the smaller one wins a tie: 45
    // is 5 away from both 40 and 50 and gives 40. Anything above 211 gives 211.
    int best = values[0];
    for (int v : values)
        if (std::abs(v - lw) < std::abs(best - lw)) best = v;
    return best;
}

// ---------------------------------------------------------------- versions

std::optional<Version> version_from_name(std::string_view n) {
    // Takes the release name or the $ACADVER value, spelled exactly so; anything else gives no
    // version, and the caller decides what follows.
    if (n == "R2000" || n == "AC1015") return Version::R2000;
    if (n == "R2004" || n == "AC1018") return Version::R2004;
    if (n == "R2007" || n == "AC1021") return Version::R2007;
    if (n == "R2010" || n == "AC1024") return Version::R2010;
    return std::nullopt;
}
const char* version_name(Version v) {
    switch (v) {
    case Version::R2000: return "R2000";
    case Version::R2004: return "R2004";
    case Version::R2007: return "R2007";
    case Version::R2010: return "R2010";
    }
    return "R2010";
}
const char* version_acadver(Version v) {
    switch (v) {
    case Version::R2000: return "AC1015";
    case Version::R2004: return "AC1018";
    case Version::R2007: return "AC1021";
    case Version::R2010: return "AC1024";
    }
    return "AC1024";
}

// ---------------------------------------------------------------- entities

// Writes "0 TYPE, handle, owner, AcDbEntity and the common attributes". Returns the handle.
static std::string begin_entity(NewDocument& doc, std::string& out, const char* type, const std::string& owner,
                                const Style& s, bool paper) {
    // The handle is taken for each record written, including the VERTEX and SEQEND records of a
    // polyline, whose owner is the handle returned for the POLYLINE.
    const std::string h = doc.new_handle();
    put(out, 0, type);
    put(out, 5, h);
    put(out, 330, owner);
    put(out, 100, "AcDbEntity");
    if (paper) put_int(out, 67, 1);
    // The returned reference points into a cache that may be emptied by a later lookup, so it is
    // used at once and not kept.
    put(out, 8, doc.encoded_layer(s.layer));
    if (!s.linetype.empty()) {
        // An empty result stands for ByLayer, which is what a reader assumes when group 6 is
        // absent.
        const std::string& lt = doc.encoded_linetype(s.linetype);
        if (!lt.empty()) put(out, 6, lt);
    }
    // 256 means by layer and is the default, so it needs no group. Other values are forced into 0
    // to 256, where 0 means by block.
    if (s.color != 256) put_int(out, 62, std::clamp(s.color, 0, 256));
    // Group 420 came with R2004; for R2000 the colour number in group 62 has to do. The mask keeps
    // the 24 bits of red, green and blue.
    if (s.true_color && doc.version() >= Version::R2004) put_int(out, 420, static_cast<long long>(*s.true_color & 0xFFFFFFu));
    if (s.lineweight != -1) put_int(out, 370, valid_lineweight(s.lineweight));
    if (s.linetype_scale != 1.0) put_real(out, 48, s.linetype_scale);
    return h;
}

void EntitySink::done() {
    // Must come after the last group of an entity, and once per entity: a polyline with its
    // vertices counts as one, and the buffer is handed over between whole entities only.
    ++count_;
    // Big documents grow in chunks: no copy of everything written so far.
    if (out_.size() > (std::size_t(8) << 20)) {
        // With a spill file the buffer is written out and emptied, which keeps its allocated
        // memory for the next 8 MiB.
        if (spill_) {
            if (spill_->write(out_.data(), qint64(out_.size())) != qint64(out_.size())) {
                // What reached the file is unknown: the document can no longer be written.
                spill_failed_ = true;
                throw DxfError("cannot write the entities' temporary file: " + spill_->errorString().toStdString());
            }
            out_.clear();
            return;
        }
        // A string that was moved from has an unspecified content, so it is cleared before reuse.
        // The 64 KiB of reserve above the limit let the entity that crosses it fit without another
        // allocation, unless it is longer than that.
        chunks_.push_back(std::move(out_));
        out_.clear();
        out_.reserve((std::size_t(8) << 20) + (64 << 10));
    }
}

// Hands the text over in pieces, first the spill file, then the chunks, then the buffer still
// being filled. Each view is valid only during its call of f, and piece borders may fall in the
// middle of a line.
void EntitySink::for_each_part(const std::function<void(std::string_view)>& f) const {
    if (spill_failed_) throw DxfError("the entities' temporary file could not be written");
    if (spill_) {
        if (!spill_->seek(0)) throw DxfError("cannot read the entities' temporary file");
        std::string piece(std::size_t(8) << 20, '\0');
        for (qint64 left = spill_->size(); left > 0;) {
            // A result of zero counts as an error too: bytes are still expected at this point, so
            // the file is shorter than its size said.
            const qint64 r = spill_->read(piece.data(), std::min<qint64>(left, qint64(piece.size())));
            if (r <= 0) throw DxfError("cannot read the entities' temporary file: " + spill_->errorString().toStdString());
            f(std::string_view(piece.data(), std::size_t(r)));
            left -= r;
        }
        // Leaves the position at the end again, so that entities added after this call are
        // appended and do not overwrite the start of the file.
        if (!spill_->seek(spill_->size())) throw DxfError("cannot read the entities' temporary file");
    }
    for (const auto& c : chunks_) f(c);
    f(out_);
}

void EntitySink::grow(double x, double y, double z) {
    // Coordinates inside a block are relative to that block and say nothing about where it is
    // inserted, so only the document itself, whose doc_ is its own address, widens the box.
    if (this != doc_) return; // model space only
    Vec3& lo = doc_->ext_min_;
    Vec3& hi = doc_->ext_max_;
    if (x < lo.x) lo.x = x;
    if (y < lo.y) lo.y = y;
    if (z < lo.z) lo.z = z;
    if (x > hi.x) hi.x = x;
    if (y > hi.y) hi.y = y;
    if (z > hi.z) hi.z = z;
}

void EntitySink::add_line(const Vec3& a, const Vec3& b, const Style& s) {
    check_finite({a.x, a.y, a.z, b.x, b.y, b.z});
    grow(a.x, a.y, a.z);
    grow(b.x, b.y, b.z);
    begin_entity(*doc_, out_, "LINE", owner_, s, paper_);
    put(out_, 100, "AcDbLine");
    put_point(out_, 10, a);
    put_point(out_, 11, b);
    done();
}

void EntitySink::add_point(const Vec3& p, const Style& s) {
    check_finite({p.x, p.y, p.z});
    grow(p.x, p.y, p.z);
    begin_entity(*doc_, out_, "POINT", owner_, s, paper_);
    put(out_, 100, "AcDbPoint");
    put_point(out_, 10, p);
    done();
}

// Writes what CIRCLE and ARC have in common and leaves out done(), because an ARC still has its
// own groups to add. The kind argument only serves the error message.
void EntitySink::circle_head(const char* type, const char* kind, const Vec3& c, double r, const Style& s) {
    check_finite({c.x, c.y, c.z, r});
    // The negated test would refuse NaN as well as zero and negative radii.
    if (!(r > 0.0)) throw DxfError(std::string("DXF writer: ") + kind + " radius must be positive");
    // The box takes in the full circle, for an arc too, whatever its angles are.
    grow(c.x - r, c.y - r, c.z);
    grow(c.x + r, c.y + r, c.z);
    begin_entity(*doc_, out_, type, owner_, s, paper_);
    put(out_, 100, "AcDbCircle");
    put_point(out_, 10, c);
    put_real(out_, 40, r);
}

void EntitySink::add_circle(const Vec3& c, double r, const Style& s) {
    circle_head("CIRCLE", "circle", c, r, s);
    done();
}

void EntitySink::add_arc(const Vec3& c, double r, double a0, double a1, const Style& s) {
    // The angles are checked before circle_head, which already starts to write the entity.
    check_finite({a0, a1});
    circle_head("ARC", "arc", c, r, s);
    put(out_, 100, "AcDbArc");
    put_real(out_, 50, a0);
    put_real(out_, 51, a1);
    done();
}

void EntitySink::add_lwpolyline(const std::vector<PolyVertex>& vs, bool closed, const Style& s,
                                std::optional<double> constant_width, double elevation, bool plinegen) {
    // Three passes on purpose: everything is checked first, then the extents grow, then the text
    // is written, so a bad last vertex does not leave half a polyline behind.
    for (const auto& v : vs) check_finite({v.x, v.y, v.bulge, v.start_width, v.end_width});
    // An absent width is checked as 0.0 and so passes.
    check_finite({elevation, constant_width.value_or(0.0)});
    for (const auto& v : vs) grow(v.x, v.y, elevation);
    begin_entity(*doc_, out_, "LWPOLYLINE", owner_, s, paper_);
    put(out_, 100, "AcDbPolyline");
    put_int(out_, 90, (long long)vs.size());
    // Bit 1 closes the polyline and bit 128 runs the linetype pattern on across vertices; both
    // together give 129.
    put_int(out_, 70, (closed ? 1 : 0) | (plinegen ? 128 : 0));
    if (constant_width) put_real(out_, 43, *constant_width);
    // The vertices carry x and y only; the common height goes into this one group and may be left
    // out when it is zero.
    if (elevation != 0.0) put_real(out_, 38, elevation);
    for (const auto& v : vs) {
        put_real(out_, 10, v.x);
        put_real(out_, 20, v.y);
        // A constant width replaces the widths of the single vertices. Without it, start and end
        // width are written as a pair as soon as one of them is not zero.
        if (!constant_width && (v.start_width != 0.0 || v.end_width != 0.0)) {
            put_real(out_, 40, v.start_width);
            put_real(out_, 41, v.end_width);
        }
        if (v.bulge != 0.0) put_real(out_, 42, v.bulge);
    }
    done();
}

void EntitySink::add_lwpolyline(const std::vector<Point2>& vs, bool closed, const Style& s,
                                std::optional<double> constant_width, double elevation, bool plinegen) {
    // Plain points become vertices with zero bulge and widths; the checks and the output are left
    // to the other overload.
    std::vector<PolyVertex> pv;
    pv.reserve(vs.size());
    for (const auto& p : vs) pv.push_back(PolyVertex{p.x, p.y, 0.0, 0.0, 0.0});
    add_lwpolyline(pv, closed, s, constant_width, elevation, plinegen);
}

void EntitySink::add_polyline3d(const std::vector<Vec3>& vs, bool closed, const Style& s) {
    for (const auto& v : vs) check_finite({v.x, v.y, v.z});
    for (const auto& v : vs) grow(v.x, v.y, v.z);
    // The handle is kept because the vertices and the closing SEQEND name the polyline as their
    // owner.
    const std::string h = begin_entity(*doc_, out_, "POLYLINE", owner_, s, paper_);
    put(out_, 100, "AcDb3dPolyline");
    // Announces that VERTEX records follow, which the SEQEND below has to end.
    put_int(out_, 66, 1);
    put_point(out_, 10, Vec3{});
    // 8 marks a 3D polyline, so a closed one gets 9; the 32 on each vertex below is the matching
    // vertex flag.
    put_int(out_, 70, 8 | (closed ? 1 : 0));
    Style vs_style = s;
    for (const auto& v : vs) {
        begin_entity(*doc_, out_, "VERTEX", h, vs_style, paper_);
        put(out_, 100, "AcDbVertex");
        put(out_, 100, "AcDb3dPolylineVertex");
        put_point(out_, 10, v);
        put_int(out_, 70, 32);
    }
    // The end record takes over the layer only and keeps the defaults for the rest of the style.
    Style end_style;
    end_style.layer = s.layer;
    begin_entity(*doc_, out_, "SEQEND", h, end_style, paper_);
    done();
}

void EntitySink::add_text(const TextDef& t, const Style& s) {
    check_finite({t.insert.x, t.insert.y, t.insert.z, t.height, t.rotation, t.oblique, t.width_factor});
    if (t.align_point) check_finite({t.align_point->x, t.align_point->y, t.align_point->z});
    if (!(t.height > 0.0)) throw DxfError("DXF writer: text height must be positive");
    grow(t.insert.x, t.insert.y, t.insert.z);
    // The cleaned name is the one noted and written, so the entity and the STYLE entry that
    // assemble() adds for an undefined style agree. An empty name stands for "Standard".
    const std::string style = clean_name(t.style.empty() ? std::string("Standard") : t.style);
    doc_->note_style(style);
    begin_entity(*doc_, out_, "TEXT", owner_, s, paper_);
    put(out_, 100, "AcDbText");
    put_point(out_, 10, t.insert);
    put_real(out_, 40, t.height);
    // Encoding turns line breaks into blanks and, before R2007, escapes characters outside ASCII;
    // without it a break in the text would split the value.
    std::string value = text::encode_value(t.text, doc_->utf8());
    put(out_, 1, value);
    if (t.rotation != 0.0) put_real(out_, 50, t.rotation);
    if (t.width_factor != 1.0) put_real(out_, 41, t.width_factor);
    if (t.oblique != 0.0) put_real(out_, 51, t.oblique);
    put(out_, 7, text::encode_value(style, doc_->utf8()));
    const int h = std::clamp(t.halign, 0, 5), v = std::clamp(t.valign, 0, 3);
    if (h != 0) put_int(out_, 72, h);
    // Any justification other than the default is placed by the second point, so that point has to
    // be present then; without one from the caller the insertion point is used. With halign 0 and
    // valign 0 the group is left out.
    if (h != 0 || v != 0) put_point(out_, 11, t.align_point.value_or(t.insert));
    // The subclass marker appears twice in a TEXT: the vertical justification in group 73 belongs
    // behind the second one.
    put(out_, 100, "AcDbText");
    if (v != 0) put_int(out_, 73, v);
    done();
}

void EntitySink::add_hatch(const std::vector<std::vector<PolyVertex>>& paths, const Style& s, int hatch_style,
                           double elevation) {
    check_finite({elevation});
    // Pointers into the caller's paths, which stay unchanged during the call, so the vertices need
    // not be copied.
    std::vector<const std::vector<PolyVertex>*> usable;
    for (const auto& p : paths) {
        for (const auto& v : p) check_finite({v.x, v.y, v.bulge});
        // Fewer than three vertices enclose nothing here, so such a path is not written; the error
        // below comes only when no path is left.
        if (p.size() >= 3) usable.push_back(&p);
        for (const auto& v : p) grow(v.x, v.y, elevation);
    }
    if (usable.empty()) throw DxfError("DXF writer: a hatch needs a boundary of at least three vertices");
    begin_entity(*doc_, out_, "HATCH", owner_, s, paper_);
    put(out_, 100, "AcDbHatch");
    put_point(out_, 10, Vec3{0.0, 0.0, elevation});
    put_point(out_, 210, Vec3{0.0, 0.0, 1.0});
    put(out_, 2, "SOLID");
    put_int(out_, 70, 1);
    put_int(out_, 71, 0);
    put_int(out_, 91, (long long)usable.size());
    // Which path counts as outer is decided among the usable ones: if the first path given was too
    // short, the next one takes its place. The flags come out as 3 for the outer path and 18 for
    // each later one.
    for (std::size_t i = 0; i < usable.size(); ++i) {
        const auto& p = *usable[i];
        // Group 72 announces bulges for the whole path, so one curved segment makes every vertex
        // of it write group 42: bulges 0, 0.5, 0 give three values, the zeros included.
        bool bulges = false;
        for (const auto& v : p) bulges |= v.bulge != 0.0;
        // The first path is the outer one.
        put_int(out_, 92, 2 | (i == 0 ? 1 : 16));
        put_int(out_, 72, bulges ? 1 : 0);
        put_int(out_, 73, 1);
        put_int(out_, 93, (long long)p.size());
        for (const auto& v : p) {
            put_real(out_, 10, v.x);
            put_real(out_, 20, v.y);
            if (bulges) put_real(out_, 42, v.bulge);
        }
        put_int(out_, 97, 0);
    }
    put_int(out_, 75, std::clamp(hatch_style, 0, 2));
    put_int(out_, 76, 1);
    put_int(out_, 98, 0);
    done();
}

void EntitySink::add_hatch(const std::vector<std::vector<Point2>>& paths, const Style& s, int hatch_style,
                           double elevation) {
    // Plain points become vertices without bulge, so each path is written as straight segments by
    // the other overload.
    std::vector<std::vector<PolyVertex>> pv;
    for (const auto& p : paths) {
        pv.emplace_back();
        for (const auto& q : p) pv.back().push_back(PolyVertex{q.x, q.y, 0.0, 0.0, 0.0});
    }
    add_hatch(pv, s, hatch_style, elevation);
}

// Checked before anything is written or the extents grow: a refused face leaves
// nothing behind.
static void check_corners(const std::vector<Vec3>& c) {
    if (c.size() < 3 || c.size() > 4) throw DxfError("DXF writer: three or four corners expected");
    for (const auto& v : c) check_finite({v.x, v.y, v.z});
}

// Always writes four points, under the codes 10 to 13 with their y and z codes. For a triangle the
// last corner is repeated: three corners use the indices 0, 1, 2, 2. check_corners has to run
// first, as an empty list has no last corner.
static void corners4(std::string& out, const std::vector<Vec3>& c) {
    for (int i = 0; i < 4; ++i) put_point(out, 10 + i, c[std::min<std::size_t>(i, c.size() - 1)]);
}

// The corners go out in the order given. A SOLID joins them crosswise, first, second, fourth,
// third, so the caller must pass them in that order to get a plain quadrilateral.
void EntitySink::add_solid(const std::vector<Vec3>& corners, const Style& s) {
    check_corners(corners);
    for (const auto& v : corners) grow(v.x, v.y, v.z);
    begin_entity(*doc_, out_, "SOLID", owner_, s, paper_);
    put(out_, 100, "AcDbTrace");
    corners4(out_, corners);
    done();
}

void EntitySink::add_3dface(const std::vector<Vec3>& corners, const Style& s) {
    check_corners(corners);
    for (const auto& v : corners) grow(v.x, v.y, v.z);
    begin_entity(*doc_, out_, "3DFACE", owner_, s, paper_);
    put(out_, 100, "AcDbFace");
    corners4(out_, corners);
    put_int(out_, 70, 0);
    done();
}

void EntitySink::add_wipeout(const std::vector<Point2>& poly, const Style& s, double elevation) {
    if (poly.size() < 3) throw DxfError("DXF writer: a wipeout needs at least three vertices");
    for (const auto& p : poly) check_finite({p.x, p.y});
    check_finite({elevation});
    for (const auto& p : poly) grow(p.x, p.y, elevation);
    // Frame: a parallelogram keeps its own sides, anything else its bounding box.
    double ox, oy, ux, uy, vx, vy;
    bool frame = false;
    if (poly.size() == 4) {
        // In a parallelogram the diagonals share their midpoint, so p0 + p2 - p1 - p3 is zero. For
        // (0,0), (4,0), (5,2), (1,2) the x part is 0 + 5 - 4 - 1 = 0 and the y part is 0 + 2 - 0 -
        // 2 = 0.
        const double ex = poly[0].x + poly[2].x - poly[1].x - poly[3].x;
        const double ey = poly[0].y + poly[2].y - poly[1].y - poly[3].y;
        ux = poly[1].x - poly[0].x; uy = poly[1].y - poly[0].y;
        vx = poly[3].x - poly[0].x; vy = poly[3].y - poly[0].y;
        const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
        const double cross = ux * vy - uy * vx;
        // Both tolerances are relative to the side lengths, so the test works the same for small
        // and large shapes. The last condition turns away four corners that lie nearly on one
        // line, as their frame would have no area to divide by.
        if (lu > 0 && lv > 0 && std::hypot(ex, ey) <= 1e-9 * std::max(lu, lv) && std::fabs(cross) > 1e-12 * lu * lv) {
            ox = poly[0].x; oy = poly[0].y;
            // A clockwise outline has a negative cross product. Exchanging the two sides at the
            // same origin makes it positive without changing the area covered.
            if (cross < 0) { // keep a right-handed frame: start from the corner before
                std::swap(ux, vx);
                std::swap(uy, vy);
            }
            frame = true;
        }
    }
    if (!frame) {
        // The box only has to enclose the polygon; the clip boundary written below gives the mask
        // its real shape.
        double x0 = poly[0].x, y0 = poly[0].y, x1 = x0, y1 = y0;
        for (const auto& p : poly) { x0 = std::min(x0, p.x); y0 = std::min(y0, p.y); x1 = std::max(x1, p.x); y1 = std::max(y1, p.y); }
        if (!(x1 > x0) || !(y1 > y0)) throw DxfError("DXF writer: a wipeout needs an area");
        ox = x0; oy = y0; ux = x1 - x0; uy = 0; vx = 0; vy = y1 - y0;
    }
    // Signed area of the frame, positive after the exchange of sides above or for a box with both
    // sides longer than zero. The divisions below rely on that.
    const double det = ux * vy - uy * vx;
    // Counted on the document for wipeouts in blocks as well, because the WIPEOUT class entry
    // states one number for the whole file.
    ++doc_->wipeout_count_;
    begin_entity(*doc_, out_, "WIPEOUT", owner_, s, paper_);
    put(out_, 100, "AcDbRasterImage");
    put_int(out_, 90, 0);
    put_point(out_, 10, Vec3{ox, oy, elevation});
    // The two side vectors span the whole frame, and the image size below is 1 by 1, so a single
    // pixel covers the entire frame.
    put_point(out_, 11, Vec3{ux, uy, 0.0});
    put_point(out_, 12, Vec3{vx, vy, 0.0});
    put_real(out_, 13, 1.0);
    put_real(out_, 23, 1.0);
    // A mask has no picture behind it, so the handles of the image definition and its reactor are
    // null.
    put(out_, 340, "0");
    put_int(out_, 70, 7);
    put_int(out_, 280, 1);
    put_int(out_, 281, 50);
    put_int(out_, 282, 50);
    put_int(out_, 283, 0);
    put(out_, 360, "0");
    put_int(out_, 71, 2);
    // A closed polygon repeats its first vertex.
    put_int(out_, 91, (long long)poly.size() + 1);
    for (std::size_t i = 0; i <= poly.size(); ++i) {
        const Point2& p = poly[i % poly.size()];
        const double dx = p.x - ox, dy = p.y - oy;
        // Solves d = su * u + sv * v for the vertex's offset from the origin by Cramer's rule, so
        // su and sv run from 0 to 1 across the frame.
        const double su = (dx * vy - dy * vx) / det, sv = (ux * dy - uy * dx) / det;
        // Clip points count in pixels from the pixel's centre with y pointing down, hence the
        // shift by a half and the reversed sign. With a box from (0,0) to (4,2), the corner (4,0)
        // has su = 1 and sv = 0 and becomes (0.5, 0.5); the corner (0,2) becomes (-0.5, -0.5).
        put_real(out_, 14, su - 0.5);
        put_real(out_, 24, 0.5 - sv);
    }
    put(out_, 100, "AcDbWipeout");
    done();
}

void EntitySink::add_insert(const std::string& block, const Vec3& p, const Style& s, double rot, double sx,
                            double sy, double sz) {
    check_finite({p.x, p.y, p.z, rot, sx, sy, sz});
    // The block has to be created with block() before it can be inserted; its contents may still
    // be added later, since they are read when the file is assembled.
    if (!doc_->has_block(block)) throw DxfError("DXF writer: no block named \"" + block + "\"");
    // Only the insertion point widens the extents, not the contents of the block.
    grow(p.x, p.y, p.z);
    begin_entity(*doc_, out_, "INSERT", owner_, s, paper_);
    put(out_, 100, "AcDbBlockReference");
    put(out_, 2, text::encode_value(clean_name(block), doc_->utf8()));
    put_point(out_, 10, p);
    if (sx != 1.0) put_real(out_, 41, sx);
    if (sy != 1.0) put_real(out_, 42, sy);
    if (sz != 1.0) put_real(out_, 43, sz);
    if (rot != 0.0) put_real(out_, 50, rot);
    done();
}

// ---------------------------------------------------------------- document

template <class T> const T* NewDocument::Table<T>::find(const std::string& name) const {
    // Compares without regard to case but does not clean the name, so callers pass one that went
    // through clean_name. Each search folds the entries one after the other.
    const std::string f = fold(name);
    for (auto& e : entries)
        if (fold(e.first) == f) return &e.second;
    return nullptr;
}
template <class T> T* NewDocument::Table<T>::find(const std::string& name) {
    return const_cast<T*>(static_cast<const Table&>(*this).find(name));
}
template <class T> T& NewDocument::Table<T>::find_or_add(const std::string& name) {
    // Names that differ only in case or in reserved characters share one entry: "a/b" and "A_B"
    // both find it. The first cleaned spelling is the one stored.
    const std::string n = clean_name(name);
    if (T* e = find(n)) return *e;
    entries.emplace_back(n, T{});
    return entries.back().second;
}

NewDocument::NewDocument(Version v) : version_(v) {
    // Makes the document its own sink. grow() recognises model space by this pointer.
    doc_ = this;
    // Both block record handles are needed this early because entities write their owner as they
    // are added, long before assemble() writes the records.
    model_record_ = new_handle();
    paper_record_ = new_handle();
    owner_ = model_record_;
}

NewDocument::~NewDocument() {
    if (spill_) spill_->remove();
}

void NewDocument::spill_entities_to(const QString& folder) {
    // The file name is fixed and an existing file is emptied, so two documents in use at the same
    // time need different folders. The destructor deletes the file.
    auto f = std::make_unique<QFile>(QDir(folder).filePath(QStringLiteral("entities.part")));
    if (!f->open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw DxfError("cannot make the entities' temporary file: " + f->errorString().toStdString());
    // Taken over only after opening worked; a failure leaves the document as it was.
    spill_ = std::move(f);
}

bool NewDocument::utf8() const { return version_ >= Version::R2007; }

// Entities, blocks and table entries all draw from this one counter, which keeps handles unique in
// the file.
std::string NewDocument::new_handle() { return hex(next_handle_++); }

const std::string& NewDocument::encoded_layer(const std::string& name) {
    // Entities share a handful of layers: each name is cleaned and encoded once.
    auto it = layer_cache_.find(name);
    if (it != layer_cache_.end()) return it->second;
    const std::string layer = clean_name(name.empty() ? std::string("0") : name);
    note_layer(layer);
    // Emptying the cache only costs new lookups, but it invalidates references returned earlier,
    // so callers must not hold one across a second call.
    if (layer_cache_.size() > 4096) layer_cache_.clear();
    return layer_cache_.emplace(name, text::encode_value(layer, utf8())).first->second;
}

const std::string& NewDocument::encoded_linetype(const std::string& name) {
    auto it = ltype_cache_.find(name);
    if (it != ltype_cache_.end()) return it->second;
    const std::string lt = clean_name(name);
    std::string enc;
    // ByLayer in any case is cached as an empty string and not noted as used, so begin_entity
    // leaves out the group.
    if (fold(lt) != "bylayer") {
        note_linetype(lt);
        enc = text::encode_value(lt, utf8());
    }
    if (ltype_cache_.size() > 4096) ltype_cache_.clear();
    return ltype_cache_.emplace(name, std::move(enc)).first->second;
}

void NewDocument::note_layer(const std::string& name) {
    // Keyed by the folded name, and emplace keeps what is there, so "Walls" and "WALLS" lead to
    // one layer under the spelling met first. Collecting stops at 100000 names.
    if (used_layers_.size() < 100000) used_layers_.emplace(fold(name), name);
}
void NewDocument::note_linetype(const std::string& name) { used_linetypes_.emplace(fold(name), name); }
void NewDocument::note_style(const std::string& name) { used_styles_.emplace(fold(name), name); }

void NewDocument::put_header(const std::string& name, std::string groups) {
    // Setting a variable again replaces its groups in place, so a name occurs once in the list.
    for (auto& h : header_) {
        if (h.name == name) {
            h.groups = std::move(groups);
            return;
        }
    }
    header_.push_back(HeaderVar{name, std::move(groups)});
}

static bool valid_header_name(const std::string& n) {
    // A '$' and at least one more character are needed. Blanks and control characters are refused
    // because a line break in the name would upset the pairs in the header.
    if (n.size() < 2 || n[0] != '$') return false;
    for (char c : n) if (static_cast<unsigned char>(c) <= ' ') return false;
    return true;
}

// The groups of a header variable, once its name is known to be one.
template <class Write> static std::string header_groups(const std::string& name, Write write) {
    // The groups are built in a separate string before put_header sees them, so a bad name or a
    // number that is not finite throws without touching the stored variables.
    if (!valid_header_name(name)) throw DxfError("DXF writer: bad header variable name");
    std::string g;
    write(g);
    return g;
}

void NewDocument::set_header_int(const std::string& name, int c, long long value) {
    put_header(name, header_groups(name, [&](std::string& g) { put_int(g, c, value); }));
}
void NewDocument::set_header_real(const std::string& name, double value) {
    put_header(name, header_groups(name, [&](std::string& g) { put_real(g, 40, value); }));
}
void NewDocument::set_header_text(const std::string& name, int c, const std::string& value) {
    // Encoded at once for the document's version, so the stored groups can be copied into the
    // header unchanged.
    put_header(name, header_groups(name, [&](std::string& g) { put(g, c, text::encode_value(value, utf8())); }));
}
void NewDocument::set_header_point(const std::string& name, const Vec3& p, bool with_z) {
    put_header(name, header_groups(name, [&](std::string& g) { put_point(g, 10, p, with_z); }));
}

LayerDef& NewDocument::layer(const std::string& name) { return layers_.find_or_add(name); }
TextStyleDef& NewDocument::text_style(const std::string& name) { return styles_.find_or_add(name); }
LinetypeDef& NewDocument::linetype(const std::string& name) { return linetypes_.find_or_add(name); }
// The name is cleaned as find_or_add does it; otherwise "a/b" would not be found under its stored
// name "a_b".
bool NewDocument::has_layer(const std::string& name) const { return layers_.find(clean_name(name)) != nullptr; }
bool NewDocument::has_text_style(const std::string& name) const { return styles_.find(clean_name(name)) != nullptr; }
bool NewDocument::has_linetype(const std::string& name) const { return linetypes_.find(clean_name(name)) != nullptr; }

// Asking for an existing name returns the same block, so entities added then continue its
// contents.
BlockDef& NewDocument::block(const std::string& name) {
    const std::string n = clean_name(name);
    const std::string f = fold(n);
    for (auto& b : blocks_)
        if (fold(b->name) == f) return *b;
    if (!n.empty() && n[0] == '*') throw DxfError("DXF writer: block names may not start with '*'");
    auto b = std::make_unique<BlockDef>();
    b->name = n;
    // The link back supplies handles, name caches and the version while entities are added, so the
    // document must outlive the block's use and stay at its address.
    b->doc_ = this;
    b->record_handle = new_handle();
    b->begin_handle = new_handle();
    b->end_handle = new_handle();
    // Entities in the block name its record as their owner, not the BLOCK entity.
    b->owner_ = b->record_handle;
    blocks_.push_back(std::move(b));
    // The list holds pointers, so this reference remains valid when later blocks make the list
    // grow.
    return *blocks_.back();
}
bool NewDocument::has_block(const std::string& name) const {
    const std::string f = fold(clean_name(name));
    for (auto& b : blocks_)
        if (fold(b->name) == f) return true;
    return false;
}

namespace {

// Opens a table; the caller writes its entries and the closing ENDTAB, and the count has to match
// them.
void table_head(std::string& out, const char* name, const std::string& h, std::size_t count) {
    put(out, 0, "TABLE");
    put(out, 2, name);
    put(out, 5, h);
    put(out, 330, "0");
    put(out, 100, "AcDbSymbolTable");
    put_int(out, 70, (long long)count);
}

void entry_head(std::string& out, const char* type, const std::string& h, const std::string& table,
                const char* subclass, int handle_code = 5) {
    put(out, 0, type);
    put(out, handle_code, h);
    put(out, 330, table);
    put(out, 100, "AcDbSymbolTableRecord");
    put(out, 100, subclass);
}

// The owner appears twice, once inside the reactor group and once as the owner handle proper.
void reactors(std::string& out, const std::string& owner) {
    put(out, 102, "{ACAD_REACTORS");
    put(out, 330, owner);
    put(out, 102, "}");
    put(out, 330, owner);
}

void layout_object(std::string& out, const std::string& h, const std::string& dict, const std::string& name,
                   int tab, const std::string& record, bool model) {
    put(out, 0, "LAYOUT");
    put(out, 5, h);
    reactors(out, dict);
    put(out, 100, "AcDbPlotSettings");
    put(out, 1, "");
    put(out, 2, "none_device");
    put(out, 4, "ISO_A3_(420.00_x_297.00_MM)");
    put(out, 6, "");
    for (int c : {40, 41, 42, 43}) put_real(out, c, 7.5);
    put_real(out, 44, 420.0);
    put_real(out, 45, 297.0);
    for (int c : {46, 47, 48, 49}) put_real(out, c, 0.0);
    put_real(out, 140, 0.0);
    put_real(out, 141, 0.0);
    put_real(out, 142, 1.0);
    put_real(out, 143, 1.0);
    // 1712 is 688 plus 1024, the bit that marks the settings as those of the model tab.
    put_int(out, 70, model ? 1712 : 688);
    put_int(out, 72, 1);
    put_int(out, 73, 0);
    put_int(out, 74, 5);
    put(out, 7, "");
    put_int(out, 75, 16);
    put_int(out, 76, 0);
    put_int(out, 77, 2);
    put_int(out, 78, 300);
    put_real(out, 147, 1.0);
    put_real(out, 148, 0.0);
    put_real(out, 149, 0.0);
    put(out, 100, "AcDbLayout");
    put(out, 1, name);
    put_int(out, 70, 1);
    put_int(out, 71, tab);
    put_point(out, 10, Vec3{}, false);
    put_point(out, 11, Vec3{420.0, 297.0, 0.0}, false);
    put_point(out, 12, Vec3{});
    // A minimum above the maximum stands for extents that are still empty.
    put_point(out, 14, Vec3{1e20, 1e20, 1e20});
    put_point(out, 15, Vec3{-1e20, -1e20, -1e20});
    put_real(out, 146, 0.0);
    put_point(out, 13, Vec3{});
    put_point(out, 16, Vec3{1.0, 0.0, 0.0});
    put_point(out, 17, Vec3{0.0, 1.0, 0.0});
    put_int(out, 76, 1);
    // Ties the layout to its block record; the record points back through group 340, so both
    // handles must come from the same pair.
    put(out, 330, record);
}

} // namespace

std::string NewDocument::to_bytes() {
    std::string out;
    assemble([&out](std::string_view part) { out.append(part.data(), part.size()); });
    return out;
}

void NewDocument::assemble(const std::function<void(std::string_view)>& out_part) {
    // Adds missing entries to the tables and draws new handles, so it changes the document. A
    // second call finds the entries already there, but its table records get new handles.
    const bool r2004 = version_ >= Version::R2004;
    const bool r2007 = version_ >= Version::R2007;
    // Table entries every document has, then the ones entities named without defining.
    if (!layers_.find("0")) layers_.entries.insert(layers_.entries.begin(), {"0", LayerDef{}});
    for (const auto& u : used_layers_)
        if (!layers_.find(u.second)) layers_.entries.emplace_back(u.second, LayerDef{});
    // Needed under this name by the header's $TEXTSTYLE and, through its handle, by the dimension
    // style.
    if (!styles_.find("Standard")) styles_.entries.insert(styles_.entries.begin(), {"Standard", TextStyleDef{}});
    for (const auto& u : used_styles_)
        if (!styles_.find(u.second)) styles_.entries.emplace_back(u.second, TextStyleDef{});
    // A separate list, so the three built-in linetypes come first and definitions a caller made
    // under their names are passed over, while linetypes_ itself stays unchanged.
    std::deque<std::pair<std::string, LinetypeDef>> ltypes;
    for (const char* n : {"ByBlock", "ByLayer", "Continuous"}) ltypes.emplace_back(n, LinetypeDef{});
    ltypes[2].second.description = "Solid line";
    for (const auto& l : linetypes_.entries) {
        const std::string f = fold(l.first);
        if (f == "byblock" || f == "bylayer" || f == "continuous") continue;
        ltypes.push_back(l);
    }
    auto has_ltype = [&](const std::string& n) {
        const std::string f = fold(n);
        for (const auto& l : ltypes) if (fold(l.first) == f) return true;
        return false;
    };
    // Layers may name linetypes nobody defined; each gets a default definition so that the
    // reference leads to a table entry. The loop after this one does the same for names used by
    // entities.
    for (const auto& l : layers_.entries)
        if (!has_ltype(l.second.linetype)) ltypes.emplace_back(clean_name(l.second.linetype), LinetypeDef{});
    for (const auto& u : used_linetypes_)
        if (!has_ltype(u.second)) ltypes.emplace_back(u.second, LinetypeDef{});

    // Handles of the frame.
    const std::string h_vport_t = new_handle(), h_ltype_t = new_handle(), h_layer_t = new_handle(),
                      h_style_t = new_handle(), h_view_t = new_handle(), h_ucs_t = new_handle(),
                      h_appid_t = new_handle(), h_dimstyle_t = new_handle(), h_brec_t = new_handle();
    // Drawn before any text is built because the records refer to each other ahead of their place
    // in the file: layers name the placeholder, block records name the layouts, and both objects
    // are written much later.
    const std::string h_root = new_handle(), h_group = new_handle(), h_layouts = new_handle(),
                      h_mlstyles = new_handle(), h_mlstyle = new_handle(), h_plotsettings = new_handle(),
                      h_plotstyles = new_handle(), h_placeholder = new_handle(), h_layout_model = new_handle(),
                      h_layout_paper = new_handle(), h_wipeout_vars = new_handle();
    const std::string h_model_begin = new_handle(), h_model_end = new_handle(), h_paper_begin = new_handle(),
                      h_paper_end = new_handle();

    const bool u8 = utf8();
    auto enc = [&](const std::string& s) { return text::encode_value(s, u8); };

    std::string t; // TABLES
    put(t, 0, "SECTION");
    put(t, 2, "TABLES");
    // VPORT
    table_head(t, "VPORT", h_vport_t, 1);
    entry_head(t, "VPORT", new_handle(), h_vport_t, "AcDbViewportTableRecord");
    put(t, 2, "*Active");
    put_int(t, 70, 0);
    put_point(t, 10, Vec3{}, false);
    put_point(t, 11, Vec3{1.0, 1.0, 0.0}, false);
    // The box is empty while its minimum lies above its maximum, that is, when nothing was added
    // to model space.
    const bool have_ext = ext_min_.x <= ext_max_.x;
    const double cx = have_ext ? (ext_min_.x + ext_max_.x) / 2 : 0.0, cy = have_ext ? (ext_min_.y + ext_max_.y) / 2 : 0.0;
    // The view is 1.5 times as wide as high, so the width counts divided by 1.5, and a tenth is
    // added as a margin. Extents 300 wide and 100 high give max(100, 200, 1) * 1.1 = 220. The
    // floor of 1 covers a drawing that is a single point.
    const double vh = have_ext ? std::max({ext_max_.y - ext_min_.y, (ext_max_.x - ext_min_.x) / 1.5, 1.0}) * 1.1 : 100.0;
    put_point(t, 12, Vec3{cx, cy, 0.0}, false);
    put_point(t, 13, Vec3{}, false);
    put_point(t, 14, Vec3{1.0, 1.0, 0.0}, false);
    put_point(t, 15, Vec3{1.0, 1.0, 0.0}, false);
    put_point(t, 16, Vec3{0.0, 0.0, 1.0});
    put_point(t, 17, Vec3{});
    put_real(t, 40, vh);
    put_real(t, 41, 1.5);
    put_real(t, 42, 50.0);
    put_real(t, 43, 0.0);
    put_real(t, 44, 0.0);
    put_real(t, 50, 0.0);
    put_real(t, 51, 0.0);
    put_int(t, 71, 0);
    put_int(t, 72, 1000);
    put_int(t, 73, 1);
    put_int(t, 74, 3);
    put_int(t, 75, 0);
    put_int(t, 76, 0);
    put_int(t, 77, 0);
    put_int(t, 78, 0);
    put_int(t, 281, 0);
    put_int(t, 65, 1);
    put_point(t, 110, Vec3{});
    put_point(t, 111, Vec3{1.0, 0.0, 0.0});
    put_point(t, 112, Vec3{0.0, 1.0, 0.0});
    put_int(t, 79, 0);
    put_real(t, 146, 0.0);
    put(t, 0, "ENDTAB");
    // LTYPE
    table_head(t, "LTYPE", h_ltype_t, ltypes.size());
    for (const auto& l : ltypes) {
        entry_head(t, "LTYPE", new_handle(), h_ltype_t, "AcDbLinetypeTableRecord");
        put(t, 2, enc(l.first));
        put_int(t, 70, 0);
        put(t, 3, enc(l.second.description));
        put_int(t, 72, 65);
        // Elements that are not finite are dropped here, before the count and the total are taken,
        // so both agree with the elements written.
        std::vector<double> pat;
        for (double e : l.second.pattern) if (std::isfinite(e)) pat.push_back(e);
        put_int(t, 73, (long long)pat.size());
        // Gaps are negative, so the pattern length is the sum of absolute values: a dash of 0.5
        // and a gap of -0.25 give 0.75.
        double total = 0.0;
        for (double e : pat) total += std::fabs(e);
        put_real(t, 40, total);
        for (double e : pat) {
            put_real(t, 49, e);
            put_int(t, 74, 0);
        }
    }
    put(t, 0, "ENDTAB");
    // LAYER
    table_head(t, "LAYER", h_layer_t, layers_.entries.size());
    for (const auto& l : layers_.entries) {
        entry_head(t, "LAYER", new_handle(), h_layer_t, "AcDbLayerTableRecord");
        put(t, 2, enc(l.first));
        put_int(t, 70, 0);
        // A layer needs a colour of its own, so by block (0) and by layer (256) are moved to 1 and
        // 255. The sign is free to say that the layer is off: colour 7 switched off is written as
        // -7.
        const int c = std::clamp(std::abs(l.second.color), 1, 255);
        put_int(t, 62, l.second.off ? -c : c);
        if (l.second.true_color && r2004) put_int(t, 420, (long long)(*l.second.true_color & 0xFFFFFFu));
        put(t, 6, enc(clean_name(l.second.linetype)));
        put_int(t, 370, valid_lineweight(l.second.lineweight));
        put(t, 390, h_placeholder);
    }
    put(t, 0, "ENDTAB");
    // STYLE
    table_head(t, "STYLE", h_style_t, styles_.entries.size());
    // Filled in the loop below, which does meet the style because it was added above if missing.
    // The dimension style needs the handle.
    std::string standard_style_handle;
    for (const auto& s : styles_.entries) {
        const std::string h = new_handle();
        if (fold(s.first) == "standard") standard_style_handle = h;
        entry_head(t, "STYLE", h, h_style_t, "AcDbTextStyleTableRecord");
        put(t, 2, enc(s.first));
        put_int(t, 70, 0);
        put_real(t, 40, s.second.height);
        put_real(t, 41, s.second.width_factor);
        put_real(t, 50, s.second.oblique);
        put_int(t, 71, 0);
        put_real(t, 42, 2.5);
        put(t, 3, enc(s.second.font_file));
        put(t, 4, "");
    }
    put(t, 0, "ENDTAB");
    table_head(t, "VIEW", h_view_t, 0);
    put(t, 0, "ENDTAB");
    table_head(t, "UCS", h_ucs_t, 0);
    put(t, 0, "ENDTAB");
    // APPID
    table_head(t, "APPID", h_appid_t, 1);
    entry_head(t, "APPID", new_handle(), h_appid_t, "AcDbRegAppTableRecord");
    put(t, 2, "ACAD");
    put_int(t, 70, 0);
    put(t, 0, "ENDTAB");
    // DIMSTYLE
    const std::string h_dimstyle = new_handle();
    table_head(t, "DIMSTYLE", h_dimstyle_t, 1);
    put(t, 100, "AcDbDimStyleTable");
    put_int(t, 71, 1);
    put(t, 340, h_dimstyle);
    put(t, 0, "DIMSTYLE");
    // Dimension styles carry their handle in group 105 and not in 5, so this entry is written out
    // by hand without entry_head.
    put(t, 105, h_dimstyle);
    put(t, 330, h_dimstyle_t);
    put(t, 100, "AcDbSymbolTableRecord");
    put(t, 100, "AcDbDimStyleTableRecord");
    put(t, 2, "Standard");
    put_int(t, 70, 0);
    put(t, 340, standard_style_handle);
    put(t, 0, "ENDTAB");
    // BLOCK_RECORD
    table_head(t, "BLOCK_RECORD", h_brec_t, 2 + blocks_.size());
    // The record's handle must be the one the entities already name as their owner.
    auto brec = [&](const std::string& h, const std::string& name, const std::string& layout) {
        entry_head(t, "BLOCK_RECORD", h, h_brec_t, "AcDbBlockTableRecord");
        put(t, 2, enc(name));
        put(t, 340, layout);
        if (r2007) {
            put_int(t, 70, 0);
            put_int(t, 280, 1);
            put_int(t, 281, 0);
        }
    };
    brec(model_record_, "*Model_Space", h_layout_model);
    brec(paper_record_, "*Paper_Space", h_layout_paper);
    // Ordinary blocks belong to no layout, hence the null handle.
    for (const auto& b : blocks_) brec(b->record_handle, b->name, "0");
    put(t, 0, "ENDTAB");
    put(t, 0, "ENDSEC");

    // BLOCKS
    std::string bl;
    put(bl, 0, "SECTION");
    put(bl, 2, "BLOCKS");
    // A null body leaves the block empty: for model and paper space only the frame is written
    // here, and the model-space entities follow in the ENTITIES section.
    auto block = [&](const std::string& rec, const std::string& hb, const std::string& he, const std::string& name,
                     const Vec3& base, const std::string* body, bool paper) {
        auto head = [&](const char* type, const std::string& h, const char* subclass) {
            put(bl, 0, type);
            put(bl, 5, h);
            put(bl, 330, rec);
            put(bl, 100, "AcDbEntity");
            if (paper) put_int(bl, 67, 1);
            put(bl, 8, "0");
            put(bl, 100, subclass);
        };
        head("BLOCK", hb, "AcDbBlockBegin");
        put(bl, 2, enc(name));
        put_int(bl, 70, 0);
        put_point(bl, 10, base);
        put(bl, 3, enc(name));
        put(bl, 1, "");
        if (body) bl += *body;
        head("ENDBLK", he, "AcDbBlockEnd");
    };
    block(model_record_, h_model_begin, h_model_end, "*Model_Space", Vec3{}, nullptr, false);
    block(paper_record_, h_paper_begin, h_paper_end, "*Paper_Space", Vec3{}, nullptr, true);
    for (const auto& b : blocks_) {
        // Blocks are collected whole in memory, unlike the model-space entities, which are passed
        // on piece by piece at the end.
        std::string body;
        b->for_each_part([&body](std::string_view p) { body.append(p.data(), p.size()); });
        block(b->record_handle, b->begin_handle, b->end_handle, b->name, b->base_point, &body, false);
    }
    put(bl, 0, "ENDSEC");

    // OBJECTS
    std::string ob;
    put(ob, 0, "SECTION");
    put(ob, 2, "OBJECTS");
    // The root dictionary has no owner; the others are owned by the root.
    auto dict = [&](const std::string& h, std::initializer_list<std::pair<const char*, std::string>> items) {
        put(ob, 0, "DICTIONARY");
        put(ob, 5, h);
        if (h == h_root)
            put(ob, 330, "0");
        else
            reactors(ob, h_root);
        put(ob, 100, "AcDbDictionary");
        put_int(ob, 281, 1);
        for (const auto& it : items) {
            put(ob, 3, it.first);
            put(ob, 350, it.second);
        }
    };
    dict(h_root, {{"ACAD_GROUP", h_group},
                  {"ACAD_LAYOUT", h_layouts},
                  {"ACAD_MLINESTYLE", h_mlstyles},
                  {"ACAD_PLOTSETTINGS", h_plotsettings},
                  {"ACAD_PLOTSTYLENAME", h_plotstyles},
                  {"ACAD_WIPEOUT_VARS", h_wipeout_vars}});
    dict(h_group, {});
    dict(h_layouts, {{"Layout1", h_layout_paper}, {"Model", h_layout_model}});
    dict(h_mlstyles, {{"Standard", h_mlstyle}});
    dict(h_plotsettings, {});
    // The plot style dictionary has one entry, and its default is the same placeholder that each
    // layer names in group 390.
    put(ob, 0, "ACDBDICTIONARYWDFLT");
    put(ob, 5, h_plotstyles);
    reactors(ob, h_root);
    put(ob, 100, "AcDbDictionary");
    put_int(ob, 281, 1);
    put(ob, 3, "Normal");
    put(ob, 350, h_placeholder);
    put(ob, 100, "AcDbDictionaryWithDefault");
    put(ob, 340, h_placeholder);
    put(ob, 0, "ACDBPLACEHOLDER");
    put(ob, 5, h_placeholder);
    reactors(ob, h_plotstyles);
    put(ob, 0, "MLINESTYLE");
    put(ob, 5, h_mlstyle);
    reactors(ob, h_mlstyles);
    put(ob, 100, "AcDbMlineStyle");
    put(ob, 2, "Standard");
    put_int(ob, 70, 0);
    put(ob, 3, "");
    put_int(ob, 62, 256);
    put_real(ob, 51, 90.0);
    put_real(ob, 52, 90.0);
    put_int(ob, 71, 2);
    // The style's two lines lie half a unit on either side of the axis, matching the count of 2
    // above.
    put_real(ob, 49, 0.5);
    put_int(ob, 62, 256);
    put(ob, 6, "BYLAYER");
    put_real(ob, 49, -0.5);
    put_int(ob, 62, 256);
    put(ob, 6, "BYLAYER");
    layout_object(ob, h_layout_model, h_layouts, "Model", 0, model_record_, true);
    layout_object(ob, h_layout_paper, h_layouts, "Layout1", 1, paper_record_, false);
    put(ob, 0, "WIPEOUTVARIABLES");
    put(ob, 5, h_wipeout_vars);
    reactors(ob, h_root);
    put(ob, 100, "AcDbWipeoutVariables");
    put_int(ob, 70, 0); // no frame around masks
    put(ob, 0, "ENDSEC");

    // CLASSES
    std::string cl;
    put(cl, 0, "SECTION");
    put(cl, 2, "CLASSES");
    auto cls = [&](const char* dxf, const char* cpp, const char* app, int flags, int count, int is_entity) {
        put(cl, 0, "CLASS");
        put(cl, 1, dxf);
        put(cl, 2, cpp);
        put(cl, 3, app);
        put_int(cl, 90, flags);
        // The instance count is part of a class entry from R2004 on only.
        if (r2004) put_int(cl, 91, count);
        put_int(cl, 280, 0);
        put_int(cl, 281, is_entity);
    };
    cls("ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", "ObjectDBX Classes", 0, 1, 0);
    cls("ACDBPLACEHOLDER", "AcDbPlaceHolder", "ObjectDBX Classes", 0, 1, 0);
    cls("LAYOUT", "AcDbLayout", "ObjectDBX Classes", 0, 2, 0);
    const char* wipeout_app = "WipeOut|AutoCAD Express Tool|expresstools@autodesk.com";
    std::size_t wipeouts = wipeout_count_;
    // The count is capped because cls takes an int.
    cls("WIPEOUT", "AcDbWipeout", wipeout_app, 127, int(std::min<std::size_t>(wipeouts, INT32_MAX)), 1);
    cls("WIPEOUTVARIABLES", "AcDbWipeoutVariables", wipeout_app, 0, 1, 0);
    put(cl, 0, "ENDSEC");

    // HEADER last: $HANDSEED follows every handle given out.
    std::string hd;
    put(hd, 0, "SECTION");
    put(hd, 2, "HEADER");
    auto var = [&](const char* name) { put(hd, 9, name); };
    var("$ACADVER");
    put(hd, 1, version_acadver(version_));
    var("$ACADMAINTVER");
    put_int(hd, 70, r2007 ? 6 : 20);
    var("$DWGCODEPAGE");
    // Fits the older versions whatever the text, since encode_value leaves only ASCII in their
    // files.
    put(hd, 3, "ANSI_1252");
    // From here to the loop over header_ the values are defaults, and each can be replaced through
    // the set_header_ methods.
    var("$INSBASE");
    put_point(hd, 10, Vec3{});
    var("$EXTMIN");
    put_point(hd, 10, have_ext ? ext_min_ : Vec3{});
    var("$EXTMAX");
    put_point(hd, 10, have_ext ? ext_max_ : Vec3{});
    var("$LIMMIN");
    put_point(hd, 10, Vec3{}, false);
    var("$LIMMAX");
    put_point(hd, 10, Vec3{420.0, 297.0, 0.0}, false);
    var("$LTSCALE");
    put_real(hd, 40, 1.0);
    var("$TEXTSTYLE");
    put(hd, 7, "Standard");
    var("$CLAYER");
    put(hd, 8, "0");
    var("$CELTYPE");
    put(hd, 6, "ByLayer");
    var("$DIMSTYLE");
    put(hd, 2, "Standard");
    var("$MEASUREMENT");
    put_int(hd, 70, 1);
    var("$INSUNITS");
    put_int(hd, 70, 6);
    for (const auto& h : header_) {
        static const char* managed[] = {"$ACADVER", "$HANDSEED", "$DWGCODEPAGE", "$ACADMAINTVER"};
        bool skip = false;
        // These four describe the file as it is really written, so a caller's value for them is
        // ignored.
        for (const char* m : managed) skip |= h.name == m;
        if (skip) continue;
        // A variable set by the caller replaces the default written above.
        const std::string marker = "  9\n" + h.name + "\n";
        const std::size_t at = hd.find(marker);
        // Cuts from the variable's own "  9" line up to the next one, or to the end if it is the
        // last. For $INSUNITS that removes its name and the 70 and 6 below it; the caller's
        // version is then appended at the end. A variable without a default has nothing to cut.
        if (at != std::string::npos) {
            const std::size_t next = hd.find("  9\n", at + marker.size());
            hd.erase(at, (next == std::string::npos ? hd.size() : next) - at);
        }
        put(hd, 9, h.name);
        hd += h.groups;
    }
    var("$HANDSEED");
    // The counter itself is the next free handle. Drawing another one after this line would put it
    // at or beyond the seed.
    put(hd, 5, hex(next_handle_));
    put(hd, 0, "ENDSEC");

    // Built in another order, the sections leave here in the order of the file: HEADER, CLASSES,
    // TABLES, BLOCKS, ENTITIES, OBJECTS.
    out_part(hd);
    out_part(cl);
    out_part(t);
    out_part(bl);
    std::string frame;
    put(frame, 0, "SECTION");
    put(frame, 2, "ENTITIES");
    out_part(frame);
    // May throw when the spill file cannot be read, after earlier sections were already handed
    // out; out_part therefore has to cope with output that ends early.
    for_each_part(out_part);
    frame.clear();
    put(frame, 0, "ENDSEC");
    out_part(frame);
    out_part(ob);
    frame.clear();
    put(frame, 0, "EOF");
    out_part(frame);
}

void NewDocument::save(const QString& path) {
    // QSaveFile writes to a temporary file and replaces the target on commit, so an exception on
    // the way leaves an existing file untouched.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        const std::string msg = "cannot write " + path.toStdString() + ": " + f.errorString().toStdString();
        // A separate exception type lets callers tell missing permission from other failures.
        if (f.error() == QFileDevice::PermissionsError) throw DxfPermissionError(msg);
        throw DxfError(msg);
    }
    bool ok = true;
    assemble([&](std::string_view part) {
        qint64 done = 0;
        // A write may take fewer bytes than offered, so it goes on from where it stopped. After a
        // failure ok stays false, and the remaining parts are passed over.
        while (ok && done < qint64(part.size())) {
            const qint64 w = f.write(part.data() + done, qint64(part.size()) - done);
            if (w <= 0) ok = false;
            else done += w;
        }
    });
    // The order matters: after a failed write commit() is not called, and the incomplete file does
    // not replace the old one.
    if (!ok || !f.commit())
        throw DxfError("cannot write " + path.toStdString() + ": " + f.errorString().toStdString());
}

} // namespace dxf
