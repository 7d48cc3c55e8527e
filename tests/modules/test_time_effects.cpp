// The delays and modulation effects by measurement, in both precisions:
// delay times in samples from the first non-zero output of an impulse, the
// tap tempo against a test clock, the controls each module answers, and
// the settings that must pass the input bit-exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kit/korTestKit.h"
#include "modules/frame/korModuleFrame.h"
#include "modules/frame/korModuleServices.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korModeling/korcVoice.h"

namespace {

int64_t g_nowMs = 0;
int64_t testClock() { return g_nowMs; }

template <typename T>
class TimeEffects : public ::testing::Test {
protected:
    void TearDown() override { korSetModuleClock(nullptr); }
    Ux_miscCoreAccess& module(const char* name, int32_t mode = KOR_CHANNEL_MODE_MONO) {
        m = korCreateRegisteredModule<T>(name, &engine);
        EXPECT_NE(m, nullptr);
        m->resetChannelMode();
        m->resetPreset();
        m->setChannelMode(mode);
        m->prepare();
        return *m;
    }
    std::vector<double> run(const std::vector<double>& in, int32_t block = 64) { return korRunMono<T>(*m, in, block); }
    // Index of the first non-zero output sample of an impulse, -1 for none.
    int32_t firstNonZero(int32_t n) {
        const std::vector<double> y = run(korMakeImpulse(n));
        for (int32_t i = 0; i < n; ++i)
            if (y[static_cast<size_t>(i)] != 0.0) return i;
        return -1;
    }
    float getF(int32_t id) {
        float f = -12345.0f;
        m->getParameterFloat(id, &f);
        return f;
    }

