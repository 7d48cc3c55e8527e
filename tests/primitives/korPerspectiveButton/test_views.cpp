// Which body views a perspective button blends for its place in the parent.
#include <gtest/gtest.h>

#include "primitives/korPerspectiveButton/korPerspectiveButton.h"

namespace {

TEST(PerspectiveViews, PlaceInTheParentPicksAndBlendsTwoViews) {
    struct Case {
        int32_t frames;
        bool on;
        int32_t px, pw;
        int32_t a, b;
        float weight;
    } cases[] = {
        {16, false, 200, 400, 3, 4, 0.5f},  // 8 views, mid-parent: views 3 and 4 equally
        {16, true, 200, 400, 11, 12, 0.5f},
        {16, false, 0, 400, 0, 1, 1.0f},  // left edge: view 0 alone
        {16, true, 0, 400, 8, 9, 1.0f},
        {16, false, 400, 400, 7, 7, 1.0f},  // right edge: clamped to the last view
        {16, false, 600, 400, 7, 7, 0.5f},  // beyond the edge: the last view twice
        {2, true, 100, 400, 1, 1, 1.0f},     // one view per state
        {16, false, 200, 0, 3, 4, 0.5f},     // a parent without width counts as the middle
    };
    for (const Case& c : cases) {
        const korPerspectiveView v = korPerspectiveButton::viewFor(c.frames, c.on, c.px, c.pw);
        EXPECT_TRUE(v.valid);
        EXPECT_EQ(v.frameA, c.a) << c.frames << " frames at " << c.px << "/" << c.pw;
        EXPECT_EQ(v.frameB, c.b) << c.frames << " frames at " << c.px << "/" << c.pw;
        EXPECT_FLOAT_EQ(v.weight, c.weight) << c.frames << " frames at " << c.px << "/" << c.pw;
    }
    // A strip of a single frame shows it in both states; none shows nothing.
    for (bool on : {false, true}) {
        const korPerspectiveView one = korPerspectiveButton::viewFor(1, on, 300, 400);
        EXPECT_TRUE(one.valid);
        EXPECT_EQ(one.frameA, 0);
        EXPECT_EQ(one.frameB, 0);
    }
    EXPECT_FALSE(korPerspectiveButton::viewFor(0, false, 0, 400).valid);
}

TEST(PerspectiveViews, ParallaxShiftsAgainstThePlace) {
    EXPECT_EQ(korPerspectiveButton::parallaxOffset(200, 400, 128), 0);
    EXPECT_EQ(korPerspectiveButton::parallaxOffset(0, 400, 100), 30);
    EXPECT_EQ(korPerspectiveButton::parallaxOffset(400, 400, 100), -30);
    EXPECT_EQ(korPerspectiveButton::parallaxOffset(100, 0, 100), 0);
}

}  // namespace
