// Impulse trimming, normalisation, partitioning; the input spectrum history;
// creation, clearing and teardown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "primitives/korConvolver/korcFFTConvolver.h"

namespace {
using Conv128 = korcFFTConvolver<double, 1, 7, 128>;
using Conv512f = korcFFTConvolver<float, 0, 9, 512>;

const double kTarget = std::exp(static_cast<double>(-55.0f / 8.656f));
}  // namespace

TEST(ImpulsePreparation, Thresholds) {
    EXPECT_NEAR(Conv128::leadThreshold(), 0.0248013, 1e-7);
    EXPECT_NEAR(Conv128::tailThreshold(), 1.52555e-5, 1e-10);
    EXPECT_NEAR(Conv128::targetRms(), 0.00173982, 1e-8);
}

TEST(ImpulsePreparation, TrimSpans) {
    const double lead = Conv128::leadThreshold();
    struct Case {
        const char* what;
        std::vector<double> left, right;
        bool found;
        int start, count;
    };
    std::vector<double> head(101, 0.01);
    head[100] = 0.5;
    std::vector<double> tailCut = {0.5, 0.3, 1e-5, 1e-5, 1e-5};
    std::vector<double> tailKept = {0.5, 0.3, 1e-5, 1e-5, 2e-5};
    std::vector<double> between = {0.5, 0.01, 0.001, 0.0001};  // all above the tail threshold
    const Case cases[] = {
        {"quiet", std::vector<double>(50, 0.02), std::vector<double>(50, 0.02), false, 0, 50},
        {"equal to the lead threshold", {lead, 0.0, 0.03, 0.0}, {0, 0, 0, 0}, true, 2, 1},
        {"leading samples", head, head, true, 100, 1},
        {"tail cut", tailCut, tailCut, true, 0, 2},
        {"tail kept", tailKept, tailKept, true, 0, 5},
        {"between the thresholds", between, between, true, 0, 4},
        {"loud only in the right channel", {0, 0, 0.001, 0}, {0, 0.3, 0, 0}, true, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> l = c.left, r = c.right;
        int32_t n = static_cast<int32_t>(l.size());
        EXPECT_EQ(Conv128::trimImpulse(l.data(), r.data(), n), c.found);
        EXPECT_EQ(n, c.count);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(l[i], c.left[c.start + i]);
            EXPECT_EQ(r[i], c.right[c.start + i]);
        }
    }
}

TEST(ImpulsePreparation, NormaliseAndFlush) {
    std::vector<double> a = {0.5, -0.5, 0.25, 1e-310};
    Conv128::normaliseImpulse(a.data(), 3);
    double s = 0;
    for (int i = 0; i < 3; ++i) s += a[i] * a[i];
    EXPECT_NEAR(std::sqrt(s / 3), kTarget, 1e-15);
    std::vector<double> zero(8, 0.0);
    Conv128::normaliseImpulse(zero.data(), 8);
    for (double v : zero) EXPECT_EQ(v, 0.0);
    std::vector<float> f = {0.5f, 1e-39f, -1e-40f};
    Conv512f::normaliseImpulse(f.data(), 3);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(f[2], 0.0f);
    std::vector<double> d = {0.5, 0x1p-1022, -0x1p-1000};
    Conv128::normaliseImpulse(d.data(), 1);  // only the first is normalised
    Conv128::normaliseImpulse(d.data() + 1, 1);
    EXPECT_EQ(d[1], kTarget);  // a lone value normalises to the target
}

