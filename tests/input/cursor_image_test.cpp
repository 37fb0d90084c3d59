// The canvas pointer pixmaps.
#include "input/cursor_image.h"

#include <gtest/gtest.h>

namespace {
bool green(const QImage& img, int x, int y)
{
    // Demands the exact opaque colour, so a blended edge pixel counts as neither green nor clear;
    // the final loop relies on this.
    const QColor c = img.pixelColor(x, y);
    return c.alpha() == 255 && c.red() == 0 && c.green() == 200 && c.blue() == 0;
}
bool clear(const QImage& img, int x, int y) { return img.pixelColor(x, y).alpha() == 0; }
} // namespace

TEST(CursorImage, CrossSquareAndArrow)
{
    const QImage plain = build_cursor_image(false);
    const QImage arrow = build_cursor_image(true);
    // A fatal check, since the pixel coordinates below assume a 96 by 96 image.
    ASSERT_EQ(plain.size(), QSize(96, 96));
    ASSERT_EQ(arrow.size(), QSize(96, 96));
    EXPECT_EQ(kCursorHotSpot, QPoint(48, 48));
    struct Px { int x, y; bool plain_green, arrow_green; };
    // The cross arms reach 32 px from the centre: 48 - 32 = 16 and 48 + 32 = 80 are green, while
    // 15 and 81 are clear. The square's corners lie 4 px out, at 44 and 52. The arrow shaft
    // samples are green only in the arrow image.
    const Px cases[] = {
        {48, 48, true, true},   // centre of the cross: the hot spot
        {16, 48, true, true}, {80, 48, true, true}, {48, 16, true, true}, {48, 80, true, true},
        {15, 48, false, false}, {81, 48, false, false}, {48, 15, false, false}, {48, 81, false, false},
        {44, 44, true, true}, {52, 52, true, true}, {44, 52, true, true}, // square outline
        {46, 46, false, false},                                         // inside the square
        {60, 60, false, true}, {66, 66, false, true},                   // arrow shaft
        {2, 2, false, false}, {90, 90, false, false},
    };
    for (const Px& p : cases) {
        EXPECT_EQ(green(plain, p.x, p.y), p.plain_green) << p.x << "," << p.y;
        EXPECT_EQ(green(arrow, p.x, p.y), p.arrow_green) << p.x << "," << p.y;
        // Only the plain image is checked here; for the arrow image, a pixel that is not green is
        // proved clear by the full scan below.
        if (!p.plain_green)
            EXPECT_TRUE(clear(plain, p.x, p.y)) << p.x << "," << p.y;
    }
    // No antialiasing: every pixel is either fully transparent or the full green.
    for (const QImage* img : {&plain, &arrow})
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x)
                ASSERT_TRUE(green(*img, x, y) || clear(*img, x, y)) << x << "," << y;
}
