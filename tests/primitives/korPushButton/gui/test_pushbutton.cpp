// The push button on real windows: groups, queued clicks, the momentary
// release by the timer, bound flags, picture files read once.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <wx/panel.h>

#include "primitives/korPushButton/korPushButton.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korFixtureSkin.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// Gives each test a panel that records clicks. Button events are command events and travel up to
// the parent, so one handler on the panel hears every button made here.
class PushButton : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 280));
        panel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            clicks.push_back(e.GetId());
            auto* b = wxDynamicCast(e.GetEventObject(), korPushButton);
            // Stores the state at delivery, not at the press. A sender of another class counts as
            // false, which keeps both lists the same length.
            statesSeen.push_back(b && b->getState());
        });
    }
    // The panel owns the button, so tests need not delete it. The type selects the picture files:
    // type 7, for example, uses names ending in _7.png.
    korPushButton* make(int id, int x, int type = 0) {
        auto* b = new korPushButton(panel, id, wxPoint(x, 10), wxSize(28, 28));
        b->setBitmapPath("skin");
        b->setType(type);
        return b;
    }
    // One full click: down, then up. The event it causes stays queued until the test runs the
    // event loop.
    void press(korPushButton* b) {
        korSendMouse(b, wxEVT_LEFT_DOWN, 5, 5, true);
        korSendMouse(b, wxEVT_LEFT_UP, 5, 5, false);
    }
    korFixtureSkin skin;
    korFakeInput input;
    wxPanel* panel = nullptr;
    std::vector<int> clicks;
    std::vector<bool> statesSeen;
};

TEST_F(PushButton, GroupOfThreeKeepsAtMostOneOn) {
    korPushButton* b[3] = {make(901, 10), make(902, 50), make(903, 90)};
    for (korPushButton* x : b) x->group = 4;
    korPushButton* outsider = make(904, 130);
    // The second argument says whether to send an event; false keeps this setup out of the click
    // list.
    outsider->setState(true, false);
    press(b[0]);
    press(b[1]);
    EXPECT_FALSE(b[0]->getState());
    EXPECT_TRUE(b[1]->getState());
    EXPECT_FALSE(b[2]->getState());
    EXPECT_TRUE(outsider->getState()) << "no group: untouched";
    EXPECT_TRUE(clicks.empty()) << "queued, not sent at once";
    korGuiRunUntilIdle();
    EXPECT_EQ(clicks, (std::vector<int>{901, 902})) << "one click per press; the switched-off one sends none";
    // Button 902 is on at this point, so the press turns it off and the group rule has nothing
    // else to switch.
    press(b[1]);
    korGuiRunUntilIdle();
    for (korPushButton* x : b) EXPECT_FALSE(x->getState()) << "pressing the lit one leaves none on";
    EXPECT_EQ(clicks.size(), 3u);
    // Handlers read the state when the event arrives (after the group rule).
    EXPECT_EQ(statesSeen, (std::vector<bool>{false, true, false}));
}

TEST_F(PushButton, DoubleClickTogglesTwice) {
    korPushButton* b = make(905, 10);
    korSendMouse(b, wxEVT_LEFT_DOWN, 5, 5, true);
    korSendMouse(b, wxEVT_LEFT_UP, 5, 5, false);
    // The toolkit reports the second press of a fast pair as a double click instead of another
    // left down, so the button must treat it as a press or it would stay on.
    korSendMouse(b, wxEVT_LEFT_DCLICK, 5, 5, true);
    korSendMouse(b, wxEVT_LEFT_UP, 5, 5, false);
    EXPECT_FALSE(b->getState());
    korGuiRunUntilIdle();
    EXPECT_EQ(clicks, (std::vector<int>{905, 905}));
}

TEST_F(PushButton, MomentaryReleasesByItsTimer) {
    korPushButton* b = make(906, 10);
    b->sticky = false;
    bool flag = false;
    b->setBoundFlag(&flag);
    korSendMouse(b, wxEVT_LEFT_DOWN, 5, 5, true);  // held: no release comes
    EXPECT_TRUE(b->getState());
    EXPECT_TRUE(flag);
    // The 3000 ms limit leaves ample room over the timer on a slow machine, and the wait ends as
    // soon as the state drops.
    EXPECT_TRUE(korGuiRunUntil([&] { return !b->getState(); }, 3000)) << "released by the 500 ms timer";
    EXPECT_FALSE(flag);
    EXPECT_FALSE(b->buttonDown);
    EXPECT_EQ(clicks, (std::vector<int>{906})) << "the release sends nothing";
    // setState never switches a momentary button on.
    b->setState(true, true);
    EXPECT_FALSE(b->getState());
}

