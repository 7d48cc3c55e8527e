// Two-table valve stage steps in both precisions: the plain step, the
// push-pull step, the phase inverter and the pair coupling on hand-filled
// stages (straight tables, pass-through sections), the flush thresholds, and
// the piece steps against the per-sample steps.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "primitives/korModeling/korcCpu.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PushPull.h"
#include "tests/kit/korTube3State.h"
#include "tests/primitives/korModeling/test_tube_helpers.h"
#include "tests/primitives/korModeling/test_tube_sections.h"

namespace {

using tubetest::mute;
using tubetest::pass;

// A stage whose tables are t0[i] = i and t1[i] = 2 i over input = position
// (lo 0, one entry per volt), every section a pass, the bias chain muted, no
// grid offset, no clip, no tangent, residue gain 1.
template <typename Stage>
std::unique_ptr<Stage> handFilled() {
    using T = decltype(Stage::sampleRate);
    auto st = std::make_unique<Stage>();
    korcTubeSettings s;
    korcTubeSettings::setDefaults(1, &s);
    st->setup(44100.0f, &s);
    auto& lut = st->transferTables;
    for (int i = 0; i < 4096; ++i) {
        lut.table[0][i] = static_cast<T>(i);
        lut.table[1][i] = static_cast<T>(2 * i);
    }
    lut.scale(0, T(1));
    lut.scale(1, T(1));
    lut.lo = 0;
    lut.invStep = 1;
    lut.step = 1;
    lut.slopeLow = 1;
    lut.slopeHigh = 1;
    for (auto* f : {&st->couplingFilter, &st->characterFilterA, &st->characterFilterA2, &st->cathodeShelfFilter,
                    &st->characterFilterB, &st->millerFilter, &st->topFilter, &st->oversampleFilterA,
                    &st->oversampleFilterB})
        pass(*f);
    for (auto* f : {&st->cathodeFilter, &st->biasTrackFilter, &st->dynamicBiasFilter, &st->cathodeFilter2x,
                    &st->biasTrackFilter2x, &st->dynamicBiasFilter2x})
        mute(*f);
    for (int j = 0; j < 2; ++j) {
        st->gridOffset[j][0] = st->gridOffset[j][1] = 0;
        st->limitInput[j] = 1e9;
        st->tangentSlope[j] = st->tangentIntercept[j] = 0;
        st->biasOffset[j] = 0;
    }
    st->dividerRatio = 0;
    st->invOutputGain = 1;
    st->idleOutputValid = false;
    st->configuration = 0;
    // The set-up's rest levels belong to the valve it built, not to these
    // tables: the sections take whole values.
    st->restLevel = st->residueRest = 0;
    korcTubeCommon::takeBiasRestParts(*st);
    st->prepareSteps();
    return st;
}

template <typename P>
class Tube3Steps : public ::testing::Test {};
using Precisions = ::testing::Types<korcTube3<double, 1>, korcTube3<float, 0>>;
TYPED_TEST_SUITE(Tube3Steps, Precisions);

}  // namespace

