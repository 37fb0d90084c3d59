#include "print/pdf_canvas.h"

#include "app/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QRawFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageLayout>
#include <QPageSize>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

// The printable ASCII characters of a font that shaping leaves alone: each is its own
// glyph with its own advance whatever stands beside it. A text made only of them is laid
// out from this table: a sheet of a large site carries some 10^4 labels, and shaping each
// one cost more than writing it. The widths and the drawing each use a table of their
// own: the writer's font (at its resolution) has advances of its own.
struct PdfPlainGlyphs {
    static constexpr char first = 0x20, last = 0x7e;
    QRawFont raw;
    std::array<quint32, 128> glyph{}; // 0: the character is shaped
    std::array<qreal, 128> advance{}; // at the reference size

    bool covers(const QString& text) const
    {
        for (const QChar ch : text)
            if (ch.unicode() >= 128 || glyph[ch.unicode()] == 0)
                return false;
        return true;
    }
};

namespace {

// Texts are laid out at this pixel size and scaled down to the wanted size, so widths
// and metrics carry no hinting or rounding of small sizes.
constexpr int kReferencePx = 1000;

// A loaded font file: its family and the weight and slant that pick it out of the
// family (a bold italic file registers under the same family as the regular one).
struct FontFace {
    QString family; // empty: the file is not a font Qt can load
    int weight = QFont::Normal;
    bool italic = false;
};

struct FontRegistry {
    std::map<QString, FontFace> faces_by_name;  // PDF font name -> face
    std::map<QString, FontFace> faces_by_file;  // absolute path -> face
    std::map<QString, QFontMetricsF> metrics;   // PDF font name -> reference metrics
    std::map<QString, PdfPlainGlyphs> plain;    // PDF font name -> its plain glyphs
};

FontRegistry& registry()
{
    static FontRegistry r;
    return r;
}

// The file is read into memory once, so the font stays usable when the file goes away.
FontFace face_of_file(const QString& path)
{
    FontRegistry& r = registry();
    const QString key = QFileInfo(path).absoluteFilePath();
    const auto it = r.faces_by_file.find(key);
    if (it != r.faces_by_file.end())
        return it->second;
    FontFace face;
    QFile file(key);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray data = file.readAll();
        const int id = QFontDatabase::addApplicationFontFromData(data);
        if (id >= 0) {
            face.family = QFontDatabase::applicationFontFamilies(id).value(0);
            const QRawFont raw(data, kReferencePx);
            if (raw.isValid()) {
                face.weight = raw.weight();
                face.italic = raw.style() != QFont::StyleNormal;
            }
        }
    }
    r.faces_by_file[key] = face;
    return face;
}

