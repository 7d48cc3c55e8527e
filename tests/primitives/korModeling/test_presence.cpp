// Presence and resonance network: the worked corner, gain and mix values,
// knob edge cases, and pass-through behaviour.
#include <gtest/gtest.h>

#include <cmath>

#include "primitives/korModeling/korcPresence.h"

namespace {
// Sets up a presence and resonance network from part values and knob positions, then checks the
// two filters derived from it and the sound path through them. The setters write plain members,
// and recompute turns them into filter corners, gains and mix values, so it has to follow each
// change of a part or knob. The second network is built on top of the first one. Until recompute
// has run, tick returns its input unchanged.
template <typename P>
void setFirst(P& p, double presence, double resonance, double rate = 44100) {
    p.sampleRate = rate;
    p.r1 = 4700;
    p.r2 = 39000;
    p.presencePot = 10000;
    p.c1 = 1.33e-7f;
    p.resonancePot = 1000000;
    p.c2 = 1e-8f;
    p.presenceKnob = presence;
    p.resonanceKnob = resonance;
    p.recompute();
}
template <typename P>
void setSecond(P& p, double presence, double resonance) {
    // The resonance parts and the rate are carried over from the first network. The three
    // overrides come after this call, which would otherwise write over them, and need a recompute
    // of their own.
    setFirst(p, presence, resonance);
    p.r1 = 1350;
    p.r2 = 33000;
    p.c1 = 2.2e-7f;
    p.recompute();
}
template <typename T>
class PresenceTyped : public ::testing::Test {};
using Precisions = ::testing::Types<korcPresence<float, 0>, korcPresence<double, 1>>;
TYPED_TEST_SUITE(PresenceTyped, Precisions);
}  // namespace

TYPED_TEST(PresenceTyped, WorkedValues) {
    struct Case {
        bool second;
        double presence, resonance;
        double f1, g1, mix1, f2, g2, mix2;
    } cases[] = {
        {false, 5, 5, 254.607, -8.94876, 0.355645, 714.838, -7.00297, 0.445289},
        {false, 0, 0, 254.607, 0.0, 1.0, 6743.37, -0.49821, 0.944068},
        {false, 10, 10, 254.607, -23.3774, 0.067157, 421.771, -28.3672, 0.037735},
        {true, 5, 5, 535.875, -4.45975, 0.597368, 790.432, -7.87310, 0.402704},
    };
    for (const auto& c : cases) {
        TypeParam p;
        if (c.second) setSecond(p, c.presence, c.resonance);
        else setFirst(p, c.presence, c.resonance);
        EXPECT_NEAR(p.presenceFilter.frequency, c.f1, c.f1 * 1e-4);
        EXPECT_NEAR(p.presenceFilter.gain, c.g1, 1e-3);
        EXPECT_NEAR(p.presenceFilter.gainTerm, c.mix1, 1e-4);
        EXPECT_NEAR(p.resonanceFilter.frequency, c.f2, c.f2 * 1e-4);
        EXPECT_NEAR(p.resonanceFilter.gain, c.g2, 1e-3);
        EXPECT_NEAR(p.resonanceFilter.gainTerm, c.mix2, 1e-4);
        EXPECT_EQ(p.presenceFilter.kind, 10);
        EXPECT_EQ(p.resonanceFilter.kind, 11);
    }
}

TYPED_TEST(PresenceTyped, KnobEdgesAndDegenerateParts) {
    TypeParam a, b;
    // A NaN knob reads as fully up, and other values are held to 0..10, so 13 acts as 10 and -3 as
    // 0.
    setFirst(a, NAN, NAN);
    setFirst(b, 10, 10);
    EXPECT_EQ(a.presenceFilter.gainTerm, b.presenceFilter.gainTerm);
    EXPECT_EQ(a.resonanceFilter.frequency, b.resonanceFilter.frequency);
    setFirst(a, 13, -3);
    setFirst(b, 10, 0);
    EXPECT_EQ(a.presenceFilter.gainTerm, b.presenceFilter.gainTerm);
    EXPECT_EQ(a.resonanceFilter.gainTerm, b.resonanceFilter.gainTerm);

    TypeParam p;
    setFirst(p, 5, 5);
    // Without r1 the corner formula has no finite answer; the frequency is held at 0.49 of the
    // rate, 21609 Hz here, and the mix of 1 leaves the level alone. A resonance pot of 0 likewise
    // gives a mix of 1.
    p.r1 = 0;
    p.recompute();
    EXPECT_NEAR(p.presenceFilter.gainTerm, 1.0, 1e-6);
    EXPECT_NEAR(p.presenceFilter.frequency, 0.49 * 44100, 1.0);
    p.resonancePot = 0;
    p.recompute();
    EXPECT_NEAR(p.resonanceFilter.gainTerm, 1.0, 1e-6);
}

TYPED_TEST(PresenceTyped, PassThroughBeforeRecomputeAndSeparateChannels) {
    TypeParam fresh;
    for (double x : {0.5, -0.25, 1.0}) EXPECT_EQ(fresh.tick(x, 0), x);

    TypeParam p;
    setFirst(p, 5, 5);
    // The copy is taken before channel 0 runs, so exact agreement on channel 1 shows that no state
    // leaks between the channels.
    TypeParam q = p;
    for (int i = 0; i < 300; ++i) p.tick(std::sin(0.05 * i), 0);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(p.tick(std::cos(0.2 * i), 1), q.tick(std::cos(0.2 * i), 1));

    // low frequencies keep the feedback, high ones are scaled by the presence ratio
    TypeParam hi = p, lo = p;
    double peakHi = 0, peakLo = 0;
    const double rate = 44100;
    for (int i = 0; i < 44100; ++i) {
        const double yh = hi.tick(std::sin(2 * M_PI * 15000 * i / rate), 0);
        const double yl = lo.tick(std::sin(2 * M_PI * 2000 * i / rate), 0);
        // Peaks are taken from the second half of the second, once the state left by the earlier
        // runs has died away.
        if (i > 22050) {
            peakHi = std::max(peakHi, std::fabs(yh));
            peakLo = std::max(peakLo, std::fabs(yl));
        }
    }
    EXPECT_LT(peakHi, peakLo);
    // The floor of 0.2 lies below the presence mix of 0.356 at knob 5, so the high tone is reduced
    // but not lost.
    EXPECT_GT(peakHi, 0.2);
}
