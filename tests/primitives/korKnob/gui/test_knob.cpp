// The knob on real windows: motion steps fed with pointer positions, the
// motion timer driven through the event loop, its layers and its resource
// handler over the fixture skin.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <wx/time.h>
#include <wx/utils.h>

#include "kit/korCapture.h"
#include "primitives/korKnob/korKnob.h"
#include "tests/guikit/korFixtureSkin.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// Side in pixels of the knob, its back plate and its overlay. The handle tests rest on it: a 6
// pixel handle centred in 40 starts at (40 - 6) / 2 = 17.
constexpr int32_t kSize = 40;

// Runs the event loop until the condition holds or two seconds passed.
template <class F>
bool waitFor(F condition) {
    // The deadline is read only after the condition has failed, so a condition that already holds
    // returns true without running the loop. The short sleep below keeps the wait from spinning
    // between timer ticks.
    const wxLongLong until = wxGetLocalTimeMillis() + 2000;
    while (!condition()) {
        if (wxGetLocalTimeMillis() > until) return false;
        korGuiRunUntilIdle(5);
        wxMilliSleep(1);
    }
    return true;
}

// Knob layers of type 7: back plate, a cap twice the size with a bright
// marker at the bottom-left (the minimum), overlay; a handle pair.
void writeKnobLayers(const korFixtureSkin& skin, int type, bool withBack = true) {
    // The handle's colour appears in no other layer, because the composed-face check reads it back
    // to within 1 per channel. Both handles share one picture, so that check passes whichever of
    // them is drawn.
    korBitmap back(kSize, kSize), rotate(2 * kSize, 2 * kSize), overlay(kSize, kSize);
    back.fill(wxColour(40, 40, 44), false);
    back.setAlpha(1.0f);
    rotate.fill(wxColour(90, 90, 96), false);
    rotate.setAlpha(1.0f);
    overlay.fill(wxColour(255, 255, 255), false);
    korBitmap handle(6, 6);
    handle.fill(wxColour(250, 200, 40), false);
    handle.setAlpha(1.0f);
    if (withBack) {
        // A failed ASSERT_TRUE returns from this helper only, and the calling test runs on.
        ASSERT_TRUE(skin.write(back, wxString::Format("knob_back_%d.png", type).utf8_string()));
    }
    ASSERT_TRUE(skin.write(rotate, wxString::Format("knob_rotate_%d.png", type).utf8_string()));
    ASSERT_TRUE(skin.write(overlay, wxString::Format("knob_overlay_%d.png", type).utf8_string()));
    ASSERT_TRUE(skin.write(handle, wxString::Format("knob_handle_min_%d.png", type).utf8_string()));
    ASSERT_TRUE(skin.write(handle, wxString::Format("knob_handle_max_%d.png", type).utf8_string()));
}

// Drives the knob through its own fields and handlers. `positions` gathers what the knob announces
// to its parent frame, as whole numbers and in order of arrival.
class Knob : public korGuiAppFixture {
protected:
    void SetUp() override {
        // The base creates the frame that the next line binds to, so it has to run first.
        korGuiAppFixture::SetUp();
        frame->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& e) { positions.push_back(e.GetPosition()); });
    }
    // setInitialValue also supplies the value a double click returns to; a knob built without it
    // has none.
    korKnob* make(float lo, float hi, float v) {
        auto* k = new korKnob(frame, 802, wxPoint(10, 10), wxSize(kSize, kSize));
        k->setMin(lo);
        k->setMax(hi);
        k->setInitialValue(v);
        return k;
    }
    // Holds the button and moves the pointer up by `pixels` in steps of `by`.
    static void dragUp(korKnob* k, int32_t pixels, int32_t by, bool shift = false) {
        // Sets the press by hand, so neither the mouse handlers nor the timer take part and the
        // result depends on the steps alone. `by` must be positive, and a remainder smaller than
        // `by` is not travelled: 50 pixels by 20 stops after 40.
        k->buttonDown = true;
        k->lastMouseY = 500;
        for (int32_t y = 500 - by; y >= 500 - pixels; y -= by) k->stepMotion(y, shift);
        k->buttonDown = false;
    }
    korFixtureSkin skin;
    korFakeInput input;
    std::vector<int> positions;
};

