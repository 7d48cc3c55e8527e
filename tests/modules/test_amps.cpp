// The amplifiers on the amp frame: the identity table of every amp built so
// far (name, category, chooser flag, channel mode, payload size, default
// cabinet), the cabinet proposal through the engine, the cabinet table of
// all amps of the catalogue; amp_m19 and amp_m12: the control laws as tables
// of cases, stored values applied at prepare, tone controls, the idle path
// and the double first stage by measurement; the modules with an AVX2 body
// of their loop alike in both bodies; the conformance suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/korChainEngine.h"
#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "modules/amp/korAmpFrame.h"
#include "primitives/korAudioPlugin/engine/korModuleCatalogueLayout.h"
#include "primitives/korAudioPlugin/engine/korOptionValues.h"
#include "primitives/korModeling/korcCpu.h"
#include "primitives/sessionlog/korBytes.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

template <typename T>
std::unique_ptr<Ux_miscCoreAccess> make(const char* name, Ux_miscNativeAccess* engine) {
    std::unique_ptr<Ux_miscCoreAccess> m = korCreateRegisteredModule<T>(name, engine);
    if (auto* frame = dynamic_cast<korModuleFrameInfo*>(m.get())) frame->frameSetSeed(7);
    return m;
}
korAmpInfo& info(Ux_miscCoreAccess& m) { return *dynamic_cast<korAmpInfo*>(&m); }

// ---- identity of every amp built so far ----
struct Identity {
    const char* name;
    int32_t size;
    const char* cabinet;
};
const Identity kBuilt[] = {
    {"amp_m19", 1808, "Ambrel Collection/Halden 4x12/ormel (off axis).ewav"},
    {"amp_m12", 3028, "Dunmor Collection/M11 4x12/talby (b).ewav"},
    {"amp_m15", 2340, "Dunmor Collection/M11 4x12/Dynel (a).ewav"},
    {"amp_m17", 2696, "Dunmor Collection/M17 4x12/Dynel (a).ewav"},
    {"amp_m14", 2720, "Dunmor Collection/M14 4x12/quenna (b).ewav"},
    {"amp_10", 1776, "Ambrel Collection/Halden 4x12/ormel (off axis).ewav"},
    {"amp_m20", 1808, "Ambrel Collection/Halden 4x12/ormel (off axis).ewav"},
    {"amp_m13", 2300, "Dunmor Collection/M13 2x12/Mic A.ewav"},
    {"amp_m21", 3232, "Dunmor Collection/M24 4x12/Cardia 7in/Cone (d).ewav"},
    {"amp_01", 1552, "Default 4x12.ewav"},
    {"amp_m22", 2820, "Second Collection/Ember 1x12/Mic A 7in/Cone (a).ewav"},
    {"amp_m16", 1948, "Dunmor Collection/M16 1x12 combo/Mic B 2ft/Cone (b).ewav"},
    {"amp_m11", 2704, "Dunmor Collection/M11 4x12/Mic D (a).ewav"},
    {"amp_07", 2660, "Default 4x12.ewav"},
    {"amp_m18", 2696, "Dunmor Collection/M18 4x12/Mic C (b).ewav"},
    {"amp_05", 1884, "Default 4x12.ewav"},
};

template <typename T>
void checkIdentity(const Identity& a) {
    korTestEngine engine(48000.0f);
    std::vector<MODULE_CORE_INFO> records;
    korModuleRegisterFn fn = korFindModuleRegistration(a.name);
    ASSERT_NE(fn, nullptr) << a.name;
    fn(records);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, a.name);
    EXPECT_EQ(records[0].category, KOR_CATEGORY_AMPS);
    EXPECT_TRUE(records[0].showInChooser);
    auto m = make<T>(a.name, &engine);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->getName(), a.name);
    EXPECT_EQ(m->getCategory(), 4);
    EXPECT_EQ(m->getDefaultChannelMode(), KOR_CHANNEL_MODE_MONO);
    EXPECT_EQ(m->getPresetSize(), a.size);
    EXPECT_EQ(m->getDefaultCabinet(), a.cabinet);
    EXPECT_FALSE(m->acceptsDefaultCabinet());  // the amp never loads a cabinet itself
    EXPECT_EQ(std::strlen(a.name) + 1 <= 32, true);
}

TEST(AmpFrame, IdentityOfEveryBuiltAmp) {
    for (const Identity& a : kBuilt) {
        SCOPED_TRACE(a.name);
        checkIdentity<float>(a);
        checkIdentity<double>(a);
    }
}

TEST(AmpFrame, CabinetTableHoldsEveryAmpOfTheCatalogue) {
    int32_t amps = 0;
    for (const korModuleCatalogueSlot& slot : korModuleCatalogueLayout()) {
        if (slot.category != KOR_CATEGORY_AMPS) continue;
        ++amps;
        bool found = false;
        for (const korAmpCabinetRow& r : korAmpCabinets) found = found || std::string(r.name) == slot.name;
        EXPECT_TRUE(found) << slot.name;
    }
    EXPECT_EQ(amps, 21);
    EXPECT_STREQ(korAmpCabinet("amp_m19"), korAmpCabinet("amp_m20"));
    EXPECT_STREQ(korAmpCabinet("amp_m19"), korAmpCabinet("amp_10"));
    EXPECT_EQ(std::string(korAmpCabinet("amp_m12")).rfind("Dunmor Collection/", 0), 0u);
    EXPECT_EQ(std::string(korAmpCabinet("amp_m14")).rfind("Dunmor Collection/", 0), 0u);
    EXPECT_STRNE(korAmpCabinet("amp_m15"), korAmpCabinet("amp_m11"));
    EXPECT_STREQ(korAmpCabinet("no_such_amp"), "");
}

