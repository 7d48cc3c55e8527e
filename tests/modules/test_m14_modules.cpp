// pre_m14 and amp_m14 (one family layer, so every case runs on both): the
// stored controls after construction, control laws as tables of cases, the
// channel selection through the parameter entry (with none selected),
// stored values applied at prepare, a second prepare changing nothing, the
// paths by measurement (the crunch/ultra parts stand still on Clean), the
// supply share, the feedback of each, the tweak list; the conformance suite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "korAmpModuleFixture.h"
#include "modules/amp/korM14Family.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Adds the amp family's shorthands to the shared fixture. Every TYPED_TEST below runs once per
// precision and then loops over both module names, so each case covers four combinations.
template <typename T>
class PreM14 : public korAmpModuleFixture<T> {
public:
    Ux_miscCoreAccess& prepared(const char* name, float rate = 48000.0f) { return this->make(name, rate); }
    // The base class depends on T, so "template" is needed for the compiler to read the angle
    // brackets as template arguments.
    korM14Record record() { return this->template recordAs<korM14Record>(); }
    // This one-argument overload hides the base class's output, so the call has to name the base
    // explicitly. It fixes the tone, so two renders of the same length can be compared sample for
    // sample.
    std::vector<double> output(int32_t frames = 2400) { return korAmpModuleFixture<T>::output(frames, 440.0, 0.3); }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PreM14, Precisions);

const char* const kModules[] = {"pre_m14", "amp_m14"};

// Reads the controls from a module that has only been constructed, never prepared, so the values
// come from the stored record and not from anything prepare works out.
TYPED_TEST(PreM14, StoredControlsReadBackAfterConstruction) {
    for (const char* name : kModules) {
        SCOPED_TRACE(name);
        korTestEngine engine(48000.0f);
        this->module = korCreateRegisteredModule<TypeParam>(name, &engine);
        const struct {
            int32_t id;
            float v;
        } floats[] = {{106, 5.0f}, {107, 5.0f}, {23, 10.0f}, {247, 5.0f}, {261, 10.0f},
                      {205, 3.0f}, {28, 0.0f},  {1, 10.0f},  {2, 6.0f}};
        // Exact comparison is fine here: each expected value is a small whole number that a float
        // holds without rounding.
        for (const auto& f : floats) EXPECT_EQ(this->getF(f.id), f.v) << f.id;
        // Ids 180, 181 and 182 are the Ultra, Crunch and Clean selectors, so a new module starts
        // on Ultra alone.
        EXPECT_TRUE(this->getB(180));
        EXPECT_FALSE(this->getB(181));
        EXPECT_FALSE(this->getB(182));
        EXPECT_TRUE(this->getB(183));
        // A marker value: a refused read must return false and also leave the caller's variable as
        // it was.
        float untouched = -7.0f;
        EXPECT_FALSE(this->module->getParameterFloat(199, &untouched));
        EXPECT_EQ(untouched, -7.0f);
        // The module holds state tied to this pass's local engine but lives in the fixture, so it
        // is released before the engine goes out of scope.
        this->module.reset();
    }
}

