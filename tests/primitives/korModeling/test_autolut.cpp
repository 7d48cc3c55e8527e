// Transfer look-up table: build, read, inverse, derivative, scale, release,
// in both precisions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "primitives/korModeling/korcAutoLut.h"

namespace {

template <typename T, int B>
struct Curve : korcLutTransferFunction<T, B> {
    std::function<double(double)> f;
    int calls = 0;
    explicit Curve(std::function<double(double)> fn) : f(std::move(fn)) {}
    T transfer(T x) override {
        ++calls;
        return static_cast<T>(f(static_cast<double>(x)));
    }
};

template <typename P>
class AutoLut : public ::testing::Test {};

struct F0 {
    using T = float;
    static constexpr int B = 0;
    static constexpr double tol = 2e-5;
};
struct D1 {
    using T = double;
    static constexpr int B = 1;
    static constexpr double tol = 1e-11;
};
using Precisions = ::testing::Types<F0, D1>;
TYPED_TEST_SUITE(AutoLut, Precisions);

}  // namespace

TYPED_TEST(AutoLut, IdentityCurveReadsAndExtrapolatesStraight) {
    using T = typename TypeParam::T;
    constexpr int B = TypeParam::B;
    korcAutoLut<4096, 1, T, B> lut;
    Curve<T, B> c([](double x) { return x; });
    ASSERT_TRUE(lut.build(T(-1), T(1), c, false, 0));
    EXPECT_EQ(c.calls, 4096);
    const T* t = lut.entries(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 32, 0u);
    EXPECT_EQ(lut.storage[0].size(), 4096);
    EXPECT_TRUE(lut.storage[0].bOwned);
    for (int i : {0, 1, 2047, 4095}) EXPECT_NEAR(t[i], -1.0 + i / 2048.0, 2e-4) << i;
    EXPECT_EQ(lut.step, T(2) / T(4096));

    struct Case {
        double x, want;
    };
    const Case cases[] = {{1.5, 1.5}, {-1.5, -1.5}, {0.25, 0.25}, {-0.7, -0.7}, {1.0, 1.0}, {100.0, 100.0}};
    for (const Case& k : cases) EXPECT_NEAR(lut.lookup(T(k.x), 0), k.want, 1e-3) << k.x;
    // The exact input of the last entry returns that entry, no lower value.
    const T lastInput = lut.lo + T(4095) * lut.step;
    EXPECT_EQ(lut.lookup(lastInput, 0), t[4095]);
    EXPECT_NEAR(lut.derivative(T(0.3), 0), 1.0, 1e-3);
    // NaN propagates, a huge input stays finite on a straight line.
    EXPECT_TRUE(std::isnan(lut.lookup(std::numeric_limits<T>::quiet_NaN(), 0)));
    EXPECT_TRUE(std::isfinite(lut.lookup(T(1e20), 0)));
    EXPECT_TRUE(std::isfinite(lut.lookup(T(-1e20), 0)));
}

TYPED_TEST(AutoLut, SmoothCurveInterpolationAccuracy) {
    using T = typename TypeParam::T;
    constexpr int B = TypeParam::B;
    korcAutoLut<4096, 1, T, B> lut;
    Curve<T, B> c([](double x) { return std::tanh(x); });
    ASSERT_TRUE(lut.build(T(-4), T(4), c, false, 0));
    // Linear interpolation over 1/512 V steps: error below h^2/8 * max|f''| ~ 3e-7.
    double worst = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const double x = -3.9 + 7.8 * i / 19999.0;
        worst = std::max(worst, std::fabs(static_cast<double>(lut.lookup(static_cast<T>(x), 0)) - std::tanh(x)));
    }
    EXPECT_LT(worst, 5e-7 + TypeParam::tol * 10);
}

TYPED_TEST(AutoLut, SamplingStopsAboveTheLimitAndContinuesStraight) {
    using T = typename TypeParam::T;
    constexpr int B = TypeParam::B;
    constexpr int N = 128;
    struct Case {
        int j;  // first entry above the limit
    };
    for (const Case k : {Case{0}, Case{1}, Case{2}, Case{50}}) {
        SCOPED_TRACE(k.j);
        korcAutoLut<N, 1, T, B> lut;
        // Input equals the entry index; values 3i + 1 until entry j, then far above.
        Curve<T, B> c([&](double x) { return std::lround(x) >= k.j ? 1e9 : 3.0 * x + 1.0; });
        ASSERT_TRUE(lut.build(T(0), T(N), c, false, 0));
        EXPECT_EQ(c.calls, k.j + 1);  // never called after the stop
        const T* t = lut.entries(0);
        for (int i = 0; i < N; ++i) {
            double want;
            if (k.j == 0) {
                want = 0.0;
            } else if (i < k.j) {
                want = 3.0 * i + 1.0;
            } else if (k.j == 1) {
                want = 1.0;
            } else {
                want = t[k.j - 1] + (i - k.j + 1) * (t[k.j - 1] - t[k.j - 2]);
            }
            ASSERT_NEAR(t[i], want, 1e-6 * (1 + std::fabs(want))) << i;
        }
    }
    // 190000 itself and NaN are stored.
    korcAutoLut<N, 1, T, B> lut;
    Curve<T, B> c([](double x) { return x < 3.5 ? 190000.0 : std::numeric_limits<double>::quiet_NaN(); });
    lut.build(T(0), T(N), c, false, 0);
    EXPECT_EQ(c.calls, N);
    EXPECT_EQ(lut.entries(0)[0], T(190000));
    EXPECT_TRUE(std::isnan(lut.entries(0)[10]));
}