// An engine with the real catalogue and an editor that records proposals.
class RecordingEditor : public Ux_korEditor, public Ux_korCabinetRequestSink {
public:
    std::vector<std::string> requests;
    void OnRefreshGUI() override {}
    void refreshModuleConfiguration(bool) override {}
    void freezeOnce() override {}
    void OnCpuLoad(float) override {}
    void createPanelWithDropTarget() override {}
    Ux_korChainHeaderPanel* getChainHeaderPanel() override { return nullptr; }
    void postLoadDefaultCabinet(const std::string& path, Ux_miscCoreAccess*) override { requests.push_back(path); }
    void postLoadDefaultCabinet(const std::string& path, uint32_t) override { requests.push_back(path); }
    wxWindow* getWindow() override { return nullptr; }
};
template <typename T, int B>
class EditorEngine : public korChainEngine<T, B> {
public:
    ~EditorEngine() override { this->m_pGUI = nullptr; }
    Ux_korEditor* OnCreateGUI(wxWindow*) override {
        this->m_pGUI = &editor;
        return &editor;
    }
    RecordingEditor editor;
};

template <typename T, int B>
void checkProposal(const Identity& a) {
    EditorEngine<T, B> e;
    e.postCtor(-1, -1);
    ASSERT_NE(e.createGUI(nullptr), nullptr);
    const int32_t index = e.findModuleCore(a.name);
    ASSERT_GE(index, 0);
    delete e.createNewModule(a.name);  // a program load: never
    EXPECT_TRUE(e.editor.requests.empty());
    e.writeOptionBool(KOR_OPT_AUTO_SELECT_CABS, false);
    delete e.createNewModule(static_cast<uint32_t>(index), true);  // insert, option off
    EXPECT_TRUE(e.editor.requests.empty());
    e.writeOptionBool(KOR_OPT_AUTO_SELECT_CABS, true);
    delete e.createNewModule(static_cast<uint32_t>(index), true);  // insert, option on
    ASSERT_EQ(e.editor.requests.size(), 1u);
    EXPECT_EQ(e.editor.requests[0], a.cabinet);
}

TEST(AmpFrame, CabinetProposedOnlyOnUserInsertWithTheOptionOn) {
    // The option is written to and read from options.ini: in a data folder
    // of this test's own, so that no other test of this program, running at
    // the same time, rewrites the file between the write and the insert.
    char folder[] = "/tmp/kor_cab_option_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string previous = korDataFolder();
    korSetDataFolder(folder);
    for (const Identity& a : kBuilt) {
        SCOPED_TRACE(a.name);
        checkProposal<float, 0>(a);
        checkProposal<double, 1>(a);
    }
    korSetDataFolder(previous);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

TEST(AmpFrame, SharedPieces) {
    // Loaded pot: fully up the upper leg is 0 (counted as 1 Ohm).
    const korAmpLoadedPot pot{};
    EXPECT_DOUBLE_EQ(pot.at(1.0).ratio, 1000000.0 / 1000001.0);
    EXPECT_DOUBLE_EQ(pot.at(0.0).ratio, 0.0);
    // Taper: the value at mid position is m, at 10 it is 1, at 0 m^2.
    EXPECT_NEAR(korAmpTaper(5.0f, 0.3), 0.3, 1e-12);
    EXPECT_NEAR(korAmpTaper(10.0f, 0.3), 1.0, 1e-12);
    EXPECT_NEAR(korAmpTaper(0.0f, 0.3), 0.09, 1e-12);
    EXPECT_NEAR(korAmpTaper(kNaN, 0.3), korAmpTaper(0.5f, 0.3), 1e-12);
    // Output level: the lowest float is silence.
    const korAmpOutputLevel out{40.0, 2.8};
    EXPECT_NEAR(out.gain<double>(0.0f), std::exp(-40.0 / 8.656), 1e-12);
    EXPECT_EQ(out.gain<double>(-3.4028235e38f), 0.0);
    // The impulse record the reverb amps start from.
    korcImpulseSettings i;
    std::memset(&i, 0x55, sizeof i);
    setCommonAmpDefaults(i);
    EXPECT_STREQ(i.szFileName, "Default.ewav");
    EXPECT_EQ(i.iJoinFolder, KOR_TRUE);
    EXPECT_EQ(i.iHalfRate, KOR_TRUE);
    EXPECT_EQ(i.fMix, 0.0f);
    EXPECT_EQ(i.iReserved, 0);
    EXPECT_EQ(i.fLowFrequency, 750.0f);
    EXPECT_EQ(i.fMidFrequency, 330.0f);
    EXPECT_EQ(i.fHighFrequency, 730.0f);
    // A curve's position of a value: the inverse of the curve within its
    // segments, whichever way its points run; beyond its ends, the nearer end.
    static constexpr korTablePair kFalling[] = {{1, -1.0f}, {0.5f, -6.0f}, {0.01f, -36.0f}, {0, -56.0f}};
    static constexpr korTablePair kRising[] = {{0, -50.0f}, {0.25f, -12.0f}, {1, 0.0f}};
    for (const auto points : {std::span<const korTablePair>(kFalling), std::span<const korTablePair>(kRising)}) {
        const korAmpCurve curve{points};
        for (float x : {0.0f, 0.003f, 0.01f, 0.2f, 0.25f, 0.5f, 0.77f, 1.0f})
            EXPECT_NEAR(curve.positionOf(curve.at(x)), x, 1e-5) << x;
        EXPECT_EQ(curve.positionOf(10.0f), 1.0f);
        EXPECT_EQ(curve.positionOf(-100.0f), 0.0f);
    }
}

// ---- amp cases ----
template <typename T>
class Amps : public ::testing::Test {
protected:
    Ux_miscCoreAccess& prepared(const char* name, float rate = 48000.0f) {
        engine = std::make_unique<korTestEngine>(rate);
        module = make<T>(name, engine.get());
        module->resetChannelMode();
        module->resetPreset();
        module->prepare();
        return *module;
    }
    // Steady gain (dB) of a tone at `level` (linear peak).
    double toneDb(Ux_miscCoreAccess& m, double hz, double level) {
        korResponseMeter meter(48000.0);
        return meter.tone(korModuleSystem(m), hz, level, 0.3, 0.2).gainDb;
    }
    void run(Ux_miscCoreAccess& m, int32_t frames, double level = 0.1) {
        korTestBuffers<T> buf(frames);
        buf.sine(0, 440.0, 48000.0, level);
        m.process(buf.get(), frames, 1);
    }
    std::unique_ptr<korTestEngine> engine;
    std::unique_ptr<Ux_miscCoreAccess> module;
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Amps, Precisions);

float getF(Ux_miscCoreAccess& m, int32_t id) {
    float v = -12345.0f;
    m.getParameterFloat(id, &v);
    return v;
}

TYPED_TEST(Amps, M19ControlLaws) {
    auto& m = this->prepared("amp_m19");
    korAmpInfo& a = info(m);
    // Right after prepare the stored 0 dB output plays.
    EXPECT_NEAR(a.ampOutputGain(), 0.00984, 1e-5);
    EXPECT_NEAR(a.ampOutputGain(), std::exp(-40.0 / 8.656), 1e-7);
    const struct {
        int32_t id;
        float value;
        const char* what;
        double expected;
        double tolerance;
    } cases[] = {
        {106, 0.0f, "F3.hz", 8084.18, 0.01},    {106, 0.0f, "F6.levelDb", -63.68, 1e-3},
        {106, 10.0f, "F3.hz", 4970.0, 0.01},    {106, 10.0f, "F6.levelDb", -3.78, 1e-3},
        {106, 10.0f, "F4.gain", -5.97, 1e-4},   {106, 20.0f, "F3.hz", 4970.0, 0.01},
        {106, -5.0f, "F3.hz", 8084.18, 0.01},   {106, 5.0f, "F3.hz", 4152.46, 0.01},
        {23, 0.0f, "master", std::exp(-170.57 / 8.656), 1e-12},
        {23, 10.0f, "master", 1.0, 1e-6},
        {107, 0.0f, "F9.levelDb", -56.2, 1e-3}, {107, 10.0f, "F11.hz", 3128.52, 0.01},
        {28, 0.0f, "", std::exp(-40.0 / 8.656), 1e-7}, {248, 32.0f, "", std::exp(-8.0 / 8.656), 1e-7},
        {248, -3.4028235e38f, "", 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.value) + " " + c.what);
        ASSERT_TRUE(m.setParameterFloat(c.id, c.value));
        const double v = *c.what ? a.ampValue(c.what) : a.ampOutputGain();
        EXPECT_NEAR(v, c.expected, c.tolerance);
    }
    // Both switches off: F19 flat; a switch follows the pair at once.
    m.setParameterBool(19, false);
    m.setParameterBool(21, false);
    EXPECT_NEAR(a.ampValue("F17.hz"), 6673.0, 0.01);
    EXPECT_EQ(a.ampValue("F19.kind"), 2.0);
    m.setParameterBool(21, true);
    EXPECT_NEAR(a.ampValue("F17.hz"), 4485.1, 0.01);
}

