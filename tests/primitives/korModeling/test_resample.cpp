// Rate conversion, the half-band filter and the half-rate helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "primitives/korModeling/korResample.h"

namespace {

template <typename T>
class Resampling : public ::testing::Test {};
using Types = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Resampling, Types);

template <typename T>
constexpr int flagOf() {
    return std::is_same_v<T, double> ? 1 : 0;
}

template <typename T>
void fill(korAlignedBuffer& b, const std::vector<double>& v) {
    ASSERT_TRUE(b.grow<T>(int32_t(v.size())));
    for (size_t i = 0; i < v.size(); ++i) b.data<T>()[i] = T(v[i]);
}

TYPED_TEST(Resampling, ConversionCounts) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    struct Case {
        float from, to;
        int32_t count, want;
    };
    const Case cases[] = {{44100, 48000, 1000, 1088}, {48000, 44100, 1000, 918}, {44100, 44100, 1000, 1000},
                          {NAN, 48000, 500, 500},     {0, 48000, 500, 0},        {44100, -48000, 500, 0},
                          {1, 1e9f, 1000, 0},         {44100, 96000, 0, 0}};
    for (const Case& c : cases) {
        korResample<T, Bf> r(c.from, c.to);
        korAlignedBuffer b;
        std::vector<double> v(std::max(c.count, 1));
        for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(0.01 * double(i));
        fill<T>(b, v);
        int32_t n = -1;
        r.resample(b, c.count, n);
        EXPECT_EQ(n, c.want) << c.from << " -> " << c.to;
        // Raising the rate starts on the first sample; reducing it filters
        // first, which moves the ends.
        if (n > 0 && !(c.to < c.from)) {
            EXPECT_EQ(b.data<T>()[0], T(v[0]));
        }
    }
}

TYPED_TEST(Resampling, InterpolationReproducesConstantsAndRamps) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    {
        korResample<T, Bf> r(44100, 48000);
        korAlignedBuffer b;
        fill<T>(b, std::vector<double>(300, 0.375));
        int32_t n = 0;
        r.resample(b, 300, n);
        ASSERT_EQ(n, 326);
        for (int i = 0; i < n; ++i) EXPECT_NEAR(double(b.data<T>()[i]), 0.375, 1e-6);
    }
    {
        korResample<T, Bf> r(48000, 44100);
        korAlignedBuffer b;
        std::vector<double> ramp(400);
        for (int i = 0; i < 400; ++i) ramp[i] = 0.001 * i - 0.1;
        fill<T>(b, ramp);
        const T* before = b.data<T>();
        int32_t n = 0;
        r.resample(b, 400, n);
        EXPECT_EQ(b.data<T>(), before);  // large enough: kept
        // A ramp passes the low pass unchanged away from the ends (the
        // filter's half length: the samples beyond the ends count as 0).
        const double step = double(float(48000.0 / 44100.0));
        for (int i = 64; i < n - 64; ++i) EXPECT_NEAR(double(b.data<T>()[i]), 0.001 * (i * step) - 0.1, 2e-6) << i;
    }
    {
        korResample<T, Bf> r(22050, 44100);  // an owned buffer grows
        korAlignedBuffer b;
        fill<T>(b, std::vector<double>(100, 1.0));
        int32_t n = 0;
        r.resample(b, 100, n);
        EXPECT_EQ(n, 200);
        EXPECT_GE(b.size(), 200);
        // A sine keeps its level through the conversion.
        korAlignedBuffer s;
        std::vector<double> v(4000);
        for (int i = 0; i < 4000; ++i) v[i] = std::sin(2 * M_PI * 1000 * i / 22050.0);
        fill<T>(s, v);
        r.resample(s, 4000, n);
        for (int i = 100; i < n - 100; i += 37)
            EXPECT_NEAR(double(s.data<T>()[i]), std::sin(2 * M_PI * 1000 * i / 44100.0), 2e-3);
    }
    {
        korResample<T, Bf> r(44100, 48000);  // the plain-array form
        T* a = new T[1000];
        for (int i = 0; i < 1000; ++i) a[i] = T(i % 7);
        EXPECT_EQ(r.resampleArray(a, 1000), 1088);
        EXPECT_EQ(a[0], T(0));
        delete[] a;
        T* one = new T[1]{T(0.5)};
        const int32_t n = korResample<T, Bf>(1000, 4000).resampleArray(one, 1);
        ASSERT_EQ(n, 4);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(double(one[i]), 0.5, 1e-7);
        delete[] one;
    }
}

