// The catalogue modules without modelling of their own: their identity, the
// conformance suite, every control they answer set and read back (aliases,
// per-channel sets, sanitised reads, refused ids), the audio passed
// bit-exact, noisegate2's learn counts and fx_vcl2's laws and meters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestEngine.h"
#include "kit/korTestKit.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/frame/korModuleFrame.h"
#include "modules/settings/korFxVcl2.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"

namespace {

// A module's controls: float ids, switch ids, aliases (second id, first id).
struct Row {
    const char* name;
    int32_t category;
    // Bytes of the record: four for each float and switch id, so pre_04 with 5 + 1 controls needs
    // 24. amp_08 is the exception, with 36 bytes for its nine controls and 12 more for a second
    // tone stack.
    int32_t payload;
    std::vector<int32_t> floats;
    std::vector<int32_t> switches;
    std::vector<std::pair<int32_t, int32_t>> aliases;
    const char* cabinet;
};

const std::vector<Row>& rows() {
    // Built once, at the first call, so the conformance lines below can use it whenever their
    // initialisers run, and the references row() hands out stay valid.
    static const std::vector<Row> r = {
        {"pre_01", KOR_CATEGORY_PREAMPS, 20, {0, 244, 245, 246, 249}, {}, {{1, 244}, {2, 245}, {3, 246}, {28, 249}}, ""},
        {"pre_03", KOR_CATEGORY_PREAMPS, 32, {106, 107, 166, 167, 244, 245, 246, 249}, {},
         {{1, 244}, {2, 245}, {3, 246}, {28, 249}}, ""},
        {"pre_04", KOR_CATEGORY_PREAMPS, 24, {106, 244, 245, 246, 249}, {19}, {{1, 244}, {2, 245}, {3, 246}, {28, 249}}, ""},
        {"pre_05", KOR_CATEGORY_PREAMPS, 24, {106, 244, 245, 246, 249}, {20}, {{1, 244}, {2, 245}, {3, 246}, {28, 249}}, ""},
        {"pre_06", KOR_CATEGORY_PREAMPS, 24, {106, 107, 244, 245, 246, 249}, {}, {{1, 244}, {2, 245}, {3, 246}, {28, 249}}, ""},
        {"pre_07", KOR_CATEGORY_PREAMPS, 20, {106, 244, 245, 246, 249}, {}, {{1, 244}, {2, 245}, {3, 246}, {28, 249}}, ""},
        {"pre_08", KOR_CATEGORY_PREAMPS, 24, {106, 244, 245, 246, 247, 249}, {},
         {{1, 244}, {2, 245}, {3, 246}, {199, 247}, {28, 249}}, ""},
        {"amp_03", KOR_CATEGORY_AMPS, 32, {23, 106, 244, 245, 246, 247, 248}, {4}, {}, korCabinetDefault},
        {"amp_04", KOR_CATEGORY_AMPS, 28, {23, 106, 244, 245, 246, 248}, {4}, {}, korCabinetDefault},
        {"amp_06", KOR_CATEGORY_AMPS, 40, {23, 106, 107, 166, 167, 244, 245, 246, 247, 248}, {}, {}, korCabinetEmber},
        {"amp_08", KOR_CATEGORY_AMPS, 48, {23, 106, 244, 245, 246, 248}, {4, 19, 20},
         {{1, 244}, {2, 245}, {3, 246}, {28, 248}}, korCabinetDefault},
        {"amp_09", KOR_CATEGORY_AMPS, 36, {106, 107, 108, 166, 167, 244, 246, 247, 248}, {}, {}, korCabinetDefault},
        {"noisegate2", KOR_CATEGORY_STOMPBOXES, 16, {58, 143, 168, 186}, {}, {}, ""},
        {"fx_vcl2", KOR_CATEGORY_EFFECTS, 32, {276, 277, 278, 279}, {253, 254, 255, 256}, {}, ""},
    };
    return r;
}

bool isLevel(int32_t id) { return id == 248 || id == 249; }

// The record as the defaults write it: every value in ascending id order.
std::vector<korGoldenField> defaultsOf(const Row& row) {
    // A copy, because sorting changes the order and the table has to stay as written.
    std::vector<int32_t> ids = row.floats;
    ids.insert(ids.end(), row.switches.begin(), row.switches.end());
    std::sort(ids.begin(), ids.end());
    std::vector<korGoldenField> g;
    int32_t at = 0;
    // pre_04 gives 19, 106, 244, 245, 246, 249 after sorting: an integer 0 for the switch at
    // offset 0, 5.0 at 4, 8, 12 and 16, and 0.0 for the level at 20. The offset grows by 4 either
    // way, since both kinds are 32 bits wide.
    for (int32_t id : ids) {
        const bool sw = std::find(row.switches.begin(), row.switches.end(), id) != row.switches.end();
        if (sw)
            g.push_back({at, korGolden::Int, 0.0});
        else
            g.push_back({at, korGolden::Float, isLevel(id) ? 0.0 : 5.0});
        at += 4;
    }
    return g;
}

const Row& row(const char* name) {
    for (const Row& r : rows())
        if (std::string(r.name) == name) return r;
    // A name not in the table gets the pre_01 row, so callers have to spell it exactly as there.
    return rows()[0];
}

}  // namespace

