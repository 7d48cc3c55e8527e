// The faces on a display: every module of the catalogue with a panel name
// gets its own face; every face table's controls, moved by the pointer or
// clicked, change their module's parameters in a running engine, and a
// program load shows the stored values again; each face survives being made
// and destroyed over a fake module; amp_m16 in a chain answers its gain knob.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "guikit/korGuiKit.h"
#include "tests/modules/face/korFaceControlTable.h"
#include "tests/modules/face/korFaceTestKit.h"
#include "kit/korCapture.h"
#include "modules/face/korFacePanel.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/gui/korEditorTestSupport.h"
#include "primitives/korModeling/tweak/TweakModuleCabinetBox.h"
#include "primitives/korDropDown/korDropDown.h"
#include "primitives/korFilmStrip/korFilmStrip.h"
#include "primitives/korKnob/korKnob.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/korSlider/korSlider.h"
#include "primitives/korStaticBitmap/korStaticBitmap.h"
#include "primitives/korStaticText/korStaticText.h"
#include "primitives/sessionlog/korPaths.h"
#include "standalone/gui/korGuiTest.h"

namespace {

using namespace korFace;

// Modules whose face has not landed yet: they still show the plain face.
// Delete a name here when its face lands; the list is empty when the last
// one has. One name a line, grouped by family.
const std::set<std::string> kWaitingForTheirFace = {
    // amp faces B
    // preamps and power amps
    // cabinets
    // tools
    // equalisers, gates and delays
    // pedals and dynamics
    // reverbs and modulation
};

// Controls whose table writes a parameter their module does not keep: a
// click sends it, the module ignores it and does not answer its read.
const std::set<std::pair<std::string, std::string>> kWritesWhatTheModuleIgnores = {
    {"amp_m14", "IDS_HIGH_INPUT"},  // the input bool of its sibling faces
    {"pre_m14", "IDS_HIGH_INPUT"},  // the same family's
    {"noisegate2", "IDS_DENOISE"},  // a knob of the gate's face that its module never took
};

// The editor's engine, with the automation it sends recorded.
using RecordingEngine = korRecordingEngine;

class FacePanels : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(800, 600);
    }
    void TearDown() override {
        engine.OnDestroyGUI();
        engine.clearChain();
        korGuiAppFixture::TearDown();
    }
    // The face of a new module of that name at the end of an empty chain.
    korModulePanel* show(const char* name) {
        engine.clearChain();
        if (!engine.editor()) engine.createGUI(frame);
        module = engine.append(name);
        if (!module) return nullptr;
        korGuiRunUntilIdle();
        // An amp brings its cabinet along: the face asked for is the module's.
        return dynamic_cast<korModulePanel*>(engine.getModuleGUI(engine.getModuleIndex(module), engine.editor()));
    }
    // The pointer takes the control and moves it by `pixels` (up is
    // positive), as the player's hand does.
    void move(wxWindow* w, int32_t pixels) {
        const wxSize size = w->GetSize();
        if (auto* slider = dynamic_cast<korSlider*>(w)) {
            (void)slider;
            const int32_t x = size.x / 2, y = size.y / 2;
            korSendMouse(w, wxEVT_LEFT_DOWN, x, y, true);
            const bool vertical = size.y > size.x;
            korSendMouse(w, wxEVT_MOTION, vertical ? x : x - pixels, vertical ? y - pixels : y, true);
            korSendMouse(w, wxEVT_LEFT_UP, x, y, false);
        } else {
            input.pointer = wxPoint(500, 500);
            korSendMouse(w, wxEVT_LEFT_DOWN, size.x / 2, size.y / 2, true);
            input.pointer.y = 500 - pixels;
            // The knob follows the pointer on its motion timer.
            auto* c = dynamic_cast<korControl*>(w);
            const float was = c ? c->shownValue() : 0.0f;
            korGuiRunUntil([&] { return !c || c->shownValue() != was; }, 500);
            korGuiRunFor(2 * korKnob::kMotionPeriodMs);
            korSendMouse(w, wxEVT_LEFT_UP, size.x / 2, size.y / 2, false);
        }
        korGuiRunUntilIdle();
    }
    static void click(wxWindow* w) {
        korSendMouse(w, wxEVT_LEFT_DOWN, 4, 4, true);
        korSendMouse(w, wxEVT_LEFT_UP, 4, 4, false);
        korGuiRunUntilIdle();  // the click event is queued
    }
    // The pointer moves a value control by `pixels` toward the end of its
    // range farther from where it stands.
    void moveAway(wxWindow* w, int32_t pixels) {
        auto* c = static_cast<korControl*>(w);
        const float lo = std::min(c->rangeMin, c->rangeMax), hi = std::max(c->rangeMin, c->rangeMax);
        move(w, c->shownValue() > (lo + hi) / 2 ? -pixels : pixels);
    }
    // Puts a radio's set on another button's value, so that its click has
    // something to change.
    void awayFrom(const Face& face, const Row& row, korFacePanel* panel) {
        int32_t other = row.value == 0 ? 1 : 0;
        for (const Row& r : face.rows)
            if (r.kind == Kind::Radio && r.parameter == row.parameter && r.value != row.value) other = r.value;
        if (row.flags & kReadsBool)
            module->setParameterBool(row.parameter, other != 0);
        else
            module->setParameterInt(row.parameter, other);
        panel->OnReflectPresetOnGUI();
    }
    float read(const Row& row) {
        float f = 0;
        int32_t i = 0;
        bool b = false;
        switch (row.kind) {
            case Kind::KnobSwitch:
            case Kind::Button: module->getParameterBool(row.parameter, &b); return b ? 1.0f : 0.0f;
            case Kind::Radio:
                if (row.flags & kReadsBool) return module->getParameterBool(row.parameter, &b), b ? 1.0f : 0.0f;
                module->getParameterInt(row.parameter, &i);
                return static_cast<float>(i);
            case Kind::Selector:
                if (!row.steps.empty()) {  // the last step whose bool is set
                    float step = -1;
                    for (size_t k = 0; k < row.steps.size(); ++k)
                        if (module->getParameterBool(row.steps[k], &b) && b) step = static_cast<float>(k);
                    return step;
                }
                module->getParameterInt(row.parameter, &i);
                return static_cast<float>(i);
            default: module->getParameterFloat(row.parameter, &f); return f;
        }
    }
    bool answers(int32_t id) {
        float f = 0;
        return module->getParameterFloat(id, &f);
    }
    korFakeInput input;
    RecordingEngine engine;
    Ux_miscCoreAccess* module = nullptr;
};

