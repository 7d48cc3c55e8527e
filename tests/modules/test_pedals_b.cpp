// The vibrato and the valve distortion pedal by measurement, in both
// precisions: the voice block's delayed restart (an attack stops the sweep,
// the Delay knob sets how fast it comes back), the vibrato's pitch swing
// in both modes, ped_qmb01's control laws, dry scaling, stored-value guards
// and detail stages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "kit/korTestKit.h"
#include "modules/pedal/korQmb01Module.h"
#include "primitives/korModeling/korcVoice.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

template <typename T>
constexpr int kFlag = std::is_same_v<T, double> ? 1 : 0;

template <typename T>
class PedalsB : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PedalsB, Precisions);

// The vibrato's voice record: Speed, Depth, Delay, Tube flag.
void vibratoRecord(float out[8], float speed, float depth, float delay, bool tube) {
    std::memset(out, 0, 8 * sizeof(float));
    out[0] = speed;
    out[1] = depth;
    out[2] = delay;
    const int32_t flag = tube ? KOR_TRUE : 0;
    std::memcpy(&out[3], &flag, 4);
}

// Depth follows Speed and the mode; the set-up rate is 44100 Hz before any
// set-up, so knobs turned before the first prepare give usable values.
TYPED_TEST(PedalsB, VoiceDepthAndEarlyKnobs) {
    using T = TypeParam;
    korcVoice<T, kFlag<T>> fresh;
    fresh.setRate(T(3));
    EXPECT_NEAR(static_cast<double>(fresh.lfoIncrement), 3.0 * 256.0 / 44100.0, 1e-9);
    fresh.setSlowness(T(10));
    EXPECT_NEAR(static_cast<double>(fresh.growthA), std::pow(1.0001, 0.5), 1e-7);
    EXPECT_FALSE(fresh.slow);

    korcVoice<T, kFlag<T>> v;
    float rec[8];
    vibratoRecord(rec, 3.0f, 3.0f, 0.0f, true);
    v.setup(T(kRate), rec);
    EXPECT_NEAR(static_cast<double>(v.effectiveDepth), 0.144, 1e-6) << "Tube mode";
    EXPECT_TRUE(v.slow) << "Delay 0: no restart";
    v.setCharacter(false);
    EXPECT_NEAR(static_cast<double>(v.effectiveDepth), 0.072, 1e-6) << "Digital mode";
    EXPECT_NEAR(static_cast<double>(v.lfo.table[64]), 1.0, 1e-7) << "a plain sine";
    v.setDepth(T(100));
    EXPECT_EQ(v.effectiveDepth, T(1)) << "at most 1";
}

// Delay 10: an attack drops the rate multiplier to its floor within 70
// samples; it then comes back to 1 in about 3 s (1.00005 per sample).
TYPED_TEST(PedalsB, VoiceRestartAfterAttacks) {
    using T = TypeParam;
    korcVoice<T, kFlag<T>> v;
    float rec[8];
    vibratoRecord(rec, 3.0f, 3.0f, 10.0f, true);
    v.setup(T(kRate), rec);
    auto burst = [&](int32_t n, double amplitude) {
        for (int32_t i = 0; i < n; ++i) v.tickWithRestart(static_cast<T>(amplitude * std::sin(2 * kPi * 440 * i / kRate)), 0);
    };
    burst(4410, 0.0);
    EXPECT_EQ(v.rateMultiplier[0], static_cast<T>(0.001f)) << "crawls until the first attack";
    // First attack: the sweep starts to come back; time until full speed.
    burst(2205, 0.5);
    int32_t n = 2205;
    while (v.rateMultiplier[0] < T(1) && n < 5 * 44100) {
        v.tickWithRestart(T(0), 0);
        ++n;
    }
    EXPECT_NEAR(n / kRate, 3.13, 0.31) << "back at full speed";
    // Second attack from full speed: once the detector has seen it, the
    // multiplier reaches its floor within 70 samples.
    int32_t detected = -1, stopped = -1;
    for (int32_t k = 0; k < 4410 && stopped < 0; ++k) {
        v.tickWithRestart(static_cast<T>(0.5 * std::sin(2 * kPi * 440 * k / kRate)), 0);
        if (detected < 0 && v.growth[0] < T(1)) detected = k;
        if (detected >= 0 && v.rateMultiplier[0] <= static_cast<T>(0.001f)) stopped = k;
    }
    ASSERT_GE(detected, 0) << "the attack is detected";
    ASSERT_GE(stopped, 0);
    EXPECT_LE(stopped - detected, 70);
    EXPECT_EQ(v.growth[0], v.growthA) << "and coming back";
    // Delay 0: the multiplier is 1 and attacks change nothing.
    vibratoRecord(rec, 3.0f, 3.0f, 0.0f, true);
    v.setup(T(kRate), rec);
    burst(4410, 0.5);
    EXPECT_EQ(v.rateMultiplier[0], T(1));
}

