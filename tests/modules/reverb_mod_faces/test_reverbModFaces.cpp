// The reverb, modulation, wah, swell and octave faces on a display, each over
// its real module in a running engine's chain: every face with its controls,
// logo and description; the radio sets (the pressed button lit, the lit one
// sending again, a reflect lighting one per set, the automation each set
// sends); the wah's amount following its mode; the tremolo's wave knobs only
// in the digital mode of a running module; the reflect order the faces keep;
// the Character buttons opening the filter page on their filter, also across
// a program change; and a chorus and a wah pedal in one chain, their knobs
// turned by the pointer, heard at the output.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include "primitives/korAudioPlugin/gui/chooseModuleDialog.h"
#include "primitives/korDropDown/korDropDown.h"
#include "primitives/korAudioPlugin/gui/korGenericGUI.h"
#include "primitives/korKnob/korKnob.h"
#include "primitives/korModeling/tweak/TweakModuleGenfilter.h"
#include "primitives/korSlider/korSlider.h"
#include "primitives/korStaticBitmap/korStaticBitmap.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/sessionlog/korPaths.h"
#include "tests/kit/korCapture.h"
#include "tests/modules/face/korFaceTestKit.h"
#include "tests/modules/korModuleMessageRecorder.h"

namespace {

using namespace korFace;

using ReverbModFaces = korFaceFixture;

const char* const kModules[] = {"fx_02", "reverb_2", "reverb_3", "chorus", "flanger", "fx_03", "fx_tremolo",
                                "vibrato", "ped_wah2", "wah", "fx_auto_swell", "fx_octapus"};

TEST_F(ReverbModFaces, EachModuleShowsItsOwnFaceWithEveryControlLogoAndDescription) {
    std::vector<MODULE_CORE_INFO> catalogue = *engine.getModuleCoreList();
    for (const char* name : kModules) {
        SCOPED_TRACE(name);
        korFacePanel* panel = show(name);
        ASSERT_NE(panel, nullptr) << "the module has its own face";
        EXPECT_EQ(panel->context().missing(), std::vector<std::string>{}) << "the skin has every control";
        ASSERT_NE(panel->getEnableSwitch(), nullptr);
        EXPECT_EQ(panel->getEnableSwitch()->GetPosition(), wxPoint(674, 5));
        EXPECT_TRUE(shoot(panel, std::string("face_") + name + ".png"));
        // The chooser's tile: the module's own logo and description.
        chooseModuleDialog chooser(frame, wxID_ANY, "Modules");
        chooser.setModules({}, catalogue, -1);
        auto* tiles = new wxPanel(&chooser);
        const auto at = std::find_if(catalogue.begin(), catalogue.end(),
                                     [&](const MODULE_CORE_INFO& i) { return i.name == std::string(name); });
        ASSERT_NE(at, catalogue.end());
        wxPanel* tile = chooser.createModuleTile(tiles, static_cast<int32_t>(at - catalogue.begin()));
        std::string logo, description;
        for (wxWindow* w : tile->GetChildren()) {
            if (auto* b = dynamic_cast<korStaticBitmap*>(w)) logo = b->bitmapPath.utf8_string();
            if (auto* t = dynamic_cast<wxStaticText*>(w); t && t->GetLabel().StartsWith("Description: "))
                description = t->GetLabel().utf8_string();
        }
        EXPECT_EQ(logo, std::string("skins/") + name + "_logo.jpg");
        EXPECT_GT(description.size(), 40u) << description;
        EXPECT_EQ(description.find("No description"), std::string::npos);
    }
}

// One radio set of a face: its buttons in order, the values they send.
struct RadioSet {
    const char* module;
    std::vector<const char*> ids;
    int32_t parameter;
    bool isBool;
    std::vector<int32_t> values;
    bool automated;
};
const RadioSet kSets[] = {
    {"fx_03", {"IDS_SINE", "IDS_RAMP"}, 185, true, {1, 0}, true},
    {"vibrato", {"IDS_TUBE", "IDS_DIGITAL"}, 185, true, {1, 0}, false},
    {"fx_tremolo", {"IDS_TUBE", "IDS_DIGITAL"}, 185, true, {1, 0}, false},
    {"wah", {"IDS_TYPE_BPM", "IDS_TYPE_MIDI", "IDS_TYPE_SMART", "IDS_TYPE_AUTO"}, 185, false, {0, 1, 2, 3}, false},
    {"wah", {"IDS_LP", "IDS_BP", "IDS_HP"}, 14, false, {0, 1, 2}, true},
};

TEST_F(ReverbModFaces, ARadioSetLightsThePressedButtonSendsAgainWhenLitAndShowsOneLitButton) {
    for (const RadioSet& set : kSets) {
        SCOPED_TRACE(std::string(set.module) + " " + set.ids[0]);
        korFacePanel* panel = show(set.module);
        ASSERT_NE(panel, nullptr);
        auto value = [&] {
            bool b = false;
            int32_t i = -1;
            if (set.isBool) return module->getParameterBool(set.parameter, &b), b ? 1 : 0;
            return module->getParameterInt(set.parameter, &i), i;
        };
        auto lit = [&] {
            std::string s;
            for (const char* id : set.ids) s += button(panel, id)->getState() ? '1' : '0';
            return s;
        };
        // Each button in turn, the last pressed once more while lit.
        std::vector<size_t> presses;
        for (size_t i = 0; i < set.ids.size(); ++i) presses.push_back(i);
        presses.push_back(set.ids.size() - 1);
        for (size_t n : presses) {
            SCOPED_TRACE(set.ids[n]);
            const int32_t sent = engine.count(set.parameter);
            click(button(panel, set.ids[n]));
            std::string expected(set.ids.size(), '0');
            expected[n] = '1';
            EXPECT_EQ(lit(), expected);
            EXPECT_EQ(value(), set.values[n]);
            EXPECT_EQ(engine.count(set.parameter) - sent, set.automated ? 1 : 0);
        }
        // The module holds another value: a reflect lights its button alone.
        const int32_t sent = static_cast<int32_t>(engine.automation.size());
        for (size_t n = 0; n < set.ids.size(); ++n) {
            if (set.isBool)
                module->setParameterBool(set.parameter, set.values[n] != 0);
            else
                module->setParameterInt(set.parameter, set.values[n]);
            panel->OnReflectPresetOnGUI();
            std::string expected(set.ids.size(), '0');
            expected[n] = '1';
            EXPECT_EQ(lit(), expected);
        }
        EXPECT_EQ(static_cast<int32_t>(engine.automation.size()), sent) << "a reflect sends nothing";
        if (set.parameter == 185) {
            EXPECT_TRUE(shoot(panel, std::string("face_") + set.module + "_modes.png"));
        }
    }
}

TEST_F(ReverbModFaces, TheWahAmountFollowsTheSelectedMode) {
    korFacePanel* panel = show("wah");
    ASSERT_NE(panel, nullptr);
    korControl* amount = knob(panel, "IDS_AMOUNT");
    ASSERT_NE(amount, nullptr);
    click(button(panel, "IDS_TYPE_AUTO"));
    setAndSend(amount, 6.5f);
    click(button(panel, "IDS_TYPE_BPM"));
    setAndSend(amount, 3.25f);
    struct Step {
        const char* mode;
        float shown;
    };
    for (const Step& s : {Step{"IDS_TYPE_AUTO", 6.5f}, Step{"IDS_TYPE_BPM", 3.25f}, Step{"IDS_TYPE_AUTO", 6.5f}}) {
        SCOPED_TRACE(s.mode);
        click(button(panel, s.mode));
        EXPECT_FLOAT_EQ(amount->value, s.shown) << "the amount kept for that mode";
        EXPECT_FLOAT_EQ(getFloat(242), s.shown);
    }
    // The lit mode pressed again reads the amount again.
    module->setParameterFloat(242, 4.0f);
    click(button(panel, "IDS_TYPE_AUTO"));
    EXPECT_TRUE(button(panel, "IDS_TYPE_AUTO")->getState());
    EXPECT_FLOAT_EQ(amount->value, 4.0f);
    // Only the amount follows the mode.
    EXPECT_FLOAT_EQ(knob(panel, "IDS_MIX")->value, 100.0f);
}

TEST_F(ReverbModFaces, TheTremoloWaveKnobsWorkOnlyInTheDigitalModeOfARunningModule) {
    korFacePanel* panel = show("fx_tremolo");
    ASSERT_NE(panel, nullptr);
    wxWindow* up = panel->window("IDS_UP");
    wxWindow* down = panel->window("IDS_DOWN");
    wxWindow* speed = panel->window("IDS_SPEED");
    wxWindow* enable = panel->getEnableSwitch();
    ASSERT_TRUE(up && down && speed && enable);
    EXPECT_FALSE(up->IsThisEnabled()) << "the module starts in the valve mode";
    struct Step {
        const char* what;
        const char* press;  // a button of the face
        bool running;
        bool waveKnobs;
    };
    for (const Step& s : {Step{"digital", "IDS_DIGITAL", true, true}, Step{"valve", "IDS_TUBE", true, false},
                          Step{"switched off", nullptr, false, false}, Step{"digital while off", "IDS_DIGITAL", false, false},
                          Step{"valve while off", "IDS_TUBE", false, false}, Step{"switched on in valve", nullptr, true, false},
                          Step{"digital", "IDS_DIGITAL", true, true}, Step{"switched off", nullptr, false, false},
                          Step{"switched on in digital", nullptr, true, true}}) {
        SCOPED_TRACE(s.what);
        click(s.press ? panel->window(s.press) : enable);
        EXPECT_EQ(module->isActive(), s.running);
        EXPECT_EQ(up->IsThisEnabled(), s.waveKnobs);
        EXPECT_EQ(down->IsThisEnabled(), s.waveKnobs);
        EXPECT_EQ(speed->IsThisEnabled(), s.running);
    }
    // The wave knobs reach the module without automation; speed sends it.
    engine.automation.clear();
    setAndSend(knob(panel, "IDS_UP"), 4.0f);
    setAndSend(knob(panel, "IDS_DOWN"), 2.0f);
    EXPECT_FLOAT_EQ(getFloat(187), 4.0f);
    EXPECT_FLOAT_EQ(getFloat(188), 2.0f);
    setAndSend(knob(panel, "IDS_SPEED"), 5.0f);
    ASSERT_EQ(engine.automation.size(), 1u);
    EXPECT_EQ(engine.automation[0].id, 167);
    EXPECT_TRUE(shoot(panel, "face_fx_tremolo_digital.png"));
    // A program in the valve mode shows it, the wave knobs off.
    const int32_t bank = engine.newBank();
    ASSERT_TRUE(engine.selectBank(bank));
    module->setParameterBool(185, true);
    const int32_t program = engine.saveProgramToBank("Valve", bank, "fx_tremolo", -1);
    module->setParameterBool(185, false);
    panel->OnReflectPresetOnGUI();
    ASSERT_TRUE(engine.loadProgram(program));
    korGuiRunUntilIdle();
    korFacePanel* loaded = faceOf(engine.getModules()[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(button(loaded, "IDS_TUBE")->getState());
    EXPECT_FALSE(button(loaded, "IDS_DIGITAL")->getState());
    EXPECT_FALSE(loaded->window("IDS_UP")->IsThisEnabled());
}

// The module side of a face, the real module's answers, with the reads in
// their order.
class ReadingHost : public Host {
public:
    explicit ReadingHost(Ux_miscCoreAccess* m) : module(m) {}
    Ux_miscCoreAccess* module;
    std::vector<int32_t> reads;
    bool setFloat(int32_t, float, bool) override { return false; }
    bool setInt(int32_t, int32_t, bool) override { return false; }
    bool setBool(int32_t, bool, bool) override { return false; }
    bool getFloat(int32_t id, float* out) override { return reads.push_back(id), module->getParameterFloat(id, out); }
    bool getInt(int32_t id, int32_t* out) override { return reads.push_back(id), module->getParameterInt(id, out); }
    bool getBool(int32_t id, bool* out) override { return reads.push_back(id), module->getParameterBool(id, out); }
    bool getText(int32_t id, std::string* out) override { return reads.push_back(id), module->getParameterText(id, *out); }
    bool moduleActive() override { return module->isActive(); }
    bool ctrlDown() override { return false; }
    bool openPage(const Page&) override { return false; }
    void reprepare() override {}
};

TEST_F(ReverbModFaces, FacesShowTheirModulesInTheirOwnOrder) {
    struct Order {
        const char* module;
        std::vector<int32_t> reads;
    };
    for (const Order& o : {Order{"fx_octapus", {40, 38, 11, 13}}, Order{"ped_wah2", {242, 179, 208}},
                           Order{"wah", {11, 13, 15, 17, 178, 185, 185, 185, 185, 14, 14, 14, 242, 243}},
                           Order{"fx_02", {24, 162, 140, 70, 142, 72}}, Order{"reverb_2", {24, 162, 140, 144, 168}}}) {
        SCOPED_TRACE(o.module);
        ASSERT_NE(show(o.module), nullptr);
        const Face* face = korFindFace(o.module);
        ASSERT_NE(face, nullptr);
        ReadingHost host(module);
        Context context(*face, host);
        std::vector<std::unique_ptr<korControl>> controls;
        for (size_t i = 0; i < face->rows.size(); ++i) {
            controls.push_back(face->rows[i].kind == Kind::Radio ? std::unique_ptr<korControl>(new korPushButton)
                                                                   : std::unique_ptr<korControl>(new korKnob));
            controls.back()->setMin(-100000.0f);
            controls.back()->setMax(100000.0f);
            context.attach(i, korFaceControlFor(controls.back().get()));
        }
        context.reflect();
        EXPECT_EQ(host.reads, o.reads);
    }
    // The octaver's knobs show the stored dB, not the levels they give.
    korFacePanel* panel = show("fx_octapus");
    module->setParameterFloat(40, -12.0f);
    module->setParameterFloat(38, 6.0f);
    panel->OnReflectPresetOnGUI();
    EXPECT_FLOAT_EQ(knob(panel, "IDS_DB_ORIGINAL")->value, -12.0f);
    EXPECT_FLOAT_EQ(knob(panel, "IDS_DB1")->value, 6.0f);
}

// A Character button, the filter it opens, as the module stores it fresh.
struct Character {
    const char* module;
    const char* id;
    const char* caption;
    int type;  // the page's type list entry
    float frequency, gain, q;
};
const Character kCharacters[] = {
    {"fx_02", "IDS_CHAR1", "Character 1", 1, 340, 6, 0.7f},
    {"fx_02", "IDS_CHAR2", "Character 2", 0, 1300, -6, 0.5f},
    {"fx_02", "IDS_CHAR3", "Character 3", 3, 3500, 0, 0.5f},
    {"reverb_2", "IDS_CHAR1", "Character 1", 1, 170, 7, 0.7f},
    {"reverb_2", "IDS_CHAR2", "Character 2", 0, 350, 3, 0.5f},
    {"reverb_2", "IDS_CHAR3", "Character 3", 0, 1500, 6, 0.5f},
};

korSlider* sliderOf(wxWindow& page, int id) { return wxDynamicCast(page.FindWindow(id), korSlider); }

TEST_F(ReverbModFaces, ACharacterButtonOpensTheFilterPageOnItsFilter) {
    for (const Character& c : kCharacters) {
        SCOPED_TRACE(std::string(c.module) + " " + c.id);
        korFacePanel* panel = show(c.module);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(engine.prepareProcessing());
        engine.automation.clear();
        bool shown = false;
        korModalWatchdog watchdog;
        clickIntoPage(button(panel, c.id), [&] {
            auto* page = korFindModalDialog<TweakModuleGenfilter>();
            ASSERT_NE(page, nullptr);
            shown = true;
            EXPECT_EQ(page->GetTitle(), c.caption);
            EXPECT_EQ(page->GetParent(), panel);
            EXPECT_EQ(dynamic_cast<wxChoice*>(page->FindWindow(TweakModuleGenfilter::kTypeId))->GetSelection(), c.type);
            EXPECT_NEAR(sliderOf(*page, TweakModuleGenfilter::kFrequencyId)->getValue(), c.frequency, 0.5f);
            EXPECT_NEAR(sliderOf(*page, TweakModuleGenfilter::kBandGainId)->getValue(), c.gain, 1e-4f);
            EXPECT_NEAR(sliderOf(*page, TweakModuleGenfilter::kQId)->getValue(), c.q, 1e-4f);
            // Flags 0: nothing marked, every control live but the band gain
            // of a low pass.
            for (int n = 0; n < 5; ++n) EXPECT_EQ(page->markerOf(static_cast<korGenfilterControl>(n))->GetLabel(), " ");
            EXPECT_EQ(sliderOf(*page, TweakModuleGenfilter::kBandGainId)->IsEnabled(), c.type != 3);
            EXPECT_TRUE(sliderOf(*page, TweakModuleGenfilter::kQId)->IsEnabled());
            if (std::string(c.id) == "IDS_CHAR2") {
                EXPECT_TRUE(korScreenshotWindow(page, korGuiArtifactPath(std::string("page_") + c.module + "_character2.png")));
            }
            // An edit goes into the module's record at once.
            korSlider* q = sliderOf(*page, TweakModuleGenfilter::kQId);
            q->setValue(1.25f);
            q->dispatchValueEvent(1.25f, false);
            page->EndModal(0);
        });
        EXPECT_TRUE(shown);
        EXPECT_FALSE(watchdog.fired);
        EXPECT_TRUE(engine.automation.empty()) << "a Character page sends no automation";
        // The edit is the module's: stored with the program and back after a load.
        const int32_t bank = engine.newBank();
        ASSERT_TRUE(engine.selectBank(bank));
        const int32_t program = engine.saveProgramToBank("Character", bank, c.module, -1);
        ASSERT_TRUE(engine.loadProgram(program));
        korGuiRunUntilIdle();
        korFacePanel* loaded = faceOf(engine.getModules()[0]);
        ASSERT_NE(loaded, nullptr);
        float reopened = -1.0f;
        clickIntoPage(button(loaded, c.id), [&] {
            auto* page = korFindModalDialog<TweakModuleGenfilter>();
            ASSERT_NE(page, nullptr);
            reopened = sliderOf(*page, TweakModuleGenfilter::kQId)->getValue();
            page->EndModal(0);
        });
        EXPECT_NEAR(reopened, 1.25f, 1e-4f);
    }
}

// A program change while a Character page is open: the old face and module
// stay until the page closes (the page edits the module's own record), then
// go; the new face is the new module's.
TEST_F(ReverbModFaces, AProgramChangeWhileACharacterPageIsOpenKeepsTheFaceAndModuleUntilItCloses) {
    korFacePanel* panel = show("reverb_2");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(engine.prepareProcessing());
    const int32_t bank = engine.newBank();
    ASSERT_TRUE(engine.selectBank(bank));
    const int32_t program = engine.saveProgramToBank("Plate", bank, "reverb_2", -1);
    Ux_miscCoreAccess* old = module;
    const int32_t windows = korCountWindows();
    korLogCapture log;
    int32_t keptWhileOpen = -1;
    korModalWatchdog watchdog;
    clickIntoPage(button(panel, "IDS_CHAR2"), [&] {
        auto* page = korFindModalDialog<TweakModuleGenfilter>();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(engine.loadProgram(program));  // as the header or a MIDI program change does
        korGuiRunUntilIdle();
        keptWhileOpen = engine.editor()->keptModuleCount();
        EXPECT_NE(engine.getModules()[0], old);
        // The page still edits the old module's record and section.
        korSlider* f = sliderOf(*page, TweakModuleGenfilter::kFrequencyId);
        f->setValue(900.0f);
        f->dispatchValueEvent(900.0f, false);
        korSlider* g = sliderOf(*page, TweakModuleGenfilter::kBandGainId);
        g->setValue(-3.0f);
        g->dispatchValueEvent(-3.0f, false);
        page->EndModal(0);
    });
    korGuiRunUntilIdle();
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(keptWhileOpen, 1) << "the old module is kept while the page is open";
    EXPECT_EQ(engine.editor()->keptModuleCount(), 0) << "and goes when it closes";
    EXPECT_GE(log.countText("kept for a closed dialog"), 1);
    EXPECT_EQ(korCountWindows(), windows) << "the old face went with it";
    korFacePanel* now = faceOf(engine.getModules()[0]);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, panel);
    // The new module keeps the program's filter; its face opens it.
    float frequency = -1.0f;
    clickIntoPage(button(now, "IDS_CHAR2"), [&] {
        auto* page = korFindModalDialog<TweakModuleGenfilter>();
        ASSERT_NE(page, nullptr);
        frequency = sliderOf(*page, TweakModuleGenfilter::kFrequencyId)->getValue();
        page->EndModal(0);
    });
    EXPECT_NEAR(frequency, 350.0f, 0.5f);
}

// A tone through the chain in blocks of 256, as RMS past the settling.
double chainRms(korEditorTestEngine& e, double hz) { return korChainToneRms(e, hz, 0.1, 256, 200, 60); }

TEST_F(ReverbModFaces, AChorusAndAWahPedalInOneChainAnswerTheirKnobsTurnedByThePointer) {
    ASSERT_NE(show("chorus"), nullptr);
    ASSERT_NE(show("ped_wah2", true), nullptr);
    ASSERT_EQ(engine.getModules().size(), 2u);
    // The chain's faces as the editor shows them now.
    korFacePanel* chorus = faceOf(engine.getModules()[0]);
    korFacePanel* wah = faceOf(engine.getModules()[1]);
    ASSERT_TRUE(chorus && wah);
    auto read = [](Ux_miscCoreAccess* m, int32_t id) {
        float v = -999.0f;
        m->getParameterFloat(id, &v);
        return v;
    };
    auto chorusParameter = [&](int32_t id) { return read(engine.getModules()[0], id); };
    auto wahParameter = [&](int32_t id) { return read(engine.getModules()[1], id); };
    ASSERT_TRUE(engine.prepareProcessing());
    struct Turn {
        korFacePanel* face;
        const char* id;
        int32_t parameter;
        double hz;
        double minDb;  // the least change heard between the knob's ends
    };
    // At 3 kHz the chorus voices come through their bright colouring filter;
    // at 1.5 kHz the rocker's sweep lifts the tone from heel to toe.
    for (const Turn& t : {Turn{chorus, "IDS_MIX", 141, 3000.0, 1.5}, Turn{wah, "IDS_POT_POSITION", 242, 1500.0, 6.0}}) {
        SCOPED_TRACE(t.id);
        korControl* k = knob(t.face, t.id);
        ASSERT_NE(k, nullptr);
        turn(k, -400);  // all the way down
        const float low = k->value;
        EXPECT_FLOAT_EQ(t.face == chorus ? chorusParameter(t.parameter) : wahParameter(t.parameter), low);
        const double a = chainRms(engine, t.hz);
        turn(k, 400);  // all the way up
        const float high = k->value;
        EXPECT_FLOAT_EQ(t.face == chorus ? chorusParameter(t.parameter) : wahParameter(t.parameter), high);
        const double b = chainRms(engine, t.hz);
        const double db = 20 * std::log10(b / std::max(a, 1e-12));
        std::printf("%s %.1f -> %.1f: %.0f Hz output RMS %.6f -> %.6f (%+.1f dB)\n", t.id, low, high, t.hz, a, b, db);
        EXPECT_LT(low, high);
        EXPECT_GT(std::fabs(db), t.minDb) << "turning the knob is heard";
    }
    EXPECT_TRUE(shoot(engine.editor(), "chain_chorus_wah.png"));
}

// ---------------------------------------------------------------- reverb_3

namespace fs = std::filesystem;

// A mono impulse of `taps` samples decaying by e^-4 over its length.
bool writeImpulse(const std::string& path, int32_t taps) {
    std::vector<float> s(static_cast<size_t>(taps));
    for (int32_t i = 0; i < taps; ++i) s[static_cast<size_t>(i)] = 0.5f * std::exp(-4.0f * static_cast<float>(i) / static_cast<float>(taps)) * ((i % 2) ? -1.0f : 1.0f);
    fs::create_directories(fs::path(path).parent_path());
    kormmFileHandling f(path, KORMM_KIND_RIFF, true);
    return f.writeFloatWave(s.data(), taps, 1, 44100);
}

// The rooms of a reverbs folder of the test's own, in an installation folder
// made of the real one's other parts.
struct Room {
    const char* file;
    const char* shown;
    int32_t taps;
};
const Room kRooms[] = {
    {"b.ewav", "b", 2205},
    {"Sub/c.ewav", "Sub | c", 8820},
    {"a.wav", "a.wav", 22050},
    {"Long/ten.wav", "Long | ten.wav", 441000},  // 10 s
    {"Sub/D.WAV", "Sub | D.WAV", 4410},
};

class ReverbRooms : public korFaceFixture {
protected:
    void SetUp() override {
        m_real = korInstallFolder();
        std::string tmpl = (fs::temp_directory_path() / "kor-reverb-rooms-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl;
        const std::string install = m_root + "/install";
        fs::create_directories(install + "/reverbs");
        for (const fs::directory_entry& e : fs::directory_iterator(m_real))
            if (e.path().filename() != "reverbs") fs::create_symlink(e.path(), install + "/" + e.path().filename().string());
        reverbs = install + "/reverbs/";
        for (const Room& r : kRooms) ASSERT_TRUE(writeImpulse(reverbs + r.file, r.taps)) << r.file;
        korSetInstallFolder(install);
        korFaceFixture::SetUp();
    }
    void TearDown() override {
        korFaceFixture::TearDown();
        korSetInstallFolder(m_real);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    // Picks a list entry as the player does: the item, then its event.
    static void pick(korDropDown* list, int32_t item) {
        list->setSelection(item, false);
        list->postSelectionEvent();
        korGuiRunUntilIdle();
    }
    std::string reverbs;

private:
    std::string m_real, m_root;
};

TEST_F(ReverbRooms, TheListOffersTheRoomsAPickLoadsItsRoomAndAStoredNameSelectsItsItem) {
    korFacePanel* panel = show("reverb_3");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->picker(), nullptr);
    korDropDown* list = panel->picker()->list();
    ASSERT_NE(list, nullptr);
    std::vector<std::string> shown;
    for (const korDropDownItem& item : list->items) shown.push_back(item.text.utf8_string());
    EXPECT_EQ(shown, (std::vector<std::string>{"b", "Sub | c", "a.wav", "Long | ten.wav", "Sub | D.WAV"}))
        << "the .ewav rooms first, a folder's own files before its subfolders', .WAV too";
    EXPECT_NE(panel->picker()->loadButton()->toolTipText.Find(wxString::FromUTF8(reverbs.substr(0, reverbs.size() - 1))),
              wxNOT_FOUND)
        << "Load's tip names the reverbs folder";

    // Each pick from a full-path state: the name below the folder, the
    // flag that says so, the room loaded and nothing told to the player.
    ASSERT_TRUE(engine.prepareProcessing());
    for (int32_t i : {1, 0, 2, 4}) {
        const Room& room = kRooms[i];
        SCOPED_TRACE(room.file);
        module->setParameterBool(118, false);
        engine.automation.clear();
        korModuleMessageRecorder told;
        korLogCapture log;
        pick(list, i);
        bool relative = false;
        module->getParameterBool(118, &relative);
        EXPECT_TRUE(relative);
        std::string name;
        module->getParameterText(116, name);
        EXPECT_EQ(name, room.file);
        EXPECT_TRUE(told.texts.empty()) << (told.texts.empty() ? "" : told.texts[0]);
        EXPECT_EQ(log.countText("Loading impulse file with " + std::to_string(room.taps) + " impulses"), 1)
            << "the picked room is loaded";
        EXPECT_TRUE(engine.automation.empty()) << "a pick sends no automation";
    }
    // Stored names from elsewhere: another letter case, "\\" separators.
    struct Stored {
        const char* name;
        const char* selects;
    };
    for (const Stored& st : {Stored{"SUB\\C.EWAV", "Sub | c"}, Stored{"sub/d.wav", "Sub | D.WAV"},
                             Stored{"Long\\TEN.wav", "Long | ten.wav"}, Stored{"B.EWAV", "b"}}) {
        SCOPED_TRACE(st.name);
        module->setParameterBool(118, true);
        module->setParameterText(116, st.name);
        panel->OnReflectPresetOnGUI();
        const korDropDownItem* item = list->selectedItem();
        ASSERT_NE(item, nullptr) << "the stored name selects its item";
        EXPECT_EQ(item->text.utf8_string(), st.selects);
    }
    EXPECT_TRUE(shoot(panel, "face_reverb_3_list.png"));
}

// The 10 s room picked while a real audio thread runs the chain block by
// block: the file is read and transformed off the engine lock, so no block
// is skipped or silenced.
TEST_F(ReverbRooms, PickingATenSecondRoomWhileTheEngineRunsDropsNoBlock) {
    korFacePanel* panel = show("reverb_3");
    ASSERT_NE(panel, nullptr);
    korDropDown* list = panel->picker() ? panel->picker()->list() : nullptr;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(engine.prepareProcessing());
    module->setParameterFloat(162, 50.0f);  // the dry tone always comes through
    pick(list, 0);
    const int64_t skipsBefore = engine.getShortHoldSkips();
    std::atomic<bool> run{true};
    std::atomic<int32_t> blocks{0}, silent{0};
    double worstMs = 0;
    std::thread audio([&] {
        constexpr int32_t kFrames = 512;
        const auto period = std::chrono::microseconds(kFrames * 1000000LL / 44100);
        std::vector<float> l(kFrames), r(kFrames);
        int64_t n = 0;
        auto next = std::chrono::steady_clock::now();
        while (run.load()) {
            for (int32_t i = 0; i < kFrames; ++i, ++n)
                l[i] = r[i] = static_cast<float>(0.1 * std::sin(2 * M_PI * 330.0 * static_cast<double>(n) / 44100.0));
            float* ins[2] = {l.data(), r.data()};
            const auto start = std::chrono::steady_clock::now();
            engine.processNonInterleaved(ins, ins, kFrames);
            worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            double sum = 0;
            for (float v : l) sum += static_cast<double>(v) * v;
            if (++blocks > 20 && std::sqrt(sum / kFrames) < 1e-3) ++silent;  // past the start fade
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    while (blocks.load() < 40) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    pick(list, 3);  // the 10 s room
    const double loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const int32_t during = blocks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run = false;
    audio.join();
    std::string name;
    module->getParameterText(116, name);
    EXPECT_EQ(name, "Long/ten.wav");
    std::printf("10 s room picked in %.1f ms; %d blocks, worst block %.2f ms, %d silent\n", loadMs, blocks.load(),
                worstMs, silent.load());
    EXPECT_EQ(silent.load(), 0) << "no block was dropped";
    EXPECT_EQ(engine.getShortHoldSkips(), skipsBefore) << "no block waited out a long hold";
    EXPECT_GT(during, 40) << "blocks ran while the room loaded";
}

}  // namespace
