// The bias-shift step of the two-table valve stage in both precisions: where
// it reads its tables (offsets and tracked bias entering twice, the blend
// weight), how the bias-shift value grows and decays (the record's decay at
// the stage's rate, the gain over mu), the tracked bias, and a real 12AX7
// stage driven hard and then left in silence.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "primitives/korModeling/korcTube3.h"
#include "tests/primitives/korModeling/test_tube_sections.h"

namespace {

using tubetest::mute;
using tubetest::pass;

// A 12AX7 stage set up at `rate` (record byte 64 = `decay`), then given the
// tables t0[i] = i and t1[i] = 2 i over input = position (one entry per
// volt from 0, both ends extrapolated with slope 1 and 2), every section a
// pass, the bias-tracking pair muted, no offsets.
template <typename Stage>
std::unique_ptr<Stage> knownTables(float rate = 44100.0f, float decay = 0.99f) {
    using T = decltype(Stage::sampleRate);
    auto st = std::make_unique<Stage>();
    korcTubeSettings s;
    korcTubeSettings::setDefaults(1, &s);
    s.decayFactor = decay;
    st->setup(rate, &s);
    auto& lut = st->transferTables;
    for (int i = 0; i < 4096; ++i) {
        lut.table[0][i] = static_cast<T>(i);
        lut.table[1][i] = static_cast<T>(2 * i);
    }
    lut.scale(0, T(1));
    lut.scale(1, T(1));
    lut.lo = 0;
    lut.invStep = 1;
    lut.step = 1;
    lut.slopeLow = 1;
    lut.slopeHigh = 1;
    for (auto* f : {&st->couplingFilter, &st->characterFilterA, &st->cathodeShelfFilter, &st->millerFilter,
                    &st->characterFilterB, &st->topFilter})
        pass(*f);
    for (auto* f : {&st->cathodeFilter, &st->biasTrackFilter}) mute(*f);
    for (int k = 0; k < 2; ++k) {
        st->gridOffset[0][k] = st->gridOffset[1][k] = 0;
        st->biasOffset[k] = 0;
    }
    // The set-up's rest levels belong to the valve it built, not to these
    // tables: the sections take whole values.
    st->restLevel = st->residueRest = 0;
    korcTubeCommon::takeBiasRestParts(*st);
    return st;
}

template <typename P>
class Tube3BiasShift : public ::testing::Test {};
using Precisions = ::testing::Types<korcTube3<double, 1>, korcTube3<float, 0>>;
TYPED_TEST_SUITE(Tube3BiasShift, Precisions);

}  // namespace

// With z = 0 and a silent input the grid drive is o0 - b: table 0 is read at
// 2 o0 - 2 b, table 1 at o0 + o1 - 2 b; w blends them (w = 1 table 0 alone,
// w = 0 table 1 alone).
TYPED_TEST(Tube3BiasShift, TableReadsAndBlend) {
    using T = decltype(TypeParam::sampleRate);
    struct Case {
        double o0, o1, b, w, expected;  // expected output = -(w t0 + (1 - w) t1)
    };
    const Case cases[] = {
        {100, 50, 10, 1.0, -(2 * 100 - 2 * 10)},
        {100, 50, 10, 0.0, -2 * (100 + 50 - 2 * 10)},
        {100, 50, 10, 0.5, -(0.5 * 180 + 0.5 * 260)},
        {300, 0, 0, 1.0, -600},
        {300, 400, 100, 0.0, -2 * (300 + 400 - 200)},
        {10, 40, 30, 1.0, 40},  // below entry 0: the low slope continues the line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("o0 " + std::to_string(c.o0) + " o1 " + std::to_string(c.o1) + " b " + std::to_string(c.b) +
                     " w " + std::to_string(c.w));
        for (int k = 0; k < 2; ++k) {
            auto st = knownTables<TypeParam>();
            st->gridOffset[0][k] = T(c.o0);
            st->gridOffset[1][k] = T(c.o1);
            st->biasOffset[k] = T(c.b);
            EXPECT_NEAR(static_cast<double>(st->tickBiasShift(T(0), T(c.w), k)), c.expected, 1e-3) << "channel " << k;
        }
    }
    // The input passes the input sections into the grid drive: x = 7 reads
    // table 0 at o0 + (o0 + 7) - 2 b.
    auto st = knownTables<TypeParam>();
    st->gridOffset[0][0] = T(100);
    EXPECT_NEAR(static_cast<double>(st->tickBiasShift(T(7), T(1), 0)), -207.0, 1e-3);
}

