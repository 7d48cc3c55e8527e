// The face popup menu and the chain-edit requests over an engine of real
// modules: entries by the standard set and the channel mode, replace,
// insert before and after, append and delete through the module chooser
// (picked as a player picks, in its modal loop), delete-all ending in one
// program reset, a splitter in the chain hiding the splitter module, and
// the splitter's disabled channel entries sending nothing from the popup.
#include <gtest/gtest.h>

#include <functional>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "korEditorTestSupport.h"
#include "primitives/korAudioPlugin/gui/chooseModuleDialog.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korPopupMenu/korPopupMenu.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// Checks the face popup menu both by building menus and inspecting them in memory and by sending
// events or clicks to the panels of a live editor. A handler that opens the chooser blocks in a
// modal loop, so a timer started beforehand does the picking from inside that loop. Edits can be
// posted, so pending events run before the changed chain is compared. Entries are addressed by
// resource name, which is turned into the numeric ID the menus carry.
int xrc(const char* name) { return wxXmlResource::GetXRCID(name); }

class CountingEngine : public korEditorTestEngine {
public:
    int32_t resets = 0;
    bool resetPreset() override {
        ++resets;
        return korEditorTestEngine::resetPreset();
    }
};

// A face with a standard set of the test's choice (no window needed).
class SetFace : public korModulePanel {
public:
    SetFace(korGenericGUI* editor, Ux_miscNativeAccess* engine, int32_t set)
        : korModulePanel(editor, nullptr, engine, korPoint{0, 0}), m_set(set) {}
    int32_t getStandardButtons() override { return m_set; }

private:
    int32_t m_set;
};

class FacePopup : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(800, 900);
        // The GUI exists before the first module here, so each append has to add its face to a
        // live editor.
        engine.createGUI(frame);
        for (const char* name : {"chorus", "compressor2", "delay"}) ASSERT_NE(engine.append(name), nullptr);
        korGuiRunUntilIdle();
    }
    void TearDown() override {
        engine.OnDestroyGUI();
        engine.clearChain();
        korGuiAppFixture::TearDown();
    }
    korModulePanel* face(int32_t i) {
        return dynamic_cast<korModulePanel*>(engine.getModuleGUI(i, engine.editor()));
    }
    // Names in chain order. Two modules of one kind look alike here, and an empty slot shows as a
    // question mark.
    std::vector<std::string> chain() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < engine.getModuleCount(); ++i) {
            Ux_miscCoreAccess* m = engine.getModules()[static_cast<size_t>(i)];
            names.push_back(m ? m->getName() : "?");
        }
        return names;
    }
    // Runs a handler that opens the chooser and picks `name` in it (or
    // closes it for ""); answers the category it opened on and what it
    // offered.
    struct Opened {
        // Stays at this value when no chooser appears, so the comparison with the expected
        // category fails.
        int32_t category = -99;
        std::vector<int32_t> tiles;
    };
    Opened pickWith(const std::function<void()>& handler, const std::string& name) {
        Opened seen;
        // -1 stands for closing without a choice; otherwise this is the module's index in the
        // engine's core list, which leads to its category tab and its select button.
        const int32_t index = name.empty() ? -1 : engine.findModuleCore(name.c_str());
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* top : wxTopLevelWindows) {
                auto* d = dynamic_cast<chooseModuleDialog*>(top);
                if (!d) continue;
                // Read before the tab changes, so these are the category and the tiles the chooser
                // opened with.
                seen.category = chooseModuleDialog::getCurrentCategory();
                seen.tiles = d->getTileIndexes();
                if (index < 0) {
                    d->EndModal(-1);
                    return;
                }
                // The module may lie in another category than the one shown at opening, so its tab
                // is pressed before its select button is looked up.
                const int32_t category = (*engine.getModuleCoreList())[static_cast<size_t>(index)].category;
                wxCommandEvent tab(wxEVT_BUTTON, chooseModuleDialog::kCategoryIdBase + category);
                d->GetEventHandler()->ProcessEvent(tab);
                auto* select = d->FindWindow(chooseModuleDialog::kSelectIdBase + index);
                ASSERT_NE(select, nullptr) << name;
                wxCommandEvent click(wxEVT_BUTTON, select->GetId());
                click.SetEventObject(select);
                select->GetEventHandler()->ProcessEvent(click);
                // The click may have ended the dialog, so the walk over the top-level windows
                // stops here.
                return;
            }
        });
        // Started before the handler, which does not return until the chooser is closed; the timer
        // fires within the chooser's modal loop.
        timer.StartOnce(100);
        handler();
        // Lets posted edits finish, so callers see the chain after the change.
        korGuiRunUntilIdle();
        return seen;
    }
    // Sends the entry's event straight to the panel, without a popup. ProcessEvent returns once
    // the handlers have run, so work they post is still pending afterwards, and the delete tests
    // depend on that.
    void menu(korModulePanel* panel, const char* id) {
        wxCommandEvent e(wxEVT_MENU, xrc(id));
        e.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(e);
    }
    CountingEngine engine;
};

