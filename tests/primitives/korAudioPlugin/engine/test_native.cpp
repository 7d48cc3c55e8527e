// A fresh engine's state and small operations, the chain header levels and
// the engine's parameter descriptor table, in both precisions.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "kit/korCapture.h"
#include "korEngineTestSupport.h"

// Each test gets its own fixture, and so its own folder, log and engine. The member order matters:
// the folder and the log capture are built before the engine and destroyed after it, so the
// engine's constructor and destructor already run against the temporary folder with their messages
// captured.
template <typename E>
class Native : public ::testing::Test {
protected:
    korTempDataFolder folder;
    korLogCapture log;
    E engine;
};

using Engines = ::testing::Types<korTestNative<float, 0>, korTestNative<double, 1>>;
TYPED_TEST_SUITE(Native, Engines);

TYPED_TEST(Native, FreshEngineAnswersItsInitialState) {
    auto& e = this->engine;
    // The second template argument picks the quality: the engine with flag 1 must report mixdown
    // quality and run internally at four times the external rate, 4 x 44100 = 176400, and 4 x
    // 48000 = 192000 once the host rate changes.
    const bool mixdown = TypeParam::precision_flag == 1;
    EXPECT_EQ(e.getModuleCount(), 0);
    EXPECT_EQ(e.getCurrentBank(), -1);
    EXPECT_EQ(e.getCurrentProgramId(), -1);
    EXPECT_EQ(e.getSampleRate(), 44100.0f);
    EXPECT_FALSE(e.isOutputLimiterEnabled());
    EXPECT_TRUE(e.isMidiLearnEnabled());
    EXPECT_EQ(e.getMainGUI(), nullptr);
    EXPECT_EQ(e.isMixdownQuality(), mixdown);
    EXPECT_EQ(e.getChannelCount(), 2);
    EXPECT_STREQ(e.getProductText(), "Sample plug-in");
    EXPECT_FALSE(e.hasProductGUI());
    EXPECT_FALSE(e.hasMidiMap());
    EXPECT_TRUE(e.supportsBankManagement());
    EXPECT_FALSE(e.supportsBankChunks());
    EXPECT_FALSE(e.isPassThrough());
    EXPECT_EQ(e.getCriticalThreadId(), 0xCDCDCDCDu);
    EXPECT_EQ(e.getActiveChannels(), -1);
    EXPECT_NE(e.getControlCallback(), nullptr);
    EXPECT_NE(e.getLock(), nullptr);
    EXPECT_TRUE(e.getModuleCoreList()->empty());
    EXPECT_TRUE(e.getModuleCoreCategories()->empty());
    // A null module answers -2, which callers can tell from -1, the answer for a module that is
    // not in this chain.
    EXPECT_EQ(e.getModuleIndex(nullptr), -2);
    EXPECT_EQ(e.getInternalSampleRate(), mixdown ? 176400.0f : 44100.0f);
    e.setExternalSampleRate(48000.0f);
    EXPECT_EQ(e.getInternalSampleRate(), mixdown ? 192000.0f : 48000.0f);

    e.setOutputLimiter(true);
    e.setMidiLearnEnabled(false);
    EXPECT_TRUE(e.isOutputLimiterEnabled());
    EXPECT_FALSE(e.isMidiLearnEnabled());

    // Off and then on must leave both directions armed, the fade-out as well as the fade-in.
    e.setSwitchFade(false);
    e.setSwitchFade(true);
    EXPECT_TRUE(e.isSwitchFadeOutArmed());
    EXPECT_TRUE(e.isSwitchFadeInArmed());
}

// The index is found by the module's identity within one chain: the same pointer is 0 in the
// engine that appended it and -1 in the other. The search by name is just as local.
TYPED_TEST(Native, ModulesOfAnotherEngineAreNotInTheChain) {
    TypeParam other;
    other.postCtor(-1, -1);
    this->engine.postCtor(-1, -1);
    Ux_miscCoreAccess* foreign = other.append("noisegate2");
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(this->engine.getModuleIndex(foreign), -1);
    EXPECT_EQ(other.getModuleIndex(foreign), 0);
    EXPECT_EQ(this->engine.findModule("noisegate2"), nullptr);
}

