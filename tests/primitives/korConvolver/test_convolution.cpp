// Block convolution against direct convolution, for every FFT length and
// both precisions; independence of the call lengths; latencies.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "convTestUtil.h"
#include "primitives/korConvolver/korcFFTConvolver.h"

namespace {

constexpr double kRate = 48000.0;

template <typename T, int B, int L2, int N>
std::vector<T> runConvolution(const std::vector<double>& h, const std::vector<T>& x, int callLength) {
    auto conv = std::make_unique<korcFFTConvolver<T, B, L2, N>>();
    std::vector<T> hs(h.begin(), h.end());
    int32_t frames = static_cast<int32_t>(hs.size());
    conv->prepareImpulse(hs.data(), frames, 1, static_cast<float>(kRate), static_cast<float>(kRate));
    EXPECT_EQ(frames, static_cast<int32_t>(h.size()));
    std::vector<T> y = x;
    for (size_t off = 0; off < y.size(); off += callLength) {
        const int n = static_cast<int>(std::min<size_t>(callLength, y.size() - off));
        conv->convolveBlock(y.data() + off, n, 0, 1);
    }
    return y;
}

template <typename T, int B, int L2, int N>
void checkSize(double limitDb) {
    SCOPED_TRACE(::testing::Message() << "N=" << N << (sizeof(T) == 4 ? " float" : " double"));
    const int half = N / 2;
    // Shorter than, equal to and longer than a partition.
    const int lengths[] = {half / 3 + 1, half, 2 * half + 37};
    for (int L : lengths) {
        SCOPED_TRACE(::testing::Message() << "impulse " << L);
        const auto h = convtest::makeImpulse(L, 77u + L);
        const int S = N + L + 3 * half + 11;
        const auto xd = convtest::makeNoise(S, 5u + N);
        std::vector<T> x(xd.begin(), xd.end());
        const auto y = runConvolution<T, B, L2, N>(h, x, 4097);
        // The first N outputs are silent.
        for (int t = 0; t < N; ++t) ASSERT_EQ(y[t], T(0)) << t;
        std::vector<int> at;
        std::mt19937 rng(9);
        std::uniform_int_distribution<int> pick(N, S - 1);
        for (int i = 0; i < 400; ++i) at.push_back(pick(rng));
        for (int t = N; t < std::min(S, N + 64); ++t) at.push_back(t);
        const auto hp = convtest::preparedImpulse<T>(h, kRate);
        EXPECT_LT(convtest::errorDb(y, x, hp, N, at), limitDb);

        if (L == lengths[2]) {
            // Bit-identical whatever the call lengths.
            for (int call : {1, 37, 64, 512}) {
                const auto y2 = runConvolution<T, B, L2, N>(h, x, call);
                ASSERT_TRUE(y2 == y) << "call length " << call;
            }
        }
    }
}

template <typename T, int B>
void checkAllSizes(double limitDb) {
    checkSize<T, B, 7, 128>(limitDb);
    checkSize<T, B, 8, 256>(limitDb);
    checkSize<T, B, 9, 512>(limitDb);
    checkSize<T, B, 10, 1024>(limitDb);
    checkSize<T, B, 11, 2048>(limitDb);
    checkSize<T, B, 12, 4096>(limitDb);
    checkSize<T, B, 13, 8192>(limitDb);
    checkSize<T, B, 14, 16384>(limitDb);
}

}  // namespace

TEST(FFTConvolution, EqualsDirectConvolutionDouble) { checkAllSizes<double, 1>(-120.0); }

TEST(FFTConvolution, EqualsDirectConvolutionFloat) { checkAllSizes<float, 0>(-90.0); }