TEST_F(FacePopup, EntriesFollowTheStandardSet) {
    struct Case {
        int32_t set;
        bool load, save, tweak;
    };
    // The set is a bit mask: 1 alone enables loading, 2 | 16 enables saving and tweaking without
    // loading, 191 enables all three and 0 none of them.
    for (const Case c : {Case{191, true, true, true}, Case{1, true, false, false}, Case{2 | 16, false, true, true},
                         Case{0, false, false, false}}) {
        SCOPED_TRACE(c.set);
        SetFace panel(engine.editor(), &engine, c.set);
        std::unique_ptr<wxMenu> m(panel.prepareFacePopup());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->IsEnabled(xrc("IDS_LOAD_PRESET")), c.load);
        EXPECT_EQ(m->IsEnabled(xrc("IDS_SAVE_PRESET")), c.save);
        EXPECT_EQ(m->IsEnabled(xrc("IDS_TWEAK")), c.tweak);
        for (const char* always : {"IDS_REPLACE_MODULE", "IDS_INSERT_MODULE_BEFORE", "IDS_INSERT_MODULE_AFTER",
                                   "IDS_DELETE_MODULE", "IDS_DELETE_ALL_MODULES", "IDS_RESET"})
            EXPECT_TRUE(m->IsEnabled(xrc(always))) << always;
    }
}

TEST_F(FacePopup, MonoAndStereoCheckAsTheChannelModeAndSplittersHaveNone) {
    korModulePanel* chorus = face(0);
    ASSERT_NE(chorus, nullptr);
    for (const int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        chorus->getModule()->setChannelMode(mode);
        // A fresh menu for each mode, so its check marks have to come from the mode just set.
        std::unique_ptr<wxMenu> m(chorus->prepareFacePopup());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->IsChecked(xrc("IDS_FORCE_MONO")), mode == 1);
        EXPECT_EQ(m->IsChecked(xrc("IDS_FORCE_STEREO")), mode == 2);
        EXPECT_TRUE(m->IsEnabled(xrc("IDS_FORCE_MONO")));
    }
    // The popup's entries set the mode.
    menu(chorus, "IDS_FORCE_MONO");
    EXPECT_EQ(chorus->getModule()->getChannelMode(), 1);
    menu(chorus, "IDS_FORCE_STEREO");
    EXPECT_EQ(chorus->getModule()->getChannelMode(), 2);

    ASSERT_NE(engine.append("utl_splitter_merge"), nullptr);
    korGuiRunUntilIdle();
    // Without this flag the loop would pass silently if no module reported a splitter type.
    bool sawSplitter = false;
    for (int32_t i = 0; i < engine.getModuleCount(); ++i) {
        if (engine.getModules()[static_cast<size_t>(i)]->getSplitterType() == 0) continue;
        sawSplitter = true;
        korModulePanel* f = face(i);
        ASSERT_NE(f, nullptr);
        std::unique_ptr<wxMenu> m(f->prepareFacePopup());
        EXPECT_FALSE(m->IsEnabled(xrc("IDS_FORCE_MONO"))) << i;
        EXPECT_FALSE(m->IsEnabled(xrc("IDS_FORCE_STEREO"))) << i;
    }
    EXPECT_TRUE(sawSplitter);
}

