// Delay lines, reverb taps and channel, sine table, moving maximum and the
// differentiator-integrator, by measurement in both precisions.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "primitives/korModeling/korcDelayline.h"
#include "primitives/korModeling/korcDiffint.h"
#include "primitives/korModeling/korcReverbchannel.h"
#include "primitives/korModeling/korcZine.h"

namespace {

template <typename T>
class DelayReverb : public ::testing::Test {};
using Types = ::testing::Types<double, float>;
TYPED_TEST_SUITE(DelayReverb, Types);

// Pairs each sample type with the integer flag the class templates take next to it: 1 for double,
// 0 for float.
template <typename T>
constexpr int flagOf() {
    return std::is_same_v<T, double> ? 1 : 0;
}

TYPED_TEST(DelayReverb, DelayLineDelaysByItsLength) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    // A negative request counts by its size, so -100 gives a line of 100 samples.
    for (int32_t request : {-100, 1, 2, 37}) {
        korcDelayline<T, Bf> d(request);
        const int32_t n = request < 0 ? -request : request;
        EXPECT_EQ(d.length, n);
        EXPECT_EQ(d.readIndex, 0);
        // Running past three lengths takes the ring through several wraps. The input i + 1 is
        // never zero and never repeats, so an output names the sample it came from: with n = 2,
        // sample 2 returns 1.
        for (int i = 0; i < 3 * n + 5; ++i) {
            const T y = d.tick(T(i + 1));
            EXPECT_EQ(y, i < n ? T(0) : T(i + 1 - n)) << "length " << n << " sample " << i;
        }
    }
    korcDelayline<T, Bf> zero(0);  // passes its input
    EXPECT_EQ(zero.tick(T(0.75)), T(0.75));
    korcDelayline<T, Bf> empty;
    EXPECT_EQ(empty.tick(T(-2)), T(-2));

    korcDelayline<T, Bf> d(100);
    // The delay may be shorter than the length the line was built with: of 100 samples only 10 are
    // used, and sample 10 returns the first input.
    d.setDelay(10);
    for (int i = 0; i < 30; ++i) {
        const T y = d.tick(T(i + 1));
        EXPECT_EQ(y, i < 10 ? T(0) : T(i + 1 - 10));
    }
}