// Checks the values prepare derives from the stored controls, then moves one control at a time and
// reads back the derived value it governs. Settings are not undone between cases, so a row relies
// on the rows before it not touching the value it names.
TYPED_TEST(PreM14, DefaultRunsUltraAndTheControlLawsHold) {
    for (const char* name : kModules) {
        SCOPED_TRACE(name);
        this->prepared(name);
        // The path value is 0 for Clean, 1 for Crunch (also used when no channel is selected) and
        // 2 for Ultra.
        EXPECT_EQ(this->value("path"), 2.0);
        EXPECT_NEAR(this->value("coupling.hz"), 714.0, 1e-3);
        EXPECT_NEAR(this->value("driveVolume"), 0.2, 1e-6);
        EXPECT_NEAR(this->value("master"), 1.0, 1e-6);
        EXPECT_NEAR(this->value("gain.level"), 0.1852, 1e-4);
        EXPECT_NEAR(this->value("gain.hz"), 14469.0, 30.0);
        // A level of -55 dB turned into a gain with the divisor 8.656, which gives about 0.00174.
        EXPECT_NEAR(this->info().ampOutputGain(), std::exp(-55.0 / 8.656), 1e-7);
        EXPECT_NEAR(this->value("resonance.gain"), -17.0,
                    1e-4);  // stored resonance 10 applied at prepare
        EXPECT_NEAR(this->value("presence.mix"), 0.9, 1e-6);
        // Several rows are points on simple curves of the 0 to 10 control v. The drive volume
        // follows 0.2^(2 - v/5), giving 0.04, 0.2 and 1; the master follows 0.3^(2 - v/5), giving
        // 0.09, 0.3 and 1; the presence mix follows 1 - 0.1^(v/5), giving 0, 0.9 and 0.99. An
        // infinite master setting is used as 0.5, hence the exponent 2 - 0.5/5 = 1.9. The gain
        // rows trade level for frequency: 0.1852 x 14469 and 0.8197 x 3269 are both about 2680.
        const struct {
            int32_t id;
            float v;
            const char* what;
            double expected, tolerance;
        } cases[] = {
            {261, 10.0f, "resonance.hz", 43.6, 0.1},
            {261, 10.0f, "resonance.gain", -17.0, 1e-4},
            {261, 5.0f, "resonance.hz", 74.8, 0.1},
            {261, 5.0f, "resonance.gain", -1.3, 1e-4},
            {261, 0.0f, "resonance.hz", 697.0, 1.0},
            {261, 0.0f, "resonance.gain", -0.065, 1e-4},
            {106, 10.0f, "gain.level", 0.8197, 1e-4},
            {106, 10.0f, "gain.hz", 3269.0, 5.0},
            {107, 0.0f, "driveVolume", 0.04, 1e-6},
            {107, 5.0f, "driveVolume", 0.2, 1e-6},
            {107, 10.0f, "driveVolume", 1.0, 1e-6},
            {23, 0.0f, "master", 0.09, 1e-6},
            {23, 5.0f, "master", 0.3, 1e-6},
            {23, 10.0f, "master", 1.0, 1e-6},
            {23, kInf, "master", std::pow(0.3, 1.9), 1e-6},
            {247, 0.0f, "presence.mix", 0.0, 1e-7},
            {247, 10.0f, "presence.mix", 0.99, 1e-6},
            {205, 7.0f, "gate.control", 7.0, 0.0},
            {183, 0.0f, "coupling.hz", 1480.0, 1e-3},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.v) + " " + c.what);
            // Id 183 is the one switch in the table and goes through the bool entry, always as
            // false; its float column is not used.
            if (c.id == 183)
                ASSERT_TRUE(this->module->setParameterBool(c.id, false));
            else
                ASSERT_TRUE(this->module->setParameterFloat(c.id, c.v));
            EXPECT_NEAR(this->value(c.what), c.expected, c.tolerance);
        }
        // Setting 248 to 0 leaves the output gain where prepare put it, at about 0.00174.
        ASSERT_TRUE(this->module->setParameterFloat(248, 0.0f));
        EXPECT_NEAR(this->info().ampOutputGain(), 0.00174, 1e-5);
        // Infinity is stored as set and read back made safe.
        EXPECT_TRUE(std::isinf(this->record().drive));
        // Reading makes the infinity 0.5, the same value the master law was worked out from above.
        EXPECT_EQ(this->getF(23), 0.5f);
        // Ids without a settable control answer false instead of being silently accepted.
        EXPECT_FALSE(this->module->setParameterFloat(199, 1.0f));
        EXPECT_FALSE(this->module->setParameterFloat(4, 1.0f));
    }
}

