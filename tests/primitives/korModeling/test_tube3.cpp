// Two-table valve stage set-up in both precisions: operating points, the two
// shaped tables, section designs, the drawn corner and odd records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>

#include "primitives/korModeling/korcTube3.h"

namespace {

// Builds a stage on the heap and sets it up from a copy of the record. The copy matters because
// setup takes a writable pointer and may repair fields in place, so the caller's record keeps its
// values here; tests that look at the repaired record call setup themselves.
template <typename Stage>
std::unique_ptr<Stage> setUp(const korcTubeSettings& record, float rate = 44100.0f, uint64_t seed = 5) {
    auto st = std::make_unique<Stage>();
    // Seeding has to come before setup, because setup draws the top corner from this generator.
    // The same seed, rate and record then give the same stage.
    st->seedRandom(seed);
    korcTubeSettings s = record;
    st->setup(rate, &s);
    return st;
}

korcTubeSettings defaults(int id) {
    korcTubeSettings s;
    korcTubeSettings::setDefaults(id, &s);
    return s;
}

// Koren triode current of the two-table family, computed here from the record.
double triodeCurrent(const korcTubeSettings& s, double ep, double x) {
    // ep is the plate voltage and x the grid voltage. For a very negative grid the exponential
    // becomes too small to change the sum, 1 + exp(t) rounds to 1 below about t = -37 in double,
    // and the logarithm is exactly 0. The search for the lower table bound relies on that exact
    // zero.
    const double e1 = (ep / s.kp) * std::log(1.0 + std::exp(s.kp * (1.0 / s.mu + x / std::sqrt(s.kvb + ep * ep))));
    return std::pow(e1, s.ex) / s.kg1;
}

// A section of kind 2 applies only its level, so level 1 passes the signal unchanged and level 0
// silences it. The unused first argument lets the compiler deduce Stage, which it cannot do from
// the nested Filter type alone.
template <typename Stage>
bool flat(const Stage&, const typename Stage::Filter& f) {
    return f.kind == 2 && f.level == 1;
}
template <typename Stage>
bool muted(const Stage&, const typename Stage::Filter& f) {
    return f.kind == 2 && f.level == 0;
}

// The type parameter is the complete stage, number type and flag together, so each typed test
// below runs once in double and once in float.
template <typename P>
class Tube3 : public ::testing::Test {};
using Precisions = ::testing::Types<korcTube3<double, 1>, korcTube3<float, 0>>;
TYPED_TEST_SUITE(Tube3, Precisions);

}  // namespace

