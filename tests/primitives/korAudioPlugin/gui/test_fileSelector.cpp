// The skinned file selector on a real display over a temporary folder:
// listing (folders first, wildcards without regard to case, hidden entries
// skipped), the typed filter, the hidden extension, walking folders inside
// the root, load and save checks with the overwrite question, and opening
// and closing it many times; a drop-down in file mode opening it through
// the chooser the product editor installs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include "korDialogTestSupport.h"
#include "korEditorTestSupport.h"
#include "primitives/korAudioPlugin/gui/korFileSelector.h"
#include "primitives/korDropDown/korDropDown.h"
#include "primitives/korMessage/korMessage.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/kit/korCapture.h"

namespace fs = std::filesystem;

namespace {

// Runs the file selector over a small tree of real files that SetUp writes into a temporary folder
// and TearDown removes. Many checks call the dialog's methods without showing it: set it up for
// load or save, type or pick a name, press Ok and read the chosen path, which stays empty when the
// choice was refused. Where closing matters, the dialog runs modally; that call blocks the test,
// so the steps to take inside the loop, and a watchdog that reports a dialog left open, are set up
// beforehand.
class FileSelector : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        // The process ID keeps test programs running side by side out of each other's folder; a
        // leftover of the same name is removed first.
        root = (fs::temp_directory_path() / ("kor_selector_" + std::to_string(::getpid()))).string();
        fs::remove_all(root);
        for (const char* d : {"cabs", "cabs/deep", ".hidden_dir"}) fs::create_directories(root + "/" + d);
        // The names cover the listing rules: mixed case, an extension that ends in another one
        // (ewav and wav), a dot file, and entries that share the letters cab. The folders are made
        // first, since opening a file stream does not create cabs.
        for (const char* f : {"a.wav", "B.WAV", "c.ewav", "notes.txt", ".hidden.wav", "cabinet.wav", "clean.delay",
                              "cabs/room.wav"})
            std::ofstream(root + "/" + f) << "x";
    }
    void TearDown() override {
        fs::remove_all(root);
        korGuiAppFixture::TearDown();
    }
    static std::set<std::string> asSet(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }
    static void type(korFileSelector& s, const std::string& text) {
        // SetValue is needed here, as ChangeValue would set the text without the event that
        // filters the list.
        s.getNameField()->SetValue(wxString::FromUTF8(text));  // the text event runs at once
    }
    static void ok(korFileSelector& s) {
        wxCommandEvent e;
        s.OnOk(e);
    }
    std::string root;
    korEditorTestEngine engine;  // the generated skin for the icons and buttons
};