QFont reference_font(const FontFace& face)
{
    QFont f(face.family);
    f.setWeight(face.weight);
    f.setItalic(face.italic);
    f.setPixelSize(kReferencePx);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The entry of `map` for a font name, made from the font on first use; null for a name
// that names no font.
template <class Map, class Make>
auto* made_for_font(Map& map, const QString& name, Make make)
{
    auto it = map.find(name);
    if (it == map.end()) {
        const std::optional<QFont> f = pdf_fonts::font_of(name);
        if (!f)
            return static_cast<decltype(&it->second)>(nullptr);
        it = map.emplace(name, make(*f)).first;
    }
    return &it->second;
}

const QFontMetricsF* metrics_of(const QString& name)
{
    return made_for_font(registry().metrics, name, [](const QFont& f) { return QFontMetricsF(f); });
}

// The glyphs and advances that shaping gives to the string, laid out on one line.
bool shaped_glyphs(const QFont& font, QPaintDevice* device, const QString& text, QVector<quint32>& glyphs,
                   QVector<QPointF>& at)
{
    QTextLayout layout(text, font, device);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    glyphs.clear();
    at.clear();
    for (const QGlyphRun& r : runs) {
        glyphs += r.glyphIndexes();
        at += r.positions();
    }
    return !runs.isEmpty();
}

// Each character is kept only where shaping gives, beside every other kept character
// on both sides, its own glyph at the sum of the advances before it: no ligature, no
// kerning, no contextual form.
PdfPlainGlyphs make_plain_glyphs(const QFont& reference, QPaintDevice* device = nullptr)
{
    const QFont font = device ? QFont(reference, device) : reference;
    PdfPlainGlyphs t;
    t.raw = QRawFont::fromFont(font);
    if (!t.raw.isValid())
        return t;
    QString all;
    for (char c = PdfPlainGlyphs::first; c <= PdfPlainGlyphs::last; ++c) {
        const QVector<quint32> g = t.raw.glyphIndexesForString(QString(QLatin1Char(c)));
        if (g.size() != 1 || g[0] == 0)
            continue;
        const QVector<QPointF> adv = t.raw.advancesForGlyphIndexes(g, QRawFont::UseDesignMetrics);
        t.glyph[static_cast<unsigned char>(c)] = g[0];
        t.advance[static_cast<unsigned char>(c)] = adv.value(0).x();
        all += QLatin1Char(c);
    }
    QVector<quint32> glyphs;
    QVector<QPointF> at;
    for (const QChar c : all) {
        QString probe = c;
        for (const QChar other : all)
            probe += other + QString(c);
        bool same = shaped_glyphs(font, device, probe, glyphs, at) && glyphs.size() == probe.size();
        qreal x = at.value(0).x();
        for (int i = 0; same && i < probe.size(); ++i) {
            const ushort u = probe[i].unicode();
            same = glyphs[i] == t.glyph[u] && at[i].x() == x && at[i].y() == at[0].y();
            x += t.advance[u];
        }
        if (!same)
            t.glyph[c.unicode()] = 0;
    }
    return t;
}

const PdfPlainGlyphs* plain_glyphs_of(const QString& name)
{
    const PdfPlainGlyphs* g =
        made_for_font(registry().plain, name, [](const QFont& f) { return make_plain_glyphs(f); });
    return g && g->raw.isValid() ? g : nullptr;
}

QColor rgb01(double r, double g, double b)
{
    auto c = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    return QColor::fromRgbF(c(r), c(g), c(b));
}

QByteArray fixed6(double v)
{
    return QByteArray::number(v, 'f', 6);
}

// QPdfWriter rounds page sizes to whole points. Every page object's box is rewritten
// with the true size, padded to the same length so the cross-reference offsets hold.
void patch_media_boxes(QByteArray& pdf, const std::vector<QSizeF>& sizes)
{
    const QByteArray tag = "/MediaBox [0 0 ";
    int from = 0;
    for (const QSizeF& s : sizes) {
        const int at = pdf.indexOf(tag, from);
        if (at < 0)
            return;
        const int start = at + tag.size();
        const int end = pdf.indexOf(']', start);
        if (end < 0)
            return;
        from = end;
        const QByteArray written = pdf.mid(start, end - start);
        const QByteArray expected = fixed6(std::round(s.width())) + ' ' + fixed6(std::round(s.height()));
        QByteArray exact = fixed6(s.width()) + ' ' + fixed6(s.height());
        if (written != expected || exact.size() > written.size())
            continue;
        exact.append(QByteArray(written.size() - exact.size(), ' '));
        pdf.replace(start, written.size(), exact);
    }
}

} // namespace

namespace pdf_fonts {

bool register_ttf(const QString& name, const QString& path)
{
    const FontFace face = face_of_file(path);
    if (face.family.isEmpty())
        return false;
    FontRegistry& r = registry();
    r.faces_by_name[name] = face;
    r.metrics.erase(name);
    r.plain.erase(name);
    return true;
}

bool is_known(const QString& name)
{
    return name == QLatin1String("Helvetica") || registry().faces_by_name.count(name) != 0;
}

std::optional<QFont> font_of(const QString& name)
{
    const FontRegistry& r = registry();
    const auto it = r.faces_by_name.find(name);
    if (it != r.faces_by_name.end())
        return reference_font(it->second);
    if (name == QLatin1String("Helvetica"))
        return reference_font(FontFace{name});
    return std::nullopt;
}

} // namespace pdf_fonts

