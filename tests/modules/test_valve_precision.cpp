// The valve modules (power amps, preamps, amps) of the catalogue, one case
// each: the 64-bit engine's render of a two-tone signal stays its checked-in
// render within -120 dB, and the 32-bit engine, run at the 64-bit engine's
// internal rate, distorts a quiet 1 kHz tone as the 64-bit engine does, at
// the module's defaults and with its gain knobs at their lowest.
//
// The renders in tests/golden/valve/ are written by this test itself with
// KOR_WRITE_GOLDEN=1 (run it so only when a change is meant to change the
// 64-bit sound).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/korResponseMeter.h"
#include "kit/korTestFiles.h"
#include "kit/korTestKit.h"
#include "primitives/sessionlog/korBytes.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/frame/korModuleFrame.h"
#include "modules/power/korPowerAmpFrame.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"

namespace {

constexpr float kHostRate = 48000.0f;
constexpr double kInternalRate = 4.0 * kHostRate;  // the 64-bit engine's rate

bool isValveModule(const std::string& name) {
    if (name.rfind("amp_", 0) != 0 && name.rfind("pre_", 0) != 0 && name.rfind("power_", 0) != 0) return false;
    korTestEngine engine(kHostRate);
    auto m = korCreateRegisteredModule<float>(name.c_str(), &engine);
    auto* info = dynamic_cast<korModuleFrameInfo*>(m.get());
    return info && info->frameHasValveStages();
}

std::vector<std::string> valveModules() {
    std::vector<MODULE_CORE_INFO> catalogue;
    korBuildModuleCatalogue(catalogue);
    std::vector<std::string> names;
    for (const MODULE_CORE_INFO& r : catalogue)
        if (!r.name.empty() && isValveModule(r.name)) names.push_back(r.name);
    return names;
}

// The gain knobs of the amp families (preamp gains 106..108, the power
// section's drive 23). The lowest gain sets each of them that the module has
// to 1 of 10: at 0 several amps are silent, which leaves no distortion to
// compare.
constexpr int32_t kGainIds[] = {23, 106, 107, 108};

struct Engine {
    std::unique_ptr<korTestEngine> engine;
    std::unique_ptr<Ux_miscCoreAccess> module;
};

// The module in the 64-bit engine (double, internal rate four times the host
// rate) or in the 32-bit engine run at that same internal rate.
template <typename T>
Engine made(const std::string& name, bool lowestGain) {
    Engine e;
    e.engine = std::is_same_v<T, double> ? std::make_unique<korTestEngine>(kHostRate, true)
                                         : std::make_unique<korTestEngine>(static_cast<float>(kInternalRate));
    e.module = korCreateRegisteredModule<T>(name.c_str(), e.engine.get());
    if (!e.module) return e;
    e.module->resetChannelMode();
    e.module->resetPreset();
    if (lowestGain) {
        auto* info = dynamic_cast<korModuleFrameInfo*>(e.module.get());
        for (int32_t i = 0; info && i < info->frameControlCount(); ++i) {
            const korModuleFrameInfo::Control c = info->frameControl(i);
            if (c.kind == korControlKind::Float && std::find(std::begin(kGainIds), std::end(kGainIds), c.id) !=
                                                       std::end(kGainIds))
                e.module->setParameterFloat(c.id, 1.0f);
        }
    }
    e.module->prepare();
    return e;
}

class ValveModules : public testing::TestWithParam<std::string> {};

// 16384 frames of a 220 Hz tone at -12 dBFS with a 1 kHz tone at -40 dBFS
// over it; every 64th output sample is kept (256, as 32-bit floats: far
// finer than the -120 dB asked).
constexpr int32_t kRenderFrames = 16384, kKeepEvery = 64;

std::vector<float> goldenRender(Ux_miscCoreAccess& m) {
    std::vector<double> x(kRenderFrames);
    for (int32_t i = 0; i < kRenderFrames; ++i) {
        const double t = i / kInternalRate;
        x[static_cast<size_t>(i)] = 0.25 * std::sin(2 * M_PI * 220.0 * t) + 0.01 * std::sin(2 * M_PI * 1000.0 * t);
    }
    const std::vector<double> y = korResponseMeter(kInternalRate, 64).run(korModuleSystem(m), x);
    std::vector<float> kept;
    for (int32_t i = kKeepEvery - 1; i < kRenderFrames; i += kKeepEvery) kept.push_back(static_cast<float>(y[i]));
    return kept;
}

TEST_P(ValveModules, SixtyFourBitRenderStaysItsGoldenRender) {
    Engine e = made<double>(GetParam(), false);
    ASSERT_NE(e.module, nullptr);
    const std::vector<float> now = goldenRender(*e.module);
    std::vector<uint8_t> bytes(now.size() * 4);
    for (size_t i = 0; i < now.size(); ++i) korPutLE<float>(bytes.data() + 4 * i, now[i]);
    const std::vector<uint8_t> stored = korGoldenBytes("valve/" + GetParam() + ".f32", bytes);
    ASSERT_EQ(stored.size(), bytes.size()) << korGoldenPath("valve/" + GetParam() + ".f32");
    double diff = 0.0, ref = 0.0;
    for (size_t i = 0; i < now.size(); ++i) {
        const double g = korGetLE<float>(stored.data() + 4 * i);
        ref += g * g;
        diff += (now[i] - g) * (now[i] - g);
    }
    ASSERT_GT(ref, 0.0) << "the golden render is silent";
    const double db = 10.0 * std::log10(std::max(diff / ref, 1e-300));
    EXPECT_LE(db, -120.0) << GetParam() << ": the 64-bit render moved by " << db << " dB";
}

TEST_P(ValveModules, QuietTonesDistortInThe32BitEngineAsInThe64BitEngine) {
    const double levelsDb[] = {-60.0, -50.0, -40.0, -30.0, -20.0};
    const korResponseMeter meter(kInternalRate, 64);
    for (bool lowest : {false, true}) {
        Engine f = made<float>(GetParam(), lowest);
        Engine d = made<double>(GetParam(), lowest);
        ASSERT_TRUE(f.module && d.module);
        ASSERT_EQ(f.module->getSampleRate(), d.module->getSampleRate());
        const korMonoSystem fs = korModuleSystem(*f.module), ds = korModuleSystem(*d.module);
        for (double db : levelsDb) {
            const double a = std::pow(10.0, db / 20.0);
            const double thdF = 100.0 * meter.thd(fs, 1000.0, a, 10, 0.1, 0.1);
            const double thdD = 100.0 * meter.thd(ds, 1000.0, a, 10, 0.1, 0.1);
            const double allowed = std::max(0.1, 0.1 * thdD);
            std::printf("%-10s %-8s %+5.0f dBFS: THD 32-bit %9.5f %%, 64-bit %9.5f %%\n", GetParam().c_str(),
                        lowest ? "lowest" : "defaults", db, thdF, thdD);
            EXPECT_LE(std::fabs(thdF - thdD), allowed)
                << GetParam() << (lowest ? " lowest gain " : " defaults ") << db << " dBFS: 32-bit " << thdF
                << " %, 64-bit " << thdD << " %";
        }
    }
}

// The 32-bit engine's output against the 64-bit engine's, both at the 64-bit
// engine's internal rate and at the module's defaults, for a 1 kHz tone at
// -40 dBFS and for noise at -12 dBFS (peaks of 0.25): the residual's energy
// over the 64-bit output's, in dB, over the last 16384 of 24576 frames (the
// first 8192 let both settle the same way). The float steps may round
// otherwise than they did, but never take the 32-bit engine further from the
// 64-bit one than 1 dB beyond what it was: kResidualBounds holds the figures
// measured before the steps' roundings changed (each plus 1 dB).
struct ResidualBound {
    const char* name;
    double toneDb, noiseDb;
};
constexpr ResidualBound kResidualBounds[] = {
    {"amp_01", -81.22 + 1.0, -71.96 + 1.0},
    {"amp_05", -47.14 + 1.0, -61.61 + 1.0},
    {"amp_07", -61.47 + 1.0, -61.54 + 1.0},
    {"amp_10", -74.54 + 1.0, -78.24 + 1.0},
    {"amp_m11", -72.08 + 1.0, -73.01 + 1.0},
    {"amp_m12", -59.11 + 1.0, -61.92 + 1.0},
    {"amp_m13", -58.23 + 1.0, -74.63 + 1.0},
    {"amp_m14", -58.58 + 1.0, -59.67 + 1.0},
    {"amp_m15", -83.14 + 1.0, -72.55 + 1.0},
    {"amp_m16", -75.60 + 1.0, -78.12 + 1.0},
    {"amp_m17", -65.25 + 1.0, -67.13 + 1.0},
    {"amp_m18", -71.25 + 1.0, -74.12 + 1.0},
    {"amp_m19", -96.83 + 1.0, -74.96 + 1.0},
    {"amp_m20", -74.85 + 1.0, -72.68 + 1.0},
    {"amp_m21", -62.82 + 1.0, -66.10 + 1.0},
    {"amp_m22", -77.12 + 1.0, -64.79 + 1.0},
    {"power_01", -53.72 + 1.0, -65.35 + 1.0},
    {"power_02", -53.37 + 1.0, -56.79 + 1.0},
    {"power_03", -76.11 + 1.0, -54.37 + 1.0},
    {"power_04", -76.59 + 1.0, -61.48 + 1.0},
    {"power_05", -68.40 + 1.0, -80.15 + 1.0},
    {"power_06", -72.57 + 1.0, -71.47 + 1.0},
    {"power_m11", -88.80 + 1.0, -76.05 + 1.0},
    {"power_m13", -88.13 + 1.0, -79.93 + 1.0},
    {"power_m18", -87.94 + 1.0, -84.32 + 1.0},
    {"pre_02", -89.04 + 1.0, -85.98 + 1.0},
    {"pre_m14", -59.52 + 1.0, -59.78 + 1.0},
    {"pre_m18", -74.79 + 1.0, -80.25 + 1.0},
};

struct Residuals {
    double toneDb = 0.0, noiseDb = 0.0;
};

Residuals residualsOf(const std::string& name) {
    constexpr int32_t kSettle = 8192, kMeasured = 16384, kFrames = kSettle + kMeasured;
    std::vector<double> tone(kFrames), noise(kFrames);
    uint32_t seed = 12345u;
    for (int32_t i = 0; i < kFrames; ++i) {
        tone[static_cast<size_t>(i)] = 0.01 * std::sin(2 * M_PI * 1000.0 * i / kInternalRate);
        seed = seed * 1664525u + 1013904223u;
        noise[static_cast<size_t>(i)] = 0.25 * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
    }
    const korResponseMeter meter(kInternalRate, 64);
    auto residualDb = [&](const std::vector<double>& x) {
        Engine f = made<float>(name, false);
        Engine d = made<double>(name, false);
        if (!f.module || !d.module) return 0.0;
        const std::vector<double> yf = meter.run(korModuleSystem(*f.module), x);
        const std::vector<double> yd = meter.run(korModuleSystem(*d.module), x);
        double diff = 0.0, ref = 0.0;
        for (size_t i = kSettle; i < x.size(); ++i) {
            diff += (yf[i] - yd[i]) * (yf[i] - yd[i]);
            ref += yd[i] * yd[i];
        }
        return ref > 0.0 ? 10.0 * std::log10(std::max(diff / ref, 1e-300)) : 0.0;
    };
    return {residualDb(tone), residualDb(noise)};
}

TEST_P(ValveModules, ThirtyTwoBitEngineStaysAsCloseToTheSixtyFourBitEngine) {
    const Residuals r = residualsOf(GetParam());
    std::printf("residual %-10s tone %8.2f dB, noise %8.2f dB\n", GetParam().c_str(), r.toneDb, r.noiseDb);
    const ResidualBound* bound = nullptr;
    for (const ResidualBound& b : kResidualBounds)
        if (GetParam() == b.name) bound = &b;
    ASSERT_NE(bound, nullptr) << GetParam() << " has no residual bound";
    EXPECT_LE(r.toneDb, bound->toneDb) << GetParam() << ": the -40 dBFS tone's residual";
    EXPECT_LE(r.noiseDb, bound->noiseDb) << GetParam() << ": the -12 dBFS noise's residual";
}

// The value the module's global feedback loop carries back (channel 0), or
// NaN for a module without one that tells it.
double loopValue(Ux_miscCoreAccess& m) {
    if (auto* p = dynamic_cast<korPowerAmpInfo*>(&m)) return p->powerFeedbackState(0);
    if (auto* a = dynamic_cast<korAmpInfo*>(&m)) return a->ampValue("feedback0");
    return std::nan("");
}

// What is left of a kick or a note: the output's and the loop value's peaks
// over the last 100 ms of a second of silence after it.
struct Tail {
    double output = 0.0, loop = 0.0;
};

Tail tailAfter(Ux_miscCoreAccess& m, const std::vector<double>& excitation) {
    const double rate = m.getSampleRate();
    const korMonoSystem sys = korModuleSystem(m);
    std::vector<double> x = excitation;
    x.resize(x.size() + static_cast<size_t>(rate), 0.0);
    const size_t last = x.size() - static_cast<size_t>(0.1 * rate);
    Tail t;
    constexpr size_t kBlock = 64;
    for (size_t at = 0; at < x.size(); at += kBlock) {
        const size_t n = std::min(kBlock, x.size() - at);
        sys(x.data() + at, static_cast<int32_t>(n));
        if (at + n <= last) continue;
        for (size_t i = std::max(at, last); i < at + n; ++i) t.output = std::max(t.output, std::fabs(x[i]));
        const double l = loopValue(m);
        if (std::isfinite(l)) t.loop = std::max(t.loop, std::fabs(l));
    }
    return t;
}

// A valve amp is quiet again a second after a kick (an impulse of 1e-6) or a
// plucked note (110 Hz at -12 dBFS, dying over half a second), at the rates
// hosts run the 32-bit engine and in the 64-bit engine: no stage, and no
// global feedback loop, keeps ringing at the Nyquist frequency or anywhere
// else.
TEST_P(ValveModules, AKickOrANoteDiesAwayInSilence) {
    struct Case {
        const char* engine;
        float rate;
        bool sixtyFour;
    };
    for (const Case& c : {Case{"32-bit 44.1 kHz", 44100.0f, false}, Case{"32-bit 48 kHz", 48000.0f, false},
                          Case{"32-bit 88.2 kHz", 88200.0f, false}, Case{"32-bit 96 kHz", 96000.0f, false},
                          Case{"64-bit 48 kHz", 48000.0f, true}}) {
        for (bool note : {false, true}) {
            korTestEngine engine(c.rate, c.sixtyFour);
            std::unique_ptr<Ux_miscCoreAccess> m =
                c.sixtyFour ? std::unique_ptr<Ux_miscCoreAccess>(korCreateRegisteredModule<double>(GetParam().c_str(), &engine))
                            : std::unique_ptr<Ux_miscCoreAccess>(korCreateRegisteredModule<float>(GetParam().c_str(), &engine));
            ASSERT_NE(m, nullptr);
            m->resetChannelMode();
            m->resetPreset();
            m->prepare();
            const double rate = m->getSampleRate();
            std::vector<double> x;
            if (note) {
                x.resize(static_cast<size_t>(0.5 * rate));
                for (size_t i = 0; i < x.size(); ++i) {
                    const double t = static_cast<double>(i) / rate;
                    x[i] = 0.25 * std::exp(-t / 0.1) * std::sin(2 * M_PI * 110.0 * t);
                }
            } else {
                x = {1e-6};
            }
            const Tail t = tailAfter(*m, x);
            std::printf("%-10s %-16s %-4s: output %.3g, loop %.3g\n", GetParam().c_str(), c.engine, note ? "note" : "kick",
                        t.output, t.loop);
            // A loop that rings on holds volts; what a stable amp keeps a
            // second on is its supply and bias settling back (a note) or
            // nothing much (a kick).
            EXPECT_LE(t.output, note ? 1e-3 : 5e-8) << GetParam() << " " << c.engine << (note ? " note" : " kick");
            EXPECT_LE(t.loop, note ? 0.05 : 1e-6) << GetParam() << " " << c.engine << (note ? " note" : " kick");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ValveModules, testing::ValuesIn(valveModules()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(ValveModuleList, EveryFamilyIsCovered) {
    const std::vector<std::string> names = valveModules();
    for (const char* n : {"power_m18", "pre_m18", "amp_m18", "amp_m21", "amp_05"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
}

}  // namespace
