// The chain editor over an engine of real modules: the column of header,
// faces and insert panels, scrolling, posted rebuilds, the resource file
// fallback, and posted chain edits that outlive their module.
#include <gtest/gtest.h>

#include <wx/xrc/xmlres.h>

#include "korEditorTestSupport.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/sessionlog/korPaths.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"

namespace {

class ChainEditor : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(800, 1100);
    }
    // An editor in the test frame for a chain of `modules` plain faces.
    void open(int32_t modules, int32_t units) {
        engine.units = units;
        for (int32_t i = 0; i < modules; ++i) ASSERT_NE(engine.append("chorus"), nullptr);
        engine.createGUI(frame);
        ASSERT_NE(engine.editor(), nullptr);
        korGuiRunUntilIdle();
    }
    void TearDown() override {
        engine.OnDestroyGUI();
        engine.clearChain();
        korGuiAppFixture::TearDown();
    }
    void wheel(int rotation) {
        wxMouseEvent e(wxEVT_MOUSEWHEEL);
        e.m_wheelRotation = rotation;
        e.m_wheelDelta = 120;
        engine.editor()->OnMouseWheel(e);
    }
    korEditorTestEngine engine;
};

TEST_F(ChainEditor, InsertPanelsFillTheViewBelowTheChain) {
    // header 96 px, each plain face 64 px, view = units x 64
    struct Case {
        int32_t modules, units, insertPanels;
    };
    for (const Case c : {Case{0, 2, 1}, Case{0, 8, 7}, Case{3, 2, 1}, Case{3, 8, 4}, Case{20, 2, 1}, Case{20, 8, 1}}) {
        SCOPED_TRACE(testing::Message() << c.modules << " modules, " << c.units << " units");
        open(c.modules, c.units);
        FennGUI* editor = engine.editor();
        ASSERT_NE(editor->getChainHeader(), nullptr);
        EXPECT_EQ(editor->getInsertPanelCount(), c.insertPanels);
        EXPECT_EQ(editor->getContentHeight(), 96 + 64 * c.modules + 64 * c.insertPanels);
        // The first insert panel carries the append button, centred.
        korModulePanel* first = editor->getInsertPanel(0);
        ASSERT_NE(first, nullptr);
        auto* button = dynamic_cast<korPushButton*>(first->FindWindow(wxXmlResource::GetXRCID("IDS_INSERT_MODULE_LAST")));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetPosition().x + button->GetSize().x / 2, 375);
        EXPECT_EQ(first->GetPosition().y, 96 + 64 * c.modules);
        for (int32_t i = 1; i < korGenericGUI::kMaxInsertPanels; ++i)
            EXPECT_EQ(editor->getInsertPanel(i) != nullptr, i < c.insertPanels) << i;
        TearDown();
        korGuiAppFixture::SetUp();
        frame->SetClientSize(800, 1100);
    }
}

TEST_F(ChainEditor, WheelAndScrollBarStayInsideTheContent) {
    open(20, 8);
    FennGUI* editor = engine.editor();
    const int32_t view = 8 * 64, content = editor->getContentHeight();
    ASSERT_GT(content, view);
    EXPECT_TRUE(editor->getScrollBar()->IsEnabled());
    EXPECT_EQ(editor->getScrollBar()->GetRange(), content);
    EXPECT_EQ(editor->getScrollBar()->GetThumbSize(), view);
    wheel(120);
    EXPECT_EQ(editor->getScrollOffset(), 0) << "a notch up at the top stays at the top";
    for (int i = 0; i < 40; ++i) wheel(-120);
    EXPECT_EQ(editor->getScrollOffset(), view - content) << "a notch down at the end stays at the end";
    EXPECT_EQ(editor->getScrollBar()->GetThumbPosition(), content - view);
    // Every panel moved with the content: the last insert panel ends at the view's bottom.
    korModulePanel* last = editor->getInsertPanel(editor->getInsertPanelCount() - 1);
    EXPECT_EQ(last->GetPosition().y + last->GetSize().y, view);
    wheel(120);
    EXPECT_EQ(editor->getScrollOffset(), view - content + 64);
    EXPECT_TRUE(korScreenshotWindow(editor, korGuiArtifactPath("chain_editor_scrolled.png")));

    // Deleting the end of the chain while scrolled: back to the top.
    engine.clearChain();
    editor->refreshModuleConfiguration(true);
    EXPECT_EQ(editor->getScrollOffset(), 0);
    EXPECT_EQ(editor->getScrollBar()->GetRange(), editor->getContentHeight());
    EXPECT_EQ(editor->getScrollBar()->GetThumbPosition(), 0);
    // The insert panels overshoot the view by less than one of them.
    EXPECT_LT(editor->getContentHeight() - view, 64);
}

