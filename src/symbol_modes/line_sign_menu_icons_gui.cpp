/*
 * Paints the menu pictures of line signs and attaches them to menu actions. A setter goes through
 * set_icon_safely to its icon function, which pairs one of the file's caches with a renderer for
 * cached_icon; a miss there runs the renderer. The renderers paint on a white square and take
 * their margins and middle line from Frame, mark positions mostly from every(), and pick the
 * drawing by comparing the sign's full name. Caches and counter are unlocked globals, so calls
 * belong on the interface thread.
 */
#include "symbol_modes/line_sign_menu_icons_gui.h"

#include "signs/line_sign_patterns.h"
#include "signs/line_sign_tiles.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

// Separate from the counter of the area icons; cached_icon raises it on each cache miss.
int g_renders = 0;

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

// Shared geometry of a line-sign picture of side s: the line runs between the margins.
struct Frame {
    // For a picture of 18 px: xl = 2, xr = 16, len = 14 and y0 = 9. The worked numbers in the
    // comments below use this size.
    double s, xl, xr, len, y0;
    explicit Frame(int size) : s(size), xl(2.0), xr(size - 2.0), len(size - 4.0), y0(size / 2.0) {}
};

// Positions start, start + d, ... while not beyond xr by more than tol (added, not multiplied,
// so a position landing on xr counts as the sign's own layout does).
std::vector<double> every(double start, double d, double xr, double tol)
{
    std::vector<double> out;
    // A zero, negative or NaN step gives no positions; the negated test is what catches NaN, and a
    // zero step would otherwise loop without end.
    if (!(d > 0.0))
        return out;
    // every(2, 14 / 3, 16, tol) gives 2, 6.67, 11.33 and 16. The tolerance keeps the last one even
    // if the repeated additions land a hair above 16.
    for (double x = start; x <= xr + tol; x += d)
        out.push_back(x);
    return out;
}

// The fence marks use the wider tolerance; vegetation, walls and railways use the finer one.
constexpr double kTolPx = 1e-6;
constexpr double kTolFine = 1e-9;

double r(double v) { return std::nearbyint(v); }

// A line in whole pixels, halves to even.
void line_px(QPainter& p, double x1, double y1, double x2, double y2)
{
    p.drawLine(QPointF(r(x1), r(y1)), QPointF(r(x2), r(y2)));
}

QPixmap white_pixmap(int s)
{
    QPixmap pix(s, s);
    pix.fill(kWhite);
    return pix;
}

// Flat caps make strokes stop at their coordinates, which keeps the gap around a network letter as
// wide as computed.
QPen main_pen(const QColor& c, double width)
{
    QPen pen(c, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setCosmetic(true);
    return pen;
}

// Cosmetic, so it stays one pixel wide under the unequal x and y scales that
// render_line_dxf_menu_pixmap sets on the painter.
QPen thin_pen(const QColor& c)
{
    QPen pen(c, 1.0);
    pen.setCosmetic(true);
    return pen;
}

// The painter's state is restored because callers go on drawing lines with their own pen after a
// disc, as the foundation dashes do.
void disc(QPainter& p, double x, double y, double radius, const QColor& c)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(x, y), radius, radius);
    p.restore();
}

