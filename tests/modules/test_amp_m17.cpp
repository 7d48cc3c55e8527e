// amp_m17 in both precisions: what a default prepare selects and sets, the
// channel flags as an exclusive group (all three stored ends on Clean, a
// switch set off leaves none), the channel controls following the selected
// channel (and what plays with none selected), the channel voicings, the
// level laws, the supply share written into the valve records and the input
// low pass at 0.49 of the rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <tuple>

#include "kit/korTestKit.h"
#include "modules/amp/korAmpFrame.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kLeadFlag = 2264, kCrunchFlag = 2268, kCleanFlag = 2272;
constexpr int32_t kCleanGain = 2068, kCrunchGain = 2072, kLeadGain = 2076, kLeadVolume = 2080,
                  kCrunchVolume = 2084, kLeadBass = 1920, kCrunchBass = 1772, kCleanBass = 1624;

template <typename T>
class AmpM17 : public ::testing::Test {
protected:
    std::unique_ptr<Ux_miscCoreAccess> make(float rate = 48000.0f) {
        engine = std::make_unique<korTestEngine>(rate);
        auto m = korCreateRegisteredModule<T>("amp_m17", engine.get());
        if (auto* frame = dynamic_cast<korModuleFrameInfo*>(m.get())) frame->frameSetSeed(7);
        m->resetChannelMode();
        m->resetPreset();
        m->prepare();
        return m;
    }
    static korAmpInfo& info(Ux_miscCoreAccess& m) { return *dynamic_cast<korAmpInfo*>(&m); }
    static float stored(Ux_miscCoreAccess& m, int32_t at) { return korGetLE<float>(m.OnGetPreset().get() + at); }
    static int32_t flag(Ux_miscCoreAccess& m, int32_t at) { return korGetLE<int32_t>(m.OnGetPreset().get() + at); }
    std::unique_ptr<korTestEngine> engine;
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpM17, Precisions);

TYPED_TEST(AmpM17, DefaultPrepare) {
    auto m = this->make();
    korAmpInfo& a = this->info(*m);
    EXPECT_EQ(a.ampValue("crunch"), 1.0);
    EXPECT_EQ(a.ampValue("clean"), 0.0);
    EXPECT_EQ(a.ampValue("lead"), 0.0);
    EXPECT_EQ(a.ampValue("masterLevel"), 0.5);
    EXPECT_NEAR(a.ampOutputGain(), std::exp(-32.0 / 8.656), 1e-7);
    EXPECT_EQ(a.ampValue("feedback0"), 0.0);
    EXPECT_EQ(this->stored(*m, 2088), 5.0f);
    EXPECT_EQ(this->stored(*m, 2184), 0.0f);
    // Crunch voicing: gain 5 and volume 9 on the 0.15 taper, a 380 Hz high pass.
    EXPECT_NEAR(a.ampValue("channelGain"), korAmpTaper(5.0f, static_cast<double>(0.15f)), 1e-7);
    EXPECT_NEAR(a.ampValue("channelVolume"), korAmpTaper(9.0f, static_cast<double>(0.15f)), 1e-7);
    EXPECT_NEAR(a.ampValue("F10.hz"), 380.0, 1e-4);
    EXPECT_NEAR(a.ampValue("F10.levelDb"), -0.75, 1e-4);
    // Feedback (0.9 / p) x 4.5 x 1.
    EXPECT_GT(a.ampFeedbackAmount(), 0.0);
}

TYPED_TEST(AmpM17, LevelLawsAndInputLowPass) {
    auto m = this->make();
    korAmpInfo& a = this->info(*m);
    const struct {
        int32_t id;
        float value;
        double expected;
    } cases[] = {{23, 20.0f, 2.0}, {23, 0.0f, 0.0}, {23, kInf, 0.05}};
    for (const auto& c : cases) {
        ASSERT_TRUE(m->setParameterFloat(c.id, c.value));
        EXPECT_NEAR(a.ampValue("masterLevel"), c.expected, 1e-7) << c.value;
    }
    for (const auto& [id, level, gain] : {std::tuple{248, 32.0f, 1.0}, std::tuple{28, 0.0f, std::exp(-32.0 / 8.656)},
                                          std::tuple{248, -3.4028235e38f, 0.0}}) {
        ASSERT_TRUE(m->setParameterFloat(id, level));
        EXPECT_NEAR(a.ampOutputGain(), gain, 1e-7) << level;
    }
    for (float rate : {44100.0f, 96000.0f}) {
        auto r = this->make(rate);
        EXPECT_NEAR(this->info(*r).ampValue("F0.hz"), 0.49 * rate, 0.01) << rate;
        EXPECT_EQ(this->info(*r).ampValue("F0.kind"), this->info(*r).ampValue("F9.kind")) << "a low pass";
    }
}

