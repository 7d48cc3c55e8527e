// The hosted plug-in's editor window on a real X display: the plug-in's own
// editor embedded under our window id at the size it asked for, one
// effEditOpen and one effEditClose per open whatever way the window goes,
// no idle call to a closed editor, size requests from the plug-in, and the
// simplified editor of a plug-in without one.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include <wx/image.h>

#include "korHostingGuiTest.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korControl/korControl.h"
#include "primitives/korSlider/korSlider.h"
#include "primitives/korVSThost/korVSTEditorWindow.h"
#include "primitives/sessionlog/korPaths.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"

namespace {

class EditorWindow : public korGuiAppFixture {
public:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        // The generated skin of the build tree, as the program finds it.
        if (korInstallFolder().empty()) korGetInstallDir("Kestrune", "Kestrune");
        korVSTEditorWindow::install();
        xWindowsAtStart = korCountXWindows();
    }
    void TearDown() override {
        host.reset();
        korGuiRunUntilIdle();
        EXPECT_EQ(korCountXWindows(), xWindowsAtStart) << "X windows left over";
        korGuiAppFixture::TearDown();
    }
    korVSTEditorWindow* window() { return dynamic_cast<korVSTEditorWindow*>(host->getEditorWindow()); }
    GuiState* load(const std::string& fake) {
        GuiState* s = guiStateOf(fake);
        if (s) *s = GuiState{};
        EXPECT_TRUE(host->loadPlugin(guiFake(fake)));
        return s;
    }
    korTestWxBridge bridge;
    std::unique_ptr<korVSThost> host = std::make_unique<korVSThost>();
    int32_t xWindowsAtStart = 0;
};

TEST_F(EditorWindow, EmbedsTheEditorUnderOurWindowOnceAndClosesItOncePerOpen) {
    GuiState* s = load("editor");
    ASSERT_NE(s, nullptr);
    for (int cycle = 1; cycle <= 20; ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_TRUE(host->toggleGUI(frame));
        korVSTEditorWindow* w = window();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->showsPluginEditor());
        EXPECT_EQ(host->openGUI(frame), true);
        EXPECT_EQ(window(), w) << "a second open changes nothing";
        EXPECT_EQ(s->opens, cycle);
        EXPECT_EQ(s->parent, w->getNativeId());
        const std::vector<unsigned long> children = korXChildren(w->getNativeId());
        EXPECT_NE(std::find(children.begin(), children.end(), s->child), children.end())
            << "the editor's window lies under the window id it was given";
        EXPECT_EQ(w->GetClientSize(), wxSize(300, 200));
        if (cycle == 1) {
            korGuiRunFor(350);
            EXPECT_GE(s->idles, 2) << "the idle timer drives the editor";
            EXPECT_TRUE(korScreenshotWindow(w, korGuiArtifactPath("hosted_editor_fake.png")));
        }
        EXPECT_TRUE(host->toggleGUI(frame));
        EXPECT_EQ(host->getEditorWindow(), nullptr);
        EXPECT_EQ(s->closes, cycle);
        korGuiRunFor(120);
    }
    EXPECT_EQ(s->idlesWhileClosed, 0);
    EXPECT_EQ(s->closesWhileClosed, 0);
}

