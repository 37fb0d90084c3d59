/*
 * Draws small square menu pictures with QPainter and hands them out as cached icons. A public icon
 * function owns a static cache and passes it to cached() with a render lambda; cached() checks
 * that pixmaps may be made, looks the icon up, and draws and stores it on a miss. The renderers
 * start from a white square, pick a drawing by symbol id and paint over it, most shapes being
 * scaled through fit(). The switch, the counter and the caches are plain process-wide state
 * without locks, so the functions belong on the interface thread, as QPixmap does.
 */
#include "symbol_modes/area_menu_icons_gui.h"

#include "app/runtime_bootstrap.h"
#include "areas/boulder_pattern.h"
#include "areas/reed_pattern.h"
#include "areas/surface_fills.h"
#include "signs/block_icons.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

// Counts cache misses, including those whose drawing threw and ended as a white square.
int g_renders = 0;
bool g_icons_on = true;

// The cast also rejects a bare QCoreApplication or QGuiApplication, so a console tool linking this
// code gets null icons instead of creating a QPixmap.
bool pixmaps_allowed()
{
    return g_icons_on && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

QPixmap white_square(int s)
{
    QPixmap pix(s, s);
    pix.fill(QColor(255, 255, 255));
    return pix;
}

using Cache = std::map<std::pair<QString, int>, QIcon>;

// The null icon is returned before the cache is touched, so a call made too early or while icons
// are off leaves no entry behind, and a later call can still draw the picture.
QIcon cached(Cache& cache, const QString& name, int height, const std::function<QPixmap(int)>& render)
{
    if (!pixmaps_allowed())
        return QIcon();
    const auto key = std::make_pair(name, height);
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    ++g_renders;
    QIcon icon;
    // A renderer that throws yields a plain white icon, and that icon is stored like a good one:
    // the same name and height are not tried again in this process.
    try {
        icon = QIcon(render(height));
    } catch (...) {
        icon = QIcon(white_square(height));
    }
    return cache.emplace(key, icon).first->second;
}

// Cosmetic means the width is in device pixels whatever transform the painter has; flat caps end a
// stroke at its end point instead of half a width beyond it.
QPen cosmetic_pen(const QColor& c, double width = 1.0)
{
    QPen pen(c, width);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Slightly below the middle: for s = 18 the point is (9, 9.36).
QPointF centre(int s) { return {0.5 * s, 0.52 * s}; }

// A group stated in model units with y up, fitted as a whole into the 2 px margin about
// the centre point.
std::function<QPointF(const QPointF&)> fit(const std::vector<QPointF>& pts, int s, double factor = 1.0)
{
    // The group must hold at least one point, since the box starts from the first; draw_segments
    // returns before calling when it has none.
    double minx = pts.front().x(), maxx = minx, miny = pts.front().y(), maxy = miny;
    for (const QPointF& p : pts) {
        minx = std::min(minx, p.x());
        maxx = std::max(maxx, p.x());
        miny = std::min(miny, p.y());
        maxy = std::max(maxy, p.y());
    }
    // The floor avoids dividing by zero for a group that is flat in one direction. The other
    // direction then sets the scale, as for a single vertical stroke.
    const double w = std::max(maxx - minx, 1e-6), h = std::max(maxy - miny, 1e-6);
    const double usable = s - 4.0;
    const double scale = std::min(usable / w, usable / h) * factor;
    const double bx = (minx + maxx) / 2.0, by = (miny + maxy) / 2.0;
    const QPointF c = centre(s);
    // Everything is captured by value, so the returned function outlives this call. The minus sign
    // turns y up into the painter's y down.
    return [=](const QPointF& p) { return QPointF(c.x() + (p.x() - bx) * scale, c.y() - (p.y() - by) * scale); };
}

// The segments are fitted together, so the caller's units cancel out and just the proportions
// between the segments matter. Y points up in the input.
void draw_segments(QPainter& p, const std::vector<std::pair<QPointF, QPointF>>& segs, const QColor& c, int s,
                   double width = 1.0)
{
    std::vector<QPointF> all;
    for (const auto& [a, b] : segs) {
        all.push_back(a);
        all.push_back(b);
    }
    if (all.empty())
        return;
    const auto to = fit(all, s);
    p.setPen(cosmetic_pen(c, width));
    p.setBrush(Qt::NoBrush);
    for (const auto& [a, b] : segs)
        p.drawLine(to(a), to(b));
}

// Unlike draw_segments this does no fitting: r is already in pixels of the picture.
void draw_circle(QPainter& p, double r, const QColor& c, int s, double width)
{
    p.setPen(cosmetic_pen(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre(s), r, r);
}

// The library block's black-on-white picture in the area colour.
QPixmap tinted_block(const QString& block, const QColor& c, int s)
{
    QImage img = block_menu_icon(block, s).toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // t is the darkness of the pixel, 0 for white and 1 for black, and mix moves a channel
            // from 255 towards the colour by that share. Grey 128 with a channel of 139 gives t =
            // 0.498 and 255 - 116 * 0.498 = 197, so smoothed edges stay smooth.
            const double t = 1.0 - qGray(img.pixel(x, y)) / 255.0;
            auto mix = [t](int v) { return static_cast<int>(std::nearbyint(255.0 + (v - 255.0) * t)); };
            img.setPixel(x, y, qRgb(mix(c.red()), mix(c.green()), mix(c.blue())));
        }
    return QPixmap::fromImage(img);
}

void draw_block(QPainter& p, const QString& block, const QColor& c, int s, double rotation_deg = 0.0)
{
    p.save();
    // The turn is about the middle of the square, which takes the shift to the origin, the
    // rotation and the shift back in this order. Corners the turned pixmap no longer covers keep
    // the white already there; save and restore keep the transform from later drawing.
    if (rotation_deg != 0.0) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(s / 2.0, s / 2.0);
        p.rotate(rotation_deg);
        p.translate(-s / 2.0, -s / 2.0);
    }
    p.drawPixmap(0, 0, tinted_block(block, c, s));
    p.restore();
}

// Serves stone, gravel (turned by 45 degrees) and boulder when its outline cannot be loaded.
const QString STONE_BLOCK = QStringLiteral("348_Скопления_камней");
const QString BUSH_BLOCK = QStringLiteral("395_2_Кустарники_заросли");

void draw_grass_strokes(QPainter& p, const QColor& c, int s, int count, double height, double gap)
{
    std::vector<std::pair<QPointF, QPointF>> segs;
    const double x0 = 0.5 * s - gap * (count - 1) / 2.0;
    for (int i = 0; i < count; ++i)
        segs.push_back({{x0 + i * gap, 0.0}, {x0 + i * gap, height}});
    draw_segments(p, segs, c, s);
}

// The reed tuft's three outlines turned a quarter turn counter-clockwise about their
// centre and fitted as one group; the grass picture without them.
void draw_reed(QPainter& p, const QColor& c, int s)
{
    const std::optional<ReedPattern> reed = load_reed_pattern();
    if (!reed) {
        draw_grass_strokes(p, c, s, 2, 0.34 * s, 0.12 * s);
        return;
    }
    std::vector<QPointF> all;
    for (const std::vector<QPointF>& poly : *reed)
        all.insert(all.end(), poly.begin(), poly.end());
    double minx = all[0].x(), maxx = minx, miny = all[0].y(), maxy = miny;
    for (const QPointF& q : all) {
        minx = std::min(minx, q.x());
        maxx = std::max(maxx, q.x());
        miny = std::min(miny, q.y());
        maxy = std::max(maxy, q.y());
    }
    const double cx = (minx + maxx) / 2.0, cy = (miny + maxy) / 2.0;
    // Maps an offset (dx, dy) from the centre to (-dy, dx): with y up, a point one unit to the
    // right of the centre ends one unit above it.
    auto turn = [cx, cy](const QPointF& q) { return QPointF(-(q.y() - cy), q.x() - cx); };
    std::vector<QPointF> turned;
    for (const QPointF& q : all)
        turned.push_back(turn(q));
    // The fit has to use the turned points, because the quarter turn swaps the width and height of
    // the group.
    const auto to = fit(turned, s);
    p.setPen(cosmetic_pen(c));
    p.setBrush(c);
    for (const std::vector<QPointF>& poly : *reed) {
        if (poly.size() < 3)
            continue;
        QPolygonF screen;
        for (const QPointF& q : poly)
            screen << to(turn(q));
        p.drawPolygon(screen);
    }
}

// An id that matches no branch paints nothing, so its icon is a blank white square and is cached
// as such.
void draw_area_picture(QPainter& p, const QString& id, const QColor& c, int s)
{
    const double h = 0.24 * s;
    // These look like pixel positions, but draw_segments refits them and flips y, so adding to y
    // moves a point up: the second windfall stroke rises to the right.
    const QPointF left(0.5 * s - h, 0.52 * s), right(0.5 * s + h, 0.52 * s);
    if (id == QLatin1String("forest"))
        draw_circle(p, 0.22 * s, c, s, 1.2);
    else if (id == QLatin1String("sparse_forest")) {
        const double r = 0.2 * s;
        // The circle comes first because it also sets the pen for the ground line below it. For s
        // = 18, r is 3.6 and the line touches the circle's bottom at y = 12.96, running from x =
        // 7.02 to 12.42.
        draw_circle(p, r, c, s, 1.1);
        p.drawLine(QPointF(0.5 * s - 0.55 * r, 0.52 * s + r), QPointF(0.5 * s + 0.95 * r, 0.52 * s + r));
    } else if (id == QLatin1String("forest_regrowth"))
        draw_circle(p, 0.12 * s, c, s, 1.1);
    else if (id == QLatin1String("garden"))
        draw_circle(p, 0.16 * s, c, s, 1.1);
    else if (id == QLatin1String("windfall"))
        draw_segments(p, {{left, right}, {left, QPointF(right.x(), right.y() + 0.75 * h)}}, c, s);
    else if (id == QLatin1String("clearcut"))
        draw_segments(p, {{left, right}, {left, QPointF(left.x(), left.y() + 0.85 * h)}}, c, s);
    else if (id == QLatin1String("grass"))
        draw_grass_strokes(p, c, s, 2, 0.34 * s, 0.12 * s);
    else if (id == QLatin1String("reed"))
        draw_reed(p, c, s);
    else if (id == QLatin1String("tall_grass"))
        draw_grass_strokes(p, c, s, 3, 0.38 * s, 0.1 * s);
    else if (id == QLatin1String("bush"))
        draw_block(p, BUSH_BLOCK, c, s);
    else if (id == QLatin1String("lawn")) {
        QFont f(QStringLiteral("Arial"));
        // 13 px letters at s = 18; the floor of 7 px takes over from s = 12 downwards.
        f.setPixelSize(std::max(7, s - 5));
        p.setFont(f);
        p.setPen(cosmetic_pen(c));
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral(".v."));
    } else if (id == QLatin1String("stone"))
        draw_block(p, STONE_BLOCK, c, s);
    else if (id == QLatin1String("gravel"))
        draw_block(p, STONE_BLOCK, c, s, 45.0);
    else if (id == QLatin1String("boulder")) {
        const std::optional<std::vector<QPointF>> poly = load_boulder_pattern();
        if (!poly || poly->size() < 3) {
            draw_block(p, STONE_BLOCK, c, s, 45.0);
            return;
        }
        // The factor shrinks the outline to 70 percent of the usable square: its longer side is
        // 9.8 px of 14 at s = 18.
        const auto to = fit(*poly, s, 0.7);
        QPolygonF screen;
        for (const QPointF& q : *poly)
            screen << to(q);
        p.setPen(cosmetic_pen(c));
        p.setBrush(c);
        p.drawPolygon(screen);
    } else if (id == QLatin1String("talus")) {
        p.setPen(cosmetic_pen(c));
        p.setBrush(c);
        p.drawEllipse(centre(s), 0.09 * s, 0.09 * s);
    } else if (id == QLatin1String("bog")) {
        // The stroke at y + d, the longest, ends up on top after the flip in draw_segments. Its
        // width of 0.48 * s governs the scale, so the group fills the width between the margins.
        const double y = 0.52 * s, d = 0.07 * s, x = 0.5 * s;
        draw_segments(p,
                      {{{x - 0.08 * s, y - d}, {x + 0.08 * s, y - d}},
                       {{x - 0.17 * s, y}, {x + 0.17 * s, y}},
                       {{x - 0.24 * s, y + d}, {x + 0.24 * s, y + d}}},
                      c, s, 1.1);
    }
}

