// The single-precision engine's form of the first-order runs and tone stacks
// between valve stages (korAmpSeries, korAmpTonestack) plays as the plain
// steps one after another, within rounding, and leaves the sections' state as
// they would: a run of real voicing sections and every tone-stack circuit of
// the catalogue at several knob settings, on noise, a tone and a silent tail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSeries.h"
#include "modules/amp/korToneStackLanes.h"
#include "tests/kit/korTestBuffers.h"
#include "tests/kit/korToneStackCases.h"
#include "primitives/korModeling/korcTonestack.h"

namespace {

constexpr float kRate = 48000.0f;

// The largest difference against the plain run's peak, in dB.
template <typename R>
double worstDb(const std::vector<R>& plain, const std::vector<float>& other) {
    double peak = 0.0, worst = 0.0;
    for (size_t i = 0; i < plain.size(); ++i) {
        peak = std::max(peak, std::fabs(static_cast<double>(plain[i])));
        worst = std::max(worst, std::fabs(static_cast<double>(plain[i]) - other[i]));
    }
    return worst > 0.0 ? 20.0 * std::log10(worst / peak) : -400.0;
}

using F = korcGenfilter<float, 0>;
using Dz = korAmpDesign;

// Runs of voicing sections of the kinds the amps put between their triodes.
struct SectionRun {
    const char* name;
    std::vector<korAmpSection> sections;
};
const SectionRun kRuns[] = {
    {"coupling high pass", {{0, Dz::HighPass, 20.0f}}},
    {"two shelves", {{0, Dz::HighShelf, 240.0f, 1.2f}, {1, Dz::HighShelf, 2740.0f, -1.0f}}},
    {"four shelves and a corner",
     {{0, Dz::LowShelf, 19300.0f, -15.3f}, {1, Dz::LowShelf, 2.0f, 23.3f}, {2, Dz::HighShelf, 2700.0f, -1.5f, -1.05f},
      {3, Dz::HighShelf, 620.0f, 0.9f}, {4, Dz::LowPass, 2000.0f, 0.0f, -2.5f}}},
    {"shelves around a high pass",
     {{0, Dz::LowShelf, 30.0f, 7.0f}, {1, Dz::HighPass, 170.0f}, {2, Dz::HighShelf, 3000.0f, 4.0f, -30.7f}}},
};

// The worst difference against a reference that runs the same single-
// precision coefficients in double: the carried form is to be as close to it
// as the plain steps are (the near-unity poles of low corners amplify the
// rounding of both alike).
TEST(AmpSeries, RunsOfSectionsPlayAsTheirPlainStepsInTheFloatEngine) {
    const std::vector<float> x = korMakeNoiseToneSilence(kRate);
    for (const SectionRun& run : kRuns) {
        for (int c : {0, 1}) {
            F plain[5], carried[5];
            korAmpApplySections<float, 0>(plain, kRate, run.sections);
            korAmpApplySections<float, 0>(carried, kRate, run.sections);
            const size_t n = run.sections.size();
            double x1[5] = {}, y1[5] = {};
            std::vector<double> wide(x.size());
            std::vector<float> a(x.size()), b(x.size());
            for (size_t i = 0; i < x.size(); ++i) {
                float v = x[i];
                double w = x[i];
                for (size_t k = 0; k < n; ++k) {
                    v = plain[k].tickFirstOrder(v, c);
                    const double y = double(plain[k].J) * w + double(plain[k].K) * x1[k] + double(plain[k].p) * y1[k];
                    x1[k] = w;
                    y1[k] = y;
                    w = y;
                }
                a[i] = v;
                wide[i] = w;
                switch (n) {
                    case 1: b[i] = korAmpSeries(x[i], c, carried[0]); break;
                    case 2: b[i] = korAmpSeries(x[i], c, carried[0], carried[1]); break;
                    case 3: b[i] = korAmpSeries(x[i], c, carried[0], carried[1], carried[2]); break;
                    default: b[i] = korAmpSeries(x[i], c, carried[0], carried[1], carried[2], carried[3], carried[4]);
                }
            }
            const double plainDb = worstDb(wide, a), carriedDb = worstDb(wide, b);
            std::printf("%-28s channel %d: plain %7.1f dB, carried %7.1f dB\n", run.name, c, plainDb, carriedDb);
            EXPECT_LE(carriedDb, std::max(plainDb + 6.0, -130.0))
                << run.name << ", channel " << c << ": plain steps " << plainDb << " dB";
            // Each section stores what its plain step stores, and the other
            // channel's state is untouched.
            double peak = 0.0;
            for (float v : a) peak = std::max(peak, std::fabs(static_cast<double>(v)));
            for (size_t k = 0; k < n; ++k) {
                EXPECT_NEAR(carried[k].y1[c], plain[k].y1[c], 1e-5 * peak)
                    << run.name << " section " << k;
                EXPECT_EQ(carried[k].y1[1 - c], 0.0f) << run.name << " section " << k;
            }
        }
    }
}

TEST(AmpSeries, EveryToneStackCircuitPlaysAsItsOwnStepInTheFloatEngine) {
    const std::vector<float> x = korMakeNoiseToneSilence(kRate);
    struct Knobs {
        float bass, mid, treble;
    };
    const Knobs knobs[] = {{5, 5, 5}, {0, 10, 0}, {10, 0, 10}, {2, 7, 9}};
    for (int row = 0; row < tonestackCircuitCount(); ++row) {
        for (const Knobs& k : knobs) {
            korcTonestackSettings s;
            s.bass = k.bass;
            s.mid = k.mid;
            s.treble = k.treble;
            s.circuitId = tonestackCircuit(row).id;
            korcTonestack<float, 0> plain, carried;
            plain.setStruct(kRate, &s);
            carried.setStruct(kRate, &s);
            std::vector<float> a(x.size()), b(x.size());
            for (size_t i = 0; i < x.size(); ++i) {
                a[i] = plain.tick(x[i], 1);
                b[i] = korAmpTonestack(carried, x[i], 1);
            }
            double peak = 0.0;
            for (float v : a) peak = std::max(peak, std::fabs(static_cast<double>(v)));
            if (peak == 0.0) continue;  // a circuit silent at these knobs
            EXPECT_LE(worstDb(a, b), -110.0) << tonestackCircuit(row).name << " at " << k.bass << "/" << k.mid << "/"
                                              << k.treble;
        }
    }
}

// Every circuit of the catalogue (its row) at each of several knob settings.
template <typename Fn>
void forEachCircuitAtKnobs(Fn&& fn) {
    static const float knobs[][3] = {{5, 5, 5}, {0, 10, 0}, {10, 0, 10}, {2, 7, 9}};
    korForEachCircuitAtKnobs(knobs, fn);
}

// Two runs of circuit `row` at knobs k give the same output, and stacks x
// and y leave their first `bands` bands' sections with the same state, bit
// for bit.
void expectSameRunAndState(const std::vector<float>& a, const std::vector<float>& b,
                           const korcTonestack<float, 0>& x, const korcTonestack<float, 0>& y, int bands, int row,
                           const float (&k)[3]) {
    const char* name = tonestackCircuit(row).name;
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0)
        << name << " at " << k[0] << "/" << k[1] << "/" << k[2];
    for (int i = 0; i < bands; ++i) {
        for (const auto f : {&korcTonestackStage<float, 0>::filterA, &korcTonestackStage<float, 0>::filterB}) {
            EXPECT_EQ(std::memcmp((x.stages[i].*f).x1, (y.stages[i].*f).x1, sizeof(float) * 2), 0)
                << name << " band " << i;
            EXPECT_EQ(std::memcmp((x.stages[i].*f).y1, (y.stages[i].*f).y1, sizeof(float) * 2), 0)
                << name << " band " << i;
        }
    }
}

