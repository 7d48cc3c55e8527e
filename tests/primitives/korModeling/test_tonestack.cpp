// Tone stacks: pot laws, curve look-up, the circuit catalogue's worked values,
// and the network's measured response against its own transfer function and
// against the ideal RC corners.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <array>
#include <complex>
#include <vector>

#include "primitives/korModeling/korcTonestack.h"

namespace {

double G(double dB) { return std::exp(dB / 8.656f); }

template <typename TS>
TS makeStack(int circuit, float bass, float mid, float treble, double rate = 44100.0, bool sw = false) {
    TS ts;
    korcTonestackSettings s;
    s.circuitId = circuit;
    s.bass = bass;
    s.mid = mid;
    s.treble = treble;
    ts.setStruct(rate, &s);
    if (sw) {
        ts.bSwitch = true;
        ts.recompute();
    }
    return ts;
}

// Steady-state gain of a tick function at one frequency, by correlation.
template <typename Tick>
double measureGain(Tick tick, double hz, double rate) {
    const int settle = static_cast<int>(rate * 0.5), n = static_cast<int>(rate * 0.2);
    double re = 0, im = 0;
    for (int i = 0; i < settle + n; ++i) {
        const double ph = 2 * M_PI * hz * i / rate;
        const double y = tick(std::sin(ph));
        if (i >= settle) {
            re += y * std::sin(ph);
            im += y * std::cos(ph);
        }
    }
    return 2 * std::hypot(re, im) / n;
}

// Transfer function of one first-order step y = J x + K x1 + p y1.
template <typename F>
std::complex<double> firstOrder(const F& f, double hz, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * hz / rate);
    return (double(f.J) + double(f.K) * z1) / (1.0 - double(f.p) * z1);
}

// The stack's response from the response h(i) of each section, combined as
// the circuit combines them: in parallel, or as bands split off one after
// the other.
template <typename TS, typename Section>
double combinedGain(const TS& ts, Section h) {
    std::complex<double> sum = 0, rest = 1;
    for (int i = 0; i < ts.iSections; ++i) {
        const std::complex<double> hi = h(i);
        if (ts.bParallel) {
            sum += hi;
        } else {
            sum += double(ts.bandGain[i]) * hi * rest;
            rest *= (1.0 - hi);
        }
    }
    if (!ts.bParallel) sum += rest * double(ts.bandGain[4]);
    return std::abs(sum);
}

template <typename TS>
double networkGain(const TS& ts, double hz, double rate) {
    return combinedGain(ts, [&](int i) {
        std::complex<double> h = 1;
        if (ts.stages[i].bUseB) h *= firstOrder(ts.stages[i].filterB, hz, rate);
        if (ts.stages[i].bUseA) h *= firstOrder(ts.stages[i].filterA, hz, rate);
        return h;
    });
}

// The network's response worked out from the component values of its RC
// sections alone (s-domain high and low passes, 1/(2 pi R C) corners, the
// section level), combined as the circuit combines its sections. Nothing of
// the digital design (pole, weights, flush) enters it.
template <typename TS>
double componentGain(const TS& ts, double hz) {
    const std::complex<double> s(0.0, 2 * M_PI * hz);
    return combinedGain(ts, [&](int i) {
        const korcTonestackSection& e = ts.sections[i];
        std::complex<double> h = double(e.level);
        if (e.cHighPass > 0) {
            const double rc = std::max(double(e.rHighPass), 1e-12) * double(e.cHighPass);
            h *= s * rc / (1.0 + s * rc);
        }
        if (e.cLowPass > 0) {
            const double rc = std::max(double(e.rLowPass), 1e-12) * double(e.cLowPass);
            h *= 1.0 / (1.0 + s * rc);
        }
        return h;
    });
}

template <typename T>
class TonestackTyped : public ::testing::Test {};
using Precisions = ::testing::Types<korcTonestack<float, 0>, korcTonestack<double, 1>>;
TYPED_TEST_SUITE(TonestackTyped, Precisions);

}  // namespace