// Ids without an entry are drawn in black.
QColor area_colour(const QString& id)
{
    static const std::map<QString, QColor> colours = {
        {"stone", QColor(139, 69, 19)}, {"gravel", QColor(139, 69, 19)}, {"talus", QColor(139, 69, 19)},
        {"boulder", QColor(120, 72, 0)}, {"bog", QColor(0, 128, 0)},
    };
    const auto it = colours.find(id);
    return it == colours.end() ? QColor(0, 0, 0) : it->second;
}

QPixmap render_area(const QString& id, int s)
{
    QPixmap pix = white_square(s);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    draw_area_picture(p, id, area_colour(id), s);
    return pix;
}

QPixmap render_surface_outline(const QString& id, int s)
{
    QPixmap pix = white_square(s);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(139, 69, 19), 1.2);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setBrush(Qt::NoBrush);
    // Half of the drawable side: 6.5 px for s = 18, and at least 1 px for tiny pictures so that
    // the scales below stay positive.
    const double half = s / 2.0, usable = std::max(half - 2.5, 1.0);
    if (id == QLatin1String("polygonal_surface")) {
        const std::vector<QPointF>& base = polygonal_base_polygon();
        if (base.size() < 3)
            return pix;
        double minx = base[0].x(), maxx = minx, miny = base[0].y(), maxy = miny;
        for (const QPointF& q : base) {
            minx = std::min(minx, q.x());
            maxx = std::max(maxx, q.x());
            miny = std::min(miny, q.y());
            maxy = std::max(maxy, q.y());
        }
        // A base without width or height counts as one unit there, which keeps the divisions below
        // defined.
        const double w = maxx - minx == 0.0 ? 1.0 : maxx - minx, h = maxy - miny == 0.0 ? 1.0 : maxy - miny;
        const double k = std::min(usable / (w / 2), usable / (h / 2)) * 0.92;
        // The negative angle is applied with y up, before the flip below, so the polygon appears
        // turned 25 degrees clockwise. The scale was taken from the box before the turn.
        const double mx = (minx + maxx) / 2, my = (miny + maxy) / 2, a = -25.0 * M_PI / 180.0;
        QPolygonF ring;
        for (const QPointF& q : base) {
            const double x = (q.x() - mx) * k, y = (q.y() - my) * k;
            ring << QPointF(half + x * std::cos(a) - y * std::sin(a), half - (x * std::sin(a) + y * std::cos(a)));
        }
        p.setPen(pen);
        p.drawPolygon(ring);
    } else if (id == QLatin1String("spotted_surface")) {
        const std::array<double, 3>& e = spotted_ellipse_params();
        // Makes the horizontal radius e[0] * k equal to 0.92 * usable, 5.98 px at s = 18; the
        // other radius follows by the same factor, so the ellipse keeps its shape.
        const double k = usable * 2 * 0.92 / std::max(2 * e[0], 1e-6);
        p.setPen(pen);
        p.translate(half, half);
        // QPainter::rotate turns clockwise for positive angles, hence the minus. An e[2] of 40
        // gives rotate(-15), an ellipse leaning 15 degrees counter-clockwise.
        p.rotate(-(e[2] - 25.0)); // counter-clockwise on screen
        p.drawEllipse(QPointF(0, 0), e[0] * k, e[1] * k);
    } else if (id == QLatin1String("gabion_surface")) {
        // The colour has to change before setPen, because the painter keeps its own copy of the
        // pen.
        pen.setColor(QColor(0, 0, 0));
        p.setPen(pen);
        const double r = usable * 0.92;
        QPolygonF hex;
        for (int i = 0; i < 6; ++i) {
            // Starting at 90 degrees puts a corner at the top: for s = 18 the first one is at (9,
            // 3.02).
            const double a = (90.0 + 60.0 * i) * M_PI / 180.0;
            hex << QPointF(half + r * std::cos(a), half - r * std::sin(a));
        }
        p.drawPolygon(hex);
    }
    return pix;
}

