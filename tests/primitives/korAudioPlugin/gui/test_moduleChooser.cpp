// The module chooser on a real display over the engine's own categories and
// catalogue: tiles per category and shown flag, every tile's own name,
// description and logo (the hosting module's too), columns by screen
// width, the remembered category, missing description and logo files
// (logged once, no box, no browser unless asked), choosing, its own Cancel,
// Escape and the close box, one row per wheel step (a real wheel step
// through the X server) and open/close without leaks.
#include <gtest/gtest.h>

#include <algorithm>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "korEditorTestSupport.h"
#include "primitives/korAudioPlugin/gui/chooseModuleDialog.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/korStaticBitmap/korStaticBitmap.h"
#include "primitives/korStaticText/korStaticText.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/kit/korCapture.h"

namespace {

// The chooser with the screen width and the browser under the test's hand.
class TestChooser : public chooseModuleDialog {
public:
    explicit TestChooser(wxWindow* parent, int32_t screenWidth = 1600)
        : chooseModuleDialog(parent, 10004, "Modules"), width(screenWidth) {}
    int32_t width;
    std::vector<std::string> opened;

protected:
    int32_t getScreenWidth() override { return width; }
    void openWebAddress(const std::string& address) override { opened.push_back(address); }
};

class ModuleChooser : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        categories = *engine.getModuleCoreCategories();
        catalogue = *engine.getModuleCoreList();
    }
    std::vector<int32_t> shownOf(int32_t category) const {
        std::vector<int32_t> out;
        for (size_t i = 0; i < catalogue.size(); ++i)
            if (catalogue[i].showInChooser && catalogue[i].category == category) out.push_back(static_cast<int32_t>(i));
        return out;
    }
    // The texts of every static text of the tiles.
    static std::vector<std::string> tileTexts(chooseModuleDialog& d) {
        std::vector<std::string> out;
        for (wxWindow* tile : d.getInnerPanel()->GetChildren())
            for (wxWindow* w : tile->GetChildren())
                if (auto* t = dynamic_cast<wxStaticText*>(w)) out.push_back(t->GetLabel().utf8_string());
        return out;
    }
    korEditorTestEngine engine;
    std::vector<korModuleCategory> categories;
    std::vector<MODULE_CORE_INFO> catalogue;
};

TEST_F(ModuleChooser, TilesOfTheCurrentCategoryWithTheirShownFlag) {
    ASSERT_EQ(categories.size(), 7u);
    TestChooser d(frame);
    d.setModules(categories, catalogue, 5);
    d.Show();
    for (const korModuleCategory& c : categories) {
        SCOPED_TRACE(c.name);
        // Through the category's label, as a player clicks it.
        wxWindow* label = nullptr;
        for (wxWindow* w : d.GetChildren())
            if (auto* t = dynamic_cast<korStaticText*>(w); t && t->label == wxString::FromUTF8(c.name)) label = t;
        ASSERT_NE(label, nullptr);
        korSendMouse(label, wxEVT_LEFT_DOWN, 5, 5, true);
        korSendMouse(label, wxEVT_LEFT_UP, 5, 5, false);
        korGuiRunUntilIdle();
        EXPECT_EQ(chooseModuleDialog::getCurrentCategory(), c.id);
        EXPECT_EQ(d.getTileIndexes(), shownOf(c.id));
        EXPECT_FALSE(d.getTileIndexes().empty());
        // Every tile's texts show whole: as wide as they need and inside their tile.
        for (wxWindow* tile : d.getInnerPanel()->GetChildren())
            for (wxWindow* w : tile->GetChildren())
                if (auto* t = dynamic_cast<wxStaticText*>(w)) {
                    const wxRect r = t->GetRect();
                    EXPECT_GE(r.width, t->GetBestSize().x) << t->GetLabel();
                    EXPECT_TRUE(wxRect(tile->GetClientSize()).Contains(r)) << t->GetLabel();
                }
        std::string file = "module_chooser_" + c.name + ".png";
        std::replace(file.begin(), file.end(), ' ', '_');
        EXPECT_TRUE(korScreenshotWindow(&d, korGuiArtifactPath(file)));
    }
    // The splitter halves never show; an empty category list shows every
    // shown entry in catalogue order.
    for (const char* hidden : {"utl_splitter_a", "utl_splitter_b"}) {
        const int32_t i = engine.findModuleCore(hidden);
        ASSERT_GE(i, 0) << hidden;
        EXPECT_FALSE(catalogue[static_cast<size_t>(i)].showInChooser);
    }
    TestChooser all(frame);
    all.setModules({}, catalogue, -1);
    std::vector<int32_t> every;
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].showInChooser) every.push_back(static_cast<int32_t>(i));
    EXPECT_EQ(all.getTileIndexes(), every);
}

