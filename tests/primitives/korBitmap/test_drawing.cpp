// Drawing primitives: edges, gradient, copies, rotation, scaling, fills,
// anti-aliased lines and the average colour, on small pictures with their
// bytes pinned. No display needed.
#include <gtest/gtest.h>

#include <cmath>

#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korBitmap/bitmapTestUtil.h"
#include "kit/korCapture.h"

namespace {

TEST(BitmapDrawing, ShadeRectEdgesEngraves) {
    korBitmap b(12, 12);
    fillPx(b, {127, 127, 127, 200});
    b.shadeRectEdges(wxRect(0, 0, 10, 10), 64);
    EXPECT_EQ(pxOf(b, 0, 0), (korPx{0, 0, 0, 200})) << "top and left runs both darken the corner";
    EXPECT_EQ(pxOf(b, 9, 0)[0], 159) << "first pixel of the right run";
    EXPECT_EQ(pxOf(b, 4, 8)[0], 170) << "bottom run only";
    EXPECT_EQ(pxOf(b, 4, 9)[0], 127) << "the last row is in no run";
    EXPECT_EQ(pxOf(b, 5, 5)[0], 127);
    // Negative amounts raise the edge instead.
    korBitmap r(12, 12);
    fillPx(r, {127, 127, 127, 255});
    r.shadeRectEdges(wxRect(0, 0, 10, 10), -64);
    EXPECT_EQ(pxOf(r, 9, 0)[0], 95);
    EXPECT_EQ(pxOf(r, 0, 0)[0], 255);
}

TEST(BitmapDrawing, BevelOfTwoRowsPaintsOneRow) {
    korBitmap b(6, 4);
    fillPx(b, {9, 9, 9, 33});
    const wxColour c(100, 100, 100);
    b.drawBevel(wxRect(0, 0, 5, 2), c, false);
    // Left run: full light colour; bottom run over the top row from a half
    // mix towards the dark colour; right run: half mix of the dark colour.
    EXPECT_EQ(pxOf(b, 0, 0), (korPx{164, 164, 164, 33}));
    EXPECT_EQ(pxOf(b, 1, 0)[0], 61);  // 36 * (0.5 + 0.1) + 100 * 0.4
    EXPECT_EQ(pxOf(b, 4, 0)[0], 68);  // 36 * 0.5 + 100 * 0.5
    EXPECT_EQ(pxOf(b, 0, 1), (korPx{9, 9, 9, 33}));
    b.drawBevel(wxRect(0, 0, 5, 2), c, true);
    EXPECT_EQ(pxOf(b, 0, 0)[0], 36) << "sunken swaps light and dark";
    EXPECT_EQ(pxOf(b, 4, 0)[0], 132);
}

TEST(BitmapDrawing, RadialGradient) {
    korBitmap b(10, 20);
    b.fillRadialGradient(wxColour(1, 2, 3));
    EXPECT_EQ(pxOf(b, 0, 0), (korPx{3, 2, 1, 255}));
    EXPECT_EQ(pxOf(b, 6, 8), (korPx{3, 2, 1, 0}));
    EXPECT_EQ(pxOf(b, 5, 0)[3], 127);
    EXPECT_EQ(pxOf(b, 9, 19)[3], 0);
}

TEST(BitmapDrawing, CopyRectTakesRegionsEndingOnTheLastColumnAndRow) {
    korBitmap panel(10, 6), control(4, 3);
    paint(panel, [](int32_t x, int32_t y) { return korPx{uint8_t(x), uint8_t(y), 0, 255}; });
    // Flush with the panel's right and bottom edges: copied.
    EXPECT_TRUE(control.copyRect(&panel, 0, 0, 4, 3, 6, 3));
    EXPECT_EQ(pxOf(control, 0, 0), (korPx{6, 3, 0, 255}));
    EXPECT_EQ(pxOf(control, 3, 2), (korPx{9, 5, 0, 255}));
    // One past the right edge: not copied at all.
    korBitmap past(4, 3);
    EXPECT_TRUE(past.copyRect(&panel, 0, 0, 4, 3, 7, 0));
    EXPECT_EQ(pxOf(past, 0, 0), (korPx{0, 0, 0, 0}));
    EXPECT_FALSE(past.copyRect(nullptr, 0, 0, 4, 3, 0, 0));
    // The checked copy clips to the source instead, and refuses a source
    // larger than this picture.
    korBitmap checked(4, 3);
    EXPECT_FALSE(checked.copyRectChecked(&panel, 0, 0, 4, 3, 7, 0));
    korBitmap big(12, 8);
    EXPECT_TRUE(big.copyRectChecked(&panel, 0, 0, 4, 3, 7, 0));
    EXPECT_EQ(pxOf(big, 2, 0), (korPx{9, 0, 0, 255}));
    EXPECT_EQ(pxOf(big, 3, 0), (korPx{0, 0, 0, 0}));
}

TEST(BitmapDrawing, RotationAtAngleZeroCopiesTheDoubleResolutionLayer) {
    const int32_t W = 8;
    korBitmap a(2 * W, 2 * W), overlay(W, W), shadow(W, W), dst(W, W);
    paint(a, [](int32_t x, int32_t y) { return korPx{uint8_t(x * 7), uint8_t(y * 11), uint8_t(x + y), 255}; });
    fillPx(dst, {1, 2, 3, 99});
    ASSERT_TRUE(dst.drawRotated(&a, &overlay, &shadow, 0.0f, 1.0f));
    for (int32_t j = 0; j < W; ++j) {
        for (int32_t i = 0; i < W; ++i) {
            const bool inner = i >= 1 && j >= 1 && i < W - 1 && j < W - 1;
            korPx want = inner ? pxOf(a, 2 * i, 2 * j) : korPx{1, 2, 3, 99};
            want[3] = 99;  // alpha kept
            EXPECT_EQ(pxOf(dst, i, j), want) << i << "," << j;
        }
    }
    // The two-layer form averages A's 2x2 block ending at (2i, 2j).
    korBitmap two(W, W);
    ASSERT_TRUE(two.drawRotated(&a, &overlay, nullptr, 0.0f, 1.0f));
    EXPECT_EQ(pxOf(two, 3, 3)[0], (5 * 7 + 6 * 7) / 2);
    // Mismatched sizes are refused.
    korBitmap smallOverlay(W - 1, W);
    EXPECT_FALSE(dst.drawRotated(&a, &smallOverlay, nullptr, 0.0f, 1.0f));
    EXPECT_FALSE(dst.drawRotated(&overlay, &overlay, nullptr, 0.0f, 1.0f));
    EXPECT_FALSE(dst.drawRotated(nullptr, &overlay, nullptr, 0.0f, 1.0f));
}

TEST(BitmapDrawing, RotationByAQuarterTurnsClockwise) {
    // An asymmetric picture P, doubled; turned by 90 degrees pixel (i, j)
    // shows P(j, W - 1 - i): the bottom-left corner comes to the top left.
    const int32_t W = 8;
    korBitmap p(W, W), a(2 * W, 2 * W), overlay(W, W), shadow(W, W), dst(W, W);
    paint(p, [](int32_t x, int32_t y) { return korPx{uint8_t(x * 30), uint8_t(y * 30), 50, 255}; });
    ASSERT_TRUE(a.upscale2x(&p));
    ASSERT_TRUE(dst.drawRotated(&a, &overlay, &shadow, static_cast<float>(M_PI / 2), 1.0f));
    for (int32_t j = 2; j < W - 2; ++j) {
        for (int32_t i = 2; i < W - 2; ++i) {
            const korPx got = pxOf(dst, i, j), want = pxOf(p, j, W - 1 - i);
            for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], want[ch], 2) << i << "," << j << " ch " << ch;
        }
    }
}

