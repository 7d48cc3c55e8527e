// Output pair and phase inverter on set-up stages in both precisions, by
// measurement: antiphase drive cancels the even harmonics, the phase inverter
// gives two antiphase drives, silence leaves no subnormal state, the steps
// allocate nothing, and a pair held over pieces steps as the stage itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PushPull.h"
#include "primitives/korModeling/korcTube35.h"
#include "tests/kit/korAllocCounter.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

template <typename Stage>
std::unique_ptr<Stage> setUp(int valveType, int configuration, uint64_t seed = 2) {
    auto st = std::make_unique<Stage>();
    st->seedRandom(seed);
    korcTubeSettings s;
    st->defaultSettings(valveType, &s);
    s.configuration = configuration;
    st->setup(static_cast<float>(kRate), &s);
    return st;
}

std::complex<double> binAt(const std::vector<double>& v, double hz) {
    std::complex<double> acc = 0;
    const double n = static_cast<double>(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / n);
        acc += v[i] * w * std::polar(1.0, -2.0 * kPi * hz * static_cast<double>(i) / kRate);
    }
    return acc * 4.0 / n;
}
double amplitudeAt(const std::vector<double>& v, double hz) { return std::abs(binAt(v, hz)); }

template <typename F>
bool subnormalState(const F& f) {
    for (int c = 0; c < 2; ++c) {
        for (double v : {double(f.x1[c]), double(f.x2[c]), double(f.y1[c]), double(f.y2[c])}) {
            if (v != 0.0 && std::fabs(v) < 2.2250738585072014e-308) return true;
        }
        for (float v : {float(f.x1[c]), float(f.y1[c])}) {
            if (sizeof(f.x1[0]) == 4 && std::fpclassify(v) == FP_SUBNORMAL) return true;
        }
    }
    return false;
}

template <typename T>
bool sameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename P>
class PushPull : public ::testing::Test {};
using Precisions = ::testing::Types<korcTube3<double, 1>, korcTube3<float, 0>>;
TYPED_TEST_SUITE(PushPull, Precisions);

}  // namespace

TYPED_TEST(PushPull, AntiphaseDriveCancelsEvenHarmonics) {
    using T = decltype(TypeParam::sampleRate);
    const double f0 = 441.0;
    std::vector<double> pair, single;
    auto pp = setUp<TypeParam>(7, 2);
    auto se = setUp<TypeParam>(7, 3);
    for (int n = 0; n < 4410 + 8820; ++n) {
        const T x = static_cast<T>(25.0 * std::sin(2.0 * kPi * f0 * n / kRate));
        const T a = pp->tickPushPull(x, -x, T(1), 0);
        const T b = se->tickPushPull(x, T(123), T(1), 0);
        if (n >= 4410) {
            pair.push_back(static_cast<double>(a));
            single.push_back(static_cast<double>(b));
        }
    }
    const double pairEven = amplitudeAt(pair, 2 * f0) / amplitudeAt(pair, f0);
    const double singleEven = amplitudeAt(single, 2 * f0) / amplitudeAt(single, f0);
    EXPECT_GT(amplitudeAt(pair, f0), 1e-3);
    EXPECT_GT(singleEven, 1e-3);
    EXPECT_LT(pairEven, 0.1 * singleEven) << "pair " << pairEven << ", single " << singleEven;
    EXPECT_GT(amplitudeAt(pair, 3 * f0) / amplitudeAt(pair, f0), 10.0 * pairEven);
}