// The half-band filter passes the lower band and rejects the upper one.
TYPED_TEST(Resampling, HalfbandResponse) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    auto gain = [](double w) {
        korcHalfbandFilter<T> h(4, 0);
        double inE = 0, outE = 0;
        for (int n = 0; n < 8000; ++n) {
            const double x = std::sin(w * n);
            const double y = double(h.step(T(x), 1));
            if (n >= 2000) {
                inE += x * x;
                outE += y * y;
            }
        }
        return std::sqrt(outE / inE);
    };
    EXPECT_NEAR(gain(0.05 * M_PI), 1.0, 0.01);
    EXPECT_NEAR(gain(0.3 * M_PI), 1.0, 0.02);
    EXPECT_LT(gain(0.85 * M_PI), 0.05);
    EXPECT_LT(gain(0.95 * M_PI), 0.01);
    korcHalfbandFilter<T> h;
    for (int n = 0; n < 100; ++n) ASSERT_EQ(h.step(T(0), 0), T(0));

    korQuickDoubleHalf<T, Bf> q;
    EXPECT_NEAR(double(q.antiAlias.frequency), 21609, 0.01);
    EXPECT_TRUE(q.pendingFlag[0] && q.pendingFlag[1]);
    EXPECT_FALSE(q.owedFlag[0] || q.owedFlag[1]);
    korFifo<T> f;
    EXPECT_EQ(f.count, 0);
    EXPECT_EQ(f.bufferA.size(), 0);
}

// A channel of the half-band filter run on held copies over a run of samples
// (run) steps as the filter's own step does, bit for bit, and hands its
// state back: runs of several lengths on both channels in turn, with single
// steps between them, over noise that falls to tiny values (the flushes),
// for the system's two sections a chain and for a size that steps the
// filter itself.
TYPED_TEST(Resampling, HalfbandRunStepsAsTheFilterDoes) {
    using T = TypeParam;
    for (const int size : {4, 6}) {
        korcHalfbandFilter<T> stepped(size, 0), held(size, 0);
        uint32_t seed = 7;
        auto noise = [&](int n) {
            seed = seed * 1664525u + 1013904223u;
            const double u = static_cast<double>(seed >> 8) / double(1 << 24) - 0.5;
            return static_cast<T>(n < 3000 ? u : u * 1e-36);
        };
        int n = 0;
        for (int r = 0; r < 60; ++r) {
            const int c = r % 2, len = 1 + (r * 37) % 90;
            std::vector<T> x(len), y(len);
            for (int i = 0; i < len; ++i) x[i] = noise(n++);
            held.run(c, [&](auto&& step) {
                for (int i = 0; i < len; ++i) y[i] = step(x[i]);
            });
            for (int i = 0; i < len; ++i) {
                const T want = stepped.step(x[i], c);
                ASSERT_EQ(0, std::memcmp(&want, &y[i], sizeof(T))) << "size " << size << " run " << r << " sample " << i;
            }
            const T z = noise(n++);
            const T a = stepped.step(z, 1 - c), b = held.step(z, 1 - c);
            ASSERT_EQ(0, std::memcmp(&a, &b, sizeof(T))) << "size " << size << " after run " << r;
        }
    }
}

// The single-precision filter two samples at a time (korcHalfbandPairs, as
// the half-rate convolution halves and doubles) gives the filter's own steps
// bit for bit and hands its state back: pairs read from memory and written
// back, pairs of one repeated value, their means, on both channels in turn
// with single steps between the runs, over noise that falls to tiny and
// subnormal values (the flushes).
TEST(Halfband, PairsStepAsTheFilterDoes) {
    korcHalfbandFilter<float> stepped(4, 0), paired(4, 0);
    uint32_t seed = 11;
    int n = 0;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        const float u = static_cast<float>(seed >> 8) / float(1 << 24) - 0.5f;
        const int at = n++;
        return at < 2000 ? u : at < 3000 ? u * 1e-36f : u * 4e-38f;
    };
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    enum Form { kFromMemory, kRepeated, kMean };
    for (int r = 0; r < 90; ++r) {
        const int c = r % 2, pairs = 1 + (r * 37) % 40;
        const Form form = static_cast<Form>(r % 3);
        std::vector<float> x(2 * pairs), y(2 * pairs), m(pairs);
        for (int k = 0; k < pairs; ++k) {
            x[2 * k] = noise();
            x[2 * k + 1] = form == kRepeated ? x[2 * k] : noise();
        }
        {
            korcHalfbandPairs f(paired, c);
            for (int k = 0; k < pairs; ++k) {
                const __m128 v = form == kRepeated ? f.pair(x[2 * k]) : f.pair(&x[2 * k]);
                if (form == kMean)
                    m[k] = korcHalfbandPairs::mean(v);
                else
                    f.put(&y[2 * k], v);
            }
            f.store();
        }
        for (int k = 0; k < pairs; ++k) {
            const float a = stepped.step(x[2 * k], c), b = stepped.step(x[2 * k + 1], c);
            if (form == kMean) {
                ASSERT_TRUE(same(0.5f * (a + b), m[k])) << "run " << r << " pair " << k;
            } else {
                ASSERT_TRUE(same(a, y[2 * k]) && same(b, y[2 * k + 1])) << "run " << r << " pair " << k;
            }
        }
        const float z = noise();
        ASSERT_TRUE(same(stepped.step(z, c), paired.step(z, c))) << "after run " << r;
    }
}

}  // namespace
