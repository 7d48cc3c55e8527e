// The skinned popup menu on real windows: layout, choice by either button,
// submenus, disabled and checked entries, the keys, closing by timer, clicks
// and focus, no popup left behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtk/gtk.h>

#include <wx/image.h>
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
    static void key(wxWindow* w, int code) { korSendKey(w, wxEVT_KEY_DOWN, code); }
    // The popup as the X server shows it, kept as an artifact.
    static wxImage shot(korPopupMenu* p, const std::string& name) {
        korGuiRunUntilIdle();
        p->Update();
        const std::string path = korGuiArtifactPath(name);
        if (!korScreenshotWindow(p, path)) return wxImage();
        return wxImage(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
    }
    // The largest colour distance from the row's own background (read at
    // its right end) inside the columns x0..x1 of row r.
    static int ink(const wxImage& img, const wxRect& r, int x0, int x1) {
        const int bx = r.GetRight() - 3, by = r.y + r.height / 2;
        int most = 0;
        for (int y = r.y + 2; y < r.GetBottom() - 1; ++y)
            for (int x = x0; x < x1; ++x)
                most = std::max(most, std::abs(img.GetRed(x, y) - img.GetRed(bx, by)) +
                                          std::abs(img.GetGreen(x, y) - img.GetGreen(bx, by)) +
                                          std::abs(img.GetBlue(x, y) - img.GetBlue(bx, by)));
        return most;
    }
    // The row's background as 0xRRGGBB.
    static uint32_t rowBackground(const wxImage& img, const wxRect& r) {
        const int x = r.GetRight() - 3, y = r.y + r.height / 2;
        return static_cast<uint32_t>(img.GetRed(x, y)) << 16 | static_cast<uint32_t>(img.GetGreen(x, y)) << 8 |
               img.GetBlue(x, y);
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

// A checked entry shows its tick, a disabled one is dimmed, never lights up
// and sends nothing; the arrow keys pass over it.
TEST_F(PopupMenu, DisabledEntriesAreDimmedAndSkippedCheckedOnesTicked) {
    auto* m = new wxMenu;
    m->AppendCheckItem(731, "Mono");
    m->AppendCheckItem(732, "Stereo");
    m->Append(733, "Reset");
    m->Check(731, true);
    m->Enable(732, false);
    korPopupMenu::showPopupMenu(frame, m);
    korPopupMenu* p = korPopupMenu::openRoot();
    ASSERT_NE(p, nullptr);
    korBitmap measure(1, 1);
    measure.fontHeight = 14;
    int32_t widest = 0;
    for (const char* label : {"Mono", "Stereo", "Reset"}) {
        int32_t w = 0;
        measure.getTextExtent(label, w, nullptr);
        widest = std::max(widest, w);
    }
    EXPECT_EQ(p->GetSize().x, widest + 12 + korPopupMenu::kCheckColumn) << "a tick column";

    at(p, wxEVT_MOTION, rowCentre(p, 1));  // over the disabled entry
    const wxImage img = shot(p, "popupmenu_states.png");
    ASSERT_TRUE(img.IsOk());
    const int column = korPopupMenu::kCheckColumn, labels = column + 6, end = p->GetSize().x - 6;
    const int mono = ink(img, p->itemRects[0], labels, end), stereo = ink(img, p->itemRects[1], labels, end),
              reset = ink(img, p->itemRects[2], labels, end);
    EXPECT_GT(reset, 150) << "a plain label stands out";
    EXPECT_GT(stereo, 20) << "the disabled label is still drawn";
    EXPECT_LT(stereo, reset * 6 / 10) << "and dimmed";
    EXPECT_GT(mono, reset * 8 / 10);
    EXPECT_GT(ink(img, p->itemRects[0], 2, column), reset / 2) << "the checked entry's tick";
    EXPECT_LT(ink(img, p->itemRects[1], 2, column), 12) << "no tick unchecked";
    EXPECT_LT(ink(img, p->itemRects[2], 2, column), 12);
    EXPECT_EQ(rowBackground(img, p->itemRects[1]), rowBackground(img, p->itemRects[2])) << "not lit";
    at(p, wxEVT_MOTION, rowCentre(p, 2));
    const wxImage lit = shot(p, "popupmenu_states_lit.png");
    ASSERT_TRUE(lit.IsOk());
    EXPECT_NE(rowBackground(lit, p->itemRects[2]), rowBackground(lit, p->itemRects[1])) << "a plain entry lights up";

    // A click on the disabled entry sends nothing; the menu stays open.
    at(p, wxEVT_MOTION, rowCentre(p, 1));
    at(p, wxEVT_LEFT_DOWN, rowCentre(p, 1));
    at(p, wxEVT_LEFT_UP, rowCentre(p, 1));
    korGuiRunUntilIdle();
    EXPECT_TRUE(chosen.empty());
    ASSERT_EQ(korPopupMenu::openRoot(), p);

    // The keys reach the menu from the window with the focus and skip the
    // disabled entry both ways, wrapping at the ends.
    std::vector<int> hot;
    for (const int code : {WXK_DOWN, WXK_DOWN, WXK_DOWN, WXK_UP, WXK_UP}) {
        key(frame, code);
        hot.push_back(p->hotIndex());
    }
    EXPECT_EQ(hot, (std::vector<int>{0, 2, 0, 2, 0}));
    key(frame, WXK_DOWN);
    key(frame, WXK_RETURN);
    korGuiRunUntilIdle();
    EXPECT_EQ(chosen, (std::vector<int>{733}));
    EXPECT_EQ(korPopupMenu::openRoot(), nullptr);
}

// Right opens the highlighted entry's submenu on its first entry that can be
// chosen, Left goes back; a disabled entry's submenu never opens; Escape
// closes the chain without a choice.
TEST_F(PopupMenu, KeysWalkIntoSubmenusPastDisabledEntries) {
    auto* sub = new wxMenu;
    sub->Append(741, "Gone");
    sub->Append(742, "Inner");
    sub->Enable(741, false);
    auto* locked = new wxMenu;
    locked->Append(743, "Hidden");
    auto* m = new wxMenu;
    m->Append(wxID_ANY, "More", sub);
    m->Append(wxID_ANY, "Locked", locked);
    m->FindItemByPosition(1)->Enable(false);
    korPopupMenu::showPopupMenu(frame, m);
    korPopupMenu* p = korPopupMenu::openRoot();
    ASSERT_NE(p, nullptr);
    at(p, wxEVT_MOTION, rowCentre(p, 1));
    EXPECT_EQ(p->child, nullptr) << "hovering a disabled entry opens nothing";
    key(frame, WXK_DOWN);
    EXPECT_EQ(p->hotIndex(), 0);
    key(frame, WXK_RIGHT);
    ASSERT_NE(p->child, nullptr);
    EXPECT_EQ(p->child->hotIndex(), 1);
    key(frame, WXK_DOWN);
    EXPECT_EQ(p->child->hotIndex(), 1) << "the only entry that can be chosen";
    key(frame, WXK_LEFT);
    EXPECT_EQ(p->child, nullptr);
    EXPECT_EQ(p->hotIndex(), 0);
    key(frame, WXK_RETURN);  // on an entry with a submenu: opens it
    ASSERT_NE(p->child, nullptr);
    key(frame, WXK_ESCAPE);
    korGuiRunUntilIdle();
    EXPECT_EQ(korPopupMenu::openRoot(), nullptr);
    EXPECT_TRUE(chosen.empty());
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

namespace {

// The contrast ratio of two colours.
double contrast(const wxColour& a, const wxColour& b) {
    return korContrastRatio(korLuminance(a.Red(), a.Green(), a.Blue()), korLuminance(b.Red(), b.Green(), b.Blue()));
}

// The best contrast any pixel of a row's label reaches against the row's
// own background: how well its label reads.
double rowContrast(const wxImage& img, const wxRect& r, int x0, int x1) {
    const int bx = r.GetRight() - 3, by = r.y + r.height / 2;
    const wxColour back(img.GetRed(bx, by), img.GetGreen(bx, by), img.GetBlue(bx, by));
    double best = 1.0;
    for (int y = r.y + 2; y < r.GetBottom() - 1; ++y)
        for (int x = x0; x < x1; ++x)
            best = std::max(best, contrast(back, wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y))));
    return best;
}

// A host's theme of the kind a player met: its menus white, their text a
// light grey. The toolkit's system colours follow it (their cache is
// dropped by the theme notice); the menu must not.
class HostTheme {
public:
    HostTheme() : m_css(gtk_css_provider_new()) {
        gtk_css_provider_load_from_data(m_css, "menu, .menu { background-color: #ffffff; } "
                                               "menuitem, menu menuitem { color: #cdcdcd; }", -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(m_css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_USER);
        g_object_notify(G_OBJECT(gtk_settings_get_default()), "gtk-theme-name");
    }
    ~HostTheme() {
        gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(m_css));
        g_object_notify(G_OBJECT(gtk_settings_get_default()), "gtk-theme-name");
        g_object_unref(m_css);
    }

private:
    GtkCssProvider* m_css;
};

// Under that theme the labels still read (enabled far above 7:1), and a
// disabled entry reads too but plainly differs from the enabled ones.
TEST_F(PopupMenu, EntriesStayLegibleUnderAHostsLightTheme) {
    HostTheme theme;
    auto* m = new wxMenu;
    m->Append(741, "Replace module...");
    m->Append(742, "Load module preset...");
    m->Append(743, "Delete module");
    m->Enable(742, false);
    korPopupMenu::showPopupMenu(frame, m);
    korPopupMenu* p = korPopupMenu::openRoot();
    ASSERT_NE(p, nullptr);
    input.pointer = wxPoint(2000, 2000);  // nothing lit
    const wxImage img = shot(p, "popupmenu_host_theme.png");
    ASSERT_TRUE(img.IsOk());
    const int end = p->GetSize().x - 6;
    const double enabled = std::min(rowContrast(img, p->itemRects[0], 6, end), rowContrast(img, p->itemRects[2], 6, end));
    const double disabled = rowContrast(img, p->itemRects[1], 6, end);
    EXPECT_GE(enabled, 7.0) << "the enabled labels";
    EXPECT_GE(disabled, 2.5) << "the disabled label still reads";
    EXPECT_GE(enabled / disabled, 2.5) << "and plainly differs: enabled " << enabled << ", disabled " << disabled;
    p->closeAll();
}

}  // namespace