TEST_F(FacePanels, EveryModuleWithAPanelNameGetsItsOwnFace) {
    std::vector<std::string> names;
    for (const MODULE_CORE_INFO& info : *engine.getModuleCoreList())
        if (!info.isWithdrawn()) names.push_back(info.name);
    ASSERT_GT(names.size(), 60u);
    int32_t faces = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        korModulePanel* panel = show(name.c_str());
        ASSERT_NE(panel, nullptr);
        auto* frameInfo = dynamic_cast<korModuleFrameInfo*>(module);
        const bool named = !frameInfo || frameInfo->framePanelName();
        const bool plain = dynamic_cast<korPlainModuleFace*>(panel) != nullptr;
        if (!named) {
            EXPECT_TRUE(plain) << "a module without a panel name shows the plain face";
        } else if (kWaitingForTheirFace.count(name)) {
            EXPECT_TRUE(plain) << "has a face now: delete it from the waiting list";
        } else {
            EXPECT_FALSE(plain) << "a module with a panel name shows its own face";
            if (korFindFace(name.c_str())) {
                EXPECT_NE(dynamic_cast<korFacePanel*>(panel), nullptr);
                ++faces;
            }
        }
    }
    EXPECT_EQ(faces, static_cast<int32_t>(korRegisteredFaces().size()));
}

// One face a case: each runs within its own time limit.
class EachFace : public FacePanels, public ::testing::WithParamInterface<const Face*> {};

std::string faceName(const ::testing::TestParamInfo<const Face*>& info) { return info.param->module; }

TEST_P(EachFace, PointerAndClicksChangeTheParametersAndAProgramLoadShowsThemAgain) {
    const int32_t bank = engine.newBank();
    ASSERT_GE(bank, 0);
    ASSERT_TRUE(engine.selectBank(bank));
    // The bank goes again with the case, whatever its end.
    struct BankGone {
        RecordingEngine& engine;
        int32_t bank;
        ~BankGone() {
            if (engine.selectBank(bank)) engine.deleteBank();
        }
    } gone{engine, bank};
    {
        const Face* face = GetParam();
        auto* panel = dynamic_cast<korFacePanel*>(show(face->module));
        ASSERT_NE(panel, nullptr);
        std::map<int32_t, float> stored;
        for (const Row& row : face->rows) {
            wxWindow* w = panel->window(row.id);
            const bool value = row.kind == Kind::Value || row.kind == Kind::KnobSwitch || row.kind == Kind::Selector;
            const bool press = row.kind == Kind::Button || row.kind == Kind::Radio;
            if (!value && !press) continue;
            SCOPED_TRACE(row.id);
            if (panel->context().removes(row.id)) {
                EXPECT_EQ(w, nullptr) << "a window the face removes is gone";
                EXPECT_EQ(panel->FindWindow(wxXmlResource::GetXRCID(row.id)), nullptr);
                continue;
            }
            ASSERT_NE(w, nullptr);
            if (row.kind == Kind::Radio) awayFrom(*face, row, panel);
            const float before = read(row);
            const size_t sent = engine.automation.size();
            if (value)
                moveAway(w, 60);
            else
                click(w);
            const float after = read(row);
            if (row.kind == Kind::Button && (row.flags & (kMomentary | kConstantTrue))) {
                // A command (a tap, a learn done at once) holds no state to read.
                continue;
            }
            if (kWritesWhatTheModuleIgnores.count({face->module, row.id})) {
                bool b = false;
                EXPECT_FALSE(module->getParameterBool(row.parameter, &b)) << "the module answers it now: undeclare it";
                if (row.automate) {
                    ASSERT_GT(engine.automation.size(), sent) << "it still goes to the host";
                    EXPECT_EQ(engine.automation.back().id, row.parameter);
                }
                continue;
            }
            EXPECT_NE(after, before) << "moving the control changes parameter " << row.parameter;
        }
        // What the module holds when the program is stored (a channel button
        // moved last may have put another channel's values on the knobs).
        for (const Row& row : face->rows)
            if (row.kind == Kind::Value) stored[row.parameter] = read(row);
        // Stored with the program; moved away; the program load shows it.
        const int32_t program = engine.saveProgramToBank("Faces", bank, face->module, -1);
        ASSERT_GE(program, 0);
        for (const Row& row : face->rows)
            if (row.kind == Kind::Value && panel->window(row.id)) moveAway(panel->window(row.id), 40);
        ASSERT_TRUE(engine.loadProgram(program));
        korGuiRunUntilIdle();
        // The module of the face (a merger comes with its two splitters).
        int32_t at = -1;
        for (size_t i = 0; i < engine.getModules().size(); ++i)
            if (std::strcmp(engine.getModules()[i]->getName(), face->module) == 0) at = static_cast<int32_t>(i);
        ASSERT_GE(at, 0);
        module = engine.getModules()[static_cast<size_t>(at)];
        auto* loaded = dynamic_cast<korFacePanel*>(engine.getModuleGUI(at, engine.editor()));
        ASSERT_NE(loaded, nullptr);
        for (const Row& row : face->rows) {
            if (row.kind != Kind::Value || !loaded->window(row.id)) continue;
            if (!stored.count(row.parameter) || !answers(row.parameter)) continue;
            auto* c = static_cast<korControl*>(loaded->window(row.id));
            const float shown = valueShown(row, stored[row.parameter]);  // on the knob's own scale
            EXPECT_NEAR(c->shownValue(), shown, 1e-3f * std::max(1.0f, std::fabs(shown))) << row.id;
        }
    }
}

