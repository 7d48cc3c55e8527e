// The static bitmap: the file under the installation folder, the stand-in
// for a missing one, the picture kept until released.
#include <gtest/gtest.h>

#include "primitives/korStaticBitmap/korStaticBitmap.h"
#include "tests/guikit/korFixtureSkin.h"
#include "tests/guikit/korGuiKit.h"

namespace {

using StaticBitmap = korGuiAppFixture;

TEST_F(StaticBitmap, FileLoadsAndAMissingOneSaysSo) {
    korFixtureSkin skin;
    auto* b = new korStaticBitmap(frame, wxID_ANY, wxPoint(10, 10), wxSize(60, 30));
    EXPECT_TRUE(b->setBitmapFile("skin/logo.png"));
    EXPECT_EQ(b->pictureWidth, 48);
    EXPECT_EQ(b->pictureHeight, 20);
    EXPECT_FALSE(b->setBitmapFile("skin/other.png")) << "the first picture is still held";
    EXPECT_EQ(b->pictureWidth, 48);
    b->releaseBitmaps();
    EXPECT_FALSE(b->setBitmapFile("skin/missing.png"));
    EXPECT_EQ(b->pictureWidth, 1) << "a 1 x 1 stand-in is drawn";
    ASSERT_TRUE(b->picture);
    b->composedBitmap = std::make_shared<korBitmap>(1, 1);
    EXPECT_TRUE(b->OnDoComposeBitmap());

    // From a resource node, coloured after loading.
    auto* x = wxDynamicCast(skin.loadXrc(frame, "korStaticBitmap",
                                         "<BitmapFile>skin/logo.png</BitmapFile>"
                                         "<HSL_MODIFIERS>0.5 0 0</HSL_MODIFIERS>"),
                            korStaticBitmap);
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(x->picture);
    EXPECT_EQ(x->pictureWidth, 48);
    const uint8_t* p = x->picture->pixelAt(2, 2);
    EXPECT_LT(p[KOR_R], p[KOR_B]) << "the red plate turned by half the hue circle";

    // The resource's text rules: a doubled underscore names a file with one.
    ASSERT_TRUE(skin.write(*x->picture, "lamp_green_on.png"));
    auto* lamp = wxDynamicCast(
        skin.loadXrc(frame, "korStaticBitmap", "<BitmapFile>skin/lamp__green__on.png</BitmapFile>"), korStaticBitmap);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->bitmapPath, "skin/lamp_green_on.png");
    EXPECT_EQ(lamp->pictureWidth, 48);
}

}  // namespace
