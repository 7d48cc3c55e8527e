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
    for (int b = 0; b < n; ++b) {
        g.push_back({4 * b, I, 0.0});
        g.push_back({4 * n + 4 * b, I, 2006.0});
        const int32_t at = bands + 36 * b;
        g.push_back({at, F, hz[static_cast<size_t>(b)]});
        g.push_back({at + 4, F, 0.0});
        g.push_back({at + 8, F, static_cast<double>(0.7f)});
        g.push_back({at + 12, F, 0.0});
        g.push_back({at + 16, I, 1.0});
    }
    return g;
}
}  // namespace

KOR_MODULE_CONFORMANCE(Fx01, .name = "fx_01", .golden = eqGolden(3, 24, {600.0, 1000.0, 1000.0}))
KOR_MODULE_CONFORMANCE(Eq8, .name = "eq8", .golden = eqGolden(8, 64, std::vector<double>(8, 1000.0)))