TEST_F(ModuleChooser, ColumnsFollowTheScreenWidth) {
    for (const auto& [width, columns] : {std::pair{809, 1}, {810, 2}, {640, 1}, {1920, 2}}) {
        SCOPED_TRACE(width);
        TestChooser d(frame, width);
        d.setModules(categories, catalogue, 4);
        EXPECT_EQ(d.getColumnCount(), columns);
        auto* grid = dynamic_cast<wxFlexGridSizer*>(d.getInnerPanel()->GetSizer());
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->GetCols(), columns);
        // Tiles side by side only with two columns.
        const wxWindowList& tiles = d.getInnerPanel()->GetChildren();
        ASSERT_GE(tiles.size(), 2u);
        const wxPoint a = tiles[0]->GetPosition(), b = tiles[1]->GetPosition();
        EXPECT_EQ(a.y == b.y, columns == 2) << a.x << "," << a.y << " " << b.x << "," << b.y;
    }
}

TEST_F(ModuleChooser, TheLastCategoryIsRemembered) {
    {
        TestChooser d(frame);
        d.setModules(categories, catalogue, 1);
        EXPECT_EQ(d.getTileIndexes(), shownOf(1));
        wxCommandEvent click(wxEVT_BUTTON, chooseModuleDialog::kCategoryIdBase + 6);
        d.GetEventHandler()->ProcessEvent(click);
        EXPECT_EQ(d.getTileIndexes(), shownOf(6));
    }
    TestChooser again(frame);
    again.setModules(categories, catalogue, -1);  // a module not in the catalogue
    EXPECT_EQ(chooseModuleDialog::getCurrentCategory(), 6);
    EXPECT_EQ(again.getTileIndexes(), shownOf(6));
    auto* tools = dynamic_cast<korPushButton*>(again.FindWindow(chooseModuleDialog::kCategoryIdBase + 6));
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->getState());
}