bool icons_allowed()
{
    return menu_icons_enabled() && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

using Renderer = QPixmap (*)(const QString&, int);
using Cache = std::map<std::pair<QString, int>, QIcon>;

// An exception from the renderer passes through with nothing stored, so the next call draws again,
// though the failed attempt has been counted. A null icon for a disabled state or a height of zero
// or less is not stored either.
QIcon cached_icon(Cache& cache, Renderer render, const QString& name, int height)
{
    if (!icons_allowed() || height <= 0)
        return QIcon();
    const auto key = std::make_pair(name, height);
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    ++g_renders;
    const QIcon icon(render(name, height));
    return cache.emplace(key, icon).first->second;
}

// An action keeps whatever icon it had when the new one is null or drawing throws, so a failing
// picture cannot interrupt the building of a menu.
void set_icon_safely(QAction* action, const QString& name, int height, QIcon (*icon_of)(const QString&, int))
{
    if (!action || name.isEmpty())
        return;
    try {
        const QIcon icon = icon_of(name, height);
        if (!icon.isNull())
            action->setIcon(icon);
    } catch (...) {
    }
}

// ---- fences -----------------------------------------------------------------------------

const QString kMetal1m = QStringLiteral("ограды металлические высотой 1м и более");
// These names are compared whole and exactly, so they must match the callers' spelling character
// by character. A fence name that differs falls through to the squares in fence_marks.
const QString kMetalUnder1m = QStringLiteral("ограды металлические высотой менее 1м");
const QString kMetalFoundation = QStringLiteral("ограды металлические на каменном бетонном или кирпичном фундаменте");
const QString kStone1m = QStringLiteral("ограды каменные и железобетонные высотой 1м и более");
const QString kStoneUnder1m = QStringLiteral("ограды каменные и железобетонные высотой менее 1м");
const QString kWooden = QStringLiteral("ограды деревянные");
const QString kWoodenFoundation = QStringLiteral("ограды деревянные на каменном бетонном или кирпичном фундаменте");
const QString kWoodenCapital = QStringLiteral("ограды деревянные с капитальными опорами");
const QString kBarbed = QStringLiteral("ограждения из колючей проволоки");
const QString kSmoothWire = QStringLiteral("ограждения из гладкой проволоки");
const QString kWireMesh = QStringLiteral("ограждения из проволочной сетки вольеры");
const QString kHedge = QStringLiteral("изгороди легкие плетни и трельяжи");

// The names drawn as two lines. The list has to agree with the branches of fence_marks that use g:
// for a name left out here g is 0, and its connectors would shrink to points on the base line.
bool is_parallel_fence(const QString& n)
{
    return n == kMetalFoundation || n == kStone1m || n == kStoneUnder1m || n == kWoodenFoundation;
}

// Holds references to the painter and the frame, so it must not outlive the render call that made
// it. Here s is the step between marks and q their size, unlike Frame::s, which is the side of the
// picture.
struct FenceCtx {
    QPainter& p;
    const Frame& f;
    QColor color;
    QPen pen;
    double s, q;
};

void fence_squares(FenceCtx& c)
{
    c.p.save();
    c.p.setPen(thin_pen(kBlack));
    for (double x : every(c.f.xl + c.s / 2.0, c.s, c.f.xr, kTolPx)) {
        // The white fill hides the base line inside the square, which works because the line was
        // drawn before the marks. Outline and tick are black whatever the sign's colour.
        c.p.setBrush(kWhite);
        c.p.drawRect(QRectF(r(x - c.q / 2.0), r(c.f.y0 - c.q / 2.0), r(c.q), r(c.q)));
        const double y1 = c.f.y0 + c.q / 2.0;
        // A tick below the square, at least 1 px long so that it survives small sizes.
        line_px(c.p, x, y1, x, y1 + std::max(0.35 * c.q, 1.0));
    }
    c.p.restore();
}

// Puts dashes midway between the two lines, with a dot on every second one. With len = 14, d is 4
// and e is 1: dashes run 2-6, 7-11 and 12-16, and the middle one has the dot.
void fence_foundation_dashes(FenceCtx& c, double g)
{
    const double ym = c.f.y0 - g / 2.0;
    const double d = std::max(0.18 * c.f.len, 4.0);
    const double e = std::max(0.25 * d, 1.0);
    int n = 0;
    for (double x = c.f.xl; x < c.f.xr; x += d + e, ++n) {
        // Cuts the last dash at the right margin when a full one does not fit.
        const double end = std::min(x + d, c.f.xr);
        line_px(c.p, x, ym, end, ym);
        if (n % 2 == 1)
            disc(c.p, (x + end) / 2.0, ym, std::max(0.35 * g, 1.0), c.color);
    }
}

// Joins the upper line to the base line at each step. A positive pair_dx adds a second stroke
// beside the first, left out where it would pass the right margin.
void fence_connectors(FenceCtx& c, double top, double step, double pair_dx)
{
    for (double x : every(c.f.xl, step, c.f.xr, kTolPx)) {
        line_px(c.p, x, top, x, c.f.y0);
        if (pair_dx > 0.0 && x + pair_dx <= c.f.xr + kTolPx)
            line_px(c.p, x + pair_dx, top, x + pair_dx, c.f.y0);
    }
}

// The rise is subtracted because y grows downwards: ticks stand up from base.
void fence_ticks(FenceCtx& c, double start, double step, double base, double rise)
{
    for (double x : every(start, step, c.f.xr, kTolPx))
        line_px(c.p, x, base, x, base - rise);
}

void fence_barbed(FenceCtx& c)
{
    const double p = std::max(c.f.len / 2.0, 6.0);
    const double arm = 0.2 * p;
    for (double x : every(c.f.xl, p, c.f.xr, kTolPx)) {
        line_px(c.p, x - arm / 2.0, c.f.y0, x + arm / 2.0, c.f.y0);
        line_px(c.p, x, c.f.y0 - arm / 2.0, x, c.f.y0 + arm / 2.0);
        const double a = x + 0.2 * p;
        const double b = std::min(x + 0.8 * p, c.f.xr);
        // False at the cross on the right margin, where a piece would have to start beyond the end
        // of the line.
        if (b > a)
            line_px(c.p, a, c.f.y0, b, c.f.y0);
    }
}

void fence_smooth_wire(FenceCtx& c)
{
    const double radius = std::max(c.q / 2.0, 1.0);
    // The white ring covers the base line first and the coloured dot goes on top; the other order
    // would hide the dot. With s = 7 and q = 2 the ring's radius is 1 and the dot's 0.8, at x = 2,
    // 9 and 16.
    for (double x : every(c.f.xl, c.s, c.f.xr, kTolPx)) {
        c.p.save();
        c.p.setPen(thin_pen(kBlack));
        c.p.setBrush(kWhite);
        c.p.drawEllipse(QPointF(x, c.f.y0), radius, radius);
        c.p.restore();
        disc(c.p, x, c.f.y0, std::max(0.3 * radius, 0.8), c.color);
    }
}

void fence_wire_mesh(FenceCtx& c)
{
    // The factor is the cosine of 45 degrees: an arm of length 2 reaches 1.41 px sideways and as
    // much up or down.
    const double w = std::max(0.7 * c.q, 2.0) * 0.7071067811865476;
    int n = 0;
    for (double x : every(c.f.xl, c.s, c.f.xr, kTolPx)) {
        // Alternates the side: the first mark opens above the line like a V, the next one below
        // it.
        const double sigma = n++ % 2 == 0 ? 1.0 : -1.0;
        line_px(c.p, x - w, c.f.y0 - sigma * w, x, c.f.y0);
        line_px(c.p, x + w, c.f.y0 - sigma * w, x, c.f.y0);
    }
}

void fence_hedge(FenceCtx& c)
{
    const double l = std::max(0.7 * c.q, 2.0);
    // The strokes lean right at 50 degrees. With l = 2 a stroke from (2, 9) aims at (3.29, 7.47),
    // which line_px rounds to (3, 7).
    const double a = 50.0 * M_PI / 180.0;
    for (double x : every(c.f.xl, c.s, c.f.xr, kTolPx))
        line_px(c.p, x, c.f.y0, x + l * std::cos(a), c.f.y0 - l * std::sin(a));
}

// At menu size the floors decide: for len = 14 the gaps are 2.5, 2 and 3 px. The shares of the
// length take over from a length of roughly 33 to 38 px, depending on the name.
double parallel_gap(const QString& n, double len)
{
    if (n == kStoneUnder1m)
        return std::max(2.5, 0.07 * len);
    if (n == kWoodenFoundation)
        return std::max(2.0, 0.06 * len);
    return std::max(3.0, 0.08 * len);
}

// Draws over lines the renderer has already put down, with the sign's pen still set. The gap g is
// 0 for names without a second line, and their branches do not read it.
void fence_marks(FenceCtx& c, const QString& n, double g)
{
    const Frame& f = c.f;
    if (n == kMetalUnder1m) {
        for (double x : every(f.xl + c.s / 2.0, c.s, f.xr, kTolPx))
            disc(c.p, x, f.y0, c.q / 2.0, c.color);
    } else if (n == kMetalFoundation) {
        fence_foundation_dashes(c, g);
    } else if (n == kStone1m) {
        fence_connectors(c, f.y0 - g, std::max(f.len / 4.0, 4.0), 0.0);
    } else if (n == kStoneUnder1m) {
        // With len = 14, t is 4 and the pair distance 1: pairs stand at 2 and 3, 6 and 7, 10 and
        // 11, 14 and 15.
        const double t = std::max(f.len / 4.0, 4.0);
        fence_connectors(c, f.y0 - g, t, std::max(0.06 * t, 1.0));
    } else if (n == kWooden) {
        fence_ticks(c, f.xl + c.s / 2.0, c.s, f.y0, std::max(0.7 * c.q, 2.0));
    } else if (n == kWoodenFoundation) {
        const double u = std::max(f.len / 3.0, 3.0);
        fence_connectors(c, f.y0 - g, u, 0.0);
        // Starting half a step in places the ticks midway between the connectors; they rise from
        // the upper line, not the base line.
        fence_ticks(c, f.xl + u / 2.0, u, f.y0 - g, std::max(0.16 * u, 2.0));
    } else if (n == kWoodenCapital) {
        // With len = 14, cc is 7 and the supports stand at 2, 9 and 16. The ticks start a quarter
        // step in and advance by half steps, at 3.75, 7.25, 10.75 and 14.25, so two fall between
        // neighbouring supports and none on a support.
        const double cc = std::max(f.len / 2.0, 4.0);
        for (double x : every(f.xl, cc, f.xr, kTolPx))
            disc(c.p, x, f.y0, std::max(0.05 * cc, 1.0), c.color);
        fence_ticks(c, f.xl + cc / 4.0, cc / 2.0, f.y0, std::max(0.16 * cc / 2.0, 2.0));
    } else if (n == kBarbed) {
        fence_barbed(c);
    } else if (n == kSmoothWire) {
        fence_smooth_wire(c);
    } else if (n == kWireMesh) {
        fence_wire_mesh(c);
    } else if (n == kHedge) {
        fence_hedge(c);
    } else {
        fence_squares(c);  // metal 1 m and higher, and any name outside the catalog
    }
}

// ---- networks ---------------------------------------------------------------------------

struct NetworkLetter {
    const char* block_name;
    const char* letter;
};

const std::vector<NetworkLetter>& network_letters()
{
    // The literals are read back with QString::fromUtf8, so the source has to stay UTF-8 encoded.
    // Lookup is a linear scan for the exact name.
    static const std::vector<NetworkLetter> rows = {
        {"водопровод наземный", "В"},
        {"водопровод подземный", "В"},
        {"теплотрасса наземная", "Т"},
        {"теплотрасса подземная", "Т"},
        {"канализация подземная", "К"},
        {"ливневая канализация подземная", "Кл"},
        {"напорная канализация", "Кн"},
        {"дренаж подземный", "Д"},
        {"газопровод наземный", "Г"},
        {"газопровод подземный", "Г"},
        {"линии связи воздушные", "V"},
        {"линии связи подземные", "V"},
        {"линии связи", "V"},
        {"кабели высокого напряжения подземный", "Э"},
        {"кабели низкого напряжения подземный", "Э"},
    };
    return rows;
}

// Uses the caller's pen and empty brush, so the circles are outlines. An unknown name gets a plain
// line.
void draw_vegetation_circles(QPainter& p, const Frame& f, const QString& n)
{
    if (n == QStringLiteral("полосы кустарников и живые изгороди")) {
        // With len = 14 the step is 2.8, which gives six circles from 2 to 16 with radii
        // alternating between 0.8 and 1.4.
        const double s = std::max(f.len / 5.0, 2.5);
        int i = 0;
        for (double x : every(f.xl, s, f.xr, kTolFine)) {
            const double radius = i++ % 2 == 0 ? std::max(0.08 * s, 0.8) : std::max(0.16 * s, 1.4);
            p.drawEllipse(QPointF(x, f.y0), radius, radius);
        }
    } else if (n == QStringLiteral("полосы древесных насаждений высотой до 4м шириной до 1м")) {
        const double t = std::max(f.len / 4.0, 3.0);
        const double radius = std::max(0.13 * t, 1.4);
        for (double x : every(f.xl, t, f.xr, kTolFine))
            p.drawEllipse(QPointF(x, f.y0), radius, radius);
    } else if (n == QStringLiteral("полосы древесных насаждений высотой более 4м шириной до 1м")) {
        // Starts half a step in, unlike the two rows above: with len = 14 the step is 5, and
        // circles of radius 2 stand at 4.5, 9.5 and 14.5, clear of both margins.
        const double t = std::max(f.len / 3.0, 5.0);
        const double radius = std::max(0.14 * t, 2.0);
        for (double x : every(f.xl + t / 2.0, t, f.xr, kTolFine))
            p.drawEllipse(QPointF(x, f.y0), radius, radius);
    } else {
        p.drawLine(QPointF(f.xl, f.y0), QPointF(f.xr, f.y0));
    }
}

// One cache per family, because the key is just name and height and the renderers draw the same
// name differently.
Cache g_networks, g_fences, g_vegetation, g_walls, g_railways, g_tiles;

} // namespace

