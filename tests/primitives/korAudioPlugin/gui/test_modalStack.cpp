// The modal-window stack and the skinned message box on a real display: the
// faces stay disabled while any dialog is open, the box's geometry and
// answers, and a module that a program load on another thread removes while
// a page still points into it.
#include <gtest/gtest.h>

#include <thread>

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "korDialogTestSupport.h"
#include "korEditorTestSupport.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korStaticText/korStaticText.h"
#include "primitives/sessionlog/korPaths.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// A dialog registered on the stack for its life, as the detail pages are.
class StandInPage : public wxDialog {
public:
    // The member m_modal puts the page on the editor's stack here and takes it off when the page
    // is destroyed. C++ destroys members before base classes, so the wxDialog part still exists at
    // that moment.
    explicit StandInPage(korGenericGUI* editor) : wxDialog(editor, wxID_ANY, "page") { m_modal.set(this, editor); }

private:
    autoModalWindow m_modal;
};

class ModalStack : public korGuiAppFixture {
protected:
    // The base fixture runs first because it provides the frame used here. Each test then starts
    // with an editor and three modules, which is where the counts of 3 below come from.
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(800, 600);
        engine.createGUI(frame);
        for (const char* name : {"chorus", "compressor2", "delay"}) ASSERT_NE(engine.append(name), nullptr);
        korGuiRunUntilIdle();
    }
    // Undoes SetUp in reverse: the editor goes while its modules still exist, then the chain, and
    // the frame's fixture last.
    void TearDown() override {
        engine.OnDestroyGUI();
        engine.clearChain();
        korGuiAppFixture::TearDown();
    }
    // Counts the faces whose own enabled flag is set. IsThisEnabled ignores a disabled parent, so
    // the result shows what was done to each face itself. A module without a korModulePanel face
    // adds nothing.
    int32_t enabledFaces() {
        int32_t n = 0;
        for (int32_t i = 0; i < engine.getModuleCount(); ++i)
            if (auto* face = dynamic_cast<korModulePanel*>(engine.getModuleGUI(i, engine.editor())))
                n += face->IsThisEnabled() ? 1 : 0;
        return n;
    }
    korEditorTestEngine engine;
};

TEST_F(ModalStack, FacesStayDisabledUntilTheLastDialogCloses) {
    FennGUI* editor = engine.editor();
    ASSERT_EQ(enabledFaces(), 3);
    // On the heap so that the first page can close before the second. Two local objects would be
    // destroyed in reverse order and would only test removal from the top.
    auto* first = new StandInPage(editor);
    EXPECT_EQ(editor->getModalWindowCount(), 1);
    EXPECT_EQ(enabledFaces(), 0);
    EXPECT_FALSE(korGenericGUI::isForeignInputAllowed());
    auto* second = new StandInPage(editor);
    EXPECT_EQ(editor->getModalWindowCount(), 2);
    delete first;
    EXPECT_EQ(enabledFaces(), 0) << "the second dialog is still open";
    EXPECT_FALSE(korGenericGUI::isForeignInputAllowed());
    delete second;
    EXPECT_EQ(editor->getModalWindowCount(), 0);
    EXPECT_EQ(enabledFaces(), 3);
    EXPECT_TRUE(korGenericGUI::isForeignInputAllowed());
    // Removing a window that is not registered changes nothing.
    editor->removeModalWindowOnStack(frame);
    EXPECT_EQ(enabledFaces(), 3);
}

