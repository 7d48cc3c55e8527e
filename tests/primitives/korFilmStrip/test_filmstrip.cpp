// The film strips over pictures of the fixture skin: which frames are
// blended, which backdrop is found, how the colour depth darkens, where
// the labels go, and both resource nodes.
#include <gtest/gtest.h>

#include <cmath>

#include "primitives/korFilmStrip/korFilmStrip.h"
#include "tests/guikit/korFixtureSkin.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// Frame i of a strip is grey 40 i + 20.
uint8_t frameGrey(int32_t i) { return static_cast<uint8_t>(40 * i + 20); }

// Tests write their pictures into the fixture skin first and create the control afterwards,
// because setType loads them. Composing is called directly, without waiting for a paint.
class FilmStrip : public korGuiAppFixture {
protected:
    // Each frame gets its own flat grey, so one pixel of a composed picture tells which frames
    // were blended and how strongly. extraRows adds rows below the last frame that belong to no
    // frame.
    void writeStrip(const std::string& name, int32_t w, int32_t frameH, int32_t frames, int32_t extraRows = 0) {
        korBitmap s(w, frameH * frames + extraRows);
        for (int32_t i = 0; i < frames; ++i)
            s.fillRect(wxColour(frameGrey(i), frameGrey(i), frameGrey(i)), 0, i * frameH, w, (i + 1) * frameH, 0,
                       0, w, s.height);
        s.setAlpha(1.0f);
        // A failed ASSERT leaves only this helper, not the test that called it, so the test runs
        // on without the picture.
        ASSERT_TRUE(skin.write(s, name));
    }
    // The backdrop is one flat grey, so a test can recognise the file or measure its darkening
    // from any single pixel.
    void writeBackdrop(const std::string& name, int32_t w, int32_t h, uint8_t grey = 200) {
        korBitmap b(w, h);
        b.fill(wxColour(grey, grey, grey), false);
        b.setAlpha(1.0f);
        ASSERT_TRUE(skin.write(b, name));
    }
    // setType comes last because it loads the pictures and needs the path by then. Settings that
    // matter during loading can't be made through this helper. The parent frame owns the control
    // and deletes it.
    template <class T>
    T* make(int type, float lo = 0.0f, float hi = 1.0f) {
        auto* c = new T(frame, wxID_ANY, wxPoint(10, 10));
        c->setMin(lo);
        c->setMax(hi);
        c->setBitmapPath("skin");
        c->setType(type);
        return c;
    }
    // Each call gives the control a new bitmap of the picture's size. The returned reference
    // points into the control and holds only until the next compose replaces that bitmap.
    static const korBitmap& compose(korFilmStripBase* c) {
        c->composedBitmap = std::make_shared<korBitmap>(c->pictureWidth, c->pictureHeight);
        EXPECT_TRUE(c->OnDoComposeBitmap());
        return *c->composedBitmap;
    }
    korFixtureSkin skin;
    korFakeInput input;
};