// Clicked in the skinned popup, Mono reaches the chorus and sets its mode;
// on the splitter, where it is disabled, the click sends nothing.
TEST_F(FacePopup, DisabledChannelEntriesOfASplitterSendNothing) {
    ASSERT_NE(engine.append("utl_splitter_merge"), nullptr);
    korGuiRunUntilIdle();
    korModulePanel* chorus = face(0);
    korModulePanel* splitter = nullptr;
    for (int32_t i = 0; i < engine.getModuleCount(); ++i)
        if (engine.getModules()[static_cast<size_t>(i)]->getSplitterType() != 0) splitter = face(i);
    ASSERT_NE(chorus, nullptr);
    ASSERT_NE(splitter, nullptr);
    // Stereo first, so the 1 checked at the end has to come from the click on Mono.
    chorus->getModule()->setChannelMode(2);
    struct Case {
        korModulePanel* panel;
        bool sends;
    };
    for (const Case c : {Case{chorus, true}, Case{splitter, false}}) {
        SCOPED_TRACE(c.sends);
        std::vector<int> seen;
        // Handlers bound later run first in wxWidgets, so this one sees the event before the
        // panel's own. Skip passes it on; without that the mode would stay at 2.
        c.panel->Bind(wxEVT_MENU, [&seen](wxCommandEvent& e) {
            seen.push_back(e.GetId());
            e.Skip();
        });
        ASSERT_TRUE(c.panel->showFacePopup());
        korPopupMenu* p = korPopupMenu::openRoot();
        ASSERT_NE(p, nullptr);
        int row = -1;
        // The row is the entry's position in the menu, the same index under which itemRects keeps
        // its rectangle.
        for (size_t k = 0; k < p->menu->GetMenuItemCount(); ++k)
            if (p->menu->FindItemByPosition(k)->GetId() == xrc("IDS_FORCE_MONO")) row = static_cast<int>(k);
        ASSERT_GE(row, 0);
        const wxRect& r = p->itemRects[static_cast<size_t>(row)];
        for (const wxEventType t : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP})
            korSendMouse(p, t, r.x + r.width / 2, r.y + r.height / 2, t == wxEVT_LEFT_DOWN);
        korGuiRunUntilIdle();
        EXPECT_EQ(seen.size(), c.sends ? 1u : 0u);
        EXPECT_EQ(korPopupMenu::openRoot() == nullptr, c.sends) << "a disabled entry keeps the menu open";
        // Closed by hand for the splitter's round, where the click left the menu open.
        if (korPopupMenu* open = korPopupMenu::openRoot()) open->closeAll();
        korGuiRunUntilIdle();
    }
    EXPECT_EQ(chorus->getModule()->getChannelMode(), 1);
}

TEST_F(FacePopup, RightClickOpensThePopupOnlyInsideTheDragStrips) {
    korModulePanel* chorus = face(0);
    ASSERT_NE(chorus, nullptr);
    struct Case {
        int x;
        bool popup;
    };
    // The borders mirror the grab strips: 32 and 718 are the outermost columns that open the
    // popup, while 31 and 719 already belong to the strips.
    for (const Case c : {Case{375, true}, Case{32, true}, Case{718, true}, Case{31, false}, Case{0, false},
                         Case{719, false}}) {
        SCOPED_TRACE(c.x);
        korSendMouse(chorus, wxEVT_RIGHT_DOWN, c.x, 20, false);
        korGuiRunUntilIdle();
        korPopupMenu* open = korPopupMenu::openRoot();
        EXPECT_EQ(open != nullptr, c.popup);
        if (open && c.x == 375) EXPECT_TRUE(korScreenshotWindow(open, korGuiArtifactPath("face_popup.png")));
        // The popup is closed and its closing processed before the next press, so openRoot cannot
        // report an earlier one.
        if (open) open->closeAll();
        korGuiRunUntilIdle();
    }
    // The chain header has no module: no popup.
    korSendMouse(engine.editor()->getChainHeader(), wxEVT_RIGHT_DOWN, 375, 20, false);
    korGuiRunUntilIdle();
    EXPECT_EQ(korPopupMenu::openRoot(), nullptr);
}