TEST_F(FileSelector, ListsFoldersFirstThenMatchingFilesIgnoringCaseAndHiddenEntries) {
    struct Case {
        std::vector<std::string> wildcards;
        std::set<std::string> files;
        std::string label;
    };
    // A wildcard may come with or without its dot; the label adds what is missing and keeps the
    // given case, as in *.TXT. An empty list admits files of all types.
    const Case cases[] = {
        {{"wav", ".ewav"}, {"a.wav", "B.WAV", "c.ewav", "cabinet.wav"}, "Displaying files of type: *.wav, *.ewav"},
        {{}, {"a.wav", "B.WAV", "c.ewav", "notes.txt", "cabinet.wav", "clean.delay"}, "Displaying files of all types."},
        {{"TXT"}, {"notes.txt"}, "Displaying files of type: *.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        korFileSelector s(frame, korFileSelector::kDialogId, "File Selector");
        s.setUpForLoad(root, "", c.wildcards, "Please pick Impulse Response");
        EXPECT_EQ(s.GetTitle(), "Please pick Impulse Response");
        EXPECT_EQ(s.getFilterText(), c.label);
        EXPECT_EQ(s.getCurrentFolder(), root) << "an empty start folder is the root";
        EXPECT_EQ(s.getFolderNames(), std::vector<std::string>{"cabs"}) << "the hidden folder is skipped";
        EXPECT_EQ(asSet(s.getFileNames()), c.files);
        const std::vector<std::string> labels = s.getItemLabels();
        const std::vector<int32_t> icons = s.getItemIcons();
        // The one visible folder plus the files; the wildcards do not apply to folders.
        ASSERT_EQ(labels.size(), 1 + c.files.size());
        EXPECT_EQ(labels[0], "cabs");
        EXPECT_EQ(icons[0], 0) << "folder icon";
        for (size_t i = 1; i < icons.size(); ++i) EXPECT_EQ(icons[i], 1) << labels[i];
    }
}

TEST_F(FileSelector, TypingFiltersWithoutCaseAndClearingListsAllAgain) {
    korFileSelector s(frame, korFileSelector::kDialogId, "File Selector");
    s.setUpForLoad(root, "", {"wav"}, "Load");
    type(s, "CAB");
    EXPECT_EQ(s.getItemLabels(), (std::vector<std::string>{"cabs", "cabinet.wav"}));
    EXPECT_EQ(s.getItemIcons(), (std::vector<int32_t>{0, 2})) << "a file that passed the filter shows its own icon";
    type(s, "");
    // The folder and three files: c.ewav is absent, so wav is compared as .wav and not as a mere
    // ending.
    EXPECT_EQ(s.getItemLabels().size(), 4u);
    const std::vector<int32_t> icons = s.getItemIcons();
    EXPECT_EQ(std::count(icons.begin(), icons.end(), 1), 3);
    // Picking a file writes its name without filtering the list again.
    s.selectItem(1);
    EXPECT_EQ(s.getNameField()->GetValue().utf8_string(), s.getItemLabels()[1]);
    EXPECT_EQ(s.getItemLabels().size(), 4u);
    s.selectItem(0);
    EXPECT_EQ(s.getNameField()->GetValue(), "") << "a folder empties the name field";
}

TEST_F(FileSelector, HiddenExtensionShowsTwoBlanksAndComesBackInTheResult) {
    korFileSelector s(frame, korFileSelector::kDialogId, "File Selector");
    // Set before setUpForLoad, which builds the labels.
    s.setHideExtension(true);
    s.setUpForLoad(root, "", {"delay"}, "Load module parameters");
    EXPECT_EQ(s.getFilterText(), "Displaying files.");
    EXPECT_EQ(s.getForcedExtension(), ".delay");
    // The two blanks stand for the hidden extension: clean.delay is listed as clean with two
    // blanks, and Ok turns them back into .delay.
    EXPECT_EQ(s.getItemLabels(), (std::vector<std::string>{"cabs", "clean  "}));
    s.selectItem(1);
    EXPECT_EQ(s.getNameField()->GetValue(), "clean  ");
    ok(s);
    EXPECT_EQ(s.getChosenPath(), root + "/clean.delay");
    // A double click on the item gives the same path.
    korFileSelector t(frame, korFileSelector::kDialogId, "File Selector");
    t.setHideExtension(true);
    t.setUpForLoad(root, "", {".delay"}, "Load");
    t.activateItem(1);
    EXPECT_EQ(t.getChosenPath(), root + "/clean.delay");
    // Without a forced extension a typed double blank goes.
    korFileSelector u(frame, korFileSelector::kDialogId, "File Selector");
    // With no wildcard there is no extension to put in place of the blanks, so Ok drops them and
    // joins the two words into mysound.
    u.setUpForSave(root, "", {}, "Save");
    type(u, "my  sound");
    ok(u);
    EXPECT_EQ(u.getChosenPath(), root + "/mysound");
}

TEST_F(FileSelector, WalksFoldersButNeverAboveTheRoot) {
    korFileSelector s(frame, korFileSelector::kDialogId, "File Selector");
    s.setUpForLoad(root, "", {"wav"}, "Load");
    wxCommandEvent e;
    s.OnUpOneLevel(e);
    EXPECT_EQ(s.getCurrentFolder(), root) << "up at the root stays";
    s.activateItem(0);  // cabs
    EXPECT_EQ(s.getCurrentFolder(), root + "/cabs");
    EXPECT_EQ(s.getFolderNames(), std::vector<std::string>{"deep"});
    EXPECT_EQ(s.getFileNames(), std::vector<std::string>{"room.wav"});
    // Index 0 now means deep, as each change of folder fills the list anew.
    s.activateItem(0);  // deep
    EXPECT_EQ(s.getCurrentFolder(), root + "/cabs/deep");
    s.OnUpOneLevel(e);
    EXPECT_EQ(s.getCurrentFolder(), root + "/cabs");
    s.activateItem(0);
    s.OnGoToRoot(e);
    EXPECT_EQ(s.getCurrentFolder(), root);
    // A start folder with its separator goes up by its last name too.
    korFileSelector t(frame, korFileSelector::kDialogId, "File Selector");
    // Cutting at the last separator alone would take off an empty name and stay in deep; the
    // result has to be cabs.
    t.setUpForLoad(root, root + "/cabs/deep/", {}, "Load");
    t.OnUpOneLevel(e);
    EXPECT_EQ(t.getCurrentFolder(), root + "/cabs");
}

TEST_F(FileSelector, LoadTakesOnlyExistingFilesAndSaveAsksBeforeOverwriting) {
    {
        korFileSelector s(frame, korFileSelector::kDialogId, "File Selector");
        s.setUpForLoad(root, "", {"wav"}, "Load");
        bool closed = false;
        korModalWatchdog watchdog;
        korInsideNextModal([&] {
            type(s, "missing.wav");
            ok(s);
            EXPECT_TRUE(s.IsModal()) << "a name that does not exist keeps the dialog open";
            // A refused name is cleared in load mode, whereas save mode keeps it for another try
            // after No.
            EXPECT_EQ(s.getNameField()->GetValue(), "");
            type(s, "a.wav");
            ok(s);
            // Recorded inside the loop, because once ShowModal has returned IsModal would be false
            // in any case.
            closed = !s.IsModal();
        });
        s.ShowModal();
        EXPECT_TRUE(closed);
        EXPECT_FALSE(watchdog.fired);
        EXPECT_EQ(s.getChosenPath(), root + "/a.wav");
    }
    korMessageCapture boxes;
    korFileSelector s(frame, korFileSelector::kDialogId, "File Selector");
    s.setUpForSave(root, "", {"wav"}, "Save");
    korModalWatchdog watchdog;
    korInsideNextModal([&] {
        // The answer has to be waiting before Ok, as the question is asked and answered within
        // that call.
        boxes.queueAnswer(KOR_MB_NO);
        type(s, "a.wav");
        ok(s);
        EXPECT_TRUE(s.IsModal()) << "No keeps the dialog open";
        EXPECT_EQ(s.getNameField()->GetValue(), "a.wav") << "with the name kept";
        boxes.queueAnswer(KOR_MB_YES);
        // The earlier No is not carried over: this Ok asks anew, which makes two boxes in total.
        ok(s);
    });
    s.ShowModal();
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(s.getChosenPath(), root + "/a.wav");
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 2u) << "asked once per Ok";
    EXPECT_EQ(shown[0].style, 0x40A);
    EXPECT_EQ(shown[0].text, "Overwrite file?");
    EXPECT_EQ(shown[0].caption, "File exists");
    EXPECT_NE(korMessageGetCaption(), "File exists") << "the program's caption comes back";
    // A new name asks nothing.
    korFileSelector t(frame, korFileSelector::kDialogId, "File Selector");
    t.setUpForSave(root, "", {"wav"}, "Save");
    type(t, "new.wav");
    ok(t);
    EXPECT_EQ(t.getChosenPath(), root + "/new.wav");
    EXPECT_EQ(boxes.count(), 2);
}

