// Module preset blocks: layout, byte-exact round trips for both header
// sizes, header codes, output adjust sanitising, and blocks of the wrong size
// or type from outside.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "korTestModule.h"

// Writes preset blocks with one module and reads them with another, or changes their bytes in
// between. A block is a header of 8 bytes (type 10) or 44 bytes (type 11) followed by the 32-byte
// module record. Reading checks type and header length first, then applies the header, restores
// the defaults if the payload size differs, and finally hands over a payload the module accepts.
// The log and setPresetCalls show which of these steps ran.
template <typename M>
class PresetBlock : public ::testing::Test {
protected:
    korTestEngine engine{44100.0f};
    M module{&engine};
    void SetUp() override {
        module.resetChannelMode();
        module.resetPreset();
        // Cleared last, so that index 0 in a test is the first call the test itself causes.
        module.setPresetCalls.clear();
    }
    // A block of `type` as `source` writes it, with the header fields replaced.
    std::vector<uint8_t> block(int32_t type, int32_t enabledCode, int32_t monoCode, float adjust) {
        M source(&engine);
        source.resetChannelMode();
        source.rec.gain = 0.75f;
        // values[5] is the last float of the record, so the payload has a non-default value at its
        // very end as well as at its start.
        source.rec.values[5] = -2.5f;
        const int32_t n = source.getPresetBlockSize(type);
        auto b = source.getPresetBlock(type);
        // Copied into a vector so that tests can lengthen the block or pass a smaller size.
        std::vector<uint8_t> v(b.get(), b.get() + n);
        korPutLE<int32_t>(v.data(), enabledCode);
        korPutLE<int32_t>(v.data() + 4, monoCode);
        // In the short block offset 8 already belongs to the payload, and writing there would
        // overwrite the gain.
        if (type == KOR_PRESET_BLOCK_LONG) korPutLE<float>(v.data() + 8, adjust);
        return v;
    }
};
using Modules = ::testing::Types<korFloatModule, korDoubleModule>;
TYPED_TEST_SUITE(PresetBlock, Modules);

TYPED_TEST(PresetBlock, LayoutOfBothHeaders) {
    auto& m = this->module;
    m.setChannelMode(KOR_CHANNEL_MODE_MONO);
    m.setParameterFloat(KOR_CTRL_OUTPUT_ADJUST, -6.0f);
    m.rec.gain = 0.5f;
    EXPECT_EQ(m.getPresetBlockSize(10), 8 + 32);
    EXPECT_EQ(m.getPresetBlockSize(11), 44 + 32);
    auto s = m.getPresetBlock(10);
    // Both header flags are stored as a code: 2006 for enabled and for mono, 0 for disabled and
    // for stereo.
    EXPECT_EQ(korGetLE<int32_t>(s.get()), 2006);
    EXPECT_EQ(korGetLE<int32_t>(s.get() + 4), 2006);
    EXPECT_EQ(std::memcmp(s.get() + 8, &m.rec, 32), 0);
    m.setEnabled(false);
    m.setChannelMode(KOR_CHANNEL_MODE_STEREO);
    auto l = m.getPresetBlock(11);
    EXPECT_EQ(korGetLE<int32_t>(l.get()), 0);
    EXPECT_EQ(korGetLE<int32_t>(l.get() + 4), 0);
    EXPECT_EQ(korGetLE<float>(l.get() + 8), -6.0f);
    // The rest of the long header is written as zeros, which also keeps blocks from equal modules
    // byte-identical.
    for (int i = 12; i < 44; ++i) EXPECT_EQ(l[i], 0) << i;
    EXPECT_EQ(std::memcmp(l.get() + 44, &m.rec, 32), 0);
}

TYPED_TEST(PresetBlock, RoundTripsAreByteExact) {
    for (int32_t type : {10, 11}) {
        for (bool enabled : {true, false}) {
            for (int32_t mode : {1, 2}) {
                korLogCapture log;
                TypeParam a(&this->engine), b(&this->engine);
                a.resetChannelMode();
                b.resetChannelMode();
                a.setEnabled(enabled);
                a.setChannelMode(mode);
                a.setParameterFloat(KOR_CTRL_OUTPUT_ADJUST, -4.5f);
                // Each field differs from its default, so a field lost on the way would show in
                // the comparison.
                a.rec = {0.3f, 7, {1, 2, 3, 4, 5, 6}};
                const int32_t n = a.getPresetBlockSize(type);
                auto blockA = a.getPresetBlock(type);
                EXPECT_EQ(b.setPresetBlock(blockA.get(), n, type), 1);
                auto blockB = b.getPresetBlock(type);
                EXPECT_EQ(std::memcmp(blockA.get(), blockB.get(), static_cast<size_t>(n)), 0) << type;
                EXPECT_EQ(b.getChannelMode(), mode);
                // Starts as the opposite of the expected value, so a getter that writes nothing
                // fails the check.
                bool on = !enabled;
                b.getParameterBool(KOR_CTRL_MODULE_ENABLE, &on);
                EXPECT_EQ(on, enabled);
                // A block of the current size must not log the messages about old preset versions.
                EXPECT_EQ(log.count(KOR_LOG_STATUS), 0);
                // Only the long header carries the output adjust.
                EXPECT_EQ(static_cast<float>(b.getOutputAdjustDb()), type == 11 ? -4.5f : 0.0f);
            }
        }
    }
}