// The module name and the row() argument have to agree on each of these lines, as the golden
// record is worked out from that row and not from the module.
KOR_MODULE_CONFORMANCE(Pre01, .name = "pre_01", .golden = defaultsOf(row("pre_01")));
KOR_MODULE_CONFORMANCE(Pre03, .name = "pre_03", .golden = defaultsOf(row("pre_03")));
KOR_MODULE_CONFORMANCE(Pre04, .name = "pre_04", .golden = defaultsOf(row("pre_04")));
KOR_MODULE_CONFORMANCE(Pre05, .name = "pre_05", .golden = defaultsOf(row("pre_05")));
KOR_MODULE_CONFORMANCE(Pre06, .name = "pre_06", .golden = defaultsOf(row("pre_06")));
KOR_MODULE_CONFORMANCE(Pre07, .name = "pre_07", .golden = defaultsOf(row("pre_07")));
KOR_MODULE_CONFORMANCE(Pre08, .name = "pre_08", .golden = defaultsOf(row("pre_08")));
KOR_MODULE_CONFORMANCE(Amp03, .name = "amp_03", .golden = defaultsOf(row("amp_03")));
KOR_MODULE_CONFORMANCE(Amp04, .name = "amp_04", .golden = defaultsOf(row("amp_04")));
KOR_MODULE_CONFORMANCE(Amp06, .name = "amp_06", .golden = defaultsOf(row("amp_06")));
// amp_08's second tone-stack set (channel switch on) follows the first.
KOR_MODULE_CONFORMANCE(Amp08, .name = "amp_08", .golden = [] {
    // The nine controls fill offsets 0 to 32, so the second set's three values follow at 36, 40
    // and 44 and end the 48-byte record.
    auto g = defaultsOf(row("amp_08"));
    for (int32_t at : {36, 40, 44}) g.push_back({at, korGolden::Float, 5.0});
    return g;
}());
KOR_MODULE_CONFORMANCE(Amp09, .name = "amp_09", .golden = defaultsOf(row("amp_09")));
KOR_MODULE_CONFORMANCE(Noisegate2, .name = "noisegate2", .golden = defaultsOf(row("noisegate2")));
KOR_MODULE_CONFORMANCE(FxVcl2, .name = "fx_vcl2", .golden = defaultsOf(row("fx_vcl2")));

