// The block work spread over the samples that fill the next block, and long
// impulses in stages of larger partitions: the output of both entries equals
// the one-pass convolution in partitions of N/2 only (every block's
// transform, products and overlap-add done the moment it completes, built
// here from the convolver's own transform and product steps) at every call
// length, for impulses from 64 to 96000 taps, and the latencies stay N and
// 3N/2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "convTestUtil.h"
#include "primitives/korConvolver/korcFFTConvolver.h"

namespace {

constexpr float kRate = 48000.0f;
const int kImpulseLengths[] = {64, 1000, 20000, 96000};
const int kCallLengths[] = {1, 64, 256, 4096};

// Prepared with the stages the convolver chooses, or (long = false) in
// partitions of N/2 only.
template <typename Conv>
std::unique_ptr<Conv> loaded(const std::vector<double>& h, bool longPartitions = true) {
    using T = std::remove_const_t<std::remove_reference_t<decltype(*std::declval<Conv>().impulseSpectrum(0, 0))>>;
    auto conv = std::make_unique<Conv>();
    std::vector<T> hs(h.begin(), h.end());
    int32_t frames = static_cast<int32_t>(hs.size());
    korConvolverLongPartitions(longPartitions);
    conv->prepareImpulse(hs.data(), frames, 1, kRate, kRate);
    korConvolverLongPartitions(true);
    EXPECT_EQ(conv->stages().size() > 1, longPartitions && h.size() >= 20000) << "stages for " << h.size() << " taps";
    EXPECT_EQ(frames, static_cast<int32_t>(h.size()));
    conv->setMix(10.0f);
    // One channel from the start: the queues restart and the fade begins.
    T none = T(0);
    conv->convolveBlock(&none, 0, 0, 1);
    return conv;
}

// Every block convolved when it completes, output N samples late (the
// convolver holds the impulse in partitions of N/2 only).
template <typename Conv, typename T>
std::vector<T> onePass(Conv& conv, const std::vector<T>& x) {
    constexpr int N = Conv::kHalf * 2, H = Conv::kHalf;
    EXPECT_EQ(conv.stages().size(), 1u);
    std::vector<T> out(x.size() + 2 * N, T(0)), block(N);
    for (size_t b = 0; b + H <= x.size(); b += H) {
        conv.pushInputSpectrum(x.data() + b, 0, H);
        conv.multiplyAccumulate(block.data(), 0);
        for (int j = 0; j < N; ++j) out[b + N + j] += block[j];
    }
    out.resize(x.size());
    return out;
}

template <typename T>
double differenceDb(const std::vector<T>& y, const std::vector<T>& ref) {
    long double e = 0, r = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        const long double d = static_cast<long double>(y[i]) - ref[i];
        e += d * d;
        r += static_cast<long double>(ref[i]) * ref[i];
    }
    if (r == 0) return e == 0 ? -400.0 : 400.0;
    return e == 0 ? -400.0 : 10.0 * std::log10(static_cast<double>(e / r));
}

// The input as processSample hands it on: scaled by its fade-in steps.
template <typename T>
std::vector<T> faded(const std::vector<T>& x) {
    std::vector<T> y(x.size());
    T g = T(0);
    for (size_t t = 0; t < x.size(); ++t) {
        g = g < T(1) ? static_cast<T>(static_cast<double>(g) + 0.001) : T(1);
        y[t] = x[t] * g;
    }
    return y;
}