// Recomputes the load line by hand for the full supply and for the lowered one, then compares
// bias, slope, clip threshold and the stored idle values with it.
TYPED_TEST(Tube3, DefaultTriodeOperatingPointsOfBothTables) {
    const korcTubeSettings s = defaults(1);
    auto st = setUp<TypeParam>(s);
    const double rp = s.plateLoad, rpi = s.plateResistance, rk = s.cathodeResistor, mu = s.mu;
    const double g1 = mu * rp / (rp + rpi);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE("table " + std::to_string(k));
        // Table 0 stands for the full 250 V supply and table 1 for 0.85 of it, about 212.5 V.
        const double v = k == 0 ? 250.0 : 250.0 * static_cast<double>(0.85f);
        // Resistances are stored in kilohms, hence the factor 1000. The cathode resistor counts mu
        // + 1 times because its voltage drop also acts on the grid: with rk = 1 and mu = 99 it
        // weighs as much as 100 kilohms in the plate path.
        const double load = v / (1000.0 * (rp + rpi + rk * (mu + 1.0)));
        const double bias = 1000.0 * rk * load;
        EXPECT_NEAR(st->gridOffset[k][0], bias, 1e-6);
        EXPECT_EQ(st->gridOffset[k][0], st->gridOffset[k][1]);
        // Slope at the bias point equals the stage gain G1.
        const double x0 = st->gridOffset[k][0];
        // Central difference over 0.02 V: dividing by 0.02 is the factor 50. A rise of 1.2 V
        // between the two reads would give a slope of 60. The casts keep the reads in the stage's
        // own precision.
        const double slope = 50.0 * (st->transferTables.lookup(static_cast<decltype(st->plateVoltage)>(x0 + 0.01), k) -
                                     st->transferTables.lookup(static_cast<decltype(st->plateVoltage)>(x0 - 0.01f), k));
        EXPECT_NEAR(slope, g1, 2e-3 * g1);
        // The clip threshold lies where the table reaches the clip level of its supply.
        EXPECT_NEAR(st->transferTables.lookup(st->limitInput[k], k), v, 0.02 * v);
    }
    // Table 1 is the curve at the lowered supply: its bias point sits lower.
    EXPECT_LT(st->gridOffset[1][0], st->gridOffset[0][0]);
    // The lower bound: one volt below the first whole grid voltage with no current.
    const double load0 = 250.0 / (1000.0 * (rp + rpi + rk * (mu + 1.0)));
    // Idle plate voltage: the supply less the drop across the plate load alone, with the current
    // taken at the full supply.
    const double ep0 = 250.0 - 1000.0 * rp * load0;
    int n = 0;
    while (n > -200 && triodeCurrent(s, ep0, n) > 0.0) --n;
    // The exact comparison holds only in double, the precision in which the helper above evaluates
    // the curve. Single precision rounds the logarithm to 0 at a less negative grid voltage, so
    // its bound may lie higher, and the next check allows six volts for that.
    if (std::is_same_v<decltype(st->plateVoltage), double>) {
        EXPECT_EQ(st->tableLow, n - 1);
    }
    EXPECT_LE(st->tableLow, n - 1 + 6);  // the float curve reaches 0 a few volts earlier
    // Idle current and bias voltage describe table 0, the full supply, although table 1 is built
    // as well.
    EXPECT_NEAR(st->idleCurrent, load0, 1e-8);
    EXPECT_NEAR(st->biasVoltage, 1000.0 * rk * load0, 1e-6);
    EXPECT_NEAR(st->outputGain, g1, 1e-4 * g1);
    EXPECT_NEAR(st->invOutputGain * st->outputGain, 1.0, 1e-6);
    // A triode table already holds plate volts, so no further factor applies; the pentode stages
    // carry their load factor here instead.
    EXPECT_EQ(st->outputScale, 1);
    // Plate follower: the coupling section starts settled at the idle value,
    // table 0 read at the grid offset less the bias shift the stage rests at.
    EXPECT_NEAR(st->couplingFilter.x1[1],
                st->transferTables.lookup(st->gridOffset[0][0] - st->biasOffset[0], 0), 1e-4);
    // Input history at the idle value with output history at zero is the resting state of a
    // section that blocks DC. A stage that started with both at zero would see the idle voltage as
    // a step and put out a thump.
    EXPECT_EQ(st->biasOffset[0], st->biasOffset[1]);
    EXPECT_EQ(st->couplingFilter.y1[0], 0);
    EXPECT_EQ(st->idleOutput, st->couplingFilter.x1[0]);
    EXPECT_FALSE(st->idleOutputValid);
    // End slopes are those of table 1, the last one scaled.
    const auto* t1 = st->transferTables.entries(1);
    // The slope is a difference between neighbouring entries, so it is measured per table step and
    // not per volt. The same subtraction on the same entries makes exact equality possible.
    EXPECT_EQ(st->transferTables.slopeHigh, t1[4095] - t1[4094]);
}