TEST_F(Knob, HundredPixelsUpMoveElevenTenthsOfTheRange) {
    struct Case {
        float logFactor;
        bool shift;
        int32_t pixels;
        float expected;
    } cases[] = {
        {-1.0f, false, 100, 10.0f},  // 1.1 of the range, clamped at the top
        {-1.0f, true, 100, 1.1f},    // Shift: ten times finer
        {0.0f, true, 100, 1.1f},     // a factor of 0 is linear, not 0/0
        {-1.0f, false, 50, 5.5f},
    };
    for (const Case& c : cases) {
        // A new knob for each case, so no value or leftover motion carries over. One pixel is
        // worth 0.011 of the range: 50 pixels give 0.55 * 10 = 5.5, and 100 with Shift give 0.11 *
        // 10 = 1.1.
        korKnob* k = make(0.0f, 10.0f, 0.0f);
        k->logFactor = c.logFactor;
        dragUp(k, c.pixels, 10, c.shift);
        EXPECT_NEAR(k->value, c.expected, 1e-4) << "k " << c.logFactor << " shift " << c.shift;
        EXPECT_TRUE(std::isfinite(k->shownPosition()));
        k->Destroy();
    }
    // A log factor of 2 moves evenly in the mapped position: half-way up the
    // sweep is ln(1 + t (e^2 - 1)) / 2 = 0.55 of it.
    korKnob* k = make(0.0f, 1.0f, 0.0f);
    k->logFactor = 2.0f;
    dragUp(k, 50, 10);
    EXPECT_NEAR(k->shownPosition(), 0.55f, 1e-4);
    // The value is the inverse mapping of the position: (e^1.1 - 1) / (e^2 - 1) = 2.004 / 6.389,
    // about 0.314, although the knob stands at 0.55 of its sweep.
    EXPECT_NEAR(k->value, (std::exp(2.0f * 0.55f) - 1.0f) / (std::exp(2.0f) - 1.0f), 1e-4);
}

TEST_F(Knob, IntegerRangeStepsEveryTwentyPixelsAndTellsOnlyChanges) {
    korKnob* k = make(0.0f, 4.0f, 0.0f);
    k->integerLocked = true;
    wxMouseEvent none;
    k->buttonDown = true;
    k->lastMouseY = 500;
    // Twenty calls of 5 pixels, a quarter of a step each, so the knob must add up partial movement
    // between calls. Only five of the calls may announce anything.
    for (int32_t y = 495; y >= 400; y -= 5) k->stepMotion(y, false);
    // 100 pixels: steps at 20, 40, 60, 80 (4 is the top); the first step
    // announces 0.
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 2, 3, 4}));
    k->OnLUpControl(none);
    k->buttonDown = false;
    // The stored value sits half a unit above the announced 4. A range of 0 to 4 holds five whole
    // values, hence the position 4 / 5 = 0.8 checked next.
    EXPECT_FLOAT_EQ(k->value, 4.5f);
    EXPECT_FLOAT_EQ(k->shownPosition(), 0.8f) << "4 of 0..5";
}

TEST_F(Knob, DoubleClickGlidesToTheResetValueAndLandsOnIt) {
    korKnob* k = make(0.0f, 1.0f, 0.5f);
    k->setValue(1.0f);
    wxMouseEvent none;
    k->OnDoubleClickControl(none);
    ASSERT_TRUE(k->resetActive);
    std::vector<float> moves;
    // The bound of 30 ends the loop even if the glide never finishes. The button is up, so the
    // pointer position 0 passed below must not turn the knob.
    for (int i = 0; i < 30 && k->resetActive; ++i) {
        const float before = k->value;
        k->stepMotion(0, false);
        moves.push_back(before - k->value);
    }
    ASSERT_GE(moves.size(), 3u);
    // The first moves each cover 40 percent of the distance left: 0.5 gives 0.2, the remaining 0.3
    // gives 0.12, and 0.18 gives 0.072.
    EXPECT_NEAR(moves[0], 0.2f, 1e-5);
    EXPECT_NEAR(moves[1], 0.12f, 1e-5);
    EXPECT_NEAR(moves[2], 0.072f, 1e-5);
    EXPECT_FALSE(k->resetActive);
    // Compared without tolerance: shrinking moves alone would only approach 0.5, so the last step
    // has to set the value itself.
    EXPECT_EQ(k->value, 0.5f) << "exactly";

    // Without a reset value the double click does nothing.
    korKnob* plain = new korKnob(frame, wxID_ANY);
    plain->setMin(0.0f);
    plain->setMax(1.0f);
    plain->OnDoubleClickControl(none);
    EXPECT_FALSE(plain->resetActive);
    EXPECT_FALSE(plain->motionRunning());
}

