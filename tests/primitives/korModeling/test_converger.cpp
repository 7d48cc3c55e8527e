// Harmonic converger in both precisions: the prepared sections, level and
// drive from the record, the repairs of bad record values and the transformer
// record defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "primitives/korModeling/korcHarmonicConverger.h"

namespace {

// The type list hands over whole converger classes, not number types, so a test recovers its
// sample type T from the type of the drive member.
template <typename P>
class Converger : public ::testing::Test {};
using Precisions = ::testing::Types<korcHarmonicConverger<double, 1>, korcHarmonicConverger<float, 0>>;
TYPED_TEST_SUITE(Converger, Precisions);

// Starts from a fresh record each call, so a test can spoil one field without touching the next
// case. The converger made here only serves to fill the record and is gone on return.
template <typename C>
korcHarmonicConvergerSettings defaults() {
    korcHarmonicConvergerSettings s;
    auto c = std::make_unique<C>();
    c->defaultFilterSettings(s);
    return s;
}

}  // namespace

TYPED_TEST(Converger, DefaultsPrepareTheSections) {
    using T = decltype(TypeParam::drive);
    const auto s = defaults<TypeParam>();
    EXPECT_EQ(s.frequency, 6500.0f);
    EXPECT_EQ(s.q, 0.7f);
    EXPECT_EQ(s.levelDb, -5.0f);
    EXPECT_EQ(s.driveAmount, 1.0f);
    auto c = std::make_unique<TypeParam>();
    EXPECT_EQ(c->lowPass.kind, 1);  // constructed: flat peaking sections
    c->prepare(T(44100), s);
    EXPECT_EQ(c->lowPass.kind, 4);
    EXPECT_EQ(c->lowPass.frequency, T(6500));
    EXPECT_EQ(c->lowPass.slope, static_cast<T>(0.7f));
    // The level follows 2^(dB/6): 2^(-5/6) = 0.5612. The usual 10^(dB/20) would give 0.5623 and
    // miss the tolerance of 1e-4.
    EXPECT_NEAR(static_cast<double>(c->levelFactor), 0.5612, 1e-4);
    EXPECT_EQ(c->drive, T(15));
    EXPECT_EQ(c->inverseDrive, T(1) / T(15));
    const auto* hp = &c->highPass1;
    const double corners[3] = {400, 400, 100};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hp[i].kind, 5);
        EXPECT_EQ(static_cast<double>(hp[i].frequency), corners[i]);
        EXPECT_EQ(hp[i].Q, T(0.5));
    }
    // The low pass really passes the bass and cuts the top.
    EXPECT_NEAR(c->lowPass.biquadMagnitude(100.0), 1.0, 1e-3);
    EXPECT_LT(c->lowPass.biquadMagnitude(18000.0), 0.1);
    // Preparing again with the same record gives the same state.
    const T n0 = c->lowPass.n0, k = c->highPass3.K;
    // The copies n0 and k were taken before this call, so a design that built on its own earlier
    // coefficients instead of the record would show up as a difference.
    c->prepare(T(44100), s);
    EXPECT_EQ(c->lowPass.n0, n0);
    EXPECT_EQ(c->highPass3.K, k);
}

TYPED_TEST(Converger, BadRecordValuesAreRepaired) {
    using T = decltype(TypeParam::drive);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct LevelCase {
        float db;
        double level;
    };
    // A hugely negative level underflows to factor 0 and NaN also gives 0. Either infinity, the
    // negative one too, acts as 0.5 dB: 2^(0.5/6) = 1.0595. The denormal 1e-40 counts as 0 dB,
    // factor 1.
    const LevelCase levels[] = {{-3.4028235e38f, 0.0}, {nan, 0.0}, {inf, 1.0595}, {-inf, 1.0595}, {1e-40f, 1.0}};
    for (const LevelCase& l : levels) {
        auto s = defaults<TypeParam>();
        s.levelDb = l.db;
        auto c = std::make_unique<TypeParam>();
        c->prepare(T(44100), s);
        EXPECT_NEAR(static_cast<double>(c->levelFactor), l.level, 1e-4) << l.db;
    }
    struct DriveCase {
        float amount;
        double drive;
    };
    // The lowest drive is 15 times the float constant 0.1f. Going through float keeps its rounding
    // in the double case too.
    const double least = 15.0 * static_cast<double>(static_cast<T>(0.1f));
    // Amounts below 0.1 and NaN end at that floor, infinity acts as 0.5 (15 x 0.5 = 7.5), and 2
    // simply scales to 30.
    const DriveCase drives[] = {{0.0f, least}, {0.05f, least}, {nan, least}, {inf, 7.5}, {2.0f, 30.0}};
    for (const DriveCase& d : drives) {
        auto s = defaults<TypeParam>();
        s.driveAmount = d.amount;
        auto c = std::make_unique<TypeParam>();
        c->prepare(T(44100), s);
        EXPECT_NEAR(static_cast<double>(c->drive), d.drive, 1e-5) << d.amount;
        EXPECT_NEAR(static_cast<double>(c->inverseDrive * c->drive), 1.0, 1e-6);
    }
    // A corner above the top, or NaN, gives the design at 0.49 of the rate.
    auto reference = std::make_unique<TypeParam>();
    // 0.49 x 44100 = 21609 Hz. The designs are compared by their response at 15 kHz, where a
    // different corner would change the magnitude.
    reference->lowPass.setLowPass(T(44100), T(0.49) * T(44100), static_cast<T>(0.7f));
    for (float f : {30000.0f, nan}) {
        auto s = defaults<TypeParam>();
        s.frequency = f;
        auto c = std::make_unique<TypeParam>();
        c->prepare(T(44100), s);
        EXPECT_NEAR(c->lowPass.biquadMagnitude(15000.0), reference->lowPass.biquadMagnitude(15000.0), 1e-6) << f;
    }
}

TEST(ConvergerTransformer, DefaultsWriteTheFirstSixFields) {
    korcTransformerSettings t;
    // The pattern marks the reserved bytes, so any write past the six named fields is seen in the
    // final loop.
    std::memset(t.reserved, 0x5a, sizeof t.reserved);
    korcHarmonicConverger<double, 1>::defaultTransformerSettings(0.5f, t);
    EXPECT_EQ(t.matching, -1);
    EXPECT_EQ(t.primaryHighPass, 10.0f);
    EXPECT_EQ(t.secondaryLowPass, 12000.0f);
    EXPECT_EQ(t.directContribution, 0.05f);
    EXPECT_EQ(t.matchingCoefficient, 0.5f);
    EXPECT_EQ(t.fluxLeakage, 0.0003f);
    for (unsigned char b : t.reserved) ASSERT_EQ(b, 0x5a);
}