TEST(FilmFrames, NearestTwoFramesAndTheirWeights) {
    struct Case {
        float p;
        int32_t count, first, second;
        float weight;
    } cases[] = {
        {0.0f, 5, 0, 1, 0.0f}, {0.25f, 5, 1, 2, 0.0f}, {0.3f, 5, 1, 2, 0.2f}, {1.0f, 5, 4, 4, 0.0f},
        {2.0f, 5, 4, 4, 0.0f}, {-1.0f, 5, 0, 1, 0.0f}, {0.5f, 1, 0, 0, 0.0f}, {0.5f, 0, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        const korFilmFrames f = korFilmFrames::at(c.p, c.count);
        EXPECT_EQ(f.first, c.first) << c.p << " of " << c.count;
        EXPECT_EQ(f.second, c.second) << c.p << " of " << c.count;
        // A frame blended with itself looks the same at any weight, so the weight matters only for
        // two different frames.
        if (c.first != c.second) EXPECT_NEAR(f.weight, c.weight, 1e-5) << c.p;
    }
    // The last digit becomes "x", which groups ten types under one key. A single digit leaves just
    // "x", with no leading zero.
    EXPECT_EQ(korFilmStripBase::decorationKey(123), "12x");
    EXPECT_EQ(korFilmStripBase::decorationKey(37), "3x");
    EXPECT_EQ(korFilmStripBase::decorationKey(5), "x");
}

TEST_F(FilmStrip, FivesFramesBlendAndIntegerPosition) {
    writeStrip("filmstrip_12.png", 16, 16, 5);
    auto* c = make<korFilmStripControl>(12);
    ASSERT_TRUE(c->skinLoaded);
    EXPECT_EQ(c->frameCount, 5);
    EXPECT_EQ(c->pictureWidth, 16);
    EXPECT_EQ(c->pictureHeight, 16);
    c->setValue(0.3f);
    const korBitmap& b = compose(c);
    // Frames 1 and 2 are grey 60 and 100, so the blend is 48 + 20 = 68; the tolerance allows one
    // level of rounding.
    EXPECT_NEAR(b.pixelAt(8, 8)[KOR_R], 0.8f * frameGrey(1) + 0.2f * frameGrey(2), 1.01);
    // Log factor 0 is linear.
    c->logFactor = 0.0f;
    EXPECT_FLOAT_EQ(c->stripPosition(), 0.3f);

    auto* i = make<korFilmStripControl>(12, 0.0f, 10.0f);
    i->integerLocked = true;
    i->setValue(3.5f);
    // A plain linear position would be 3.5 / 10 = 0.35. With the lock it lies close to the whole
    // step 3 instead.
    EXPECT_NEAR(i->stripPosition(), 0.30606f, 1e-5);
    // A one-value integer range stays put instead of dividing by zero.
    auto* one = make<korFilmStripControl>(12, 2.0f, 2.0f);
    one->integerLocked = true;
    EXPECT_TRUE(std::isfinite(one->stripPosition()));
}

TEST_F(FilmStrip, BackdropByTypeThenByDecade) {
    writeStrip("filmstrip_12.png", 16, 16, 4);
    // The second strip is 8 pixels wide instead of 16, so the width shows which file was taken.
    writeStrip("filmstrip_12.aeg", 8, 8, 4);
    writeBackdrop("filmstrip_1x_b.png", 16, 16, 100);
    auto* decade = make<korFilmStripControl>(12);
    ASSERT_TRUE(decade->backdrop && decade->backdrop->isUsable());
    EXPECT_EQ(decade->backdrop->pixelAt(0, 0)[KOR_R], 100);
    EXPECT_EQ(decade->strip->width, 16) << "the .png strip first";
    writeBackdrop("filmstrip_12_b.png", 16, 16, 150);
    // A new control is needed to see the new file. The backdrop of the exact type now wins over
    // the one of the decade.
    auto* own = make<korFilmStripControl>(12);
    EXPECT_EQ(own->backdrop->pixelAt(0, 0)[KOR_R], 150);
    // AlternativeDecorationType names the decade.
    writeBackdrop("filmstrip_5x_b.png", 16, 16, 50);
    writeStrip("filmstrip_13.png", 16, 16, 4);
    // Built by hand because alternativeDecorationType must be set before setType looks for the
    // backdrop. The type's own decade still has a backdrop of grey 100, so reading 50 shows that
    // 57 replaced the decade "1x" with "5x".
    auto* alt = new korFilmStripControl(frame, wxID_ANY);
    alt->alternativeDecorationType = 57;
    alt->setBitmapPath("skin");
    alt->setType(13);
    EXPECT_EQ(alt->backdrop->pixelAt(0, 0)[KOR_R], 50);
    // A second Type keeps the first pictures.
    korBitmap* first = alt->strip;
    alt->setType(12);
    EXPECT_EQ(alt->strip, first);
    // No strip: not loaded, nothing composed.
    auto* none = make<korFilmStripControl>(77);
    EXPECT_FALSE(none->skinLoaded);
}

// The factor is multiplied into the stored backdrop itself, so darkening adds up: 200 becomes 150
// at load, 112.5 at the first compose and about 84.4 after the move. The positions 25 and 75 both
// give 0.75 here.
TEST_F(FilmStrip, ColorDepthDarkensTheBackdropAtLoadAndAfterEachMove) {
    writeStrip("filmstrip_12.png", 16, 16, 4);
    writeBackdrop("filmstrip_12_b.png", 16, 16, 200);
    auto* c = new korFilmStripControl(frame, wxID_ANY);
    // Effect and position are set before setType, since the first darkening happens while loading.
    c->setColorDepthEffect(0.5f);
    c->horizontalPosition = 25.0f;
    c->setBitmapPath("skin");
    c->setType(12);
    EXPECT_FLOAT_EQ(c->colorDepthFactor(), 0.75f);
    c->geometryChanged = true;
    compose(c);
    EXPECT_NEAR(c->backdrop->pixelAt(0, 0)[KOR_R], 200 * 0.5625, 1.01);
    c->geometryChanged = false;
    compose(c);
    EXPECT_NEAR(c->backdrop->pixelAt(0, 0)[KOR_R], 200 * 0.5625, 1.01) << "no move, no change";
    c->horizontalPosition = 75.0f;
    c->geometryChanged = true;
    compose(c);
    EXPECT_NEAR(c->backdrop->pixelAt(0, 0)[KOR_R], 200 * 0.5625 * 0.75, 1.01);

    // The effect is clamped to 0..1.
    c->setColorDepthEffect(1.5f);
    EXPECT_EQ(c->colorDepthEffect, 1.0f);
    c->setColorDepthEffect(-0.2f);
    EXPECT_EQ(c->colorDepthEffect, 0.0f);
}

TEST_F(FilmStrip, LabelAtTheBottomOrTheTopOverItsBackground) {
    writeStrip("filmstrip_12.png", 40, 40, 4);
    auto* c = make<korFilmStripControl>(12);
    c->SetForegroundColour(*wxWHITE);
    c->setLabel("Gain");
    c->setLabelSize(12);
    for (bool below : {true, false}) {
        c->labelBelow = below;
        c->invalidateFrame();
        // The compose helper won't do here: the background must be painted before composing,
        // because the label copies it.
        c->composedBitmap = std::make_shared<korBitmap>(40, 40);
        c->composedBitmap->fill(wxColour(0, 0, 80), false);
        c->composedBitmap->setAlpha(1.0f);
        ASSERT_TRUE(c->OnDoComposeBitmap());
        ASSERT_TRUE(c->labelPicture);
        EXPECT_EQ(c->labelPicture->height, 12);
        // The background has no red, so a red value above 64 can only come from the white text.
        int32_t bright = 0;
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 40; ++x) bright += c->labelPicture->pixelAt(x, y)[KOR_R] > 64;
        EXPECT_GT(bright, 10) << "white text on the label";
        EXPECT_EQ(c->labelPicture->pixelAt(0, 0)[KOR_B], 80) << "its own copy of the background";
    }
    c->setLabel("");
    compose(c);
    EXPECT_FALSE(c->labelPicture);
    c->setLabelSize(500);
    EXPECT_EQ(c->labelSize, korFilmStripBase::kMaxLabelSize);
}