TEST(BitmapDrawing, RotationBlendsOverlayAndShadow) {
    const int32_t W = 8;
    korBitmap a(2 * W, 2 * W), overlay(W, W), shadow(W, W), dst(W, W);
    fillPx(a, {200, 200, 200, 255});
    fillPx(dst, {0, 0, 0, 255});
    // An opaque overlay hides the turned layer; a shadow is seen only where
    // the layer leaves the background visible (opacity 0.5 here).
    setPx(overlay, 3, 3, {10, 20, 30, 255});
    fillPx(shadow, {100, 100, 100, 255});
    ASSERT_TRUE(dst.drawRotated(&a, &overlay, &shadow, 0.0f, 0.5f));
    EXPECT_EQ(pxOf(dst, 3, 3)[0], 80);  // 200*0.5*(1-0.5) + 10*0.5 + G*(1-0.5), G = 100*0.5
    EXPECT_EQ(pxOf(dst, 4, 4)[0], 125);  // 200*0.5 + 50*0.5
}

TEST(BitmapDrawing, ScalingByTwo) {
    korBitmap src(3, 2), up(6, 4), down(3, 2), wrong(5, 4);
    paint(src, [](int32_t x, int32_t y) { return korPx{uint8_t(10 * x), uint8_t(10 * y), 1, 255}; });
    ASSERT_TRUE(up.upscale2x(&src));
    EXPECT_EQ(pxOf(up, 5, 3), pxOf(src, 2, 1));
    EXPECT_EQ(pxOf(up, 2, 1), pxOf(src, 1, 0));
    ASSERT_TRUE(down.downscale2x(&up));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(pxOf(down, x, y), pxOf(src, x, y));
    // Rounded down: 1 + 2 + 2 + 2 = 7 -> 1.
    korBitmap quad(2, 2), one(1, 1);
    fillPx(quad, {2, 2, 2, 2});
    setPx(quad, 0, 0, {1, 1, 1, 1});
    ASSERT_TRUE(one.downscale2x(&quad));
    EXPECT_EQ(pxOf(one, 0, 0), (korPx{1, 1, 1, 1}));
    EXPECT_FALSE(wrong.upscale2x(&src));
    EXPECT_FALSE(wrong.downscale2x(&src));
    EXPECT_EQ(pxOf(wrong, 0, 0), (korPx{0, 0, 0, 0}));
}