// Every control that moves the module, as the faces' descriptions give it
// (korFaceControlTable.h): the face has each one and no other; each one,
// taken by the pointer to one end and the other, sets its own parameter to
// the two ends of what that parameter holds and leaves every other value of
// the face where it was.
TEST_P(EachFace, EachControlReachesItsOwnParameterFromEndToEnd) {
    const Face* face = GetParam();
    const std::vector<korFaceControlSpec> specs = korFaceControlSpecs(face->module);
    auto* panel = dynamic_cast<korFacePanel*>(show(face->module));
    ASSERT_NE(panel, nullptr);
    std::set<std::string> listed;
    for (const korFaceControlSpec& s : specs) listed.insert(s.id);
    for (const Row& row : face->rows) {
        const bool moves = row.kind == Kind::Value || row.kind == Kind::KnobSwitch || row.kind == Kind::Selector ||
                           row.kind == Kind::Button || row.kind == Kind::Radio;
        if (moves && !panel->context().removes(row.id)) {
            EXPECT_TRUE(listed.count(row.id)) << row.id << " moves the module but is not one of the face's controls";
        }
    }
    // The value a parameter holds: the module's answer, else the last value
    // the face sent the host.
    auto held = [&](int32_t id, char kind) -> float {
        float f = 0;
        int32_t i = 0;
        bool b = false;
        if (kind == 'b' || kind == 's') {
            if (module->getParameterBool(id, &b)) return b ? 1.0f : 0.0f;
        } else if (kind == 'f') {
            if (module->getParameterFloat(id, &f)) return f;
        } else if (module->getParameterInt(id, &i)) {
            return static_cast<float>(i);
        } else if (module->getParameterBool(id, &b)) {
            return b ? 1.0f : 0.0f;
        }
        for (auto it = engine.automation.rbegin(); it != engine.automation.rend(); ++it)
            if (it->id == id) return it->value;
        return std::numeric_limits<float>::quiet_NaN();
    };
    auto floats = [&] {
        std::map<int32_t, float> v;
        for (const korFaceControlSpec& s : specs)
            if (s.kind == korFaceControlSpec::Float) v[s.parameter] = held(s.parameter, 'f');
        return v;
    };
    // An end within a five-hundredth of the span (a module that guards its
    // bottom reads 0.01 of a 0..10 knob back).
    auto near = [](float v, float want, float span) {
        return std::fabs(v - want) <= std::max(1e-3f * std::max(1.0f, std::fabs(want)), 2e-3f * span);
    };
    for (const korFaceControlSpec& s : specs) {
        SCOPED_TRACE(s.id);
        wxWindow* w = panel->window(s.id);
        ASSERT_NE(w, nullptr) << "the face lacks the control";
        switch (s.kind) {
            case korFaceControlSpec::Float: {
                const std::map<int32_t, float> before = floats();
                move(w, 400);
                EXPECT_EQ(panel->getLastTouchedParameter(), s.parameter);
                const float top = held(s.parameter, 'f');
                move(w, -400);
                const float bottom = held(s.parameter, 'f');
                if (std::isnan(s.lo)) {
                    EXPECT_NE(top, bottom) << "end to end, parameter " << s.parameter << " stays where it was";
                } else {
                    EXPECT_TRUE(near(std::min(top, bottom), s.lo, s.hi - s.lo) && near(std::max(top, bottom), s.hi, s.hi - s.lo))
                        << "end to end it sets parameter " << s.parameter << " from " << bottom << " to " << top
                        << ", which holds " << s.lo << " to " << s.hi;
                }
                std::map<int32_t, float> after = floats();
                after[s.parameter] = before.at(s.parameter);
                for (const auto& [id, v] : before)
                    if (!(std::isnan(v) && std::isnan(after[id]))) {
                        EXPECT_EQ(after[id], v) << "moving it changed parameter " << id << " too";
                    }
                break;
            }
            case korFaceControlSpec::Bool:
            case korFaceControlSpec::Int: {
                const char k = s.kind == korFaceControlSpec::Bool ? 'b' : 'i';
                const bool knob = dynamic_cast<korPushButton*>(w) == nullptr;
                const float was = held(s.parameter, k);
                float seen[2];
                for (int n = 0; n < 2; ++n) {
                    const float from = held(s.parameter, k);
                    if (knob)
                        moveAway(w, 400);
                    else
                        click(w);
                    // (A learn button's press may set the threshold after its own bool.)
                    if (k == 'i') {
                        EXPECT_EQ(panel->getLastTouchedParameter(), s.parameter);
                    }
                    seen[n] = held(s.parameter, k);
                    EXPECT_NE(seen[n], from) << "parameter " << s.parameter << " stays where it was";
                }
                if (k == 'b') {
                    EXPECT_EQ(seen[1], was) << "moved back, parameter " << s.parameter << " is where it was";
                }
                break;
            }
            case korFaceControlSpec::Steps: {
                move(w, 400);
                EXPECT_EQ(held(static_cast<int32_t>(s.hi), 'b'), 1.0f) << "its top sets bool " << s.hi;
                move(w, -400);
                EXPECT_EQ(held(static_cast<int32_t>(s.lo), 'b'), 1.0f) << "its bottom sets bool " << s.lo;
                EXPECT_EQ(held(static_cast<int32_t>(s.hi), 'b'), 0.0f);
                break;
            }
            case korFaceControlSpec::Channel: {
                // Another channel first: the selected one ignores the pointer.
                module->setParameterInt(s.parameter, s.lo == 0 ? 1 : 0);
                panel->OnReflectPresetOnGUI();
                move(w, 400);
                EXPECT_EQ(held(s.parameter, 'i'), s.lo) << "moved on, it selects its channel";
                break;
            }
            case korFaceControlSpec::Radio:
            case korFaceControlSpec::RadioBool: {
                const bool onBool = s.kind == korFaceControlSpec::RadioBool;
                // Another button of the set lit first.
                if (onBool)
                    module->setParameterBool(s.parameter, s.lo == 0);
                else
                    module->setParameterInt(s.parameter, s.lo == 0 ? 1 : 0);
                panel->OnReflectPresetOnGUI();
                click(w);
                EXPECT_EQ(held(s.parameter, onBool ? 'b' : 'i'), s.lo)
                    << "pressed, parameter " << s.parameter << " takes its value";
                break;
            }
            case korFaceControlSpec::Pick: {
                click(w);
                EXPECT_EQ(held(s.parameter, 'b'), 1.0f) << "pressed, it picks " << s.parameter;
                break;
            }
            case korFaceControlSpec::Command: {
                // A button whose press starts more (a learn that sets the
                // threshold) has its parameter on once sent.
                click(w);
                EXPECT_TRUE(panel->getLastTouchedParameter() == s.parameter || held(s.parameter, 'b') == 1.0f)
                    << "it sends parameter " << s.parameter;
                break;
            }
        }
    }
}

