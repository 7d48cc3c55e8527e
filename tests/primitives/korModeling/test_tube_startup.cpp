// Valve stages set up and then fed silence stay silent: every valve type,
// both stage kinds (two-table and one-table), both precisions. The silence
// peak over half a second is measured against the output peak of a 0.1 V,
// 1 kHz sine through a stage set up the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube35.h"
#include "tests/primitives/korModeling/test_tube_helpers.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int kHalfSecond = 22050;

// One step of a stage on channel ch; the steps players hear.
template <typename Stage>
using Step = std::function<double(Stage&, double, int)>;

template <typename Stage>
std::unique_ptr<Stage> setUp(int valveType) {
    return tubetest::setUpStage<Stage>(valveType, kRate);
}

// Peak of |output| over half a second of the input x(n), both channels
// stepped in turn, from a fresh set-up.
template <typename Stage>
double peakAfterSetUp(int valveType, const Step<Stage>& step, const std::function<double(int)>& x) {
    auto st = setUp<Stage>(valveType);
    double peak = 0.0;
    for (int n = 0; n < kHalfSecond; ++n) {
        for (int ch = 0; ch < 2; ++ch) {
            const double y = step(*st, x(n), ch);
            if (!std::isfinite(y)) return HUGE_VAL;
            peak = std::max(peak, std::fabs(y));
        }
    }
    return peak;
}

// Silence peak relative to the sine peak, in dB.
template <typename Stage>
double thumpDb(int valveType, const Step<Stage>& step) {
    const double silence = peakAfterSetUp<Stage>(valveType, step, [](int) { return 0.0; });
    const double sine = peakAfterSetUp<Stage>(
        valveType, step, [](int n) { return 0.1 * std::sin(2.0 * tubetest::kPi * 1000.0 * n / kRate); });
    EXPECT_GT(sine, 0.0);
    if (silence == 0.0) return -HUGE_VAL;
    return tubetest::db(silence / sine);
}

template <typename Stage>
void expectQuietStart(const char* name, int typeCount, const Step<Stage>& step) {
    for (int id = 0; id < typeCount; ++id) {
        const double d = thumpDb<Stage>(id, step);
        std::printf("%-28s type %2d: silence peak %8.1f dB re sine peak\n", name, id, d);
        EXPECT_LT(d, -60.0) << name << " valve type " << id;
    }
}

template <typename T>
class TubeStartup : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(TubeStartup, Precisions);

}  // namespace

TYPED_TEST(TubeStartup, TwoTableStagesStartSilent) {
    using T = TypeParam;
    using Stage = korcTube3<T, std::is_same_v<T, double> ? 1 : 0>;
    const std::string prefix = std::is_same_v<T, double> ? "double " : "float ";
    expectQuietStart<Stage>((prefix + "two-table tick").c_str(), korcTubeNamedTypeCount,
                            [](Stage& st, double x, int ch) {
                                return static_cast<double>(st.tick(static_cast<T>(x), T(1), ch));
                            });
    expectQuietStart<Stage>((prefix + "two-table oversampled").c_str(), korcTubeNamedTypeCount,
                            [](Stage& st, double x, int ch) {
                                return static_cast<double>(st.tickOversampled(static_cast<T>(x), T(1), ch));
                            });
}

TYPED_TEST(TubeStartup, OneTableStagesStartSilent) {
    using T = TypeParam;
    using Stage = korcTube35<T, std::is_same_v<T, double> ? 1 : 0>;
    const std::string prefix = std::is_same_v<T, double> ? "double " : "float ";
    // Ids 0..18: the one-table family has one valve more. The step its users
    // run, with the supply factor of a stage without sag.
    expectQuietStart<Stage>((prefix + "one-table tick, supply 1").c_str(), korcTubeNamedTypeCount + 1,
                            [](Stage& st, double x, int ch) {
                                return static_cast<double>(st.tick(static_cast<T>(x), T(1), ch));
                            });
}