// Tap delays, capacities and feedback as the reverb tunes them.
TYPED_TEST(DelayReverb, ReverbTapTuning) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    struct Case {
        double rate, spread;
        int tap;  // 0..7 combs, 8..11 all-passes
        int32_t delay;
    };
    // A delay is the 44.1 kHz length scaled by rate / 44100, plus or minus 20 x spread x sqrt(rate
    // / 44100), then truncated. Even taps add the offset and odd taps subtract it: at 48 kHz tap 0
    // gives 1214.69 + 20.87 = 1235.56, so 1235. At 44.1 kHz tap 1 drops from 1188 to 1168.
    const Case cases[] = {
        {44100, 0, 0, 1116}, {44100, 0, 11, 225}, {44100, 1, 0, 1136},  {44100, 1, 1, 1168},
        {44100, 1, 8, 576},  {44100, 1, 9, 421},  {48000, 1, 0, 1235},  {48000, 0, 0, 1214},
        {96000, 0, 7, 3520}, {192000, 1, 0, 4900}, {192000, 1, 1, 5130}, {176400, 1, 2, 5148},
        {48000, 0, 1, 1293}, {48000, 0, 2, 1389}, {48000, 0, 3, 1475}, {48000, 1, 1, 1272},
        {48000, 1, 2, 1410}, {48000, 1, 3, 1455},
    };
    for (const Case& c : cases) {
        korcReverbchannel<T, Bf> r;
        r.prepare(T(c.rate), T(1), T(c.spread));
        const int32_t got = c.tap < 8 ? r.combDelay(c.tap) : r.allpassDelay(c.tap - 8);
        EXPECT_EQ(got, c.delay) << "rate " << c.rate << " spread " << c.spread << " tap " << c.tap;
    }
    {
        korcReverbchannel<T, Bf> r;
        r.prepare(T(44100), T(1), T(0));
        // The history is 40 samples longer than the unspread delay at this rate (1116 + 40, 225 +
        // 40), which leaves room for the spread offset of 20.
        EXPECT_EQ(r.combTap[0]->capacity, 1156);
        EXPECT_EQ(r.allpassTap[3]->capacity, 265);
        EXPECT_EQ(double(r.feedback), double(T(0.3f)));
        EXPECT_NEAR(double(r.combTap[0]->gainSquared), 0.09, 1e-7);
        EXPECT_NEAR(double(r.combLength[0]), 1116.0, 1e-3);
    }
    // Amount 1 gives feedback 0.3. Amount 4 would pass 1 at that scale and stops at 0.95, while
    // 0.1, 0 and -3 all stop at 0.05, so the loop gain stays below 1.
    for (double amount : {4.0, 0.1, 0.0, -3.0}) {
        korcReverbchannel<T, Bf> r;
        r.prepare(T(44100), T(amount), T(0));
        EXPECT_EQ(double(r.feedback), amount == 4.0 ? double(T(0.95f)) : double(T(0.05f)));
    }
    // At every rate and spread every tap's delay fits its history.
    for (double rate : {44100.0, 48000.0, 96000.0, 176400.0, 192000.0}) {
        for (double spread : {0.0, 1.0}) {
            korcReverbchannel<T, Bf> r;
            r.prepare(T(rate), T(1), T(spread));
            double sign = 1;
            for (int k = 0; k < 12; ++k, sign = -sign) {
                const korcAllpass<T, Bf>* tap = k < 8 ? r.combTap[k] : r.allpassTap[k - 8];
                ASSERT_NE(tap, nullptr);
                const double len = k < 8 ? double(r.combLength[k]) : double(r.allpassLength[k - 8]);
                // Recomputes the delay from the tap's own fractional length. The sum is truncated
                // once, after the offset is added; rounding the length first could be one sample
                // off.
                const int32_t want = int32_t(std::trunc(len + 20 * spread * sign * std::sqrt(rate / 44100)));
                EXPECT_EQ(k < 8 ? r.combDelay(k) : r.allpassDelay(k - 8), want) << rate << " tap " << k;
                EXPECT_LE(want, tap->capacity);
            }
        }
    }
    for (double rate : {0.0, -48000.0, double(NAN)}) {
        korcReverbchannel<T, Bf> r;  // rates no owner passes still give usable taps or none
        r.prepare(T(rate), T(NAN), T(1));
        for (int n = 0; n < 100; ++n) ASSERT_TRUE(std::isfinite(double(r.tick(T(0.5)))));
    }
    {
        korcReverbchannel<T, Bf> r;  // a second preparation replaces the taps
        r.prepare(T(44100), T(1), T(0));
        // Half the rate halves the comb, 1116 / 2 = 558, and pulls the low pass down to 0.49 of
        // the new rate, 10804.5 Hz.
        r.prepare(T(22050), T(1), T(0));
        EXPECT_EQ(r.combDelay(0), 558);
        EXPECT_NEAR(double(r.channelLowPass.frequency), 0.49 * 22050, 0.01);
    }
}

