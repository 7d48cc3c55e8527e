// The module panel base on a real display: set-up over a face of its own,
// the standard control group (place, kinds by skin, handlers), enabling by
// the module's state, MIDI learn, and refreshes posted from any thread.
#include <memory>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>
#include <wx/xrc/xmlres.h>

#include "korEditorTestSupport.h"
#include "modules/frame/korModuleServices.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korFilmStrip/korFilmStrip.h"
#include "primitives/korPerspectiveButton/korPerspectiveButton.h"
#include "primitives/korPushButton/korPushButton.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// A face over the compressor's picture with a resource panel of its own: a
// label and the group's placeholder at (300, 12).
class TestFace : public korModulePanel {
public:
    using korModulePanel::korModulePanel;
    // Static because it must be set before open() builds the face, when there is no object to set
    // it on. SetUp puts the base set back for each test.
    static int32_t buttons;
    // Counts the refreshes that really ran, so a posted refresh can be told from one already
    // carried out.
    int32_t reflects = 0;
    int32_t getStandardButtons() override { return buttons; }
    std::string getBackgroundImage() override { return "compressor2_background.jpg"; }
    // Loads the resource panel into this object, with the pending parent as its parent window. The
    // XRC file must be loaded by then; otherwise the panel is not found and the result is false.
    bool OnCreatePanelAndControls() override {
        return wxXmlResource::Get()->LoadPanel(this, m_pendingParent, "IDS_TEST_FACE_GUI");
    }
    void OnReflectPresetOnGUI() override { ++reflects; }
};
int32_t TestFace::buttons = KOR_STD_BASE_SET;

// Has the signature the panel factories need. The face is a wx child window, so its parent deletes
// it.
Ux_korModulePanel* makeTestFace(wxWindow* parent, Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine,
                                const korPoint& position) {
    return new TestFace(parent, module, engine, position);
}

const char* kFaceXrc = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="IDS_TEST_FACE_GUI">
    <size>750,64</size>
    <object class="wxPanel" name="IDS_BUTTON_GROUP_PLACEHOLDER">
      <pos>300,12</pos>
      <size>10,10</size>
    </object>
  </object>
</resource>
)";

class PanelBase : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(800, 600);
        // A name of this process's own: cases of this fixture run side by
        // side on displays of their own.
        xrcPath = (std::filesystem::temp_directory_path() / ("kor_test_face_" + std::to_string(::getpid()) + ".xrc"))
                      .string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // open() loads it.
        std::ofstream(xrcPath) << kFaceXrc;
        TestFace::buttons = KOR_STD_BASE_SET;
    }
    void TearDown() override {
        // The faces go before the modules they show, and both go before the factories are put
        // back.
        engine.OnDestroyGUI();
        engine.clearChain();
        korSetDefaultModulePanel(nullptr);
        // Puts back the factory the override had saved, ahead of the product editor being
        // installed again.
        panel.reset();
        korInstallProductEditor();
        // The shared resource object outlives the test, so the test's resource is taken out of it
        // before the file is deleted.
        wxXmlResource::Get()->Unload(xrcPath);
        std::filesystem::remove(xrcPath);
        korGuiAppFixture::TearDown();
    }
    // An editor with one compressor shown by the test face.
    TestFace* open() {
        // May be called again in one test once the GUI and the chain have been taken down. The
        // resource and both factories must be in place before append, since that is when the face
        // is built.
        engine.createGUI(frame);
        EXPECT_TRUE(wxXmlResource::Get()->Load(xrcPath));
        korSetDefaultModulePanel(makeTestFace);
        // make_unique builds the new override before the assignment destroys the old one. Without
        // this reset a second open() would save the test factory as the one to restore, and the
        // end of the old override would then undo the new one.
        panel.reset();  // the factory it saved goes back first
        panel = std::make_unique<korPanelOverride>("compressor2_gui", makeTestFace);
        module = engine.append("compressor2");
        EXPECT_NE(module, nullptr);
        korGuiRunUntilIdle();
        // EXPECT is used since ASSERT cannot stand in a function that returns a value. The result
        // is null when the face is of another class, so callers must check it.
        auto* face = dynamic_cast<TestFace*>(engine.getModuleGUI(0, engine.editor()));
        EXPECT_NE(face, nullptr);
        return face;
    }
    // The point (4, 4) lies inside a 16 by 16 button. The last argument is the left button's
    // state: held for the press, up for the release.
    static void click(wxWindow* w) {
        korSendMouse(w, wxEVT_LEFT_DOWN, 4, 4, true);
        korSendMouse(w, wxEVT_LEFT_UP, 4, 4, false);
        korGuiRunUntilIdle();  // the click event is queued
    }
    korEditorTestEngine engine;
    Ux_miscCoreAccess* module = nullptr;
    std::unique_ptr<korPanelOverride> panel;
    std::string xrcPath;
};

