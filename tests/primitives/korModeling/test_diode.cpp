// Diode clipping stage in both precisions: curve values by kind, the table
// build (entries, slopes, normalising, smoothing), the odd-symmetric read and
// the stored record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "primitives/korModeling/korcDiode.h"

namespace {

// Gives the default record for a numbered kind, which tests use as it is or alter field by field.
korcDiodeSettings kind(int k) {
    korcDiodeSettings s;
    korcDiodeSettings::setDefaults(k, &s);
    return s;
}

template <typename P>
class Diode : public ::testing::Test {};
using Precisions = ::testing::Types<korcDiode<double, 1>, korcDiode<float, 0>>;
TYPED_TEST_SUITE(Diode, Precisions);

}  // namespace

TYPED_TEST(Diode, CurveValuesByKind) {
    using T = decltype(TypeParam::threshold);
    // The input at the last table entry: 8191 steps of 30 / 8192, one step short of the full range
    // of 30.
    const double last = 30.0 - 30.0 / 8192.0;
    struct Case {
        int kind;
        double x, y;
    };
    // Up to the knee the output equals the input; above it the curve is knee + ln(1 + hardness x
    // (x - knee)) / hardness. Kind 8 has knee 1.6 and hardness 25, so x = 2 gives 1.6 + ln(11) /
    // 25 = 1.695916, while x = 1 stays 1. Kind 11 carries the same two values and so the same
    // result.
    const Case cases[] = {{8, 2.0, 1.695916}, {8, last, 1.862662}, {6, 10.0, 9.181628},
                          {1, last, 0.744207}, {11, 2.0, 1.695916}, {8, 1.0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " at " + std::to_string(c.x));
        TypeParam d;
        d.setStruct(T(44100), kind(c.kind), false);
        EXPECT_NEAR(static_cast<double>(d.transfer(static_cast<T>(c.x))), c.y, 2e-6);
    }
    // At the knee the identity, with hardness 0 a hard limit at the knee.
    korcDiodeSettings hard;
    hard.threshold = 0.5f;
    TypeParam d;
    d.setStruct(T(0), hard, false);
    // With hardness 0 there is no reciprocal to take, so the inverse is set to 1 and stays finite.
    EXPECT_EQ(d.invHardness, T(1));
    EXPECT_EQ(d.transfer(T(0.5)), T(0.5));
    EXPECT_EQ(d.transfer(T(7)), T(0.5));
    // Entry 136 lies at 136 x 30 / 8192 = 0.498, still under the knee of 0.5. Entry 137 lies at
    // 0.5017, so from there on each sampled entry is exactly the limit.
    EXPECT_NEAR(static_cast<double>(d.transferTable.table[0][136]), 0.498046875, 1e-7);
    for (int i = 137; i < 8192; i += 811) EXPECT_EQ(d.transferTable.table[0][i], T(0.5));
}

