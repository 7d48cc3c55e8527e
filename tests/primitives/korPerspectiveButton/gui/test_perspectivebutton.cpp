// The perspective button composed over the fixture skin's strips.
#include <gtest/gtest.h>

#include <wx/panel.h>

#include "primitives/korPerspectiveButton/korPerspectiveButton.h"
#include "tests/guikit/korFixtureSkin.h"
#include "tests/guikit/korGuiKit.h"

namespace {

class Perspective : public korGuiAppFixture {
protected:
    korPerspectiveButton* make(wxWindow* parent, int x, int shape) {
        auto* b = new korPerspectiveButton(parent, wxID_ANY, wxPoint(x, 10), wxSize(32, 32));
        b->shapeID = shape;
        b->setBitmapPath("skin");
        b->setType(0);
        return b;
    }
    // Composes by hand over a grey background.
    static korBitmapPtr compose(korPerspectiveButton* b, bool on) {
        b->state = on;
        b->composedBitmap = std::make_shared<korBitmap>(b->pictureWidth, b->pictureHeight);
        b->composedBitmap->fill(wxColour(40, 40, 40), true);
        EXPECT_TRUE(b->OnDoComposeBitmap());
        return b->composedBitmap;
    }
    korFixtureSkin skin;
};

TEST_F(Perspective, PicturesAtFourTimesAndBodyFromTheStrip) {
    auto* panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 100));
    korPerspectiveButton* b = make(panel, 184, 5);
    EXPECT_EQ(b->pictureWidth, korFixtureSkin::kPerspectiveSize) << "the files are drawn at 4x";
    korBitmapPtr off = compose(b, false);
    ASSERT_NE(b->filmStrip, nullptr);
    EXPECT_EQ(korBitmap::sharedUseCount(b->filmStrip), 1);
    ASSERT_TRUE(b->smallOnBitmap && b->smallOffBitmap);
    EXPECT_EQ(b->smallOnBitmap->width, korFixtureSkin::kPerspectiveSize);
    korBitmapPtr on = compose(b, true);
    // The lit ring in the middle: warm when on, grey when off.
    const uint8_t* litCentre = on->pixelAt(16, 16);
    const uint8_t* darkCentre = off->pixelAt(16, 16);
    EXPECT_GT(litCentre[KOR_R], darkCentre[KOR_R] + 60);
    // The body shows where the small picture does not reach.
    EXPECT_NE(off->pixelAt(4, 4)[KOR_R], 40);
    b->Destroy();
    EXPECT_EQ(korBitmap::sharedCount(), 0) << "the strip went back to the cache";
}

TEST_F(Perspective, ShortStripAndZeroWidthParentDrawWithoutFault) {
    auto* narrow = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(0, 0));
    narrow->SetSize(0, 0, 0, 0);
    korPerspectiveButton* single = make(narrow, 0, 6);  // a strip of one frame
    for (bool on : {false, true}) {
        korBitmapPtr face = compose(single, on);
        EXPECT_NE(face->pixelAt(3, 3)[KOR_R], 40) << "the one view is drawn in both states";
    }
    korPerspectiveButton* missing = make(frame, 10, 77);  // ShapeID without a file
    compose(missing, false);
    EXPECT_EQ(missing->filmStrip, nullptr);
}

}  // namespace
