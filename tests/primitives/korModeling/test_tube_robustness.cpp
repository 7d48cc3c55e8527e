// Valve stages fed damaged records and non-finite samples: every step of
// both stage kinds, in both precisions, gives finite output and plays on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube35.h"
#include "tests/primitives/korModeling/test_tube_helpers.h"

namespace {

// Finite but absurd values a damaged preset may hold.
struct RecordCase {
    const char* what;
    int type;
    // Runs on the defaults of type, after defaultSettings and before setup, so the fields it
    // leaves alone hold ordinary values.
    void (*edit)(korcTubeSettings&);
};
const RecordCase kRecords[] = {
    {"cathode resistor 1e32, configuration 1", 1,
     [](korcTubeSettings& s) { s.cathodeResistor = 1e32f; s.configuration = 1; }},
    {"cathode resistor 1e32, plate follower", 1, [](korcTubeSettings& s) { s.cathodeResistor = 1e32f; }},
    {"plate load 1e30", 1, [](korcTubeSettings& s) { s.plateLoad = 1e30f; }},
    {"pentode plate load 1e30, single ended", 15, [](korcTubeSettings& s) { s.plateLoad = 1e30f; s.configuration = 3; }},
    {"mu 1e30", 1, [](korcTubeSettings& s) { s.mu = 1e30f; }},
    {"supply 1e30", 15, [](korcTubeSettings& s) { s.vpp = 1e30f; }},
    {"Koren constants 1e-30", 1, [](korcTubeSettings& s) { s.kp = s.kg1 = s.kvb = 1e-30f; }},
    {"exponent 1e30", 4, [](korcTubeSettings& s) { s.ex = 1e30f; }},
    {"clip limit -1e30", 1, [](korcTubeSettings& s) { s.clipLimit = -1e30f; }},
    {"grid capacitances 1e30", 1, [](korcTubeSettings& s) { s.gridPlateCapacitance = s.gridCathodeCapacitance = 1e30f; }},
    {"bias adjust 1e30, dynamic bias 1e30", 1,
     [](korcTubeSettings& s) { s.biasAdjust = 1e30f; s.dynamicBiasAmount = 1e30f; }},
    {"headroom and feedback 1e30", 1, [](korcTubeSettings& s) { s.extraHeadroom = 1e30f; s.plateGridFeedback = 1e30f; }},
    {"every real field NaN, configuration 1768055160", 0,
     [](korcTubeSettings& s) {
         // Walks the 44 words after the type id, integer fields included, so those hold the bit
         // pattern of NaN. configuration has to be set after the loop or it would be overwritten.
         float* f = &s.mu;
         for (int i = 0; i < 44; ++i) f[i] = std::numeric_limits<float>::quiet_NaN();
         s.configuration = 1768055160;
     }},
    {"output level +1e30 dB, unstable bias loop", 0,
     [](korcTubeSettings& s) {
         s.attenuation = 1e30f;
         s.dynamicBiasAmount = 100.0f;
         s.configuration = -1;
     }},
    {"second supply 1e30, class -1e30", 15,
     [](korcTubeSettings& s) { s.secondSupplyFactor = 1e30f; s.classAB = -1e30f; }},
};

// One call shape (stage, sample, channel) for steps with different argument lists, so the same
// loops can run each of them.
template <typename Stage>
using Step = std::function<double(Stage&, double, int)>;

// The names serve the failure trace, but "phase inverter" is also compared against in
// damagedRecordsStayFinite: renaming it here alone would run that step without a partner.
template <typename T, int B>
std::vector<std::pair<const char*, Step<korcTube3<T, B>>>> twoTableSteps() {
    using S = korcTube3<T, B>;
    return {
        {"tick", [](S& s, double x, int ch) { return double(s.tick(T(x), T(1), ch)); }},
        {"tick weight 0.3", [](S& s, double x, int ch) { return double(s.tick(T(x), T(0.3), ch)); }},
        {"oversampled", [](S& s, double x, int ch) { return double(s.tickOversampled(T(x), T(1), ch)); }},
        {"push-pull", [](S& s, double x, int ch) { return double(s.tickPushPull(T(x), T(-x), T(1), ch)); }},
        {"phase inverter",
         [](S& s, double x, int ch) {
             // Adding the two outputs checks both at once: a NaN or an infinity in either survives
             // the sum, and opposite infinities give NaN. Widening to double first keeps two large
             // floats, say 3e38 each, from overflowing.
             T a, b;
             s.tickPhaseInverter(T(x), T(0.1 * x), &a, &b, T(1), ch);
             return double(a) + double(b);
         }},
    };
}

template <typename T, int B>
std::vector<std::pair<const char*, Step<korcTube35<T, B>>>> oneTableSteps() {
    using S = korcTube35<T, B>;
    // The argument count picks the overload: two arguments give the plain tick, three the supply
    // step.
    return {
        {"tick", [](S& s, double x, int ch) { return double(s.tick(T(x), ch)); }},
        {"supply step", [](S& s, double x, int ch) { return double(s.tick(T(x), T(1), ch)); }},
        {"supply step 0.7", [](S& s, double x, int ch) { return double(s.tick(T(x), T(0.7), ch)); }},
    };
}

// Runs n samples of x(i) on both channels; false at the first non-finite output.
template <typename Stage>
bool runsFinite(Stage& st, const Step<Stage>& step, int n, const std::function<double(int)>& x) {
    // x is called once per channel, so it must depend on i alone for both channels to get the same
    // signal.
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (!std::isfinite(step(st, x(i), ch))) return false;
    return true;
}

double sine(int i) { return std::sin(2.0 * tubetest::kPi * 440.0 * i / 44100.0); }

// Builds a new stage for each pair of record and step, so no state carries over: the 15 records
// make 75 stages for the five two-table steps and 45 for the three one-table steps, in each
// precision.
template <typename Stage, typename Steps>
void damagedRecordsStayFinite(const Steps& steps) {
    for (const RecordCase& rc : kRecords) {
        for (const auto& [name, step] : steps) {
            SCOPED_TRACE(std::string(rc.what) + " / " + name);
            auto st = std::make_unique<Stage>();
            korcTubeSettings s;
            st->defaultSettings(rc.type, &s);
            rc.edit(s);
            st->setup(44100.0f, &s);
            // The name is compared at run time, so the call would have to compile for every Stage;
            // the requires check drops it for a kind without setPartner. The stage serves as its
            // own partner here.
            if (std::string(name) == "phase inverter") {
                if constexpr (requires { st->setPartner(st.get(), 1000); }) st->setPartner(st.get(), 1000);
            }
            // 4000 samples are about 91 ms. EXPECT lets the remaining records run after a failure.
            EXPECT_TRUE(runsFinite<Stage>(*st, step, 4000, [](int i) { return 2.0 * sine(i); }));
        }
    }
}

// One stage goes through the whole sequence of bad values, so whatever one of them leaves in its
// state can show in the runs after it.
template <typename Stage, typename Steps>
void nonFiniteInputsLeaveNoTrace(const Steps& steps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Type 1 is a triode and type 15 a pentode, so both curve forms are covered.
    for (int type : {1, 15}) {
        for (const auto& [name, step] : steps) {
            SCOPED_TRACE(std::string(name) + " valve type " + std::to_string(type));
            auto st = std::make_unique<Stage>();
            korcTubeSettings s;
            st->defaultSettings(type, &s);
            st->setup(44100.0f, &s);
            // 1e300 is finite as a double but beyond the range of float, where the conversion to T
            // makes it an infinity. The bad sample reaches both channels at i == 50, and 149 good
            // ones follow on each.
            for (double bad : {nan, inf, -inf, 1e300, -1e300}) {
                // One bad sample amid the signal, then the signal plays on.
                ASSERT_TRUE(runsFinite<Stage>(*st, step, 200, [&](int i) { return i == 50 ? bad : 0.1 * sine(i); }))
                    << bad;
            }
            // A long run of NaN (a broken input) counts as silence.
            ASSERT_TRUE(runsFinite<Stage>(*st, step, 2000, [&](int) { return nan; }));
            // Still a working stage: a sine comes out.
            double peak = 0.0;
            // A stage stuck at silence would pass the finite checks, so the sine must also come
            // out above 1e-3, a hundredth of its input amplitude.
            for (int i = 0; i < 4410; ++i) peak = std::max(peak, std::fabs(step(*st, 0.1 * sine(i), 0)));
            EXPECT_GT(peak, 1e-3);
            EXPECT_TRUE(std::isfinite(peak));
        }
    }
}

}  // namespace

// Stage is named while Steps is deduced, so the template arguments of both must agree for the
// steps to accept the stage.
TEST(TubeRobustness, DamagedRecordsGiveFiniteOutputFromEveryStep) {
    damagedRecordsStayFinite<korcTube3<double, 1>>(twoTableSteps<double, 1>());
    damagedRecordsStayFinite<korcTube3<float, 0>>(twoTableSteps<float, 0>());
    damagedRecordsStayFinite<korcTube35<double, 1>>(oneTableSteps<double, 1>());
    damagedRecordsStayFinite<korcTube35<float, 0>>(oneTableSteps<float, 0>());
}

TEST(TubeRobustness, NonFiniteInputsLeaveEveryStepFinite) {
    nonFiniteInputsLeaveNoTrace<korcTube3<double, 1>>(twoTableSteps<double, 1>());
    nonFiniteInputsLeaveNoTrace<korcTube3<float, 0>>(twoTableSteps<float, 0>());
    nonFiniteInputsLeaveNoTrace<korcTube35<double, 1>>(oneTableSteps<double, 1>());
    nonFiniteInputsLeaveNoTrace<korcTube35<float, 0>>(oneTableSteps<float, 0>());
}
