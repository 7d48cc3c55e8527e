// One-table valve stage steps in all three instances: the step with a supply
// factor on a hand-filled stage (bias by factor, cap, excess, residue, bias
// offset timing, flush thresholds), the phase inverter, the coupling, the
// output scale and the read-outs.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "primitives/korModeling/korcTube35.h"
#include "primitives/korModeling/korcTube35Held.h"
#include "tests/primitives/korModeling/test_tube_sections.h"

namespace {

using tubetest::mute;
using tubetest::pass;

template <typename Stage>
std::unique_ptr<Stage> setUp(int valveType, uint64_t seed = 3, bool unbypassedCathode = false) {
    auto st = std::make_unique<Stage>();
    st->seedRandom(seed);
    korcTubeSettings s;
    st->defaultSettings(valveType, &s);
    if (unbypassedCathode) s.unbypassedCathode = KOR_TRUE;
    st->setup(44100.0f, &s);
    return st;
}

// Table t[i] = i over input = position, bias entry j = 10 j, no cap, no
// excess, pass sections, offset tracking muted, residue gain 1.
template <typename Stage>
std::unique_ptr<Stage> handFilled() {
    using T = decltype(Stage::sampleRate);
    auto st = setUp<Stage>(1);
    auto& lut = st->table;
    for (int i = 0; i < 4096; ++i) lut.table[0][i] = static_cast<T>(i);
    lut.scale(0, T(1));
    lut.lo = 0;
    lut.invStep = 1;
    lut.step = 1;
    lut.slopeLow = lut.slopeHigh = 1;
    for (int j = 0; j < 100; ++j) st->biasTable[j] = static_cast<T>(10 * j);
    for (auto* f : {&st->couplingFilter, &st->characterFilterA, &st->characterFilterB, &st->millerFilter,
                    &st->topFilter})
        pass(*f);
    for (auto* f : {&st->cathodeFilter, &st->biasTrackFilter, &st->dynamicBiasFilter}) mute(*f);
    st->supplyVoltage = T(1e6);
    st->limitInput = T(1e9);
    st->dividerRatio = 0;
    st->invOutputGain = 1;
    st->biasOffset[0] = st->biasOffset[1] = 0;
    // The set-up's rest levels belong to the valve it built, not to these
    // tables: the sections take whole values.
    st->restLevel = st->residueRest = 0;
    st->takeRestParts();
    return st;
}

// A stage the held steps are checked on: its valve, its cathode left
// unbypassed, the drive's level and the coupling's rest part.
struct HeldCase {
    const char* what;
    int valve;
    bool unbypassed;
    double level;
    double couplingRest = 0;
};

// The sections' histories and the bias shift of channel ch are the same bits
// in a and b.
template <typename Stage>
void expectSameState(const Stage& a, const Stage& b, int ch) {
    for (auto f : {&Stage::characterFilterA, &Stage::millerFilter, &Stage::dynamicBiasFilter, &Stage::cathodeFilter,
                   &Stage::biasTrackFilter, &Stage::couplingFilter, &Stage::topFilter}) {
        EXPECT_TRUE(korcTubeCommon::sameBits((a.*f).x1[ch], (b.*f).x1[ch]));
        EXPECT_TRUE(korcTubeCommon::sameBits((a.*f).y1[ch], (b.*f).y1[ch]));
    }
    EXPECT_TRUE(korcTubeCommon::sameBits(a.biasOffset[ch], b.biasOffset[ch]));
}

template <typename P>
class Tube35Steps : public ::testing::Test {};
using Precisions = ::testing::Types<korcTube35<double, 1>, korcTube35<double, 0>, korcTube35<float, 0>>;
TYPED_TEST_SUITE(Tube35Steps, Precisions);

}  // namespace

TYPED_TEST(Tube35Steps, BiasBySupplyFactorAndCap) {
    using T = decltype(TypeParam::sampleRate);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double s, bias;
    };
    const Case cases[] = {{1.0, 990},      {0.995, 990}, {2.0, 990},  {nan, 990},   {0.005, 0},   {0.0, 0},
                          {-0.3, 0},       {0.01, 10},   {0.25, 250}, {0.125, 125}, {0.5, 500},
                          {0.984375, 0.5625 * 980 + 0.4375 * 990}};
    for (const Case& c : cases) {
        SCOPED_TRACE("supply " + std::to_string(c.s));
        auto st = handFilled<TypeParam>();
        // The input enters negated: -5 reaches the table as +5 beyond the bias.
        const double h = 5.0 + c.bias;
        const double cap = 1e6 * c.s;
        const double expected = std::isnan(cap) ? h : std::min(h, cap);
        EXPECT_NEAR(static_cast<double>(st->tick(T(-5), static_cast<T>(c.s), 0)), expected, 1e-3);
    }
    // A cap of 0 and a cap that the value just reaches.
    auto st = handFilled<TypeParam>();
    st->supplyVoltage = T(995);
    EXPECT_EQ(st->tick(T(-5), T(1), 0), T(995));
    EXPECT_EQ(st->tick(T(-6), T(1), 0), T(995));
    EXPECT_EQ(st->tick(T(-5), T(0), 1), T(0));
}

