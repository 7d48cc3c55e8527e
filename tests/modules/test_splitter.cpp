// The splitter and merger modules: their catalogue records, the merger's mix
// by measurement (weights, pans, polarity, mono and stereo), the property
// record as preset payload, and the group in a real engine's chain.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "kit/korTestKit.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/core/korPresetHeader.h"
#include "primitives/korAudioPlugin/engine/korEngineTestSupport.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

// Gathers what the module's registration function appends and hands back the record only when
// there is exactly one. An unknown name, or a registration that adds none or several, gives a
// value-initialised record instead.
MODULE_CORE_INFO recordOf(const char* name) {
    std::vector<MODULE_CORE_INFO> c;
    korModuleRegisterFn fn = korFindModuleRegistration(name);
    if (fn) fn(c);
    return c.size() == 1 ? c[0] : MODULE_CORE_INFO{};
}

// T picks the precision of the instance. The caller owns the result, and the callers test it for
// null before use.
template <typename T>
std::unique_ptr<Ux_miscCoreAccess> make(const char* name, Ux_miscNativeAccess* engine) {
    return korCreateRegisteredModule<T>(name, engine);
}

}  // namespace

TEST(Splitter, CatalogueRecordsAndIdentity) {
    korTestEngine engine;
    // The two splitters stay out of the chooser because inserting the merge brings them along, as
    // the engine test at the end shows.
    const struct {
        const char* name;
        int32_t type;
        bool shown;
    } rows[] = {{"utl_splitter_a", 1, false}, {"utl_splitter_b", 2, false}, {"utl_splitter_merge", 3, true}};
    for (const auto& row : rows) {
        const MODULE_CORE_INFO r = recordOf(row.name);
        EXPECT_EQ(r.name, row.name);
        EXPECT_EQ(r.category, KOR_CATEGORY_TOOLS);
        EXPECT_EQ(r.showInChooser, row.shown);
        std::unique_ptr<Ux_miscCoreAccess> both[2] = {make<float>(row.name, &engine), make<double>(row.name, &engine)};
        for (auto& m : both) {
            ASSERT_NE(m, nullptr);
            EXPECT_STREQ(m->getName(), row.name);
            EXPECT_EQ(m->getSplitterType(), row.type);
            EXPECT_EQ(m->getCategory(), KOR_CATEGORY_TOOLS);
            EXPECT_EQ(m->getPresetSize(), 80);
            m->resetChannelMode();
            EXPECT_EQ(m->getChannelMode(), KOR_CHANNEL_MODE_STEREO);
        }
    }
}

template <typename T>
class Merge : public ::testing::Test {
protected:
    // A fatal failure in here makes gtest skip the test body, so the tests may dereference merge
    // without a check of their own.
    void SetUp() override {
        merge = make<T>("utl_splitter_merge", &engine);
        ASSERT_NE(merge, nullptr);
        merge->resetPreset();
        merge->prepare();
        // Each channel of each chain has its own frequency and level, so swapped channels or
        // swapped chains show up as a large error.
        a.sine(0, 440.0, 44100.0, 0.5);
        a.sine(1, 660.0, 44100.0, 0.4);
        b.sine(0, 1000.0, 44100.0, 0.3);
        b.sine(1, 1500.0, 44100.0, 0.2);
    }
    // Mixes and returns, per channel, the worst error against wA A + wB B.
    double check(int32_t channels, const double (&wA)[2], const double (&wB)[2]) {
        // The output buffer is new for every call, so no result carries over from an earlier mix.
        // With one channel only index 0 of the weights is read.
        korTestBuffers<T> out(kFrames);
        merge->mergeChains(a.get(), b.get(), out.get(), kFrames, channels);
        double worst = 0.0;
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < kFrames; ++i)
                worst = std::max(worst, std::fabs(static_cast<double>(out.at(c, i)) -
                                                  (wA[c] * a.at(c, i) + wB[c] * b.at(c, i))));
        return worst;
    }
    static constexpr int32_t kFrames = 512;
    // Declared before merge, so it is destroyed after the module that was created with its
    // address.
    korTestEngine engine;
    std::unique_ptr<Ux_miscCoreAccess> merge;
    korTestBuffers<T> a{kFrames}, b{kFrames};
};

using Precisions = ::testing::Types<float, double>;
// Every Merge test runs once per precision. The fixture is a dependent base there, hence the
// this-> in front of its members.
TYPED_TEST_SUITE(Merge, Precisions);