namespace {

template <typename T>
class CatalogueSettings : public ::testing::Test {
protected:
    // Hands out a module with default channel mode and preset, prepared unless told otherwise.
    // ASSERT macros cannot be used in a function that returns a value, so a failed creation is
    // recorded here and passed on as null for the caller to assert on.
    std::unique_ptr<korcModuleCore<T, std::is_same_v<T, double> ? 1 : 0>> make(const char* name, bool prepare = true) {
        auto m = korCreateRegisteredModule<T>(name, &engine);
        EXPECT_NE(m, nullptr) << name;
        if (!m) return m;
        m->resetChannelMode();
        m->resetPreset();
        if (prepare) m->prepare();
        return m;
    }
    // A fixture member, so it outlives the modules, which are locals of the tests and were created
    // with its address. Its rate also sets the sample counts the learn test expects.
    korTestEngine engine{48000.0f};
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CatalogueSettings, Precisions);

TYPED_TEST(CatalogueSettings, IdentityAndCabinet) {
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.name);
        // Not prepared: identity, record size and cabinet have to be right on a module that has
        // not been set up for audio. The fixture is a template base, so its members need this-> to
        // be found.
        auto m = this->make(r.name, false);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getCategory(), r.category);
        EXPECT_EQ(m->getPresetSize(), r.payload);
        EXPECT_EQ(m->getDefaultCabinet(), std::string(r.cabinet));
        EXPECT_FALSE(m->acceptsDefaultCabinet());
    }
}

// Every control set and read back; aliases reach the same field; stored
// values read sanitised; ids a module does not know are refused untouched.
TYPED_TEST(CatalogueSettings, EveryControlSetAndReadBack) {
    const float denormal = std::numeric_limits<float>::denorm_min();
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.name);
        auto m = this->make(r.name);
        ASSERT_NE(m, nullptr);
        float v = 1.0f;
        for (int32_t id : r.floats) {
            // A value of its own for each id, such as 245.25 for 244, shows up a control wired to
            // the wrong field. These values are exact in a float, and the read must return them
            // unclamped.
            EXPECT_TRUE(m->setParameterFloat(id, 1.25f + static_cast<float>(id))) << id;
            float out = -1.0f;
            EXPECT_TRUE(m->getParameterFloat(id, &out)) << id;
            EXPECT_EQ(out, 1.25f + static_cast<float>(id)) << id;
            const struct {
                float in, read;
            } cleaned[] = {{denormal, 0.0f},
                           {std::numeric_limits<float>::infinity(), 0.5f},
                           {std::numeric_limits<float>::quiet_NaN(), 0.5f}};
            for (const auto& c : cleaned) {
                m->setParameterFloat(id, c.in);
                m->getParameterFloat(id, &out);
                EXPECT_EQ(out, c.read) << id;
            }
            // Leaves 2, 3, 4 and so on in the controls in turn, so no NaN stays behind for the
            // checks that follow.
            m->setParameterFloat(id, v += 1.0f);
        }
        for (int32_t id : r.switches) {
            for (bool b : {true, false, true}) {
                EXPECT_TRUE(m->setParameterBool(id, b)) << id;
                bool out = !b;
                EXPECT_TRUE(m->getParameterBool(id, &out)) << id;
                EXPECT_EQ(out, b) << id;
            }
            // Off again before the aliases are tried; for amp_08 this keeps switch 4, which picks
            // the tone stack, on the first set.
            m->setParameterBool(id, false);
        }
        for (auto [second, first] : r.aliases) {
            m->setParameterFloat(second, 7.75f);
            float out = 0.0f;
            m->getParameterFloat(first, &out);
            EXPECT_EQ(out, 7.75f) << second << " is " << first;
        }
        for (int32_t id : {5, 205, 260, 9999}) {
            if (std::find(r.floats.begin(), r.floats.end(), id) != r.floats.end()) continue;
            // Marker values: a refused read has to leave the caller's variables alone, so 42 and
            // true must still be there.
            float out = 42.0f;
            bool b = true;
            EXPECT_FALSE(m->setParameterFloat(id, 1.0f)) << id;
            EXPECT_FALSE(m->getParameterFloat(id, &out)) << id;
            EXPECT_FALSE(m->getParameterBool(id, &b)) << id;
            EXPECT_EQ(out, 42.0f);
            EXPECT_TRUE(b);
        }
    }
}

