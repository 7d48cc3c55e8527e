// Gestures, the value event, the tip window, the right click and the wheel
// on real windows, driven by synthetic events.
#include <gtest/gtest.h>

#include <algorithm>

#include <wx/image.h>

#include "kit/korCapture.h"
#include "primitives/korControl/gui/probeControl.h"
#include "primitives/korControl/korTipWindow.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// Puts one probe control with a recording listener on the frame, then feeds it synthetic mouse
// events. Two records can be compared: the listener's calls and the probe's own list of derived
// operations. Its position (20, 30) and size 60 x 40 recur as plain numbers in the tests below.
class Gestures : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        control = new korProbeControl(frame, 4711, wxPoint(20, 30), wxSize(60, 40));
        // No skin is loaded here, so the picture size that loadBitmaps would set is given by hand;
        // the composed bitmap and the best size follow from it.
        control->pictureWidth = 60;
        control->pictureHeight = 40;
        control->listener = &listener;
        korGuiRunUntilIdle();
    }
    korFakeInput input;
    korRecordingListener listener;
    korProbeControl* control = nullptr;
};

TEST_F(Gestures, PressMoveReleaseTellTheListenerInOrder) {
    // The last argument tells whether the left button is held while the event happens, which the
    // control uses to notice a missed release.
    korSendMouse(control, wxEVT_LEFT_DOWN, 10, 10, true);
    EXPECT_TRUE(control->buttonDown);
    EXPECT_TRUE(control->HasCapture());
    korSendMouse(control, wxEVT_MOTION, 12, 11, true);
    korSendMouse(control, wxEVT_LEFT_UP, 12, 11, false);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"begin", "move", "end"}));
    EXPECT_EQ(control->calls, (std::vector<std::string>{"down", "drag", "up"}));
    EXPECT_FALSE(control->buttonDown);
    EXPECT_FALSE(control->HasCapture());

    // The capture begins after the complete gesture, so the count covers the stray release alone.
    korLogCapture log;
    korSendMouse(control, wxEVT_LEFT_UP, 12, 11, false);
    EXPECT_EQ(log.count(KOR_LOG_VERBOSE, "Mouse was not clicked"), 1);
    EXPECT_EQ(listener.calls.size(), 3u) << "a release without press changes nothing";
}

TEST_F(Gestures, LostCaptureAndMissingReleaseEndTheDrag) {
    korSendMouse(control, wxEVT_LEFT_DOWN, 10, 10, true);
    // The event is sent by hand, so the control still really holds the mouse when its handler
    // runs. The handler has to let go of it as well as end the gesture, which the HasCapture check
    // shows.
    wxMouseCaptureLostEvent lost(control->GetId());
    lost.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(control->buttonDown);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_FALSE(control->HasCapture());

    // Motion with the button up while a gesture runs: forced release first,
    // then the motion itself.
    listener.calls.clear();
    korSendMouse(control, wxEVT_LEFT_DOWN, 10, 10, true);
    korLogCapture log;
    korSendMouse(control, wxEVT_MOTION, 11, 10, false);
    EXPECT_EQ(log.count(KOR_LOG_BUG, "Missing a mouse up event. Forcing..."), 1);
    // The move arrives after the end, so a listener must cope with a move outside a gesture.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"begin", "end", "move"}));
    // A second press without a release ends the first gesture first.
    listener.calls.clear();
    korSendMouse(control, wxEVT_LEFT_DOWN, 10, 10, true);
    korSendMouse(control, wxEVT_LEFT_DOWN, 10, 10, true);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"begin", "end", "begin"}));
    // Closes the gesture that the second press opened, so that no mouse capture is left when the
    // test ends.
    korSendMouse(control, wxEVT_LEFT_UP, 10, 10, false);
}

TEST_F(Gestures, ValueEventReachesTheParentBeforeTheSendReturns) {
    std::vector<int> positions;
    wxObject* object = nullptr;
    // Scroll events are command events and climb from the control to its parent, while the id and
    // the event object still name the sender.
    frame->Bind(wxEVT_SCROLL_THUMBTRACK, [&](wxScrollEvent& e) {
        positions.push_back(e.GetPosition());
        object = e.GetEventObject();
        EXPECT_EQ(e.GetId(), 4711);
    });
    control->setMin(-5.0f);
    control->setMax(5.0f);
    for (float v : {-0.7f, 2.9f, -3.2f}) {
        control->setValue(v);
        control->sendValueEvent();
    }
    control->dispatchValueEvent(1.9f, false);  // through the control, up to the parent
    // The position is the value cut towards zero: -0.7 gives 0, 2.9 gives 2 and -3.2 gives -3,
    // where flooring would give -1 and -4. The last entry comes from the 1.9 passed in directly,
    // although the control's value is still -3.2.
    EXPECT_EQ(positions, (std::vector<int>{0, 2, -3, 1}));
    EXPECT_EQ(object, control);
}