// A lone click normalises to the target RMS; processBlock's wet path runs N
// samples late, processSample's 3N/2, with the fade-in on its input.
TEST(FFTConvolution, EntryLatencies) {
    using Conv = korcFFTConvolver<double, 1, 9, 512>;
    const double clickGain = std::exp(static_cast<double>(-55.0f / 8.656f)) * 22050.0 / kRate;
    {
        Conv conv;
        std::vector<double> h(1000, 0.0);
        h[100] = 0.5;
        int32_t frames = 1000;
        conv.prepareImpulse(h.data(), frames, 1, 48000.0f, 48000.0f);
        EXPECT_EQ(frames, 1);
        EXPECT_EQ(conv.getPartitionCount(), 1);
        conv.setMix(10.0f);
        std::vector<double> a(3000, 0.0), b;
        a[5] = 1.0;
        b = a;
        double* chans[2] = {a.data(), b.data()};
        conv.processBlock(chans, 3000, 2);
        const double dry = conv.getDry();
        for (int t = 0; t < 3000; ++t) {
            const double expect = (t == 5 + 512 ? clickGain : 0.0) + (t == 5 ? dry : 0.0);
            ASSERT_NEAR(a[t], expect, 1e-15) << t;
            ASSERT_EQ(a[t], b[t]) << t;
        }
    }
    {
        Conv conv;
        double one = 1.0;
        int32_t frames = 1;
        conv.prepareImpulse(&one, frames, 1, 48000.0f, 48000.0f);
        conv.setMix(10.0f);
        std::vector<double> out(2000);
        for (int t = 0; t < 2000; ++t) out[t] = conv.processSample(t == 10 ? 1.0 : 0.0, 0, 1);
        // The input at call 10 was scaled by the 11th fade step.
        const double g = 11 * 0.001;
        for (int t = 0; t < 2000; ++t) ASSERT_NEAR(out[t], t == 10 + 768 ? clickGain * g : 0.0, 1e-15) << t;
    }
}

// Never loaded: silent wet signal, dry passes.
TEST(FFTConvolution, NoImpulseIsSilent) {
    auto conv = std::unique_ptr<Ux_fftconv<float, 0>>(createFFTConvolver<float, 0>(9));
    ASSERT_TRUE(conv);
    conv->setMix(5.0f);
    std::vector<float> a(700, 0.25f);
    float* chans[1] = {a.data()};
    conv->processBlock(chans, 700, 1);
    for (float v : a) ASSERT_FLOAT_EQ(v, 0.125f);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(conv->processSample(1.0f, 0, 1), 0.0f);
}

// Channel count 2, then 1, then 2: the histories clear at every change; the
// queues survive 2 -> 1 (output goes on at once) and restart at 1 -> 2 (the
// first N outputs are silent again).
TEST(FFTConvolution, ChannelCountChanges) {
    using Conv = korcFFTConvolver<double, 1, 7, 128>;
    Conv conv;
    std::vector<double> h(150, 0.3);
    h[0] = 0.9;
    int32_t n = 150;
    conv.prepareImpulse(h.data(), n, 1, 48000.0f, 48000.0f);
    auto historyIsZero = [&](int c) {
        for (int j = 0; j < conv.getPartitionCount(); ++j)
            for (int k = 0; k < 128; ++k)
                if (conv.historySpectrum(c, j)[k] != 0.0) return false;
        return true;
    };
    std::vector<double> a(1000, 1.0), b(1000, 1.0);
    conv.convolveBlock(a.data(), 1000, 0, 2);
    conv.convolveBlock(b.data(), 1000, 1, 2);
    EXPECT_FALSE(historyIsZero(0));
    std::vector<double> m(64, 1.0);
    conv.convolveBlock(m.data(), 64, 0, 1);
    EXPECT_TRUE(historyIsZero(1));
    EXPECT_NE(m[0], 0.0);  // the queued output carries on
    std::vector<double> c(1000, 1.0);
    conv.convolveBlock(c.data(), 1000, 0, 2);
    for (int t = 0; t < 128; ++t) ASSERT_EQ(c[t], 0.0) << t;
    EXPECT_NE(c[128], 0.0);
}