TYPED_TEST(Tube35Steps, ExcessResidueAndOffsetTiming) {
    using T = decltype(TypeParam::sampleRate);
    auto st = handFilled<TypeParam>();
    st->limitInput = T(3);
    st->dividerRatio = T(0.5);
    EXPECT_NEAR(static_cast<double>(st->tick(T(-3), T(1), 0)), 993.0, 1e-3);  // at the threshold: none
    EXPECT_NEAR(static_cast<double>(st->tick(T(-5), T(1), 0)), 994.0, 1e-3);  // 995 - 0.5 x 2

    // Residue: the capped value against the tangent at the bias point.
    auto r = handFilled<TypeParam>();
    pass(r->dynamicBiasFilter);
    r->supplyVoltage = T(992);
    r->tick(T(-5), T(1), 0);
    // (float: the slope over 0.01 V at 990 V carries the float step)
    EXPECT_NEAR(static_cast<double>(r->biasOffset[0]), 3.0, 1e-2);  // -(992 - 995)
    EXPECT_EQ(r->biasOffset[1], T(0));

    // Offset tracking on the capped value acts from the next call of that channel.
    auto o = handFilled<TypeParam>();
    pass(o->cathodeFilter);
    pass(o->biasTrackFilter);
    EXPECT_NEAR(static_cast<double>(o->tick(T(-5), T(0.5), 0)), 505.0, 1e-3);
    EXPECT_NEAR(static_cast<double>(o->biasOffset[0]), 505.0, 1e-3);
    EXPECT_NEAR(static_cast<double>(o->tick(T(-5), T(0.5), 1)), 505.0, 1e-3);
    EXPECT_NEAR(static_cast<double>(o->tick(T(-5), T(0.5), 0)), 0.0, 1e-3);
}

// The bias loop with every section of it summing: the shift is the bias
// tracking section's output (fed by the cathode section, both on the capped
// value) less the residue section's output (fed by the capped value against
// the linear estimate at the bias point), each with its history; sample by
// sample and over a piece.
TYPED_TEST(Tube35Steps, BiasLoopSumsTheTrackingAndResidueSections) {
    using T = decltype(TypeParam::sampleRate);
    auto firstOrder = [](auto& f, double J, double K, double p) {
        pass(f);
        f.J = static_cast<T>(J);
        f.K = static_cast<T>(K);
        f.p = static_cast<T>(p);
    };
    // Input -5 at supply 1: value min(995 - shift, 992), estimate 995 - shift
    // (float: the slope over 0.01 V at 990 V carries the float step).
    const double shifts[] = {3.484, 3.483032, 2.237033936, 1.748725032};
    const double tol = sizeof(T) == 4 ? 1e-2 : 1e-6;
    for (bool piece : {false, true}) {
        SCOPED_TRACE(piece ? "piece" : "sample by sample");
        auto st = handFilled<TypeParam>();
        st->supplyVoltage = T(992);
        firstOrder(st->cathodeFilter, 0.002, 0.0, 0.5);
        firstOrder(st->biasTrackFilter, 1.0, -1.0, 0.5);
        firstOrder(st->dynamicBiasFilter, 0.5, 0.25, 0.5);
        st->takeRestParts();
        std::vector<T> v(4, T(-5));
        if (piece) {
            st->tickPiece(v.data(), 4, T(1), 0);
            EXPECT_NEAR(static_cast<double>(st->biasOffset[0]), shifts[3], tol);
        } else {
            for (double expected : shifts) {
                st->tick(T(-5), T(1), 0);
                EXPECT_NEAR(static_cast<double>(st->biasOffset[0]), expected, tol);
            }
        }
        EXPECT_NEAR(static_cast<double>(st->dynamicBiasFilter.y1[0]), -0.756483032, tol);
        EXPECT_NEAR(static_cast<double>(st->biasTrackFilter.y1[0]), 0.992242, tol);
    }
}

TYPED_TEST(Tube35Steps, FlushThresholdsIndependentOfFpuMode) {
    using T = decltype(TypeParam::sampleRate);
    const bool isDouble = sizeof(T) == 8;
    const unsigned saved = _mm_getcsr();
    for (unsigned mode : {saved & ~0x8040u, saved | 0x8040u}) {
        SCOPED_TRACE(mode & 0x8040u ? "FTZ and DAZ on" : "FTZ and DAZ off");
        _mm_setcsr(mode);
        struct Case {
            double x;
            bool flushed;
        };
        const Case doubles[] = {{0x1p-1022, true}, {3e-308, true}, {-1e-310, true}, {5e-308, false}};
        const Case floats[] = {{0x1p-127, true}, {1e-39, true}, {0x1p-126, false}, {2e-38, false}};
        for (const Case& c : isDouble ? doubles : floats) {
            auto st = handFilled<TypeParam>();
            st->tick(static_cast<T>(c.x), T(1), 0);
            // The first section keeps the (negated) input it was handed.
            if (c.flushed) {
                EXPECT_EQ(st->characterFilterA.x1[0], T(0)) << c.x;
            } else {
                EXPECT_EQ(st->characterFilterA.x1[0], -static_cast<T>(c.x)) << c.x;
            }
        }
    }
    _mm_setcsr(saved);
}

