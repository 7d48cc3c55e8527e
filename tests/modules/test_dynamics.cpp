// The dynamics modules by measurement, in both precisions: settled levels of
// the compressors and the limiter, the valve compressor's make-up and stage
// attenuation, the noise gate's rows, preview and learn, the auto swell's
// duck and trigger delays; and the guards for damaged or out-of-range values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "kit/korTestKit.h"
#include "modules/dynamics/korDynamicsMath.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTubeSettings.h"

namespace {

template <typename T>
class Dynamics : public ::testing::Test {
protected:
    // A new module at 44100 Hz with its defaults, in the given mode, prepared.
    Ux_miscCoreAccess& module(const char* name, int32_t mode = KOR_CHANNEL_MODE_MONO, bool prepare = true) {
        m = korCreateRegisteredModule<T>(name, &engine);
        EXPECT_NE(m, nullptr);
        // Stages that draw component values at random are set up alike.
        if (auto* info = dynamic_cast<korModuleFrameInfo*>(m.get())) info->frameSetSeed(3);
        m->resetChannelMode();
        m->resetPreset();
        m->setChannelMode(mode);
        if (prepare) m->prepare();
        return *m;
    }
    // Constant inputs on both channels for `frames` samples; the last output
    // sample of each channel.
    std::pair<double, double> settle(double left, double right = 0.0, int32_t frames = 88200, int32_t channels = 1) {
        korTestBuffers<T> buf(512);
        for (int32_t done = 0; done < frames; done += 512) {
            buf.fill(0, static_cast<T>(left));
            buf.fill(1, static_cast<T>(right));
            m->process(buf.get(), 512, channels);
        }
        return {static_cast<double>(buf.at(0, 511)), static_cast<double>(buf.at(1, 511))};
    }
    // One block of `n` samples of a signal through the module.
    std::vector<double> run(const std::vector<double>& in, int32_t block = 64) { return korRunMono<T>(*m, in, block); }
    float getF(int32_t id) {
        float f = -12345.0f;
        m->getParameterFloat(id, &f);
        return f;
    }
    void setPayloadFloat(int32_t offset, float v) {
        std::unique_ptr<uint8_t[]> p = m->OnGetPreset();
        std::memcpy(p.get() + offset, &v, 4);
        m->unprepare();
        m->OnSetPreset(p.get(), m->getPresetSize());
        m->prepare();
    }
    double tol() const { return std::is_same_v<T, float> ? 1e-4 : 1e-6; }

