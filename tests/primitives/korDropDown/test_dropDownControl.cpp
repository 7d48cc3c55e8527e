// The drop-down on a display: owner operations and the events of the
// buttons, the hints, the face over the generated skin, the icons loaded
// once, the list popup (opened and kept as a screenshot, a pick arriving
// 100 ms later, a refill in between, 100 openings without windows left),
// the text editor (Enter, "Done", Escape by either route, a click on its
// surface), the file mode through the chooser interface, the resource node.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>
#include <algorithm>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/toplevel.h>

#include "primitives/korDropDown/korDropDown.h"
#include "primitives/korDropDown/korFileChooser.h"
#include "primitives/sessionlog/korPaths.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korFixtureSkin.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// The tests aim by these sizes: the step box is the last 16 columns, hit at kW - 8, and the list
// button lies left of it, hit at kW - 24.
constexpr int32_t kW = 200, kH = 18;

class DropDown : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        previous = korInstallFolder();
        frame->SetClientSize(640, 420);
        panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(640, 420));
        panel->SetBackgroundColour(wxColour(30, 32, 36));
        // Both are command events, which travel up from a child to its parent, so the panel counts
        // them for every drop-down a test makes on it. Tests that need a fresh count set the
        // counter back to 0 themselves.
        panel->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { ++selected; });
        panel->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ++renamed; });
        korGuiRunUntilIdle();
    }
    // The chooser factory and the install folder outlive a test, so both are put back here. The
    // factory set in the file mode test also holds a reference to a local of that test and must
    // not be called after it.
    void TearDown() override {
        korSetFileChooserFactory(nullptr);
        korSetInstallFolder(previous);
        korGuiAppFixture::TearDown();
    }
    // Items get the ids 1 to items and none is selected, so getSelection() starts at -1. The panel
    // owns the drop-down, and no test has to delete it.
    korDropDown* make(int32_t items, bool editable = false) {
        auto* d = new korDropDown(panel, 700, wxPoint(20, 20), wxSize(kW, kH));
        d->SetForegroundColour(wxColour(236, 200, 120));
        d->SetBackgroundColour(wxColour(16, 18, 20));
        d->setEditable(editable);
        for (int32_t i = 0; i < items; ++i) d->appendItem(wxString::Format("Program %d", i + 1), i + 1, false);
        return d;
    }
    // A press and release of a zone, then the queue.
    void click(korDropDown* d, int32_t x, int32_t y) {
        korSendMouse(d, wxEVT_LEFT_DOWN, x, y, true);
        korSendMouse(d, wxEVT_LEFT_UP, x, y, false);
        korGuiRunUntilIdle();
    }
    // Opens the popup and waits for its first paint (which lays out the rows).
    korDropDownExpanded2* openPopup(korDropDown* d) {
        click(d, kW - 24, kH / 2);
        korDropDownExpanded2* p = d->listPopup;
        if (p) repainted(p);
        return p;
    }
    // The wait ends as soon as a list picture exists. A caller that changes firstRow by hand must
    // therefore reset listPicture first, or the wait is over before the rows are laid out anew.
    static void repainted(korDropDownExpanded2* p) {
        p->Refresh();
        korGuiRunUntil([p] { return p->listPicture != nullptr; }, 3000);
    }
    // Picks row r of an open popup as the pointer would.
    void pickRow(korDropDownExpanded2* p, int32_t r) {
        const int32_t y = korDropDownPopupLayout::kMargin + (r - p->firstRow) * 16 + 8;
        korSendMouse(p, wxEVT_MOTION, 50, y, false);
        korSendMouse(p, wxEVT_LEFT_DOWN, 50, y, true);
    }

    wxPanel* panel = nullptr;
    int selected = 0, renamed = 0;
    std::string previous;
    korFakeInput input;
};