TYPED_TEST(Tube35Steps, PhaseInverterSwapsWithItsInputs) {
    using T = decltype(TypeParam::sampleRate);
    auto p1 = setUp<TypeParam>(1, 9), n1 = setUp<TypeParam>(1, 9);
    auto p2 = setUp<TypeParam>(1, 9), n2 = setUp<TypeParam>(1, 9);
    p1->setPartner(n1.get(), T(18000));
    p2->setPartner(n2.get(), T(18000));
    EXPECT_EQ(p1->partner, n1.get());
    EXPECT_EQ(n1->partner, nullptr);
    for (auto* s : {p1.get(), n1.get()}) {
        EXPECT_EQ(s->topFilter.kind, 2);
        EXPECT_EQ(s->topFilter.level, T(1));
    }
    EXPECT_NEAR(static_cast<double>(p1->midLowPass.frequency), 18000.0, 1e-3);
    EXPECT_NEAR(static_cast<double>(n1->midLowPass.frequency), 1000.0, 1e-3);
    double energy = 0;
    for (int n = 0; n < 2000; ++n) {
        const T a = static_cast<T>(0.8 * std::sin(n * 0.05));
        const T b = static_cast<T>(0.3 * std::cos(n * 0.013));
        T o1 = 0, o2 = 0, s1 = 0, s2 = 0;
        p1->tickPhaseInverter(a, b, &o1, &o2, T(0.9), n & 1);
        p2->tickPhaseInverter(b, a, &s1, &s2, T(0.9), n & 1);
        ASSERT_EQ(o1, s2) << n;
        ASSERT_EQ(o2, s1) << n;
        energy += static_cast<double>(o1) * static_cast<double>(o1);
    }
    EXPECT_GT(energy, 1e-3);
    // Both outputs into one sample: it ends with the partner's output.
    auto q = setUp<TypeParam>(1, 9), m = setUp<TypeParam>(1, 9);
    q->setPartner(m.get(), T(18000));
    auto mRef = setUp<TypeParam>(1, 9);
    mRef->topFilter.setFlat(false);
    T both = 0;
    q->tickPhaseInverter(T(0.5), T(0.1), &both, &both, T(1), 0);
    EXPECT_EQ(both, mRef->tick(T(0.1) - T(0.5), T(1), 0));
}

TYPED_TEST(Tube35Steps, OutputScaleAndReadOuts) {
    using T = decltype(TypeParam::sampleRate);
    TypeParam st;
    korcTubeSettings s;
    st.defaultSettings(1, &s);
    st.setup(44100.0f, &s);
    EXPECT_NEAR(static_cast<double>(st.getOutputScale()),
                static_cast<double>(st.outputGain) * static_cast<double>(st.attenuationFactor), 1e-9);
    EXPECT_GT(st.getOutputScale(), T(1));
    EXPECT_EQ(st.transferAt(T(0)), st.readTable(st.biasTable[99]));
    EXPECT_EQ(st.getBiasVoltage(), st.biasVoltage);
    s.normaliseGain = KOR_TRUE;
    s.biasAdjust = std::numeric_limits<float>::infinity();
    st.setup(44100.0f, &s);
    EXPECT_EQ(st.getOutputScale(), T(1));
    EXPECT_NEAR(static_cast<double>(st.getBiasVoltage()), static_cast<double>(st.biasVoltage) + 0.5, 1e-6);
    // A pentode leaves the bias table as construction left it: defined zeros.
    for (int id : {3, 7}) {
        TypeParam pentode;
        korcTubeSettings ps;
        pentode.defaultSettings(id, &ps);
        pentode.setup(44100.0f, &ps);
        ASSERT_FALSE(pentode.isTriode());
        for (int j = 0; j < 100; ++j) EXPECT_EQ(pentode.biasTable[j], T(0));
        EXPECT_TRUE(std::isfinite(static_cast<double>(pentode.transferAt(T(0)))));
        EXPECT_TRUE(std::isfinite(static_cast<double>(pentode.tick(T(0.2), T(1), 0))));
    }
}

