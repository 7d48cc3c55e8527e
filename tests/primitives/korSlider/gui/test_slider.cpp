// The slider on real windows: built from resource files over the fixture
// skin, dragged by synthetic events, its value events counted.
#include <gtest/gtest.h>

#include <vector>

#include "kit/korCapture.h"
#include "primitives/korSlider/korSlider.h"
#include "tests/guikit/korFixtureSkin.h"
#include "tests/guikit/korGuiKit.h"

namespace {

class Slider : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& e) { positions.push_back(e.GetPosition()); });
    }
    korSlider* make(const wxSize& size, const wxString& label = wxString(), float lo = 0.0f, float hi = 1.0f) {
        auto* s = new korSlider(frame, 801, wxPoint(10, 10), size);
        s->setMin(lo);
        s->setMax(hi);
        s->setBitmapPath("skin");
        s->setLabel(label);
        s->setType(0);
        s->pictureWidth = size.x;
        s->pictureHeight = size.y;
        return s;
    }
    korFixtureSkin skin;
    korFakeInput input;
    std::vector<int> positions;
};

TEST_F(Slider, ResourceNodeGivesAnInvertedRangeAndItsPictures) {
    auto* s = wxDynamicCast(skin.loadXrc(frame, "korSlider",
                                         "<fMin>10</fMin><fMax>0</fMax><fValue>3</fValue><BITMAP_PATH>skin/"
                                         "</BITMAP_PATH><Type>0</Type><Label>Drive</Label>"
                                         "<ValuePrintf>%.1f %s</ValuePrintf><size>24,200</size>"),
                            korSlider);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->rangeMin, 0.0f);
    EXPECT_EQ(s->rangeMax, 10.0f);
    EXPECT_TRUE(s->inverted);
    EXPECT_FLOAT_EQ(s->shownValue(), 3.0f);
    EXPECT_EQ(s->bitmapPath, "skin");
    EXPECT_EQ(s->label, "Drive");
    EXPECT_EQ(s->valuePrintf, "%.1f %s");
    EXPECT_TRUE(s->skinLoaded);
    EXPECT_EQ(s->handleWidth, korFixtureSkin::kHandleWidth);
    EXPECT_EQ(s->handleHeight, korFixtureSkin::kHandleHeight);
    EXPECT_EQ(s->GetName(), "control");

    // IsVertical 0 loads the "_h_" pictures (the handle turned across).
    auto* h = wxDynamicCast(skin.loadXrc(frame, "korSlider",
                                         "<IsVertical>0</IsVertical><BITMAP_PATH>skin</BITMAP_PATH><Type>0</Type>"),
                            korSlider);
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->vertical);
    EXPECT_EQ(h->handleWidth, korFixtureSkin::kHandleHeight);
    EXPECT_EQ(h->handleHeight, korFixtureSkin::kHandleWidth);
}

TEST_F(Slider, GrabOffsetKeepsTheHandleUnderThePointer) {
    korSlider* s = make(wxSize(24, 200));
    s->setValue(0.5f);
    const korSliderTrack t = s->track();
    const int32_t centre = t.pixelOf(s->getNormalisedValue());
    korSendMouse(s, wxEVT_LEFT_DOWN, 12, centre + 3, true);
    EXPECT_EQ(s->grabOffset, 3);
    EXPECT_EQ(s->value, 0.5f) << "the press does not move the value";
    korSendMouse(s, wxEVT_MOTION, 12, centre + 13, true);
    EXPECT_NEAR(t.pixelOf(s->getNormalisedValue()), centre + 10, 1);
    korSendMouse(s, wxEVT_LEFT_UP, 12, centre + 13, false);
    ASSERT_EQ(positions.size(), 1u) << "one event per motion with the button held";

    // A press on the groove away from the handle keeps the last offset.
    const int32_t now = t.pixelOf(s->getNormalisedValue());
    korSendMouse(s, wxEVT_LEFT_DOWN, 12, 20, true);
    EXPECT_EQ(s->grabOffset, 3);
    korSendMouse(s, wxEVT_MOTION, 12, 23, true);
    EXPECT_NEAR(t.pixelOf(s->getNormalisedValue()), 20, 1) << "jumps by the offset, from " << now;
    korSendMouse(s, wxEVT_LEFT_UP, 12, 23, false);
    // Motion without the button sends nothing.
    korSendMouse(s, wxEVT_MOTION, 12, 40, false);
    EXPECT_EQ(positions.size(), 2u);
}