TEST_F(DropDown, OwnerOperationsSendNothingButtonsSendOneEvent) {
    korDropDown* d = make(0);
    EXPECT_EQ(d->appendItemWithExtra("First", "a.wav", 11, true), 0);
    EXPECT_EQ(d->getSelectedId(), 11);
    EXPECT_EQ(d->getSelectedExtra(), "a.wav");
    EXPECT_EQ(d->toolTipText, "First");
    d->appendItem("Second", 12, false);
    EXPECT_TRUE(d->clearItems());
    EXPECT_EQ(d->toolTipText, "No items");
    // "First" and "Second" used up the keys 0 and 1. Keys are not handed out again after a clear,
    // so a key kept from the old list cannot match an item of the new one.
    EXPECT_EQ(d->appendItem("Third", 13, false), 2) << "keys continue after a clear";
    d->appendItem("Fourth", 14, false);
    // An unknown id is refused and leaves nothing selected, which reads as index -1, id 0 and an
    // empty text.
    EXPECT_FALSE(d->selectById(99));
    EXPECT_EQ(d->getSelection(), -1);
    EXPECT_EQ(d->getSelectedId(), 0);
    EXPECT_TRUE(d->getSelectedText().empty());
    d->setDisplayText("Choose...");
    korGuiRunUntilIdle();
    EXPECT_EQ(selected, 0) << "the owner's own operations send no event";

    // Previous with nothing selected does nothing; next selects the first.
    click(d, kW - 8, 2);
    EXPECT_EQ(d->getSelection(), -1);
    EXPECT_EQ(selected, 0);
    click(d, kW - 8, kH - 2);
    EXPECT_EQ(d->getSelection(), 0);
    EXPECT_EQ(selected, 1) << "exactly one event";
    click(d, kW - 8, kH - 2);
    EXPECT_EQ(d->getSelectedText(), "Fourth");
    click(d, kW - 8, kH - 2);
    EXPECT_EQ(selected, 2) << "next at the last item sends nothing";
    // The row y = H/2 steps back, while its hint says "Next".
    click(d, kW - 8, kH / 2);
    EXPECT_EQ(d->getSelectedText(), "Third");
    EXPECT_EQ(selected, 3);
    korSendMouse(d, wxEVT_MOTION, kW - 8, kH / 2, false);
    EXPECT_EQ(d->toolTipText, "Next");
    korSendMouse(d, wxEVT_MOTION, kW - 24, kH / 2, false);
    EXPECT_EQ(d->toolTipText, "All items...");
    korSendMouse(d, wxEVT_MOTION, 50, kH / 2, false);
    EXPECT_EQ(d->toolTipText, "Third") << "a plain drop-down hints its item's text";
    // An empty list: no button presses.
    d->clearItems();
    // The same click opens the popup when there are items; with none, listPopup has to stay null.
    click(d, kW - 24, kH / 2);
    EXPECT_EQ(d->listPopup, nullptr);
    click(d, kW - 8, kH - 2);
    EXPECT_EQ(selected, 3);
}

TEST_F(DropDown, IconsLoadOnceWithoutAnOverlay) {
    korFixtureSkin skin;
    korBitmap icon(12, 12);
    icon.fill(wxColour(250, 200, 60), true);
    // Only the three icons of type 2 are written and no overlay, so the missing overlay must not
    // keep the icons from loading or make later calls load them again.
    for (const char* n : {"graph_icon_2.png", "graph_icon_2b.png", "graph_icon_2c.png"}) ASSERT_TRUE(skin.write(icon, n));
    korDropDown* d = make(3);
    d->setBitmapPath("skin");
    d->setType(2);
    ASSERT_TRUE(d->listIcon);
    EXPECT_FALSE(d->overlayBitmap);
    const korBitmap* first = d->listIcon.get();
    for (int i = 0; i < 5; ++i) {
        d->setType(2);
        d->loadSkin();
    }
    EXPECT_EQ(d->listIcon.get(), first) << "the icons are not read again";
    // The raw pointer above adds no reference, so a count of 1 means the drop-down is the only
    // owner left after the repeated loads.
    EXPECT_EQ(d->listIcon.use_count(), 1);
}

