// The analysis and response pages' tests on a real display: an engine of
// real modules with the product's editor services over the generated skin;
// a page reached as the player reaches it, by a click on its icon in the
// module's detail dialog, and worked inside its modal loop.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/timer.h>

#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korGraph/korGraph.h"
#include "primitives/korModeling/tweak/tweakModuleDialog.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/primitives/korModeling/tweak/korPageLegibility.h"
#include "tests/primitives/korAudioPlugin/gui/korDialogTestSupport.h"
#include "tests/primitives/korAudioPlugin/gui/korEditorTestSupport.h"

inline tweakModuleDialog* korOpenDetailDialog() {
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* d = dynamic_cast<tweakModuleDialog*>(top))
            if (d->IsShown()) return d;
    return nullptr;
}

template <typename Page>
Page* korOpenModalPage(wxWindow* parent) {
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* p = dynamic_cast<Page*>(top))
            if (p->GetParent() == parent && p->IsModal()) return p;
    return nullptr;
}

// The user's choice in a list: the selection, then the toolkit's event.
inline void korChooseInList(wxChoice* list, const wxString& text) {
    ASSERT_NE(list, nullptr);
    const int i = list->FindString(text);
    ASSERT_NE(i, wxNOT_FOUND) << text;
    list->SetSelection(i);
    wxCommandEvent e(wxEVT_CHOICE, list->GetId());
    e.SetEventObject(list);
    e.SetInt(i);
    list->GetEventHandler()->ProcessEvent(e);
}

// A click on the page's button `id`, as the toolkit sends it.
inline void korClickPageButton(wxWindow& page, int id) {
    auto* b = wxDynamicCast(page.FindWindow(id), wxButton);
    ASSERT_NE(b, nullptr) << id;
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(e);
}

// A graph's legend as the player reads it: every marker stands inside the
// plot (on its own scale's axes), and every line of text stands on a patch
// of the background with nothing but its words (a blend of the background
// and the text's black): no marker line or curve runs through it. Checked
// on the picture the graph composed last.
inline void korExpectLegendClear(korGraph& g) {
    const korBitmap* b = g.composedBitmap.get();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isUsable());
    const wxColour bg = g.backgroundColour;
    korBitmap measure(8, 8);
    measure.fontHeight = 11;
    for (int32_t i = 0; i < korGraphModel::kLegendSlots; ++i) {
        const korGraphLegendEntry& e = g.legend[i];
        if (e.text.empty()) continue;
        SCOPED_TRACE(e.text.utf8_string());
        if (e.marked) {
            const float x = g.xToPixel(e.x, e.scale), y = g.yToPixel(e.y, e.scale);
            EXPECT_TRUE(x >= 0.0f && x <= float(g.plotW(e.scale))) << "marker at x " << x;
            EXPECT_TRUE(y >= 0.0f && y <= float(g.plotH(e.scale))) << "marker at y " << y;
        }
        int32_t tw = 0, th = 0;
        measure.getTextExtent(e.text, tw, &th);
        int32_t foreign = 0;
        for (int32_t y = 14 * i + 5; y < 14 * i + 17; ++y)
            for (int32_t x = b->width - tw - 6; x < b->width - 4; ++x) {
                const uint8_t* p = b->pixelAt(x, y);
                const float a = 1.0f - float(p[2]) / float(bg.Red());  // how much of the text's black
                const float g2 = float(bg.Green()) * (1.0f - a), b2 = float(bg.Blue()) * (1.0f - a);
                if (std::fabs(float(p[1]) - g2) > 4.0f || std::fabs(float(p[0]) - b2) > 4.0f) ++foreign;
            }
        EXPECT_EQ(foreign, 0) << "pixels of something else among the words";
    }
}

class korTweakPageFixture : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(800, 600);
    }
    void TearDown() override {
        clearEngine();
        korGuiAppFixture::TearDown();
    }
    void clearEngine() {
        engine.OnDestroyGUI();
        engine.clearChain();
        korGuiRunUntilIdle();
    }
    korModulePanel* faceOf(Ux_miscCoreAccess* module) {
        for (int32_t i = 0; i < engine.getModuleCount(); ++i)
            if (auto* face = dynamic_cast<korModulePanel*>(engine.getModuleGUI(i, engine.editor())))
                if (face->getModule() == module) return face;
        return nullptr;
    }
    // Opens the module's detail dialog, clicks the icon of `kind` (the last
    // one, or the first that `pick` accepts) and runs `during` inside the
    // page's modal loop (the page is then closed by its close box unless
    // `during` ended it). True when the page was seen.
    template <typename Page>
    bool withPage(Ux_miscCoreAccess* module, int32_t kind, const std::function<void(Page&)>& during,
                  const std::function<bool(const tweakComponent&)>& pick = {}) {
        korModulePanel* face = faceOf(module);
        EXPECT_NE(face, nullptr);
        if (!face) return false;
        bool seen = false;
        wxTimer outer;
        outer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            tweakModuleDialog* d = korOpenDetailDialog();
            if (!d) return;
            korGuiRunUntilIdle();
            size_t index = d->m_components.size();
            for (size_t i = 0; i < d->m_components.size(); ++i)
                if (d->m_components[i].kind == kind && (!pick || pick(d->m_components[i]))) {
                    index = i;
                    if (pick) break;
                }
            EXPECT_LT(index, d->m_components.size()) << "the dialog offers the page";
            if (index < d->m_components.size()) {
                wxTimer inner;
                inner.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                    Page* page = korOpenModalPage<Page>(d);
                    if (!page || seen) return;
                    seen = true;
                    inner.Stop();
                    korGuiRunUntilIdle();
                    during(*page);
                    if (page->IsModal()) {
                        wxCloseEvent close(wxEVT_CLOSE_WINDOW, page->GetId());
                        close.SetEventObject(page);
                        page->GetEventHandler()->ProcessEvent(close);
                    }
                });
                inner.Start(50);
                const tweakComponent& c = d->m_components[index];
                const wxPoint at = d->boardOrigin() + wxPoint(c.x, c.y);
                korSendMouse(d, wxEVT_LEFT_DOWN, at.x, at.y, true);
                inner.Stop();
            }
            wxCloseEvent close(wxEVT_CLOSE_WINDOW, d->GetId());
            close.SetEventObject(d);
            d->GetEventHandler()->ProcessEvent(close);
        });
        outer.StartOnce(100);
        korGetEditorServices()->runModuleTweak(face, "Module Tweak GUI");
        korGuiRunUntilIdle();
        return seen;
    }

    // After open and close cycles: every one opened its page, and no window,
    // X window or modal entry is left over.
    void expectNothingLeft(int32_t opened, int32_t cycles, int32_t windows, int32_t xWindows) {
        korGuiRunUntilIdle();
        EXPECT_EQ(opened, cycles);
        EXPECT_EQ(korCountWindows(), windows);
        EXPECT_EQ(korCountXWindows(), xWindows);
        EXPECT_EQ(engine.editor()->getModalWindowCount(), 0);
    }

    korEditorTestEngine engine;
};
