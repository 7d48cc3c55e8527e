// The on and off pictures a push button makes from a lone off picture.
#include <gtest/gtest.h>

#include <cstring>

#include "primitives/korPushButton/korPushButton.h"

namespace {

TEST(PushButtonPictures, OnIsTheOffFaceShiftedOverTheSameShadow) {
    // An opaque 12 x 12 face in a 20 x 20 picture, transparent around it.
    korBitmap face(20, 20);
    for (int32_t y = 2; y < 14; ++y)
        for (int32_t x = 2; x < 14; ++x) {
            uint8_t* p = face.pixelAt(x, y);
            p[KOR_R] = static_cast<uint8_t>(10 * x);
            p[KOR_G] = static_cast<uint8_t>(10 * y);
            p[KOR_B] = 90;
            p[KOR_A] = 255;
        }
    korBitmapPtr on, off;
    korPushButton::picturesFromOff(face, on, off);
    ASSERT_TRUE(on && off);
    ASSERT_EQ(on->width, 20);
    ASSERT_EQ(off->height, 20);
    for (int32_t y = 2; y < 14; ++y)
        for (int32_t x = 2; x < 14; ++x) {
            EXPECT_EQ(std::memcmp(off->pixelAt(x, y), face.pixelAt(x, y), 4), 0) << x << "," << y;
            EXPECT_EQ(std::memcmp(on->pixelAt(x + 1, y + 1), face.pixelAt(x, y), 4), 0) << x << "," << y;
        }
    // Past the face's lower right edge only the shadow shows: the same in
    // both, black and soft.
    int shadowPixels = 0;
    for (int32_t y = 15; y < 18; ++y)
        for (int32_t x = 4; x < 17; ++x) {
            const uint8_t* a = on->pixelAt(x, y);
            EXPECT_EQ(std::memcmp(a, off->pixelAt(x, y), 4), 0) << x << "," << y;
            EXPECT_EQ(a[KOR_R], 0);
            EXPECT_LE(a[KOR_A], 64);
            if (a[KOR_A] > 0) ++shadowPixels;
        }
    EXPECT_GT(shadowPixels, 10);
    EXPECT_EQ(off->pixelAt(0, 0)[KOR_A], 0) << "outside face and shadow: clear";
}

}  // namespace