// Both step glyphs of the generated skin show whole in their halves of the
// step box at every place in the list; a step that leads nowhere is dimmed.
TEST_F(DropDown, StepGlyphsShowWholeAndDimWhereTheStepLeadsNowhere) {
    const char* install = std::getenv("KESTRUNE_INSTALL_DIR");
    if (!install || !std::filesystem::exists(std::string(install) + "/skins/graph_icon_0b.png"))
        GTEST_SKIP() << "no generated skin";
    korSetInstallFolder(install);
    korDropDown* d = make(3, true);
    d->setBitmapPath("skins");
    d->setType(0);
    ASSERT_TRUE(d->previousIcon && d->nextIcon);
    for (korBitmapPtr icon : {d->previousIcon, d->nextIcon}) {
        EXPECT_LE(icon->width, 16);
        EXPECT_LE(icon->height, kH / 2) << "the glyph fits its half of the box";
    }
    // How much the glyphs add to each half of the step box: the face with
    // them against the same face without them.
    auto halves = [&] {
        d->redraw(true);
        korGuiRunUntil([&] { return d->composedBitmap && !d->stale; }, 2000);
        std::vector<int> v;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = kW - 16; x < kW; ++x) {
                const uint8_t* p = d->composedBitmap->pixelAt(x, y);
                v.push_back(p[0] + p[1] + p[2]);
            }
        return v;
    };
    // Composes the face twice, with and without the glyphs, and sums the differences per half, so
    // that the background cancels out. Of the 288 values the first 144 are the upper nine rows,
    // the previous glyph's half.
    auto added = [&] {
        const std::vector<int> with = halves();
        const korBitmapPtr previousIcon = d->previousIcon, nextIcon = d->nextIcon;
        d->previousIcon = d->nextIcon = nullptr;
        const std::vector<int> without = halves();
        // The icons must be back before the next call, which would otherwise compare two faces
        // without glyphs and measure 0.
        d->previousIcon = previousIcon;
        d->nextIcon = nextIcon;
        long top = 0, bottom = 0;
        for (size_t i = 0; i < with.size(); ++i) (i < with.size() / 2 ? top : bottom) += std::abs(with[i] - without[i]);
        return std::pair{top, bottom};
    };
    // The second of three items can step both ways, so its two sums are the full strength the ends
    // of the list are compared with.
    d->selectById(2);
    const auto [litTop, litBottom] = added();
    EXPECT_GT(litTop, 3000) << "the previous glyph shows";
    EXPECT_GT(litBottom, 3000) << "the next glyph shows";
    d->selectById(1);
    const auto [firstTop, firstBottom] = added();
    // A dimmed glyph must lie between a fifth and six tenths of its full sum: with 5000 when lit,
    // between 1000 and 3000. The other half must not change at all.
    EXPECT_GT(firstTop, litTop / 5) << "at the first entry the previous glyph still shows";
    EXPECT_LT(firstTop, litTop * 6 / 10) << "dimmed";
    EXPECT_EQ(firstBottom, litBottom);
    d->selectById(3);
    const auto [lastTop, lastBottom] = added();
    EXPECT_EQ(lastTop, litTop);
    EXPECT_GT(lastBottom, litBottom / 5) << "at the last entry the next glyph still shows";
    EXPECT_LT(lastBottom, litBottom * 6 / 10) << "dimmed";
}