// A typed full path stands as it is inside the root; whatever leads out of
// the root, or (in save mode) cannot be written, is refused with a message
// that says what is wrong, and nothing is chosen.
TEST_F(FileSelector, TypedFullPathsAreTakenInsideTheRootAndRefusedWithTheReasonElsewhere) {
    // A relative name is joined to the current folder before the check. Dots are resolved for the
    // check alone: root//cabs/../new.wav counts as inside and comes back as typed. A folder whose
    // name merely begins with the root's, such as root_other, is outside, so a plain comparison of
    // the leading text would not do. A folder part that exists but is a file, as in a.wav/x.wav,
    // gets another message than a missing one.
    const struct {
        bool load;
        std::string typed;
        std::string chosen;   // empty: refused
        std::string message;  // the box's text when refused
    } cases[] = {
        {true, root + "/cabs/room.wav", root + "/cabs/room.wav", ""},
        {true, "/etc/hostname", "", "\"/etc/hostname\" lies outside the folder \"" + root + "\". Please choose a name inside it."},
        {false, root + "/cabs/new.wav", root + "/cabs/new.wav", ""},
        {false, root + "//cabs/../new.wav", root + "//cabs/../new.wav", ""},
        {false, "../escape.wav", "", "\"" + root + "/../escape.wav\" lies outside the folder \"" + root +
                                         "\". Please choose a name inside it."},
        {false, root + "_other/x.wav", "", "\"" + root + "_other/x.wav\" lies outside the folder \"" + root +
                                              "\". Please choose a name inside it."},
        {false, "missing/x.wav", "", "The folder \"" + root + "/missing\" does not exist."},
        {false, "a.wav/x.wav", "", "\"" + root + "/a.wav\" is not a folder."},
        {false, "", "", "Please provide a filename."},
        {false, "cabs", "", "\"" + root + "/cabs\" is a folder. Please provide a filename."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new capture for each row, so the count starts at zero.
        korMessageCapture boxes;
        korFileSelector s(frame, korFileSelector::kDialogId, "File Selector");
        if (c.load)
            s.setUpForLoad(root, "", {"wav"}, "Load");
        else
            s.setUpForSave(root, "", {"wav"}, "Save");
        type(s, c.typed);
        ok(s);
        EXPECT_EQ(s.getChosenPath(), c.chosen);
        if (c.message.empty()) {
            EXPECT_EQ(boxes.count(), 0);
        } else {
            ASSERT_EQ(boxes.count(), 1);
            EXPECT_EQ(boxes.boxes()[0].text, c.message);
        }
    }
}

TEST_F(FileSelector, OpenedAndClosedThirtyTimesLeavesNoWindows) {
    korModalWatchdog watchdog(60000);
    int32_t windows = 0, xWindows = 0;
    for (int i = 0; i < 30; ++i) {
        if (i == 1) {
            // After the first run: what the toolkit keeps for good (the
            // controls' one tip window ...) is made by then.
            korGuiRunUntilIdle();
            windows = korCountWindows();
            xWindows = korCountXWindows();
        }
        korInsideNextModal([] {
            if (auto* s = korFindModalDialog<korFileSelector>()) {
                wxCommandEvent e;
                s->OnCancel(e);
            }
        });
        // The two flags change at different rates, so six rounds in a row go through all four
        // combinations.
        EXPECT_EQ(korRunFileSelector(frame, i % 2 == 1, root, "", {"wav"}, "Pick", i % 3 == 0), "");
    }
    EXPECT_FALSE(watchdog.fired);
    // Windows marked for deletion are destroyed in idle time, so counting earlier could still find
    // them.
    korGuiRunUntilIdle();
    EXPECT_EQ(korCountWindows(), windows);
    EXPECT_EQ(korCountXWindows(), xWindows);
}

TEST_F(FileSelector, ShowsItsIconsAndSkinnedButtons) {
    korFileSelector s(frame, korFileSelector::kDialogId, "File Selector");
    s.setUpForLoad(root, "", {"wav", "ewav"}, "Please pick Impulse Response");
    type(s, "ca");
    // Each icon is the skin's picture, not a blank square.
    wxImageList* icons = s.getList()->GetImageList(wxIMAGE_LIST_SMALL);
    ASSERT_NE(icons, nullptr);
    ASSERT_EQ(icons->GetImageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const wxImage icon = icons->GetBitmap(i).ConvertToImage();
        std::set<unsigned long> colours;
        // Red, green and blue are packed into one number per pixel, so the size of the set is the
        // number of distinct colours; a blank square would give 1.
        for (int y = 0; y < icon.GetHeight(); ++y)
            for (int x = 0; x < icon.GetWidth(); ++x)
                colours.insert(icon.GetRed(x, y) << 16 | icon.GetGreen(x, y) << 8 | icon.GetBlue(x, y));
        EXPECT_GT(colours.size(), 4u) << "icon " << i;
    }
    s.Show();
    korGuiRunFor(300);
    EXPECT_TRUE(korScreenshotWindow(&s, korGuiArtifactPath("file_selector_filtered.png")));
    s.Hide();
}

}  // namespace

