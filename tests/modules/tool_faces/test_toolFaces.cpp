// The tool faces on a display, each over its real module in a running
// engine's chain: the level meters' learn heard at the output, the valve
// and tone-stack tests' pages and refreshes, the valve test's tint.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "modules/face/korFacePanel.h"
#include "modules/tools/korToolFaces.h"
#include "primitives/korModeling/tweak/TweakModuleTonestack.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/korSimpleProgress/korSimpleProgress.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/kit/korCapture.h"
#include "tests/primitives/korAudioPlugin/gui/korEditorTestSupport.h"
#include "tests/standalone/gui/korGuiTest.h"

namespace {

class RecordingEngine : public korEditorTestEngine {
public:
    std::vector<int32_t> automation;
    bool sendAutomationFloat(int32_t id, float value) override {
        automation.push_back(id);
        return korEditorTestEngine::sendAutomationFloat(id, value);
    }
    int32_t sent(int32_t id) const { return static_cast<int32_t>(std::count(automation.begin(), automation.end(), id)); }
};

class ToolFaces : public korGuiAppFixture {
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
    korFacePanel* show(const char* name) {
        engine.clearChain();
        if (!engine.editor()) engine.createGUI(frame);
        module = engine.append(name);
        if (!module) return nullptr;
        korGuiRunUntilIdle();
        return dynamic_cast<korFacePanel*>(engine.getModuleGUI(engine.getModuleIndex(module), engine.editor()));
    }
    static void click(wxWindow* w) {
        korSendMouse(w, wxEVT_LEFT_DOWN, 4, 4, true);
        korSendMouse(w, wxEVT_LEFT_UP, 4, 4, false);
        korGuiRunUntilIdle();
    }
    static bool shoot(wxWindow* w, const std::string& name) {
        w->Refresh();
        w->Update();
        korGuiRunFor(60);
        return korScreenshotWindow(w, korGuiArtifactPath(name));
    }
    float getFloat(int32_t id) {
        float v = -999.0f;
        module->getParameterFloat(id, &v);
        return v;
    }
    // Blocks of a 220 Hz sine of these peak amplitudes (left, right)
    // through the chain.
    void play(float left, float right, int32_t blocks = 20) {
        constexpr int32_t kFrames = 512;
        std::vector<float> l(kFrames), r(kFrames);
        for (int32_t b = 0; b < blocks; ++b) {
            for (int32_t i = 0; i < kFrames; ++i, ++m_sample) {
                const auto s = static_cast<float>(std::sin(2.0 * M_PI * 220.0 * static_cast<double>(m_sample) / 44100.0));
                l[i] = left * s;
                r[i] = right * s;
            }
            float* ins[2] = {l.data(), r.data()};
            engine.processNonInterleaved(ins, ins, kFrames);
        }
    }
    int64_t m_sample = 0;
    korFakeInput input;
    RecordingEngine engine;
    Ux_miscCoreAccess* module = nullptr;
};

// ---------------------------------------------------------------- levels

// The peak that reads -6 dB on the meters' law (8.656 ln x).
float amplitudeOf(float db) { return static_cast<float>(std::exp(db / 8.656)); }

struct LearnCase {
    const char* module;
    float left, right;         // input peaks, dB; NAN: silence
    float levelBefore;         // both levels before the learn
    float learned, learned2;   // the levels after it
};
const LearnCase kLearns[] = {
    {"utl_levels", -6.0f, -6.0f, 0.0f, 6.0f, 6.0f},
    {"utl_levels", 3.0f, 3.0f, 0.0f, -3.0f, -3.0f},
    {"utl_levels", -40.0f, -40.0f, 0.0f, 32.0f, 32.0f},
    {"utl_levels", NAN, NAN, 4.0f, 4.0f, 4.0f},  // silence keeps the level
    {"utl_stereo_levels", -6.0f, -12.0f, 0.0f, 6.0f, 12.0f},
    {"utl_stereo_levels", -6.0f, NAN, 2.0f, 6.0f, 2.0f},
};

TEST_F(ToolFaces, LevelLearnBringsEachPeakToFullScaleForFiftyTicksWithoutAutomation) {
    for (const LearnCase& c : kLearns) {
        SCOPED_TRACE(std::string(c.module) + " " + std::to_string(c.left) + " " + std::to_string(c.right));
        const bool stereo = std::string(c.module) == "utl_stereo_levels";
        korFacePanel* panel = show(c.module);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(engine.prepareProcessing());
        panel->stopTimer();  // ticks by hand
        module->setParameterFloat(28, c.levelBefore);
        if (stereo) module->setParameterFloat(229, c.levelBefore);
        panel->OnReflectPresetOnGUI();
        auto* learn = dynamic_cast<korPushButton*>(panel->window("IDS_LEARN"));
        ASSERT_NE(learn, nullptr);
        play(0.9f, 0.9f, 4);  // louder than the learn hears: the press clears it
        click(learn);
        ASSERT_TRUE(learn->getState());
        const float l = std::isnan(c.left) ? 0.0f : amplitudeOf(c.left);
        const float r = std::isnan(c.right) ? 0.0f : amplitudeOf(c.right);
        play(l, stereo ? r : l);
        engine.automation.clear();
        for (int32_t tick = 1; tick <= 49; ++tick) ASSERT_TRUE(panel->context().tick());
        EXPECT_TRUE(learn->getState()) << "still learning at tick 49";
        EXPECT_NEAR(getFloat(28), c.learned, 0.02f);
        auto* knob = dynamic_cast<korControl*>(panel->window("IDS_LEVEL_ADJUST"));
        EXPECT_NEAR(knob->value, c.learned, 0.02f) << "the knob shows the learned level";
        if (stereo) EXPECT_NEAR(getFloat(229), c.learned2, 0.02f);
        EXPECT_EQ(engine.sent(28) + engine.sent(229), 0) << "a learn sends no automation";
        // The output peak now reads about 0 dB on the meters.
        if (!std::isnan(c.left) && c.learned < 32.0f) {
            play(l, stereo ? r : l, 60);
            panel->context().tick();
            auto* meter = dynamic_cast<korSimpleProgress*>(panel->window("IDS_LEFT"));
            ASSERT_NE(meter, nullptr);
            EXPECT_NEAR(meter->value, 0.0f, 0.3f) << "the learned peak leaves at full scale";
        }
        panel->context().tick();
        EXPECT_FALSE(learn->getState()) << "the learn ends at tick 50";
        module->setParameterFloat(28, 1.5f);
        play(0.1f, 0.1f, 4);
        for (int i = 0; i < 5; ++i) panel->context().tick();
        EXPECT_FLOAT_EQ(getFloat(28), 1.5f) << "no learn after the end";
        if (std::string(c.module) == "utl_levels" && c.left == -6.0f) EXPECT_TRUE(shoot(panel, "face_utl_levels.png"));
        if (stereo && c.right == -12.0f) EXPECT_TRUE(shoot(panel, "face_utl_stereo_levels.png"));
    }
}

TEST_F(ToolFaces, MovingALevelCancelsTheLearnWithoutAnEventAndIsSentAsAutomation) {
    for (const char* name : {"utl_levels", "utl_stereo_levels"}) {
        for (const char* id : {"IDS_LEVEL_ADJUST", "IDS_LEVEL_ADJUST2"}) {
            if (std::string(name) == "utl_levels" && std::string(id) == "IDS_LEVEL_ADJUST2") continue;
            SCOPED_TRACE(std::string(name) + " " + id);
            korFacePanel* panel = show(name);
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(engine.prepareProcessing());
            panel->stopTimer();
            auto* learn = dynamic_cast<korPushButton*>(panel->window("IDS_LEARN"));
            click(learn);
            play(amplitudeOf(-6.0f), amplitudeOf(-6.0f));
            panel->context().tick();
            ASSERT_NEAR(getFloat(28), 6.0f, 0.02f);
            int32_t buttonEvents = 0;
            learn->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { ++buttonEvents, e.Skip(); });
            engine.automation.clear();
            auto* knob = dynamic_cast<korControl*>(panel->window(id));
            knob->setValue(-10.0f);
            knob->sendValueEvent();
            korGuiRunUntilIdle();
            EXPECT_FALSE(learn->getState()) << "the learn button goes off";
            EXPECT_EQ(buttonEvents, 0) << "without an event";
            EXPECT_EQ(engine.sent(std::string(id) == "IDS_LEVEL_ADJUST" ? 28 : 229), 1) << "the move is automation";
            play(amplitudeOf(-20.0f), amplitudeOf(-20.0f));
            for (int i = 0; i < 3; ++i) panel->context().tick();
            EXPECT_NEAR(getFloat(28), std::string(id) == "IDS_LEVEL_ADJUST" ? -10.0f : 6.0f, 0.02f)
                << "the learn changes nothing more";
        }
    }
}

