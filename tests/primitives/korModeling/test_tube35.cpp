// One-table valve stage: set-up results, gain and distortion of the
// per-sample step, odd inputs, and agreement of the three instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "primitives/korModeling/korcTube35.h"
#include "primitives/korModeling/korcTube35Plain.h"
#include "primitives/korModeling/korcTubeDetail.h"
#include "tests/kit/korAllocCounter.h"
#include "tests/kit/korResponseMeter.h"
#include "tests/primitives/korModeling/test_tube_helpers.h"

namespace {

// Has to match the default rate of makeStage: the meter and the hand-made sines count time by
// kRate, so a stage set up at another rate would have its filter corners measured at the wrong
// frequencies.
constexpr double kRate = 44100.0;

// Builds a stage ready to tick. Without `edited` the record comes from the stage's defaults for
// `valveType`; with it, `valveType` is ignored and the caller's record is copied, so repairs made
// by the set-up never reach the caller.
template <typename Stage>
std::unique_ptr<Stage> makeStage(int valveType, uint64_t seed = 7, float rate = 44100.0f,
                                 korcTubeSettings* edited = nullptr) {
    auto st = std::make_unique<Stage>();
    // Must come before setup, which draws the top section's corner from this generator. Stages
    // given equal seeds and records can then be compared value by value.
    st->seedRandom(seed);
    korcTubeSettings s;
    if (edited) {
        s = *edited;
    } else {
        st->defaultSettings(valveType, &s);
    }
    st->setup(rate, &s);
    return st;
}

// The stage's channel 0 as a system for the response meter.
template <typename Stage>
korMonoSystem channel0(Stage& st) {
    using T = decltype(st.gain);
    // The lambda holds the stage by reference, so the stage has to outlive the returned system.
    // Filter and bias state carries over from one measurement to the next, as nothing here resets
    // it.
    return [&st](double* x, int32_t n) {
        for (int32_t i = 0; i < n; ++i) x[i] = static_cast<double>(st.tick(static_cast<T>(x[i]), 0));
    };
}

// Both parts count: a section of level 0 is muted, not flat, and these tests tell the two apart.
bool isFlat(double kind, double level) { return kind == 2 && level == 1; }

}  // namespace

TEST(Tube35Setup, OperatingPointAndReadoutsOfTheDefaultTriode) {
    auto st = makeStage<korcTube35<double, 1>>(1);
    // 12AX7 (one-table defaults: mu 103.44, rp 65 k), Rp 100 k, Rk 1 k, bypassed cathode.
    const double gb = 103.44f * 100.0 / (100.0 + 65.0);
    EXPECT_TRUE(st->triodeStage);
    // gb is 10344 / 165, about 62.69. The cathode resistor is absent from it because the bypassed
    // cathode gives no feedback to the signal.
    EXPECT_NEAR(st->gain, gb, 1e-4);
    // The idle current does see the cathode resistor, counted mu + 1 times: 250 V / 269.44 k,
    // about 0.928 mA. That drops 92.8 V across the plate load, leaving about 157.2 V at the plate
    // and 0.93 V of bias.
    const double load = 250.0 / ((100.0 + 65.0 + (103.44f + 1.0) * 1.0) * 1000.0);
    EXPECT_NEAR(st->idleCurrent, load, 1e-9);
    EXPECT_NEAR(st->plateVoltage, 250.0 - 100e3 * load, 1e-6);
    EXPECT_NEAR(st->biasVoltage, 1000.0 * load, 1e-9);
    // Reshaped table: input 0 gives the plate voltage (within the table's
    // inverse search, which lands within one entry step), the slope there is the gain.
    const double entryStep = gb * st->table.step;
    EXPECT_NEAR(st->table.lookup(0.0, 0), st->plateVoltage, entryStep);
    EXPECT_NEAR(st->table.derivative(0.0, 0), gb, 0.01 * gb);
    // Bias table entry j reaches j % of the plate voltage.
    for (int j : {10, 50, 99}) EXPECT_NEAR(st->table.lookup(st->biasTable[j], 0), j / 100.0 * st->plateVoltage, entryStep);
    // The last of the hundred bias entries, the input that brings the table to 99 % of the idle
    // plate voltage, is also the stage's grid offset.
    EXPECT_EQ(st->gridOffset, st->biasTable[99]);
    // Soft clip of a triode with softness 0: nothing rises above the clip level by more than one step.
    const double* t = st->table.entries(0);
    // The extra 1 % on the step leaves room for rounding. ASSERT stops at the first entry that is
    // too high, so a broken table does not print thousands of failures.
    for (int i = 0; i < 4096; ++i) ASSERT_LE(t[i], st->clipLevel + entryStep * 1.01) << i;
    EXPECT_GT(st->getMillerFrequency(), 10000.0);
    EXPECT_NEAR(st->getBypassFrequency(), st->bypassFrequency, 0.0);
    EXPECT_LT(st->getBypassGain(), 0.0);
    EXPECT_EQ(st->reserved5(), 0.0);
    EXPECT_EQ(st->reserved9(), 0.0);
    korcTubeSettings d;
    st->defaultSettings(1, &d);
    EXPECT_EQ(d.generation, 35);
}

