// The pedals by measurement, in both precisions: small-signal responses of
// their tone and gain curves, output levels and dry scalings, knob mappings
// and stored-value guards.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "kit/korTestKit.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korModeling/korcGenfilter.h"

namespace {

constexpr double kRate = 48000.0;

template <typename T>
class Pedals : public ::testing::Test {
protected:
    using Core = korcModuleCore<T, std::is_same_v<T, double> ? 1 : 0>;
    // A new module with its defaults, mono, prepared.
    Ux_miscCoreAccess& module(const char* name, bool prepare = true) {
        m = korCreateRegisteredModule<T>(name, &engine);
        EXPECT_NE(m, nullptr);
        if (auto* info = dynamic_cast<korModuleFrameInfo*>(m.get())) info->frameSetSeed(3);
        m->resetChannelMode();
        m->resetPreset();
        m->setChannelMode(KOR_CHANNEL_MODE_MONO);
        if (prepare) m->prepare();
        return *m;
    }
    Core& core() { return *dynamic_cast<Core*>(m.get()); }
    float getF(int32_t id) {
        float f = -12345.0f;
        m->getParameterFloat(id, &f);
        return f;
    }
    float payloadFloat(int32_t offset) {
        std::unique_ptr<uint8_t[]> p = m->OnGetPreset();
        float v = 0;
        std::memcpy(&v, p.get() + offset, 4);
        return v;
    }
    // Steady-state gain of the module at hz for a sine of `amplitude`.
    korTone tone(double hz, double amplitude = 1e-4) {
        korResponseMeter meter(engine.getSampleRate());
        return meter.tone(korModuleSystem(*m), hz, amplitude, 0.2, 0.1);
    }
    std::vector<double> run(std::vector<double> in) {
        korResponseMeter meter(engine.getSampleRate());
        return meter.run(korModuleSystem(*m), std::move(in));
    }
    double tolDb() const { return std::is_same_v<T, float> ? 0.02 : 0.005; }