// Covers types 0 to 17, the range this two-table stage is checked for here; type 18 appears among
// the odd records further down.
TYPED_TEST(Tube3, GainFigureOfEveryValveType) {
    for (int id = 0; id <= 17; ++id) {
        SCOPED_TRACE("valve type " + std::to_string(id));
        const korcTubeSettings s = defaults(id);
        auto st = setUp<TypeParam>(s);
        EXPECT_EQ(st->triodeStage, isTriodeType(id));
        ASSERT_TRUE(std::isfinite(static_cast<double>(st->outputGain)));
        ASSERT_GT(st->outputGain, 0);
        if (st->triodeStage) {
            // With the cathode held steady the gain is mu times the divider of plate load and
            // internal resistance: mu 100 with 100 and 60 kilohms gives 100 * 100 / 160 = 62.5.
            const double g1 = s.mu * s.plateLoad / (s.plateLoad + s.plateResistance);
            EXPECT_NEAR(st->outputGain, g1, 1e-4 * g1);
            EXPECT_NEAR(st->transferTables.derivative(st->gridOffset[0][0], 0), g1, 0.02 * g1);
        } else {
            // Push-pull: each table reads 0 at its own bias point; the gain is the
            // steepest slope times the pentode factor mu * 0.005 * Z.
            EXPECT_EQ(st->configuration, 2);
            // The two tables have different bias points, so each must be centred at its own
            // offset. Using the offset of table 0 for both would leave a DC error in the second.
            for (int k = 0; k < 2; ++k) {
                EXPECT_NEAR(st->transferTables.lookup(st->gridOffset[k][0], k), 0.0, 1e-4) << k;
            }
            // The pentode tables are stored without the load factor, which is kept apart as the
            // output scale. With mu 10 and a load of 2 kilohms it is 10 * 0.005 * 2 * 1000 = 100.
            EXPECT_NEAR(st->outputScale, s.mu * 0.005 * s.plateLoad * 1000.0, 1e-3);
            EXPECT_NEAR(st->outputGain, st->maxSlope * st->outputScale, 1e-6 * st->outputGain);
            // The pentode stage here uses no top or cathode shaping: sections in the signal path
            // pass it unchanged, and the cathode feedback path adds nothing.
            EXPECT_TRUE(flat(*st, st->topFilter));
            EXPECT_TRUE(muted(*st, st->cathodeFilter));
            EXPECT_TRUE(flat(*st, st->cathodeShelfFilter));
        }
    }
}

