// The editor as the standalone shows it: its main window holding the editor
// panel (the standalone's own holder) at the engine's size, the chain header
// on top of a chain of real modules, their standard groups and the insert
// panels below; kept as a screenshot. Made larger, the window paints the
// rack's surround everywhere round the editor, its scroll bar dark too.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/sizer.h>

#include "korEditorTestSupport.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "standalone/gui/korGuiTest.h"
#include "standalone/korEditorHolder.h"
#include "tests/guikit/korGuiKit.h"

namespace {

TEST(MainWindow, ChainOfRealModulesUnderTheHeader) {
    korGuiRunUntilIdle();
    const int32_t windowsAtStart = korCountWindows();
    const int32_t sharedAtStart = korBitmap::sharedCount();
    {
        korEditorTestEngine engine;
        engine.units = 8;
        for (const char* name : {"compressor2", "chorus", "delay", "flanger", "speaker_01"})
            ASSERT_NE(engine.append(name), nullptr) << name;
        korSize size{};
        engine.getGUISize(&size);
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Kestrune", wxPoint(20, 20), wxDefaultSize);
        wxPanel* holder = korAddEditorHolder(frame, wxSize(size.width, size.height));
        frame->Show();
        engine.createGUI(holder);
        frame->Layout();
        FennGUI* editor = engine.editor();
        ASSERT_NE(editor, nullptr);
        korGuiRunUntilIdle();
        EXPECT_EQ(editor->GetSize(), wxSize(size.width, size.height));
        ASSERT_NE(editor->getChainHeader(), nullptr);
        EXPECT_EQ(editor->getChainHeader()->GetPosition().y, 0);
        int32_t y = editor->getChainHeader()->GetSize().y;
        for (int32_t i = 0; i < engine.getModuleCount(); ++i) {
            auto* face = dynamic_cast<korModulePanel*>(engine.getModuleGUI(i, editor));
            ASSERT_NE(face, nullptr) << i;
            EXPECT_EQ(face->GetPosition().y, y) << i;
            y += face->GetSize().y;
        }
        auto* compressor = dynamic_cast<korModulePanel*>(engine.getModuleGUI(0, editor));
        EXPECT_NE(compressor->getBackground(), nullptr) << "the skin's compressor face";
        EXPECT_NE(compressor->getEnableSwitch(), nullptr);
        EXPECT_TRUE(korScreenshotWindow(frame, korGuiArtifactPath("chain_editor_main_window.png")));
        // Made larger (as a player drags it, to 1006 x 737), the window shows
        // the editor centred on the rack's dark surround: no light corner
        // anywhere round it, and the scroll bar beside the faces is dark.
        const wxSize larger(1006, 737);
        frame->SetClientSize(larger);
        frame->Layout();
        const wxPoint at((larger.x - size.width) / 2, (larger.y - size.height) / 2);
        korGuiRunUntil([&] { return editor->GetPosition() == at; }, 2000);
        EXPECT_EQ(holder->GetSize(), larger);
        EXPECT_EQ(editor->GetPosition(), at);
        EXPECT_EQ(editor->GetSize(), wxSize(size.width, size.height));
        frame->Refresh();
        frame->Update();
        korGuiRunFor(200);
        const wxImage shown = korGrabWindow(frame);
        ASSERT_TRUE(shown.IsOk());
        int light = 0, lightBar = 0;
        const int bar = at.x + size.width - FennGUI::kScrollBarWidth;
        for (int y = 0; y < shown.GetHeight(); ++y)
            for (int x = 0; x < shown.GetWidth(); ++x) {
                const int sum = shown.GetRed(x, y) + shown.GetGreen(x, y) + shown.GetBlue(x, y);
                const bool inEditor = x >= at.x && x < at.x + size.width && y >= at.y && y < at.y + size.height;
                if (!inEditor) light += sum > 3 * 60;
                else if (x >= bar) lightBar += sum > 3 * 150;
            }
        EXPECT_EQ(light, 0) << "light pixels round the editor";
        EXPECT_EQ(lightBar, 0) << "a light scroll bar beside the dark faces";
        EXPECT_TRUE(korScreenshotWindow(frame, korGuiArtifactPath("chain_editor_1006x737.png")));
        engine.OnDestroyGUI();
        frame->Destroy();
        korGuiRunUntilIdle();
    }
    korGuiRunUntilIdle();
    EXPECT_EQ(korCountWindows(), windowsAtStart);
    EXPECT_EQ(korBitmap::sharedCount(), sharedAtStart) << "every shared picture given back";
}

}  // namespace
