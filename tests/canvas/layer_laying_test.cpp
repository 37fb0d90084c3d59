// Laying a layer image over the frame by the workers against QPainter::drawImage and
// fillRect drawing the same image or colour: every stored word the same, on images and
// on a widget's backing store (shifted, with a partial repaint's clip), and the painter
// drawing it itself wherever its rows cannot be written directly.
#include "canvas/layer_laying.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QWidget>

#include <functional>
#include <random>

namespace {

// Runs of transparent, opaque and translucent pixels, as a layer image holds them.
QImage layer_image(int w, int h, unsigned seed)
{
    // The seed alone decides the picture on a given build, so two calls with the same size and
    // seed give equal images. The widget test relies on this to hand both windows the same layer.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255), run(1, 40);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w;) {
            // The run is cut to what is left of the row: at x = 600 of 613, a run of 40 becomes
            // 13, so the inner loop never writes past the row's end.
            const int kind = byte(rng) % 3, n = std::min(w - x, run(rng));
            for (int k = 0; k < n; ++k, ++x) {
                // A translucent run draws a new alpha for each pixel, so neighbouring words need
                // different blends; the other two kinds hold one alpha through the run.
                const int a = kind == 0 ? 0 : kind == 1 ? 255 : byte(rng);
                row[x] = qPremultiply(qRgba(byte(rng), byte(rng), byte(rng), a));
            }
        }
    }
    return img;
}

// Gives premultiplied words, made opaque and relabelled for RGB32. No other format is handled:
// asking for ARGB32 would still return a premultiplied image, so the caller converts for that one.
QImage frame_image(int w, int h, QImage::Format format, unsigned seed)
{
    QImage img = layer_image(w, h, seed);
    if (format == QImage::Format_RGB32) {
        // Opaque words, as a window's backing store holds them.
        for (int y = 0; y < h; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x)
                row[x] |= 0xff000000u;
        }
        // Only the label changes, the words stay. It has to follow the loop above, which sets
        // every alpha byte to 255; a fully transparent word 0 has become 0xff000000, black.
        img.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return img;
}

// The first differing word, or -1.
long first_difference(const QImage& a, const QImage& b)
{
    // A value other than -1, so a mismatch in size or format fails the callers' checks, and the
    // loops below never read past the smaller image.
    if (a.size() != b.size() || a.format() != b.format())
        return -2;
    // Raw words are compared, so the alpha byte counts in RGB32 too. The result is a running
    // index: in an image 613 wide, x = 5 of row 2 gives 1231.
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (ra[x] != rb[x])
                return static_cast<long>(y) * a.width() + x;
    }
    return -1;
}