// Table of single edits to a default record, each with its own check. The check also receives the
// record as setup left it, so a case can tell what was written back to the caller. A null edit
// tests the defaults themselves.
TYPED_TEST(Tube3, RecordCases) {
    using S = TypeParam;
    struct Case {
        const char* what;
        int type;
        void (*edit)(korcTubeSettings&);
        void (*check)(S&, const korcTubeSettings& after);
    };
    const Case cases[] = {
        {"disabled: identity tables, pass and mute", 1, [](korcTubeSettings& s) { setFlag(s.disabled, true); },
         [](S& st, const korcTubeSettings&) {
             // A disabled stage still gets full tables, so lookups need no special case. Entry i
             // holds its own input voltage: entry 0 is tableLow, while entry 4095 lies one step
             // below tableHigh, since the range is divided by 4096 and not 4095.
             for (int k = 0; k < 2; ++k) {
                 const auto* t = st.transferTables.entries(k);
                 for (int i : {0, 1000, 4095}) {
                     EXPECT_NEAR(t[i], st.tableLow + i * (st.tableHigh - st.tableLow) / 4096, 1e-4);
                 }
                 EXPECT_EQ(st.gridOffset[k][0], 0);
                 EXPECT_NEAR(st.transferTables.lookup(0.25f, k), 0.25, 1e-4);
             }
             EXPECT_EQ(st.outputGain, 1);
             EXPECT_EQ(st.outputScale, 1);
             EXPECT_TRUE(flat(st, st.couplingFilter));
             EXPECT_TRUE(flat(st, st.topFilter));
             EXPECT_TRUE(flat(st, st.cathodeShelfFilter));
             // The bias paths are muted rather than passed: a flat section there would feed signal
             // into the grid bias of a stage that is meant to be transparent.
             EXPECT_TRUE(muted(st, st.biasTrackFilter));
             EXPECT_TRUE(muted(st, st.dynamicBiasFilter2x));
             EXPECT_EQ(st.idleCurrent, 0);
         }},
        {"no cathode capacitor", 1, [](korcTubeSettings& s) { setFlag(s.unbypassedCathode, true); },
         [](S& st, const korcTubeSettings& s) {
             // Without the capacitor the cathode follows the signal, so its resistor enters the
             // gain, weighted by mu + 1, and lowers it. No bypass boost or corner exists then; the
             // getters report a gain of 0 and a frequency of -1.
             const double g = s.mu * s.plateLoad / (s.plateLoad + s.plateResistance + s.cathodeResistor * (s.mu + 1));
             EXPECT_NEAR(st.outputGain, g, 1e-4 * g);
             EXPECT_EQ(st.bypassGainDb, 0);
             EXPECT_EQ(st.cathodeFilter.level, 0);
             EXPECT_EQ(st.biasTrackFilter.level, 0);
             EXPECT_TRUE(flat(st, st.cathodeShelfFilter));
             EXPECT_EQ(st.getBypassFrequency(), -1.0);
             EXPECT_EQ(st.getBypassGain(), 0.0);
         }},
        {"bypassed cathode", 1, nullptr,
         [](S& st, const korcTubeSettings& s) {
             const double g2 = s.mu * s.plateLoad / (s.plateLoad + s.plateResistance);
             const double g3 = s.mu * s.plateLoad / (s.plateLoad + s.plateResistance + s.cathodeResistor * (s.mu + 1));
             EXPECT_NEAR(st.getBypassGain(), -8.656 * std::log(g2 / g3), 1e-3);
             // The cathode level is 95 % of the share of gain lost without the capacitor. If the
             // loss halves the gain, g3 / g2 = 0.5 and the level is 0.5 * 0.95 = 0.475.
             const double d = (1.0 - g3 / g2) * 0.95;
             EXPECT_NEAR(st.cathodeFilter.level, d, 1e-5);
             EXPECT_EQ(st.cathodeShelfFilter.kind, 8);
             EXPECT_NEAR(st.biasTrackFilter.level, st.invOutputGain, 1e-9);
             // The capacitor sees the cathode resistor in parallel with the resistance looking
             // into the cathode, which is the plate side divided by mu + 1. For 1500 ohms each the
             // pair makes 750 ohms, and 1e-6 farad then puts the corner near 212 Hz.
             const double rout = 1000.0 * (s.plateLoad + s.plateResistance) / (s.mu + 1);
             const double rc = 1.0 / (1.0 / (1000.0 * s.cathodeResistor) + 1.0 / rout);
             EXPECT_NEAR(st.getBypassFrequency(), 1.0 / (6.283185 * rc * 1e-6), 0.05);
             EXPECT_EQ(st.cathodeFilter.frequency, st.bypassFrequency);
         }},
        {"treble boost past the limit", 1, [](korcTubeSettings& s) { s.trebleBoost = 50.0f; },
         [](S& st, const korcTubeSettings&) {
             using T = decltype(st.plateVoltage);
             // The boosted level is capped at 0.95, at the base rate and in the 2x section alike,
             // so the two must share the limit.
             EXPECT_EQ(st.cathodeFilter.level, T(0.95));
             EXPECT_EQ(st.cathodeFilter2x.level, T(0.95));
         }},
        {"bias time constant repaired in the caller's record", 1,
         [](korcTubeSettings& s) { s.biasTimeConstant = 0.01f; },
         [](S& st, const korcTubeSettings& after) {
             // A time constant of 0.01 is replaced by 25 in the caller's record, while the stage's
             // own copy still shows 0.01. The filter is designed from the repaired value, so read
             // the filter, not the stored settings, to learn what is in effect.
             EXPECT_EQ(after.biasTimeConstant, 25.0f);
             EXPECT_EQ(st.settings.biasTimeConstant, 0.01f);
             EXPECT_NEAR(st.dynamicBiasFilter.frequency, 25.0, 1e-6);
             // The expected level is 1.0 * 0.75 * 0.3 = 0.225.
             EXPECT_NEAR(st.dynamicBiasFilter.level, 1.0 * 0.75 * 0.3f, 1e-6);
         }},
        {"Miller corner above half the rate", 1, [](korcTubeSettings& s) { s.gridResistor = 0.05f; },
         [](S& st, const korcTubeSettings&) {
             // Half of 44100 is 22050, so a corner above 35000 cannot be realised at the base rate
             // and both sections become plain passes. The B section keeps its kind 4 design even
             // then.
             EXPECT_GT(st.getMillerFrequency(), 35000.0);
             EXPECT_TRUE(flat(st, st.millerFilter));
             EXPECT_TRUE(flat(st, st.millerFilter2x));
             EXPECT_EQ(st.millerFilterB.kind, 4);
         }},
        {"Miller corner of the default triode", 1, nullptr,
         [](S& st, const korcTubeSettings& s) {
             // The grid-to-plate capacitance is multiplied by gain + 1, because the plate swings
             // against the grid: at a gain of 60 it counts 61 times. The corner therefore depends
             // on the output gain, which must be known first.
             const double c = s.gridCathodeCapacitance + s.gridPlateCapacitance * (st.outputGain + 1.0);
             EXPECT_NEAR(st.getMillerFrequency(), 1.0 / (6.283185 * 68000.0 * c), 1.0);
             EXPECT_EQ(st.millerFilter.kind, 4);
             EXPECT_NEAR(st.millerFilter.frequency, st.millerCorner, 1e-3);
         }},
        {"hard clip (softness 0)", 1, [](korcTubeSettings& s) { s.clipLimit = 0.2f; },
         [](S& st, const korcTubeSettings&) {
             const auto* t = st.transferTables.entries(1);  // table 1 set the clip level last
             int first = -1;
             for (int i = 0; i < 4096; ++i) {
                 // Finds the first entry above the clip level. Hard clipping holds this entry for
                 // the rest of the table, so the plateau lies slightly above the level rather than
                 // exactly on it.
                 if (first < 0 && t[i] > st.clipLevel) first = i;
             }
             ASSERT_GT(first, 0);
             for (int i = first + 1; i < 4096; ++i) ASSERT_EQ(t[i], t[first]) << i;
         }},
        {"soft clip (softness 1)", 1,
         [](korcTubeSettings& s) {
             s.clipLimit = 0.2f;
             s.clipSoftness = 1.0f;
         },
         [](S& st, const korcTubeSettings&) {
             const auto* t = st.transferTables.entries(1);  // table 1 set the clip level last
             int first = -1;
             for (int i = 0; i < 4096; ++i) {
                 if (first < 0 && t[i] > st.clipLevel) first = i;
             }
             ASSERT_GT(first, 0);
             // Compares two successive rises just past the clip point. Each rise should be about
             // 0.995 of the one before, so the curve bends over gradually and still climbs, unlike
             // the flat top at softness 0.
             const double r = (t[first + 3] - t[first + 2]) / (t[first + 2] - t[first + 1]);
             EXPECT_NEAR(r, std::sqrt(static_cast<double>(0.99f)), 1e-3);
         }},
        {"character 0", 1, [](korcTubeSettings& s) { s.character = 0; },
         [](S& st, const korcTubeSettings&) {
             EXPECT_EQ(st.characterFilterA.kind, 1);
             EXPECT_EQ(st.characterFilterA.frequency, 2300);
             EXPECT_EQ(st.characterFilterA.gain, -4);
             EXPECT_EQ(st.characterFilterB.gain, 4);
             EXPECT_EQ(st.characterFilterA2.gain, -4);
             EXPECT_EQ(st.characterFilterB2.frequency, 2300);
         }},
        {"character 5 (defaults)", 1, nullptr,
         [](S& st, const korcTubeSettings&) {
             EXPECT_EQ(st.characterFilterA.frequency, 100);
             EXPECT_EQ(st.characterFilterB.frequency, 1000);
         }},
        {"single ended pentode", 15, [](korcTubeSettings& s) { s.configuration = 3; },
         [](S& st, const korcTubeSettings&) {
             EXPECT_TRUE(st.singleEnded);
             EXPECT_EQ(st.couplingFilter.kind, 4);
             EXPECT_EQ(st.couplingFilter.frequency, 15000);
         }},
        {"forced bias pentode", 15,
         [](korcTubeSettings& s) {
             setFlag(s.forceBias, true);
             s.biasVoltage = -30.0f;
         },
         [](S& st, const korcTubeSettings&) {
             // A forced bias is taken as the grid offset directly, without solving the operating
             // point.
             EXPECT_EQ(st.gridOffset[0][0], -30);
             EXPECT_EQ(st.biasVoltage, -30);
             EXPECT_NEAR(st.transferTables.lookup(-30.0f, 0), 0.0, 1e-4);  // push-pull still centres
         }},
        {"bias adjust", 1, [](korcTubeSettings& s) { s.biasAdjust = 0.5f; },
         [](S& st, const korcTubeSettings& s) {
             // The adjustment of 0.5 V moves the grid offset of both tables, but biasVoltage keeps
             // reporting the value without it. Code that needs the working point must therefore
             // use the offset.
             for (int k = 0; k < 2; ++k) {
                 const double v = k == 0 ? 250.0 : 250.0 * static_cast<double>(0.85f);
                 const double load = v / (1000.0 * (s.plateLoad + s.plateResistance + s.cathodeResistor * (s.mu + 1)));
                 EXPECT_NEAR(st.gridOffset[k][1], 1000.0 * s.cathodeResistor * load + 0.5, 1e-5) << k;
             }
             EXPECT_NEAR(st.biasVoltage, st.gridOffset[0][0] - 0.5, 1e-5);
         }},
        {"configuration 1", 1, [](korcTubeSettings& s) { s.configuration = 1; },
         [](S& st, const korcTubeSettings&) {
             EXPECT_EQ(st.plateVoltage, 1000);
             EXPECT_EQ(st.loadCurrent, 1000);
         }},
    };
    // Record and stage are new for every case, so no edit or filter state carries over. Setup
    // receives the record itself, and the check reads it only afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korcTubeSettings s = defaults(c.type);
        if (c.edit) c.edit(s);
        S st;
        st.setup(44100.0f, &s);
        c.check(st, s);
    }
}