// The tone stack's step held over pieces with its bands side by side gives
// the one-pass walk's output and leaves the sections' state as the walk does,
// bit for bit: every circuit of the catalogue (parallel stacks of every band
// count take the lanes, the others the scalar step) at several knob settings,
// in pieces of uneven length on channel 1.
TEST(AmpSeries, ToneStackInLanesOverPiecesPlaysAsTheWalkBitForBit) {
    const std::vector<float> x = korMakeNoiseToneSilence(kRate);
    const size_t pieces[] = {1, 64, 7, 200, 33};
    int parallelStacks = 0;
    forEachCircuitAtKnobs([&](int row, const float (&k)[3], const korcTonestackSettings& s) {
        korcTonestack<float, 0> walked, held;
        walked.setStruct(kRate, &s);
        held.setStruct(kRate, &s);
        if (held.bParallel && held.iSections >= 1 && held.iSections <= 4) ++parallelStacks;
        std::vector<float> a(x.size()), b(x.size());
        for (size_t i = 0; i < x.size(); ++i) a[i] = korAmpTonestackOnePass(walked, x[i], 1);
        for (size_t i = 0, p = 0; i < x.size(); ++p) {
            const size_t end = std::min(x.size(), i + pieces[p % std::size(pieces)]);
            korAmpTonestackLanesHeld<float, 0> lanes;
            lanes.take(held, 1);
            for (; i < end; ++i) b[i] = lanes.step(x[i], 1);
            lanes.store();
        }
        expectSameRunAndState(a, b, walked, held, 8, row, k);
    });
    EXPECT_GT(parallelStacks, 0);
}

