// amp_m22: the control laws as a table of cases; the gain pots as the split
// network loaded by the next grid (values and the level they give channel
// 2, measured); the channel switch keeping both channels' states; the valve
// defaults field by field, the unused record 6 and the spare record 9; the
// supply share that prepare writes and nothing else; defaults over a
// tone-stack page's edits; the tweak list; silence from a fresh prepare (the
// supply charging); the conformance suite with the golden default block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korM22Record.h"
#include "modules/korAmpCase.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

template <typename T>
class AmpM22 : public korAmpCase<T> {
protected:
    AmpM22() : korAmpCase<T>("amp_m22") {}
    korAmpInfo& info() { return korAmpInfoOf(*this->module); }
    float getF(int32_t id) {
        float v = -12345.0f;
        this->module->getParameterFloat(id, &v);
        return v;
    }
    // Steady level (dB) of a quiet tone, on the module's running state.
    double toneDb(double hz = 440.0, double level = 0.001) {
        korResponseMeter meter(48000.0);
        return meter.tone(korModuleSystem(*this->module), hz, level, 0.3, 0.2).gainDb;
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpM22, Precisions);

// The loaded split network of the gain pots: a 250 kOhm log pot (taper 0.1)
// at `position`, 470 kOhm across its lower leg.
double loadedMix(double position) {
    const double s = std::pow(0.1, 2.0 * (1.0 - position));
    const double ra = s * 250000.0, rb = 250000.0 - ra;
    const double rbLoaded = rb > 0.0 ? 1.0 / (1.0 / rb + 1.0 / 470000.0) : 1.0;
    return ra / (ra + rbLoaded);
}

TYPED_TEST(AmpM22, ControlLaws) {
    auto& m = this->prepared();
    korAmpInfo& a = this->info();
    // Right after prepare: channel 1, the stored knobs, 0 dB output.
    EXPECT_EQ(a.ampValue("channel1"), 1.0);
    EXPECT_NEAR(a.ampOutputGain() * 5.65, 0.02207, 1e-5);
    EXPECT_NEAR(a.ampOutputGain(), std::exp(-48.0 / 8.656), 1e-7);
    EXPECT_NEAR(a.ampValue("master1"), std::pow(0.3, 2.0 * 0.2), 1e-6);
    EXPECT_NEAR(a.ampValue("gainPosition1"), 0.505, 1e-6);
    const struct {
        int32_t id;
        float value;
        const char* what;  // "" = output gain x 5.65
        double expected;
        double tolerance;
    } cases[] = {
        {106, 10.0f, "gainPosition1", 1.0, 1e-6},   {106, 0.0f, "gainPosition1", 0.01, 1e-7},
        {106, 5.0f, "gainPosition1", 0.505, 1e-6},  {106, 20.0f, "gainPosition1", 1.99, 1e-5},
        {106, 0.0f, "gainMix1", loadedMix(0.01), 1e-6},
        {106, 5.0f, "gainMix1", loadedMix(0.505), 1e-5},
        {106, 10.0f, "gainMix1", 250000.0 / 250001.0, 1e-6},
        {106, 20.0f, "gainMix1", 250000.0 / 250001.0, 1e-6},  // the network holds its wiper to the top
        {107, 10.0f, "gainPosition2", 1.0, 1e-6},   {107, 0.0f, "gainPosition2", 0.01, 1e-7},
        {107, 5.0f, "gainMix2", loadedMix(0.505), 1e-5},
        {107, kNaN, "gainPosition2", (0.99 * 0.5 + 0.1) * 0.1, 1e-6},
        {23, -5.0f, "master1", 0.09, 1e-6},         {23, 0.0f, "master1", 0.09, 1e-6},
        {23, 5.0f, "master1", 0.3, 1e-6},           {23, 8.0f, "master1", 0.618, 5e-4},
        {23, 10.0f, "master1", 1.0, 1e-6},          {23, 15.0f, "master1", 1.0, 1e-6},
        {250, 0.0f, "master2", 0.09, 1e-6},         {250, 10.0f, "master2", 1.0, 1e-6},
        {28, 0.0f, "", 0.02207, 1e-5},              {248, 48.0f, "", 5.65, 1e-5},
        {106, 3.0f, "", 5.65, 1e-5},  // a gain knob re-applies the stored level
        {28, 8.656f, "", 5.65 * std::exp((8.656 - 48.0) / 8.656), 1e-6},
        {248, -3.4028235e38f, "", 0.0, 0.0},
        {23, 7.0f, "", 0.0, 0.0},  // a master knob re-applies the stored (silent) level
        {244, kNaN, "bass1", 0.5, 0.0},             {265, kInf, "treble2", 0.5, 0.0},
        {263, 3.0f, "bass1", 0.5, 0.0},  // channel 2's bass leaves channel 1's alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " = " + std::to_string(c.value) + " " + c.what);
        ASSERT_TRUE(m.setParameterFloat(c.id, c.value));
        const double v = *c.what ? a.ampValue(c.what) : a.ampOutputGain() * 5.65;
        EXPECT_NEAR(v, c.expected, c.tolerance);
    }
    // Stored as given, read back sanitised.
    ASSERT_TRUE(m.setParameterFloat(23, -5.0f));
    EXPECT_EQ(this->getF(23), -5.0f);
    EXPECT_EQ(korGetLE<float>(korPayloadOf(m).data() + 12), -5.0f);
    ASSERT_TRUE(m.setParameterFloat(244, kNaN));
    EXPECT_TRUE(std::isnan(korGetLE<float>(korPayloadOf(m).data() + 2160)));
    EXPECT_EQ(this->getF(244), 0.5f);
    // The switch: false plays channel 2 and stores 0.
    ASSERT_TRUE(m.setParameterBool(4, false));
    EXPECT_EQ(a.ampValue("channel1"), 0.0);
    EXPECT_EQ(korGetLE<int32_t>(korPayloadOf(m).data()), 0);
    bool b = true;
    EXPECT_TRUE(m.getParameterBool(4, &b));
    EXPECT_FALSE(b);
    // Ids this amp does not have answer false and write nothing.
    this->expectUnknownIds({0, 1, 162, 247, 266});
}

// Every id the panel sends is set and read back as sent.
TYPED_TEST(AmpM22, PanelIdsAnswered) {
    auto& m = this->prepared();
    this->expectPanelFloats({23, 106, 107, 244, 245, 246, 250, 263, 264, 265});
    for (bool v : {false, true}) {
        bool b = !v;
        EXPECT_TRUE(m.setParameterBool(4, v));
        EXPECT_TRUE(m.getParameterBool(4, &b));
        EXPECT_EQ(b, v);
    }
}

// Channel 2 takes the gain pot's loaded divider ratio as its level: at a
// quiet level the output moves by the ratio of two settings' ratios, and
// far more than the bare wiper share would give.
TYPED_TEST(AmpM22, ChannelTwoLevelFollowsTheLoadedDivider) {
    double db[2];
    const float knobs[2] = {2.0f, 8.0f};
    for (int i = 0; i < 2; ++i) {
        auto& m = this->prepared();
        m.setParameterBool(4, false);
        m.setParameterFloat(107, knobs[i]);
        db[i] = this->toneDb();
    }
    const double p2 = (0.99 * 2.0 + 0.1) * 0.1, p8 = (0.99 * 8.0 + 0.1) * 0.1;
    const double expected = 20.0 * std::log10(loadedMix(p8) / loadedMix(p2));
    const double wiperOnly = 20.0 * std::log10(std::pow(0.1, 2.0 * (1.0 - p8)) / std::pow(0.1, 2.0 * (1.0 - p2)));
    std::printf("amp_m22 channel 2, gain 2 -> 8: %.2f dB (loaded divider %.2f dB, wiper share %.2f dB)\n",
                db[1] - db[0], expected, wiperOnly);
    EXPECT_NEAR(db[1] - db[0], expected, 0.5);
    EXPECT_GT(std::fabs((db[1] - db[0]) - wiperOnly), 1.5);
}

// A channel that is not heard keeps its stages' states; the heard one runs;
// the shared part (LTP shelf, output stage, supply, transformer) runs for
// both.
TYPED_TEST(AmpM22, ChannelSwitchKeepsBothChannelsStates) {
    auto& m = this->prepared();
    korAmpInfo& a = this->info();
    this->run(2048);
    for (bool one : {false, true, false}) {
        ASSERT_TRUE(m.setParameterBool(4, one));
        const char* idle = one ? "hash:channel2" : "hash:channel1";
        const char* busy = one ? "hash:channel1" : "hash:channel2";
        const double idleBefore = a.ampValue(idle), busyBefore = a.ampValue(busy), shared = a.ampValue("hash:shared");
        const std::vector<double> y = this->run(2048);
        EXPECT_EQ(a.ampValue(idle), idleBefore) << one;
        EXPECT_NE(a.ampValue(busy), busyBefore) << one;
        EXPECT_NE(a.ampValue("hash:shared"), shared) << one;
        EXPECT_GT(korRms(y, 1024), 1e-4) << one;
    }
}

// The valve records as the defaults write them (offset in the record,
// value), every field named for the stage; record 6 all zero.
TYPED_TEST(AmpM22, ValveDefaults) {
    korTestEngine engine(48000.0f);
    auto m = korMakeSeededAmp<TypeParam>("amp_m22", &engine);
    const std::vector<uint8_t> p = korPayloadOf(*m);
    struct Field {
        int n, at;
        double value;
        bool isInt;
    };
    const Field fields[] = {
        // V1 A
        {0, 0, 1, true}, {0, 40, 182, false}, {0, 96, 100, false}, {0, 88, 1.5, false}, {0, 124, 2006, true},
        {0, 112, 55, false}, {0, 24, 140, false}, {0, 116, -3.3, false}, {0, 152, 35, true},
        // V1 B
        {1, 40, 182, false}, {1, 96, 100, false}, {1, 88, 1.5, false}, {1, 92, 22, false}, {1, 112, 0, false},
        {1, 24, 18, false}, {1, 124, 0, true},
        // V2 A
        {2, 40, 182, false}, {2, 92, 22, false}, {2, 112, 61, false}, {2, 24, 340, false}, {2, 116, -2, false},
        // V2 B
        {3, 92, 47, false}, {3, 112, 0, false}, {3, 24, 2, false}, {3, 116, -4.71, false},
        // channel 1 pair
        {4, 0, 1, true}, {4, 40, 220, false}, {4, 96, 94, false}, {4, 116, -3, false}, {4, 88, 1.6, false},
        {4, 124, 2006, true}, {4, 112, 2, false}, {4, 24, 25, false},
        {5, 96, 100, false}, {5, 84, 1.0, false}, {5, 116, -3, false}, {5, 24, 25, false},
        // channel 2 pair
        {7, 96, 94, false}, {7, 116, 0, false}, {7, 24, 2, false}, {7, 124, 2006, true},
        {8, 96, 100, false}, {8, 84, 0.0, false}, {8, 24, 2, false},
        // the spare record
        {9, 40, 220, false}, {9, 96, 94, false}, {9, 88, 1.62, false}, {9, 112, 0, false}, {9, 24, 2, false},
        // output stage
        {10, 0, 8, true}, {10, 60, 2, true}, {10, 28, 5, true}, {10, 40, 290, false}, {10, 88, 0, false},
        {10, 112, 1.5, false}, {10, 124, 2006, true}, {10, 44, 2006, true}, {10, 32, -11, false},
        {10, 56, 1.0, false}, {10, 96, 3.9, false},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE("record " + std::to_string(f.n) + " byte " + std::to_string(f.at));
        const uint8_t* at = p.data() + 20 + 180 * f.n + f.at;
        if (f.isInt)
            EXPECT_EQ(korGetLE<int32_t>(at), static_cast<int32_t>(f.value));
        else
            EXPECT_EQ(korGetLE<float>(at), static_cast<float>(f.value));
    }
    for (int i = 0; i < 180; ++i) EXPECT_EQ(p[1100 + static_cast<size_t>(i)], 0) << i;
    EXPECT_EQ(m->getDefaultCabinet(), "Second Collection/Ember 1x12/Mic A 7in/Cone (a).ewav");
}

// After prepare the payload differs from the defaults only in the supply
// share (0.95 of the default supply) of the nine records that feed stages.
TYPED_TEST(AmpM22, PrepareWritesOnlyTheSupplyShare) {
    korTestEngine engine(48000.0f);
    const std::vector<uint8_t> fresh = korPayloadOf(*korMakeSeededAmp<TypeParam>("amp_m22", &engine));
    auto& m = this->prepared();
    const std::vector<uint8_t> p = korPayloadOf(m);
    ASSERT_EQ(p.size(), 2820u);
    std::vector<size_t> changed;
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i] != fresh[i]) changed.push_back(i);
    for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 10}) {
        const size_t at = 20 + 180 * static_cast<size_t>(n) + 36;
        EXPECT_EQ(korGetLE<float>(p.data() + at), 0.95f) << n;
        std::erase_if(changed, [at](size_t i) { return i >= at && i < at + 4; });
    }
    EXPECT_TRUE(changed.empty()) << changed.size() << " more bytes, the first at " << (changed.empty() ? 0 : changed[0]);
    EXPECT_EQ(korGetLE<float>(p.data() + 20 + 180 * 9 + 36), korGetLE<float>(fresh.data() + 20 + 180 * 9 + 36));
}