// The length curve and the retune: feedback 3.33 x 0.3 x ln(1 + v / 3) /
// ln(1001) held to 0.05..0.95; every tap keeps the delay the preparation
// gave it (at 176.4 and 192 kHz with spread 1 too, inside its history), takes
// the new coefficients and keeps its content.
TYPED_TEST(DelayReverb, ReverbRetune) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    using R = korcReverbchannel<T, Bf>;
    // For 600 the curve gives 0.999 x ln(201) / ln(1001) = 0.76685. At 3000 it reaches 0.999 and
    // is cut to 0.95. At -1 the logarithm is negative, at -5000 its argument is too, and these end
    // at 0.05 just as NaN does.
    const struct {
        float length;
        double feedback;
    } curve[] = {{0.0f, double(T(0.05f))}, {600.0f, 0.7668533}, {1200.0f, 0.8667}, {3000.0f, double(T(0.95f))},
                 {2500.0f, double(T(0.95f))}, {-1.0f, double(T(0.05f))}, {-5000.0f, double(T(0.05f))},
                 {float(NAN), double(T(0.05f))}};
    for (const auto& c : curve) EXPECT_NEAR(double(R::lengthFeedback(c.length)), c.feedback, 5e-5) << c.length;
    for (double rate : {44100.0, 48000.0, 176400.0, 192000.0}) {
        for (double spread : {0.0, 1.0}) {
            R r;
            r.prepare(T(rate), T(0.6), T(spread));
            int32_t before[12];
            for (int k = 0; k < 12; ++k) before[k] = k < 8 ? r.combDelay(k) : r.allpassDelay(k - 8);
            // One impulse followed by silence puts content into the histories before the retune,
            // for the energy check further down.
            for (int n = 0; n < 3000; ++n) r.tickAmbience(T(n == 0));
            r.retune(600.0f);
            EXPECT_NEAR(double(r.feedback), 0.7668533, 5e-7);
            for (int k = 0; k < 12; ++k) {
                const korcAllpass<T, Bf>* tap = k < 8 ? r.combTap[k] : r.allpassTap[k - 8];
                ASSERT_NE(tap, nullptr);
                EXPECT_EQ(k < 8 ? r.combDelay(k) : r.allpassDelay(k - 8), before[k]) << rate << " tap " << k;
                // The read index must still lie inside the history after the retune, or the next
                // tick would read past its end.
                EXPECT_LT(tap->inputRead, tap->capacity);
                EXPECT_EQ(double(tap->gain), double(r.feedback));
                // Compared exactly: gainSquared has to be the product formed in T from the new
                // gain, so the two can't be updated separately.
                EXPECT_EQ(double(tap->gainSquared), double(tap->gain * tap->gain));
            }
            // The tail in the histories rings on.
            double e = 0;
            // The input is zero here, so this sum can only come from what the histories held
            // before the retune. Clearing them would leave nothing to ring.
            for (int n = 0; n < 2000; ++n) e += std::fabs(double(r.tickAmbience(T(0))));
            EXPECT_GT(e, 1e-3) << rate;
        }
    }
    R bare;  // no taps yet: only the feedback
    bare.retune(3000.0f);
    EXPECT_EQ(double(bare.feedback), double(T(0.95f)));
}

// A comb's impulse response: echoes every d samples, each g times the last.
// The all-pass form measured against its transfer function
// (-g + (1 - g^2) z^-d) / (1 - g (1 - g^2) z^-d).
TYPED_TEST(DelayReverb, TapResponses) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    korcAllpass<T, Bf> comb;
    ASSERT_TRUE(comb.allocate(60));
    // The delay of 50 is set below the 60 allocated samples, so the echo spacing has to follow the
    // delay and not the size of the history.
    comb.setDelay(50);
    comb.gain = T(0.7);
    comb.gainSquared = T(0.49);
    std::vector<double> h;
    for (int n = 0; n < 400; ++n) h.push_back(double(comb.tickComb(T(n == 0))));
    // The first echo, at sample 50, has full height; the gain enters from the second on: 1 at 50,
    // 0.7 at 100, 0.49 at 150.
    for (int k = 1; k * 50 < 400; ++k) EXPECT_NEAR(h[k * 50], std::pow(0.7, k - 1), 1e-6);
    EXPECT_EQ(h[75], 0.0);

    korcAllpass<T, Bf> ap;
    ASSERT_TRUE(ap.allocate(40));
    ap.setDelay(31);
    ap.gain = T(0.6);
    ap.gainSquared = T(0.36);
    std::vector<double> g;
    // The loop factor is 0.6 x 0.64 = 0.384 per 31 samples, so after 8192 samples the rest of the
    // response is far below the tolerance and the finite sum stands for the whole transform.
    for (int n = 0; n < 8192; ++n) g.push_back(double(ap.tickAllpass(T(n == 0))));
    for (double w : {0.01, 0.3, 1.1, 2.5}) {
        std::complex<double> acc = 0;
        // Evaluates the Fourier sum of the impulse response at one frequency. Only magnitudes are
        // compared afterwards, so phase is not checked.
        for (int n = 0; n < 8192; ++n) acc += g[n] * std::polar(1.0, -w * n);
        const std::complex<double> zd = std::polar(1.0, -w * 31);
        const double want = std::abs((-0.6 + 0.64 * zd) / (1.0 - 0.6 * 0.64 * zd));
        EXPECT_NEAR(std::abs(acc), want, 1e-5) << "w " << w;
    }
}