TEST_F(Knob, SkinWeightIsBoundedSoAReleasedKnobComesToRest) {
    writeKnobLayers(skin, 7);
    struct Case {
        const char* weight;
        float stored;
    } cases[] = {{"5", 1.05f}, {"2", 1.05f}, {"0.5", 0.6f}, {"-1", 0.0f}};
    // The stored weight differs from the one in the skin: 0.5 is held as 0.6, 2 and 5 both end at
    // 1.05, and -1 becomes 0.
    for (const Case& c : cases) {
        auto* k = wxDynamicCast(skin.loadXrc(frame, "korKnob",
                                             std::string("<fMin>0</fMin><fMax>1</fMax><fValue>0</fValue>"
                                                         "<MOVEMENT_WEIGHT>") +
                                                 c.weight + "</MOVEMENT_WEIGHT>"),
                                korKnob);
        ASSERT_NE(k, nullptr);
        EXPECT_FLOAT_EQ(k->movementWeight, c.stored) << c.weight;
        // A fast flick, then release: the knob coasts and stops.
        k->buttonDown = true;
        k->lastMouseY = 500;
        for (int32_t y = 480; y >= 400; y -= 20) k->stepMotion(y, false);
        k->buttonDown = false;
        int steps = 0;
        // The pointer stays at 400, so any further movement is coasting. The cap of 1000 lets a
        // knob that never rests fail the limit of 100 below instead of hanging the test.
        while (!k->atRest() && steps < 1000) {
            k->stepMotion(400, false);
            ++steps;
        }
        EXPECT_LE(steps, 100) << "weight " << c.weight;
        EXPECT_TRUE(k->atRest());
    }
}

TEST_F(Knob, ResourceNodeLoadsTheLayersOnceAndComposes) {
    writeKnobLayers(skin, 7);
    auto* k = wxDynamicCast(skin.loadXrc(frame, "korKnob",
                                         "<fLog>-1</fLog><fMin>10</fMin><fMax>0</fMax><fValue>3</fValue>"
                                         "<BITMAP_PATH>skin/</BITMAP_PATH><Type>7</Type><ValuePrintf>%.1f %s"
                                         "</ValuePrintf><Unit>dB</Unit><INTEGER_LOCKED>0</INTEGER_LOCKED><size>40,40</size>"),
                            korKnob);
    ASSERT_NE(k, nullptr);
    // Minimum 10 above maximum 0 makes the range inverted, yet shownValue still gives the 3
    // written in the node.
    EXPECT_TRUE(k->inverted);
    EXPECT_FLOAT_EQ(k->shownValue(), 3.0f);
    EXPECT_EQ(k->unit, "dB");
    EXPECT_TRUE(k->skinLoaded);
    EXPECT_EQ(k->pictureWidth, kSize);
    EXPECT_EQ(k->pictureHeight, kSize);
    // Fatal, because the layers are used below. The fixture writes no shadow picture, and its
    // absence must not stop skinLoaded from being set.
    ASSERT_TRUE(k->knobBack && k->knobRotate && k->knobOverlay && k->handleMin && k->handleMax);
    EXPECT_FALSE(k->knobRotateShadow);
    // A second Type keeps the first layers.
    const korBitmap* first = k->knobRotate.get();
    k->setType(8);
    EXPECT_EQ(k->knobRotate.get(), first);

    // The composed face: back plate, the cap, the handle at its angle.
    k->composedBitmap = std::make_shared<korBitmap>(kSize, kSize);
    ASSERT_TRUE(k->OnDoComposeBitmap());
    const float angle = korKnob::angleOf(k->shownPosition());
    const wxPoint h = korKnob::handleOrigin(kSize, 6, 6, angle);
    // Three pixels in from the origin is the middle of the 6 pixel handle, away from edges that
    // blending could tint.
    const uint8_t* px = k->composedBitmap->pixelAt(h.x + 3, h.y + 3);
    EXPECT_NEAR(px[KOR_R], 250, 1);
    EXPECT_NEAR(px[KOR_G], 200, 1);
}

