// The hosting module's face in the chain editor, over an engine of real
// modules: name, program list, editor button, load with the chain held
// silent, levels; and Debian's Dragonfly Room in a running chain, its editor
// opened from the face while the audio goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

#include "korEditorTestSupport.h"
#include "korHostingGuiTest.h"
#include "modules/vsthost/korHostedPluginAccess.h"
#include "modules/vsthost_gui.h"
#include "primitives/korDropDown/korDropDown.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/korStaticText/korStaticText.h"
#include "primitives/korVSThost/korVSTEditorWindow.h"
#include "primitives/korVSThost/vstpluginsgui.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"
#include "vsthostTestUtil.h"

namespace {

// Base for the face tests: a frame, an engine with its GUI in that frame, and one hosting module
// at index 0. The module pointer refers into the engine's chain, so a test that clears the chain
// must set it anew before using it or host().
class HostPanel : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(800, 600);
        // The GUI comes before the module, so that there is an editor for the module's face to
        // appear in; the idle run then lets pending GUI work finish before face() is checked.
        engine.createGUI(frame);
        module = engine.append("vsthost");
        ASSERT_NE(module, nullptr);
        korGuiRunUntilIdle();
        ASSERT_NE(face(), nullptr) << "the module's own face";
    }
    void TearDown() override {
        // One test sets a list dialog function of its own that reads static pointers to this
        // fixture's engine and module. It must not stay in use after them.
        VSTpluginsgui::install();
        // The GUI goes first, then the modules it shows, and the base fixture with the frame last.
        engine.OnDestroyGUI();
        engine.clearChain();
        korGuiRunUntilIdle();
        korGuiAppFixture::TearDown();
    }
    korVSThost& host() { return dynamic_cast<Ux_korHostedPluginAccess*>(module)->hostedPlugin(); }
    // Looked up anew on each call and not kept, so no test holds on to a face that has been
    // replaced. Null if module 0 has no face of this type.
    vsthost_gui* face() { return dynamic_cast<vsthost_gui*>(engine.getModuleGUI(0, engine.editor())); }
    void load(const std::string& path) {
        // The plug-in is swapped under the engine lock. The face is not told by loadPlugin(), so
        // it is refreshed afterwards, with the lock already released.
        module->lockEngine();
        EXPECT_TRUE(host().loadPlugin(path));
        module->unlockEngine();
        face()->reflectPresetOnGUI(true);
    }
    static void click(wxWindow* w) {
        wxCommandEvent pressed(wxEVT_BUTTON, w->GetId());
        pressed.SetEventObject(w);
        // Sent to the parent's handler, where a button's event would arrive on its way up. The
        // idle run finishes what the press has put off, so callers can check the result at once.
        w->GetParent()->GetEventHandler()->ProcessEvent(pressed);
        korGuiRunUntilIdle();
    }

    korTestWxBridge bridge;
    korOwnDataFolder data;
    korEditorTestEngine engine;
    Ux_miscCoreAccess* module = nullptr;
};

TEST_F(HostPanel, WithoutAPluginTheFaceSaysSoAndOffersNoEditor) {
    vsthost_gui* f = face();
    ASSERT_NE(f->getNameText(), nullptr);
    ASSERT_NE(f->getEditorButton(), nullptr);
    ASSERT_NE(f->getInputControl(), nullptr);
    ASSERT_NE(f->getOutputControl(), nullptr);
    ASSERT_NE(f->getProgramList(), nullptr);
    EXPECT_EQ(f->getNameText()->label, "Kestrune VST host");
    EXPECT_FALSE(f->getEditorButton()->IsThisEnabled());
    EXPECT_TRUE(f->programItems().empty());
    EXPECT_FLOAT_EQ(f->getInputControl()->value, 0.0f);
    EXPECT_FLOAT_EQ(f->getOutputControl()->value, 0.0f);
}