// The bias-shift value decays by the record's byte 64 per sample at
// 44.1 kHz and by 1 - (1 - byte 64) x 44100 / rate at other rates (the same
// decay time to first order at any rate), as long as the blend
// stays above -(G mu) (d <= 0); while it falls below, z takes up d x
// byte 68 / mu before the decay, and acts on the next sample's reads.
TYPED_TEST(Tube3BiasShift, ShiftGrowsOnlyWhileDrivenAndDecaysAtTheRate) {
    using T = decltype(TypeParam::sampleRate);
    const struct {
        float rate, decay;
        double r;
    } rates[] = {{44100.0f, 0.99f, 0.99}, {88200.0f, 0.99f, 0.995}, {22050.0f, 0.99f, 0.98},
                 {44100.0f, 0.9f, 0.9},   {88200.0f, 0.9f, 0.95}};
    for (const auto& rr : rates) {
        SCOPED_TRACE(std::to_string(rr.rate) + " Hz, byte 64 " + std::to_string(rr.decay));
        auto st = knownTables<TypeParam>(rr.rate, rr.decay);
        const double tol = 1e-6;  // byte 64 is a single-precision value
        EXPECT_NEAR(static_cast<double>(st->decayCoefficient), rr.r, tol);
        // d <= 0 (positive grid drive, positive blend): decay only.
        st->offsetStateA = T(1);
        st->gridOffset[0][0] = T(100);
        for (int n = 1; n <= 3; ++n) {
            st->tickBiasShift(T(0), T(1), 0);
            EXPECT_NEAR(static_cast<double>(st->offsetStateA), std::pow(rr.r, n), tol * 10) << n;
        }
        EXPECT_EQ(st->offsetStateB, T(0));  // channel 1 keeps its own
    }

    // d > 0: G = -5 (no offsets, x = -5), blend -5: d = 5 mu + 5.
    auto st = knownTables<TypeParam>();
    const double mu = static_cast<double>(st->stageMu);
    const double e = 0.02 / mu;  // byte 68 of the defaults over mu
    ASSERT_NEAR(static_cast<double>(st->offsetPerMu), e, 1e-6 * e);
    EXPECT_NEAR(static_cast<double>(st->tickBiasShift(T(-5), T(1), 0)), 5.0, 1e-4);
    const double z1 = 0.99 * (5.0 * mu + 5.0) * e;
    EXPECT_NEAR(static_cast<double>(st->offsetStateA), z1, 1e-5 * z1);
    // The next sample reads at G + z1.
    const double m2 = -5.0 + z1;
    EXPECT_NEAR(static_cast<double>(st->tickBiasShift(T(-5), T(1), 0)), -m2, 1e-4);
    const double z2 = 0.99 * (z1 + (5.0 * mu - m2) * e);
    EXPECT_NEAR(static_cast<double>(st->offsetStateA), z2, 1e-5 * z2);
    EXPECT_EQ(st->offsetStateB, T(0));
}

// The tracked bias is the bias-tracking pair's output on the blend itself
// and moves the next sample's reads (taken off twice).
TYPED_TEST(Tube3BiasShift, TrackedBiasIsThePairOutput) {
    using T = decltype(TypeParam::sampleRate);
    auto st = knownTables<TypeParam>();
    pass(st->cathodeFilter);
    pass(st->biasTrackFilter);
    st->gridOffset[0][0] = T(300);
    EXPECT_NEAR(static_cast<double>(st->tickBiasShift(T(0), T(1), 0)), -600.0, 1e-3);
    EXPECT_NEAR(static_cast<double>(st->biasOffset[0]), 600.0, 1e-3);
    EXPECT_EQ(st->biasOffset[1], T(0));
    // Table 0 at 2 x 300 - 2 x 600 = -600. The first step left z at 0 (its
    // blend 600 lay above -(300 mu)); this blend lies below -(G mu) = 300 mu,
    // so z takes up d = 300 mu + 600.
    EXPECT_EQ(st->offsetStateA, T(0));
    EXPECT_NEAR(static_cast<double>(st->tickBiasShift(T(0), T(1), 0)), 600.0, 1e-3);
    EXPECT_GT(st->offsetStateA, T(0));
}

// A real 12AX7 stage: silence gives no shift; a hard drive builds one that
// then decays in silence at the stage's rate; the output stays finite.
TYPED_TEST(Tube3BiasShift, RealStageDrivenThenSilent) {
    using T = decltype(TypeParam::sampleRate);
    TypeParam st;
    korcTubeSettings s;
    korcTubeSettings::setDefaults(1, &s);
    st.setup(48000.0f, &s);
    for (int i = 0; i < 4800; ++i) ASSERT_TRUE(std::isfinite(static_cast<double>(st.tickBiasShift(T(0), T(1), 0))));
    const double idleShift = static_cast<double>(st.offsetStateA);
    double peak = 0.0;
    for (int i = 0; i < 4800; ++i) {
        const T y = st.tickBiasShift(static_cast<T>(20.0 * std::sin(2.0 * M_PI * 220.0 * i / 48000.0)), T(1), 0);
        ASSERT_TRUE(std::isfinite(static_cast<double>(y)));
        peak = std::fmax(peak, std::fabs(static_cast<double>(y)));
    }
    const double driven = static_cast<double>(st.offsetStateA);
    EXPECT_GT(driven, idleShift + 0.01);
    EXPECT_GT(peak, 1.0);
    // Silence: z falls by the decay each sample at most (d <= 0 once the
    // drive has gone); after 2000 samples it is far below its driven value.
    for (int i = 0; i < 2000; ++i) st.tickBiasShift(T(0), T(1), 0);
    EXPECT_LT(static_cast<double>(st.offsetStateA), 0.01 * driven);
    // A new set-up clears it.
    st.setup(48000.0f, &s);
    EXPECT_EQ(st.offsetStateA, T(0));
    EXPECT_EQ(st.offsetStateB, T(0));
}