    korTestEngine engine{static_cast<float>(kRate)};
    std::unique_ptr<Ux_miscCoreAccess> m;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Pedals, Precisions);

// First-order response of a section of `kind` at hz, designed at the test rate.
double firstOrderDb(int kind, double corner, double db, double hz, double q = 0.5) {
    korcGenfilter<double, 1> f;
    f.setSampleRate(kRate);
    f.setType(kind);
    f.setQ(q);
    f.setFrequency(corner);
    f.setGain(db);
    return 20.0 * std::log10(f.firstOrderMagnitude(hz));
}

TYPED_TEST(Pedals, Od1ToneCurveLevelsAndKnobs) {
    auto& m = this->module("ped_od1");
    // Defaults: mix 0 passes ten times the dry input at the output level
    // exp(-16.5 / 8.656), about 0.1486.
    const double level = std::exp(-16.5 / 8.656);
    EXPECT_NEAR(level, 0.1486, 1e-4);
    m.setParameterFloat(241, 0.0f);
    const std::vector<double> y = this->run({0.25, -0.5, 0.125});
    EXPECT_NEAR(y[1] / -0.5, 10.0 * level, 10.0 * level * 1e-6);
    m.setParameterFloat(241, 100.0f);

    // Below the diode's knee the path is linear: the tone shelf shows as
    // the ratio of a response to the flat one at tone 5 (36 Hz, 0 dB).
    const double freqs[] = {100.0, 1000.0, 6000.0};
    double flat[3];
    for (int k = 0; k < 3; ++k) flat[k] = this->tone(freqs[k]).gainDb;
    const struct {
        float tone;
        double hz, db;
    } cases[] = {{5.0f, 36.0, 0.0}, {0.0f, 3200.0, -14.0}, {10.0f, 3200.0, 14.0}, {5.5f, 279.4285, 1.94408}};
    for (const auto& c : cases) {
        m.setParameterFloat(240, c.tone);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(this->tone(freqs[k]).gainDb - flat[k], firstOrderDb(3, c.hz, c.db, freqs[k]), this->tolDb())
                << "tone " << c.tone << " at " << freqs[k] << " Hz";
    }

    // Bass and mid knobs map 0..10 onto -8..+8 dB and back.
    m.setParameterFloat(237, 7.5f);
    EXPECT_FLOAT_EQ(this->payloadFloat(20), 4.0f);
    EXPECT_FLOAT_EQ(this->getF(237), 7.5f);
    EXPECT_FLOAT_EQ(this->getF(12), 4.0f);
    m.setParameterFloat(16, -3.0f);
    EXPECT_FLOAT_EQ(this->getF(238), 5.0f / 1.6f);

    // Id 60: only a bool call with true selects germanium.
    bool b = true;
    m.setParameterFloat(60, 1.0f);
    m.getParameterBool(60, &b);
    EXPECT_FALSE(b);
    m.setParameterBool(60, true);
    m.getParameterBool(60, &b);
    EXPECT_TRUE(b);
    float out = 77.0f;
    EXPECT_FALSE(m.getParameterFloat(999, &out));
    EXPECT_EQ(out, 77.0f);
}

TYPED_TEST(Pedals, Od1GuardWordsSurviveRandomCalls) {
    auto& m = this->module("ped_od1");
    korLogCapture log;
    korMessageCapture boxes;
    std::mt19937 rng(5);
    const int32_t ids[] = {51, 234, 52, 240, 109, 236, 141, 241, 12, 237, 16, 238, 60, 0, 999};
    const float odd[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, 1e-40f};
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    for (int n = 0; n < 10000; ++n) {
        const int32_t id = ids[rng() % std::size(ids)];
        const float v = rng() % 4 == 0 ? odd[rng() % std::size(odd)] : u(rng);
        switch (rng() % 3) {
            case 0: m.setParameterFloat(id, v); break;
            case 1: m.setParameterInt(id, static_cast<int32_t>(rng())); break;
            default: m.setParameterBool(id, rng() & 1); break;
        }
    }
    m.prepare();
    this->core().checkGuardBytes("testing");
    EXPECT_EQ(log.count(KOR_LOG_BUG), 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

// Complex responses of a designed section at hz: its first-order and its
// second-order (run set) step.
std::complex<double> firstOrderAt(const korcGenfilter<double, 1>& f, double hz) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / kRate);
    return (f.J + f.K * z1) / (1.0 - f.p * z1);
}
std::complex<double> biquadAt(const korcGenfilter<double, 1>& f, double hz) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / kRate);
    return (f.n0 + f.n1 * z1 + f.n2 * z1 * z1) / (1.0 + f.d1 * z1 + f.d2 * z1 * z1);
}
korcGenfilter<double, 1> section(int kind, double hz, double q = 0.5) {
    korcGenfilter<double, 1> f;
    f.setSampleRate(kRate);
    f.setType(kind);
    f.setQ(q);
    f.setFrequency(hz);
    return f;
}

// Small-signal response of ped_od2's gain-dependent part: the first stage
// (drive through the pre-shape high pass and its anti-alias low pass, plus
// its input) and the second stage's high pass and low pass at the corners
// the gain gives.
double od2GainPartDb(double gain, double highPassHz, double lowPassHz, double hz) {
    korcGenfilter<double, 1> alias;
    alias.setRateLowPass(kRate);
    const std::complex<double> first =
        6.4 * gain * firstOrderAt(section(5, 723.0), hz) * biquadAt(alias, hz) + 1.0;
    return 20.0 * std::log10(std::abs(first * firstOrderAt(section(5, highPassHz), hz) *
                                      firstOrderAt(section(4, lowPassHz), hz)));
}