TEST(BitmapDrawing, FillRectAndBorder) {
    korBitmap b(6, 6);
    b.fillRect(wxColour(0, 0, 200), -2, 1, 3, 4, -1, -1, -1, 3);
    EXPECT_EQ(pxOf(b, 0, 1), (korPx{200, 0, 0, 0}));
    EXPECT_EQ(pxOf(b, 2, 2), (korPx{200, 0, 0, 0}));
    EXPECT_EQ(pxOf(b, 3, 1), (korPx{0, 0, 0, 0})) << "end exclusive";
    EXPECT_EQ(pxOf(b, 0, 3), (korPx{0, 0, 0, 0})) << "clip bottom 3";
    korBitmap f(4, 3);
    f.drawBorder(wxColour(255, 0, 0));
    EXPECT_EQ(pxOf(f, 3, 2), (korPx{0, 0, 255, 0}));
    EXPECT_EQ(pxOf(f, 1, 1), (korPx{0, 0, 0, 0}));
}

TEST(BitmapDrawing, AntialiasedLineSplats) {
    // A horizontal line of length 3.5 on pixel centres: four points, the
    // last at half intensity.
    korBitmap b(10, 5);
    fillPx(b, {0, 0, 0, 255});
    b.drawAntialiasedLine(1.0f, 2.0f, 4.5f, 2.0f, wxColour(200, 200, 200), 1.0f);
    EXPECT_EQ(pxOf(b, 1, 2)[0], 200);
    EXPECT_EQ(pxOf(b, 2, 2)[0], 200);
    EXPECT_EQ(pxOf(b, 3, 2)[0], 200);
    EXPECT_EQ(pxOf(b, 4, 2)[0], 100);
    EXPECT_EQ(pxOf(b, 5, 2)[0], 0);
    EXPECT_EQ(pxOf(b, 2, 3)[0], 0);
    EXPECT_EQ(pxOf(b, 4, 2)[3], 255) << "alpha kept";
    // Half-way between two rows the splats share the intensity.
    korBitmap h(10, 5);
    h.drawAntialiasedLine(2.0f, 1.5f, 2.0f, 1.5f + 1e-7f, wxColour(200, 200, 200), 1.0f);
    EXPECT_EQ(pxOf(h, 2, 1)[0], 0) << "a line of length 0 has intensity 0";
    h.drawAntialiasedLine(2.0f, 1.5f, 3.0f, 1.5f, wxColour(200, 200, 200), 1.0f);
    EXPECT_EQ(pxOf(h, 2, 1)[0], 100);
    EXPECT_EQ(pxOf(h, 2, 2)[0], 100);
    // Points on the picture's first column or last row are not drawn.
    korBitmap e(10, 5);
    e.drawAntialiasedLine(0.0f, 1.0f, 0.0f, 3.0f, wxColour(200, 200, 200), 1.0f);
    e.drawAntialiasedLine(2.0f, 4.0f, 6.0f, 4.0f, wxColour(200, 200, 200), 1.0f);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(pxOf(e, x, y)[0], 0);
    e.drawAntialiasedLine(NAN, 1.0f, 3.0f, 3.0f, wxColour(200, 200, 200), 1.0f);  // no crash

    korLogCapture log;
    const korPointF one[1] = {{1.0f, 1.0f}};
    e.drawLines(1, one, wxColour(200, 200, 200), 1.0f, 0, 0);
    EXPECT_EQ(log.count(KOR_LOG_WARNING, "Need more than 1 point to draw a line. Duh."), 1);
    const korPointF poly[3] = {{1.0f, 1.0f}, {3.0f, 1.0f}, {3.0f, 3.0f}};
    e.drawLines(3, poly, wxColour(200, 200, 200), 1.0f, 1, 0);
    EXPECT_EQ(pxOf(e, 2, 1)[0], 200);
    EXPECT_EQ(pxOf(e, 4, 2)[0], 200);
}

TEST(BitmapDrawing, AverageColour) {
    korBitmap b(5, 5);
    fillPx(b, {0, 0, 80, 255});
    setPx(b, 0, 0, {0, 0, 170, 255});
    EXPECT_EQ(b.getAverageColour(0, 0, 1), wxColour(170, 0, 0));
    EXPECT_EQ(b.getAverageColour(9, 0, 1), wxColour(0, 0, 0));
    // r = 2 at a corner: 9 pixels inside, the centre weighs 1, the others 1/8.
    EXPECT_EQ(b.getAverageColour(0, 0, 2), wxColour(int((170 + 8 * 0.125 * 80) / 2.0), 0, 0));
    EXPECT_EQ(b.getAverageColour(50, 50, 2), wxColour(0, 0, 0));
}

}  // namespace
