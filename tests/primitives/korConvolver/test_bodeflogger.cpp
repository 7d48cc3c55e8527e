// Frequency-response recorder: sweep timing and levels, unity and doubled
// probes, the empty cases, re-levelling, and a known filter measured against
// its analytic response.
#include <gtest/gtest.h>

#include <cmath>

#include "primitives/korConvolver/korBodeFlogger.h"
#include "primitives/korModeling/korcGenfilter.h"

namespace {
using Flogger = korBodeFlogger<double, 1>;
// Feeds the recorder's own stimulus through a known path and compares the gain and phase it
// reports with figures worked out separately. One cycle is 8192 silent samples for settling, then
// a sweep of 32768. A response holds real figures once a whole cycle has been logged, so the tests
// run exactly one cycle, or stop short on purpose.
constexpr int kCycle = 8192 + 32768;

// The two log calls of a step share one variable: id -1 overwrites s with the stimulus, path
// changes it, and id 77 records the result. The stimulus creates recorder 0 and the probe recorder
// 1, hence getResponse(1, 0) in the tests.
template <typename Path>
void runSweeps(Flogger& f, int steps, Path path) {
    for (int i = 0; i < steps; ++i) {
        double s = 0;
        f.log(s, true, -1);
        s = path(s);
        f.log(s, true, 77, "probe");
    }
}
}  // namespace

TEST(BodeFlogger, SweepStartsAfterTheSettlingPause) {
    Flogger f;
    double s = 1;
    for (int i = 0; i < 8192; ++i) {
        // Set to 1 again each time, so that reading 0 proves the call overwrote it.
        s = 1;
        f.log(s, true, -1);
        ASSERT_EQ(s, 0.0);
    }
    f.log(s, true, -1);
    EXPECT_EQ(s, 0.0);  // sin(0)
    f.log(s, true, -1);
    // The sweep starts at amplitude 0.001, and its first phase step is that of a 1 Hz sine at
    // 44100.
    EXPECT_DOUBLE_EQ(s, 0.001 * std::sin(6.283 / 44100));
    // disabled calls create nothing
    double t = 3;
    f.log(t, false, 5);
    EXPECT_EQ(f.recorderCount(), 1);
    EXPECT_EQ(t, 3);
}

TEST(BodeFlogger, UnityDoubledAndNegatedProbes) {
    struct Case {
        // The negated probe expects phase 0 as well: a change of sign is not reported as a phase
        // shift.
        double factor, gainDb;
    } cases[] = {{1.0, 0.0}, {2.0, 5.99988}, {-1.0, 0.0}};
    for (const auto& c : cases) {
        Flogger f;
        runSweeps(f, kCycle, [&](double x) { return x * c.factor; });
        const auto r = f.getResponse(1, 0);
        ASSERT_TRUE(r.gainDb && r.phase);
        for (int k = 10; k < 16384; k += 97) {
            EXPECT_NEAR(r.gainDb[k], c.gainDb, 1e-4) << k;
            EXPECT_NEAR(r.phase[k], 0.0, 1e-9) << k;
        }
    }
}

TEST(BodeFlogger, EmptyCasesAndRelevelling) {
    Flogger f;
    // 100 steps end inside the settling pause. The response arrays exist but hold the filler
    // values: the lowest float for gain and 0 for phase.
    runSweeps(f, 100, [](double x) { return x; });
    const auto before = f.getResponse(1, 0);
    ASSERT_TRUE(before.gainDb);
    for (int k = 0; k < 16384; k += 1000) {
        EXPECT_EQ(before.gainDb[k], -3.4028234663852886e38);
        EXPECT_EQ(before.phase[k], 0.0);
    }
    // An index with no recorder, or a second argument out of range, gives null pointers, not an
    // empty response.
    EXPECT_FALSE(f.getResponse(2, 0).gainDb);
    EXPECT_FALSE(f.getResponse(-1, 0).phase);
    EXPECT_FALSE(f.getResponse(1, 9).gainDb);

    // a probe swinging 0.5 above its mean: level 0.02, amplitude (0.02 + 0.001) / 2
    Flogger g;
    // One step short of a cycle, so the capture can be overwritten by hand before the next
    // stimulus call completes the cycle and sets the new level.
    runSweeps(g, kCycle - 1, [](double) { return 0.0; });
    double s = 0;
    // The one spike raises the mean by about 0.5 / 32768; adding that amount to the spike leaves
    // it 0.5 above the mean.
    for (int i = 0; i < 32768; ++i) g.recorders[1]->capture.data<double>()[i] = (i == 5) ? 0.5 + 0.5 / 32768 : 0.0;
    g.log(s, true, -1);
    EXPECT_NEAR(g.sweepAmplitude, 0.0105, 1e-9);
    EXPECT_EQ(g.sweepPhase, 0.0);
}

TEST(BodeFlogger, KnownFilterMatchesItsAnalyticResponse) {
    korcGenfilter<double, 1> lp;
    lp.setLowPass(44100, 1000, 0.707);
    Flogger f;
    runSweeps(f, kCycle, [&](double x) { return lp.tickBiquad(x, 0); });
    const auto r = f.getResponse(1, 0);
    ASSERT_TRUE(r.gainDb);
    const double bin = 44100.0 / 32768;
    // the window's edges cost a little accuracy at the top of the sweep
    struct Point {
        double hz, tolDb;
    } points[] = {{100, 0.05}, {300, 0.05}, {1000, 0.05}, {3000, 0.1}, {8000, 0.3}};
    for (const auto& p : points) {
        // The nearest bin to 1000 Hz is 743, at about 999.95 Hz. The filter is evaluated at that
        // bin's frequency, so the rounding adds no error.
        const int k = static_cast<int>(std::lround(p.hz / bin));
        EXPECT_NEAR(r.gainDb[k], 20 * std::log10(lp.biquadMagnitude(k * bin)), p.tolDb) << p.hz;
    }
}
