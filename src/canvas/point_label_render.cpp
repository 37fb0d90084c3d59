/*
 * Draws the name, height and annotation labels of points, and lays the plain ones out as segments
 * too. Faces are cached per font and keep glyph advances and coverage masks, so a repeated
 * character costs a lookup and a blend. Each text ends in one of three ways: level text is blended
 * straight into the target image when painter and face allow it, otherwise it is queued as a glyph
 * run, and turned text is drawn on its own through the painter. The queue reaches the painter only
 * in flush(), which the destructor calls last, so the QPainter must still be active then. Heights
 * are turned into digits without building a string for each label.
 */
#include "canvas/point_label_render.h"

#include "canvas/pixel_blend.h"
#include "canvas/point_label_font.h"
#include "model/numbers.h"

#include <QPainter>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

// --- Faces ---

LabelFace::LabelFace(const QFont& font) : font_(font), raw_(QRawFont::fromFont(font))
{
    // Masks hold glyph shapes only, so a face with any of these lines must not take the direct
    // blend, which would lose them.
    plain_ = !font.underline() && !font.strikeOut() && !font.overline();
    separator_ = advance(QStringLiteral(" | "));
}

LabelFace::Glyph& LabelFace::glyph_slow(char16_t c)
{
    // Characters below 256 live in a flat array with a known flag, the rest in a map. Both keep
    // the result even when the font has no glyph, so a miss is not looked up twice.
    if (c >= 256) {
        const auto it = other_.find(c);
        if (it != other_.end())
            return it->second;
    }
    Glyph g;
    // Half of a surrogate pair has no glyph of its own: it keeps the defaults of Glyph and is
    // cached like that.
    if (raw_.isValid() && !(c >= 0xD800 && c <= 0xDFFF)) {
        const QVector<quint32> idx = raw_.glyphIndexesForString(QString(QChar(c)));
        if (!idx.isEmpty()) {
            g.index = idx[0];
            const QVector<QPointF> adv = raw_.advancesForGlyphIndexes(idx);
            g.advance = adv.isEmpty() ? 0.0 : adv[0].x();
        }
    }
    if (c < 256) {
        latin_known_[c] = true;
        return latin_[c] = g;
    }
    return other_.emplace(c, g).first->second;
}

// Rasterises one glyph, crops it and stores the result in masks_. The glyph keeps a bare pointer
// to its mask, so the elements of masks_ must not move when it grows.
const LabelFace::Mask& LabelFace::mask_slow(Glyph& g)
{
    Mask m;
    QImage a = raw_.alphaMapForGlyph(g.index, QRawFont::PixelAntialiasing);
    if (a.format() != QImage::Format_Alpha8 && a.format() != QImage::Format_Grayscale8)
        a = a.convertToFormat(QImage::Format_Grayscale8);
    // Cut to the box of the covered pixels: the rows and columns left out blend nothing.
    int x0 = a.width(), x1 = 0, y0 = a.height(), y1 = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar* row = a.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            if (row[x] != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y + 1);
            }
    }
    // A glyph without ink, such as a space, leaves x0 at the image width and x1 at 0. It becomes
    // an empty mask, and its advance still moves the pen.
    if (x1 <= x0)
        x0 = x1 = y0 = y1 = 0;
    m.width = x1 - x0;
    m.height = y1 - y0;
    // The row length is rounded up to 4 bytes, with 4 more zero bytes behind it: a width of 5
    // gives 12.
    m.bytes_per_line = ((m.width + 3) & ~3) + 4;
    m.coverage.assign(static_cast<std::size_t>(m.bytes_per_line) * static_cast<std::size_t>(std::max(1, m.height)), 0);
    for (int y = 0; y < m.height; ++y)
        std::copy_n(a.constScanLine(y0 + y) + x0, m.width, m.coverage.data() + y * m.bytes_per_line);
    // Points into the mask's own buffer. The move into masks_ hands that buffer over unchanged; a
    // copy would leave bits pointing at the other mask's data.
    m.bits = m.coverage.data();
    const QRectF br = raw_.boundingRect(g.index);
    // The glyph's offset from the pen, with the cropped columns added back: a left bearing of -0.4
    // and two empty columns give -1 + 2 = 1.
    m.dx = static_cast<int>(std::floor(br.left())) + x0;
    m.dy = static_cast<int>(std::floor(br.top())) + y0;
    masks_.push_back(std::move(m));
    g.mask = &masks_.back();
    return masks_.back();
}