TEST_F(ChainEditor, TwoPostedRebuildsFreezeOnceAndThawAfterTheFirst) {
    open(3, 8);
    FennGUI* editor = engine.editor();
    const int32_t before = editor->getRebuildCount();
    editor->refreshModuleConfiguration(false);
    editor->refreshModuleConfiguration(false);
    EXPECT_TRUE(editor->IsFrozen());
    EXPECT_TRUE(editor->isFrozenOnce());
    EXPECT_EQ(editor->getRebuildCount(), before) << "nothing rebuilt before the queue runs";
    korGuiRunUntilIdle();
    EXPECT_EQ(editor->getRebuildCount(), before + 2);
    EXPECT_FALSE(editor->IsFrozen()) << "one freeze, undone by the first posted rebuild";
    EXPECT_FALSE(editor->isFrozenOnce());
}

TEST_F(ChainEditor, ProductResourcesFirstGenericFileWhenTheyAreMissing) {
    {
        open(0, 2);
        EXPECT_TRUE(FennGUI::resourcesLoaded());
        EXPECT_EQ(FennGUI::loadedResourceFile(), korAssetPath("skins/KestruneOrdo.xrc"));
        engine.OnDestroyGUI();
    }
    {
        korSkinScope generic("generic");
        engine.createGUI(frame);
        ASSERT_NE(engine.editor(), nullptr);
        EXPECT_TRUE(FennGUI::resourcesLoaded());
        EXPECT_EQ(FennGUI::loadedResourceFile(), korAssetPath("skins/skin.xrc"));
        EXPECT_NE(wxXmlResource::Get()->GetResourceNode("IDS_CHAINHEADERPANEL"), nullptr);
        EXPECT_TRUE(engine.editor()->getChainHeader()->getBackground() != nullptr);
        engine.OnDestroyGUI();
    }
    // Back on the product skin for the tests that follow.
    engine.createGUI(frame);
    EXPECT_EQ(FennGUI::loadedResourceFile(), korAssetPath("skins/KestruneOrdo.xrc"));
}

TEST_F(ChainEditor, PostedEditsOfAModuleThatWentDoNothing) {
    open(3, 8);
    FennGUI* editor = engine.editor();
    // Two deletes of one face before the queue runs: one module goes.
    Ux_miscCoreAccess* target = engine.findModule("chorus");
    ASSERT_NE(target, nullptr);
    editor->postChainEdit(korChainEdit::remove, target);
    editor->postChainEdit(korChainEdit::remove, target);
    korGuiRunUntilIdle();
    EXPECT_EQ(engine.getModuleCount(), 2);

    // A delete, then a program load replaces the chain before the queue
    // runs: the new chain is left alone.
    target = engine.findModule("chorus");
    editor->postChainEdit(korChainEdit::remove, target);
    editor->postChainEdit(korChainEdit::insertAfter, target, engine.findModuleCore("delay"));
    engine.clearChain();
    ASSERT_NE(engine.append("chorus"), nullptr);
    ASSERT_NE(engine.append("flanger"), nullptr);
    korGuiRunUntilIdle();
    EXPECT_EQ(engine.getModuleCount(), 2);
    EXPECT_NE(engine.findModule("chorus"), nullptr);
    EXPECT_EQ(engine.findModule("delay"), nullptr);
}

TEST_F(ChainEditor, DefaultCabinetOnlyWithoutASpeakerOrConvolver) {
    open(0, 8);
    FennGUI* editor = engine.editor();
    ASSERT_NE(engine.append("speaker_01"), nullptr);
    Ux_miscCoreAccess* amp = engine.append("amp_m12");
    ASSERT_NE(amp, nullptr);
    korGuiRunUntilIdle();
    editor->postLoadDefaultCabinet("front.wav", amp);
    korGuiRunUntilIdle();
    EXPECT_EQ(engine.findModule("convolver"), nullptr) << "a speaker in the chain: nothing inserted";
    EXPECT_EQ(engine.getModuleCount(), 2);

    engine.deleteModule(engine.findModule("speaker_01"));
    editor->postLoadDefaultCabinet("front.wav", amp);
    korGuiRunUntilIdle();
    ASSERT_EQ(engine.getModuleCount(), 2);
    EXPECT_EQ(engine.getModuleIndex(engine.findModule("convolver")), 1) << "a convolver right after the amplifier";
}

}  // namespace
