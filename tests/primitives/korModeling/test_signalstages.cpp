// Signal input/output stage and potentiometer split stage, by measurement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcSignalSplit.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

// Steady-state gain of a stage at a frequency, measured with a sine.
template <typename Step>
double sineGain(Step step, double hz, double fs) {
    const int settle = int(fs * 0.2), measure = int(fs * 0.1);
    double inE = 0, outE = 0;
    for (int n = 0; n < settle + measure; ++n) {
        const double x = 0.5 * std::sin(2 * M_PI * hz * n / fs);
        const double y = step(x);
        if (n >= settle) {
            inE += x * x;
            outE += y * y;
        }
    }
    return std::sqrt(outE / inE);
}

template <typename T>
class SignalIOTest : public ::testing::Test {};
using IOTypes = ::testing::Types<korcSignalIO<double, 1>, korcSignalIO<float, 0>>;
TYPED_TEST_SUITE(SignalIOTest, IOTypes);

TEST(SignalIOSettings, DefaultRecordIsByteExact) {
    korcSignalIOSettings s;
    std::memset(s.bands[2].reserved, 0xab, 16);  // left as it was by the defaults
    korcSignalIO<double, 1>::getDefaultSettings(s);
    uint8_t got[244];
    s.store(got);

    uint8_t want[244] = {};
    korPutLE<float>(want, 0.0992080f);
    const float hz[6] = {160, 550, 4250, 50, 750, 4250};
    const float q[6] = {0.5f, 0.4f, 0.5f, 0.5f, 0.4f, 0.5f};
    const int32_t kind[6] = {2, 1, 3, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        uint8_t* b = want + 4 + 36 * i;
        korPutLE<float>(b, hz[i]);
        korPutLE<float>(b + 4, 0.0f);
        korPutLE<float>(b + 8, q[i]);
        korPutLE<float>(b + 12, 0.0f);
        korPutLE<int32_t>(b + 16, kind[i]);
    }
    std::memset(want + 4 + 36 * 2 + 20, 0xab, 16);
    // The level is exp(-20 / 8.656): compare the float itself, then the rest.
    EXPECT_NEAR(korGetLE<float>(got), 0.0992080f, 1e-7f);
    korPutLE<float>(got, 0.0992080f);
    EXPECT_EQ(0, std::memcmp(got, want, 244));

    korcSignalIOSettings back;
    EXPECT_FALSE(back.load(got, 243));
    ASSERT_TRUE(back.load(got, 244));
    uint8_t again[244];
    back.store(again);
    EXPECT_EQ(0, std::memcmp(got, again, 244));
}

// Bands off: the input side is the fixed level, the output side unity.
TYPED_TEST(SignalIOTest, BandsOffGiveTheFixedGain) {
    using S = TypeParam;
    using T = decltype(S().level);
    S io;
    korcSignalIOSettings s;
    S::getDefaultSettings(s);
    io.prepare(T(48000), &s);
    for (double hz : {50.0, 1000.0, 12000.0}) {
        EXPECT_NEAR(sineGain([&](double x) { return double(io.tickInput(T(x), 0)); }, hz, 48000), 0.0992080, 1e-6);
        EXPECT_NEAR(sineGain([&](double x) { return double(io.tickOutput(T(x), 1)); }, hz, 48000), 1.0, 1e-6);
    }
    // An enable value other than KOR_TRUE keeps a band off.
    s.bands[1].filter.gain = 12.0f;
    s.enabled[1] = 1;
    io.setSettings(&s);
    EXPECT_NEAR(sineGain([&](double x) { return double(io.tickInput(T(x), 0)); }, 550, 48000), 0.0992080, 1e-6);
    // Switched on, the peaking band lifts its centre.
    s.enabled[1] = KOR_TRUE;
    io.setSettings(&s);
    EXPECT_NEAR(20 * std::log10(sineGain([&](double x) { return double(io.tickInput(T(x), 0)); }, 550, 48000) /
                                0.0992080),
                12.0, 0.05);
}

