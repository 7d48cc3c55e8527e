// The amps whose strong global feedback loop cannot run as it stands at the
// 32-bit engine's usual rates (power_03, power_04, power_05, power_m11 with
// its presence at 0, amp_m17) sound at 44.1 and 48 kHz as in the 64-bit
// engine, whose rate is high enough for the loop: the small-signal response
// up to 10 kHz, and the level and distortion of a 1 kHz tone played harder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/korResponseMeter.h"
#include "kit/korTestKit.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"

namespace {

struct Made {
    std::unique_ptr<korTestEngine> engine;
    std::unique_ptr<Ux_miscCoreAccess> module;
};

using Settings = std::vector<std::pair<int32_t, float>>;

Made made(const std::string& name, float hostRate, bool sixtyFour, const Settings& settings = {}) {
    Made m;
    m.engine = std::make_unique<korTestEngine>(hostRate, sixtyFour);
    m.module = sixtyFour ? std::unique_ptr<Ux_miscCoreAccess>(korCreateRegisteredModule<double>(name.c_str(), m.engine.get()))
                         : std::unique_ptr<Ux_miscCoreAccess>(korCreateRegisteredModule<float>(name.c_str(), m.engine.get()));
    if (!m.module) return m;
    m.module->resetChannelMode();
    m.module->resetPreset();
    for (const auto& [id, value] : settings) m.module->setParameterFloat(id, value);
    m.module->prepare();
    return m;
}

class FeedbackLoopAtHostRate : public testing::TestWithParam<std::string> {};

TEST_P(FeedbackLoopAtHostRate, SoundsAsInTheSixtyFourBitEngine) {
    const double hz[] = {50, 100, 200, 500, 1000, 2000, 3000, 5000, 7000, 10000};
    Made d = made(GetParam(), 48000.0f, true);
    ASSERT_NE(d.module, nullptr);
    const korResponseMeter md(d.module->getSampleRate(), 64);
    const korMonoSystem ds = korModuleSystem(*d.module);
    const double small = std::pow(10.0, -50.0 / 20.0);
    double refDb[std::size(hz)];
    for (size_t i = 0; i < std::size(hz); ++i) refDb[i] = md.tone(ds, hz[i], small, 0.1, 0.05).gainDb;
    struct Loud {
        double db, levelDb, thd;
    };
    Loud ref[2] = {{-20.0, 0, 0}, {-10.0, 0, 0}};
    for (Loud& l : ref) {
        const double a = std::pow(10.0, l.db / 20.0);
        l.levelDb = md.tone(ds, 1000.0, a, 0.1, 0.05).gainDb;
        l.thd = 100.0 * md.thd(ds, 1000.0, a, 10, 0.1, 0.1);
    }

    for (float rate : {44100.0f, 48000.0f}) {
        Made f = made(GetParam(), rate, false);
        ASSERT_NE(f.module, nullptr);
        const korResponseMeter mf(f.module->getSampleRate(), 64);
        const korMonoSystem fs = korModuleSystem(*f.module);
        double worst = 0.0, worstHz = 0.0;
        for (size_t i = 0; i < std::size(hz); ++i) {
            const double g = mf.tone(fs, hz[i], small, 0.1, 0.05).gainDb;
            std::printf("%-8s %5.0f Hz %7.0f Hz: 32-bit %+7.2f dB, 64-bit %+7.2f dB\n", GetParam().c_str(), rate, hz[i],
                        g, refDb[i]);
            if (std::fabs(g - refDb[i]) > std::fabs(worst)) worst = g - refDb[i], worstHz = hz[i];
            // Up to 5 kHz the loop's response is the 64-bit engine's; above,
            // the one-sample loop delay at the lower rate lifts it a little.
            if (hz[i] <= 5000.0)
                EXPECT_NEAR(g, refDb[i], 0.75) << GetParam() << " at " << rate << " Hz, " << hz[i] << " Hz";
        }
        std::printf("%-8s %5.0f Hz: largest response difference %+.2f dB at %.0f Hz\n", GetParam().c_str(), rate,
                    worst, worstHz);
        EXPECT_LE(std::fabs(worst), 3.0) << GetParam() << " at " << rate << " Hz: " << worst << " dB at " << worstHz
                                         << " Hz";
        for (const Loud& l : ref) {
            const double a = std::pow(10.0, l.db / 20.0);
            const double level = mf.tone(fs, 1000.0, a, 0.1, 0.05).gainDb;
            const double thd = 100.0 * mf.thd(fs, 1000.0, a, 10, 0.1, 0.1);
            std::printf("%-8s %5.0f Hz 1 kHz %+3.0f dBFS: level 32-bit %+7.2f / 64-bit %+7.2f dB, THD %6.2f / %6.2f %%\n",
                        GetParam().c_str(), rate, l.db, level, l.levelDb, thd, l.thd);
            EXPECT_NEAR(level, l.levelDb, 0.5) << GetParam() << " at " << rate << " Hz, " << l.db << " dBFS";
            EXPECT_NEAR(thd, l.thd, std::max(1.0, 0.15 * l.thd)) << GetParam() << " at " << rate << " Hz, " << l.db
                                                                << " dBFS";
        }
    }
}

// A kick (an impulse of 1e-6) or a loud chord-like burst dies away within a
// second at the settings that make the loop strongest or brightest (drive,
// presence, channel and gain at their ends), at every rate the 32-bit engine
// runs a loop below the rate it is stable from.
TEST_P(FeedbackLoopAtHostRate, DiesAwayAtTheEndsOfTheKnobs) {
    const bool amp = GetParam() == "amp_m17";
    const bool network = GetParam() == "power_m11";
    // Power amps: drive 23, presence 199; power_m11: presence 247 and
    // resonance 261; amp_m17: master 23, gain 106, treble 3, lead 180 and
    // clean 182 channels.
    const std::vector<Settings> settings =
        amp ? std::vector<Settings>{{{23, 10.0f}, {106, 10.0f}, {3, 10.0f}, {180, 1.0f}},
                                    {{23, 10.0f}, {106, 10.0f}, {3, 10.0f}, {182, 1.0f}},
                                    {{23, 0.5f}, {106, 0.0f}}}
        : network ? std::vector<Settings>{{{247, 0.0f}, {261, 10.0f}}, {{247, 10.0f}, {261, 10.0f}},
                                          {{247, 0.0f}, {261, 0.0f}}, {{247, 10.0f}, {261, 0.0f}}}
                  : std::vector<Settings>{{{23, 10.0f}, {199, 0.0f}}, {{23, 10.0f}, {199, 10.0f}},
                                          {{23, 1.0f}, {199, 0.0f}}, {{23, 1.0f}, {199, 10.0f}}};
    for (float rate : {44100.0f, 48000.0f, 88200.0f}) {
        for (size_t s = 0; s < settings.size(); ++s) {
            for (bool burst : {false, true}) {
                Made f = made(GetParam(), rate, false, settings[s]);
                ASSERT_NE(f.module, nullptr);
                const double r = f.module->getSampleRate();
                std::vector<double> x(static_cast<size_t>(1.2 * r), 0.0);
                if (burst) {
                    for (size_t i = 0; i < static_cast<size_t>(0.2 * r); ++i) {
                        const double t = static_cast<double>(i) / r;
                        x[i] = 0.5 * (std::sin(2 * M_PI * 82.4 * t) + std::sin(2 * M_PI * 1318.5 * t));
                    }
                } else {
                    x[0] = 1e-6;
                }
                const std::vector<double> y = korResponseMeter(r, 64).run(korModuleSystem(*f.module), x);
                const size_t last = y.size() - static_cast<size_t>(0.1 * r);
                const double tail = korPeak(y, last);
                EXPECT_LE(tail, burst ? 1e-3 : 5e-8)
                    << GetParam() << " at " << rate << " Hz, settings " << s << (burst ? " burst" : " kick");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, FeedbackLoopAtHostRate,
                         testing::Values("power_03", "power_04", "power_05", "power_m11", "amp_m17"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