// The sections a default triode leaves flat (both character sections, the
// top section of a phase-inverter half, a Miller section designed flat) give
// the stage what their own sums give, in both steps: the input once the
// section's history agrees with it, while a history that does not agree (a
// section redesigned while running) is stepped out, not dropped.
TYPED_TEST(Tube35Steps, FlatSectionsGiveWhatTheirSumsGive) {
    using T = decltype(TypeParam::sampleRate);
    using Filter = typename TypeParam::Filter;
    struct Case {
        const char* what;
        double x1, y1;
    };
    const Case cases[] = {{"history agrees", 0.25, 0.25}, {"history disagrees", 0.25, -0.5}, {"at rest", 0, 0}};
    auto st = setUp<TypeParam>(1);
    st->millerFilter.setFlat(false);
    st->topFilter.setFlat(false);
    for (Filter* f : {&st->characterFilterA, &st->characterFilterB, &st->topFilter}) {
        ASSERT_EQ(f->n0, T(1));
        ASSERT_EQ(f->n1, f->d1);
        ASSERT_EQ(f->n2, f->d2);
    }
    const T x = T(0.125);
    // The single-precision step sums in its own order: a few units of the
    // last place apart from the plain sums.
    auto tolerance = [](T v) { return 1e-6 * (1.0 + std::fabs(double(v))); };
    for (bool supplyStep : {true, false}) {
        for (const Case& c : cases) {
            for (Filter* f : {&st->characterFilterA, &st->millerFilter, &st->characterFilterB, &st->topFilter}) {
                f->x1[0] = T(c.x1);
                f->y1[0] = T(c.y1);
                f->x2[0] = f->y2[0] = T(0);
            }
            Filter a = st->characterFilterA, miller = st->millerFilter, b = st->characterFilterB, top = st->topFilter;
            const std::string what = std::string(c.what) + (supplyStep ? ", step with supply factor" : ", plain step");
            if (supplyStep) {
                st->tick(x, T(1), 0);
                // In and out of the sections: what each one was given is
                // what the one before it left as its output.
                const T ea = a.tickBiquadInputLast(-x, 0);
                EXPECT_NEAR(double(st->characterFilterA.y1[0]), double(ea), tolerance(ea)) << what;
                const T em = miller.tickFirstOrder(st->characterFilterA.y1[0], 0);
                EXPECT_NEAR(double(st->millerFilter.y1[0]), double(em), tolerance(em)) << what;
                const T eb = b.tickBiquadInputLast(st->couplingFilter.y1[0], 0);
                EXPECT_NEAR(double(st->characterFilterB.y1[0]), double(eb), tolerance(eb)) << what;
                const T et = top.tickBiquadInputLast(st->characterFilterB.y1[0], 0);
                EXPECT_NEAR(double(st->topFilter.y1[0]), double(et), tolerance(et)) << what;
            } else {
                st->tick(x, 0);
                const T em = miller.tickFirstOrder(-x, 0);
                EXPECT_NEAR(double(st->millerFilter.y1[0]), double(em), tolerance(em)) << what;
                const T et = top.tickBiquadInputLast(st->couplingFilter.y1[0], 0);
                EXPECT_NEAR(double(st->topFilter.y1[0]), double(et), tolerance(et)) << what;
            }
        }
    }
}