TYPED_TEST(Diode, TableBuildNormaliseAndSmoothing) {
    using T = decltype(TypeParam::threshold);
    const double tol = sizeof(T) == 8 ? 1e-7 : 2e-5;
    TypeParam d;
    d.setStruct(T(0), kind(8), false);
    const T* t = d.transferTable.table[0];
    EXPECT_EQ(d.inputRange, T(30));
    EXPECT_EQ(d.transferTable.step, T(0.003662109375));
    EXPECT_EQ(t[0], T(0));
    // Entry 436 is the last below the knee of 1.6 and holds its own input. Entry 437, at 1.600342,
    // is the first on the logarithmic curve and comes out slightly lower, at 1.600340.
    EXPECT_EQ(t[436], T(1.5966796875));
    EXPECT_NEAR(static_cast<double>(t[437]), 1.6003403, 1e-6);
    EXPECT_NEAR(static_cast<double>(t[8191]), 1.8626618, 1e-6);
    EXPECT_NEAR(static_cast<double>(d.transferTable.slopeLow), 0.003662109375, tol);
    // The upper slope is the rise over the table's last step, not a slope per unit of input. The
    // lower one is a whole step, since the curve starts as the identity.
    EXPECT_NEAR(static_cast<double>(d.transferTable.slopeHigh), 5.1516e-6, 1e-8 + tol);

    // Smoothed: the straight part stays, the knee rounds, the top is a line.
    TypeParam s;
    s.setStruct(T(0), kind(8), true);
    const T* u = s.transferTable.table[0];
    // The check stops ten entries before the knee at 436, because smoothing mixes neighbours and
    // changes values only where the curve bends.
    for (int i = 0; i <= 426; i += 71) EXPECT_NEAR(static_cast<double>(u[i]), static_cast<double>(t[i]), tol);
    EXPECT_NEAR(static_cast<double>(u[436]), 1.5950191, 1e-5);
    EXPECT_NEAR(static_cast<double>(u[8191]), 1.8626618, 1e-5);
    const double line = static_cast<double>(u[8181] - u[8180]);
    for (int i = 8182; i < 8192; ++i) EXPECT_NEAR(static_cast<double>(u[i] - u[i - 1]), line, tol);
    // The slope has to be taken after smoothing, from the smoothed entries, or reads beyond the
    // table would leave it at a different angle.
    EXPECT_EQ(s.transferTable.slopeHigh, u[8191] - u[8190]);
    EXPECT_NEAR(static_cast<double>(s.lookupSymmetric(T(1), 0)), 1.0, 1e-5);
    EXPECT_NEAR(static_cast<double>(s.lookupSymmetric(T(-1), 1)), -1.0, 1e-5);

    // Normalised only for the exact flag value.
    korcDiodeSettings n = kind(8);
    n.normalise = KOR_TRUE;
    TypeParam nd;
    nd.setStruct(T(0), n, false);
    // Normalising scales the whole table so that its top entry becomes 10: 10 / 1.8626618 =
    // 5.36866, the same factor seen at entry 436.
    EXPECT_NEAR(static_cast<double>(nd.transferTable.table[0][8191]), 10.0, 1e-5);
    EXPECT_NEAR(static_cast<double>(nd.transferTable.table[0][436] / t[436]), 5.3686612, 1e-5);
    // A flag of 1 differs from KOR_TRUE, so this set-up on the same object must return to the
    // unscaled table.
    n.normalise = 1;
    nd.setStruct(T(0), n, false);
    EXPECT_EQ(nd.transferTable.table[0][8191], t[8191]);

    // Kind and reserved fields do not change the table; a second set-up rebuilds it.
    korcDiodeSettings other = kind(11);
    other.reserved[5] = 77;
    TypeParam o;
    o.setStruct(T(0), other, false);
    o.setStruct(T(0), other, false);
    // The pointer t still refers to the table inside d, so d must stay alive and unchanged up to
    // here. Equality to the byte is possible because both kinds share knee and hardness.
    EXPECT_EQ(std::memcmp(o.transferTable.table[0], t, 8192 * sizeof(T)), 0);
    EXPECT_EQ(o.settings.reserved[5], 77);
}

