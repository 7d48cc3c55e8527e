// Compositors, whole-bitmap operations, colour helpers and the per-pixel
// recolouring, pinned byte for byte on single pixels; clipping and the box
// blur on small pictures. No display needed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korBitmap/bitmapTestUtil.h"

namespace {

// One row of the pixel table: the destination and source pixels before the operation, the
// operation itself, and the destination pixel after it. A source written as {} is transparent
// black, used where the operation reads no second picture.
struct PixelCase {
    const char* name;
    korPx dst;
    korPx src;
    // A std::function lets a row hold a lambda that captures, which the cross-fades need to reach
    // their second source.
    std::function<void(korBitmap& d, korBitmap& s)> op;
    // Bytes are blue, green, red, alpha, while wxColour takes red first. A fill with wxColour(10,
    // 20, 30) is therefore expected as {30, 20, 10, ...}.
    korPx expected;
};

// Two one-pixel pictures through one operation; B is (100, 100, 100, 255)
// where a second source is needed.
TEST(BitmapPixels, SinglePixelTable) {
    // Declared ahead of the table because the cross-fade rows capture it by reference and run
    // while it is still in scope.
    korBitmap b2(1, 1);
    setPx(b2, 0, 0, {100, 100, 100, 255});
    // Results are cut down to whole bytes, not rounded: scaleAlpha gives 255 * 0.25 = 63.75,
    // stored as 63. Two coverages of 128 join as 128 + 128 - 128 * 128 / 255 = 191.75, stored as
    // 191. The half cross-fade mixes colour 0 and 100 to 50 and alpha 0 and 255 to one half, then
    // 200 * 0.5 + 50 * 0.5 = 125. drawRelief doubles the distance from 127, so 137 adds 20 to 100,
    // while drawReliefWeighted scales it by alpha alone: 100 * 51 / 255 = 20.
    const std::vector<PixelCase> cases = {
        {"draw opaque at 1 copies", {200, 100, 50, 0}, {10, 20, 30, 255},
         [](korBitmap& d, korBitmap& s) { d.draw(&s, 0, 0, 1.0f); }, {10, 20, 30, 255}},
        {"draw opaque at 0.5 halves", {200, 100, 50, 255}, {100, 20, 30, 255},
         [](korBitmap& d, korBitmap& s) { d.draw(&s, 0, 0, 0.5f); }, {150, 60, 40, 255}},
        {"drawBitmap at 0.5 is 0.75 D + 0.25 S", {200, 100, 52, 0}, {100, 20, 32, 255},
         [](korBitmap& d, korBitmap& s) { d.drawBitmap(&s, 0, 0, 0.5f); }, {175, 80, 47, 127}},
        {"draw transparent source keeps colour and alpha", {200, 100, 50, 255}, {1, 2, 3, 0},
         [](korBitmap& d, korBitmap& s) { d.draw(&s, 0, 0, 1.0f); }, {200, 100, 50, 255}},
        {"draw half-covered source: union of coverages", {0, 0, 0, 128}, {255, 255, 255, 128},
         [](korBitmap& d, korBitmap& s) { d.draw(&s, 0, 0, 1.0f); }, {128, 128, 128, 191}},
        {"draw opacity does not enter alpha", {0, 0, 0, 0}, {200, 200, 200, 255},
         [](korBitmap& d, korBitmap& s) { d.draw(&s, 0, 0, 0.25f); }, {50, 50, 50, 255}},
        {"additive white on white clamps", {255, 255, 255, 255}, {255, 255, 255, 255},
         [](korBitmap& d, korBitmap& s) { d.drawAdditive(&s, 0, 0, 1.0f); }, {255, 255, 255, 255}},
        {"additive at 0.5", {100, 10, 0, 0}, {100, 30, 7, 255},
         [](korBitmap& d, korBitmap& s) { d.drawAdditive(&s, 0, 0, 0.5f); }, {150, 25, 3, 255}},
        {"additive transparent source keeps colour", {100, 10, 0, 0}, {100, 30, 7, 0},
         [](korBitmap& d, korBitmap& s) { d.drawAdditive(&s, 0, 0, 1.0f); }, {100, 10, 0, 0}},
        {"cross-fade 0.5 of transparent A and opaque B", {200, 200, 200, 255}, {0, 0, 0, 0},
         [&](korBitmap& d, korBitmap& s) { d.drawCrossfadeRect(&s, &b2, 0.5f, 0, 0, -1, -1, 0, 0, 1.0f); },
         {125, 125, 125, 255}},
        {"cross-fade t = 1 shows A", {0, 0, 0, 255}, {40, 80, 120, 255},
         [&](korBitmap& d, korBitmap& s) { d.drawCrossfade(&s, &b2, 1.0f, 0, 0, 1, 1, 0, 0, 0, 0, 1.0f); },
         {40, 80, 120, 255}},
        {"cross-fade t = 0 shows B", {0, 0, 0, 255}, {40, 80, 120, 255},
         [&](korBitmap& d, korBitmap& s) { d.drawCrossfade(&s, &b2, 0.0f, 0, 0, 1, 1, 0, 0, 0, 0, 1.0f); },
         {100, 100, 100, 255}},
        {"cross-fade with mixed alpha 0 keeps colour", {9, 8, 7, 0}, {40, 80, 120, 0},
         [](korBitmap& d, korBitmap& s) { d.drawCrossfadeRect(&s, &s, 0.3f, 0, 0, -1, -1, 0, 0, 1.0f); },
         {9, 8, 7, 0}},
        {"setAlpha 1.5 gives 255", {1, 2, 3, 4}, {},
         [](korBitmap& d, korBitmap&) { d.setAlpha(1.5f); }, {1, 2, 3, 255}},
        {"setAlpha -0.2 gives 0", {1, 2, 3, 4}, {},
         [](korBitmap& d, korBitmap&) { d.setAlpha(-0.2f); }, {1, 2, 3, 0}},
        {"scaleAlpha 0.25 of 255 gives 63", {1, 2, 3, 255}, {},
         [](korBitmap& d, korBitmap&) { d.scaleAlpha(0.25f); }, {1, 2, 3, 63}},
        {"fill without alpha keeps alpha", {1, 2, 3, 44}, {},
         [](korBitmap& d, korBitmap&) { d.fill(wxColour(10, 20, 30), false); }, {30, 20, 10, 44}},
        {"fill with alpha", {1, 2, 3, 44}, {},
         [](korBitmap& d, korBitmap&) { d.fill(wxColour(10, 20, 30), true); }, {30, 20, 10, 255}},
        {"clear", {1, 2, 3, 44}, {}, [](korBitmap& d, korBitmap&) { d.clear(); }, {0, 0, 0, 0}},
        {"multiplyChannels saturates", {100, 200, 20, 200}, {},
         [](korBitmap& d, korBitmap&) { d.multiplyChannels(2, 2, 2, 1); }, {200, 255, 40, 200}},
        {"invertColours keeps alpha", {0, 100, 255, 9}, {},
         [](korBitmap& d, korBitmap&) { d.invertColours(); }, {255, 155, 0, 9}},
        {"drawRelief of mid grey keeps colour, takes alpha", {10, 20, 30, 255}, {127, 127, 127, 40},
         [](korBitmap& d, korBitmap& s) { d.drawRelief(&s, 0, 0); }, {10, 20, 30, 40}},
        {"drawRelief doubles the offset from mid grey", {100, 100, 100, 255}, {137, 117, 255, 255},
         [](korBitmap& d, korBitmap& s) { d.drawRelief(&s, 0, 0); }, {120, 80, 255, 255}},
        {"drawReliefWeighted of a transparent layer changes nothing", {10, 20, 30, 99}, {255, 0, 255, 0},
         [](korBitmap& d, korBitmap& s) { d.drawReliefWeighted(&s); }, {10, 20, 30, 99}},
        {"drawReliefWeighted weighs by alpha", {100, 100, 100, 99}, {227, 27, 127, 51},
         [](korBitmap& d, korBitmap& s) { d.drawReliefWeighted(&s); }, {120, 80, 100, 99}},
        {"reliefFilter of a uniform picture is mid grey", {3, 90, 250, 12}, {},
         [](korBitmap& d, korBitmap&) { d.reliefFilter(0.0f, 0.5f); }, {127, 127, 127, 12}},
        {"tinted blit: colour weighted by coverage, opacity off the alpha", {200, 200, 200, 0}, {0, 0, 0, 255},
         [](korBitmap& d, korBitmap& s) { d.drawTintedRect(&s, wxColour(0, 0, 100), 0, 0, 1, 1, 0, 0, 0.5f); },
         {150, 100, 100, 255}},
        {"tinted blit at opacity 0 keeps colour, raises alpha", {200, 200, 200, 0}, {0, 0, 0, 128},
         [](korBitmap& d, korBitmap& s) { d.drawTintedRect(&s, wxColour(0, 0, 100), 0, 0, 1, 1, 0, 0, 0.0f); },
         {200, 200, 200, 128}},
        {"blended fill at 0.75", {0, 100, 200, 3}, {},
         [](korBitmap& d, korBitmap&) { d.fillRectBlended(wxColour(255, 0, 100), 0, 0, 1, 1, 0.75f); },
         {75, 25, 241, 255}},
        {"shiftHSL by nothing keeps pure red", {0, 0, 255, 7}, {},
         [](korBitmap& d, korBitmap&) { d.shiftHSL(0, 0, 0, 1.0f); }, {0, 0, 255, 7}},
        {"shiftHSL hue by a third turns red green", {0, 0, 255, 7}, {},
         [](korBitmap& d, korBitmap&) { d.shiftHSL(1.0f / 3.0f, 0, 0, 1.0f); }, {0, 255, 0, 7}},
    };
    for (const PixelCase& c : cases) {
        // Fresh pictures for each row keep one operation's result out of the next, so the rows can
        // be reordered or extended freely.
        korBitmap d(1, 1), s(1, 1);
        setPx(d, 0, 0, c.dst);
        setPx(s, 0, 0, c.src);
        c.op(d, s);
        // All four bytes are compared exactly, so a change in rounding or in the handling of alpha
        // fails here under the row's name.
        EXPECT_EQ(pxOf(d, 0, 0), c.expected) << c.name;
    }
}

TEST(BitmapPixels, ColourHelpers) {
    float h, s, l;
    korBitmap::colourToHsl(wxColour(0, 0, 0), h, s, l);
    // Black has no hue or saturation of its own, and the values reported for it are pinned as hue
    // 0 and saturation 1.
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(l, 0.0f);
    korBitmap::colourToHsl(wxColour(255, 0, 0), h, s, l);
    // Hue is measured in turns, and pure red comes out as 1 and not as 0. Code that compares hues
    // must treat both ends as the same colour.
    EXPECT_EQ(h, 1.0f);
    EXPECT_EQ(s, 1.0f);
    EXPECT_EQ(l, 0.5f);
    EXPECT_EQ(korBitmap::hslToColour(h, s, l, 1.0f), wxColour(255, 0, 0));
    EXPECT_EQ(korBitmap::hslToColour(0, 1, 0, 1.0f), wxColour(0, 0, 0));
    korBitmap::colourToHsl(wxColour(0, 0, 255), h, s, l);
    // Blue lies at 240 of 360 degrees, which is 4/6 of a turn.
    EXPECT_FLOAT_EQ(h, 4.0f / 6.0f);

    // The weight belongs to the first colour: 1 returns it unchanged and 0 returns the second.
    EXPECT_EQ(korBitmap::mixColours(wxColour(10, 20, 30), wxColour(200, 100, 0), 1.0f), wxColour(10, 20, 30));
    EXPECT_EQ(korBitmap::mixColours(wxColour(10, 20, 30), wxColour(200, 100, 0), 0.0f), wxColour(200, 100, 0));
    // Red is (10 + 201) / 2 = 105.5, which is cut down to 105.
    EXPECT_EQ(korBitmap::mixColours(wxColour(10, 20, 30), wxColour(201, 100, 0), 0.5f), wxColour(105, 60, 15));

    // A grey made more saturated turns reddish (hue 0) and brighter.
    const wxColour grey(100, 100, 100);
    const wxColour warmer = korBitmap::adjustSaturation(grey, 0.5f);
    EXPECT_GT(warmer.Red(), 100);
    EXPECT_GT(warmer.Red(), warmer.Green());
    EXPECT_EQ(warmer.Green(), warmer.Blue());
    // Less saturation darkens a saturated colour: v = l * (1 + s).
    const wxColour duller = korBitmap::adjustSaturation(wxColour(255, 0, 0), -0.5f);
    EXPECT_LT(duller.Red(), 255);
    // Red has lightness 0.5, and its saturation drops from 1 to 0.5, which gives the factor 1.5.
    // The product 191.25 is cut down to 191.
    EXPECT_EQ(duller.Red(), 191);  // 0.5 * 1.5 * 255
}

TEST(BitmapPixels, ClippingSkipsAndStops) {
    korBitmap dst(20, 4), src(16, 4);
    // The blue byte is ten times the column, at most 150, so a copied pixel tells which source
    // column it came from.
    paint(src, [](int32_t x, int32_t) { return korPx{uint8_t(x * 10), 0, 0, 255}; });
    fillPx(dst, {1, 1, 1, 255});
    EXPECT_TRUE(dst.draw(&src, -10, 0, 1.0f));
    // Starting at -10 skips ten source columns: destination column 0 shows source column 10 with
    // value 100, and column 5 shows column 15 with value 150.
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(pxOf(dst, x, 2)[0], (x + 10) * 10) << x;
    EXPECT_EQ(pxOf(dst, 6, 2)[0], 1) << "only the source's last 6 columns are drawn";

    korBitmap untouched(20, 4);
    fillPx(untouched, {1, 1, 1, 255});
    // A picture placed wholly outside is clipped to nothing, and that still counts as success.
    // Only the missing source below returns false.
    EXPECT_TRUE(untouched.draw(&src, 20, 0, 1.0f));
    EXPECT_TRUE(untouched.draw(&src, 0, -4, 1.0f));
    for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(pxOf(untouched, x, 0), (korPx{1, 1, 1, 255}));
    EXPECT_FALSE(untouched.draw(nullptr, 0, 0, 1.0f));
    EXPECT_FALSE(untouched.drawRect(nullptr, 0, 0, 1, 1, 0, 0, 1.0f));

    // A negative source offset becomes 0 without moving the destination.
    korBitmap shifted(20, 4);
    EXPECT_TRUE(shifted.drawRect(&src, 5, 0, 3, 1, -7, 0, 1.0f));
    EXPECT_EQ(pxOf(shifted, 5, 0)[0], 0);
    // This is the telling check, because the 0 expected in column 5 is also what an untouched
    // pixel holds. Column 6 must show source column 1, so the copy starts at source column 0 and
    // destination column 5.
    EXPECT_EQ(pxOf(shifted, 6, 0)[0], 10);

    // Cross-fades refuse sources of different sizes and an A wider than this.
    korBitmap a(4, 4), b(3, 4);
    EXPECT_FALSE(dst.drawCrossfadeRect(&a, &b, 0.5f, 0, 0, -1, -1, 0, 0, 1.0f));
    EXPECT_FALSE(dst.drawCrossfade(&a, &b, 0.5f, 0, 0, 4, 4, 0, 0, 0, 0, 1.0f));
    // The two sources are the same picture here, so their sizes agree. The refusal comes from
    // their 20 columns against the 4 of the destination.
    EXPECT_FALSE(a.drawCrossfadeRect(&dst, &dst, 0.5f, 0, 0, -1, -1, 0, 0, 1.0f));
}

TEST(BitmapPixels, UnusableBitmapsDoNothing) {
    korBitmap none;
    korBitmap zero(0, 0);
    // One column over the limit leaves the bitmap unusable, and it then reports width and height 0
    // instead of the size asked for.
    korBitmap huge(korBitmap::kMaxSide + 1, 1);
    korBitmap ok(2, 2);
    for (korBitmap* b : {&none, &zero, &huge}) {
        EXPECT_FALSE(b->isUsable());
        EXPECT_EQ(b->width, 0);
        EXPECT_EQ(b->height, 0);
        EXPECT_FALSE(b->draw(&ok, 0, 0, 1.0f));
        // An unusable bitmap is refused as a source as well as a destination.
        EXPECT_FALSE(ok.draw(b, 0, 0, 1.0f));
        EXPECT_FALSE(b->invertColours());
        // These two calls have no result to check. They are here to show that drawing without
        // pixels returns quietly.
        b->fill(*wxRED, true);
        b->drawAntialiasedLine(0, 0, 5, 5, *wxRED, 1.0f);
        // Magenta is the answer for a bitmap without pixels. A usable bitmap asked about a point
        // outside its edges answers black, so the two cases can be told apart.
        EXPECT_EQ(b->getAverageColour(0, 0, 1), wxColour(255, 0, 255));
    }
    // New pixels start transparent black.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(pxOf(ok, x, y), (korPx{0, 0, 0, 0}));
    korBitmap other(3, 2);
    setPx(other, 0, 0, {5, 5, 5, 5});
    // The widths differ, so the copy is refused before any byte is written. The marked pixel at
    // (0, 0) would show up in ok otherwise.
    EXPECT_FALSE(ok.copyPixels(&other));
    EXPECT_EQ(pxOf(ok, 0, 0), (korPx{0, 0, 0, 0}));
    korBitmap copy(other);
    EXPECT_EQ(copy.width, 3);
    EXPECT_EQ(pxOf(copy, 0, 0), (korPx{5, 5, 5, 5}));
    // Building from an empty korBitmapPtr must give an empty bitmap and not follow the pointer.
    EXPECT_EQ(korBitmap(korBitmapPtr()).width, 0);
}

TEST(BitmapPixels, BoxBlur) {
    korBitmap src(5, 5), dst(5, 5);
    // Blue rises with x and green with y, so an error in one direction of the blur shows up in one
    // channel only. Red and alpha are uniform and must come through unchanged.
    paint(src, [](int32_t x, int32_t y) { return korPx{uint8_t(x * 50), uint8_t(y * 50), 7, 255}; });
    fillPx(dst, {9, 9, 9, 9});
    // Size 0 reports success although it leaves the destination as it was, so the return value
    // does not prove that pixels were written.
    EXPECT_TRUE(dst.boxBlur(&src, 0));
    EXPECT_EQ(pxOf(dst, 2, 2), (korPx{9, 9, 9, 9})) << "size 0 writes nothing";
    EXPECT_TRUE(dst.boxBlur(&src, 1));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(pxOf(dst, x, y), pxOf(src, x, y));
    // Size 2 covers x-1..x, y-1..y; at the corner only the pixel itself.
    EXPECT_TRUE(dst.boxBlur(&src, 2));
    EXPECT_EQ(pxOf(dst, 0, 0), pxOf(src, 0, 0));
    // The box takes columns 2 and 3, with values 100 and 150, and their mean is 125. The rows give
    // the same for green.
    EXPECT_EQ(pxOf(dst, 3, 3), (korPx{125, 125, 7, 255}));
    // Size 3 at the corner averages the 4 pixels inside (integer division).
    EXPECT_TRUE(dst.boxBlur(&src, 3));
    // Columns 0 and 1 hold 0 and 50, so blue sums to 100 over four pixels and gives 25. Dividing
    // by the full box of nine would give 11 and darken the edges.
    EXPECT_EQ(pxOf(dst, 0, 0), (korPx{25, 25, 7, 255}));
    korBitmap small(4, 5);
    // The destination is one column narrower than the source, and the blur refuses it instead of
    // clipping.
    EXPECT_FALSE(small.boxBlur(&src, 3));
}

TEST(BitmapPixels, ThreeLayerBlend) {
    // The background is the picture written to. Its alpha of 77 is unlike that of either layer, so
    // the checks below show that blending leaves it alone.
    korBitmap bg(4, 4), a(2, 2), b(2, 2);
    fillPx(bg, {100, 100, 100, 77});
    fillPx(a, {200, 0, 0, 255});
    fillPx(b, {0, 200, 0, 0});
    // t = 0.5: alpha 0.5, mixed colour (100, 100, 0) * 0.5 over half the background.
    ASSERT_TRUE(korBitmap::composeLayers(&bg, &a, &b, 1, 1, 2, 2, 0.5f, 1.0f));
    // Blue and green are 100 * 0.5 + 100 * 0.5 = 100, and red is 0 + 100 * 0.5 = 50. Only red
    // differs from the background here.
    EXPECT_EQ(pxOf(bg, 1, 1), (korPx{100, 100, 50, 77}));
    EXPECT_EQ(pxOf(bg, 0, 0), (korPx{100, 100, 100, 77}));
    // Opacity 0.5 blends the result with the background again.
    ASSERT_TRUE(korBitmap::composeLayers(&bg, &a, &b, 0, 0, 1, 1, 1.0f, 0.5f));
    // At t = 1 only the opaque first layer counts, giving (200, 0, 0). Half of that and half of
    // the background make 150, 50, 50.
    EXPECT_EQ(pxOf(bg, 0, 0), (korPx{150, 50, 50, 77}));
    // A 2 by 2 area at (3, 3) would end at 5 in a picture of 4. It is refused as a whole, whereas
    // draw clips.
    EXPECT_FALSE(korBitmap::composeLayers(&bg, &a, &b, 3, 3, 2, 2, 0.5f, 1.0f));
}

}  // namespace

namespace {
// Text reaches the 256 glyph codes as Windows-1252; no toolkit needed.
TEST(BitmapTextCodes, Windows1252) {
    const wxString text = wxString::FromUTF8("A\xc3\xa9\xe2\x82\xac\xe2\x84\xa2\xce\xa9\x01\xc2\x81\xc3\xbf");
    // A, e acute, euro, trademark, omega (not in the set), U+0001, U+0081, y diaeresis
    const std::vector<uint8_t> want = {'A', 0xE9, 0x80, 0x99, '?', 0x01, '?', 0xFF};
    // Sixteen UTF-8 bytes become eight codes, one for each character. Omega and U+0081 have no
    // place in the set and turn into a question mark, while the control code U+0001 passes through
    // unchanged.
    EXPECT_EQ(korBitmap::glyphCodes(text), want);
    EXPECT_TRUE(korBitmap::glyphCodes("").empty());
}
}  // namespace
