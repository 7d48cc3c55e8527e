// The bar meter: where it splits, its faces for bars and lamps composed
// from pictures of the fixture skin, and its resource node.
#include <gtest/gtest.h>

#include <cmath>

#include "primitives/korSimpleProgress/korSimpleProgress.h"
#include "tests/guikit/korFixtureSkin.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// The colours differ in all three channels (by 200, 140 and 40), so a wrong mixing weight shows in
// each of them.
const wxColour kMin(20, 40, 60), kMax(220, 180, 100);

class Progress : public korGuiAppFixture {
protected:
    // Writes two plain, opaque pictures. Their shape decides the meter: wide gives a horizontal
    // bar, tall a vertical one and square a lamp. A failed ASSERT here leaves only this helper,
    // not the calling test.
    void writePair(int type, int32_t w, int32_t h) {
        korBitmap lo(w, h), hi(w, h);
        lo.fill(kMin, false);
        lo.setAlpha(1.0f);
        hi.fill(kMax, false);
        hi.setAlpha(1.0f);
        ASSERT_TRUE(skin.write(lo, wxString::Format("progress_min_%d.png", type).utf8_string()));
        ASSERT_TRUE(skin.write(hi, wxString::Format("progress_max_%d.png", type).utf8_string()));
    }
    // Sets the range before the value, so the value is placed within 0 to 1. The default log
    // factor of -1 shows the value linearly.
    korSimpleProgress* make(int type, float v, float logFactor = -1.0f) {
        auto* bar = new korSimpleProgress(frame, wxID_ANY, wxPoint(10, 10));
        bar->setMin(0.0f);
        bar->setMax(1.0f);
        bar->logFactor = logFactor;
        bar->setBitmapPath("skin");
        bar->setType(type);
        bar->setValue(v);
        return bar;
    }
    // The face composed over a transparent picture.
    static const korBitmap& compose(korSimpleProgress* bar) {
        // The returned reference belongs to this bitmap. Composing the same bar again replaces it,
        // so finish with one result before asking for the next.
        bar->composedBitmap = std::make_shared<korBitmap>(bar->pictureWidth, bar->pictureHeight);
        EXPECT_TRUE(bar->OnDoComposeBitmap());
        return *bar->composedBitmap;
    }
    // Mix of the max picture at weight t with the min picture.
    static void expectMix(const korBitmap& b, int32_t x, int32_t y, float t, const char* where) {
        // For t = 0.4, red is 220 * 0.4 + 20 * 0.6 = 100. The tolerance allows one step of
        // rounding.
        const uint8_t* p = b.pixelAt(x, y);
        EXPECT_NEAR(p[KOR_R], kMax.Red() * t + kMin.Red() * (1 - t), 1.01) << where << " " << x << "," << y;
        EXPECT_NEAR(p[KOR_G], kMax.Green() * t + kMin.Green() * (1 - t), 1.01) << where << " " << x << "," << y;
        EXPECT_NEAR(p[KOR_B], kMax.Blue() * t + kMin.Blue() * (1 - t), 1.01) << where << " " << x << "," << y;
    }
    korFixtureSkin skin;
};

// A length of 100 at 0.456 gives 45.6: 45 whole pixels and a fraction of 0.6. Positions outside 0
// to 1 stop one pixel past the ends, so 7.0 gives 101 and -3.0 gives -1, both without a fraction.
TEST(ProgressSplit, WholeAndFraction) {
    struct Case {
        int32_t length;
        float t;
        int32_t whole;
        float fraction;
    } cases[] = {{100, 0.456f, 45, 0.6f}, {100, 0.75f, 75, 0.0f}, {100, 0.0f, 0, 0.0f},
                 {100, 1.0f, 100, 0.0f},  {100, 7.0f, 101, 0.0f}, {100, -3.0f, -1, 0.0f}};
    for (const Case& c : cases) {
        const korProgressSplit s = korProgressSplit::of(c.length, c.t);
        EXPECT_EQ(s.whole, c.whole) << c.t;
        EXPECT_NEAR(s.fraction, c.fraction, 1e-4) << c.t;
    }
    // Not-a-number must end up at 0, as it has no usable pixel position.
    EXPECT_EQ(korProgressSplit::of(100, std::nanf("")).whole, 0);
}

TEST_F(Progress, HorizontalBarGrowsTheMaxPictureFromTheLeft) {
    writePair(1, 100, 10);
    korSimpleProgress* bar = make(1, 0.456f);
    EXPECT_FALSE(bar->isVertical);
    EXPECT_EQ(bar->barLength, 100);
    const korBitmap& b = compose(bar);
    for (int32_t x : {0, 20, 43}) expectMix(b, x, 5, 1.0f, "max");
    // The mixed pixel is the last of the 45 whole ones, index 44, not the one after it. The
    // fraction of 0.6 is the weight of the min picture, which leaves 0.4 for max.
    expectMix(b, 44, 5, 0.4f, "mixed 0.6 min / 0.4 max");
    for (int32_t x : {45, 70, 99}) expectMix(b, x, 5, 0.0f, "min");

    // The value doubles as the expected weight: 0 must show min everywhere and 1 max everywhere,
    // with no mixed pixel left at either end.
    for (float v : {0.0f, 1.0f}) {
        bar->setValue(v);
        const korBitmap& e = compose(bar);
        for (int32_t x : {0, 50, 98, 99}) expectMix(e, x, 0, v, "end");
    }
}