TEST_F(FacePanels, AmpM16GroupSitsLowerAndFxVolumeKnobsSendAutomation) {
    korModulePanel* amp = show("amp_m16");
    ASSERT_NE(amp, nullptr);
    ASSERT_NE(amp->getEnableSwitch(), nullptr);
    EXPECT_EQ(amp->getEnableSwitch()->GetPosition(), wxPoint(674, 58));
    // Each knob (six of 48 px) shows on the screen exactly as it composed its picture:
    // the toolkit draws no frame of its own round it (its scale stays clean).
    int knobs = 0;
    for (wxWindow* w : amp->GetChildren()) {
        auto* knob = dynamic_cast<korKnob*>(w);
        if (!knob) continue;
        knobs += knob->GetSize() == wxSize(48, 48);
        ASSERT_TRUE(korGuiRunUntil([&] { return knob->composedBitmap && !knob->stale; }, 3000));
        knob->Update();
        const wxImage shown = korGrabWindow(knob);
        ASSERT_TRUE(shown.IsOk());
        const korBitmap& composed = *knob->composedBitmap;
        int differing = 0;
        for (int y = 0; y < shown.GetHeight(); ++y)
            for (int x = 0; x < shown.GetWidth(); ++x) {
                const uint8_t* p = composed.pixelAt(x, y);
                const int d = std::max({std::abs(shown.GetRed(x, y) - p[2]), std::abs(shown.GetGreen(x, y) - p[1]),
                                        std::abs(shown.GetBlue(x, y) - p[0])});
                differing += d > 8;
            }
        EXPECT_EQ(differing, 0) << knob->GetName() << ": pixels on the screen that its picture does not have";
    }
    EXPECT_EQ(knobs, 6);
    EXPECT_TRUE(korScreenshotWindow(amp, korGuiArtifactPath("face_amp_m16.png")));

    auto* volume = dynamic_cast<korFacePanel*>(show("fx_volume"));
    ASSERT_NE(volume, nullptr);
    engine.automation.clear();
    std::vector<int32_t> sent;
    for (const Row& row : volume->face().rows) {
        wxWindow* w = volume->window(row.id);
        ASSERT_NE(w, nullptr) << row.id;
        const size_t before = engine.automation.size();
        static_cast<korControl*>(w)->sendValueEvent();
        ASSERT_EQ(engine.automation.size(), before + 1) << row.id;
        sent.push_back(engine.automation.back().id);
    }
    EXPECT_EQ(sent, (std::vector<int32_t>{144, 163, 165, 164, 127, 128, 141, 24, 162}));
    EXPECT_TRUE(korScreenshotWindow(volume, korGuiArtifactPath("face_fx_volume.png")));
}

