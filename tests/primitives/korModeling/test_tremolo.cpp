// Tremolo: table, phases, both modes, by measurement in both precisions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "primitives/korModeling/korcTremolo.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

template <typename T>
class TremoloStage : public ::testing::Test {};
using Types = ::testing::Types<double, float>;
TYPED_TEST_SUITE(TremoloStage, Types);

template <typename T>
constexpr int flagOf() {
    return std::is_same_v<T, double> ? 1 : 0;
}

korcTremoloSettings settings(float speed, float depth, int32_t mode, float up = 0, float down = 0) {
    korcTremoloSettings s;
    s.speedHz = speed;
    s.depth = depth;
    s.speedUp = up;
    s.speedDown = down;
    s.valveMode = mode;
    return s;
}

TEST(TremoloSettings, StoredLayout) {
    korcTremoloSettings s = settings(6, 7, KOR_TRUE);
    s.reserved[3] = 2.5f;
    uint8_t b[40];
    s.store(b);
    EXPECT_EQ(korGetLE<float>(b), 6.0f);
    EXPECT_EQ(korGetLE<float>(b + 4), 7.0f);
    EXPECT_EQ(korGetLE<int32_t>(b + 20), KOR_TRUE);
    EXPECT_EQ(korGetLE<float>(b + 36), 2.5f);
    korcTremoloSettings back;
    EXPECT_FALSE(back.load(b, 39));
    ASSERT_TRUE(back.load(b, 40));
    EXPECT_EQ(0, std::memcmp(&back, &s, 40));
}

TYPED_TEST(TremoloStage, TableAndRate) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    korcTremolo<T, Bf> t;
    t.prepare(T(44100), settings(5, 10, 0));
    EXPECT_NEAR(double(t.rate), 0.029024943, 1e-8);
    EXPECT_NEAR(double(t.gainTable.table[64]), 1.0, 1e-6);
    EXPECT_NEAR(double(t.gainTable.table[192]), 0.0, 1e-6);
    EXPECT_NEAR(double(t.speedUpFactor), 1.1, 1e-6);
    EXPECT_FALSE(t.valveModeOn);
    t.prepare(T(44100), settings(5, 0, 1));  // depth 0: every entry 1; 1 is not valve mode
    for (T v : t.gainTable.table) EXPECT_EQ(v, T(1));
    EXPECT_FALSE(t.valveModeOn);
    t.prepare(T(44100), settings(NAN, INFINITY, KOR_TRUE));
    EXPECT_TRUE(t.valveModeOn);
    EXPECT_NEAR(double(t.rate), 0.5 * 256 / 44100, 1e-9);  // stored NaN and infinity read as 0.5
}

// Amplitude mode, measured: the gain follows the table, its cycle locked to
// the oscillator whatever the half-cycle speeds.
TYPED_TEST(TremoloStage, AmplitudeMode) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    const double fs = 48000;
    for (float up : {0.0f, 3.0f}) {
        korcTremolo<T, Bf> t;
        t.prepare(T(fs), settings(4, 10, 0, up, up));
        std::vector<double> g;
        for (int n = 0; n < int(fs); ++n) g.push_back(double(t.tickAmplitude(T(1), 0)));
        double lo = 1, hi = 0;
        for (double v : g) lo = std::min(lo, v), hi = std::max(hi, v);
        EXPECT_NEAR(lo, 0.0, 1e-3);
        EXPECT_NEAR(hi, 1.0, 1e-3);
        // Four troughs in one second at 4 Hz.
        int troughs = 0;
        for (size_t n = 1; n < g.size(); ++n) troughs += (g[n] < 0.05 && g[n - 1] >= 0.05);
        EXPECT_EQ(troughs, 4) << "up " << up;
        // Faster half-cycles give longer plateaus at the crest.
        const int plateau = int(std::count_if(g.begin(), g.end(), [](double v) { return v > 0.999; }));
        if (up == 0.0f) {
            EXPECT_LT(plateau, int(fs / 8));
        } else {
            EXPECT_GT(plateau, int(fs / 8));
        }
    }
    korcTremolo<T, Bf> z;  // speed 0: a constant gain; depth 0: unity
    z.prepare(T(fs), settings(0, 0, 0));
    for (int n = 0; n < 100; ++n) EXPECT_EQ(z.tickAmplitude(T(0.3), 1), T(0.3));
    korcTremolo<T, Bf> p;  // plain step whatever the mode
    p.prepare(T(fs), settings(2, 10, KOR_TRUE));
    double minPlain = 1;
    for (int n = 0; n < int(fs); ++n) minPlain = std::min(minPlain, double(p.tickPlain(T(1), 0)));
    EXPECT_NEAR(minPlain, 0.0, 1e-3);
}

