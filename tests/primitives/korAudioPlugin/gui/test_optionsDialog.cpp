// The options dialog on a real display over the engine's options file (the
// test's own data folder): defaults for missing keys, odd values, what
// "Done" and the close box write, the automation switch, the log request and
// its read-back, the modal stack, a new module height taking effect at once,
// and thirty openings without leaks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "korDialogTestSupport.h"
#include "korEditorTestSupport.h"
#include "primitives/korSlider/korSlider.h"
#include "primitives/korTextFile/korTextFile.h"
#include "primitives/sessionlog/korPaths.h"
#include "product/gui/chainHeaderPanel.h"
#include "product/gui/ferrooptions.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/kit/korCapture.h"
#include "tests/kit/korTestFiles.h"

namespace {

// The engine whose view follows the options file's module height, as the
// product's engine does when its editor size is asked for.
class OptionsEngine : public korEditorTestEngine {
public:
    // Copies the height the base has read into units, so that reading the options file again is
    // enough to give the engine the new module height.
    int32_t loadDisplayOptions() override {
        const int32_t u = korEditorTestEngine::loadDisplayOptions();
        units = u;
        return u;
    }
};

// The dialog with the program-wide automation switch under the test's hand.
class TestOptions : public Ferrooptions {
public:
    // The flag takes effect only after construction: while the base constructor runs, virtual
    // calls do not reach this class and m_allowed is not yet set.
    TestOptions(wxWindow* parent, bool allowed = true)
        : Ferrooptions(parent, 10133, "Options..."), m_allowed(allowed) {}

protected:
    bool isAutomationAllowed() override { return m_allowed; }

private:
    bool m_allowed;
};

// Gives each test an editor with an empty chain and an options.ini path in a folder of its own.
// The file does not exist until a test or a dialog writes it, and dialogs take the chain header as
// their parent.
class OptionsDialog : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        // A data folder of this test's own: the cases run side by side.
        previousData = korDataFolder();
        // TearDown uses this value both to decide whether to switch back and as the folder to
        // switch back to.
        ASSERT_FALSE(previousData.empty());
        // Named after the running test, for example ".../MissingKeysGiveTheDefaults", and emptied
        // first, so that nothing from an earlier run is read as a stored option.
        ownData = previousData + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(ownData);
        std::filesystem::create_directories(ownData);
        // Switched before the GUI is created, so the editor is built with this test's folder
        // already in force.
        korSetDataFolder(ownData);
        frame->SetClientSize(800, 900);
        engine.createGUI(frame);
        korGuiRunUntilIdle();
        header = dynamic_cast<chainHeaderPanel*>(engine.editor()->getChainHeader());
        ASSERT_NE(header, nullptr);
    }
    void TearDown() override {
        engine.OnDestroyGUI();
        engine.clearChain();
        // Switched back before the folder is deleted, so that the data folder does not name a
        // directory that is gone.
        if (!previousData.empty()) korSetDataFolder(previousData);
        std::filesystem::remove_all(ownData);
        korGuiAppFixture::TearDown();
    }
    std::string previousData, ownData;
    // Worked out anew at each call, because the data folder changes from test to test.
    static std::string path() { return korDataFolder() + "/options.ini"; }
    // Replaces the whole file and writes the section line itself, so callers pass only key lines
    // with their own line ends. Binary mode keeps "\r\n" as given.
    static void write(const std::string& text) { std::ofstream(path(), std::ios::binary) << "[options]\r\n" << text; }
    // Opens the file again at each call, so it sees what is on disk and not what a dialog holds.
    // The two marker texts let a failure tell a missing file from a missing key.
    static std::string value(const std::string& key) {
        korTextFile f(path());
        if (!f.Open()) return "<no file>";
        return f.getValue(key, "<missing>");
    }
    // SetValue on a wxCheckBox sends no event, so the box is set first and the event then sent by
    // hand. Without the event the dialog's handler would not run and its working values would stay
    // as they were.
    static void toggle(wxCheckBox* box, bool on) {
        box->SetValue(on);
        wxCommandEvent e(wxEVT_CHECKBOX, box->GetId());
        e.SetEventObject(box);
        e.SetInt(on);
        box->GetEventHandler()->ProcessEvent(e);
    }
    // Sends the button event straight to the dialog, which works without the dialog being shown or
    // run modally.
    static void press(wxWindow* dialog, int id) {
        wxCommandEvent e(wxEVT_BUTTON, id);
        dialog->GetEventHandler()->ProcessEvent(e);
    }
    OptionsEngine engine;
    chainHeaderPanel* header = nullptr;
};