TEST_F(DropDown, FaceAndOpenPopupScreenshot) {
    // Without the generated skin the test still runs and takes its pictures; only the checks on
    // the icon and the overlay are left out.
    const char* install = std::getenv("KESTRUNE_INSTALL_DIR");
    const bool generated = install && std::filesystem::exists(std::string(install) + "/skins/graph_icon_0.png");
    if (generated) korSetInstallFolder(install);
    korDropDown* plain = make(40);
    plain->setBitmapPath("skins");
    plain->setType(0);
    plain->selectById(31);
    korDropDown* editable = make(3, true);
    editable->Move(20, 300);
    editable->setBitmapPath("skins");
    editable->setType(0);
    editable->appendItem("A program with a very long name indeed", 42, true);
    korDropDown* disabled = make(2);
    disabled->Move(20, 340);
    disabled->setDisplayText("Disabled list");
    disabled->Enable(false);
    // Until all three faces are composed and on the screen.
    korGuiRunUntil(
        [&] {
            for (korDropDown* d : {plain, editable, disabled})
                if (!d->composedBitmap || d->stale) return false;
            return true;
        },
        3000);
    // A composed face is not yet a painted one. Update() paints at once, so that the screenshot
    // below shows the finished faces.
    for (korDropDown* d : {plain, editable, disabled}) d->Update();
    korGuiRunUntilIdle();
    if (generated) {
        EXPECT_TRUE(plain->listIcon);
        EXPECT_TRUE(plain->overlayBitmap);
    }
    EXPECT_EQ(editable->textLeft, kH) << "the number box of an Editable list";
    ASSERT_TRUE(disabled->composedBitmap);
    EXPECT_FLOAT_EQ(disabled->opacity, 0.33f);

    ASSERT_TRUE(korScreenshotWindow(panel, korGuiArtifactPath("dropdown_faces.png")));

    korDropDownExpanded2* p = openPopup(plain);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->IsShown());
    EXPECT_EQ(p->rows.size(), 40u);
    // The height of 248 is 15 rows of 16 pixels and a margin of 4 above and below. The selected
    // row is put in the middle of the page: 30 - 15 / 2 = 23 is the first row.
    EXPECT_EQ(p->GetSize(), wxSize(300, 248));
    EXPECT_EQ(p->selectedRow, 30);
    EXPECT_EQ(p->firstRow, 23);
    EXPECT_EQ(p->GetScreenPosition(), plain->GetScreenPosition()) << "over the drop-down";
    // This moves the pointer over the fourth row of the page, which is row 23 + 3 = 26, before the
    // picture is taken.
    korSendMouse(p, wxEVT_MOTION, 60, korDropDownPopupLayout::kMargin + 3 * 16 + 8, false);
    repainted(p);
    p->Update();
    korGuiRunUntilIdle();
    ASSERT_TRUE(p->listPicture);
    // The first row of the page starts below the margin, and its width leaves 12 of the 300 pixels
    // free at the right.
    EXPECT_EQ(p->rows[23].rect, wxRect(0, 4, 288, 16));
    EXPECT_EQ(p->rows[22].rect.width, 0) << "rows off the page cannot be hit";
    ASSERT_TRUE(korScreenshotWindow(p, korGuiArtifactPath("dropdown_open_popup.png")));
    // The wheel scrolls one row a notch; the thumb drag stops at the last page.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    // A negative rotation of one full delta is one notch towards the end of the list.
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    p->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_EQ(p->firstRow, 24);
    const wxPoint thumb = p->thumbRect.GetPosition() + wxPoint(4, 4);
    korSendMouse(p, wxEVT_LEFT_DOWN, thumb.x, thumb.y, true);
    EXPECT_TRUE(p->thumbDragging);
    korSendMouse(p, wxEVT_MOTION, thumb.x, thumb.y + 1000, true);
    // The last page starts at 40 - 15 = 25, however far the thumb is pulled beyond the end.
    EXPECT_EQ(p->firstRow, 25);
    korSendMouse(p, wxEVT_LEFT_UP, thumb.x, thumb.y + 1000, false);
    p->Close(true);
    korGuiRunUntilIdle();
    EXPECT_EQ(plain->listPopup, nullptr);
}