TEST_F(HostPanel, ProgramListStopsAtTheFirstUnnamedProgramAndHoldsAtMost128) {
    struct Case {
        const char* fake;
        size_t items;
    };
    // The first fake ends its list by itself after ten programs; the second has more than the list
    // may hold and is cut at 128.
    for (const Case c : {Case{"sliders", 10}, Case{"programs200", 128}}) {
        SCOPED_TRACE(c.fake);
        load(guiFake(c.fake));
        vsthost_gui* f = face();
        ASSERT_EQ(f->programItems().size(), c.items);
        for (size_t i = 0; i < c.items; ++i) {
            // The second member is the program's number, which must equal its place in the list.
            EXPECT_EQ(f->programItems()[i].second, static_cast<int32_t>(i));
            EXPECT_EQ(f->programItems()[i].first, "Program " + std::to_string(i));
        }
        EXPECT_EQ(f->getNameText()->label, "Slider Fake");
        EXPECT_TRUE(f->getEditorButton()->IsThisEnabled());
        EXPECT_EQ(f->selectedProgram(), 0) << "nothing is selected";
        EXPECT_EQ(f->getProgramList()->count(), static_cast<int32_t>(c.items)) << "the skinned drop-down holds them";
    }
    // Stepping in the drop-down picks the plug-in's program.
    korDropDown* list = face()->getProgramList();
    const int32_t W = list->faceWidth(), H = list->faceHeight();
    // Nothing is selected at first, so one step lands on program 0 and the second on 1. A single
    // step would prove nothing, as selectedProgram() is 0 without a selection too.
    for (int step = 0; step < 2; ++step) {
        // A press 8 pixels from the right edge and 4 from the bottom is what steps forward; the
        // release completes the click.
        korSendMouse(list, wxEVT_LEFT_DOWN, W - 8, H - 4, true);
        korSendMouse(list, wxEVT_LEFT_UP, W - 8, H - 4, false);
        korGuiRunUntilIdle();
    }
    EXPECT_EQ(face()->selectedProgram(), 1);
    EXPECT_EQ(face()->getLastTouchedParameter(), korVsthostParam::program);
    // The module disabled: the editor button stays off with a plug-in.
    bool on = true;
    module->setParameterBool(114, false);
    // The parameter was set on the module directly, so the face has to be reflected again before
    // its button can change.
    face()->reflectPresetOnGUI(true);
    EXPECT_FALSE(face()->getEditorButton()->IsThisEnabled());
    (void)on;
}

TEST_F(HostPanel, TheEditorButtonTogglesTheEditorWindow) {
    // The fake plug-in counts its calls in a state outside the fixture. It is zeroed before the
    // load, so that counts of an earlier test do not leak into this one.
    GuiState* s = guiStateOf("editor");
    ASSERT_NE(s, nullptr);
    *s = GuiState{};
    load(guiFake("editor"));
    korPushButton* button = face()->getEditorButton();
    ASSERT_TRUE(button->IsThisEnabled());
    click(button);
    ASSERT_NE(host().getEditorWindow(), nullptr);
    EXPECT_EQ(s->opens, 1);
    EXPECT_EQ(face()->getLastTouchedParameter(), 255);
    click(button);
    EXPECT_EQ(host().getEditorWindow(), nullptr);
    EXPECT_EQ(s->closes, 1);
    // Open while the module leaves the chain: closed once, before the
    // plug-in.
    click(button);
    ASSERT_NE(host().getEditorWindow(), nullptr);
    engine.clearChain();
    korGuiRunUntilIdle();
    // The counts run on over the test: one open and close by the button, then one open by the
    // button that clearChain() had to close. A third close would mean that the window and the host
    // both closed the editor.
    EXPECT_EQ(s->opens, 2);
    EXPECT_EQ(s->closes, 2);
    EXPECT_EQ(s->effCloses, 1);
    // No idle call may reach the plug-in once its editor is closed, whichever way it was closed.
    EXPECT_EQ(s->idlesWhileClosed, 0);
    // The old pointer belonged to the module that was just removed.
    module = engine.append("vsthost");
}