// A name without a row gives a null string; the network picture then shows the broken line without
// a letter.
QString lines_networks_menu_icon_letter(const QString& block_name)
{
    for (const NetworkLetter& row : network_letters())
        if (block_name == QString::fromUtf8(row.block_name))
            return QString::fromUtf8(row.letter);
    return QString();
}

QPixmap render_lines_networks_menu_pixmap(const QString& block_name, int size)
{
    QPixmap pix = white_pixmap(size);
    const Frame f(size);
    const QColor color = line_sign_default_style(block_name).color;
    const QString letter = lines_networks_menu_icon_letter(block_name);
    QFont font(QStringLiteral("Arial"));
    font.setItalic(true);
    font.setPixelSize(std::max(7, size - 7));
    const QFontMetricsF fm(font);
    const double w = letter.isEmpty() ? 0.0 : fm.horizontalAdvance(letter);
    // Leaves 1 px of air on both sides of the letter. Without a letter the gap is 4 px, so at size
    // 18 the line runs from 2 to 7 and from 11 to 16.
    const double gap = std::max(w + 2.0, 4.0);
    const double gap_start = f.s / 2.0 - gap / 2.0;
    const double gap_end = f.s / 2.0 + gap / 2.0;
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(main_pen(color, 1.5));
    line_px(p, f.xl, f.y0, gap_start, f.y0);
    line_px(p, gap_end, f.y0, f.xr, f.y0);
    if (!letter.isEmpty()) {
        p.setPen(QPen(color));
        p.setFont(font);
        // drawText places the baseline, so the text is shifted down by half of ascent minus
        // descent. With an ascent of 10 and a descent of 2 the baseline is y0 + 4, and the
        // letter's box extends 6 px either way from the line.
        p.drawText(QPointF(r(f.s / 2.0 - w / 2.0), r(f.y0 + (fm.ascent() - fm.descent()) / 2.0)), letter);
    }
    return pix;
}