TYPED_TEST(PresetBlock, HeaderCodesOtherThanTrueReadAsFalse) {
    struct Case {
        int32_t enabledCode, monoCode;
        bool enabled;
        int32_t mode;
    };
    // Only exactly 2006 reads as true. An ordinary 1 and the near misses -2006 and 2007 give
    // disabled and stereo.
    for (const Case& c : {Case{2006, 2006, true, 1}, Case{1, 1, false, 2}, Case{0, 0, false, 2},
                          Case{-2006, 2007, false, 2}}) {
        auto v = this->block(10, c.enabledCode, c.monoCode, 0);
        this->module.setPresetBlock(v.data(), static_cast<int32_t>(v.size()), 10);
        bool on = !c.enabled;
        this->module.getParameterBool(KOR_CTRL_MODULE_ENABLE, &on);
        EXPECT_EQ(on, c.enabled) << c.enabledCode;
        EXPECT_EQ(this->module.getChannelMode(), c.mode) << c.monoCode;
        // The payload is applied whatever the header codes say.
        EXPECT_EQ(this->module.rec.gain, 0.75f);
    }
}

TYPED_TEST(PresetBlock, OutputAdjustIsMadeSafe) {
    // Still a denormal: three times the smallest positive float.
    const float denormal = std::numeric_limits<float>::denorm_min() * 3;
    struct Case {
        float stored;
        float db;
        double gain;
        bool active;
    };
    // NaN and both infinities are replaced by 0.5 dB, which is active with a gain of 1.0594643. A
    // denormal becomes plain 0 dB, while -FLT_MAX is kept, as it is the valid value for silence.
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0.5f, 1.0594643, true},
        {std::numeric_limits<float>::infinity(), 0.5f, 1.0594643, true},
        {-std::numeric_limits<float>::infinity(), 0.5f, 1.0594643, true},
        {denormal, 0.0f, 1.0, false},
        {-FLT_MAX, -FLT_MAX, 0.0, true},
        {3.0f, 3.0f, 1.4142232, true},
    };
    for (const Case& c : cases) {
        auto v = this->block(11, 2006, 0, c.stored);
        EXPECT_EQ(this->module.setPresetBlock(v.data(), static_cast<int32_t>(v.size()), 11), 1);
        // Starts at a value none of the cases expects.
        float db = 1.0f;
        this->module.getParameterFloat(KOR_CTRL_OUTPUT_ADJUST, &db);
        EXPECT_EQ(db, c.db) << c.stored;
        EXPECT_NEAR(static_cast<double>(this->module.getOutputGain()), c.gain, 1e-6) << c.stored;
        EXPECT_EQ(this->module.isOutputAdjustActive(), c.active) << c.stored;
    }
    // A huge adjust keeps a finite gain.
    auto v = this->block(11, 2006, 0, 3.0e38f);
    // 3.0e38 is a finite float and so not replaced, but a plain exponential of it would overflow
    // to infinity.
    this->module.setPresetBlock(v.data(), static_cast<int32_t>(v.size()), 11);
    EXPECT_TRUE(std::isfinite(static_cast<double>(this->module.getOutputGain())));
}

TYPED_TEST(PresetBlock, ShorterPayloadKeepsTheDefaults) {
    korLogCapture log;
    auto v = this->block(11, 2006, 2006, -2.0f);
    // Set away from the default, so that 1.0 below proves the defaults were applied and not merely
    // left in place.
    this->module.rec.gain = 0.1f;
    // 76 - 4 = 72 bytes leave a payload of 28 where the module expects 32; the call still returns
    // 1.
    EXPECT_EQ(this->module.setPresetBlock(v.data(), static_cast<int32_t>(v.size()) - 4, 11), 1);
    ASSERT_EQ(this->module.setPresetCalls.size(), 1u);
    // The single call is the one without a payload: the short data never reaches the module.
    EXPECT_EQ(this->module.setPresetCalls[0], std::make_pair(false, 0));
    EXPECT_EQ(this->module.rec.gain, 1.0f);                          // defaults
    EXPECT_EQ(this->module.getChannelMode(), KOR_CHANNEL_MODE_MONO);  // header still applied
    EXPECT_EQ(static_cast<float>(this->module.getOutputAdjustDb()), -2.0f);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Module preset size differs from current version, probably an old version. "
                                        "Applying default values first."),
              1);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Module does not accept older version presets"), 1);
}

