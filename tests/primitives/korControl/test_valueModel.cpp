// The control's value model without a window: defaults, range and clamping,
// integer mode, inversion, the number check, the angle and the log tapers,
// and the check of value formats from skins.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "primitives/korControl/korControl.h"
#include "kit/korCapture.h"

namespace {

// Exercises the control's arithmetic with no window: setters go in, and the stored, bound and
// displayed values are compared with worked numbers. Ctrl changes the upper end of the range, so
// the keyboard is replaced by a fake for as long as the fixture lives. The later tests cover the
// cleaning of bad numbers, the conversion of values to knob angles, and the rules that decide
// which printf formats a skin may supply.
class FakeKeys : public Ux_korInputState {
public:
    // korSetInputState returns the state it replaces. It is kept and put back by the destructor,
    // so fakes must end in the reverse order of their creation.
    FakeKeys() : m_pPrevious(korSetInputState(this)) {}
    ~FakeKeys() override { korSetInputState(m_pPrevious); }
    bool isKeyDown(int keyCode) override { return keyCode == WXK_CONTROL && ctrl; }
    wxPoint mousePosition() override { return wxPoint(0, 0); }
    bool ctrl = false;

private:
    Ux_korInputState* m_pPrevious;
};

class ValueModel : public ::testing::Test {
protected:
    // Declared before the control: members are built in order and destroyed in reverse, so the
    // fake keys are in place for the control's whole life.
    FakeKeys keys;
    korControl c;
};

TEST_F(ValueModel, Defaults) {
    EXPECT_EQ(c.rangeMin, 0.0f);
    EXPECT_EQ(c.rangeMax, 1.0f);
    EXPECT_EQ(c.value, 0.0f);
    EXPECT_EQ(c.resetValue, 1e20f);
    EXPECT_EQ(c.logFactor, -1.0f);
    EXPECT_EQ(c.type, -1);
    EXPECT_EQ(c.valuePrintf, "%.02f %s");
    EXPECT_EQ(c.horizontalPosition, 50.0f);
    EXPECT_EQ(c.clickTimerPeriod, 500);
    EXPECT_TRUE(c.captureMouse);
    EXPECT_TRUE(c.stale);
    EXPECT_FALSE(c.skinLoaded);
    EXPECT_FALSE(c.inverted);
    EXPECT_NE(c.fontBunch, nullptr);
}

TEST_F(ValueModel, RangeClampIntegerModeAndInversion) {
    // Both start at -1, which lies outside 0 to 10, so an untouched variable can be told from a
    // written one.
    float bound = -1.0f;
    int32_t boundInt = -1;
    c.boundValue = &bound;
    c.boundIntValue = &boundInt;
    // The default range is 0 to 1, yet 5 is stored as it is: clamping and bound variables wait
    // until setMin and setMax have both been called.
    c.setValue(5.0f);
    EXPECT_EQ(c.value, 5.0f) << "no clamp before both ends are set";
    EXPECT_EQ(bound, -1.0f) << "nor bound variables";
    c.setMin(0.0f);
    c.setMax(10.0f);
    c.setValue(12.0f);
    EXPECT_EQ(c.value, 10.0f);
    EXPECT_EQ(bound, 10.0f);
    c.setValue(-1.0f);
    EXPECT_EQ(c.value, 0.0f);
    c.setValue(7.9f);
    // The integer is cut, not rounded: 7.9 gives 7.
    EXPECT_EQ(boundInt, 7);
    keys.ctrl = true;
    // With Ctrl down the upper end is 11, so 10.5 passes unchanged and 12 below is cut to 11.
    c.setValue(10.5f);
    EXPECT_EQ(c.value, 10.5f);
    c.setValue(12.0f);
    EXPECT_EQ(c.value, 11.0f) << "Ctrl held: the range counts to max + 1";
    EXPECT_FLOAT_EQ(c.normalise(10.0f), 10.0f / 11.0f);
    keys.ctrl = false;
    EXPECT_FLOAT_EQ(c.normalise(10.0f), 1.0f);
    // The lock widens the range just as Ctrl does, here with the key up.
    c.integerLocked = true;
    EXPECT_EQ(c.effectiveMax(), 11.0f);

    // The ends may arrive in either order; both must give the same sorted range and the inverted
    // flag.
    for (bool minFirst : {true, false}) {
        korControl inv;
        if (minFirst) {
            inv.setMin(10.0f);
            inv.setMax(0.0f);
        } else {
            inv.setMax(0.0f);
            inv.setMin(10.0f);
        }
        EXPECT_EQ(inv.rangeMin, 0.0f);
        EXPECT_EQ(inv.rangeMax, 10.0f);
        EXPECT_TRUE(inv.inverted);
        inv.setValue(2.0f);
        // The stored value is mirrored within the range, 0 + 10 - 2 = 8, and shownValue mirrors it
        // back to 2.
        EXPECT_FLOAT_EQ(inv.value, 8.0f);
        EXPECT_FLOAT_EQ(inv.shownValue(), 2.0f);
    }
}

TEST_F(ValueModel, NumberCheckReplacesAndLogsOnce) {
    struct Case {
        float in;
        float out;
        const char* message;
    };
    // NaN and both infinities become 0.5. 1e-40 is below the smallest normal float, about
    // 1.18e-38, and becomes 0. The last two rows are ordinary numbers, which must pass without a
    // message.
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0.5f, "Number was NAN"},
        {std::numeric_limits<float>::infinity(), 0.5f, "Number was not finite"},
        {-std::numeric_limits<float>::infinity(), 0.5f, "Number was not finite"},
        {1e-40f, 0.0f, "Number was denormal"},
        {0.0f, 0.0f, nullptr},
        {0.25f, 0.25f, nullptr},
    };
    for (const Case& k : cases) {
        // A new capture for each case, so the counts below start from zero.
        korLogCapture log;
        korControl fresh;
        fresh.setValue(k.in);
        EXPECT_EQ(fresh.value, k.out) << k.in;
        EXPECT_EQ(log.count(KOR_LOG_BUG), k.message ? 1 : 0) << k.in;
        if (k.message) {
            EXPECT_EQ(log.count(KOR_LOG_BUG, k.message), 1) << k.message;
        }
    }
}