TEST(TonestackLaws, PotLawsAndCurveLookUp) {
    struct Case {
        double got, want;
    } cases[] = {
        {logPotTaper(0.5f, 0.3f), 0.3},
        {logPotTaper(0.0f, 0.3f), 0.09},
        {logPotTaper(-2.0f, 0.3f), 0.09},
        {logPotTaper(NAN, 0.3f), 0.09},
        {logPotTaper(7.0f, 0.3f), 1.0},
        {logPotTaper30(0.25f), 0.1643},
        {logPotTaper30(0.75f), 0.5477},
        {revLogPotTaper1000(0.5), 0.1002},
        {revLogPotTaper1000(0.75), 0.2002},
        {revLogPotTaper5(0.5), 0.3008},
        {revLogPotTaper5(0.25), 0.1304},
        {revLogPotTaper5(0.0), 0.0},
        {revLogPotTaper1000(1.0), 1.0},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.got, c.want, 1e-4);
    EXPECT_TRUE(std::isnan(revLogPotTaper1000(1.5)));

    const korTablePair desc[] = {{1, -11.5f}, {0.7f, -14}, {0.5f, -17.4f}, {0.2f, -22.4f}, {0.1f, -26.2f}, {0, -31.2f}};
    EXPECT_NEAR(interpolateTable(desc, 6, 0.6f), -15.7f, 1e-4);
    EXPECT_FLOAT_EQ(interpolateTable(desc, 6, 1.3f), -11.5f);
    EXPECT_FLOAT_EQ(interpolateTable(desc, 6, -1.0f), -31.2f);
    EXPECT_FLOAT_EQ(interpolateTable(desc, 6, 0.7f), -14.0f);
    EXPECT_FLOAT_EQ(interpolateTable(desc, 6, NAN), -11.5f);
    const korTablePair asc[] = {{0, -50}, {1, -20}};
    EXPECT_FLOAT_EQ(interpolateTable(asc, 2, 0.5f), -35.0f);
    EXPECT_FLOAT_EQ(interpolateTable(asc, 2, NAN), -20.0f);
    EXPECT_FLOAT_EQ(interpolateTable(asc, 1, 0.5f), -50.0f);
}

TEST(TonestackLaws, ZeroPoleSectionAndSettingsRecord) {
    korcTonestackSection e{};
    setZeroPoleSection(0.0, 350.0, 0.25, &e);
    EXPECT_EQ(e.cHighPass, 0.0f);
    EXPECT_NEAR(1.0 / (6.283185 * e.rLowPass * e.cLowPass), 350.0, 1e-3);
    EXPECT_FLOAT_EQ(e.level, 0.25f);
    setZeroPoleSection(100.0, -1.0, 1.0, &e);
    EXPECT_EQ(e.cLowPass, 0.0f);

    korcTonestackSettings s;
    s.bass = 5;
    s.circuitId = 13;
    s.spareFlag = 2006;
    uint8_t bytes[148];
    s.store(bytes);
    EXPECT_EQ(bytes[16], 13);
    EXPECT_EQ(bytes[20] | (bytes[21] << 8), 2006);
    korcTonestackSettings back;
    EXPECT_FALSE(back.load(bytes, 147));
    EXPECT_EQ(back.circuitId, 0);
    ASSERT_TRUE(back.load(bytes, 148));
    uint8_t again[148];
    back.store(again);
    EXPECT_EQ(0, std::memcmp(bytes, again, 148));

    ASSERT_EQ(tonestackCircuitCount(), 30);
    EXPECT_EQ(tonestackCircuit(0).id, 9);
    EXPECT_EQ(tonestackCircuit(1).id, 0);
    EXPECT_EQ(tonestackCircuit(21).id, 22);
    EXPECT_STREQ(tonestackCircuit(21).name, "Tone stack 22");
}

