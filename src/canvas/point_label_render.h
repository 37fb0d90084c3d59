#pragma once
// Point labels of the point layer. A dense survey shows 10^5 labels at once, so texts
// are not shaped per call: every font of a pass keeps its glyphs by character (index,
// advance, coverage mask), and plain texts are blended straight into the layer image.
// Rotated, underlined or patterned texts, and painters that are not a plain image, go
// through Qt glyph runs.
#include "canvas/paint_hooks.h"
#include "canvas/pixel_blend.h"
#include "model/point.h"
#include "model/scene_state.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPen>
#include <QRawFont>
#include <QString>

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;

// One font of a paint pass.
class LabelFace {
public:
    explicit LabelFace(const QFont& font);
    struct Mask;
    struct Glyph {
        quint32 index = 0;
        double advance = 0.0;
        const Mask* mask = nullptr;  // in masks_, built on first blend
    };
    struct Mask {
        // Rows padded with zero coverage to a multiple of 4 bytes and 4 more, so that a
        // blend may read whole groups of 4 past the glyph's width.
        std::vector<uchar> coverage;
        const uchar* bits = nullptr;
        int width = 0, height = 0;
        qsizetype bytes_per_line = 0;
        int dx = 0, dy = 0;  // top-left relative to the pen position on the baseline
    };
    const QFont& font() const { return font_; }
    const QRawFont& raw() const { return raw_; }
    bool plain() const { return plain_; }  // no underline, strike-out or overline
    double separator() const { return separator_; }  // advance of " | "
    // Glyph of one UTF-16 code unit (surrogate halves map to glyph 0).
    Glyph& glyph(char16_t c) { return c < 256 && latin_known_[c] ? latin_[c] : glyph_slow(c); }
    const Mask& mask(Glyph& g) { return g.mask ? *g.mask : mask_slow(g); }
    double advance(const QString& text);

private:
    Glyph& glyph_slow(char16_t c);
    const Mask& mask_slow(Glyph& g);

    QFont font_;
    QRawFont raw_;
    bool plain_ = true;
    double separator_ = 0.0;
    Glyph latin_[256];
    bool latin_known_[256] = {};
    std::unordered_map<char16_t, Glyph> other_;
    std::deque<Mask> masks_;  // stable: blends hold a mask while the next is built
};

// The faces of one pass by font. References stay valid while faces are added (a label
// layer may use many sizes and styles).
class LabelFaces {
public:
    LabelFace& get(const QFont& font);
    std::size_t size() const { return faces_.size(); }

private:
    std::deque<LabelFace> faces_;
    std::unordered_map<QString, LabelFace*> by_key_;
};

// The font of a laid-out label part.
QFont label_segment_font(const PointLabelSegment& seg);

// Where labels are blended directly: an ARGB32 premultiplied image of device pixel ratio
// 1 whose pixel (0, 0) is the frame's (origin_x, origin_y) (one band or box of a layer
// image).
struct LabelTarget {
    QImage* image = nullptr;
    int origin_y = 0;
    int origin_x = 0;
};

class PointLabelPainter {
public:
    PointLabelPainter(QPainter& painter, const SceneState& state, const PaintHooks& hooks, bool dark,
                      LabelTarget target);
    ~PointLabelPainter();
    PointLabelPainter(const PointLabelPainter&) = delete;
    PointLabelPainter& operator=(const PointLabelPainter&) = delete;

    struct Parts {
        bool name = true, height = true, desc = true;
    };
    // The plain layout of one point: name, height (two decimals), description, on one
    // baseline from 0.6 h east and 0.3 h north of the point, " | " apart (not drawn).
    void draw_plain(const Point& point, double display_height, QPointF screen_pos, double h, Parts parts);
    void draw_segments(const std::vector<PointLabelSegment>& segments);
    // Sends the pending glyph run to the painter.
    void flush();

    LabelFaces faces;
    // No label part is selected, hidden, restyled or left out of a drag (the hooks'
    // point_layer_looks_plain): plain labels are drawn without asking per part.
    bool plain_parts = false;

private:
    void draw_part(const PaintKey& key, LabelFace& face, const char16_t* text, int length, QPointF anchor,
                   double rotation_deg);
    // A true return has added the advance of each glyph to *pen_x, in order.
    bool draw_level(LabelFace& face, const char16_t* text, int length, QPointF anchor, const QPen& pen,
                    double* pen_x = nullptr);
    void blend(LabelFace& face, const char16_t* text, int length, int bx, int by, QRgb colour, double* pen_x);
    void queue_run(LabelFace& face, const char16_t* text, int length, int bx, int by, const QPen& pen);
    void draw_turned(LabelFace& face, const char16_t* text, int length, QPointF anchor, double rotation_deg,
                     const QPen& pen);

    QPainter& painter_;
    const SceneState& state_;
    const PaintHooks& hooks_;
    QColor normal_;
    QPen normal_pen_, selected_pen_;
    QRgb normal_rgba_ = 0;
    LabelTarget target_;
    bool direct_ = false;
    uchar* target_bits_ = nullptr;
    qsizetype target_bpl_ = 0;
    int target_width_ = 0, target_height_ = 0;  // asked once: QImage's are library calls
    // A text colour through each coverage level, premultiplied, and what it leaves of
    // the pixel below.
    QRgb blend_colour_ = 0;
    bool blend_table_ready_ = false;
    CoverageColour coverage_colour_;
    LabelFace* plain_face_ = nullptr;
    int plain_px_ = 0;
    double plain_h_ = 0.0, plain_ppm_ = 0.0;  // what plain_px_ was found for
    PaintKey key_;
    QString part_names_[3];
    struct Run {
        LabelFace* face = nullptr;
        QPen pen;
        QVector<quint32> glyphs;
        QVector<QPointF> positions;
    } run_;
};

// v with two decimals as std::to_chars(fixed, 2) writes it (the exact value rounded, an
// exact half to even; "-" for every negative, -0.0 too) into out (24 chars at least);
// its length, or -1 when |v| is not below 4.5e13 (NaN too): those are left to to_chars.
int two_decimals_text(double v, char* out);
// The characters of fixed(v, 2) for any v, written into out; their count.
constexpr int kTwoDecimalsRoom = 340;  // any finite double with two decimals
int fixed2_text(double v, char (&out)[kTwoDecimalsRoom]);

// The plain layout as segments (the font of each part is the plain label font).
std::vector<PointLabelSegment> layout_point_label_segments_plain(const Point& point, QPointF screen_pos,
                                                                 const SceneState& state, double h,
                                                                 bool show_name, bool show_height, bool show_desc,
                                                                 double display_height);