// ---------------------------------------------------------------- valve and tone-stack tests

TEST_F(ToolFaces, ValveAndToneStackTestsShowTheModulesLevelsAndOpenTheirPages) {
    struct Case {
        const char* module;
        std::vector<std::pair<const char*, float>> shown;  // a fresh module's values
        const char* key;
    };
    const Case cases[] = {
        {"utl_tube", {{"IDS_INPUT_ADJUST", 0.0f}, {"IDS_OUTPUT_ADJUST", -16.0f}}, "IDS_TUBE"},
        {"utl_tonestack", {{"IDS_BASS", 5.0f}, {"IDS_MID", 5.0f}, {"IDS_TREBLE", 5.0f}}, "IDS_TONESTACK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        korFacePanel* panel = show(c.module);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(engine.prepareProcessing());
        for (const auto& [id, v] : c.shown) {
            auto* k = dynamic_cast<korControl*>(panel->window(id));
            ASSERT_NE(k, nullptr) << id;
            EXPECT_FLOAT_EQ(k->value, v) << id;
        }
        EXPECT_TRUE(shoot(panel, std::string("face_") + c.module + ".png"));
        // The page closes however it may; the module then unprepares and
        // prepares, and the face shows its values again.
        std::string caption;
        bool resizable = false, tonestackPage = false;
        wxTimer closer;
        closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) {
                    caption = d->GetTitle().utf8_string();
                    resizable = d->HasFlag(wxRESIZE_BORDER);
                    tonestackPage = dynamic_cast<TweakModuleTonestack*>(d) != nullptr;
                    EXPECT_EQ(d->GetParent(), panel);
                    d->EndModal(0);
                }
        });
        closer.StartOnce(300);
        korLogCapture log;
        static_cast<korControl*>(panel->window(c.shown.front().first))->setValue(1.0f);  // moved off, no event
        click(panel->window(c.key));
        korGuiRunFor(400);
        if (std::string(c.module) == "utl_tonestack") {
            EXPECT_TRUE(tonestackPage);
            EXPECT_EQ(caption, "Tonestack");
            EXPECT_TRUE(resizable);
            EXPECT_GE(log.countText("OnUnprepare") + log.countText("OnPrepare"), 1) << "prepared again after the page";
            EXPECT_TRUE(module->isPrepared());
            EXPECT_FLOAT_EQ(static_cast<korControl*>(panel->window("IDS_BASS"))->value, 5.0f) << "shown again";
        } else {
            // The valve page is not in this build: the key says so and
            // nothing else happens.
            EXPECT_EQ(caption, "");
            EXPECT_EQ(log.countText("no page \"Tube\""), 1);
            EXPECT_TRUE(module->isPrepared());
        }
    }
}