TYPED_TEST(Tube3, CharacterOutsideTheListKeepsDesignsWithClearedState) {
    korcTubeSettings s = defaults(1);
    // An index inside the list gives the character sections a known design, which the out-of-range
    // indices must then leave in place.
    s.character = 2;
    TypeParam st;
    st.setup(44100.0f, &s);
    // Dirties the history so that a cleared state can be told from one that was merely never used.
    st.characterFilterA.x1[0] = 0.5f;
    // Frequency and gain stay those of character 2, while the sample rate moves to 48000: the old
    // design is kept but worked out anew for the new rate.
    for (int index : {16, -1, 1000}) {
        s.character = index;
        st.setup(48000.0f, &s);
        EXPECT_EQ(st.characterFilterA.frequency, 4400) << index;
        EXPECT_EQ(st.characterFilterB.gain, 12) << index;
        EXPECT_EQ(st.characterFilterA.sampleRate, 48000) << index;
        EXPECT_EQ(st.characterFilterA.x1[0], 0) << index;
    }
}

TYPED_TEST(Tube3, TopCornerFromTheSeededGenerator) {
    struct Case {
        float rate;
        double lo, hi;
    };
    // 80000 still draws from the lower band and 88200 from the upper one, so the change of band
    // lies between these rates.
    for (const Case c : {Case{44100.0f, 15500, 17499}, Case{80000.0f, 15500, 17499}, Case{88200.0f, 20000, 24999},
                         Case{192000.0f, 20000, 24999}}) {
        SCOPED_TRACE(c.rate);
        std::set<double> corners;
        for (uint64_t seed = 100; seed < 110; ++seed) {
            // Two stages with equal seeds must draw exactly the same corner, which is what makes a
            // set-up repeatable.
            auto a = setUp<TypeParam>(defaults(1), c.rate, seed);
            auto b = setUp<TypeParam>(defaults(1), c.rate, seed);
            ASSERT_EQ(a->topFilter.frequency, b->topFilter.frequency);
            EXPECT_GE(a->topFilter.frequency, c.lo);
            EXPECT_LE(a->topFilter.frequency, c.hi);
            using T = decltype(a->plateVoltage);
            EXPECT_EQ(a->topFilter.Q, T(0.7));
            corners.insert(a->topFilter.frequency);
        }
        // Some of the ten seeds may land on equal corners; more than five distinct values are
        // enough to show that the seed has an effect.
        EXPECT_GT(corners.size(), 5u);
    }
}

