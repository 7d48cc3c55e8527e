// Module base: output adjust, enable switch, prepare/unprepare, start fades,
// guard words, panel handling, and no allocation on the audio path.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "korTestModule.h"
#include "primitives/korMessage/korMessage.h"

// Runs each test on a float and a double module attached to a test engine. Control goes from the
// public calls (prepare, setParameter, getGUI) through the base into the hooks of mod_gain, whose
// counters show what arrived. Prepare arms a start fade on an input and an output side, and the
// tests then push blocks through the fades and gain the way a chain runner would. Log and message
// captures have to be created before the calls whose output they collect.
template <typename M>
class ModuleCore : public ::testing::Test {
protected:
    using T = typename M::sample_type;
    // Declared before the module, which takes its address: members are built in this order and
    // destroyed in reverse, so the engine outlives the module.
    korTestEngine engine{44100.0f};
    M module{&engine};
    void SetUp() override { module.resetChannelMode(); }
};
using Modules = ::testing::Types<korFloatModule, korDoubleModule>;
TYPED_TEST_SUITE(ModuleCore, Modules);

TYPED_TEST(ModuleCore, OutputAdjustFollowsTheDecibelLaw) {
    struct Case {
        float db;
        double gain;
        bool active;
    };
    // The gain roughly doubles every 6 dB, and -FLT_MAX means silence. The adjust becomes active
    // at a magnitude of 0.1 dB: 0.09 still yields its gain of 1.0104517 but is not active, while
    // 0.1 and -0.1 are.
    const Case cases[] = {
        {6.0f, 2.00003, true},     {-6.0f, 0.49999, true},  {-FLT_MAX, 0.0, true}, {0.0f, 1.0, false},
        {0.09f, 1.0104517, false}, {0.1f, 1.0116197, true}, {-0.1f, 0.9885138, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(this->module.setParameterFloat(KOR_CTRL_OUTPUT_ADJUST, c.db));
        EXPECT_NEAR(static_cast<double>(this->module.getOutputGain()), c.gain, 1e-5) << c.db;
        EXPECT_EQ(this->module.isOutputAdjustActive(), c.active) << c.db;
        float back = 1.0f;
        ASSERT_TRUE(this->module.getParameterFloat(KOR_CTRL_OUTPUT_ADJUST, &back));
        // Compared exactly, because the decibel value itself must come back and not one recomputed
        // from the gain.
        EXPECT_EQ(back, c.db);
    }
    // The chain runner's multiplication, and none when inactive.
    korTestBuffers<typename TestFixture::T> buf(4);
    buf.fill(0, 1);
    buf.fill(1, 1);
    this->module.setParameterFloat(KOR_CTRL_OUTPUT_ADJUST, 6.0f);
    this->module.applyOutputGain(buf.get(), 4, 1);
    EXPECT_NEAR(static_cast<double>(buf.at(0, 3)), 2.00003, 1e-5);
    EXPECT_EQ(buf.at(1, 3), 1);  // mono: channel 1 untouched
}

TYPED_TEST(ModuleCore, ParametersReachTheModulesHooks) {
    EXPECT_TRUE(this->module.setParameterFloat(1, 0.25f));
    float g = 0;
    EXPECT_TRUE(this->module.getParameterFloat(1, &g));
    EXPECT_EQ(g, 0.25f);
    // mod_gain answers only to id 1, and its refusal of 77 must come back to the caller as false.
    EXPECT_FALSE(this->module.setParameterFloat(77, 1.0f));
    EXPECT_FALSE(this->module.setParameterInt(77, 3));
    std::string text;
    EXPECT_FALSE(this->module.getParameterText(1, text));
}

// The switch silences nothing: a prepared module's output moves to its
// input over the switch's time (the chain runner plays it meanwhile), and
// back; an unprepared module switches at once.
TYPED_TEST(ModuleCore, EnableSwitchAndActiveState) {
    using T = typename TestFixture::T;
    auto& m = this->module;
    EXPECT_FALSE(m.isActive());  // enabled, not prepared
    m.prepare();
    EXPECT_TRUE(m.isActive());
    // Taken after prepare, which raises the engine's skip itself; from here on the count must not
    // move.
    const int32_t raises = this->engine.skipRaises();
    EXPECT_TRUE(m.setParameterBool(KOR_CTRL_MODULE_ENABLE, false));
    // The module counts as inactive from the moment of the switch, although its fade still has to
    // be played.
    EXPECT_FALSE(m.isActive());
    EXPECT_TRUE(m.isSwitchFading());
    // Output 1, input 0: the mix falls from 1 to 0 in equal steps.
    const int32_t steps = static_cast<int32_t>(std::lround(m.kSwitchFadeSeconds * 44100.0));
    // Eight samples more than the fade needs, to see that the output stays on the input once the
    // fade is over.
    std::vector<T> out(static_cast<size_t>(steps) + 8, T(1)), in(out.size(), T(0));
    T* o[2] = {out.data(), nullptr};
    const T* d[2] = {in.data(), nullptr};
    m.mixSwitchFade(o, d, 1, static_cast<int32_t>(out.size()));
    // The first sample has already moved by one step. With 100 steps, sample 0 would be 0.99,
    // sample 49 would be 0.5 and sample 99 exactly 0.
    EXPECT_NEAR(static_cast<double>(out[0]), 1.0 - 1.0 / steps, 1e-6);
    EXPECT_NEAR(static_cast<double>(out[static_cast<size_t>(steps / 2) - 1]), 0.5, 1.0 / steps);
    EXPECT_EQ(out[static_cast<size_t>(steps) - 1], T(0));
    EXPECT_EQ(out.back(), T(0));
    EXPECT_FALSE(m.isSwitchFading());
    m.setEnabled(true);  // the panel's button: the same move back
    EXPECT_TRUE(m.isActive());
    EXPECT_TRUE(m.isSwitchFading());
    EXPECT_EQ(this->engine.skipRaises(), raises) << "a switch raises no skip";
    EXPECT_EQ(this->engine.fastFadeRequests(), 0);
    // Unpreparing in the middle of the fade back drops the fade but keeps the switch on; the
    // module is inactive only because it is unprepared.
    m.unprepare();
    EXPECT_FALSE(m.isSwitchFading());
    bool on = false;
    EXPECT_TRUE(m.getParameterBool(KOR_CTRL_MODULE_ENABLE, &on));
    EXPECT_TRUE(on);
    EXPECT_FALSE(m.isActive());
    m.setEnabled(false);
    EXPECT_FALSE(m.isSwitchFading()) << "unprepared: at once";
}

TYPED_TEST(ModuleCore, PreparingTwiceRunsOwnPreparationOnce) {
    korLogCapture log;
    auto& m = this->module;
    m.prepare();
    EXPECT_EQ(m.onPrepareCalls, 1);
    EXPECT_TRUE(m.lockHeldInPrepare);
    // The skip is raised while the hook runs and is back to 0 once prepare has returned.
    EXPECT_EQ(m.skipInPrepare, 1);
    EXPECT_EQ(this->engine.skipCounter(), 0);
    // The scope name spells out the template arguments, so it differs between the two module
    // types.
    const char* scope = std::is_same_v<typename TestFixture::T, float> ? "\"korcModuleCore<float, 0>::prepare\""
                                                                        : "\"korcModuleCore<double, 1>::prepare\"";
    EXPECT_EQ(log.count(KOR_LOG_VERBOSE, std::string("-> Entering scope ") + scope), 1);
    EXPECT_EQ(log.count(KOR_LOG_VERBOSE, std::string("<- Leaving scope ") + scope), 1);

    // Let the input fade run a little, then prepare again: no re-arm.
    korTestBuffers<typename TestFixture::T> buf(100);
    m.applyStartFade(buf.get(), 100, 1, true);
    // About 100 / 4410 = 0.023 at this point; re-arming would set it back to 0.
    const auto gain = m.getStartFadeGain(true);
    m.prepare();
    EXPECT_EQ(m.onPrepareCalls, 1);
    EXPECT_EQ(m.getStartFadeGain(true), gain);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Already prepared... Returning..."), 1);

    m.unprepare();
    m.unprepare();
    // The second unprepare must not reach the hook.
    EXPECT_EQ(m.onUnprepareCalls, 1);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Already unprepared... Returning..."), 1);
    m.prepare();
    EXPECT_EQ(m.onPrepareCalls, 2);
    EXPECT_EQ(m.getStartFadeGain(true), 0);  // re-armed
}

// Runs the start fade over blocks of ones; returns the index of the first
// sample left unchanged (or -1).
template <typename M>
static int32_t fadeEnd(M& m, int32_t total, int32_t channelMode, std::vector<double>* ch1 = nullptr) {
    using T = typename M::sample_type;
    // Each block starts as ones, so a sample's value afterwards is the fade gain applied to it.
    // Whole blocks are run: a total of 20000 means 67 blocks, or 20100 samples, unless the end is
    // found earlier.
    const int32_t block = 300;
    for (int32_t done = 0; done < total; done += block) {
        korTestBuffers<T> buf(block);
        buf.fill(0, 1);
        buf.fill(1, 1);
        m.applyStartFade(buf.get(), block, channelMode, true);
        for (int32_t i = 0; i < block; ++i) {
            // Collected before the check on channel 0, so channel 1 is included up to and
            // including the sample where the fade ends.
            if (ch1) ch1->push_back(static_cast<double>(buf.at(1, i)));
            if (buf.at(0, i) == T(1)) {
                // Once the gain has reached one it must stay there for the rest of the block; -2
                // marks a fade that left it again.
                for (int32_t j = i; j < block; ++j)
                    if (buf.at(0, j) != T(1)) return -2;
                return done + i;
            }
        }
    }
    return -1;
}

TYPED_TEST(ModuleCore, StartFadeReachesOneAfterATenthOfASecond) {
    using T = typename TestFixture::T;
    // Float adds up many small steps with rounding, so it may reach one a sample early or late;
    // double must hit the exact sample.
    const int32_t slack = std::is_same_v<T, float> ? 1 : 0;
    for (float rate : {44100.0f, 96000.0f}) {
        this->engine.setExternalSampleRate(rate);
        // A plain prepare on a prepared module returns early and leaves the fade where it was, so
        // the pair is needed to re-arm it for each rate.
        this->module.unprepare();
        this->module.prepare();
        // Blocks of 0 frames change nothing.
        this->module.applyStartFade(nullptr, 0, 1, true);
        korTestBuffers<T> empty(1);
        this->module.applyStartFade(empty.get(), 0, 1, true);
        EXPECT_EQ(this->module.getStartFadeGain(true), 0);

        // Sample k is scaled by (k + 1) * 10 / rate, so at 44100 the index is 4409 and at 96000 it
        // is 9599.
        const int32_t expected = static_cast<int32_t>(rate / 10) - 1;  // the (rate/10)th sample
        const int32_t end = fadeEnd(this->module, 20000, 1);
        EXPECT_NEAR(end, expected, slack) << rate;
        EXPECT_FALSE(this->module.isStartFadeRunning(true));
        EXPECT_TRUE(this->module.isStartFadeRunning(false));  // the other side is independent
    }
    // First sample is scaled by one step, not zero.
    this->engine.setExternalSampleRate(44100.0f);
    this->module.unprepare();
    this->module.prepare();
    korTestBuffers<T> one(1);
    one.fill(0, 1);
    this->module.applyStartFade(one.get(), 1, 1, false);
    EXPECT_NEAR(static_cast<double>(one.at(0, 0)), 10.0 / 44100.0, 1e-7);
}

TYPED_TEST(ModuleCore, StartFadeInMonoLeavesChannelOne) {
    this->module.prepare();
    std::vector<double> ch1;
    fadeEnd(this->module, 600, 1, &ch1);
    // Holds over both blocks of 300 while channel 0 is still ramping, since 600 is well below
    // 4410.
    for (double v : ch1) ASSERT_EQ(v, 1.0);
    // Stereo ramps both.
    this->module.unprepare();
    this->module.prepare();
    ch1.clear();
    fadeEnd(this->module, 300, 2, &ch1);
    // Sample 10 gets 11 * 10 / 44100, about 0.0025.
    EXPECT_LT(ch1[10], 0.01);
}

TYPED_TEST(ModuleCore, DamagedGuardWordGivesOneBugLineAndOneMessage) {
    korLogCapture log;
    korMessageCapture boxes;
    auto& m = this->module;
    m.prepare();  // no guard pointers: nothing reported
    m.unprepare();
    EXPECT_EQ(log.count(KOR_LOG_BUG), 0);
    EXPECT_EQ(boxes.count(), 0);

    m.armGuards();
    // Only the third word is damaged, so the report must name pointer 02 and show the value found
    // there.
    m.guards[2] = 0;
    m.prepare();
    EXPECT_TRUE(m.isPrepared());  // the operation goes on
    auto bugs = log.lines(KOR_LOG_BUG);
    // Stops before the vector is indexed; the same goes for the other size checks here.
    ASSERT_EQ(bugs.size(), 1u);
    EXPECT_EQ(bugs[0].text, "Module mod_gain => pCheckGuardBytes02 != KOR_GUARD_BYTES => 0x00000000");
    auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "Error - Please contact Dunmor\nthat the following error has occured:\nWhen preparing stream, "
              "\"mod_gain\" has corrupt guard bytes");
    EXPECT_TRUE(shown[0].style & KOR_MB_ICON_ERROR);

    // Two damaged words: two lines in pointer order, one box; reported again.
    m.guards[0] = 0x12345678;
    // Clears the log but not the boxes, so box indices run on: 0 for prepare, 1 for unprepare, 2
    // for closing the GUI, 3 for the preset reset.
    log.clear();
    m.unprepare();
    bugs = log.lines(KOR_LOG_BUG);
    ASSERT_EQ(bugs.size(), 2u);
    EXPECT_NE(bugs[0].text.find("pCheckGuardBytes00 != KOR_GUARD_BYTES => 0x12345678"), std::string::npos);
    EXPECT_NE(bugs[1].text.find("pCheckGuardBytes02"), std::string::npos);
    EXPECT_EQ(boxes.count(), 2);
    EXPECT_NE(boxes.boxes()[1].text.find("When unpreparing stream"), std::string::npos);
    m.destroyGUI();  // no panel: still checked
    EXPECT_NE(boxes.boxes()[2].text.find("When closing GUI"), std::string::npos);
    m.resetPreset();
    EXPECT_NE(boxes.boxes()[3].text.find("When resetting preset"), std::string::npos);
}