TEST(LayLayerImage, WorkersBlendWhatDrawImageGivesOrLeaveItToThePainter)
{
    // set_up is applied to both painters alike; direct is the value the call must return, true
    // where the workers write the rows themselves.
    struct Case {
        const char* what;
        QImage::Format format;
        std::function<void(QPainter&)> set_up;
        bool direct;
    };
    // Whole-pixel shifts and render hints must leave the direct way open. A fractional shift,
    // scaling, a clip set on the painter, opacity, another composition mode or another frame
    // format must each close it.
    const Case cases[] = {
        {"premultiplied frame", QImage::Format_ARGB32_Premultiplied, [](QPainter&) {}, true},
        {"opaque frame", QImage::Format_RGB32, [](QPainter&) {}, true},
        {"shifted by whole pixels, cut by the frame's sides", QImage::Format_ARGB32_Premultiplied,
         [](QPainter& p) { p.translate(37, -23); }, true},
        {"shifted the other way, opaque frame", QImage::Format_RGB32, [](QPainter& p) { p.translate(-5, 61); }, true},
        {"antialiasing and smooth scaling on", QImage::Format_ARGB32_Premultiplied,
         [](QPainter& p) {
             p.setRenderHint(QPainter::Antialiasing);
             p.setRenderHint(QPainter::SmoothPixmapTransform);
         },
         true},
        {"half a pixel", QImage::Format_ARGB32_Premultiplied, [](QPainter& p) { p.translate(0.5, 0); }, false},
        {"scaled", QImage::Format_ARGB32_Premultiplied, [](QPainter& p) { p.scale(1.5, 1.5); }, false},
        {"clipped", QImage::Format_ARGB32_Premultiplied,
         [](QPainter& p) { p.setClipRect(QRect(10, 20, 300, 100)); }, false},
        {"half opacity", QImage::Format_RGB32, [](QPainter& p) { p.setOpacity(0.5); }, false},
        {"another composition", QImage::Format_ARGB32_Premultiplied,
         [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, false},
        {"another frame format", QImage::Format_ARGB32, [](QPainter&) {}, false},
    };
    // Large enough to be shared out to the workers, in bands that do not divide it evenly.
    const int w = 613, h = 419;
    unsigned seed = 86;
    for (const Case& c : cases) {
        // 419 rows do not split evenly: shared by three they leave 2 over, by eight 3 over.
        for (const int threads : {1, 3, 8}) {
            const QImage layer = layer_image(w, h, ++seed);
            // ARGB32 is reached through an opaque RGB32 frame, since frame_image has no branch for
            // it.
            QImage want = c.format == QImage::Format_ARGB32 ? frame_image(w, h, QImage::Format_RGB32, ++seed)
                                                              .convertToFormat(QImage::Format_ARGB32)
                                                        : frame_image(w, h, c.format, ++seed);
            // Copied before either painter starts, so both draw over the same words.
            QImage got = want.copy();
            {
                QPainter p(&want);
                c.set_up(p);
                p.drawImage(QPointF(0, 0), layer);
            }
            bool direct = false;
            {
                QPainter p(&got);
                c.set_up(p);
                direct = lay_layer_image(p, layer, threads);
            }
            EXPECT_EQ(direct, c.direct) << c.what;
            // Checked whatever direct is: when the call returns false, the picture must still have
            // been drawn, by the painter.
            EXPECT_EQ(first_difference(got, want), -1) << c.what << ", " << threads << " threads";
        }
    }
}

TEST(FillFrame, WorkersFillWhatFillRectGivesOrLeaveItToThePainter)
{
    struct Case {
        const char* what;
        QImage::Format format;
        QColor colour;
        std::function<void(QPainter&)> set_up;
        bool direct;
    };
    const Case cases[] = {
        {"white, premultiplied frame", QImage::Format_ARGB32_Premultiplied, QColor(255, 255, 255), [](QPainter&) {}, true},
        {"dark, opaque frame, antialiased", QImage::Format_RGB32, QColor(30, 30, 30),
         [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }, true},
        {"shifted", QImage::Format_ARGB32_Premultiplied, QColor(30, 30, 30), [](QPainter& p) { p.translate(-40, 17); },
         true},
        {"translucent colour", QImage::Format_ARGB32_Premultiplied, QColor(30, 30, 30, 128), [](QPainter&) {}, false},
        {"scaled", QImage::Format_RGB32, QColor(255, 255, 255), [](QPainter& p) { p.scale(0.7, 0.7); }, false},
    };
    // The frame is larger than the 500 by 350 fill, so words written outside the rectangle show
    // up. Shifted by (-40, 17), the fill covers columns 0 to 459 and rows 17 to 366.
    const int w = 577, h = 401;
    unsigned seed = 860;
    for (const Case& c : cases) {
        QImage want = frame_image(w, h, c.format, ++seed);
        QImage got = want.copy();
        {
            QPainter p(&want);
            c.set_up(p);
            p.fillRect(QRectF(0, 0, 500, 350), c.colour);
        }
        bool direct = false;
        {
            QPainter p(&got);
            c.set_up(p);
            direct = fill_frame(p, 500, 350, c.colour, 4);
        }
        EXPECT_EQ(direct, c.direct) << c.what;
        EXPECT_EQ(first_difference(got, want), -1) << c.what;
    }
}

// A canvas-like child of a window: each paint lays (or draws) the current layer over a
// fixed background and keeps a copy of the window's backing store.
class LayingWidget : public QWidget {
public:
    // With this attribute Qt does not erase the widget before a paint, so its pixels come from
    // paintEvent alone.
    LayingWidget(QWidget* parent, bool lay) : QWidget(parent), lay_(lay) { setAttribute(Qt::WA_OpaquePaintEvent); }
    QImage background, layer, store;
    bool laid_directly = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(QPointF(0, 0), background);
        // The comma expression draws with the painter and then yields false, so the flag is true
        // only when the workers wrote the rows.
        laid_directly = lay_ ? lay_layer_image(p, layer) : (p.drawImage(QPointF(0, 0), layer), false);
        // The engine's device is the backing store rather than the widget. The type check guards
        // the cast; if it fails, store keeps its earlier value, null at first, which the test
        // asserts against. The deep copy keeps later paints from changing it.
        if (QPaintDevice* dev = p.paintEngine()->paintDevice(); dev && dev->devType() == QInternal::Image)
            store = static_cast<QImage*>(dev)->copy();
    }

private:
    bool lay_;
};

TEST(LayLayerImage, WidgetBackingStoreGetsWhatDrawImageGivesWithinTheRepaintedRegion)
{
    struct Window {
        QWidget top;
        LayingWidget* canvas;
        // top owns the canvas as its child and deletes it, so Window needs no destructor. The same
        // seeds in both windows leave the way of laying as the one difference.
        explicit Window(bool lay) : canvas(new LayingWidget(&top, lay))
        {
            top.resize(700, 520);
            // The child sits away from the window's corner, so its origin is shifted within the
            // store.
            canvas->setGeometry(23, 11, 640, 480);
            canvas->background = frame_image(640, 480, QImage::Format_RGB32, 8601);
            canvas->layer = layer_image(640, 480, 8602);
            top.show();
            QApplication::processEvents();
            // repaint() paints before it returns, so store and laid_directly are current when the
            // constructor ends.
            canvas->repaint();
        }
    };
    Window laid(true), drawn(false);
    ASSERT_FALSE(laid.canvas->store.isNull());
    ASSERT_EQ(laid.canvas->store.size(), drawn.canvas->store.size());
    ASSERT_EQ(laid.canvas->store.format(), drawn.canvas->store.format());
    // Without this, a fallback in both windows would compare the painter with itself and pass.
    ASSERT_TRUE(laid.canvas->laid_directly) << "the backing store is not written directly";
    EXPECT_EQ(first_difference(laid.canvas->store, drawn.canvas->store), -1);
    // A repaint of two boxes with another layer: the rest of the store keeps the first.
    const QRegion boxes = QRegion(QRect(5, 7, 200, 90)) + QRegion(QRect(300, 250, 330, 200));
    for (Window* w : {&laid, &drawn}) {
        w->canvas->layer = layer_image(640, 480, 8603);
        // The background changes too, so any word written outside the two boxes differs from the
        // first picture kept there.
        w->canvas->background = frame_image(640, 480, QImage::Format_RGB32, 8604);
        w->canvas->repaint(boxes);
    }
    // Unlike a clip set on the painter, the repaint's own region, here two separate boxes, must
    // not send the layer back to the painter.
    EXPECT_TRUE(laid.canvas->laid_directly);
    EXPECT_EQ(first_difference(laid.canvas->store, drawn.canvas->store), -1);
}

} // namespace