// Stored flags: the first set in the order Clean, Crunch, Lead wins and
// clears the others; the valve records carry the supply's direct share.
TYPED_TEST(AmpM17, PrepareSelectsOneChannelAndWritesTheSupplyShare) {
    auto m = this->make();
    std::unique_ptr<uint8_t[]> p = m->OnGetPreset();
    for (int32_t at : {kLeadFlag, kCrunchFlag, kCleanFlag}) korPutLE<int32_t>(p.get() + at, KOR_TRUE);
    for (int n = 0; n < 9; ++n) korPutLE<float>(p.get() + 4 + 180 * n + 36, 0.123f);
    m->OnSetPreset(p.get(), m->getPresetSize());
    m->unprepare();
    m->prepare();
    korAmpInfo& a = this->info(*m);
    EXPECT_EQ(a.ampValue("clean"), 1.0);
    EXPECT_EQ(a.ampValue("crunch"), 0.0);
    EXPECT_EQ(a.ampValue("lead"), 0.0);
    EXPECT_EQ(this->flag(*m, kCleanFlag), KOR_TRUE);
    EXPECT_EQ(this->flag(*m, kCrunchFlag), 0);
    EXPECT_EQ(this->flag(*m, kLeadFlag), 0);
    // Clean gain 10: the split's blend 1.
    EXPECT_NEAR(a.ampValue("cleanMix"), 1.0, 1e-7);
    for (int n = 0; n < 9; ++n) EXPECT_NEAR(this->stored(*m, 4 + 180 * n + 36), 0.95f, 1e-6) << n;
    // A program that selects no channel does not keep the one before.
    p = m->OnGetPreset();
    for (int32_t at : {kLeadFlag, kCrunchFlag, kCleanFlag}) korPutLE<int32_t>(p.get() + at, 0);
    m->OnSetPreset(p.get(), m->getPresetSize());
    m->unprepare();
    m->prepare();
    EXPECT_EQ(a.ampValue("clean") + a.ampValue("crunch") + a.ampValue("lead"), 0.0);
    EXPECT_NEAR(a.ampValue("F10.hz"), 380.0, 1e-4);
}

