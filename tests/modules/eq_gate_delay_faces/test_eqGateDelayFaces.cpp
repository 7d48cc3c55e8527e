// The equaliser, noise-gate and delay faces on a display, each over its real
// module in a running engine: every face is its module's own with its logo
// and description; the parametric bands enable their controls by band and
// module state and name their filter types; eight bands use their own ids;
// the graphic bands read out gain and frequency, reset and open the filter
// page on their band; the delay reads out time and tempo, taps from the
// face and from another thread, and delay2 drops two taps; the stereo
// delay's ambiance goes to the host; the gates follow their learns, meters
// and settling; a band gain turned by the pointer is heard at that band.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/xrc/xmlres.h>

#include "modules/frame/korModuleServices.h"
#include "primitives/korModeling/tweak/TweakModuleGenfilter.h"
#include "primitives/sessionlog/korPaths.h"
#include "tests/modules/face/korFaceTestKit.h"

namespace {

// The modules' clock, moved by the tests (taps) from any thread.
std::atomic<int64_t> g_now{1000000};
int64_t testClock() { return g_now.load(); }

constexpr const char* kPrecision = "\n(Press and hold SHIFT for greater precision.)";

class EqGateDelayFaces : public korFaceFixture {
protected:
    void SetUp() override {
        korFaceFixture::SetUp();
        korSetModuleClock(&testClock);
    }
    void TearDown() override {
        korSetModuleClock(nullptr);
        korFaceFixture::TearDown();
    }
    korFacePanel* open(const char* name) { return panel = show(name); }
    korControl* control(const char* id) { return knob(panel, id); }
    korPushButton* button(const char* id) { return korFaceFixture::button(panel, id); }
    wxWindow* xrcWindow(const char* id) { return panel->FindWindow(wxXmlResource::GetXRCID(id)); }
    bool sent(int32_t id, float value) const {
        return std::any_of(engine.automation.begin(), engine.automation.end(),
                           [&](const auto& s) { return s.id == id && std::fabs(s.value - value) < 1e-4f; });
    }
    // `seconds` of a sine (amplitude 0: silence) through the chain; the RMS
    // of the output after the first 0.2 s.
    double play(double seconds, double amplitude, double hz) {
        const int32_t blocks = std::max(2, static_cast<int32_t>(seconds * 44100.0 / 512.0));
        return korChainToneRms(engine, hz, amplitude, 512, blocks, std::min(blocks - 1, 17));
    }
    korFacePanel* panel = nullptr;
};

const char* const kModules[] = {"noisegate2", "fx_01",  "eq8",    "fx_gr8",
                                "fx_noisegate", "delay", "delay2", "stereo_delay"};

TEST_F(EqGateDelayFaces, EachModuleShowsItsOwnFaceWithItsLogoAndDescription) {
    for (const char* name : kModules) {
        SCOPED_TRACE(name);
        ASSERT_NE(open(name), nullptr) << "the module has its own face";
        EXPECT_STREQ(panel->face().module, name);
        EXPECT_EQ(panel->context().missing(), std::vector<std::string>{}) << "the skin has every control";
        const std::string skins = korInstallFolder() + "/skins/";
        EXPECT_TRUE(wxFileExists(wxString::FromUTF8(skins + name + "_logo.jpg")));
        std::ifstream ini(skins + name + ".ini");
        std::stringstream text;
        text << ini.rdbuf();
        EXPECT_NE(text.str().find("Description = "), std::string::npos) << "the chooser describes it";
        EXPECT_EQ(text.str().find(std::string("Module name = ") + name + "\n"), std::string::npos)
            << "the chooser names it in words";
        EXPECT_TRUE(shoot(panel, std::string("face_") + name + ".png"));
    }
}

// ---------------------------------------------------------------- fx_01, eq8

const char* const kColumns[] = {"FREQ", "DB", "Q", "TYPE", "ENABLE", "ORDER"};
std::string eqId(int band, const char* column) { return "IDS_EQ" + std::to_string(band) + "_" + column; }

TEST_F(EqGateDelayFaces, Fx01BandAndModuleSwitchesDecideWhichControlsWorkAndTheTypeIsNamed) {
    ASSERT_NE(open("fx_01"), nullptr);
    ASSERT_TRUE(engine.prepareProcessing());
    module->setParameterBool(61, true);
    module->setParameterBool(62, false);
    module->setParameterBool(63, true);
    panel->OnReflectPresetOnGUI();
    ASSERT_TRUE(module->isActive());
    for (int band = 1; band <= 3; ++band)
        for (const char* column : kColumns) {
            const std::string id = eqId(band, column);
            SCOPED_TRACE(id);
            const bool usable = band != 2 || std::string(column) == "ENABLE";
            EXPECT_EQ(panel->window(id.c_str())->IsEnabled(), usable);
        }
    EXPECT_TRUE(shoot(panel, "face_fx_01_band2_off.png"));

    // The module switched off: all 18 go grey, the band switches too.
    click(panel->getEnableSwitch());
    ASSERT_FALSE(module->isActive());
    for (int band = 1; band <= 3; ++band)
        for (const char* column : kColumns) EXPECT_FALSE(panel->window(eqId(band, column).c_str())->IsEnabled());
    click(panel->getEnableSwitch());
    ASSERT_TRUE(module->isActive());
    EXPECT_TRUE(panel->window("IDS_EQ1_FREQ")->IsEnabled());

    // A band switch goes to the host and reads the whole face again.
    module->setParameterFloat(64, 5000.0f);
    engine.automation.clear();
    click(panel->window("IDS_EQ1_ENABLE"));
    EXPECT_FALSE(getBool(61));
    EXPECT_TRUE(sent(61, 0.0f));
    EXPECT_NEAR(control("IDS_EQ3_FREQ")->shownValue(), 5000.0f, 0.5f) << "band 3 shown again";
    EXPECT_FALSE(panel->window("IDS_EQ1_DB")->IsEnabled());

    // The type knob at 3.7 sends 3 and names it, with or without Ctrl.
    for (bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl);
        input.bCtrl = ctrl;
        module->setParameterInt(18, 1);
        engine.automation.clear();
        setAndSend(control("IDS_EQ2_TYPE"), 3.7f);
        EXPECT_EQ(getInt(18), 3);
        EXPECT_TRUE(sent(18, 3.0f));
        EXPECT_EQ(control("IDS_EQ2_TYPE")->toolTipText, "High shelf");
        EXPECT_EQ(korControl::tipText(), "High shelf") << "the value tip shows it at once";
    }
    input.bCtrl = false;
}

