// pre_m11: the m11 record with amp_m11's defaults byte for byte; every
// control it answers set and read back as a table (sanitised reads, aliases
// on one field, switches), refused ids; the audio passed bit-exact, or at
// exactly half with the pad on, in both precisions; the conformance suite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "modules/amp/korM11Amp.h"
#include "modules/frame/korModuleFrame.h"
#include "modules/korM11Golden.h"

namespace {

template <typename T>
class PreM11 : public ::testing::Test {
protected:
    Ux_miscCoreAccess& make(const char* name = "pre_m11") {
        engine = std::make_unique<korTestEngine>(48000.0f);
        holder = korCreateRegisteredModule<T>(name, engine.get());
        EXPECT_NE(holder, nullptr);
        holder->resetChannelMode();
        holder->prepare();
        return *holder;
    }
    std::vector<uint8_t> block() {
        std::unique_ptr<uint8_t[]> p = holder->OnGetPreset();
        return std::vector<uint8_t>(p.get(), p.get() + holder->getPresetSize());
    }
    std::unique_ptr<korTestEngine> engine;
    std::unique_ptr<Ux_miscCoreAccess> holder;
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PreM11, Precisions);

TYPED_TEST(PreM11, DefaultBlockIsTheAmpsBlock) {
    this->make("amp_m11");
    this->holder->unprepare();
    this->holder->resetPreset();  // the amp's prepare copies its post knob into the tone stack
    const std::vector<uint8_t> amp = this->block();
    auto& m = this->make();
    EXPECT_EQ(m.getCategory(), KOR_CATEGORY_PREAMPS);
    EXPECT_EQ(m.getDefaultCabinet(), "");
    ASSERT_EQ(this->block().size(), 2704u);
    EXPECT_EQ(this->block(), amp);
}

// Every control: the stored field, a value set and read back, the sanitised
// reads (denormal 0, infinite or NaN 0.5), the alias on the same field.
TYPED_TEST(PreM11, EveryControlSetAndRead) {
    auto& m = this->make();
    const struct {
        int32_t id, alias, field;
    } floats[] = {{244, 1, 1992}, {245, 2, 1996}, {246, 3, 2000}, {248, 28, 2240},
                  {23, -1, 2140}, {250, -1, 2144}, {106, -1, 544},  {107, -1, 548}};
    const struct {
        float set, read;
    } values[] = {{7.25f, 7.25f},
                  {1e-40f, 0.0f},
                  {std::numeric_limits<float>::infinity(), 0.5f},
                  {-std::numeric_limits<float>::infinity(), 0.5f},
                  {std::numeric_limits<float>::quiet_NaN(), 0.5f},
                  {-3.0f, -3.0f}};
    for (const auto& c : floats) {
        for (const auto& v : values) {
            SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(v.set));
            EXPECT_TRUE(m.setParameterFloat(c.id, v.set));
            float back = -1.0f;
            EXPECT_TRUE(m.getParameterFloat(c.id, &back));
            EXPECT_EQ(back, v.read);
            float stored = 0.0f;
            std::memcpy(&stored, this->block().data() + c.field, 4);
            EXPECT_EQ(std::memcmp(&stored, &v.set, 4), 0);  // kept as set
            if (c.alias >= 0) {
                back = -1.0f;
                EXPECT_TRUE(m.getParameterFloat(c.alias, &back));
                EXPECT_EQ(back, v.read);
                EXPECT_TRUE(m.setParameterFloat(c.alias, 2.5f));
                EXPECT_TRUE(m.getParameterFloat(c.id, &back));
                EXPECT_EQ(back, 2.5f);
            }
        }
    }
    const struct {
        int32_t id, field;
        bool initial;
    } switches[] = {{4, 0, true}, {180, 2320, false}, {181, 2324, false}, {182, 2328, false}};
    for (const auto& s : switches) {
        SCOPED_TRACE(s.id);
        bool b = !s.initial;
        EXPECT_TRUE(m.getParameterBool(s.id, &b));
        EXPECT_EQ(b, s.initial);
        for (bool on : {true, false, true}) {
            EXPECT_TRUE(m.setParameterBool(s.id, on));
            EXPECT_TRUE(m.getParameterBool(s.id, &b));
            EXPECT_EQ(b, on);
            int32_t stored = -1;
            std::memcpy(&stored, this->block().data() + s.field, 4);
            EXPECT_EQ(stored, on ? KOR_TRUE : 0);
        }
    }
    // Ids the panel does not use answer false and touch nothing.
    const std::vector<uint8_t> before = this->block();
    for (int32_t id : {0, 5, 19, 108, 183, 247, 249, 251, 260, 261}) {
        float f = -7.0f;
        int32_t i = -7;
        bool b = true;
        EXPECT_FALSE(m.OnGetParameter(id, &f, &i, &b)) << id;
        EXPECT_FALSE(m.OnSetParameter(id, 1.0f, 1, false)) << id;
        EXPECT_EQ(f, -7.0f);
        EXPECT_EQ(i, -7);
        EXPECT_TRUE(b);
    }
    EXPECT_EQ(this->block(), before);
}

// The audio: bit-exact with the pad off, exactly half with it on (the
// default), on both channels of a stereo block.
TYPED_TEST(PreM11, AudioPassesOrHalves) {
    using T = TypeParam;
    auto& m = this->make();
    for (bool pad : {true, false, true}) {
        m.setParameterBool(4, pad);
        korTestBuffers<T> buf(257);
        buf.sine(0, 997.0, 48000.0, 0.8);
        buf.sine(1, 331.0, 48000.0, 1.7);
        const std::vector<T> in0 = buf.copy(0), in1 = buf.copy(1);
        m.process(buf.get(), 257, 2);
        for (int32_t i = 0; i < 257; ++i) {
            ASSERT_EQ(buf.at(0, i), pad ? in0[i] * T(0.5) : in0[i]) << i;
            ASSERT_EQ(buf.at(1, i), pad ? in1[i] * T(0.5) : in1[i]) << i;
        }
    }
}

}  // namespace

KOR_MODULE_CONFORMANCE(PreM11, .name = "pre_m11", .golden = korM11Golden)