QPixmap render_lines_fences_menu_pixmap(const QString& block_name, int size)
{
    QPixmap pix = white_pixmap(size);
    const Frame f(size);
    // These defaults take effect for names outside the catalog, drawn as squares; the two-line
    // fences and the barbed wire work out their own steps from the length.
    double s = 5.0;
    double q = 2.0;
    const QString& n = block_name;
    if (n == kMetal1m || n == kMetalUnder1m || n == kWooden || n == kWoodenCapital || n == kWireMesh || n == kHedge) {
        // For len = 14 this gives a step of 4.67 and marks of 2 px; marks starting at the left
        // margin then also land on the right one.
        s = std::max(f.len / 3.0, 3.0);
        q = std::max(s / 6.0, 2.0);
    } else if (n == kSmoothWire) {
        s = std::max(f.len / 2.0, 4.0);
        q = std::max(s / 10.0, 2.0);
    }
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    FenceCtx c{p, f, line_sign_default_style(n).color, main_pen(line_sign_default_style(n).color, 1.5), s, q};
    p.setPen(c.pen);
    const bool parallel = is_parallel_fence(n);
    const double g = parallel ? parallel_gap(n, f.len) : 0.0;
    // The lines have to come before fence_marks, whose white squares and rings cover parts of
    // them.
    if (!parallel && n != kBarbed)
        line_px(p, f.xl, f.y0, f.xr, f.y0);
    if (parallel) {
        line_px(p, f.xl, f.y0, f.xr, f.y0);
        line_px(p, f.xl, f.y0 - g, f.xr, f.y0 - g);
    }
    fence_marks(c, n, g);
    return pix;
}

