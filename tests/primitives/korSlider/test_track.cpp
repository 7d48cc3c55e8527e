// The slider's track geometry and taper, without a window.
#include <gtest/gtest.h>

#include <cmath>

#include "primitives/korSlider/korSlider.h"

namespace {

TEST(SliderTrack, LabelTakesRoomAboveAndBelow) {
    const korSliderTrack plain = korSliderTrack::of(true, false, 30, 200, 24, 14);
    EXPECT_EQ(plain.y, 0);
    EXPECT_EQ(plain.height, 200);
    EXPECT_EQ(plain.width, 24);
    const korSliderTrack labelled = korSliderTrack::of(true, true, 30, 200, 24, 14);
    EXPECT_EQ(labelled.y, 12);
    EXPECT_EQ(labelled.height, 176);
    const korSliderTrack across = korSliderTrack::of(false, true, 150, 40, 14, 24);
    EXPECT_EQ(across.y, 12);
    EXPECT_EQ(across.width, 150);
    EXPECT_EQ(across.height, 24);
}

TEST(SliderTrack, PixelAndPositionAreInverse) {
    for (bool vertical : {true, false}) {
        const korSliderTrack t = korSliderTrack::of(vertical, true, 200, 200, 14, 14);
        // Top end (vertical) or right end (horizontal) is position 1.
        EXPECT_EQ(t.pixelOf(1.0f), vertical ? 12 + 7 : 200 - 7);
        EXPECT_EQ(t.pixelOf(0.0f), vertical ? 12 + 7 + (176 - 14) : 7);
        for (int32_t p = 0; p < 200; p += 13) {
            const int32_t back = t.pixelOf(t.positionOf(p));
            EXPECT_NEAR(back, p, 1) << "vertical " << vertical << " pixel " << p;
        }
    }
}

TEST(SliderTrack, TaperThenUntaperReturnsTheValue) {
    for (float k : {3.0f, 0.5f, 0.0f, -1.0f}) {
        for (int i = 0; i <= 100; ++i) {
            const float t = i / 100.0f;
            EXPECT_NEAR(korSliderUntaper(korSliderTaper(t, k), k), t, 1e-6) << "k " << k << " t " << t;
        }
    }
    // With fLog 3 the middle of the track is not the middle of the range.
    EXPECT_GT(korSliderTaper(0.5f, 3.0f), 0.7f);
}

TEST(SliderTrack, NoTravelIsNotANumber) {
    const korSliderTrack t = korSliderTrack::of(true, false, 24, 14, 24, 14);
    EXPECT_TRUE(std::isinf(t.positionOf(12)));
    EXPECT_TRUE(std::isnan(t.positionOf(7)));
}

}  // namespace