TYPED_TEST(CatalogueSettings, Amp08KeepsOneToneStackPerChannel) {
    auto m = this->make("amp_08");
    ASSERT_NE(m, nullptr);
    m->setParameterBool(4, false);
    for (int32_t id : {244, 245, 246}) m->setParameterFloat(id, 1.0f + static_cast<float>(id - 244));
    m->setParameterBool(4, true);
    // The second set is written through the aliases 1, 2 and 3 as 9, 10 and 11, while the first
    // was written through 244 to 246 as 1, 2 and 3. The cases then read each set through both
    // kinds of id.
    for (int32_t id : {1, 2, 3}) m->setParameterFloat(id, 8.0f + static_cast<float>(id));
    const struct {
        bool channel;
        int32_t id;
        float want;
    } cases[] = {{false, 244, 1.0f}, {false, 245, 2.0f}, {false, 246, 3.0f}, {false, 1, 1.0f},
                 {true, 244, 9.0f},  {true, 245, 10.0f}, {true, 246, 11.0f}, {true, 3, 11.0f}};
    for (const auto& c : cases) {
        m->setParameterBool(4, c.channel);
        float out = 0.0f;
        EXPECT_TRUE(m->getParameterFloat(c.id, &out));
        EXPECT_EQ(out, c.want) << c.channel << " " << c.id;
    }
    // Shared controls do not follow the channel.
    m->setParameterFloat(106, 6.5f);
    // The last case left the switch on, so 6.5 was written with the second set chosen and is read
    // with the first.
    m->setParameterBool(4, false);
    float gain = 0.0f;
    m->getParameterFloat(106, &gain);
    EXPECT_EQ(gain, 6.5f);
}

// The audio passes bit-exact, mono and stereo, whatever the settings.
TYPED_TEST(CatalogueSettings, AudioPassesUnchanged) {
    using T = TypeParam;
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.name);
        auto m = this->make(r.name);
        ASSERT_NE(m, nullptr);
        for (int32_t id : r.floats) m->setParameterFloat(id, 9.0f);
        for (int32_t id : r.switches) m->setParameterBool(id, true);
        korcChannelBuffers buf;
        buf.grow<T>(100);
        std::vector<T> in[2];
        for (int c = 0; c < 2; ++c) {
            in[c].resize(100);
            for (T& x : in[c]) x = static_cast<T>(u(rng));
            // The input is kept apart because process() works in place. The later memcmp looks at
            // the bits, where == would take -0.0 for 0.0.
            std::memcpy(buf.channel<T>(c), in[c].data(), sizeof(T) * 100);
        }
        m->process(&buf, 100, 2);
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(0, std::memcmp(buf.channel<T>(c), in[c].data(), sizeof(T) * 100)) << "channel " << c;
    }
}

// The learns run for one and five seconds of processed samples, whatever
// the block length; neither value nor an unprocessed module lowers a count.
TYPED_TEST(CatalogueSettings, Noisegate2LearnCountsFollowProcessedSamples) {
    using T = TypeParam;
    // Each length divides both sample counts (48000 is 750 blocks of 64 or 480 of 100), so a learn
    // can end exactly on a block boundary. A length that does not divide them would overshoot and
    // break the equality below.
    for (int32_t block : {1, 64, 100}) {
        SCOPED_TRACE(block);
        for (auto [id, samples] : {std::pair{48, 48000}, {132, 240000}}) {
            auto m = this->make("noisegate2");
            ASSERT_NE(m, nullptr);
            korcChannelBuffers buf;
            buf.grow<T>(block);
            bool learning = false;
            m->getParameterBool(id, &learning);
            EXPECT_FALSE(learning);
            m->setParameterBool(id, true);
            int32_t processed = 0;
            for (;;) {
                // Asked before each block, so processed holds just the samples run while the learn
                // was on.
                m->getParameterBool(id, &learning);
                if (!learning) break;
                m->process(&buf, block, 1);
                processed += block;
                ASSERT_LE(processed, samples + block);
            }
            EXPECT_EQ(processed, samples);
            m->setParameterBool(id, true);
            m->setParameterBool(id, false);
            m->getParameterBool(id, &learning);
            EXPECT_FALSE(learning) << "false stops the learn";
        }
    }
    auto idle = this->make("noisegate2");
    idle->setParameterBool(48, true);
    bool learning = false;
    idle->getParameterBool(48, &learning);
    EXPECT_TRUE(learning) << "a count does not fall without processing";
}