QPixmap render_lines_vegetation_menu_pixmap(const QString& block_name, int size)
{
    QPixmap pix = white_pixmap(size);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBlack, 1.0));
    p.setBrush(Qt::NoBrush);
    draw_vegetation_circles(p, Frame(size), block_name);
    return pix;
}

QPixmap render_lines_walls_menu_pixmap(const QString& block_name, int size)
{
    QPixmap pix = white_pixmap(size);
    const Frame f(size);
    // At size 18 the band lies between yt = 9.16 and yb = 11.16, with the floor of 2 px setting
    // its thickness.
    const double yb = 0.62 * f.s;
    const double a = std::max(0.08 * f.s, 2.0);
    const double yt = yb - a;
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(QPointF(f.xl, yt), QPointF(f.xr, yb)), kBlack);
    p.setPen(QPen(kBlack, 1.0));
    p.drawLine(QPointF(f.xl, yt), QPointF(f.xr, yt));
    p.drawLine(QPointF(f.xl, yb), QPointF(f.xr, yb));
    const double h = std::max(0.9 * a, 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlack);
    // The teeth hang from the band's lower edge with their tips down. At size 18 the step is the
    // floor of 4 px, so they stand at 2, 6, 10 and 14.
    for (double x : every(f.xl, std::max(f.len / 5.0, 4.0), f.xr, kTolFine))
        p.drawPolygon(QPolygonF({QPointF(x - 0.45 * h, yb), QPointF(x + 0.45 * h, yb), QPointF(x, yb + h)}));
    // Names other than this one get an extra line at half the height of the picture.
    if (block_name != QStringLiteral("стенки подпорные каменные")) {
        p.setPen(QPen(kBlack, 1.0));
        p.drawLine(QPointF(f.xl, f.s / 2.0), QPointF(f.xr, f.s / 2.0));
    }
    return pix;
}