// The engine fixture installed the product editor: a drop-down in file mode
// opens this selector over its folder and takes what it returns.
TEST_F(FileSelector, DropDownInFileModeOpensTheSelectorAndTakesItsResult) {
    auto* d = new korDropDown(frame, 700, wxPoint(10, 10), wxSize(200, 18));
    d->setFolder(wxString::FromUTF8(root));
    d->appendItemWithExtra("Plain", "a.wav", 1, false);
    // A stored path may use a backslash; picking cabs/room.wav must still find this entry.
    d->appendItemWithExtra("Room", "cabs\\room.wav", 2, true);
    int selected = 0;
    frame->Bind(wxEVT_COMBOBOX, [&](wxCommandEvent&) { ++selected; });
    korGuiRunUntilIdle();
    struct Case {
        const char* pick;  // empty: Cancel
        int32_t selection;
        int events;
    } cases[] = {{"a.wav", 0, 1}, {"", 0, 0}, {"cabs/room.wav", 1, 1}, {"missing.wav", -1, 0}};
    // Cancelling and a refused name both leave the selection as it was, so for rows with 0 events
    // the selection column is not read and the value from before the click is expected.
    for (const Case& c : cases) {
        selected = 0;
        const int32_t before = d->getSelection();
        korFileSelector* seen = nullptr;
        std::vector<std::string> listed;
        korModalWatchdog watchdog;
        korInsideNextModal([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* s = dynamic_cast<korFileSelector*>(w); s && s->IsModal()) seen = s;
            if (!seen) return;
            // Copied while the dialog is open, for the comparison after it has closed.
            listed = seen->getFileNames();
            wxCommandEvent e;
            if (!*c.pick) {
                seen->OnCancel(e);
                return;
            }
            type(*seen, c.pick);
            ok(*seen);
            // Without this a refused name would keep the modal loop running and the test waiting.
            if (seen->IsModal()) seen->OnCancel(e);  // refused: leave without a choice
        });
        // x 176 and y 9 lie near the right end of the 200 by 18 control, the spot that opens the
        // selector.
        korSendMouse(d, wxEVT_LEFT_DOWN, 200 - 24, 9, true);
        korSendMouse(d, wxEVT_LEFT_UP, 200 - 24, 9, false);
        korGuiRunUntilIdle();
        EXPECT_FALSE(watchdog.fired) << c.pick;
        ASSERT_NE(seen, nullptr) << "no selector opened for " << c.pick;
        // The drop-down asks for wav and ewav files: notes.txt and clean.delay are not offered,
        // while c.ewav is.
        EXPECT_EQ(asSet(listed), (std::set<std::string>{"a.wav", "B.WAV", "c.ewav", "cabinet.wav"})) << c.pick;
        EXPECT_EQ(d->getSelection(), c.events ? c.selection : before) << c.pick;
        EXPECT_EQ(selected, c.events) << c.pick;
        if (c.events) {
            EXPECT_EQ(d->getChosenPath(), wxString::FromUTF8(root + "/" + c.pick));
        }
    }
    // wxWidgets windows are released with Destroy and not with delete, so that events still
    // pending for them can be dealt with.
    d->Destroy();
}

namespace {

// Its own Cancel button and Escape (as the close box) end it without a file.
TEST_F(FileSelector, CancelAndEscapeEndItWithoutAFile) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        korModalWatchdog watchdog(5000);
        // Starts true, as the Escape round clicks no button.
        bool clicked = true;
        korInsideNextModal([&] {
            auto* s = korFindModalDialog<korFileSelector>();
            ASSERT_NE(s, nullptr);
            if (escape) {
                korPressEscape(s);
                return;
            }
            // The button is found by its label, so the test need not know its ID. If none carries
            // that label, the ID stays wxID_NONE and the result of the click shows it.
            int cancel = wxID_NONE;
            for (wxWindow* w : s->GetChildren())
                if (auto* b = dynamic_cast<wxButton*>(w); b && b->GetLabel() == "Cancel") cancel = b->GetId();
            clicked = korClickButton(s, cancel);
        });
        EXPECT_EQ(korRunFileSelector(frame, false, root, "", {"wav"}, "Pick"), "");
        EXPECT_TRUE(clicked) << "a Cancel button of its own";
        EXPECT_FALSE(watchdog.fired) << "still open";
    }
}

}  // namespace