TEST_F(ValueModel, AngleAndTapers) {
    // The angle falls as the value rises, over a sweep of 4.71225 radians: from about 225 degrees
    // down to about -45.
    EXPECT_FLOAT_EQ(c.valueToAngle(0.0f), 3.926875f);
    EXPECT_FLOAT_EQ(c.valueToAngle(1.0f), -0.785375f);
    c.logFactor = 3.0f;
    // With factor 3, half the value lies about 0.785 of the way along the sweep, at an angle near
    // 0.227; the linear angle would be 1.571.
    EXPECT_FLOAT_EQ(c.valueToAngle(0.5f),
                    3.926875f - 4.71225f * std::log(1.0f + 0.5f * (std::exp(3.0f) - 1.0f)) / 3.0f);
    // A factor of 0 (a bad fLog reads 0) is linear, not 0 / 0.
    c.logFactor = 0.0f;
    EXPECT_FLOAT_EQ(c.valueToAngle(0.5f), 3.926875f - 0.5f * 4.71225f);
    EXPECT_FALSE(std::isnan(c.valueToAngle(0.0f)));
    EXPECT_EQ(korLogTaperFromTravel(0.3f, 0.0f), 0.3f);
    // The two taper functions undo each other for the same factor.
    EXPECT_FLOAT_EQ(korLogTaperFromTravel(korLogTaperToDisplay(0.3f, 2.5f), 2.5f), 0.3f);
}

TEST(ValueFormats, SkinFormatsAreChecked) {
    struct Case {
        const char* format;
        bool tip;    // allowed as a tip format
        bool value;  // allowed as ValuePrintf
    };
    // A passing format has at most one floating-point conversion, with literal percent signs
    // doubled. A value format may add one %s after the number, for the unit. Refused are
    // conversions that would take an argument of another type or one more than is passed (%d, %n,
    // %Lf, %*f), a precision of 999, and a lone percent sign.
    const Case cases[] = {
        {"%.02f %s", false, true},  {"%.1f dB", true, true},   {"Gain", true, true},
        {"%5.1f%% wet", true, true}, {"%g", true, true},        {"%lf Hz", true, true},
        {"%s", false, false},        {"%s%s%n", false, false},  {"%n", false, false},
        {"%f %f", false, false},     {"%d", false, false},      {"%s %f", false, false},
        {"%*f", false, false},       {"%.999f", false, false},  {"%Lf", false, false},
        {"%f %s %s", false, false},  {"100%", false, false},    {"", true, true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(korIsSafeValueFormat(k.format, false), k.tip) << k.format;
        EXPECT_EQ(korIsSafeValueFormat(k.format, true), k.value) << k.format;
    }
    EXPECT_EQ(korFormatValue("%.1f dB", 3.27, ""), "3.3 dB");
    EXPECT_EQ(korFormatValue("%.02f %s", 1.5, "ms"), "1.50 ms");
    // korFormatValue prints nothing for a refused format; falling back to the default is left to
    // the setter below.
    EXPECT_EQ(korFormatValue("%s%s%n", 1.5, "ms"), "");

    korLogCapture log;
    korControl c;
    c.setValuePrintf("%s%s%n");
    EXPECT_EQ(c.valuePrintf, "%.02f %s");
    c.setValuePrintf("%.1f %s");
    EXPECT_EQ(c.valuePrintf, "%.1f %s");
    c.setToolTipText("%n", false);
    EXPECT_TRUE(c.toolTipText.empty());
    // Two refusals, two warnings; the accepted format in between adds none.
    EXPECT_EQ(log.count(KOR_LOG_WARNING), 2);
}

}  // namespace