TYPED_TEST(TonestackTyped, CatalogueWorkedValues) {
    using TS = TypeParam;
    {  // no tone stack: one coupling high pass at about 7.2 Hz
        auto ts = makeStack<TS>(9, 3, 7, 1);
        ASSERT_EQ(ts.iSections, 1);
        EXPECT_NEAR(1.0 / (6.283185 * ts.sections[0].rHighPass * ts.sections[0].cHighPass), 7.234, 1e-3);
        EXPECT_FLOAT_EQ(ts.sections[0].level, 1.0f);
    }
    {  // circuit 0, all knobs at 0
        auto ts = makeStack<TS>(0, 0, 0, 0);
        ASSERT_EQ(ts.iSections, 3);
        EXPECT_EQ(ts.sections[0].level, 0.0f);
        EXPECT_EQ(ts.sections[2].level, 0.0f);
        EXPECT_FLOAT_EQ(ts.sections[1].rHighPass, 25000.0f);
        EXPECT_NEAR(ts.sections[1].level, 0.5612, 1e-4);
    }
    {  // circuit 7: the switch moves the mid capacitor and the fixed mid level
        auto off = makeStack<TS>(7, 5, 5, 5);
        auto on = makeStack<TS>(7, 5, 5, 5, 44100, true);
        EXPECT_NEAR(off.sections[2].cHighPass, 47e-9, 1e-15);
        EXPECT_NEAR(on.sections[2].cHighPass, 94e-9, 1e-15);
        EXPECT_NEAR(off.sections[2].level / G(-1), 8200.0 / 108200, 1e-6);
        EXPECT_NEAR(on.sections[2].level / G(-1), 2000.0 / 102000, 1e-6);
        auto otherMid = makeStack<TS>(7, 5, 9, 5);
        EXPECT_EQ(otherMid.sections[2].level, off.sections[2].level);
    }
    {  // circuit 12: the switch brings C1 47 nF and the -3.968 dB load correction
        auto off = makeStack<TS>(12, 5, 5, 5);
        auto on = makeStack<TS>(12, 5, 5, 5, 44100, true);
        EXPECT_NEAR(on.sections[0].cHighPass, 4.6999997e-8, 1e-15);
        EXPECT_NEAR(off.sections[0].cHighPass, 270e-12, 1e-16);
        EXPECT_NEAR(on.sections[1].level / off.sections[1].level, G(-3.968), 1e-4);
        EXPECT_NEAR(on.sections[2].level / off.sections[2].level, G(-3.968), 1e-4);
    }
    {  // circuit 19 follows the override resistance
        auto none = makeStack<TS>(19, 5, 5, 5);
        TS ts = makeStack<TS>(19, 5, 5, 5);
        ts.rOverride = 300000;
        ts.recompute();
        EXPECT_NEAR(ts.sections[1].level / none.sections[1].level, G(-2.286), 1e-4);
    }
    {  // circuit 28 with the mid at 0: the parallel guard gives 1/56001
        auto ts = makeStack<TS>(28, 5, 0, 5);
        EXPECT_NEAR(ts.sections[2].level / G(-3), 1.0 / 56001, 1e-9);
    }
    {  // circuit 30: one section without the switch, three with it
        EXPECT_EQ(makeStack<TS>(30, 5, 5, 5).iSections, 1);
        EXPECT_EQ(makeStack<TS>(30, 5, 5, 5, 44100, true).iSections, 3);
    }
    {  // circuit 8 with the bass at 10: the parallel guard gives 156001 ohms
        auto ts = makeStack<TS>(8, 10, 5, 5);
        EXPECT_NEAR(ts.sections[2].rHighPass, 156001.0f, 0.02);
    }
    {  // circuit 15 with the treble at 0
        auto ts = makeStack<TS>(15, 5, 5, 0);
        EXPECT_FALSE(ts.bParallel);
        ASSERT_EQ(ts.iSections, 4);
        EXPECT_NEAR(1.0 / (6.283185 * ts.sections[0].cHighPass), 6500, 0.01);
        EXPECT_NEAR(1.0 / (6.283185 * ts.sections[1].cHighPass), 3425, 0.01);
        EXPECT_NEAR(ts.bandGain[0], G(-28 - 11.9), 1e-6);
        EXPECT_NEAR(ts.bandGain[1], G(-27 - 14), 1e-6);
        auto twin = makeStack<TS>(20, 5, 5, 0);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(twin.bandGain[i], ts.bandGain[i]);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(twin.sections[i].cHighPass, ts.sections[i].cHighPass);
        // back to a parallel circuit
        ts.settings.circuitId = 0;
        ts.recompute();
        EXPECT_TRUE(ts.bParallel);
    }
    {  // circuit 2 with the mid at 5
        auto ts = makeStack<TS>(2, 5, 5, 5);
        ASSERT_EQ(ts.iSections, 4);
        EXPECT_NEAR(1.0 / (6.283185 * ts.sections[1].cHighPass), 320, 0.5);
        EXPECT_NEAR(1.0 / (6.283185 * ts.sections[1].cLowPass), 0.2 * 1299, 0.5);
        EXPECT_NEAR(ts.sections[1].level / G(6), G(-23.58 + 12), 2e-4);
        EXPECT_NEAR(makeStack<TS>(2, 5, 5, 0).sections[2].level / G(6), G(-50), 1e-7);
        EXPECT_NEAR(makeStack<TS>(2, 5, 5, 10).sections[2].level / G(6), G(-20), 1e-6);
    }
    for (int bad : {21, -1, 31}) {
        auto ts = makeStack<TS>(bad, 5, 5, 5);
        EXPECT_EQ(ts.iSections, 0);
        EXPECT_EQ(ts.tick(0.7, 0), 0.0);
    }
}