TYPED_TEST(AutoLut, NormaliseScaleAndSharedSlopes) {
    using T = typename TypeParam::T;
    constexpr int B = TypeParam::B;
    constexpr int N = 64;
    {
        korcAutoLut<N, 1, T, B> lut;
        Curve<T, B> c([](double x) { return 2.0 * x / (N - 1); });  // last sample exactly 2
        lut.build(T(0), T(N), c, true, 0);
        EXPECT_NEAR(lut.entries(0)[N - 1], 10.0, 1e-5);
        EXPECT_NEAR(lut.entries(0)[10], 5.0 * 2.0 * 10 / (N - 1), 1e-5);
    }
    {
        korcAutoLut<N, 1, T, B> lut;
        Curve<T, B> c([](double x) { return 10.0 * x / (N - 1); });  // last sample exactly 10
        lut.build(T(0), T(N), c, true, 0);
        EXPECT_EQ(lut.entries(0)[7], static_cast<T>(10.0 * 7 / (N - 1)));
    }
    {
        // A table ending at 0 is left alone rather than multiplied by infinity.
        korcAutoLut<N, 1, T, B> lut;
        Curve<T, B> c([](double x) { return x < N - 1.5 ? x : 0.0; });
        lut.build(T(0), T(N), c, true, 0);
        EXPECT_EQ(lut.entries(0)[5], T(5));
    }
    korcAutoLut<N, 2, T, B> lut;
    Curve<T, B> c0([](double x) { return x; });
    Curve<T, B> c1([](double x) { return 3.0 * x; });
    lut.build(T(0), T(N), c0, false, 0);
    EXPECT_EQ(lut.table[1], lut.table[0]);  // an unbuilt table reads table 0
    EXPECT_NEAR(lut.lookup(T(5), 1), 5.0, 1e-6);
    lut.build(T(0), T(N), c1, false, 1);
    EXPECT_NE(lut.table[1], lut.table[0]);
    // Table 1's end slopes (3 per entry) now extrapolate table 0 as well.
    EXPECT_NEAR(lut.lookup(T(N + 9), 0), (N - 1) + 10 * 3.0, 1e-4);
    EXPECT_NEAR(lut.lookup(T(-2), 0), -6.0, 1e-5);
    lut.scale(0, T(1));  // factor 1: entries unchanged, slopes back from table 0
    EXPECT_NEAR(lut.lookup(T(N + 9), 0), (N - 1) + 10.0, 1e-4);
    EXPECT_EQ(lut.entries(0)[9], T(9));
    lut.scale(1, T(0.5));
    EXPECT_NEAR(lut.entries(1)[4], 6.0, 1e-6);
    EXPECT_NEAR(lut.slopeHigh, 1.5, 1e-6);
    lut.scale(1, std::numeric_limits<T>::quiet_NaN());  // NaN factor: no change
    EXPECT_NEAR(lut.entries(1)[4], 6.0, 1e-6);
    // Indices outside the tables are refused or read table 0.
    EXPECT_FALSE(lut.build(T(0), T(1), c0, false, 2));
    EXPECT_FALSE(lut.build(T(0), T(1), c0, false, -1));
    EXPECT_NEAR(lut.lookup(T(5), 7), 5.0, 1e-6);
    lut.scale(5, T(2));
    EXPECT_EQ(lut.inverse(T(1), 9, nullptr), T(0));
}