TEST_F(DropDown, PickArrivesLaterAndSurvivesARefill) {
    korDropDown* d = make(20);
    d->setShowIds(true);
    d->clearItems();
    // The ids are out of order on purpose: the popup sorts its rows by id while the drop-down
    // keeps 3, 1, 2. Row 0 of the popup is then index 1 of the list, and a mix-up of the two would
    // show.
    for (int id : {3, 1, 2}) d->appendItem(wxString::Format("id %d", id), id, false);
    korDropDownExpanded2* p = openPopup(d);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->rows.size(), 3u);
    EXPECT_EQ(p->rows[0].item.id, 1) << "rows sorted by id";
    // A press before the pointer was over a row picks nothing.
    korSendMouse(p, wxEVT_LEFT_DOWN, 50, 12, true);
    EXPECT_EQ(d->listPopup, p);
    pickRow(p, 0);
    korGuiRunFor(30);
    EXPECT_EQ(d->listPopup, nullptr) << "the popup closed at the pick";
    EXPECT_EQ(d->getSelection(), -1) << "not yet: the pick is applied 100 ms later";
    EXPECT_EQ(selected, 0);
    ASSERT_TRUE(korGuiRunUntil([&] { return selected == 1; }, 2000));
    EXPECT_EQ(d->getSelectedId(), 1);
    EXPECT_EQ(d->getSelection(), 1) << "the drop-down's second item";

    // The owner refills the list between the pick and its application.
    struct Refill {
        const char* what;
        std::function<void()> change;
        int32_t expectedId;
    } refills[] = {
        {"emptied", [&] { d->clearItems(); }, 0},
        {"shorter, the item gone", [&] { d->clearItems(); d->appendItem("only", 9, false); }, 0},
    };
    for (const Refill& r : refills) {
        d->clearItems();
        for (int id = 1; id <= 20; ++id) d->appendItem(wxString::Format("item %d", id), id, false);
        selected = 0;
        p = openPopup(d);
        ASSERT_NE(p, nullptr) << r.what;
        // Row 15 holds id 16, which neither refill contains, and its index lies beyond the end of
        // both new lists. A pick applied by index would reach outside them.
        p->firstRow = 10;
        p->listPicture.reset();
        repainted(p);
        pickRow(p, 15);
        r.change();
        // The wait is well over the 100 ms delay, so a pick that was still going to be applied
        // would have been by now.
        korGuiRunFor(250);
        EXPECT_EQ(d->getSelectedId(), r.expectedId) << r.what;
        EXPECT_EQ(selected, 0) << r.what << ": a dropped pick sends nothing";
    }
    // A refill that keeps the picked item finds it by its key.
    selected = 0;
    p = openPopup(d);
    ASSERT_NE(p, nullptr);
    pickRow(p, 0);
    // The insertion moves "only" from index 0 to 1 while the pick is pending. Applied by index,
    // the pick would select "new first".
    d->items.insert(d->items.begin(), korDropDownItem{999, "new first", 50, ""});
    ASSERT_TRUE(korGuiRunUntil([&] { return selected == 1; }, 2000));
    EXPECT_EQ(d->getSelectedText(), "only");
}

TEST_F(DropDown, PopupOpenedAndClosedHundredTimes) {
    const int32_t windowsBefore = korCountWindows(), xWindowsBefore = korCountXWindows();
    korDropDown* d = make(30);
    // One popup is opened and closed before the counts are taken, so that windows created once at
    // the first opening do not count as left over.
    korDropDownExpanded2* p = openPopup(d);
    ASSERT_NE(p, nullptr);
    p->Close(true);
    korGuiRunUntilIdle();
    const int32_t windows = korCountWindows(), xWindows = korCountXWindows();
    for (int i = 0; i < 100; ++i) {
        p = openPopup(d);
        ASSERT_NE(p, nullptr) << i;
        // Odd rounds close the popup directly; even rounds open a second one over it first. The
        // 100 rounds thus make 150 openings. After the second click p may no longer be used, so
        // the popup is read from the drop-down again.
        if (i % 2) {
            p->Close(true);
        } else {
            click(d, kW - 24, kH / 2);  // a new popup replaces the open one
            ASSERT_NE(d->listPopup, nullptr);
            d->listPopup->Close(true);
        }
        korGuiRunUntilIdle();
    }
    EXPECT_EQ(d->listPopup, nullptr);
    EXPECT_EQ(korCountWindows(), windows);
    EXPECT_EQ(korCountXWindows(), xWindows);
    // A drop-down destroyed with its popup open takes it along.
    openPopup(d);
    ASSERT_NE(d->listPopup, nullptr);
    d->Destroy();
    korGuiRunUntilIdle();
    // These counts were taken before the drop-down existed, so both it and its popup have to be
    // gone.
    EXPECT_EQ(korCountWindows(), windowsBefore);
    EXPECT_EQ(korCountXWindows(), xWindowsBefore);
}

// Runs the editor of the selected item and acts on it once it shows.
void withEditor(korDropDown* d, const std::function<void(korDropDownEditable*)>& act) {
    // editSelectedItem() does not return while the modal editor is open, so the action is queued
    // beforehand and runs inside the editor's own event loop. If no editor opens, act is not
    // called, and callers that depend on it must check that it ran.
    wxTheApp->CallAfter([act] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* e = dynamic_cast<korDropDownEditable*>(w)) {
                // An editor that has already ended can still be in the list of top-level windows
                // until it is deleted, and is passed over.
                if (!e->IsModal()) continue;
                act(e);
                // A test whose action left it open ends it here.
                if (e->IsModal()) e->EndModal(2);
                // The action may have changed the window list, so the loop must not go on after
                // it.
                return;
            }
    });
    d->editSelectedItem();
}

