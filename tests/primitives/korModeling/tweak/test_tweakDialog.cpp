// The detail dialog on a real display, opened the way a face's Tweak button
// opens it (the product's editor services) over an engine of real modules:
// the board with the module's icons, hover texts, each icon's click, repeated
// opening and closing, and a program load from another thread while it is
// open.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include <wx/button.h>
#include <wx/timer.h>

#include "kit/korCapture.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korModeling/korcTubeSettings.h"
#include "primitives/korModeling/tweak/tweakModuleDialog.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/primitives/korAudioPlugin/gui/korEditorTestSupport.h"

namespace {

// Searches wx's list of top-level windows rather than keeping a pointer, because the dialog is
// created inside the editor services and never handed back. The IsShown() check passes over a
// dialog that has been hidden but is still waiting to be deleted; null means none is on screen.
tweakModuleDialog* openDialog() {
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* d = dynamic_cast<tweakModuleDialog*>(top))
            if (d->IsShown()) return d;
    return nullptr;
}

// Holds an engine whose editor sits in the fixture's frame, with one module that has stages and
// one that has none. Each test opens the dialog through runDialog(), which blocks until the dialog
// has closed, so checks on the open state belong in the callback and checks on what is left behind
// come after it.
class TweakDialog : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(800, 600);
        engine.createGUI(frame);
        for (const char* name : {"amp_m21", "compressor2"}) ASSERT_NE(engine.append(name), nullptr) << name;
        // The faces are looked up only after pending GUI work has run, so that the editor can
        // finish building them for the appended modules.
        korGuiRunUntilIdle();
        amp = faceNamed("amp_m21");
        plain = faceNamed("compressor2");
        ASSERT_NE(amp, nullptr);
        ASSERT_NE(plain, nullptr);
    }
    // The editor goes first, while the frame it was created in still exists, then the modules; the
    // idle run clears deferred work before the base fixture takes the frame down.
    void TearDown() override {
        engine.OnDestroyGUI();
        engine.clearChain();
        korGuiRunUntilIdle();
        korGuiAppFixture::TearDown();
    }
    // Null when the slot has no GUI or one of another type, so callers test the result before use.
    korModulePanel* faceOf(int32_t index) {
        return dynamic_cast<korModulePanel*>(engine.getModuleGUI(index, engine.editor()));
    }
    // Returns the first match in chain order. The module is tested before its name is read because
    // a face can outlive its module, as the program load test shows.
    korModulePanel* faceNamed(const std::string& name) {
        for (int32_t i = 0; i < engine.getModuleCount(); ++i)
            if (korModulePanel* face = faceOf(i))
                if (face->getModule() && name == face->getModule()->getName()) return face;
        return nullptr;
    }
    // IsThisEnabled() reads the face's own flag; IsEnabled() would also turn false through a
    // disabled parent and hide whether the editor disabled the faces themselves.
    int32_t enabledFaces() {
        int32_t n = 0;
        for (int32_t i = 0; i < engine.getModuleCount(); ++i)
            if (korModulePanel* face = faceOf(i)) n += face->IsThisEnabled() ? 1 : 0;
        return n;
    }
    // Opens the dialog of the face as its Tweak button does, runs `during`
    // inside its modal loop and closes it with its close box. False when no
    // dialog came up.
    bool runDialog(korModulePanel* face, const std::function<void(tweakModuleDialog&)>& during) {
        bool seen = false;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // This runs inside the dialog's nested event loop, while the runModuleTweak() call
            // below is still on the stack; that is why the captured locals are still alive here.
            tweakModuleDialog* d = openDialog();
            if (!d) return;
            seen = true;
            korGuiRunUntilIdle();
            // A failed ASSERT inside the callback returns from the callback only, so the close
            // below still happens and the modal loop ends.
            during(*d);
            // The event is processed at once by the dialog's own handlers, so closing takes the
            // path of the close box instead of ending the modal loop directly.
            wxCloseEvent close(wxEVT_CLOSE_WINDOW, d->GetId());
            close.SetEventObject(d);
            d->GetEventHandler()->ProcessEvent(close);
        });
        // Must be started before the next call, which does not return until the dialog has closed.
        timer.StartOnce(100);
        korGetEditorServices()->runModuleTweak(face, "Module Tweak GUI");
        return seen;
    }
    // The window point at the centre of component i.
    static wxPoint centreOf(const tweakModuleDialog& d, size_t i) {
        // A component's x and y are already the centre of its icon in board pixels, so only the
        // board's offset in the window is added, not half the icon's size.
        const tweakComponent& c = d.m_components[i];
        return d.boardOrigin() + wxPoint(c.x, c.y);
    }

    korEditorTestEngine engine;
    // Borrowed pointers: the fixture never deletes the faces, and a program load can take them out
    // of the chain.
    korModulePanel* amp = nullptr;
    korModulePanel* plain = nullptr;  // a module with nothing to tweak
};

