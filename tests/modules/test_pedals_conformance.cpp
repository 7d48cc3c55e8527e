// The pedals under the module conformance suite, with their golden default
// payloads.
#include "kit/korModuleConformance.h"

namespace {
using G = korGoldenField;
constexpr auto F = korGolden::Float;
constexpr auto I = korGolden::Int;
}  // namespace

// The 36 Hz tone shelf decays slowly: in double precision its tail takes
// about 3 s to reach the flush threshold.
KOR_MODULE_CONFORMANCE(PedOd1, .name = "ped_od1",
                       .golden = {{0, F, 2.0}, {4, F, 5.0}, {8, F, 0.0}, {12, I, 0}, {16, F, 100.0}, {20, F, 0.0},
                                  {24, F, 0.0}},
                       .tailSeconds = 6.0)