TYPED_TEST(AmpM17, ChannelControlsFollowTheSelection) {
    auto m = this->make();
    korAmpInfo& a = this->info(*m);
    // Lead: its own gain, volume and tone stack, the others untouched.
    ASSERT_TRUE(m->setParameterBool(180, true));
    EXPECT_EQ(this->flag(*m, kCrunchFlag), 0);
    EXPECT_NEAR(a.ampValue("F10.hz"), 500.0, 1e-4);
    EXPECT_NEAR(a.ampValue("F10.levelDb"), -2.7, 1e-4);
    EXPECT_NEAR(a.ampValue("F12.hz"), 25.0, 1e-5);
    m->setParameterFloat(106, 20.0f);  // acts as 10
    m->setParameterFloat(107, 5.0f);
    m->setParameterFloat(1, 2.0f);
    EXPECT_EQ(this->stored(*m, kLeadGain), 20.0f);
    EXPECT_EQ(this->stored(*m, kLeadVolume), 5.0f);
    EXPECT_EQ(this->stored(*m, kLeadBass), 2.0f);
    EXPECT_EQ(this->stored(*m, kCrunchBass), 5.0f);
    EXPECT_NEAR(a.ampValue("channelGain"), 1.0, 1e-7);
    EXPECT_NEAR(a.ampValue("channelVolume"), 0.3, 1e-7);
    EXPECT_EQ(a.ampValue("leadBass"), 2.0);
    // Crunch: an infinite gain is stored, read as 0.5 and voices as 0.5.
    ASSERT_TRUE(m->setParameterBool(181, true));
    m->setParameterFloat(106, kInf);
    float f = -1.0f;
    EXPECT_TRUE(m->getParameterFloat(106, &f));
    EXPECT_EQ(f, 0.5f);
    EXPECT_NEAR(a.ampValue("channelGain"), korAmpTaper(0.5f, static_cast<double>(0.15f)), 1e-7);
    EXPECT_TRUE(m->getParameterFloat(244, &f));
    EXPECT_EQ(f, 5.0f);  // the Crunch tone stack's
    // Clean: no volume; a read writes nothing, a set changes nothing.
    ASSERT_TRUE(m->setParameterBool(182, true));
    const float leadVolume = this->stored(*m, kLeadVolume), crunchVolume = this->stored(*m, kCrunchVolume);
    EXPECT_TRUE(m->setParameterFloat(107, 1.0f));
    EXPECT_EQ(this->stored(*m, kLeadVolume), leadVolume);
    EXPECT_EQ(this->stored(*m, kCrunchVolume), crunchVolume);
    f = -1.0f;
    EXPECT_TRUE(m->getParameterFloat(107, &f));
    EXPECT_EQ(f, -1.0f);
    m->setParameterFloat(106, 0.0f);
    EXPECT_EQ(this->stored(*m, kCleanGain), 0.0f);
    EXPECT_NEAR(a.ampValue("cleanMix"), 0.2f * 0.2f, 1e-6);
    m->setParameterFloat(3, 8.0f);
    EXPECT_EQ(this->stored(*m, kCleanBass + 8), 8.0f);
    // Ids outside the table.
    EXPECT_FALSE(m->setParameterFloat(19, 1.0f));
    EXPECT_FALSE(m->getParameterFloat(247, &f));
}

// A switch set off leaves no channel selected: the amp plays the Crunch
// voicing through the Lead tone stack, and the channel controls read and
// write those.
TYPED_TEST(AmpM17, NoChannelSelectedPlaysCrunchVoicingThroughTheLeadToneStack) {
    auto m = this->make();
    korAmpInfo& a = this->info(*m);
    ASSERT_TRUE(m->setParameterBool(182, true));
    ASSERT_TRUE(m->setParameterBool(181, false));
    for (int32_t id : {180, 181, 182}) {
        bool b = true;
        EXPECT_TRUE(m->getParameterBool(id, &b));
        EXPECT_FALSE(b) << id;
    }
    EXPECT_EQ(a.ampValue("clean") + a.ampValue("crunch") + a.ampValue("lead"), 0.0);
    EXPECT_NEAR(a.ampValue("F10.hz"), 380.0, 1e-4);  // the Crunch voicing
    m->setParameterFloat(106, 2.0f);
    m->setParameterFloat(107, 4.0f);
    m->setParameterFloat(244, 9.0f);
    EXPECT_EQ(this->stored(*m, kCrunchGain), 2.0f);
    EXPECT_EQ(this->stored(*m, kCrunchVolume), 4.0f);
    EXPECT_EQ(this->stored(*m, kLeadBass), 9.0f);
    EXPECT_EQ(this->stored(*m, kCrunchBass), 5.0f);
    EXPECT_NEAR(a.ampValue("channelGain"), korAmpTaper(2.0f, static_cast<double>(0.15f)), 1e-7);
    EXPECT_NEAR(a.ampValue("channelVolume"), korAmpTaper(4.0f, static_cast<double>(0.15f)), 1e-7);
    EXPECT_EQ(a.ampValue("leadBass"), 9.0);
    float f = -1.0f;
    EXPECT_TRUE(m->getParameterFloat(106, &f));
    EXPECT_EQ(f, 2.0f);
    EXPECT_TRUE(m->getParameterFloat(246, &f));
    EXPECT_EQ(f, 7.0f);  // the Lead tone stack's treble
    // The Lead tone stack is the one that plays: a bass change is heard.
    auto run = [&](float bass) {
        m->setParameterFloat(244, bass);
        korResponseMeter meter(48000.0);
        return meter.tone(korModuleSystem(*m), 100.0, 0.001, 0.3, 0.2).gainDb;
    };
    EXPECT_GT(run(10.0f), run(0.0f) + 1.0);
}

}  // namespace