PdfCanvas::PdfCanvas(const QSizeF& first_page_pt) : next_size_(first_page_pt)
{
    buffer_.open(QIODevice::WriteOnly);
    writer_ = std::make_unique<QPdfWriter>(&buffer_);
    writer_->setResolution(72);
    writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
    // Painting begins with the first drawing, so that the title set meanwhile is part
    // of the document information.
    page_pending_ = true;
}

PdfCanvas::~PdfCanvas()
{
    if (painter_.isActive())
        painter_.end();
}

void PdfCanvas::set_title(const QString& title)
{
    writer_->setTitle(title);
}

void PdfCanvas::set_page_size(const QSizeF& pt)
{
    next_size_ = pt;
}

void PdfCanvas::show_page()
{
    begin_page_if_needed();
    page_pending_ = true;
    // A new page starts from the initial graphics state.
    while (!saved_.empty())
        restore_state();
    style_ = Style();
}

void PdfCanvas::begin_page_if_needed()
{
    leave_text_frame();
    start_page_if_needed();
}

// Texts share one scaled frame while they follow each other; any other drawing returns
// to the page frame first.
void PdfCanvas::leave_text_frame()
{
    if (!text_base_)
        return;
    painter_.setWorldTransform(*text_base_);
    text_base_.reset();
}

void PdfCanvas::start_page_if_needed()
{
    if (!page_pending_)
        return;
    page_pending_ = false;
    // The size goes to the writer before the page break, which takes it.
    writer_->setPageSize(QPageSize(next_size_, QPageSize::Point));
    if (!painter_.isActive()) {
        if (!painter_.begin(writer_.get()))
            throw FileError(QStringLiteral("Не удалось создать документ PDF."));
    } else {
        writer_->newPage();
    }
    page_sizes_.push_back(next_size_);
    painter_font_.clear();
    apply_page_transform();
}

void PdfCanvas::apply_page_transform()
{
    text_base_.reset();
    painter_.setClipping(false);
    // The writer's own page height (whole points) is where its y axis turns over.
    painter_.setWorldTransform(QTransform(1, 0, 0, -1, 0, writer_->height()));
    painter_.setRenderHint(QPainter::Antialiasing, true);
}

void PdfCanvas::save(const QString& path)
{
    write_file(path, finish());
}

QByteArray PdfCanvas::finish()
{
    if (!painter_.isActive())
        begin_page_if_needed(); // a document has at least one page
    if (painter_.isActive() && !painter_.end())
        throw FileError(QStringLiteral("Не удалось завершить документ PDF."));
    buffer_.close();
    QByteArray bytes = buffer_.data();
    patch_media_boxes(bytes, page_sizes_);
    return bytes;
}

void PdfCanvas::close_page()
{
    begin_page_if_needed();
    if (!writer_->newPage())
        throw FileError(QStringLiteral("Не удалось создать документ PDF."));
    page_sizes_.push_back(next_size_);
}

void PdfCanvas::write_file(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Не удалось записать файл PDF: %1 (%2)").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(QStringLiteral("Не удалось записать файл PDF: %1 (%2)").arg(path, file.errorString()));
}

void PdfCanvas::save_state()
{
    begin_page_if_needed();
    saved_.push_back(style_);
    painter_.save();
}

void PdfCanvas::restore_state()
{
    if (saved_.empty())
        return;
    leave_text_frame();
    style_ = saved_.back();
    saved_.pop_back();
    painter_.restore();
    painter_font_.clear();
}