// The step over a piece, and the stage held over a piece and stepped sample
// by sample at a moving supply factor, give what the step with a supply
// factor gives sample by sample, bit for bit, output and state, whatever the
// sections show at the start of a piece or come to show within it: flat or
// designed sections, a history that agrees or not, silent samples (the first
// section then takes -0) anywhere in a piece, an offset coupling, both
// channels.
TYPED_TEST(Tube35Steps, PieceStepIsTheSampleStepBitForBit) {
    using T = decltype(TypeParam::sampleRate);
    using Filter = typename TypeParam::Filter;
    // History of the flat input and Miller sections at the start: as set
    // up, agreeing (passing) or not (summing until it agrees).
    enum History { kAsSetUp, kAgrees, kDisagrees };
    struct Case {
        const char* what;
        int valve;
        bool flatA, flatMiller, flatTop, designedB, flatResidue, offsetCoupling;
        History history;
        double supply;
    };
    const Case cases[] = {
        {"triode as set up", 1, false, false, false, false, false, false, kAsSetUp, 1.0},
        {"pentode as set up", 15, false, false, false, false, false, false, kAsSetUp, 1.0},
        {"flat input and Miller sections", 1, true, true, false, false, false, false, kAgrees, 1.0},
        {"flat input and Miller sections, history apart", 1, true, true, false, false, false, false, kDisagrees, 1.0},
        {"flat input section, sagging supply", 1, true, false, false, false, false, false, kAgrees, 0.9},
        {"flat Miller section", 15, false, true, false, false, false, false, kAgrees, 0.95},
        {"flat Miller section, history apart", 15, false, true, false, false, false, false, kDisagrees, 0.95},
        {"flat top section", 1, true, false, true, false, false, false, kAsSetUp, 1.0},
        {"designed second character section", 1, true, true, false, true, false, false, kAgrees, 1.0},
        {"designed second character section, flat top section", 1, true, true, true, true, false, false, kAgrees, 1.0},
        {"flat residue section", 1, true, false, false, false, true, false, kAgrees, 1.0},
        {"coupling with a rest part", 1, true, true, false, false, false, true, kAgrees, 1.0},
    };
    // A guitar-level sine with silent stretches: one sample, a few, a piece's
    // first and last, and tiny, subnormal and NaN samples (read as silence).
    std::vector<T> in(700);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<T>(0.7 * std::sin(0.05 * static_cast<double>(i)));
    for (size_t i : {size_t(5), size_t(63), size_t(64), size_t(200), size_t(201), size_t(202), size_t(699)})
        in[i] = T(0);
    for (size_t i = 300; i < 340; ++i) in[i] = T(0);
    in[400] = -T(0);
    in[401] = std::numeric_limits<T>::denorm_min();
    in[402] = std::numeric_limits<T>::quiet_NaN();
    // Flat sections as a record leaves them: a peaking section at 0 dB, a
    // first-order shelf whose zero sits on its pole.
    auto shape = [](TypeParam& st, const Case& c) {
        const T h1 = T(0.125), h2 = c.history == kDisagrees ? T(-0.25) : h1;
        if (c.flatA) {
            st.characterFilterA.setPeaking(st.sampleRate, T(1200), T(0), T(0.7));
            if (c.history != kAsSetUp)
                for (int k = 0; k < 2; ++k) {
                    st.characterFilterA.x1[k] = st.characterFilterA.x2[k] = h1;
                    st.characterFilterA.y1[k] = st.characterFilterA.y2[k] = h2;
                }
        }
        if (c.flatMiller) {
            st.millerFilter.J = T(1);
            st.millerFilter.p = T(0.5);
            st.millerFilter.K = T(-0.5);
            if (c.history != kAsSetUp)
                for (int k = 0; k < 2; ++k) {
                    st.millerFilter.x1[k] = h1;
                    st.millerFilter.y1[k] = h2;
                }
        }
        if (c.flatTop) st.topFilter.setFlat(false);
        if (c.designedB) st.characterFilterB.setPeaking(st.sampleRate, T(800), T(6), T(0.7));
        if (c.flatResidue) pass(st.dynamicBiasFilter);
        if (c.offsetCoupling) st.couplingRestOut = 0.25;
    };
    for (const Case& c : cases) {
        for (int piece : {1, 7, 64}) {
            for (int ch : {0, 1}) {
                SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece) + ", channel " +
                             std::to_string(ch));
                auto bySample = setUp<TypeParam>(c.valve);
                auto byPiece = setUp<TypeParam>(c.valve);
                shape(*bySample, c);
                shape(*byPiece, c);
                const T s = static_cast<T>(c.supply);
                std::vector<T> expected(in.size()), got = in;
                for (size_t i = 0; i < in.size(); ++i) expected[i] = bySample->tick(in[i], s, ch);
                for (size_t i = 0; i < in.size(); i += static_cast<size_t>(piece)) {
                    const int n = std::min(piece, static_cast<int>(in.size() - i));
                    byPiece->tickPiece(got.data() + i, n, s, ch);
                }
                ASSERT_EQ(0, std::memcmp(expected.data(), got.data(), sizeof(T) * in.size()));
                EXPECT_TRUE(korcTubeCommon::sameBits(bySample->biasOffset[ch], byPiece->biasOffset[ch]));
                auto sameState = [&](const Filter& a, const Filter& b) {
                    return korcTubeCommon::sameBits(a.x1[ch], b.x1[ch]) &&
                           korcTubeCommon::sameBits(a.x2[ch], b.x2[ch]) &&
                           korcTubeCommon::sameBits(a.y1[ch], b.y1[ch]) && korcTubeCommon::sameBits(a.y2[ch], b.y2[ch]);
                };
                EXPECT_TRUE(sameState(bySample->characterFilterA, byPiece->characterFilterA));
                EXPECT_TRUE(sameState(bySample->millerFilter, byPiece->millerFilter));
                EXPECT_TRUE(sameState(bySample->dynamicBiasFilter, byPiece->dynamicBiasFilter));
                EXPECT_TRUE(sameState(bySample->cathodeFilter, byPiece->cathodeFilter));
                EXPECT_TRUE(sameState(bySample->biasTrackFilter, byPiece->biasTrackFilter));
                EXPECT_TRUE(sameState(bySample->couplingFilter, byPiece->couplingFilter));
                EXPECT_TRUE(sameState(bySample->characterFilterB, byPiece->characterFilterB));
                EXPECT_TRUE(sameState(bySample->topFilter, byPiece->topFilter));

                // The stage held over the same pieces and stepped sample by
                // sample at a factor that moves every sample (a sagging
                // supply), as tick steps it.
                auto sagging = setUp<TypeParam>(c.valve);
                auto held = setUp<TypeParam>(c.valve);
                shape(*sagging, c);
                shape(*held, c);
                auto factor = [&](size_t i) {
                    return static_cast<T>(c.supply * (1.0 - 0.05 * std::sin(0.01 * static_cast<double>(i))));
                };
                std::vector<T> heldOut(in.size());
                for (size_t i = 0; i < in.size(); ++i) expected[i] = sagging->tick(in[i], factor(i), ch);
                for (size_t i = 0; i < in.size(); i += static_cast<size_t>(piece)) {
                    typename TypeParam::Held h(*held, ch);
                    for (size_t j = i; j < std::min(in.size(), i + static_cast<size_t>(piece)); ++j)
                        heldOut[j] = h.tick(in[j], factor(j));
                    h.store();
                }
                ASSERT_EQ(0, std::memcmp(expected.data(), heldOut.data(), sizeof(T) * in.size()));
                EXPECT_TRUE(korcTubeCommon::sameBits(sagging->biasOffset[ch], held->biasOffset[ch]));
                EXPECT_TRUE(sameState(sagging->characterFilterA, held->characterFilterA));
                EXPECT_TRUE(sameState(sagging->millerFilter, held->millerFilter));
                EXPECT_TRUE(sameState(sagging->dynamicBiasFilter, held->dynamicBiasFilter));
                EXPECT_TRUE(sameState(sagging->cathodeFilter, held->cathodeFilter));
                EXPECT_TRUE(sameState(sagging->biasTrackFilter, held->biasTrackFilter));
                EXPECT_TRUE(sameState(sagging->couplingFilter, held->couplingFilter));
                EXPECT_TRUE(sameState(sagging->characterFilterB, held->characterFilterB));
                EXPECT_TRUE(sameState(sagging->topFilter, held->topFilter));
            }
        }
    }
}

