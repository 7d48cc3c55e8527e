// Valve transfer curves of both stage families in both precisions, and the
// level conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube35.h"

namespace {

using Tube3D = korcTube3<double, 1>;
using Tube35D = korcTube35<double, 1>;

template <typename Stage>
double curveAt(int valveType, double plateVoltage, double x, bool triode, float kvbOverride = NAN) {
    Stage st;
    korcTubeSettings::setDefaults(valveType, &st.settings);
    if (!std::isnan(kvbOverride)) st.settings.kvb = kvbOverride;
    st.plateVoltage = static_cast<decltype(st.plateVoltage)>(plateVoltage);
    st.triodeStage = triode;
    st.pentodeStage = !triode;
    return static_cast<double>(st.transfer(static_cast<decltype(st.plateVoltage)>(x)));
}

struct CurveCase {
    const char* what;
    int type;
    double ep, x;
    bool triode;
    double tube3, tube35;  // expected results of each family
};

// Type 16 triode at 250 V and -1 V: E1 = 1.513560. Type 15 pentode at 400 V.
const CurveCase kCases[] = {
    {"triode type 16, -1 V", 16, 250.0, -1.0, true, 0.001685364, 0.003370728},
    {"pentode type 15, -20 V", 15, 400.0, -20.0, false, 0.07144495, 0.07144495},
    {"pentode type 15, 0 V", 15, 400.0, 0.0, false, 0.2249736, 0.2249736},
    {"triode far below cut-off", 1, 250.0, -500.0, true, 0.0, 0.0},
    {"pentode far below cut-off", 15, 400.0, -5000.0, false, 0.0, 0.0},
};

template <typename Stage>
void runCases(double relTol) {
    for (const CurveCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const double want = std::is_same_v<Stage, korcTube3<double, 1>> || std::is_same_v<Stage, korcTube3<float, 0>>
                                ? c.tube3
                                : c.tube35;
        EXPECT_NEAR(curveAt<Stage>(c.type, c.ep, c.x, c.triode), want, relTol * want + 1e-12);
    }
}

}  // namespace

TEST(TubeCurves, WorkedValuesOfBothFamiliesAndPrecisions) {
    runCases<korcTube3<double, 1>>(2e-6);
    runCases<korcTube3<float, 0>>(2e-6);
    runCases<korcTube35<double, 1>>(2e-6);
    runCases<korcTube35<double, 0>>(2e-6);
    runCases<korcTube35<float, 0>>(2e-6);
}

TEST(TubeCurves, OddConstantsAreTamed) {
    // kvb stored as infinity reads as 0.5, as a denormal reads as 0.
    const float inf = std::numeric_limits<float>::infinity();
    const float denorm = std::numeric_limits<float>::denorm_min();
    const double withHalf = curveAt<Tube3D>(16, 250.0, -1.0, true, 0.5f);
    EXPECT_EQ(curveAt<Tube3D>(16, 250.0, -1.0, true, inf), withHalf);
    EXPECT_EQ(curveAt<Tube3D>(16, 250.0, -1.0, true, denorm),
              curveAt<Tube3D>(16, 250.0, -1.0, true, 0.0f));
    // A pentode with kvb 0 takes pi/2 for the arc tangent: finite and positive.
    const double p = curveAt<Tube35D>(15, 400.0, 0.0, false, 0.0f);
    EXPECT_TRUE(std::isfinite(p));
    EXPECT_GT(p, 0.2249736);
    // Constants of 0 (a valve id outside the table) give an infinite curve, never a crash.
    for (int id : {18, 99, -3}) {
        const double t3 = curveAt<Tube3D>(id, 250.0, -1.0, isTriodeType(id));
        EXPECT_TRUE(std::isinf(t3) || t3 == 0.0) << id;
    }
    // A negative plate voltage: the one-table triode gives 0, the two-table triode -10.
    EXPECT_EQ(curveAt<Tube35D>(1, -250.0, 0.0, true), 0.0);
    EXPECT_EQ(curveAt<Tube3D>(1, -250.0, 0.0, true), -10.0);
}

TEST(TubeCurves, FormFollowsTheValveType) {
    korcTube35<double, 1> a;
    korcTube3<float, 0> b;
    for (int id = -2; id < 22; ++id) {
        a.settings.valveType = id;
        b.settings.valveType = id;
        const bool triode = id == 0 || id == 1 || id == 2 || id == 4 || id == 5 || id == 6 || id == 11 ||
                            id == 12 || id == 16 || id == 17;
        EXPECT_EQ(a.isTriode(), triode) << id;
        EXPECT_EQ(b.isTriode(), triode) << id;
    }
}

TEST(TubeCurves, LevelConversions) {
    struct Case {
        float db;
        double linear;
    };
    const Case cases[] = {{0.0f, 1.0}, {6.0f, 2.00003}, {-55.0f, 0.0017398}, {-3.4028235e38f, 0.0}};
    for (const Case& c : cases) EXPECT_NEAR(dbToLinear(c.db), c.linear, 3e-5 * c.linear + 1e-12) << c.db;
    EXPECT_NEAR(linearToDb(2.00003f), 6.0, 1e-4);
    EXPECT_NEAR(linearToDb(1.0f), 0.0, 1e-9);
    EXPECT_EQ(linearToDb(0.0f), -3.4028235e38f);
    EXPECT_EQ(linearToDb(-1.0f), -3.4028235e38f);
    EXPECT_EQ(linearToDb(std::numeric_limits<float>::quiet_NaN()), -3.4028235e38f);
}