TEST_F(ModalStack, BoxGeometryButtonsAndIcon) {
    FennGUI* editor = engine.editor();
    // A one-pixel bitmap serves only to measure text. The text is measured at font height 28 and
    // halved in the expected box size below.
    korBitmap measure(1, 1);
    measure.fontHeight = 28;
    const std::string text = "Replace the chain?\nThe current one is lost.";
    int32_t w = 0, h = 0;
    measure.getTextExtent(wxString::FromUTF8(text), w, &h);
    korBitmap icon(wxString::FromUTF8(korAssetPath("skins/mb_exclamation.png")), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(icon.isUsable());
    struct Case {
        int32_t style;
        std::vector<std::string> labels;
        const char* icon;
    };
    // 10 is 8 + 2, has no icon bit and gets the exclamation picture. 516 is 0x200 + 0x4, and 0x4
    // is the bit it shares with the third case, which also has an Ok button.
    for (const Case& c : {Case{10, {"Yes", "No"}, "mb_exclamation"}, Case{516, {"Ok"}, "mb_error"},
                          Case{0x4 | 0x10 | 0x400, {"Ok", "Cancel"}, "mb_question"}}) {
        SCOPED_TRACE(c.style);
        korMessageDialog box(editor, c.style, text);
        // A text measured as 300 by 60 with an icon 32 wide gives W = 150 + 32 + 80 = 262 and H =
        // 30 + 70 = 100. The exclamation icon's width stands for all three cases, so the pictures
        // must be equally wide.
        const int32_t W = w / 2 + icon.width + 80, H = h / 2 + 70;
        EXPECT_EQ(box.GetSize(), wxSize(W, H));
        EXPECT_EQ(box.getIconName(), c.icon);
        // The box is on the stack from its construction, before it is shown. It leaves at the end
        // of each round, so the count is 1 every time.
        EXPECT_EQ(editor->getModalWindowCount(), 1);
        ASSERT_EQ(box.getButtons().size(), c.labels.size());
        for (size_t i = 0; i < c.labels.size(); ++i) {
            auto* button = static_cast<korStaticText*>(box.getButtons()[i]);
            EXPECT_EQ(button->label.utf8_string(), c.labels[i]);
            EXPECT_EQ(button->GetSize(), wxSize(80, 22));
            // A single button 80 wide is centred. Two leave a gap of 20 around the middle: with W
            // = 262 they span 41 to 121 and 141 to 221. At H - 32 and 22 high, 10 pixels stay free
            // below.
            const int32_t x = c.labels.size() == 1 ? W / 2 - 40 : (i == 0 ? W / 2 - 90 : W / 2 + 10);
            EXPECT_EQ(button->GetPosition(), wxPoint(x, H - 32));
        }
        if (c.style == 10) {
            box.Show();
            korGuiRunUntilIdle();
            EXPECT_TRUE(korScreenshotWindow(&box, korGuiArtifactPath("message_box_yes_no.png")));
        }
    }
    EXPECT_EQ(editor->getModalWindowCount(), 0);
}

TEST_F(ModalStack, YesNoBoxAnswersTheButtonClicked) {
    FennGUI* editor = engine.editor();
    for (const auto& [label, answer] : {std::pair<std::string, int32_t>{"Yes", 2}, {"No", 8}}) {
        SCOPED_TRACE(label);
        // Starts at -1 so that a timer that never found the button cannot pass for zero enabled
        // faces.
        int32_t facesDuring = -1;
        wxTimer clicker;
        // The label is captured by a copy of its own because C++17 does not let a lambda capture a
        // structured binding directly.
        clicker.Bind(wxEVT_TIMER, [&, label = label](wxTimerEvent&) {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* box = dynamic_cast<korMessageDialog*>(top))
                    for (wxWindow* b : box->getButtons())
                        if (static_cast<korStaticText*>(b)->label == label) {
                            // Read before the click, since the click ends the box and enables the
                            // faces again.
                            facesDuring = enabledFaces();
                            korSendMouse(b, wxEVT_LEFT_DOWN, 10, 10, true);
                            korSendMouse(b, wxEVT_LEFT_UP, 10, 10, false);
                            return;
                        }
        });
        // Must be started before korMessage, which returns only once the box is answered. The
        // timer fires inside the box's own event loop.
        clicker.StartOnce(200);
        EXPECT_EQ(korGenericGUI::korMessage(editor, 10, "Keep %d modules?", 3), answer);
        EXPECT_EQ(facesDuring, 0) << "faces disabled while the box is open";
        EXPECT_EQ(enabledFaces(), 3);
    }
}

// Escape answers the box with its second button (No, Cancel) or its only
// one, as its own buttons would.
TEST_F(ModalStack, EscapeAnswersTheBoxWithItsSecondOrOnlyButton) {
    FennGUI* editor = engine.editor();
    for (const auto& [style, answer] : {std::pair<int32_t, int32_t>{KOR_BOX_YES | KOR_BOX_NO, KOR_BOX_NO},
                                        {KOR_BOX_OK | KOR_BOX_CANCEL, KOR_BOX_CANCEL},
                                        {KOR_BOX_OK | KOR_BOX_ICON_ERROR, KOR_BOX_OK}}) {
        SCOPED_TRACE(style);
        wxTimer presser;
        presser.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // The IsModal test limits the key press to a box whose modal loop is running.
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* box = dynamic_cast<korMessageDialog*>(top))
                    if (box->IsModal()) korPressEscape(box);
        });
        presser.StartOnce(200);
        // Set up before the blocking call. A right answer alone is not enough: the five seconds
        // must not have run out either.
        korModalWatchdog watchdog(5000);
        EXPECT_EQ(korGenericGUI::korMessage(editor, style, "%s", "Go on?"), answer);
        EXPECT_FALSE(watchdog.fired) << "Escape left it open";
    }
}

TEST_F(ModalStack, ProgramLoadOnAnotherThreadKeepsAPagesModuleAlive) {
    FennGUI* editor = engine.editor();
    Ux_miscCoreAccess* held = engine.findModule("compressor2");
    ASSERT_NE(held, nullptr);
    float* record = held->getDebugAdjust();  // a page's pointer into the module
    ASSERT_NE(record, nullptr);
    {
        StandInPage page(editor);
        // The GUI thread handles no events between here and the end of join. The load therefore
        // must not wait for the GUI thread, or both would hang.
        std::thread loader([this] {
            // A program load from a host's thread: the chain is replaced.
            engine.clearChain();
            engine.append("flanger");
        });
        loader.join();
        EXPECT_EQ(engine.getModuleCount(), 1);
        // The old modules wait for the GUI thread, which takes their faces
        // away and hands them to the editor while the page is open.
        EXPECT_EQ(engine.getRetiredModuleCount(), 3);
        EXPECT_EQ(editor->keptModuleCount(), 0);
        // This round of events moves the three old modules from the engine's retired list to the
        // editor's kept list, so the counts 3 and 0 swap.
        korGuiRunUntilIdle();
        EXPECT_EQ(engine.getRetiredModuleCount(), 0);
        EXPECT_EQ(editor->keptModuleCount(), 3);
        *record = 2.5f;  // the page writes its record after the load
        // Reads the value back through the module, not through the page's pointer, so both must
        // still reach the same living record.
        EXPECT_FLOAT_EQ(*held->getDebugAdjust(), 2.5f);
        korGuiRunUntilIdle();
    }
    // Checked before any further events run: closing the last page must itself release the kept
    // modules.
    EXPECT_EQ(editor->keptModuleCount(), 0) << "gone with the last page";
    korGuiRunUntilIdle();
    // The one face left is that of the flanger appended during the load, and it must be enabled
    // once no page is open.
    EXPECT_EQ(enabledFaces(), 1);
}

}  // namespace