TYPED_TEST(Amps, M19StoredValuesAndFlags) {
    auto& m = this->prepared("amp_m19");
    std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
    std::vector<uint8_t> bytes(p.get(), p.get() + 1808);
    // A flag other than 2006 reads false; a stored NaN reads 0.5.
    const int32_t five = 5;
    std::memcpy(bytes.data() + 16, &five, 4);
    const float level = 12.0f, nan = kNaN;
    std::memcpy(bytes.data() + 1104, &level, 4);
    std::memcpy(bytes.data() + 4, &nan, 4);
    m.OnSetPreset(bytes.data(), 1808);
    m.unprepare();
    bool b = true;
    EXPECT_TRUE(m.getParameterBool(19, &b));
    EXPECT_FALSE(b);
    EXPECT_EQ(getF(m, 106), 0.5f);
    m.prepare();
    // The stored output level plays at once after prepare.
    EXPECT_NEAR(info(m).ampOutputGain(), std::exp((12.0 - 40.0) / 8.656), 1e-7);
    EXPECT_EQ(getF(m, 28), 12.0f);
    EXPECT_FALSE(m.setParameterFloat(999, 1.0f));
}

TYPED_TEST(Amps, M12ControlLaws) {
    auto& m = this->prepared("amp_m12");
    korAmpInfo& a = info(m);
    EXPECT_NEAR(a.ampOutputGain(), std::exp(-40.0 / 8.656), 1e-7);
    // Lead: the stored gain sets the pot network, also right after prepare.
    const korAmpPotResult at5 = korAmpLoadedPot{}.at(korAmpTaper(5.0f, 0.05));
    EXPECT_NEAR(a.ampValue("F12.hz"), at5.cornerHz, at5.cornerHz * 1e-5);
    ASSERT_TRUE(m.setParameterFloat(106, 10.0f));
    EXPECT_NEAR(a.ampValue("leadGainRatio"), 1000000.0 / 1000001.0, 1e-7);
    ASSERT_TRUE(m.setParameterFloat(23, 0.0f));
    EXPECT_NEAR(a.ampValue("postGainLead"), 0.09, 1e-6);
    // Rhythm, crunch off: 106 at 0 gives F10 +11.5 dB at 430 Hz, level -26 dB.
    ASSERT_TRUE(m.setParameterBool(180, true));
    ASSERT_TRUE(m.setParameterBool(182, false));
    ASSERT_TRUE(m.setParameterFloat(106, 0.0f));
    EXPECT_NEAR(a.ampValue("F10.gain"), 11.5, 1e-4);
    EXPECT_NEAR(a.ampValue("F10.hz"), 430.0, 1e-3);
    EXPECT_NEAR(a.ampValue("F10.levelDb"), -26.0, 1e-4);
    ASSERT_TRUE(m.setParameterBool(182, true));
    EXPECT_NEAR(a.ampValue("F10.hz"), 930.0, 1e-3);
    EXPECT_NEAR(a.ampValue("F10.levelDb"), -28.7734, 1e-3);
    ASSERT_TRUE(m.setParameterBool(181, false));
    EXPECT_NEAR(a.ampValue("F9.gain"), -5.0189, 1e-3);
    ASSERT_TRUE(m.setParameterFloat(23, 0.0f));
    EXPECT_NEAR(a.ampValue("postGainRhythm"), 0.01, 1e-7);
    // Presence takes its knob sanitised.
    ASSERT_TRUE(m.setParameterFloat(247, kNaN));
    ASSERT_TRUE(m.setParameterFloat(261, kInf));
    EXPECT_EQ(a.ampValue("presenceKnob"), 0.5);
    EXPECT_EQ(a.ampValue("resonanceKnob"), 0.5);
    EXPECT_EQ(getF(m, 247), 0.5f);
}