TYPED_TEST(Pedals, Od2GainCornersAndLevels) {
    auto& m = this->module("ped_od2");
    EXPECT_FLOAT_EQ(this->getF(234), 3.0f);
    EXPECT_FLOAT_EQ(this->getF(237), 5.0f);
    // Mix 0: ten times the dry input at the output gain exp(-19 / 8.656).
    const double out = std::exp(-19.0 / 8.656);
    EXPECT_NEAR(out, 0.1114, 1e-4);
    m.setParameterFloat(241, 0.0f);
    const std::vector<double> y = this->run({0.25, -0.5, 0.125});
    EXPECT_NEAR(y[1] / -0.5, 10.0 * out, 10.0 * out * 1e-6);
    m.setParameterFloat(241, 100.0f);

    // The gain knob retunes the second stage: each response over the one
    // at gain 3 (1480 Hz and 180 Hz) is what the corners of the table give.
    const double freqs[] = {80.0, 700.0, 5000.0};
    double base[3];
    for (int k = 0; k < 3; ++k) base[k] = this->tone(freqs[k]).gainDb;
    const struct {
        float gain;
        double lowPass, highPass;
    } cases[] = {{3.0f, 1480, 180}, {5.0f, 1600, 200}, {7.5f, 2150, 340}, {12.0f, 3500, 570}, {-1.0f, 1300, 150}};
    for (const auto& c : cases) {
        m.setParameterFloat(234, c.gain);
        for (int k = 0; k < 3; ++k) {
            const double want = od2GainPartDb(c.gain, c.highPass, c.lowPass, freqs[k]) -
                                od2GainPartDb(3.0, 180.0, 1480.0, freqs[k]);
            EXPECT_NEAR(this->tone(freqs[k]).gainDb - base[k], want, 0.05)
                << "gain " << c.gain << " at " << freqs[k] << " Hz";
        }
    }
    // Ids of the family that this pedal does not have change nothing.
    EXPECT_FALSE(m.setParameterFloat(235, 1.0f));
    EXPECT_FALSE(m.setParameterFloat(240, 1.0f));
    // An infinite bass is stored as set and used (and read) as 0.5.
    m.setParameterFloat(237, std::numeric_limits<float>::infinity());
    EXPECT_EQ(this->payloadFloat(184), std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(this->getF(237), 0.5f);
}

// ped_wah2's four pedal sections at the tapered position x (curves read
// between the breakpoints at 0, 0.25, 0.5, 0.75 and 1), at hz, in dB.
double wah2PedalDb(double x, double hz) {
    auto at = [x](const double (&v)[5]) {
        const int i = x >= 1.0 ? 3 : static_cast<int>(x * 4.0);
        const double u = x * 4.0 - i;
        return v[i] + (v[i + 1] - v[i]) * u;
    };
    const double hsHz[5] = {1573.03, 1792.314, 2122.41, 2785.485, 4485.106};
    const double hsDb[5] = {-30.362, -27.009, -24.252, -19.854, -2.828};
    const double hsLevel[5] = {-1.918, -1.918, -1.561, -1.164, -0.351};
    const double pkHz[5] = {457.655, 511.428, 603.071, 801.268, 2235.451};
    const double pkDb[5] = {24.174, 22.777, 21.509, 19.944, 17.312};
    const double pkQ[5] = {2.004, 2.004, 2.004, 1.763, 0.814};
    const double lsHz[5] = {198.713, 198.713, 198.713, 311.716, 700.286};
    const double lsDb[5] = {-3.759, -3.721, -3.721, -3.349, -3.423};
    const double bsHz[5] = {21.873, 21.873, 21.873, 25.345, 31.863};
    const double bsDb[5] = {-7.186, -6.516, -6.516, -6.814, -6.59};
    korcGenfilter<double, 1> hs, pk, ls, bs;
    hs.setHighShelfCentred(kRate, at(hsHz), at(hsDb), 0.5);
    hs.setLevelDb(at(hsLevel));
    pk.setPeaking(kRate, at(pkHz), at(pkDb), at(pkQ));
    ls.setLowShelfCentred(kRate, at(lsHz), at(lsDb), 0.5);
    bs.setLowShelfCentred(kRate, at(bsHz), at(bsDb), 0.5);
    return 20.0 * std::log10(std::abs(firstOrderAt(hs, hz) * biquadAt(pk, hz) * firstOrderAt(ls, hz) *
                                      firstOrderAt(bs, hz)));
}

TYPED_TEST(Pedals, Wah2PedalCurvesAndTaper) {
    auto& m = this->module("ped_wah2");
    // The heel (x = 0) is the reference: every other response differs from
    // it by what its pedal sections differ, the fixed parts cancel.
    const double freqs[] = {300.0, 457.655, 1000.0, 2235.451, 6000.0};
    double heel[5];
    for (int k = 0; k < 5; ++k) heel[k] = this->tone(freqs[k]).gainDb;
    const struct {
        float position, taper;
        double x;
    } cases[] = {{10.0f, 0.1f, 1.0},     {2.5f, 0.1f, 0.24751}, {2.5f, 10.0f, 0.03290}, {7.5f, 10.0f, 0.96710},
                 {5.0f, 10.0f, 0.5},     {-3.0f, 0.1f, 0.0},    {14.0f, 0.1f, 1.0}};
    for (const auto& c : cases) {
        m.setParameterFloat(179, c.taper);
        m.setParameterFloat(242, c.position);
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(this->tone(freqs[k]).gainDb - heel[k], wah2PedalDb(c.x, freqs[k]) - wah2PedalDb(0.0, freqs[k]),
                        0.05)
                << "position " << c.position << " taper " << c.taper << " at " << freqs[k] << " Hz";
    }
    // Stored as set, read sanitised; other ids refused.
    m.setParameterFloat(208, std::numeric_limits<float>::infinity());
    EXPECT_EQ(this->payloadFloat(0), std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(this->getF(208), 0.5f);
    EXPECT_FALSE(m.setParameterFloat(243, 1.0f));
}

TYPED_TEST(Pedals, Wah2SaturationBendsLoudSignals) {
    // Saturation 10 drives the arctangent harder than 0: a loud tone at the
    // toe comes out with more distortion.
    double thd[2];
    for (int n = 0; n < 2; ++n) {
        auto& m = this->module("ped_wah2");
        m.setParameterFloat(242, 10.0f);
        m.setParameterFloat(208, n == 0 ? 0.0f : 10.0f);
        korResponseMeter meter(kRate);
        thd[n] = meter.thd(korModuleSystem(m), 400.0, 0.5);
    }
    EXPECT_GT(thd[1], 2.0 * thd[0]);
}

TYPED_TEST(Pedals, WahSweepTimesAtEveryRate) {
    // The default sweep (low pass, mode 0, amount 2) takes 1.08 s up and as
    // long down. A 3 kHz tone above the top end is loudest with the corner
    // at the top and quietest at the bottom.
    for (float rate : {44100.0f, 96000.0f}) {
        this->engine.setExternalSampleRate(rate);
        this->module("wah");
        const size_t n = static_cast<size_t>(2.6 * rate);
        std::vector<double> in(n);
        for (size_t i = 0; i < n; ++i) in[i] = 0.1 * std::sin(2.0 * M_PI * 3000.0 * static_cast<double>(i) / rate);
        const std::vector<double> out = this->run(in);
        const size_t w = static_cast<size_t>(0.005 * rate);
        auto windowAt = [&](double from, double to, bool loudest) {
            double best = loudest ? -1.0 : 1e30, at = 0.0;
            for (size_t i = static_cast<size_t>(from * rate); i + w < static_cast<size_t>(to * rate); i += w) {
                const double r = korRms(out, i, w);
                if (loudest ? r > best : r < best) {
                    best = r;
                    at = (static_cast<double>(i) + 0.5 * static_cast<double>(w)) / rate;
                }
            }
            return at;
        };
        const double travel = 1.0 / (0.441 * 2.1);
        EXPECT_NEAR(travel, 1.08, 0.005);
        EXPECT_NEAR(windowAt(0.5, 1.6, true), travel, 0.02) << rate;
        EXPECT_NEAR(windowAt(1.6, 2.6, false), 2.0 * travel, 0.02) << rate;
    }
}

TYPED_TEST(Pedals, WahRowsModesAndMix) {
    auto& m = this->module("wah");
    // Mode 1 at amount 10 glides to the top row, row 999: the low pass at
    // 200 + 0.999 x 1300 Hz with the Q 2.35 + 0.999 x 0.09, at -3 dB.
    m.setParameterInt(185, 1);
    m.setParameterFloat(242, 10.0f);
    korcGenfilter<double, 1> top;
    top.setSampleRate(kRate);
    top.setStruct({200.0f + 0.999f * 1300.0f, 0.0f, 2.35f + 0.999f * 0.09f, -3.0f, 4});
    for (double hz : {300.0, 1400.0, 1500.0, 4000.0})
        EXPECT_NEAR(this->tone(hz).gainDb, 20.0 * std::log10(top.biquadMagnitude(hz)), 0.02) << hz << " Hz";
    EXPECT_FLOAT_EQ(this->getF(186), 10.0f);
    EXPECT_FLOAT_EQ(this->payloadFloat(28), 10.0f) << "the amount of mode 1";

    // Mix 0 gives the input back unchanged.
    m.setParameterFloat(243, 0.0f);
    const std::vector<double> in = {0.25, -0.5, 0.125, 0.375};
    EXPECT_EQ(this->run(in), in);
    m.setParameterFloat(243, 100.0f);

    // A mode outside 0..3 passes the signal unchanged and has no amount:
    // 186 and 242 store nothing and answer 0.
    m.setParameterInt(185, 7);
    std::unique_ptr<uint8_t[]> before = m.OnGetPreset();
    EXPECT_TRUE(m.setParameterFloat(242, 3.0f));
    EXPECT_TRUE(m.setParameterFloat(186, 4.0f));
    std::unique_ptr<uint8_t[]> after = m.OnGetPreset();
    EXPECT_EQ(std::memcmp(before.get(), after.get(), 112), 0);
    EXPECT_EQ(this->getF(242), 0.0f);
    EXPECT_EQ(this->run(in), in);
}

TYPED_TEST(Pedals, WahMidiModeGlidesIn2000Samples) {
    // Mode 1 from amount 0 to 10: a 3 kHz tone above the top end grows for
    // 2000 samples, then stays.
    auto& m = this->module("wah");
    m.setParameterInt(185, 1);
    this->run(std::vector<double>(4800, 0.0));
    m.setParameterFloat(242, 10.0f);
    const size_t n = 6000;
    std::vector<double> in(n);
    for (size_t i = 0; i < n; ++i) in[i] = 0.1 * std::sin(2.0 * M_PI * 3000.0 * static_cast<double>(i) / kRate);
    const std::vector<double> out = this->run(in);
    const double final = korRms(out, 4000, 1600);
    EXPECT_LT(korRms(out, 1600, 160), 0.93 * final) << "still gliding at 1600 samples";
    EXPECT_NEAR(korRms(out, 2200, 1600), final, 0.01 * final) << "at the top row after 2000 samples";
}

TYPED_TEST(Pedals, TrebleBoosterSections) {
    auto& m = this->module("treblebooster");
    // The whole module is four sections: its response is theirs.
    auto want = [](double hpHz, double boostDb, double shelfDb, double lpHz, double hz) {
        korcGenfilter<double, 1> hp, shelf, lp;
        hp.setHighPass(kRate, hpHz, 0.5);
        hp.setLevel(std::exp(boostDb / 8.656));
        shelf.setHighShelf(kRate, 10000.0, shelfDb, 0.7);
        lp.setLowPass(kRate, lpHz, 0.7);
        return 20.0 * std::log10(hp.biquadMagnitude(hz) * shelf.biquadMagnitude(hz) * shelf.biquadMagnitude(hz) *
                                 lp.biquadMagnitude(hz));
    };
    EXPECT_NEAR(std::exp(31.0 / 8.656), 35.92, 0.01);
    EXPECT_NEAR(400.0 * std::exp(1.5), 1792.7, 0.05);
    const struct {
        float gain, cool, noise;
        double hpHz, boostDb, shelfDb, lpHz;
    } cases[] = {{5, 5, 5, 500, 31, -3.75, 1792.67},  {0, 0, 5, 300, 16, 0, 1792.67},
                 {10, 10, 5, 700, 46, -7.5, 1792.67}, {5, 6, 0, 540, 32, -4.5, 8034.21},
                 {5, 6, 10, 540, 32, -4.5, 400.0}};
    for (const auto& c : cases) {
        m.setParameterFloat(149, c.gain);
        m.setParameterFloat(154, c.cool);
        m.setParameterFloat(205, c.noise);
        for (double hz : {100.0, 500.0, 2000.0, 12000.0})
            EXPECT_NEAR(this->tone(hz).gainDb, want(c.hpHz, c.boostDb, c.shelfDb, c.lpHz, hz), this->tolDb())
                << c.gain << "/" << c.cool << "/" << c.noise << " at " << hz << " Hz";
    }
    EXPECT_FLOAT_EQ(this->getF(149), 5.0f);
    m.setParameterFloat(205, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(this->getF(205), 0.5f);
    EXPECT_FALSE(m.setParameterFloat(150, 1.0f));
}

TYPED_TEST(Pedals, Qmb04LevelsAndRisingSlopes) {
    auto& m = this->module("ped_qmb04");
    // Mix 0: twice the input at the output gain exp(1 / 8.656) = 1.1225.
    EXPECT_NEAR(std::exp(1.0 / 8.656), 1.1225, 1e-4);
    m.setParameterFloat(241, 0.0f);
    const std::vector<double> y = this->run({0.25, -0.5, 0.125});
    EXPECT_NEAR(y[1] / -0.5, 2.0 * std::exp(1.0 / 8.656), 1e-6);
    m.setParameterFloat(236, -3.4028235e38f);
    EXPECT_EQ(this->run({0.25, -0.5})[1], 0.0) << "the silence level";
    m.setParameterFloat(236, 0.0f);
    m.setParameterFloat(241, 100.0f);
    m.setParameterFloat(235, 1.0f);

    // Saw waves at 100 Hz: one rising slowly and dropping in a sample, the
    // other rising in a sample. Loud, only the second one's steep edges
    // reach the slope curve's knee: the first still sounds as it does at a
    // tiny level, the second does not.
    auto saw = [](double level, bool steepRise) {
        std::vector<double> v(48000);
        for (size_t i = 0; i < v.size(); ++i) {
            const double ph = static_cast<double>(i % 480) / 480.0;
            v[i] = level * (steepRise ? 1.0 - 2.0 * ph : 2.0 * ph - 1.0);
        }
        return v;
    };
    auto misfit = [&](bool steepRise) {
        this->module("ped_qmb04").setParameterFloat(235, 1.0f);
        const std::vector<double> small = this->run(saw(1e-4, steepRise));
        this->module("ped_qmb04").setParameterFloat(235, 1.0f);
        const std::vector<double> loud = this->run(saw(0.05, steepRise));
        double diff = 0.0, ref = 0.0;
        for (size_t i = 24000; i < loud.size(); ++i) {
            const double lin = small[i] * (0.05 / 1e-4);
            diff += (loud[i] - lin) * (loud[i] - lin);
            ref += lin * lin;
        }
        return std::sqrt(diff / ref);
    };
    const double gentle = misfit(false), steep = misfit(true);
    EXPECT_LT(gentle, 0.05) << "falling edges pass the slope curve";
    EXPECT_GT(steep, 5.0 * gentle) << "rising edges are bent";
}

TYPED_TEST(Pedals, Qmb03LevelsAndControls) {
    auto& m = this->module("ped_qmb03");
    const float defaults[][2] = {{234, 3}, {235, 0}, {154, 0}, {240, 5}, {241, 100}, {236, 0}};
    for (const auto& d : defaults) EXPECT_FLOAT_EQ(this->getF(static_cast<int32_t>(d[0])), d[1]);
    // Mix 0: ten times the input at the output gain; the level compensates
    // 1 dB per Gain step and 0.5 dB per Turbo step, less 8 dB.
    m.setParameterFloat(241, 0.0f);
    const struct {
        float gain, turbo;
        double db;
    } cases[] = {{3, 0, -11}, {10, 10, -23}, {0, 4, -10}};
    for (const auto& c : cases) {
        m.setParameterFloat(234, c.gain);
        m.setParameterFloat(235, c.turbo);
        const std::vector<double> y = this->run({0.25, -0.5});
        EXPECT_NEAR(y[1] / -0.5, 10.0 * std::exp(c.db / 8.656), 1e-5) << c.gain << "/" << c.turbo;
    }
    EXPECT_NEAR(std::exp(-11.0 / 8.656), 0.2806, 1e-4);
    // Old and panel ids address the same field.
    m.setParameterFloat(106, 7.0f);
    EXPECT_FLOAT_EQ(this->getF(234), 7.0f);
    m.setParameterFloat(234, std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(this->getF(106), 0.5f);
    EXPECT_FALSE(m.setParameterFloat(239, 1.0f));
}

}  // namespace
