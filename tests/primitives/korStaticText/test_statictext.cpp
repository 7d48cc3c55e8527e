// The skinned label: the font that fits, large labels, fading when
// disabled, clicks with the additional id, the resource node.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <wx/dcmemory.h>

#include "primitives/korStaticText/korStaticText.h"
#include "tests/guikit/korFixtureSkin.h"
#include "tests/guikit/korGuiKit.h"

namespace {

class StaticText : public korGuiAppFixture {
protected:
    korStaticText* make(const wxString& text, const wxSize& size) {
        auto* t = new korStaticText(frame, wxID_ANY, wxPoint(10, 10), size);
        t->label = text;
        t->skinLoaded = true;
        t->pictureWidth = size.x;
        t->pictureHeight = size.y;
        t->SetForegroundColour(wxColour(240, 230, 200));
        return t;
    }
    // Composes by hand over a dark background.
    static korBitmapPtr compose(korStaticText* t, float opacity = 1.0f) {
        t->opacity = opacity;
        t->composedBitmap = std::make_shared<korBitmap>(t->pictureWidth, t->pictureHeight);
        t->composedBitmap->fill(wxColour(30, 30, 30), true);
        EXPECT_TRUE(t->OnDoComposeBitmap());
        return t->composedBitmap;
    }
    // Width of the label at a pixel height with the label's own fonts.
    static int widthAt(korStaticText* t, int32_t height) {
        wxBitmap probe(1, 1, 24);
        wxMemoryDC dc(probe);
        dc.SetFont(*t->fontBunch->getFont(height, false));
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(t->label, &w, &h);
        dc.SelectObject(wxNullBitmap);
        return w;
    }
    static int brightest(const korBitmapPtr& b) {
        int most = 0;
        for (int32_t y = 0; y < b->height; ++y)
            for (int32_t x = 0; x < b->width; ++x) most = std::max<int>(most, b->pixelAt(x, y)[KOR_G]);
        return most;
    }
    korFakeInput input;
};

TEST_F(StaticText, FirstOfNineHeightsThatFits) {
    // 20 px high: the start height is 2 x 20 - 2 = 38 at double resolution.
    korStaticText* t = make("Presence and Brilliance", wxSize(150, 20));
    compose(t);
    const int32_t chosen = t->fontPixelHeight;
    ASSERT_LE(chosen, 38);
    ASSERT_GE(chosen, 30);
    EXPECT_LE(widthAt(t, chosen), 300) << "the chosen height fits";
    if (chosen < 38) {
        EXPECT_GT(widthAt(t, chosen + 1), 300) << "the one above did not";
    }
    EXPECT_LT(chosen, 38) << "this text is too wide at the start height";
    EXPECT_EQ(t->textWidth, widthAt(t, chosen) / 2);
    // A text that fits none stays at the smallest of the nine.
    korStaticText* tooLong = make("A caption far too long for its small box at any size", wxSize(60, 20));
    compose(tooLong);
    EXPECT_EQ(tooLong->fontPixelHeight, 30);
    // Without shrinking the start height is used whatever the width.
    tooLong->shrinkToFit = false;
    compose(tooLong);
    EXPECT_EQ(tooLong->fontPixelHeight, 38);
}

TEST_F(StaticText, LargeLabelDrawsAtTheLargestFont) {
    korStaticText* t = make("BIG", wxSize(300, 120));
    korBitmapPtr face = compose(t);
    EXPECT_EQ(t->fontPixelHeight, 127) << "held to the largest font";
    EXPECT_GT(brightest(face), 150) << "the text is there";
}

TEST_F(StaticText, DisabledLabelFadesTowardTheBackground) {
    korStaticText* t = make("GAIN", wxSize(80, 20));
    const int lit = brightest(compose(t, 1.0f)) - 30;
    const int faded = brightest(compose(t, 0.33f)) - 30;
    ASSERT_GT(lit, 100);
    EXPECT_NEAR(faded, lit * 0.33, 6.0) << "one third of the contrast";
}

TEST_F(StaticText, ClickableLabelQueuesOneClick) {
    std::vector<int> clicks;
    frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { clicks.push_back(e.GetId()); });
    korStaticText* plain = make("Plain", wxSize(60, 20));
    korSendMouse(plain, wxEVT_LEFT_DOWN, 5, 5, true);
    korSendMouse(plain, wxEVT_LEFT_UP, 5, 5, false);
    korGuiRunUntilIdle();
    EXPECT_TRUE(clicks.empty()) << "no additional id";
    korStaticText* caption = make("Bypass", wxSize(60, 20));
    caption->setAdditionalIDInt(4321);
    korSendMouse(caption, wxEVT_LEFT_DOWN, 5, 5, true);
    korSendMouse(caption, wxEVT_LEFT_UP, 5, 5, false);
    EXPECT_TRUE(clicks.empty()) << "queued";
    korGuiRunUntilIdle();
    EXPECT_EQ(clicks, (std::vector<int>{4321}));
}

TEST_F(StaticText, ResourceNodeSetsLabelAndIds) {
    korFixtureSkin skin;
    auto* named = wxDynamicCast(skin.loadXrc(frame, "korStaticText",
                                             "<SETLABEL>Tone</SETLABEL><setAdditionalID>IDS_TONE_BUTTON"
                                             "</setAdditionalID><SetAdditionalID_int>55</SetAdditionalID_int>"),
                                korStaticText);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->label, "Tone");
    EXPECT_TRUE(named->skinLoaded);
    EXPECT_EQ(named->additionalID, wxXmlResource::GetXRCID("IDS_TONE_BUTTON")) << "the name's id stays";
    // The toolkit's ids of names are negative; the label still clicks.
    std::vector<int> clicks;
    frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { clicks.push_back(e.GetId()); });
    korSendMouse(named, wxEVT_LEFT_DOWN, 2, 2, true);
    korSendMouse(named, wxEVT_LEFT_UP, 2, 2, false);
    korGuiRunUntilIdle();
    EXPECT_EQ(clicks, (std::vector<int>{wxXmlResource::GetXRCID("IDS_TONE_BUTTON")}));
    auto* zero = wxDynamicCast(skin.loadXrc(frame, "korStaticText", "<SetAdditionalID_int>0</SetAdditionalID_int>"),
                               korStaticText);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->additionalID, -1);
    EXPECT_FALSE(zero->skinLoaded) << "no label: never composed";
}

}  // namespace