TYPED_TEST(PushPull, PhaseInverterDrivesInAntiphaseAndSilenceLeavesNoSubnormals) {
    using T = decltype(TypeParam::sampleRate);
    auto p = setUp<TypeParam>(1, 0, 4);
    auto n = setUp<TypeParam>(1, 0, 4);
    p->setPartner(n.get(), T(16000));
    auto out = setUp<TypeParam>(7, 2);
    const double f0 = 441.0;
    std::vector<double> first, second;
    for (int i = 0; i < 4410 + 8820; ++i) {
        const T x = static_cast<T>(0.02 * std::sin(2.0 * kPi * f0 * i / kRate));
        T a = 0, b = 0;
        p->tickPhaseInverter(x, T(0), &a, &b, T(1), 0);
        out->tickPushPull(a * T(0.125), b * T(0.125), T(1), 0);
        if (i >= 4410) {
            first.push_back(static_cast<double>(a));
            second.push_back(static_cast<double>(b));
        }
    }
    // The two drives carry the signal in antiphase.
    const std::complex<double> a = binAt(first, f0), b = binAt(second, f0);
    EXPECT_GT(std::abs(a), 1e-3);
    EXPECT_GT(std::fabs(std::arg(b / a)), 0.95 * kPi);
    // Two seconds of silence: every section state decays to exact zeros or normals.
    {
        korAllocationCounter counter;
        for (int i = 0; i < 88200; ++i) {
            T a = 0, b = 0;
            p->tickPhaseInverter(T(0), T(0), &a, &b, T(1), 0);
            out->tickPushPull(a * T(0.125), b * T(0.125), T(1), 0);
            p->tickOversampled(T(0), T(1), 1);
        }
        EXPECT_EQ(counter.count(), 0);
    }
    for (auto* st : {p.get(), n.get(), out.get()}) {
        for (const auto* f : {&st->couplingFilter, &st->characterFilterA, &st->characterFilterA2,
                              &st->cathodeShelfFilter, &st->characterFilterB, &st->cathodeFilter,
                              &st->cathodeFilter2x, &st->millerFilter, &st->biasTrackFilter, &st->biasTrackFilter2x,
                              &st->topFilter, &st->dynamicBiasFilter, &st->dynamicBiasFilter2x,
                              &st->oversampleFilterA, &st->oversampleFilterB})
            EXPECT_FALSE(subnormalState(*f));
    }
}

TEST(PushPull35, PhaseInverterAllocatesNothing) {
    auto p = setUp<korcTube35<float, 0>>(1, 0);
    auto n = setUp<korcTube35<float, 0>>(1, 0);
    p->setPartner(n.get(), 19000.0f);
    float a = 0, b = 0;
    {
        korAllocationCounter counter;
        for (int i = 0; i < 4096; ++i) p->tickPhaseInverter(std::sin(i * 0.06f), 0.0f, &a, &b, 0.97f, i & 1);
        EXPECT_EQ(counter.count(), 0);
    }
    EXPECT_TRUE(std::isfinite(a));
    EXPECT_TRUE(std::isfinite(b));
}

TYPED_TEST(PushPull, NoStartThumpAfterSetUp) {
    using T = decltype(TypeParam::sampleRate);
    for (bool oversampled : {false, true}) {
        auto st = setUp<TypeParam>(1, 0);
        const double idle = std::fabs(static_cast<double>(st->idleOutput));
        ASSERT_GT(idle, 10.0);
        double peak = 0;
        for (int i = 0; i < 8; ++i) {
            const T y = oversampled ? st->tickOversampled(T(0), T(1), i & 1) : st->tick(T(0), T(1), i & 1);
            peak = std::max(peak, std::fabs(static_cast<double>(y)));
        }
        // The first samples of silence after set-up stay far below the idle
        // plate value (the bias tracking settles later, by a few volts).
        EXPECT_LT(peak, 0.05 * idle) << (oversampled ? "oversampled" : "plain");
    }
}

