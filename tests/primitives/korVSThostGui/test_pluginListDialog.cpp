// The plug-in list dialog on a real display: the list as the player sees it
// (search filter, "DISABLED - " and "CRASHED - " prefixes, entries that are
// no plug-in left out), a single click choosing, the start-up work (asking
// for a folder, scanning with "Always refresh on open"), "Delete!", and
// opening and closing it many times.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "korHostingGuiTest.h"
#include "tests/primitives/korAudioPlugin/gui/korDialogTestSupport.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korVSThost/vstpluginsgui.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"
#include "vsthostTestUtil.h"

namespace {

// Base for the dialog tests: swaps the folder chooser for one that records and answers by itself,
// and holds what the dialogs borrow. A dialog keeps a pointer to scanFlag, so the fixture has to
// outlive every dialog a test opens; each test ends its own with Destroy().
class ListDialog : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        // setFolderChooser() hands back the chooser it replaces, kept for TearDown(). The new one
        // notes the start folder of each request, so a test can tell both that it was asked and
        // how often.
        previousChooser = VSTpluginsgui::setFolderChooser([this](wxWindow*, const std::string& start) {
            chooserStarts.push_back(start);
            return chooserAnswer;
        });
    }
    void TearDown() override {
        // The chooser set in SetUp() captures this, so it has to go before the fixture does.
        VSTpluginsgui::setFolderChooser(previousChooser);
        korGuiAppFixture::TearDown();
    }
    // A list file and a paths file as an earlier scan left them.
    void writeFiles(const std::vector<korVSTPluginEntry>& entries, const std::vector<std::string>& paths) {
        korVSTPluginList list;
        list.paths() = paths;
        list.savePaths();
        list.entries() = entries;
        // The checksum comes from the files really found in the folders, not from the entries,
        // whose paths are made up. The list is written last, when entries and checksum are both in
        // place.
        list.setStoredChecksum(korVSTPluginList::folderChecksum(korVSTPluginList::findPluginFiles(paths)));
        ASSERT_TRUE(list.writePluginList());
    }
    // A shown dialog after its start-up work.
    VSTpluginsgui* open(bool autoScan) {
        // Set before the dialog is built, because the constructor takes the flag's address. With
        // autoScan false a test sees the entries of writeFiles() and not the result of a scan.
        scanFlag = autoScan;
        auto* d = new VSTpluginsgui(frame, &scanFlag);
        d->Show();
        EXPECT_TRUE(korGuiRunUntil([&] { return d->startWorkDone(); }, 3000));
        korGuiRunUntilIdle();
        return d;
    }
    static wxListBox* plugins(VSTpluginsgui* d) {
        return dynamic_cast<wxListBox*>(d->FindWindow(VSTpluginsgui::ID_PLUGINS));
    }
    // Reads the rows back from the list box itself, so prefixes and the search filter are part of
    // the result. Without a list box it returns an empty vector.
    static std::vector<std::string> shown(VSTpluginsgui* d) {
        std::vector<std::string> out;
        wxListBox* l = plugins(d);
        for (unsigned i = 0; l && i < l->GetCount(); ++i) out.push_back(l->GetString(i).utf8_string());
        return out;
    }
    static std::string countText(VSTpluginsgui* d) {
        // The count label is found by the start of its text among the dialog's direct children; an
        // empty string means that there is no such label.
        for (wxWindow* c : d->GetChildren())
            if (auto* t = dynamic_cast<wxStaticText*>(c); t && t->GetLabel().StartsWith("Number of items"))
                return t->GetLabel().utf8_string();
        return {};
    }
    // SetSelection() sends no event, so the one a real click would cause is built by hand. The
    // item is a row of the shown list, not an index into kEntries: row 3 is "Second Recorder",
    // while kEntries[3] is the hidden "libcore".
    static void click(VSTpluginsgui* d, int item) {
        wxListBox* l = plugins(d);
        l->SetSelection(item);
        wxCommandEvent selected(wxEVT_LISTBOX, VSTpluginsgui::ID_PLUGINS);
        selected.SetEventObject(l);
        selected.SetInt(item);
        d->GetEventHandler()->ProcessEvent(selected);
    }

    korOwnDataFolder data;
    korTestWxBridge bridge;
    bool scanFlag = false;
    std::string chooserAnswer;
    std::vector<std::string> chooserStarts;
    VSTpluginsgui::FolderChooser previousChooser;
};

// The last field false gives the "DISABLED - " prefix. In the third field -1 adds "CRASHED - " and
// -2 keeps the entry out of the list, so these five entries make four rows. Tests rely on this
// order for their row numbers.
const std::vector<korVSTPluginEntry> kEntries = {
    {"Recorder", "/plugins/rec.so", 0x52656331, true},
    {"Crashy", "/plugins/crash.so", -1, false},
    {"Old Reverb", "/plugins/old.so", 0x4f6c6452, false},
    {"libcore", "/plugins/core.so", -2, false},
    {"Second Recorder", "/plugins/rec2.so", 0x52656332, true},
};