// Every way out sends effEditClose once, before the plug-in is closed, and
// the host forgets the window.
TEST_F(EditorWindow, EveryWayOutClosesTheEditorOnceWhileThePluginIsOpen) {
    struct Way {
        const char* name;
        std::function<void(EditorWindow&, korVSTEditorWindow*)> leave;
    };
    const Way ways[] = {
        {"close box", [](EditorWindow&, korVSTEditorWindow* w) { w->Close(); }},
        {"closeGUI", [](EditorWindow& t, korVSTEditorWindow*) { t.host->closeGUI(); }},
        {"plug-in unloaded", [](EditorWindow& t, korVSTEditorWindow*) { t.host->unloadPlugin(); }},
        {"host destroyed", [](EditorWindow& t, korVSTEditorWindow*) { t.host.reset(); }},
        {"parent destroyed",
         [](EditorWindow&, korVSTEditorWindow* w) { delete w->GetParent(); }},
        {"plug-in unloaded on another thread",
         [](EditorWindow& t, korVSTEditorWindow*) { std::thread([&] { t.host->unloadPlugin(); }).join(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (!host) host = std::make_unique<korVSThost>();
        GuiState* s = load("editor");
        ASSERT_NE(s, nullptr);
        wxFrame* parent = new wxFrame(frame, wxID_ANY, "parent");
        parent->Show();
        host->openGUI(parent);
        korVSTEditorWindow* w = window();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(s->opens, 1);
        way.leave(*this, w);
        korGuiRunUntilIdle();
        korGuiRunFor(250);
        EXPECT_EQ(s->closes, 1);
        EXPECT_EQ(s->closesWhileClosed, 0);
        EXPECT_EQ(s->idlesWhileClosed, 0);
        if (host) {
            EXPECT_EQ(host->getEditorWindow(), nullptr);
            EXPECT_TRUE(host->openGUI(frame));
            if (host->isLoaded()) {
                ASSERT_NE(window(), nullptr) << "the next open makes a new window";
                EXPECT_EQ(s->opens, 2);
                host->closeGUI();
                EXPECT_EQ(s->closes, 2);
            }
            host->unloadPlugin();
        }
        EXPECT_EQ(s->effCloses, 1) << "the plug-in is closed once, after its editor";
        if (std::string(way.name) != "parent destroyed") parent->Destroy();
        korGuiRunUntilIdle();
    }
}

TEST_F(EditorWindow, SizeRequestsResizeTheClientAreaFromAnyThread) {
    GuiState* s = load("editor_resize");
    ASSERT_NE(s, nullptr);
    host->openGUI(frame);
    korVSTEditorWindow* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetClientSize(), wxSize(400, 250)) << "asked for while opening, on the GUI thread";
    AEffect* effect = host->getEffect();
    std::thread([&] { HostCallback(effect, audioMasterSizeWindow, 320, 240, nullptr, 0.0f); }).join();
    EXPECT_EQ(w->GetClientSize(), wxSize(400, 250)) << "posted, not applied on the plug-in's thread";
    korGuiRunUntilIdle();
    EXPECT_EQ(w->GetClientSize(), wxSize(320, 240));
    host->closeGUI();
}

class SimplifiedEditor : public EditorWindow {};

TEST_F(SimplifiedEditor, OneSliderPerParameterShowsThePluginsOwnTexts) {
    GuiState* s = load("sliders");
    ASSERT_NE(s, nullptr);
    host->openGUI(frame);
    korVSTEditorWindow* w = window();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->showsPluginEditor());
    EXPECT_EQ(w->GetTitle(), "Slider Fake");
    const auto& entries = w->parameterEntries();
    ASSERT_EQ(entries.size(), 4u);
    const char* names[] = {"Format", "Drive", "Tone", "Level"};
    const char* displays[] = {"%s%n", "50.0 %", "25.0 %", "100.0 %"};
    int32_t lastY = -1;
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const korVSTParameterEntry& e = entries[i];
        EXPECT_EQ(e.index, static_cast<int32_t>(i));
        EXPECT_EQ(e.name, names[i]);
        EXPECT_EQ(e.display, displays[i]);
        EXPECT_EQ(e.label, i == 0 ? "fmt" : "%");
        ASSERT_NE(e.slider, nullptr);
        EXPECT_EQ(e.slider->GetSize().x, 256);
        // Label and value text take 12 pixels above the track: the slider
        // is as high as they and the whole handle need (26 with the skin's
        // handle), not the bare 16.
        EXPECT_EQ(e.slider->GetSize().y, std::max(16, e.slider->GetBestSize().y)) << "room for label and handle";
        const korSliderTrack track = e.slider->track();
        ASSERT_GT(track.handleHeight, 0) << "the skin's handle";
        EXPECT_GE(track.y, 12) << "the handle starts below the texts";
        EXPECT_LE(track.y + track.handleHeight, e.slider->GetSize().y) << "and shows whole";
        EXPECT_GT(e.slider->GetPosition().y, lastY) << "one under the other";
        lastY = e.slider->GetPosition().y;
        EXPECT_FALSE(e.slider->vertical);
        EXPECT_FLOAT_EQ(e.slider->value, s->params[i]);
        // The slider names the parameter; its value text is the plug-in's
        // text, "%" and all, with the unit after it unless it ends with it.
        EXPECT_EQ(e.slider->label, names[i]);
        EXPECT_EQ(korFormatValue(e.slider->valuePrintf.utf8_string(), e.slider->value, ""),
                  i == 0 ? std::string("%s%n fmt") : std::string(displays[i]));
    }
    w->Raise();
    korGuiRunFor(200);
    EXPECT_TRUE(korScreenshotWindow(w, korGuiArtifactPath("hosted_simplified_editor.png")));

    // Moving a slider sets its parameter; its text follows.
    korFakeInput input;
    korSlider* drive = entries[1].slider;
    drive->value = 0.75f;
    wxScrollEvent moved(wxEVT_SCROLL_THUMBTRACK, drive->GetId());
    w->GetEventHandler()->ProcessEvent(moved);
    EXPECT_FLOAT_EQ(s->params[1], 0.75f);
    EXPECT_EQ(w->parameterEntries()[1].display, "75.0 %");
    EXPECT_EQ(korFormatValue(drive->valuePrintf.utf8_string(), drive->value, ""), "75.0 %");
    // With Ctrl held the value is a whole number: 0 below the top end.
    input.bCtrl = true;
    drive->value = 0.9f;
    w->GetEventHandler()->ProcessEvent(moved);
    EXPECT_FLOAT_EQ(s->params[1], 0.0f);
    EXPECT_EQ(w->parameterEntries()[1].display, "0.0 %");
    drive->value = 1.0f;
    w->GetEventHandler()->ProcessEvent(moved);
    EXPECT_FLOAT_EQ(s->params[1], 1.0f);
    // The "%s%n" text stays literal after a move too.
    korSlider* format = entries[0].slider;
    input.bCtrl = false;
    format->value = 0.3f;
    wxScrollEvent formatMoved(wxEVT_SCROLL_THUMBTRACK, format->GetId());
    w->GetEventHandler()->ProcessEvent(formatMoved);
    EXPECT_EQ(korFormatValue(format->valuePrintf.utf8_string(), format->value, ""), "%s%n fmt");
    host->closeGUI();
    EXPECT_EQ(s->closes + s->closesWhileClosed, 0) << "no effEditClose without the plug-in's editor";
}