TEST_F(EqGateDelayFaces, Eq8BandEightUsesItsOwnIdsAndTheShelfCodesAreNamedAlike) {
    ASSERT_NE(open("eq8"), nullptr);
    ASSERT_TRUE(engine.prepareProcessing());
    module->setParameterBool(100, true);
    panel->OnReflectPresetOnGUI();
    struct Case {
        const char* column;
        int32_t parameter;
        float value;  // knob value (switches: a click)
        char kind;    // 'f', 'i', 'b'
        float expected;
    };
    const Case cases[] = {{"FREQ", 101, 3000, 'f', 3000}, {"DB", 102, 6, 'f', 6},  {"Q", 103, 2, 'f', 2},
                          {"TYPE", 104, 5.2f, 'i', 5},     {"ORDER", 105, 0, 'b', 0}, {"ENABLE", 100, 0, 'b', 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const std::string id = eqId(8, c.column);
        engine.automation.clear();
        if (c.kind == 'b') {
            const bool before = getBool(c.parameter);
            click(panel->window(id.c_str()));
            EXPECT_NE(getBool(c.parameter), before);
        } else {
            setAndSend(control(id.c_str()), c.value);
            EXPECT_NEAR(c.kind == 'i' ? static_cast<float>(getInt(c.parameter)) : getFloat(c.parameter), c.expected, 1e-3f);
        }
        EXPECT_TRUE(engine.sent(c.parameter)) << "with automation";
    }
    module->setParameterBool(100, true);
    panel->OnReflectPresetOnGUI();
    // Codes beyond the skin's seven: 8 and 10 are shelves when turned and
    // when shown again; 12 has no name.
    korControl* type = control("IDS_EQ8_TYPE");
    type->setMax(12);
    for (const auto& [code, name] : std::vector<std::pair<int32_t, std::string>>{{8, "Low shelf"}, {10, "Low shelf"},
                                                                                   {9, "High shelf"}, {12, "Error"}}) {
        SCOPED_TRACE(code);
        setAndSend(type, static_cast<float>(code) + 0.3f);
        EXPECT_EQ(getInt(104), code);
        EXPECT_EQ(type->toolTipText, name) << "while turned";
        type->setToolTipText("", false);
        module->setParameterInt(104, code);
        panel->OnReflectPresetOnGUI();
        EXPECT_EQ(type->toolTipText, name) << "shown again";
    }
}

// ---------------------------------------------------------------- fx_gr8

TEST_F(EqGateDelayFaces, GraphicBandsReadOutResetAndOpenTheFilterPageOnTheirBand) {
    ASSERT_NE(open("fx_gr8"), nullptr);
    korControl* db3 = control("IDS_DB3");
    engine.automation.clear();
    setAndSend(db3, 4.5f);
    EXPECT_FLOAT_EQ(getFloat(65), 4.5f);
    EXPECT_TRUE(sent(65, 4.5f));
    EXPECT_EQ(db3->toolTipText, "4.5 dB (500 Hz)");
    EXPECT_EQ(korControl::tipText(), "4.5 dB (500 Hz)");

    // Reset: 0 dB without automation, then every band shown again.
    module->setParameterFloat(90, 3.0f);
    module->setParameterFloat(12, -2.0f);
    engine.automation.clear();
    click(panel->window("IDS_RESET6"));
    EXPECT_FLOAT_EQ(getFloat(90), 0.0f);
    EXPECT_FALSE(engine.sent(90));
    EXPECT_FLOAT_EQ(control("IDS_DB6")->shownValue(), 0.0f);
    EXPECT_FLOAT_EQ(control("IDS_DB1")->shownValue(), -2.0f) << "the other bands read again";
    EXPECT_EQ(control("IDS_DB1")->toolTipText, "-2.0 dB (115 Hz)");

    // Tweak on band 8 opens the page on its record; the frequency set there
    // shows in the band's read-out when it closes.
    std::string caption;
    float pageHz = 0;
    bool gainDisabled = false;
    clickIntoPage(panel->window("IDS_TWEAK8"), [&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<TweakModuleGenfilter*>(w); d && d->IsModal()) {
                caption = d->GetTitle().utf8_string();
                EXPECT_EQ(d->GetParent(), panel);
                auto* hz = dynamic_cast<korControl*>(d->FindWindow(TweakModuleGenfilter::kFrequencyId));
                auto* gain = d->FindWindow(TweakModuleGenfilter::kBandGainId);
                if (hz) {
                    pageHz = hz->shownValue();
                    hz->setValue(8000.0f);
                    hz->sendValueEvent();
                }
                gainDisabled = gain && !gain->IsEnabled();
                d->EndModal(0);
            }
    });
    EXPECT_EQ(caption, "Tweak");
    EXPECT_NEAR(pageHz, 6200.0f, 1.0f) << "band 8's record";
    EXPECT_TRUE(gainDisabled) << "the band gain stays with the face";
    EXPECT_NEAR(getFloat(101), 8000.0f, 1.0f);
    const std::string tip = control("IDS_DB8")->toolTipText.utf8_string();
    EXPECT_NE(tip.find("(8000 Hz)"), std::string::npos) << tip;
}