TEST_F(ModuleChooser, MissingFilesAreLoggedOnceWithoutBoxOrBrowser) {
    korLogCapture log;
    korMessageCapture boxes;
    // One module with its files and three the skin has no files for.
    std::vector<MODULE_CORE_INFO> list;
    for (const char* name : {"amp_m16", "amp_quiet_a", "amp_quiet_b", "amp_quiet_c"}) {
        MODULE_CORE_INFO e;
        e.name = name;
        e.category = 4;
        e.showInChooser = true;
        list.push_back(e);
    }
    const int32_t dialogsBefore = static_cast<int32_t>(wxTopLevelWindows.size());
    TestChooser d(frame);
    d.setModules(categories, list, 4);
    // Every category switch builds the tiles again: nothing more is told.
    d.selectCategory(0);
    d.selectCategory(4);
    korGuiRunUntilIdle();
    EXPECT_EQ(log.countText("*.ini file for module"), 3);
    EXPECT_EQ(log.countText("jpg logo for module"), 3);
    for (const char* name : {"amp_quiet_a", "amp_quiet_b", "amp_quiet_c"}) {
        EXPECT_EQ(log.countText(std::string("module ") + name + " does not exist"), 2) << name;
    }
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(static_cast<int32_t>(wxTopLevelWindows.size()), dialogsBefore + 1) << "only the chooser";
    EXPECT_TRUE(d.opened.empty()) << "no browser unless asked";
    // Each tile has a picture (its own or the stand-in) and a name.
    ASSERT_EQ(d.getTileIndexes().size(), 4u);
    for (wxWindow* tile : d.getInnerPanel()->GetChildren()) {
        const auto pictures = std::count_if(tile->GetChildren().begin(), tile->GetChildren().end(),
                                            [](wxWindow* w) { return dynamic_cast<korStaticBitmap*>(w) != nullptr; });
        EXPECT_EQ(pictures, 1);
    }
    const std::vector<std::string> texts = tileTexts(d);
    for (const char* expected : {"KR-16 valve combo", "amp_quiet_a", "amp_quiet_b", "amp_quiet_c",
                                 "Description: No description available"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    d.Show();
    korGuiRunUntilIdle();
    EXPECT_TRUE(korScreenshotWindow(&d, korGuiArtifactPath("module_chooser_missing_files.png")));

    // Asked for, the web help of a module without description opens.
    TestChooser asked(frame);
    asked.setWebHelp(true, "https://help.test/");
    asked.setModules(categories, list, 4);
    EXPECT_EQ(asked.opened, (std::vector<std::string>{"https://help.test/amp_quiet_a_dot_ini",
                                                      "https://help.test/amp_quiet_b_dot_ini",
                                                      "https://help.test/amp_quiet_c_dot_ini"}));
}

TEST_F(ModuleChooser, TrademarkSignsReplaceTheirMarks) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"Tube(TM) amp(R)", "Tube\u2122 amp\u00AE"}, Case{"(C)(C) 2026", "\u00A9\u00A9 2026"},
                          Case{"(R) and (R)", "\u00AE and \u00AE"}, Case{"(T) M (r)", "(T) M (r)"}})
        EXPECT_EQ(chooseModuleDialog::replaceTrademarks(c.in), c.out) << c.in;
}

TEST_F(ModuleChooser, SelectAnswersTheTileAndClosingAnswersNone) {
    const std::vector<int32_t> amps = shownOf(4);
    ASSERT_GE(amps.size(), 2u);
    for (const int32_t pick : {amps[1], -1}) {
        SCOPED_TRACE(pick);
        TestChooser d(frame);
        d.setModules(categories, catalogue, 4);
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (pick < 0) {
                d.Close();
                return;
            }
            auto* select = dynamic_cast<wxButton*>(d.FindWindow(chooseModuleDialog::kSelectIdBase + pick));
            ASSERT_NE(select, nullptr);
            wxCommandEvent click(wxEVT_BUTTON, select->GetId());
            click.SetEventObject(select);
            select->GetEventHandler()->ProcessEvent(click);
        });
        timer.StartOnce(150);
        d.ShowModal();
        EXPECT_EQ(d.getSelectedIndex(), pick);
    }
}

TEST_F(ModuleChooser, OpenedAndClosedThirtyTimesLeavesNoWindow) {
    korGuiRunUntilIdle();
    const int32_t windows = korCountWindows(), xWindows = korCountXWindows();
    for (int i = 0; i < 30; ++i) {
        TestChooser d(frame);
        d.setModules(categories, catalogue, i % 7);
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { d.EndModal(-1); });
        timer.StartOnce(10);
        d.ShowModal();
    }
    korGuiRunUntilIdle();
    EXPECT_EQ(korCountWindows(), windows);
    EXPECT_EQ(korCountXWindows(), xWindows);
}