// Half-rate mode in both precisions: independent of the call lengths, passes
// the low band with the impulse's gain at half the rate, and removes what
// lies near the top.
template <typename T>
void checkHalfRateMode() {
    SCOPED_TRACE(sizeof(T) == 4 ? "float" : "double");
    using Conv = korcFFTConvolver<T, std::is_same_v<T, double> ? 1 : 0, 9, 512>;
    auto make = [] {
        auto conv = std::make_unique<Conv>();
        korcImpulseSettings s;
        s.iHalfRate = KOR_TRUE;
        s.fMix = 10.0f;
        conv->applySettings(48000.0f, &s);
        T click = T(0.5);
        int32_t n = 1;
        conv->prepareImpulse(&click, n, 1, 24000.0f, 24000.0f);
        return conv;
    };
    auto run = [&](double f, int call) {
        auto conv = make();
        std::vector<T> x(24000);
        for (size_t t = 0; t < x.size(); ++t) x[t] = static_cast<T>(std::sin(2 * M_PI * f * t / 48000.0));
        for (size_t off = 0; off < x.size(); off += call) {
            const int n = static_cast<int>(std::min<size_t>(call, x.size() - off));
            conv->convolveBlock(x.data() + off, n, 0, 1);
        }
        return x;
    };
    {
        // Five samples on a fresh channel: pairs (0, x0), (x1, x2), (x3, x4);
        // the doubling owes the second copy of the third half-rate sample.
        auto conv = make();
        std::vector<T> x = {T(0.1), T(0.2), T(0.3), T(0.4), T(0.5)};
        conv->convolveBlock(x.data(), 5, 0, 1);
        const auto& q = conv->m_quickDoubleHalf;
        EXPECT_FALSE(q.pendingFlag[0]);
        EXPECT_TRUE(q.owedFlag[0]);
        // Blocks of 64: 32 half-rate samples each, the last input waits.
        auto conv2 = make();
        for (int k = 0; k < 3; ++k) {
            std::vector<T> y(64, T(0.25));
            conv2->convolveBlock(y.data(), 64, 0, 1);
            EXPECT_TRUE(conv2->m_quickDoubleHalf.pendingFlag[0]);
            EXPECT_FALSE(conv2->m_quickDoubleHalf.owedFlag[0]);
            EXPECT_EQ(conv2->m_quickDoubleHalf.pendingInput[0], T(0.25));
        }
    }
    const auto ref = run(440.0, 1000);
    for (int call : {1, 5, 63, 64, 65, 4097}) ASSERT_TRUE(run(440.0, call) == ref) << call;

    auto peak = [](const std::vector<T>& y) {
        double p = 0;
        for (size_t t = 8000; t < y.size(); ++t) p = std::max(p, std::fabs(double(y[t])));
        return p;
    };
    const double gain = std::exp(static_cast<double>(-55.0f / 8.656f)) * 22050.0 / 24000.0;
    EXPECT_NEAR(peak(ref) / gain, 1.0, 0.02);
    // The wet signal starts 2N input samples late, plus the filters' delay.
    int first = 0;
    while (first < static_cast<int>(ref.size()) && std::fabs(double(ref[first])) < 1e-3 * gain) ++first;
    EXPECT_GE(first, 1024);
    EXPECT_LT(first, 1024 + 40);
    EXPECT_LT(peak(run(21000.0, 512)) / gain, 0.1);
}

TEST(FFTConvolution, HalfRateMode) {
    checkHalfRateMode<double>();
    checkHalfRateMode<float>();
}

// The single-precision doubling steps its low pass and its up filter side by
// side; each must see what the filters stepped one sample at a time see: the
// low pass every half-rate value, the up filter each low-passed value twice
// (the held copy first while one is owed, the last value where the block
// holds more outputs than copies), bit for bit, over calls of every shape
// the halving leaves (o + 2i or o + 2i - 1 outputs).
TEST(FFTConvolution, FloatDoublingStepsEachFilterAsOneAtATime) {
    korcFFTConvolver<float, 0, 9, 512> conv;
    korQuickDoubleHalf<float, 0> ref;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> x(128), want(128);
    for (int call = 0; call < 400; ++call) {
        const int32_t o = conv.m_quickDoubleHalf.owedFlag[0] ? 1 : 0;
        ASSERT_EQ(o, ref.owedFlag[0] ? 1 : 0);
        const int32_t i = 1 + static_cast<int32_t>(rng() % 40);
        const int32_t a = o + 2 * i - static_cast<int32_t>(rng() % 2);
        for (int32_t k = 0; k < i; ++k) x[static_cast<size_t>(k)] = u(rng);
        std::vector<float> v(static_cast<size_t>(i));
        for (int32_t k = 0; k < i; ++k) v[static_cast<size_t>(k)] = ref.antiAlias.tickBiquad(x[static_cast<size_t>(k)], 0);
        for (int32_t j = 0; j < a; ++j) {
            const int32_t k = std::min((j - o) / 2, i - 1);
            const float w = j < o ? ref.heldOutput[0] : v[static_cast<size_t>(k)];
            want[static_cast<size_t>(j)] = ref.halfbandA.step(w, 0);
        }
        ref.owedFlag[0] = o + 2 * i > a;
        ref.heldOutput[0] = v.back();
        conv.doubleBlock(x.data(), a, i, 0);
        for (int32_t j = 0; j < a; ++j)
            ASSERT_EQ(std::bit_cast<uint32_t>(x[static_cast<size_t>(j)]), std::bit_cast<uint32_t>(want[static_cast<size_t>(j)]))
                << "call " << call << " output " << j << " of " << a << " from " << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(conv.m_quickDoubleHalf.heldOutput[0]), std::bit_cast<uint32_t>(ref.heldOutput[0]));
    }
}