// ---------------------------------------------------------------- delays

TEST_F(EqGateDelayFaces, DelayReadsOutTimeAndTempoAndTapsFromTheFaceAndFromAnotherThread) {
    ASSERT_NE(open("delay"), nullptr);
    korControl* time = control("IDS_DELAY");
    engine.automation.clear();
    setAndSend(time, 500.0f);
    EXPECT_FLOAT_EQ(getFloat(190), 500.0f);
    EXPECT_TRUE(sent(190, 500.0f));
    EXPECT_EQ(time->toolTipText, std::string("Delay: 500 ms (120 BPM)") + kPrecision);
    EXPECT_EQ(korControl::tipText(), std::string("Delay: 500 ms (120 BPM)") + kPrecision);
    // No time, no tempo.
    time->setMin(0);
    setAndSend(time, 0.0f);
    EXPECT_EQ(time->toolTipText, std::string("Delay: 0 ms (- BPM)") + kPrecision);
    time->setMin(1);

    // Two taps 400 ms apart from 600 ms: 500 ms, shown after the handler.
    module->setParameterFloat(190, 600.0f);
    panel->OnReflectPresetOnGUI();
    engine.automation.clear();
    g_now = 5000000;
    click(panel->window("IDS_TAP"));
    g_now += 400;
    click(panel->window("IDS_TAP"));
    EXPECT_FLOAT_EQ(getFloat(190), 500.0f);
    EXPECT_FLOAT_EQ(time->shownValue(), 500.0f);
    EXPECT_EQ(time->toolTipText, std::string("Delay: 500 ms (120 BPM)") + kPrecision);
    EXPECT_FALSE(engine.sent(197)) << "a tap is not automation";
    EXPECT_FALSE(button("IDS_TAP")->getState());

    // Taps from another thread (automation, MIDI): the face is shown again
    // later, on the GUI thread.
    g_now = 6000000;
    std::thread worker([&] {
        module->setParameterBool(197, true);
        g_now += 400;
        module->setParameterBool(197, true);
    });
    worker.join();
    EXPECT_FLOAT_EQ(getFloat(190), 450.0f);
    EXPECT_FLOAT_EQ(time->shownValue(), 500.0f) << "nothing of the face changed on the tapping thread";
    korGuiRunUntilIdle();
    EXPECT_FLOAT_EQ(time->shownValue(), 450.0f);
    EXPECT_EQ(time->toolTipText, std::string("Delay: 450 ms (133 BPM)") + kPrecision);
}