TEST_F(TweakDialog, AmpOpensOverTheBoardWithItsStagesAndFacesDisabled) {
    FennGUI* editor = engine.editor();
    // -1 is no possible count, so the checks after the dialog also fail if the callback never ran.
    int32_t modal = -1, facesOn = -1;
    const bool seen = runDialog(amp, [&](tweakModuleDialog& d) {
        modal = editor->getModalWindowCount();
        facesOn = enabledFaces();
        EXPECT_EQ(d.GetParent(), amp);
        EXPECT_EQ(d.GetId(), tweakModuleDialog::kDialogId);
        EXPECT_EQ(d.GetTitle(), "Module Tweak GUI");
        EXPECT_EQ(d.module(), amp->getModule());
        ASSERT_NE(d.canvas(), nullptr) << "composed at the first paint";
        EXPECT_EQ(d.canvas()->width, 750);
        EXPECT_EQ(d.canvas()->height, 402);
        EXPECT_GE(d.GetClientSize().x, 760);
        // 5 analysis entries, input, the amp's 28 stages, output.
        ASSERT_EQ(d.m_components.size(), 35u);
        int32_t valves = 0;
        for (const tweakComponent& c : d.m_components) {
            // The whole icon must lie on the 750 by 402 board. An icon 40 wide passes with its
            // centre from 20 (left edge 0) to 730 (right edge 750).
            EXPECT_GE(c.x - c.iconWidth / 2, 0) << korTweakKindName(c.kind);
            EXPECT_LE(c.x + c.iconWidth / 2, 750) << korTweakKindName(c.kind);
            EXPECT_GE(c.y - c.iconHeight / 2, 0);
            EXPECT_LE(c.y + c.iconHeight / 2, 402);
            valves += c.kind == TWEAK_TUBE ? 1 : 0;
        }
        EXPECT_EQ(valves, 12);
        EXPECT_TRUE(korScreenshotWindow(&d, korGuiArtifactPath("tweak_dialog_amp_m21.png")));
        // Hovering the first valve frames it and names its valve type.
        size_t valve = 0;
        while (d.m_components[valve].kind != TWEAK_TUBE) ++valve;
        const wxPoint at = centreOf(d, valve);
        korSendMouse(&d, wxEVT_MOTION, at.x, at.y, false);
        EXPECT_EQ(d.iHovered, static_cast<int32_t>(valve));
        // The kind decides what pStruct points at; the cast holds because the search stopped at a
        // TWEAK_TUBE component.
        const auto* stage = static_cast<const korcTubeSettings*>(d.m_components[valve].pStruct);
        EXPECT_EQ(korTweakStatusText(d.m_components[valve]),
                  std::string("Input stage (T1A): ") + korcTubeTypeName(stage->valveType));
        // Paints the pending change now, so that the screenshot shows the hover frame.
        d.Update();
        korGuiRunUntilIdle();
        EXPECT_TRUE(korScreenshotWindow(&d, korGuiArtifactPath("tweak_dialog_amp_m21_hover.png")));
        // Leaving the window clears the hover.
        korSendMouse(&d, wxEVT_LEAVE_WINDOW, 0, 0, false);
        EXPECT_EQ(d.iHovered, -1);
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(modal, 1);
    EXPECT_EQ(facesOn, 0);
    EXPECT_EQ(editor->getModalWindowCount(), 0);
    EXPECT_EQ(enabledFaces(), engine.getModuleCount());
}

TEST_F(TweakDialog, CreatedByClassNameHasNoWindowAndAnEmptyMap) {
    // wx finds the class by its registered name and runs the default constructor only, so no
    // native window is made.
    wxObject* made = wxCreateDynamicObject("tweakModuleDialog");
    auto* d = dynamic_cast<tweakModuleDialog*>(made);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetHandle(), nullptr);
    EXPECT_TRUE(d->m_components.empty());
    EXPECT_EQ(d->iHovered, -1);
    EXPECT_EQ(d->canvas(), nullptr);
    // Deleted directly, as it was never shown or run. The count checked next must stay at 0:
    // destroying a dialog that never opened may not take one off the modal count.
    delete made;
    EXPECT_EQ(engine.editor()->getModalWindowCount(), 0);
}

TEST_F(TweakDialog, ModuleWithoutStagesShowsAnEmptyBoard) {
    const bool seen = runDialog(plain, [&](tweakModuleDialog& d) {
        // The five analysis entries, the input, one notice in place of the stages and the output
        // make 8, which puts the notice at index 6.
        ASSERT_EQ(d.m_components.size(), 8u);
        EXPECT_STREQ(d.m_components[6].pLabel, "No editable components...");
        const wxPoint at = centreOf(d, 6);
        korSendMouse(&d, wxEVT_MOTION, at.x, at.y, false);
        EXPECT_EQ(d.iHovered, 6);
        d.Update();
        korGuiRunUntilIdle();
        EXPECT_TRUE(korScreenshotWindow(&d, korGuiArtifactPath("tweak_dialog_no_stages.png")));
    });
    EXPECT_TRUE(seen);
}

// Each reachable icon must end in exactly one of three ways: a picture does nothing, a kind with a
// page opens it, and a kind whose page is absent logs one line naming it.
TEST_F(TweakDialog, EachIconOpensAndClosesItsPageOrLogsItsLine) {
    korLogCapture log;
    int32_t clicked = 0, pictures = 0, pages = 0, missing = 0;
    const bool seen = runDialog(amp, [&](tweakModuleDialog& d) {
        for (size_t i = 0; i < d.m_components.size(); ++i) {
            const tweakComponent& c = d.m_components[i];
            const wxPoint at = centreOf(d, i);
            // The hit test favours the earlier icon where two overlap, so a click here would count
            // for the wrong component.
            if (d.hitTestWindow(at.x, at.y) != static_cast<int32_t>(i)) continue;  // under an earlier icon
            SCOPED_TRACE(korTweakKindName(c.kind));
            const korTweakPageInfo* info = korTweakPageOf(c.kind);
            // The capture gathers lines over the whole loop, so each click is judged by the
            // difference from the counts taken before it.
            const int32_t linesBefore = log.countText("page in this build");
            const std::string named = info ? std::string("No ") + info->pageClass + " page" : std::string("-");
            const int32_t namedBefore = log.countText(named);
            const int32_t windowsBefore = korCountWindows();
            bool pageSeen = false;
            // A modal page keeps the click below from returning, so a timer has to close it. It
            // repeats because the page may not be up at the first tick, and the parent check keeps
            // it from ending the detail dialog itself.
            wxTimer closer;
            closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                for (wxWindow* top : wxTopLevelWindows)
                    if (auto* page = dynamic_cast<wxDialog*>(top))
                        if (page->GetParent() == &d && page->IsModal()) {
                            pageSeen = true;
                            page->EndModal(wxID_CANCEL);
                        }
            });
            closer.Start(50);
            korSendMouse(&d, wxEVT_LEFT_DOWN, at.x, at.y, true);
            closer.Stop();
            // Lets a closed page be destroyed before the windows are counted.
            korGuiRunUntilIdle();
            ++clicked;
            const int32_t lines = log.countText("page in this build") - linesBefore;
            if (!info) {
                ++pictures;
                EXPECT_FALSE(pageSeen) << "a picture opens nothing";
                EXPECT_EQ(lines, 0);
                continue;
            }
            if (pageSeen) {
                ++pages;
                EXPECT_EQ(lines, 0);
            } else {
                ++missing;
                EXPECT_EQ(lines, 1) << "one line for a kind without a page";
                EXPECT_EQ(log.countText(named) - namedBefore, 1) << "naming the page";
            }
            EXPECT_EQ(korCountWindows(), windowsBefore) << "the page is gone";
        }
    });
    EXPECT_TRUE(seen);
    // Skipped icons are not counted, so these lower bounds catch a run in which the hit test
    // passed over nearly everything.
    EXPECT_GE(clicked, 20);
    EXPECT_GE(pictures, 8);
    EXPECT_EQ(pages + missing + pictures, clicked) << "every other icon opened its page or logged";
}