// The plain sum of the advances per UTF-16 unit, without kerning, which is also how draw_plain and
// blend move the pen.
double LabelFace::advance(const QString& text)
{
    double w = 0.0;
    for (const QChar c : text)
        w += glyph(c.unicode()).advance;
    return w;
}

LabelFace& LabelFaces::get(const QFont& font)
{
    // One face per distinct font key. Callers and by_key_ hold pointers to the faces, so faces_
    // must not relocate them when another is added.
    const QString key = font.key();
    const auto it = by_key_.find(key);
    if (it != by_key_.end())
        return *it->second;
    faces_.emplace_back(font);
    by_key_.emplace(key, &faces_.back());
    return faces_.back();
}

QFont label_segment_font(const PointLabelSegment& seg)
{
    QFont f(seg.font_family.isEmpty() ? QStringLiteral("Arial Narrow") : seg.font_family);
    // Halves go to the even size, so 12.5 gives 12 and 13.5 gives 14. The floor of 1 is there
    // because QFont takes no pixel size of zero.
    f.setPixelSize(std::max(1, static_cast<int>(round_half_even(seg.font_px))));
    f.setItalic(seg.italic);
    f.setBold(seg.bold);
    f.setUnderline(seg.underline);
    return f;
}

// --- Heights ---

int two_decimals_text(double v, char* out)
{
    // Works on the magnitude and puts the sign back at the end. Returns the number of characters
    // written, with no terminating zero, or -1 with nothing written when the value is too large;
    // the negated comparison sends NaN there as well.
    const double a = std::fabs(v);
    // a * 100 below 2^52: every half between two integers is a double there.
    if (!(a < 4.5e13))
        return -1;
    // a * 100 exactly as x + e: a split into two halves of 26 bits, each times 100 exact.
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a), lo = a - hi;
    const double p = hi * 100.0, q = lo * 100.0;
    const double x = p + q;
    const double b = x - p;
    const double e = (p - (x - b)) + (q - b);
    // x is a * 100 rounded to the nearest double, so no integer or half lies strictly
    // between x and a * 100: x alone tells the side, but at a half, where e does, and at
    // an exact half the even neighbour is taken, as to_chars does.
    auto whole = static_cast<std::int64_t>(x);  // floor: x >= 0
    // 2.675 is stored slightly below its decimal value: x comes out as 267.5 but e is negative, so
    // the text is 2.67. 0.125 gives exactly 12.5 with e = 0, and the even 12 stays: 0.12. 0.375
    // gives 37.5, and the odd 37 goes up: 0.38.
    const double f = x - static_cast<double>(whole);
    if (f > 0.5 || (f == 0.5 && (e > 0.0 || (e == 0.0 && (whole & 1)))))
        ++whole;
    // Written backwards two digits at a time (a division by 100 per pair, not by 10 per
    // digit): the whole is below 4.5e15.
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    // At most 16 digits and the point are written, so 24 characters are enough.
    char back[24];
    char* at = back + sizeof back;
    auto pair = [&](std::uint64_t r) {
        *--at = kPairs[2 * r + 1];
        *--at = kPairs[2 * r];
    };
    auto w = static_cast<std::uint64_t>(whole);
    // For 1234.5 the whole is 123450: 50, the point, 34 and then 12 are put in from the back. For
    // 0.05 it is 5: the pair 05, the point, and a single 0.
    pair(w % 100);  // the cents
    *--at = '.';
    w /= 100;
    for (; w >= 100; w /= 100)
        pair(w % 100);
    if (w >= 10)
        pair(w);
    else
        *--at = static_cast<char>('0' + w);  // the leading digit, or the 0 of a value below 1
    int k = 0;
    // The sign bit is tested instead of v < 0, so -0.001 gives -0.00 and negative zero keeps its
    // minus, as with to_chars.
    if (std::signbit(v))
        out[k++] = '-';
    const auto n = static_cast<int>(back + sizeof back - at);
    std::memcpy(out + k, at, static_cast<std::size_t>(n));
    return k + n;
}

int fixed2_text(double v, char (&out)[kTwoDecimalsRoom])
{
    // Three steps: the fast path, then to_chars for larger finite values, then fixed() for
    // infinities, NaN and texts that do not fit. The last is cut to the buffer.
    const int n = two_decimals_text(v, out);
    if (n >= 0)
        return n;
    const auto res = std::to_chars(out, out + kTwoDecimalsRoom, v, std::chars_format::fixed, 2);
    if (res.ec == std::errc() && std::isfinite(v))
        return static_cast<int>(res.ptr - out);
    const QByteArray t = fixed(v, 2).toLatin1();
    const int m = std::min(kTwoDecimalsRoom, static_cast<int>(t.size()));
    std::copy_n(t.constData(), m, out);
    return m;
}