TEST_F(PanelBase, GroupLandsAtThePlaceholderAndSetUpRunsOnce) {
    TestFace* face = open();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetSize(), wxSize(750, 64)) << "sized by its picture";
    // The placeholder only marks a position and must be gone once the group has taken it.
    EXPECT_EQ(face->FindWindow(wxXmlResource::GetXRCID("IDS_BUTTON_GROUP_PLACEHOLDER")), nullptr);
    ASSERT_NE(face->getEnableSwitch(), nullptr);
    // The group is laid out from the placeholder in steps of 18 pixels. The knob is one column to
    // the right, 300 + 18 = 318; tweak is one row down, 12 + 18 = 30; save is in the second column
    // and fourth position from the top edge, 12 + 2 * 18 = 48.
    EXPECT_EQ(face->getEnableSwitch()->GetPosition(), wxPoint(300, 12));
    EXPECT_EQ(face->getOutputAdjustKnob()->GetPosition(), wxPoint(318, 12));
    EXPECT_EQ(face->getTweakButton()->GetPosition(), wxPoint(300, 30));
    EXPECT_EQ(face->getSaveButton()->GetPosition(), wxPoint(318, 48));
    // The face was already set up when the module was appended, so this further call must succeed
    // and leave the number of children unchanged.
    const size_t children = face->GetChildren().size();
    EXPECT_TRUE(face->setUpPanel());
    EXPECT_EQ(face->GetChildren().size(), children) << "a second set-up makes nothing";
    EXPECT_TRUE(korScreenshotWindow(face, korGuiArtifactPath("module_face_standard_group.png")));
}

TEST_F(PanelBase, ButtonKindsFollowTheSkin) {
    struct Case {
        const char* skin;
        bool perspective;
        int32_t types[6];  // enable, tweak, mono/stereo, normalize, load, save
    };
    // Five of the six types change with the skin; normalize keeps 95 under both, yet it too must
    // become a perspective button under that skin.
    for (const Case& c : {Case{"", false, {84, 85, 80, 95, 81, 82}}, Case{"perspective", true, {1, 6, 7, 95, 8, 9}}}) {
        SCOPED_TRACE(c.skin);
        // Must be in force before open() builds the face, and lasts for this pass only.
        korSkinScope skin(c.skin);
        TestFace::buttons = 1 | 2 | 4 | 16 | 32 | 64;  // normalize in place of the knob
        TestFace* face = open();
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->getOutputAdjustKnob(), nullptr);
        korControl* controls[6] = {face->getEnableSwitch(), face->getTweakButton(), face->getMonoStereoSwitch(),
                                   face->getNormalizeButton(), face->getLoadButton(), face->getSaveButton()};
        for (int i = 0; i < 6; ++i) {
            ASSERT_NE(controls[i], nullptr) << i;
            EXPECT_EQ(controls[i]->type, c.types[i]) << i;
            auto* perspective = dynamic_cast<korPerspectiveButton*>(controls[i]);
            EXPECT_EQ(perspective != nullptr, c.perspective) << i;
            if (perspective) EXPECT_EQ(perspective->shapeID, 100);
            EXPECT_EQ(controls[i]->GetSize(), wxSize(16, 16)) << i;
            EXPECT_TRUE(dynamic_cast<korPushButton*>(controls[i])) << i;
        }
        if (c.perspective) EXPECT_TRUE(korScreenshotWindow(face, korGuiArtifactPath("module_face_perspective_group.png")));
        // Clears the stage for the next pass, whose open() creates a GUI on the same frame. After
        // the last pass TearDown runs the same two calls once more.
        engine.OnDestroyGUI();
        engine.clearChain();
    }
}