TEST_F(TweakDialog, TwentyOpenCloseCyclesLeaveNoWindows) {
    // Settles the windows left from the set-up first, so that the starting counts are not
    // inflated.
    korGuiRunUntilIdle();
    const int32_t windows = korCountWindows(), xWindows = korCountXWindows();
    int32_t opened = 0;
    for (int i = 0; i < 20; ++i) {
        // Even cycles open the module without stages and odd ones the amp, ten each. Index 6
        // exists in both maps: the notice in the first, the first stage in the second.
        const bool seen = runDialog(i % 2 ? amp : plain, [&](tweakModuleDialog& d) {
            const wxPoint at = centreOf(d, 6);
            korSendMouse(&d, wxEVT_MOTION, at.x, at.y, false);
        });
        opened += seen ? 1 : 0;
    }
    korGuiRunUntilIdle();
    EXPECT_EQ(opened, 20);
    EXPECT_EQ(korCountWindows(), windows);
    EXPECT_EQ(korCountXWindows(), xWindows);
    EXPECT_EQ(engine.editor()->getModalWindowCount(), 0);
    EXPECT_EQ(enabledFaces(), engine.getModuleCount());
}

TEST_F(TweakDialog, ProgramLoadOnAnotherThreadWhileOpenKeepsItsModuleAndFace) {
    FennGUI* editor = engine.editor();
    const int32_t modulesBefore = engine.getModuleCount();
    int32_t keptDuring = -1, modulesDuring = -1;
    // Starts as true so that the check for false fails if the callback never ran.
    bool faceShownAfterLoad = true;
    const bool seen = runDialog(amp, [&](tweakModuleDialog& d) {
        std::thread loader([this] {
            // A program load from a host's thread replaces the chain.
            engine.clearChain();
            engine.append("flanger");
        });
        // The GUI thread blocks here, so nothing the load posted to it has run yet; that work
        // waits for the idle run below.
        loader.join();
        // The posted face removal and editor rebuild run while the dialog is open.
        korGuiRunUntilIdle();
        keptDuring = editor->keptModuleCount();
        modulesDuring = engine.getModuleCount();
        // The face is hidden but not destroyed while its dialog is open, which is what makes
        // reading it here and on the next line valid.
        faceShownAfterLoad = amp->IsShown();
        EXPECT_EQ(amp->getModule(), nullptr) << "the face has let go of its module";
        // The records the map points into are still the module's: hover reads
        // a valve's settings, a click runs the dispatch on the kept module.
        for (size_t i = 0; i < d.m_components.size(); ++i) {
            if (d.m_components[i].kind != TWEAK_TUBE) continue;
            const wxPoint at = centreOf(d, i);
            korSendMouse(&d, wxEVT_MOTION, at.x, at.y, false);
            // The text is built from the record behind the component, so this would read freed
            // memory if the old module had gone with the chain.
            EXPECT_FALSE(korTweakStatusText(d.m_components[i]).empty());
            d.Update();
            wxTimer closer;
            // Whether a page comes up is not checked here; the timer only makes sure that the
            // click returns if one does.
            closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                for (wxWindow* top : wxTopLevelWindows)
                    if (auto* page = dynamic_cast<wxDialog*>(top))
                        if (page->GetParent() == &d && page->IsModal()) page->EndModal(wxID_CANCEL);
            });
            closer.Start(50);
            korSendMouse(&d, wxEVT_LEFT_DOWN, at.x, at.y, true);
            closer.Stop();
            break;
        }
        korGuiRunUntilIdle();
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(modulesDuring, 1);
    EXPECT_EQ(keptDuring, modulesBefore) << "the chain's modules wait for the dialog";
    EXPECT_FALSE(faceShownAfterLoad) << "the face hides while its dialog is open";
    // The release of the kept modules may be deferred, so it gets its turn before the count. The
    // old faces are not touched from here on.
    korGuiRunUntilIdle();
    EXPECT_EQ(editor->keptModuleCount(), 0) << "gone with the dialog";
    EXPECT_EQ(editor->getModalWindowCount(), 0);
    // Faces are counted by chain index, so this is the face of the one module loaded, enabled
    // although it was built while the dialog was open.
    EXPECT_EQ(enabledFaces(), 1);
}

}  // namespace
