// The valve page's analyses without a display, over the valve records that
// real modules of the catalogue hand their detail dialogs: the transfer
// curve and its figures, the swept frequency response against a sine
// measured through the same stage, and the live stage every module hands
// beside its record, which the page sets up on "Apply".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/korGuiStandIns.h"
#include "kit/korTestEngine.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube35.h"
#include "primitives/korModeling/tweak/korValveAnalysis.h"

namespace {

// The valve records and live stages of one module of the catalogue.
struct Valves {
    std::unique_ptr<korcModuleCore<float, 0>> module;
    std::vector<korTweakRecorder::Entry> tubes;
};
Valves valvesOf(korTestEngine& engine, const std::string& name) {
    Valves v;
    std::vector<MODULE_CORE_INFO> catalogue;
    korBuildModuleCatalogue(catalogue);
    for (const MODULE_CORE_INFO& slot : catalogue)
        if (slot.name == name) v.module.reset(slot.createFloat(&engine));
    if (!v.module) return v;
    v.module->resetPreset();
    korTweakRecorder dialog;
    v.module->OnCreateTweakComponents(&dialog);
    v.tubes = dialog.ofKind("tube");
    return v;
}
const korcTubeSettings& recordOf(const korTweakRecorder::Entry& e) {
    return *static_cast<const korcTubeSettings*>(e.pStruct);
}
// The first record of a module that the test asks for.
korcTubeSettings firstRecord(const std::string& module, bool (*fits)(const korcTubeSettings&)) {
    korTestEngine engine;
    Valves v = valvesOf(engine, module);
    for (const auto& e : v.tubes)
        if (fits(recordOf(e))) return recordOf(e);
    ADD_FAILURE() << module << " has no such valve";
    return {};
}
bool laterTriode(const korcTubeSettings& r) { return isTriodeType(r.valveType) && r.generation >= 35; }
bool earlierTriode(const korcTubeSettings& r) { return isTriodeType(r.valveType) && r.generation < 35; }
bool pentode(const korcTubeSettings& r) { return !isTriodeType(r.valveType); }

TEST(ValveTransfer, LegendTellsBiasGainMuAndThePlateVoltage) {
    const struct {
        int32_t configuration;
        float bias, idle, gain, mu, vpp, rp;
        std::vector<std::string> lines;
    } cases[] = {
        {0, -1.5f, 0.001f, 10.0f, 100.0f, 250.0f, 100.0f,
         {"Bias: -1.50 Volt, Idle current: 1.000 mA", "Voltage gain: 10.00 (19.93 dB)", "Tube has MU: 100.00",
          "VPP: 250.00 Volt, Plate voltage: 150.00 Volt"}},
        {2, -30.0f, 0.05f, 3.0f, 11.0f, 450.0f, 1.0f,
         {"Bias: -30.00 Volt, Idle current: 50.000 mA", "Tube has MU: 11.00"}},
        {3, -12.0f, 0.02f, 3.0f, 19.21f, 300.0f, 4.0f, {"Bias: -12.00 Volt, Idle current: 20.000 mA", "Tube has MU: 19.21"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configuration);
        EXPECT_EQ(korValveTransferLegend(c.configuration, c.bias, c.idle, c.gain, c.mu, c.vpp, c.rp), c.lines);
    }
    const auto silent = korValveTransferLegend(0, 0, 0, 0.0f, 1, 1, 1);
    ASSERT_EQ(silent.size(), 4u);
    EXPECT_EQ(silent[1].rfind("Voltage gain: 0.00 (-340282346638528859811704183484516925440.00 dB)", 0), 0u)
        << "no gain is no level";
}

TEST(ValveTransfer, CurveOfEachStageFamilyWithItsOperatingPointAndUnits) {
    const struct {
        const char* module;
        bool (*fits)(const korcTubeSettings&);
        bool later;
        const char* unit;
    } cases[] = {
        {"utl_tube", earlierTriode, false, "V (rel)"},
        {"amp_01", laterTriode, true, "V (rel)"},
        {"amp_01", pentode, false, "A"},
        {"amp_m18", pentode, false, "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.unit);
        const korcTubeSettings record = firstRecord(c.module, c.fits);
        const korcTubeSettings before = record;
        const korValveTransfer t = korValveTransferOf(record, 44100.0f);
        EXPECT_EQ(std::memcmp(&before, &record, sizeof record), 0) << "the record is only read";
        EXPECT_EQ(t.laterGeneration, c.later);
        EXPECT_STREQ(t.yUnit, c.unit);
        ASSERT_EQ(t.curve.size(), 4096u);
        EXPECT_LT(t.lo, t.hi);
        const auto [lo, hi] = std::minmax_element(t.curve.begin(), t.curve.end());
        ASSERT_GT(*hi - *lo, 0.0f) << "the valve bends its input";
        EXPECT_NEAR(t.yLow, *lo - 0.1f * (*hi - *lo), 1e-3f * (*hi - *lo));
        EXPECT_NEAR(t.yHigh, *hi + 0.1f * (*hi - *lo), 1e-3f * (*hi - *lo));
        // The marker lies on the curve as the graph spreads it over lo .. hi.
        const float at = (t.markerX - t.lo) / (t.hi - t.lo) * 4096.0f;
        if (!c.later) {
            ASSERT_GE(at, 0.0f);
            ASSERT_LT(at, 4095.0f);
            const int32_t i = static_cast<int32_t>(at);
            const float onCurve = t.curve[i] + (at - i) * (t.curve[i + 1] - t.curve[i]);
            EXPECT_NEAR(t.markerY, onCurve, 1e-3f * (*hi - *lo));
        }
        EXPECT_GT(t.idleCurrent, 0.0f);
        EXPECT_GT(t.voltageGain, 0.0f);
        ASSERT_EQ(t.legend.size(), record.configuration == 0 ? 4u : 2u);
        if (record.configuration == 0) {
            char expect[96];
            std::snprintf(expect, sizeof expect, "VPP: %.2f Volt, Plate voltage: %.2f Volt", record.vpp,
                          record.vpp - record.plateLoad * 1000.0f * t.idleCurrent);
            EXPECT_EQ(t.legend[3], expect);
        }
    }
}

// A push-pull pentode (amp_m12's 6L6GC pair at 480 V into 6 kOhm, class
// 0.99) as its stage works: its working point is the grid voltage where its
// current is 0.4 + 0.5 x class of the current its load line allows,
// 2 x VPP / (1000 x Z + 100). The curve is drawn as that current, through
// the idle current the legend tells, and the idle current follows the bias
// adjust to where the stage really rests.
TEST(ValveTransfer, PushPullPentodeShowsTheCurrentAtItsOwnWorkingPoint) {
    const korcTubeSettings record = firstRecord("amp_m12", [](const korcTubeSettings& r) {
        return r.valveType == 10 && r.configuration == 2;
    });
    ASSERT_EQ(record.vpp, 480.0f);
    ASSERT_EQ(record.plateLoad, 6.0f);
    const korValveTransfer t = korValveTransferOf(record, 44100.0f);
    const double rule = (0.4 + 0.5 * record.classAB) * 2.0 * 480.0 / (1000.0 * 6.0 + 100.0);
    EXPECT_NEAR(t.idleCurrent, rule, 1e-6);
    EXPECT_EQ(t.legend[0], "Bias: -3.29 Volt, Idle current: 140.852 mA");
    // Where the marker stands the curve reads the idle current.
    const float at = (t.markerX - t.lo) / (t.hi - t.lo) * 4096.0f;
    const int32_t i = static_cast<int32_t>(at);
    EXPECT_NEAR(t.curve[i] + (at - i) * (t.curve[i + 1] - t.curve[i]), t.idleCurrent, 1e-4);
    EXPECT_NEAR(t.markerY, t.idleCurrent, 1e-6);
    EXPECT_NEAR(t.curve.front(), 0.0f, 0.01f) << "the valve cut off at the bottom of the grid range";
    // A volt of bias adjust moves the working point: the stage rests there.
    korcTubeSettings adjusted = record;
    adjusted.biasAdjust = -5.0f;
    const korValveTransfer a = korValveTransferOf(adjusted, 44100.0f);
    EXPECT_NEAR(a.biasVoltage, t.biasVoltage - 5.0f, 1e-4);
    const float ai = (a.markerX - a.lo) / (a.hi - a.lo) * 4096.0f;
    const int32_t j = static_cast<int32_t>(ai);
    EXPECT_LT(a.idleCurrent, t.idleCurrent - 0.005f) << "further from the top of the curve";
    EXPECT_NEAR(a.curve[j] + (ai - j) * (a.curve[j + 1] - a.curve[j]), a.idleCurrent, 1e-4);
}

// One sine of amplitude 0.001 through a fresh stage: its gain in dB (8.656 ln).
double sineGainDb(const korcTubeSettings& record, bool later, double hz, float rate) {
    const int32_t n = static_cast<int32_t>(rate);
    double in = 0.0, out = 0.0;
    std::unique_ptr<korcTube35<double, 1>> a;
    std::unique_ptr<korcTube3<double, 1>> b;
    if (later) (a = std::make_unique<korcTube35<double, 1>>())->setup(rate, record);
    else (b = std::make_unique<korcTube3<double, 1>>())->setup(rate, record);
    for (int32_t i = 0; i < n; ++i) {
        const double x = 0.001 * std::sin(2.0 * M_PI * hz * i / rate);
        const double y = a ? a->tick(x, 1.0, 0) : b->tickOversampledFlushed(x, 1.0, 0);
        if (i < n / 2) continue;
        in += x * x;
        out += y * y;
    }
    return 4.328 * std::log(out / in);
}

TEST(ValveBode, SweepGivesOneResponseOfSixteenSweepsThatAgreesWithASineThroughTheStage) {
    const struct {
        const char* module;
        bool (*fits)(const korcTubeSettings&);
        int32_t configuration;  // -1: the record's own
        bool later;
        const char* title;
        float rate;  // the session's
    } cases[] = {
        {"amp_01", laterTriode, -1, true, "Bode diagram", 44100.0f},
        {"amp_01", laterTriode, 3, false, "Bode (frequency response)", 44100.0f},
        {"utl_tube", earlierTriode, -1, false, "Bode (frequency response)", 44100.0f},
        {"amp_01", laterTriode, -1, true, "Bode diagram", 48000.0f},
        {"utl_tube", earlierTriode, -1, false, "Bode (frequency response)", 48000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.title + " at " + std::to_string(c.rate));
        korcTubeSettings record = firstRecord(c.module, c.fits);
        if (c.configuration >= 0) record.configuration = c.configuration;
        const korValveBode bode = korMeasureValveBode(record, false, c.rate);
        EXPECT_EQ(bode.sampleRate, c.rate) << "the bins span to half the session's rate";
        EXPECT_EQ(bode.laterGeneration, c.later);
        EXPECT_STREQ(bode.title, c.title);
        EXPECT_EQ(bode.recorders, 2) << "the sweep and one probe";
        EXPECT_EQ(bode.cycles, 16);
        ASSERT_EQ(bode.gainDb.size(), 16384u);
        ASSERT_EQ(bode.phase.size(), 16384u);
        EXPECT_EQ(bode.gainDb[0], bode.gainDb[1]);
        EXPECT_EQ(bode.phase[0], bode.phase[1]);
        if (c.configuration >= 0) continue;  // the push-pull drive is not one valve's sine
        // Up to 20 kHz, where the stage's top roll-off sits: at the wrong
        // rate the bins would stand at other frequencies.
        for (double hz : {200.0, 1000.0, 5000.0, 15000.0, 20000.0}) {
            const size_t bin = static_cast<size_t>(std::lround(hz / (c.rate * 0.5) * 16384.0));
            EXPECT_NEAR(bode.gainDb[bin], sineGainDb(record, c.later, hz, c.rate), 0.5) << hz << " Hz";
        }
    }
}

TEST(ValveBode, ShiftMeasuresThePlatePlainStepOfTheEarlierStage) {
    const korcTubeSettings record = firstRecord("utl_tube", earlierTriode);
    EXPECT_TRUE(korMeasureValveBode(record, true, 44100.0f).plainStep);
    EXPECT_FALSE(korMeasureValveBode(firstRecord("amp_01", laterTriode), true, 44100.0f).plainStep)
        << "only the earlier stage";
}

// Every module hands its valve stages as their valve interface: the page
// calls that interface to read the corners and to set the stage up.
std::vector<std::string> modulesWithValves() {
    std::vector<std::string> names;
    korTestEngine engine;
    std::vector<MODULE_CORE_INFO> catalogue;
    korBuildModuleCatalogue(catalogue);
    for (const MODULE_CORE_INFO& slot : catalogue) {
        if (slot.isWithdrawn()) continue;
        if (!valvesOf(engine, slot.name).tubes.empty()) names.push_back(slot.name);
    }
    return names;
}

class ValveStages : public testing::TestWithParam<std::string> {};

TEST_P(ValveStages, LiveStageIsTheValveInterfaceOfTheRecordsStage) {
    korTestEngine engine;
    Valves v = valvesOf(engine, GetParam());
    ASSERT_FALSE(v.tubes.empty());
    for (size_t i = 0; i < v.tubes.size(); ++i) {
        SCOPED_TRACE(v.tubes[i].label);
        ASSERT_NE(v.tubes[i].pLive, nullptr);
        auto* stage = static_cast<Ux_korcTube*>(v.tubes[i].pLive);
        korcTubeSettings record = recordOf(v.tubes[i]);
        record.unbypassedCathode = korcTubeFlagTrue;
        stage->setup(44100.0f, record);
        EXPECT_EQ(stage->getBypassFrequency(), -1.0) << "the stage took the record";
        EXPECT_EQ(stage->getBypassGain(), 0.0);
        korcTubeSettings defaults;
        stage->defaultSettings(15, &defaults);
        EXPECT_EQ(defaults.valveType, 15);
        EXPECT_FLOAT_EQ(defaults.mu, 11.0f) << "EL34 constants";
    }
}
INSTANTIATE_TEST_SUITE_P(Catalogue, ValveStages, testing::ValuesIn(modulesWithValves()),
                         [](const auto& info) { return info.param; });

}  // namespace
