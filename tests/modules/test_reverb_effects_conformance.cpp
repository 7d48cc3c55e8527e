// The tap-bank reverbs, the ambience effect and the phaser pedal under the
// module conformance suite, with their golden default payloads.
#include "kit/korModuleConformance.h"

namespace {
using G = korGoldenField;
constexpr auto F = korGolden::Float;
constexpr auto I = korGolden::Int;

// A 36-byte filter slot at `at`: frequency, gain, Q, level 0, kind.
void slot(std::vector<G>& g, int32_t at, double hz, double dB, float q, int32_t kind) {
    g.push_back({at, F, hz});
    g.push_back({at + 4, F, dB});
    g.push_back({at + 8, F, static_cast<double>(q)});
    g.push_back({at + 12, F, 0.0});
    g.push_back({at + 16, I, static_cast<double>(kind)});
}

std::vector<G> fx02Golden() {
    std::vector<G> g = {{0, F, 600.0}, {4, F, 5.0}, {8, F, 25.0}, {120, F, 7.0}, {124, F, -18.0}, {128, F, 370.0}};
    slot(g, 12, 340.0, 6.0, 0.7f, 2);
    slot(g, 48, 1300.0, -6.0, 0.5f, 1);
    slot(g, 84, 3500.0, 0.0, 0.5f, 4);
    slot(g, 132, 2100.0, 0.0, 0.7f, 4);
    return g;
}

std::vector<G> fxVolumeGolden() {
    std::vector<G> g = {{0, F, 0.0},    {4, F, 1.5},    {80, F, 2270.0}, {84, F, 3.0},
                        {88, F, 1200.0}, {92, F, 7.0},  {204, F, 0.0}};
    slot(g, 8, 100.0, 6.0, 0.3f, 2);
    slot(g, 44, 1234.0, 6.0, 0.5f, 3);
    slot(g, 96, 250.0, 3.0, 0.5f, 2);
    slot(g, 132, 350.0, -7.0, 0.7f, 1);
    slot(g, 168, 3350.0, 0.0, 0.7f, 4);
    return g;
}

std::vector<G> fx03Golden() {
    return {{0, F, 150.0}, {4, F, 1500.0}, {8, F, 1.0},   {12, F, 5.0}, {16, F, 7.0},
            {20, F, 5.0},  {24, I, 2006},  {28, I, 0},    {32, F, 0.0}, {36, F, 500.0},
            {40, F, 0.0},  {44, F, static_cast<double>(0.35f)}, {48, F, 0.0}, {52, I, 3}};
}

std::vector<G> reverb2Golden() {
    std::vector<G> g = {{0, F, 600.0}, {4, F, 5.0}, {8, F, 70.0}, {120, F, 2.0}, {124, F, 5.0}};
    slot(g, 12, 170.0, 7.0, 0.7f, 2);
    slot(g, 48, 350.0, 3.0, 0.5f, 1);
    slot(g, 84, 1500.0, 6.0, 0.5f, 1);
    return g;
}
}  // namespace

// The tails fall by the tap feedback (0.77 .. 0.87 a pass of 25 ms) and the
// echo by 0.7 a pass of 370 ms: the double instance's flush is minutes
// away, so the tails are checked to die away; silence into a fresh module
// gives exact zeros (test_reverb_effects).
KOR_MODULE_CONFORMANCE(Fx02, .name = "fx_02", .golden = fx02Golden(), .tailSeconds = 14.0, .settlesToZero = false,
                       .stereoOffset = true)
KOR_MODULE_CONFORMANCE(FxVolume, .name = "fx_volume", .golden = fxVolumeGolden(), .tailSeconds = 8.0,
                       .settlesToZero = false, .stereoOffset = true)
// The voice's read position and the phaser's sweep follow oscillator phases
// summed per sample, whose rounding differs between the precisions.
KOR_MODULE_CONFORMANCE(Reverb2, .name = "reverb_2", .golden = reverb2Golden(), .tailSeconds = 8.0,
                       .settlesToZero = false, .agreeDb = -80.0, .stereoOffset = true)
// The all-pass states near the unit circle reach the double flush about 3 s
// after a burst.
KOR_MODULE_CONFORMANCE(Fx03, .name = "fx_03", .golden = fx03Golden(), .tailSeconds = 5.0, .agreeDb = -70.0,
                       .stereoOffset = true)