TYPED_TEST(Tube3Steps, BlendWeightsClipExcessAndResidue) {
    using T = decltype(TypeParam::sampleRate);
    struct Case {
        double x, w, threshold, slope, expected;
    };
    // M = (x - slope e) w + (2x - slope e)(1 - w), output -M.
    const Case cases[] = {
        {10, 1.0, 1e9, 0, -10},   {10, 0.0, 1e9, 0, -20},    {10, 0.5, 1e9, 0, -15},
        {10, 1.5, 1e9, 0, -5},    {10, 1.0, 10, 0.5, -10},   {12, 1.0, 10, 0.5, -11},
        {12, 0.0, 10, 0.5, -23},  {-3, 1.0, 1e9, 0, 3},      {5000, 1.0, 1e9, 0, -5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("x " + std::to_string(c.x) + " w " + std::to_string(c.w));
        auto st = handFilled<TypeParam>();
        st->limitInput[0] = st->limitInput[1] = T(c.threshold);
        st->dividerRatio = T(c.slope);
        st->prepareSteps();
        EXPECT_EQ(st->tick(T(0), T(c.w), 0), T(0));  // latches the start level 0
        EXPECT_NEAR(static_cast<double>(st->tick(T(c.x), T(c.w), 0)), c.expected, 1e-3);
    }
    // Residue: the straight-line part is taken off before the residue section.
    auto st = handFilled<TypeParam>();
    pass(st->dynamicBiasFilter);
    st->tangentSlope[0] = T(0.5);
    st->tangentIntercept[0] = T(1);
    st->prepareSteps();
    st->tick(T(0), T(1), 0);
    st->tick(T(8), T(1), 0);
    // The first call leaves the shift -r = 1, so the second reads at 7:
    // r = 7 - (7 * 0.5 + 1) = 2.5, and the new shift is -r.
    EXPECT_NEAR(static_cast<double>(st->biasOffset[0]), -2.5, 1e-5);
}

TYPED_TEST(Tube3Steps, StartLevelAndBiasShiftTiming) {
    using T = decltype(TypeParam::sampleRate);
    auto st = handFilled<TypeParam>();
    pass(st->cathodeFilter);
    pass(st->biasTrackFilter);  // bias shift = the blend itself
    st->gridOffset[0][0] = st->gridOffset[0][1] = T(100);
    st->prepareSteps();
    // First call latches its blend (100) as the start level: output 0.
    EXPECT_EQ(st->tick(T(0), T(1), 0), T(0));
    EXPECT_EQ(st->idleOutput, T(100));
    EXPECT_EQ(st->biasOffset[0], T(100));
    // The shift of the previous call moves this call's position: 100 + 5 - 100.
    EXPECT_NEAR(static_cast<double>(st->tick(T(5), T(1), 0)), -(5.0 - 100.0), 1e-4);
    EXPECT_EQ(st->biasOffset[0], T(5));
    // Channel 1 has its own shift (still 0) but the shared start level.
    EXPECT_NEAR(static_cast<double>(st->tick(T(5), T(1), 1)), -(105.0 - 100.0), 1e-4);
    EXPECT_EQ(st->biasOffset[0], T(5));
    EXPECT_NEAR(static_cast<double>(st->tick(T(5), T(1), 0)), -(100.0 - 100.0), 1e-4);
}

TYPED_TEST(Tube3Steps, FlushThresholdsIndependentOfFpuMode) {
    using T = decltype(TypeParam::sampleRate);
    const bool isDouble = sizeof(T) == 8;
    const double tiny = isDouble ? 3e-308 : 1e-39;
    const double small = isDouble ? 5e-308 : 2e-38;
    const unsigned saved = _mm_getcsr();
    for (unsigned mode : {saved & ~0x8040u, saved | 0x8040u}) {
        SCOPED_TRACE(mode & 0x8040u ? "FTZ and DAZ on" : "FTZ and DAZ off");
        _mm_setcsr(mode);
        for (int step = 0; step < 3; ++step) {
            auto st = handFilled<TypeParam>();
            st->tick(T(0), T(1), 0);
            T outTiny, outSmall;
            if (step == 0) {
                outTiny = st->tick(static_cast<T>(tiny), T(1), 0);
                outSmall = st->tick(static_cast<T>(small), T(1), 0);
            } else if (step == 1) {
                outTiny = st->tickOversampled(static_cast<T>(tiny), T(1), 1);
                outSmall = T(0);
            } else {
                outTiny = st->tickPushPull(static_cast<T>(tiny), T(0), T(1), 0);
                outSmall = T(0);
            }
            EXPECT_EQ(outTiny, T(0)) << "step " << step;
            if (step == 0) {
                EXPECT_EQ(static_cast<double>(outSmall), -static_cast<double>(static_cast<T>(small)));
            }
        }
        // The flushed oversampled entry hands 3e-308 on as +0, 4.5e-308 unchanged.
        if (isDouble) {
            auto a = handFilled<TypeParam>();
            auto b = handFilled<TypeParam>();
            EXPECT_EQ(a->tickOversampledFlushed(T(-1e-310), T(1), 0), b->tickOversampled(T(0), T(1), 0));
            EXPECT_EQ(a->tickOversampledFlushed(T(4.5e-308), T(1), 0), b->tickOversampled(T(4.5e-308), T(1), 0));
        }
    }
    _mm_setcsr(saved);
}

TYPED_TEST(Tube3Steps, PushPullPaths) {
    using T = decltype(TypeParam::sampleRate);
    struct Case {
        double a, b, w, expected;
    };
    // m = w (a - b) + (1 - w) 2 (a - b) around a grid offset of 100.
    const Case cases[] = {{3, -3, 1, -6}, {3, -3, 0, -12}, {3, -3, 1.5, -3}, {2, 2, 1, 0}, {-4, 1, 1, 5}};
    for (const Case& c : cases) {
        auto st = handFilled<TypeParam>();
        st->configuration = 2;
        st->gridOffset[0][0] = st->gridOffset[1][0] = T(100);
        st->prepareSteps();
        pass(st->cathodeFilter);
        pass(st->biasTrackFilter);
        EXPECT_NEAR(static_cast<double>(st->tickPushPull(T(c.a), T(c.b), T(c.w), 0)), c.expected, 1e-4);
        // This path leaves the bias shift and the single path's sections alone.
        EXPECT_EQ(st->biasOffset[0], T(0));
        EXPECT_EQ(st->millerFilter.x1[0], T(0));
        EXPECT_EQ(st->cathodeShelfFilter.x1[0], T(0));
    }
    // Single path: b ignored, second input section untouched, shift one call late.
    auto st = handFilled<TypeParam>();
    pass(st->cathodeFilter);
    pass(st->biasTrackFilter);
    st->gridOffset[0][0] = T(100);
    st->prepareSteps();
    EXPECT_NEAR(static_cast<double>(st->tickPushPull(T(5), T(77), T(1), 0)), -105.0, 1e-4);
    EXPECT_EQ(st->biasOffset[0], T(105));
    EXPECT_NEAR(static_cast<double>(st->tickPushPull(T(5), T(-9), T(1), 0)), -0.0, 1e-4);
    EXPECT_EQ(st->characterFilterA2.x1[0], T(0));
    EXPECT_EQ(st->characterFilterA2.y1[0], T(0));
}

TYPED_TEST(Tube3Steps, PhaseInverterHalvesAndCoupling) {
    using T = decltype(TypeParam::sampleRate);
    auto a = handFilled<TypeParam>();
    auto b = handFilled<TypeParam>();
    for (auto* s : {a.get(), b.get()}) {
        s->gridOffset[0][0] = s->gridOffset[0][1] = T(1000);
        s->prepareSteps();
    }
    EXPECT_EQ(a->setPartner(b.get(), T(16000)), 1);
    EXPECT_EQ(a->partner, b.get());
    EXPECT_EQ(b->partner, nullptr);
    for (auto* s : {a.get(), b.get()}) {
        EXPECT_EQ(s->cathodeShelfFilter.kind, 2);
        EXPECT_NEAR(static_cast<double>(s->cathodeShelfFilter.frequency), 320.0, 1e-9);
        EXPECT_NEAR(static_cast<double>(s->cathodeShelfFilter.gain), -2.0, 1e-9);
        EXPECT_EQ(s->topFilter.kind, 2);
        EXPECT_EQ(s->topFilter.level, T(1));
    }
    EXPECT_NEAR(static_cast<double>(a->midLowPass.frequency), 16000.0, 1e-3);
    EXPECT_NEAR(static_cast<double>(b->midLowPass.frequency), 1000.0, 1e-3);
    // Sections back to passes to read the halves' drives directly.
    for (auto* s : {a.get(), b.get()}) {
        pass(s->cathodeShelfFilter);
        pass(s->topFilter);
    }
    T first = 0, second = 0;
    a->tickPhaseInverter(T(0), T(0), &first, &second, T(1), 0);  // latches both start levels
    EXPECT_EQ(first, T(0));
    EXPECT_EQ(second, T(0));
    a->tickPhaseInverter(T(10), T(0), &first, &second, T(1), 0);
    const double u1 = 10.0 * static_cast<double>(static_cast<T>(0.157f));
    EXPECT_NEAR(static_cast<double>(first), -u1 * static_cast<double>(static_cast<T>(6.35f)), 1e-3);
    EXPECT_NEAR(static_cast<double>(second), 10.0, 1e-3);
    // Drive equal to feedback: -0.157 f to the first half, 0 to the second.
    a->tickPhaseInverter(T(4), T(4), &first, &second, T(1), 1);
    EXPECT_NEAR(static_cast<double>(first), 4.0 * 0.157 * 6.35, 1e-3);
    EXPECT_NEAR(static_cast<double>(second), 0.0, 1e-4);
}

TYPED_TEST(Tube3Steps, OutputScaleFlags) {
    using T = decltype(TypeParam::sampleRate);
    TypeParam st;
    korcTubeSettings s;
    korcTubeSettings::setDefaults(1, &s);
    st.setup(44100.0f, &s);
    const double gain = static_cast<double>(st.getOutputScale());
    EXPECT_GT(gain, 1.0);
    s.normaliseGain = KOR_TRUE;
    st.setup(44100.0f, &s);
    EXPECT_EQ(st.getOutputScale(), T(1));
    s.normaliseGain = 1;
    s.attenuation = -3.4028235e38f;
    st.setup(44100.0f, &s);
    EXPECT_EQ(st.getOutputScale(), T(0));
    s.attenuation = 0;
    s.disabled = KOR_TRUE;
    st.setup(44100.0f, &s);
    EXPECT_EQ(st.getOutputScale(), T(1));
    // Read-outs: table 0 at the range start, halfway between the last two entries.
    s.disabled = 0;
    st.setup(44100.0f, &s);
    const auto& lut = st.transferTables;
    EXPECT_EQ(st.transferRaw(lut.lo), lut.table[0][0]);
    EXPECT_NEAR(static_cast<double>(st.transferRaw(lut.lo + T(4094.5) * lut.step)),
                0.5 * (lut.table[0][4094] + lut.table[0][4095]), 1e-4 * std::fabs(lut.table[0][4095]) + 1e-3);
    EXPECT_EQ(st.getBiasVoltage(), st.biasVoltage);
    s.biasAdjust = std::numeric_limits<float>::quiet_NaN();
    st.setup(44100.0f, &s);
    EXPECT_NEAR(static_cast<double>(st.getBiasVoltage()), static_cast<double>(st.biasVoltage) + 0.5, 1e-6);
}

TYPED_TEST(Tube3Steps, CouplingSurvivesSetUpAndFrequencyLeavesStepsAlone) {
    using T = decltype(TypeParam::sampleRate);
    korcTubeSettings s;
    korcTubeSettings::setDefaults(1, &s);
    auto pair = [&](T frequency, std::unique_ptr<TypeParam>& a, std::unique_ptr<TypeParam>& b) {
        a = std::make_unique<TypeParam>();
        b = std::make_unique<TypeParam>();
        a->seedRandom(1);
        b->seedRandom(1);
        korcTubeSettings c = s;
        a->setup(44100.0f, &c);
        b->setup(48000.0f, &c);
        a->setPartner(b.get(), frequency);
    };
    std::unique_ptr<TypeParam> a1, b1, a2, b2;
    pair(T(16000), a1, b1);
    pair(T(18000), a2, b2);
    // The partner's shelf is designed at the calling stage's rate.
    EXPECT_EQ(b1->cathodeShelfFilter.sampleRate, T(44100));
    for (int n = 0; n < 500; ++n) {
        const T x = static_cast<T>(0.3 * std::sin(0.07 * n));
        T o1, o2, p1, p2;
        a1->tickPhaseInverter(x, T(0), &o1, &o2, T(1), 0);
        a2->tickPhaseInverter(x, T(0), &p1, &p2, T(1), 0);
        ASSERT_EQ(o1, p1);
        ASSERT_EQ(o2, p2);
    }
    // A new set-up restores the stage's own voicing and keeps the partner.
    korcTubeSettings c = s;
    a1->setup(44100.0f, &c);
    EXPECT_EQ(a1->partner, b1.get());
    EXPECT_NEAR(static_cast<double>(a1->midLowPass.frequency), 1000.0, 1e-3);
    EXPECT_EQ(a1->topFilter.kind, 4);
    EXPECT_NE(a1->cathodeShelfFilter.kind, 2);
}

// A section the record leaves flat (the default triode's input character
// section; a first-order section designed flat) gives the stage what its own
// sums give: its input once its history agrees with it, while a history that
// does not agree (a section redesigned while running) is stepped out, not
// dropped.
TYPED_TEST(Tube3Steps, FlatSectionsGiveWhatTheirSumsGive) {
    using T = decltype(TypeParam::sampleRate);
    using Filter = typename TypeParam::Filter;
    struct Case {
        const char* what;
        double x1, y1;
    };
    const Case cases[] = {{"history agrees", 0.25, 0.25}, {"history disagrees", 0.25, -0.5}, {"at rest", 0, 0}};
    TypeParam st;
    korcTubeSettings s;
    st.defaultSettings(1, &s);
    st.setup(44100.0f, &s);
    st.millerFilter.setFlat(false);
    ASSERT_EQ(st.characterFilterA.n0, T(1));
    ASSERT_EQ(st.characterFilterA.n1, st.characterFilterA.d1);
    ASSERT_EQ(st.characterFilterA.n2, st.characterFilterA.d2);
    const T x = T(0.125);
    for (const Case& c : cases) {
        st.cathodeShelfFilter.clearState();
        for (Filter* f : {&st.characterFilterA, &st.millerFilter}) {
            f->x1[0] = T(c.x1);
            f->y1[0] = T(c.y1);
            f->x2[0] = f->y2[0] = T(0);
        }
        Filter a = st.characterFilterA, shelf = st.cathodeShelfFilter, miller = st.millerFilter;
        const T expectA = a.tickBiquadInputLast(x, 0);
        const T expectM = miller.tickFirstOrder(shelf.tickFirstOrder(expectA, 0), 0);
        st.tick(x, T(1), 0);
        EXPECT_NEAR(double(st.characterFilterA.y1[0]), double(expectA), 1e-7) << c.what;
        EXPECT_NEAR(double(st.millerFilter.y1[0]), double(expectM), 1e-7) << c.what;
    }
}

namespace {
// Runs `input` through one stage sample by sample and through a twin in
// pieces of changing length on channel k, plain or oversampled, at weight w;
// true when the outputs and the final state agree bit for bit.
template <typename Stage, typename Make>
::testing::AssertionResult piecesAgree(Make make, const std::vector<double>& input, double w, bool oversampled, int k) {
    using T = decltype(Stage::sampleRate);
    auto bySample = make();
    auto byPiece = make();
    std::vector<T> v(input.size());
    for (size_t i = 0; i < input.size(); ++i) v[i] = static_cast<T>(input[i]);
    const int32_t lengths[] = {1, 5, 64, 17, 2, 31};
    for (size_t i = 0, j = 0; i < v.size(); ++j) {
        const int32_t n = std::min<int32_t>(lengths[j % std::size(lengths)], static_cast<int32_t>(v.size() - i));
        if (oversampled) byPiece->tickOversampledPiece(v.data() + i, n, T(w), k);
        else byPiece->tickPiece(v.data() + i, n, T(w), k);
        i += static_cast<size_t>(n);
    }
    for (size_t i = 0; i < v.size(); ++i) {
        const T x = static_cast<T>(input[i]);
        const T y = oversampled ? bySample->tickOversampled(x, T(w), k) : bySample->tick(x, T(w), k);
        if (!korcTubeCommon::sameBits(y, v[i]))
            return ::testing::AssertionFailure() << "sample " << i << ": " << y << " by sample, " << v[i] << " by piece";
    }
    return korSameTube3State(*bySample, *byPiece, k, true);
}
}  // namespace

// The piece steps give what the per-sample steps give, bit for bit, outputs
// and state: on set-up triode and pentode stages at weight 1 (where the
// steps leave table 1 out) and at other weights, quiet, driven, driven
// into cutoff and beyond both ends of the tables; with a real shelf and
// Miller section behind the record's flat input and before its flat output
// section, and with one of those two a real low pass as well (a piece may pass a section only while it is flat); and
// on hand-filled stages at weight 1 where table 1 must be
// taken after all: a blend of exactly -0 (its sign reaches the coupling
// section), a table-1 term that is not finite, and (64-bit) an input so
// large that table 1's straight line overflows; and with flat sections that
// must step until their history agrees.
TYPED_TEST(Tube3Steps, PiecesGiveWhatTheStepsGive) {
    using T = decltype(TypeParam::sampleRate);
    auto sine = [](double amplitude, int n) {
        std::vector<double> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = amplitude * std::sin(0.0627 * i) + 0.3 * amplitude * std::sin(0.311 * i);
        return v;
    };
    enum Real { kNone, kVoiced, kInput, kOutput };
    struct Case {
        int valve;
        double amplitude, w;
        int channel;
        Real real = kNone;
    };
    const Case cases[] = {{1, 0.01, 1.0, 0},         {1, 2.0, 1.0, 1},          {1, 60.0, 1.0, 0},
                          {1, 2.0, 0.7, 0},          {15, 0.5, 1.0, 0},         {15, 40.0, 1.0, 1},
                          {15, 5.0, 1.3, 1},         {1, 2.0, 1.0, 0, kVoiced}, {15, 5.0, 0.7, 1, kVoiced},
                          {1, 2.0, 1.0, 0, kInput},  {1, 2.0, 1.0, 1, kOutput}, {15, 5.0, 0.7, 0, kInput},
                          {15, 5.0, 1.0, 0, kOutput}, {1, 60.0, 0.7, 1},         {15, 400.0, 1.3, 0}};
    for (const Case& c : cases) {
        for (bool oversampled : {false, true}) {
            SCOPED_TRACE("valve " + std::to_string(c.valve) + " amplitude " + std::to_string(c.amplitude) + " weight " +
                         std::to_string(c.w) + (oversampled ? " oversampled" : " plain") +
                         (c.real == kNone ? "" : ", real shelf and Miller section") +
                         (c.real == kInput ? ", real input section" : (c.real == kOutput ? ", real output section" : "")));
            auto make = [&] {
                auto st = tubetest::setUpStage<TypeParam>(c.valve);
                if (c.real != kNone) {
                    st->cathodeShelfFilter.setLowShelf(T(44100), T(320), T(-2), T(0.5));
                    st->millerFilter.setLowPass(T(44100), T(9000), T(0.5));
                }
                if (c.real == kInput) st->characterFilterA.setLowPass(T(44100), T(2500), T(0.7));
                if (c.real == kOutput) st->characterFilterB.setLowPass(T(44100), T(4000), T(0.7));
                return st;
            };
            EXPECT_TRUE(piecesAgree<TypeParam>(make, sine(c.amplitude, 1500), c.w, oversampled, c.channel));
        }
    }

    struct Odd {
        const char* what;
        void (*spoil)(TypeParam&);
        double amplitude;
    };
    const Odd odd[] = {
        {"table 0 of -0 entries",
         [](TypeParam& st) {
             for (int i = 0; i < 4096; ++i) st.transferTables.table[0][i] = T(-0.0);
             // The double copy takes the entries; the end slopes stay.
             const T low = st.transferTables.slopeLow, high = st.transferTables.slopeHigh;
             st.transferTables.scale(0, T(1));
             st.transferTables.slopeLow = low;
             st.transferTables.slopeHigh = high;
         },
         3.0},
        {"table 1's tangent NaN", [](TypeParam& st) { st.tangentSlope[1] = std::numeric_limits<T>::quiet_NaN(); }, 3.0},
        {"table 1's clip threshold infinite",
         [](TypeParam& st) {
             st.limitInput[1] = -std::numeric_limits<T>::infinity();
             st.dividerRatio = T(0.5);
         },
         3.0},
        {"flat input, shelf, Miller and output sections whose history disagrees",
         [](TypeParam& st) {
             for (auto* f : {&st.characterFilterA, &st.characterFilterB}) {
                 f->n1 = f->d1 = T(-1.5);
                 f->n2 = f->d2 = T(0.625);
                 f->x1[0] = T(0.25);
                 f->y1[0] = T(-0.5);
             }
             for (auto* f : {&st.cathodeShelfFilter, &st.millerFilter}) {
                 f->p = T(0.5);
                 f->K = T(-0.5);
                 f->x1[0] = T(0.25);
                 f->y1[0] = T(-0.5);
             }
         },
         3.0},
        {"an input beyond 2^64 (64-bit)",
         [](TypeParam& st) {
             if constexpr (sizeof(T) == 8) {
                 st.characterFilterA.n0 = T(1e295);
                 st.tangentSlope[1] = T(1e19);
             }
         },
         1e6},
    };
    for (const Odd& o : odd) {
        for (bool oversampled : {false, true}) {
            SCOPED_TRACE(std::string(o.what) + (oversampled ? " oversampled" : " plain"));
            auto make = [&] {
                auto st = handFilled<TypeParam>();
                pass(st->dynamicBiasFilter);
                pass(st->dynamicBiasFilter2x);
                o.spoil(*st);
                st->prepareSteps();
                return st;
            };
            std::vector<double> in = sine(o.amplitude, 200);
            for (double& x : in) x = std::fabs(x) + 0.25;
            EXPECT_TRUE(piecesAgree<TypeParam>(make, in, 1.0, oversampled, 0));
        }
    }
}

// The held oversampled step gives what the stage's own gives, bit for bit,
// outputs and state: over runs of changing length with a weight that moves
// every sample, each run's holder ending before the other channel (its own
// grid offsets) steps the stage in between; on a stage as set up, with a
// real shelf and Miller section and real input and output sections, with
// flat sections whose history disagrees (they step until it agrees), and on
// a stage that has not latched its start level when the first holder begins
// (that holder steps the stage itself), and driven beyond both ends of the
// tables; the holder's copy for the bodies
// built for AVX2 every other sample.
TYPED_TEST(Tube3Steps, HeldOversampledStepsAsTheStageItself) {
    using T = decltype(TypeParam::sampleRate);
    enum class Sections { AsSetUp, Shaped, FlatUnsettled, Unlatched };
    const struct {
        const char* name;
        int valve;
        Sections sections;
        int channel;
        double amplitude;
    } cases[] = {
        {"triode as set up, channel 0", 1, Sections::AsSetUp, 0, 2.0},
        {"pentode as set up, channel 1, driven hard", 15, Sections::AsSetUp, 1, 40.0},
        {"real input, shelf, Miller and output sections", 1, Sections::Shaped, 1, 5.0},
        {"flat sections whose history disagrees", 1, Sections::FlatUnsettled, 0, 3.0},
        {"triode driven beyond both ends of its tables", 1, Sections::AsSetUp, 1, 400.0},
        {"start level not latched yet", 15, Sections::Unlatched, 0, 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto make = [&] {
            auto st = tubetest::setUpStage<TypeParam>(c.valve);
            st->gridOffset[0][1] += T(0.75);
            st->gridOffset[1][1] -= T(0.5);
            st->prepareSteps();
            if (c.sections == Sections::Shaped) {
                st->characterFilterA.setLowPass(T(44100), T(2500), T(0.7));
                st->cathodeShelfFilter.setLowShelf(T(44100), T(320), T(-2), T(0.5));
                st->millerFilter.setLowPass(T(44100), T(9000), T(0.5));
                st->characterFilterB.setLowPass(T(44100), T(4000), T(0.7));
            } else if (c.sections == Sections::FlatUnsettled) {
                for (auto* f : {&st->characterFilterA, &st->characterFilterB}) {
                    f->setFlat(false);
                    f->x1[c.channel] = T(0.5);
                    f->y1[c.channel] = T(0.25);
                }
                st->cathodeShelfFilter.x1[c.channel] = T(0.125);
                st->cathodeShelfFilter.y1[c.channel] = T(-0.25);
            }
            // Set-up leaves the start level to the first step: the other
            // cases latch it before the first holder.
            if (c.sections != Sections::Unlatched) st->tickOversampled(T(0), T(1), c.channel);
            return st;
        };
        auto held = make();
        auto own = make();
        const int other = c.channel ^ 1;
        int n = 0, mismatches = 0;
        auto drive = [&](int i, double amplitude) {
            const T x = static_cast<T>(amplitude * (std::sin(0.0627 * i) + 0.3 * std::sin(0.311 * i)));
            const T w = static_cast<T>(0.9 + 0.08 * std::sin(0.0043 * i));
            return std::pair<T, T>{x, w};
        };
        for (int run : {1, 5, 64, 13, 200, 64}) {
            {
                typename TypeParam::OversampledHeld stage(*held, c.channel);
                for (int i = 0; i < run; ++i, ++n) {
                    const auto [x, w] = drive(n, c.amplitude);
                    // Its copy for the bodies built for AVX2 every other sample,
                    // where the processor has it.
                    const T a = n % 2 && korcHaveAvx2() ? stage.tickOversampledAvx2(x, w, c.channel)
                                                        : stage.tickOversampled(x, w, c.channel);
                    const T b = own->tickOversampled(x, w, c.channel);
                    if (!korcTubeCommon::sameBits(a, b) && mismatches++ < 3)
                        ADD_FAILURE() << "sample " << n << ": held " << a << ", the stage's own " << b;
                }
            }
            EXPECT_TRUE(korSameTube3State(*held, *own, c.channel, true)) << "after sample " << n;
            for (int i = 0; i < 7; ++i) {
                const auto [x, w] = drive(n + i, 0.5 * c.amplitude);
                const T a = held->tickOversampled(x, w, other);
                const T b = own->tickOversampled(x, w, other);
                if (!korcTubeCommon::sameBits(a, b) && mismatches++ < 3)
                    ADD_FAILURE() << "other channel after sample " << n << ": " << a << ", " << b;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}