TYPED_TEST(Amps, M12ChannelSwitchRestoresEveryChannelValue) {
    auto& m = this->prepared("amp_m12");
    const int32_t ids[] = {23, 106, 244, 245, 246, 247, 261};
    const float lead[] = {1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 7.0f, 8.0f};
    const float rhythm[] = {9.0f, 8.5f, 7.5f, 6.5f, 5.5f, 4.5f, 3.5f};
    for (size_t i = 0; i < 7; ++i) m.setParameterFloat(ids[i], lead[i]);
    m.setParameterBool(180, true);
    for (size_t i = 0; i < 7; ++i) m.setParameterFloat(ids[i], rhythm[i]);
    korAmpInfo& a = info(m);
    const double rhythmMix = a.ampValue("rhythmMix");
    for (int round = 0; round < 2; ++round) {
        m.setParameterBool(180, false);
        for (size_t i = 0; i < 7; ++i) EXPECT_EQ(getF(m, ids[i]), lead[i]) << ids[i];
        EXPECT_EQ(a.ampValue("presenceKnob"), 7.0);
        EXPECT_EQ(a.ampValue("leadBass"), 3.0);
        EXPECT_NEAR(a.ampValue("postGainLead"), korAmpTaper(1.0f, 0.3), 1e-6);
        m.setParameterBool(180, true);
        for (size_t i = 0; i < 7; ++i) EXPECT_EQ(getF(m, ids[i]), rhythm[i]) << ids[i];
        EXPECT_EQ(a.ampValue("resonanceKnob"), 3.5);
        EXPECT_EQ(a.ampValue("rhythmBass"), 7.5);
        EXPECT_EQ(a.ampValue("rhythmMix"), rhythmMix);
    }
}

// Feedback amount 0, or a transformer with matching 0: no feedback.
TYPED_TEST(Amps, NoFeedbackCases) {
    const struct {
        const char* name;
        int32_t feedbackAt, matchingAt;
        const char* state;
    } amps[] = {{"amp_m19", 1440, 1216, "feedback0"}, {"amp_m12", 2560, 2568, "nfb0"},
                {"amp_m15", 2208, 2024, "feedback0"}, {"amp_m17", 2180, 2188, "feedback0"},
                {"amp_m20", 1440, 1216, "feedback0"}, {"amp_m13", 1508, 1516, "feedback0"},
                {"amp_m18", 1852, 1864, "feedback0"}};
    for (const auto& c : amps) {
        for (int which = 0; which < 2; ++which) {
            SCOPED_TRACE(std::string(c.name) + (which ? " matching 0" : " feedback 0"));
            auto& m = this->prepared(c.name);
            std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
            const int32_t zero = 0;
            std::memcpy(p.get() + (which ? c.matchingAt : c.feedbackAt), &zero, 4);
            m.OnSetPreset(p.get(), m.getPresetSize());
            m.unprepare();
            m.prepare();
            if (!which) EXPECT_EQ(info(m).ampFeedbackAmount(), 0.0);
            this->run(m, 4800, 0.5);
            EXPECT_EQ(info(m).ampValue(c.state), 0.0);
        }
    }
}

// At -60 dBFS the bass knob raises the 100 Hz band and the treble knob the
// 3 kHz band, monotonically.
TYPED_TEST(Amps, ToneControlsMeasured) {
    const double level = 0.001;
    for (const char* name : {"amp_m19", "amp_m12", "amp_m15", "amp_m17", "amp_m13", "amp_01", "amp_m18"}) {
        for (const auto& knob : {std::pair<int32_t, double>{244, 100.0}, std::pair<int32_t, double>{246, 3000.0}}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(knob.first));
            double last = -1e9;
            for (float v : {0.0f, 2.5f, 5.0f, 7.5f, 10.0f}) {
                auto& m = this->prepared(name);
                m.setParameterFloat(knob.first, v);
                const double db = this->toneDb(m, knob.second, level);
                EXPECT_GT(db, last + 0.1) << v;
                last = db;
            }
        }
    }
}

// A path switch leaves the idle path's state untouched.
TYPED_TEST(Amps, IdlePathKeepsItsState) {
    const struct {
        const char* name;
        int32_t id;
        const char* idleWhenOn;
        const char* idleWhenOff;
    } amps[] = {{"amp_m19", 21, "hash:drive", "hash:rhythm"}, {"amp_m12", 180, "hash:lead", "hash:rhythm"},
                {"amp_m17", 182, "hash:crunchLead", "hash:clean"},
                {"amp_m20", 21, "hash:drive", "hash:rhythm"}, {"amp_m13", 4, "hash:boost", "hash:clean"},
                {"amp_m18", 4, "hash:lead", "hash:clean"}};
    for (const auto& c : amps) {
        SCOPED_TRACE(c.name);
        auto& m = this->prepared(c.name);
        korAmpInfo& a = info(m);
        for (bool on : {true, false, true}) {
            m.setParameterBool(c.id, on);
            const char* idle = on ? c.idleWhenOn : c.idleWhenOff;
            const char* busy = on ? c.idleWhenOff : c.idleWhenOn;
            const double idleBefore = a.ampValue(idle), busyBefore = a.ampValue(busy);
            this->run(m, 2048);
            EXPECT_EQ(a.ampValue(idle), idleBefore) << on;
            EXPECT_NE(a.ampValue(busy), busyBefore) << on;
        }
    }
}