TYPED_TEST(Merge, WeightsPansAndPolarity) {
    auto& m = *this->merge;
    // The expected mix is computed in double, so the float run needs room for single-precision
    // rounding.
    const double tol = std::is_same_v<TypeParam, float> ? 1e-6 : 1e-12;
    EXPECT_LT(this->check(2, {0.5, 0.5}, {0.5, 0.5}), tol);  // defaults: the average
    EXPECT_LT(this->check(1, {0.5, 0.5}, {0.5, 0.5}), tol);

    struct Case {
        float mix, panA, panB;
        bool inverted;
        double wA[2], wB[2], monoA, monoB;
    };
    // Chain A weighs 1 - mix/100 and chain B mix/100; a pan p scales left by 2(1 - p/100) and
    // right by 2p/100. For mix 50, pan B 25, inverted: 0.5 x 1.5 = 0.75 left and 0.5 x 0.5 = 0.25
    // right, both negated. Mix is not held to 100: 150 gives A -0.5 and B 1.5.
    const Case cases[] = {
        {0, 50, 50, false, {1, 1}, {0, 0}, 1, 0},
        {100, 50, 50, false, {0, 0}, {1, 1}, 0, 1},
        {100, 50, 50, true, {0, 0}, {-1, -1}, 0, -1},
        {50, 0, 50, false, {1, 0}, {0.5, 0.5}, 0.5, 0.5},
        {50, 100, 50, false, {0, 1}, {0.5, 0.5}, 0.5, 0.5},
        {50, 50, 25, true, {0.5, 0.5}, {-0.75, -0.25}, 0.5, -0.5},
        {150, 50, 50, false, {-0.5, -0.5}, {1.5, 1.5}, -0.5, 1.5},
    };
    for (const Case& c : cases) {
        // All four controls are set in each row, so nothing is left from the row before. They act
        // on the next mergeChains without a new prepare, unlike a stored record.
        m.setParameterFloat(141, c.mix);
        m.setParameterFloat(230, c.panA);
        m.setParameterFloat(231, c.panB);
        m.setParameterBool(19, c.inverted);
        EXPECT_LT(this->check(2, c.wA, c.wB), tol) << c.mix << " " << c.panA << " " << c.panB;
        // In a mono run the pans play no part.
        EXPECT_LT(this->check(1, {c.monoA, 0}, {c.monoB, 0}), tol) << c.mix << " " << c.panA;
        float f = 0;
        // Starts as the opposite of the expected value, so a getter that answers true without
        // writing still fails.
        bool on = !c.inverted;
        EXPECT_TRUE(m.getParameterFloat(141, &f));
        EXPECT_EQ(f, c.mix);
        EXPECT_TRUE(m.getParameterBool(19, &on));
        EXPECT_EQ(on, c.inverted);
    }

    // Inverted chain B against an identical chain A at mix 50: silence.
    m.setParameterFloat(141, 50);
    m.setParameterFloat(230, 50);
    m.setParameterFloat(231, 50);
    m.setParameterBool(19, true);
    korTestBuffers<TypeParam> out(this->kFrames);
    for (int32_t channels : {1, 2}) {
        // The weights are +0.5 and -0.5 on the same samples, which cancel without rounding, so the
        // comparison is with exact zero.
        m.mergeChains(this->a.get(), this->a.get(), out.get(), this->kFrames, channels);
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < this->kFrames; ++i) ASSERT_EQ(out.at(c, i), TypeParam(0));
    }
    // Nothing beyond the frames asked for is written; other ids are refused.
    out.fill(0, TypeParam(9));
    // Ten frames fill indices 0 to 9; index 10 must still hold the marker.
    m.mergeChains(this->a.get(), this->b.get(), out.get(), 10, 1);
    EXPECT_EQ(out.at(0, 10), TypeParam(9));
    EXPECT_FALSE(m.setParameterFloat(142, 1.0f));
    float f = 0;
    EXPECT_FALSE(m.getParameterFloat(142, &f));
}

TYPED_TEST(Merge, StoredValuesAreSanitisedAtPrepare) {
    auto& m = *this->merge;
    // A stored infinite pan acts as 0.5: pA = 0.01.
    uint8_t payload[80] = {};
    // Record layout, little-endian: mix at 0, pan A at 4, pan B at 8, the inversion flag at 12,
    // then 64 reserved bytes.
    korPutLE<float>(payload + 0, 50.0f);
    korPutLE<float>(payload + 4, std::numeric_limits<float>::infinity());
    korPutLE<float>(payload + 8, 50.0f);
    korPutLE<int32_t>(payload + 12, 0);
    EXPECT_EQ(m.OnSetPreset(payload, 80), 1);
    // The new record takes effect at the next prepare.
    const double tol = std::is_same_v<TypeParam, float> ? 1e-6 : 1e-12;
    // Still the weights of the prepare in SetUp; had the new pan acted already, A would weigh
    // 0.995 on the left.
    EXPECT_LT(this->check(2, {0.5, 0.5}, {0.5, 0.5}), tol);
    m.unprepare();
    m.prepare();
    // Pan 0.5 gives A 1.99 x 0.5 = 0.995 on the left and 0.01 x 0.5 = 0.005 on the right.
    EXPECT_LT(this->check(2, {(2.0 - 0.01) * 0.5, 0.01 * 0.5}, {0.5, 0.5}), 1e-6);
    float f = 0;
    EXPECT_TRUE(m.getParameterFloat(230, &f));
    // The getter reports the replacement, not the infinity that was stored.
    EXPECT_EQ(f, 0.5f);
}