TYPED_TEST(ModuleCore, PanelIsCreatedOnceAndForgotten) {
    auto& m = this->module;
    Ux_korModulePanel* p = m.getGUI(nullptr);
    EXPECT_EQ(p, &m.panel);
    // The second call returns the stored panel without asking createGUI again.
    EXPECT_EQ(m.getGUI(nullptr), p);
    EXPECT_EQ(m.createGUICalls, 1);
    m.prepare();
    m.reflectPresetOnGUI();
    EXPECT_EQ(m.panel.asyncRefreshes, 2);
    // Drops the pointer without destroying the panel, unlike destroyGUI below. The next getGUI
    // therefore has to create one again, which makes two creations in all but one destruction.
    m.forgetGUI();
    EXPECT_EQ(m.panel.destroyed, 0);
    EXPECT_EQ(m.getPanel(), nullptr);
    m.getGUI(nullptr);
    m.destroyGUI();
    EXPECT_EQ(m.panel.destroyed, 1);
    EXPECT_EQ(m.getPanel(), nullptr);
    EXPECT_EQ(m.createGUICalls, 2);
}

TYPED_TEST(ModuleCore, SampleRateIsTheEnginesInternalRate) {
    this->engine.setExternalSampleRate(48000.0f);
    EXPECT_EQ(this->module.getSampleRate(), 48000.0f);
    this->engine.setMixdown(true);
    // Four times the external 48000 while mixdown is on.
    EXPECT_EQ(this->module.getSampleRate(), 192000.0f);
    EXPECT_EQ(this->module.getChannelMode(), KOR_CHANNEL_MODE_MONO);  // from resetChannelMode
}

TYPED_TEST(ModuleCore, AudioPathAllocatesNothing) {
    using T = typename TestFixture::T;
    auto& m = this->module;
    // At -3 dB the adjust is active, so applyOutputGain really multiplies instead of returning
    // early.
    m.setParameterFloat(KOR_CTRL_OUTPUT_ADJUST, -3.0f);
    m.prepare();
    korTestBuffers<T> buf(512);
    buf.sine(0, 440.0, 44100.0);
    buf.sine(1, 440.0, 44100.0);
    // If the allocation hook were not working, a count of 0 would prove nothing.
    ASSERT_TRUE(korAllocationCountingWorks());
    // Starts after the buffers and prepare have done their allocating, so only the loop is
    // counted.
    korAllocationCounter counter;
    // 20 * 512 = 10240 samples take both fades past their end at 4410, so the running and the
    // finished state are both covered.
    for (int i = 0; i < 20; ++i) {
        m.applyStartFade(buf.get(), 512, 2, true);
        m.process(buf.get(), 512, 2);
        m.applyOutputGain(buf.get(), 512, 2);
        m.applyStartFade(buf.get(), 512, 2, false);
    }
    EXPECT_EQ(counter.count(), 0);
}