// A path that is no file, or a file that does not parse as SVG, gives a white square. The icon
// cache keeps it, so a file put there later is not seen in the same process.
QPixmap render_svg(const QString& path, int s)
{
    QPixmap pix = white_square(s);
    if (!QFileInfo(path).isFile())
        return pix;
    QSvgRenderer svg(path);
    if (!svg.isValid())
        return pix;
    const QRectF box = svg.viewBoxF();
    // Without a usable view box the drawing is stretched over the whole square; otherwise its
    // proportions are kept. A 24 x 12 box at s = 18 is scaled by 0.75 * 0.92 = 0.69 to 16.56 x
    // 8.28, placed at (0.72, 4.86).
    QRectF target(0, 0, s, s);
    if (box.width() > 1e-6 && box.height() > 1e-6) {
        const double scale = std::min(s / box.width(), s / box.height()) * 0.92;
        const double w = box.width() * scale, h = box.height() * scale;
        target = QRectF((s - w) / 2.0, (s - h) / 2.0, w, h);
    }
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, target);
    return pix;
}

} // namespace

QIcon area_symbol_menu_icon(const QString& id, int height_px)
{
    // A cache per picture family, because the key holds just the id and height: the same id in
    // another family must not return this picture.
    static Cache cache;
    return cached(cache, id, height_px, [id](int s) { return render_area(id, s); });
}