TYPED_TEST(AutoLut, InverseCases) {
    using T = typename TypeParam::T;
    constexpr int B = TypeParam::B;
    constexpr int N = 16;
    struct Case {
        const char* what;
        std::function<double(double)> f;
        double y;
        bool found;
        double want;
    };
    const Case cases[] = {
        {"falling table", [](double x) { return -x; }, -3.0, false, 0.0},
        {"flat table", [](double) { return 2.0; }, 2.0, false, 0.0},
        {"above the last entry", [](double x) { return x; }, 20.0, false, 0.0},
        {"exact entry", [](double x) { return 2.0 * x; }, 8.0, true, 4.0},
        {"zero on a table starting 0, 0", [](double x) { return x < 1.5 ? 0.0 : x; }, 0.0, true, 1.0},
        // Table 0, 0.5, 2.5, ...: 1.5 lies in the segment 0.5..2.5; d = 1 gives 1.0.
        {"undivided difference", [](double x) { return x < 0.5 ? 0.0 : (x < 1.5 ? 0.5 : x + 0.5); }, 1.5, true, 1.0},
        {"NaN", [](double x) { return x; }, std::numeric_limits<double>::quiet_NaN(), false, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        korcAutoLut<N, 1, T, B> lut;
        Curve<T, B> c(k.f);
        lut.build(T(0), T(N), c, false, 0);
        bool found = !k.found;
        const T got = lut.inverse(static_cast<T>(k.y), 0, &found);
        EXPECT_EQ(found, k.found);
        EXPECT_NEAR(got, k.want, 1e-6);
        EXPECT_NEAR(lut.inverse(static_cast<T>(k.y), 0, nullptr), k.want, 1e-6);
    }
}

TYPED_TEST(AutoLut, FreeTableAndRebuild) {
    using T = typename TypeParam::T;
    constexpr int B = TypeParam::B;
    korcAutoLut<256, 2, T, B> lut;
    EXPECT_EQ(lut.table[0], nullptr);
    EXPECT_EQ(lut.lookup(T(1), 0), T(0));  // an empty table reads 0 instead of crashing
    Curve<T, B> c([](double x) { return x * x; });
    for (int round = 0; round < 3; ++round) {
        lut.build(T(0), T(4), c, false, 0);
        lut.build(T(0), T(4), c, false, 1);
    }
    lut.freeTable();
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(lut.table[k], nullptr);
        EXPECT_EQ(lut.storage[k].pRaw, nullptr);
        EXPECT_EQ(lut.storage[k].size(), 0);
        EXPECT_TRUE(lut.storage[k].bOwned);
    }
    // A zero-width range gives a table read at entry 0 everywhere, no division by zero.
    lut.build(T(2), T(2), c, false, 0);
    EXPECT_EQ(lut.invStep, T(0));
    EXPECT_EQ(lut.lookup(T(100), 0), T(4));
}

// A wide set's double copy holds the single-precision entries through every
// change a stage's set-up makes: a first build (table 1 reading table 0), a
// scale, entries changed in place and then scaled by 1, the second table's
// own build, a rebuild in place, silence and a build after it.
TEST(AutoLutWide, TheDoubleCopyFollowsEveryChange) {
    using Lut = korcAutoLut<256, 2, float, 0, true>;
    static_assert(Lut::kWide && !korcAutoLut<256, 2, double, 0, true>::kWide);
    Lut lut;
    auto same = [&](const char* when) {
        for (int k = 0; k < 2; ++k) {
            const float* t = lut.table[k];
            const double* w = lut.readTable(k);
            ASSERT_NE(t, nullptr) << when;
            ASSERT_NE(w, nullptr) << when;
            for (int i = 0; i < 256; ++i) ASSERT_EQ(w[i], double(t[i])) << when << ", table " << k << ", entry " << i;
        }
    };
    Curve<float, 0> square([](double x) { return x * x; });
    Curve<float, 0> line([](double x) { return 3.0 * x - 1.0; });
    ASSERT_TRUE(lut.build(0.0f, 4.0f, square, false, 0));
    same("first build");
    lut.scale(0, 2.5f);
    same("scale");
    float* t = lut.entries(0);
    for (int i = 0; i < 256; ++i) t[i] -= 1.0f;
    lut.scale(0, 1.0f);
    same("in place, then scaled by 1");
    ASSERT_TRUE(lut.build(0.0f, 4.0f, line, true, 1));
    same("second table");
    EXPECT_NE(lut.readTable(0)[100], lut.readTable(1)[100]);
    const double* before = lut.readTable(1);
    ASSERT_TRUE(lut.build(-1.0f, 1.0f, square, false, 1));
    same("rebuild");
    EXPECT_EQ(lut.readTable(1), before);  // a rebuild allocates nothing
    lut.silence();
    same("silence");
    EXPECT_EQ(lut.readTable(0)[7], 0.0);
    ASSERT_TRUE(lut.build(0.0f, 4.0f, line, false, 0));
    same("build after silence");
    lut.freeTable();
    EXPECT_EQ(lut.readTable(0), nullptr);
}