// How the faces named by their players' reports are drawn, each over its
// real module, with a screenshot kept of each to look at: amp_m17's gain
// strips whole with their scales and names, pre_m14's lamps, amp_m12 on its
// rhythm channel and the value tip of a drag beside the knob (not over the
// captions under the knobs), amp_m22's and amp_07's channels named, fx_vcl2's
// switches marked, noisegate2 and the four-tap delay.
TEST_F(FacePanels, FacesDrawEveryControlWholeTheirChannelsAndTheirSwitchesStates) {
    // The face as drawn once its repaints are done, kept as a test artifact.
    auto shoot = [](korFacePanel* panel, const std::string& file) {
        panel->Refresh();
        panel->Update();
        korGuiRunFor(60);
        EXPECT_TRUE(korScreenshotWindow(panel, korGuiArtifactPath(file))) << file;
    };
    auto shotOf = [&](const char* name, const std::string& file) {
        auto* panel = dynamic_cast<korFacePanel*>(show(name));
        EXPECT_NE(panel, nullptr) << name;
        if (panel) shoot(panel, file);
        return panel;
    };
    // The strips' knobs stand whole in their pictures, their names in the band under them.
    if (auto* p = shotOf("amp_m17", "look_amp_m17.png")) {
        for (const char* id : {"IDS_FIRST_GAIN", "IDS_SECOND_GAIN"}) {
            auto* strip = dynamic_cast<korFilmStripControl*>(p->window(id));
            ASSERT_NE(strip, nullptr) << id;
            EXPECT_EQ(strip->GetSize(), wxSize(strip->pictureWidth, strip->pictureHeight)) << id;
            EXPECT_LE(strip->internalYOffset + strip->pictureWidth * 3 / 4, strip->pictureHeight - strip->labelSize)
                << id << ": the knob's frame runs into its name's band";
            EXPECT_TRUE(strip->labelBelow) << id;
            EXPECT_TRUE(strip->engravedLabel) << id << ": its name in the face's caption style";
        }
    }
    // Both lamps show their pictures, lit.
    if (auto* p = shotOf("pre_m14", "look_pre_m14.png")) {
        for (const char* id : {"IDS_LED_RYTHM", "IDS_LED_LEAD"}) {
            auto* lamp = dynamic_cast<korStaticBitmap*>(p->window(id));
            ASSERT_NE(lamp, nullptr) << id;
            EXPECT_TRUE(lamp->fileLoaded()) << id << " draws no picture (" << lamp->bitmapPath << ")";
            // They follow the module's being on: lit while the face is enabled.
            EXPECT_TRUE(lamp->bitmapPath.EndsWith("_on.png")) << id << " shows " << lamp->bitmapPath;
            EXPECT_TRUE(lamp->IsThisEnabled()) << id;
        }
    }
    // On the rhythm channel bright and crunch and their captions are enabled.
    if (auto* p = dynamic_cast<korFacePanel*>(show("amp_m12"))) {
        module->setParameterBool(180, true);
        p->OnReflectPresetOnGUI();
        for (const char* id : {"IDS_BRIGHT", "IDS_LABEL_BRIGHT", "IDS_LABEL_CRUNCH"}) EXPECT_TRUE(p->window(id)->IsThisEnabled()) << id;
        // The texts the face writes are in its captions' style.
        for (const char* id : {"IDS_SAY_CHANNEL", "IDS_LABEL_BRIGHT", "IDS_LABEL_CRUNCH"}) {
            auto* text = dynamic_cast<korStaticText*>(p->window(id));
            ASSERT_NE(text, nullptr) << id;
            EXPECT_TRUE(text->engraved) << id;
        }
        shoot(p, "look_amp_m12_rhythm.png");
        // A drag of the gain down: its tip beside the knob, within the knob's
        // height, so over none of the captions under the knobs.
        wxWindow* gain = p->window("IDS_PRE");
        const wxSize size = gain->GetSize();
        input.pointer = wxPoint(500, 500);
        korSendMouse(gain, wxEVT_LEFT_DOWN, size.x / 2, size.y / 2, true);
        for (int step = 1; step <= 8; ++step) {
            input.pointer.y = 500 + 12 * step;
            korSendMouse(gain, wxEVT_MOTION, size.x / 2, size.y / 2 + 12 * step, true);
            korGuiRunFor(20);
        }
        wxWindow* tip = korControl::tipWindow();
        ASSERT_NE(tip, nullptr) << "a drag shows the value";
        const wxRect knob(gain->GetScreenPosition(), size), shown(tip->GetScreenPosition(), tip->GetSize());
        float gainNow = -1;
        module->getParameterFloat(106, &gainNow);
        std::printf("amp_m12 gain at %.2f: tip \"%s\" at (%d, %d) %dx%d, the knob at (%d, %d) %dx%d\n", gainNow,
                    korControl::tipText().utf8_string().c_str(), shown.x, shown.y, shown.width, shown.height, knob.x,
                    knob.y, knob.width, knob.height);
        EXPECT_GE(shown.GetLeft(), knob.GetRight()) << "beside the knob";
        EXPECT_GE(shown.GetTop(), knob.GetTop());
        EXPECT_LE(shown.GetBottom(), knob.GetBottom()) << "it reaches down to the captions";
        EXPECT_TRUE(korGuiScreenshot(korGuiArtifactPath("look_amp_m12_drag_tip.png")));
        korSendMouse(gain, wxEVT_LEFT_UP, size.x / 2, size.y / 2 + 96, false);
        korGuiRunUntilIdle();
    }
    shotOf("amp_m22", "look_amp_m22.png");
    shotOf("amp_07", "look_amp_07.png");
    if (auto* p = shotOf("fx_vcl2", "look_fx_vcl2.png")) {
        // Switched on at its first step, the meter reads.
        module->setParameterBool(253, true);
        p->OnReflectPresetOnGUI();
        EXPECT_LT(static_cast<korControl*>(p->window("IDS_VU_SWITCH_1"))->value, 1.0f);
        shoot(p, "look_fx_vcl2_vu_on.png");
    }
    shotOf("noisegate2", "look_noisegate2.png");
    if (auto* p = shotOf("delay", "look_delay.png")) {
        int captions = 0;
        for (wxWindow* w : p->GetChildren())
            if (auto* text = dynamic_cast<korStaticText*>(w)) {
                ++captions;
                EXPECT_TRUE(text->engraved) << text->label << " in the face's caption style";
            }
        EXPECT_EQ(captions, 2) << "the captions of taps 2 and 3";
    }
}

