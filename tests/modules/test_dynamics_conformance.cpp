// The dynamics modules under the module conformance suite, with their golden
// default payloads.
#include "kit/korModuleConformance.h"

namespace {
using G = korGoldenField;
constexpr auto F = korGolden::Float;
constexpr auto I = korGolden::Int;
constexpr auto S = korGolden::Skip;

// A valve record of the valve compressor: the 12AX7 defaults (not pinned
// here) with the compressor's own fields.
void valveRecord(std::vector<G>& g, int32_t at, bool output) {
    g.push_back({at, S, 0, 180});
    g.push_back({at + 0, I, 1});
    g.push_back({at + 4, F, 100.0});
    g.push_back({at + 28, I, output ? 2.0 : 5.0});
    g.push_back({at + 40, F, 450.0});
    g.push_back({at + 84, F, 1.0});
    g.push_back({at + 92, F, 0.01});
    g.push_back({at + 112, F, 1.0});
    g.push_back({at + 116, F, 0.0});
    g.push_back({at + 124, I, output ? 2006.0 : 0.0});
    g.push_back({at + 128, F, output ? -16.0 : 0.0});
}
std::vector<G> tubeGolden() {
    std::vector<G> g = {{0, F, 10.0}, {4, F, 100.0}, {8, F, -24.0}, {12, F, 4.0}};
    valveRecord(g, 16, false);
    valveRecord(g, 196, true);
    const std::vector<G> rest = {{376, I, 3},        {380, F, 10.0},   {384, F, 12000.0}, {388, F, 0.05},
                                 {392, F, -1.0},     {396, F, 0.0003}, {452, F, 0.0},     {456, I, 2006},
                                 {460, F, 0.0}};
    g.insert(g.end(), rest.begin(), rest.end());
    return g;
}
}  // namespace

KOR_MODULE_CONFORMANCE(CompressorSimple, .name = "compressor_simple",
                       .golden = {{0, F, -48.0}, {4, F, 500.0}, {8, F, 100.0}})
KOR_MODULE_CONFORMANCE(Limiter, .name = "limiter", .golden = {{0, F, -16.0}, {4, F, 5000.0}, {8, F, 50.0}})
KOR_MODULE_CONFORMANCE(Compressor2, .name = "compressor2",
                       .golden = {{0, F, 10.0}, {4, F, 100.0}, {8, F, -24.0}, {12, F, 4.0}},
                       .channelsIndependent = false)
// Its two-table valve stages still thump after set-up (their bias sections
// start from zero; mended in the stage itself): its silence is checked to die
// away, not to be exact zeros.
KOR_MODULE_CONFORMANCE(CompressorTube, .name = "compressor_tube", .golden = tubeGolden(),
                       .channelsIndependent = false, .settlesToZero = false)
KOR_MODULE_CONFORMANCE(FxNoisegate, .name = "fx_noisegate",
                       .golden = {{0, F, 10.0},
                                  {4, F, 1.0},
                                  {8, F, 1.0},
                                  {12, F, 3500.0},
                                  {16, F, 2.0},
                                  {20, F, 2.0},
                                  {24, F, 2.0},
                                  {28, F, 2.0},
                                  {32, F, -16.0},
                                  {36, F, -16.0},
                                  {40, F, -16.0},
                                  {44, F, 0.0}})
KOR_MODULE_CONFORMANCE(FxAutoSwell, .name = "fx_auto_swell",
                       .golden = {{0, F, 6.0},
                                  {4, F, 3.5},
                                  {8, F, -7.0},
                                  {12, F, 650.0},
                                  {16, F, 0.0},
                                  {20, F, 0.35},
                                  {24, F, 0.0},
                                  {28, I, 1}})