TEST_F(Slider, LogTaperAndInversionOnTheTrack) {
    korSlider* s = make(wxSize(24, 200));
    s->logFactor = 3.0f;
    const korSliderTrack t = s->track();
    // Drag to the middle pixel of the track: the value is untapered.
    korSendMouse(s, wxEVT_LEFT_DOWN, 12, t.pixelOf(0.0f), true);
    s->grabOffset = 0;
    korSendMouse(s, wxEVT_MOTION, 12, t.pixelOf(0.5f), true);
    EXPECT_NEAR(s->value, korSliderUntaper(0.5f, 3.0f), 0.01f);
    EXPECT_LT(s->value, 0.3f);
    korSendMouse(s, wxEVT_LEFT_UP, 12, t.pixelOf(0.5f), false);

    // Inverted 10..0: the top shows 0 and the event carries it.
    korSlider* inv = make(wxSize(24, 200), wxString(), 10.0f, 0.0f);
    ASSERT_TRUE(inv->inverted);
    positions.clear();
    korSendMouse(inv, wxEVT_LEFT_DOWN, 12, 100, true);
    inv->grabOffset = 0;
    korSendMouse(inv, wxEVT_MOTION, 12, 0, true);
    EXPECT_FLOAT_EQ(inv->shownValue(), 0.0f);
    EXPECT_NEAR(inv->track().pixelOf(inv->getNormalisedValue()), inv->track().pixelOf(1.0f), 1) << "at the top";
    korSendMouse(inv, wxEVT_MOTION, 12, 199, true);
    EXPECT_FLOAT_EQ(inv->shownValue(), 10.0f);
    korSendMouse(inv, wxEVT_LEFT_UP, 12, 199, false);
    EXPECT_EQ(positions, (std::vector<int>{0, 10}));
}

TEST_F(Slider, TrackAsLongAsTheHandleGivesTheMiddleAndOneLine) {
    korSlider* s = make(wxSize(korFixtureSkin::kHandleWidth, korFixtureSkin::kHandleHeight));
    korSendMouse(s, wxEVT_LEFT_DOWN, 12, 7, true);
    korLogCapture log;
    korSendMouse(s, wxEVT_MOTION, 12, 11, true);
    EXPECT_EQ(s->value, 0.5f);
    EXPECT_EQ(log.count(KOR_LOG_BUG, "Number was not finite"), 1);
    korSendMouse(s, wxEVT_LEFT_UP, 12, 11, false);
}

TEST_F(Slider, PictureWithoutAlphaIsMadeOpaque) {
    // Type 3: a top picture whose alpha is zero everywhere, a bottom one
    // with real alpha.
    korBitmap clear(20, 10), soft(20, 10);
    clear.fill(wxColour(200, 190, 170), false);
    soft.fill(wxColour(200, 190, 170), false);
    soft.setAlpha(0.5f);
    ASSERT_TRUE(skin.write(clear, "slider_3_top.png"));
    ASSERT_TRUE(skin.write(soft, "slider_3_bottom.png"));
    korLogCapture log;
    auto* s = new korSlider(frame, wxID_ANY, wxPoint(10, 10), wxSize(20, 100));
    s->setBitmapPath("skin");
    s->setType(3);
    ASSERT_TRUE(s->topBitmap && s->bottomBitmap);
    EXPECT_EQ(s->topBitmap->pixelAt(5, 5)[KOR_A], 255);
    EXPECT_EQ(s->bottomBitmap->pixelAt(5, 5)[KOR_A], 127);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Bitmap has no alpha, solidifying alpha channel"), 1);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Bitmap has alpha, leaving alpha channel untouced"), 1);
    // A missing file: no handle, the skin still counts as loaded.
    auto* bare = new korSlider(frame, wxID_ANY, wxPoint(40, 10), wxSize(20, 100));
    bare->setBitmapPath("skin");
    bare->setType(9);
    EXPECT_TRUE(bare->skinLoaded);
    EXPECT_EQ(bare->handleWidth, 0);
}

TEST_F(Slider, FaceShowsTheHandleAtItsPlace) {
    // Composed by hand over a plain background: the handle's pixels move
    // with the value.
    korSlider* s = make(wxSize(24, 120), "Gain");
    auto compose = [&](float v) {
        s->setValue(v);
        s->composedBitmap = std::make_shared<korBitmap>(s->pictureWidth, s->pictureHeight);
        s->composedBitmap->fill(wxColour(50, 50, 50), true);
        EXPECT_TRUE(s->OnDoComposeBitmap());
        return s->composedBitmap;
    };
    auto bright = [](const korBitmapPtr& b, int32_t y) { return b->pixelAt(4, y)[KOR_R]; };
    korBitmapPtr top = compose(1.0f);
    EXPECT_GT(bright(top, 12 + 3), 150) << "handle at the top of the track (below the value text)";
    EXPECT_LT(bright(top, 108 - 3), 120);
    korBitmapPtr bottom = compose(0.0f);
    EXPECT_GT(bright(bottom, 108 - 3), 150) << "at the bottom";
    EXPECT_LT(bright(bottom, 12 + 3), 120);
}

}  // namespace