// A factory amp program's chain as the factory bank builds it (the amp,
// then its proposed cabinet in a convolver): amp_m16 of "Clean Spring Surf"
// shows the reverb of 60 that the program stores, and the impulse picker
// of amp_m11's cabinet (the longest name of the factory programs' cabinets)
// shows the impulse's own name whole, its collection shortened first.
TEST_F(FacePanels, AFactoryAmpChainShowsItsReverbAndItsImpulsesOwnName) {
    auto* amp = dynamic_cast<korFacePanel*>(show("amp_m16"));
    ASSERT_NE(amp, nullptr);
    module->setParameterFloat(0, 6.0f);
    module->setParameterFloat(162, 60.0f);
    amp->OnReflectPresetOnGUI();
    EXPECT_NEAR(static_cast<korControl*>(amp->window("IDS_REVERB"))->shownValue(), 60.0f, 1e-3f);
    EXPECT_TRUE(korScreenshotWindow(amp, korGuiArtifactPath("look_factory_amp_m16.png")));
    ASSERT_NE(show("amp_m11"), nullptr);
    korFacePanel* cabinet = nullptr;
    for (size_t i = 0; i < engine.getModules().size(); ++i)
        if (auto* f = dynamic_cast<korFacePanel*>(engine.getModuleGUI(static_cast<int32_t>(i), engine.editor())))
            if (f->picker()) cabinet = f;
    ASSERT_NE(cabinet, nullptr) << "the amp brings its cabinet";
    korDropDown* list = cabinet->picker()->list();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->selectedItem(), nullptr) << "the proposed impulse is one of the list's";
    cabinet->Refresh();
    cabinet->Update();
    ASSERT_TRUE(korGuiRunUntil([&] { return !list->fittedText.empty(); }, 3000));
    const wxString item = list->selectedItem()->text;
    const wxString name = item.AfterLast('|').Trim(false);
    std::printf("impulse \"%s\" shown as \"%s\"\n", item.utf8_string().c_str(), list->fittedText.utf8_string().c_str());
    EXPECT_TRUE(list->fittedText.EndsWith(name)) << "the impulse's own name whole";
    EXPECT_FALSE(list->fittedText.StartsWith("...")) << "the collection's beginning stays: it is shortened, not cut at the left";
    EXPECT_TRUE(korScreenshotWindow(cabinet, korGuiArtifactPath("look_factory_amp_impulse.png")));
}