// Silence in gives exact zeros; a decaying tail ends in exact zeros.
TYPED_TEST(DelayReverb, ReverbSilenceAndTail) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    korcReverbchannel<T, Bf> r;
    r.prepare(T(48000), T(1), T(1));
    for (int n = 0; n < 5000; ++n) ASSERT_EQ(r.tick(T(0)), T(0));
    r.tick(T(1));
    T y = 1;
    int n = 0;
    for (; n < 2000000; ++n) {
        y = r.tick(T(0));
        ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL);
        // A zero output early on proves nothing, since the impulse is still inside the delays.
        // Only a zero after 200000 samples ends the loop; if none comes within the limit, the last
        // y is nonzero and the final check fails.
        if (y == T(0) && n > 200000) break;
    }
    EXPECT_EQ(y, T(0));
}

TYPED_TEST(DelayReverb, SineTableAndMovingMaximum) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    korcZine<256, T, Bf> z;
    z.setShape(T(1), T(0));
    // Entry 64 is a quarter of the 256-entry period, the sine's peak, and entry 192 is its trough.
    // With shape (2, 3) the peak becomes 3 + 2 = 5.
    EXPECT_NEAR(double(z.table[64]), 1.0, 1e-6);
    EXPECT_NEAR(double(z.table[192]), -1.0, 1e-6);
    z.setShape(T(2), T(3));
    EXPECT_NEAR(double(z.table[64]), 5.0, 1e-5);
    z.setShape(T(1), T(0));
    // Reading wraps any phase without loops; NaN and infinity read entry 0.
    EXPECT_NEAR(double(z.read(T(64))), 1.0, 1e-6);
    EXPECT_NEAR(double(z.read(T(64 + 256 * 1000))), 1.0, 1e-4);
    EXPECT_NEAR(double(z.read(T(-192))), 1.0, 1e-6);
    // Half way past the last entry the read blends entry 255 with entry 0, so interpolation has to
    // wrap as well as the phase.
    EXPECT_NEAR(double(z.read(T(255.5))), 0.5 * (double(z.table[255]) + double(z.table[0])), 1e-6);
    EXPECT_EQ(z.read(T(NAN)), z.table[0]);
    EXPECT_EQ(z.read(T(INFINITY)), z.table[0]);
    // NaN is not equal to itself, so this comparison also fails if a huge phase produces NaN.
    EXPECT_EQ(z.read(T(1e30)), z.read(T(1e30)));  // finite, and repeatable

    korcMovingMaximum<T, Bf> m;
    // With a window of 4 the leading 5 counts for four ticks, its own included, and drops out on
    // the fifth.
    m.setLength(4);
    const T in[] = {5, 1, 1, 1, 1};
    const T out[] = {5, 5, 5, 5, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.tick(in[i]), out[i]);
    EXPECT_EQ(m.maximumPos, 3);
    korcMovingMaximum<T, Bf> unsized;
    EXPECT_EQ(unsized.tick(T(3)), T(0));  // never sized: nothing stored
}