// The stage held over a piece takes what the stage's settings decide for
// the whole piece (the excess term's gain, a rest part of the bias tracking
// section, an unbypassed cathode, which mutes the cathode and tracking
// sections) as the step with a supply factor takes them sample by sample:
// an input driven past the excess threshold at a finite gain of 0 or more,
// at a negative, an infinite and a NaN gain, a tracking section with a rest
// part and unbypassed cathodes, at a sagging supply, give the same output
// and state bit for bit; and so does the piece step at one factor.
TYPED_TEST(Tube35Steps, HeldStageTakesThePieceSettingsAsTheSampleStep) {
    using T = decltype(TypeParam::sampleRate);
    struct Case {
        const char* what;
        int valve;
        double limit, ratio, trackRest;
        bool unbypassed = false;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"triode past the excess threshold", 1, 0.1, 40.0, 0.0},
        {"pentode past the excess threshold", 15, 0.05, 300.0, 0.0},
        {"excess at a gain of 0", 1, 0.1, 0.0, 0.0},
        {"excess at a negative gain", 1, 0.1, -25.0, 0.0},
        {"excess at an infinite gain", 15, 0.3, inf, 0.0},
        {"excess at a NaN gain", 1, 0.3, std::numeric_limits<double>::quiet_NaN(), 0.0},
        {"tracking section with a rest part", 1, 1e9, 0.0, 0.5},
        {"tracking rest part and excess", 15, 0.1, 80.0, -0.25},
        {"unbypassed triode cathode", 1, 0.1, 40.0, 0.0, true},
        {"unbypassed pentode cathode", 15, 1e9, 0.0, 0.0, true},
        {"unbypassed cathode, tracking rest part", 1, 0.1, 40.0, 0.5, true},
    };
    const auto build = [](const Case& c) {
        auto st = setUp<TypeParam>(c.valve, 3, c.unbypassed);
        st->limitInput = static_cast<T>(c.limit);
        st->dividerRatio = static_cast<T>(c.ratio);
        st->trackRestOut = c.trackRest;
        return st;
    };
    // A sine well past the thresholds with a silent stretch.
    std::vector<T> in(600);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<T>(1.5 * std::sin(0.03 * static_cast<double>(i)));
    for (size_t i = 250; i < 270; ++i) in[i] = T(0);
    auto factor = [](size_t i) { return static_cast<T>(0.97 - 0.06 * std::sin(0.013 * static_cast<double>(i))); };
    for (const Case& c : cases) {
        for (int piece : {1, 64}) {
            for (int ch : {0, 1}) {
                SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece) + ", channel " +
                             std::to_string(ch));
                auto sampled = build(c);
                auto held = build(c);
                std::vector<T> expected(in.size()), got(in.size());
                for (size_t i = 0; i < in.size(); ++i) expected[i] = sampled->tick(in[i], factor(i), ch);
                for (size_t i = 0; i < in.size(); i += static_cast<size_t>(piece)) {
                    typename TypeParam::Held h(*held, ch);
                    for (size_t j = i; j < std::min(in.size(), i + static_cast<size_t>(piece)); ++j)
                        got[j] = h.tick(in[j], factor(j));
                    h.store();
                }
                const auto sameAs = [&](const TypeParam& a, const TypeParam& b) {
                    EXPECT_TRUE(korcTubeCommon::sameBits(a.biasOffset[ch], b.biasOffset[ch]));
                    EXPECT_TRUE(korcTubeCommon::sameBits(a.dynamicBiasFilter.y1[ch], b.dynamicBiasFilter.y1[ch]));
                    EXPECT_TRUE(korcTubeCommon::sameBits(a.cathodeFilter.x1[ch], b.cathodeFilter.x1[ch]));
                    EXPECT_TRUE(korcTubeCommon::sameBits(a.cathodeFilter.y1[ch], b.cathodeFilter.y1[ch]));
                    EXPECT_TRUE(korcTubeCommon::sameBits(a.biasTrackFilter.x1[ch], b.biasTrackFilter.x1[ch]));
                    EXPECT_TRUE(korcTubeCommon::sameBits(a.biasTrackFilter.y1[ch], b.biasTrackFilter.y1[ch]));
                    EXPECT_TRUE(korcTubeCommon::sameBits(a.topFilter.y1[ch], b.topFilter.y1[ch]));
                };
                ASSERT_EQ(0, std::memcmp(expected.data(), got.data(), sizeof(T) * in.size()));
                sameAs(*sampled, *held);
                // The piece step at one factor (its own sample loop, which
                // takes the same settings for the whole piece).
                auto fixed = build(c);
                auto pieced = build(c);
                const T s = factor(0);
                for (size_t i = 0; i < in.size(); ++i) expected[i] = fixed->tick(in[i], s, ch);
                got = in;
                for (size_t i = 0; i < in.size(); i += static_cast<size_t>(piece))
                    pieced->tickPiece(got.data() + i, std::min(piece, static_cast<int>(in.size() - i)), s, ch);
                ASSERT_EQ(0, std::memcmp(expected.data(), got.data(), sizeof(T) * in.size()));
                sameAs(*fixed, *pieced);
            }
        }
    }
}