// The first createGUI makes the editor; the second returns the same pointer, logs that and
// refreshes it, hence one refresh after two calls. clearMainGUI drops the engine's pointer without
// deleting the editor, so from then on the test owns it and deletes it.
TYPED_TEST(Native, EditorIsMadeOnceAndForgottenOnRequest) {
    auto& e = this->engine;
    Ux_korEditor* first = e.createGUI(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(e.createGUI(nullptr), first);
    EXPECT_EQ(this->log.count(KOR_LOG_VERBOSE, "Returning existing m_pGUI"), 1);
    EXPECT_EQ(e.editor()->refreshes, 1);
    e.clearMainGUI();
    EXPECT_EQ(e.getMainGUI(), nullptr);
    EXPECT_EQ(static_cast<korFakeEditor*>(first)->refreshes, 1);  // still alive
    delete first;
    EXPECT_EQ(e.getChainHeaderPanel(), nullptr);
}

TYPED_TEST(Native, HeaderLevelsStoreDecibelsAndGains) {
    auto& e = this->engine;
    struct Case {
        float db;
        double gain;
    };
    // The gain is exp(dB / 8.656), so 6 dB gives exp(0.69316), about 2.0000. -FLT_MAX is a case of
    // its own: it reads back unchanged and its gain must be exactly 0, because the tolerance 1e-4
    // x 0 is 0.
    const Case cases[] = {
        {0.0f, 1.0}, {8.656f, std::exp(1.0)}, {-8.656f, std::exp(-1.0)}, {6.0f, 2.0000}, {-32.0f, std::exp(-32.0 / 8.656)},
        {32.0f, std::exp(32.0 / 8.656)}, {-FLT_MAX, 0.0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(e.setHeaderParameterFloat(28, c.db));
        float back = 1234.0f;
        ASSERT_TRUE(e.getHeaderParameterFloat(28, &back));
        EXPECT_EQ(back, c.db);
        EXPECT_NEAR(static_cast<double>(e.getOutputGain()), c.gain, 1e-4 * c.gain) << c.db;
        // Silence has no logarithm, so the way back to decibels is checked for positive gains
        // only.
        if (c.gain > 0) {
            EXPECT_NEAR(8.656 * std::log(static_cast<double>(e.getOutputGain())), c.db, 1e-3) << c.db;
        }
        EXPECT_EQ(e.getInputGain(), 1);
    }
    // Levels beyond the fader's range are held to it; NaN is 0 dB.
    const struct {
        // -1e30 and -INFINITY are held to -32 dB and stay audible; of the values tried here and
        // above, -FLT_MAX alone gives silence.
        float db, held;
    } bad[] = {{100.0f, 32.0f}, {1000.0f, 32.0f}, {-1e30f, -32.0f}, {INFINITY, 32.0f}, {-INFINITY, -32.0f},
               {std::nanf(""), 0.0f}};
    for (const auto& c : bad) {
        ASSERT_TRUE(e.setHeaderParameterFloat(28, c.db));
        float back = 1234.0f;
        ASSERT_TRUE(e.getHeaderParameterFloat(28, &back));
        EXPECT_EQ(back, c.held) << c.db;
        EXPECT_NEAR(static_cast<double>(e.getOutputGain()), std::exp(c.held / 8.656), 1e-4) << c.db;
    }

    // Ids 202 (input) and 28 (output) keep separate levels: writing -3 to the output leaves the
    // input at 6.
    ASSERT_TRUE(e.setHeaderParameterFloat(202, 6.0f));
    float in = 0, out = 0;
    EXPECT_TRUE(e.getHeaderParameterFloat(202, &in));
    EXPECT_EQ(in, 6.0f);
    ASSERT_TRUE(e.setHeaderParameterFloat(28, -3.0f));
    EXPECT_TRUE(e.getHeaderParameterFloat(28, &out));
    EXPECT_EQ(out, -3.0f);
    EXPECT_TRUE(e.getHeaderParameterFloat(202, &in));
    EXPECT_EQ(in, 6.0f);

    // Other ids: false, nothing changes.
    float untouched = 77.0f;
    EXPECT_FALSE(e.setHeaderParameterFloat(114, 5.0f));
    EXPECT_FALSE(e.setHeaderParameterBool(114, true));
    EXPECT_FALSE(e.setHeaderParameterInt(-1, 1));
    EXPECT_FALSE(e.getHeaderParameterFloat(512, &untouched));
    EXPECT_EQ(untouched, 77.0f);
    EXPECT_EQ(e.getInputLevelDbValue(), 6);
    bool b = true;
    int32_t i = 99;
    // Reading a level as a switch or an integer succeeds but writes nothing: b keeps true and i
    // keeps 99. A caller has to initialise the variable and can't take true to mean that a value
    // arrived.
    EXPECT_TRUE(e.getHeaderParameterBool(28, &b));
    EXPECT_TRUE(e.getHeaderParameterInt(202, &i));
    EXPECT_TRUE(b);
    EXPECT_EQ(i, 99);

    // A switch or integer resets the level.
    ASSERT_TRUE(e.setHeaderParameterFloat(202, -10.0f));
    // The value passed plays no part: false here and 7 below both end at 0 dB and gain 1. The
    // level is first set to -10 so that the reset shows.
    EXPECT_TRUE(e.setHeaderParameterBool(202, false));
    EXPECT_EQ(e.getInputLevelDbValue(), 0);
    EXPECT_EQ(e.getInputGain(), 1);
    ASSERT_TRUE(e.setHeaderParameterFloat(28, -10.0f));
    EXPECT_TRUE(e.setHeaderParameterInt(28, 7));
    EXPECT_EQ(e.getOutputLevelDbValue(), 0);
    EXPECT_EQ(e.getOutputGain(), 1);
}

TYPED_TEST(Native, DescriptorTableHoldsTheAutomatableList) {
    auto& e = this->engine;
    // Valid positions are 0 to 36; one step outside at either end gives null.
    ASSERT_EQ(e.getAutomatableParameterCount(), 37);
    EXPECT_EQ(e.getAutomatableParameter(-1), nullptr);
    EXPECT_EQ(e.getAutomatableParameter(37), nullptr);
    const STOCK_PARAMETER_INFO* out = e.getAutomatableParameter(18);
    ASSERT_NE(out, nullptr);
    // The list points into the stock table and holds no copies, so position 18 and id 28 are the
    // same object.
    EXPECT_EQ(out, &e.getStockParameter(28));
    EXPECT_STREQ(out->shortName, "Out Vol");
    EXPECT_EQ(out->automationIndex, 18);
    EXPECT_EQ(out->cachedValue, -32.0f);
    std::string name;
    EXPECT_EQ(*e.getAutomatableParameterName(&name, 18), "Output level");
    EXPECT_STREQ(e.getAutomatableParameter(16)->name, "Clean");
    EXPECT_EQ(e.getAutomatableParameter(16)->kind, KOR_PARAM_KIND_BOOL);

    // Walks the whole table to check the link both ways: an entry with an automation index is
    // found at that position and starts with its minimum as cached value, and the others hold
    // -2000000.
    int32_t described = 0;
    for (int32_t id = 0; id < KOR_STOCK_PARAMETER_COUNT; ++id) {
        const STOCK_PARAMETER_INFO& p = e.getStockParameter(id);
        if (p.name) ++described;
        if (p.automationIndex >= 0) {
            ASSERT_LT(p.automationIndex, 37);
            EXPECT_EQ(e.getAutomatableParameter(p.automationIndex), &p) << id;
            EXPECT_EQ(p.cachedValue, p.minimum) << id;
        } else {
            EXPECT_EQ(p.cachedValue, -2000000.0f) << id;
        }
    }
    EXPECT_EQ(described, 161);
    const STOCK_PARAMETER_INFO& in = e.getStockParameter(202);
    EXPECT_EQ(in.automationIndex, -1);
    EXPECT_STREQ(in.name, "Input level");
    // An id without a descriptor still yields an entry, with null names and the range -1 to -1.
    // Ids outside the table do the same, so test the name before using the rest.
    const STOCK_PARAMETER_INFO& none = e.getStockParameter(5);
    EXPECT_EQ(none.name, nullptr);
    EXPECT_EQ(none.shortName, nullptr);
    EXPECT_EQ(none.minimum, -1.0f);
    EXPECT_EQ(none.maximum, -1.0f);
    EXPECT_EQ(none.kind, KOR_PARAM_KIND_FLOAT);
    EXPECT_EQ(e.getStockParameter(512).name, nullptr);
    EXPECT_EQ(e.getStockParameter(-1).name, nullptr);

    // Host values through the descriptor's range.
    EXPECT_FLOAT_EQ(korNormalisedToFloat(out->minimum, out->maximum, 0.5), 0.0f);
    // Half of the range -32 to 32 is 0 dB, while a switch at exactly 0.5 is still off.
    const STOCK_PARAMETER_INFO* clean = e.getAutomatableParameter(16);
    EXPECT_FALSE(korNormalisedToBool(0.5));
    EXPECT_FLOAT_EQ(korParameterToNormalised(clean->kind, clean->minimum, clean->maximum, 1.0), 1.0f);
    EXPECT_EQ(this->log.count(KOR_LOG_VERBOSE, "Making internal parameter 28 (Out Vol) automatable. Automatable parameter is 18"), 1);
}