TYPED_TEST(DelayReverb, DiffintConstants) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    struct Case {
        double rate, ratio, inverse, leak, fast;
    };
    // The leaks are 0.9997 and 0.999 raised to 44100 / rate, which keeps the decay per second the
    // same: at 22050 Hz 0.9997 squared is 0.99940009 and 0.999 squared is 0.998001.
    const Case cases[] = {{22050, 0.5, 2, 0.99940009, 0.998001},
                          {44100, 1, 1, 0.9997, 0.999},
                          {48000, 1.0884354, 0.91875, 0.99972437, 0.99908121},
                          {88200, 2, 0.5, 0.99984999, 0.99949987},
                          {96000, 2.1768707, 0.459375, 0.99986218, 0.99954050}};
    for (const Case& c : cases) {
        korcDiffint<T, Bf> d;
        d.setup(T(c.rate), T(10), T(20000));
        EXPECT_NEAR(double(d.rateRatio), c.ratio, 1e-6);
        EXPECT_NEAR(double(d.inverseRateRatio), c.inverse, 1e-6);
        EXPECT_NEAR(double(d.leak), c.leak, 1e-7);
        EXPECT_NEAR(double(d.defaultLeak), c.leak, 1e-7);
        EXPECT_NEAR(double(d.fastLeak), c.fast, 1e-7);
    }
    // A constant input settles near the same value at 44100 and 88200 Hz.
    double settled[2];
    int k = 0;
    for (double rate : {44100.0, 88200.0}) {
        korcDiffint<T, Bf> d;
        d.setup(T(rate), T(10), T(20000));
        T v = 0;
        // The level tends to about 1 / (1 - 0.9997) = 3333. At 88200 Hz the weaker leak alone
        // would double that, so each input has to count half. 400000 samples are about 60 time
        // constants at the higher rate, enough to settle.
        for (int n = 0; n < 400000; ++n) v = d.integrate(0, T(1));
        settled[k++] = double(v);
    }
    const double tol = std::is_same_v<T, float> ? 2.0 : 0.5;  // float accumulation
    EXPECT_NEAR(settled[0], 3332.3, tol);
    EXPECT_NEAR(settled[1], 3332.8, tol);
    {
        korcDiffint<T, Bf> d;
        d.setup(T(48000), T(10), T(18000));
        // The first difference is taken against a zero history and scaled by the rate ratio: 0.5 x
        // 1.08844 = 0.5442. A slope per second thus reads the same at any rate.
        EXPECT_NEAR(double(d.differentiate(1, T(0.5))), 0.5 * 48000 / 44100, 1e-6);
        EXPECT_NEAR(double(d.lowPass.frequency), 18000, 1e-3);
        d.setup(T(44100), T(10), T(22050));
        // The requested 22050 Hz is half the rate, so the corner is held at 0.49 x 44100 = 21609
        // Hz.
        EXPECT_NEAR(double(d.lowPass.frequency), 21609, 0.01);
        // A leak changed by hand does not survive: the next set-up restores the value for the
        // rate.
        d.leak = T(0.5);
        d.setup(T(44100), T(10), T(22050));
        EXPECT_NEAR(double(d.leak), 0.9997, 1e-7);
        // The accumulator decays to an exact zero, never through subnormals.
        d.integrate(0, T(1));
        T v = 1;
        // In double, a leak of 0.9997 needs about 708 / 0.0003 = 2.36 million samples to reach the
        // smallest normal number, so the limit of 3 million leaves room for it.
        for (int n = 0; n < 3000000 && v != T(0); ++n) {
            v = d.integrate(0, T(0));
            ASSERT_NE(std::fpclassify(d.acc[0]), FP_SUBNORMAL);
        }
        EXPECT_EQ(v, T(0));
    }
}

}  // namespace

#include "primitives/korModeling/korcNoiseGateChannel.h"

namespace {

// A gate channel starts without history storage; allocate supplies zeroed samples and sets the
// size, and release takes the size back to 0. Reading entry 63 checks the zeroing up to the last
// element.
TEST(NoiseGateBlocks, Construction) {
    korcNoiseGateChannel ch;
    EXPECT_EQ(ch.history.storage, nullptr);
    EXPECT_EQ(ch.history.size, 0);
    EXPECT_TRUE(ch.history.bOwnsStorage);
    EXPECT_EQ(ch.counters[2], 0);
    EXPECT_EQ(ch.outputFilters[5].kind, 1);
    EXPECT_EQ(double(ch.detectFilters[0].sampleRate), 44100.0);
    EXPECT_TRUE(ch.history.allocate(64));
    EXPECT_EQ(ch.history.size, 64);
    EXPECT_EQ(ch.history.storage[63], 0.0);
    ch.history.release();
    EXPECT_EQ(ch.history.size, 0);
    korcNoiseGateBand band;
    EXPECT_EQ(band.filter[2].kind, 1);
    korcPeakDetector<float, 0> peak;
    EXPECT_EQ(peak.maxima[1].windowLength, 0);
}

}  // namespace
