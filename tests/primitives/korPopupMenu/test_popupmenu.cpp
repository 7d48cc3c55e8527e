// The skinned popup menu on real windows: layout, choice by either button,
// submenus, closing by timer, clicks and focus, no popup left behind.
#include <gtest/gtest.h>

#include <vector>

#include <wx/xrc/xmlres.h>

#include "primitives/korControl/korControl.h"
#include "primitives/korPopupMenu/korPopupMenu.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"

namespace {

class PopupMenu : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { chosen.push_back(e.GetId()); });
        input.pointer = frame->ClientToScreen(wxPoint(100, 60));
        xAtStart = korCountXWindows();
    }
    void TearDown() override {
        korGuiRunUntilIdle();
        EXPECT_EQ(korPopupMenu::openRoot(), nullptr) << "a chain left open";
        korGuiAppFixture::TearDown();
    }
    // Alpha, separator, Beta.
    static wxMenu* twoItems() {
        auto* m = new wxMenu;
        m->Append(701, "&Alpha\tCtrl+A");
        m->AppendSeparator();
        m->Append(702, "Beta");
        return m;
    }
    // The centre of row `index` of a popup.
    static wxPoint rowCentre(korPopupMenu* p, int index) {
        const wxRect& r = p->itemRects.at(static_cast<size_t>(index));
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    }
    static void at(korPopupMenu* p, wxEventType type, const wxPoint& where) {
        korSendMouse(p, type, where.x, where.y, type == wxEVT_LEFT_DOWN);
    }
    korFakeInput input;
    std::vector<int> chosen;
    int32_t xAtStart = 0;
};

TEST_F(PopupMenu, TwoItemsAndASeparatorLaidOutAtThePointer) {
    korPopupMenu::showPopupMenu(frame, twoItems());
    korPopupMenu* p = korPopupMenu::openRoot();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetSize().y, 26 + 2 + 26);
    // Width: the widest label without "&" and accelerator, plus 12.
    korBitmap measure(1, 1);
    measure.fontHeight = 14;
    int32_t alpha = 0, beta = 0, raw = 0;
    measure.getTextExtent("Alpha", alpha, nullptr);
    measure.getTextExtent("Beta", beta, nullptr);
    measure.getTextExtent("&Alpha\tCtrl+A", raw, nullptr);
    ASSERT_GT(raw, alpha);
    EXPECT_EQ(p->GetSize().x, std::max(alpha, beta) + 12);
    EXPECT_EQ(korPopupMenu::rowLabel(p->menu->FindItemByPosition(0)), "Alpha");
    EXPECT_EQ(p->GetScreenPosition(), input.pointer + wxPoint(-2, -6));
    ASSERT_EQ(p->itemRects.size(), 3u);
    EXPECT_EQ(p->itemRects[1], wxRect(0, 26, p->GetSize().x, 2));
    // Hovering shows the row in highlight colours inside a 2-pixel frame.
    at(p, wxEVT_MOTION, rowCentre(p, 2));
    korGuiRunUntilIdle();
    p->Update();
    EXPECT_TRUE(korScreenshotWindow(p, korGuiArtifactPath("popupmenu_hover.png")));
    p->closeAll();
}

TEST_F(PopupMenu, ChoiceNeedsPressAndReleaseOnTheSameItem) {
    korPopupMenu::showPopupMenu(frame, twoItems());
    korPopupMenu* p = korPopupMenu::openRoot();
    ASSERT_NE(p, nullptr);
    at(p, wxEVT_MOTION, rowCentre(p, 0));
    at(p, wxEVT_LEFT_DOWN, rowCentre(p, 0));
    at(p, wxEVT_MOTION, rowCentre(p, 2));
    at(p, wxEVT_LEFT_UP, rowCentre(p, 2));
    at(p, wxEVT_RIGHT_DOWN, rowCentre(p, 1));  // on the separator
    at(p, wxEVT_RIGHT_UP, rowCentre(p, 1));
    korGuiRunUntilIdle();
    EXPECT_TRUE(chosen.empty());
    ASSERT_EQ(korPopupMenu::openRoot(), p) << "still open";
    // A right click chooses as a left click does; the event is queued.
    at(p, wxEVT_RIGHT_DOWN, rowCentre(p, 2));
    at(p, wxEVT_RIGHT_UP, rowCentre(p, 2));
    EXPECT_TRUE(chosen.empty());
    korGuiRunUntilIdle();
    EXPECT_EQ(chosen, (std::vector<int>{702}));
    EXPECT_EQ(korPopupMenu::openRoot(), nullptr) << "closed after the choice";
    EXPECT_EQ(korCountXWindows(), xAtStart);
}