// Instantaneous frequencies of a sine from its rising zero crossings.
std::pair<double, double> frequencyRange(const std::vector<double>& y, size_t from) {
    double lo = 1e9, hi = 0, last = -1;
    for (size_t i = from + 1; i < y.size(); ++i)
        if (y[i - 1] < 0 && y[i] >= 0) {
            const double at = static_cast<double>(i - 1) + (-y[i - 1] / (y[i] - y[i - 1]));
            if (last >= 0) {
                lo = std::min(lo, kRate / (at - last));
                hi = std::max(hi, kRate / (at - last));
            }
            last = at;
        }
    return {lo, hi};
}

// The vibrato module swings the pitch of a 1 kHz sine by the sweep's
// slope: 1102 x 0.45 x depth x 2 pi x Speed / 44100 at most (1.5 % in
// Digital mode at the defaults, twice that deep in Tube mode, though the
// motion fade there flattens the swing); Depth 0 does not swing at all.
TYPED_TEST(PedalsB, VibratoSwingsThePitch) {
    using T = TypeParam;
    korTestEngine engine(static_cast<float>(kRate));
    auto m = korCreateRegisteredModule<T>("vibrato", &engine);
    ASSERT_NE(m, nullptr);
    m->resetChannelMode();
    m->resetPreset();
    m->setParameterBool(185, false);
    m->prepare();
    const std::vector<double> in = korMakeSine(88200, 1000.0, kRate, 0.5);
    auto [lo, hi] = frequencyRange(korRunMono<T>(*m, in), 4410);
    const double swing = 1102.0 * 0.45 * 0.072 * 2 * kPi * 3.0 / kRate;
    EXPECT_NEAR(hi / 1000.0 - 1.0, swing, 0.15 * swing);
    EXPECT_NEAR(1.0 - lo / 1000.0, swing, 0.15 * swing);
    m->setParameterFloat(144, 0.0f);
    auto [lo0, hi0] = frequencyRange(korRunMono<T>(*m, in), 4410);
    EXPECT_NEAR(lo0, 1000.0, 0.5);
    EXPECT_NEAR(hi0, 1000.0, 0.5);
    // Digital mode: silence in gives exact zeros.
    m->setParameterFloat(144, 3.0f);
    m->unprepare();
    m->prepare();
    const std::vector<double> quiet = korRunMono<T>(*m, std::vector<double>(44100, 0.0));
    for (double v : quiet) ASSERT_EQ(v, 0.0);
    // Reads.
    float f = 0;
    bool b = true;
    EXPECT_TRUE(m->getParameterFloat(143, &f));
    EXPECT_EQ(f, 3.0f);
    EXPECT_TRUE(m->getParameterBool(185, &b));
    EXPECT_FALSE(b);
}

// ---- ped_qmb01 ----

template <typename T>
using Qmb01 = ped_qmb01<T, kFlag<T>>;

template <typename T>
double sectionDb(const korcGenfilter<T, kFlag<T>>& f, double hz) {
    return 20.0 * std::log10(f.biquadMagnitude(hz));
}