TEST_F(Gestures, TipShowsTheFormattedValueAndFollowsIt) {
    control->setMin(0.0f);
    control->setMax(10.0f);
    control->setToolTipText("%.1f dB", false);
    control->setValue(3.27f);
    korSendMouse(control, wxEVT_MOTION, 5, 5, false);
    ASSERT_NE(korControl::tipWindow(), nullptr);
    EXPECT_EQ(korControl::tipText(), "3.3 dB");
    // Beside the control, centred on its height, not where the pointer is.
    const wxSize tipSize = korControl::tipWindow()->GetSize();
    // The tip starts 4 pixels right of the control, at client x = 64. With a tip 20 high, y would
    // be (40 - 20) / 2 = 10.
    const wxPoint expected = control->ClientToScreen(wxPoint(control->GetSize().x + 4, (control->GetSize().y - tipSize.y) / 2));
    EXPECT_EQ(korControl::tipWindow()->GetPosition(), expected);
    korSendMouse(control, wxEVT_MOTION, 30, 40, false);
    EXPECT_EQ(korControl::tipWindow()->GetPosition(), expected) << "the pointer moved, the tip stays";
    // setValue of the shown control updates it; integer mode floors and clamps.
    auto* tip = static_cast<korTipWindow*>(korControl::tipWindow());
    // Taken before the change, since the same window is resized later and its old width would be
    // lost.
    const int narrow = tip->GetSize().x;
    input.bCtrl = true;
    // 10.7 becomes 10 by flooring and by the upper limit alike, while the format still prints one
    // decimal. The text is longer than 3.3 dB, so the tip must grow.
    control->setValue(10.7f);
    EXPECT_EQ(korControl::tipText(), "10.0 dB");
    input.bCtrl = false;
    ASSERT_EQ(korControl::tipWindow(), tip) << "the picture is replaced in place";
    EXPECT_EQ(tip->GetSize(), wxSize(tip->bitmap()->width, tip->bitmap()->height));
    EXPECT_GT(tip->GetSize().x, narrow);
    // A click elsewhere leaves it; a release outside the control closes it.
    korSendMouse(frame, wxEVT_LEFT_DOWN, 300, 200, true);
    korGuiRunUntilIdle();
    EXPECT_EQ(korControl::tipWindow(), tip);
    korSendMouse(control, wxEVT_LEFT_DOWN, 5, 5, true);
    korSendMouse(control, wxEVT_LEFT_UP, 5, 5, false);
    EXPECT_EQ(korControl::tipWindow(), tip) << "released inside";
    korSendMouse(control, wxEVT_LEFT_DOWN, 5, 5, true);
    // x = 90 lies beyond the control's width of 60. The events still go to the control, as they
    // would with the mouse captured, and the place of the release decides whether the tip closes.
    korSendMouse(control, wxEVT_MOTION, 90, 5, true);
    korSendMouse(control, wxEVT_LEFT_UP, 90, 5, false);
    EXPECT_EQ(korControl::tipWindow(), nullptr) << "released outside";
    // The release closed the tip, so hovering opens it again for the screenshot and the leave
    // check.
    korSendMouse(control, wxEVT_MOTION, 5, 5, false);
    ASSERT_NE(korControl::tipWindow(), nullptr);
    korGuiRunUntilIdle();
    korScreenshotWindow(korControl::tipWindow(), korGuiArtifactPath("control_tip.png"));
    // Leaving outside a gesture closes it.
    korSendMouse(control, wxEVT_LEAVE_WINDOW, 70, 5, false);
    EXPECT_EQ(korControl::tipWindow(), nullptr);

    korProbeControl* inverted = new korProbeControl(frame, wxID_ANY, wxPoint(100, 30), wxSize(40, 40));
    inverted->setMin(10.0f);
    inverted->setMax(0.0f);
    inverted->setToolTipText("%.1f dB", false);
    // With the limits reversed the value is mirrored to 10 + 0 - 2 = 8 for storage, and the tip
    // has to turn it back into 2.
    inverted->setValue(2.0f);  // stored as 8
    korSendMouse(inverted, wxEVT_MOTION, 5, 5, false);
    EXPECT_EQ(korControl::tipText(), "2.0 dB");
    inverted->Destroy();
    // The tip window is shared by all controls, so it must not stay behind showing a control that
    // no longer exists.
    EXPECT_EQ(korControl::tipWindow(), nullptr) << "destroying a control closes the tip";
}