// The defaults again over a payload whose tone-stack pages changed component
// bytes: the knobs and the circuit come back, the components stay.
TYPED_TEST(AmpM22, DefaultsKeepToneStackComponents) {
    auto& m = this->prepared();
    std::vector<uint8_t> p = korPayloadOf(m);
    for (size_t tone : {2160u, 2308u}) {
        korPutLE<float>(p.data() + tone, 9.0f);
        korPutLE<int32_t>(p.data() + tone + 16, 3);
        korPutLE<float>(p.data() + tone + 40, 4.7f);  // a component value of the page
    }
    p[2700] = 0x5a;
    m.OnSetPreset(p.data(), static_cast<int32_t>(p.size()));
    m.OnSetPreset(nullptr, 0);
    const std::vector<uint8_t> q = korPayloadOf(m);
    EXPECT_EQ(korGetLE<float>(q.data() + 2160), 6.0f);
    EXPECT_EQ(korGetLE<int32_t>(q.data() + 2176), 23);
    EXPECT_EQ(korGetLE<float>(q.data() + 2308), 5.0f);
    EXPECT_EQ(korGetLE<int32_t>(q.data() + 2324), 24);
    EXPECT_EQ(korGetLE<float>(q.data() + 2200), 4.7f);
    EXPECT_EQ(korGetLE<float>(q.data() + 2348), 4.7f);
    EXPECT_EQ(q[2700], 0x5a);
}