// A module that answers every parameter from a store and counts the sets.
class FakeModule : public korcModuleCore<float, 0> {
public:
    explicit FakeModule(const char* name) : korcModuleCore<float, 0>(nullptr), m_name(name) { prepare(); }
    const char* getName() override { return m_name; }
    int32_t getCategory() override { return 0; }
    Ux_korModulePanel* createGUI(wxWindow*, const korPoint&) override { return nullptr; }
    int32_t OnSetPreset(const void*, int32_t) override { return 1; }
    int32_t getPresetSize() override { return 0; }
    std::unique_ptr<uint8_t[]> OnGetPreset() override { return nullptr; }
    bool OnSetParameter(int32_t id, float f, int32_t i, bool b) override {
        ++sets;
        store[id] = f != 0.0f ? f : i != 0 ? static_cast<float>(i) : b ? 1.0f : 0.0f;
        return true;
    }
    bool OnGetParameter(int32_t id, float* f, int32_t* i, bool* b) override {
        const float v = store.count(id) ? store[id] : 0.5f;
        if (f) *f = v;
        if (i) *i = static_cast<int32_t>(v);
        if (b) *b = v != 0.0f;
        return true;
    }
    std::map<int32_t, float> store;
    int32_t sets = 0;

private:
    const char* m_name;
};

TEST_P(EachFace, OverAFakeModuleIsMadeReflectedDrivenAndDestroyedTenTimes) {
    engine.createGUI(frame);  // the editor loads the skin's layouts
    korGuiRunUntilIdle();
    {
        const Face* face = GetParam();
        FakeModule fake(face->module);
        const int32_t windows = korCountWindows();
        for (int cycle = 0; cycle < 10; ++cycle) {
            // Meters read half their scale: the poll timer shows 0.5.
            for (const Row& row : face->rows)
                if (row.kind == Kind::Meter) fake.store[row.parameter] = 0.5f * row.scale;
            auto* panel = new korFacePanel(*face, frame, &fake, nullptr, korPoint{0, 0});
            panel->setUpPanel();
            korGuiRunUntilIdle();
            EXPECT_EQ(panel->context().missing(), std::vector<std::string>{});
            if (face->timer.periodMs > 0) {
                EXPECT_TRUE(panel->timerRunning());
                korGuiRunFor(face->timer.firstMs + face->timer.periodMs + 50);
                for (const Row& row : face->rows) {
                    if (row.kind != Kind::Meter) continue;
                    const float shown = static_cast<korControl*>(panel->window(row.id))->value;
                    if (row.flags & kSpring) {
                        // A needle on its spring is on its way there.
                        EXPECT_GT(shown, 0.2f) << row.id;
                        EXPECT_LT(shown, 0.55f) << row.id;
                    } else {
                        EXPECT_NEAR(shown, 0.5f, 1e-4f) << row.id;
                    }
                }
            }
            const int32_t setsBefore = fake.sets;
            int32_t driven = 0;
            for (const Row& row : face->rows) {
                wxWindow* w = panel->window(row.id);
                if (!w) continue;
                if (row.kind == Kind::Value || row.kind == Kind::KnobSwitch || row.kind == Kind::Selector) {
                    auto* c = static_cast<korControl*>(w);
                    // Of a channel's selectors only the one on its on step sends;
                    // a switch sent on change only sends what differs.
                    bool sends = row.kind != Kind::Selector || !(row.flags & kChannel) || std::floor(c->value) == 1.0f;
                    if (row.kind == Kind::KnobSwitch && (row.flags & kOnChange)) {
                        bool now = false;
                        fake.getParameterBool(row.parameter, &now);
                        sends = now != (std::floor(c->value) == row.onStep);
                    }
                    c->sendValueEvent();
                    if (sends) ++driven;
                } else if (row.kind == Kind::Button || row.kind == Kind::Radio) {
                    // A button's hook may move one more control (a learn
                    // switched on sets the threshold).
                    const int32_t before = fake.sets;
                    click(w);
                    if (row.hook && fake.sets - before == 2) ++driven;
                    ++driven;
                }
            }
            EXPECT_EQ(fake.sets - setsBefore, driven) << "one parameter change per event";
            if (cycle == 0) {
                EXPECT_TRUE(korScreenshotWindow(panel, korGuiArtifactPath(std::string("face_fake_") + face->module + ".png")));
            }
            panel->Destroy();
            korGuiRunUntilIdle();
        }
        EXPECT_EQ(korCountWindows(), windows) << "no window left after ten faces";
    }
}

INSTANTIATE_TEST_SUITE_P(Faces, EachFace, ::testing::ValuesIn(korRegisteredFaces()), faceName);