// Walks the three selector switches through a fixed sequence and then checks which channel's
// fields the shared control ids reach. The steps depend on each other, since each starts from the
// selection the last one left.
TYPED_TEST(PreM14, ChannelSelectionThroughTheParameters) {
    for (const char* name : kModules) {
        SCOPED_TRACE(name);
        this->prepared(name);
        auto& m = *this->module;
        // One switch change with the three flags and the path expected after it. Switching a
        // channel on clears the other two; switching the selected one off leaves all three off and
        // does not go back to an earlier channel.
        struct Step {
            int32_t id;
            bool on;
            bool ultra, crunch, clean;
            double path;
        } steps[] = {
            {182, true, false, false, true, 0.0},
            {181, true, false, true, false, 1.0},
            {180, true, true, false, false, 2.0},
            {182, true, false, false, true, 0.0},
            {182, false, false, false, false, 1.0},  // none: the crunch/ultra path
                                                     // with Crunch
            {180, true, true, false, false, 2.0},
            {180, false, false, false, false, 1.0},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(std::to_string(s.id) + (s.on ? " on" : " off"));
            ASSERT_TRUE(m.setParameterBool(s.id, s.on));
            EXPECT_EQ(this->getB(180), s.ultra);
            EXPECT_EQ(this->getB(181), s.crunch);
            EXPECT_EQ(this->getB(182), s.clean);
            EXPECT_EQ(this->value("path"), s.path);
        }
        // None selected: the Crunch fields are served, stored and played.
        ASSERT_TRUE(m.setParameterFloat(1, 3.0f));
        // The last step switched Ultra off, so these ids must now land in the Crunch fields even
        // though the Crunch flag itself is 0.
        ASSERT_TRUE(m.setParameterFloat(106, 10.0f));
        ASSERT_TRUE(m.setParameterFloat(107, 10.0f));
        ASSERT_TRUE(m.setParameterBool(183, false));
        korM14Record r = this->record();
        EXPECT_EQ(r.tonestacks[korM14Crunch].bass, 3.0f);
        EXPECT_EQ(r.crunchGain, 10.0f);
        EXPECT_EQ(r.crunchVolume, 10.0f);
        EXPECT_EQ(r.crunchTypeD, 0);
        // Ultra's gain still has its default, which shows that the 10 written through id 106 did
        // not go to the previously selected channel.
        EXPECT_EQ(r.ultraGain, 5.0f);
        EXPECT_EQ(this->getF(1), 3.0f);
        EXPECT_EQ(this->getF(107), 10.0f);
        EXPECT_FALSE(this->getB(183));
        // The same id has a different range per channel: 10 on Crunch gives the level that 5 gives
        // on Ultra, where 10 would give 0.8197.
        EXPECT_NEAR(this->value("gain.level"), 0.1852,
                    1e-4);  // Crunch gain 10: 50 kohm
        EXPECT_NEAR(this->value("gain.hz"), 14469.0, 30.0);
        EXPECT_NEAR(this->value("driveVolume"), 1.0, 1e-6);
        EXPECT_NEAR(this->value("coupling.hz"), 1480.0, 1e-3);
        // Clean: 106 stores the clean gain only, 107 reads 0, 183 stores nothing.
        ASSERT_TRUE(m.setParameterBool(182, true));
        // Taken after Clean is selected, so the change of the selector flags does not count as a
        // difference in the comparison below.
        const korM14Record before = this->record();
        ASSERT_TRUE(m.setParameterFloat(106, 7.0f));
        // These two calls answer true although they store nothing on Clean: a known id is accepted
        // even when the channel has no field for it.
        ASSERT_TRUE(m.setParameterFloat(107, 2.0f));
        ASSERT_TRUE(m.setParameterBool(183, true));
        r = this->record();
        EXPECT_EQ(r.cleanGain, 7.0f);
        // Puts the old clean gain back so that the remaining bytes of the two records can be
        // compared in one go; any other field that moved would show up.
        r.cleanGain = before.cleanGain;
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << "only the clean gain changed";
        EXPECT_EQ(this->getF(107), 0.0f);
        // The same curve as the drive volume, here with the clean gain of 7: the exponent is 2 -
        // 7/5 = 0.6, so the mix is about 0.381.
        EXPECT_NEAR(this->value("clean.mix"), std::pow(0.2, 0.6), 1e-6);
    }
}

TYPED_TEST(PreM14, PrepareTakesTheChannelFromTheRecordOnly) {
    for (const char* name : kModules) {
        SCOPED_TRACE(name);
        this->prepared(name);
        auto& m = *this->module;
        // Clean is chosen first on purpose. It has path 0, so a selection carried over from before
        // the new record would be told apart from the expected path 1.
        ASSERT_TRUE(m.setParameterBool(182, true));
        EXPECT_EQ(this->value("path"), 0.0);
        // A program whose record selects no channel: Crunch, not the old Clean.
        korM14Record r = this->record();
        // Only the three selector flags change; the rest of the record goes back in as it was
        // read.
        r.ultraSelected = r.crunchSelected = r.cleanSelected = 0;
        m.OnSetPreset(&r, sizeof r);
        // The new record is loaded before this pair of calls, so the path checked next is the one
        // prepare sets up from it.
        m.unprepare();
        m.prepare();
        EXPECT_EQ(this->value("path"), 1.0);
        // Prepare writes the supply's direct share into every valve record.
        r = this->record();
        // The record stores floats, so the measured share is narrowed to float before the
        // comparison.
        for (int32_t n = 0; n < korM14ValveCount; ++n)
            EXPECT_FLOAT_EQ(r.valves[n].secondSupplyFactor, static_cast<float>(this->value("share"))) << n;
        // A second prepare sets up the same state as the first: the same sound.
        this->prepared(name);
        const std::vector<double> once = this->output();
        // Starts over through prepared() so that the first render leaves no history in the second,
        // then adds one more unprepare and prepare. The samples must match exactly, with no
        // tolerance.
        this->prepared(name);
        this->module->unprepare();
        this->module->prepare();
        EXPECT_EQ(this->output(), once);
    }
}