TEST_F(Gestures, RightClickWheelAndTimer) {
    int parentRight = 0, parentWheel = 0;
    frame->Bind(wxEVT_RIGHT_DOWN, [&](wxMouseEvent& e) {
        ++parentRight;
        // The click at (3, 4) in the control is moved by the control's position, giving (23, 34).
        EXPECT_EQ(e.GetPosition(), wxPoint(20 + 3, 30 + 4)) << "in the parent's coordinates";
    });
    frame->Bind(wxEVT_MOUSEWHEEL, [&](wxMouseEvent&) { ++parentWheel; });
    int menus = 0;
    size_t items = 0;
    // Replaces the popup so that no real menu waits for input. The presenter owns the menu it
    // receives and therefore deletes it.
    auto previous = korControl::setPopupPresenter([&](korControl* owner, wxMenu* menu) {
        ++menus;
        items = menu->GetMenuItemCount();
        EXPECT_EQ(owner, control);
        delete menu;
    });
    control->midiAware = true;
    korSendMouse(control, wxEVT_RIGHT_DOWN, 3, 4, false);
    // Both flags are needed for the menu. With midiAware alone the click passes on to the parent;
    // with both, the menu takes it and the parent's count stays at 1.
    EXPECT_EQ(menus, 0) << "MIDI learn is off";
    EXPECT_EQ(parentRight, 1);
    control->midiLearnEnabled = true;
    korSendMouse(control, wxEVT_RIGHT_DOWN, 3, 4, false);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(items, 2u);
    EXPECT_EQ(parentRight, 1);
    // The control is noted when the menu opens, since no item was chosen here. Taking it also
    // clears it, so the second call returns null.
    EXPECT_EQ(korControl::takeMidiLearnControl(), control);
    EXPECT_EQ(korControl::takeMidiLearnControl(), nullptr);
    // The derived operation runs for both clicks, with or without a menu.
    EXPECT_EQ(std::count(control->calls.begin(), control->calls.end(), "right"), 2);
    // The presenter is static and the lambda refers to local variables, so it must be replaced
    // before this function returns.
    korControl::setPopupPresenter(previous);

    const float before = control->value;
    korSendMouse(control, wxEVT_MOUSEWHEEL, 3, 4, false);
    EXPECT_EQ(parentWheel, 1);
    EXPECT_EQ(control->value, before);

    // The one-shot timer ends a gesture; a negative period only stops it.
    korSendMouse(control, wxEVT_LEFT_DOWN, 10, 10, true);
    control->startTimer(20);
    ASSERT_NE(control->timer, nullptr);
    // (Waits for the handler itself: a focus change from another program on
    // the display may end the gesture first.)
    EXPECT_TRUE(korGuiRunUntil([&] { return control->timer == nullptr; }, 2000));
    EXPECT_FALSE(control->buttonDown);
    // Five seconds is too long for the timer to fire between these lines, so a null timer can only
    // come from the negative period.
    control->startTimer(5000);
    control->startTimer(-1);
    EXPECT_EQ(control->timer, nullptr);
}