TEST_F(PanelBase, SwitchesDriveTheModuleAndGreyTheFace) {
    TestFace* face = open();
    ASSERT_NE(face, nullptr);
    korFilmStripControl* knob = face->getOutputAdjustKnob();
    ASSERT_NE(knob, nullptr);
    EXPECT_FLOAT_EQ(knob->rangeMin, -15.0f);
    EXPECT_FLOAT_EQ(knob->rangeMax, 15.0f);
    EXPECT_FALSE(knob->inverted);
    EXPECT_FLOAT_EQ(knob->resetValue, 0.0f);

    ASSERT_TRUE(module->isActive());
    click(face->getEnableSwitch());
    EXPECT_FALSE(module->isActive());
    EXPECT_EQ(face->getLastTouchedParameter(), KOR_PARAM_MODULE_ENABLE);
    // The enable switch has to stay usable, or a bypassed module could not be switched on again
    // from its face. IsThisEnabled reads the child's own flag, so a disabled parent would not be
    // mistaken for a greyed control.
    for (wxWindow* child : face->GetChildren())
        EXPECT_EQ(child->IsThisEnabled(), child == face->getEnableSwitch())
            << child->GetId() << " " << child->GetClassInfo()->GetClassName();
    EXPECT_TRUE(korScreenshotWindow(face, korGuiArtifactPath("module_face_bypassed.png")));
    click(face->getEnableSwitch());
    EXPECT_TRUE(module->isActive());
    for (wxWindow* child : face->GetChildren()) EXPECT_TRUE(child->IsThisEnabled()) << child->GetId();

    // Mono/stereo: the switch follows the channel mode both ways.
    const int32_t mode = module->getChannelMode();
    click(face->getMonoStereoSwitch());
    // Mode 1 goes to 2 and any other mode goes to 1, so the test holds whichever mode the module
    // starts in. The switch is down in mode 2.
    EXPECT_EQ(module->getChannelMode(), mode == 1 ? 2 : 1);
    EXPECT_EQ(static_cast<korPushButton*>(face->getMonoStereoSwitch())->getState(), module->getChannelMode() == 2);
    click(face->getMonoStereoSwitch());
    EXPECT_EQ(module->getChannelMode(), mode);

    // The knob writes the output adjust, in whole decibels with Ctrl held.
    korFakeInput input;
    // Only sets what the knob shows. The module gets the value when the handler is called with the
    // scroll event below.
    knob->setValue(-4.6f);
    wxScrollEvent moved(wxEVT_SCROLL_THUMBTRACK, knob->GetId());
    face->OnOutputAdjust(moved);
    float db = 0.0f;
    ASSERT_TRUE(module->getParameterFloat(KOR_PARAM_OUTPUT_ADJUST, &db));
    EXPECT_NEAR(db, -4.6f, 1e-4f);
    // The same event and knob value are used again and only Ctrl differs. -4.6 becomes -5, the
    // nearest whole number, where cutting off the fraction would give -4.
    input.bCtrl = true;
    face->OnOutputAdjust(moved);
    ASSERT_TRUE(module->getParameterFloat(KOR_PARAM_OUTPUT_ADJUST, &db));
    EXPECT_FLOAT_EQ(db, -5.0f);
    EXPECT_EQ(face->getLastTouchedParameter(), KOR_PARAM_OUTPUT_ADJUST);
}

TEST_F(PanelBase, MidiLearnOnTheEnableSwitchMapsItsParameter) {
    TestFace* face = open();
    ASSERT_NE(face, nullptr);
    // The control's popup is not shown: only its choice is sent.
    auto previous = korControl::setPopupPresenter([](korControl*, wxMenu* menu) { delete menu; });
    // The right press makes this control the one taken for learning, and the presenter set above
    // only deletes the menu it is given.
    korSendMouse(face->getEnableSwitch(), wxEVT_RIGHT_DOWN, 4, 4, false);
    wxCommandEvent learn(wxEVT_MENU, wxXmlResource::GetXRCID("IDS_KOR_CONTROL_MIDI_LEARN"));
    face->GetEventHandler()->ProcessEvent(learn);
    // The presenter is shared by all controls, so it is put back before the first ASSERT can leave
    // the test.
    korControl::setPopupPresenter(previous);
    ASSERT_EQ(engine.midiMapCalls.size(), 1u);
    EXPECT_EQ(engine.midiMapCalls[0].parameter, KOR_PARAM_MODULE_ENABLE);
    EXPECT_EQ(engine.midiMapCalls[0].module, 0);
    EXPECT_TRUE(module->isActive()) << "the probe keeps the switch's state";
    // Without a control taken for learning nothing happens.
    face->GetEventHandler()->ProcessEvent(learn);
    // The first choice used up the control taken for learning, so the count stays at 1.
    EXPECT_EQ(engine.midiMapCalls.size(), 1u);
}

TEST_F(PanelBase, RefreshesFromAnyThreadRunLaterOnTheGuiThread) {
    TestFace* face = open();
    ASSERT_NE(face, nullptr);
    // Building the face may already have refreshed it, so the test counts from here and not from
    // zero.
    const int32_t before = face->reflects;
    face->reflectPresetOnGUI(false);
    EXPECT_EQ(face->reflects, before) << "posted, not run";
    korGuiRunUntilIdle();
    EXPECT_EQ(face->reflects, before + 1);
    // "At once" from another thread (tap tempo from automation) is posted too.
    std::thread other([face] { face->reflectPresetOnGUI(true); });
    // Joined before the counter is read: the call has returned by then, so an unchanged count
    // shows that the refresh did not run on the other thread.
    other.join();
    EXPECT_EQ(face->reflects, before + 1);
    korGuiRunUntilIdle();
    EXPECT_EQ(face->reflects, before + 2);
    // The same argument as from the other thread, but here the refresh is complete when the call
    // returns, with no idle run in between.
    face->reflectPresetOnGUI(true);
    EXPECT_EQ(face->reflects, before + 3) << "on the GUI thread at once";
}

}  // namespace
