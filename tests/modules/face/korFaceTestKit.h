// What the face tests on a display share: the editor's engine with the
// automation it sends recorded, and a fixture that shows a module's face in
// the engine's chain and works its controls as the player's hand does.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/face/korFacePanel.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/sessionlog/korPaths.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/primitives/korAudioPlugin/gui/korDialogTestSupport.h"
#include "tests/primitives/korAudioPlugin/gui/korEditorTestSupport.h"
#include "tests/standalone/gui/korGuiTest.h"

class korRecordingEngine : public korEditorTestEngine {
public:
    struct Sent {
        int32_t id;
        float value;
    };
    std::vector<Sent> automation;
    bool sendAutomationFloat(int32_t id, float value) override {
        automation.push_back({id, value});
        return korEditorTestEngine::sendAutomationFloat(id, value);
    }
    bool sendAutomationBool(int32_t id, bool value) override {
        automation.push_back({id, value ? 1.0f : 0.0f});
        return korEditorTestEngine::sendAutomationBool(id, value);
    }
    bool sendAutomationInt(int32_t id, int32_t value) override {
        automation.push_back({id, static_cast<float>(value)});
        return korEditorTestEngine::sendAutomationInt(id, value);
    }
    int32_t count(int32_t id) const {
        return static_cast<int32_t>(
            std::count_if(automation.begin(), automation.end(), [id](const Sent& s) { return s.id == id; }));
    }
    bool sent(int32_t id) const { return count(id) > 0; }
};

// A tone of `hz` at `amplitude` through the engine's chain in blocks of
// `frames`, both channels; the left output's RMS over the blocks after
// `settle` of `blocks`.
inline double korChainToneRms(korEditorTestEngine& e, double hz, double amplitude, int32_t frames = 512,
                              int32_t blocks = 100, int32_t settle = 40) {
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    double sum = 0;
    int64_t count = 0, n = 0;
    for (int32_t block = 0; block < blocks; ++block) {
        for (int32_t i = 0; i < frames; ++i, ++n)
            l[i] = r[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(n) / 44100.0));
        float* ins[2] = {l.data(), r.data()};
        e.processNonInterleaved(ins, ins, frames);
        if (block < settle) continue;
        for (int32_t i = 0; i < frames; ++i, ++count) sum += static_cast<double>(l[i]) * l[i];
    }
    return std::sqrt(sum / static_cast<double>(count));
}

class korFaceFixture : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(800, 700);
    }
    void TearDown() override {
        engine.OnDestroyGUI();
        engine.clearChain();
        korGuiRunUntilIdle();
        korGuiAppFixture::TearDown();
    }
    // The face of a module of that name appended to the chain, a fresh one
    // unless `keep`.
    korFacePanel* show(const char* name, bool keep = false) {
        if (!keep) engine.clearChain();
        if (!engine.editor()) engine.createGUI(frame);
        module = engine.append(name);
        if (!module) return nullptr;
        korGuiRunUntilIdle();
        return faceOf(module);
    }
    // The face the editor shows now for a module of the chain.
    korFacePanel* faceOf(Ux_miscCoreAccess* m) {
        return dynamic_cast<korFacePanel*>(engine.getModuleGUI(engine.getModuleIndex(m), engine.editor()));
    }
    // The pointer takes the knob and moves it by `pixels` (up is positive).
    void turn(wxWindow* w, int32_t pixels) {
        const wxSize size = w->GetSize();
        input.pointer = wxPoint(500, 500);
        korSendMouse(w, wxEVT_LEFT_DOWN, size.x / 2, size.y / 2, true);
        input.pointer.y = 500 - pixels;
        korGuiRunFor(120);  // the knob follows the pointer on its motion timer
        korSendMouse(w, wxEVT_LEFT_UP, size.x / 2, size.y / 2, false);
        korGuiRunUntilIdle();
    }
    static void click(wxWindow* w) {
        korSendMouse(w, wxEVT_LEFT_DOWN, 4, 4, true);
        korSendMouse(w, wxEVT_LEFT_UP, 4, 4, false);
        korGuiRunUntilIdle();  // the click event is queued
    }
    // Clicks a button that opens a modal page; the steps run inside it.
    static void clickIntoPage(wxWindow* w, std::function<void()> steps) {
        korSendMouse(w, wxEVT_LEFT_DOWN, 4, 4, true);  // queues the click
        korInsideNextModal(std::move(steps));           // queued behind it
        korSendMouse(w, wxEVT_LEFT_UP, 4, 4, false);
        korGuiRunUntilIdle();
    }
    // The window as drawn once its pending repaints are done, kept as a test
    // artifact.
    static bool shoot(wxWindow* w, const std::string& name) {
        w->Refresh();
        w->Update();
        korGuiRunFor(60);
        return korScreenshotWindow(w, korGuiArtifactPath(name));
    }
    // The module's own face: every control of its table found in the skin,
    // the button group at `group`, the chooser's logo and description, and
    // a screenshot kept.
    static void expectOwnFace(korFacePanel* panel, const std::string& name, wxPoint group) {
        ASSERT_NE(panel, nullptr) << "the module has its own face";
        EXPECT_EQ(panel->context().missing(), std::vector<std::string>{}) << "the skin has every control";
        ASSERT_NE(panel->getEnableSwitch(), nullptr);
        EXPECT_EQ(panel->getEnableSwitch()->GetPosition(), group);
        const std::string skins = korInstallFolder() + "/skins/" + name;
        EXPECT_TRUE(wxFileExists(wxString::FromUTF8(skins + "_logo.jpg")));
        EXPECT_TRUE(wxFileExists(wxString::FromUTF8(skins + ".ini")));
        EXPECT_TRUE(shoot(panel, "face_" + name + ".png"));
    }
    static korControl* knob(korFacePanel* p, const char* id) { return dynamic_cast<korControl*>(p->window(id)); }
    static korPushButton* button(korFacePanel* p, const char* id) {
        return dynamic_cast<korPushButton*>(p->window(id));
    }
    // Puts a value on the knob and sends its value event, as a move does.
    static void setAndSend(korControl* c, float v) {
        c->setValue(v);
        c->sendValueEvent();
        korGuiRunUntilIdle();
    }
    float getFloat(int32_t id) {
        float v = -999.0f;
        module->getParameterFloat(id, &v);
        return v;
    }
    bool getBool(int32_t id) {
        bool b = false;
        module->getParameterBool(id, &b);
        return b;
    }
    int32_t getInt(int32_t id) {
        int32_t v = -999;
        module->getParameterInt(id, &v);
        return v;
    }
    korFakeInput input;
    korRecordingEngine engine;
    Ux_miscCoreAccess* module = nullptr;
};