// --- Painter ---

namespace {

// Two decimals as fixed() writes them, without a QString per label.
int height_text(double v, char16_t* out, int cap)
{
    char buf[kTwoDecimalsRoom];
    const int n = std::min(cap, fixed2_text(v, buf));
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<char16_t>(buf[i]);
    return n;
}

// The pointer is valid only as long as the string lives unchanged.
const char16_t* units(const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); }

bool has_surrogates(const char16_t* text, int length)
{
    // The direct blend looks up one glyph per UTF-16 unit and cannot join a pair, so such texts go
    // through the queue, where the font reads the whole string.
    for (int i = 0; i < length; ++i)
        if (text[i] >= 0xD800 && text[i] <= 0xDFFF)
            return true;
    return false;
}

} // namespace

PointLabelPainter::PointLabelPainter(QPainter& painter, const SceneState& state, const PaintHooks& hooks, bool dark,
                                     LabelTarget target)
    : painter_(painter), state_(state), hooks_(hooks), normal_(dark ? QColor(255, 255, 255) : QColor(0, 0, 0)),
      target_(target)
{
    QImage* img = target.image;
    // Judged once, for the painter's state at construction: its clip and transform must stay the
    // same while labels are drawn. Pixels can be written directly only if a frame position less
    // the origin is exactly an image pixel, with no scaling or clipping in between.
    direct_ = img && img->format() == QImage::Format_ARGB32_Premultiplied && img->devicePixelRatio() == 1.0 &&
              !painter.hasClipping() && painter.transform().type() <= QTransform::TxTranslate &&
              painter.transform().dx() == -target.origin_x && painter.transform().dy() == -target.origin_y;
    if (direct_) {
        // bits() detaches a shared image first. The pointer is kept, so the image must not be
        // reallocated while this painter lives.
        target_bits_ = img->bits();
        target_bpl_ = img->bytesPerLine();
        target_width_ = img->width();
        target_height_ = img->height();
    }
    normal_pen_ = QPen(normal_, 1);
    normal_rgba_ = normal_.rgba();
    selected_pen_ = QPen(QColor(0, 120, 255), 2);
    key_.kind = QStringLiteral("point_label");
    key_.items.reserve(2);
    part_names_[0] = QStringLiteral("name");
    part_names_[1] = QStringLiteral("height");
    part_names_[2] = QStringLiteral("desc");
}

PointLabelPainter::~PointLabelPainter()
{
    // An exception leaving a destructor would end the program, so one from the last flush is
    // dropped.
    try {
        flush();
    } catch (...) {
    }
}

void PointLabelPainter::draw_plain(const Point& point, double display_height, QPointF screen_pos, double h,
                                   Parts parts)
{
    const double ppm = std::max(state_.scale, 1e-6);
    // Every label of a layer has the same size: its face is looked up once.
    if (!plain_face_ || h != plain_h_ || ppm != plain_ppm_) {
        // Views that round to the same pixel size share the face: a height of 2 at 5 or at 5.1
        // pixels per metre is 10 pixels both times.
        const int px = point_label_pixel_size(h, ppm);
        if (!plain_face_ || plain_px_ != px) {
            plain_face_ = &faces.get(_point_label_font_from_merged_style(DataMap(), h, ppm));
            plain_px_ = px;
        }
        plain_h_ = h;
        plain_ppm_ = ppm;
    }
    LabelFace& f = *plain_face_;
    // The first part starts right of and above the point: for h = 2 and ppm = 5 that is 6 pixels
    // right and 3 up.
    double x = screen_pos.x() + 0.6 * h * ppm;
    const double y = screen_pos.y() - 0.3 * h * ppm;
    bool first = true;
    auto part = [&](int which, const char16_t* text, int length) {
        // Only the width of the separator is used, nothing is drawn for it. An empty name still
        // counts as the first part, so the height keeps its place.
        if (!first)
            x += f.separator();
        first = false;
        // With plain_parts set the hooks are not asked, so parts that are deleted, selected or
        // recoloured would be drawn like any other.
        if (length > 0 && plain_parts) {
            // The blend walks the glyphs anyway: it moves the pen as the loop below would.
            if (draw_level(f, text, length, QPointF(x, y), normal_pen_, &x))
                return;
        } else if (length > 0) {
            key_.items.clear();
            key_.items.emplace_back(point.name);
            key_.items.emplace_back(part_names_[which]);
            draw_part(key_, f, text, length, QPointF(x, y), 0.0);
        }
        // Reached also when the hooks suppressed the part or the text was queued: the parts after
        // it stay where they were.
        for (int i = 0; i < length; ++i)
            x += f.glyph(text[i]).advance;
    };
    if (parts.name)
        part(0, units(point.name), static_cast<int>(point.name.size()));
    if (parts.height) {
        char16_t buf[80];
        part(1, buf, height_text(display_height, buf, 80));
    }
    if (parts.desc && !point.annotation.isEmpty())
        part(2, units(point.annotation), static_cast<int>(point.annotation.size()));
}