// Every tile of the product's catalogue has a name, a description and a logo
// of its own: nothing missing is told, no tile shows the stand-ins. The
// hosting module's tile names it as a player reads it.
TEST_F(ModuleChooser, EveryTileHasItsOwnNameDescriptionAndLogo) {
    korLogCapture log;
    TestChooser d(frame);
    d.setModules(categories, catalogue, 1);
    for (const korModuleCategory& c : categories) {
        SCOPED_TRACE(c.name);
        d.selectCategory(c.id);
        const std::vector<std::string> texts = tileTexts(d);
        for (const int32_t i : d.getTileIndexes()) {
            const std::string& name = catalogue[static_cast<size_t>(i)].name;
            EXPECT_EQ(std::find(texts.begin(), texts.end(), name), texts.end()) << "a registry name as title: " << name;
        }
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "Description: No description available"), texts.end());
        if (c.id == 1) {
            EXPECT_NE(std::find(texts.begin(), texts.end(), "Plug-in host"), texts.end()) << "the hosting tile";
            d.Show();
            korGuiRunUntilIdle();
            // The hosting tile scrolled into view for the picture.
            const auto& tiles = d.getTileIndexes();
            const auto at = std::find(tiles.begin(), tiles.end(), engine.findModuleCore("vsthost"));
            ASSERT_NE(at, tiles.end());
            wxWindow* tile = d.getInnerPanel()->GetChildren()[static_cast<size_t>(at - tiles.begin())];
            d.getScrolledWindow()->Scroll(-1, std::max(0, tile->GetPosition().y - 20));
            korGuiRunFor(100);
            EXPECT_TRUE(korScreenshotWindow(&d, korGuiArtifactPath("module_chooser_hosting_tile.png")));
            d.Hide();
        }
    }
    EXPECT_EQ(log.countText("does not exist"), 0) << "a tile without its own logo or ini";
}

// Its own Cancel button, Escape and the close box each end it without a
// choice (a host's window may have no close box at all).
TEST_F(ModuleChooser, CancelEscapeAndTheCloseBoxEndItWithoutAChoice) {
    for (const char* way : {"Cancel", "Escape", "close box"}) {
        SCOPED_TRACE(way);
        TestChooser d(frame);
        d.setModules(categories, catalogue, 4);
        ASSERT_NE(d.getCancelButton(), nullptr);
        EXPECT_EQ(d.getCancelButton()->GetLabel(), "Cancel");
        bool pressed = true;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (std::string(way) == "Cancel")
                pressed = korClickButton(&d, wxID_CANCEL);
            else if (std::string(way) == "Escape")
                korPressEscape(&d);
            else
                d.Close();
        });
        timer.StartOnce(150);
        wxTimer watchdog;
        bool fired = false;
        watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            fired = true;
            d.EndModal(99);
        });
        watchdog.StartOnce(5000);
        d.ShowModal();
        watchdog.Stop();
        EXPECT_TRUE(pressed);
        EXPECT_FALSE(fired) << "still open";
        EXPECT_EQ(d.getSelectedIndex(), -1);
    }
}

// A wheel step over the tiles, as the X server delivers it (button 5 down,
// 4 up), scrolls one row of tiles.
TEST_F(ModuleChooser, OneWheelStepScrollsOneRow) {
    TestChooser d(frame, 640);  // one column
    d.setModules(categories, catalogue, 1);  // the effects: more rows than the view shows
    d.Show();
    d.Raise();
    korGuiRunFor(300);
    wxScrolledWindow* view = d.getScrolledWindow();
    const int32_t row = d.getRowHeight();
    ASSERT_GT(row, 40);
    ASSERT_GT(d.getInnerPanel()->GetSize().y, view->GetClientSize().y + 3 * row) << "room to scroll";
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(dpy, &event, &error, &major, &minor)) << "the X server's test extension";
    const wxPoint over = view->ClientToScreen(wxPoint(view->GetClientSize().x / 2, view->GetClientSize().y / 2));
    XTestFakeMotionEvent(dpy, -1, over.x, over.y, 0);
    XSync(dpy, False);
    korGuiRunFor(100);
    auto wheel = [&](unsigned button) {
        XTestFakeButtonEvent(dpy, button, True, 0);
        XTestFakeButtonEvent(dpy, button, False, 0);
        XSync(dpy, False);
        korGuiRunFor(150);
        int x = 0, y = 0;
        view->GetViewStart(&x, &y);
        return y;
    };
    EXPECT_EQ(wheel(5), row) << "one step down";
    EXPECT_EQ(wheel(5), 2 * row) << "another";
    EXPECT_EQ(wheel(4), row) << "one up";
    d.Hide();
}

}  // namespace