QPixmap render_lines_railways_menu_pixmap(const QString& block_name, int size)
{
    QPixmap pix = white_pixmap(size);
    const Frame f(size);
    const double yb = 0.62 * f.s;
    const double a = std::max(0.12 * f.s, 3.0);
    const double yt = yb - a;
    // How far the cross strokes stick out beyond both rails. At size 18 the rails are at 8.16 and
    // 11.16, so the strokes run from 12.16 to 7.16, at x = 2, 8 and 14.
    const double e = std::max(0.08 * a, 1.0);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBlack, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(f.xl, yb), QPointF(f.xr, yb));
    p.drawLine(QPointF(f.xl, yt), QPointF(f.xr, yt));
    for (double x : every(f.xl, std::max(f.len / 4.0, 6.0), f.xr, kTolFine))
        p.drawLine(QPointF(x, yb + e), QPointF(x, yt - e));
    if (block_name != QStringLiteral("железные дороги"))
        p.drawLine(QPointF(f.xl, f.s / 2.0), QPointF(f.xr, f.s / 2.0));
    return pix;
}

QPixmap render_line_dxf_menu_pixmap(const QString& block_name, int size)
{
    QPixmap pix = white_pixmap(size);
    const std::optional<LineSignBlockData> tile = get_line_sign_block_data(block_name);
    // A name without tile data gives a white picture, which is not a null icon: it is cached and
    // set on the action.
    if (!tile)
        return pix;
    const double period = std::max(tile->period_x, 1e-6);
    // One period of the tile fills the width between the margins; the floor on the period avoids
    // dividing by zero.
    const double hs = std::max(size - 4.0, 1.0) / period;
    double lo = 0.0, hi = 0.0;
    bool any = false;
    for (const auto& [a, b] : tile->lines)
        for (double y : {a.y(), b.y()}) {
            // The first y seen replaces the starting zeros, so a tile lying wholly above or below
            // 0 does not have 0 drawn into its range.
            lo = any ? std::min(lo, y) : y;
            hi = any ? std::max(hi, y) : y;
            any = true;
        }
    const double span = any ? std::max(hi - lo, 1e-6) : period;
    const double centre = any ? (lo + hi) / 2.0 : 0.0;
    // Height is squeezed separately when the tile would be too tall. With size 18, a period of 7
    // and y from -5 to 5, hs is 2 and vs is 14 / 10 = 1.4. A flat tile has a span of 1e-6, and hs
    // is used for both.
    const double vs = std::min(hs, (size - 4.0) / span);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The calls act on a point in reverse order: the tile is first centred on y = 0, then scaled
    // and flipped to y down, then moved to the left margin and half height.
    p.translate(2.0, size / 2.0);
    p.scale(hs, -vs);
    p.translate(0.0, -centre);
    p.setPen(thin_pen(tile->default_color));
    for (const auto& [a, b] : tile->lines)
        p.drawLine(a, b);
    return pix;
}