void PointLabelPainter::draw_segments(const std::vector<PointLabelSegment>& segments)
{
    for (const PointLabelSegment& seg : segments) {
        if (seg.text.isEmpty())
            continue;
        LabelFace& f = faces.get(label_segment_font(seg));
        draw_part(seg.key, f, units(seg.text), static_cast<int>(seg.text.size()), seg.anchor, seg.rotation_deg);
    }
}

void PointLabelPainter::draw_part(const PaintKey& key, LabelFace& face, const char16_t* text, int length,
                                  QPointF anchor, double rotation_deg)
{
    if (hooks_.is_scene_object_deleted(key) || hooks_.is_edit_drag_background_key_excluded(key))
        return;
    // A copy, so the override cannot change the shared pens. It is applied after the selection pen
    // and can therefore replace that too.
    QPen pen = hooks_.is_scene_object_selected(key) ? selected_pen_ : normal_pen_;
    hooks_.apply_pen_override(pen, key, state_.scale);
    if (std::abs(rotation_deg) > 1e-9) {
        draw_turned(face, text, length, anchor, rotation_deg, pen);
        return;
    }
    draw_level(face, text, length, anchor, pen);
}

bool PointLabelPainter::draw_level(LabelFace& face, const char16_t* text, int length, QPointF anchor, const QPen& pen,
                                   double* pen_x)
{
    // The anchor is cut to whole pixels for both ways of drawing, so a label does not shift when
    // it changes from one to the other.
    const int bx = static_cast<int>(anchor.x()), by = static_cast<int>(anchor.y());
    // The address comparison recognises the normal pen, known to be solid, without looking into
    // it; other pens must prove to be a solid line of plain colour.
    if (direct_ && face.plain() && (&pen == &normal_pen_ || (pen.style() == Qt::SolidLine &&
                                                            pen.brush().style() == Qt::SolidPattern)) &&
        !has_surrogates(text, length)) {
        blend(face, text, length, bx, by, &pen == &normal_pen_ ? normal_rgba_ : pen.color().rgba(), pen_x);
        return pen_x != nullptr;
    }
    queue_run(face, text, length, bx, by, pen);
    return false;
}

void PointLabelPainter::blend(LabelFace& face, const char16_t* text, int length, int bx, int by, QRgb colour,
                              double* pen_x)
{
    if (!blend_table_ready_ || colour != blend_colour_) {
        coverage_colour_.set(colour);
        blend_colour_ = colour;
        blend_table_ready_ = true;
    }
    const int w = target_width_, h = target_height_;
    const int ox = target_.origin_x, oy = target_.origin_y;
    uchar* bits = target_bits_;
    const qsizetype bpl = target_bpl_;
    double dx = 0.0;
    // The caller's pen keeps its fraction, while drawing starts from the whole pixel bx.
    double moved = pen_x ? *pen_x : 0.0;
    for (int i = 0; i < length; ++i) {
        LabelFace::Glyph& g = face.glyph(text[i]);
        const int gx = floor_to_int(bx + dx + 0.5);
        dx += g.advance;
        moved += g.advance;
        const LabelFace::Mask& m = face.mask(g);
        const int x0 = gx + m.dx - ox;
        const int y0 = by + m.dy - oy;
        // Tested after the advance has been added, so glyphs outside the image still move the pen.
        if (x0 >= w || y0 >= h || x0 + m.width <= 0 || y0 + m.height <= 0)
            continue;
        // The part of the mask inside the image: with x0 = -3 and a width of 8, columns 3 to 7 are
        // blended.
        const int mx0 = std::max(0, -x0), mx1 = std::min(m.width, w - x0);
        const int my1 = std::min(m.height, h - y0);
        for (int my = std::max(0, -y0); my < my1; ++my)
            blend_coverage_row(reinterpret_cast<QRgb*>(bits + (y0 + my) * bpl) + x0, m.bits + my * m.bytes_per_line, mx0, mx1,
                      w - x0, coverage_colour_);
    }
    if (pen_x)
        *pen_x = moved;
}