// Thresholds and gains through their law; the meters on the VU scale.
TYPED_TEST(CatalogueSettings, FxVcl2LawsAndMeters) {
    using T = TypeParam;
    auto m = this->make("fx_vcl2");
    ASSERT_NE(m, nullptr);
    auto* v = dynamic_cast<fx_vcl2<T, std::is_same_v<T, double> ? 1 : 0>*>(m.get());
    ASSERT_NE(v, nullptr);
    const struct {
        float knob;
        double threshold;
    } laws[] = {{0.0f, 0.04}, {10.0f, 1.0}, {5.0f, 0.2}, {-3.0f, 0.04}, {20.0f, 1.0}};
    // The first three points lie on 0.04 * 25^(knob / 10): 0 gives 0.04, 10 gives 1 and 5 gives
    // 0.2. Knobs outside 0 to 10 take the value of the nearer end, so -3 acts as 0 and 20 as 10.
    // The gain is the same law plus 0.01, so 0.21 at knob 5.
    for (const auto& l : laws) {
        m->setParameterFloat(276, l.knob);
        m->setParameterFloat(279, l.knob);
        EXPECT_NEAR(v->thresholdFactor(0), l.threshold, 1e-12) << l.knob;
        EXPECT_NEAR(v->gainFactor(1), 0.01 + l.threshold, 1e-12) << l.knob;
    }
    const struct {
        double db;
        float position;
    } meters[] = {{-20.0, 0.0f}, {0.0, 0.655f}, {3.0, 1.0f}, {-40.0, 0.0f}, {10.0, 1.0f}};
    for (const auto& c : meters) {
        // A new module for each level, so the meter starts from rest and not from the previous
        // reading.
        auto mm = this->make("fx_vcl2");
        mm->setParameterBool(253, true);
        // A sine's peak is root two times its RMS, so 0 dB is an RMS of 1 and a peak of 1.414; 3
        // dB comes to a peak of about 2.
        const double amplitude = std::sqrt(2.0) * std::exp(c.db / 8.656);
        korcChannelBuffers buf;
        buf.grow<T>(480);
        int64_t n = 0;
        for (int b = 0; b < 400; ++b) {  // four seconds
            // n carries the phase from block to block, so the sine has no jump at the edges.
            // Channel 2 gets the same signal, so its zero reading at the end comes from its switch
            // and not from silence.
            for (int c2 = 0; c2 < 2; ++c2) {
                T* s = buf.channel<T>(c2);
                for (int i = 0; i < 480; ++i)
                    s[i] = static_cast<T>(amplitude * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n + i) / 48000.0));
            }
            n += 480;
            mm->process(&buf, 480, 2);
        }
        // -1 lies off the scale, so a meter query that writes nothing fails.
        float left = -1.0f, right = -1.0f;
        mm->getParameterFloat(251, &left);
        mm->getParameterFloat(252, &right);
        EXPECT_NEAR(left, c.position, 0.003) << c.db << " dB";
        EXPECT_EQ(right, 0.0f) << "VU switch of channel 2 off";
    }
}

}  // namespace