TEST_F(Progress, VerticalBarGrowsTheMinPictureFromTheBottom) {
    writePair(2, 10, 100);
    // At 0.25 the min picture covers the lowest 25 of 100 rows, 75 to 99. The split falls exactly
    // between rows, so row 74 is still pure max.
    korSimpleProgress* bar = make(2, 0.25f);
    EXPECT_TRUE(bar->isVertical);
    const korBitmap& b = compose(bar);
    for (int32_t y : {0, 73, 74}) expectMix(b, 5, y, 1.0f, "max above");
    for (int32_t y : {75, 99}) expectMix(b, 5, y, 0.0f, "min below");
}

TEST_F(Progress, SquarePairIsALampThatCrossFades) {
    writePair(3, 32, 32);
    // The curved case works out as log(1 + 0.5 * (20.09 - 1)) / 3, about 0.785, so a half value
    // lights the lamp to more than three quarters. The ends 0 and 1 stay where they are.
    struct Case {
        float value, logFactor, shown;
    } cases[] = {
        {0.25f, -1.0f, 0.25f},
        {0.25f, 0.0f, 0.25f},  // a factor of 0 is linear
        {0.5f, 3.0f, std::log(1.0f + 0.5f * (std::exp(3.0f) - 1.0f)) / 3.0f},
        {0.0f, -1.0f, 0.0f},
        {1.0f, -1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        korSimpleProgress* lamp = make(3, c.value, c.logFactor);
        EXPECT_TRUE(lamp->isSquare);
        const korBitmap& b = compose(lamp);
        // Points along the diagonal must all show the same mix, since a lamp has no split
        // position.
        for (int32_t p : {0, 16, 31}) expectMix(b, p, p, c.shown, "lamp");
    }
}

TEST_F(Progress, DisabledBarLiesUnderTheBackgroundAtTwoThirds) {
    writePair(1, 100, 10);
    korSimpleProgress* bar = make(1, 1.0f);
    // Set up by hand because the compose helper starts from a transparent picture, and this test
    // needs an opaque black background.
    bar->composedBitmap = std::make_shared<korBitmap>(100, 10);
    bar->composedBitmap->fill(wxColour(0, 0, 0), false);
    bar->composedBitmap->setAlpha(1.0f);
    bar->opacity = 0.33f;
    ASSERT_TRUE(bar->OnDoComposeBitmap());
    const uint8_t* p = bar->composedBitmap->pixelAt(10, 5);
    // With 0.33 of the bar over black, red is 220 * 0.33 = 72.6.
    EXPECT_NEAR(p[KOR_R], kMax.Red() * 0.33f, 1.5);
}

TEST_F(Progress, ResourceNodeWithAReversedRange) {
    writePair(1, 100, 10);
    auto* bar = wxDynamicCast(skin.loadXrc(frame, "korSimpleProgress",
                                           "<fMin>1</fMin><fMax>0</fMax><fValue>0.25</fValue>"
                                           "<BITMAP_PATH>skin/</BITMAP_PATH><Type>1</Type>"),
                              korSimpleProgress);
    // The cast gives null if the node yields no object or one of another class, so stop before
    // using it.
    ASSERT_NE(bar, nullptr);
    // The limits 1 and 0 are stored in ascending order, with the reversal kept in a separate flag.
    // The value 0.25 then shows as 1 - 0.25 = 0.75, a split at pixel 75.
    EXPECT_EQ(bar->rangeMin, 0.0f);
    EXPECT_EQ(bar->rangeMax, 1.0f);
    EXPECT_TRUE(bar->inverted);
    EXPECT_TRUE(bar->skinLoaded);
    EXPECT_EQ(bar->pictureWidth, 100);
    EXPECT_EQ(bar->pictureHeight, 10);
    // The mirrored value: max grows from the left up to 0.75.
    const korBitmap& b = compose(bar);
    // Pixels 70 and 80 lie clear of the split on either side, so a mixed pixel can't disturb the
    // check.
    expectMix(b, 70, 5, 1.0f, "max");
    expectMix(b, 80, 5, 0.0f, "min");
    // Missing pictures: nothing is drawn, nothing breaks.
    korSimpleProgress* none = make(42, 0.5f);
    // The picture object must exist even when its file doesn't, since it is asked here whether it
    // can be used.
    EXPECT_FALSE(none->minPicture->isUsable());
    none->composedBitmap = std::make_shared<korBitmap>(10, 10);
    // The result is ignored on purpose: the call only has to return.
    none->OnDoComposeBitmap();
}

}  // namespace