    korTestEngine engine{44100.0f};
    std::unique_ptr<Ux_miscCoreAccess> m;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Dynamics, Precisions);

TYPED_TEST(Dynamics, CompressorSimpleMakeUpLevelsAndKnobs) {
    auto& m = this->module("compressor_simple");
    // At rest the curve's gain is 1: a tiny first sample shows the make-up.
    std::vector<double> tiny(4, 0.0);
    tiny[0] = 1e-4;
    EXPECT_NEAR(this->run(tiny)[0] / 1e-4, 10.28, 0.01);
    float f = 99.0f;
    EXPECT_FALSE(m.getParameterFloat(120, &f)) << "the meter answers 0 while writing";
    EXPECT_NEAR(f, 0.0, 1e-3) << "no reduction at rest";
    // A steady envelope of 0.125 leaves at the output level.
    EXPECT_NEAR(this->settle(0.125).first, 0.125, 2e-4);
    m.setParameterFloat(113, 6.0f);
    EXPECT_NEAR(this->settle(0.125).first, 0.125 * std::exp(6.0 / 8.656), 4e-4);
    m.setParameterFloat(111, -30.0f);
    m.setParameterFloat(110, 2.0f);
    EXPECT_NEAR(this->settle(0.125).first, 0.125 * std::exp(6.0 / 8.656), 4e-4) << "at any threshold";
    EXPECT_LT(this->getF(120), -1.0f);

    // Compression stores 100 x, at least 1; reads give the knob back.
    m.setParameterFloat(110, 0.0f);
    EXPECT_FLOAT_EQ(this->getF(110), 0.01f);
    m.setParameterFloat(110, 5.0f);
    EXPECT_FLOAT_EQ(this->getF(110), 5.0f);
    m.setParameterFloat(262, -3.0f);
    EXPECT_EQ(this->getF(262), -3.0f) << "read back as set";

    // An input of 50 is detected as 20: the same gain as for 20.
    const double g20 = this->settle(20.0).first / 20.0;
    const double g50 = this->settle(50.0).first / 50.0;
    EXPECT_NEAR(g50, g20, g20 * this->tol());

    // Silence level: the module is silent; the level reads back as set.
    m.setParameterFloat(113, KOR_DB_SILENCE);
    EXPECT_EQ(this->settle(0.5).first, 0.0);
    EXPECT_EQ(this->getF(113), KOR_DB_SILENCE);
    float out = 77.0f;
    EXPECT_FALSE(m.getParameterFloat(999, &out));
    EXPECT_EQ(out, 77.0f);
}

TYPED_TEST(Dynamics, CompressorSimpleGuardsStoredValues) {
    // A level set before the first prepare is kept and applied by it.
    auto& m = this->module("compressor_simple", KOR_CHANNEL_MODE_MONO, false);
    EXPECT_TRUE(m.setParameterFloat(113, 6.0f));
    m.prepare();
    EXPECT_NEAR(this->settle(0.125).first, 0.125 * std::exp(6.0 / 8.656), 4e-4);
    // An infinite stored level acts as 0.5 dB.
    this->setPayloadFloat(44, std::numeric_limits<float>::infinity());
    EXPECT_NEAR(this->settle(0.125).first, 0.125 * std::exp(0.5 / 8.656), 4e-4);
    // A stored factor at or below 0 would take logarithms of negative
    // values: it acts as 1 and the output stays finite.
    const double withOne = [&] {
        this->setPayloadFloat(44, 0.0f);
        this->setPayloadFloat(4, 1.0f);
        return this->settle(0.3).first;
    }();
    for (float k : {0.0f, -5.0f, -1e30f}) {
        this->setPayloadFloat(4, k);
        const double y = this->settle(0.3).first;
        EXPECT_TRUE(std::isfinite(y)) << k;
        EXPECT_NEAR(y, withOne, 1e-6) << k;
    }
}

TYPED_TEST(Dynamics, LimiterLevels) {
    auto& m = this->module("limiter");
    EXPECT_NEAR(this->settle(0.1).first, 0.1, 1e-4) << "below the threshold";
    EXPECT_NEAR(this->settle(1.0).first, 0.159, 1e-3);
    EXPECT_NEAR(this->getF(120), -15.9, 0.1);
    EXPECT_NEAR(this->settle(0.2).first, 0.1586, 5e-4);
    m.setParameterFloat(229, 6.0f);
    EXPECT_NEAR(this->settle(1.0).first, 0.159 * 2.0, 2e-3);
    EXPECT_FALSE(m.setParameterFloat(113, -10.0f)) << "113 is not the limiter's";
    EXPECT_NEAR(this->settle(1.0).first, 0.159 * 2.0, 2e-3);
    m.setParameterFloat(110, 0.5f);
    EXPECT_FLOAT_EQ(this->getF(110), 0.5f);
    // An infinite stored level becomes 0.5 at prepare and reads 0.5.
    this->setPayloadFloat(44, std::numeric_limits<float>::infinity());
    EXPECT_EQ(this->getF(229), 0.5f);
    std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
    float stored;
    std::memcpy(&stored, p.get() + 44, 4);
    EXPECT_EQ(stored, 0.5f);
}

TYPED_TEST(Dynamics, Compressor2SettledLevelsAndRatioHeldAtOne) {
    auto& m = this->module("compressor2");
    EXPECT_NEAR(this->settle(1.0).first, 0.097076, 1e-5);
    float f = 0;
    EXPECT_FALSE(m.getParameterFloat(120, &f));
    EXPECT_NEAR(f, 81.03, 0.02);
    this->module("compressor2", KOR_CHANNEL_MODE_STEREO);
    const auto lr = this->settle(1.0, 0.0, 88200, 2);
    EXPECT_NEAR(lr.first, 0.125893, 1e-5);
    EXPECT_EQ(lr.second, 0.0);

    auto& n = this->module("compressor2");
    n.setParameterFloat(110, 1.0f);
    EXPECT_NEAR(this->settle(1.0).first, 1.0, 1e-5) << "ratio 1 leaves the level";
    n.setParameterFloat(113, 6.0f);
    EXPECT_NEAR(this->settle(0.5).first, 0.5 * 2.000027, 1e-5);
    // Below 1 the ratio would expand towards infinity: it is held at 1.
    for (float r : {0.0f, 0.5f, 0.01f, -3.0f}) {
        n.setParameterFloat(110, r);
        EXPECT_NEAR(this->settle(1.0).first, 2.000027, 1e-4) << r;
        EXPECT_EQ(this->getF(110), r) << "stored as set";
    }
    n.setParameterFloat(206, 0.05f);
    EXPECT_FLOAT_EQ(this->getF(206), 0.05f);
    n.setParameterFloat(113, KOR_DB_SILENCE);
    EXPECT_EQ(this->settle(1.0).first, 0.0);
}

TYPED_TEST(Dynamics, CompressorTubeMakeUpStagesAndGuards) {
    EXPECT_NEAR(korValveStageAttenuationDb(100.0f), -33.862, 1e-3);
    EXPECT_NEAR(std::exp(korValveStageAttenuationDb(100.0f) / 8.656), 0.02, 1e-6);
    EXPECT_EQ(korValveStageAttenuationDb(0.0f), KOR_DB_SILENCE) << "mu 0: silent, not infinite";
    EXPECT_EQ(korValveStageAttenuationDb(-2.0f), KOR_DB_SILENCE);

    // The make-up gain is the last factor: the output level scales the whole
    // output, 0 dB sits 12 dB above unity (4.000109).
    std::vector<double> tone(8192);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.2 * std::sin(2 * M_PI * 440.0 * i / 44100.0);
    auto runAt = [&](float levelDb) {
        auto& m = this->module("compressor_tube");
        m.setParameterFloat(113, levelDb);
        return this->run(tone);
    };
    const std::vector<double> at0 = runAt(0.0f), atMinus12 = runAt(-12.0f), at16 = runAt(16.0f);
    for (size_t i = 4000; i < tone.size(); i += 97) {
        if (std::fabs(atMinus12[i]) < 1e-3) continue;
        EXPECT_NEAR(at0[i] / atMinus12[i], 4.000109, 1e-3);
        EXPECT_NEAR(at16[i] / atMinus12[i], 25.400033, 6e-3);
    }
    // Ratio below 1 is held at 1: the same output as ratio 1.
    auto runRatio = [&](float r) {
        auto& m = this->module("compressor_tube");
        m.setParameterFloat(110, r);
        return this->run(tone);
    };
    const std::vector<double> r1 = runRatio(1.0f), r05 = runRatio(0.5f);
    for (size_t i = 0; i < tone.size(); ++i) ASSERT_EQ(r1[i], r05[i]) << i;

    // The float path passes the bool as false: bass cut off.
    auto& m = this->module("compressor_tube");
    bool on = false;
    EXPECT_TRUE(m.getParameterBool(19, &on));
    EXPECT_TRUE(on);
    m.setParameterFloat(19, 1.0f);
    EXPECT_TRUE(m.getParameterBool(19, &on));
    EXPECT_FALSE(on);
    m.setParameterFloat(206, 0.05f);
    EXPECT_FLOAT_EQ(this->getF(206), 0.05f);
    float f = 0;
    EXPECT_FALSE(m.getParameterFloat(120, &f));

    // A stage with mu 0 is silent (not infinite, not passing its input): an
    // output stage with it silences the module; an input stage with it lets
    // nothing of the tone through (the output is what silence gives, the
    // output stage's own start transient).
    this->module("compressor_tube");
    this->setPayloadFloat(196 + 4, 0.0f);
    for (double y : this->run(tone)) ASSERT_EQ(y, 0.0);
    const std::vector<double> zeros(tone.size(), 0.0);
    std::vector<double> withMu0[2];
    for (int k = 0; k < 2; ++k) {
        this->module("compressor_tube");
        this->setPayloadFloat(16 + 4, 0.0f);
        withMu0[k] = this->run(k == 0 ? tone : zeros);
    }
    for (size_t i = 0; i < tone.size(); ++i) ASSERT_EQ(withMu0[0][i], withMu0[1][i]) << i;
    this->module("compressor_tube");
    this->setPayloadFloat(376 + 20, -1e10f);
    this->setPayloadFloat(376 + 12, -7.5e37f);
    for (double y : this->run(tone)) ASSERT_TRUE(std::isfinite(y));
    this->setPayloadFloat(452, 1e30f);
    for (double y : this->run(tone)) ASSERT_TRUE(std::isfinite(y)) << "saturation 1e30";
}

TYPED_TEST(Dynamics, NoiseGateRowsPreviewAndLearn) {
    EXPECT_EQ(korNoiseGateRow(TypeParam(0.9995)), 998);
    EXPECT_EQ(korNoiseGateRow(TypeParam(1)), 999);
    EXPECT_EQ(korNoiseGateRow(TypeParam(0)), 0);
    EXPECT_EQ(korNoiseGateRow(TypeParam(7)), 999);
    EXPECT_EQ(korNoiseGateRow(std::numeric_limits<TypeParam>::quiet_NaN()), 0);

    auto& m = this->module("fx_noisegate");
    for (int32_t id = 251; id <= 254; ++id) EXPECT_EQ(this->getF(id), 1.0f) << "open after prepare";
    // 173 blocks of 512 play the preview at 44100 Hz.
    EXPECT_TRUE(m.setParameterFloat(172, 2000.0f));
    korTestBuffers<TypeParam> buf(512);
    int blocks = 0;
    for (int k = 0; k < 400; ++k) {
        bool running = false;
        m.getParameterBool(255, &running);
        if (!running) break;
        ++blocks;
        buf.sine(0, 2000.0, 44100.0, 0.1);
        m.process(buf.get(), 512, 1);
    }
    EXPECT_EQ(blocks, 173);
    // Learn on silence: 0.25, 0.25, 0.25, 0.5 and range 10.
    auto& n = this->module("fx_noisegate");
    n.setParameterFloat(45, 3.0f);
    buf.zero();
    for (int k = 0; k < 20; ++k) n.process(buf.get(), 512, 1);
    EXPECT_TRUE(n.setParameterBool(48, true));
    EXPECT_EQ(this->getF(168), 0.25f);
    EXPECT_EQ(this->getF(169), 0.25f);
    EXPECT_EQ(this->getF(170), 0.25f);
    EXPECT_EQ(this->getF(171), 0.5f);
    EXPECT_EQ(this->getF(45), 10.0f);
    bool learn = true;
    EXPECT_TRUE(n.getParameterBool(48, &learn));
    EXPECT_FALSE(learn);
}

TYPED_TEST(Dynamics, NoiseGatePassesPlayingAndCutsNoise) {
    // Loud broadband playing keeps every stage open and passes nearly flat;
    // the same hiss below the thresholds is cut.
    auto levelOf = [&](double amplitude) {
        this->module("fx_noisegate");
        std::vector<double> in(44100);
        uint32_t s = 1;
        for (size_t i = 0; i < in.size(); ++i) {
            s = s * 1664525u + 1013904223u;
            in[i] = amplitude * (static_cast<double>(s >> 8) / 8388608.0 - 1.0);
        }
        const std::vector<double> out = this->run(in, 256);
        double a = 0, b = 0;
        for (size_t i = 22050; i < in.size(); ++i) {
            a += in[i] * in[i];
            b += out[i] * out[i];
        }
        return 10.0 * std::log10(b / a);
    };
    EXPECT_NEAR(levelOf(0.3), 0.0, 0.5);
    EXPECT_LT(levelOf(3e-4), -6.0);
}

TYPED_TEST(Dynamics, AutoSwellDuckSwellAndTriggerDelays) {
    // A step after silence: the output is the input times the swell gain
    // (the colouring filter is flat at 0 dB).
    auto gains = [&](float delayMs, int32_t frames) {
        auto& m = this->module("fx_auto_swell");
        m.setParameterFloat(159, delayMs);
        std::vector<double> in(static_cast<size_t>(frames), 0.5);
        for (int i = 0; i < 100; ++i) in[static_cast<size_t>(i)] = 0.0;
        std::vector<double> out = this->run(in);
        for (size_t i = 0; i < out.size(); ++i) out[i] = in[i] != 0.0 ? out[i] / 0.5 : 0.0;
        return out;
    };
    const std::vector<double> g = gains(0.0f, 2000);
    size_t trigger = 0;
    while (trigger < g.size() && !(g[trigger] > 0.0 && g[trigger] < 0.999)) ++trigger;
    ASSERT_LT(trigger, 300u) << "the step triggers";

    // A pluck after silence, no trigger delay: ducked to 0.001 within 66
    // samples, back at full level after about 0.35 s (attack 3.5).
    {
        this->module("fx_auto_swell").setParameterFloat(159, 0.0f);
        std::vector<double> in(44100, 0.0);
        for (size_t i = 100; i < in.size(); ++i) {
            const double t = static_cast<double>(i - 100) / 44100.0;
            in[i] = 0.5 * std::sin(2 * M_PI * 220.0 * t + 0.3) * std::exp(-t / 1.5);
        }
        const std::vector<double> out = this->run(in);
        std::vector<double> swell(in.size(), 1.0);
        for (size_t i = 1; i < in.size(); ++i)
            swell[i] = std::fabs(in[i]) > 1e-2 ? out[i] / in[i] : swell[i - 1];
        size_t start = 100;
        while (start < in.size() && swell[start] > 0.999) ++start;
        size_t floor = start;
        while (floor < in.size() && swell[floor] > 0.00101) ++floor;
        EXPECT_LE(floor - start, 66u) << "ducked to 0.001 within 66 samples";
        EXPECT_NEAR(swell[floor], 0.001, 2e-5);
        size_t back = floor;
        while (back < in.size() && swell[back] < 0.999) ++back;
        EXPECT_NEAR(static_cast<double>(back - floor) / 44100.0, 0.35, 0.02);
        for (double v : swell) ASSERT_LE(v, 1.0 + 1e-6);
    }

    // -7 ms delays the audio by 308 samples; +7 ms the detector.
    const std::vector<double> early = gains(-7.0f, 2000);
    size_t first = 0;
    while (first < early.size() && early[first] == 0.0) ++first;
    EXPECT_EQ(first, 100u + 308u);
    const std::vector<double> late = gains(7.0f, 2000);
    size_t lateTrigger = 0;
    while (lateTrigger < late.size() && !(late[lateTrigger] > 0.0 && late[lateTrigger] < 0.999)) ++lateTrigger;
    EXPECT_EQ(lateTrigger, trigger + 308u);
    // A delay far outside the control's range is held to one second.
    const std::vector<double> far = gains(-5000.0f, 44100 + 400);
    first = 0;
    while (first < far.size() && far[first] == 0.0) ++first;
    EXPECT_EQ(first, 100u + 44100u);

    auto& m = this->module("fx_auto_swell");
    m.setParameterFloat(160, 10.0f);
    EXPECT_EQ(this->getF(160), 10.0f);
    float out = 3.0f;
    EXPECT_FALSE(m.getParameterFloat(999, &out));
    EXPECT_EQ(out, 3.0f);
}

}  // namespace