TYPED_TEST(SignalIOTest, RecordEdgeCases) {
    using S = TypeParam;
    using T = decltype(S().level);
    {
        S io;  // all-zero record: silent input, every band off
        korcSignalIOSettings s;
        io.prepare(T(44100), &s);
        for (int n = 0; n < 100; ++n) EXPECT_EQ(io.tickInput(T(0.5), 0), T(0));
        EXPECT_EQ(io.tickOutput(T(0.5), 0), T(0.5));
    }
    {
        S io;  // an enabled band of kind 0 is flat, whatever its values
        korcSignalIOSettings s;
        s.level = 1.0f;
        s.bands[0].filter = korcFilterSettings{3000.0f, 18.0f, 4.0f, -30.0f, 0};
        s.enabled[0] = KOR_TRUE;
        io.prepare(T(96000), &s);
        EXPECT_NEAR(sineGain([&](double x) { return double(io.tickInput(T(x), 0)); }, 3000, 96000), 1.0, 1e-5);
    }
    {
        S io;  // stored level sanitised
        korcSignalIOSettings s;
        s.level = 1e-40f;
        io.prepare(T(44100), &s);
        EXPECT_EQ(io.level, T(0));
        s.level = INFINITY;
        io.setSettings(&s);
        EXPECT_EQ(io.level, T(0.5));
        s.level = -INFINITY;
        io.setSettings(&s);
        EXPECT_EQ(io.level, T(0.5));
    }
    {
        S io;  // channels independent; silence in gives exact zeros
        korcSignalIOSettings s;
        S::getDefaultSettings(s);
        for (int i = 0; i < 6; ++i) {
            s.enabled[i] = KOR_TRUE;
            s.bands[i].filter.gain = 6.0f;
        }
        io.prepare(T(44100), &s);
        for (int n = 0; n < 2000; ++n) {
            io.tickInput(T(std::sin(0.05 * n)), 1);
            io.tickOutput(T(std::sin(0.05 * n)), 1);
            ASSERT_EQ(io.tickInput(T(0), 0), T(0));
            ASSERT_EQ(io.tickOutput(T(0), 0), T(0));
        }
    }
    {
        S io;  // a new rate redesigns every band
        korcSignalIOSettings s;
        S::getDefaultSettings(s);
        s.enabled[5] = KOR_TRUE;
        s.bands[5].filter.gain = -9.0f;
        io.prepare(T(44100), &s);
        const T n0 = io.outputBank[2].n0;
        io.prepare(T(192000), &s);
        EXPECT_NE(io.outputBank[2].n0, n0);
        EXPECT_EQ(double(io.outputBank[2].sampleRate), 192000.0);
        // The measured gain follows the design at the new rate.
        EXPECT_NEAR(20 * std::log10(sineGain([&](double x) { return double(io.tickOutput(T(x), 0)); }, 20000, 192000)),
                    20 * std::log10(io.outputBank[2].biquadMagnitude(20000)), 0.01);
    }
}

template <typename T>
class SignalSplitTest : public ::testing::Test {};
using SplitTypes = ::testing::Types<korcSignalSplit<double, 1>, korcSignalSplit<float, 0>>;
TYPED_TEST_SUITE(SignalSplitTest, SplitTypes);