void PdfCanvas::clip_rect(double x, double y, double w, double h)
{
    begin_page_if_needed();
    painter_.setClipRect(QRectF(x, y, w, h), painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void PdfCanvas::clip_polygon(const QPolygonF& points)
{
    begin_page_if_needed();
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addPolygon(points);
    path.closeSubpath();
    painter_.setClipPath(path, painter_.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void PdfCanvas::translate(double dx, double dy)
{
    begin_page_if_needed();
    painter_.translate(dx, dy);
}

void PdfCanvas::rotate(double degrees)
{
    begin_page_if_needed();
    painter_.rotate(degrees);
}

void PdfCanvas::transform(double a, double b, double c, double d, double e, double f)
{
    begin_page_if_needed();
    painter_.setWorldTransform(QTransform(a, b, c, d, e, f), true);
}

void PdfCanvas::set_stroke_rgb(double r, double g, double b)
{
    style_.stroke = rgb01(r, g, b);
}

void PdfCanvas::set_fill_rgb(double r, double g, double b)
{
    style_.fill = rgb01(r, g, b);
}

void PdfCanvas::set_line_width(double pt)
{
    style_.width = std::isfinite(pt) ? std::max(0.0, pt) : 1.0;
}

void PdfCanvas::set_line_cap(int cap)
{
    style_.cap = cap == 1 ? Qt::RoundCap : cap == 2 ? Qt::SquareCap : Qt::FlatCap;
}

void PdfCanvas::set_line_join(int join)
{
    style_.join = join == 1 ? Qt::RoundJoin : join == 2 ? Qt::BevelJoin : Qt::MiterJoin;
}

void PdfCanvas::set_dash(const std::vector<double>& pattern_pt, double phase)
{
    style_.dash = pattern_pt;
    style_.dash_phase = phase;
}

QPen PdfCanvas::stroke_pen() const
{
    // A zero width would be a cosmetic pen in Qt; the PDF's thinnest line stands in.
    const double w = std::max(style_.width, 0.01);
    QPen pen(style_.stroke, w, Qt::SolidLine, style_.cap, style_.join);
    if (!style_.dash.empty()) {
        // Qt measures dashes in pen widths.
        QVector<qreal> d;
        for (double v : style_.dash)
            d.push_back(std::max(0.01, v / w));
        if (d.size() % 2 == 1)
            d += d;
        pen.setDashPattern(d);
        pen.setDashOffset(style_.dash_phase / w);
    }
    return pen;
}

void PdfCanvas::paint(bool stroke, bool fill)
{
    begin_page_if_needed();
    painter_.setPen(stroke ? stroke_pen() : QPen(Qt::NoPen));
    painter_.setBrush(fill ? QBrush(style_.fill) : QBrush(Qt::NoBrush));
}

void PdfCanvas::line(double x1, double y1, double x2, double y2)
{
    paint(true, false);
    painter_.drawLine(QLineF(x1, y1, x2, y2));
}

void PdfCanvas::lines(const std::vector<QLineF>& segments)
{
    if (segments.empty())
        return;
    paint(true, false);
    painter_.drawLines(segments.data(), static_cast<int>(segments.size()));
}

void PdfCanvas::rect(double x, double y, double w, double h, bool stroke, bool fill)
{
    paint(stroke, fill);
    painter_.drawRect(QRectF(x, y, w, h));
}

void PdfCanvas::circle(double cx, double cy, double r, bool stroke, bool fill)
{
    paint(stroke, fill);
    painter_.drawEllipse(QPointF(cx, cy), r, r);
}

void PdfCanvas::polyline(const QPolygonF& points, bool closed, bool stroke, bool fill)
{
    if (points.size() < 2)
        return;
    paint(stroke, fill);
    if (closed)
        painter_.drawPolygon(points);
    else
        painter_.drawPolyline(points);
}

void PdfCanvas::path(const QPainterPath& p, bool stroke, bool fill)
{
    paint(stroke, fill);
    painter_.drawPath(p);
}

bool PdfCanvas::set_font(const QString& name, double size_pt)
{
    if (!pdf_fonts::is_known(name) || !std::isfinite(size_pt))
        return false;
    style_.font_name = name;
    style_.font_size = size_pt;
    return true;
}

const PdfPlainGlyphs* PdfCanvas::drawn_glyphs(const QString& name)
{
    auto it = drawn_glyphs_.find(name);
    if (it == drawn_glyphs_.end()) {
        auto table = std::make_shared<PdfPlainGlyphs>(make_plain_glyphs(painter_.font(), writer_.get()));
        it = drawn_glyphs_.emplace(name, std::move(table)).first;
    }
    return it->second->raw.isValid() ? it->second.get() : nullptr;
}

void PdfCanvas::draw_string(double x, double y, const QString& text)
{
    if (text.isEmpty())
        return;
    const QString name = style_.font_name.isEmpty() ? QStringLiteral("Helvetica") : style_.font_name;
    start_page_if_needed();
    // The painter keeps its font between texts: setting it anew costs the writer a font
    // change per text.
    if (name != painter_font_) {
        const std::optional<QFont> font = pdf_fonts::font_of(name);
        if (!font)
            return;
        painter_.setFont(*font);
        painter_font_ = name;
    }
    const double k = style_.font_size / kReferencePx;
    if (!(k > 0.0) || !std::isfinite(k))
        return;
    if (!text_base_ || text_k_ != k) {
        if (!text_base_)
            text_base_ = painter_.worldTransform();
        painter_.setWorldTransform(QTransform(k, 0, 0, -k, 0, 0) * *text_base_);
        text_k_ = k;
    }
    painter_.setPen(QPen(style_.fill));
    const PdfPlainGlyphs* plain = drawn_glyphs(name);
    // Qt keeps glyph positions in 64ths of an int; a start beyond them is left to Qt.
    const bool in_reach = std::abs(x / k) < 1e7 && std::abs(y / k) < 1e7;
    if (!plain || !in_reach || !plain->covers(text)) {
        painter_.drawText(QPointF(x / k, -y / k), text);
        return;
    }
    QVarLengthArray<quint32, 32> glyphs(text.size());
    QVarLengthArray<QPointF, 32> at(text.size());
    qreal advance = 0.0;
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text[i].unicode();
        glyphs[i] = plain->glyph[u];
        at[i] = QPointF(advance, 0.0);
        advance += plain->advance[u];
    }
    QGlyphRun run;
    run.setRawFont(plain->raw);
    run.setRawData(glyphs.constData(), at.constData(), glyphs.size());
    // Qt keeps glyph positions in 64ths, cut toward zero: a shaped text cuts its start
    // once and adds the advances, so the start is cut here the same way, before the
    // advances are added (else a text across x = 0 moves by a 64th).
    const auto cut = [](double v) { return static_cast<int>(v * 64.0) / 64.0; };
    painter_.drawGlyphRun(QPointF(cut(x / k), cut(-y / k)), run);
}

double PdfCanvas::string_width(const QString& text, const QString& font_name, double size_pt)
{
    const QString name = pdf_fonts::is_known(font_name) ? font_name : QStringLiteral("Helvetica");
    const PdfPlainGlyphs* plain = plain_glyphs_of(name);
    if (plain && plain->covers(text)) {
        qreal w = 0.0;
        for (const QChar ch : text)
            w += plain->advance[ch.unicode()];
        return w * size_pt / kReferencePx;
    }
    const QFontMetricsF* m = metrics_of(name);
    return m ? m->horizontalAdvance(text) * size_pt / kReferencePx : 0.0;
}

std::optional<PdfFontMetrics> PdfCanvas::font_metrics(const QString& font_name, double size_pt)
{
    const QFontMetricsF* m = metrics_of(font_name);
    if (!m)
        return std::nullopt;
    // Qt gives the descent as a positive distance below the baseline.
    return PdfFontMetrics{m->ascent() * size_pt / kReferencePx, -m->descent() * size_pt / kReferencePx};
}