TEST(Tube35Setup, ReadoutsBeforeTheFirstSetup) {
    korcTube35<float, 0> st;
    // A corner of -1 stands for "there is none"; a stage set up without a cathode capacitor gives
    // the same answer for its bypass corner.
    EXPECT_EQ(st.getMillerFrequency(), -1.0);
    EXPECT_EQ(st.getBypassFrequency(), -1.0);
    EXPECT_EQ(st.getBypassGain(), 0.0);
    // Low above high makes the table's range empty, so no input lies within it until a set-up has
    // filled the table.
    EXPECT_EQ(st.tableLow, 1.0f);
    EXPECT_EQ(st.tableHigh, 0.0f);
    EXPECT_EQ(st.partner, nullptr);
    EXPECT_TRUE(isFlat(st.spareFilter.kind, st.spareFilter.level));
}

// Each row edits the default record of a valve type, runs the set-up and checks the stage together
// with the record as the set-up left it. The lambdas capture nothing, which is what lets them
// convert to plain function pointers.
TEST(Tube35Setup, RecordCasesTable) {
    struct Case {
        const char* what;
        int type;
        // Null means the default record is used unedited.
        void (*edit)(korcTubeSettings&);
        void (*check)(korcTube35<double, 1>&, const korcTubeSettings& after);
    };
    const Case cases[] = {
        {"bias time constant 0 is repaired in the caller's record only", 1,
         [](korcTubeSettings& s) { s.biasTimeConstant = 0.0f; },
         [](korcTube35<double, 1>& st, const korcTubeSettings& after) {
             EXPECT_EQ(after.biasTimeConstant, 25.0f);
             // The stage's own copy keeps the 0 although its filter runs at the repaired 25, so
             // settings cannot be read back to learn the value in use.
             EXPECT_EQ(st.settings.biasTimeConstant, 0.0f);
             EXPECT_NEAR(st.dynamicBiasFilter.frequency, 25.0, 1e-9);
         }},
        {"bias time constant 0.03 is left", 1, [](korcTubeSettings& s) { s.biasTimeConstant = 0.03f; },
         [](korcTube35<double, 1>&, const korcTubeSettings& after) { EXPECT_EQ(after.biasTimeConstant, 0.03f); }},
        {"configuration 1", 1, [](korcTubeSettings& s) { s.configuration = 1; },
         [](korcTube35<double, 1>& st, const korcTubeSettings&) {
             // In this configuration both read-outs are the fixed number 1000, not results of the
             // 250 V supply and the resistors.
             EXPECT_EQ(st.plateVoltage, 1000.0);
             EXPECT_EQ(st.loadCurrent, 1000.0);
         }},
        {"push-pull pentode", 15, nullptr,
         [](korcTube35<double, 1>& st, const korcTubeSettings& s) {
             EXPECT_TRUE(st.pentodeStage);
             EXPECT_NEAR(st.plateVoltage, 0.98 * 250.0, 1e-9);
             // The idle load is a share of the clip level that grows with classAB: 0.4 of it at
             // classAB 0, 0.9 at classAB 1.
             EXPECT_NEAR(st.loadCurrent, (0.4 + 0.5 * s.classAB) * st.clipLevel, 1e-9);
             // The bias voltage is the table input at which the output equals the idle load, so
             // looking it up has to lead back there, here within 1 %.
             EXPECT_NEAR(st.table.lookup(st.biasVoltage, 0), st.loadCurrent, 0.01 * st.loadCurrent);
             EXPECT_TRUE(isFlat(st.topFilter.kind, st.topFilter.level));
             EXPECT_EQ(st.cathodeFilter.level, 0.0);  // muted
         }},
        {"no cathode capacitor", 1, [](korcTubeSettings& s) { setFlag(s.unbypassedCathode, true); },
         [](korcTube35<double, 1>& st, const korcTubeSettings&) {
             // Without the capacitor the cathode resistor feeds back on the signal too, so the
             // denominator grows from 165 to 269.44 and the gain falls from about 62.69 to 38.39.
             const double gu = 103.44f * 100.0 / (100.0 + 65.0 + (103.44f + 1.0) * 1.0);
             EXPECT_NEAR(st.gain, gu, 1e-4);
             EXPECT_EQ(st.bypassGainDb, 0.0);
             // With no bypass step to add, the tracking and cathode sections are muted by level 0,
             // and the read-outs below report no corner and no gain.
             EXPECT_EQ(st.biasTrackFilter.level, 0.0);
             EXPECT_EQ(st.cathodeFilter.level, 0.0);
             EXPECT_EQ(st.getBypassFrequency(), -1.0);
             EXPECT_EQ(st.getBypassGain(), 0.0);
         }},
        {"Miller corner above 35 kHz", 1, [](korcTubeSettings& s) { s.gridResistor = 0.1f; },
         [](korcTube35<double, 1>& st, const korcTubeSettings&) {
             EXPECT_GT(st.getMillerFrequency(), 35000.0);  // uncapped read-out
             EXPECT_TRUE(isFlat(st.millerFilter.kind, st.millerFilter.level));
             EXPECT_TRUE(isFlat(st.millerFilter2x.kind, st.millerFilter2x.level));
             // The B section keeps kind 4 while the other two go flat, so the 35 kHz limit does
             // not apply to all three alike.
             EXPECT_EQ(st.millerFilterB.kind, 4);
         }},
        {"character 5 is flat", 1, [](korcTubeSettings& s) { s.character = 5; },
         [](korcTube35<double, 1>& st, const korcTubeSettings&) {
             EXPECT_TRUE(isFlat(st.characterFilterA.kind, st.characterFilterA.level));
             // A flat character still gets its sample rate written, which shows that the B section
             // was set up and not skipped.
             EXPECT_EQ(st.characterFilterB.sampleRate, 44100.0);
         }},
        {"character 0", 1, [](korcTubeSettings& s) { s.character = 0; },
         [](korcTube35<double, 1>& st, const korcTubeSettings&) {
             EXPECT_EQ(st.characterFilterA.kind, 1);
             EXPECT_EQ(st.characterFilterA.frequency, 2300.0);
             EXPECT_EQ(st.characterFilterA.gain, -4.0);
             // The A and B sections carry opposite gains, -4 and +4: what is cut ahead is lifted
             // again behind.
             EXPECT_EQ(st.characterFilterB.gain, 4.0);
             // The value is a float widened to double. Comparing with the double 0.3 would fail,
             // since 0.3f and 0.3 differ once widened.
             EXPECT_EQ(st.characterFilterA.Q, static_cast<double>(0.3f));
             EXPECT_EQ(st.characterFilterA2.frequency, 2300.0);
         }},
        {"extra headroom", 1, [](korcTubeSettings& s) { s.extraHeadroom = 6.0f; },
         [](korcTube35<double, 1>& st, const korcTubeSettings&) {
             // exp(-6 / 8.656) is about 0.5 and exp(6 / 8.656) about 2, so headroom lowers one
             // level by the factor by which it raises the other, and their product stays 1.
             EXPECT_NEAR(st.characterFilterA.level, std::exp(-6.0 / 8.656), 1e-5);
             EXPECT_NEAR(st.characterFilterB2.level, std::exp(6.0 / 8.656), 1e-5);
         }},
        {"attenuation and output level", 1, [](korcTubeSettings& s) { s.attenuation = -12.0f; },
         [](korcTube35<double, 1>& st, const korcTubeSettings&) {
             // -12 becomes a level of about 0.25, carried by the coupling section itself; no
             // separate gain stage is involved.
             EXPECT_NEAR(st.couplingFilter.level, std::exp(-12.0 / 8.656), 1e-6);
             EXPECT_EQ(st.couplingFilter.kind, 5);
             EXPECT_EQ(st.couplingFilter.frequency, 10.0);
         }},
        {"normalised gain", 1, [](korcTubeSettings& s) { setFlag(s.normaliseGain, true); },
         [](korcTube35<double, 1>& st, const korcTubeSettings&) {
             // For this triode the level is 1 / 62.69, about 0.016, which brings the stage's
             // nominal gain to 1.
             EXPECT_NEAR(st.couplingFilter.level, 1.0 / st.gain, 1e-12);
         }},
        {"a curve still conducting at -199 V", 7, nullptr,
         [](korcTube35<double, 1>& st, const korcTubeSettings&) { EXPECT_EQ(st.tableLow, -201.0); }},
        {"single ended pentode", 15, [](korcTubeSettings& s) { s.configuration = 3; },
         [](korcTube35<double, 1>& st, const korcTubeSettings&) {
             EXPECT_EQ(st.couplingFilter.kind, 4);
             EXPECT_EQ(st.couplingFilter.frequency, 15000.0);
             EXPECT_NEAR(st.plateVoltage, 245.0, 1e-9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korcTubeSettings s;
        korcTubeSettings::setDefaults35(c.type, &s);
        if (c.edit) c.edit(s);
        auto st = makeStage<korcTube35<double, 1>>(c.type, 7, 44100.0f, &s);
        // makeStage copies the record; run the set-up on this one to see the caller-side repair.
        st->setup(44100.0f, &s);
        // The check sees the second set-up of this stage. The first ran on a copy, so `s` still
        // held the edited values when the second one read it.
        c.check(*st, s);
    }
}

TEST(Tube35Setup, TopCornerIsDrawnFromTheStagesOwnSeededGenerator) {
    struct Case {
        float rate;
        double lo, hi;
    };
    // Corners are whole hertz with both limits included. The range depends on the rate, and 96 kHz
    // and 192 kHz share one.
    for (const Case c : {Case{44100.0f, 15500, 17499}, Case{96000.0f, 20000, 24999}, Case{192000.0f, 20000, 24999}}) {
        std::set<double> corners;
        for (uint64_t seed = 1; seed <= 12; ++seed) {
            auto a = makeStage<korcTube35<double, 1>>(1, seed, c.rate);
            auto b = makeStage<korcTube35<double, 1>>(1, seed, c.rate);
            ASSERT_EQ(a->topFilter.frequency, b->topFilter.frequency);  // reproducible
            EXPECT_GE(a->topFilter.frequency, c.lo);
            EXPECT_LE(a->topFilter.frequency, c.hi);
            EXPECT_EQ(a->topFilter.frequency, std::floor(a->topFilter.frequency));
            EXPECT_NEAR(a->topFilter.Q, 0.7, 1e-7);
            // A set drops duplicates, so its size counts distinct corners. More than 6 out of 12
            // seeds allows chance repeats but fails if the seed has no effect.
            corners.insert(a->topFilter.frequency);
        }
        EXPECT_GT(corners.size(), 6u) << c.rate;
    }
    // Two set-ups of one stage draw anew.
    korcTube35<double, 1> st;
    // Seeded once, ahead of the loop. If setup restarted the generator, all six draws would be
    // equal and the set would hold a single corner.
    st.seedRandom(3);
    korcTubeSettings s;
    korcTubeSettings::setDefaults35(1, &s);
    std::set<double> seen;
    for (int i = 0; i < 6; ++i) {
        st.setup(44100.0f, &s);
        seen.insert(st.topFilter.frequency);
    }
    EXPECT_GT(seen.size(), 1u);
}

TEST(Tube35Step, SmallSignalGainOfEveryValveTypeInBothPrecisions) {
    for (int id = 0; id <= 18; ++id) {
        SCOPED_TRACE("valve type " + std::to_string(id));
        auto d = makeStage<korcTube35<double, 1>>(id);
        auto f = makeStage<korcTube35<float, 0>>(id);
        // Design gain: the triode's stage gain; the pentode's table slope at
        // its idle point times its output scale.
        const double design = d->triodeStage ? d->gain : d->table.derivative(d->gridOffset, 0) * d->outputScale;
        // The decibel comparison below needs a positive gain, as a logarithm of zero or less would
        // make it meaningless.
        ASSERT_GT(design, 0.0);
        const korResponseMeter meter(kRate);
        // An amplitude of 1 mV keeps the stage on the nearly straight part of its table, so the
        // measured gain can be held against the slope at the idle point.
        const korTone td = meter.tone(channel0(*d), 1000.0, 1e-3, 0.25, 0.2);
        const korTone tf = meter.tone(channel0(*f), 1000.0, 1e-3, 0.25, 0.2);
        const double gd = td.gainDb;
        const double gf = tf.gainDb;
        // Miller and top roll-off cost a fraction of a dB at 1 kHz.
        EXPECT_NEAR(gd, tubetest::db(design), 0.4);
        // Much tighter than the 0.4 dB allowed against the design gain: both precisions contain
        // the same filters, so the roll-off cancels and rounding is what remains.
        EXPECT_NEAR(gf, gd, 0.02);
        EXPECT_LT(meter.thd(channel0(*d), 1000.0, 1e-3), 1e-3);
        if (d->triodeStage) {
            // 18 dB is a factor of about 8, a floor that each triode type must clear by itself,
            // whatever its design gain says.
            EXPECT_GT(gd, 18.0);
        }
    }
}

TEST(Tube35Step, DistortionRisesWithDriveAndTheOutputStaysBounded) {
    auto st = makeStage<korcTube35<double, 1>>(1);
    struct Row {
        double amplitude;
        double maxThd;
        double minThd;
    };
    // 12AX7 plate follower at 250 V: clean at 10 mV, clipping hard at 10 V.
    const Row rows[] = {{0.01, 0.002, 0.0}, {0.1, 0.01, 0.0}, {1.0, 0.05, 0.01}, {10.0, 1.0, 0.2}};
    const korResponseMeter meter(kRate);
    double lastThd = 0.0;
    // Starts far above what a stage can reach, so the first row has nothing to fail against.
    double lastGain = 1e9;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.amplitude);
        const double thd = meter.thd(channel0(*st), 1000.0, r.amplitude);
        EXPECT_LE(thd, r.maxThd);
        EXPECT_GE(thd, r.minThd);
        // Relies on the rows being sorted by rising amplitude, as does the gain check below; a new
        // row has to go in at its place in that order.
        EXPECT_GE(thd, lastThd);
        lastThd = thd;
        // Compression: the fundamental's gain falls as the drive rises.
        const korTone t = meter.tone(channel0(*st), 1000.0, r.amplitude);
        // At low drive the gain hardly changes from row to row, so 0.01 dB is granted for
        // measuring error.
        EXPECT_LE(t.gainDb, lastGain + 0.01);
        lastGain = t.gainDb;
        std::vector<double> sine(8820);
        // 8820 samples are 0.2 s, or 200 periods of 1 kHz.
        for (size_t i = 0; i < sine.size(); ++i) sine[i] = r.amplitude * std::sin(2.0 * tubetest::kPi * 1000.0 * i / kRate);
        const std::vector<double> y = meter.run(channel0(*st), sine);
        // Twice the 250 V supply: room for the output sections to swing around the limited table
        // output, yet low enough to catch a runaway.
        EXPECT_LT(korPeak(y), 500.0);
    }
}

// The stages are built before the counted block because their set-up does allocate.
TEST(Tube35Step, TheStepAllocatesNothing) {
    auto d = makeStage<korcTube35<double, 1>>(1);
    auto f = makeStage<korcTube35<float, 0>>(15);
    double acc = 0.0;
    // A comma outside parentheses in this block would be taken as a separator of macro arguments,
    // since braces do not group for the preprocessor.
    KOR_EXPECT_NO_ALLOCATION({
        for (int i = 0; i < 4096; ++i) {
            // Adding up the results keeps the calls in use, and `i & 1` takes both channels
            // through the step.
            acc += d->tick(std::sin(i * 0.01), i & 1);
            acc += f->tick(static_cast<float>(std::sin(i * 0.01)), i & 1);
        }
    });
    EXPECT_TRUE(std::isfinite(acc));
}

TEST(Tube35Step, SilenceGivesExactZerosAndNoDenormals) {
    for (int id : {1, 15, 8}) {
        SCOPED_TRACE(id);
        auto d = makeStage<korcTube35<double, 1>>(id);
        auto f = makeStage<korcTube35<float, 0>>(id);
        for (int i = 0; i < 8192; ++i) {
            const int ch = i & 1;
            // Equality is exact on purpose: the idle plate voltage has to cancel completely from
            // the first sample on, with no settling time and no residue.
            ASSERT_EQ(d->tick(0.0, ch), 0.0) << i;
            ASSERT_EQ(f->tick(0.0f, ch), 0.0f) << i;
        }
        // A denormal input counts as silence.
        EXPECT_EQ(d->tick(std::numeric_limits<double>::denorm_min(), 0), 0.0);
        EXPECT_EQ(f->tick(std::numeric_limits<float>::denorm_min(), 0), 0.0f);
        // After a burst, the decay never produces subnormal values.
        for (int i = 0; i < 2000; ++i) d->tick(0.5 * std::sin(i * 0.1), 0);
        for (int i = 0; i < 2000; ++i) f->tick(0.5f * std::sin(i * 0.1f), 0);
        // Two seconds of silence on channel 0, the one that had the burst, so that slow sections
        // also decay far enough to reach the subnormal range if nothing stops them.
        for (int i = 0; i < 2 * 44100; ++i) {
            ASSERT_FALSE(tubetest::isSubnormal(d->tick(0.0, 0))) << i;
            ASSERT_FALSE(tubetest::isSubnormal(f->tick(0.0f, 0))) << i;
        }
    }
}

TEST(Tube35Step, OddInputsAndRecordsStaySafe) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto st = makeStage<korcTube35<double, 1>>(1);
    // Steps of +-100 V, sweeps up to 100 V, NaN and infinities: finite out, and the
    // stage plays on afterwards.
    for (double x : {100.0, -100.0, nan, inf, -inf, 1e300, -1e300, 50.0, -3.0}) {
        for (int i = 0; i < 2000; ++i) ASSERT_TRUE(std::isfinite(st->tick(x, 0))) << x;
    }
    // Runs on channel 1, which has not seen the steps and non-finite values above.
    for (int i = 0; i < 44100; ++i) {
        ASSERT_TRUE(std::isfinite(st->tick(100.0 * std::sin(i * 0.05), 1)));
    }
    // Four seconds of silence let channel 0 settle before its gain is measured; without them the
    // remains of the bias shift would disturb the tone.
    for (int i = 0; i < 4 * 44100; ++i) st->tick(0.0, 0);
    const korTone after = korResponseMeter(kRate).tone(channel0(*st), 1000.0, 1e-3);
    EXPECT_NEAR(after.gainDb, tubetest::db(st->gain), 0.4);
    // Channels outside 0..1 fold onto them instead of indexing out of range.
    EXPECT_TRUE(std::isfinite(st->tick(0.1, 7)));
    EXPECT_TRUE(std::isfinite(st->tick(0.1, -3)));

    // Records no valve matches: ids outside the table, NaN and infinite fields,
    // zero resistances, an unusable sample rate.
    struct Case {
        const char* what;
        int type;
        float rate;
        void (*edit)(korcTubeSettings&);
    };
    const Case cases[] = {
        {"id 99", 99, 44100.0f, nullptr},
        {"id -5", -5, 44100.0f, nullptr},
        {"NaN fields", 1, 44100.0f,
         [](korcTubeSettings& s) {
             s.mu = s.vpp = s.plateLoad = s.cathodeResistor = std::numeric_limits<float>::quiet_NaN();
         }},
        {"infinite fields", 15, 44100.0f,
         [](korcTubeSettings& s) { s.kp = s.kvb = s.classAB = s.clipLimit = std::numeric_limits<float>::infinity(); }},
        {"zero resistances", 1, 44100.0f,
         [](korcTubeSettings& s) { s.plateLoad = s.plateResistance = s.cathodeResistor = s.gridResistor = 0.0f; }},
        {"zero supply", 8, 44100.0f, [](korcTubeSettings& s) { s.vpp = 0.0f; }},
        {"negative softness, huge headroom", 1, 44100.0f,
         [](korcTubeSettings& s) {
             s.clipSoftness = -4.0f;
             s.extraHeadroom = 1e30f;
             s.character = 1000;
         }},
        {"rate 0", 1, 0.0f, nullptr},
        {"rate NaN", 1, std::numeric_limits<float>::quiet_NaN(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korcTubeSettings s;
        korcTubeSettings::setDefaults35(c.type, &s);
        if (c.edit) c.edit(s);
        korcTube35<double, 1> d;
        d.setup(c.rate, &s);
        korcTube35<float, 0> f;
        // Takes the record as the double set-up left it, since a set-up given a pointer may write
        // repairs into it.
        f.setup(c.rate, &s);
        for (int i = 0; i < 4000; ++i) {
            const double x = 2.0 * std::sin(i * 0.03);
            ASSERT_TRUE(std::isfinite(d.tick(x, i & 1)));
            ASSERT_TRUE(std::isfinite(f.tick(static_cast<float>(x), i & 1)));
        }
        EXPECT_TRUE(std::isfinite(d.getMillerFrequency()));
        EXPECT_TRUE(std::isfinite(d.getBypassFrequency()));
    }
    // A null record changes nothing; a constant record is set up from a copy.
    st->setup(44100.0f, static_cast<korcTubeSettings*>(nullptr));
    EXPECT_TRUE(std::isfinite(st->tick(0.1, 0)));
    korcTubeSettings c;
    korcTubeSettings::setDefaults35(1, &c);
    c.biasTimeConstant = 0.0f;
    const korcTubeSettings& constant = c;
    st->setup(48000.0f, constant);
    // Given by constant reference the record keeps its 0, where the pointer form would have
    // written 25 back.
    EXPECT_EQ(c.biasTimeConstant, 0.0f);
    EXPECT_EQ(st->sampleRate, 48000.0);
}

TEST(Tube35Step, UnknownValveTypePassesTheInvertedSignalLikeADisabledStage) {
    for (int variant = 0; variant < 2; ++variant) {
        korcTubeSettings s;
        // Variant 0 is a known valve with the disabled flag, variant 1 an id no valve has. Both
        // must end in the same state, and the valve type passed to makeStage has no effect because
        // a record is given.
        korcTubeSettings::setDefaults35(variant == 0 ? 1 : 42, &s);
        if (variant == 0) setFlag(s.disabled, true);
        auto st = makeStage<korcTube35<double, 1>>(1, 7, 44100.0f, &s);
        EXPECT_TRUE(st->disabled);
        EXPECT_EQ(st->outputGain, 1.0);
        // One second of silence lets the sections come to rest, so that the 1e-9 comparison below
        // sees just the inverted input and the constant offset.
        for (int i = 0; i < 44100; ++i) st->tick(0.0, 0);
        for (int i = 0; i < 200; ++i) {
            const double x = 0.3 * std::sin(i * 0.2);
            ASSERT_NEAR(st->tick(x, 0), -x + st->gridOffset, 1e-9) << variant << " " << i;
        }
        // The table output is limited to the supply before the output sections.
        EXPECT_NEAR(st->tick(-400.0, 0), 250.0, 1e-9);
        EXPECT_NEAR(st->tick(-260.0, 0), 250.0, 1e-9);
    }
}

TEST(Tube35Step, AStageWithoutTableStorageReadsSilence) {
    // What a set-up leaves when the table allocation fails.
    auto st = makeStage<korcTube35<double, 1>>(1);
    // Detaches a working stage's table, so the missing storage is met by filters and bias values
    // that are otherwise fully set up.
    korcTubeDetail::pointAtSilence(st->table);
    EXPECT_EQ(st->table.storage[0].pRaw, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(std::isfinite(st->tick(std::sin(i * 0.1), i & 1)));
    korcTubeSettings s;
    korcTubeSettings::setDefaults35(1, &s);
    st->setup(44100.0f, &s);  // the next set-up builds a real table again
    EXPECT_NE(st->table.storage[0].pRaw, nullptr);
    // The pointer the step reads through must lead to the new storage again; a table rebuilt
    // behind a pointer still aimed at the silent one would go unheard.
    EXPECT_EQ(st->table.table[0], st->table.entries(0));
}

TEST(Tube35Step, ChannelsAreIndependent) {
    auto st = makeStage<korcTube35<double, 1>>(1);
    for (int i = 0; i < 10000; ++i) {
        st->tick(1.5 * std::sin(i * 0.07), 0);
        // Interleaved with the loud channel 0 and compared exactly, so state shared between the
        // channels, such as a common bias offset, would show at once.
        ASSERT_EQ(st->tick(0.0, 1), 0.0) << i;
    }
}

TEST(Tube35Step, InstancesAgree) {
    // <double,0> is <double,1> bit for bit; <float,0> agrees within float rounding.
    for (int id : {1, 5, 15}) {
        SCOPED_TRACE(id);
        // All three need the same seed, or their top corners would be drawn differently and the
        // outputs could not match.
        auto d1 = makeStage<korcTube35<double, 1>>(id, 11);
        auto d0 = makeStage<korcTube35<double, 0>>(id, 11);
        auto f0 = makeStage<korcTube35<float, 0>>(id, 11);
        ASSERT_EQ(d1->topFilter.frequency, d0->topFilter.frequency);
        // Exact even for float, since whole hertz of this size have an exact float value.
        ASSERT_EQ(d1->topFilter.frequency, static_cast<double>(f0->topFilter.frequency));
        for (int i = 0; i < 4096; ++i) ASSERT_EQ(d1->table.entries(0)[i], d0->table.entries(0)[i]);
        for (int j = 0; j < 100; ++j) ASSERT_EQ(d1->biasTable[j], d0->biasTable[j]);
        double err = 0.0, sig = 0.0;
        for (int i = 0; i < 44100; ++i) {
            const double x = 0.5 * std::sin(2.0 * tubetest::kPi * 440.0 * i / kRate);
            const double a = d1->tick(x, 0);
            ASSERT_EQ(a, d0->tick(x, 0)) << i;
            const double b = f0->tick(static_cast<float>(x), 0);
            err += (a - b) * (a - b);
            sig += a * a;
        }
        // Root of error energy over signal energy, so the limit is relative: 1e-3 means the
        // difference is a thousandth of the signal.
        EXPECT_LT(std::sqrt(err / sig), 1e-3);  // below -60 dB
    }
}

namespace {
// The step without a supply factor held over pieces (korcTube35Plain) against
// the stage's own tick(x, c), sample by sample, on a stage shaped as `c` asks,
// in the settled step where the held stage says it may take it (rest parts
// and passing sections leave it unsettled; the 64-bit sections always sum).
template <typename T, int B>
void heldStepIsTheSampleStep() {
    using Stage = korcTube35<T, B>;
    using Filter = typename Stage::Filter;
    struct Case {
        const char* what;
        int valve;
        bool flatMiller, flatTop;
        double couplingRest, trackRest;
        bool unbypassed = false;
        // The set-up leaves the top section flat (the pentode's).
        bool flatTopAsSetUp = false;
    };
    const Case cases[] = {
        {"triode as set up", 1, false, false, 0.0, 0.0},
        {"pentode as set up", 15, false, false, 0.0, 0.0, false, true},
        {"flat Miller section, history agreeing", 1, true, false, 0.0, 0.0},
        {"flat top section", 5, false, true, 0.0, 0.0},
        {"coupling and tracking with rest parts", 1, false, false, 0.25, -0.125},
        {"unbypassed cathode", 1, false, false, 0.0, 0.0, true},
        {"unbypassed cathode, tracking with a rest part", 5, false, false, 0.0, -0.125, true},
    };
    // The probe stage just supplies the default record. Both stages of a comparison come from here
    // with seed 7, so their drawn top corners agree.
    auto build = [](const Case& c) {
        korcTubeSettings s;
        Stage probe;
        probe.defaultSettings(c.valve, &s);
        if (c.unbypassed) s.unbypassedCathode = KOR_TRUE;
        return makeStage<Stage>(c.valve, 7, 44100.0f, &s);
    };
    // A hard-driven sine (the bias shifts with it) with silent stretches,
    // -0, a subnormal, a NaN and a value beyond the held range.
    std::vector<T> in(900);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<T>(4.0 * std::sin(0.05 * static_cast<double>(i)));
    // Zeros at 63 and 64 sit on either side of the first border between pieces of 64, and the one
    // at 899 is the very last sample.
    for (size_t i : {size_t(5), size_t(63), size_t(64), size_t(200), size_t(899)}) in[i] = T(0);
    for (size_t i = 300; i < 340; ++i) in[i] = T(0);
    in[400] = -T(0);
    in[401] = std::numeric_limits<T>::denorm_min();
    in[402] = std::numeric_limits<T>::quiet_NaN();
    in[403] = T(3e6);
    in[404] = -std::numeric_limits<T>::infinity();
    // Has to be applied to both stages alike after their set-up. It puts them in states the set-up
    // does not leave by itself.
    auto shape = [](Stage& st, const Case& c) {
        if (c.flatMiller) {
            st.millerFilter.J = T(1);
            st.millerFilter.p = T(0.5);
            st.millerFilter.K = T(-0.5);
            for (int k = 0; k < 2; ++k) st.millerFilter.x1[k] = st.millerFilter.y1[k] = T(0.125);
        }
        if (c.flatTop) st.topFilter.setFlat(false);
        st.couplingRestOut = c.couplingRest;
        st.trackRestOut = c.trackRest;
    };
    auto sameState = [](const Filter& a, const Filter& b, int ch) {
        return korcTubeCommon::sameBits(a.x1[ch], b.x1[ch]) && korcTubeCommon::sameBits(a.x2[ch], b.x2[ch]) &&
               korcTubeCommon::sameBits(a.y1[ch], b.y1[ch]) && korcTubeCommon::sameBits(a.y2[ch], b.y2[ch]);
    };
    for (const Case& c : cases) {
        for (int piece : {1, 7, 64}) {
            for (int ch : {0, 1}) {
                SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece) + ", channel " +
                             std::to_string(ch));
                auto bySample = build(c);
                auto held = build(c);
                shape(*bySample, c);
                shape(*held, c);
                std::vector<T> expected(in.size()), got(in.size());
                for (size_t i = 0; i < in.size(); ++i) expected[i] = bySample->tick(in[i], ch);
                for (size_t i = 0; i < in.size(); i += static_cast<size_t>(piece)) {
                    // Each piece starts a new held step from the stage's state, so a value that
                    // store() failed to write back would be lost at the next border. Pieces of 1
                    // test this at each sample.
                    korcTube35Plain<T, B> h(*held, ch);
                    EXPECT_EQ(c.unbypassed, h.muted());
                    // Flat sections count just for float. A triode with a flat top section must
                    // report unsettled as float but settled as double.
                    const bool flat = std::is_same_v<T, float> && (c.flatMiller || c.flatTop || c.flatTopAsSetUp);
                    EXPECT_EQ(c.couplingRest == 0.0 && c.trackRest == 0.0 && !flat, h.settled());
                    // 900 is a multiple of neither 7 nor 64: both leave a last piece of 4 samples,
                    // which the min keeps inside the input.
                    for (size_t j = i; j < std::min(in.size(), i + static_cast<size_t>(piece)); ++j) {
                        // The first template flag follows muted(), the second settled(). The word
                        // `template` is required because the type of h depends on T and B; without
                        // it the `<` would be read as less-than.
                        if (h.settled())
                            got[j] = h.muted() ? h.template tick<true, true>(in[j]) : h.template tick<false, true>(in[j]);
                        else
                            got[j] = h.muted() ? h.template tick<true>(in[j]) : h.tick(in[j]);
                    }
                    h.store();
                }
                // Compares bytes, not values: with == the NaN case could not match itself, and -0
                // would pass for +0.
                ASSERT_EQ(0, std::memcmp(expected.data(), got.data(), sizeof(T) * in.size()));
                EXPECT_TRUE(korcTubeCommon::sameBits(bySample->biasOffset[ch], held->biasOffset[ch]));
                EXPECT_TRUE(sameState(bySample->millerFilter, held->millerFilter, ch));
                EXPECT_TRUE(sameState(bySample->cathodeFilter, held->cathodeFilter, ch));
                EXPECT_TRUE(sameState(bySample->biasTrackFilter, held->biasTrackFilter, ch));
                EXPECT_TRUE(sameState(bySample->couplingFilter, held->couplingFilter, ch));
                EXPECT_TRUE(sameState(bySample->topFilter, held->topFilter, ch));
                // The other channel is left as it was.
                EXPECT_TRUE(korcTubeCommon::sameBits(bySample->biasOffset[1 - ch], held->biasOffset[1 - ch]));
                EXPECT_TRUE(sameState(bySample->topFilter, held->topFilter, 1 - ch));
            }
        }
    }
}
}  // namespace

// A failed ASSERT leaves just the helper call it occurs in, so the remaining instances still run
// and report.
TEST(Tube35Step, HeldOverPiecesTheStepIsTheSampleStepBitForBit) {
    heldStepIsTheSampleStep<double, 1>();
    heldStepIsTheSampleStep<double, 0>();
    heldStepIsTheSampleStep<float, 0>();
}