template <typename T, int B, int L2, int N>
void checkEntries(int longest) {
    using Conv = korcFFTConvolver<T, B, L2, N>;
    SCOPED_TRACE(::testing::Message() << "N=" << N << (sizeof(T) == 4 ? " float" : " double"));
    for (int L : kImpulseLengths) {
        if (L > longest) continue;
        SCOPED_TRACE(::testing::Message() << "impulse " << L);
        const auto h = convtest::makeImpulse(L, 31u + L);
        const int S = L + 3 * N + 777;
        const auto xd = convtest::makeNoise(S, 11u + L);
        const std::vector<T> x(xd.begin(), xd.end());
        std::vector<T> ref;
        {
            auto conv = loaded<Conv>(h, false);
            ref = onePass(*conv, x);
        }
        for (int call : kCallLengths) {
            SCOPED_TRACE(::testing::Message() << "calls of " << call);
            auto conv = loaded<Conv>(h);
            std::vector<T> y = x;
            for (int off = 0; off < S; off += call) conv->convolveBlock(y.data() + off, std::min(call, S - off), 0, 1);
            EXPECT_LT(differenceDb(y, ref), -120.0);
        }
        // The per-sample path: the faded input's convolution, N/2 later.
        {
            auto conv = loaded<Conv>(h);
            const std::vector<T> xf = faded(x);
            auto refSample = onePass(*loaded<Conv>(h, false), xf);
            refSample.insert(refSample.begin(), N / 2, T(0));
            refSample.resize(x.size());
            std::vector<T> y(x.size());
            for (int t = 0; t < S; ++t) y[t] = conv->processSample(x[t], 0, 1);
            EXPECT_LT(differenceDb(y, refSample), -120.0);
        }
    }
}

}  // namespace

TEST(SpreadWork, BothEntriesEqualTheOnePassConvolutionFloat) {
    // The modules' size and the smallest (its many partitions are slow
    // beyond 20000 taps in the sanitizer builds).
    checkEntries<float, 0, 9, 512>(96000);
    checkEntries<float, 0, 7, 128>(20000);
}

TEST(SpreadWork, BothEntriesEqualTheOnePassConvolutionDouble) {
    checkEntries<double, 1, 9, 512>(96000);
    checkEntries<double, 1, 7, 128>(20000);
}

// Impulses installed while the convolver plays: a long one after a short one
// (the output ring grows with output queued), a short one after it and the
// long one again, at calls of 100 samples. The output is that of partitions
// of N/2 only, except while the long impulse's tail that was queued before a
// swap plays out (the longer partitions have queued more of it).
template <typename T, int B>
void checkSwaps() {
    using Conv = korcFFTConvolver<T, B, 9, 512>;
    SCOPED_TRACE(sizeof(T) == 4 ? "float" : "double");
    const auto shortImpulse = convtest::makeImpulse(1000, 3u), longImpulse = convtest::makeImpulse(96000, 4u);
    const struct {
        int at;
        const std::vector<double>* h;
        bool tailAfter;  // the long impulse's queued tail plays out after this swap
    } swaps[] = {{0, &shortImpulse, false}, {7001, &longImpulse, false}, {130017, &shortImpulse, true},
                 {170003, &longImpulse, false}};
    constexpr int S = 280000, kCall = 100, kTail = 3 * 8192 + 512;
    const auto xd = convtest::makeNoise(S, 9u);
    std::vector<T> y[2];
    for (const bool longer : {false, true}) {
        std::vector<T>& out = y[longer];
        out.assign(xd.begin(), xd.end());
        std::unique_ptr<Conv> conv;
        for (size_t i = 0; i < std::size(swaps); ++i) {
            const std::vector<double>& h = *swaps[i].h;
            if (!conv) {
                conv = loaded<Conv>(h, longer);
            } else {
                std::vector<T> hs(h.begin(), h.end());
                int32_t frames = static_cast<int32_t>(hs.size());
                korConvolverLongPartitions(longer);
                conv->prepareImpulse(hs.data(), frames, 1, kRate, kRate);
                korConvolverLongPartitions(true);
            }
            const int to = i + 1 < std::size(swaps) ? swaps[i + 1].at : S;
            for (int off = swaps[i].at; off < to; off += kCall)
                conv->convolveBlock(out.data() + off, std::min(kCall, to - off), 0, 1);
        }
    }
    std::vector<T> a, b;
    int from = 0;
    for (const auto& w : swaps) {
        if (!w.tailAfter) continue;
        a.insert(a.end(), y[0].begin() + from, y[0].begin() + w.at);
        b.insert(b.end(), y[1].begin() + from, y[1].begin() + w.at);
        from = w.at + kTail;
    }
    a.insert(a.end(), y[0].begin() + from, y[0].end());
    b.insert(b.end(), y[1].begin() + from, y[1].end());
    EXPECT_LT(differenceDb(b, a), -120.0);
}