TEST_F(SimplifiedEditor, TextsArePluginTextsCutAndTerminated) {
    ASSERT_NE(load("long_names"), nullptr);
    host->openGUI(frame);
    korVSTEditorWindow* w = window();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->parameterEntries().size(), 4u);
    for (const korVSTParameterEntry& e : w->parameterEntries())
        EXPECT_EQ(e.name, std::string(korVSTEditorWindow::kTextBytes - 1, 'N')) << "cut at the buffer's end";
    host->closeGUI();
}

TEST(EditorWindowText, PercentSignsAreDoubled) {
    EXPECT_EQ(korVSTEditorWindow::escapePercent("50 %"), "50 %%");
    EXPECT_EQ(korVSTEditorWindow::escapePercent("%s%n"), "%%s%%n");
    EXPECT_EQ(korVSTEditorWindow::escapePercent(""), "");
}

TEST(EditorWindowText, TheUnitFollowsTheValueOnce) {
    struct Case {
        const char* display;
        const char* label;
        const char* shown;
    };
    for (const Case& c : {Case{"50.0", "%", "50.0 %"}, Case{"50.0 %", "%", "50.0 %"}, Case{"-6.0", "dB", "-6.0 dB"},
                          Case{"On", "", "On"}, Case{"", "ms", "ms"}, Case{"", "", ""}})
        EXPECT_EQ(korVSTEditorWindow::valueText(c.display, c.label), c.shown) << c.display << "|" << c.label;
}

// A plug-in of Debian's set without an editor of its own: every slider shows
// the parameter's name and its value text with the unit, dark on the light
// ground and clear of each other; the window closes by Escape and by its own
// Close button.
TEST_F(SimplifiedEditor, ADebianPluginShowsEachNameAndValue) {
    KOR_NEED_DEBIAN_PLUGIN(path, "MaGigaverb-vst.so");
    ASSERT_TRUE(host->loadPlugin(path));
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Close");
        host->openGUI(frame);
        korVSTEditorWindow* w = window();
        ASSERT_NE(w, nullptr);
        ASSERT_FALSE(w->showsPluginEditor()) << "a plug-in without an editor of its own";
        const auto& entries = w->parameterEntries();
        ASSERT_GE(entries.size(), 2u);
        korBitmap measure(1, 1);
        measure.fontHeight = korVSTEditorWindow::kTextPixels;
        measure.fontBold = true;
        for (const korVSTParameterEntry& e : entries) {
            SCOPED_TRACE(e.name);
            EXPECT_FALSE(e.name.empty());
            EXPECT_EQ(e.slider->label.utf8_string(), e.shownName);
            EXPECT_EQ(e.shownName, e.name) << "a short name shows whole";
            const std::string value = korFormatValue(e.slider->valuePrintf.utf8_string(), e.slider->value, "");
            EXPECT_EQ(value, korVSTEditorWindow::valueText(e.display, e.label));
            EXPECT_FALSE(value.empty());
            int32_t nameWidth = 0, valueWidth = 0;
            measure.getTextExtent(e.slider->label, nameWidth, nullptr);
            measure.getTextExtent(wxString::FromUTF8(value), valueWidth, nullptr);
            EXPECT_LE(nameWidth + valueWidth + korVSTEditorWindow::kTextGap, e.slider->GetSize().x) << "clear of each other";
        }
        w->Raise();
        korGuiRunFor(300);
        if (!escape) {
            const std::string shot = korGuiArtifactPath("hosted_simplified_editor_magigaverb.png");
            ASSERT_TRUE(korScreenshotWindow(w, shot));
            const wxImage img(wxString::FromUTF8(shot), wxBITMAP_TYPE_PNG);
            ASSERT_TRUE(img.IsOk());
            // Above each track: the name on the left and the value on the
            // right, each in ink that stands out from the ground by 4.5:1.
            for (const korVSTParameterEntry& e : entries) {
                SCOPED_TRACE(e.name);
                const wxRect r = e.slider->GetRect();
                const korSliderTrack track = e.slider->track();
                const double ground = korLuminance(img.GetRed(r.x + r.width / 2, r.y + 1),
                                                img.GetGreen(r.x + r.width / 2, r.y + 1),
                                                img.GetBlue(r.x + r.width / 2, r.y + 1));
                double name = 1.0, value = 1.0;
                for (int y = r.y; y < r.y + track.y; ++y)
                    for (int x = r.x; x < r.GetRight(); ++x) {
                        const double c =
                            korContrastRatio(korLuminance(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y)), ground);
                        (x < r.x + r.width / 2 ? name : value) = std::max(x < r.x + r.width / 2 ? name : value, c);
                    }
                EXPECT_GE(name, 4.5) << "the name on screen";
                EXPECT_GE(value, 4.5) << "the value text on screen";
            }
            EXPECT_TRUE(korClickButton(w, wxID_CANCEL)) << "a Close button of its own";
        } else {
            korPressEscape(w);
        }
        korGuiRunUntilIdle();
        EXPECT_EQ(host->getEditorWindow(), nullptr) << "closed";
    }
    host->unloadPlugin();
}

