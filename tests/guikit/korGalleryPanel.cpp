/*
 * Composes one background picture up front for a panel to paint whole, and checks that such panels
 * give back what they took. The check takes its window counts after a first panel is gone, then
 * runs the event loop until idle after every Destroy, because the deletion is finished there.
 */
#include "tests/guikit/korGalleryPanel.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>

#include "tests/guikit/korFixtureSkin.h"
#include "tests/guikit/korGuiKit.h"

korGalleryPanel::korGalleryPanel(wxWindow* parent, const korBitmapPtr& picture)
    : wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(640, 300)) {
    background = korFixtureSkin::panelBackground(640, 300);
    if (picture && picture->isUsable()) background->copyRect(picture.get(), 0, 0, 640, 300, 0, 0);
    raw = background.get();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        dc.DrawBitmap(background->toWxBitmap(), 0, 0, false);
    });
}

void korExpectRebuiltWithoutLeaks(const std::function<korGalleryPanel*()>& build,
                                  const std::function<void(korGalleryPanel*)>& poke, int rounds) {
    build()->Destroy();
    korGuiRunUntilIdle();
    const int32_t windows = korCountWindows();
    const int32_t xWindows = korCountXWindows();
    ASSERT_EQ(korBitmap::sharedCount(), 0);
    for (int round = 0; round < rounds; ++round) {
        korGalleryPanel* panel = build();
        if (round % 10 == 0) poke(panel);
        panel->Refresh();
        korGuiRunUntilIdle();
        // Shows that the panel really held shared pictures, so the zero after Destroy means they
        // were released.
        EXPECT_GT(korBitmap::sharedCount(), 0);
        panel->Destroy();
        korGuiRunUntilIdle();
        ASSERT_EQ(korBitmap::sharedCount(), 0) << "round " << round;
    }
    EXPECT_EQ(korCountWindows(), windows);
    EXPECT_EQ(korCountXWindows(), xWindows);
}