TEST_F(ListDialog, ShowsTheListWithPrefixesAndFiltersByAnyCase) {
    writeFiles(kEntries, {KOR_FAKE_PLUGIN_DIR});
    VSTpluginsgui* d = open(false);
    const std::vector<std::string> all = {"Recorder", "DISABLED - CRASHED - Crashy", "DISABLED - Old Reverb",
                                          "Second Recorder"};
    EXPECT_EQ(shown(d), all) << "an entry that is no plug-in is not shown";
    EXPECT_EQ(countText(d), "Number of items in list: 4");
    EXPECT_TRUE(chooserStarts.empty()) << "a folder is set: nobody is asked";
    auto* search = dynamic_cast<wxTextCtrl*>(d->FindWindow(VSTpluginsgui::ID_SEARCH));
    ASSERT_NE(search, nullptr);
    // SetValue() on a text control sends its text event itself, so the filter runs without a
    // hand-made one. The match may lie anywhere in the name: "recORD" finds "Second Recorder" too.
    search->SetValue("recORD");
    EXPECT_EQ(shown(d), (std::vector<std::string>{"Recorder", "Second Recorder"}));
    EXPECT_EQ(countText(d), "Number of items in list: 2");
    // Among the names only "libcore" contains "core", and that entry is hidden, so the filter must
    // not bring it back.
    search->SetValue("core");
    EXPECT_TRUE(shown(d).empty()) << "not even when searched for";
    wxCommandEvent clear(wxEVT_BUTTON, VSTpluginsgui::ID_CLEAR_SEARCH);
    d->GetEventHandler()->ProcessEvent(clear);
    EXPECT_EQ(shown(d), all);
    auto* rescan = d->FindWindow(VSTpluginsgui::ID_RESCAN);
    ASSERT_NE(rescan, nullptr);
    // IsShown() tells the button's own state: it exists but is hidden, although the dialog around
    // it is shown.
    EXPECT_FALSE(rescan->IsShown());
    EXPECT_TRUE(korScreenshotWindow(d, korGuiArtifactPath("plugin_list_dialog.png")));
    d->Destroy();
}

TEST_F(ListDialog, ASingleClickChoosesAndADisabledEntryAsksFirst) {
    writeFiles(kEntries, {KOR_FAKE_PLUGIN_DIR});
    VSTpluginsgui* d = open(false);
    // A disabled entry answered No: nothing chosen, no selection.
    bridge.answers = {KOR_MB_NO};
    // Row 2 is "Old Reverb". Answering No must also take back the selection that click() made, or
    // the row would look chosen.
    click(d, 2);
    ASSERT_EQ(bridge.texts.size(), 1u);
    EXPECT_EQ(bridge.texts[0],
              "The plug-in \"Old Reverb\" is marked as disabled.\nDo you wish to override and use it anyway?");
    EXPECT_EQ(plugins(d)->GetSelection(), wxNOT_FOUND);
    EXPECT_TRUE(d->chosenEntry().path.empty());
    // Answered Yes it is chosen.
    bridge.answers = {KOR_MB_YES};
    click(d, 2);
    EXPECT_EQ(d->chosenEntry().path, "/plugins/old.so");
    // One click on an enabled entry chooses it.
    click(d, 3);
    EXPECT_EQ(d->chosenEntry().path, "/plugins/rec2.so");
    // The return code is set even though this dialog was opened with Show() and runs no modal
    // loop.
    EXPECT_EQ(d->GetReturnCode(), 1);
    d->Destroy();

    // Modal, as the hosting module runs it: the click ends the dialog.
    wxTimer picker;
    // run() does not return before the dialog ends, so the click has to come from a timer served
    // by the modal loop. IsModal() also passes over the first dialog, which may still be waiting
    // for its deletion.
    picker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* modal = dynamic_cast<VSTpluginsgui*>(w); modal && modal->startWorkDone() && modal->IsModal()) {
                // Stopped before the click so that no later tick clicks again. The return leaves
                // the loop at once, as the click ends the dialog and may change the window list
                // being walked.
                picker.Stop();
                click(modal, 0);
                return;
            }
    });
    picker.Start(50);
    EXPECT_EQ(VSTpluginsgui::run(frame, &scanFlag), "/plugins/rec.so");
}