// The lone click of the worked example and the partition counts.
TEST(ImpulsePreparation, ClickAndPartitions) {
    Conv128 conv;
    std::vector<double> click(1000, 0.0);
    click[100] = 0.5;
    int32_t n = 1000;
    conv.prepareImpulse(click.data(), n, 1, 48000.0f, 48000.0f);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(conv.getPartitionCount(), 1);
    // Partition 0 is the spectrum of one sample of 0.00173982 at index 0.
    const double s = 22050.0 / 48000.0 / 128;
    const double* Q = conv.impulseSpectrum(0, 0);
    for (int k = 0; k <= 64; ++k) EXPECT_NEAR(Q[k] / s, 0.00173982, 5e-9);
    for (int k = 1; k < 64; ++k) EXPECT_EQ(Q[64 + k], 0.0);

    struct Case {
        int frames;
        int partitions;
    };
    for (const Case& c : {Case{0, 1}, Case{63, 1}, Case{64, 2}, Case{128, 3}, Case{129, 3}}) {
        std::vector<double> h(2 * std::max(c.frames, 1), 0.3);
        int32_t m = c.frames;
        conv.prepareImpulse(h.data(), m, 2, 48000.0f, 48000.0f);
        EXPECT_EQ(m, c.frames);
        EXPECT_EQ(conv.getPartitionCount(), c.partitions) << c.frames;
        if (c.frames % 64 == 0) {
            // The last partition holds nothing.
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < 128; ++k) EXPECT_EQ(conv.impulseSpectrum(ch, c.partitions - 1)[k], 0.0);
        }
    }
    // Channel counts other than 1 and 2 give silent channels.
    std::vector<double> h(300, 0.4);
    int32_t m = 100;
    conv.prepareImpulse(h.data(), m, 3, 48000.0f, 48000.0f);
    EXPECT_EQ(conv.getPartitionCount(), 100 / 64 + 1);
    for (int k = 0; k < 128; ++k) EXPECT_EQ(conv.impulseSpectrum(1, 0)[k], 0.0);
}

TEST(InputSpectrumHistory, PushRotatesAndOverwritesTheOldest) {
    Conv128 conv;
    std::vector<double> h(200, 0.1);
    h[0] = 0.5;
    int32_t n = 200;
    conv.prepareImpulse(h.data(), n, 1, 48000.0f, 48000.0f);
    const int P = conv.getPartitionCount();
    ASSERT_EQ(P, 4);
    std::vector<double> block(128, 7.0);  // only the first 64 may be read
    for (int i = 0; i < 64; ++i) block[i] = 0.0;
    block[0] = 1.0;
    conv.pushInputSpectrum(block.data(), 0, 64);
    for (int k = 0; k <= 64; ++k) EXPECT_DOUBLE_EQ(conv.historySpectrum(0, 0)[k], 1.0);
    for (int k = 65; k < 128; ++k) EXPECT_EQ(conv.historySpectrum(0, 0)[k], 0.0);
    for (int j = 1; j < P; ++j)
        for (int k = 0; k < 128; ++k) EXPECT_EQ(conv.historySpectrum(0, j)[k], 0.0);
    const double* first = conv.historySpectrum(0, 0);
    std::vector<double> zeros(64, 0.0);
    for (int i = 0; i < P - 1; ++i) conv.pushInputSpectrum(zeros.data(), 0, 64);
    EXPECT_EQ(conv.historySpectrum(0, P - 1), first);
    conv.pushInputSpectrum(zeros.data(), 0, 64);
    EXPECT_EQ(conv.historySpectrum(0, 0), first);  // its storage now holds the newest block
    for (int k = 0; k < 128; ++k) EXPECT_EQ(first[k], 0.0);
}

TEST(FFTConvolverObject, CreationClassesAndDefaults) {
    struct Case {
        int asked, made;
    };
    for (const Case& c : {Case{7, 7}, Case{0, 7}, Case{-1, 7}, Case{15, 7}, Case{100, 7}, Case{8, 8}, Case{9, 9},
                          Case{13, 13}, Case{14, 14}}) {
        std::unique_ptr<Ux_fftconv<float, 0>> f(createFFTConvolver<float, 0>(c.asked));
        std::unique_ptr<Ux_fftconv<double, 1>> d(createFFTConvolver<double, 1>(c.asked));
        ASSERT_TRUE(f && d);
        EXPECT_EQ(f->m_iLog2N, c.made);
        EXPECT_EQ(d->m_iLog2N, c.made);
    }
    EXPECT_EQ(chooseConvolverSizeClass(44100.0f, nullptr), 9);
    korcImpulseSettings s;
    EXPECT_EQ(chooseConvolverSizeClass(192000.0f, &s), 9);

    Conv512f conv;
    EXPECT_EQ(conv.getPartitionCount(), 0);
    EXPECT_EQ(conv.getChannelCount(), 0);
    EXPECT_EQ(conv.getFadeGain(0), 0.0f);
    const korcImpulseSettings zero;
    EXPECT_EQ(std::memcmp(&conv.getImpulseSettings(), &zero, sizeof zero), 0);
    conv.clear();
    conv.clear();
    EXPECT_EQ(conv.getPartitionCount(), 0);
}