TEST_F(PopupMenu, SubmenuOpenedAndClosedAHundredTimes) {
    auto* sub = new wxMenu;
    sub->AppendCheckItem(711, "Mono");
    sub->AppendCheckItem(712, "Stereo");
    sub->AppendRadioItem(713, "Radio takes no row");
    auto* m = new wxMenu;
    m->Append(wxID_ANY, "Channels", sub);
    m->Append(714, "Plain");
    korPopupMenu::showPopupMenu(frame, m);
    korPopupMenu* p = korPopupMenu::openRoot();
    ASSERT_NE(p, nullptr);
    const int32_t windows = korCountWindows();
    for (int round = 0; round < 100; ++round) {
        at(p, wxEVT_MOTION, rowCentre(p, 0));
        ASSERT_NE(p->child, nullptr);
        EXPECT_EQ(p->openIndex, 0);
        at(p, wxEVT_MOTION, rowCentre(p, 0));  // the same row keeps it
        at(p, wxEVT_MOTION, rowCentre(p, 1));
        ASSERT_EQ(p->child, nullptr);
        if (round % 25 == 0) korGuiRunUntilIdle();
    }
    EXPECT_EQ(korCountWindows(), windows);
    at(p, wxEVT_MOTION, rowCentre(p, 0));
    korPopupMenu* c = p->child;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetSize().y, 2 * 26) << "the radio item has no row";
    EXPECT_EQ(c->GetScreenPosition().x, p->GetScreenPosition().x + p->GetSize().x - 2) << "flush right of its parent";
    // Clicking the entry that opens the submenu is no choice; an item of the
    // submenu is, through the owner of the chain.
    at(p, wxEVT_LEFT_DOWN, rowCentre(p, 0));
    at(p, wxEVT_LEFT_UP, rowCentre(p, 0));
    korGuiRunUntilIdle();
    EXPECT_TRUE(chosen.empty());
    at(c, wxEVT_MOTION, rowCentre(c, 1));
    at(c, wxEVT_LEFT_DOWN, rowCentre(c, 1));
    at(c, wxEVT_LEFT_UP, rowCentre(c, 1));
    korGuiRunUntilIdle();
    EXPECT_EQ(chosen, (std::vector<int>{712}));
    EXPECT_EQ(korPopupMenu::openRoot(), nullptr);
    EXPECT_EQ(korCountXWindows(), xAtStart);
}

TEST_F(PopupMenu, FocusMovesInsideTheChainKeepItOpen) {
    auto* sub = new wxMenu;
    sub->Append(721, "Inner");
    auto* m = new wxMenu;
    m->Append(wxID_ANY, "More", sub);
    korPopupMenu::showPopupMenu(frame, m);
    korPopupMenu* p = korPopupMenu::openRoot();
    ASSERT_NE(p, nullptr);
    at(p, wxEVT_MOTION, rowCentre(p, 0));
    ASSERT_NE(p->child, nullptr);
    wxFocusEvent toChild(wxEVT_KILL_FOCUS, p->GetId());
    toChild.SetWindow(p->child);
    toChild.SetEventObject(p);
    p->GetEventHandler()->ProcessEvent(toChild);
    korGuiRunUntilIdle();
    ASSERT_EQ(korPopupMenu::openRoot(), p) << "a focus move to its own submenu";
    // Focus going elsewhere closes the chain, after the event.
    wxFocusEvent away(wxEVT_KILL_FOCUS, p->child->GetId());
    away.SetWindow(frame);
    away.SetEventObject(p->child);
    p->child->GetEventHandler()->ProcessEvent(away);
    EXPECT_EQ(korPopupMenu::openRoot(), p) << "not inside the handler";
    korGuiRunUntilIdle();
    EXPECT_EQ(korPopupMenu::openRoot(), nullptr);
}

TEST_F(PopupMenu, ClosesByItsTimerAndByClicksElsewhere) {
    korPopupMenu::showPopupMenu(frame, twoItems());
    korPopupMenu* p = korPopupMenu::openRoot();
    ASSERT_NE(p, nullptr);
    input.pointer = p->GetScreenPosition() + wxPoint(5, 5);
    korGuiRunFor(700);
    ASSERT_EQ(korPopupMenu::openRoot(), p) << "the pointer is over it";
    input.pointer = wxPoint(2000, 2000);
    EXPECT_TRUE(korGuiRunUntil([] { return korPopupMenu::openRoot() == nullptr; }, 3000));
    EXPECT_TRUE(chosen.empty());

    input.pointer = frame->ClientToScreen(wxPoint(100, 60));
    korPopupMenu::showPopupMenu(frame, twoItems());
    ASSERT_NE(korPopupMenu::openRoot(), nullptr);
    korSendMouse(frame, wxEVT_LEFT_DOWN, 300, 200, true);
    korGuiRunUntilIdle();
    EXPECT_EQ(korPopupMenu::openRoot(), nullptr) << "a click elsewhere";
    EXPECT_TRUE(chosen.empty());
}

}  // namespace

namespace {

TEST_F(PopupMenu, ControlsRightClickMenuIsTheSkinnedOne) {
    auto* control = new korControl(frame, wxID_ANY, wxPoint(20, 20), wxSize(40, 40));
    control->midiAware = true;
    control->midiLearnEnabled = true;
    korSendMouse(control, wxEVT_RIGHT_DOWN, 5, 5, false);
    korPopupMenu* p = korPopupMenu::openRoot();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->owner, control);
    EXPECT_EQ(p->GetSize().y, 2 * 26);
    EXPECT_EQ(korPopupMenu::rowLabel(p->menu->FindItemByPosition(0)), "Midi learn...");
    at(p, wxEVT_LEFT_DOWN, rowCentre(p, 0));
    at(p, wxEVT_LEFT_UP, rowCentre(p, 0));
    korGuiRunUntilIdle();
    // The command travels from the control up to its panel.
    EXPECT_EQ(chosen, (std::vector<int>{wxXmlResource::GetXRCID("IDS_KOR_CONTROL_MIDI_LEARN")}));
    EXPECT_EQ(korControl::takeMidiLearnControl(), control);
}

}  // namespace