TYPED_TEST(TonestackTyped, NetworkBuildersWorkedValues) {
    TypeParam ts = makeStack<TypeParam>(9, 5, 5, 5);
    ts.iSections = 0;
    std::memset(ts.sections, 0, sizeof ts.sections);
    ts.addNetworkSections(56e3, 250e3, 1e6, 25e3, 270e-12, 22e-9, 22e-9, 1e6, -1, 0.5, 0.5, 0.5);
    EXPECT_NEAR(ts.sections[0].rHighPass, 200e3, 0.1);
    ts.iSections = 0;
    ts.addNetworkSections(56e3, 250e3, 1e6, 25e3, 270e-12, 22e-9, 22e-9, 1e6, 220e3, 0.5, 0.5, 0.0);
    EXPECT_NEAR(ts.sections[0].rHighPass, 1.0 / (1.0 / 1e6 + 1.0 / 250001.0), 0.1);
    ts.iSections = 0;
    ts.addNetworkSectionsB(68e3, 250e3, 250e3, 50e3, 270e-12, 100e-9, 47e-9, 0.5, 0.0, 0.5);
    EXPECT_EQ(ts.iSections, 3);
    EXPECT_EQ(ts.sections[2].rLowPass, 0.0f);
    EXPECT_EQ(ts.sections[2].level, 0.0f);

    // level placement of the section design
    korcTonestackStage<typename std::remove_reference_t<decltype(ts.sampleRate)>, 0> stage;
    korcTonestackSection lowOnly{1, 0, 1000, 1e-7f, 0.5f};
    stage.design(44100, &lowOnly);
    EXPECT_FALSE(stage.bUseA);
    EXPECT_TRUE(stage.bUseB);
    EXPECT_FLOAT_EQ(stage.filterB.level, 0.5f);
    korcTonestackSection both{1000, 1e-7f, 1000, 1e-8f, 0.5f};
    stage.design(44100, &both);
    EXPECT_FLOAT_EQ(stage.filterA.level, 0.5f);
    EXPECT_FLOAT_EQ(stage.filterB.level, 1.0f);
    korcTonestackSection inf{1000, 1e-7f, 0, 0, INFINITY};
    stage.design(44100, &inf);
    EXPECT_FLOAT_EQ(stage.filterA.level, 0.5f);
}

TYPED_TEST(TonestackTyped, TickModesAndChannels) {
    TypeParam ts = makeStack<TypeParam>(9, 5, 5, 5);
    // band split with no sections: input times the remainder gain
    ts.iSections = 0;
    ts.bParallel = false;
    ts.bandGain[4] = 0.25;
    EXPECT_NEAR(ts.tick(0.8, 0), 0.2, 1e-7);
    // channels never mix
    auto a = makeStack<TypeParam>(13, 3, 6, 8);
    auto b = a;
    for (int i = 0; i < 200; ++i) a.tick(std::sin(i * 0.1), 0);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(a.tick(std::cos(i * 0.3), 1), b.tick(std::cos(i * 0.3), 1));
    // silence in, exact zeros out
    auto s = makeStack<TypeParam>(16, 10, 10, 10);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(s.tick(0, 0), 0);
    // setStruct clears the switch
    auto sw = makeStack<TypeParam>(7, 5, 5, 5, 44100, true);
    korcTonestackSettings rec = sw.settings;
    sw.setStruct(44100, &rec);
    EXPECT_FALSE(sw.bSwitch);
}

