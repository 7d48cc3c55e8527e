// The editor as the standalone shows it: a frame holding the editor panel at
// the engine's size, the chain header on top of a chain of real modules,
// their standard groups and the insert panels below; kept as a screenshot.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/sizer.h>

#include "korEditorTestSupport.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "standalone/gui/korGuiTest.h"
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
        frame->SetClientSize(size.width, size.height);
        auto* holder = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(size.width, size.height),
                                   wxCLIP_CHILDREN | wxBORDER_NONE, "panel");
        frame->Show();
        engine.createGUI(holder);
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
        // Forced larger, the window shows the editor centred on the rack's
        // dark surround: no light corner anywhere round it.
        frame->SetClientSize(size.width + 240, size.height + 160);
        holder->SetSize(size.width + 240, size.height + 160);
        korGuiRunUntil([&] { return editor->GetPosition() == wxPoint(120, 80); }, 2000);
        EXPECT_EQ(editor->GetPosition(), wxPoint(120, 80));
        EXPECT_EQ(editor->GetSize(), wxSize(size.width, size.height));
        holder->Refresh();
        holder->Update();
        korGuiRunUntilIdle();
        const wxImage shown = korGrabWindow(holder);
        ASSERT_TRUE(shown.IsOk());
        int light = 0;
        for (int y = 0; y < shown.GetHeight(); ++y)
            for (int x = 0; x < shown.GetWidth(); ++x) {
                const bool inside = x >= 120 && x < 120 + size.width && y >= 80 && y < 80 + size.height;
                if (!inside) light += shown.GetRed(x, y) + shown.GetGreen(x, y) + shown.GetBlue(x, y) > 3 * 60;
            }
        EXPECT_EQ(light, 0) << "light pixels round the editor";
        EXPECT_TRUE(korScreenshotWindow(frame, korGuiArtifactPath("chain_editor_forced_larger.png")));
        engine.OnDestroyGUI();
        frame->Destroy();
        korGuiRunUntilIdle();
    }
    korGuiRunUntilIdle();
    EXPECT_EQ(korCountWindows(), windowsAtStart);
    EXPECT_EQ(korBitmap::sharedCount(), sharedAtStart) << "every shared picture given back";
}

}  // namespace