// A pair held over pieces of samples gives what the stage's own step gives,
// bit for bit, and leaves the stage as that step would: held channel and
// the other one stepped in between, a weight that moves every sample,
// channels with their own grid offsets; antiphase pairs with flat, shaped
// and not yet settled sections, and a single-ended stage (stepped by the
// stage itself while held).
TYPED_TEST(PushPull, HeldPairStepsAsTheStageItself) {
    using T = decltype(TypeParam::sampleRate);
    enum class Sections { AsSetUp, Shaped, FlatUnsettled };
    struct Case {
        const char* name;
        int configuration;
        Sections sections;
        int channel;
    };
    const Case cases[] = {
        {"antiphase, sections as set up, channel 0", 2, Sections::AsSetUp, 0},
        {"antiphase, sections as set up, channel 1", 2, Sections::AsSetUp, 1},
        {"antiphase, shaped input and output sections", 2, Sections::Shaped, 0},
        {"antiphase, flat input section whose history disagrees", 2, Sections::FlatUnsettled, 1},
        {"single ended", 3, Sections::AsSetUp, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto held = setUp<TypeParam>(7, c.configuration);
        auto own = setUp<TypeParam>(7, c.configuration);
        for (TypeParam* st : {held.get(), own.get()}) {
            st->gridOffset[0][1] += T(0.75);
            st->gridOffset[1][1] -= T(0.5);
            st->prepareSteps();
            if (c.sections == Sections::Shaped) {
                st->characterFilterA.setLowShelf(T(kRate), T(300), T(4), T(0.7));
                st->characterFilterA2.setPeaking(T(kRate), T(900), T(-3), T(1));
                st->characterFilterB.setHighShelf(T(kRate), T(3000), T(2), T(0.7));
            } else if (c.sections == Sections::FlatUnsettled) {
                st->characterFilterA.setFlat(false);
                st->characterFilterA.x1[c.channel] = T(0.5);
                st->characterFilterA.y1[c.channel] = T(0.25);
            }
        }
        const int other = c.channel ^ 1;
        int n = 0, mismatches = 0;
        auto drive = [&](int i, int k) {
            const double t = static_cast<double>(i) / kRate;
            const T x = static_cast<T>((k ? 9.0 : 25.0) * std::sin(2.0 * kPi * 220.0 * t));
            const T w = static_cast<T>(0.9 + 0.08 * std::sin(2.0 * kPi * 3.0 * t));
            return std::pair<T, T>{x, w};
        };
        for (int piece : {1, 5, 64, 13, 200, 64}) {
            {
                typename TypeParam::PushPullHeld pair(*held, c.channel);
                for (int i = 0; i < piece; ++i, ++n) {
                    const auto [x, w] = drive(n, 0);
                    const T a = pair.tickPushPull(x, T(-0.9) * x, w, c.channel);
                    const T b = own->tickPushPull(x, T(-0.9) * x, w, c.channel);
                    if (!sameBits(a, b) && mismatches++ < 3)
                        ADD_FAILURE() << "sample " << n << ": held " << a << ", the stage's own " << b;
                }
            }
            for (int i = 0; i < 7; ++i) {
                const auto [x, w] = drive(n + i, 1);
                const T a = held->tickPushPull(x, -x, w, other);
                const T b = own->tickPushPull(x, -x, w, other);
                if (!sameBits(a, b) && mismatches++ < 3)
                    ADD_FAILURE() << "other channel after sample " << n << ": " << a << ", " << b;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// The pair's table reads and blend against readPositionWide, bit for bit:
// positions inside the tables (fractions from 0 to just under 1, the first
// entry's tiny fractions among them), on and beyond both ends, -0, NaN, and
// halves of which only one lane leaves the tables; the blend in both forms.
TYPED_TEST(PushPull, PairReadsAndBlendAreReadPositionWides) {
    using T = decltype(TypeParam::sampleRate);
    using korcTubeCommon::readPositionWide;
    auto st = setUp<TypeParam>(7, 2);
    const auto& lut = st->transferTables;
    constexpr double top = double(std::remove_reference_t<decltype(lut)>::kEntries - 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> at = {0.0,       -0.0,       1e-20,      0.5,       1.0 - 0x1p-53, 1.0, 1.0 + 0x1p-52, 2.75,
                              top / 2 + 0.3, top - 0x1p-40, top - 1.0, top,       top + 0.5,  -1e-300, -3.0,    nan,
                              1e300};
    for (int i = 0; i < 400; ++i) at.push_back(-2.0 + (top + 4.0) * ((i * 0.6180339887498949) - int(i * 0.6180339887498949)));
    int mismatches = 0;
    for (size_t i = 0; i < at.size(); ++i) {
        for (size_t j : {i, (i + 1) % at.size(), (i + 7) % at.size()}) {
            double got[2];
            _mm_storeu_pd(got, korcPushPull::readPair(lut, _mm_set_pd(at[j], at[i])));
            if ((!sameBits(got[0], readPositionWide(lut, 0, at[i])) ||
                 !sameBits(got[1], readPositionWide(lut, 1, at[j]))) &&
                mismatches++ < 3)
                ADD_FAILURE() << "read at " << at[i] << ", " << at[j] << ": " << got[0] << ", " << got[1];
        }
    }
    // The blend at drives that put the positions where `at` has them.
    const double o0 = st->wide.offsetFromLow[0][0], o1 = st->wide.offsetFromLow[1][0], inv = st->wide.invStep;
    for (size_t i = 0; i < at.size(); ++i) {
        for (size_t j : {i, (i + 3) % at.size()}) {
            const T h = static_cast<T>(at[i] / inv - o0), g = static_cast<T>(at[j] / inv - o1);
            for (T w : {T(0.9), T(0), T(1), T(-0.25)}) {
                const T w1 = T(1) - w;
                auto r = [&](int t, T x) { return readPositionWide(lut, t, (double(x) + (t ? o1 : o0)) * inv); };
                const T want = static_cast<T>(double(w) * (r(0, h) - r(0, g)) + double(w1) * (r(1, h) - r(1, g)));
                // Both forms: the reads' own tests, and the four positions tested at once.
                for (const T got : {korcPushPull::antiphaseBlend<false>(lut, o0, o1, inv, h, g, w, w1),
                                    korcPushPull::antiphaseBlend<true>(lut, o0, o1, inv, h, g, w, w1)})
                    if (!sameBits(got, want) && mismatches++ < 3)
                        ADD_FAILURE() << "blend at " << h << ", " << g << ", weight " << w << ": " << got
                                      << ", want " << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// A held pair takes what safeInput and safeWeight make of its drives and
// weight as the stage does, in every copy of its step: zeros of both signs,
// subnormals, the smallest normal, the drive and weight limits and just past
// them, infinities and NaN, among ordinary values (the pair's sections as
// set up, which pass).
TYPED_TEST(PushPull, HeldPairTakesEveryDriveAsTheStage) {
    using T = decltype(TypeParam::sampleRate);
    const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    const T tiny = std::numeric_limits<T>::denorm_min(), least = std::numeric_limits<T>::min();
    const T limit = T(1e6), past = std::nextafter(T(1e6), inf);
    const T drives[] = {T(0.3), T(0),   -T(0),      tiny,   -T(3) * tiny, least,  -least, T(-2.5),
                        limit,  -limit, past,       -past,  T(1.5e6),     T(4e7), inf,    -inf,
                        nan,    T(12),  least / T(2), T(-0.7)};
    const T weights[] = {T(0.9), T(0), -T(0), T(1e3), -T(1e3), std::nextafter(T(1e3), inf), T(-2e3), inf, nan, T(0.5)};
    for (bool wide : {false, true}) {
        if (wide && !korcHaveAvx2()) continue;
        SCOPED_TRACE(wide ? "copy for the AVX2 bodies" : "baseline copy");
        auto held = setUp<TypeParam>(7, 2);
        auto own = setUp<TypeParam>(7, 2);
        int n = 0, mismatches = 0;
        {
            typename TypeParam::PushPullHeld pair(*held, 0);
            for (T w : weights) {
                for (T d : drives) {
                    // Each drive in either input beside an ordinary one, and
                    // in both.
                    const std::pair<T, T> inputs[] = {{d, T(-0.9) * d}, {d, T(0.2)}, {T(0.2), d}, {d, d}};
                    for (auto [a, b] : inputs) {
                        const T x = wide ? pair.tickPushPullAvx2(a, b, w, 0) : pair.tickPushPull(a, b, w, 0);
                        const T y = own->tickPushPull(a, b, w, 0);
                        if (!sameBits(x, y) && mismatches++ < 3)
                            ADD_FAILURE() << "step " << n << " (" << a << ", " << b << ", weight " << w
                                          << "): held " << x << ", the stage's own " << y;
                        ++n;
                    }
                }
            }
        }
        // What the holder wrote back is the stage's own state.
        for (auto f : {&TypeParam::characterFilterA, &TypeParam::characterFilterA2, &TypeParam::topFilter,
                       &TypeParam::couplingFilter, &TypeParam::characterFilterB}) {
            const auto &mine = (*held).*f, &theirs = (*own).*f;
            for (int c = 0; c < 2; ++c)
                if (!sameBits(mine.x1[c], theirs.x1[c]) || !sameBits(mine.x2[c], theirs.x2[c]) ||
                    !sameBits(mine.y1[c], theirs.y1[c]) || !sameBits(mine.y2[c], theirs.y2[c]))
                    ADD_FAILURE() << "section history, channel " << c << ": " << mine.x1[c] << " " << mine.y1[c]
                                  << ", the stage's own " << theirs.x1[c] << " " << theirs.y1[c];
        }
        for (int i = 0; i < 16; ++i) {
            const T x = held->tickPushPull(T(0.1), T(-0.1), T(0.9), 0);
            const T y = own->tickPushPull(T(0.1), T(-0.1), T(0.9), 0);
            if (!sameBits(x, y) && mismatches++ < 3) ADD_FAILURE() << "after the holder, step " << i;
        }
        EXPECT_EQ(mismatches, 0);
    }
}