TEST(Tube3Precision, FloatAndDoubleSetUpsAgree) {
    for (int id : {1, 2, 5, 8, 10, 15, 16}) {
        SCOPED_TRACE(id);
        auto d = setUp<korcTube3<double, 1>>(defaults(id), 48000.0f, 9);
        auto f = setUp<korcTube3<float, 0>>(defaults(id), 48000.0f, 9);
        EXPECT_EQ(d->triodeStage, f->triodeStage);
        // The drawn corner must match exactly, not just closely: both precisions have to use the
        // generator alike and arrive at a value that float can hold without rounding.
        EXPECT_EQ(d->topFilter.frequency, static_cast<double>(f->topFilter.frequency));
        // Relative error against the double result, with a floor of 1e-9 so that an expected value
        // of zero does not divide by zero.
        auto rel = [](double a, double b) { return std::fabs(a - b) / std::max(1e-9, std::fabs(a)); };
        EXPECT_LT(rel(d->outputGain, f->outputGain), 1e-3);
        EXPECT_LT(rel(d->bypassFrequency, f->bypassFrequency), 1e-5);
        EXPECT_LT(rel(d->millerCorner, f->millerCorner), 1e-5);
        EXPECT_LT(rel(d->couplingFilter.level, f->couplingFilter.level), 1e-3);
        // The level can be 0 for a muted section, so 1 is added to both sides to keep the relative
        // error meaningful. The 300 added to the clip thresholds below does the same for voltages
        // near zero.
        EXPECT_LT(rel(d->cathodeFilter.level + 1.0, f->cathodeFilter.level + 1.0), 1e-5);
        for (int k = 0; k < 2; ++k) {
            EXPECT_NEAR(d->gridOffset[k][0], f->gridOffset[k][0], 1e-3 + 1e-3 * std::fabs(d->gridOffset[k][0]));
            EXPECT_LT(rel(d->limitInput[k] + 300.0, f->limitInput[k] + 300.0), 1e-3);
            // The two tables agree as curves over the range both cover.
            const double lo = std::max<double>(d->transferTables.lo, f->transferTables.lo);
            const double hi = std::min<double>(d->transferTables.hi, f->transferTables.hi);
            double worst = 0.0, span = 0.0;
            for (int i = 0; i <= 200; ++i) {
                const double x = lo + (hi - lo) * i / 200.0;
                const double a = d->transferTables.lookup(x, k);
                const double b = f->transferTables.lookup(static_cast<float>(x), k);
                worst = std::max(worst, std::fabs(a - b));
                span = std::max(span, std::fabs(a));
            }
            // The worst gap is judged against the largest value of the curve, not point by point,
            // as a push-pull table crosses zero. For a peak of 250 the allowance is 0.5.
            EXPECT_LT(worst, 2e-3 * span) << k;
        }
    }
}