// A single-ended output record prepares the transformer for it; push-pull
// does not (the transformer runs in both cases, no by-pass).
TYPED_TEST(AmpM22, SingleEndedOutputReachesTheTransformer) {
    auto& m = this->prepared();
    const std::vector<double> pushPull = this->run(4800, 440.0, 0.2);
    this->reprepareWith(20 + 180 * 10 + 60, int32_t{3});
    const std::vector<double> single = this->run(4800, 440.0, 0.2);
    EXPECT_EQ(this->info().ampValue("transformerBypass"), 0.0);
    EXPECT_GT(korRms(single, 2400), 1e-5);
    EXPECT_GT(std::fabs(korRmsDb(single, 2400) - korRmsDb(pushPull, 2400)), 0.1);
    (void)m;
}

// Fourteen stages in eight columns, both channels side by side, then the
// supply, transformer and signal pages; every record is the payload's own.
TYPED_TEST(AmpM22, TweakList) {
    auto& m = this->prepared();
    korTweakRecorder d;
    EXPECT_EQ(m.OnCreateTweakComponents(&d), 1);
    std::vector<std::string> rows;
    for (const auto& e : d.entries) rows.push_back(e.kind + ":" + e.label + "@" + std::to_string(e.column));
    const std::vector<std::string> expected = {
        "tube:V1 A@0", "tube:V2 A@0", "tube:V1 B@1", "tube:V2 B@1", "picture:@2", "tonestack:Tonestack@3",
        "tonestack:Tonestack@3", "picture:@4", "tube:LTP (Positive input)@5", "tube:LTP (Negative input)@5",
        "tube:LTP (Positive input)@5", "tube:LTP (Negative input)@5", "picture:@6", "tube:Output stage@7",
        "powersupply:Power supply@-1", "transformer:Output transformer@-1", "signalio:Signal input / output@8"};
    EXPECT_EQ(rows, expected);
    const int32_t records[] = {0, 2, 1, 3, 4, 5, 7, 8, 10};
    const auto tubes = d.ofKind("tube");
    ASSERT_EQ(tubes.size(), 9u);
    for (size_t i = 0; i < tubes.size(); ++i) {
        EXPECT_NE(tubes[i].pLive, nullptr) << i;
        auto* rec = static_cast<korcTubeSettings*>(tubes[i].pStruct);
        rec->vpp = 123.0f;
        EXPECT_EQ(korGetLE<float>(korPayloadOf(m).data() + 20 + 180 * records[i] + 40), 123.0f) << i;
    }
    const auto tones = d.ofKind("tonestack");
    ASSERT_EQ(tones.size(), 2u);
    static_cast<korcTonestackSettings*>(tones[1].pStruct)->bass = 1.5f;
    EXPECT_EQ(korGetLE<float>(korPayloadOf(m).data() + 2308), 1.5f);
    for (const auto& e : d.ofKind("picture")) EXPECT_EQ(e.image, "tweak_arrow_right.png");
}