TYPED_TEST(TremoloStage, PhasesWrapAndSync) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    korcTremolo<T, Bf> t;
    t.prepare(T(44100), settings(5, 10, 0));
    t.mainPhase[0] = T(255.5);
    t.rate = T(0.5);
    t.tickPlain(T(1), 0);
    EXPECT_EQ(t.mainPhase[0], T(0));  // a phase sum of exactly 256 is stored as 0
    t.mainPhase[0] = T(255);
    t.rate = T(0.5);
    const double v = double(t.tickPlain(T(1), 0));
    EXPECT_NEAR(v, 0.5 * (double(t.gainTable.table[255]) + double(t.gainTable.table[0])), 1e-6);
    t.rate = T(1e30);  // huge steps never loop and never leave the table
    for (int n = 0; n < 10; ++n) EXPECT_TRUE(std::isfinite(double(t.tickPlain(T(1), 0))));
    t.mainPhase[0] = T(NAN);
    EXPECT_TRUE(std::isfinite(double(t.tickPlain(T(1), 0))));
    t.mainPhase[0] = T(10);
    t.referencePhase[0] = T(20);
    t.syncChannels(2);
    EXPECT_EQ(t.mainPhase[1], T(10));
    EXPECT_EQ(t.referencePhase[1], T(20));
    t.mainPhase[1] = T(3);
    t.syncChannels(2);  // unchanged count: no copy
    EXPECT_EQ(t.mainPhase[1], T(3));
}

// Valve mode: the differential valve pair passes the signal, modulated by
// the oscillator, with the bias step itself cancelled.
TYPED_TEST(TremoloStage, ValveMode) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    const double fs = 48000;
    korcTremolo<T, Bf> t;
    t.prepare(T(fs), settings(3, 10, KOR_TRUE));
    // Silence in: once the start-up step has died away, the bias alone
    // reaches both stages and cancels (they differ only in their drawn top
    // corners).
    double quiet = 0;
    for (int n = 0; n < 2 * int(fs); ++n) {
        const double y = std::fabs(double(t.tick(T(0), 0)));
        if (n >= int(fs)) quiet = std::max(quiet, y);
    }
    EXPECT_LT(quiet, 1e-3);
    // A 1 kHz tone comes out with a level that swings with the oscillator.
    std::vector<double> env;
    double acc = 0;
    for (int n = 0; n < 2 * int(fs); ++n) {
        const double y = double(t.tick(T(0.05 * std::sin(2 * M_PI * 1000 * n / fs)), 1));
        acc += y * y;
        if (n % 480 == 479) {
            env.push_back(std::sqrt(acc / 480));
            acc = 0;
        }
    }
    double lo = 1e9, hi = 0;
    for (size_t i = env.size() / 2; i < env.size(); ++i) lo = std::min(lo, env[i]), hi = std::max(hi, env[i]);
    EXPECT_GT(hi, 0.0);
    // At full depth the bias runs from -1.6 V (gain entry 1) to -3.2 V (entry
    // 0); the tone's level follows the valve's slope at those two grid
    // voltages (no bias shift and a flat grid path at the oscillator's rate).
    const auto& st = t.stage1;
    auto slope = [&](double b) {
        const double x = double(st.gridOffset[0][0]) + b;
        return (double(st.readTable(0, x + 0.01)) - double(st.readTable(0, x - 0.01))) / 0.02;
    };
    const double expectedDb = 20.0 * std::log10(slope(-1.6) / slope(-3.2));
    const double measuredDb = 20.0 * std::log10(hi / std::max(lo, 1e-12));
    printf("valve tremolo swing: measured %.2f dB, valve slopes give %.2f dB\n", measuredDb, expectedDb);
    EXPECT_GT(expectedDb, 20.0);
    EXPECT_NEAR(measuredDb, expectedDb, 0.5);
}

}  // namespace