QIcon surface_outline_menu_icon(const QString& id, int height_px)
{
    static Cache cache;
    return cached(cache, id, height_px, [id](int s) { return render_surface_outline(id, s); });
}

QIcon svg_file_menu_icon(const QString& svg_path, int height_px)
{
    static Cache cache;
    // Keyed by absolute path, so a relative and an absolute spelling of one file share an icon. A
    // relative path is resolved against the working directory at the time of the call.
    const QString path = QFileInfo(svg_path).absoluteFilePath();
    return cached(cache, path, height_px, [path](int s) { return render_svg(path, s); });
}

// The file's existence is not checked here; render_svg turns a missing one into a white square.
QString symbol_icon_path(const QString& file_name)
{
    return program_folder() + QStringLiteral("/условные_знаки/icon/") + file_name;
}

QString delete_area_symbol_icon_path(bool dark)
{
    return symbol_icon_path(dark ? QStringLiteral("clear_sign_dark.svg") : QStringLiteral("clear_sign.svg"));
}

int menu_icon_renders() { return g_renders; }

// Switching off leaves the caches as they are, so icons drawn earlier are served again once it is
// on. The line sign icons obey the same switch through menu_icons_enabled().
void set_menu_icons_enabled(bool on) { g_icons_on = on; }
bool menu_icons_enabled() { return g_icons_on; }