// The backdrop's height sets the frame height: 2400 rows / 120 = 20 frames. Square frames of 80
// would give 30.
TEST_F(FilmStrip, TwoLabelsAndFramesOfTheBackdropsSize) {
    writeStrip("filmstrip_30.png", 80, 120, 20);
    writeBackdrop("filmstrip_30_b.png", 80, 120, 60);
    auto* c = wxDynamicCast(
        skin.loadXrc(frame, "korFilmStripControl2",
                     "<fMin>0</fMin><fMax>1</fMax><fValue>0.5</fValue><BITMAP_PATH>skin</BITMAP_PATH>"
                     "<Type>30</Type><TopLabel>Bass</TopLabel><BottomLabel>Low</BottomLabel><LabelSize>12</LabelSize>"
                     "<toplabeloffsety>2</toplabeloffsety><bottomlabeloffsety>-3</bottomlabeloffsety>"
                     "<Label>ignored</Label><MOVEMENT_WEIGHT>2</MOVEMENT_WEIGHT>"),
        korFilmStripControl2);
    // wxDynamicCast gives null for an object of another class, so this also checks which class the
    // node creates.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->pictureWidth, 80);
    EXPECT_EQ(c->pictureHeight, 120);
    EXPECT_EQ(c->frameCount, 20);
    // The weight is not kept as the node states it: 2 reads back as 1.05.
    EXPECT_FLOAT_EQ(c->movementWeight, 1.05f);
    EXPECT_EQ(c->topLabel, "Bass");
    EXPECT_EQ(c->bottomLabel, "Low");
    // Rows 2..13 and 105..116 each carry their own background.
    c->composedBitmap = std::make_shared<korBitmap>(80, 120);
    // Every row's blue value is its own y, so a label's pixel tells which row of the face it was
    // copied from.
    for (int32_t y = 0; y < 120; ++y)
        c->composedBitmap->fillRect(wxColour(0, 0, y), 0, y, 80, y + 1, 0, 0, 80, 120);
    c->composedBitmap->setAlpha(1.0f);
    ASSERT_TRUE(c->OnDoComposeBitmap());
    ASSERT_TRUE(c->topLabelPicture && c->bottomLabelPicture);
    // The top label starts at its offset, 2, and its 12 rows end at 13. The bottom one starts at
    // 120 - 12 - 3 = 105, so a negative offset moves it up.
    EXPECT_EQ(c->topLabelPicture->pixelAt(0, 0)[KOR_B], 2);
    EXPECT_EQ(c->topLabelPicture->pixelAt(0, 11)[KOR_B], 13);
    EXPECT_EQ(c->bottomLabelPicture->pixelAt(0, 0)[KOR_B], 105);
    EXPECT_EQ(c->bottomLabelPicture->pixelAt(0, 11)[KOR_B], 116);
    // Clearing the top label drops it at the next compose.
    c->setTopLabel("");
    compose(c);
    EXPECT_FALSE(c->topLabelPicture);
    EXPECT_TRUE(c->bottomLabelPicture);

    // Without a backdrop the frames are square.
    writeStrip("filmstrip_31.png", 64, 64, 10);
    auto* square = make<korFilmStripControl2>(31);
    // With no backdrop the strip's width serves as the frame height: 640 rows / 64 = 10 frames.
    EXPECT_EQ(square->pictureHeight, 64);
    EXPECT_EQ(square->frameCount, 10);
}