TEST_F(HostPanel, TheEditorsIdlePeriodComesFromTheOptions) {
    load(guiFake("editor"));
    host().openGUI(face());
    auto* w = dynamic_cast<korVSTEditorWindow*>(host().getEditorWindow());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getIdleTimer()->GetInterval(), 100) << "the default";
    host().closeGUI();
    // The option is written before the second module is appended. That module already reports 20
    // before it has loaded any plug-in, so the period does not depend on the load.
    korTextFile* options = engine.openOptions(true);
    engine.putOptionInt(options, "VST editor idle period", 20);
    engine.closeOptions(options);
    Ux_miscCoreAccess* second = engine.append("vsthost");
    ASSERT_NE(second, nullptr);
    korVSThost& fast = dynamic_cast<Ux_korHostedPluginAccess*>(second)->hostedPlugin();
    EXPECT_EQ(fast.getEditorIdlePeriodMs(), 20);
    // Loaded by hand because load(), host() and face() all work on the first module; for the same
    // reason the frame serves as the editor's parent.
    second->lockEngine();
    ASSERT_TRUE(fast.loadPlugin(guiFake("editor")));
    second->unlockEngine();
    fast.openGUI(frame);
    w = dynamic_cast<korVSTEditorWindow*>(fast.getEditorWindow());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getIdleTimer()->GetInterval(), 20);
    fast.closeGUI();
}

