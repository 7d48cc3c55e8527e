// pre_m13: the m13 family's preamp without modelling of its own. Its default
// block is amp_m13's, byte for byte (new, and rewritten over a used record);
// every control its panel sets is stored in the family record's field and
// read back sanitised (the reverb amount as ten times the stored mix); ids it
// does not know are refused untouched; the audio passes bit-exact; the
// conformance suite with the family's default block.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "modules/frame/korModuleFrame.h"
#include "modules/power/korPowerRecords.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kDenormal = std::numeric_limits<float>::denorm_min();
constexpr int32_t kMixAt = offsetof(korM13Record, reverbImpulse) + offsetof(korcImpulseSettings, fMix);

// The family's defaults on a cleared record.
korM13Record familyDefaults() {
    korM13Record r;
    korClearRecord(r);
    korM13WritePreampDefaults(r);
    return r;
}

// The whole default block as golden rows, one 4-byte word each.
std::vector<korGoldenField> goldenWords() {
    const korM13Record r = familyDefaults();
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    std::vector<korGoldenField> g;
    for (int32_t at = 0; at < static_cast<int32_t>(sizeof r); at += 4)
        g.push_back({at, korGolden::Int, static_cast<double>(korGetLE<int32_t>(b + at))});
    return g;
}

template <typename T>
std::unique_ptr<Ux_miscCoreAccess> made(const char* name, Ux_miscNativeAccess* engine) {
    auto m = korCreateRegisteredModule<T>(name, engine);
    if (m) {
        m->resetChannelMode();
        m->resetPreset();
    }
    return m;
}
std::vector<uint8_t> payloadOf(Ux_miscCoreAccess& m) {
    std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
    return std::vector<uint8_t>(p.get(), p.get() + m.getPresetSize());
}

template <typename T>
class PreM13 : public ::testing::Test {
protected:
    korTestEngine engine{48000.0f};
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PreM13, Precisions);

TYPED_TEST(PreM13, IdentityAndDefaultBlockOfTheAmp) {
    auto pre = made<TypeParam>("pre_m13", &this->engine);
    auto amp = made<TypeParam>("amp_m13", &this->engine);
    ASSERT_NE(pre, nullptr);
    ASSERT_NE(amp, nullptr);
    EXPECT_EQ(pre->getCategory(), KOR_CATEGORY_PREAMPS);
    EXPECT_EQ(pre->getDefaultChannelMode(), KOR_CHANNEL_MODE_MONO);
    EXPECT_EQ(pre->getDefaultCabinet(), "");
    EXPECT_FALSE(pre->acceptsDefaultCabinet());
    ASSERT_EQ(pre->getPresetSize(), 2300);
    ASSERT_EQ(amp->getPresetSize(), 2300);
    EXPECT_EQ(payloadOf(*pre), payloadOf(*amp)) << "a new module";

    // Over a used record both rewrite the same fields and keep the others.
    std::vector<uint8_t> used = payloadOf(*pre);
    std::mt19937 rng(13);
    for (uint8_t& b : used) b = static_cast<uint8_t>(rng());
    for (auto* m : {pre.get(), amp.get()}) {
        m->OnSetPreset(used.data(), static_cast<int32_t>(used.size()));
        m->OnSetPreset(nullptr, 0);
    }
    const std::vector<uint8_t> after = payloadOf(*pre);
    EXPECT_EQ(after, payloadOf(*amp)) << "defaults over a used record";
    EXPECT_NE(after, payloadOf(*made<TypeParam>("pre_m13", &this->engine))) << "nothing is cleared first";
    EXPECT_EQ(after[2200], used[2200]);
    EXPECT_EQ(korGetLE<int32_t>(after.data()), KOR_TRUE);
    EXPECT_EQ(korGetLE<float>(after.data() + 4), 5.0f);
}