TEST_F(ListDialog, StartUpAsksForAFolderAndScansWhenAlwaysRefreshIsOn) {
    korTempTree tree("scan");
    const std::string plugin = tree.addPlugin("rec", "amps/rec.so");
    chooserAnswer = tree.path();
    VSTpluginsgui* d = nullptr;
    scanFlag = true;
    // Built by hand instead of through open(), which returns only after the start-up work: the
    // handler below must be bound before Show() lets that work begin.
    d = new VSTpluginsgui(frame, &scanFlag);
    auto* refresh = dynamic_cast<wxButton*>(d->FindWindow(VSTpluginsgui::ID_REFRESH));
    ASSERT_NE(refresh, nullptr);
    bool disabledDuringScan = false;
    // The scan's first step runs inside the refresh click: the button is
    // seen disabled from there.
    d->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        disabledDuringScan = !refresh->IsEnabled();
        // Skip() passes the click on to the dialog's own handling; without it the scan would not
        // start.
        e.Skip();
    }, VSTpluginsgui::ID_REFRESH);
    auto* check = dynamic_cast<wxCheckBox*>(d->FindWindow(VSTpluginsgui::ID_AUTO_REFRESH));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->GetValue());
    d->Show();
    ASSERT_TRUE(korGuiRunUntil([&] { return d->startWorkDone(); }, 15000));
    ASSERT_EQ(bridge.texts.size(), 1u);
    // rfind() with position 0 tests only whether the text begins with this sentence.
    EXPECT_EQ(bridge.texts[0].rfind("There are no VST plug-in folders specified.", 0), 0u);
    ASSERT_EQ(chooserStarts.size(), 1u);
    EXPECT_FALSE(chooserStarts[0].empty()) << "the folder dialog starts somewhere";
    EXPECT_EQ(d->pluginList().paths(), std::vector<std::string>{tree.path()});
    EXPECT_TRUE(disabledDuringScan);
    EXPECT_TRUE(refresh->IsEnabled());
    EXPECT_EQ(shown(d), std::vector<std::string>{"Recorder"}) << "scanned at start";
    // The check box writes the owner's flag.
    check->SetValue(false);
    wxCommandEvent toggled(wxEVT_CHECKBOX, VSTpluginsgui::ID_AUTO_REFRESH);
    toggled.SetEventObject(check);
    d->GetEventHandler()->ProcessEvent(toggled);
    EXPECT_FALSE(scanFlag);
    // Closing saves the folders.
    d->Close();
    korGuiRunUntilIdle();
    // A fresh list object reads the folders back from disk, which shows that they were saved and
    // not just held by the dialog.
    korVSTPluginList saved;
    saved.loadPaths();
    EXPECT_EQ(saved.paths(), std::vector<std::string>{tree.path()});
    (void)plugin;
    d->Destroy();
}

TEST_F(ListDialog, DeleteEmptiesTheListOnlyWhenAnsweredYes) {
    writeFiles(kEntries, {KOR_FAKE_PLUGIN_DIR});
    VSTpluginsgui* d = open(false);
    const std::string file = d->pluginList().listFile();
    ASSERT_TRUE(std::filesystem::exists(file));
    wxCommandEvent del(wxEVT_BUTTON, VSTpluginsgui::ID_DELETE_LIST);
    // No comes first, while there is still a list to lose: rows and file must both be as before.
    bridge.answers = {KOR_MB_NO};
    d->GetEventHandler()->ProcessEvent(del);
    EXPECT_EQ(shown(d).size(), 4u);
    EXPECT_TRUE(std::filesystem::exists(file));
    bridge.answers = {KOR_MB_YES};
    d->GetEventHandler()->ProcessEvent(del);
    EXPECT_TRUE(shown(d).empty());
    EXPECT_EQ(countText(d), "Number of items in list: 0");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(d->pluginList().storedChecksum(), 0);
    d->Destroy();
}

TEST_F(ListDialog, OpensAndClosesTwentyTimesWithoutWindowsLeft) {
    writeFiles(kEntries, {KOR_FAKE_PLUGIN_DIR});
    // Counted before the first dialog, so the fixture's own windows are in the number to return
    // to.
    const int32_t windows = korCountWindows();
    for (int i = 0; i < 20; ++i) {
        VSTpluginsgui* d = open(false);
        ASSERT_EQ(shown(d).size(), 4u);
        d->Close();
        d->Destroy();
        // Destroy() only marks a top-level window for deletion; the idle run carries it out, so
        // that no round leaves its dialog for the next.
        korGuiRunUntilIdle();
    }
    EXPECT_EQ(korCountWindows(), windows);
}

// Its own Cancel button and Escape end it without a choice.
TEST_F(ListDialog, CancelAndEscapeEndItWithoutAChoice) {
    writeFiles(kEntries, {KOR_FAKE_PLUGIN_DIR});
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        VSTpluginsgui* d = open(false);
        ASSERT_EQ(shown(d).size(), 4u);
        // open() has shown the dialog modeless; it is hidden again so that it can be run as a
        // modal one.
        d->Hide();
        const korModalEnding end = korEndModalBy(*d, escape, wxID_CANCEL);
        EXPECT_EQ(end.code, wxID_CANCEL);
        EXPECT_TRUE(end.clicked) << "a Cancel button of its own";
        EXPECT_TRUE(end.ended) << "still open";
        d->Destroy();
        korGuiRunUntilIdle();
    }
}

}  // namespace