TEST_F(HostPanel, LoadHoldsTheChainSilentWhileThePlayerPicks) {
    // The dialog function below captures nothing, so all it reads and reports goes through
    // statics. Each is set again at the start, since statics keep their values if the test is
    // repeated in one process.
    static int32_t skipSeen = -1;
    static korEditorTestEngine* e = nullptr;
    e = &engine;
    skipSeen = -1;
    const std::string path = guiFake("sliders");
    static std::string chosen;
    chosen = path;
    static Ux_miscCoreAccess* m = nullptr;
    static bool lockFree = false;
    m = module;
    lockFree = false;
    korVSThostSetListDialog([](void*, bool*) -> std::string {
        skipSeen = e->getSkipCounter();
        // The dialog holds no engine lock: another thread takes it at once
        // (the audio thread is never kept waiting behind the dialog).
        std::atomic<bool> taken{false};
        // The lock is tried from another thread, because a thread that already holds a lock may be
        // let in again and would prove nothing.
        std::thread other([&] {
            m->lockEngine();
            taken = true;
            m->unlockEngine();
        });
        // Waits at most 200 times 5 ms, about one second, for the other thread to get the lock.
        for (int i = 0; i < 200 && !taken; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Read before join(), which returns only once the lock was taken; read later, the answer
        // would always be yes.
        lockFree = taken;
        other.join();
        return chosen;
    });
    ASSERT_EQ(engine.getSkipCounter(), 0);
    wxWindow* loadButton = face()->FindWindow(wxXmlResource::GetXRCID("IDS_LOAD"));
    ASSERT_NE(loadButton, nullptr);
    click(loadButton);
    korGuiRunUntilIdle();
    EXPECT_GT(skipSeen, 0) << "the skip counter is raised while the dialog runs";
    EXPECT_TRUE(lockFree) << "the dialog runs without the engine lock";
    // The counter must come back to exactly 0, or the chain would stay silent after the load.
    EXPECT_EQ(engine.getSkipCounter(), 0);
    EXPECT_TRUE(host().isLoaded());
    EXPECT_EQ(face()->getNameText()->label, "Slider Fake") << "the face reflects the new plug-in";
    EXPECT_EQ(face()->programItems().size(), 10u);
}

TEST_F(HostPanel, LevelControlsSetTheModulesLevelsInWholeDecibelsWithCtrl) {
    vsthost_gui* f = face();
    korFakeInput input;
    struct Case {
        korControl* control;
        int32_t id;
        // A pointer to the handler lets one loop body test both controls; it is called directly
        // with a scroll event, as setting the value alone stands for no movement by the player.
        void (vsthost_gui::*handler)(wxScrollEvent&);
    };
    for (const Case c : {Case{f->getInputControl(), 202, &vsthost_gui::OnControlInput},
                         Case{f->getOutputControl(), 28, &vsthost_gui::OnControlOutput}}) {
        SCOPED_TRACE(c.id);
        wxScrollEvent moved(wxEVT_SCROLL_THUMBTRACK, c.control->GetId());
        input.bCtrl = false;
        c.control->setValue(-7.4f);
        (f->*c.handler)(moved);
        float db = 0.0f;
        ASSERT_TRUE(module->getParameterFloat(c.id, &db));
        EXPECT_NEAR(db, -7.4f, 1e-4f);
        // With Ctrl the level goes down to the next whole decibel: -7.4 becomes -8, where rounding
        // to the nearest would give -7.
        input.bCtrl = true;
        (f->*c.handler)(moved);
        ASSERT_TRUE(module->getParameterFloat(c.id, &db));
        EXPECT_FLOAT_EQ(db, -8.0f);
    }
}

// Dragonfly Room in a running chain: the face names it, its editor opens
// from the face, and blocks keep coming out of the chain while it is open.
TEST_F(HostPanel, DragonflyRoomsEditorOpensFromTheFaceWhileTheAudioGoesOn) {
    KOR_NEED_DEBIAN_PLUGIN(path, "DragonflyRoomReverb-vst.so");
    korForeignEditorAllocations foreign;
    // Rate and block size are set before prepareProcessing(), and 256 is also the block length
    // that the audio thread passes in.
    engine.setExternalSampleRate(48000.0f);
    engine.setMaxBlockSize(256);
    ASSERT_TRUE(engine.prepareProcessing());
    load(path);
    vsthost_gui* f = face();
    EXPECT_EQ(f->getNameText()->label, wxString::FromUTF8(host().getName()));
    EXPECT_NE(f->getNameText()->label, "Kestrune VST host");

    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::atomic<int64_t> loudBlocks{0};
    std::thread audio([&] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
        std::vector<float> l(256), r(256);
        while (!stop.load()) {
            for (int i = 0; i < 256; ++i) l[i] = r[i] = noise(rng);
            // The same buffers serve as input and output, so after the call l holds what came out
            // of the chain.
            float* io[2] = {l.data(), r.data()};
            engine.processNonInterleaved(io, io, 256);
            double e = 0.0;
            for (float v : l) e += double(v) * v;
            ++blocks;
            // The input noise alone has an energy of about 256 × 0.03 = 7.7 per block, far above
            // the limit. A NaN fails the comparison and an infinite sum fails isfinite(), so
            // neither counts as sound.
            if (e > 1e-6 && std::isfinite(e)) ++loudBlocks;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The audio thread ends however the test does.
    struct Joiner {
        std::atomic<bool>& stop;
        std::thread& thread;
        // A failed ASSERT leaves the test early, and destroying a thread that is still joinable
        // would end the process. Declared after the thread, this runs first: it sets stop, without
        // which the loop would never finish, and joins before TearDown() clears the chain.
        ~Joiner() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    } joiner{stop, audio};
    ASSERT_TRUE(korGuiRunUntil([&] { return blocks.load() > 20; }, 5000));
    frame->Raise();
    korGuiRunFor(100);
    EXPECT_TRUE(korScreenshotWindow(f, korGuiArtifactPath("vsthost_face_dragonfly.png")));
    click(f->getEditorButton());
    auto* w = dynamic_cast<korVSTEditorWindow*>(host().getEditorWindow());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->showsPluginEditor());
    const int64_t before = blocks.load();
    const int64_t loudBefore = loudBlocks.load();
    // With a pause of 2 ms per block at most about 400 blocks fit into 800 ms, so asking for more
    // than 50 leaves room for a slow machine.
    korGuiRunFor(800);
    EXPECT_GT(blocks.load() - before, 50) << "the chain runs while the editor is open";
    EXPECT_GT(loudBlocks.load() - loudBefore, 50) << "and sound comes out";
    w->Raise();
    korGuiRunFor(300);
    EXPECT_TRUE(korScreenshotWindow(w, korGuiArtifactPath("vsthost_dragonfly_editor_from_face.png")));
    click(f->getEditorButton());
    EXPECT_EQ(host().getEditorWindow(), nullptr);
}

}  // namespace