TYPED_TEST(PedalsB, Qmb01ControlLaws) {
    using T = TypeParam;
    korTestEngine engine(static_cast<float>(kRate));
    Qmb01<T> m(&engine);
    m.frameSetSeed(5);
    m.resetChannelMode();
    m.resetPreset();
    m.prepare();
    // After prepare with the defaults.
    EXPECT_NEAR(static_cast<double>(m.inputLowPass().frequency), 7750.0, 1e-3);
    EXPECT_NEAR(static_cast<double>(m.outputLowPass().frequency), 7750.0, 1e-3);
    EXPECT_NEAR(static_cast<double>(m.gainScale()), 0.3, 1e-7);
    EXPECT_NEAR(static_cast<double>(m.mufflerDrive()), 0.3, 1e-7);
    EXPECT_NEAR(static_cast<double>(m.mufflerInverse()), 1.0 / 0.3, 1e-5);
    EXPECT_NEAR(static_cast<double>(m.coolPeak().gain), 0.75, 1e-7);
    EXPECT_NEAR(static_cast<double>(m.coolShelfLow().gain), 0.25, 1e-7);
    EXPECT_NEAR(static_cast<double>(m.coolShelfHigh().gain), -0.125, 1e-7);
    EXPECT_EQ(m.postFilter().frequency, T(2340)) << "the post filter is record 4's";
    EXPECT_EQ(m.postFilter().gain, T(4));
    const struct {
        int32_t id;
        float value;
    } reads[] = {{234, 3.0f}, {236, 0.0f}, {241, 100.0f}, {237, 5.0f}, {238, 5.0f}, {239, 5.0f}, {153, 2.0f}, {154, 0.5f}};
    for (const auto& r : reads) {
        float f = -1;
        EXPECT_TRUE(m.getParameterFloat(r.id, &f)) << r.id;
        EXPECT_EQ(f, r.value) << r.id;
    }
    // Gain: corner and drive.
    const struct {
        float gain;
        double hz, drive;
    } gains[] = {{0.0f, 8500.0, 0.0}, {3.0f, 7750.0, 0.3}, {10.0f, 6000.0, 1.0}};
    for (const auto& g : gains) {
        m.setParameterFloat(234, g.gain);
        EXPECT_NEAR(static_cast<double>(m.inputLowPass().frequency), g.hz, 1e-3) << g.gain;
        EXPECT_NEAR(static_cast<double>(m.outputLowPass().frequency), g.hz, 1e-3) << g.gain;
        EXPECT_NEAR(static_cast<double>(m.gainScale()), g.drive, 1e-6) << g.gain;
    }
    // Level: 20 dB is unity.
    const struct {
        float db;
        double gain;
    } levels[] = {{0.0f, 0.0992}, {20.0f, 1.0}, {32.0f, 4.0}, {-32.0f, 0.00246}, {-std::numeric_limits<float>::max(), 0.0}};
    for (const auto& l : levels) {
        m.setParameterFloat(236, l.db);
        EXPECT_NEAR(static_cast<double>(m.outputGain()), l.gain, 0.005 * l.gain + 1e-12) << l.db;
    }
    // Muffler: 0.1 (v + 1), held at 0 or more so the reciprocal stays finite.
    const struct {
        float muffler;
        double drive;
    } mufflers[] = {{9.0f, 1.0}, {2.0f, 0.3}, {0.0f, 0.1}, {-1.0f, 0.1}, {-7.0f, 0.1}};
    for (const auto& c : mufflers) {
        m.setParameterFloat(153, c.muffler);
        EXPECT_NEAR(static_cast<double>(m.mufflerDrive()), c.drive, 1e-6) << c.muffler;
        EXPECT_NEAR(static_cast<double>(m.mufflerInverse()), 1.0 / c.drive, 1e-4) << c.muffler;
        float f = 0;
        m.getParameterFloat(153, &f);
        EXPECT_EQ(f, c.muffler) << "the stored value is kept";
    }
    // Cool 10: +15 dB at 550 Hz under a 10 dB lower level, +5 / -2.5 dB shelves.
    m.setParameterFloat(154, 10.0f);
    EXPECT_NEAR(static_cast<double>(m.coolPeak().gain), 15.0, 1e-6);
    EXPECT_NEAR(sectionDb(m.coolPeak(), 550.0), 15.0 + 20.0 * std::log10(std::exp(-10.0 / 8.656)), 0.01);
    EXPECT_NEAR(static_cast<double>(m.coolShelfLow().gain), 5.0, 1e-6);
    EXPECT_NEAR(static_cast<double>(m.coolShelfHigh().gain), -2.5, 1e-6);
    m.setParameterFloat(154, 0.0f);
    EXPECT_NEAR(sectionDb(m.coolPeak(), 550.0), 0.0, 1e-6) << "Cool 0 is flat";
    // Stored values: infinity is kept, read and used as 0.5.
    m.setParameterFloat(237, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isinf(m.record().tonestack.bass));
    float f = 0;
    m.getParameterFloat(237, &f);
    EXPECT_EQ(f, 0.5f);
    // Ids this pedal does not answer.
    for (int32_t id : {235, 240, 106, 107}) {
        f = 9.0f;
        EXPECT_FALSE(m.setParameterFloat(id, 1.0f)) << id;
        EXPECT_FALSE(m.getParameterFloat(id, &f)) << id;
        EXPECT_EQ(f, 9.0f);
    }
}

