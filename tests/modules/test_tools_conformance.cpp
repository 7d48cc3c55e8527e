// The tool modules under the module conformance suite, with their golden
// default payloads.
#include "kit/korModuleConformance.h"

namespace {
constexpr auto F = korGolden::Float;
constexpr auto I = korGolden::Int;
// The upper word of the float64 440.0 (its lower word is 0).
constexpr double k440High = 1081835520.0;
}  // namespace

KOR_MODULE_CONFORMANCE(UtlTuner, .name = "utl_tuner", .golden = {{0, I, 0}, {4, I, k440High}, {8, I, 0}})
KOR_MODULE_CONFORMANCE(UtlLevels, .name = "utl_levels", .golden = {{0, F, 0.0}})
KOR_MODULE_CONFORMANCE(UtlStereoLevels, .name = "utl_stereo_levels", .golden = {{0, F, 0.0}, {4, F, 0.0}})
KOR_MODULE_CONFORMANCE(UtlMultiTuner, .name = "utl_multi_tuner",
                       .golden = {{0, I, 0}, {4, I, k440High}, {8, I, 0}, {12, I, 19}, {16, I, 24}, {20, I, 29},
                                  {24, I, 34}, {28, I, 38}, {32, I, 43}})
KOR_MODULE_CONFORMANCE(UtlFanalyzer, .name = "utl_fanalyzer",
                       .golden = {{0, F, 6.0}, {4, F, 0.0}, {8, I, 0}, {12, I, 2006}})
// Its bass sections take about 3.5 s to bring a double tail to the flush
// threshold.
KOR_MODULE_CONFORMANCE(UtlTonestack, .name = "utl_tonestack",
                       .golden = {{0, F, 5.0}, {4, F, 5.0}, {8, F, 5.0}, {12, F, 5.0}, {16, I, 1}},
                       .tailSeconds = 5.0)
// The valve record (bytes 4 .. 183) holds the stage's own defaults. The
// stage's slowest section (about 4 Hz) takes some 29 s to bring a double
// tail down to the flush threshold.
KOR_MODULE_CONFORMANCE(UtlTube, .name = "utl_tube",
                       .golden = {{0, F, 0.0}, {4, korGolden::Skip, 0.0, 180}, {184, F, -16.0}},
                       .tailSeconds = 32.0)