TEST(SpreadWork, ImpulsesSwappedWhilePlayingSoundAsInPartitionsOfOneSize) {
    checkSwaps<float, 0>();
    checkSwaps<double, 1>();
}

// A unit impulse at input sample d is first heard, as the impulse's first
// tap, at d + N through the block path and d + 3N/2 through the per-sample
// path, at every call length.
TEST(SpreadWork, DelayedUnitImpulseKeepsTheLatencies) {
    using Conv = korcFFTConvolver<double, 1, 9, 512>;
    constexpr int N = 512, d = 301;
    const auto h = convtest::makeImpulse(20000, 5u);
    const double first = convtest::preparedImpulse<double>(h, kRate)[0];
    const int S = 4 * N + d;
    for (int call : kCallLengths) {
        SCOPED_TRACE(::testing::Message() << "calls of " << call);
        auto conv = loaded<Conv>(h);
        std::vector<double> y(S, 0.0);
        y[d] = 1.0;
        for (int off = 0; off < S; off += call) conv->convolveBlock(y.data() + off, std::min(call, S - off), 0, 1);
        // Before it only the transforms' rounding noise of its block.
        for (int t = 0; t < d + N; ++t) ASSERT_LT(std::fabs(y[t]), 1e-12 * std::fabs(first)) << t;
        EXPECT_NEAR(y[d + N], first, 1e-12 * std::fabs(first));
    }
    auto conv = loaded<Conv>(h);
    std::vector<double> y(S + N);
    // The fade has reached 1 at call 1000; the impulse comes after it.
    const int late = 1100;
    for (int t = 0; t < static_cast<int>(y.size()); ++t) y[t] = conv->processSample(t == late ? 1.0 : 0.0, 0, 1);
    for (int t = 0; t < late + 3 * N / 2; ++t) ASSERT_LT(std::fabs(y[t]), 1e-12 * std::fabs(first)) << t;
    EXPECT_NEAR(y[late + 3 * N / 2], first, 1e-12 * std::fabs(first));
}

// The work of a long impulse's stages as a host plays it in blocks of 64,
// counted in the steps' unit: no block runs more than its share (each
// stage's work per sample, times 64) and one step, since the transforms and
// products run in steps of about one pass of a transform. With each
// transform as one step the 8192-point transform of the 4096 stage lands in
// one block.
TEST(SpreadWork, NoHostBlockRunsMuchMoreThanItsShareOfTheWork) {
    using Conv = korcFFTConvolver<float, 0, 9, 512>;
    constexpr int kBlock = 64, kBlocks = 4 * 8192 / kBlock;
    for (const bool pieces : {true, false}) {
        SCOPED_TRACE(pieces ? "steps in pieces" : "whole transforms");
        korConvolverStepsInPieces(pieces);
        auto conv = loaded<Conv>(convtest::makeImpulse(96000, 8u));
        ASSERT_EQ(conv->stages().back().iSize, 4096);
        double share = 0;  // per host block
        int32_t largest = 0;
        for (const auto& st : conv->stages()) {
            share += static_cast<double>(st.totalWeight()) * kBlock / st.iSize;
            int32_t before = 0;
            for (const korcConvStep& s : st.steps) {
                largest = std::max(largest, s.iDoneAfter - before);
                before = s.iDoneAfter;
            }
        }
        const auto xd = convtest::makeNoise(kBlocks * kBlock, 3u);
        std::vector<float> x(xd.begin(), xd.end());
        const auto workDone = [&] {
            int64_t w = 0;
            for (const auto& st : conv->stages()) w += st.iWorkDone[0];
            return w;
        };
        int64_t most = 0, last = workDone();
        for (int b = 0; b < kBlocks; ++b) {
            conv->convolveBlock(x.data() + b * kBlock, kBlock, 0, 1);
            const int64_t now = workDone();
            most = std::max(most, now - last);
            last = now;
        }
        korConvolverStepsInPieces(true);
        if (pieces) {
            // No step costs more than two partitions' products, and no block
            // runs more than its share and one step.
            EXPECT_LE(largest, 12);
            EXPECT_LE(static_cast<double>(most), share + 12);
        } else {
            // What the measure sees when a transform is one step.
            EXPECT_GT(static_cast<double>(most), share + 12);
        }
    }
}