// Every control of the panel: its field, its read-back (sanitised; the
// reverb amount ten times the stored mix), bools as 2006 or 0.
TYPED_TEST(PreM13, EveryPanelControlSetAndReadBack) {
    auto m = made<TypeParam>("pre_m13", &this->engine);
    ASSERT_NE(m, nullptr);
    m->prepare();
    const struct {
        int32_t id;
        int32_t field;
    } floats[] = {{106, 4},    {107, 8},    {250, 12},   {244, 1280},
                  {245, 1284}, {246, 1288}, {248, 1512}, {162, kMixAt}};
    const struct {
        float in, stored, read;
    } values[] = {{7.25f, 7.25f, 7.25f}, {-3.0f, -3.0f, -3.0f}, {0.0f, 0.0f, 0.0f},
                  {kDenormal, kDenormal, 0.0f}, {kInf, kInf, 0.5f}, {kNaN, kNaN, 0.5f}};
    for (const auto& f : floats) {
        for (const auto& v : values) {
            SCOPED_TRACE(testing::Message() << "id " << f.id << " value " << v.in);
            EXPECT_TRUE(m->setParameterFloat(f.id, v.in));
            const std::vector<uint8_t> p = payloadOf(*m);
            const float stored = korGetLE<float>(p.data() + f.field);
            float out = -1.0f;
            EXPECT_TRUE(m->getParameterFloat(f.id, &out));
            if (f.id == 162) {
                // Kept as the impulse record's mix (amount / 10), read x 10.
                const float mix = v.in / 10.0f;
                EXPECT_EQ(std::memcmp(&stored, &mix, 4), 0);
                EXPECT_EQ(out, 10.0f * sanitizeSample(mix));
            } else {
                EXPECT_EQ(std::memcmp(&stored, &v.stored, 4), 0);
                EXPECT_EQ(out, v.read);
            }
        }
    }
    // The panel's reverb dial at full scale: 100 is stored as 10 and reads 100.
    m->setParameterFloat(162, 100.0f);
    EXPECT_EQ(korGetLE<float>(payloadOf(*m).data() + kMixAt), 10.0f);
    float amount = 0.0f;
    m->getParameterFloat(162, &amount);
    EXPECT_EQ(amount, 100.0f);

    const struct {
        int32_t id;
        int32_t field;
    } flags[] = {{4, 0}, {180, 376}};
    for (const auto& s : flags) {
        for (bool b : {false, true, false, true}) {
            EXPECT_TRUE(m->setParameterBool(s.id, b)) << s.id;
            EXPECT_EQ(korGetLE<int32_t>(payloadOf(*m).data() + s.field), b ? KOR_TRUE : 0) << s.id;
            bool out = !b;
            EXPECT_TRUE(m->getParameterBool(s.id, &out)) << s.id;
            EXPECT_EQ(out, b) << s.id;
        }
    }

    // Ids the module does not know (stock tone ids, the panel's debug
    // switch 260, other amps' controls) are refused and change nothing.
    const std::vector<uint8_t> before = payloadOf(*m);
    for (int32_t id : {1, 2, 3, 5, 23, 28, 108, 122, 181, 247, 249, 260, 9999}) {
        float f = 42.0f;
        bool b = true;
        int32_t i = 77;
        EXPECT_FALSE(m->setParameterFloat(id, 1.0f)) << id;
        EXPECT_FALSE(m->setParameterBool(id, false)) << id;
        EXPECT_FALSE(m->getParameterFloat(id, &f)) << id;
        EXPECT_FALSE(m->getParameterBool(id, &b)) << id;
        EXPECT_FALSE(m->getParameterInt(id, &i)) << id;
        EXPECT_EQ(f, 42.0f) << id;
        EXPECT_TRUE(b) << id;
        EXPECT_EQ(i, 77) << id;
    }
    EXPECT_EQ(payloadOf(*m), before);
}

// A stored block reads back as amp_m13 reads the same block.
TYPED_TEST(PreM13, ReadBackAsTheAmp) {
    auto pre = made<TypeParam>("pre_m13", &this->engine);
    auto amp = made<TypeParam>("amp_m13", &this->engine);
    std::vector<uint8_t> p = payloadOf(*pre);
    korPutLE<float>(p.data() + 4, kNaN);
    korPutLE<float>(p.data() + 8, kDenormal);
    korPutLE<float>(p.data() + 1288, 12.5f);
    korPutLE<int32_t>(p.data() + 0, 1);
    korPutLE<int32_t>(p.data() + 376, KOR_TRUE);
    korPutLE<float>(p.data() + kMixAt, 4.25f);
    pre->OnSetPreset(p.data(), static_cast<int32_t>(p.size()));
    amp->OnSetPreset(p.data(), static_cast<int32_t>(p.size()));
    for (int32_t id = 0; id < 300; ++id) {
        float fp = -1.0f, fa = -1.0f;
        bool bp = false, ba = false;
        EXPECT_EQ(pre->getParameterFloat(id, &fp), amp->getParameterFloat(id, &fa)) << id;
        EXPECT_EQ(pre->getParameterBool(id, &bp), amp->getParameterBool(id, &ba)) << id;
        EXPECT_EQ(fp, fa) << id;
        EXPECT_EQ(bp, ba) << id;
    }
    float f = 0.0f;
    pre->getParameterFloat(162, &f);
    EXPECT_EQ(f, 42.5f);
    bool clean = true;
    pre->getParameterBool(4, &clean);
    EXPECT_FALSE(clean) << "only 2006 is true";
}

// The audio passes bit-exact, mono and stereo, whatever the settings.
TYPED_TEST(PreM13, AudioPassesUnchanged) {
    using T = TypeParam;
    auto m = made<T>("pre_m13", &this->engine);
    ASSERT_NE(m, nullptr);
    m->prepare();
    for (int32_t id : {106, 107, 250, 244, 245, 246}) m->setParameterFloat(id, 10.0f);
    m->setParameterFloat(162, 100.0f);
    m->setParameterFloat(248, 32.0f);
    m->setParameterBool(4, false);
    m->setParameterBool(180, true);
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int32_t channels : {1, 2}) {
        korTestBuffers<T> buf(257);
        std::vector<T> in[2];
        for (int c = 0; c < 2; ++c) {
            in[c].resize(257);
            for (T& x : in[c]) x = static_cast<T>(u(rng));
            buf.set(c, in[c]);
        }
        m->process(buf.get(), 257, channels);
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 257; ++i)
                ASSERT_EQ(buf.at(c, i), in[c][static_cast<size_t>(i)]) << channels << " channels, " << c << ":" << i;
    }
}

}  // namespace

KOR_MODULE_CONFORMANCE(PreM13, .name = "pre_m13", .golden = goldenWords());
