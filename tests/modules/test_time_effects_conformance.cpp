// The delays and modulation effects under the module conformance suite, with
// their golden default payloads.
#include <cmath>

#include "kit/korModuleConformance.h"

namespace {
using G = korGoldenField;
constexpr auto F = korGolden::Float;
constexpr auto I = korGolden::Int;

// Levels 0.25^k, low passes 16000 x 0.5^k Hz, high passes 40 x 1.5^k Hz.
std::vector<G> multiTapGolden() {
    std::vector<G> g;
    for (int k = 0; k < 5; ++k) {
        g.push_back({4 * k, F, std::pow(0.25, k)});
        g.push_back({28 + 36 * k, F, 16000.0 * std::pow(0.5, k)});
        g.push_back({28 + 36 * k + 8, F, static_cast<double>(0.7f)});
        g.push_back({28 + 36 * k + 16, I, 4});
        g.push_back({208 + 36 * k, F, static_cast<double>(static_cast<float>(40.0 * std::pow(1.5, k)))});
        g.push_back({208 + 36 * k + 8, F, static_cast<double>(0.7f)});
        g.push_back({208 + 36 * k + 16, I, 5});
    }
    const std::vector<G> rest = {{20, F, 3.0}, {24, F, 300.0}, {388, F, 1.5}, {392, F, 25.0}};
    g.insert(g.end(), rest.begin(), rest.end());
    return g;
}
}  // namespace

// Echoes fall by the feedback (0.3) per pass of the chain: the tail reaches
// the flush of the double instance only after minutes, so it is checked to
// die away (silence in still gives exact zeros in both).
KOR_MODULE_CONFORMANCE(Delay, .name = "delay", .golden = multiTapGolden(), .tailSeconds = 12.0,
                       .settlesToZero = false)
KOR_MODULE_CONFORMANCE(Delay2, .name = "delay2", .golden = multiTapGolden(), .tailSeconds = 12.0,
                       .settlesToZero = false)
KOR_MODULE_CONFORMANCE(StereoDelay, .name = "stereo_delay",
                       .golden = {{0, F, 0.0}, {4, F, 0.0}, {8, F, 0.0}, {12, F, 0.0}, {16, I, 2006}})
// After a burst the valve halves' coupling states converge on each other
// slowly: the tail is checked to die away (silence in gives exact zeros).
KOR_MODULE_CONFORMANCE(FxTremolo, .name = "fx_tremolo",
                       .golden = {{0, F, 6.0}, {4, F, 7.0}, {8, F, 0.0}, {12, F, 0.0}, {20, I, 2006}},
                       .settlesToZero = false)
namespace {
std::vector<G> chorusGolden() {
    return {{0, F, static_cast<double>(0.1f)}, {4, F, 2.0},     {8, F, 4.0},     {12, F, 20.0},   {16, F, 200.0},
            {20, F, 9.0},                      {24, F, 90.0},   {28, F, 5.0},    {32, F, 278.0},  {36, F, 6.0},
            {40, F, 0.5},                      {48, I, 2},      {68, F, 1678.0}, {72, F, 16.0},   {76, F, 0.5},
            {84, I, 3},                        {104, F, 5678.0}, {112, F, static_cast<double>(0.7f)}, {120, I, 4}};
}
}  // namespace
// The feedback (0.38 a pass of 20 ms) reaches the double instance's flush
// after about 15 s.
KOR_MODULE_CONFORMANCE(Chorus, .name = "chorus", .golden = chorusGolden(), .tailSeconds = 20.0, .stereoOffset = true)
namespace {
std::vector<G> flangerGolden() {
    std::vector<G> g = {{704, F, 0.0}};
    const double a[] = {static_cast<double>(0.1f), 6.0, 6.0, 5.0, 200.0, 9.0, 100.0, 5.0};
    const double b[] = {static_cast<double>(0.1f * 2.71f), static_cast<double>(6.0f * 0.67f),
                        static_cast<double>(6.0f * -0.85f), static_cast<double>(5.0f * 0.39f), 200.0, 9.0, 45.0, 5.0};
    for (int s = 0; s < 2; ++s) {
        const int at = 352 * s;
        for (int k = 0; k < 8; ++k) g.push_back({at + 4 * k, F, s == 0 ? a[k] : b[k]});
        const std::vector<G> rest = {{at + 32, F, 278.0},  {at + 40, F, 0.5}, {at + 48, I, 2},
                                     {at + 68, F, 1678.0}, {at + 76, F, 0.5}, {at + 84, I, 3},
                                     {at + 104, F, 5678.0}, {at + 112, F, static_cast<double>(0.7f)},
                                     {at + 120, I, 3},     {at + 140, F, s == 0 ? 7.0 : 2.0},
                                     {at + 144, F, s == 0 ? 4.0 : 10.0}, {at + 148, F, s == 0 ? 8.0 : 5.0},
                                     {at + 152, F, 5.0},   {at + 156, I, s == 0 ? 1.0 : 0.0}};
        g.insert(g.end(), rest.begin(), rest.end());
    }
    return g;
}
}  // namespace
// Two feedback loops around tone stacks driven at 10 times the delayed
// signal: the float instance's rounding stays near -79 dB of the double's.
KOR_MODULE_CONFORMANCE(Flanger, .name = "flanger", .golden = flangerGolden(), .tailSeconds = 20.0, .agreeDb = -70.0,
                       .stereoOffset = true)
