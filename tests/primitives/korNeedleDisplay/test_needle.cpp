// The needle meter: layer shifts from its place in the parent, the needle's
// angle and tip, the composed face over the fixture skin, its resource node.
#include <gtest/gtest.h>

#include <cmath>

#include "primitives/korNeedleDisplay/korNeedleDisplay.h"
#include "tests/guikit/korFixtureSkin.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// The expected shifts grow linearly with the distance from the middle, position 50. Position 75 is
// halfway to the right edge, so it gets half the shifts of position 100: 2 of 4, 1 of 2, -7 of -14
// and -2 of -4. Left of the middle the x shifts change sign, but reflectionY stays negative on
// both sides.
TEST(NeedleParallax, ShiftsFollowThePlaceInTheParent) {
    struct Case {
        float position;
        int32_t depth, scale, front, reflectionX, reflectionY;
        float strength;
    } cases[] = {
        {50.0f, 2, 0, 0, 0, 0, 1.0f},
        {100.0f, 2, 4, 2, -14, -4, 0.0f},
        {0.0f, 2, -4, -2, 14, -4, 0.0f},
        {75.0f, 2, 2, 1, -7, -2, std::sqrt(0.5f)},
    };
    for (const Case& c : cases) {
        const korNeedleParallax s = korNeedleParallax::of(c.position, c.depth);
        EXPECT_EQ(s.scaleX, c.scale) << c.position;
        EXPECT_EQ(s.frontX, c.front) << c.position;
        EXPECT_EQ(s.reflectionX, c.reflectionX) << c.position;
        EXPECT_EQ(s.reflectionY, c.reflectionY) << c.position;
        EXPECT_NEAR(s.reflectionStrength, c.strength, 1e-6) << c.position;
    }
}

class Needle : public korGuiAppFixture {
protected:
    // Only layer 0 is painted and made opaque, so the light colour that the tests look for comes
    // from it. The type becomes part of the file names and must match the Type the test gives the
    // control.
    void writeLayers(int type, int32_t w, int32_t h) {
        for (int i = 0; i < 5; ++i) {
            korBitmap layer(w, h);
            if (i == 0) {
                layer.fill(wxColour(240, 230, 200), false);
                layer.setAlpha(1.0f);
            }
            // A failed ASSERT returns from this helper alone; the calling test still runs on.
            ASSERT_TRUE(skin.write(layer, wxString::Format("needle_layer%d_%d.png", i, type).utf8_string()));
        }
    }
    korFixtureSkin skin;
};

TEST_F(Needle, HalfOfARangeFromZeroPointsStraightUp) {
    // Width and height differ so that the square picture below can only have come from the width.
    writeLayers(1, 120, 80);
    auto* m = wxDynamicCast(skin.loadXrc(frame, "korNeedleDisplay",
                                         "<fValue>0.5</fValue><BITMAP_PATH>skin/</BITMAP_PATH><Type>1</Type>"
                                         "<DepthFactor>400</DepthFactor><fMin>0</fMin><fMax>1</fMax>"
                                         "<needlex>60</needlex><needley>100</needley><needlelength>80"
                                         "</needlelength><fMinAngle>-45</fMinAngle><fMaxAngle>45</fMaxAngle>"),
                            korNeedleDisplay);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->pictureWidth, 120);
    EXPECT_EQ(m->pictureHeight, 120) << "square, from layer 0's width";
    // The resource asks for 400, which is cut to the limit.
    EXPECT_EQ(m->depthFactor, korNeedleDisplay::kMaxDepthFactor);
    EXPECT_NEAR(m->needleAngle(), 0.0f, 1e-6);
    // The pivot is (60, 100) and y grows downwards, so an upright needle of length 80 ends at y =
    // 100 - 80 = 20.
    const korPointF up = m->needleTip(m->needleAngle());
    EXPECT_NEAR(up.x, 60.0f, 1e-4);
    EXPECT_NEAR(up.y, 20.0f, 1e-4);
    // The minimum value gives -45 degrees, which moves the tip about 56.6 pixels left of and above
    // the pivot, to roughly (3.4, 43.4).
    m->setValue(0.0f);
    const korPointF left = m->needleTip(m->needleAngle());
    EXPECT_NEAR(left.x, 60.0f - 80.0f * std::sqrt(0.5f), 1e-3);
    EXPECT_NEAR(left.y, 100.0f - 80.0f * std::sqrt(0.5f), 1e-3);

    // The face: the needle is dark on the light back layer, above the pivot.
    m->setValue(0.5f);
    m->composedBitmap = std::make_shared<korBitmap>(120, 120);
    ASSERT_TRUE(m->OnDoComposeBitmap());
    // (60, 60) lies on the upright needle between pivot and tip, while (20, 60) is 40 pixels to
    // its side and keeps the layer's red of 240.
    EXPECT_LT(m->composedBitmap->pixelAt(60, 60)[KOR_R], 120);
    EXPECT_GT(m->composedBitmap->pixelAt(20, 60)[KOR_R], 200);
}

TEST_F(Needle, EmptyRangeDrawsNoNeedle) {
    writeLayers(2, 40, 40);
    auto* m = new korNeedleDisplay(frame, wxID_ANY);
    m->setMin(0.0f);
    m->setMax(0.0f);
    m->needleX = 20;
    m->needleY = 30;
    m->needleLength = 20;
    m->setBitmapPath("skin");
    m->setType(2);
    // With minimum and maximum equal, the value has no place in the range, and the angle comes out
    // non-finite. Composing must still succeed.
    EXPECT_FALSE(std::isfinite(m->needleAngle()));
    m->composedBitmap = std::make_shared<korBitmap>(40, 40);
    ASSERT_TRUE(m->OnDoComposeBitmap());
    // An upright needle would run from (20, 30) to (20, 10) and darken this pixel.
    EXPECT_GT(m->composedBitmap->pixelAt(20, 20)[KOR_R], 200);
    // A second Type keeps the first layers.
    korBitmap* first = m->needleLayer[0];
    m->setType(1);
    EXPECT_EQ(m->needleLayer[0], first);
}

}  // namespace