    korTestEngine engine{44100.0f};
    std::unique_ptr<Ux_miscCoreAccess> m;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(TimeEffects, Precisions);

// One tap heard alone (level 10), the others 0, no feedback, no modulation,
// all wet: the first echo of tap `tap` lies at tap x D.
// The valve tremolo draws its components from its stored block when no seed
// is given: two instances of one program render bit for bit alike, and
// another program draws apart.
TYPED_TEST(TimeEffects, ValveTremoloRendersTheSameEveryTime) {
    std::vector<double> in(22050);
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.3 * std::sin(0.02 * static_cast<double>(i));
    auto render = [&](float depth) {
        auto m = korCreateRegisteredModule<TypeParam>("fx_tremolo", &this->engine);
        m->resetChannelMode();
        m->resetPreset();
        m->setChannelMode(KOR_CHANNEL_MODE_MONO);
        m->setParameterBool(185, true);
        m->setParameterFloat(166, depth);
        m->prepare();
        return korRunMono<TypeParam>(*m, in, 64);
    };
    const std::vector<double> a = render(6.0f);
    EXPECT_EQ(render(6.0f), a) << "a second instance";
    EXPECT_NE(render(6.5f), a);
}

TYPED_TEST(TimeEffects, DelayTimesInSamples) {
    struct Case {
        const char* name;
        float ms;
        int tap;
        int32_t expected;
    } const cases[] = {
        {"delay", 1000.0f, 1, 44100}, {"delay", 300.0f, 1, 13230}, {"delay", 300.0f, 2, 26460},
        {"delay", 300.0f, 3, 39690},  {"delay", 0.01f, 1, 1},      {"delay", -50.0f, 1, 1},
        {"delay", 5000.0f, 1, 44100}, {"delay2", 300.0f, 1, 13230},
    };
    for (const Case& c : cases) {
        auto& mod = this->module(c.name);
        mod.setParameterFloat(142, 0.0f);
        mod.setParameterFloat(144, 0.0f);
        mod.setParameterFloat(141, 100.0f);
        for (int k = 0; k < 4; ++k) mod.setParameterFloat(191 + k, k == c.tap ? 10.0f : 0.0f);
        mod.setParameterFloat(190, c.ms);
        EXPECT_EQ(this->firstNonZero(c.expected + 64), c.expected) << c.name << " " << c.ms << " ms tap " << c.tap;
    }
}

// With feedback the loop repeats every N x D: delay2's direct tap alone
// hears the fed-back signal first at 2 D.
TYPED_TEST(TimeEffects, FeedbackRepeatsAfterTheChain) {
    auto& mod = this->module("delay2");
    mod.setParameterFloat(144, 0.0f);
    mod.setParameterFloat(141, 100.0f);
    mod.setParameterFloat(190, 10.0f);  // 441 samples
    mod.setParameterFloat(191, 10.0f);
    mod.setParameterFloat(192, 0.0f);
    const std::vector<double> y = this->run(korMakeImpulse(4000));
    double beforeLoop = 0.0, atLoop = 0.0;
    for (int32_t i = 400; i < 882; ++i) beforeLoop = std::max(beforeLoop, std::fabs(y[static_cast<size_t>(i)]));
    for (int32_t i = 882; i < 1000; ++i) atLoop = std::max(atLoop, std::fabs(y[static_cast<size_t>(i)]));
    EXPECT_LT(beforeLoop, 1e-3);
    EXPECT_GT(atLoop, 1e-3);
}

TYPED_TEST(TimeEffects, TapTempo) {
    korSetModuleClock(&testClock);
    struct Case {
        int64_t apart;
        float expected;
    } const cases[] = {{400, 350.0f}, {1000, 300.0f}, {5000, 300.0f}};
    for (const Case& c : cases) {
        auto& mod = this->module("delay");
        g_nowMs = 100000;
        EXPECT_TRUE(mod.setParameterBool(197, true));
        g_nowMs += c.apart;
        EXPECT_TRUE(mod.setParameterBool(197, true));
        EXPECT_FLOAT_EQ(this->getF(190), c.expected) << c.apart << " ms apart";
    }
    // The first press of a module only starts a measurement.
    auto& mod = this->module("delay");
    g_nowMs = 200;
    mod.setParameterBool(197, true);
    EXPECT_FLOAT_EQ(this->getF(190), 300.0f);
}

TYPED_TEST(TimeEffects, ControlsAnswered) {
    struct Case {
        const char* name;
        int32_t id;
        bool answered;
    } const cases[] = {
        {"delay", 191, true},   {"delay", 194, true},   {"delay", 195, false}, {"delay", 196, false},
        {"delay", 189, false},  {"delay2", 192, true},  {"delay2", 193, false}, {"delay2", 194, false},
    };
    for (const Case& c : cases) {
        auto& mod = this->module(c.name);
        std::unique_ptr<uint8_t[]> before = mod.OnGetPreset();
        EXPECT_EQ(mod.setParameterFloat(c.id, 3.0f), c.answered) << c.name << " " << c.id;
        float f = -1.0f;
        EXPECT_EQ(mod.getParameterFloat(c.id, &f), c.answered) << c.name << " " << c.id;
        if (!c.answered) {
            std::unique_ptr<uint8_t[]> after = mod.OnGetPreset();
            EXPECT_EQ(std::memcmp(before.get(), after.get(), static_cast<size_t>(mod.getPresetSize())), 0);
            EXPECT_EQ(f, -1.0f);
        }
    }
    // Tap levels read back x 10.
    auto& mod = this->module("delay");
    EXPECT_FLOAT_EQ(this->getF(192), 2.5f);
    mod.setParameterFloat(193, 7.0f);
    EXPECT_FLOAT_EQ(this->getF(193), 7.0f);
}

// Left delay in samples, level and ambiance colouring: D from the first
// non-zero output, the distance factor from the DC gain (the impulse
// response's sum), the corner where the response falls by 3 dB.
TYPED_TEST(TimeEffects, StereoDelay) {
    struct Case {
        float ms;
        float levelDb;
        bool ambiance;
        int32_t d;
        double dcGain;
        double cornerHz;  // 0: not measured
    } const cases[] = {
        {0.0f, 0.0f, true, 1, 1.0, 0.0},          {100.0f, 0.0f, true, 4410, 0.049787, 747.0},
        {100.0f, 0.0f, false, 4410, 1.0, 0.0},    {200.0f, 0.0f, false, 6615, 1.0, 0.0},
        {10.0f, 0.0f, true, 441, 0.740818, 11112.0}, {50.0f, -6.0f, false, 2205, 0.49999, 0.0},
        {-20.0f, 0.0f, false, 1, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        auto& mod = this->module("stereo_delay", KOR_CHANNEL_MODE_MONO);
        mod.setParameterFloat(140, c.ms);
        mod.setParameterFloat(129, c.levelDb);
        mod.setParameterBool(19, c.ambiance);
        const std::vector<double> h = this->run(korMakeImpulse(16384));
        int32_t first = -1;
        double sum = 0.0;
        for (int32_t i = 0; i < 16384; ++i) {
            if (first < 0 && h[static_cast<size_t>(i)] != 0.0) first = i;
            sum += h[static_cast<size_t>(i)];
        }
        EXPECT_EQ(first, c.d) << c.ms << " ms";
        EXPECT_NEAR(sum, c.dcGain, 1e-4) << c.ms << " ms";
        if (c.cornerHz > 0.0) {
            auto magnitude = [&](double hz) {
                double re = 0.0, im = 0.0;
                for (int32_t i = 0; i < 16384; ++i) {
                    re += h[static_cast<size_t>(i)] * std::cos(2.0 * M_PI * hz * i / 44100.0);
                    im -= h[static_cast<size_t>(i)] * std::sin(2.0 * M_PI * hz * i / 44100.0);
                }
                return std::hypot(re, im);
            };
            EXPECT_NEAR(20.0 * std::log10(magnitude(c.cornerHz) / sum), -3.01, 0.5) << c.ms << " ms";
        }
    }
    // A level of the lowest float is silence; the right controls still store.
    auto& mod = this->module("stereo_delay", KOR_CHANNEL_MODE_MONO);
    mod.setParameterFloat(129, -3.4028235e38f);
    mod.setParameterFloat(232, 50.0f);
    EXPECT_FLOAT_EQ(this->getF(232), 50.0f);
    for (double v : this->run(korMakeImpulse(1000))) ASSERT_EQ(v, 0.0);
}

// Delay times set before the first prepare (lines still empty) are kept and
// used at the prepare; the empty lines pass their input.
TYPED_TEST(TimeEffects, StereoDelayTimesBeforePrepare) {
    this->m = korCreateRegisteredModule<TypeParam>("stereo_delay", &this->engine);
    ASSERT_NE(this->m, nullptr);
    this->m->resetChannelMode();
    this->m->resetPreset();
    this->m->setChannelMode(KOR_CHANNEL_MODE_MONO);
    EXPECT_TRUE(this->m->setParameterFloat(140, 30.0f));
    EXPECT_TRUE(this->m->setParameterFloat(232, 40.0f));
    this->m->setParameterBool(19, false);
    this->m->prepare();
    EXPECT_EQ(this->firstNonZero(3000), 1323);
}

// Digital tremolo on a constant input: the gain swings from 1 - 0.075 x
// depth to 1, the same after a prepare as after a knob change; the speed
// sets the number of troughs per second.
TYPED_TEST(TimeEffects, TremoloDepthAndSpeed) {
    struct Case {
        float depth;
        float speed;
        bool knobAfterPrepare;
        double low;
        int troughs;  // downward crossings of the middle level in one second
    } const cases[] = {
        {7.0f, 6.0f, false, 0.475, 6}, {7.0f, 6.0f, true, 0.475, 6}, {10.0f, 3.0f, true, 0.25, 3},
        {0.0f, 6.0f, false, 1.0, 0},
    };
    for (const Case& c : cases) {
        auto& mod = this->module("fx_tremolo");
        mod.setParameterBool(185, false);
        mod.setParameterFloat(167, c.speed);
        if (!c.knobAfterPrepare) {
            std::unique_ptr<uint8_t[]> p = mod.OnGetPreset();
            std::memcpy(p.get() + 4, &c.depth, 4);
            mod.unprepare();
            mod.OnSetPreset(p.get(), mod.getPresetSize());
            mod.prepare();
            mod.setParameterBool(185, false);
        } else {
            mod.setParameterFloat(166, c.depth);
        }
        const std::vector<double> y = this->run(std::vector<double>(44100, 1.0));
        double lo = 2.0, hi = -1.0;
        int troughs = 0;
        for (size_t i = 0; i < y.size(); ++i) {
            lo = std::min(lo, y[i]);
            hi = std::max(hi, y[i]);
            const double mid = 0.5 * (1.0 + c.low);
            if (i > 0 && y[i - 1] > mid && y[i] <= mid) ++troughs;
        }
        EXPECT_NEAR(lo, c.low, 2e-3) << c.depth;
        EXPECT_NEAR(hi, 1.0, 1e-3) << c.depth;
        if (c.troughs) EXPECT_EQ(troughs, c.troughs) << c.depth;
    }
}

// Chorus: the line holds the maximum delay (200 ms: 8820 samples, held to
// 2 s); the sweep runs 1 + base delay .. 1 + base delay + 2 a samples
// (883..903 with the defaults). Measured with mix 100 (half dry, half
// wet), no feedback, no colour: the first non-zero wet sample of an impulse
// after the dry one lies at the current delay.
TYPED_TEST(TimeEffects, ChorusSweep) {
    auto& mod = this->module("chorus");
    mod.setParameterFloat(141, 100.0f);
    mod.setParameterFloat(142, 0.0f);
    mod.setParameterFloat(146, 0.0f);
    mod.setParameterFloat(143, 10.0f);  // 7.75 Hz: a whole sweep within 6000 samples
    int32_t lo = 1 << 30, hi = 0;
    for (int k = 0; k < 60; ++k) {
        const std::vector<double> y = this->run(korMakeImpulse(1000));
        int32_t first = -1;
        for (int32_t i = 1; i < 1000; ++i)
            if (y[static_cast<size_t>(i)] != 0.0) {
                first = i;
                break;
            }
        ASSERT_GT(first, 0);
        EXPECT_EQ(y[0], 0.5);
        lo = std::min(lo, first);
        hi = std::max(hi, first);
        this->run(std::vector<double>(1000 + 37 * k, 0.0));
    }
    EXPECT_GE(lo, 882);  // the interpolation's first tap of 883 samples
    EXPECT_LE(hi, 904);
    EXPECT_LE(lo, 884);
    EXPECT_GE(hi, 901);
    // Depth 0: a fixed delay of 1 + base delay.
    mod.setParameterFloat(144, 0.0f);
    this->run(std::vector<double>(2000, 0.0));
    const std::vector<double> y = this->run(korMakeImpulse(1000));
    for (int32_t i = 1; i < 883; ++i) ASSERT_EQ(y[static_cast<size_t>(i)], 0.0) << i;
    EXPECT_NEAR(y[883], 0.5, 1e-6);
    // A maximum delay of 1e9 ms is held to a 2 s line; 0 passes the input.
    for (float maxMs : {1e9f, 0.0f}) {
        std::unique_ptr<uint8_t[]> p = mod.OnGetPreset();
        std::memcpy(p.get() + 16, &maxMs, 4);
        mod.unprepare();
        mod.OnSetPreset(p.get(), mod.getPresetSize());
        mod.prepare();
        const std::vector<double> in = korMakeSine(3000, 300.0, 44100.0, 0.5);
        const std::vector<double> out = this->run(in);
        if (maxMs == 0.0f)
            for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], static_cast<double>(static_cast<TypeParam>(in[i])));
    }
}

// Flanger: controls read back what was set (stored scaled where the
// stages keep them scaled); output level 3 dB gives a gain of exactly 1.
TYPED_TEST(TimeEffects, FlangerControls) {
    auto& mod = this->module("flanger");
    struct Case {
        int32_t id;
        double expected;
    } const defaults[] = {{113, 0.0}, {140, 5.0}, {141, 100.0}, {142, 6.0 / 0.9}, {143, 0.5}, {144, 6.0}, {203, 45.0}};
    for (const Case& c : defaults) EXPECT_NEAR(this->getF(c.id), c.expected, 2e-3) << c.id;
    EXPECT_FALSE(mod.setParameterFloat(147, 1.0f));
    // Both stages dry (mix 0), output 3 dB: the 5500 Hz low pass alone.
    mod.setParameterFloat(141, 0.0f);
    mod.setParameterFloat(203, 0.0f);
    mod.setParameterFloat(113, 3.0f);
    const std::vector<double> y = this->run(std::vector<double>(20000, 0.5));
    EXPECT_NEAR(y.back(), 0.5, 1e-6);
}

// The flanger plays its stored feedback from the prepare as the control
// applies it (stage B's negative, "added in the line"): setting the
// feedback it already has changes nothing it plays.
TYPED_TEST(TimeEffects, FlangerPlaysItsFeedbackFromThePrepare) {
    const std::vector<double> in = korMakeSine(8000, 440.0, 44100.0, 0.5);
    this->module("flanger");
    const std::vector<double> prepared = this->run(in);
    auto& mod = this->module("flanger");
    mod.setParameterFloat(142, this->getF(142));
    const std::vector<double> set = this->run(in);
    ASSERT_EQ(prepared.size(), set.size());
    double largest = 0.0;
    for (size_t i = 0; i < set.size(); ++i) largest = std::max(largest, std::fabs(set[i] - prepared[i]));
    EXPECT_EQ(largest, 0.0);
}

// Settings that pass the input bit-exact.
TYPED_TEST(TimeEffects, BitExactPassThrough) {
    struct Case {
        const char* name;
        int32_t id;
        float value;
    } const cases[] = {{"delay", 141, 0.0f}, {"delay2", 141, 0.0f}, {"fx_tremolo", 166, 0.0f}, {"chorus", 141, 0.0f}};
    const std::vector<double> in = korMakeSine(20000, 440.0, 44100.0, 0.5);
    for (const Case& c : cases) {
        auto& mod = this->module(c.name);
        mod.setParameterFloat(c.id, c.value);
        mod.setParameterBool(185, false);  // the tremolo's digital mode (no other module answers it)
        const std::vector<double> out = this->run(in);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[i], static_cast<double>(static_cast<TypeParam>(in[i]))) << c.name << " at " << i;
    }
}