// The per-sample path in runs (takeReturns, then giveSends of as many
// samples), as an owner uses it whose send follows from the sample's return:
// the returns, and the state they leave, are processSample's bit for bit, at
// full and half rate, with the work spread or done at each block's end, over
// runs of many lengths on both channels and through a change from one
// channel to two. A run never passes the end of the path's block.
template <typename T, int B>
void checkRuns(bool halfRate, bool spread) {
    using Conv = korcFFTConvolver<T, B, 9, 512>;
    SCOPED_TRACE(::testing::Message() << (sizeof(T) == 4 ? "float" : "double") << (halfRate ? " half rate" : "")
                                      << (spread ? " spread" : " at block ends"));
    korConvolverSpreadWork(spread);
    const auto h = convtest::makeImpulse(3000, 17u);
    auto bySample = loaded<Conv>(h), inRuns = loaded<Conv>(h);
    for (Conv* c : {bySample.get(), inRuns.get()}) c->m_impulseSettings.iHalfRate = halfRate ? KOR_TRUE : 0;
    const auto xd = convtest::makeNoise(6000, 23u);
    const int kRuns[] = {1, 5, 64, 31, 256, 300, 2};
    // The send of a sample: its input plus half its return.
    auto send = [](double x, T back) { return static_cast<T>(x) + T(0.5) * back; };
    int32_t channels = 1, at = 0, run = 0;
    std::vector<T> back(300), sends(300);
    bool heard = false;
    while (at < static_cast<int32_t>(xd.size())) {
        if (at >= 3000) channels = 2;
        const int c = channels == 2 ? run % 2 : 0;
        const int32_t n = std::min<int32_t>(kRuns[run % 7], static_cast<int32_t>(xd.size()) - at);
        const int32_t m = inRuns->takeReturns(back.data(), n, c);
        ASSERT_GE(m, 1);
        ASSERT_LE(m, n);
        ASSERT_LE(inRuns->m_iBlockPos[c] + m, Conv::kHalf) << "a run passes the block's end";
        // Both take the same sends (a return does not depend on its own
        // sample's send); the sample path's returns must be the run's.
        for (int32_t i = 0; i < m; ++i) {
            sends[i] = send(xd[at + i], back[i]);
            const T y = bySample->processSample(sends[i], c, channels);
            ASSERT_EQ(0, std::memcmp(&y, &back[i], sizeof(T))) << "sample " << at + i << " channel " << c;
            heard = heard || y != T(0);
        }
        inRuns->giveSends(sends.data(), m, c, channels);
        at += m;
        ++run;
    }
    korConvolverSpreadWork(true);
    EXPECT_TRUE(heard) << "the returns stayed silent";
}

TEST(SpreadWork, ReturnsAndSendsInRunsAreTheSamplePathBitForBit) {
    for (const bool half : {false, true})
        for (const bool spread : {true, false}) {
            checkRuns<float, 0>(half, spread);
            checkRuns<double, 1>(half, spread);
        }
}