// Mix 0 at Level 20 passes exactly -10 times the input; at Level 0 the
// output gain scales that.
TYPED_TEST(PedalsB, Qmb01DryScaling) {
    using T = TypeParam;
    korTestEngine engine(static_cast<float>(kRate));
    Qmb01<T> m(&engine);
    m.resetChannelMode();
    m.resetPreset();
    m.prepare();
    m.setParameterFloat(241, 0.0f);
    m.setParameterFloat(236, 20.0f);
    const std::vector<double> in = korMakeSine(4096, 330.0, kRate, 0.3);
    std::vector<double> y = korRunMono<T>(m, in);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(y[i], static_cast<double>(-(T(10) * static_cast<T>(in[i])))) << i;
    m.setParameterFloat(236, 0.0f);
    y = korRunMono<T>(m, in);
    const T g = m.outputGain();
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(y[i], static_cast<double>(-(T(10) * static_cast<T>(in[i])) * g)) << i;
    // Silence from a freshly prepared pedal is exact zeros.
    Qmb01<T> fresh(&engine);
    fresh.resetChannelMode();
    fresh.resetPreset();
    fresh.prepare();
    for (double v : korRunMono<T>(fresh, std::vector<double>(48000, 0.0))) ASSERT_EQ(v, 0.0);
}

// The default payload's valve records are their types' defaults with the
// plate supply, the clip softness and the attenuation of this pedal; the
// detail dialog lists the ten stages in their columns.
TYPED_TEST(PedalsB, Qmb01ValvesAndDetailStages) {
    using T = TypeParam;
    korTestEngine engine(static_cast<float>(kRate));
    Qmb01<T> m(&engine);
    const int32_t type[3] = {2, 2, 1};
    const float attenuation[3] = {-6.0f, -3.0f, -7.0f};
    for (int k = 0; k < 3; ++k) {
        korcTubeSettings expected{};
        korcTubeSettings::setDefaults(type[k], &expected);
        expected.vpp = 50.0f;
        expected.clipSoftness = 1.0f;
        expected.attenuation = attenuation[k];
        EXPECT_EQ(std::memcmp(&expected, &m.record().valve[k], sizeof expected), 0) << "valve " << k + 1;
    }
    korTweakRecorder d;
    EXPECT_EQ(m.OnCreateTweakComponents(&d), 1);
    const struct {
        const char* kind;
        const char* label;
        const char* image;
    } stages[] = {{"tube", "Input stage tube", ""},      {"picture", "", "tweak_arrow_right.png"},
                  {"picture", "", "tweak_gain.png"},     {"picture", "", "tweak_arrow_right.png"},
                  {"tube", "Distortion stage tube", ""}, {"tube", "Distortion stage tube", ""},
                  {"picture", "", "tweak_arrow_right.png"}, {"tonestack", "Tonestack", ""},
                  {"picture", "", "tweak_arrow_right.png"}, {"genfilter", "Post filter", ""}};
    ASSERT_EQ(d.entries.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(d.entries[i].kind, stages[i].kind) << i;
        EXPECT_EQ(d.entries[i].label, stages[i].label) << i;
        EXPECT_EQ(d.entries[i].image, stages[i].image) << i;
        EXPECT_EQ(d.entries[i].column, static_cast<int32_t>(i)) << i;
    }
    EXPECT_EQ(d.entries[0].pStruct, &m.record().valve[0]);
    EXPECT_EQ(d.entries[7].pStruct, &m.record().tonestack);
    EXPECT_EQ(d.entries[9].pStruct, &m.record().postFilter.filter);
    EXPECT_EQ(d.entries[9].pLive, static_cast<const void*>(&m.postFilter()));
    EXPECT_EQ(d.entries[9].flag, 1);
}

}  // namespace
