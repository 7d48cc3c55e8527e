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
// Its 15 Hz high pass takes about 7 s to bring a double tail to the flush
// threshold.
KOR_MODULE_CONFORMANCE(PedOd2, .name = "ped_od2",
                       .golden = {{0, F, 723.0},   {8, F, 0.5},     {16, I, 5},     {36, F, 3.0},   {40, F, 1023.0},
                                  {48, F, 0.5},    {56, I, 4},      {76, F, 100.0}, {84, F, 0.5},   {92, I, 5},
                                  {112, F, 190.0}, {120, F, 0.5},   {128, I, 2},    {148, F, 783.0}, {156, F, 0.5},
                                  {164, I, 5},     {184, F, 5.0},   {188, F, 5.0},  {192, F, 5.0},  {200, I, 2},
                                  {332, F, 0.0},   {336, F, 100.0}},
                       .tailSeconds = 10.0)
// Its saturator's leaky integrator (0.999 per sample at 44.1 kHz) takes
// some 16 s to bring a double tail down to the flush threshold.
KOR_MODULE_CONFORMANCE(PedWah2, .name = "ped_wah2", .golden = {{0, F, 0.0}, {4, F, 0.0}, {8, F, 0.1}},
                       .tailSeconds = 20.0, .agreeDb = -60.0)
KOR_MODULE_CONFORMANCE(Wah, .name = "wah",
                       .golden = {{0, F, 200.0},  {4, F, 1.5},  {8, F, 1500.0}, {12, F, 1.6},
                                  {16, I, 0},     {20, I, 0},   {24, F, 2.0},   {28, F, 0.0},
                                  {32, F, 2.0},   {36, F, 7.0}, {40, F, 0.0},   {44, F, 100.0}},
                       .agreeDb = -60.0)
KOR_MODULE_CONFORMANCE(TrebleBooster, .name = "treblebooster", .golden = {{0, F, 5.0}, {4, F, 5.0}, {8, F, 5.0}},
                       .agreeDb = -60.0)
KOR_MODULE_CONFORMANCE(PedQmb04, .name = "ped_qmb04",
                       .golden = {{0, F, 3.0}, {4, F, 3.0}, {8, F, 100.0}, {12, F, 0.0}, {16, F, -0.5}},
                       .tailSeconds = 20.0, .agreeDb = -60.0)
KOR_MODULE_CONFORMANCE(PedQmb03, .name = "ped_qmb03",
                       .golden = {{0, F, 3.0}, {4, F, 0.0}, {8, F, 0.0}, {12, F, 5.0}, {16, F, 100.0}, {20, F, 0.0}},
                       .tailSeconds = 10.0, .agreeDb = -60.0)