// Sends the Enter event as the field itself would, with its id and object set. It is handled
// before the call returns, so the caller can check right away whether the dialog has ended.
void typeAndEnter(korDropDownEditable* e, const wxString& text) {
    e->textField->SetValue(text);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, e->textField->GetId());
    enter.SetEventObject(e->textField);
    e->textField->GetEventHandler()->ProcessEvent(enter);
}

TEST_F(DropDown, EditorStoresOnEnterOrDoneAndNothingOnEscape) {
    korDropDown* d = make(2, true);
    d->selectById(1);
    struct Case {
        const char* what;
        std::function<void(korDropDownEditable*)> act;
        const char* text;
        int events;
    } cases[] = {
        {"Enter stores", [](korDropDownEditable* e) { typeAndEnter(e, "Blues"); }, "Blues", 1},
        {"Enter without change", [](korDropDownEditable* e) { typeAndEnter(e, "Blues"); }, "Blues", 0},
        {"only a letter's case", [](korDropDownEditable* e) { typeAndEnter(e, "BLues"); }, "BLues", 1},
        {"Done stores",
         [](korDropDownEditable* e) {
             e->textField->SetValue("Jazz");
             wxCommandEvent done(wxEVT_BUTTON, e->doneButton->GetId());
             done.SetEventObject(e->doneButton);
             e->doneButton->GetEventHandler()->ProcessEvent(done);
         },
         "Jazz", 1},
        {"Escape in the field",
         [](korDropDownEditable* e) {
             e->textField->SetValue("Lost");
             korSendKey(e->textField, wxEVT_CHAR, WXK_ESCAPE);
         },
         "Jazz", 0},
        {"Escape seen by the dialog first",
         [](korDropDownEditable* e) {
             e->textField->SetValue("Lost");
             // A dialog gets the char hook before the focused field sees the key, so this is a
             // second route for Escape and needs its own case.
             korSendKey(e, wxEVT_CHAR_HOOK, WXK_ESCAPE);
         },
         "Jazz", 0},
        {"the dialog's cancel",
         [](korDropDownEditable* e) {
             e->textField->SetValue("Lost");
             wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
             e->GetEventHandler()->ProcessEvent(cancel);
         },
         "Jazz", 0},
        {"a click on the surface, then Enter",
         [](korDropDownEditable* e) {
             const wxSize s = e->GetClientSize();
             // The click near the lower right corner misses the field. It does not end the dialog,
             // but from then on Enter closes it without storing the text.
             korSendMouse(e, wxEVT_LEFT_DOWN, s.x - 2, s.y - 2, true);
             EXPECT_TRUE(e->IsModal()) << "a click inside leaves it open";
             typeAndEnter(e, "Lost");
         },
         "Jazz", 0},
        {"an empty field", [](korDropDownEditable* e) { typeAndEnter(e, ""); }, "", 1},
    };
    for (const Case& c : cases) {
        renamed = 0;
        bool shown = false;
        withEditor(d, [&](korDropDownEditable* e) {
            shown = true;
            EXPECT_EQ(e->place, d->GetScreenPosition()) << c.what;
            EXPECT_EQ(e->textField->GetSize().x, kW) << c.what;
            c.act(e);
            EXPECT_FALSE(e->IsModal()) << c.what << ": the dialog ends";
        });
        // The checks above sit inside the callback, so a case whose editor never opened would pass
        // without this one.
        EXPECT_TRUE(shown) << c.what;
        korGuiRunUntilIdle();
        EXPECT_EQ(d->getSelectedText(), c.text) << c.what;
        EXPECT_EQ(renamed, c.events) << c.what;
    }
    // A plain drop-down, or one without a selection, opens no editor.
    d->setEditable(false);
    // Nothing is queued to end an editor here, so one that opened by mistake would hold the test
    // up. The count of 1 below is the event of the last case.
    d->editSelectedItem();
    d->setEditable(true);
    d->setDisplayText("none");
    d->editSelectedItem();
    EXPECT_EQ(renamed, 1);
    // The list refilled while the editor is open: the text goes nowhere.
    d->selectById(2);
    withEditor(d, [&](korDropDownEditable* e) {
        d->clearItems();
        // The new item has the id of the one being edited, so a rename that looked it up by id
        // would wrongly reach it.
        d->appendItem("Other", 2, true);
        typeAndEnter(e, "Renamed");
    });
    korGuiRunUntilIdle();
    EXPECT_EQ(d->getSelectedText(), "Other");
}