TYPED_TEST(SignalSplitTest, WiperCases) {
    using S = TypeParam;
    using T = decltype(S().mix);
    S s;
    s.setup(T(44100), T(1000000), T(1.8e-10), T(0.5), T(-1), false, 0);
    s.setMix(T(0.0005));
    EXPECT_TRUE(s.isOff);
    s.setMix(T(0.001));
    EXPECT_TRUE(s.isOff);
    s.setMix(T(0.0011));
    EXPECT_FALSE(s.isOff);

    // Type 0, linear taper, wiper at the top: corner far above the rate,
    // level 0.45 x rate / f, mix 1; at the bottom mix 0.
    s.setMix(T(1));
    const double fTop = 1.0 / (double(6.283f) * 1.0 * double(T(1.8e-10)));
    EXPECT_NEAR(double(s.filter.level), 0.45 * 44100 / fTop, 1e-9);
    EXPECT_EQ(double(s.mix), 1.0);
    EXPECT_NEAR(double(s.filter.frequency), double(T(0.49f) * T(44100)), 0.01);
    s.setMix(T(0));
    EXPECT_EQ(double(s.mix), 0.0);

    // Type 0 half way: mix is the divider share, corner 1 / (2 pi Rx C).
    s.setMix(T(0.5));
    EXPECT_NEAR(double(s.mix), 0.5, 1e-6);
    EXPECT_NEAR(double(s.filter.frequency), 1.0 / (double(6.283f) * 250000.0 * double(T(1.8e-10))), 0.05);

    // Second resistor with the wiper at the top: Rb' = 1 ohm.
    s.setup(T(44100), T(1000000), T(1e-9), T(1), T(4700), false, 0);
    EXPECT_NEAR(double(s.mix), 1000000.0 / 1000001.0, 1e-6);

    // Log taper 0.1: s = 0.1 at 0.5; 1.5 is clamped to 1.
    s.setup(T(44100), T(1000000), T(1e-9), T(0.5), T(-1), true, 0);
    EXPECT_NEAR(double(s.mix), 0.1, 1e-6);
    s.setMix(T(1.5));
    EXPECT_NEAR(double(s.mix), 1.0, 1e-6);

    // Type 5: the corner does not move with the wiper, gainB does.
    s.setup(T(48000), T(250000), T(1e-9), T(0.3), T(-1), false, 5);
    const T f5 = s.filter.frequency;
    EXPECT_NEAR(double(f5), 1.0 / (double(6.283f) * 250000 * double(T(1e-9))), 0.01);
    EXPECT_NEAR(double(s.gainB), 0.7, 1e-6);
    s.setMix(T(0.8));
    EXPECT_EQ(s.filter.frequency, f5);
    EXPECT_NEAR(double(s.gainB), 0.2, 1e-6);

    // Type 1 with the callers' -1 second resistor stays finite up to the top.
    s.setup(T(44100), T(430000), T(1e-9), T(0.24), T(-1), false, 1);
    EXPECT_TRUE(std::isfinite(double(s.gainA)) && std::isfinite(double(s.gainB)));
    for (T x : {T(1), T(1) - T(1) / T(430000), T(1) - T(0.5) / T(430000), T(1.2)}) {
        s.setMix(x);
        EXPECT_TRUE(std::isfinite(double(s.gainA)));
        EXPECT_TRUE(std::isfinite(double(s.gainB)));
        EXPECT_TRUE(s.filter.bValid);
    }

    // Types 2 and 3 leave the results alone; 4 gives Ra || R2.
    s.setup(T(44100), T(100000), T(1e-9), T(0.5), T(47000), false, 4);
    EXPECT_NEAR(double(s.parallelResistance), 1.0 / (1.0 / 50000 + 1.0 / 47000), 0.05);
    s.type = 2;
    const T m = s.mix, ga = s.gainA, gb = s.gainB, pr = s.parallelResistance;
    s.setMix(T(0.9));
    EXPECT_EQ(s.mix, m);
    EXPECT_EQ(s.gainA, ga);
    EXPECT_EQ(s.gainB, gb);
    EXPECT_EQ(s.parallelResistance, pr);

    // A pot of 0 ohms keeps every result finite.
    s.setup(T(44100), T(0), T(1e-9), T(0.5), T(-1), false, 0);
    EXPECT_TRUE(std::isfinite(double(s.mix)));
}

TYPED_TEST(SignalSplitTest, DefaultSetupAndBlendedStep) {
    using S = TypeParam;
    using T = decltype(S().mix);
    S a, b;
    a.setupDefault(T(44100), T(0.6), false, 0);
    b.setup(T(44100), T(1000000), T(1e-9f), T(0.6), T(-1), false, 0);
    EXPECT_EQ(a.mix, b.mix);
    EXPECT_EQ(a.filter.n0, b.filter.n0);
    EXPECT_EQ(a.filter.p, b.filter.p);
    EXPECT_EQ(a.capacitance, T(1e-9f));

    for (int type : {4, 5}) {
        S c;
        c.setupDefault(T(48000), T(0.5), true, type);
        EXPECT_EQ(c.filter.kind, type == 4 ? 5 : 4);
        EXPECT_EQ(double(c.taper), double(T(0.1f)));
    }
    S d;
    d.setupDefault(T(48000), T(0.5), false, 2);
    EXPECT_EQ(d.filter.kind, 1);  // left as constructed
    EXPECT_EQ(double(d.taper), -1.0);

    // Type 0 bright pot: high band passes, low band scaled by the mix.
    S e;
    e.setup(T(48000), T(1000000), T(1.8e-10), T(0.3), T(-1), false, 0);
    const double mix = double(e.mix);
    const double low = sineGain([&](double x) { return double(e.tickFirstOrderMix(T(x), 0)); }, 40, 48000);
    EXPECT_NEAR(low, mix, 0.02);
    const double high = sineGain([&](double x) { return double(e.tickFirstOrderMix(T(x), 1)); }, 20000, 48000);
    EXPECT_GT(high, 0.9);
    // Mix 0 returns the filtered value, mix 1 the input.
    e.mix = T(1);
    EXPECT_EQ(e.tickFirstOrderMix(T(0.25), 0), T(0.25));
}

}  // namespace