TEST_F(Gestures, PaintComposesOnlyWithSkinAndKeepsItsSize) {
    control->SetBackgroundColour(wxColour(30, 120, 200));
    control->Refresh();
    korGuiRunUntilIdle();
    EXPECT_EQ(control->composes, 0) << "no skin: nothing composed";
    EXPECT_TRUE(control->stale);
    // Set without loading a picture: the probe then draws nothing in its compose step, and the
    // plain background can be checked.
    control->skinLoaded = true;
    control->redraw(true);
    korGuiRunUntil([&] { return control->composes > 0; }, 1000);
    EXPECT_EQ(control->composes, 1);
    EXPECT_FALSE(control->stale);
    ASSERT_TRUE(control->composedBitmap);
    const uint8_t* px = control->composedBitmap->pixelAt(5, 5);
    // Pixels are stored blue, green, red, alpha, so the colour 30, 120, 200 appears reversed, with
    // full opacity.
    EXPECT_EQ(std::vector<int>(px, px + 4), (std::vector<int>{200, 120, 30, 255}));
    // Motion does not recompose; a resize marks stale but keeps the size.
    korSendMouse(control, wxEVT_MOTION, 5, 5, false);
    korGuiRunUntilIdle();
    EXPECT_EQ(control->composes, 1);
    control->SetSize(80, 50);
    korGuiRunUntilIdle();
    // The composed bitmap and the best size follow the picture's 60 x 40, not the 80 x 50 of the
    // window.
    EXPECT_EQ(control->composedBitmap->width, 60);
    EXPECT_EQ(control->GetBestSize(), wxSize(60, 40));
    const std::string shot = korGuiArtifactPath("control_painted.png");
    ASSERT_TRUE(korScreenshotWindow(control, shot));
    wxImage image(wxString::FromUTF8(shot.c_str()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk());
    // Reads the pixels that reached the window, where the check above saw only the control's own
    // buffer.
    EXPECT_EQ(image.GetRed(5, 5), 30);
    EXPECT_EQ(image.GetBlue(5, 5), 200);
}

TEST_F(Gestures, StaleOnlyWhenTheLookChanges) {
    control->skinLoaded = true;
    control->setMin(0.0f);
    control->setMax(10.0f);
    control->setValue(1.0f);
    control->redraw(true);
    // The first paint has to clear the flag, otherwise the checks below could not tell a new mark
    // from the old one.
    korGuiRunUntil([&] { return !control->stale; }, 1000);
    ASSERT_FALSE(control->stale);
    control->setValue(1.0f);
    EXPECT_FALSE(control->stale) << "the same value again";
    control->setValue(2.0f);
    EXPECT_TRUE(control->stale);
    korGuiRunUntil([&] { return !control->stale; }, 1000);
    control->Enable(false);
    EXPECT_TRUE(control->stale);
    korGuiRunUntil([&] { return !control->stale; }, 1000);
    EXPECT_FLOAT_EQ(control->opacity, 0.33f);
    control->setValue(3.0f);
    EXPECT_FALSE(control->stale) << "a disabled control does not repaint";
    // The value is stored all the same; only the repaint is left out.
    EXPECT_EQ(control->value, 3.0f);
    // A move records the centre as a share of the parent's width.
    const int parentWidth = frame->GetClientSize().x;
    // With a parent 640 wide the control moves to x = 290, and half its width of 60 puts the
    // centre at 320, which is 50 percent. The tolerance covers the rounding of odd widths.
    control->Move(parentWidth / 2 - 30, 30);
    korGuiRunUntilIdle();
    EXPECT_NEAR(control->horizontalPosition, 50.0f, 1.0f);
}

TEST_F(Gestures, PanelBackgroundAndReliefUnderTheFace) {
    korBitmap panel(420, 300);
    for (int32_t y = 0; y < panel.height; ++y)
        for (int32_t x = 0; x < panel.width; ++x) {
            uint8_t* p = panel.pixelAt(x, y);
            // Blue holds the column and green the row, so a pixel tells which part of the panel it
            // came from. Both wrap at 256, beyond the area the control covers.
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 90, p[3] = 255;
        }
    korBitmap* background = &panel;
    // The control keeps the address of a pointer, so both background and panel must stay alive
    // until the field is cleared.
    control->parentBackground = &background;
    control->skinLoaded = true;
    control->redraw(true);
    ASSERT_TRUE(korGuiRunUntil([&] { return control->composes > 0; }, 1000));
    const uint8_t* p = control->composedBitmap->pixelAt(0, 0);
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{20, 30, 90, 255})) << "the panel under the control";
    p = control->composedBitmap->pixelAt(59, 39);
    // The far corner lies at (20 + 59, 30 + 39) = (79, 69) on the panel, which proves the offset
    // holds across the whole face.
    EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{79, 69, 90}));
    // The relief layer: made once from the panel, applied after each compose.
    control->reliefEnabled = true;
    control->reliefContrast = 1.0f;
    control->redraw(true);
    ASSERT_TRUE(korGuiRunUntil([&] { return control->reliefLayer != nullptr && !control->stale; }, 1000));
    korBitmap expected(60, 40);
    expected.copyRect(&panel, 0, 0, 60, 40, 20, 30);
    // The filter works in place, so it gets a copy; expected has to keep the unfiltered panel area
    // as the base of the blend. The area and the contrast of 1 match the control's settings.
    korBitmap relief(expected);
    relief.reliefFilter(0.0f, 1.0f);
    expected.drawReliefWeighted(&relief);
    // Nine points: the corners, the middles of the edges and the centre, where an edge mistake in
    // the filter would differ from one inside.
    for (int32_t y : {0, 20, 39})
        for (int32_t x : {0, 30, 59}) {
            const uint8_t* got = control->composedBitmap->pixelAt(x, y);
            const uint8_t* want = expected.pixelAt(x, y);
            EXPECT_EQ(std::vector<int>(got, got + 4), std::vector<int>(want, want + 4)) << x << "," << y;
        }
    // The control lives on until the frame is torn down, and a later paint would otherwise follow
    // a pointer to local variables that are gone.
    control->parentBackground = nullptr;
}

}  // namespace