TEST_F(OptionsDialog, MissingKeysGiveTheDefaults) {
    TestOptions d(header);
    d.setPlugin(&engine);
    // A height of 0 stands for auto stretch. The slider is then disabled but still shows 8, the
    // height it offers once the box is unchecked.
    EXPECT_EQ(d.unitHeight, 0);
    EXPECT_TRUE(d.autoStretchBox->GetValue());
    EXPECT_FALSE(d.heightSlider->IsEnabled());
    EXPECT_FLOAT_EQ(d.heightSlider->value, 8.0f);
    EXPECT_TRUE(d.automationBox->GetValue());
    EXPECT_TRUE(d.cabinetBox->GetValue());
    EXPECT_TRUE(d.realTimeButton->GetValue());
    EXPECT_FALSE(d.mixDownButton->GetValue());
    EXPECT_FALSE(d.logOnceBox->GetValue());
    // Unchecking the box takes the slider's height and enables it.
    toggle(d.autoStretchBox, false);
    EXPECT_EQ(d.unitHeight, 8);
    EXPECT_TRUE(d.heightSlider->IsEnabled());
    // Shown without being modal, so that the test keeps control and can take the picture.
    d.Show();
    korGuiRunUntilIdle();
    EXPECT_TRUE(korScreenshotWindow(&d, korGuiArtifactPath("options_dialog.png")));
}

TEST_F(OptionsDialog, StoredValuesAreReadAsWritten) {
    struct Case {
        const char* file;
        int32_t unitHeight;
        bool automation, cabs, quality, logOnce;
    };
    // Automation is on for 1 and for a missing key, but off for 0 and 2. "no" reads as false,
    // "TRUE" and "on" as true, and "7 units" gives the height 7.
    for (const Case& c : {Case{"enable automation = 2\r\n", 0, false, true, false, false},
                          Case{"enable automation = 1\r\nunit_height = 12\r\n", 12, true, true, false, false},
                          Case{"auto select cabs = no\r\nqualitymode = TRUE\r\nlog once = on\r\n", 0, true, false, true,
                               true},
                          Case{"unit_height = 7 units\r\nenable automation = 0\r\n", 7, false, true, false, false}}) {
        SCOPED_TRACE(c.file);
        write(c.file);
        // The dialog is made after the file is written, one for each case, so setPlugin reads this
        // case's values and nothing carries over.
        TestOptions d(header);
        d.setPlugin(&engine);
        EXPECT_EQ(d.unitHeight, c.unitHeight);
        EXPECT_EQ(d.enableAutomation, c.automation);
        EXPECT_EQ(d.automationBox->GetValue(), c.automation);
        EXPECT_EQ(d.autoSelectCabs, c.cabs);
        EXPECT_EQ(d.mixDownButton->GetValue(), c.quality);
        EXPECT_EQ(d.logOnce, c.logOnce);
        EXPECT_EQ(d.heightSlider->IsEnabled(), c.unitHeight != 0);
    }
}

TEST_F(OptionsDialog, DoneWritesTheWorkingValuesAndTheCloseBoxNothing) {
    write("unit_height = 9\r\nenable automation = 1\r\n");
    {
        TestOptions d(header);
        d.setPlugin(&engine);
        EXPECT_FLOAT_EQ(d.heightSlider->value, 9.0f);
        // The dialog goes out of scope without Done, so the 4 on the slider must not reach the
        // file.
        d.heightSlider->setValue(4.0f);  // moved, then closed with the box
    }
    EXPECT_EQ(value("unit_height"), "9");
    // Kept to show that Done really rewrites the file, apart from the single values checked below.
    const std::vector<uint8_t> before = korReadFileBytes(path());
    {
        // Done with auto stretch checked writes 0 whatever the slider shows.
        TestOptions d(header);
        d.setPlugin(&engine);
        toggle(d.autoStretchBox, true);
        // The slider moves after auto stretch is checked, so the 0 expected below shows that
        // moving it does not bring a fixed height back.
        d.heightSlider->setValue(13.0f);
        toggle(d.cabinetBox, false);
        press(&d, Ferrooptions::ID_DONE);
    }
    EXPECT_NE(korReadFileBytes(path()), before);
    EXPECT_EQ(value("unit_height"), "0");
    // Not touched in the dialog, so it keeps the value from the file. The last two keys below were
    // not in the file: Done writes them too, with their defaults.
    EXPECT_EQ(value("enable automation"), "1");
    EXPECT_EQ(value("auto select cabs"), "false");
    EXPECT_EQ(value("qualitymode"), "false");
    EXPECT_EQ(value("log once"), "false");
    {
        // The switch off: the box is disabled and unchecked, but the value
        // read is written back.
        TestOptions d(header, false);
        d.setPlugin(&engine);
        EXPECT_FALSE(d.automationBox->IsEnabled());
        EXPECT_FALSE(d.automationBox->GetValue());
        press(&d, Ferrooptions::ID_DONE);
    }
    EXPECT_EQ(value("enable automation"), "1");
}