TYPED_TEST(TonestackTyped, EveryCircuitIsFiniteAndStableOverTheKnobGrid) {
    for (int row = 0; row < tonestackCircuitCount(); ++row) {
        for (double rate : {44100.0, 96000.0, 192000.0}) {
            for (float knob : {0.0f, 2.5f, 5.0f, 7.5f, 10.0f}) {
                for (bool sw : {false, true}) {
                    auto ts = makeStack<TypeParam>(tonestackCircuit(row).id, knob, 10 - knob, knob, rate, sw);
                    ASSERT_GT(ts.iSections, 0);
                    double peak = 0;
                    for (int i = 0; i < 4000; ++i) {
                        const double y = ts.tick(i == 0 ? 1.0 : 0.0, 0);
                        ASSERT_TRUE(std::isfinite(y)) << "circuit " << tonestackCircuit(row).id;
                        if (i > 3000) peak = std::max(peak, std::fabs(y));
                    }
                    EXPECT_LT(peak, 1e-2) << "circuit " << tonestackCircuit(row).id << " rings";
                    for (int i = 0; i < ts.iSections; ++i) {
                        if (ts.stages[i].bUseA) {
                            EXPECT_LT(std::fabs(double(ts.stages[i].filterA.p)), 1.0);
                        }
                        if (ts.stages[i].bUseB) {
                            EXPECT_LT(std::fabs(double(ts.stages[i].filterB.p)), 1.0);
                        }
                    }
                }
            }
        }
    }
}

TYPED_TEST(TonestackTyped, MeasuredResponseMatchesTheNetwork) {
    const double rate = 48000;
    struct Setting {
        int circuit;
        float b, m, t;
    } settings[] = {{9, 5, 5, 5}, {0, 5, 5, 5}, {13, 2, 8, 5}, {22, 10, 0, 10}, {2, 5, 5, 5}, {15, 5, 5, 0}, {16, 10, 10, 10}, {8, 3, 3, 7}};
    for (const auto& s : settings) {
        auto ts = makeStack<TypeParam>(s.circuit, s.b, s.m, s.t, rate);
        for (double hz : {40.0, 120.0, 400.0, 1000.0, 3000.0, 8000.0}) {
            auto probe = ts;
            const double measured = measureGain([&](double x) { return double(probe.tick(x, 0)); }, hz, rate);
            const double want = networkGain(ts, hz, rate);
            EXPECT_NEAR(20 * std::log10(measured), 20 * std::log10(want), 0.1)
                << "circuit " << s.circuit << " at " << hz << " Hz";
        }
    }
    // the coupling high pass of circuit 9 has its RC corner: -3 dB near 7.23 Hz, flat above
    auto hp = makeStack<TypeParam>(9, 5, 5, 5, rate);
    EXPECT_NEAR(20 * std::log10(networkGain(hp, 7.234, rate)), -3.01, 0.1);
    EXPECT_NEAR(20 * std::log10(networkGain(hp, 1000, rate)), 0.0, 0.01);
}

// Every circuit of the catalogue, at two knob settings: the stack's measured
// response follows the response of its component values. At 192 kHz the
// digital sections sit within 0.2 dB of their RC models up to 5 kHz (0.5 dB
// in the deep dips, where small differences weigh more).
TYPED_TEST(TonestackTyped, EveryCircuitFollowsItsComponentValues) {
    const double rate = 192000;
    for (int row = 0; row < tonestackCircuitCount(); ++row) {
        const int id = tonestackCircuit(row).id;
        for (const std::array<float, 3>& knobs : {std::array<float, 3>{5, 5, 5}, std::array<float, 3>{10, 0, 2}}) {
            auto ts = makeStack<TypeParam>(id, knobs[0], knobs[1], knobs[2], rate);
            ASSERT_GT(ts.iSections, 0) << "circuit " << id;
            for (double hz : {100.0, 700.0, 5000.0}) {
                const double want = componentGain(ts, hz);
                if (20 * std::log10(want) < -60) continue;  // a band the knobs closed
                auto probe = ts;
                const double measured = measureGain([&](double x) { return double(probe.tick(x, 0)); }, hz, rate);
                const double wantDb = 20 * std::log10(want);
                EXPECT_NEAR(20 * std::log10(measured), wantDb, wantDb > -20 ? 0.2 : 0.5)
                    << "circuit " << id << " knobs " << knobs[0] << "/" << knobs[1] << "/" << knobs[2] << " at " << hz
                    << " Hz";
            }
        }
    }
}