TYPED_TEST(Merge, SplittersKeepTheirRecordButAnswerNoParameter) {
    for (const char* name : {"utl_splitter_a", "utl_splitter_b", "utl_splitter_merge"}) {
        auto m = make<TypeParam>(name, &this->engine);
        m->resetPreset();
        if (m->getSplitterType() != 3) {
            EXPECT_FALSE(m->setParameterFloat(141, 20.0f));
            float f = -1;
            EXPECT_FALSE(m->getParameterFloat(141, &f));
        }
        uint8_t payload[80];
        // The values run from 1 to 238 without wrapping, so all 80 bytes differ and a shifted or
        // dropped byte is noticed.
        for (int i = 0; i < 80; ++i) payload[i] = static_cast<uint8_t>(i * 3 + 1);
        std::vector<uint8_t> block(static_cast<size_t>(korPresetHeaderSize(KOR_PRESET_BLOCK_LONG)) + 80);
        auto full = m->getPresetBlock(KOR_PRESET_BLOCK_LONG);
        // The header comes from the module's own block; only the payload behind it is exchanged.
        std::memcpy(block.data(), full.get(), block.size() - 80);
        std::memcpy(block.data() + block.size() - 80, payload, 80);
        m->setPresetBlock(block.data(), static_cast<int32_t>(block.size()), KOR_PRESET_BLOCK_LONG);
        auto again = m->getPresetBlock(KOR_PRESET_BLOCK_LONG);
        // No prepare has run since the block was set, so even meaningless floats must come back
        // byte for byte.
        EXPECT_EQ(std::memcmp(again.get(), block.data(), block.size()), 0) << name;
        // Defaults on reset: 50, 50, 50, not inverted; the reserved bytes stay.
        m->resetPreset();
        auto reset = m->getPresetBlock(KOR_PRESET_BLOCK_LONG);
        const uint8_t* p = reset.get() + block.size() - 80;
        EXPECT_EQ(korGetLE<float>(p), 50.0f);
        EXPECT_EQ(korGetLE<float>(p + 4), 50.0f);
        EXPECT_EQ(korGetLE<float>(p + 8), 50.0f);
        EXPECT_EQ(korGetLE<int32_t>(p + 12), 0);
        EXPECT_EQ(std::memcmp(p + 16, payload + 16, 64), 0) << name;
    }
}

TEST(SplitterInEngine, InsertedMergeForksAndJoinsTheChain) {
    korTestNative<double, 1> e;
    e.LoadModuleCoreCategories();
    e.LoadModuleCoreList();
    ASSERT_TRUE(e.prepareProcessing());
    ASSERT_TRUE(e.insertModuleLast(e.findModuleCore("utl_splitter_merge")));
    // One insertion yields three modules, with both splitters ahead of the merge.
    ASSERT_EQ(e.getModuleCount(), 3);
    EXPECT_STREQ(e.getModules()[0]->getName(), "utl_splitter_a");
    EXPECT_STREQ(e.getModules()[1]->getName(), "utl_splitter_b");
    EXPECT_STREQ(e.getModules()[2]->getName(), "utl_splitter_merge");
    // Nothing in either chain: the mix of two copies is the signal itself.
    std::vector<float> l(256, 0.3f), r(256, -0.2f);
    // Processing is in place, so the input must be refilled before each block or the output would
    // be fed back in. Only the last of the 10240 frames is checked, well after any fade at the
    // start.
    for (int i = 0; i < 40; ++i) {
        std::fill(l.begin(), l.end(), 0.3f);
        std::fill(r.begin(), r.end(), -0.2f);
        float* b[2] = {l.data(), r.data()};
        e.processNonInterleaved(b, b, 256);
    }
    EXPECT_NEAR(l.back(), 0.3f, 1e-6);
    EXPECT_NEAR(r.back(), -0.2f, 1e-6);
    // Deleting the merge takes its two splitters with it.
    e.deleteModule(e.getModules()[2]);
    EXPECT_EQ(e.getModuleCount(), 0);
}

#include "kit/korModuleConformance.h"

namespace {
// The same defaults at the same offsets as the reset check above; one table serves all three
// modules because they share the record layout.
const std::vector<korGoldenField> kSplitterGolden = {
    {0, korGolden::Float, 50.0}, {4, korGolden::Float, 50.0}, {8, korGolden::Float, 50.0}};
}
KOR_MODULE_CONFORMANCE(SplitterA, .name = "utl_splitter_a", .golden = kSplitterGolden)
KOR_MODULE_CONFORMANCE(SplitterB, .name = "utl_splitter_b", .golden = kSplitterGolden)
KOR_MODULE_CONFORMANCE(SplitterMerge, .name = "utl_splitter_merge", .golden = kSplitterGolden)
