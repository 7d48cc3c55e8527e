// The effect object's host-side rules, driven directly: the engine's
// automation reaches the host in 0..1, edit gestures and vendor requests.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korVstTestHost.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/VST/korVSTWrapper.h"

// Checks the value conversion first as plain functions, then through a korVSTWrapper whose host is
// a recording callback. What the wrapper sends lands in the shared korTestHost record, which
// callsOf filters by opcode, so the automation test clears that record before counting. Vendor
// requests travel the other way, from host to wrapper, and are read back through getters and the
// engine. One of them changes a program-wide switch, which the last test has to put back.
TEST(VstWrapper, NormalisedAutomationStaysInRange) {
    struct Case {
        const char* what;
        float got;
        float expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Over this range an integer is expected 0.025 above the plain ratio: 2 of 0..4 gives 2/4 +
    // 0.025 = 0.525, and 4 would give 1.025 but is held at 1. Empty ranges, NaN and an infinite
    // range (inf/inf) must yield 0, so that no NaN reaches the host.
    const Case cases[] = {
        {"int 2 of 0..4", korVstNormaliseInt(2, 0, 4), 0.525f},
        {"int 0 of 0..4", korVstNormaliseInt(0, 0, 4), 0.025f},
        {"int 4 of 0..4 (past the top)", korVstNormaliseInt(4, 0, 4), 1.0f},
        {"int of an empty range", korVstNormaliseInt(3, 3, 3), 0.0f},
        {"int below the range", korVstNormaliseInt(-9, 0, 4), 0.0f},
        {"float mid", korVstNormaliseFloat(-6.0f, -12.0f, 0.0f), 0.5f},
        {"float above", korVstNormaliseFloat(20.0f, 0.0f, 10.0f), 1.0f},
        {"float NaN", korVstNormaliseFloat(NAN, 0.0f, 10.0f), 0.0f},
        {"float empty range", korVstNormaliseFloat(1.0f, 1.0f, 1.0f), 0.0f},
        {"float infinite range", korVstNormaliseFloat(1.0f, -inf, inf), 0.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.got, c.expected) << c.what;
}

TEST(VstWrapper, AutomationAndEditGesturesReachTheHost) {
    korTestHost::clear();
    korVSTWrapper fx(&korTestHost::callback);
    std::string host;
    EXPECT_EQ(*fx.getHostName(&host), "VST");

    // Drops whatever was recorded during construction and the host name query, so the record below
    // starts with the automation calls.
    korTestHost::clear();
    fx.automateInt(0, 2, 0, 4);
    fx.automateBool(0, true);
    fx.automateFloat(0, 5.0f, 0.0f, 10.0f);
    fx.automateFloat(0, 50.0f, 0.0f, 10.0f);
    const auto automated = korTestHost::callsOf(audioMasterAutomate);
    // Must stop on a wrong count, because the lines below index the vector.
    ASSERT_EQ(automated.size(), 4u);
    EXPECT_FLOAT_EQ(automated[0].opt, 0.525f);
    EXPECT_FLOAT_EQ(automated[1].opt, 1.0f);
    EXPECT_FLOAT_EQ(automated[2].opt, 0.5f);
    EXPECT_FLOAT_EQ(automated[3].opt, 1.0f);
    EXPECT_EQ(automated[0].index, 0);

    fx.beginEdit(3);
    fx.endEdit(3);
    ASSERT_EQ(korTestHost::callsOf(audioMasterBeginEdit).size(), 1u);
    EXPECT_EQ(korTestHost::callsOf(audioMasterBeginEdit)[0].index, 3);
    EXPECT_EQ(korTestHost::callsOf(audioMasterEndEdit)[0].index, 3);
}

TEST(VstWrapper, VendorRequestsSetTheEditorOffsets) {
    korVSTWrapper fx(&korTestHost::callback);
    struct Case {
        intptr_t value;
        float opt;
        int32_t x, y;
    };
    const Case cases[] = {
        {0, 12.7f, 12, 0}, {1, -3.9f, 12, -3}, {0, NAN, 0, -3}, {1, 1e9f, 0, 32767}, {2, 99.0f, 0, 32767},
    };
    // The offsets persist from case to case, so the order matters: value 0 sets x, 1 sets y, 2
    // sets neither. Fractions are cut towards zero (12.7 to 12, -3.9 to -3), NaN becomes 0 and 1e9
    // stops at 32767.
    for (const Case& c : cases) {
        EXPECT_EQ(fx.vendorSpecific(KOR_VST_VENDOR_CODE, c.value, nullptr, c.opt), 0);
        EXPECT_EQ(fx.getGuiOffsetX(), c.x) << c.value << " " << c.opt;
        EXPECT_EQ(fx.getGuiOffsetY(), c.y) << c.value << " " << c.opt;
    }
    // x is 0 by now, so an accepted 40 would show.
    fx.vendorSpecific(0x12345678, 0, nullptr, 40.0f);
    EXPECT_EQ(fx.getGuiOffsetX(), 0) << "another vendor's request is ignored";

    // The wrapping-host notice: the engine loses its plug-in hosting module;
    // a second notice changes nothing more.
    // The wrapping-host notice also turns the program-wide automation switch off.
    ASSERT_TRUE(korIsAutomationSwitchOn());
    EXPECT_EQ(fx.vendorSpecific(KOR_VST_VENDOR_CODE, 5, nullptr, 0.0f), 0);
    ASSERT_NE(fx.getCurrentEngine(), nullptr);
    EXPECT_EQ(fx.getCurrentEngine()->findModuleCore("vsthost"), -1);
    EXPECT_FALSE(korIsAutomationSwitchOn());
    EXPECT_EQ(fx.vendorSpecific(KOR_VST_VENDOR_CODE, 5, nullptr, 0.0f), 0);
    EXPECT_EQ(fx.getCurrentEngine()->findModuleCore("vsthost"), -1);
    EXPECT_FALSE(korIsAutomationSwitchOn());
    // The switch outlives fx; left off, it would fail the ASSERT_TRUE above when the test is
    // repeated in one process.
    setAutomationSwitch(true);
}
