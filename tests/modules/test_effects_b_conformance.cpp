// The convolution reverb, the octave divider, the vibrato and the valve
// distortion pedal under the module conformance suite, with their golden
// default payloads.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/korModuleConformance.h"

namespace {
using G = korGoldenField;
constexpr auto F = korGolden::Float;
constexpr auto I = korGolden::Int;
constexpr auto S = korGolden::Skip;

// Four characters of a stored name as the int32 they make in the record.
double chars(const char* four) {
    int32_t v;
    std::memcpy(&v, four, 4);
    return static_cast<double>(v);
}

std::vector<G> qmb01Golden() {
    std::vector<G> g = {
        {0, F, 723.0},     {8, F, 0.5},          {16, I, 5},   {36, F, 3.0},
        {40, F, 2323.0},   {48, F, 0.25},        {56, I, 1},   {76, F, 5.0},
        {84, F, 0.5},      {92, I, 5},           {112, F, 2340.0}, {116, F, 4.0},
        {120, F, 0.25},    {128, I, 1},          {148, F, 5.0}, {152, F, 5.0},
        {156, F, 5.0},     {164, I, 3},          {300, F, 1.5}, {304, F, 0.5},
        {308, I, 2},       {376, F, 4.5},        {380, F, 0.5}, {452, F, 2.0},
        {456, F, 0.5},     {1004, F, 0.5},       {1008, I, 1},  {1076, F, 100.0},
    };
    // The valve records: the type's defaults (checked apart), with the plate
    // supply, the clip softness and the stage attenuation set here.
    const int32_t type[3] = {2, 2, 1};
    const double attenuation[3] = {-6.0, -3.0, -7.0};
    for (int k = 0; k < 3; ++k) {
        const int32_t at = 460 + 180 * k;
        g.push_back({at, S, 0.0, 180});
        g.push_back({at, I, static_cast<double>(type[k])});
        g.push_back({at + 40, F, 50.0});
        g.push_back({at + 84, F, 1.0});
        g.push_back({at + 116, F, attenuation[k]});
    }
    return g;
}
}  // namespace

// The room's tail is 2.2 s at half the rate, after the convolver's own
// latency and its equaliser's decay.
KOR_MODULE_CONFORMANCE(Reverb3, .name = "reverb_3",
                       .golden = {{0, I, chars("Defa")}, {4, I, chars("ult.")}, {8, I, chars("ewav")},
                                  {256, I, 2006}, {260, I, 2006}, {264, F, 1.0}},
                       .tailSeconds = 6.0)
// The band pass rings down slowly after a burst and the divider's level
// falls to 0 one analysis frame after the last accepted cycle. Where the
// band-passed signal crosses zero within rounding, the two precisions
// toggle the square wave a sample apart: they agree to about -61 dB.
KOR_MODULE_CONFORMANCE(FxOctapus, .name = "fx_octapus",
                       .golden = {{0, F, -3.0}, {4, F, -3.0}, {8, F, 150.0}, {12, F, static_cast<double>(0.7f)}},
                       .tailSeconds = 10.0, .agreeDb = -55.0)
// Channel 1's LFO runs half a period ahead of channel 0's. In Tube mode
// (the default) the valve stage starts with its bias transient, so silence
// only has to die away; Digital mode gives exact zeros (test_pedals_b).
KOR_MODULE_CONFORMANCE(Vibrato, .name = "vibrato", .golden = {{0, F, 3.0}, {4, F, 3.0}, {12, I, 2006}},
                       .settlesToZero = false, .stereoOffset = true)
// The transformer's core integrator and the valves' coupling let a burst
// die away over many seconds far below -160 dB rather than to exact zeros
// within the suite's tail; silence from a prepared pedal is exact zeros
// (test_pedals_b).
KOR_MODULE_CONFORMANCE(PedQmb01, .name = "ped_qmb01", .golden = qmb01Golden(), .settlesToZero = false)