// Equal bits, or both NaN (a NaN's payload follows the order of a product's
// operands, which the compiler may swap).
bool sameOrBothNaN(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// The tone stack's two steps on lanes meet the edges of the single-precision
// range as the steps they stand for: the held lanes as the one-pass walk, the
// preamps' lanes (korToneStackLanes::run) as the stack's own step. Each input
// below, taken into the noise in its own place, is followed by the noise on
// which the sections recover (an infinity leaves NaNs in the sections, which
// their flush clears; the largest finite values and those next to the
// subnormals are not flushed, the subnormals are). Outputs and the sections'
// state agree bit for bit, or are NaN alike.
TEST(AmpSeries, ToneStackInLanesMeetsTheRangesEdgesAsItsStep) {
    constexpr float kMax = std::numeric_limits<float>::max(), kMin = std::numeric_limits<float>::min();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float edges[] = {-0.0f,  kMin,  -kMin, kMin * 0.5f, -kMin / 1024.0f, kMax,
                           -kMax,  kInf,  -kInf, std::numeric_limits<float>::quiet_NaN(), 1e-30f};
    std::vector<float> x = korMakeNoiseToneSilence(kRate);
    x.resize(2048);
    for (size_t e = 0; e < std::size(edges); ++e) x[100 + 150 * e] = edges[e];
    const size_t pieces[] = {64, 1, 33, 200};
    using Stack = korcTonestack<float, 0>;
    struct Pair {
        const char* name;
        float (*plain)(Stack&, float);
        void (*lanes)(Stack&, float* v, size_t n);  // v[0..n) in place
    };
    const Pair pairs[] = {
        {"held lanes against the walk", [](Stack& t, float v) { return korAmpTonestackOnePass(t, v, 1); },
         [](Stack& t, float* v, size_t n) {
             korAmpTonestackLanesHeld<float, 0> lanes;
             lanes.take(t, 1);
             for (size_t i = 0; i < n; ++i) v[i] = lanes.step(v[i], 1);
             lanes.store();
         }},
        {"lanes against the stack's own step", [](Stack& t, float v) { return t.tick(v, 1); },
         [](Stack& t, float* v, size_t n) {
             korToneStackLanes::run(v, static_cast<int32_t>(n), t.stages, t.iSections, 1, [](float a) { return a; });
         }},
    };
    int parallelStacks = 0;
    forEachCircuitAtKnobs([&](int row, const float (&k)[3], const korcTonestackSettings& s) {
        for (const Pair& pair : pairs) {
            Stack plain, lanes;
            plain.setStruct(kRate, &s);
            lanes.setStruct(kRate, &s);
            if (!korToneStackLanes::fits(lanes)) return;
            ++parallelStacks;
            std::vector<float> a(x.size()), b = x;
            for (size_t i = 0; i < x.size(); ++i) a[i] = pair.plain(plain, x[i]);
            for (size_t i = 0, p = 0; i < x.size(); ++p) {
                const size_t m = std::min(x.size() - i, pieces[p % std::size(pieces)]);
                pair.lanes(lanes, b.data() + i, m);
                i += m;
            }
            const char* name = tonestackCircuit(row).name;
            size_t wrong = 0, first = x.size();
            for (size_t i = 0; i < x.size(); ++i)
                if (!sameOrBothNaN(a[i], b[i])) ++wrong, first = std::min(first, i);
            EXPECT_EQ(wrong, 0u) << pair.name << ", " << name << " at " << k[0] << "/" << k[1] << "/" << k[2]
                                 << ", first at sample " << first << ": " << a[first] << " against " << b[first];
            for (int i = 0; i < lanes.iSections; ++i)
                for (const auto f : {&korcTonestackStage<float, 0>::filterA, &korcTonestackStage<float, 0>::filterB})
                    for (int c : {0, 1}) {
                        EXPECT_TRUE(sameOrBothNaN((plain.stages[i].*f).x1[c], (lanes.stages[i].*f).x1[c]))
                            << pair.name << ", " << name << " band " << i;
                        EXPECT_TRUE(sameOrBothNaN((plain.stages[i].*f).y1[c], (lanes.stages[i].*f).y1[c]))
                            << pair.name << ", " << name << " band " << i;
                    }
        }
    });
    EXPECT_GT(parallelStacks, 0);
}

// The preamps' parallel tone stack with its bands side by side
// (korToneStackLanes::run) gives the stack's own step and leaves its
// sections' state as the step does, bit for bit: every parallel circuit of
// the catalogue at several knob settings (stacks whose bands all have both
// sections, all a first one, or not), in pieces of uneven length on channel
// 1, through the noise, the tone and the silent tail, whose decay takes the
// sections through the flush of their subnormal outputs.
TEST(AmpSeries, ParallelToneStackInLanesPlaysAsTheStacksOwnStepBitForBit) {
    const std::vector<float> x = korMakeNoiseToneSilence(kRate);
    const size_t pieces[] = {1, 64, 7, 200, 33};
    int parallelStacks = 0;
    forEachCircuitAtKnobs([&](int row, const float (&k)[3], const korcTonestackSettings& s) {
        korcTonestack<float, 0> own, lanes;
        own.setStruct(kRate, &s);
        lanes.setStruct(kRate, &s);
        if (!korToneStackLanes::fits(lanes)) return;
        ++parallelStacks;
        std::vector<float> a(x.size()), b = x;
        for (size_t i = 0; i < x.size(); ++i) a[i] = own.tick(x[i], 1);
        for (size_t i = 0, p = 0; i < x.size(); ++p) {
            const size_t m = std::min(x.size() - i, pieces[p % std::size(pieces)]);
            korToneStackLanes::run(b.data() + i, static_cast<int32_t>(m), lanes.stages, lanes.iSections, 1,
                                   [](float v) { return v; });
            i += m;
        }
        expectSameRunAndState(a, b, own, lanes, own.iSections, row, k);
    });
    EXPECT_GT(parallelStacks, 0);
}

}  // namespace