// The tweak lists: every entry in signal order with its record (inside the
// payload), its live stage and its column.
TYPED_TEST(Amps, TweakLists) {
    const struct {
        const char* name;
        std::vector<std::string> rows;  // kind:label@column (top-row parts: the page's name, no column)
        std::vector<int32_t> tubeRecords;
    } amps[] = {
        {"amp_m19",
         {"tube:V1a@0", "picture:Channel fork@1", "tube:V1b@2", "picture:@2", "picture:Channel merge@3", "tube:V2a@4",
          "tonestack:Tonestack@5", "picture:@6", "tube:LTP (Positive input)@7", "tube:LTP (Negative input)@7",
          "picture:@8", "tube:Output stage@9", "powersupply35:Power supply@-1", "transformer:Output transformer@-1",
          "nfb:Feedback loop (NFB)@-1", "signalio:Signal input / output@10"},
         {24, 204, 384, 564, 744, 924}},
        {"amp_m12",
         {"tube:Input stage (V1A)@0", "tube:Triode (V1B)@1", "tube:Triode@1", "tube:Triode (V2A)@2",
          "tube:Triode (V6B)@2", "tube:Triode (V2B)@3", "picture:@3", "tube:Triode (V5B)@4", "picture:@4",
          "tube:Triode (V5A)@5", "picture:@5", "picture:@6", "tonestack:Tonestack (Lead)@7",
          "tonestack:Tonestack (Rythm)@7", "picture:@8", "tube:Triode (V3A)@9", "tube:LTP (Positive input)@10",
          "tube:LTP (Negative input)@10", "tube:Output stage@11", "powersupply:Power supply@-1",
          "transformer:Output transformer@-1", "nfb:Feedback loop (NFB)@-1", "signalio:Signal input / output@12"},
         {0, 180, 1088, 368, 1268, 548, 728, 908, 1448, 1628, 1808, 1988}},
        {"amp_m15",
         {"tube:V1@0", "tonestack:Tonestack@1", "tube:V2@2", "picture:Channel fork@3", "picture:@4",
          "tube:V3 (Lead channel)@4", "picture:@5", "tube:V4 (Lead channel)@5", "picture:Channel merge@6",
          "tube:PI (p)@7", "tube:PI (n)@7", "tube:Pentode pair@8", "powersupply35:Power supply@-1",
          "transformer:Output transformer@-1", "nfb:Feedback loop (NFB)@-1", "signalio:Signal input / output@9"},
         {0, 180, 360, 540, 720, 900, 1080}},
        {"amp_m17",
         {"tube:Triode (V1B)@0", "tonestack:Tonestack Clean@1", "picture:@1", "picture:Clean Gain@2",
          "picture:Crunch & Lead Gain@2", "tube:Triode (V1A)@3", "picture:@4", "tube:Triode (V2B)@4", "picture:@5",
          "picture:@5", "picture:@6", "tube:Triode (V2A)@6", "picture:@7", "tonestack:Tonestack Lead@7",
          "picture:@8", "tonestack:Tonestack Crunch@8", "picture:@9", "picture:Lead & Crunch Volume@9",
          "picture:@10", "tube:Triode (V3B)@10", "picture:Channel merge@11", "picture:@12", "tube:Triode (V3A)@12",
          "picture:Master Volume@13", "tube:LTP (Positive input)@14", "tube:LTP (Negative input)@14",
          "tube:Output stage@15", "powersupply:Power supply@-1", "transformer:Output transformer@-1",
          "nfb:Feedback loop (NFB)@-1", "signalio:Signal input / output@16"},
         {184, 4, 544, 364, 904, 724, 1084, 1264, 1444}},
        {"amp_m20",
         {"tube:V1a@0", "picture:Channel fork@1", "tube:V1b@2", "picture:@2", "picture:Channel merge@3", "tube:V2a@4",
          "tonestack:Tonestack@5", "picture:@6", "tube:LTP (Positive input)@7", "tube:LTP (Negative input)@7",
          "picture:@8", "tube:Output stage@9", "powersupply35:Power supply@-1", "transformer:Output transformer@-1",
          "nfb:Feedback loop (NFB)@-1", "signalio:Signal input / output@10"},
         {24, 204, 384, 564, 744, 924}},
        // Eleven columns, the tenth empty.
        {"amp_m13",
         {"tube:Input stage V1A@0", "picture:Clean gain@1", "picture:Pre gain@1", "picture:@2", "tube:Stage V2A@2",
          "picture:@3", "tube:Stage V2B@3", "picture:@4", "picture:Post gain@4", "tube:Stage V1B@5",
          "tonestack:Tonestack@6", "tube:Stage V3A@7", "tube:Driver stage V3B@8", "tube:Output stage@10",
          "powersupply:Power supply@-1", "transformer:Output transformer@-1", "nfb:Feedback loop (NFB)@-1",
          "signalio:Signal input / output@11"},
         {16, 380, 560, 196, 740, 920, 1100}},
        // Three rows in the first two columns, one per preamp path.
        {"amp_01",
         {"picture:@0", "picture:@0", "tube:Preamp stage 1@0", "picture:Clean@1",
          "picture:Diode clipping circuit@1", "tube:Preamp stage 2@1", "picture:Signal merge@2", "picture:@3",
          "tonestack:Tonestack@4", "tube:Poweramp pentode@5", "picture:@6", "genfilter:Character@7",
          "powersupply:Power supply@-1", "transformer:Output transformer@-1", "signalio:Signal input / output@8"},
         {548, 728, 908}},
        {"amp_m18",
         {"tube:Triode (V1A)@0", "tonestack:Clean tonestack@1", "picture:@1", "picture:Clean Gain@2",
          "picture:Lead Gain@2", "tube:Triode (V1B No Cap)@3", "tube:Triode (V1B Cap)@3", "picture:@4",
          "tube:Triode (V2A)@4", "picture:@5", "tube:Triode (V2B)@5", "picture:@6", "tonestack:Tonestack Lead@6",
          "picture:@7", "picture:Lead gain@7", "tube:Triode (V3A)@8", "tube:Triode (V3B)@9",
          "float32:Texture (Class A <-> B)@9", "tube:Output stage@10", "powersupply:Power supply@-1",
          "transformer:Output transformer@-1", "nfb:Feedback loop (NFB)@-1", "signalio:Signal input / output@11"},
         {0, 180, 360, 540, 720, 900, 1080, 1260}},
        {"amp_05",
         {"tube:Input stage@0", "tube:Triode@1", "tube:Triode@2", "tube:Triode@3", "picture:@4",
          "tonestack:Tonestack@5", "picture:@6", "tube:LTP (Positive input)@7", "tube:LTP (Negative input)@7",
          "tube:Output stage@8", "powersupply:Power supply@-1", "transformer:Output transformer@-1",
          "signalio:Signal input / output@9"},
         {4, 184, 364, 544, 1056, 876, 1236}},
    };
    for (const auto& a : amps) {
        SCOPED_TRACE(a.name);
        auto& m = this->prepared(a.name);
        korTweakRecorder d;
        EXPECT_EQ(m.OnCreateTweakComponents(&d), 1);
        std::vector<std::string> rows;
        for (const auto& e : d.entries) rows.push_back(e.kind + ":" + e.label + "@" + std::to_string(e.column));
        EXPECT_EQ(rows, a.rows);
        const auto tubes = d.ofKind("tube");
        ASSERT_EQ(tubes.size(), a.tubeRecords.size());
        for (size_t i = 0; i < tubes.size(); ++i) {
            EXPECT_NE(tubes[i].pLive, nullptr) << i;
            // The record handed over is the payload's own (its edits are stored).
            auto* rec = static_cast<korcTubeSettings*>(tubes[i].pStruct);
            const float before = rec->vpp;
            rec->vpp = 123.0f;
            std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
            float stored = 0;
            std::memcpy(&stored, p.get() + a.tubeRecords[i] + 40, 4);
            EXPECT_EQ(stored, 123.0f) << i;
            rec->vpp = before;
        }
        for (const auto& e : d.entries)
            if (e.kind == "picture") {
                EXPECT_FALSE(e.image.empty());
            }
        if (std::string(a.name) == "amp_m19" || std::string(a.name) == "amp_m20") {
            // The one-table stages are marked as such before their pages open.
            std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
            for (int n = 0; n < 5; ++n) EXPECT_EQ(korGetLE<int32_t>(p.get() + 24 + 180 * n + 152), 35) << n;
        }
    }
}