// The cache and the renderer must belong together in these functions: sharing a cache between two
// renderers would return whichever picture was drawn first for a name.
QIcon line_block_menu_icon(const QString& n, int h) { return cached_icon(g_networks, render_lines_networks_menu_pixmap, n, h); }
QIcon lines_fences_menu_icon(const QString& n, int h) { return cached_icon(g_fences, render_lines_fences_menu_pixmap, n, h); }
QIcon lines_vegetation_menu_icon(const QString& n, int h)
{
    return cached_icon(g_vegetation, render_lines_vegetation_menu_pixmap, n, h);
}
QIcon lines_walls_menu_icon(const QString& n, int h) { return cached_icon(g_walls, render_lines_walls_menu_pixmap, n, h); }
QIcon lines_railways_menu_icon(const QString& n, int h)
{
    return cached_icon(g_railways, render_lines_railways_menu_pixmap, n, h);
}
QIcon line_dxf_block_menu_icon(const QString& n, int h) { return cached_icon(g_tiles, render_line_dxf_menu_pixmap, n, h); }

// The setters go through the icon functions, so actions with the same name and height share one
// cached picture.
void set_action_line_block_icon(QAction* a, const QString& n, int h) { set_icon_safely(a, n, h, line_block_menu_icon); }
void set_action_lines_fences_icon(QAction* a, const QString& n, int h) { set_icon_safely(a, n, h, lines_fences_menu_icon); }
void set_action_lines_vegetation_icon(QAction* a, const QString& n, int h)
{
    set_icon_safely(a, n, h, lines_vegetation_menu_icon);
}
void set_action_lines_walls_icon(QAction* a, const QString& n, int h) { set_icon_safely(a, n, h, lines_walls_menu_icon); }
void set_action_lines_railways_icon(QAction* a, const QString& n, int h)
{
    set_icon_safely(a, n, h, lines_railways_menu_icon);
}
void set_action_line_dxf_icon(QAction* a, const QString& n, int h) { set_icon_safely(a, n, h, line_dxf_block_menu_icon); }

// Sums the misses of the file's caches; the area icons are counted apart, in menu_icon_renders().
int line_sign_menu_icon_renders() { return g_renders; }