TEST_F(Knob, HandleTravelsFromLowerLeftOverTheTopToLowerRight) {
    // Origins are top-left corners and y grows downwards, so x = 17 means centred and y above 20
    // means the lower half.
    const wxPoint lo = korKnob::handleOrigin(kSize, 6, 6, korKnob::angleOf(0.0f));
    const wxPoint mid = korKnob::handleOrigin(kSize, 6, 6, korKnob::angleOf(0.5f));
    const wxPoint hi = korKnob::handleOrigin(kSize, 6, 6, korKnob::angleOf(1.0f));
    EXPECT_LT(lo.x, 17);
    EXPECT_GT(lo.y, 20);
    EXPECT_EQ(mid.x, 17);
    EXPECT_LT(mid.y, 10);
    EXPECT_GT(hi.x, 20);
    EXPECT_GT(hi.y, 20);
}

TEST_F(Knob, MissingBackPlateIsToldWithTheTypeAndTheKnobStillTurns) {
    writeKnobLayers(skin, 9, false);
    // Has to exist before setType, which raises the box it captures.
    korMessageCapture boxes;
    korKnob* k = make(0.0f, 1.0f, 0.0f);
    k->setBitmapPath("skin");
    k->setType(9);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.boxes()[0].text, "Missing knob bitmaps for id 9");
    dragUp(k, 20, 10);
    // 20 pixels * 0.011 = 0.22 of a range of 1, the same travel as with a full skin.
    EXPECT_NEAR(k->value, 0.22f, 1e-5);
}

TEST_F(Knob, RealPointerMovesTurnTheKnobThroughItsTimer) {
    writeKnobLayers(skin, 7);
    korKnob* k = make(0.0f, 10.0f, 0.0f);
    k->setBitmapPath("skin");
    k->setType(7);
    // The pointer's y of 600 differs from the event's 20 on purpose: the drag must be measured
    // from the pointer, or the final 5.5 would not come out.
    input.pointer = wxPoint(30, 600);
    korSendMouse(k, wxEVT_LEFT_DOWN, 20, 20, true);
    ASSERT_TRUE(k->motionRunning());
    // Motion events are ignored: only the timer reads the pointer.
    korSendMouse(k, wxEVT_MOTION, 20, 10, true);
    EXPECT_EQ(k->value, 0.0f);
    for (int32_t y = 590; y >= 550; y -= 10) {
        input.pointer.y = y;
        // The count is taken before the loop runs again, so the tick for this y cannot be missed.
        // Ten pixels add 1.1, enough to change the announced whole number every time.
        const size_t before = positions.size();
        ASSERT_TRUE(waitFor([&] { return positions.size() > before; })) << "a tick at y " << y;
    }
    korSendMouse(k, wxEVT_LEFT_UP, 20, 20, false);
    // Releasing the button does not itself have to stop the timer; it may run until the knob
    // rests.
    EXPECT_TRUE(waitFor([&] { return !k->motionRunning(); })) << "stops once at rest";
    EXPECT_NEAR(k->value, 5.5f, 1e-4) << "50 pixels up at weight 0";
    ASSERT_FALSE(positions.empty());
    // The value 5.5 is announced as 5, cut rather than rounded.
    EXPECT_EQ(positions.back(), 5);
}

}  // namespace
