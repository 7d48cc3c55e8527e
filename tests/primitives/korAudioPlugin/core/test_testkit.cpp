// The module test kit measures what it claims to.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>

#include "tests/kit/korTestKit.h"
#include "primitives/korMessage/korMessage.h"

namespace {
// One-pole low pass y = a*y + (1-a)*x: known gain and phase.
struct OnePole {
    double a, y = 0;
    void operator()(double* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i) s[i] = y = a * y + (1 - a) * s[i];
    }
};
double onePoleGain(double a, double w) { return (1 - a) / std::abs(std::complex<double>(1 - a * std::cos(w), a * std::sin(w))); }
}  // namespace

TEST(TestKit, ResponseMeterAgreesWithTheory) {
    const double fs = 48000, a = 0.9;
    korResponseMeter meter(fs);
    OnePole p{a};
    korMonoSystem sys = [&p](double* s, int32_t n) { p(s, n); };
    for (double hz : {100.0, 1000.0, 5000.0}) {
        const double w = 2 * M_PI * hz / fs;
        const std::complex<double> h = (1 - a) / (1.0 - a * std::exp(std::complex<double>(0, -w)));
        korTone t = meter.tone(sys, hz);
        EXPECT_NEAR(t.gain, onePoleGain(a, w), 1e-6) << hz;
        EXPECT_NEAR(t.phase, std::arg(h), 1e-6) << hz;
        OnePole q{a};
        korMonoSystem fresh = [&q](double* s, int32_t n) { q(s, n); };
        korTone fromIr = korResponseMeter::fromImpulse(meter.impulseResponse(fresh, 4096), hz, fs);
        EXPECT_NEAR(fromIr.gain, t.gain, 1e-6);
        EXPECT_NEAR(fromIr.phase, t.phase, 1e-6);
    }
    EXPECT_NEAR(korRmsDb(korMakeSine(48000, 1000, fs)), -3.0103, 1e-3);
    EXPECT_EQ(korPeak(korMakeImpulse(10, 0.5)), 0.5);
}

TEST(TestKit, ThdOfCleanAndClippedSines) {
    korResponseMeter meter(44100);
    korMonoSystem clean = [](double*, int32_t) {};
    EXPECT_LT(meter.thd(clean, 1000, 0.5), 1e-9);
    // Symmetric hard clip at half the amplitude: odd harmonics, THD ~ 20 %.
    korMonoSystem clip = [](double* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i) s[i] = std::fmax(-0.25, std::fmin(0.25, s[i]));
    };
    const double thd = meter.thd(clip, 1000, 0.5);
    EXPECT_GT(thd, 0.15);
    EXPECT_LT(thd, 0.3);
}

// The pointer leaves the compiler's sight, so an optimised build cannot drop
// the new/delete pair that the counter must see.
template <typename P>
P* escaped(P* p) {
    asm volatile("" : : "r"(p) : "memory");
    return p;
}

TEST(TestKit, AllocationCounterSeesThisThreadOnly) {
    ASSERT_TRUE(korAllocationCountingWorks());
    korAllocationCounter c;
    delete escaped(new int(3));
    EXPECT_EQ(c.count(), 1);
    std::thread([] { delete escaped(new int(4)); }).join();
    // The thread's own allocation is not counted (std::thread itself may
    // allocate its state on this thread).
    const int64_t afterThread = c.count();
    const int64_t none = korCountAllocations([] {});
    const int64_t one = korCountAllocations([] { delete[] escaped(new char[10]); });
    const int64_t total = c.count();
    EXPECT_EQ(none, 0);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(total, afterThread + 1);
}

TEST(TestKit, CapturesLogLinesAndMessageBoxes) {
    korLogCapture log;
    korMessageCapture boxes;
    KOR_LOG(KOR_LOG_WARNING, "value %d", 42);
    boxes.queueAnswer(KOR_MB_NO);
    EXPECT_EQ(korMessage(KOR_MB_YES_NO | KOR_MB_ICON_QUESTION, "Really %s?", "go"), KOR_MB_NO);
    EXPECT_EQ(log.count(KOR_LOG_WARNING, "value 42"), 1);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_EQ(boxes.boxes()[0].text, "Really go?");
}

TEST(TestKit, EngineStandInCountsSkipsAndHoldsItsLock) {
    korTestEngine e(48000, true);
    EXPECT_EQ(e.getInternalSampleRate(), 192000.0f);
    e.doSkipProcessing(true, false);
    e.doSkipProcessing(false, false);
    EXPECT_EQ(e.skipCounter(), 2);
    e.dontSkipProcessing();
    e.dontSkipProcessing();
    e.dontSkipProcessing();
    EXPECT_EQ(e.skipCounter(), 0);
    EXPECT_EQ(e.fastFadeRequests(), 1);
    EXPECT_FALSE(e.isLockHeld());
    korCriticalSectionLocker lock(e.getLock());
    korCriticalSectionLocker again(e.getLock());  // recursive
    EXPECT_TRUE(e.isLockHeld());
}

TEST(TestKit, TweakRecorderKeepsCallOrderAndColumns) {
    korTweakRecorder d;
    float nfb = 0.1f;
    d.addPicture("tweak_arrow_right.png", nullptr, -1, -1);
    d.iCurrentColumn++;
    d.addGenfilter(nullptr, static_cast<korcGenfilter<double, 1>*>(nullptr), 1, "Bass", 0);
    d.addNFB(&nfb);
    ASSERT_EQ(d.entries.size(), 3u);
    EXPECT_EQ(d.entries[1].kind, "genfilter");
    EXPECT_TRUE(d.entries[1].bLiveIsDouble);
    EXPECT_EQ(d.entries[1].column, 1);
    EXPECT_EQ(d.entries[2].column, -1);  // top row
    EXPECT_EQ(d.ofKind("picture")[0].image, "tweak_arrow_right.png");
}
