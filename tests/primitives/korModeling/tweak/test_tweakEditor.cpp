// The pages inside the product's editor: a page opened over a face stands on
// the editor's modal stack for its life (the faces are disabled meanwhile,
// and the editor keeps a module that leaves the chain until it closes).
#include <gtest/gtest.h>

#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korModeling/tweak/TweakModuleMiking.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/primitives/korAudioPlugin/gui/korDialogTestSupport.h"
#include "tests/primitives/korAudioPlugin/gui/korEditorTestSupport.h"

namespace {

class TweakEditor : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(800, 600);
        engine.createGUI(frame);
        module = engine.append("speaker_01");
        ASSERT_NE(module, nullptr);
        korGuiRunUntilIdle();
    }
    void TearDown() override {
        engine.OnDestroyGUI();
        engine.clearChain();
        korGuiAppFixture::TearDown();
    }
    korEditorTestEngine engine;
    Ux_miscCoreAccess* module = nullptr;
};

TEST_F(TweakEditor, PageOverAFaceStandsOnTheModalStackWhileOpen) {
    FennGUI* editor = engine.editor();
    ASSERT_NE(editor, nullptr);
    auto* face = dynamic_cast<korModulePanel*>(engine.getModuleGUI(0, editor));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(editor->getModalWindowCount(), 0);
    korModalWatchdog watchdog;
    const int code = korRunTweakPage<TweakModuleMiking>(face, 10014, "Microphone", [&](TweakModuleMiking& page) {
        module->OnTweakMiking(&page, 0);
        korInsideNextModal([&] {
            EXPECT_EQ(editor->getModalWindowCount(), 1);
            EXPECT_FALSE(face->IsThisEnabled()) << "the faces wait while a page is open";
            page.Close();
        });
    });
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(code, wxID_CANCEL);
    korGuiRunUntilIdle();
    EXPECT_EQ(editor->getModalWindowCount(), 0);
    EXPECT_TRUE(face->IsThisEnabled());
}

}  // namespace