TEST_F(ToolFaces, EachValveTestTintsItsOwnBackgroundByItsAddressAndADraw) {
    struct TintCase {
        uintptr_t address;
        uint32_t draw;
        float hue, brightness;
    };
    for (const TintCase& t : {TintCase{128 * 7, 100, 0.05f, 1.1f}, TintCase{128 * 3 + 120, 199, -0.07f, 0.902f},
                              TintCase{127, 32767, -0.077f, 1.1f - 0.002f * 67}}) {
        const korValveTint v = korValveTestTint(t.address, t.draw);
        EXPECT_NEAR(v.hue, t.hue, 1e-6f) << t.address;
        EXPECT_NEAR(v.brightness, t.brightness, 1e-6f) << t.draw;
    }
    // Two faces in one chain: each background differs from the picture as
    // drawn, and from the other's.
    korFacePanel* first = show("utl_tube");
    ASSERT_NE(first, nullptr);
    engine.append("utl_tube");
    korGuiRunUntilIdle();
    auto* second = dynamic_cast<korFacePanel*>(engine.getModuleGUI(1, engine.editor()));
    first = dynamic_cast<korFacePanel*>(engine.getModuleGUI(0, engine.editor()));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, nullptr);
    const korBitmap plain(wxString::FromUTF8(first->getBackgroundImagePath()), wxBITMAP_TYPE_ANY);
    ASSERT_TRUE(plain.isUsable());
    auto difference = [](const korBitmap& a, const korBitmap& b) {
        double sum = 0;
        for (int32_t y = 0; y < a.height; y += 4)
            for (int32_t x = 0; x < a.width; x += 4)
                for (int ch = 0; ch < 3; ++ch) sum += std::abs(a.pixelAt(x, y)[ch] - b.pixelAt(x, y)[ch]);
        return sum;
    };
    ASSERT_NE(first->getBackground(), nullptr);
    ASSERT_NE(second->getBackground(), nullptr);
    EXPECT_GT(difference(*first->getBackground(), plain), 0.0);
    EXPECT_GT(difference(*second->getBackground(), plain), 0.0);
    EXPECT_GT(difference(*first->getBackground(), *second->getBackground()), 0.0);
    const double before = difference(*first->getBackground(), plain);
    first->OnReflectPresetOnGUI();
    EXPECT_EQ(difference(*first->getBackground(), plain), before) << "a refresh leaves the tint";
}

}  // namespace