// A module that answers every read and records what it is asked.
class ReadRecorder : public korcModuleCore<float, 0> {
public:
    explicit ReadRecorder(const char* name) : korcModuleCore<float, 0>(nullptr), m_name(name) { prepare(); }
    const char* getName() override { return m_name; }
    int32_t getCategory() override { return 0; }
    Ux_korModulePanel* createGUI(wxWindow*, const korPoint&) override { return nullptr; }
    int32_t OnSetPreset(const void*, int32_t) override { return 1; }
    int32_t getPresetSize() override { return 0; }
    std::unique_ptr<uint8_t[]> OnGetPreset() override { return nullptr; }
    bool OnSetParameter(int32_t, float, int32_t, bool) override { return true; }
    bool OnGetParameter(int32_t id, float* f, int32_t* i, bool* b) override {
        if (f) floats.push_back(id), *f = 1.0f;
        if (i) *i = 1;
        if (b) *b = false;
        return true;
    }
    std::vector<int32_t> floats;

private:
    const char* m_name;
};

TEST_F(EqGateDelayFaces, Delay2DropsTapsTwoAndThreeButStillReadsThemAndTheStereoDelaysAmbianceIsAutomated) {
    for (const char* name : {"delay", "delay2"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(open(name), nullptr);
        const bool four = std::string(name) == "delay";
        EXPECT_STREQ(panel->face().panel, "IDS_DELAY_GUI");
        EXPECT_EQ(std::string(panel->face().background), std::string(name) + "_background.jpg");
        for (const char* id : {"IDS_TAP2", "IDS_TAP3", "ID_KORSTATICTEXT3", "ID_KORSTATICTEXT4"})
            EXPECT_EQ(xrcWindow(id) != nullptr, four) << id;
        EXPECT_NE(xrcWindow("IDS_TAP1"), nullptr);
        // Both faces send the two taps they share.
        setAndSend(control("IDS_TAP1"), 7.0f);
        EXPECT_NEAR(getFloat(192), 7.0f, 1e-4f);
    }
    // delay2's reflect asks for every tap level in order, shown or not.
    ReadRecorder recorder("delay2");
    auto* face = new korFacePanel(*korFindFace("delay2"), frame, &recorder, nullptr, korPoint{0, 0});
    face->setUpPanel();
    korGuiRunUntilIdle();
    recorder.floats.clear();
    face->OnReflectPresetOnGUI();
    EXPECT_EQ(recorder.floats, (std::vector<int32_t>{190, 191, 192, 193, 194, 142, 141, 144}));
    face->Destroy();
    korGuiRunUntilIdle();

    ASSERT_NE(open("stereo_delay"), nullptr);
    for (int clickNo = 0; clickNo < 2; ++clickNo) {
        const bool before = getBool(19);
        engine.automation.clear();
        click(panel->window("IDS_AMBIANCE"));
        EXPECT_NE(getBool(19), before);
        EXPECT_TRUE(sent(19, before ? 0.0f : 1.0f)) << "the ambiance goes to the host";
    }
}

// ---------------------------------------------------------------- gates

TEST_F(EqGateDelayFaces, Noisegate2LearnSetsTheThresholdAndTheButtonFollowsTheModule) {
    ASSERT_NE(open("noisegate2"), nullptr);
    ASSERT_TRUE(engine.prepareProcessing());
    module->setParameterFloat(168, 2.0f);
    panel->OnReflectPresetOnGUI();
    EXPECT_FLOAT_EQ(control("IDS_THRESHOLD")->shownValue(), 2.0f);
    for (const char* learn : {"IDS_LEARN", "IDS_LEARN2"}) {
        SCOPED_TRACE(learn);
        const int32_t id = std::string(learn) == "IDS_LEARN" ? 48 : 132;
        const double seconds = id == 48 ? 1.0 : 5.0;
        module->setParameterFloat(168, 2.0f);
        panel->OnReflectPresetOnGUI();
        engine.automation.clear();
        click(panel->window(learn));
        EXPECT_TRUE(getBool(id)) << "the learn runs";
        EXPECT_FLOAT_EQ(control("IDS_THRESHOLD")->shownValue(), 5.0f);
        EXPECT_FLOAT_EQ(getFloat(168), 5.0f);
        ASSERT_EQ(engine.automation.size(), 1u) << "the learn itself is not automation";
        EXPECT_EQ(engine.automation[0].id, 168);
        EXPECT_FLOAT_EQ(engine.automation[0].value, 5.0f);
        // Still learning after most of it, over within a tick of its end.
        play(seconds - 0.3, 0.01, 220);
        korGuiRunFor(250);
        EXPECT_TRUE(button(learn)->getState());
        play(0.5, 0.01, 220);
        EXPECT_FALSE(getBool(id));
        korGuiRunFor(250);
        EXPECT_FALSE(button(learn)->getState()) << "the face follows the module";
    }
    // A learn clicked off stops at once and leaves the threshold.
    module->setParameterFloat(168, 3.0f);
    panel->OnReflectPresetOnGUI();
    click(panel->window("IDS_LEARN"));
    click(panel->window("IDS_LEARN"));
    EXPECT_FALSE(getBool(48));
    EXPECT_FLOAT_EQ(getFloat(168), 5.0f);
}

TEST_F(EqGateDelayFaces, FxNoisegateMetersLearnAndSettlingAfterAFrequencyChange) {
    ASSERT_NE(open("fx_noisegate"), nullptr);
    ASSERT_TRUE(engine.prepareProcessing());
    const char* meters[] = {"IDS_LEVEL1", "IDS_LEVEL2", "IDS_LEVEL3", "IDS_LEVEL4"};
    // A loud tone opens the gates, silence closes them: each meter shows
    // 1 - its band's gain.
    for (double amplitude : {0.3, 0.0}) {
        SCOPED_TRACE(amplitude);
        play(1.0, amplitude, 440);
        korGuiRunFor(250);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(control(meters[k])->value, 1.0f - getFloat(251 + k), 1e-4f) << meters[k];
    }
    EXPECT_GT(control("IDS_LEVEL1")->value, 0.5f) << "a closed gate reads high";
    EXPECT_TRUE(shoot(panel, "face_fx_noisegate_closed.png"));
    click(panel->getEnableSwitch());
    ASSERT_FALSE(module->isActive());
    korGuiRunFor(250);
    for (const char* m : meters) EXPECT_FLOAT_EQ(control(m)->value, 0.0f) << "inactive: " << m;
    click(panel->getEnableSwitch());
    ASSERT_TRUE(module->isActive());

    // Learn: the module does it at once; the next tick shows the result and
    // puts the button off.
    play(0.5, 0.001, 440);
    engine.automation.clear();
    module->setParameterFloat(45, 3.0f);
    panel->OnReflectPresetOnGUI();
    click(panel->window("IDS_LEARN"));
    EXPECT_TRUE(engine.automation.empty()) << "nothing goes to the host";
    korGuiRunFor(250);
    EXPECT_FALSE(button("IDS_LEARN")->getState());
    EXPECT_FLOAT_EQ(control("IDS_RANGE")->shownValue(), 10.0f);
    EXPECT_NEAR(control("IDS_THRESHOLD4")->shownValue(), getFloat(171), 1e-3f);

    // A new frequency: everything but the frequency knob waits until the
    // module has settled (two seconds of audio).
    const char* waiting[] = {"IDS_RANGE",      "IDS_LEARN",      "IDS_LEVEL1",     "IDS_LEVEL2", "IDS_LEVEL3",
                             "IDS_LEVEL4",     "IDS_THRESHOLD1", "IDS_THRESHOLD2", "IDS_THRESHOLD3",
                             "IDS_THRESHOLD4", "IDS_DB2",        "IDS_DB3",        "IDS_DB4"};
    engine.automation.clear();
    setAndSend(control("IDS_FREQ"), 2000.0f);
    EXPECT_NEAR(getFloat(172), 2000.0f, 1e-2f);
    EXPECT_FALSE(engine.sent(172)) << "the frequency is not automation";
    ASSERT_TRUE(getBool(255));
    korGuiRunFor(250);
    for (const char* id : waiting) EXPECT_FALSE(panel->window(id)->IsEnabled()) << id;
    EXPECT_TRUE(panel->window("IDS_FREQ")->IsEnabled());
    play(2.2, 0.01, 440);
    ASSERT_FALSE(getBool(255));
    korGuiRunFor(250);
    for (const char* id : waiting) EXPECT_TRUE(panel->window(id)->IsEnabled()) << id;
}

// ---------------------------------------------------------------- heard

TEST_F(EqGateDelayFaces, Fx01BandGainTurnedByThePointerIsHeardAtItsBand) {
    ASSERT_NE(open("fx_01"), nullptr);
    ASSERT_TRUE(engine.prepareProcessing());
    click(panel->window("IDS_EQ1_ENABLE"));
    ASSERT_TRUE(getBool(61));
    const float hz = getFloat(11);
    const double atBand = play(0.6, 0.1, hz), farAway = play(0.6, 0.1, 8000);
    turn(panel->window("IDS_EQ1_DB"), 300);
    const float gain = getFloat(12);
    const double atBandUp = play(0.6, 0.1, hz), farAwayUp = play(0.6, 0.1, 8000);
    const double db = 20 * std::log10(atBandUp / atBand), dbFar = 20 * std::log10(farAwayUp / farAway);
    std::printf("fx_01 band 1 at %.0f Hz, gain 0 -> %.1f dB: %+.1f dB at the band, %+.1f dB at 8 kHz\n", hz, gain, db,
                dbFar);
    EXPECT_GT(gain, 12.0f);
    EXPECT_GT(db, 10.0) << "the band is louder";
    EXPECT_LT(std::fabs(dbFar), 2.0) << "far from the band little changes";
}

}  // namespace