class FakeChooser : public Ux_korFileChooser {
public:
    explicit FakeChooser(wxString answer) : m_answer(std::move(answer)) {}
    wxString chooseFile(const korFileChoiceRequest& r) override {
        last = r;
        ++calls;
        return m_answer;
    }
    // These are static because the factory makes a new chooser for each call, and the request has
    // to be readable after that object is gone.
    static korFileChoiceRequest last;
    static int calls;

private:
    wxString m_answer;
};
korFileChoiceRequest FakeChooser::last;
int FakeChooser::calls = 0;

TEST_F(DropDown, FileModeThroughTheChooser) {
    korDropDown* d = make(0);
    d->setFolder("/data/impulses");
    // The folder is stored with a closing slash. Setting it switches the list button from the
    // popup to the file chooser.
    EXPECT_EQ(d->folder, "/data/impulses/");
    d->appendItemWithExtra("4x12 close", "cab\\a.wav", 1, false);
    d->appendItemWithExtra("2x12 room", "cab\\b.wav", 2, false);
    // No chooser installed: a log line and nothing else.
    click(d, kW - 24, kH / 2);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(d->listPopup, nullptr);

    struct Case {
        const char* chosen;
        int32_t selection;
        int events;
    } cases[] = {
        {"/data/impulses/cab/A.WAV", 0, 1},  // stored Windows separators, any case
        {"/data/impulses/cab/missing.wav", -1, 1},
        {"", -1, 0},  // cancelled
    };
    for (const Case& c : cases) {
        selected = 0;
        FakeChooser::calls = 0;
        korSetFileChooserFactory([&c] { return std::make_unique<FakeChooser>(c.chosen); });
        d->selectById(2);
        click(d, kW - 24, kH / 2);
        EXPECT_EQ(FakeChooser::calls, 1) << c.chosen;
        // An empty answer leaves the selection made just before, id 2 at index 1, so the -1 in the
        // table is not used for the cancelled case.
        EXPECT_EQ(d->getSelection(), c.chosen[0] ? c.selection : 1) << c.chosen;
        EXPECT_EQ(selected, c.events) << c.chosen;
    }
    const korFileChoiceRequest& r = FakeChooser::last;
    EXPECT_EQ(r.parent, d);
    EXPECT_EQ(r.id, 10000);
    EXPECT_EQ(r.style, 0x20081800);
    EXPECT_EQ(r.rootFolder, "/data/impulses/");
    EXPECT_TRUE(r.startFolder.empty());
    ASSERT_EQ(r.extensions.size(), 2u);
    EXPECT_EQ(r.extensions[0], "wav");
    EXPECT_EQ(r.extensions[1], "ewav");
    EXPECT_EQ(r.title, "Please pick Impulse Response");
}

TEST_F(DropDown, ResourceNode) {
    korFixtureSkin skin;
    // The cast gives null if the node created another class, which the check below turns into a
    // failure.
    auto* d = wxDynamicCast(skin.loadXrc(panel, "korDropDown",
                                         "<size>180,20</size><BITMAP_PATH>skin/</BITMAP_PATH><Type>0</Type>"
                                         "<korToolTip>Banks</korToolTip><Editable>1</Editable><Extra>1</Extra>"),
                            korDropDown);
    ASSERT_NE(d, nullptr);
    // The closing slash of the node's path is dropped, unlike the folder of the file mode, which
    // gains one.
    EXPECT_EQ(d->bitmapPath, "skin");
    EXPECT_TRUE(d->editable);
    // The Extra node is what turns on showIds.
    EXPECT_TRUE(d->showIds);
    EXPECT_EQ(d->toolTipText, "Banks");
    // With this style the control also receives keys such as Tab and Enter, which a dialog would
    // otherwise use for navigation.
    EXPECT_TRUE(d->GetWindowStyle() & wxWANTS_CHARS);
    d->appendItem("Factory", 1, true);
    EXPECT_EQ(d->toolTipText, "Factory") << "the first selection replaces the skin's tip";
}

}  // namespace