// Silence in gives exact zeros (the modules whose tails take minutes to
// reach the flush are checked here; the conformance suite lets their tails
// die away).
TYPED_TEST(TimeEffects, SilenceInSilenceOut) {
    for (const char* name : {"delay", "delay2", "fx_tremolo"}) {
        this->module(name, KOR_CHANNEL_MODE_STEREO);
        korTestBuffers<TypeParam> buf(256);
        for (int block = 0; block < 120; ++block) {
            buf.fill(0, TypeParam(0));
            buf.fill(1, TypeParam(0));
            this->m->process(buf.get(), 256, 2);
            for (int32_t i = 0; i < 256; ++i) ASSERT_TRUE(buf.at(0, i) == 0 && buf.at(1, i) == 0) << name;
        }
    }
}

// The voice block: a 25 ms ring, and without depth it only filters.
TYPED_TEST(TimeEffects, VoiceBlock) {
    using T = TypeParam;
    korcVoice<T, std::is_same_v<T, double> ? 1 : 0> v;
    const float rec[8] = {1.5f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0};
    v.setup(T(44100), rec);
    EXPECT_EQ(v.length, 1102);
    EXPECT_NEAR(static_cast<double>(v.lfoIncrement), 1.5 * 256.0 / 44100.0, 1e-9);
    EXPECT_TRUE(v.isSetUp);
    // Depth 0: the impulse comes out at once (only the two low passes).
    EXPECT_NE(v.tick(T(1), 0), T(0));
    // Depth 10: the read position lags; the first output is 0.
    const float deep[8] = {1.5f, 10.0f, 0.0f, 0.0f, 0, 0, 0, 0};
    v.setup(T(44100), deep);
    EXPECT_EQ(v.tick(T(1), 0), T(0));
    EXPECT_NEAR(static_cast<double>(v.effectiveDepth), 0.3 * 2.0 / 1.75, 1e-6);
    // Character flag: the table's first entry is 0, its largest magnitude 1.
    float ch[8] = {1.5f, 1.0f, 0.0f, 0.0f, 0, 0, 0, 0};
    const int32_t on = KOR_TRUE;
    std::memcpy(&ch[3], &on, 4);
    v.setup(T(44100), ch);
    double largest = 0.0;
    for (int k = 0; k < 256; ++k) largest = std::max(largest, std::fabs(static_cast<double>(v.lfo.table[k])));
    EXPECT_EQ(v.lfo.table[0], T(0));
    EXPECT_NEAR(largest, 1.0, 1e-7);
}

}  // namespace