// An owner stepping a held stage inline at its known form (Held::Known, as
// amp_m19 and amp_m20 run their one-table stages) gives what the stage's
// sample step gives, bit for bit, state included: the forms asked once per
// run, again only after a silent sample ended the first character
// section's known pass (reshaped), and the held step otherwise. The 64-bit
// instances have no known form.
TYPED_TEST(Tube35Steps, KnownFormStepsAsTheSampleStep) {
    using T = decltype(TypeParam::sampleRate);
    using Held = typename TypeParam::Held;
    const HeldCase cases[] = {
        {"triode", 1, false, 1.5},
        {"pentode", 15, false, 0.8},
        {"unbypassed triode cathode", 1, true, 1.5},
        {"unbypassed pentode cathode", 15, true, 0.8},
        {"quiet triode", 1, false, 0.01},
        // Not at the known shape: the coupling's output takes its rest part.
        {"coupling with a rest part", 1, false, 1.5, 0.25},
        {"unbypassed pentode, coupling with a rest part", 15, true, 0.8, -0.5},
    };
    const auto build = [](const HeldCase& c) {
        auto st = setUp<TypeParam>(c.valve, 3, c.unbypassed);
        st->couplingRestOut = c.couplingRest;
        return st;
    };
    auto factor = [](size_t i) { return static_cast<T>(0.97 - 0.06 * std::sin(0.013 * static_cast<double>(i))); };
    int forms[3] = {};
    int reshapes = 0;
    for (const HeldCase& c : cases) {
        // A sine with single silent samples and a silent stretch, all inside
        // pieces.
        std::vector<T> in(700);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<T>(c.level * std::sin(0.03 * static_cast<double>(i)));
        for (size_t i : {40, 41, 100, 333}) in[i] = T(0);
        for (size_t i = 250; i < 270; ++i) in[i] = T(0);
        for (int piece : {1, 64, 700}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const int ch = 1;
            auto sampled = build(c);
            auto held = build(c);
            std::vector<T> expected(in.size()), got(in.size());
            for (size_t i = 0; i < in.size(); ++i) expected[i] = sampled->tick(in[i], factor(i), ch);
            for (size_t i = 0; i < in.size(); i += static_cast<size_t>(piece)) {
                Held h(*held, ch);
                int form = h.knownForm();
                for (size_t j = i; j < std::min(in.size(), i + static_cast<size_t>(piece)); ++j) {
                    ++forms[form];
                    if (form == 1 || form == 2) {
                        bool reshaped = false;
                        if (form == 1) {
                            typename Held::template Known<1> k{h};
                            got[j] = k.tick(in[j], factor(j));
                            reshaped = k.reshaped;
                        } else {
                            typename Held::template Known<2> k{h};
                            got[j] = k.tick(in[j], factor(j));
                            reshaped = k.reshaped;
                        }
                        if (reshaped) {
                            ++reshapes;
                            form = h.knownForm();
                        }
                    } else {
                        got[j] = h.tick(in[j], factor(j));
                    }
                }
                h.store();
            }
            ASSERT_EQ(0, std::memcmp(expected.data(), got.data(), sizeof(T) * in.size()));
            expectSameState(*sampled, *held, ch);
        }
    }
    if constexpr (std::is_same_v<T, float>) {
        // Both forms ran, and silent samples ended known passes.
        EXPECT_GT(forms[1], 0);
        EXPECT_GT(forms[2], 0);
        EXPECT_GT(reshapes, 0);
    } else {
        EXPECT_EQ(forms[1] + forms[2], 0);
    }
}

