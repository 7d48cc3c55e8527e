// Two-times oversampler: protocol, DC, pass band and image rejection measured
// with an owner that hands the oversampled values back unchanged, latency.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "primitives/korModeling/korcOversampler.h"

namespace {
template <typename T>
class OversamplerTyped : public ::testing::Test {};
using Precisions = ::testing::Types<korcOversampler<float, 0>, korcOversampler<double, 1>>;
TYPED_TEST_SUITE(OversamplerTyped, Precisions);

// Runs one base-rate sample through with an identity owner; the two
// oversampled values go to up2 when given.
template <typename OS>
double passThrough(OS& os, double x, int ch, std::vector<double>* up2 = nullptr) {
    auto v = os.upsample(x, ch);
    if (up2) up2->push_back(v);
    os.pushProcessed(v, ch);
    decltype(v) out = 0;
    while (os.downsample(&out, ch)) {
        if (up2) up2->push_back(os.upSecond[ch]);
        os.pushProcessed(os.upSecond[ch], ch);
    }
    return out;
}

double toneLevel(const std::vector<double>& y, double hz, double rate, size_t from) {
    double re = 0, im = 0;
    for (size_t i = from; i < y.size(); ++i) {
        re += y[i] * std::cos(2 * M_PI * hz * i / rate);
        im += y[i] * std::sin(2 * M_PI * hz * i / rate);
    }
    return 2 * std::hypot(re, im) / double(y.size() - from);
}
}  // namespace

TYPED_TEST(OversamplerTyped, DesignIsRateIndependentAndProtocolHolds) {
    TypeParam a, b;
    a.setSampleRate(44100);
    b.setSampleRate(96000);
    EXPECT_EQ(a.upFilter.n0, b.upFilter.n0);
    EXPECT_EQ(a.downFilter.d2, b.downFilter.d2);
    EXPECT_EQ(a.factor, 2);

    // first oversampled value of a constant c is the up filter's answer to c/2
    TypeParam os;
    auto ref = os.upFilter;
    EXPECT_EQ(os.upsample(0.8, 0), ref.tickBiquad(0.4, 0));
    os.pushProcessed(os.upFirst[0], 0);
    double out = -7;
    typename std::remove_reference_t<decltype(os.upFirst[0])> o = -7;
    EXPECT_TRUE(os.downsample(&o, 0));
    EXPECT_EQ(o, -7) << "no output before both values are in";
    (void)out;
    // upsample on channel 1 resets channel 0's counter as well
    os.upsample(0.1, 1);
    EXPECT_EQ(os.phaseCount[0], 0);

    // factor 1 passes through
    TypeParam one;
    one.factor = 1;
    EXPECT_EQ(passThrough(one, 0.37, 0), static_cast<std::remove_reference_t<decltype(one.upFirst[0])>>(0.37));
}

TYPED_TEST(OversamplerTyped, PassBandImagesAndLatency) {
    const double rate = 48000;
    {  // DC settles at exactly the input
        TypeParam os;
        double y = 0;
        for (int i = 0; i < 2000; ++i) y = passThrough(os, 0.5, 0);
        EXPECT_NEAR(y, 0.5, 1e-6);
    }
    struct Band {
        double hz, minDb, maxDb;
    } bands[] = {{100, -0.01, 0.01}, {1000, -0.1, 0.01}, {5000, -1.5, 0.01}, {10000, -5.5, -0.5}, {20000, -12, -6}};
    for (const auto& b : bands) {
        TypeParam os;
        std::vector<double> y;
        for (int i = 0; i < 9600; ++i) y.push_back(passThrough(os, std::sin(2 * M_PI * b.hz * i / rate), 0));
        const double db = 20 * std::log10(toneLevel(y, b.hz, rate, 4800));
        ::testing::Test::RecordProperty("gain_at_" + std::to_string(int(b.hz)) + "Hz_dB", std::to_string(db));
        EXPECT_GE(db, b.minDb) << b.hz;
        EXPECT_LE(db, b.maxDb) << b.hz;
    }
    {  // the doubled-rate stream: the image of a 3 kHz tone (at 45 kHz) is well down
        TypeParam os;
        std::vector<double> up;
        for (int i = 0; i < 9600; ++i) passThrough(os, std::sin(2 * M_PI * 3000 * i / rate), 0, &up);
        const double tone = toneLevel(up, 3000, 2 * rate, 9600);
        const double image = toneLevel(up, 45000, 2 * rate, 9600);
        EXPECT_LT(20 * std::log10(image / tone), -40.0);
    }
    {  // latency at low frequencies: group delay of the whole path, in base samples
        TypeParam os;
        std::vector<double> h;
        for (int i = 0; i < 256; ++i) h.push_back(passThrough(os, i == 0 ? 1.0 : 0.0, 0));
        double sum = 0, moment = 0;
        for (size_t i = 0; i < h.size(); ++i) {
            sum += h[i];
            moment += h[i] * double(i);
        }
        const double delay = moment / sum;
        ::testing::Test::RecordProperty("latency_samples", std::to_string(delay));
        EXPECT_GT(delay, 0.5);
        EXPECT_LT(delay, 3.0);
    }
}