// Debian's plug-ins with editors of their own: each editor lies under our
// window at the size it asked for, and opens and closes 20 times with one
// effEditOpen and one effEditClose per cycle.
class DebianEditor : public EditorWindow {
protected:
    void cycle(const std::string& path, const std::string& shot, wxSize expected) {
        korForeignEditorAllocations foreign;
        ASSERT_TRUE(host->loadPlugin(path));
        auto counter = std::make_unique<korEditorCallCounter>(host->getEffect());
        for (int i = 1; i <= 20; ++i) {
            SCOPED_TRACE(i);
            host->openGUI(frame);
            korVSTEditorWindow* w = window();
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(w->showsPluginEditor());
            // Editors that ask for their size after opening get it.
            korGuiRunUntil([&] { return w->GetClientSize() == expected; }, 2000);
            EXPECT_EQ(w->GetClientSize(), expected);
            EXPECT_TRUE(korGuiRunUntil([&] { return !korXChildren(w->getNativeId()).empty(); }, 2000))
                << "the editor's window lies under our window id";
            if (i == 1) {
                const std::vector<unsigned long> children = korXChildren(w->getNativeId());
                int32_t cw = 0, ch = 0;
                ASSERT_FALSE(children.empty());
                ASSERT_TRUE(korXSize(children.back(), cw, ch));
                EXPECT_EQ(wxSize(cw, ch), expected) << "the editor's own window";
                // The shot reads the screen: nothing may lie over the window.
                w->Raise();
                korGuiRunFor(600);
                EXPECT_TRUE(korScreenshotWindow(w, korGuiArtifactPath(shot)));
            }
            EXPECT_EQ(korEditorCallCounter::opens, i);
            // As a player does: the editor runs a few idle ticks before it
            // is closed (LSP's own drawing thread races a close right after
            // the open).
            korGuiRunFor(300);
            host->closeGUI();
            EXPECT_EQ(korEditorCallCounter::closes, i);
            korGuiRunFor(50);
        }
        EXPECT_EQ(korEditorCallCounter::idlesWhileClosed, 0);
        counter.reset();
        host->unloadPlugin();
    }
};

TEST_F(DebianEditor, ZamTube) {
    KOR_NEED_DEBIAN_PLUGIN(path, "ZamTube-vst.so");
    cycle(path, "hosted_editor_zamtube.png", wxSize(448, 315));
}

TEST_F(DebianEditor, DragonflyRoom) {
    KOR_NEED_DEBIAN_PLUGIN(path, "DragonflyRoomReverb-vst.so");
    ASSERT_TRUE(host->loadPlugin(path));
    ERect* rect = nullptr;
    host->dispatch(effEditGetRect, 0, 0, &rect);
    ASSERT_NE(rect, nullptr);
    const wxSize size(rect->right - rect->left, rect->bottom - rect->top);
    host->unloadPlugin();
    cycle(path, "hosted_editor_dragonfly_room.png", size);
}

TEST_F(DebianEditor, LspCompressorEndsAtTheSizeItAsksFor) {
    KOR_NEED_DEBIAN_PLUGIN(path, "compressor-stereo.so");
    cycle(path, "hosted_editor_lsp_compressor.png", wxSize(972, 525));
}

}  // namespace