TEST_F(PushButton, BoundFlagAndSetState) {
    korPushButton* sticky = make(907, 10);
    bool on = true;
    sticky->setBoundFlag(&on);
    EXPECT_TRUE(sticky->getState()) << "takes the bound value";
    korPushButton* momentary = make(908, 50);
    momentary->sticky = false;
    bool alsoOn = true;
    momentary->setBoundFlag(&alsoOn);
    // Binding a true flag neither switches a momentary button on nor clears the flag.
    EXPECT_FALSE(momentary->getState());
    EXPECT_TRUE(alsoOn) << "both left as they were";
    press(sticky);
    EXPECT_FALSE(on) << "the press writes the flag";
    // Suppressing the event doesn't suppress the flag: it is written all the same.
    sticky->setState(true, false);
    EXPECT_TRUE(on);
    korGuiRunUntilIdle();
    EXPECT_EQ(clicks, (std::vector<int>{907})) << "binding and setState without event send nothing";
    // The button is on here, so this turns it off and queues the second 907 click.
    sticky->setState(false, true);  // a whole click
    korGuiRunUntilIdle();
    EXPECT_FALSE(sticky->getState());
    EXPECT_EQ(clicks, (std::vector<int>{907, 907}));
}

TEST_F(PushButton, PicturesAreReadOnceAndShared) {
    korPushButton* a = make(909, 10);
    korPushButton* b = make(910, 50);
    EXPECT_EQ(a->pictureWidth, korFixtureSkin::kButtonSize);
    // Two buttons with two pictures each would make four without sharing.
    EXPECT_EQ(korBitmap::sharedCount(), 2) << "the on and off files, shared by both";
    panel->Refresh();
    korGuiRunUntilIdle();
    // A copy of the pixels, not another pointer to them, so later changes to the button's bitmap
    // can't alter the reference.
    const korBitmapPtr firstOff = std::make_shared<korBitmap>(*a->offBitmap);
    // The files may go: every later compose uses what was read.
    std::filesystem::remove(skin.folder() + "/pushbutton_off_0.png");
    std::filesystem::remove(skin.folder() + "/pushbutton_on_0.png");
    for (int i = 0; i < 3; ++i) {
        a->redraw(true);
        korGuiRunUntilIdle();
    }
    ASSERT_TRUE(a->offBitmap);
    EXPECT_EQ(a->offBitmap->width, firstOff->width);
    EXPECT_EQ(a->offBitmap->pixelAt(14, 14)[KOR_R], firstOff->pixelAt(14, 14)[KOR_R]);
    a->Destroy();
    b->Destroy();
    // Destroy deletes a child window at once, so no event loop run is needed. The count of 0 shows
    // that sharing keeps no picture alive after its last user.
    EXPECT_EQ(korBitmap::sharedCount(), 0);

    // Only the off file (Type 1): two pictures built from it; no files: 1 x 1.
    korPushButton* lone = make(911, 10, 1);
    // Type 1 has no on file, yet both pictures must exist.
    ASSERT_TRUE(lone->onBitmap && lone->offBitmap);
    EXPECT_EQ(lone->pictureWidth, korFixtureSkin::kButtonSize);
    korPushButton* none = make(912, 50, 7);
    // Without any file the button falls back to a 1 x 1 picture instead of a null or empty one.
    EXPECT_EQ(none->pictureWidth, 1);
    EXPECT_EQ(none->pictureHeight, 1);
    // "@": the installation folder itself.
    none->bitmapPath = "@";
    // The name is put together from the folder, the on state passed as true and the type 7.
    EXPECT_EQ(none->pictureFile(true), wxString::FromUTF8((skin.root + "/pushbutton_on_7.png").c_str()));
}

TEST_F(PushButton, HoverOutlineFollowsThePointer) {
    korPushButton* b = make(913, 40);
    b->hoveringSquare = true;
    panel->Refresh();
    korGuiRunUntilIdle();
    // The faked pointer and the mouse event have to agree, both here and on leaving, so that the
    // position and the event tell the same story.
    input.pointer = b->ClientToScreen(wxPoint(10, 10));
    korSendMouse(b, wxEVT_MOTION, 10, 10, false);
    korGuiRunUntilIdle();
    // Forces pending painting now; otherwise the screenshot could still show the old face.
    b->Update();
    const std::string hovered = korGuiArtifactPath("pushbutton_hover.png");
    ASSERT_TRUE(korScreenshotWindow(b, hovered));
    wxImage withOutline(wxString::FromUTF8(hovered.c_str()));
    input.pointer = wxPoint(-100, -100);
    korSendMouse(b, wxEVT_LEAVE_WINDOW, -5, -5, false);
    korGuiRunUntilIdle();
    b->Update();
    const std::string plain = korGuiArtifactPath("pushbutton_plain.png");
    ASSERT_TRUE(korScreenshotWindow(b, plain));
    wxImage without(wxString::FromUTF8(plain.c_str()));
    ASSERT_TRUE(withOutline.IsOk() && without.IsOk());
    // The outline runs along the edge; it is gone once the pointer left.
    int differing = 0;
    // Compares the red channel along the top row only, where the outline must be visible. Both
    // shots are of the same window, so one width serves for both.
    for (int x = 0; x < withOutline.GetWidth(); ++x)
        if (withOutline.GetRed(x, 0) != without.GetRed(x, 0)) ++differing;
    // More than a few pixels are asked for, so a stray difference doesn't pass as an outline.
    EXPECT_GT(differing, 5);
}

}  // namespace
