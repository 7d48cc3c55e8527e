// The equalisers under the module conformance suite, with their golden
// default payloads.
#include "kit/korModuleConformance.h"

namespace {
using G = korGoldenField;
constexpr auto F = korGolden::Float;
constexpr auto I = korGolden::Int;

// n bands: enable codes 0, second-order codes 2006, band records at `bands`.
std::vector<G> eqGolden(int n, int32_t bands, const std::vector<double>& hz) {
    std::vector<G> g;
    // The enable codes come first and the second-order codes after them, each run 4 * n bytes
    // long, so `bands` has to be 8 * n: 24 for three bands, 64 for eight.
    for (int b = 0; b < n; ++b) {
        g.push_back({4 * b, I, 0.0});
        g.push_back({4 * n + 4 * b, I, 2006.0});
        // Records lie 36 bytes apart: with `bands` at 24 the second band starts at 60. Bytes 20 to
        // 35 of a record get no expected value here.
        const int32_t at = bands + 36 * b;
        g.push_back({at, F, hz[static_cast<size_t>(b)]});
        g.push_back({at + 4, F, 0.0});
        // This is 0.7f widened, about 0.699999988, not the double 0.7, so it equals what a float
        // field can hold.
        g.push_back({at + 8, F, static_cast<double>(0.7f)});
        g.push_back({at + 12, F, 0.0});
        g.push_back({at + 16, I, 1.0});
    }
    return g;
}
}  // namespace

KOR_MODULE_CONFORMANCE(Fx01, .name = "fx_01", .golden = eqGolden(3, 24, {600.0, 1000.0, 1000.0}))
KOR_MODULE_CONFORMANCE(Eq8, .name = "eq8", .golden = eqGolden(8, 64, std::vector<double>(8, 1000.0)))

namespace {
std::vector<G> graphicGolden() {
    const double hz[8] = {115, 250, 500, 700, 1000, 1400, 2800, 6200};
    const float q[8] = {0.5f, 0.5f, 0.7f, 1.0f, 0.5f, 1.4f, 0.33f, 0.5f};
    const int32_t kind[8] = {2, 1, 1, 1, 1, 1, 1, 3};
    const float boost[8] = {1.0f, 0.5f, 0.5f, 0.5f, 0.3f, 0.3f, 0.5f, 1.0f};
    const float cut[8] = {1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.5f, 0.5f, 1.0f};
    std::vector<G> g;
    for (int b = 0; b < 8; ++b) {
        const int32_t at = 36 * b;
        g.push_back({at, F, hz[b]});
        g.push_back({at + 4, F, 0.0});
        g.push_back({at + 8, F, static_cast<double>(q[b])});
        g.push_back({at + 12, F, 0.0});
        g.push_back({at + 16, I, static_cast<double>(kind[b])});
        // The eight 36-byte records end at 288, where the boost values begin; those take 32 bytes,
        // which puts the cut values at 320.
        g.push_back({288 + 4 * b, F, static_cast<double>(boost[b])});
        g.push_back({320 + 4 * b, F, static_cast<double>(cut[b])});
    }
    return g;
}
}  // namespace

KOR_MODULE_CONFORMANCE(FxGr8, .name = "fx_gr8", .golden = graphicGolden())