TEST_F(OptionsDialog, LogRequestIsReadBackAndTold) {
    // Lives through both dialogs, so the count is 1 after the first and 2 after the second.
    korMessageCapture boxes;
    {
        TestOptions d(header);
        d.setPlugin(&engine);
        toggle(d.logOnceBox, true);
        press(&d, Ferrooptions::ID_DONE);
    }
    ASSERT_EQ(boxes.count(), 1);
    const std::string told = boxes.boxes()[0].text;
    EXPECT_NE(told.find(korDataFolder() + "/Session.htm"), std::string::npos) << told;
    EXPECT_EQ(value("log once"), "true");
    // A file that cannot be written: the read-back finds no request.
    std::filesystem::remove(path());
    // A directory takes the place of options.ini, so opening it for writing fails even for a user
    // whom file permissions do not stop.
    std::filesystem::create_directories(path());
    {
        TestOptions d(header);
        d.setPlugin(&engine);
        toggle(d.logOnceBox, true);
        press(&d, Ferrooptions::ID_DONE);
    }
    std::filesystem::remove_all(path());
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_NE(boxes.boxes()[1].text.find("Could not properly save the options.ini file!"), std::string::npos);
}

TEST_F(OptionsDialog, ANewModuleHeightChangesTheEditorAtOnce) {
    write("unit_height = 8\r\n");
    // Takes the 8 units into the engine first, so the 5 found at the end can only come from the
    // dialog.
    engine.loadDisplayOptions();
    FennGUI* editor = engine.editor();
    // Runs at once and returns the modal count seen while the dialog was open. It stays -1 if the
    // timer found no dialog, which fails the check below.
    const int32_t modalDuring = [&] {
        int32_t seen = -1;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // The dialog is made by the header's own handler, so the test has no pointer to it and
            // looks for it among the top-level windows.
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* d = dynamic_cast<Ferrooptions*>(top)) {
                    seen = editor->getModalWindowCount();
                    // Auto stretch has to be off before Done, or 0 would be written in place of
                    // the slider's 5.
                    toggle(d->autoStretchBox, false);
                    d->heightSlider->setValue(5.0f);
                    press(d, Ferrooptions::ID_DONE);
                }
        });
        // Started before the options event is sent, because that call returns only when the dialog
        // has closed. The timer fires inside the dialog's event loop.
        timer.StartOnce(150);
        wxCommandEvent options(wxEVT_BUTTON, wxXmlResource::GetXRCID("IDS_OPTIONS"));
        header->GetEventHandler()->ProcessEvent(options);
        korGuiRunUntilIdle();
        return seen;
    }();
    EXPECT_EQ(modalDuring, 1) << "on the editor's modal stack while open";
    EXPECT_EQ(editor->getModalWindowCount(), 0);
    EXPECT_EQ(value("unit_height"), "5");
    EXPECT_EQ(engine.getModuleHeightUnits(), 5);
    // A unit is 64 pixels high, so 5 units make 320. The editor and its scroll bar must both have
    // followed without being built again by the test.
    EXPECT_EQ(editor->GetSize().y, 5 * 64);
    EXPECT_EQ(editor->getScrollBar()->GetSize().y, 5 * 64);
    EXPECT_EQ(editor->getInsertPanelCount(), 4) << "the column fills the new view";
}

TEST_F(OptionsDialog, OpenedAndClosedThirtyTimesLeavesNoWindow) {
    // Lets pending work finish, so that windows still on their way in or out do not distort the
    // starting counts.
    korGuiRunUntilIdle();
    const int32_t windows = korCountWindows(), xWindows = korCountXWindows();
    for (int i = 0; i < 30; ++i) {
        TestOptions d(header);
        d.setPlugin(&engine);
        // Declared after the dialog and so destroyed before it: its handler holds a reference to
        // the dialog.
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { d.EndModal(wxID_CANCEL); });
        timer.StartOnce(10);
        d.ShowModal();
    }
    // wxWidgets deletes some windows only in idle time, so they must be gone before the counts are
    // compared.
    korGuiRunUntilIdle();
    EXPECT_EQ(korCountWindows(), windows);
    EXPECT_EQ(korCountXWindows(), xWindows);
    EXPECT_EQ(engine.editor()->getModalWindowCount(), 0);
}

// Done and Escape each end the dialog; Escape, as the close box, writes
// nothing.
TEST_F(OptionsDialog, DoneAndEscapeEndItAndEscapeWritesNothing) {
    write("unit_height = 9\r\n");
    // Escape comes first because it must leave the 9 written above. After Done the file holds 5,
    // and the Escape check could no longer pass.
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Done");
        TestOptions d(header);
        d.setPlugin(&engine);
        d.heightSlider->setValue(5.0f);
        const korModalEnding end = korEndModalBy(d, escape, Ferrooptions::ID_DONE);
        EXPECT_TRUE(end.clicked);
        EXPECT_TRUE(end.ended) << "still open";
        EXPECT_EQ(value("unit_height"), escape ? "9" : "5");
    }
}

}  // namespace