TYPED_TEST(Diode, OddSymmetricReadAndRepairedRecords) {
    using T = decltype(TypeParam::threshold);
    TypeParam d;
    EXPECT_EQ(d.lookupSymmetric(T(0.3), 0), T(0));  // not configured yet: silent
    d.setStruct(T(0), kind(1), true);
    // 40 lies beyond the table's range of 30, so the symmetry is checked on the extended line as
    // well as inside the table.
    for (double x : {0.0, 0.1, 0.47, 0.9, 5.0, 29.99, 40.0}) {
        EXPECT_EQ(d.lookupSymmetric(static_cast<T>(-x), 0), -d.lookupSymmetric(static_cast<T>(x), 0)) << x;
    }
    const auto& lut = d.transferTable;
    // Past the end the read goes on in a straight line: 40 lies at step 10922.67, which is 2731.67
    // steps beyond entry 8191, each adding slopeHigh.
    EXPECT_EQ(d.lookupSymmetric(T(40), 0),
              lut.table[0][8191] + ((T(40) - lut.lo) * lut.invStep - T(8191)) * lut.slopeHigh);
    // NaN comes through as NaN instead of picking some entry, while an input as large as 1e30 must
    // still give a finite result.
    EXPECT_TRUE(std::isnan(static_cast<double>(d.lookupSymmetric(std::numeric_limits<T>::quiet_NaN(), 0))));
    EXPECT_TRUE(std::isfinite(static_cast<double>(d.lookupSymmetric(T(1e30), 0))));

    // A cleared record: silence everywhere.
    TypeParam z;
    // Knee 0 with hardness 0 is a hard limit at zero, which makes the whole curve silent.
    z.setStruct(T(0), korcDiodeSettings{}, true);
    EXPECT_EQ(z.lookupSymmetric(T(3), 0), T(0));

    // Record repairs: infinite hardness 0.5, denormal knee 0, negative knee.
    korcDiodeSettings r;
    r.hardness = std::numeric_limits<float>::infinity();
    r.threshold = 1e-40f;
    TypeParam rd;
    rd.setStruct(T(0), r, false);
    EXPECT_EQ(rd.hardness, T(0.5));
    EXPECT_EQ(rd.invHardness, T(2));
    EXPECT_EQ(rd.threshold, T(0));
    r.hardness = 2.0f;
    r.threshold = -0.5f;
    rd.setStruct(T(0), r, false);
    // A negative knee is kept, so input 0 already lies above it: -0.5 + ln(1 + 2 x 0.5) / 2 =
    // -0.1534.
    EXPECT_NEAR(static_cast<double>(rd.transferTable.table[0][0]), -0.1534264, 1e-6);
    // A NaN knee or hardness is repaired like an infinite one: the table stays finite.
    r.hardness = std::numeric_limits<float>::quiet_NaN();
    r.threshold = std::numeric_limits<float>::quiet_NaN();
    rd.setStruct(T(0), r, false);
    EXPECT_EQ(rd.hardness, T(0.5));
    EXPECT_EQ(rd.threshold, T(0.5));
    for (int i = 0; i < 8192; i += 97) ASSERT_TRUE(std::isfinite(static_cast<double>(rd.transferTable.table[0][i])));
}

TEST(DiodeSettings, DefaultsByKindAndStoredRecord) {
    // Rows are indexed by kind, so row 0 is only filler and the loop starts at 1.
    const float expected[12][2] = {{0, 0},      {0.48f, 25}, {0.07f, 25}, {2.8f, 10},  {0.1f, 2.5f}, {0.8f, 0.1f},
                                   {0.4f, 0.02f}, {0.8f, 0.4f}, {1.6f, 25}, {0.5f, 2.5f}, {0.5f, 10}, {1.6f, 25}};
    for (int k = 1; k <= 11; ++k) {
        korcDiodeSettings s;
        // Set beforehand so that the zero expected below shows that the defaults clear the flag.
        s.normalise = KOR_TRUE;
        korcDiodeSettings::setDefaults(k, &s);
        EXPECT_EQ(s.threshold, expected[k][0]) << k;
        EXPECT_EQ(s.hardness, expected[k][1]) << k;
        EXPECT_EQ(s.normalise, 0);
        EXPECT_EQ(s.diodeKind, k);
    }
    // Numbers outside 1 to 11 are stored as given, but the knee and hardness come out as those of
    // kind 4.
    for (int k : {0, 12, -3}) {
        korcDiodeSettings s = kind(4);
        korcDiodeSettings::setDefaults(k, &s);
        EXPECT_EQ(s.diodeKind, k);
        EXPECT_EQ(s.threshold, 0.1f);
        EXPECT_EQ(s.hardness, 2.5f);
    }
    korcDiodeSettings a = kind(4);
    // The last reserved field is given a value so that the round trip covers the record's end: 16
    // bytes of named fields and 16 x 4 reserved make 80.
    a.reserved[15] = -9;
    unsigned char bytes[80];
    a.store(bytes);
    EXPECT_EQ(bytes[12], 4);  // kind, little-endian at byte 12
    korcDiodeSettings b;
    // One byte short is refused as a whole, and the target record keeps its cleared kind.
    EXPECT_FALSE(b.load(bytes, 79));
    EXPECT_EQ(b.diodeKind, 0);
    ASSERT_TRUE(b.load(bytes, 80));
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}