// The strip has 650 rows; 650 / 64 leaves 10 whole frames and a rest of 10 rows, which is dropped.
TEST_F(FilmStrip, OneLabelNodeWithTheKnobsGestures) {
    writeStrip("filmstrip_12.png", 64, 64, 10, 10);
    auto* c = wxDynamicCast(skin.loadXrc(frame, "korFilmStripControl",
                                         "<fMin>0</fMin><fMax>10</fMax><fValue>0</fValue><BITMAP_PATH>skin"
                                         "</BITMAP_PATH><ColorDepthEffect>1.5</ColorDepthEffect><Type>12</Type>"
                                         "<Label>Drive</Label><LabelAtTop>1</LabelAtTop>"
                                         "<MOVEMENT_WEIGHT>0.5</MOVEMENT_WEIGHT><INTERNAL_Y_OFFSET>3"
                                         "</INTERNAL_Y_OFFSET>"),
                            korFilmStripControl);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->frameCount, 10) << "the last 10 rows are not a frame";
    EXPECT_EQ(c->colorDepthEffect, 1.0f);
    EXPECT_FALSE(c->labelBelow);
    EXPECT_FLOAT_EQ(c->movementWeight, 0.6f);
    EXPECT_EQ(c->internalYOffset, 3);
    // The drag is fed in by hand, without mouse events, and with the node's weight replaced by 0.
    // Moving up from y 100 to 50 raises the value by 5.5, which is 0.11 a pixel over a range of
    // 10.
    c->movementWeight = 0.0f;
    c->buttonDown = true;
    c->lastMouseY = 100;
    c->stepMotion(50, false);
    EXPECT_NEAR(c->value, 5.5f, 1e-4) << "the knob's drag";
}

}  // namespace
