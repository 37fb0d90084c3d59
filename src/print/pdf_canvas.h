#pragma once
// The PDF writer of the tiled print: a page-description canvas over QPdfWriter at 72 dpi,
// in PDF points with the origin at the lower-left corner and y upward. Texts stand
// upright; dash arrays are in points; caps and joins use the PDF codes (cap 0 butt,
// 1 round, 2 square; join 0 mitre, 1 round, 2 bevel). The document is built in memory
// and reaches the disk only through save(), in one step, so a failure before it leaves
// no new file and an existing file unchanged.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPdfWriter;
class QPainterPath;
struct PdfPlainGlyphs;

// Font names of the PDF writer: TrueType files registered under a name, and the
// standard font "Helvetica". Registrations last for the process.
namespace pdf_fonts {
// Registers the TrueType file under the name; false when the file is not a font Qt can
// load. A file is loaded into the font database once per process.
bool register_ttf(const QString& name, const QString& path);
bool is_known(const QString& name);
// The font of a known name at a reference size; nullopt for an unknown name.
std::optional<QFont> font_of(const QString& name);
} // namespace pdf_fonts

struct PdfFontMetrics {
    double ascent = 0.0;  // above the baseline, points
    double descent = 0.0; // below the baseline, negative, points
};

class PdfCanvas {
public:
    explicit PdfCanvas(const QSizeF& first_page_pt);
    ~PdfCanvas();
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;

    void set_title(const QString& title);
    // Size of the pages begun after the next show_page().
    void set_page_size(const QSizeF& pt);
    // Ends the current page; the next drawing begins a new one.
    void show_page();
    // Finishes the document and writes it to the path in one step. Throws FileError.
    void save(const QString& path);
    // Finishes the document and gives its bytes. Throws FileError.
    QByteArray finish();
    // Writes a finished document to the path in one step. Throws FileError.
    static void write_file(const QString& path, const QByteArray& bytes);
    // Ends the current page and has the writer deflate it now, which it otherwise does
    // when the next page begins or the document ends; a blank page is begun, the last
    // of the document. The one costly step of a page that touches no font, so it may
    // run on another thread while nothing else uses this canvas.
    void close_page();

    void save_state();
    void restore_state();
    void clip_rect(double x, double y, double w, double h);
    // Intersects the clip with the closed polygon (even-odd).
    void clip_polygon(const QPolygonF& points);
    void translate(double dx, double dy);
    void rotate(double degrees);
    // PDF matrix [a b c d e f] applied to the current coordinates.
    void transform(double a, double b, double c, double d, double e, double f);

    void set_stroke_rgb(double r, double g, double b);
    void set_fill_rgb(double r, double g, double b);
    void set_line_width(double pt);
    void set_line_cap(int cap);
    void set_line_join(int join);
    // Empty pattern: solid.
    void set_dash(const std::vector<double>& pattern_pt, double phase = 0.0);

    void line(double x1, double y1, double x2, double y2);
    void lines(const std::vector<QLineF>& segments);
    void rect(double x, double y, double w, double h, bool stroke = true, bool fill = false);
    void circle(double cx, double cy, double r, bool stroke = true, bool fill = false);
    void polyline(const QPolygonF& points, bool closed, bool stroke = true, bool fill = false);
    void path(const QPainterPath& path, bool stroke = true, bool fill = false);

    // False (and the font unchanged) for an unknown name.
    bool set_font(const QString& name, double size_pt);
    // Text in the current font and fill colour, its baseline starting at (x, y).
    void draw_string(double x, double y, const QString& text);
    static double string_width(const QString& text, const QString& font_name, double size_pt);
    static std::optional<PdfFontMetrics> font_metrics(const QString& font_name, double size_pt);

private:
    struct Style {
        QColor stroke = Qt::black;
        QColor fill = Qt::black;
        double width = 1.0;
        Qt::PenCapStyle cap = Qt::FlatCap;
        Qt::PenJoinStyle join = Qt::MiterJoin;
        std::vector<double> dash;
        double dash_phase = 0.0;
        QString font_name;
        double font_size = 10.0;
    };

    void begin_page_if_needed();
    void start_page_if_needed();
    void leave_text_frame();
    void apply_page_transform();
    QPen stroke_pen() const;
    void paint(bool stroke, bool fill);
    // The plain glyphs of the writer's font of that name, the painter holding it.
    const PdfPlainGlyphs* drawn_glyphs(const QString& name);

    QBuffer buffer_;
    std::unique_ptr<QPdfWriter> writer_;
    QPainter painter_;
    Style style_;
    std::vector<Style> saved_;
    QSizeF next_size_;
    QString painter_font_; // the font name the painter holds, empty when unknown
    std::map<QString, std::shared_ptr<const PdfPlainGlyphs>> drawn_glyphs_;
    // The page frame while the painter stands in the scaled frame of texts.
    std::optional<QTransform> text_base_;
    double text_k_ = 0.0;
    bool page_pending_ = false;
    // True size of every page begun, for the page boxes the writer rounds to points.
    std::vector<QSizeF> page_sizes_;
};