namespace {

// The detail dialog's pages edit the records inside the payload in place.
template <typename T>
void expectTweakStages() {
    korTestEngine engine(44100.0f);
    auto tube = korCreateRegisteredModule<T>("compressor_tube", &engine);
    korTweakRecorder dialog;
    EXPECT_EQ(tube->OnCreateTweakComponents(&dialog), 1);
    const auto tubes = dialog.ofKind("tube");
    ASSERT_EQ(tubes.size(), 2u);
    EXPECT_EQ(tubes[0].label, "Input stage");
    EXPECT_EQ(tubes[1].label, "Output stage");
    EXPECT_EQ(tubes[1].column, tubes[0].column + 1);
    ASSERT_EQ(dialog.ofKind("transformer").size(), 1u);
    EXPECT_EQ(dialog.iCurrentColumn, 2);
    static_cast<korcTubeSettings*>(tubes[1].pStruct)->mu = 42.0f;
    std::unique_ptr<uint8_t[]> p = tube->OnGetPreset();
    float mu;
    std::memcpy(&mu, p.get() + 196 + 4, 4);
    EXPECT_EQ(mu, 42.0f);

    auto swell = korCreateRegisteredModule<T>("fx_auto_swell", &engine);
    korTweakRecorder swellDialog;
    EXPECT_EQ(swell->OnCreateTweakComponents(&swellDialog), 1);
    const auto filters = swellDialog.ofKind("genfilter");
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].label, "Modulation filter");
    EXPECT_EQ(filters[0].bLiveIsDouble, (std::is_same_v<T, double>));
    static_cast<korcFilterSettings*>(filters[0].pStruct)->frequency = 900.0f;
    p = swell->OnGetPreset();
    float hz;
    std::memcpy(&hz, p.get() + 12, 4);
    EXPECT_EQ(hz, 900.0f);
    EXPECT_EQ(swellDialog.iCurrentColumn, 1);

    auto gate = korCreateRegisteredModule<T>("fx_noisegate", &engine);
    korTweakRecorder none;
    EXPECT_EQ(gate->OnCreateTweakComponents(&none), 0);
    EXPECT_TRUE(none.entries.empty());
}

}  // namespace

TEST(DynamicsTweak, PagesEditTheRecordsInThePayload) {
    expectTweakStages<float>();
    expectTweakStages<double>();
}