// Compares the two modules with each other rather than against a fixed number, since only the
// ratio of their feedback amounts is laid down here.
TYPED_TEST(PreM14, TheAmpFeedsBackHalfOfWhatThePreampDoes) {
    this->prepared("pre_m14");
    const double pre = this->info().ampFeedbackAmount();
    this->prepared("amp_m14");
    const double amp = this->info().ampFeedbackAmount();
    // Guards the division below: a preamp without feedback would make the ratio meaningless.
    EXPECT_NE(pre, 0.0);
    // 0.9f widened to double is about 0.899999976, so the expected ratio is a hair under one half,
    // well inside the tolerance.
    EXPECT_NEAR(amp / pre, 0.5 * static_cast<double>(0.9f) / 0.9, 1e-6);
    ASSERT_TRUE(this->module->setParameterFloat(248, 0.0f));
    EXPECT_NEAR(this->info().ampOutputGain(), std::exp(-55.0 / 8.656), 1e-7);
}

TYPED_TEST(PreM14, CleanLeavesTheCrunchUltraPartsStill) {
    for (const char* name : kModules) {
        SCOPED_TRACE(name);
        this->prepared(name);
        auto& m = *this->module;
        ASSERT_TRUE(m.setParameterBool(182, true));
        // A digest of the drive section's state, taken after the switch to Clean so that the
        // switch itself is not counted as movement.
        const double still = this->value("hash:drive");
        this->run(4096);
        EXPECT_EQ(this->value("hash:drive"), still);
        ASSERT_TRUE(m.setParameterBool(180, true));
        this->run(256);
        // The digest has to move once Ultra runs; otherwise the equality above could hold simply
        // because it never changes.
        EXPECT_NE(this->value("hash:drive"), still);
        // Both paths sound: a 440 Hz tone passes with a finite, audible level.
        for (int32_t id : {182, 181, 180}) {
            ASSERT_TRUE(m.setParameterBool(id, true));
            korTestBuffers<TypeParam> buf(9600);
            buf.sine(0, 440.0, 48000.0, 0.3);
            m.process(buf.get(), 9600, 1);
            double peak = 0.0;
            // The peak is taken over the second half only: the first 4800 samples, 100 ms at 48
            // kHz, give the channel change time to settle. The other 100 ms hold 44 periods of the
            // tone.
            for (int32_t i = 4800; i < 9600; ++i)
                peak =
                    std::max(peak, std::fabs(static_cast<double>(buf.get()->buffers[0].template data<TypeParam>()[i])));
            EXPECT_GT(peak, 1e-4) << id;
            EXPECT_LT(peak, 10.0) << id;
        }
    }
}

// Lets the module describe its tweak page to a recorder instead of a real window, then checks the
// order, number and labels of what was recorded. The module is not prepared for this.
TEST(PreM14Tweaks, SixteenColumnsThenTheTopRow) {
    for (const char* name : kModules) {
        SCOPED_TRACE(name);
        korTestEngine engine(48000.0f);
        auto m = korCreateRegisteredModule<float>(name, &engine);
        korTweakRecorder d;
        EXPECT_EQ(m->OnCreateTweakComponents(&d), 1);
        std::vector<std::string> tubes;
        for (const auto& e : d.ofKind("tube")) tubes.push_back(e.label);
        const std::vector<std::string> expected = {"Triode (V1A)",         "Triode (V1B)",         "Triode (V2A)",
                                                   "Triode (V2B)",         "Triode (V3A)",         "Triode (V3B)",
                                                   "LTP (Positive input)", "LTP (Negative input)", "Output stage"};
        EXPECT_EQ(tubes, expected);
        EXPECT_EQ(d.iCurrentColumn, 16);
        // Asserted rather than expected, because the next line indexes the list and must not run
        // on a shorter one.
        ASSERT_EQ(d.ofKind("tonestack").size(), 3u);
        EXPECT_EQ(d.ofKind("tonestack")[1].label, "Tonestack Ultra");
        for (const char* k : {"powersupply", "transformer", "nfb", "signalio"}) EXPECT_EQ(d.ofKind(k).size(), 1u) << k;
        // Each tube entry must already carry a live pointer, even though the module has not been
        // prepared.
        for (const auto& e : d.ofKind("tube")) EXPECT_NE(e.pLive, nullptr) << e.label;
        EXPECT_EQ(d.entries.back().kind, "signalio");
    }
}