// Two held stages stepped side by side at one known form on one supply
// factor (Known::tickPair, as amp_m15 runs its phase inverter's halves)
// give what each stage's sample step gives, bit for bit, state included,
// with silent samples that end one stage's known pass but not the other's.
TYPED_TEST(Tube35Steps, KnownPairStepsAsEachStage) {
    using T = decltype(TypeParam::sampleRate);
    using Held = typename TypeParam::Held;
    const HeldCase cases[] = {{"triode", 1, false, 1.5},
                          {"pentode", 15, false, 0.8},
                          {"unbypassed pentode cathode", 15, true, 0.8},
                          {"quiet triode", 1, false, 0.01}};
    auto factor = [](size_t i) { return static_cast<T>(0.97 - 0.06 * std::sin(0.013 * static_cast<double>(i))); };
    int paired = 0, reshapes = 0;
    for (const HeldCase& c : cases) {
        // The halves' drives: a sine and its opposite, plus a second tone on
        // one of them, silent at different samples.
        std::vector<T> in[2] = {std::vector<T>(600), std::vector<T>(600)};
        for (size_t i = 0; i < 600; ++i) {
            const double v = c.level * std::sin(0.03 * static_cast<double>(i));
            in[0][i] = static_cast<T>(v);
            in[1][i] = static_cast<T>(-v + 0.2 * c.level * std::sin(0.11 * static_cast<double>(i)));
        }
        for (size_t i : {40, 100, 333}) in[0][i] = T(0);
        for (size_t i : {41, 260, 400}) in[1][i] = T(0);
        for (int piece : {1, 64, 600}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            const int ch = 0;
            std::unique_ptr<TypeParam> sampled[2] = {setUp<TypeParam>(c.valve, 3, c.unbypassed),
                                                     setUp<TypeParam>(c.valve, 3, c.unbypassed)};
            std::unique_ptr<TypeParam> held[2] = {setUp<TypeParam>(c.valve, 3, c.unbypassed),
                                                  setUp<TypeParam>(c.valve, 3, c.unbypassed)};
            std::vector<T> expected[2] = {std::vector<T>(600), std::vector<T>(600)};
            std::vector<T> got[2] = {std::vector<T>(600), std::vector<T>(600)};
            for (int s = 0; s < 2; ++s)
                for (size_t i = 0; i < 600; ++i) expected[s][i] = sampled[s]->tick(in[s][i], factor(i), ch);
            for (size_t i = 0; i < 600; i += static_cast<size_t>(piece)) {
                // The forms asked once a run, again only after a reshape.
                Held ha(*held[0], ch), hb(*held[1], ch);
                int form = ha.knownForm(), formB = hb.knownForm();
                for (size_t j = i; j < std::min<size_t>(600, i + static_cast<size_t>(piece)); ++j) {
                    const auto pair = [&]<int Form>() {
                        typename Held::template Known<Form> a{ha}, b{hb};
                        decltype(a)::tickPair(a, b, in[0][j], in[1][j], factor(j), got[0][j], got[1][j]);
                        if (a.reshaped || b.reshaped) {
                            ++reshapes;
                            form = ha.knownForm();
                            formB = hb.knownForm();
                        }
                    };
                    if (form != 0 && form == formB) {
                        ++paired;
                        if (form == 1) pair.template operator()<1>();
                        else pair.template operator()<2>();
                    } else {
                        got[0][j] = ha.tick(in[0][j], factor(j));
                        got[1][j] = hb.tick(in[1][j], factor(j));
                        form = ha.knownForm();
                        formB = hb.knownForm();
                    }
                }
                ha.store();
                hb.store();
            }
            for (int s = 0; s < 2; ++s) {
                ASSERT_EQ(0, std::memcmp(expected[s].data(), got[s].data(), sizeof(T) * 600)) << "stage " << s;
                expectSameState(*sampled[s], *held[s], ch);
            }
        }
    }
    if constexpr (std::is_same_v<T, float>) {
        EXPECT_GT(paired, 0);
        EXPECT_GT(reshapes, 0);
    } else {
        EXPECT_EQ(paired, 0);
    }
}

// The single-precision step with a supply factor follows the 64-bit stage
// sample by sample to float rounding: driven hard enough that the bias
// shifts with the signal (the residue against the linear estimate, the
// cathode and bias tracking sections all at work), then left to settle, at
// full and at a sagging supply, sample by sample and over pieces.
TEST(Tube35StepPrecision, SinglePrecisionSupplyStepFollowsTheDoubleStep) {
    struct Case {
        int valve;
        double drive, supply;
    };
    const Case cases[] = {{1, 4.0, 1.0}, {1, 12.0, 0.9}, {5, 6.0, 1.0}, {15, 3.0, 0.95}, {15, 10.0, 1.0}};
    for (const Case& c : cases) {
        for (int piece : {1, 64}) {
            SCOPED_TRACE("valve " + std::to_string(c.valve) + ", drive " + std::to_string(c.drive) + ", supply " +
                         std::to_string(c.supply) + ", pieces of " + std::to_string(piece));
            auto wide = setUp<korcTube35<double, 1>>(c.valve, 11);
            auto narrow = setUp<korcTube35<float, 0>>(c.valve, 11);
            // A note with a decay, then silence for the bias to come back.
            std::vector<float> in(20000);
            for (size_t i = 0; i < in.size(); ++i) {
                const double t = static_cast<double>(i) / 44100.0;
                in[i] = i < 12000 ? static_cast<float>(c.drive * std::exp(-4.0 * t) * std::sin(2.0 * M_PI * 196.0 * t))
                                  : 0.0f;
            }
            std::vector<float> got = in;
            const float s = static_cast<float>(c.supply);
            for (size_t i = 0; i < in.size(); i += static_cast<size_t>(piece)) {
                const int n = std::min(piece, static_cast<int>(in.size() - i));
                if (piece == 1) {
                    got[i] = narrow->tick(in[i], s, 0);
                } else {
                    narrow->tickPiece(got.data() + i, n, s, 0);
                }
            }
            double err = 0.0, sig = 0.0;
            for (size_t i = 0; i < in.size(); ++i) {
                const double a = wide->tick(static_cast<double>(in[i]), c.supply, 0);
                err += (a - double(got[i])) * (a - double(got[i]));
                sig += a * a;
            }
            ASSERT_GT(sig, 0.0);
            const double db = 10.0 * std::log10(std::max(err / sig, 1e-300));
            // (the float stage's own table and sections keep it near -80 dB)
            EXPECT_LE(db, -75.0);
        }
    }
}