// Silence into a freshly prepared amp_m19 gives exact zeros in both
// precisions (every valve stage starts settled at its idle point).
TYPED_TEST(Amps, M19SilenceFromPrepareIsExactZeros) {
    auto& m = this->prepared("amp_m19");
    korTestBuffers<TypeParam> buf(24000);
    m.process(buf.get(), 24000, 1);
    double peak = 0;
    for (int32_t i = 0; i < 24000; ++i) peak = std::max(peak, std::fabs(static_cast<double>(buf.at(0, i))));
    EXPECT_EQ(peak, 0.0);
}

// The modules whose loops have a body written for AVX2 (the cases below)
// play the same bit for bit whether they run that body or the baseline one:
// at their defaults and at settings that take other paths (other channels
// and modes, the highest and lowest gains and drives, power_02's clean path,
// the reverbs), a tone with noise that goes loud and quiet (quiet stretches
// take the stages through their other shapes).
TYPED_TEST(Amps, LoopsPlayAlikeInBothBodies) {
    if (!korcHaveAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
    struct Knob {
        int32_t id;
        float value;
        bool isSwitch = false;
    };
    const struct {
        const char* name;
        std::vector<Knob> knobs;
    } cases[] = {
        {"amp_m19", {{21, 1, true}, {106, 7}, {107, 5}, {23, 4}}},
        {"amp_m19", {{21, 0, true}, {106, 10}, {107, 5}, {23, 10}}},
        {"amp_m19", {{21, 0, true}, {106, 1}, {107, 1}, {23, 1}}},
        {"amp_m19", {{21, 1, true}, {106, 3}, {107, 10}, {23, 10}}},
        {"amp_m20", {{21, 1, true}, {106, 7}, {107, 5}, {23, 4}}},
        {"amp_m20", {{21, 0, true}, {106, 10}, {107, 5}, {23, 10}}},
        {"amp_m20", {{21, 0, true}, {106, 1}, {107, 1}, {23, 1}}},
        {"amp_m20", {{21, 1, true}, {106, 3}, {107, 10}, {23, 10}}},
        {"amp_05", {}},
        {"amp_05", {{106, 10}, {23, 10}}},
        {"amp_05", {{106, 1}, {23, 1}, {1, 10}, {3, 0}}},
        {"amp_01", {}},
        {"amp_01", {{23, 10}, {106, 10}, {107, 10}, {108, 10}}},
        {"amp_01", {{23, 1}, {106, 1}, {107, 1}, {108, 1}}},
        {"power_01", {}},
        {"power_01", {{23, 10}}},
        {"power_01", {{23, 1}}},
        {"power_02", {}},
        {"power_02", {{23, 10}}},
        {"power_02", {{121, 1, true}, {23, 10}}},
        {"power_02", {{121, 1, true}, {23, 1}}},
        // amp_m13: clean 4, clean volume 106, pre gain 107, post gain 250, reverb 162.
        {"amp_m13", {}},
        {"amp_m13", {{4, 0, true}, {107, 10}, {250, 10}}},
        {"amp_m13", {{4, 1, true}, {106, 1}}},
        {"amp_m13", {{4, 0, true}, {107, 1}, {250, 1}, {162, 60}}},
        // amp_m15: clean 4, volume 0, gain trim 106, gain 107, master 23, reverb 162.
        {"amp_m15", {}},
        {"amp_m15", {{4, 0, true}, {106, 10}, {107, 10}, {23, 10}}},
        {"amp_m15", {{4, 1, true}, {0, 1}, {23, 1}}},
        {"amp_m15", {{4, 0, true}, {107, 1}, {162, 6}}},
        // amp_m16: gain 0, volume 23, reverb 162, treble 246.
        {"amp_m16", {}},
        {"amp_m16", {{0, 10}, {23, 10}, {162, 8}}},
        {"amp_m16", {{0, 1}, {23, 1}, {246, 1}}},
        // amp_m22: channel 1 4, master 1 23, gain 1 106, gain 2 107, master 2 250.
        {"amp_m22", {}},
        {"amp_m22", {{4, 1, true}, {106, 10}, {23, 10}}},
        {"amp_m22", {{4, 0, true}, {107, 10}, {250, 10}}},
        {"amp_m22", {{4, 0, true}, {107, 1}, {250, 1}}},
        // amp_m18, pre_m18: clean 4, bright 19, gain boost 21, gain 106, volume 107, reverb 162.
        {"amp_m18", {}},
        {"amp_m18", {{4, 0, true}, {106, 10}, {107, 10}, {21, 1, true}}},
        {"amp_m18", {{4, 1, true}, {19, 0, true}, {106, 1}, {162, 5}}},
        {"amp_m18", {{4, 0, true}, {106, 1}, {162, 5}}},
        {"pre_m18", {}},
        {"pre_m18", {{4, 0, true}, {106, 10}, {107, 10}, {21, 1, true}}},
        {"pre_m18", {{4, 1, true}, {19, 0, true}, {162, 5}}},
        {"pre_m18", {{4, 0, true}, {106, 1}}},
        // pre_02: valve drive 106, diode drive 107.
        {"pre_02", {}},
        {"pre_02", {{106, 10}, {107, 10}}},
        {"pre_02", {{106, 1}, {107, 1}}},
        // power_m18: presence 247, resonance 261.
        {"power_m18", {}},
        {"power_m18", {{247, 10}, {261, 10}}},
        {"power_m18", {{247, 0}, {261, 0}}},
        // amp_10: gain 1 106, gain 2 107, drive 23.
        {"amp_10", {}},
        {"amp_10", {{106, 10}, {107, 10}, {23, 10}}},
        {"amp_10", {{106, 1}, {107, 1}, {23, 1}}},
        // amp_m11: lead gain 106, lead post 23, rhythm 180, bright 181, rhythm gain 107, rhythm post 250.
        {"amp_m11", {}},
        {"amp_m11", {{106, 10}, {23, 10}}},
        {"amp_m11", {{180, 1, true}}},
        {"amp_m11", {{180, 1, true}, {181, 1, true}, {107, 10}, {250, 10}}},
        // amp_m21: channel 274, channel 2 and 3 gains 107 and 108, presence 247.
        {"amp_m21", {}},
        {"amp_m21", {{274, 1}, {107, 10}, {247, 10}}},
        {"amp_m21", {{274, 2}, {108, 10}}},
        {"amp_m21", {{274, 2}, {108, 1}, {247, 0}}},
        // amp_m12: rhythm channel 180, bright 181, crunch 182, gain 106, master 23, presence 247.
        {"amp_m12", {}},
        {"amp_m12", {{106, 10}, {23, 10}, {247, 10}}},
        {"amp_m12", {{180, 1, true}, {106, 1}, {23, 1}}},
        {"amp_m12", {{180, 1, true}, {182, 1, true}, {181, 1, true}, {106, 10}}},
        // amp_07: modes 180 (0), 181 (1, clean), 183 (3), 198 (4); gain 106, drive 23, presence 199.
        {"amp_07", {}},
        {"amp_07", {{106, 10}, {23, 10}, {199, 10}}},
        {"amp_07", {{181, 1, true}, {106, 1}, {23, 1}}},
        {"amp_07", {{183, 1, true}, {106, 10}}},
        {"amp_07", {{198, 1, true}, {23, 10}}},
        {"amp_07", {{180, 1, true}, {199, 0}}},
        // pre_m14, amp_m14: Ultra 180, Crunch 181, Clean 182, gain 106, volume
        // 107, master 23, "Type D" 183, presence 247, resonance 261.
        {"pre_m14", {}},
        {"pre_m14", {{181, 1, true}, {106, 10}, {107, 10}, {23, 10}}},
        {"pre_m14", {{182, 1, true}, {106, 10}, {23, 10}, {247, 10}}},
        {"pre_m14", {{180, 1, true}, {106, 1}, {107, 1}, {183, 0, true}, {261, 0}}},
        {"amp_m14", {}},
        {"amp_m14", {{181, 1, true}, {106, 10}, {107, 10}, {23, 10}}},
        {"amp_m14", {{182, 1, true}, {106, 10}, {23, 10}, {247, 10}}},
        {"amp_m14", {{180, 1, true}, {106, 1}, {107, 1}, {183, 0, true}, {261, 0}}},
    };
    const auto render = [&](const auto& c) {
        Ux_miscCoreAccess& m = this->prepared(c.name);
        for (const Knob& k : c.knobs) {
            if (k.isSwitch)
                EXPECT_TRUE(m.setParameterBool(k.id, k.value != 0));
            else
                EXPECT_TRUE(m.setParameterFloat(k.id, k.value));
        }
        constexpr int32_t kFrames = 4096, kBlock = 256;
        korTestBuffers<TypeParam> buf(kBlock);
        std::vector<double> out;
        uint32_t r = 1;
        for (int32_t at = 0; at < kFrames; at += kBlock) {
            const double level = (at / 1024) % 2 ? 0.5 : 1e-4;
            for (int32_t i = 0; i < kBlock; ++i) {
                r = r * 1664525u + 1013904223u;
                const double noise = static_cast<double>(r >> 8) / 16777216.0 - 0.5;
                buf.at(0, i) = static_cast<TypeParam>(level * (std::sin(0.03 * (at + i)) + 0.4 * noise));
            }
            m.process(buf.get(), kBlock, 1);
            for (int32_t i = 0; i < kBlock; ++i) out.push_back(static_cast<double>(buf.at(0, i)));
        }
        return out;
    };
    for (const auto& c : cases) {
        std::string trace = c.name;
        for (const Knob& k : c.knobs) trace += " " + std::to_string(k.id) + "=" + std::to_string(k.value);
        SCOPED_TRACE(trace);
        korcAvx2BodiesAllowed = false;
        const std::vector<double> baseline = render(c);
        korcAvx2BodiesAllowed = true;
        const std::vector<double> wide = render(c);
        double peak = 0.0;
        for (double v : baseline) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 1e-3);
        EXPECT_EQ(wide, baseline);
    }
}