TEST(FFTConvolverObject, ClearSilencesAndRestartsTheFade) {
    Conv128 conv;
    std::vector<double> h(100, 0.2);
    h[0] = 0.7;
    int32_t n = 100;
    conv.prepareImpulse(h.data(), n, 1, 48000.0f, 48000.0f);
    conv.setMix(10.0f);
    for (int i = 0; i < 300; ++i) conv.processSample(1.0, 0, 1);
    // The first block set the channel count, which restarts the fade.
    EXPECT_NEAR(conv.getFadeGain(0), (300 - 64) * 0.001, 1e-12);
    // Mid-block: until the block ends the output block is zero.
    conv.clear();
    EXPECT_EQ(conv.getFadeGain(0), 0.0);
    const int pos = 300 % 64;
    for (int i = pos; i < 64; ++i) EXPECT_EQ(conv.processSample(1.0, 0, 1), 0.0) << i;
    EXPECT_NEAR(conv.getFadeGain(0), (64 - pos) * 0.001, 1e-12);
    // The history is silent: after the clear only the equaliser's own decay
    // of what it had seen is left.
    for (int i = 0; i < 400; ++i) conv.processSample(1.0, 0, 1);
    conv.clear();
    for (int i = 0; i < 400; ++i) EXPECT_NEAR(conv.processSample(0.0, 0, 1), 0.0, 1e-15);
    // Switching the per-sample path off gives 0 and keeps the fade gain.
    const double g = conv.getFadeGain(0);
    conv.m_bActive = false;
    EXPECT_EQ(conv.processSample(1.0, 0, 1), 0.0);
    EXPECT_EQ(conv.getFadeGain(0), g);
}

// Rate conversion in the preparation: the worked example, and a quiet
// impulse that is still brought to the running rate (but keeps its level).
TEST(ImpulsePreparation, ResampledToTheRunningRate) {
    korcFFTConvolver<double, 1, 9, 512> conv;
    std::vector<double> h(1000);
    for (int i = 0; i < 1000; ++i) h[i] = 0.5 * std::exp(-i / 200.0) + 0.001;
    int32_t n = 1000;
    conv.prepareImpulse(h.data(), n, 1, 44100.0f, 48000.0f);
    EXPECT_EQ(n, 1088);
    EXPECT_EQ(conv.getPartitionCount(), 1088 / 256 + 1);

    std::vector<float> quiet(1000, 0.02f);
    korcFFTConvolver<float, 0, 9, 512> fconv;
    int32_t m = 1000;
    fconv.prepareImpulse(quiet.data(), m, 1, 44100.0f, 48000.0f);
    EXPECT_EQ(m, 1088);
    // Not normalised: partition 0's DC term is the sum of its 256 samples of
    // 0.02, times the partition scale.
    const double s = 22050.0 / 48000.0 / 512;
    EXPECT_NEAR(fconv.impulseSpectrum(0, 0)[0], 256 * 0.02 * s, 1e-6 * 256 * 0.02 * s);

    // Four frames are resampled, three are not.
    std::vector<double> four = {0.5, 0.4, 0.3, 0.2};
    int32_t k = 4;
    conv.prepareImpulse(four.data(), k, 1, 24000.0f, 48000.0f);
    EXPECT_EQ(k, 8);
    k = 3;
    conv.prepareImpulse(four.data(), k, 1, 24000.0f, 48000.0f);
    EXPECT_EQ(k, 3);
}