// The default payload; the first triode's record is checked where the two
// modules differ (the one-table stage's marker 35 at record byte 152 and mu).
std::vector<korGoldenField> m14Golden(bool oneTable) {
    // Each entry gives a byte offset, a kind and the expected value; a skip also gives a length.
    // The skip at 4 for 1620 bytes therefore ends at 1624, where the next entry starts. From 1624
    // on, three groups with the same layout follow at a spacing of 148 bytes.
    std::vector<korGoldenField> g = {
        {0, korGolden::Int, 2006},           {4, korGolden::Skip, 0, 1620},  // valve records (their own defaults)
        {1624, korGolden::Float, 10.0},      {1628, korGolden::Float, 7.0},
        {1632, korGolden::Float, 10.0},      {1640, korGolden::Int, 17},
        {1772, korGolden::Float, 10.0},      {1776, korGolden::Float, 6.0},
        {1780, korGolden::Float, 10.0},      {1788, korGolden::Int, 16},
        {1920, korGolden::Float, 10.0},      {1924, korGolden::Float, 6.0},
        {1928, korGolden::Float, 10.0},      {1936, korGolden::Int, 15},
        {2068, korGolden::Float, 10.0},      {2072, korGolden::Float, 5.0},
        {2076, korGolden::Float, 5.0},       {2080, korGolden::Float, 5.0},
        {2084, korGolden::Float, 5.0},       {2088, korGolden::Float, 10.0},
        {2092, korGolden::Float, 5.0},       {2096, korGolden::Float, 10.0},
        {2100, korGolden::Skip, 0, 80},  // supply template 4, 5 uF taps
        {2180, korGolden::Float, 1.0},       {2184, korGolden::Float, 0.0},
        {2188, korGolden::Int, -1},          {2192, korGolden::Float, 10.0},
        {2196, korGolden::Float, 12000.0},   {2200, korGolden::Float, 0.05},
        {2204, korGolden::Float, 0.5},       {2208, korGolden::Float, 0.0003},
        {2264, korGolden::Int, 2006},        {2268, korGolden::Int, 0},
        {2272, korGolden::Int, 0},           {2276, korGolden::Int, 2006},
        {2280, korGolden::Int, 2006},        {2284, korGolden::Float, 6500.0},
        {2288, korGolden::Float, 0.7},       {2292, korGolden::Float, -5.0},
        {2296, korGolden::Float, 1.0},       {2300, korGolden::Float, 1680000.0},
        {2304, korGolden::Float, 1000000.0}, {2308, korGolden::Float, 3.0},
        {2312, korGolden::Float, 1e-9},      {2320, korGolden::Float, 1000.0},
        {2324, korGolden::Float, 10.0},      {2348, korGolden::Float, 0.2},
        {2352, korGolden::Skip, 0, 240}};
    if (oneTable) {
        // Splits the long skip so that two fields of the first valve record can be checked. The
        // pieces still meet end to end: 4 + 4 = 8, 12 + 144 = 156 and 160 + 1464 = 1624. Payload
        // byte 156 is byte 152 of a record that starts at 4.
        g[1] = {4, korGolden::Skip, 0, 4};
        g.insert(g.begin() + 2, {{8, korGolden::Float, 103.44},
                                 {12, korGolden::Skip, 0, 144},
                                 {156, korGolden::Int, 35},
                                 {160, korGolden::Skip, 0, 1464}});
    }
    return g;
}

}  // namespace

// The two-table stages start with a decaying transient after set-up, so
// silence has to die away rather than be exact; after a burst their bias
// loops keep a residue near -65 dB for about 2.5 s. The stages latch their
// idle point from whichever channel runs first, so different signals on the
// two channels are not yet independent.
KOR_MODULE_CONFORMANCE(PreM14, .name = "pre_m14", .golden = m14Golden(false), .channelsIndependent = false,
                       .tailSeconds = 3.5, .settlesToZero = false, .moduleCategory = KOR_CATEGORY_AMPS)
KOR_MODULE_CONFORMANCE(AmpM14, .name = "amp_m14", .golden = m14Golden(true), .channelsIndependent = false,
                       .tailSeconds = 3.5, .settlesToZero = false)
