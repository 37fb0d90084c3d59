#pragma once
// The painter operations the line-sign drawers use, so that the same drawers paint the
// canvas (through a QPainter carrying the world-to-screen transform) and fill recorders
// for output and tests.
#include <QColor>
#include <QFont>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <QTransform>

#include <optional>
#include <vector>

class QPainter;

class SignCanvas {
public:
    virtual ~SignCanvas() = default;
    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void set_pen(const QPen& pen) = 0;
    virtual void set_no_pen() = 0;
    virtual void set_brush(const QColor& color) = 0;
    virtual void set_no_brush() = 0;
    virtual void draw_line(const QPointF& a, const QPointF& b) = 0;
    virtual void draw_polygon(const QPolygonF& polygon) = 0;
    virtual void draw_ellipse(const QPointF& centre, double rx, double ry) = 0;
    // On-screen letters only: text in device pixels, centred by the caller.
    virtual void set_identity_transform() = 0;
    virtual void translate(const QPointF& by) = 0;
    virtual void rotate(double degrees) = 0;
    virtual void set_font(const QFont& font) = 0;
    virtual void draw_text(const QPointF& at, const QString& text) = 0;
    // Optional: a letter in world units for outputs that write text themselves.
    virtual bool has_world_text() const { return false; }
    virtual void record_world_text(double /*east*/, double /*north*/, double /*direction_rad*/,
                                   const QString& /*text*/, double /*height_m*/, const QColor& /*color*/)
    {
    }
    // Optional: the lines from here on belong above the outlines drawn so far.
    virtual void begin_overlay_lines() {}
};

class QPainterSignCanvas final : public SignCanvas {
public:
    // The painter's transform now is what letters are drawn in (device pixels).
    explicit QPainterSignCanvas(QPainter& painter);
    void save() override;
    void restore() override;
    void set_pen(const QPen& pen) override;
    void set_no_pen() override;
    void set_brush(const QColor& color) override;
    void set_no_brush() override;
    void draw_line(const QPointF& a, const QPointF& b) override;
    void draw_polygon(const QPolygonF& polygon) override;
    void draw_ellipse(const QPointF& centre, double rx, double ry) override;
    void set_identity_transform() override;
    void translate(const QPointF& by) override;
    void rotate(double degrees) override;
    void set_font(const QFont& font) override;
    void draw_text(const QPointF& at, const QString& text) override;

private:
    QPainter& p_;
    QTransform device_;
};

// Keeps every primitive with the pen and brush it was drawn with (tests, outputs).
class RecordingSignCanvas final : public SignCanvas {
public:
    enum class Kind { line, polygon, ellipse, screen_text, world_text };
    struct Item {
        Kind kind = Kind::line;
        std::vector<QPointF> points;  // line: 2; polygon: its corners; ellipse/text: 1
        double rx = 0.0;
        double ry = 0.0;
        std::optional<QPen> pen;       // none: no pen
        std::optional<QColor> brush;   // none: no brush
        QString text;
        double height = 0.0;           // world text: letter height in metres
        double direction = 0.0;        // world text: radians
        QColor text_color;
        bool overlay = false;          // after begin_overlay_lines
    };

    explicit RecordingSignCanvas(bool world_text = true) : world_text_(world_text) {}
    const std::vector<Item>& items() const { return items_; }
    std::vector<Item> of_kind(Kind k) const;
    int save_depth() const { return depth_; }

    void save() override;
    void restore() override;
    void set_pen(const QPen& pen) override { state_.pen = pen; }
    void set_no_pen() override { state_.pen.reset(); }
    void set_brush(const QColor& color) override { state_.brush = color; }
    void set_no_brush() override { state_.brush.reset(); }
    void draw_line(const QPointF& a, const QPointF& b) override;
    void draw_polygon(const QPolygonF& polygon) override;
    void draw_ellipse(const QPointF& centre, double rx, double ry) override;
    void set_identity_transform() override {}
    void translate(const QPointF&) override {}
    void rotate(double) override {}
    void set_font(const QFont&) override {}
    void draw_text(const QPointF& at, const QString& text) override;
    bool has_world_text() const override { return world_text_; }
    void record_world_text(double east, double north, double direction_rad, const QString& text, double height_m,
                           const QColor& color) override;
    void begin_overlay_lines() override { overlay_ = true; }

private:
    struct State {
        std::optional<QPen> pen;
        std::optional<QColor> brush;
    };
    Item item(Kind k) const;
    bool world_text_;
    bool overlay_ = false;
    int depth_ = 0;
    State state_;
    std::vector<State> stack_;
    std::vector<Item> items_;
};