TEST_F(FacePopup, ChainEditsThroughTheChooserChangeTheChainAndItsFaces) {
    // Insert after and before open on the amplifiers.
    Opened o = pickWith([&] { menu(face(1), "IDS_INSERT_MODULE_AFTER"); }, "flanger");
    EXPECT_EQ(o.category, 4);
    EXPECT_EQ(chain(), (std::vector<std::string>{"chorus", "compressor2", "flanger", "delay"}));
    o = pickWith([&] { menu(face(0), "IDS_INSERT_MODULE_BEFORE"); }, "delay2");
    EXPECT_EQ(o.category, 4);
    EXPECT_EQ(chain(), (std::vector<std::string>{"delay2", "chorus", "compressor2", "flanger", "delay"}));
    // Replace opens on the module's own category.
    const int32_t delayCategory = engine.getModuleCoreCategory("delay");
    // The two inserts have moved delay to index 4; replacing it keeps the slot and the chain's
    // length.
    o = pickWith([&] { menu(face(4), "IDS_REPLACE_MODULE"); }, "chorus");
    EXPECT_EQ(o.category, delayCategory);
    EXPECT_EQ(chain(), (std::vector<std::string>{"delay2", "chorus", "compressor2", "flanger", "chorus"}));
    // Append from the insert panel's button.
    korModulePanel* insert = engine.editor()->getInsertPanel(0);
    ASSERT_NE(insert, nullptr);
    pickWith(
        [&] {
            wxCommandEvent e(wxEVT_BUTTON, xrc("IDS_INSERT_MODULE_LAST"));
            insert->GetEventHandler()->ProcessEvent(e);
        },
        "delay");
    EXPECT_EQ(chain().back(), "delay");
    // Closing the chooser changes nothing.
    const std::vector<std::string> before = chain();
    pickWith([&] { menu(face(0), "IDS_REPLACE_MODULE"); }, "");
    EXPECT_EQ(chain(), before);
    // Delete, posted: it runs after the face's handler.
    menu(face(2), "IDS_DELETE_MODULE");
    EXPECT_EQ(chain(), before) << "not inside the face's handler";
    korGuiRunUntilIdle();
    EXPECT_EQ(chain(), (std::vector<std::string>{"delay2", "chorus", "flanger", "chorus", "delay"}));
    // Every module has its face in the column, in chain order.
    int32_t y = engine.editor()->getChainHeader()->GetSize().y;
    for (int32_t i = 0; i < engine.getModuleCount(); ++i) {
        korModulePanel* f = face(i);
        ASSERT_NE(f, nullptr) << i;
        EXPECT_TRUE(f->IsShown());
        EXPECT_EQ(f->GetPosition().y, y) << i;
        y += f->GetSize().y;
    }
    EXPECT_TRUE(korScreenshotWindow(frame, korGuiArtifactPath("face_popup_chain_edits.png")));
}

TEST_F(FacePopup, DeleteAllEndsInOneProgramReset) {
    menu(face(1), "IDS_DELETE_ALL_MODULES");
    EXPECT_EQ(engine.resets, 0) << "the header resets, after this handler";
    korGuiRunUntilIdle();
    // One reset for the whole chain, although three modules were removed.
    EXPECT_EQ(engine.resets, 1);
    EXPECT_EQ(engine.getModuleCount(), 0);
}

TEST_F(FacePopup, ASplitterInTheChainHidesTheSplitterModule) {
    const int32_t merge = engine.findModuleCore("utl_splitter_merge");
    ASSERT_GE(merge, 0);
    const int32_t category = engine.getModuleCoreCategory("utl_splitter_merge");
    // The plain chain comes first, since the splitter appended for the second round stays in it.
    for (const bool withSplitter : {false, true}) {
        SCOPED_TRACE(withSplitter);
        if (withSplitter) {
            ASSERT_NE(engine.append("utl_splitter_merge"), nullptr);
            korGuiRunUntilIdle();
        }
        std::vector<int32_t> tiles;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* d = dynamic_cast<chooseModuleDialog*>(top)) {
                    // Tiles are compared within the splitter module's own category, where it would
                    // have to appear.
                    d->selectCategory(category);
                    tiles = d->getTileIndexes();
                    d->EndModal(-1);
                }
        });
        timer.StartOnce(100);
        EXPECT_EQ(face(0)->chooseModuleCore(false), -1);
        EXPECT_EQ(std::find(tiles.begin(), tiles.end(), merge) != tiles.end(), !withSplitter);
        // Other tiles remain in both rounds, so the splitter module is left out by itself and not
        // through an empty category.
        EXPECT_FALSE(tiles.empty());
    }
}

}  // namespace