TYPED_TEST(PresetBlock, LongerPayloadNeverReachesBeyondTheModulesOwnSize) {
    auto v = this->block(10, 2006, 0, 0);
    // The block grows from 40 to 48 bytes, so its payload is now 40.
    v.resize(v.size() + 8, 0xAB);
    // The module accepts no longer payload: it is handed its own size.
    EXPECT_EQ(this->module.setPresetBlock(v.data(), static_cast<int32_t>(v.size()), 10), 1);
    // Any size difference first causes a call that restores the defaults, then the call with the
    // payload.
    ASSERT_EQ(this->module.setPresetCalls.size(), 2u);
    EXPECT_EQ(this->module.setPresetCalls[0], std::make_pair(false, 0));
    EXPECT_EQ(this->module.setPresetCalls[1], std::make_pair(true, 32));
    EXPECT_EQ(this->module.rec.gain, 0.75f);
    // A module that accepts 8 more bytes gets the true size.
    this->module.widenBy = 8;
    // Without this the calls of the first load would still be counted.
    this->module.setPresetCalls.clear();
    this->module.setPresetBlock(v.data(), static_cast<int32_t>(v.size()), 10);
    ASSERT_EQ(this->module.setPresetCalls.size(), 2u);
    // 32 + 8 = 40, the full payload, because widenBy now lets acceptsPresetSize agree to it.
    EXPECT_EQ(this->module.setPresetCalls[1], std::make_pair(true, 40));
}

TYPED_TEST(PresetBlock, WrongTypeAndTruncatedHeaderChangeNothing) {
    korLogCapture log;
    auto& m = this->module;
    m.setChannelMode(KOR_CHANNEL_MODE_MONO);
    m.setParameterFloat(KOR_CTRL_OUTPUT_ADJUST, -6.0f);
    EXPECT_EQ(m.getPresetBlockSize(12), 0);
    EXPECT_EQ(m.getPresetBlock(12), nullptr);
    // Disabled, stereo and +3 dB all differ from the module's present state, so a header applied
    // in part would show below.
    auto v = this->block(11, 0, 0, 3.0f);
    EXPECT_EQ(m.setPresetBlock(v.data(), static_cast<int32_t>(v.size()), 12), 0);
    // Shorter than its header (or null): refused before anything is read.
    EXPECT_EQ(m.setPresetBlock(v.data(), 43, 11), 0);
    // Like 43 for the long header, 7 is one byte short of the 8 the header needs.
    EXPECT_EQ(m.setPresetBlock(v.data(), 7, 10), 0);
    EXPECT_EQ(m.setPresetBlock(v.data(), -5, 10), 0);
    EXPECT_EQ(m.setPresetBlock(nullptr, 100, 11), 0);
    EXPECT_TRUE(m.setPresetCalls.empty());
    EXPECT_EQ(m.getChannelMode(), KOR_CHANNEL_MODE_MONO);
    EXPECT_EQ(static_cast<float>(m.getOutputAdjustDb()), -6.0f);
    bool on = false;
    m.getParameterBool(KOR_CTRL_MODULE_ENABLE, &on);
    EXPECT_TRUE(on);
    // One line each for 43, 7, -5 and the null block; the unknown type 12 is not reported with
    // this text.
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "shorter than its"), 4);
}

TYPED_TEST(PresetBlock, ResetPresetRestoresSwitchAndAdjustButNotTheMode) {
    auto& m = this->module;
    m.setEnabled(false);
    m.setParameterFloat(KOR_CTRL_OUTPUT_ADJUST, -6.0f);
    m.setChannelMode(KOR_CHANNEL_MODE_MONO);
    m.rec.gain = 0.2f;
    // Covers the switch, the adjust with its derived gain and active flag, and the module's own
    // record; the channel mode is left as it was set.
    EXPECT_EQ(m.resetPreset(), 1);
    bool on = false;
    m.getParameterBool(KOR_CTRL_MODULE_ENABLE, &on);
    EXPECT_TRUE(on);
    EXPECT_EQ(static_cast<float>(m.getOutputAdjustDb()), 0.0f);
    EXPECT_EQ(static_cast<double>(m.getOutputGain()), 1.0);
    EXPECT_FALSE(m.isOutputAdjustActive());
    EXPECT_EQ(m.getChannelMode(), KOR_CHANNEL_MODE_MONO);
    EXPECT_EQ(m.rec.gain, 1.0f);
}