// A table that does not fit its skin: an id the panel lacks and a knob
// asked for as a button. Neither is used, the face still works, and one
// log line names both.
TEST_F(FacePanels, ControlsMissingOrOfAnotherClassAreSkippedAndNamedInOneLine) {
    engine.createGUI(frame);
    korGuiRunUntilIdle();
    static constexpr Row kRows[] = {
        {.id = "IDS_GAIN", .kind = Kind::Button, .parameter = 0},
        {.id = "IDS_NOT_IN_THE_SKIN", .parameter = 1},
        {.id = "IDS_VOLUME", .parameter = 23},
    };
    static constexpr Face kFace{.module = "amp_m16", .panel = "IDS_AMP_M16_GUI",
                                .background = "amp_m16_background.jpg", .rows = kRows};
    FakeModule fake("amp_m16");
    korLogCapture log;
    auto* panel = new korFacePanel(kFace, frame, &fake, nullptr, korPoint{0, 0});
    panel->setUpPanel();
    korGuiRunUntilIdle();
    EXPECT_EQ(panel->window("IDS_GAIN"), nullptr);
    EXPECT_EQ(panel->context().missing(), (std::vector<std::string>{"IDS_GAIN", "IDS_NOT_IN_THE_SKIN"}));
    const auto lines = log.lines(KOR_LOG_WARNING, "controls missing or of another class");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("IDS_GAIN"), std::string::npos);
    EXPECT_NE(lines[0].text.find("IDS_NOT_IN_THE_SKIN"), std::string::npos);
    // The knob the table asked for as a button sends nothing; the one found does.
    auto* gain = dynamic_cast<korControl*>(panel->FindWindow(wxXmlResource::GetXRCID("IDS_GAIN")));
    ASSERT_NE(gain, nullptr);
    const int32_t sets = fake.sets;
    gain->sendValueEvent();
    panel->fireRow("IDS_NOT_IN_THE_SKIN");
    EXPECT_EQ(fake.sets, sets);
    static_cast<korControl*>(panel->window("IDS_VOLUME"))->sendValueEvent();
    EXPECT_EQ(fake.sets, sets + 1);
    panel->OnReflectPresetOnGUI();
    panel->Destroy();
    korGuiRunUntilIdle();
}

// A page a face opens: made over the face with its caption, bound by the
// real module to its record, shown modally; then the module is prepared
// again and the face reflected, as its table says.
TEST_F(FacePanels, APageOpensOverTheFaceOnTheModulesRecordAndWhatFollowsRuns) {
    engine.createGUI(frame);
    module = engine.append("speaker_01");
    ASSERT_NE(module, nullptr);
    korGuiRunUntilIdle();
    static constexpr Page kPage{.kind = PageKind::CabinetBox, .caption = "Cabinet dimensions",
                                .after = AfterPage::ReprepareAndReflect};
    static constexpr Row kRows[] = {{.id = "IDS_CABINET", .kind = Kind::Action, .page = &kPage}};
    static constexpr Face kFace{.module = "speaker_01", .panel = "IDS_SPEAKER_01_GUI",
                                .background = "amp_m16_background.jpg", .rows = kRows};
    auto* panel = new korFacePanel(kFace, frame, module, &engine, korPoint{0, 0});
    panel->setUpPanel();
    korGuiRunUntilIdle();
    std::string shownClass, shownCaption;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) {
                shownClass = dynamic_cast<TweakModuleCabinetBox*>(d) ? "TweakModuleCabinetBox" : "other";
                shownCaption = d->GetTitle().utf8_string();
                EXPECT_EQ(d->GetParent(), panel);
                d->EndModal(0);
            }
    });
    closer.StartOnce(300);
    korLogCapture log;
    panel->context().launchPage(kPage);
    EXPECT_EQ(shownClass, "TweakModuleCabinetBox");
    EXPECT_EQ(shownCaption, "Cabinet dimensions");
    EXPECT_TRUE(module->isPrepared());
    EXPECT_GE(log.countText("speaker_01<float, 0>::OnPrepare"), 1) << "prepared again after the page";
    panel->Destroy();
    korGuiRunUntilIdle();
}

// The output of a 220 Hz tone through the chain, as RMS.
double chainRms(korEditorTestEngine& e) {
    constexpr int32_t kFrames = 512;
    std::vector<float> l(kFrames), r(kFrames);
    double sum = 0;
    int64_t count = 0;
    int64_t n = 0;
    for (int block = 0; block < 120; ++block) {
        for (int32_t i = 0; i < kFrames; ++i, ++n) l[i] = r[i] = static_cast<float>(0.1 * std::sin(2 * M_PI * 220.0 * n / 44100.0));
        float* ins[2] = {l.data(), r.data()};
        e.processNonInterleaved(ins, ins, kFrames);
        if (block < 40) continue;  // past the settling
        for (int32_t i = 0; i < kFrames; ++i, ++count) sum += static_cast<double>(l[i]) * l[i];
    }
    return std::sqrt(sum / static_cast<double>(count));
}

TEST_F(FacePanels, AmpM16InAChainAnswersItsGainKnob) {
    auto* panel = dynamic_cast<korFacePanel*>(show("amp_m16"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(engine.prepareProcessing());
    wxWindow* gain = panel->window("IDS_GAIN");
    ASSERT_NE(gain, nullptr);
    move(gain, -300);  // all the way down
    float low = -1;
    module->getParameterFloat(0, &low);
    const double quiet = chainRms(engine);
    move(gain, 300);  // all the way up
    float high = -1;
    module->getParameterFloat(0, &high);
    const double loud = chainRms(engine);
    EXPECT_LT(low, 1.0f);
    EXPECT_GT(high, 9.0f);
    const double db = 20 * std::log10(loud / quiet);
    std::printf("amp_m16 gain %.2f -> %.2f: output RMS %.6f -> %.6f (%+.1f dB)\n", low, high, quiet, loud, db);
    EXPECT_GT(db, 6.0) << "turning the gain up is heard";
}

}  // namespace
