// What the real-time promise asks of every module of the catalogue, not only
// of those with a conformance line of their own: every control of the table
// set on an audio-thread scope after prepare allocates nothing, and extreme
// knob values and payloads, one at a time and all together, never make the
// module's own output non-finite (checked at the module's output, before any
// engine guard), in both precisions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korCatalogueNames.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"

namespace {

class CatalogueRealtime : public testing::TestWithParam<std::string> {
protected:
    korConformanceSpec spec() const {
        korConformanceSpec s;
        s.name = GetParam().c_str();
        return s;
    }
};

TEST_P(CatalogueRealtime, SettersAllocateNothingOnTheAudioThread) { korConformanceSetterNoAllocation(spec()); }

TEST_P(CatalogueRealtime, ExtremeKnobsAndPayloadsGiveFiniteOutput) { korConformanceKnobFuzz(spec()); }

TEST_P(CatalogueRealtime, ExtremeValuesTogetherGiveFiniteOutput) {
    korConformanceExtremeValues(spec());
}

TEST(CatalogueRealtimeList, TheWholeCatalogueIsCovered) { EXPECT_GT(korCatalogueNames().size(), 80u); }

INSTANTIATE_TEST_SUITE_P(Modules, CatalogueRealtime, testing::ValuesIn(korCatalogueNames()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
