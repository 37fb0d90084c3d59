/*
 * Draws a library block centred on a white square pixmap and keeps each result for the life of the
 * process, keyed by program folder, block name and size. A block that fails to load is cached as
 * its white square too, so the same key does not try it again.
 */
#include "signs/block_icons.h"

#include "app/runtime_bootstrap.h"
#include "signs/block_drawing.h"

#include <QPainter>

#include <map>
#include <tuple>

namespace {

int g_renders = 0;

QPixmap render_icon(const QString& block_name, int size)
{
    ++g_renders;
    QPixmap pix(size, size);
    pix.fill(Qt::white);
    std::shared_ptr<const BlockGraphics> g;
    try {
        g = get_block_graphics(block_name);
    } catch (...) {
        return pix;
    }
    const std::array<double, 4> box = graphics_local_bbox(*g);
    const double w = std::max(box[2] - box[0], 1e-9), h = std::max(box[3] - box[1], 1e-9);
    const double usable = std::max(size - 4.0, 1.0);
    // One factor for both axes keeps the proportions: size 18 leaves 14 usable pixels, so a 2 x 1
    // box is scaled by 7. The 1e-9 floors avoid division by zero.
    const double s = usable / std::max(w, h);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing, true);
    QTransform t;
    t.translate(size / 2.0, size / 2.0);
    t.scale(s, -s);
    t.translate(-(box[0] + box[2]) / 2.0, -(box[1] + box[3]) / 2.0);
    p.setTransform(t);
    draw_block_gfx_local(p, *g, SignColors{Qt::black, Qt::black, Qt::white});
    return pix;
}

} // namespace

QPixmap block_menu_icon(const QString& block_name, int height_px)
{
    static std::map<std::tuple<QString, QString, int>, QPixmap> cache;
    const auto key = std::make_tuple(program_folder(), block_name, height_px);
    const auto hit = cache.find(key);
    if (hit != cache.end())
        return hit->second;
    return cache.emplace(key, render_icon(block_name, height_px)).first->second;
}

int block_menu_icon_renders() { return g_renders; }