// The float instance computes its first triode in double: its output is the
// double instance's output rounded.
TEST(AmpFrame, FloatFirstStageIsTheDoubleStageRounded) {
    for (const char* name :
         {"amp_m19", "amp_m12", "amp_m15", "amp_m17", "amp_m20", "amp_m13", "amp_01", "amp_m18", "amp_05"}) {
        SCOPED_TRACE(name);
        korTestEngine ef(48000.0f), ed(48000.0f);
        auto f = make<float>(name, &ef);
        auto d = make<double>(name, &ed);
        for (auto* m : {f.get(), d.get()}) {
            m->resetChannelMode();
            m->resetPreset();
            m->prepare();
        }
        int32_t differ = 0;
        for (int i = 0; i < 4800; ++i) {
            const double x = static_cast<double>(static_cast<float>(0.3 * std::sin(i * 0.0577) + 0.05 * std::sin(i * 1.3)));
            const float yf = static_cast<float>(info(*f).ampTickFirstStage(x, 0));
            const float yd = static_cast<float>(info(*d).ampTickFirstStage(x, 0));
            if (yf != yd) ++differ;
        }
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace

// amp_m19 starts silent, but after a burst its valve bias loops decay
// exponentially and reach exact zeros only after many seconds (in double
// not within any test's time); amp_m12 still starts with a decaying
// transient from its two-table stages. So silence has to die away. The
// oversampled two-table stages latch their idle point from the first sample
// of whichever channel runs first, so amp_m12's lead channel is not yet
// channel-independent for different signals on the two channels.
KOR_MODULE_CONFORMANCE(AmpM19, .name = "amp_m19",
                       .golden = {{0, korGolden::Int, 2006},
                                  {4, korGolden::Float, 7.0},
                                  {8, korGolden::Float, 5.0},
                                  {12, korGolden::Float, 4.0},
                                  {16, korGolden::Int, 2006},
                                  {20, korGolden::Int, 2006},
                                  {24, korGolden::Skip, 0, 1080},  // valve records (their own defaults)
                                  {1104, korGolden::Float, 0.0},
                                  {1108, korGolden::Skip, 0, 76},  // supply template 1, four sections
                                  {1216, korGolden::Int, 3},
                                  {1220, korGolden::Float, 10.0},
                                  {1224, korGolden::Float, 12000.0},
                                  {1228, korGolden::Float, 0.05},
                                  {1232, korGolden::Float, -1.0},
                                  {1236, korGolden::Float, 0.0003},
                                  {1292, korGolden::Float, 5.0},
                                  {1296, korGolden::Float, 5.0},
                                  {1300, korGolden::Float, 5.0},
                                  {1304, korGolden::Float, 10.0},
                                  {1308, korGolden::Int, 28},
                                  {1440, korGolden::Float, 1.0},
                                  {1444, korGolden::Skip, 0, 244}},  // signal stage defaults, level 0.125
                       .settlesToZero = false)

KOR_MODULE_CONFORMANCE(AmpM12, .name = "amp_m12",
                       .golden = {{0, korGolden::Skip, 0, 360},
                                  {360, korGolden::Float, 5.0},
                                  {364, korGolden::Float, 5.0},
                                  {368, korGolden::Skip, 0, 1800},
                                  {2168, korGolden::Float, 5.0},
                                  {2172, korGolden::Float, 5.0},
                                  {2176, korGolden::Float, 5.0},
                                  {2184, korGolden::Int, 13},
                                  {2316, korGolden::Float, 5.0},
                                  {2320, korGolden::Float, 5.0},
                                  {2324, korGolden::Float, 5.0},
                                  {2332, korGolden::Int, 14},
                                  {2464, korGolden::Float, 10.0},
                                  {2468, korGolden::Float, 10.0},
                                  {2472, korGolden::Float, 5.0},
                                  {2476, korGolden::Float, 10.0},
                                  {2480, korGolden::Skip, 0, 80},  // supply template 4, 5 uF taps
                                  {2560, korGolden::Float, 1.0},
                                  {2564, korGolden::Float, 0.0},
                                  {2568, korGolden::Skip, 0, 76},  // transformer, matching 5
                                  {2644, korGolden::Int, 0},
                                  {2648, korGolden::Int, 0},
                                  {2652, korGolden::Int, 0},
                                  {2656, korGolden::Skip, 0, 244},  // signal stage defaults, level 0.25
                                  {2900, korGolden::Float, 5.0},
                                  {2904, korGolden::Float, 10.0}},
                       .channelsIndependent = false, .tailSeconds = 3.0, .settlesToZero = false)