// Setup must end with finite tables, offsets and gains whatever the record holds; the test asks
// for no particular values.
TYPED_TEST(Tube3, OddRecordsNeverBreakTheStage) {
    struct Case {
        const char* what;
        int type;
        float rate;
        void (*edit)(korcTubeSettings&);
    };
    const Case cases[] = {
        {"id 18 (one-table only)", 18, 44100.0f, nullptr},
        {"id 1000", 1000, 44100.0f, nullptr},
        {"id -1", -1, 44100.0f, nullptr},
        {"NaN everywhere", 1, 44100.0f,
         [](korcTubeSettings& s) {
             // Fills 44 consecutive four-byte slots from mu onward, so the loop depends on the
             // order and size of the record's fields.
             float* f = &s.mu;
             for (int i = 0; i < 44; ++i) f[i] = std::numeric_limits<float>::quiet_NaN();
         }},
        {"infinities", 15, 44100.0f,
         [](korcTubeSettings& s) {
             s.vpp = s.mu = s.plateLoad = s.secondSupplyFactor = std::numeric_limits<float>::infinity();
         }},
        {"zero mu and loads", 1, 44100.0f, [](korcTubeSettings& s) { s.mu = s.plateLoad = s.plateResistance = 0.0f; }},
        {"negative supply", 1, 44100.0f, [](korcTubeSettings& s) { s.vpp = -250.0f; }},
        {"rate -1", 1, -1.0f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korcTubeSettings s = defaults(c.type);
        if (c.edit) c.edit(s);
        // Only the case with type -1 also gets configuration 7, which pairs an unknown valve type
        // with an unusual configuration.
        s.configuration = c.type == -1 ? 7 : s.configuration;
        TypeParam st;
        st.setup(c.rate, &s);
        for (int k = 0; k < 2; ++k) {
            const auto* t = st.transferTables.entries(k);
            ASSERT_NE(t, nullptr);
            for (int i = 0; i < 4096; i += 7) ASSERT_TRUE(std::isfinite(static_cast<double>(t[i]))) << k << " " << i;
            // An input of 1e30 lies far beyond either table end, so this checks that reading
            // outside the range still gives a finite result.
            ASSERT_TRUE(std::isfinite(static_cast<double>(st.readTable(k, 1e30f))));
            ASSERT_TRUE(std::isfinite(static_cast<double>(st.gridOffset[k][0])));
        }
        EXPECT_TRUE(std::isfinite(static_cast<double>(st.outputGain)));
        EXPECT_TRUE(std::isfinite(static_cast<double>(st.invOutputGain)));
        EXPECT_TRUE(std::isfinite(st.getMillerFrequency()));
        EXPECT_TRUE(std::isfinite(static_cast<double>(st.couplingFilter.n0)));
        EXPECT_TRUE(std::isfinite(static_cast<double>(st.topFilter.n0)));
    }
}