// Silence into a freshly prepared amp: the rectifier supply starts
// discharged and charges within the first half second (the stages' idle
// points follow it), then the start dies away.
TYPED_TEST(AmpM22, SilenceFromPrepareDiesAway) {
    this->prepared();
    this->expectStartDiesAway();
}

}  // namespace

KOR_MODULE_CONFORMANCE(AmpM22, .name = "amp_m22",
                       .golden = {{0, korGolden::Int, 2006},
                                  {4, korGolden::Float, 5.0},
                                  {8, korGolden::Float, 8.0},
                                  {12, korGolden::Float, 8.0},
                                  {16, korGolden::Float, 4.5},
                                  {20, korGolden::Skip, 0, 1080},   // records 0..5 (test_amp_m22.cpp)
                                  // record 6 (1100..1279) stays zero
                                  {1280, korGolden::Skip, 0, 580},  // records 7..9, record 10 up to VPP
                                  {1860, korGolden::Float, 290.0},
                                  {1864, korGolden::Skip, 0, 136},
                                  {2000, korGolden::Float, 0.0},
                                  {2004, korGolden::Int, 2},
                                  {2008, korGolden::Skip, 0, 12},   // drain and charge of supply template 2
                                  {2020, korGolden::Float, 22.0},
                                  {2024, korGolden::Int, 2006},
                                  {2028, korGolden::Float, 0.1},
                                  {2084, korGolden::Int, 3},
                                  {2088, korGolden::Skip, 0, 20},   // transformer, matching 3
                                  {2160, korGolden::Float, 6.0},
                                  {2164, korGolden::Float, 4.0},
                                  {2168, korGolden::Float, 6.0},
                                  {2176, korGolden::Int, 23},
                                  {2308, korGolden::Float, 5.0},
                                  {2312, korGolden::Float, 5.0},
                                  {2316, korGolden::Float, 5.0},
                                  {2324, korGolden::Int, 24},
                                  {2456, korGolden::Float, 0.5},
                                  {2460, korGolden::Skip, 0, 240}},  // signal stage defaults, every band off
                       .settlesToZero = false)