void PointLabelPainter::queue_run(LabelFace& face, const char16_t* text, int length, int bx, int by,
                                  const QPen& pen)
{
    // Consecutive texts of one face and pen gather into a single run; a change of either paints
    // what has gathered so far.
    if (run_.face != &face || run_.pen != pen) {
        flush();
        run_.face = &face;
        run_.pen = pen;
    }
    const QString s = QString::fromUtf16(text, length);
    const QVector<quint32> glyphs = face.raw().glyphIndexesForString(s);
    const QVector<QPointF> adv = face.raw().advancesForGlyphIndexes(glyphs);
    // Glyphs on whole pixels: one cached image per glyph instead of one per phase.
    double dx = 0.0;
    // Runs over glyphs, not characters: a surrogate pair can give fewer glyphs than the text has
    // units.
    for (int i = 0; i < glyphs.size(); ++i) {
        run_.glyphs.push_back(glyphs[i]);
        run_.positions.push_back(QPointF(std::floor(bx + dx + 0.5), by));
        dx += adv[i].x();
    }
}

void PointLabelPainter::draw_turned(LabelFace& face, const char16_t* text, int length, QPointF anchor,
                                    double rotation_deg, const QPen& pen)
{
    // Paints the queued texts first, so that this one lies above them as the call order asks.
    flush();
    const QString s = QString::fromUtf16(text, length);
    const QVector<quint32> glyphs = face.raw().glyphIndexesForString(s);
    const QVector<QPointF> adv = face.raw().advancesForGlyphIndexes(glyphs);
    QVector<QPointF> pos(glyphs.size());
    QPointF pen_pos(0, 0);
    for (int i = 0; i < glyphs.size(); ++i) {
        pos[i] = pen_pos;
        pen_pos += adv[i];
    }
    QGlyphRun run;
    run.setRawFont(face.raw());
    run.setGlyphIndexes(glyphs);
    run.setPositions(pos);
    run.setUnderline(face.font().underline());
    painter_.save();
    painter_.setPen(pen);
    // Glyph positions start at zero, so moving to the anchor before rotating turns the text about
    // its anchor.
    painter_.translate(anchor);
    painter_.rotate(rotation_deg);
    painter_.drawGlyphRun(QPointF(0, 0), run);
    painter_.restore();
}

void PointLabelPainter::flush()
{
    if (!run_.face || run_.glyphs.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(run_.face->raw());
    run.setGlyphIndexes(run_.glyphs);
    run.setPositions(run_.positions);
    run.setUnderline(run_.face->font().underline());
    painter_.setPen(run_.pen);
    painter_.drawGlyphRun(QPointF(0, 0), run);
    // Face and pen stay set, so the next text of the same kind continues without a new setup.
    run_.glyphs.clear();
    run_.positions.clear();
}

// --- Layout as segments ---

std::vector<PointLabelSegment> layout_point_label_segments_plain(const Point& point, QPointF screen_pos,
                                                                 const SceneState& state, double h,
                                                                 bool show_name, bool show_height, bool show_desc,
                                                                 double display_height)
{
    std::vector<PointLabelSegment> out;
    const double ppm = std::max(state.scale, 1e-6);
    const QFont font = _point_label_font_from_merged_style(DataMap(), h, ppm);
    LabelFace face(font);
    // The same start, separator and advances as in draw_plain; both must change together, or
    // segments and directly drawn labels no longer coincide.
    double x = screen_pos.x() + 0.6 * h * ppm;
    const double y = screen_pos.y() - 0.3 * h * ppm;
    auto add = [&](const char* part, const QString& text) {
        if (!out.empty())
            x += face.separator();
        PointLabelSegment seg;
        seg.key.kind = QStringLiteral("point_label");
        seg.key.items.emplace_back(point.name);
        seg.key.items.emplace_back(QString::fromLatin1(part));
        seg.text = text;
        seg.anchor = QPointF(x, y);
        // Already a whole, clamped pixel size, so the rounding in label_segment_font leaves it as
        // it is.
        seg.font_px = font.pixelSize();
        seg.italic = font.italic();
        seg.font_family = font.family();
        x += face.advance(text);
        out.push_back(std::move(seg));
    };
    if (show_name)
        add("name", point.name);
    if (show_height)
        add("height", fixed(display_height, 2));
    if (show_desc && !point.annotation.isEmpty())
        add("desc", point.annotation);
    return out;
}
